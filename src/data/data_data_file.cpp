// Reader of the data file in the system's own format (header, marker block;
// its trait block in data_data_file_traits.cpp), the marker code table, and
// the reading sequence of a new population object.
#include <algorithm>
#include <array>
#include <climits>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

#include "common/GlobVarb.h"
#include "common/InputText.h"
#include "common/StrFunc.h"
#include "data/MarkerBlockCounts.h"
#include "data/data.h"
#include "data/data_file_chunks.h"

namespace data_file {

bool next_chunk(std::istream& in, std::string& hold, std::vector<std::string_view>& words) {
    if (auto* f = dynamic_cast<InputText::InputFile*>(&in)) {
        const char *b = nullptr, *e = nullptr;
        while (f->getline_view(';', b, e)) {
            InputText::word_spans(b, e, words);
            if (!words.empty()) return true;
        }
        return false;
    }
    while (std::getline(in, hold, ';')) {
        InputText::word_spans(hold.data(), hold.data() + hold.size(), words);
        if (!words.empty()) return true;
    }
    return false;
}

bool next_chunk(std::istream& in, std::vector<std::string>& words) {
    thread_local std::string hold;
    thread_local std::vector<std::string_view> spans;
    if (!next_chunk(in, hold, spans)) return false;
    words.resize(spans.size());
    for (std::size_t i = 0; i < spans.size(); ++i) words[i].assign(spans[i].data(), spans[i].size());
    return true;
}

}  // namespace data_file

