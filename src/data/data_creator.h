// The data factory: reads the design words of a data file, builds the
// population object of the fitting class and has it read its files. The
// caller owns the result; on any error no object is handed out.
#ifndef VARNEX_DATA_DATA_CREATOR_H
#define VARNEX_DATA_DATA_CREATOR_H

#include <string>
#include <vector>

#include "data/data.h"

class data_creator {
public:
    // rows_repeat: the data file lists host-pathogen combinations, where one
    // line has a row per combination; with line_means they are averaged to
    // one row per line (and environment).
    static data* malloc_data(long form, const std::string& map, const std::string& geno, const std::string& data,
                             bool rows_repeat = false, bool line_means = false);
    static data* malloc_data(long form, const std::string& map, const std::string& geno,
                             const std::vector<std::string>& data);
    static data* malloc_data(const std::string& map1, const std::string& map2, const std::string& data1,
                             const std::string& data2);

    // Pre-scans of the data file (each opens it anew).
    static long ReadOrganismType(const std::string& path);
    static long read_cross_type(const std::string& path);
    static std::string read_popu_type(long form, const std::string& path);
    static std::string read_popu_type_VNK(const std::string& path);
    static std::string read_popu_type_Cart(const std::string& path);
    static std::string read_popu_type_Maker(const std::string& path);
    static bool read_trait_type(const std::string& path);

    // Population word of a QTL Cartographer cross word (RI0 -> DH, B12 ->
    // B1B1, SF3 -> FF, RF2 -> F2, ...); a word no design serves is refused
    // with a message naming it and the file (path).
    static std::string cart_cross_word(const std::string& word, const std::string& path);
    // Population word of a MapMaker/QTL "data type" line (its words):
    // f2 intercross -> F2, f2 backcross -> B1, ri self -> RI; others refused.
    static std::string maker_cross_word(const std::vector<std::string>& words, const std::string& path);
    // Most generations a population word may describe.
    static constexpr std::size_t MAX_GENERATIONS = 50;
    // Generation steps of a population word (B1..B4 -> 1..4, F -> 0, D -> -1);
    // a word of more than MAX_GENERATIONS steps is refused. A refusal names
    // path, the data file, when one is given.
    static std::vector<long> step_path(const std::string& word, const std::string& path = std::string());
};

#endif
