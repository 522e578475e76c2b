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

}  // namespace

void data::read_map_file_Maker(const std::string& path) {
    const Lines f(path, "map file", "Can not open the map file \"" + path + "\" !");
    clear_map_fields();

    // ---- order block: the markers "*name ..." one a line ----
    std::vector<std::string> rest;
    long i = find_word(f, 0, "*ORDERINFO:", rest);
    if (i < 0) throw "Cannot find the key word \"*OrderInfo:\" in map file!";
    std::vector<std::string> listed;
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
    _ttl_mk_num = static_cast<long>(listed.size());

    // ---- units ----
    i = find_word(f, i, "*UNITS:", rest);
    if (i < 0) throw "Cannot find the key word \"*Units\" in data file!";
    if (rest.empty()) throw "There is no number after \"*Units:\"!";
    double unit = 0.0;
    if (!InputText::parse_number(rest[0], unit)) throw "Invalid distance unit specified in map file!";
    if (CommFunc::FloatEqual(unit, 1.0)) {
        _dst_unit = "M";
        _dst_factor = 100.0;
    } else if (CommFunc::FloatEqual(unit, 0.01)) {
        _dst_unit = "CM";
        _dst_factor = 1.0;
    } else {
        throw "Invalid distance unit specified in map file!";
    }

    // ---- chromosomes ----
    i = find_word(f, 0, "*CHROMOSOMES:", rest);
    if (i < 0) throw "Cannot find the key word \"*Chromosomes\" in map file!";
    if (rest.empty()) throw "No number exists after *Chromosomes!";
    _LG_num = ForeignText::count_word(f, i, "*Chromosomes:", rest[0]);
    if (_LG_num < 1) throw "Invalid chromosome number!";
    // Each listed marker is placed once; the chromosome counts are bounded by
    // the listed markers, not by what a line claims.
    if (_LG_num > _ttl_mk_num) {
        throw S(_LG_num) + " chromosomes after \"*Chromosomes:\"" + f.at(i) + ", but only " + S(_ttl_mk_num) +
            " markers are listed!";
    }
    std::vector<bool> taken(listed.size(), false);
    _mk_name.assign(static_cast<std::size_t>(_LG_num), std::vector<std::string>());
    _M_dst.assign(static_cast<std::size_t>(_LG_num), std::vector<double>());
    ++i;
    for (long c = 0; c < _LG_num; ++c) {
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
        if (n > _ttl_mk_num) {
            throw "Invalid marker number in chromosome " + S(c + 1) + "!";
        }
        _LG_label.push_back(head[0].substr(1));
        _mk_num_per_LG.push_back(n);

        const std::vector<std::string> index = words_of(f.text[lines[1]]);
        if (static_cast<long>(index.size()) < n) {
            throw S(n - static_cast<long>(index.size())) + " marker index(es) absent" + f.at(lines[1]) + "!";
        }
        for (long k = 0; k < n; ++k) {
            long x = -1;
            if (!InputText::parse_count(index[k], x) || x >= _ttl_mk_num) {
                throw "Invalid marker index in marker " + S(k + 1) + " of chromosome " + S(c + 1) + "!";
            }
            if (taken[x]) throw "Repeated marker specified in chromosome " + S(c + 1) + "!";
            taken[x] = true;
            _mk_name[c].push_back(listed[x]);
        }

        const std::vector<std::string> dst = words_of(f.text[lines[2]]);
        if (static_cast<long>(dst.size()) < n - 1) {
            throw S(n - 1 - static_cast<long>(dst.size())) + " distance(s) absent" + f.at(lines[2]) + "!";
        }
        std::vector<double>& row = _M_dst[c];
        row.push_back(0.0);
        for (long k = 0; k + 1 < n; ++k) {
            double v = 0.0;
            if (!InputText::parse_number(dst[k], v) || !(v >= 0.0) || !(v * _dst_factor <= 1.0e6)) {
                throw "Invalid distance \"" + InputText::shown(dst[k]) + "\"" + f.at(lines[2]) +
                    ": a distance is a number not below 0!";
            }
            v *= _dst_factor;
            row.push_back(CommFunc::FloatEqual(v, 0.0) ? 0.01 : v);
        }
    }
    long L = 0;
    for (long n : _mk_num_per_LG) L = n > L ? n : L;
    for (auto& row : _M_dst) row.resize(static_cast<std::size_t>(L), -10.0);

    // ---- map function ----
    i = find_word(f, i, "*MAPFUNC:", rest);
    if (i < 0) throw "Cannot find the key word \"*MapFunc\" in data file!";
    if (rest.empty()) throw "There is no number after \"*MapFunc:\"!";
    long func = 0;
    if (!InputText::parse_count(rest[0], func)) {
        throw "Invalid map function \"" + InputText::shown(rest[0]) + "\" after \"*MapFunc:\"" + f.at(i) + "!";
    }
    _map_func = func == 0 ? "H" : "K";
    g_map_function = func == 0 ? 0 : 2;
    make_LG_names();
}