namespace {

using data_file::next_chunk;
using InputText::rest_of_line;
using InputText::upper;

std::string S(long v) { return std::to_string(v); }

// A count written as a whole number (digits only, within 32 bits); -1 when
// the text is anything else.
long strict_count(const std::string& s) {
    long v = 0;
    return InputText::parse_count(s, v) ? v : -1;
}

// " in data file "path"" (or " in data file" for a stream that is no file).
std::string in_file(std::istream& in) {
    if (auto* f = dynamic_cast<InputText::InputFile*>(&in)) return " in data file \"" + f->path() + "\"";
    return " in data file";
}

// The yes/no value of a switch of the header (key: "_PATERNALEFFECTS",
// "_MATERNALEFFECTS", "_HETEROSISQTL" or "_ENVIRONMENTS"); ph: the header is
// the phenotype file's, which only the environments' message names.
bool header_switch(std::istream& in, const std::string& key, bool ph) {
    const std::vector<std::string> v = rest_of_line(in);
    if (v.empty()) {
        if (key == "_PATERNALEFFECTS") throw "No information found after \"_PaternalEffects\" in data file!";
        if (key == "_MATERNALEFFECTS") throw "No information found after \"_MaternalEffects\" in data file!";
        if (key == "_HETEROSISQTL") throw "No information found after \"_HeterosisQTL\" in data file!";
        throw ph ? "No information found after \"_Environments\" in phenotype file!"
                 : "No information found after \"_Environments\" in data file!";
    }
    return upper(v[0]) == "YES";
}

// The rest of an "_Observations" line: the count of trait data rows.
void read_observations_line(data& d, std::istream& in) {
    const std::vector<std::string> v = rest_of_line(in);
    if (v.empty()) throw "No number found after \"_Observations\" in data file!";
    d._obs_num = InputText::count_value(in, "data file", "_Observations", v[0]);
    if (d._obs_num < 1) throw "Invalid observation number in data file!";
}

// The rest of a "_TotalMarker" line: the count of markers, which the
// interval algorithm's map must hold.
void read_total_marker_line(data& d, std::istream& in) {
    const std::vector<std::string> v = rest_of_line(in);
    if (v.empty()) throw "No number found after \"_TotalMarker\" in data file!";
    d._ttl_mk_num = InputText::count_value(in, "data file", "_TotalMarker", v[0]);
    if (d._ttl_mk_num < 1) throw "Invalid total marker number in data file!";
    if (g_QTLMapping == 0) {
        long sum = 0;
        for (long n : d._mk_num_per_LG) sum += n;
        if (d._mk_num_per_LG.empty() || sum != d._ttl_mk_num) {
            throw "The total marker number are not the same in the map and data files!";
        }
    }
}

// The rest of a "_TraitNumber" line of the header of the file name (ph: the
// phenotype file).
void read_trait_number_line(data& d, std::istream& in, const char* name, bool ph) {
    const std::vector<std::string> v = rest_of_line(in);
    if (v.empty()) {
        throw ph ? "No number found after \"_TraitNumber\" in phenotype file!"
                 : "No number found after \"_TraitNumber\" in data file!";
    }
    d._trait_num = InputText::count_value(in, name, "_TraitNumber", v[0]);
    if (d._trait_num < 1) throw ph ? "Invalid trait number in phenotype file!" : "Invalid trait number in data file!";
}

// The rest of a "_Replications" line: the switch, and "B" after it for
// replications kept as blocks.
void read_replications_line(data& d, std::istream& in) {
    const std::vector<std::string> v = rest_of_line(in);
    if (v.empty()) throw "No information found after \"_Replications\" in data file!";
    d._has_rep = upper(v[0]) == "YES";
    // The SNP algorithm tests lines: their replications are always
    // averaged (a line's records share its genetic value, so records
    // counted as independent would test a line effect as a QTL).
    if (g_QTLMapping != 1 && v.size() > 1 && upper(v[1]) == "B") g_Block = true;
}

// The rest of a "_Cofactors" line: the switch and, after "yes", the count
// of cofactor columns.
void read_cofactors_line(data& d, std::istream& in) {
    const std::vector<std::string> v = rest_of_line(in);
    if (v.empty()) throw "No information found after \"_Cofactors\" in phenotype file!";
    if (upper(v[0]) == "YES") {
        if (v.size() < 2) throw "No information found about the number of cofactors";
        const long n = strict_count(v[1]);
        if (n < 0) throw "Invalid number of cofactors after \"_Cofactors\" in data file!";
        d._has_cof = true;
        d._cof_num = n;
    } else {
        d._has_cof = false;
        d._cof_num = 0;
    }
}

// Refuses a name that a list holds twice: each marker and each genotype line
// is one column or one row of the analysis.
void check_unique(std::istream& in, const std::vector<std::string>& names, const char* what) {
    const std::size_t i = InputText::first_repeat(names);
    if (i < names.size()) {
        throw std::string("The ") + what + " \"" + InputText::shown(names[i]) + "\" is given twice" + in_file(in) + "!";
    }
}

// Refuses the first code of chromosome chr (its markers from m0 on), in map
// order (marker by marker, line by line), that is not declared or missing,
// or that a backcross can not have; code(m, g) is the code of marker m of
// line g.
template <class Code>
void refuse_first_bad_code(const data& d, std::istream& in, const std::vector<std::string>& names, Code code,
                           char absent, const char* recurrent, long chr, long m0) {
    const long N = d._geno_num;
    for (long m = m0; m < m0 + d._mk_num_per_LG[chr]; ++m) {
        for (long g = 0; g < N; ++g) {
            const char c = code(m, g);
            bool valid = c == '.';
            for (char k : d._mk_codon) valid = valid || (k == c);
            if (!valid) {
                throw "Invalid genotype type of marker \"" + names[m] + "\" from ind. " + d._geno_name[g] +
                    " in data file!";
            }
            if (c != '.' && c == absent) {
                throw "The marker code \"" + std::string(1, c) + "\" of marker \"" + names[m] + "\" from ind. " +
                    d._geno_name[g] + " is a homozygote of the parent that a backcross to P" + recurrent +
                    " can not have" + in_file(in) + "!";
            }
        }
    }
}

// The codes a population can hold: those declared and the missing mark;
// a backcross has no homozygote of the non-recurrent parent (absent, and
// the recurrent parent's number for the message).
struct CodeTable {
    std::array<bool, 256> bad;
    char absent = '\0';
    const char* recurrent = "";

