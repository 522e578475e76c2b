// Readers of the MapMaker/QTL map and data files. They fill the fields that
// the readers of the own formats fill.
#include <string>
#include <unordered_map>
#include <vector>

#include "common/CommFunc.h"
#include "common/GlobVarb.h"
#include "common/InputText.h"
#include "data/data.h"
#include "data/data_creator.h"
#include "data/data_foreign.h"

namespace {

using ForeignText::Lines;
using InputText::upper;

std::string S(long v) { return std::to_string(v); }

std::vector<std::string> words_of(const std::string& line) { return InputText::words(line); }

// The first line from `from` on that holds the word key (compared
// upper-cased); rest receives the words after it on that line. -1 when
// there is none.
long find_word(const Lines& f, long from, const std::string& key, std::vector<std::string>& rest) {
    for (long i = from; i < f.size(); ++i) {
        const std::vector<std::string> w = words_of(f.text[i]);
        for (std::size_t j = 0; j < w.size(); ++j) {
            if (upper(w[j]) == key) {
                rest.assign(w.begin() + static_cast<std::ptrdiff_t>(j) + 1, w.end());
                return i;
            }
        }
    }
    return -1;
}

// The next line from i on with at least one word; f.size() when none.
long next_full(const Lines& f, long i) {
    while (i < f.size() && words_of(f.text[i]).empty()) ++i;
    return i;
}

// ---- map file ----

// The order block after "*OrderInfo:": the markers "*name ..." one a line,
// closed by a line of one word. Gives the line that closes it.
long order_block(const Lines& f, std::vector<std::string>& listed) {
    std::vector<std::string> rest;
    long i = find_word(f, 0, "*ORDERINFO:", rest);
    if (i < 0) throw "Cannot find the key word \"*OrderInfo:\" in map file!";
    bool closed = false;
    for (++i; i < f.size(); ++i) {
        const std::vector<std::string> w = words_of(f.text[i]);
        if (w.empty() || w[0][0] != '*') continue;
        if (w.size() == 1) {
            closed = true;
            break;
        }
        ForeignText::check_name(f, i, w[0]);
        listed.push_back(w[0].substr(1));
    }
    if (!closed) throw "Cannot find the key word \"*OrderInfo:\" in map file!";
    return i;
}

// The distance unit after "*Units:" (1 Morgan or 0.01 for cM), searched from
// line `from` on.
void units(data& d, const Lines& f, long from) {
    std::vector<std::string> rest;
    const long i = find_word(f, from, "*UNITS:", rest);
    if (i < 0) throw "Cannot find the key word \"*Units\" in data file!";
    if (rest.empty()) throw "There is no number after \"*Units:\"!";
    double unit = 0.0;
    if (!InputText::parse_number(rest[0], unit)) throw "Invalid distance unit specified in map file!";
    if (CommFunc::FloatEqual(unit, 1.0)) {
        d._dst_unit = "M";
        d._dst_factor = 100.0;
    } else if (CommFunc::FloatEqual(unit, 0.01)) {
        d._dst_unit = "CM";
        d._dst_factor = 1.0;
    } else {
        throw "Invalid distance unit specified in map file!";
    }
}

// The marker block after "*Chromosomes:": per chromosome a header line
// "*name n", the indexes of its markers in the order block, the distances,
// then one line that is dropped. Gives the line after the last chromosome.
long chromosomes(data& d, const Lines& f, const std::vector<std::string>& listed) {
    std::vector<std::string> rest;
    long i = find_word(f, 0, "*CHROMOSOMES:", rest);
    if (i < 0) throw "Cannot find the key word \"*Chromosomes\" in map file!";
    if (rest.empty()) throw "No number exists after *Chromosomes!";
    d._LG_num = ForeignText::count_word(f, i, "*Chromosomes:", rest[0]);
    if (d._LG_num < 1) throw "Invalid chromosome number!";
    // Each listed marker is placed once; the chromosome counts are bounded by
    // the listed markers, not by what a line claims.
    if (d._LG_num > d._ttl_mk_num) {
        throw S(d._LG_num) + " chromosomes after \"*Chromosomes:\"" + f.at(i) + ", but only " + S(d._ttl_mk_num) +
            " markers are listed!";
    }
    std::vector<bool> taken(listed.size(), false);
    d._mk_name.assign(static_cast<std::size_t>(d._LG_num), std::vector<std::string>());
    d._M_dst.assign(static_cast<std::size_t>(d._LG_num), std::vector<double>());
    ++i;
    for (long c = 0; c < d._LG_num; ++c) {
        // Header, index and distance lines, then one line that is dropped.
        long lines[3];
        for (long& l : lines) {
            i = next_full(f, i);
            if (i == f.size()) throw "Cannot find the key word \"*Chromosomes\" in map file!";
            l = i++;
        }
        i = next_full(f, i);
        if (i < f.size()) ++i;

        const std::vector<std::string> head = words_of(f.text[lines[0]]);
        if (head[0][0] != '*') throw "There should be a '*' before the NO." + S(c + 1) + " chromosome!";
        if (head.size() < 2) throw "No marker number after the chromosome \"" + head[0] + "\"" + f.at(lines[0]) + "!";
        ForeignText::check_name(f, lines[0], head[0]);
        long n = 0;
        if (!InputText::parse_count(head[1], n) || n < 1) {
            throw "Invalid marker number in chromosome " + S(c + 1) + "!";
        }
        if (n > d._ttl_mk_num) {
            throw "Invalid marker number in chromosome " + S(c + 1) + "!";
        }
        d._LG_label.push_back(head[0].substr(1));
        d._mk_num_per_LG.push_back(n);

        const std::vector<std::string> index = words_of(f.text[lines[1]]);
        if (static_cast<long>(index.size()) < n) {
            throw S(n - static_cast<long>(index.size())) + " marker index(es) absent" + f.at(lines[1]) + "!";
        }
        for (long k = 0; k < n; ++k) {
            long x = -1;
            if (!InputText::parse_count(index[k], x) || x >= d._ttl_mk_num) {
                throw "Invalid marker index in marker " + S(k + 1) + " of chromosome " + S(c + 1) + "!";
            }
            if (taken[x]) throw "Repeated marker specified in chromosome " + S(c + 1) + "!";
            taken[x] = true;
            d._mk_name[c].push_back(listed[x]);
        }

        const std::vector<std::string> dst = words_of(f.text[lines[2]]);
        if (static_cast<long>(dst.size()) < n - 1) {
            throw S(n - 1 - static_cast<long>(dst.size())) + " distance(s) absent" + f.at(lines[2]) + "!";
        }
        std::vector<double>& row = d._M_dst[c];
        row.push_back(0.0);
        for (long k = 0; k + 1 < n; ++k) {
            double v = 0.0;
            if (!InputText::parse_number(dst[k], v) || !(v >= 0.0) || !(v * d._dst_factor <= 1.0e6)) {
                throw "Invalid distance \"" + InputText::shown(dst[k]) + "\"" + f.at(lines[2]) +
                    ": a distance is a number not below 0!";
            }
            v *= d._dst_factor;
            row.push_back(CommFunc::FloatEqual(v, 0.0) ? 0.01 : v);
        }
    }
    long L = 0;
    for (long n : d._mk_num_per_LG) L = n > L ? n : L;
    for (auto& row : d._M_dst) row.resize(static_cast<std::size_t>(L), -10.0);
    return i;
}

// The map function after "*MapFunc:" (0 Haldane, else Kosambi), searched from
// line `from` on.
void map_function(data& d, const Lines& f, long from) {
    std::vector<std::string> rest;
    const long i = find_word(f, from, "*MAPFUNC:", rest);
    if (i < 0) throw "Cannot find the key word \"*MapFunc\" in data file!";
    if (rest.empty()) throw "There is no number after \"*MapFunc:\"!";
    long func = 0;
    if (!InputText::parse_count(rest[0], func)) {
        throw "Invalid map function \"" + InputText::shown(rest[0]) + "\" after \"*MapFunc:\"" + f.at(i) + "!";
    }
    d._map_func = func == 0 ? "H" : "K";
    g_map_function = func == 0 ? 0 : 2;
}

// ---- data file ----

// What the header of a data file gives.
struct DataHeader {
    long n = 0, m = 0, t = 0;  // lines, markers, traits
    long line = 0;             // the line "n m t [symbols ...]"
    // File character -> marker code; a character given to two symbols takes
    // the later one's, as a later assignment replaces an earlier one.
    std::unordered_map<char, char> code;
};

// Header: the line "data type ...", then "n m t [symbols ...]" with the
// counts (the marker count must be the map's) and the genotype symbols.
DataHeader data_header(data& d, const Lines& f, const std::string& path) {
    long i = 0;
    for (; i < f.size(); ++i) {
        if (ForeignText::begins(ForeignText::key_line(f.text[i]), "DATA TYPE")) break;
    }
    if (i >= f.size() - 1) throw "Can not find the key word \"data type\" in data file!";
    {
        const std::vector<std::string> w = words_of(f.text[i]);
        if (w.size() < 3) throw "No population name found after \"data type\" in data file!";
        d._popu_name = data_creator::maker_cross_word(w, path);
    }

    DataHeader h;
    i = next_full(f, i + 1);
    if (i == f.size()) throw "Not enough parameters specified in line two!";
    h.line = i;
    const std::vector<std::string> second = words_of(f.text[i]);
    if (second.size() < 3) throw "Not enough parameters specified in line two!";
    h.n = ForeignText::count_word(f, i, "data type", second[0]);
    if (h.n < 1) throw "Invalid sample number(genotype number) in data file!";
    h.m = ForeignText::count_word(f, i, "data type", second[1]);
    if (h.m < 1) throw "Invalid total marker number in data file!";
    long sum = 0;
    for (long c : d._mk_num_per_LG) sum += c;
    if (d._mk_num_per_LG.empty() || h.m != sum || h.m != d._ttl_mk_num) {
        throw "The total marker number are not the same in the map and data files!";
    }
    h.t = ForeignText::count_word(f, i, "data type", second[2]);
    if (h.t < 1) throw "Invalid trait number in data file!";

    // Genotype symbols: the file's character of A, B, H, C, D, -. C is "not
    // A" (P2 or the heterozygote), D is "not B" (P1 or the heterozygote): the
    // dominant codes F1P2 and F1P1.
    const std::string standard = "ABHCD-";
    const std::string code_of = "12354.";
    std::string file_char = standard;
    if (upper(f.text[i]).find("SYMBOLS") != std::string::npos) {
        if (second.size() < 10) throw "Not enough self-defined marker type specified in data file!";
        if (second.size() > 10) throw "Too many self-defined marker type specified in data file!";
        file_char.assign(6, '\0');
        for (std::size_t k = 4; k < 10; ++k) {
            const std::string& a = second[k];
            const std::size_t s = a.size() >= 3 ? standard.find(a[2]) : std::string::npos;
            if (s == std::string::npos) throw "Invalid self-defined marker type!";
            file_char[s] = a[0];
        }
        if (file_char.find('\0') != std::string::npos) {
            throw "There are some marker types which still haven't been defined!";
        }
    }
    for (std::size_t s = 0; s < 6; ++s) h.code[file_char[s]] = code_of[s];
    return h;
}

// Where the marker block left off: the line, and the word of that line where
// the trait block begins (0 when it begins on a line of its own).
struct BlockEnd {
    long line = 0;
    long word = 0;
};

// Marker block: "*name" then the run of n genotype characters, over one word
// or several, for every marker of the map in any order. `absent` is the code
// a backcross cannot hold ('\0' for other designs).
BlockEnd marker_block(data& d, const Lines& f, const DataHeader& h, char absent) {
    const long n = h.n, m = h.m;
    // Marker name -> chromosome and rank, first match in map order.
    std::unordered_map<std::string, std::pair<long, long>> where;
    for (long c = 0; c < d._LG_num; ++c) {
        for (long k = 0; k < d._mk_num_per_LG[c]; ++k) where.emplace(d._mk_name[c][k], std::make_pair(c, k));
    }
    d._geno.assign(static_cast<std::size_t>(d._LG_num), std::vector<std::vector<char>>(static_cast<std::size_t>(n)));
    for (long c = 0; c < d._LG_num; ++c) {
        for (auto& line : d._geno[c]) line.assign(static_cast<std::size_t>(d._mk_num_per_LG[c]), '.');
    }
    d._geno_name.clear();
    d._indi_data.clear();

    std::vector<bool> seen(static_cast<std::size_t>(m), false);
    std::vector<long> first_rank(static_cast<std::size_t>(d._LG_num + 1), 0);
    for (long c = 0; c < d._LG_num; ++c) first_rank[c + 1] = first_rank[c] + d._mk_num_per_LG[c];
    long markers = 0, got = 0, chr = -1, rank = -1;
    std::string name;
    auto check_run = [&](long line) {
        if (markers > 0 && got < n) {
            throw "The marker \"" + name + "\" has " + S(got) + " genotypes" + f.at(line) + ", " + S(n) +
                " expected!";
        }
    };
    long i = h.line + 1;
    long word_line = i;
    bool block_done = false;
    for (; i < f.size() && !block_done; ++i) {
        const std::vector<std::string> w = words_of(f.text[i]);
        for (std::size_t j = 0; j < w.size(); ++j) {
            const std::string& word = w[j];
            if (word[0] == '*') {
                if (markers == m && got == n) {
                    // The first trait: the block ended with the last marker.
                    block_done = true;
                    --i;
                    word_line = static_cast<long>(j);
                    break;
                }
                check_run(i);
                ++markers;
                name = word.substr(1);
                const auto it = where.find(name);
                if (it == where.end()) {
                    throw "The NO. " + S(markers) + " marker name cannot be found in map file!";
                }
                chr = it->second.first;
                rank = it->second.second;
                const long global = first_rank[chr] + rank;
                if (seen[global]) throw "The marker \"" + name + "\" is given twice" + f.at(i) + "!";
                seen[global] = true;
                got = 0;
                continue;
            }
            if (markers == 0) continue;
            for (char ch : word) {
                const auto it = h.code.find(ch);
                if (it == h.code.end()) throw "Invalid marker type exist at marker " + S(markers);
                if (got == n) {
                    throw "The marker \"" + name + "\" has more than " + S(n) + " genotypes" + f.at(i) + "!";
                }
                if (it->second == absent && absent != '\0') {
                    throw "The marker code \"" + std::string(1, ch) + "\" of marker \"" + name + "\" from ind. " +
                        S(got + 1) + " is a homozygote of the parent that a backcross to P" +
                        (absent == '2' ? "1" : "2") + " can not have" + f.in() + "!";
                }
                d._geno[chr][got][rank] = it->second;
                if (markers == 1) d._geno_name.push_back(S(got + 1));
                ++got;
            }
        }
    }
    // Checks: the last run is whole and no marker is missing.
    if (!block_done) {
        check_run(f.size() - 1);
        if (markers < m) throw S(m - markers) + " marker(s) absent" + f.in() + "!";
    }
    return {i, block_done ? word_line : 0};
}

// Trait block: "*name" then n values, from where the marker block left off,
// and the checks of the values' and the traits' counts.
void trait_block(data& d, const Lines& f, const DataHeader& h, BlockEnd from) {
    const long n = h.n, t = h.t;
    d._trait_name.clear();
    d._obs.assign(static_cast<std::size_t>(t), std::vector<std::string>());
    long traits = 0;
    long got = 0;
    auto check_values = [&]() {
        if (traits > 0 && got < n) {
            throw "The trait \"" + d._trait_name[traits - 1] + "\" has " + S(got) + " values" + f.in() + ", " +
                S(n) + " expected!";
        }
    };
    bool done = false;
    long skip = from.word;
    for (long i = from.line; i < f.size() && !done; ++i) {
        const std::vector<std::string> w = words_of(f.text[i]);
        for (std::size_t j = static_cast<std::size_t>(skip); j < w.size(); ++j) {
            const std::string& word = w[j];
            if (word[0] == '*') {
                if (traits == t) {
                    done = true;
                    break;
                }
                check_values();
                ForeignText::check_name(f, i, word);
                d._trait_name.push_back(word.substr(1));
                ++traits;
                got = 0;
                continue;
            }
            if (traits == 0) continue;
            if (got == n) {
                throw "The trait \"" + d._trait_name[traits - 1] + "\" has more than " + S(n) + " values" +
                    f.at(i) + "!";
            }
            const std::string value = word == "-" ? std::string(".") : word;
            ForeignText::check_value(f, value, d._trait_name[traits - 1], S(got + 1));
            d._obs[traits - 1].push_back(value);
            if (traits == 1) d._indi_data.push_back(S(got + 1));
            ++got;
        }
        skip = 0;
    }
    check_values();
    if (traits < t) throw S(t - traits) + " trait(s) absent" + f.in() + ": line two gives " + S(t) + "!";
}

}  // namespace

void data::read_map_file_Maker(const std::string& path) {
    const Lines f(path, "map file", "Can not open the map file \"" + path + "\" !");
    clear_map_fields();
    std::vector<std::string> listed;
    const long i = order_block(f, listed);
    _ttl_mk_num = static_cast<long>(listed.size());
    units(*this, f, i);
    const long end = chromosomes(*this, f, listed);
    map_function(*this, f, end);
    make_LG_names();
}

void data::read_data_file_Maker(const std::string& path) {
    const Lines f(path, "data file", "Can not open the data file \"" + path + "\" !");
    const DataHeader h = data_header(*this, f, path);
    const char absent = reset_foreign_fields(h.n, h.t);
    trait_block(*this, f, h, marker_block(*this, f, h, absent));
    finish_trait_data(true, false);
}
