// Writers of the own map and data formats and of the QTL Cartographer map and
// cross-data formats. Each file is written whole or not at all: a failed
// write (a full disk) ends with a message and leaves an earlier file as it
// was.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

#include "common/CommFunc.h"
#include "common/GlobVarb.h"
#include "common/SafeOutFile.h"
#include "data/data.h"

namespace {

// Writes the contents of a data object as a pair of files, map and data, in the own format or in
// that of QTL Cartographer. Each writer fills the stream of a SafeOutFile and commits it as its
// last step. Distances are kept in centiMorgans and divided by _dst_factor on the way out, which
// gives back the unit named in the file. Both data writers take the trait rows through RowsAsRead;
// the Cartographer one also turns them from one row per observation into one record per genotype
// line, with a column for each trait in each environment and replication.
const char* const kMapOpen = "Can not open the file to save map information!";
const char* const kDataOpen = "Can not open a file to save data!";

// The shortest decimal text that reads back as the same double.
std::string shortest(double v) {
    // A double in shortest form needs far fewer than 64 characters, so the conversion cannot run
    // out of room. to_chars writes no terminating zero; the length comes from r.ptr.
    char buf[64];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Cartographer banner: the program line and the local date and time.
void cart_banner(std::ostream& out) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char when[64];
    // The format ends in a newline, so the "#" written after the date starts a new line.
    std::strftime(when, sizeof when, "%a %b %e %H:%M:%S %Y\n", &local);
    out << "#      File format for QTL Cartographer V1.12c\n#      " << when << "#\n#\n";
}

// The trait rows as read: replications and values that averaging or the
// outlier rule changed stay in the origin copies when there are any.
struct RowsAsRead {
    // The list members are references into d, so d must outlive this object and stay unchanged
    // while it is used. obs, indi and rows switch to the origin copies together, which keeps their
    // indexes in step; env and rep fall back to the current lists when their own copy is empty.
    explicit RowsAsRead(const data& d)
        : origin(!d._obs_origin.empty()),
          obs(origin ? d._obs_origin : d._obs),
          indi(origin ? d._indi_data_origin : d._indi_data),
          env(origin && !d._env_data_origin.empty() ? d._env_data_origin : d._env_data),
          rep(origin && !d._rep_data_origin.empty() ? d._rep_data_origin : d._rep_data),
          rows(origin ? d._obs_num_origin : d._obs_num) {}
    const bool origin;
    const std::vector<std::vector<std::string>>& obs;
    const std::vector<std::string>& indi;
    const std::vector<std::string>& env;
    const std::vector<std::string>& rep;
    const long rows;
};

}  // namespace

// Gives the cross label for a population name and throws for a name with no counterpart. The fixed
// names are tested before the patterns, so "F2" does not reach the rule for runs of F.
std::string data::cart_cross_label(const std::string& name) {
    if (name == "DH") return "ri0";
    if (name == "RI" || name == "RIL") return "ri1";
    if (name == "F2" || name == "IF2DH" || name == "PF2DH") return "SF2";
    // n selfings after the F1 give the F(n + 1): the reader's SFk is k - 1
    // letters F.
    if (!name.empty() && name.size() <= 8 && name.find_first_not_of('F') == std::string::npos) {
        // The number is the count of letters plus one: "F" gives "SF2" and "FFF" gives "SF4".
        return "SF" + std::to_string(name.size() + 1);
    }
    if (name == "BC1" || name == "BC") return "B1";
    if (name == "BC2") return "B2";
    for (const char* b : {"B1", "B2"}) {
        const std::string step(b);
        // A repeated backcross is made of two-character steps, so an odd length cannot match. The
        // limit of 18 characters keeps the count at 9 or less, a single digit.
        if (name.size() < 2 || name.size() > 18 || name.size() % 2 != 0) break;
        bool all = true;
        for (std::size_t i = 0; i < name.size(); i += 2) all = all && name.compare(i, 2, step) == 0;
        if (!all) continue;
        const std::size_t k = name.size() / 2;
        // "B1" stays "B1", while "B1B1B1" has 6 / 2 = 3 steps and gives "B13". A mixture such as
        // "B1B2" matches neither step and ends in the throw below.
        return k == 1 ? step : step + std::to_string(k);
    }
    throw "Invalid population type for saving format of Cart!";
}