    explicit CodeTable(const data& d) {
        const long type = d.popu_type();
        if (d._mk_codon.size() >= 2 && (type == 2 || type == 7)) {
            absent = d._mk_codon[1];
            recurrent = "1";
        } else if (d._mk_codon.size() >= 2 && (type == 3 || type == 8)) {
            absent = d._mk_codon[0];
            recurrent = "2";
        }
        bad.fill(true);
        bad[static_cast<unsigned char>('.')] = false;
        for (char c : d._mk_codon) bad[static_cast<unsigned char>(c)] = false;
        if (absent != '.') bad[static_cast<unsigned char>(absent)] = true;
    }
    bool operator()(char c) const { return bad[static_cast<unsigned char>(c)]; }
};

// Marker names and codes into the chromosomes, in map order; every code
// must be declared or missing. The chromosomes are placed in order on the
// calling thread: the work is a copy of the codes, far cheaper than starting
// a team of threads (their stacks and allocation arenas) for it, and the
// first bad code met is the first in map order.
void place_markers(data& d, std::istream& in, const std::vector<std::string>& names,
                   const std::vector<std::string>& codes, bool marker_major) {
    const long N = d._geno_num;
    // Every code is checked against a table first; only a chromosome with a
    // bad code is walked in map order, for the message of the first one.
    const CodeTable bad(d);
    const long LG = d._LG_num;
    d._mk_name.assign(static_cast<std::size_t>(LG), std::vector<std::string>());
    d._geno.assign(static_cast<std::size_t>(LG), std::vector<std::vector<char>>());
    long m0 = 0;  // first marker of the chromosome
    for (long chr = 0; chr < LG; ++chr) {
        const long mc = d._mk_num_per_LG[chr];
        bool any_bad = false;
        if (marker_major) {
            for (long m = m0; m < m0 + mc; ++m) {
                for (char c : codes[m]) any_bad = any_bad || bad(c);
            }
        } else {
            for (const std::string& row : codes) {
                for (long m = m0; m < m0 + mc; ++m) any_bad = any_bad || bad(row[m]);
            }
        }
        if (any_bad) {
            const auto code = [&](long m, long g) { return marker_major ? codes[m][g] : codes[g][m]; };
            refuse_first_bad_code(d, in, names, code, bad.absent, bad.recurrent, chr, m0);
        }
        d._mk_name[chr].assign(names.begin() + m0, names.begin() + m0 + mc);
        std::vector<std::vector<char>>& lines = d._geno[chr];
        lines.resize(static_cast<std::size_t>(N));
        for (long g = 0; g < N; ++g) {
            std::vector<char>& line = lines[g];
            if (marker_major) {
                line.resize(static_cast<std::size_t>(mc));
                for (long j = 0; j < mc; ++j) line[j] = codes[m0 + j][g];
            } else {
                line.assign(codes[g].begin() + m0, codes[g].begin() + m0 + mc);
            }
        }
        m0 += mc;
    }
}

// The rows of a marker block, from their first word to their end (chunks
// without a word passed over, as the row by row reading does), up to
// *MarkerEnd*; false unless there are exactly N of them.
bool find_whole_rows(InputText::InputFile& in, long N, std::vector<std::pair<const char*, const char*>>& rows) {
    using InputText::word_char;
    rows.reserve(static_cast<std::size_t>(N));
    const char *b = nullptr, *e = nullptr;
    bool end = false;
    while (in.getline_view(';', b, e)) {
        while (b < e && !word_char(*b)) ++b;
        if (b == e) continue;
        const char* q = b;
        while (q < e && word_char(*q)) ++q;
        if (upper(std::string(b, q)) == "*MARKEREND*") {
            end = true;
            break;
        }
        if (static_cast<long>(rows.size()) == N) return false;
        rows.emplace_back(b, e);
    }
    return end && static_cast<long>(rows.size()) == N;
}

// The rows parsed into the chromosomes' lines (each code at its marker's
// place) and the line names; any_bad tells whether a code was not declared.
// False when a row is not whole (a name too long, too few or too many codes).
bool parse_whole_rows(data& d, const std::vector<std::pair<const char*, const char*>>& rows, const CodeTable& bad,
                      std::vector<std::string>& line_names, bool& any_bad) {
    using InputText::word_char;
    const long M = d._ttl_mk_num;
    const long N = d._geno_num;
    const long LG = d._LG_num;
    // Chromosome and place of every marker; each line is made as its row
    // is parsed, and the codes are checked on the way.
    std::vector<long> chr_of(static_cast<std::size_t>(M)), at_of(static_cast<std::size_t>(M));
    for (long chr = 0, m = 0; chr < LG; ++chr) {
        for (long j = 0; j < d._mk_num_per_LG[chr]; ++j, ++m) {
            chr_of[m] = chr;
            at_of[m] = j;
        }
    }
    d._geno.assign(static_cast<std::size_t>(LG), std::vector<std::vector<char>>(static_cast<std::size_t>(N)));
    line_names.assign(static_cast<std::size_t>(N), std::string());
    bool broken = false;  // a row not whole
    any_bad = false;
    for (long r = 0; r < N; ++r) {
        for (long chr = 0; chr < LG; ++chr) d._geno[chr][r].resize(static_cast<std::size_t>(d._mk_num_per_LG[chr]));
        const char* p = rows[r].first;
        const char* const stop = rows[r].second;
        const char* q = p;
        while (q < stop && word_char(*q)) ++q;
        if (static_cast<std::size_t>(q - p) > InputText::MAX_NAME_LEN) broken = true;
        line_names[r] = upper(std::string(p, q));
        long k = 0;  // codes met
        for (p = q; p < stop;) {
            while (p < stop && !word_char(*p)) ++p;
            if (p == stop) break;
            if (k < M) {
                d._geno[chr_of[k]][r][at_of[k]] = *p;
                any_bad = any_bad || bad(*p);
            }
            ++k;
            while (p < stop && word_char(*p)) ++p;
        }
        if (k != M) broken = true;
    }
    return !broken;
}

// The marker names into the chromosomes; a chromosome with a code not
// declared (looked for only where any_bad says one was met) is refused at
// its first such code in map order.
void name_placed_markers(data& d, std::istream& in, const std::vector<std::string>& names, const CodeTable& bad,
                         bool any_bad) {
    const long LG = d._LG_num;
    d._mk_name.assign(static_cast<std::size_t>(LG), std::vector<std::string>());
    for (long chr = 0, m0 = 0; chr < LG; m0 += d._mk_num_per_LG[chr], ++chr) {
        const std::vector<std::vector<char>>& lines = d._geno[chr];
        bool chr_bad = false;  // looked for only where a bad code was met
        for (std::size_t g = 0; any_bad && g < lines.size(); ++g) {
            for (char c : lines[g]) chr_bad = chr_bad || bad(c);
        }
        if (chr_bad) {
            const auto code = [&lines, m0](long m, long g) { return lines[g][m - m0]; };
            refuse_first_bad_code(d, in, names, code, bad.absent, bad.recurrent, chr, m0);
        }
        d._mk_name[chr].assign(names.begin() + m0, names.begin() + m0 + d._mk_num_per_LG[chr]);
    }
}

// The marker block of a file with one row a genotype line, read straight
// into the chromosomes when every row is whole: the header row as wide as
// the declared markers, one row a declared line, every row as wide as the
// header, every name within bounds. The rows are found first, then parsed,
// each code placed at its marker's place in its line (no row of codes in
// between), and the codes are checked as place_markers checks them. Any
// other block gives false, with the stream back where it stood: the row by
// row reading then gives the message of its first fault. The rows are
// parsed on the calling thread: a team started here for them costs more
// than it saves (its threads' stacks and allocation arenas).
bool place_whole_rows(data& d, InputText::InputFile& in, std::vector<std::string>& names) {
    const long M = d._ttl_mk_num;
    const long N = d._geno_num;
    const long LG = d._LG_num;
    const std::streamoff start = in.tellg();
    const auto back = [&in, start]() {
        in.clear();
        in.seekg(start);
        return false;
    };
    long sum = 0;
    for (long chr = 0; chr < LG; ++chr) sum += d._mk_num_per_LG[chr];
    if (start < 0 || sum != M || N < 1) return false;
    // A row takes at least two characters: more declared rows than the text
    // left can hold are not reserved, and the row by row reading names the
    // shortfall.
    if (static_cast<std::size_t>(N) > static_cast<std::size_t>(std::max<std::streamsize>(in.rdbuf()->in_avail(), 0)) / 2)
        return false;

    std::string hold;
    std::vector<std::string_view> w;
    if (!next_chunk(in, hold, w) || static_cast<long>(w.size()) != M + 1) return back();
    for (std::string_view name : w) {
        if (name.size() > InputText::MAX_NAME_LEN) return back();
    }
    const std::string first = upper(std::string(w[0]));
    if (first == "#MK" || first == "*MARKEREND*") return back();

    std::vector<std::pair<const char*, const char*>> rows;
    if (!find_whole_rows(in, N, rows)) return back();
    std::vector<std::string> line_names;
    const CodeTable bad(d);
    bool any_bad = false;  // a code not declared
    if (!parse_whole_rows(d, rows, bad, line_names, any_bad)) return back();

    names.clear();
    for (auto it = w.begin() + 1; it != w.end(); ++it) names.emplace_back(*it);
    d._geno_name.swap(line_names);
    std::istream& text = in;  // the messages of the row by row reading
    check_unique(text, names, "marker name");
    check_unique(text, d._geno_name, "genotype line");
    name_placed_markers(d, in, names, bad, any_bad);
    return true;
}

}  // namespace

