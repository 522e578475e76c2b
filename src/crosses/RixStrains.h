// Recombinant inbred intercrosses: an observation's individual is the F1 of
// two RI strains named like "S03xS11". These steps turn the strains' marker
// codes into one genotype row per observation and give the permutation
// orders that keep the families (the second strain, the father) together.
// Shared by the two-founder and the four-founder intercross and by the
// multi-trait wrapper of an intercross.
#ifndef VARNEX_CROSSES_RIXSTRAINS_H
#define VARNEX_CROSSES_RIXSTRAINS_H

#include <string>
#include <vector>

class RixStrains {
public:
    using GenoTable = std::vector<std::vector<std::vector<char>>>;  // [chromosome][line][marker]

    // Splits an individual name at x, X and - (empty pieces dropped; blanks
    // stay inside the pieces); throws unless there are exactly two pieces.
    static void split(const std::string& name, std::string& first, std::string& second);

    // The first and second strain of every name and the genotype lines they
    // have among the strain names (first occurrence). Throws for a name that
    // does not split or a strain without a genotype line.
    static void parents(const std::vector<std::string>& names, const std::vector<std::string>& strain_name,
                        std::vector<std::string>& first, std::vector<std::string>& second,
                        std::vector<long>& first_line, std::vector<long>& second_line);

    // The F1, F1P1 and F1P2 entries of a two-parent code list become H, 4
    // and 5 (the list grows to five entries when it is shorter).
    static void set_cross_codes(std::vector<char>& codon);

    // The code of the F1 of two strain codes a and b, with the code list as
    // set_cross_codes leaves it: a when a equals b; H for P1 with P2; 4 for P1
    // with H; 5 for P2 with H; else missing.
    static char cross_code(char a, char b, const std::vector<char>& codon);

    // One row per observation: the codes of its two strains combined marker
    // by marker.
    static void combine(const GenoTable& strain_geno, const std::vector<long>& first_line,
                        const std::vector<long>& second_line, const std::vector<char>& codon, GenoTable& out);

    using TextColumns = std::vector<std::vector<std::string>>;  // [column][row]

    // The lists of trait_num traits once genotype line o is observation o: per trait the
    // observations kept (a value and, among the first cof_num columns of
    // cof_text, no missing cofactor, which would enter the fit as 0), all of
    // them, the missing ones, and the missing ones among the rows as read.
    static void observation_lists(long trait_num, const TextColumns& obs, long obs_num, const TextColumns& cof_text, long cof_num,
                                  const TextColumns& obs_origin, long obs_num_origin,
                                  std::vector<std::vector<long>>& kept, std::vector<std::vector<long>>& all,
                                  std::vector<std::vector<long>>& missed,
                                  std::vector<std::vector<long>>& missed_origin);

    // n permutation orders of the positions 0..m-1 of the observations not
    // in `missed` (ascending) among the first `obs_num`: the fathers are
    // permuted as units, their offspring within each father.
    static void father_orders(const std::vector<std::string>& second, const std::vector<long>& missed, long obs_num,
                              std::vector<std::vector<long>>& out, long n);
};

#endif