// Only formats 0 and 1 write files; any other value returns without writing and without a message.
void data::Save(long format, const std::string& map, const std::string& data_path) {
    if (format == 0) {
        save_map_file_VNK(map);
        save_data_file_VNK(data_path);
    } else if (format == 1) {
        save_map_file_Cart(map);
        save_data_file_Cart(data_path);
    }
}

void data::save_map_file_VNK(const std::string& path) const {
    SafeOutFile file(path, kMapOpen);
    std::ostream& out = file.stream();
    out << "#\tFile format for Varnex 2.0\n\n";
    out << "_MapFunction\t" << (_map_func.empty() ? std::string("H") : _map_func) << "\n";
    const double factor = _dst_factor;
    if (CommFunc::FloatEqual(factor, 1.0)) {
        out << "_DistanceUnit\tcM\n";
    } else if (CommFunc::FloatEqual(factor, 100.0)) {
        out << "_DistanceUnit\tM\n";
    }
    out << "_Chromosomes\t" << _LG_num << "\n";
    out << "_MarkerNumbers\t";
    long longest = 0;
    for (long c = 0; c < _LG_num; ++c) {
        out << _mk_num_per_LG[c] << "\t";
        longest = _mk_num_per_LG[c] > longest ? _mk_num_per_LG[c] : longest;
    }
    out << "\n\n*MapBegin*\n";
    out << "Marker#\t";
    for (long c = 0; c < _LG_num; ++c) out << _LG_label[c] << "\t";
    out << "\n";
    // k is the marker rank from 1 on, and the rows run to the longest chromosome, because the
    // reader requires a line for each rank.
    for (long k = 1; k <= longest; ++k) {
        out << k << "\t";
        for (long c = 0; c < _LG_num; ++c) {
            const std::vector<double>& row = _M_dst[c];
            // Ranks beyond the chromosome's markers get -1 and end as a blank cell. This fits
            // read_distance_row, which expects no word for a chromosome without the rank.
            const double d = k - 1 < static_cast<long>(row.size()) && k <= _mk_num_per_LG[c] ? row[k - 1] : -1.0;
            if (d < 0.0) {
                out << " \t";
            } else {
                // Dividing by the factor undoes the reader's conversion: 15 cM under the unit M
                // (factor 100) is written as 0.15.
                out << shortest(d / factor) << "\t";
            }
        }
        out << "\n";
    }
    out << "*MapEnd*\n";
    file.commit();
}

