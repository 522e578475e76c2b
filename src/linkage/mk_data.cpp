/*
 * Loads a marker data file into memory, checks it, and answers questions about the population from
 * the result. Reading runs in two stages on one stream: the declarations up to *MarkerBegin* set
 * the population name, the two counts and the genotype codes, and the marker block is then checked
 * against them, so the stages cannot be exchanged. Genotypes are stored by marker and then by
 * individual, the transpose of the file's rows. Problems are thrown and pass through one handler
 * that is given the file name. The population queries work on the stored name and sex codes, so
 * they need a completed read.
 */
#include "linkage/mk_data.h"

#include "common/InputText.h"
#include "common/StrFunc.h"

// The position in this list is the slot in _mk_codon, and Linkage::code_index reads the slots by
// number: 0, 2 and 1 for ordinary rows, 3 and 1 for class 2, 4 and 0 for class 3. Reordering the
// names would change what those numbers mean.
const std::vector<std::string> mk_data::_mk_type = {"P1", "P2", "F1", "F1P1", "F1P2"};

namespace {

const char* const SEPARATORS = " ,\t;\n";

std::string upper(std::string s) {
    StrFunc::to_upper(s);
    return s;
}

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> words;
    StrFunc::split_string(text, words, SEPARATORS);
    return words;
}

// Call it right after a keyword is extracted: the stream then stands behind the keyword, so only
// values on the same line are taken. A bare keyword gives an empty list, which the callers reject.
std::vector<std::string> rest_of_line(std::istream& in) {
    std::string rest;
    std::getline(in, rest);
    return split(rest);
}

// The leading digits of a count as a base-10 number; 0 when there are none.
// A number beyond the 32-bit range counts as invalid (-1) rather than wrapping.
std::string S(long v) { return std::to_string(v); }

}  // namespace

mk_data::mk_data() = default;

mk_data::mk_data(const std::string& file) { read_data_file(file); }

mk_data::~mk_data() = default;

// Each word pairs a name with a code, so P1=A puts 'A' in slot 0. Only the first character of the
// code is kept, a repeated name overwrites the earlier code, and an unknown name is ignored. Slots
// not mentioned stay '\0'.
void mk_data::make_mk_codon(const std::vector<std::string>& words) {
    _mk_codon.assign(_mk_type.size(), '\0');
    for (const std::string& w : words) {
        const std::string key = StrFunc::first_string(w, '=');
        const std::string code = StrFunc::last_string(w, '=');
        for (std::size_t k = 0; k < _mk_type.size(); ++k) {
            if (key == _mk_type[k] && !code.empty()) _mk_codon[k] = code[0];
        }
    }
}

// The handler covers the whole body, so errors from either stage go through it. Nothing is rolled
// back: after a failure the members keep whatever was read up to then.
void mk_data::read_data_file(const std::string& file) try {
    InputText::InputFile in(file, "data file");
    if (!in.load()) throw "Can not open the data file \"" + file + "\" !";
    read_declarations(in);
    read_marker_rows(in);
} catch (...) {
    InputText::rethrow_naming(file, "data file");
}

// Scans word by word, matching keywords in either case and in whatever order they come. Unknown
// words are skipped, and a repeated keyword replaces the earlier value.
void mk_data::read_declarations(std::istream& in) {
    bool has_popu = false, has_geno = false, has_total = false, has_code = false, begin = false;
    std::string word;
    while (in >> word) {
        const std::string key = upper(word);
        if (key == "*MARKERBEGIN*") {
            begin = true;
            break;
        }
        if (key == "_POPULATION") {
            const std::vector<std::string> v = ::rest_of_line(in);
            if (v.empty()) throw "No population name found after \"_Population\" in data file";
            _popu_name = v[0];
            has_popu = true;
        } else if (key == "_GENOTYPES") {
            const std::vector<std::string> v = ::rest_of_line(in);
            if (v.empty()) throw "No number found after \"_Genotypes\" in data file";
            _indi_num = static_cast<int>(InputText::count_value(in, "data file", "_Genotypes", v[0]));
            if (_indi_num < 1) throw "Invalid genotype number in data file!";
            has_geno = true;
        } else if (key == "_TOTALMARKER") {
            const std::vector<std::string> v = ::rest_of_line(in);
            if (v.empty()) throw "No number found after \"_TotalMarker\" in data file";
            _ttl_mk_num = static_cast<int>(InputText::count_value(in, "data file", "_TotalMarker", v[0]));
            if (_ttl_mk_num < 1) throw "Invalid total marker number in data file!";
            has_total = true;
        } else if (key == "_MARKERCODE") {
            const std::vector<std::string> v = ::rest_of_line(in);
            // There are five slots, so more than five words cannot all be distinct codes.
            if (v.size() > 5) throw "Too many marker codes specified in data file!";
            if (v.size() < 2) throw "Too few marker codes specified in data file!";
            make_mk_codon(v);
            has_code = true;
        }
    }
    // The flags are tested after the scan because the keywords may come in any order; the first
    // one missing is reported.
    if (!begin) throw "Can not find the key word \"*MarkerBegin*\" in data file!";
    if (!has_popu) throw "Can not find the key word \"_Population\" in data file!";
    if (!has_geno) throw "Can not find the key word \"_Genotypes\" in data file!";
    if (!has_total) throw "Can not find the key word \"_TotalMarker\" in data file!";
    if (!has_code) throw "Can not find the key word \"_MarkerCode\" in data file!";
}

