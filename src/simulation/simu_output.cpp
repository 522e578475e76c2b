/*
 * Formats a simulation's results as text and puts them into three files. The body writers take an
 * output stream, so the caller wraps them in callbacks that write_files runs on memory buffers;
 * the finished texts then go to the output files, which are committed as one group. check_files
 * tries the same three paths beforehand, so that a long simulation does not end in a file that can
 * not be created.
 */
#include "simulation/simu_output.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

#include "common/GlobVarb.h"
#include "common/SafeOutFile.h"

namespace simu_output {

const char* const HEAD =
    "// Result file of Varnex\n"
    "// Monte Carlo simulation for QTL mapping experiment\n"
    "// Contents: ";

namespace {
// Shared by check_files and write_files, so that a path refused early or late gives the same
// message.
const char* const MAP_OPEN = "Output map file error! cross_simu::output";
const char* const DATA_OPEN = "Output data file error! cross_simu::output";
const char* const EFF_OPEN = "Output the QTL parameters error! cross_simu::output";
}  // namespace

void check_files(const std::string& map_file, const std::string& data_file, const std::string& eff_file) {
    SafeOutFile::check_writable(map_file, MAP_OPEN);
    SafeOutFile::check_writable(data_file, DATA_OPEN);
    SafeOutFile::check_writable(eff_file, EFF_OPEN);
}

void write_files(const std::string& map_file, const std::string& data_file, const std::string& eff_file,
                 const std::vector<std::string>& inputs, const std::function<void(std::ostream&)>& map_body,
                 const std::function<void(std::ostream&)>& data_body,
                 const std::function<void(std::ostream&)>& eff_body) {
    SafeOutFile::check_outputs({map_file, data_file, eff_file}, inputs);
    // The bodies are built in memory first: an exception thrown by one of them leaves before any
    // output file is opened.
    std::ostringstream map, dat, eff;
    map << HEAD << "linkage map\n\n";
    map_body(map);
    dat << HEAD << "data\n\n";
    data_body(dat);
    eff << HEAD << "setted effect parameters\n\n";
    eff_body(eff);
    SafeOutFile map_out(map_file, MAP_OPEN);
    SafeOutFile dat_out(data_file, DATA_OPEN);
    SafeOutFile eff_out(eff_file, EFF_OPEN);
    map_out.stream() << map.str();
    dat_out.stream() << dat.str();
    eff_out.stream() << eff.str();
    SafeOutFile::commit_all({&map_out, &dat_out, &eff_out});
}

// The width is a minimum: a longer text is written whole and pushes the rest of its row to the
// right.
std::string cell(const std::string& text, int width) {
    std::ostringstream s;
    s << std::left << std::setw(width) << text;
    return s.str();
}

std::string fixed(double v, int decimals) {
    std::ostringstream s;
    s << std::fixed << std::setprecision(decimals) << v;
    return s.str();
}

namespace {

const char* map_function_code() {
    // Values other than 1 and 2 are written as "H".
    switch (g_map_function) {
        case 1: return "HW";
        case 2: return "K";
        default: return "H";
    }
}

}  // namespace

void write_map(std::ostream& out, long chr_num, const std::vector<long>& mk_per_chr,
               const std::vector<std::vector<double>>& itvl_dst, int decimals) {
    // The map function in force drove the meiosis, and a given map may have
    // named another than Haldane's.
    out << "_MapFunction\t" << map_function_code() << "\n";
    out << "_DistanceUnit\tcM\n";
    out << "_Chromosomes\t" << chr_num << "\n";
    out << "_MarkerNumbers\t";
    // The longest chromosome sets the number of rows, since the table has one row per marker
    // number.
    long M = 0;
    for (long c = 0; c < chr_num; ++c) {
        out << mk_per_chr[c] << "\t";
        M = std::max(M, mk_per_chr[c]);
    }
    out << "\n\n*MapBegin*\n";
    out << cell("Marker#", 10);
    for (long c = 1; c <= chr_num; ++c) out << cell("Ch" + std::to_string(c), 10);
    out << "\n";
    for (long i = 1; i <= M; ++i) {
        out << cell(std::to_string(i), 10);
        for (long c = 0; c < chr_num; ++c) {
            if (i == 1) {
                out << cell(fixed(0.0, decimals), 10);
            } else if (mk_per_chr[c] >= i) {
                // Marker i closes interval i - 1, which has index i - 2. A chromosome of 3 markers
                // prints 0 in row 1, then itvl_dst[c][0] and itvl_dst[c][1].
                out << cell(fixed(itvl_dst[c][i - 2], decimals), 10);
            } else {
                // Blanks of the cell's width keep the longer chromosomes to the right in their
                // columns.
                out << std::string(10, ' ');
            }
        }
        out << "\n";
    }
    out << "*MapEnd*";
}

void write_design_effects(std::ostream& out, long env_num, long rep_num, const std::vector<double>& env_eff,
                          const std::vector<double>& rep_eff) {
    if (env_num > 1) {
        out << "\n_envrionment_effect\t";
        for (double e : env_eff) out << cell(fixed(e, 4), 15);
    }
    if (rep_num > 1) {
        out << "_replication_effect\t";
        for (double r : rep_eff) out << cell(fixed(r, 4), 15) << "\t";
    }
    out << "\n\n";
}

void write_traits(std::ostream& out, const observations& o, const std::vector<std::string>& names, long precision) {
    out << "*TraitBegin*\n";
    if (o.env_num > 1) out << "Env#\t";
    if (o.rep_num > 1) out << "Rep#\t";
    out << "Geno#\tSimTrait\t;\n";
    // The stream belongs to the caller, so its number format is saved here and put back after the
    // last observation.
    const std::ios::fmtflags flags = out.flags();
    const std::streamsize prec = out.precision();
    out << std::fixed << std::setprecision(static_cast<int>(precision));
    for (long k = 0; k < o.obs_num; ++k) {
        // The index columns appear under the same conditions as their headings above. Indices are
        // 0-based in memory and 1-based in the file.
        if (o.env_num > 1) out << o.env_indx[k] + 1 << "\t";
        if (o.rep_num > 1) out << o.rep_indx[k] + 1 << "\t";
        const long i = o.indi_indx[k];
        if (i < static_cast<long>(names.size())) {
            out << names[i] << "\t";
        } else {
            out << i + 1 << "\t";
        }
        out << o.pheno[k] << "\t;\n";
    }
    out.flags(flags);
    out.precision(prec);
    out << "*TraitEnd*";
}

}  // namespace simu_output