void data::init(const std::string& map, const std::string& geno, const std::string& data_path) {
    if (!map.empty()) {
        read_map_file(map);
        calcu_ttl_dst();
        if (_cross_category == 2) calcu_qk();
    }
    if (geno.empty()) {
        switch (_form) {
            case 0:
                read_data_file_VNK(data_path);
                break;
            case 1:
                read_data_file_Cart(data_path);
                break;
            case 2:
                read_data_file_Maker(data_path);
                break;
            default:
                break;
        }
    } else {
        read_phen_file_VNK(data_path);
        read_geno_file_VNK(geno);
    }
    CountSampleFreq();
}

void data::make_mk_codon(const std::vector<std::string>& words) {
    const long n = static_cast<long>(words.size());
    const bool het_design = _popu_type == 5 || _popu_type == 6 || _popu_type == 9 || _popu_type == 11;
    const long minimum = het_design ? 3 : 2;
    if (n < minimum) throw S(minimum - n) + " marker code type is absent. Please check it!\n";

    const bool short_ok = n == 2 || n == 3;
    // The SNP object of homozygous designs (10) also serves the backcrosses,
    // whose two codes are P1 (or P2) and F1: it keeps the F1 place as their
    // own classes do.
    if (_popu_type == 0 || _popu_type == 1) {
        _mk_codon.assign(static_cast<std::size_t>(short_ok ? n : 5), '\0');
    } else if (_popu_type >= 2 && _popu_type <= 11) {
        _mk_codon.assign(static_cast<std::size_t>(short_ok ? 3 : 5), '\0');
    }

    for (const std::string& w : words) {
        const std::string name = StrFunc::first_string(w, '=');
        for (std::size_t k = 0; k < _mk_type.size(); ++k) {
            if (name != _mk_type[k]) continue;
            // A code the table has no place for would be written past its end.
            if (k >= _mk_codon.size()) {
                throw "The marker code type \"" + name + "\" does not fit this population in data file!";
            }
            const std::string code = StrFunc::last_string(w, '=');
            _mk_codon[k] = code.empty() ? '\0' : code[0];
        }
    }
}

