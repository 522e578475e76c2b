// Reader of the linkage map in the system's own format, and the small members
// that complete the map fields.
#include <cstdlib>
#include <string>

#include "common/CommFunc.h"
#include "common/GlobVarb.h"
#include "common/InputText.h"
#include "common/StrFunc.h"
#include "data/data.h"

namespace {

using InputText::rest_of_line;
using InputText::upper;

// Fills the map fields of a data object, from the reader that _form selects or with a default
// one-chromosome map. The own format is read in two passes over one stream: the first takes only
// the chromosome count, then the stream is rewound and the second reads the header up to
// "*MapBegin*" and the table behind it. The count has to be known first, because the marker
// numbers are checked against it and may stand before it. Problems are thrown as messages, which
// the own-format reader hands on through one handler together with the path.
std::string S(long v) { return std::to_string(v); }

// First pass: the number of chromosomes, wherever it stands.
void read_map_chromosomes(data& d, std::istream& in) {
    std::string word;
    bool found = false;
    while (in >> word) {
        if (upper(word) == "_CHROMOSOMES") {
            found = true;
            break;
        }
    }
    if (!found) throw "Can not find the keyword \"_Chromosomes\" in map file!";
    const std::vector<std::string> v = rest_of_line(in);
    if (v.empty()) throw "No number found after \"_Chromosomes\" in map file";
    d._LG_num = InputText::count_value(in, "map file", "_Chromosomes", v[0]);
    if (d._LG_num < 1) throw "Invalid chromosome number after \"_Chromosomes\" in map file!";
}

void read_distance_unit(data& d, std::istream& in) {
    const std::vector<std::string> v = rest_of_line(in, true);
    if (v.empty()) throw "No distance unit found after \"_DistanceUnit\" in map file";
    d._dst_unit = v[0];
    // The factor turns a distance of the file into centiMorgans, the unit kept in memory: under M
    // a file value of 0.15 is stored as 0.15 * 100 = 15.
    if (d._dst_unit == "CM") {
        d._dst_factor = 1.0;
    } else if (d._dst_unit == "M") {
        d._dst_factor = 100.0;
    } else {
        throw "Incorrect distance unit in the map file!";
    }
}

void read_map_function(data& d, std::istream& in) {
    const std::vector<std::string> v = rest_of_line(in);
    if (v.empty()) throw "No map function found after \"_MapFunction\" in map file";
    d._map_func = upper(v[0]);
    // H, HW and K become the codes 0, 1 and 2. The letters stay in the data object, while the code
    // goes to a global that other data objects share.
    long code = 0;
    if (d._map_func == "H") {
        code = 0;
    } else if (d._map_func == "HW") {
        code = 1;
    } else if (d._map_func == "K") {
        code = 2;
    } else {
        throw "Invalid map function after \"_MapFunction\" in map file!";
    }
    // An evaluator reads its next replicate while engines of earlier ones
    // read this setting: it is written only when it changes.
    if (g_map_function != code) g_map_function = code;
}

// Needs d._LG_num from the first pass, since the list must hold exactly one number per chromosome.
// With 3 chromosomes and the values "12 9", k is 2 and the message reports 1 absent number.
void read_marker_numbers(data& d, std::istream& in) {
    const std::vector<std::string> v = rest_of_line(in);
    const long k = static_cast<long>(v.size());
    if (k < d._LG_num) throw S(d._LG_num - k) + " marker number(s) absent after \"_MarkerNumbers\" in map file!";
    if (k > d._LG_num) throw "Too many marker number specified after \"_MarkerNumbers\" in map file!";
    d._mk_num_per_LG.clear();
    for (long j = 0; j < k; ++j) {
        const long n = InputText::count_value(in, "map file", "_MarkerNumbers", v[j]);
        d._mk_num_per_LG.push_back(n);
        // A chromosome needs two markers or more, so that it has at least one interval.
        if (n < 2) throw "The " + S(j + 1) + "th marker number after \"_MarkerNumbers\" is invalid in map file!";
    }
}

// Second pass: the header up to the table; each keyword once.
void read_map_header(data& d, std::istream& in) {
    std::string word, keys;
    bool has_numbers = false;
    // Words that match no keyword are passed over, so other text may stand in the header.
    // "_Chromosomes" is only checked for repetition here, as its value is already known.
    while (in >> word) {
        std::string key = upper(word);
        if (key == "*MAPBEGIN*") {
            // Without the marker numbers the table could not be read, because a row does not say
            // which chromosomes its distances belong to. The unit may be missing; the cM set
            // before the passes then stays.
            if (!has_numbers) throw "Can not find the key word \"_MarkerNumbers\" in map file!";
            return;
        }
        // The short spelling is turned into the long one before the repetition check, so both
        // count as the same keyword.
        if (key == "_DISTANCE") key = "_DISTANCEUNIT";
        if (key == "_CHROMOSOMES" || key == "_DISTANCEUNIT" || key == "_MAPFUNCTION" || key == "_MARKERNUMBERS")
            InputText::check_once(in, "map file", keys, key, word);
        if (key == "_DISTANCEUNIT") {
            read_distance_unit(d, in);
        } else if (key == "_MAPFUNCTION") {
            read_map_function(d, in);
        } else if (key == "_MARKERNUMBERS") {
            read_marker_numbers(d, in);
            has_numbers = true;
        }
    }
    throw "Can not find the key word \"*MAPBEGIN*\" in map file!";
}

// One distance row of marker rank i: the chromosomes that have the rank, in order.
void read_distance_row(data& d, std::istream& in, const std::vector<std::string>& w, long i) {
    const long k = static_cast<long>(w.size());
    // e is the number of words the row must have: one for the leading word, which is not
    // interpreted, and one for each chromosome with at least i markers. With marker numbers 3, 2,
    // 4 and rank 3, e is 3.
    long e = 1;
    for (long c = 0; c < d._LG_num; ++c) {
        if (d._mk_num_per_LG[c] >= i) ++e;
    }
    if (k < e) throw S(e - k) + " distance(s) absent in line " + S(i + 1) + " in map file!";
    if (k > e) throw "Too many distances specified in line " + S(i + 1) + " in map file!";
    // next moves on only for chromosomes that have the rank, so a short chromosome takes no word.
    // In the case of 3, 2, 4 markers at rank 3, w[1] goes to the first chromosome and w[2] to the
    // third.
    long next = 1;
    for (long c = 0; c < d._LG_num; ++c) {
        if (d._mk_num_per_LG[c] < i) continue;
        const std::string& word = w[next++];
        double v = 0.0;
        if (!InputText::parse_number(word, v)) {
            throw "Invalid distance \"" + InputText::shown(word) + "\" of the " + S(i) + "th marker in the " +
                S(c + 1) + "th chromosome" + InputText::where(in, "map file") + ": it is not a number!";
        }
        const double dst = v * d._dst_factor;
        // The limits hold for the converted value: 2.5 under M is 250 and is refused. The negated
        // form also refuses NaN, for which both comparisons are false.
        if (!(dst >= 0.0 && dst <= 200.0)) {
            throw "Invalid distance of the " + S(i) + "th marker in the " + S(c + 1) + "th chromosome!";
        }
        // A zero between two markers is raised to 0.0001 so that the interval keeps a positive
        // length. Rank 1 may stay 0, as it has no marker before it.
        d._M_dst[c].push_back((i != 1 && CommFunc::FloatEqual(dst, 0.0)) ? 0.0001 : dst);
    }
}

// The table: the header row of chromosome labels, then one row per marker
// rank. Rows grow as lines are read, so memory follows the file, not the
// declared counts. Returns the number of rows read, the label row included.
long read_map_table(data& d, std::istream& in) {
    d._M_dst.assign(static_cast<std::size_t>(d._LG_num), std::vector<double>());
    std::string line;
    long i = 0;
    std::vector<std::string> w;
    while (std::getline(in, line)) {
        w.clear();
        // Blank lines do not advance i, so i is the marker rank of the next row and 0 stands for
        // the label row. The remainder of the "*MapBegin*" line is also read here and skipped when
        // blank.
        if (StrFunc::split_string(line, w, StrFunc::STD_DELIMITERS) == 0 || w.empty()) continue;
        if (upper(w[0]) == "*MAPEND*") return i;
        if (i == 0) {
            const long k = static_cast<long>(w.size());
            // The label row starts with a heading word, so it needs _LG_num + 1 words. With 3
            // chromosomes and 3 words, 3 + 1 - 3 = 1 name is absent.
            if (k <= d._LG_num) throw S(d._LG_num + 1 - k) + " chromosome name(s) absent in map file!";
            if (k > d._LG_num + 1) throw "Too many chromosome names specified in map file!";
            for (long c = 1; c < k; ++c) InputText::check_name(in, "map file", w[c]);
            d._LG_label.assign(w.begin() + 1, w.end());
        } else {
            read_distance_row(d, in, w, i);
        }
        ++i;
    }
    throw "Can not find the key word \"*MapEnd*\"!";
}

// Every marker rank needs its line; a distance must never be invented. Rows
// are made as long as the longest chromosome; a negative placeholder marks
// the ranks a chromosome does not have.
void check_map_table(data& d, long lines) {
    if (lines == 0) throw S(d._LG_num + 1) + " chromosome name(s) absent in map file!";
    long longest = 0;
    for (long n : d._mk_num_per_LG) longest = n > longest ? n : longest;
    // lines includes the label row, hence the - 1: with a longest chromosome of 12 markers and
    // lines at 11, 10 ranks were read and 2 are absent.
    if (lines - 1 < longest) throw S(longest - (lines - 1)) + " distance line(s) absent in map file!";
    // Accepted distances are never below 0, so -10 cannot be taken for one. The total and the map
    // writer rely on the sign to leave these places out.
    for (auto& row : d._M_dst) row.resize(static_cast<std::size_t>(longest), -10.0);
}

}  // namespace