void data::read_data_file_Maker(const std::string& path) {
    const Lines f(path, "data file", "Can not open the data file \"" + path + "\" !");

    // ---- "data type ..." ----
    long i = 0;
    for (; i < f.size(); ++i) {
        if (ForeignText::begins(ForeignText::key_line(f.text[i]), "DATA TYPE")) break;
    }
    if (i >= f.size() - 1) throw "Can not find the key word \"data type\" in data file!";
    {
        const std::vector<std::string> w = words_of(f.text[i]);
        if (w.size() < 3) throw "No population name found after \"data type\" in data file!";
        _popu_name = data_creator::maker_cross_word(w, path);
    }

    // ---- "n m t [symbols ...]" ----
    i = next_full(f, i + 1);
    if (i == f.size()) throw "Not enough parameters specified in line two!";
    const std::vector<std::string> second = words_of(f.text[i]);
    if (second.size() < 3) throw "Not enough parameters specified in line two!";
    const long n = ForeignText::count_word(f, i, "data type", second[0]);
    if (n < 1) throw "Invalid sample number(genotype number) in data file!";
    const long m = ForeignText::count_word(f, i, "data type", second[1]);
    if (m < 1) throw "Invalid total marker number in data file!";
    long sum = 0;
    for (long c : _mk_num_per_LG) sum += c;
    if (_mk_num_per_LG.empty() || m != sum || m != _ttl_mk_num) {
        throw "The total marker number are not the same in the map and data files!";
    }
    const long t = ForeignText::count_word(f, i, "data type", second[2]);
    if (t < 1) throw "Invalid trait number in data file!";

    // ---- genotype symbols: the file's character of A, B, H, C, D, - ----
    // C is "not A" (P2 or the heterozygote), D is "not B" (P1 or the
    // heterozygote): the dominant codes F1P2 and F1P1.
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
    // File character -> marker code; a character given to two symbols takes
    // the later one's, as a later assignment replaces an earlier one.
    std::unordered_map<char, char> table;
    for (std::size_t s = 0; s < 6; ++s) table[file_char[s]] = code_of[s];

    const char absent = reset_foreign_fields(n, t);

    // Marker name -> chromosome and rank, first match in map order.
    std::unordered_map<std::string, std::pair<long, long>> where;
    for (long c = 0; c < _LG_num; ++c) {
        for (long k = 0; k < _mk_num_per_LG[c]; ++k) where.emplace(_mk_name[c][k], std::make_pair(c, k));
    }
    _geno.assign(static_cast<std::size_t>(_LG_num), std::vector<std::vector<char>>(static_cast<std::size_t>(n)));
    for (long c = 0; c < _LG_num; ++c) {
        for (auto& line : _geno[c]) line.assign(static_cast<std::size_t>(_mk_num_per_LG[c]), '.');
    }
    _geno_name.clear();
    _indi_data.clear();

    // ---- marker block: "*name" then the run of n genotype characters,
    // over one word or several ----
    std::vector<bool> seen(static_cast<std::size_t>(m), false);
    std::vector<long> first_rank(static_cast<std::size_t>(_LG_num + 1), 0);
    for (long c = 0; c < _LG_num; ++c) first_rank[c + 1] = first_rank[c] + _mk_num_per_LG[c];
    long markers = 0, got = 0, chr = -1, rank = -1;
    std::string name;
    auto check_run = [&](long line) {
        if (markers > 0 && got < n) {
            throw "The marker \"" + name + "\" has " + S(got) + " genotypes" + f.at(line) + ", " + S(n) +
                " expected!";
        }
    };
    ++i;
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
                const auto it = table.find(ch);
                if (it == table.end()) throw "Invalid marker type exist at marker " + S(markers);
                if (got == n) {
                    throw "The marker \"" + name + "\" has more than " + S(n) + " genotypes" + f.at(i) + "!";
                }
                if (it->second == absent && absent != '\0') {
                    throw "The marker code \"" + std::string(1, ch) + "\" of marker \"" + name + "\" from ind. " +
                        S(got + 1) + " is a homozygote of the parent that a backcross to P" +
                        (absent == '2' ? "1" : "2") + " can not have" + f.in() + "!";
                }
                _geno[chr][got][rank] = it->second;
                if (markers == 1) _geno_name.push_back(S(got + 1));
                ++got;
            }
        }
    }
    if (!block_done) {
        check_run(f.size() - 1);
        if (markers < m) throw S(m - markers) + " marker(s) absent" + f.in() + "!";
    }

    // ---- trait block: "*name" then n values ----
    _trait_name.clear();
    _obs.assign(static_cast<std::size_t>(t), std::vector<std::string>());
    long traits = 0;
    got = 0;
    auto check_values = [&]() {
        if (traits > 0 && got < n) {
            throw "The trait \"" + _trait_name[traits - 1] + "\" has " + S(got) + " values" + f.in() + ", " + S(n) +
                " expected!";
        }
    };
    bool done = false;
    long skip = block_done ? word_line : 0;
    for (; i < f.size() && !done; ++i) {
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
                _trait_name.push_back(word.substr(1));
                ++traits;
                got = 0;
                continue;
            }
            if (traits == 0) continue;
            if (got == n) {
                throw "The trait \"" + _trait_name[traits - 1] + "\" has more than " + S(n) + " values" + f.at(i) +
                    "!";
            }
            const std::string value = word == "-" ? std::string(".") : word;
            ForeignText::check_value(f, value, _trait_name[traits - 1], S(got + 1));
            _obs[traits - 1].push_back(value);
            if (traits == 1) _indi_data.push_back(S(got + 1));
            ++got;
        }
        skip = 0;
    }
    check_values();
    if (traits < t) throw S(t - traits) + " trait(s) absent" + f.in() + ": line two gives " + S(t) + "!";
    finish_trait_data(true, false);
}
