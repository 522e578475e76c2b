// Pieces of the simulators' result files that the two-parent and the
// multi-parent simulator write alike: the comment head, the map body, the
// block of design effects and the trait block, and the cells they are made of.
#ifndef VARNEX_SIMULATION_SIMU_OUTPUT_H
#define VARNEX_SIMULATION_SIMU_OUTPUT_H

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace simu_output {

// The three comment lines of every result file; the caller adds the contents.
extern const char* const HEAD;

// The three result files of a simulation: the map, the data and the true
// parameters, each after the comment head. They are refused before anything
// is written when one would overwrite an input or another, and put in place
// together, only when all three were written whole. The open failures throw
// the simulator's texts ("Output map file error! cross_simu::output", ...).
void write_files(const std::string& map_file, const std::string& data_file, const std::string& eff_file,
                 const std::vector<std::string>& inputs, const std::function<void(std::ostream&)>& map_body,
                 const std::function<void(std::ostream&)>& data_body,
                 const std::function<void(std::ostream&)>& eff_body);

// Refuses, before the simulation, result files that could not be created,
// with write_files' texts and the system's reason.
void check_files(const std::string& map_file, const std::string& data_file, const std::string& eff_file);

// text left-aligned and padded to width.
std::string cell(const std::string& text, int width);
// v in fixed notation with the given decimals.
std::string fixed(double v, int decimals);

// The map body from "_MapFunction" to "*MapEnd*" (no line end after it):
// one column per chromosome, the first marker at 0, then the interval
// lengths with the given decimals.
void write_map(std::ostream& out, long chr_num, const std::vector<long>& mk_per_chr,
               const std::vector<std::vector<double>>& itvl_dst, int decimals);

// The realised environment and replication effects (each line only when
// there are several), then two line ends.
void write_design_effects(std::ostream& out, long env_num, long rep_num, const std::vector<double>& env_eff,
                          const std::vector<double>& rep_eff);

// The observations of a trait block, from "*TraitBegin*" to "*TraitEnd*"
// (no line end after it). An individual is named by names where it has an
// entry there, else by its 1-based number.
struct observations {
    long env_num;
    long rep_num;
    long obs_num;
    const std::vector<long>& env_indx;
    const std::vector<long>& rep_indx;
    const std::vector<long>& indi_indx;
    const std::vector<double>& pheno;
};
void write_traits(std::ostream& out, const observations& o, const std::vector<std::string>& names, long precision);

}  // namespace simu_output

#endif