int data::FindGenoIndx(char c) const {
    for (std::size_t i = 0; i < _mk_codon.size(); ++i) {
        if (_mk_codon[i] == c) return i <= 2 ? static_cast<int>(i) : -1;
    }
    return -1;
}

void data::read_population_line(std::istream& in, const std::string& file) {
    const std::vector<std::string> v = rest_of_line(in);
    if (v.empty()) throw "No population name found after \"_Population\" in " + file + "!";
    _popu_name = v[0];
    if (g_MapEpi && v.size() > 1 && (v[1] == "T" || v[1] == "t")) g_MapTri = true;
    if (v.size() > 2 && g_MapTri && g_2D_scan && upper(v[2]) == "3D") g_3D_scan = true;
    if (!g_MapEpi && g_MapTri) {
        throw "Please select the choice \"Map Epistasis\" if you want to map triplet interacting QTLs!";
    }
}

void data::read_marker_code_line(std::istream& in, const std::string& file) {
    const std::vector<std::string> v = rest_of_line(in);
    if (v.size() > 5) throw "Too many marker codes specified in " + file + "!";
    if (v.size() < 2) throw "Too few marker codes specified in " + file + "!";
    make_mk_codon(v);
}

void data::read_header(std::istream& in, HeaderSeen& seen,
                       const std::function<bool(const std::string&, std::istream&)>& own, HeaderFile file) {
    const bool ph = file == HeaderFile::phenotype;
    const char* const name = ph ? "phenotype file" : "data file";
    _paternal_eff = _maternal_eff = _het_QTL = false;
    _has_cof = false;
    _cof_num = 0;
    // The phenotype file's own rules for _Observations, _TotalMarker,
    // _Replications, _Cofactors and the effect switches are its reader's
    // (own), so the steps of those below speak of the data file.
    std::string word, keys;
    while (in >> word) {
        const std::string key = upper(word);
        if (key == (ph ? "*TRAITBEGIN*" : "*MARKERBEGIN*")) return;
        // Each keyword once: a second one would silently override the first.
        if (key.size() > 1 && key[0] == '_') InputText::check_once(in, name, keys, key, word);
        if (own(key, in)) continue;
        if (key == "_POPULATION") {
            read_population_line(in, name);
            seen.popu = true;
        } else if (key == "_PATERNALEFFECTS") {
            _paternal_eff = header_switch(in, key, ph);
        } else if (key == "_MATERNALEFFECTS") {
            _maternal_eff = header_switch(in, key, ph);
        } else if (key == "_HETEROSISQTL") {
            _het_QTL = header_switch(in, key, ph);
        } else if (key == "_ENVIRONMENTS") {
            _has_env = header_switch(in, key, ph);
            seen.env = true;
        } else if (key == "_GENOTYPES") {
            read_genotypes_line(in, name);
            seen.geno = true;
        } else if (key == "_OBSERVATIONS") {
            read_observations_line(*this, in);
            seen.obs = true;
        } else if (key == "_TOTALMARKER") {
            read_total_marker_line(*this, in);
            seen.total = true;
        } else if (key == "_TRAITNUMBER") {
            read_trait_number_line(*this, in, name, ph);
            seen.trait = true;
        } else if (key == "_REPLICATIONS") {
            read_replications_line(*this, in);
            seen.rep = true;
        } else if (key == "_COFACTORS") {
            read_cofactors_line(*this, in);
        }
    }
    throw ph ? "Can not find the key word \"*TraitBegin*\" in phenotype file!"
             : "Can not find the key word \"*MarkerBegin*\" in data file!";
}