void data::save_data_file_VNK(const std::string& path) const {
    // The genotype lines: an intercross of inbred strains keeps its strains
    // (its individuals are derived from them when read), every other
    // population its lines.
    const bool strains = _strain_num > 0 && !_strain_geno.empty();
    // names and geno must come from the same source, since the index g of a name also selects its
    // genotype line.
    const std::vector<std::string>& names = strains ? _strain_name : _geno_name;
    const std::vector<std::vector<std::vector<char>>>& geno = strains ? _strain_geno : _geno;
    // The rows as read.
    const auto& [origin, obs, indi, env, rep, rows] = RowsAsRead(*this);

    SafeOutFile file(path, kDataOpen);
    std::ostream& out = file.stream();
    out << "#\tFile format for Varnex 2.0\n\n";
    out << "_Population\t" << _popu_name << "\n";
    out << "_Genotypes\t" << names.size() << "\n";
    out << "_Observations\t" << rows << "\n";
    out << "_Environments\t" << (_has_env ? "yes" : "no") << "\n";
    // Replications read as blocks stay blocks: without the B they would be
    // averaged when the file is read back.
    out << "_Replications\t" << (_has_rep ? (g_Block ? "yes\tB" : "yes") : "no") << "\n";
    out << "_TraitNumber\t" << _trait_num << "\n";
    out << "_TotalMarker\t" << _ttl_mk_num << "\n";
    out << "_MarkerCode\t";
    for (std::size_t k = 0; k < _mk_codon.size() && k < _mk_type.size(); ++k) {
        if (_mk_codon[k] == '\0') continue;  // a code the file did not declare
        out << _mk_type[k] << "=" << _mk_codon[k] << "\t";
    }
    out << "\n\n*MarkerBegin*\n_Genotype\t";
    // Marker names go out chromosome by chromosome in the order of _mk_name. The genotype rows
    // below use the same nesting, which is what puts each code under its marker.
    for (long c = 0; c < _LG_num; ++c) {
        for (const std::string& m : _mk_name[c]) out << m << "\t";
    }
    out << ";\n";
    for (std::size_t g = 0; g < names.size(); ++g) {
        out << names[g] << "\t";
        for (long c = 0; c < _LG_num; ++c) {
            for (char code : geno[c][g]) out << code << "\t";
        }
        out << ";\n";
    }
    out << "*MarkerEnd*\n\n*TraitBegin*\n";
    // The environment and replication columns exist only when their flags are set. The row loop
    // below repeats the same tests in the same order; changing one place alone would shift the
    // columns against their headings.
    if (_has_env) out << "Env#\t";
    if (_has_rep) out << "Rep#\t";
    out << "Ind#\t";
    for (const std::string& t : _trait_name) out << t << "\t";
    out << ";\n";
    for (long o = 0; o < rows; ++o) {
        if (_has_env) out << env[o] << "\t";
        if (_has_rep) out << rep[o] << "\t";
        out << indi[o] << "\t";
        for (long t = 0; t < _trait_num; ++t) out << obs[t][o] << "\t";
        out << ";\n";
    }
    out << "*TraitEnd*\n";
    file.commit();
}

