// Readers of the QTL Cartographer map and cross-data files. They fill the
// fields that the readers of the own formats fill, so every analysis runs on
// such data unchanged.
#include <string>
#include <vector>

#include "common/CommFunc.h"
#include "common/GlobVarb.h"
#include "common/InputText.h"
#include "data/data.h"
#include "data/data_creator.h"
#include "data/data_foreign.h"

namespace {

using ForeignText::begins;
using ForeignText::key_line;
using ForeignText::Lines;
using InputText::upper;

std::string S(long v) { return std::to_string(v); }

std::vector<std::string> words_of(const std::string& line) { return InputText::words(line); }

// The two words of a block line "-b Name" or "-e Name", blanks of any number
// between them (some writers put two, some one).
bool block_line(const std::string& line, const char* tag, const char* name) {
    const std::vector<std::string> w = words_of(upper(line));
    return w.size() >= 2 && w[0] == tag && w[1] == name;
}

double distance_word(const Lines& f, long i, const std::string& word, double factor) {
    double v = 0.0;
    if (!InputText::parse_number(word, v) || !(v >= 0.0) || !(v * factor <= 1.0e6)) {
        throw "Invalid distance \"" + InputText::shown(word) + "\"" + f.at(i) +
            ": a distance is a number not below 0!";
    }
    return v * factor;
}

// ---- map file ----

// Header, up to the column-heading line "Marker ...": the map function, the
// distance unit and the chromosome and marker counts. Gives the line of the
// heading.
long map_header(data& d, const Lines& f) {
    bool has_f = false, has_u = false, has_c = false, has_i = false;
    long i = 0;
    for (; i < f.size(); ++i) {
        const std::string u = key_line(f.text[i]);
        const std::vector<std::string> w = words_of(u);
        if (begins(u, "-F")) {
            if (w.size() < 2) throw "No map function found after \"-f\" in map file";
            long v = -1;
            if (!InputText::parse_count(w[1], v) || v < 1 || v > 8) {
                throw "Invalid map function after \"-f\" in map file!";
            }
            d._map_func = v == 2 ? "K" : "H";
            g_map_function = v == 2 ? 2 : 0;
            has_f = true;
        } else if (begins(u, "-U")) {
            if (w.size() < 2) throw "No distance unit found after \"-U\" in map file";
            if (w[1] == "C") {
                d._dst_factor = 1.0;
            } else if (w[1] == "M") {
                d._dst_factor = 100.0;
            } else {
                throw "Incorrect distance unit in the map file!";
            }
            d._dst_unit = w[1];
            has_u = true;
        } else if (begins(u, "-C")) {
            if (w.size() < 2) throw "No number found after \"-c\" in map file";
            d._LG_num = ForeignText::count_word(f, i, "-c", w[1]);
            if (d._LG_num < 1) throw "Invalid chromosome number after \"-c\" in map file!";
            has_c = true;
        } else if (begins(u, "-I")) {
            if (w.size() < 2) throw "No number found after \"-i\" in map file";
            d._ttl_mk_num = ForeignText::count_word(f, i, "-i", w[1]);
            if (d._ttl_mk_num < 1) throw "Invalid total marker number after \"-i\" in map file!";
            has_i = true;
        } else if (begins(u, "MARKER")) {
            break;
        }
    }
    // Checks: the heading and the two counts are required; the unit and the
    // function have defaults.
    if (i == f.size()) throw "Can not find the key word \"Marker\" in map file!";
    if (!has_u) {
        d._dst_unit = "cM";
        d._dst_factor = 1.0;
    }
    if (!has_f) d._map_func = "H";
    if (!has_c) throw "Can not find the keyword \"-c\" in map file!";
    if (!has_i) throw "Can not find the keyword \"-i\" in map file!";
    return i;
}

// Marker block, part one: the marker counts ("-Number | n1 n2 ..."),
// searched from line `from` on. Gives the line of the counts.
long marker_counts(data& d, const Lines& f, long from) {
    long i = from;
    for (; i < f.size() && !begins(key_line(f.text[i]), "-NUMBER"); ++i) {
    }
    if (i == f.size()) throw "Can not find the keyword \"-Number\" in map file!";
    const std::vector<std::string> w = words_of(f.text[i]);
    const long counts = static_cast<long>(w.size()) - 2;
    if (counts < d._LG_num) {
        throw S(d._LG_num - (counts < 0 ? 0 : counts)) + " marker number(s) absent after \"-Number\" in map file!";
    }
    if (counts > d._LG_num) throw "Too many marker number specified after \"-Numbers\" in map file!";
    for (long c = 0; c < d._LG_num; ++c) {
        const long n = ForeignText::count_word(f, i, "-Number", w[c + 2]);
        if (n < 2) throw "The " + S(c + 1) + "th marker number after \"-Numbers\" is invalid in map file!";
        d._mk_num_per_LG.push_back(n);
    }
    return i;
}

// Marker block, part two: the interval table under the heading. Row r holds
// entry r of every chromosome that has it (rows 0 to n of a chromosome of n
// markers). Gives the line where the table ends.
long distance_table(data& d, const Lines& f, long heading) {
    long L = 0;
    for (long n : d._mk_num_per_LG) L = n > L ? n : L;
    d._M_dst.assign(static_cast<std::size_t>(d._LG_num), std::vector<double>(static_cast<std::size_t>(L + 1), -10.0));
    for (long c = 0; c < d._LG_num; ++c) {
        for (long k = 0; k <= d._mk_num_per_LG[c]; ++k) d._M_dst[c][k] = 10.0;
    }
    long r = 0;
    long i = heading + 2;
    for (; i < f.size(); ++i, ++r) {
        const std::string u = key_line(f.text[i]);
        if (begins(u, "--")) break;
        const std::vector<std::string> w = words_of(f.text[i]);
        // Row r is line r + 2 counted from the rule under the heading.
        if (r > L) throw "Too many distance rows" + f.at(i) + ": the longest chromosome has " + S(L) + " markers!";
        long expected = 3;
        for (long c = 0; c < d._LG_num; ++c) expected += d._M_dst[c][r] > 0.0 ? 1 : 0;
        const long k = static_cast<long>(w.size());
        if (k < expected) throw S(expected - k) + " distance(s) absent in line " + S(r + 2) + " in map file!";
        std::vector<const std::string*> values;
        for (long j = 3; j < k; ++j) values.push_back(&w[j]);
        if (k > expected) {
            // The writer pads a chromosome's row behind its last marker with
            // 0.0000: such words may stand beside the expected values.
            long zeros = 0;
            for (const std::string* v : values) zeros += *v == "0.0000" ? 1 : 0;
            if (k - zeros != expected) throw "Too many distances specified in line " + S(r + 2) + " in map file!";
            std::vector<const std::string*> kept;
            long drop = k - expected;
            for (const std::string* v : values) {
                if (drop > 0 && *v == "0.0000") {
                    --drop;
                    continue;
                }
                kept.push_back(v);
            }
            values.swap(kept);
        }
        std::size_t next = 0;
        for (long c = 0; c < d._LG_num; ++c) {
            if (!(d._M_dst[c][r] > 0.0)) continue;
            double v = distance_word(f, i, *values[next++], d._dst_factor);
            if (r >= 1 && CommFunc::FloatEqual(v, 0.0)) v = 0.01;
            d._M_dst[c][r] = v;
        }
    }
    // A table that ends before a chromosome's last row would leave invented
    // distances behind.
    for (long c = 0; c < d._LG_num; ++c) {
        if (r < d._mk_num_per_LG[c]) {
            throw S(d._mk_num_per_LG[c] - r) + " distance line(s) absent for the " + S(c + 1) + "th chromosome" +
                f.in() + "!";
        }
    }
    // The value behind a chromosome's last marker is no interval; the rows
    // end as those of the own map reader, one entry per marker rank.
    for (long c = 0; c < d._LG_num; ++c) {
        d._M_dst[c][d._mk_num_per_LG[c]] = -10.0;
        d._M_dst[c].resize(static_cast<std::size_t>(L));
    }
    return i;
}

// Marker block, part three: the names between "-b MarkerNames" and
// "-e MarkerNames", searched from line `from` on, then the checks of their
// counts. Gives the line where the search stopped.
long marker_names(data& d, const Lines& f, long from) {
    long i = from;
    for (; i < f.size() && !block_line(f.text[i], "-B", "MARKERNAMES"); ++i) {
    }
    d._mk_name.assign(static_cast<std::size_t>(d._LG_num), std::vector<std::string>());
    bool names_end = false;
    if (i < f.size()) {
        long read = 0;
        for (++i; i < f.size(); ++i) {
            const std::vector<std::string> w = words_of(f.text[i]);
            if (w.empty()) continue;
            if (w.size() >= 2 && w[0] == "-e" && (w[1] == "MarkerNames" || w[1] == "MarkNames")) {
                names_end = true;
                break;
            }
            if (read == d._ttl_mk_num) break;
            if (w.size() < 3) throw "A marker-name line needs a chromosome, a number and a name" + f.at(i) + "!";
            long c = 0;
            if (!InputText::parse_count(w[0], c) || c < 1 || c > d._LG_num) {
                throw "Invalid chromosome \"" + InputText::shown(w[0]) + "\" of a marker name" + f.at(i) + ": " +
                    S(d._LG_num) + " chromosomes are defined!";
            }
            ForeignText::check_name(f, i, w[2]);
            d._mk_name[c - 1].push_back(w[2]);
            ++read;
        }
    }
    for (long c = 0; c < d._LG_num; ++c) {
        const long n = static_cast<long>(d._mk_name[c].size());
        if (n < d._mk_num_per_LG[c]) {
            throw "Less marker names in chromosome " + S(c + 1) + "than the number defined before!";
        }
        if (n > d._mk_num_per_LG[c]) {
            throw "More marker names in chromosome " + S(c + 1) + "than the number defined before!";
        }
    }
    if (!names_end) throw "Cannot find the marker names end keyword \"-e MarkerNames\" in map file!";
    return i;
}

// The chromosome names between "-b ChromosomeNames" and "-e ChromosomeNames"
// (searched from line `from` on), or Ch1, Ch2, ... when the block is absent.
void chromosome_names(data& d, const Lines& f, long from) {
    long i = from;
    for (; i < f.size() && !block_line(f.text[i], "-B", "CHROMOSOMENAMES"); ++i) {
    }
    if (i == f.size()) {
        for (long c = 1; c <= d._LG_num; ++c) d._LG_label.push_back("Ch" + S(c));
        return;
    }
    bool end = false;
    for (++i; i < f.size(); ++i) {
        if (block_line(f.text[i], "-E", "CHROMOSOMENAMES")) {
            end = true;
            break;
        }
        const std::vector<std::string> w = words_of(upper(f.text[i]));
        if (w.empty()) continue;
        if (w.size() < 2) throw "A chromosome-name line needs a number and a name" + f.at(i) + "!";
        ForeignText::check_name(f, i, w[1]);
        d._LG_label.push_back(w[1]);
    }
    const long k = static_cast<long>(d._LG_label.size());
    if (k < d._LG_num) throw S(d._LG_num - k) + " chromosome name(s) absent in data file!";
    if (k > d._LG_num) throw "Too many chromosome names specified in data file!";
    if (!end) throw "Can not find the keyword \"-e ChromosomeNames\" in map file!";
}

// ---- data file ----

// What the header of a data file gives: the line and trait counts and which
// keywords were met.
struct DataHeader {
    bool has_n = false, has_p = false, has_cross = false, has_traits = false;
    long n = 0, t = 0;
    long end = 0;  // the line "-Names of the traits", f.size() when absent
};

// Header, up to "-Names of the traits": the line count, the marker count
// (which must be the map's), the cross and the trait count.
DataHeader data_header(data& d, const Lines& f, const std::string& path) {
    DataHeader h;
    long i = 0;
    for (; i < f.size(); ++i) {
        const std::string u = key_line(f.text[i]);
        const std::vector<std::string> w = words_of(u);
        if (begins(u, "-NAMES OF THE TRAITS")) break;
        if (begins(u, "-N")) {
            if (w.size() < 2) throw "No number found after \"-n\" in data file!";
            h.n = ForeignText::count_word(f, i, "-n", w[1]);
            if (h.n < 1) throw "Invalid genotype number in data file!";
            h.has_n = true;
        } else if (begins(u, "-P")) {
            if (w.size() < 2) throw "No number found after \"-p\" in data file!";
            const long m = ForeignText::count_word(f, i, "-p", w[1]) - 1;
            if (m < 1) throw "Invalid total marker number in data file!";
            long sum = 0;
            for (long c : d._mk_num_per_LG) sum += c;
            if (m != sum || m != d._ttl_mk_num) {
                throw "The total marker number are not the same in the map and data files!";
            }
            h.has_p = true;
        } else if (begins(u, "-CROSS")) {
            if (w.size() < 2) throw "No population name found after \"-cross\" in data file!";
            d._popu_name = data_creator::cart_cross_word(w[1], path);
            h.has_cross = true;
        } else if (begins(u, "-TRAITS")) {
            if (w.size() < 2) throw "No number found after \"-traits\" in data file!";
            h.t = ForeignText::count_word(f, i, "-traits", w[1]);
            if (h.t < 1) throw "Invalid trait number in data file!";
            h.has_traits = true;
        }
    }
    h.end = i;
    return h;
}

// The trait names after the header, up to "#From..." or the "-otraits" line;
// `other` gets the count of the other traits. Gives the line where they end.
long trait_names(data& d, const Lines& f, const DataHeader& h, long& other) {
    d._trait_name.clear();
    other = 0;
    long i = h.end;
    for (++i; i < f.size(); ++i) {
        const std::vector<std::string> w = words_of(f.text[i]);
        if (w.empty()) continue;
        if (f.text[i].rfind("#From", 0) == 0) break;
        if (w[0] == "-otraits") {
            if (w.size() < 2) throw "No number found after \"-otraits\"" + f.at(i) + "!";
            other = ForeignText::count_word(f, i, "-otraits", w[1]);
            if (other < 0) throw "Invalid number of other traits after \"-otraits\"" + f.at(i) + "!";
            break;
        }
        if (w.size() != 2) throw "There is something wrong after \"-Names of the traits\" in data file!";
        ForeignText::check_name(f, i, w[1]);
        d._trait_name.push_back(w[1]);
    }
    const long k = static_cast<long>(d._trait_name.size());
    if (k < h.t) throw S(h.t - k) + " trait name(s) absent in the data file!";
    if (k > h.t) throw "Too many trait names specified in data file!";
    return i;
}

// Checks before the records: the line "-s" that opens them (searched from
// line `from` on; its line is given) and the keywords the header requires.
long check_data_header(const Lines& f, const DataHeader& h, long from) {
    long i = from;
    for (; i < f.size() && !begins(key_line(f.text[i]), "-S"); ++i) {
    }
    if (i == f.size()) throw "Can not find the key word \"-s\" in data file!";
    if (!h.has_n) throw "Can not find the key word \"-n\" in data file!";
    if (!h.has_p) throw "Can not find the key word \"-p\" in data file!";
    if (!h.has_cross) throw "Can not find the key word \"-cross\" in data file!";
    if (!h.has_traits) throw "Can not find the key word \"-traits\" in data file!";
    return i;
}

// The marker code of a genotype word (2 P1, 0 P2, 1 F1, 12 and 10 the
// dominant codes, -1 missing); '\0' for another word.
char genotype_code(const std::string& g) {
    if (g == "2") return '1';
    if (g == "0") return '2';
    if (g == "1") return '3';
    if (g == "12") return '4';
    if (g == "10") return '5';
    if (g == "-1") return '.';
    return '\0';
}

// Marker and trait blocks: the records after the line "-s", up to "-e".
// Each holds the line's number, a placeholder, the M markers, the t traits
// and the other traits. `absent` is the code a backcross cannot hold ('\0'
// for other designs). Gives the line after the last one read.
long records(data& d, const Lines& f, long start, long n, long other, char absent) {
    const long t = d._trait_num;
    d._geno.assign(static_cast<std::size_t>(d._LG_num), std::vector<std::vector<char>>(static_cast<std::size_t>(n)));
    for (long c = 0; c < d._LG_num; ++c) {
        for (auto& line : d._geno[c]) line.reserve(static_cast<std::size_t>(d._mk_num_per_LG[c]));
    }
    d._geno_name.clear();
    d._indi_data.clear();
    d._obs.assign(static_cast<std::size_t>(t), std::vector<std::string>());

    const long M = d._ttl_mk_num;
    const long W = M + 2 + t + other;
    std::vector<std::string> rec;
    rec.reserve(static_cast<std::size_t>(W));
    long i = start;
    long rec_line = i + 1;
    long read = 0;
    bool ended = false;
    for (++i; i < f.size() && !ended; ++i) {
        for (const std::string& word : words_of(f.text[i])) {
            if (word == "-e") {
                ended = true;
                break;
            }
            if (rec.empty()) rec_line = i;
            rec.push_back(word);
            if (static_cast<long>(rec.size()) < W) continue;

            // Records stand in the order of their numbers, 1 to n: the number
            // is the row of the genotype line.
            long number = 0;
            if (!InputText::parse_count(rec[0], number) || number != read + 1 || number > n) {
                throw "Invalid individual number \"" + InputText::shown(rec[0]) + "\" of the " + S(read + 1) +
                    "th record" + f.at(rec_line) + ": records are numbered 1 to " + S(n) + " in order!";
            }
            const std::string& name = rec[0];
            long w = 2;
            for (long c = 0; c < d._LG_num; ++c) {
                for (long m = 0; m < d._mk_num_per_LG[c]; ++m, ++w) {
                    const std::string& g = rec[w];
                    const char code = genotype_code(g);
                    if (code == '\0') {
                        throw "Invalid marker type at marker \"" + d._mk_name[c][m] + "\" of ind. " + name +
                            " in data file!";
                    }
                    if (code == absent && absent != '\0') {
                        throw "The marker code \"" + g + "\" of marker \"" + d._mk_name[c][m] + "\" from ind. " +
                            name + " is a homozygote of the parent that a backcross to P" +
                            (absent == '2' ? "1" : "2") + " can not have" + f.in() + "!";
                    }
                    d._geno[c][read].push_back(code);
                }
            }
            for (long j = 0; j < t; ++j) {
                ForeignText::check_value(f, rec[w], d._trait_name[j], name);
                d._obs[j].push_back(rec[w++]);
            }
            d._geno_name.push_back(name);
            d._indi_data.push_back(name);
            ++read;
            rec.clear();
        }
    }
    if (!rec.empty()) {
        throw "The " + S(read + 1) + "th record" + f.at(rec_line) + " holds " + S(static_cast<long>(rec.size())) +
            " words, " + S(W) + " expected!";
    }
    if (read < n) throw S(n - read) + " record(s) absent" + f.in() + ": \"-n\" gives " + S(n) + "!";
    return i;
}

}  // namespace

void data::read_map_file_Cart(const std::string& path) {
    const Lines f(path, "map file", "Can not open the map file \"" + path + "\" !");
    clear_map_fields();
    const long heading = map_header(*this, f);
    marker_counts(*this, f, heading + 1);
    long i = distance_table(*this, f, heading);
    i = marker_names(*this, f, i);
    chromosome_names(*this, f, i);
    make_LG_names();
}

void data::read_data_file_Cart(const std::string& path) {
    const Lines f(path, "data file", "Can not open the data file \"" + path + "\" !");
    const DataHeader h = data_header(*this, f, path);
    long other = 0;
    long i = trait_names(*this, f, h, other);
    i = check_data_header(f, h, i);
    const char absent = reset_foreign_fields(h.n, h.t);
    i = records(*this, f, i, h.n, other, absent);
    // The end of the records.
    for (; i < f.size() && !begins(key_line(f.text[i]), "-Q"); ++i) {
    }
    if (i == f.size()) throw "Can not find the key word \"-e\" in data file!";
    finish_trait_data(true, false);
}