void data::check_header(const HeaderSeen& seen, bool need_code, HeaderFile file) const {
    const bool ph = file == HeaderFile::phenotype;
    auto need = [ph](bool met, const char* of_data, const char* of_pheno) {
        if (!met) throw ph ? of_pheno : of_data;
    };
    need(seen.popu, "Can not find the key word \"_Population\" in data file!",
         "Can not find the key word \"_Population\" in phenotype file!");
    need(seen.geno, "Can not find the key word \"_Genotypes\" in data file!",
         "Can not find the key word \"_Genotypes\" in phenotype file!");
    need(seen.obs, "Can not find the key word \"_Observations\" in data file!",
         "Can not find the key word \"_Observations\" in phenotype file!");
    if (ph) need(seen.chrom, "", "Can not find the key word \"_Chromosomes\" in phenotype file!");
    need(seen.total, "Can not find the key word \"_TotalMarker\" in data file!",
         "Can not find the key word \"_TotalMarker\" in phenotype file!");
    need(seen.trait, "Can not find the key word \"_TraitNumber\" in data file!",
         "Can not find the key word \"_TraitNumber\" in phenotype file!");
    need(!need_code || seen.code, "Can not find the key word \"_MarkerCode\" in data file!",
         "Can not find the key word \"_MarkerCode\" in phenotype file!");
    need(seen.env, "Can not find the key word \"_Environments\" in data file!",
         "Can not find the key word \"_Environments\" in phenotype file!");
    need(seen.rep, "Can not find the key word \"_Replications\" in data file!",
         "Can not find the key word \"_Replications\" in phenotype file!");
}