void data::save_map_file_Cart(const std::string& path) const {
    SafeOutFile file(path, kMapOpen);
    std::ostream& out = file.stream();
    cart_banner(out);
    out << "#    Here is the Map of Markers...\n-s\n\n";
    // H or an empty map function is written as 1, anything else as 2.
    out << "-f   " << ((_map_func.empty() || _map_func == "H") ? "1" : "2")
        << "  Map function [1,8]:  Haldane is 1\n";
    out << "-p    0.0000  Extra parameter for map functions [4-8]\n";
    const double factor = _dst_factor;
    out << "-u   " << (CommFunc::FloatEqual(factor, 1.0) ? "c" : CommFunc::FloatEqual(factor, 100.0) ? "m" : "")
        << "    The units of measurement is centiMorgans.\n#\n# Markermap parameters\n#\n";
    out << "-c " << std::setw(10) << _LG_num << "  Number of chromosomes.\n";
    out << "-i " << std::setw(10) << _ttl_mk_num << "  Total number of markers.\n";
    // The fixed notation and the last precision stay in force on the stream, so the two distance
    // statistics further down still print with the 4 digits set for the marker deviation.
    out << std::fixed;
    const long C = _LG_num, M = _ttl_mk_num;
    // The division is between integers and drops the fraction: 25 markers on 4 chromosomes give 6.
    // The test on C avoids a division by zero.
    out << "-m " << std::setw(10) << std::setprecision(0) << static_cast<double>(C > 0 ? M / C : 0)
        << "  Mean, and...\n";
    // Statistics that have no value (one chromosome, no interval) are 0.
    float sd_markers = 0.0f;
    if (C > 1) {
        const double mean = static_cast<double>(M) / static_cast<double>(C);
        float sum = 0.0f;
        for (long c = 0; c < C; ++c) {
            const double d = static_cast<double>(_mk_num_per_LG[c]) - mean;
            sum += static_cast<float>(d * d);
        }
        // This is the sample deviation, with C - 1 as divisor. Chromosomes of 4 and 6 markers have
        // the mean 5 and the sum 1 + 1 = 2, so the result is the root of 2 / 1, about 1.4142.
        sd_markers = std::sqrt(sum / static_cast<float>(C - 1));
    }
    out << "-vm" << std::setw(10) << std::setprecision(4) << sd_markers
        << "  ...standard deviation for Markers/Chromosome.\n";
    float mean_d = 0.0f, sd_d = 0.0f;
    // M - C is the number of intervals, as a chromosome of n markers has n - 1 of them: 30 markers
    // on 3 chromosomes give 27. The deviation below needs at least two intervals, or its divisor
    // would be 0.
    if (M - C > 0) {
        float sum = 0.0f;
        for (long c = 0; c < C; ++c) {
            for (long k = 0; k < _mk_num_per_LG[c]; ++k) sum += static_cast<float>(_M_dst[c][k] / factor);
        }
        mean_d = sum / static_cast<float>(M - C);
        if (M - C - 1 > 0) {
            float ss = 0.0f;
            for (long c = 0; c < C; ++c) {
                for (long k = 1; k < _mk_num_per_LG[c]; ++k) {
                    const float d = static_cast<float>(_M_dst[c][k] / factor) - mean_d;
                    ss += d * d;
                }
            }
            sd_d = std::sqrt(ss / static_cast<float>(M - C - 1));
        }
    }
    out << "-d " << std::setw(10) << mean_d << "  Mean, and...\n";
    out << "-vd" << std::setw(10) << sd_d << "...standard deviation for the intermarker distance.\n";
    // The rule is as wide as a table row: 2 + 7 + 3 = 12 characters for "-l", the number and " |
    // ", then 8 per chromosome. With 3 chromosomes that is 36.
    const std::string rule(static_cast<std::size_t>(8 * C + 12), '-');
    out << "#\n          |   Chromosome---->\n" << rule << "\nMarker    |";
    long longest = 0;
    for (long c = 0; c < C; ++c) {
        out << std::setw(8) << c + 1;
        longest = _mk_num_per_LG[c] > longest ? _mk_num_per_LG[c] : longest;
    }
    out << "\n" << rule << "\n";
    // Row k holds the distance from marker k to marker k + 1, and row 0 the one before the first
    // marker, so the table has one row more than the longest chromosome has markers.
    for (long k = 0; k <= longest; ++k) {
        out << "-l" << std::setw(7) << k << " | ";
        for (long c = 0; c < C; ++c) {
            const long n = _mk_num_per_LG[c];
            // For a chromosome of 3 markers, rows 0 to 2 hold its distances, row 3 closes it with
            // 0.0000 and later rows are blank. Both fixed texts are 8 characters wide, like the
            // numbers, to keep the columns aligned.
            if (n < k) {
                out << "        ";
            } else if (n == k) {
                out << "  0.0000";
            } else {
                out << std::setw(8) << std::setprecision(4) << _M_dst[c][k] / factor;
            }
        }
        out << "\n";
    }
    out << rule << "\n-Number   |";
    for (long c = 0; c < C; ++c) out << std::setw(8) << _mk_num_per_LG[c];
    out << "\n\n\nNames and positions of the markers\n\n Chrom  Mark  Name\n-b MarkerNames\n";
    for (long c = 0; c < C; ++c) {
        // Chromosomes and markers are numbered from 1 in the file, while the vectors count from 0.
        for (long k = 0; k < _mk_num_per_LG[c]; ++k) {
            out << std::setw(5) << c + 1 << std::setw(5) << k + 1 << " " << _mk_name[c][k] << "\n";
        }
    }
    out << "-e MarkerNames\n\n\n\nNames of the Chromosomes\n\n-b  ChromosomeNames \n";
    for (long c = 0; c < C; ++c) out << std::setw(5) << c + 1 << "            " << _LG_label[c] << "\n";
    out << "-e ChromosomeNames";
    file.commit();
}