// Gives false for an unknown _form and leaves the fields as they are; a failed read does not
// return false but throws.
bool data::read_map_file(const std::string& path) {
    switch (_form) {
        case 0:
            read_map_file_VNK(path);
            return true;
        case 1:
            read_map_file_Cart(path);
            return true;
        case 2:
            read_map_file_Maker(path);
            return true;
        default:
            return false;
    }
}

void data::read_map_file_VNK(const std::string& path) try {
    InputText::InputFile in(path, "map file");
    if (!in.load()) throw "Can not open the map file \"" + path + "\" !";

    // The lists are emptied and the defaults set before parsing, so nothing of an earlier map
    // survives when a keyword is left out.
    _LG_label.clear();
    _LG_name.clear();
    _mk_num_per_LG.clear();
    _M_dst.clear();
    _LG_num = 0;
    _dst_unit = "cM";
    _dst_factor = 1.0;
    _map_func = "H";

    read_map_chromosomes(*this, in);
    // The first pass stopped behind "_Chromosomes"; without going back, keywords placed before it
    // would be missed.
    StrFunc::rewind_if(in);
    read_map_header(*this, in);
    const long lines = read_map_table(*this, in);
    check_map_table(*this, lines);
    make_LG_names();
} catch (...) {
    InputText::rethrow_naming(path, "map file");
}