void data::read_marker_block(std::istream& in, long lead, std::vector<std::string>& names,
                             std::vector<std::string>& line_names, std::vector<std::string>& codes,
                             bool& marker_major, std::vector<std::vector<std::string>>* texts) {
    // codes[i] holds the codes of chunk i: one genotype line (individual-major)
    // or one marker (marker-major). Stored as read and transposed by the
    // caller, so memory follows the file rather than the declared counts.
    const long M = _ttl_mk_num;
    const long N = lead + _geno_num;
    const MarkerBlockCounts count{M, N, false};
    names.clear();
    line_names.clear();
    codes.clear();
    if (texts) texts->clear();
    marker_major = false;
    bool end = false;
    long c = 0;
    std::string hold, first;
    std::vector<std::string_view> w;
    while (next_chunk(in, hold, w)) {
        const auto text = [](std::string_view v) { return std::string(v.data(), v.size()); };
        first.assign(w[0].data(), w[0].size());
        // Names (the header row, the first word of a row) are bounded: each
        // reaches the report.
        if (c == 0) {
            for (std::string_view name : w) InputText::check_name(in, "data file", text(name));
        } else {
            InputText::check_name(in, "data file", first);
        }
        StrFunc::to_upper(first);
        if (first == "*MARKEREND*") {
            end = true;
            break;
        }
        const long k = static_cast<long>(w.size());
        if (c == 0) {
            marker_major = first == "#MK";
            count.first_row(marker_major, k);
            if (marker_major) {
                // Line names are matched case-blind with the trait block's,
                // as the first word of an individual-major row is.
                line_names.clear();
                for (auto it = w.begin() + 1; it != w.end(); ++it) line_names.push_back(upper(text(*it)));
            } else {
                names.clear();
                for (auto it = w.begin() + 1; it != w.end(); ++it) names.push_back(text(*it));
            }
        } else {
            count.row_number(marker_major, c);
            count.row_width(marker_major, c, k, first, in);
            (marker_major ? names : line_names).push_back(first);
            const long width = marker_major ? N : M;
            if (texts) {
                texts->emplace_back();
                for (auto it = w.begin() + 1; it != w.end(); ++it) texts->back().push_back(text(*it));
            } else {
                std::string row(static_cast<std::size_t>(width), '.');
                for (long j = 0; j < width; ++j) row[j] = w[j + 1][0];
                codes.push_back(std::move(row));
            }
        }
        ++c;
    }
    if (!end) throw "Can not find the key word \"*MarkerEnd*\" in data file!";
    count.end(marker_major, c);
    check_unique(in, names, "marker name");
    check_unique(in, line_names, "genotype line");
}

void data::read_data_file_VNK(const std::string& path) { read_data_file(path, false); }

void data::read_data_file_VNK_(const std::string& path) { read_data_file(path, true); }