void data::save_data_file_Cart(const std::string& path) const {
    // The label is derived before the output file is opened, so a population the format cannot
    // express throws before that file is touched.
    const std::string label = cart_cross_label(_popu_name);
    const auto& [origin, obs, indi, env, rep, rows] = RowsAsRead(*this);

    // Each environment and replication of a trait is a trait of its own.
    std::vector<std::string> combo(static_cast<std::size_t>(rows));
    std::set<std::string> distinct;
    for (long o = 0; o < rows; ++o) {
        // The suffix names the environment, then the replication, as in "_Env_2_Rep_1". With
        // neither flag set it stays empty and the trait keeps its plain name.
        if (_has_env) combo[o] += "_Env_" + env[o];
        if (_has_rep) combo[o] += "_Rep_" + rep[o];
        distinct.insert(combo[o]);
    }
    // Without any rows one empty suffix is still needed; otherwise T would be 0 and the traits
    // would vanish from the file.
    if (distinct.empty()) distinct.insert(std::string());
    // The set hands over the suffixes without duplicates and in text order, so "_Env_10" comes
    // before "_Env_2".
    const std::vector<std::string> U(distinct.begin(), distinct.end());
    std::unordered_map<std::string, std::size_t> at;
    for (std::size_t u = 0; u < U.size(); ++u) at.emplace(U[u], u);
    std::unordered_map<std::string, std::size_t> line_of;
    // emplace keeps the first entry, so when a name occurs twice the observations go to the first
    // of these lines.
    for (std::size_t g = 0; g < _geno_name.size(); ++g) line_of.emplace(_geno_name[g], g);
    const std::size_t T = static_cast<std::size_t>(_trait_num) * U.size();
    // Every cell starts as ".", which remains where a line has no observation for a trait and
    // suffix.
    std::vector<std::vector<std::string>> table(_geno_name.size(), std::vector<std::string>(T, "."));
    for (long o = 0; o < rows; ++o) {
        const auto g = line_of.find(indi[o]);
        // Observations of an individual without a genotype line are left out, as there is no
        // record to hold them.
        if (g == line_of.end()) continue;
        // The columns are grouped by trait, then by suffix: with 3 suffixes, trait 1 and suffix 2
        // give column 1 * 3 + 2 = 5, counted from 0. If two rows share individual and suffix, the
        // later value replaces the earlier one.
        for (long t = 0; t < _trait_num; ++t) table[g->second][t * U.size() + at[combo[o]]] = obs[t][o];
    }

    SafeOutFile file(path, kDataOpen);
    std::ostream& out = file.stream();
    cart_banner(out);
    out << "-n" << std::setw(11) << _geno_num << "   is the sample size\n";
    out << "-p" << std::setw(11) << _ttl_mk_num + 1 << "   is one more than the number of markers\n";
    out << "-cross    " << label << "   is the type of cross\n";
    out << "-traits" << std::setw(6) << T << "   is the number of traits\n";
    out << "-Names of the traits...\n";
    long number = 1;
    // The nesting must match the column index used for the table, because readers pair names and
    // values by position. The number runs on over all traits: 2 traits with 2 suffixes are
    // numbered 1 to 4.
    for (long t = 0; t < _trait_num; ++t) {
        for (const std::string& u : U) out << number++ << " " << _trait_name[t] << u << "\n";
    }
    // Readers of the format need the count of other traits (none here) and
    // take a blank line before "-e" for a record.
    out << "-otraits" << std::setw(5) << 0 << "   is the number of other traits\n";
    out << "#From here, the first number is the individual\n-s\n";
    const std::size_t K = _mk_codon.size();
    // A code is translated by its position in _mk_codon, not by its character. The fourth and
    // fifth positions count only when at least five codes are present; a missing or unmatched code
    // becomes -1.
    auto code_text = [&](char c) -> const char* {
        if (c == '.') return "  -1";
        if (K >= 1 && c == _mk_codon[0]) return "   2";
        if (K >= 2 && c == _mk_codon[1]) return "   0";
        if (K >= 3 && c == _mk_codon[2]) return "   1";
        if (K >= 5 && c == _mk_codon[3]) return "  12";
        if (K >= 5 && c == _mk_codon[4]) return "  10";
        return "  -1";
    };
    // A record is the individual's number with a 1 after it, then one line of codes per
    // chromosome, then the T trait values one a line in the order of the name list.
    for (std::size_t g = 0; g < _geno_name.size(); ++g) {
        out << std::setw(4) << g + 1 << "  1\n";
        for (long c = 0; c < _LG_num; ++c) {
            out << "       ";
            for (char code : _geno[c][g]) out << code_text(code);
            out << "\n";
        }
        for (const std::string& v : table[g]) out << v << "\n";
    }
    out << "-e\n-q\n";
    file.commit();
}