// The name is the label from its first character out of name_chars to its end: "Chr10" gives "10",
// "LG02" gives "2" because 0 is not in the set, and "ChrX" gives "X".
void data::make_LG_names() {
    static const std::string name_chars = "123456789XxYyWw";
    _LG_name.clear();
    for (const std::string& label : _LG_label) {
        const std::size_t pos = label.find_first_of(name_chars);
        if (pos == std::string::npos) {
            throw "Can not derive a chromosome name from the label \"" + label +
                "\" in map file: it holds none of the characters 1-9, X, Y, W!";
        }
        _LG_name.push_back(label.substr(pos));
    }
}

void data::calcu_ttl_dst() {
    double total = 0.0;
    for (long c = 0; c < _LG_num; ++c) {
        const std::vector<double>& row = _M_dst[c];
        // The count is bounded by the row length as well, so a row shorter than its marker number
        // is not read past its end.
        const long n = _mk_num_per_LG[c] < static_cast<long>(row.size()) ? _mk_num_per_LG[c]
                                                                         : static_cast<long>(row.size());
        for (long k = 0; k < n; ++k) {
            if (row[k] > 0.0) total += row[k];
        }
    }
    _ttl_dst = total;
}

// Puts all markers on one chromosome, 10 cM apart: 4 markers give the distances 0, 10, 10, 10.
// _ttl_mk_num must be set before the call; with 0 markers the row is empty and its first element
// is not touched.
void data::init_map() {
    _LG_num = 1;
    _mk_num_per_LG.assign(1, _ttl_mk_num);
    _dst_unit = "cM";
    _dst_factor = 1.0;
    _map_func = "H";
    if (g_map_function != 0) g_map_function = 0;
    _M_dst.assign(1, std::vector<double>(static_cast<std::size_t>(_ttl_mk_num), 10.0));
    if (_ttl_mk_num > 0) _M_dst[0][0] = 0.0;
    _LG_label.assign(1, "Chr1");
    _LG_name.assign(1, "1");
}