// Each line needs T + 2 words: two leading ones, then one per marker. In the header the leading
// two are skipped; in a data row they are the individual's name and sex.
void mk_data::read_marker_rows(InputText::InputFile& in) {
    // Rows are made only once the header line has shown the marker names, so
    // memory follows the file, not the declared count.
    const long T = _ttl_mk_num;
    _mk_name.clear();
    _indi_indx.clear();
    _indi_sex.clear();
    _mk_genotype.clear();
    std::string line;
    std::vector<std::string> w;
    bool header = true, end = false;
    long i = 0;
    while (std::getline(in, line)) {
        w.clear();
        StrFunc::split_string(line, w, SEPARATORS);
        // The first line read is the remainder of the *MarkerBegin* line, normally blank, and is
        // passed over here like other blank lines.
        if (w.empty()) continue;
        // Upper case lets the end keyword match however it is written. It also means individual
        // names are stored in upper case.
        w[0] = upper(w[0]);
        if (w[0] == "*MARKEREND*") {
            end = true;
            break;
        }
        const long k = static_cast<long>(w.size());
        if (header) {
            // With T = 3 a full header has 5 words, so 4 words report 1 absent name.
            if (k <= T + 1) throw S(T + 2 - k) + " marker name(s) absent in data file!";
            if (k > T + 2) throw std::string("Too many marker names specified in data file!");
            _mk_name.assign(w.begin() + 2, w.end());
            // Names the mapping command would refuse in the files written.
            for (const std::string& name : _mk_name) InputText::check_name(in, "data file", name);
            InputText::check_unique(in, _mk_name, "marker name");
            _mk_genotype.assign(static_cast<std::size_t>(T), std::vector<char>());
            header = false;
            continue;
        }
        ++i;
        InputText::check_name(in, "data file", w[0]);
        _indi_indx.push_back(w[0]);
        char sex = '0';
        if (k > 1) {
            sex = w[1][0];
            if (sex != '0' && sex != '1' && sex != '2') throw "Invalid sex of " + S(i) + "th ind. in data file!";
        }
        _indi_sex.push_back(sex);
        if (i > _indi_num) throw std::string("Too many marker genotype data lines specified in data file!");
        if (k <= T + 1) throw S(T + 2 - k) + " marker data of the " + S(i) + "th ind. absent in data file!";
        if (k > T + 2) throw "Too many marker data of ind. " + w[0] + " specified in data file!";
        for (long j = 0; j < T; ++j) {
            const char c = w[static_cast<std::size_t>(j + 2)][0];
            // '.' is accepted as missing without being declared. Empty slots are passed over, so
            // only declared codes count as valid.
            bool valid = c == '.';
            for (char d : _mk_codon) valid = valid || (d != '\0' && d == c);
            if (!valid) {
                throw "Invalid marker type at marker \"" + _mk_name[static_cast<std::size_t>(j)] + "\" of ind. " +
                    w[0] + " in data file!";
            }
            // One value is appended to every marker's row per individual, which keeps position k
            // the same individual in all rows and in _indi_indx and _indi_sex.
            _mk_genotype[static_cast<std::size_t>(j)].push_back(c);
        }
    }
    if (!end) throw "Can not find the key word \"*MarkerEnd*\" in data file!";
    InputText::check_unique(in, _indi_indx, "individual");
    const long missing = header ? static_cast<long>(_indi_num) + 1 : static_cast<long>(_indi_num) - i;
    // A surplus row already throws inside the loop, so a nonzero value here means too few.
    if (missing != 0) throw "Marker genotype data of " + S(missing) + " individual(s) absent in data file!";
}

int mk_data::PopuType() const {
    const std::string name = upper(_popu_name);
    if (name == "DH") return 1;
    if (name == "RI" || name == "RIL") return 2;
    if (name == "F2" || name == "IF2DH" || name == "IF2RI" || name == "RIX") return 3;
    if (name == "B1" || name == "BC1") return 4;
    if (name == "B2" || name == "BC2") return 5;
    return 6;
}

// The first individual sets the expectation. After a first '0' all others must be '0', so 0, 0, 1
// throws and names the third; after a first '1' a later '0' throws. An empty list gives false.
bool mk_data::HaveCrossOver() const {
    if (_indi_sex.size() < 2) return !_indi_sex.empty() && _indi_sex[0] == '0';
    const char first = _indi_sex[0];
    if (first == '2') return false;
    for (std::size_t i = 1; i < _indi_sex.size(); ++i) {
        const bool bad = first == '0' ? _indi_sex[i] != '0' : _indi_sex[i] == '0';
        if (bad) throw "Invalid \"sex\" type of individual " + _indi_indx[i] + " in marker data file!";
    }
    return first == '0';
}

// Reads the name from left to right as F, B1 and B2 steps: B1FF gives 2, 1, 1. Any other character
// throws.
void mk_data::BCxFyPopuCode(std::vector<int>& path) const {
    path.clear();
    const std::string name = upper(_popu_name);
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == 'F') {
            path.push_back(1);
        } else if (name[i] == 'B' && i + 1 < name.size() && (name[i + 1] == '1' || name[i + 1] == '2')) {
            path.push_back(name[i + 1] == '1' ? 2 : 3);
            // Steps over the digit, which would otherwise be read as a step of its own and throw.
            ++i;
        } else {
            throw "Invalid population type in data file!";
        }
    }
}