void data::read_data_file(const std::string& path, bool impute) try {
    InputText::InputFile in(path, "data file");
    if (!in.load()) throw "Can not open the data file \"" + path + "\" !";

    // ---- header ----
    HeaderSeen seen;
    bool has_cross = false;
    read_header(in, seen, [&](const std::string& key, std::istream& s) {
        // The form with imputation has no cofactor columns and no multiway
        // cross: its cofactor keyword is passed over.
        if (impute && key == "_COFACTORS") {
            rest_of_line(s);
            return true;
        }
        if (!impute && key == "_MULTIWAYCROSS") {
            const std::vector<std::string> v = rest_of_line(s);
            if (v.empty()) throw "No population name found after \"_MultiwayCross\" in data file!";
            const long n = strict_count(v[0]);
            if (n < 2) throw "Invalid number after the key word \"_MultiwayCross\" in the data file!";
            _cross_category = n;
            has_cross = true;
            return true;
        }
        if (key == "_MARKERCODE") {
            read_marker_code_line(s, "data file");
            seen.code = true;
            return true;
        }
        return false;
    });
    if (!has_cross) _cross_category = 2;
    check_header(seen, true);
    // Heterosis needs heterozygotes, which doubled haploids and inbred lines lack.
    if (!impute && _het_QTL && (_popu_type == 0 || _popu_type == 1 || _popu_type == 10)) {
        throw "The population \"" + InputText::shown(_popu_name) +
            "\" has no heterozygotes: \"_HeterosisQTL YES\" can not be analysed" + in_file(in) + "!";
    }

    // ---- marker block ----
    std::vector<std::string> names;  // marker names in map order
    if (!impute && g_QTLMapping == 0 && place_whole_rows(*this, in, names)) {
        read_trait_block(in);
        finish_trait_data();
        return;
    }
    std::vector<std::string> codes;
    // One row a line or a marker, as declared, and no more than the text
    // left can hold (a row takes at least two characters).
    codes.reserve(std::min(static_cast<std::size_t>(std::max(_geno_num, _ttl_mk_num)),
                           static_cast<std::size_t>(std::max<std::streamsize>(in.rdbuf()->in_avail(), 0)) / 2));
    bool marker_major = false;
    read_marker_block(in, 0, names, _geno_name, codes, marker_major);

    // The SNP algorithm places all markers on one placeholder chromosome; made
    // only now, when the marker block has shown that the count is real.
    if (g_QTLMapping == 1) init_map();

    if (impute) {
        // One row per marker for the imputation, then back to marker-major rows.
        const std::size_t M = names.size(), N = _geno_name.size();
        std::vector<std::vector<char>> table(M, std::vector<char>(N));
        for (std::size_t m = 0; m < M; ++m) {
            for (std::size_t g = 0; g < N; ++g) table[m][g] = marker_major ? codes[m][g] : codes[g][m];
        }
        // An undeclared code is refused by the placement, which names the
        // marker and the line; the imputation would refuse it without either.
        bool valid = true;
        for (std::size_t m = 0; m < M && valid; ++m) {
            for (char c : table[m]) {
                valid = c == '.' ||
                    (c != '\0' && StrFunc::first_find(_mk_codon, c) < static_cast<int>(_mk_codon.size()));
                if (!valid) break;
            }
        }
        if (valid) missing_pheno_imput_(table);
        codes.assign(M, std::string());
        for (std::size_t m = 0; m < M; ++m) {
            codes[m].assign(table[m].begin(), table[m].end());
            std::vector<char>().swap(table[m]);
        }
        marker_major = true;
    }

    place_markers(*this, in, names, codes, marker_major);
    codes.clear();
    codes.shrink_to_fit();

    read_trait_block(in);
    finish_trait_data();
} catch (...) {
    InputText::rethrow_naming(path, "data file");
}

void data::read_genotypes_line(std::istream& in, const std::string& file) {
    const std::vector<std::string> v = rest_of_line(in);
    if (v.empty()) throw "No number found after \"_Genotypes\" in " + file + "!";
    _geno_num = InputText::count_value(in, file, "_Genotypes", v[0]);
    if (_geno_num < 1) throw "Invalid genotype number in " + file + "!";
    if (v.size() > 1) {
        double scale = 0.0;
        if (!InputText::parse_number(v[1], scale) || !(scale >= 0.0 && scale <= 1.0)) {
            throw "Invalid display scale of individual genotype estimation in " + file + "!";
        }
        // Written only when they change: engines of earlier replicates may
        // be reading them while an evaluator reads its next data file.
        if (!g_IndiGenPre) g_IndiGenPre = true;
        if (g_IndiGenScale != scale) g_IndiGenScale = scale;
    } else if (g_IndiGenPre) {
        g_IndiGenPre = false;
    }
}
