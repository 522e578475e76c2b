// Reading a founder-coded multi-way cross: the header, the founder rows and
// the individuals' genotype texts, the code tables of the _MarkerCode line,
// the allele groups, and the map and permutation answers of the class.
#include "stats/PermuKernel.h"
#include "crosses/data_MT.h"

#include <algorithm>
#include <unordered_map>

#include "common/GenetFunc.h"
#include "common/InputText.h"
#include "common/MatFuncSort.h"
#include "common/StrFunc.h"
#include "data/PermuStrata.h"

namespace {

using InputText::rest_of_line;

std::string S(long v) { return std::to_string(v); }

}  // namespace

// The founders' names P1 .. P16, then the conjunction's.
const std::vector<std::string> data_MT::_mk_type_MT = {"P1",  "P2",  "P3",  "P4",  "P5",  "P6",
                                                       "P7",  "P8",  "P9",  "P10", "P11", "P12",
                                                       "P13", "P14", "P15", "P16", "Conjunction"};

data_MT::data_MT() = default;

data_MT::data_MT(long, long, const std::vector<long>&) {}

data_MT::~data_MT() = default;

// 0 stands for no fixed founder count: check_founders() then accepts 2, 4, 8 or 16.
long data_MT::design_founders() const { return 0; }

void data_MT::step_matrix(double* T, long, double, long, long) const {
    // T must have room for walk_classes() squared values, the size index_genotypes() sets aside
    // per marker and direction.
    const long n = walk_classes();
    std::fill(T, T + n * n, 0.0);
}

// ------------------------------------------------------------- founder codes

void data_MT::make_mk_codon(const std::vector<std::string>& words) {
    const long F = _cross_category;
    // The zero character marks a founder whose code has not been given yet.
    _founder_code.resize(static_cast<std::size_t>(F), '\0');
    long counted = 0;
    for (std::size_t k = 0; k < words.size(); ++k) {
        // A word reads name=code: P3=C sets _founder_code[2] to 'C'. Only the first character of
        // the value is used.
        const std::string name = StrFunc::first_string(words[k], '=');
        const std::string value = StrFunc::last_string(words[k], '=');
        const char code = value.empty() ? '\0' : value[0];
        // The conjunction is optional and not counted, and a word without a value leaves it empty.
        if (name == _mk_type_MT.back()) {
            _conjunction = code ? std::string(1, code) : std::string();
            continue;
        }
        // The last name of the list is the conjunction's, handled above, so the loop stops before
        // it. A word that matches no name is passed over.
        for (long j = 0; j + 1 < static_cast<long>(_mk_type_MT.size()); ++j) {
            if (name != _mk_type_MT[j]) continue;
            // P5 in a cross of four founders ends here; the message counts the words from 1.
            if (j >= F) throw "Invalid marker code in " + S(static_cast<long>(k) + 1) + "th one!\n";
            _founder_code[j] = code;
            ++counted;
        }
    }
    if (counted < F) throw S(F - counted) + " marker code is absent!\n";
    // A genotype text is read character by character: two founders with one
    // code could not be told apart.
    for (long a = 0; a < F; ++a) {
        for (long b = a + 1; b < F; ++b) {
            if (_founder_code[a] != _founder_code[b]) continue;
            throw "The founders " + _mk_type_MT[a] + " and " + _mk_type_MT[b] + " have the same marker code \"" +
                std::string(1, _founder_code[a]) + "\"!\n";
        }
    }
    // The position in this list is the genotype class, so the order must match the numbering in
    // init_mktype(): single founders first, then the pairs. Codes A to D give A, B, C, D, AB, AC,
    // AD, BC, BD, CD as classes 0 to 9. The codes are appended, so the caller has to clear the
    // list first.
    for (long f = 0; f < F; ++f) _geno_codes.emplace_back(1, _founder_code[f]);
    // Inbred lines get no pair codes, so a heterozygous text is refused for them when the marker
    // block is read.
    if (!_homo) {
        for (long a = 0; a + 1 < F; ++a) {
            for (long b = a + 1; b < F; ++b) _geno_codes.push_back(std::string{_founder_code[a], _founder_code[b]});
        }
    }
}

void data_MT::init_mktype() {
    const long F = _cross_category;
    _pair_index.assign(static_cast<std::size_t>(F), std::vector<long>(static_cast<std::size_t>(F), 0));
    // Classes 0 to F - 1 are the homozygotes, numbered like the founders.
    for (long i = 0; i < F; ++i) _pair_index[i][i] = i;
    long c = F;
    for (long i = 0; i + 1 < F; ++i) {
        // Filled on both sides of the diagonal, so callers may give the two founders in either
        // order. For F = 4 the pair (1, 3) is class 8.
        for (long j = i + 1; j < F; ++j, ++c) _pair_index[i][j] = _pair_index[j][i] = c;
    }
}

// Tells whether a text is missing or made of founder codes once cut at the conjunction. The number
// of codes is not checked, so three founder codes in a row pass as well.
bool data_MT::split_mk_type(std::string text) const {
    if (text == ".") return true;
    std::vector<std::string> parts;
    StrFunc::split_string(text, parts, _conjunction);
    for (const std::string& part : parts) {
        for (char c : part) {
            if (std::find(_founder_code.begin(), _founder_code.end(), c) == _founder_code.end()) return false;
        }
    }
    return true;
}

long data_MT::split_mk_type(std::string text, std::vector<long>& founders) const {
    founders.clear();
    if (text == ".") {
        // A missing text yields the single entry -1 and a count of 1, so a caller must look at the
        // entry to tell it from one founder.
        founders.push_back(-1);
        return 1;
    }
    for (char c : text) {
        const auto it = std::find(_founder_code.begin(), _founder_code.end(), c);
        // Characters that are no founder code are skipped without a message; a text made of such
        // characters alone gives an empty list and the count 0.
        if (it != _founder_code.end()) founders.push_back(static_cast<long>(it - _founder_code.begin()));
    }
    // Ascending founder order, which Mk_min() relies on when it takes the first entry as the
    // lowest founder. With codes A to D the text DB gives 1, 3.
    std::stable_sort(founders.begin(), founders.end());
    return static_cast<long>(founders.size());
}

// Reduces each part of a text to its lowest founder and joins the results in founder order. With
// codes A to D and the conjunction '/', the text DB/AC gives founders 1 and 0, hence AB.
std::string data_MT::Mk_min(std::string text) const {
    std::vector<std::string> parts;
    // Without a conjunction there is nothing to cut at, and the whole text is a single part.
    if (_conjunction.empty()) {
        parts.push_back(text);
    } else {
        StrFunc::split_string(text, parts, _conjunction);
    }
    std::vector<long> collected, founders;
    for (const std::string& part : parts) {
        split_mk_type(part, founders);
        if (founders.size() == 1 && founders[0] == -1) return ".";
        // A part without any founder code names no allele: missing.
        if (founders.empty()) return ".";
        collected.push_back(founders[0]);
    }
    if (collected.empty()) return ".";
    std::stable_sort(collected.begin(), collected.end());
    // Two parts with the same lowest founder are a homozygote, written with one code: A/A becomes
    // A.
    if (parts.size() == 2 && collected[0] == collected[1]) return std::string(1, _founder_code[collected[0]]);
    std::string out;
    for (long f : collected) out += _founder_code[f];
    return out;
}

// The form of a genotype text that the code list holds: texts beginning with
// "." are missing; one or two founder codes, in any order and with or
// without the conjunction between them, become the founder's code or the
// pair's code in founder order. Anything else is returned as it is (and
// refused by the caller).
std::string data_MT::canonical_text(const std::string& text) const {
    if (text.empty() || text[0] == '.') return ".";
    // A text that is already in the list needs no work, which is the short way for files written
    // in the standard form.
    if (std::find(_geno_codes.begin(), _geno_codes.end(), text) != _geno_codes.end()) return text;
    std::vector<long> founders;
    // Counts the characters that are neither founder codes nor the conjunction; a single one makes
    // the text unfit for conversion.
    long other = 0;
    for (char c : text) {
        if (!_conjunction.empty() && c == _conjunction[0]) continue;
        const auto it = std::find(_founder_code.begin(), _founder_code.end(), c);
        if (it == _founder_code.end()) {
            ++other;
        } else {
            founders.push_back(static_cast<long>(it - _founder_code.begin()));
        }
    }
    if (other != 0 || founders.empty() || founders.size() > 2) return text;
    std::sort(founders.begin(), founders.end());
    // With codes A and B and the conjunction '/', the texts AA and A/A become A, while BA and B/A
    // become AB.
    const std::string canon = founders.size() == 1 || founders[0] == founders[1]
                                  ? std::string(1, _founder_code[founders[0]])
                                  : std::string{_founder_code[founders[0]], _founder_code[founders[1]]};
    // For inbred lines the pair codes are not in the list, so the text comes back as written and
    // the caller refuses it.
    return std::find(_geno_codes.begin(), _geno_codes.end(), canon) != _geno_codes.end() ? canon : text;
}

// ------------------------------------------------------------------ reading

void data_MT::check_founders(const std::string& word) const {
    const long F = _cross_category;
    // A design with a fixed count accepts just that number; the power-of-two rule applies where
    // design_founders() gives 0.
    const long want = design_founders();
    // A power of two has a single set bit, so F & (F - 1) is 0: 8 & 7 = 0 passes, 6 & 5 = 4 does
    // not.
    const bool power_of_two = F >= 2 && F <= MAX_FOUNDERS && (F & (F - 1)) == 0;
    if (want != 0 && F != want) {
        throw "The number " + word + " after the key word \"_MultiwayCross\" does not fit this population of " +
            S(want) + " founders in data file!";
    }
    if (want == 0 && !power_of_two) {
        throw "The number " + word +
            " after the key word \"_MultiwayCross\" must be 2, 4, 8 or 16 for this population in data file!";
    }
}

void data_MT::read_data_file_VNK(const std::string& path) try {
    InputText::InputFile in(path, "data file");
    if (!in.load()) throw "Can not open the data file \"" + path + "\" !";
    // Comes first because the marker block is checked against the code tables that the header
    // builds.
    read_cross_header(in, path);
    read_founder_block(in);
    read_trait_block(in);
    finish_trait_data();
    // Needs the genotype texts, the allele groups and the map, so it follows the other steps.
    index_genotypes();
} catch (...) {
    InputText::rethrow_naming(path, "data file");
}

void data_MT::read_cross_header(std::istream& in, const std::string& path) {
    HeaderSeen seen;
    bool has_cross = false;
    std::string cross_word;
    // Kept until the whole header is read: the code tables depend on the founder count and on
    // _homo, whose lines may come after the _MarkerCode line.
    std::vector<std::string> code_words;
    read_header(in, seen, [&](const std::string& key, std::istream& s) {
        if (key == "_MULTIWAYCROSS") {
            const std::vector<std::string> v = rest_of_line(s);
            if (v.empty()) throw "No population name found after \"_MultiwayCross\" in data file!";
            long n = 0;
            if (!InputText::parse_count(v[0], n)) {
                throw "Invalid number after the key word \"_MultiwayCross\" in the data file!";
            }
            // Stored unchecked; check_founders() judges it after the header, using the word kept
            // in cross_word for its message.
            _cross_category = n;
            cross_word = v[0];
            has_cross = true;
            return true;
        }
        if (key == "_POPULATION") {
            // Only the name: a multi-way cross asks for no triplets.
            const std::vector<std::string> v = rest_of_line(s);
            if (v.empty()) throw "No population name found after \"_Population\" in data file!";
            _popu_name = v[0];
            // The names are compared exactly. Any other name leaves _homo false, and heterozygous
            // pairs are then valid genotypes.
            _homo = v[0] == "RIL" || v[0] == "RI" || v[0] == "DH";
            seen.popu = true;
            return true;
        }
        if (key == "_MARKERCODE") {
            code_words = rest_of_line(s);
            seen.code = true;
            return true;
        }
        if (key == "_COFACTORS" || key == "_CHROMOSOMES") {
            // A multi-way data file has no cofactor columns.
            rest_of_line(s);
            return true;
        }
        return false;
    });

    // Checks, then the founder count and the code tables.
    if (!has_cross) throw "Can not find the key word \"_MultiwayCross\" in data file!";
    check_header(seen, false);
    if (!seen.code) throw "Can not find the key word \"_MarkerCode\" in data file!";
    // Founder effects only: no heterozygote classes to test heterosis on.
    if (_het_QTL) {
        throw "\"_HeterosisQTL YES\" can not be analysed in a multi-parent population in data file \"" + path +
            "\"!";
    }
    // Must come before make_mk_codon(), which sizes its table by the founder count.
    check_founders(cross_word);
    // make_mk_codon() appends to the code list and resizes the founder codes without resetting old
    // entries, so a second read would otherwise mix in those of the first.
    _geno_codes.clear();
    _founder_code.clear();
    _conjunction.clear();
    try {
        make_mk_codon(code_words);
    } catch (const std::string& fault) {
        // The messages of make_mk_codon() end in a newline, which is taken off before the message
        // is joined to the file's name.
        std::string what = fault;
        while (!what.empty() && what.back() == '\n') what.pop_back();
        throw "The \"_MarkerCode\" line of the data file \"" + path + "\": " + what;
    }
    init_mktype();
}

void data_MT::read_founder_block(std::istream& in) {
    // F founder rows, then N individuals.
    const long F = _cross_category;
    const long N = _geno_num;
    const long M = _ttl_mk_num;
    // A genotype text may be longer than one character, so the block is taken as whole texts; the
    // argument for single-character codes is filled into unused and not read.
    std::vector<std::string> names, lines, unused;
    std::vector<std::vector<std::string>> texts;
    bool marker_major = false;
    read_marker_block(in, F, names, lines, unused, marker_major, &texts);
    _founder_name.assign(lines.begin(), lines.begin() + F);
    _geno_name.assign(lines.begin() + F, lines.end());
    // Hides whether the file runs by marker or by line, so the loops below can use the marker
    // first and the line second in both cases.
    auto text_of = [&](long m, long line) -> std::string& { return marker_major ? texts[m][line] : texts[line][m]; };

    _mk_name.assign(static_cast<std::size_t>(_LG_num), std::vector<std::string>());
    _founder_geno.assign(static_cast<std::size_t>(_LG_num),
                         std::vector<std::vector<std::string>>(static_cast<std::size_t>(F)));
    _indi_geno.assign(static_cast<std::size_t>(_LG_num),
                      std::vector<std::vector<std::string>>(static_cast<std::size_t>(N)));
    // Index of the marker in the whole file, going on across the chromosomes while j starts anew
    // on each.
    long m = 0;
    for (long chr = 0; chr < _LG_num; ++chr) {
        for (auto& row : _founder_geno[chr]) row.reserve(static_cast<std::size_t>(_mk_num_per_LG[chr]));
        for (auto& row : _indi_geno[chr]) row.reserve(static_cast<std::size_t>(_mk_num_per_LG[chr]));
        for (long j = 0; j < _mk_num_per_LG[chr] && m < M; ++j, ++m) {
            _mk_name[chr].push_back(names[m]);
            for (long f = 0; f < F; ++f) {
                std::string& g = text_of(m, f);
                // Founder texts are kept as written, apart from empty ones and those beginning
                // with '.'. build_allele_groups() compares them literally, so two spellings of one
                // allele would count as two alleles.
                _founder_geno[chr][f].push_back(g.empty() || g[0] == '.' ? std::string(".") : g);
            }
            for (long i = 0; i < N; ++i) {
                const std::string& g = text_of(m, F + i);
                std::string canon = canonical_text(g);
                // canonical_text() returns what it cannot convert unchanged, so the check against
                // the list is made here.
                if (canon != "." && std::find(_geno_codes.begin(), _geno_codes.end(), canon) == _geno_codes.end()) {
                    throw "Invalid genotype type of marker \"" + names[m] + "\" from ind. " + _geno_name[i] +
                        " in data file!";
                }
                // Stored in the form of the code list, which lets index_genotypes() find the class
                // by an exact lookup.
                _indi_geno[chr][i].push_back(std::move(canon));
            }
        }
    }
    // The raw texts are no longer needed, and their memory is given back before the tables below
    // are built.
    texts.clear();
    texts.shrink_to_fit();
    build_allele_groups();
}

// Founders whose rows show one non-missing text at a marker cannot be told
// apart there: one group, led by its lowest founder.
void data_MT::build_allele_groups() {
    const long F = _cross_category;
    _allele_group.assign(static_cast<std::size_t>(_LG_num), {});
    for (long chr = 0; chr < _LG_num; ++chr) {
        const long n = _mk_num_per_LG[chr];
        _allele_group[chr].assign(static_cast<std::size_t>(n), {});
        for (long mk = 0; mk < n; ++mk) {
            // Marks founders that already belong to the group of a lower founder, so no founder is
            // put in two groups.
            std::vector<bool> taken(static_cast<std::size_t>(F), false);
            for (long a = 0; a < F; ++a) {
                const std::string& ta = _founder_geno[chr][a][mk];
                // A founder with a missing text joins no group and stays a class of its own.
                if (taken[a] || ta == ".") continue;
                Group g{a};
                for (long b = a + 1; b < F; ++b) {
                    // The founder texts 1, 1, 2, 1 give one group of founders 0, 1 and 3, led by
                    // 0.
                    if (!taken[b] && _founder_geno[chr][b][mk] == ta) {
                        g.push_back(b);
                        taken[b] = true;
                    }
                }
                // Groups of one are not stored, so a founder without a group stands for itself.
                if (g.size() > 1) _allele_group[chr][mk].push_back(std::move(g));
            }
        }
    }
}

void data_MT::index_genotypes() {
    const long F = _cross_category;
    const long G = class_num();
    // Builds the pair table here if it does not yet fit the founder count; the allele groups below
    // are treated alike, and empty ones mean that no founders are merged.
    if (_pair_index.size() != static_cast<std::size_t>(F)) init_mktype();
    if (_allele_group.size() != static_cast<std::size_t>(_LG_num)) {
        _allele_group.assign(static_cast<std::size_t>(_LG_num), {});
    }
    // Turns a text into its position in the code list, which is its class.
    std::unordered_map<std::string, long> index;
    for (std::size_t k = 0; k < _geno_codes.size(); ++k) index.emplace(_geno_codes[k], static_cast<long>(k));
    const long N = _indi_geno.empty() ? 0 : static_cast<long>(_indi_geno[0].size());
    // Founders of every class.
    std::vector<long> first(static_cast<std::size_t>(G)), second(static_cast<std::size_t>(G));
    // The inverse of _pair_index: for F = 4 class 8 gives first = 1 and second = 3, and a
    // homozygote gives the same founder twice.
    for (long x = 0; x < F; ++x) {
        for (long y = x; y < F; ++y) {
            first[_pair_index[x][y]] = x;
            second[_pair_index[x][y]] = y;
        }
    }
    _class_of.assign(static_cast<std::size_t>(_LG_num), {});
    for (long chr = 0; chr < _LG_num; ++chr) {
        const long n = _mk_num_per_LG[chr];
        _allele_group[chr].resize(static_cast<std::size_t>(n));
        std::vector<std::int16_t>& cls = _class_of[chr];
        // One row per individual along the chromosome; -1 stays where the genotype is missing.
        cls.assign(static_cast<std::size_t>(N * n), -1);
        for (long mk = 0; mk < n; ++mk) {
            // The leader of every founder's group at this marker.
            long lead[MAX_FOUNDERS];
            // Founders outside any group lead themselves.
            for (long f = 0; f < F; ++f) lead[f] = f;
            for (const Group& g : _allele_group[chr][mk]) {
                for (long f : g) lead[f] = g[0];
            }
            for (long i = 0; i < N; ++i) {
                const std::string& text = _indi_geno[chr][i][mk];
                if (text == ".") continue;
                const auto it = index.find(text);
                if (it == index.end() || it->second >= G) {
                    throw "Invalid genotype type of marker \"" + _mk_name[chr][mk] + "\" from ind. " +
                        (i < static_cast<long>(_geno_name.size()) ? _geno_name[i] : S(i)) + " in data file!";
                }
                // Founders that look alike at the marker are replaced by their leader, as
                // merge_vector() does for weights. With founders 0 and 1 in one group and codes A
                // to D, the text BC becomes the class of AC, and AB becomes the homozygote class
                // 0.
                const long a = lead[first[it->second]];
                const long b = lead[second[it->second]];
                cls[static_cast<std::size_t>(i * n + mk)] = static_cast<std::int16_t>(_pair_index[a][b]);
            }
        }
    }

    // The steps between neighbouring markers, the same for every individual.
    const long nc = walk_classes();
    const std::size_t sq = static_cast<std::size_t>(nc * nc);
    _step_right.assign(static_cast<std::size_t>(_LG_num), {});
    _step_left.assign(static_cast<std::size_t>(_LG_num), {});
    for (long chr = 0; chr < _LG_num; ++chr) {
        const long n = _mk_num_per_LG[chr];
        _step_right[chr].assign(static_cast<std::size_t>(n) * sq, 0.0);
        _step_left[chr].assign(static_cast<std::size_t>(n) * sq, 0.0);
        for (long j = 0; j < n; ++j) {
            // Slot j holds the step that arrives at marker j, here from j - 1 over the distance
            // _M_dst[chr][j]. The first marker has no left neighbour and its slot stays zero.
            if (j >= 1) step_matrix(&_step_right[chr][j * sq], chr, GenetFunc::r(_M_dst[chr][j]), j - 1, j);
            // The step arriving from the right, over the distance stored with marker j + 1. The
            // slot of the last marker stays zero.
            if (j + 1 < n) step_matrix(&_step_left[chr][j * sq], chr, GenetFunc::r(_M_dst[chr][j + 1]), j + 1, j);
        }
    }
}

// ------------------------------------------------------- groups and weights

void data_MT::GetAEffHomo(std::vector<std::vector<long>>& out, long chr, long mk) const {
    // Lists the founders that can be told apart at the marker, each leader followed by its
    // members. The lists are appended to out, which is not cleared here. With four founders and
    // the group 0, 2 they are {0, 2}, {1}, {3}.
    const long F = _cross_category;
    std::vector<std::vector<long>> lists(static_cast<std::size_t>(F));
    std::vector<bool> taken(static_cast<std::size_t>(F), false);
    for (long f = 0; f < F; ++f) lists[f] = {f};
    for (const Group& g : _allele_group[chr][mk]) {
        if (g.size() < 2) continue;
        for (std::size_t s = 1; s < g.size(); ++s) {
            lists[g[0]].push_back(g[s]);
            // A member is now in its leader's list and must not get one of its own below.
            taken[g[s]] = true;
        }
    }
    for (long f = 0; f < F; ++f) {
        if (!taken[f]) out.push_back(lists[f]);
    }
}

// Fills one weight per founder pair, F(F - 1)/2 in all, at the place _pair_index - F because the
// pairs follow the F homozygotes.
void data_MT::delta_of(long chr, long mk, double* w) const {
    const long F = _cross_category;
    const long P = F * (F - 1) / 2;
    const double F2 = static_cast<double>(F * F);
    // Equal to 2 / F^2: for F = 4 this is 1 / (4 + 4) = 0.125.
    for (long k = 0; k < P; ++k) w[k] = 1.0 / (F2 * 0.25 + F2 * 0.25);
    // -1 stands for a locus away from the markers, where no founders are merged.
    if (mk != -1) {
        for (const Group& g : _allele_group[chr][mk]) {
            for (std::size_t s = 0; s < g.size(); ++s) {
                for (std::size_t t = s + 1; t < g.size(); ++t) {
                    const long a = g[s], b = g[t];
                    for (long c = 0; c < F; ++c) {
                        if (std::find(g.begin(), g.end(), c) != g.end()) continue;
                        // The pair of b with an outside founder is the same as that of a here, so
                        // its weight moves over. With F = 4 and the group 0, 1 the pairs (0, 2)
                        // and (0, 3) rise to 0.25 and (1, 2) and (1, 3) fall to 0.
                        w[_pair_index[a][c] - F] += w[_pair_index[b][c] - F];
                        w[_pair_index[b][c] - F] = 0.0;
                    }
                    // Two founders of one group make no visible heterozygote, so their pair has no
                    // weight.
                    w[_pair_index[a][b] - F] = 0.0;
                }
            }
        }
    }
    // The sign is turned only after the merging; the values handed out are zero or negative.
    for (long k = 0; k < P; ++k) w[k] = -w[k];
}

void data_MT::init_delta(long chr, long mk) {
    const long F = _cross_category;
    // A stack buffer of the largest size, of which only the F(F - 1)/2 pair weights are copied to
    // _delta.
    double w[MAX_CLASSES];
    delta_of(chr, mk, w);
    _delta.assign(w, w + F * (F - 1) / 2);
}

void data_MT::calcu_qk_mk(long chr, long mk, double* q) const {
    const long F = _cross_category;
    const long G = class_num();
    const double f = static_cast<double>(F);
    // Class frequencies under equal founder shares. For F = 4 the inbred classes get 1/4 each;
    // otherwise homozygotes get 1/16 and pairs 2/16, and 4/16 + 6 x 2/16 = 1.
    for (long k = 0; k < G; ++k) {
        if (_homo) {
            q[k] = k < F ? 1.0 / f : 0.0;
        } else {
            q[k] = k < F ? 1.0 / (f * f) : 2.0 / (f * f);
        }
    }
    // Merging moves frequencies between classes without changing their sum.
    if (mk != -1) merge_vector(q, 1, G, chr, mk);
}

// Folds the classes that cannot be told apart at the marker into those of the group leaders, in
// place. A stride above 1 lets v be a column of a flat matrix. n must be at least F, since the
// leader's own class is written without a check.
void data_MT::merge_vector(double* v, long stride, long n, long chr, long mk) const {
    const long F = _cross_category;
    // Classes from n on do not exist in v. A vector of the F homozygotes alone therefore passes
    // through the same code, its pairs being skipped.
    auto at = [&](long cls) -> double* { return cls < n ? &v[cls * stride] : nullptr; };
    for (const Group& g : _allele_group[chr][mk]) {
        if (g.size() < 2) continue;
        // The classes made only of the group's alleles go to the leader.
        double sum = 0.0;
        // t starts at s, so the homozygotes are included. With the frequencies 1/16 and 2/16 of
        // four founders, the group 0, 1 gathers 1/16 + 1/16 + 2/16 = 4/16 for class 0.
        for (std::size_t s = 0; s < g.size(); ++s) {
            for (std::size_t t = s; t < g.size(); ++t) {
                // Each class is emptied as it is added, the leader's own among them, which is why
                // the sum is written back only after the loops.
                if (double* x = at(_pair_index[g[s]][g[t]])) {
                    sum += *x;
                    *x = 0.0;
                }
            }
        }
        *at(g[0]) = sum;
        // A member's pairs with founders outside the group go to the leader's.
        for (std::size_t s = 1; s < g.size(); ++s) {
            // Founders inside the group were dealt with above; for an outside founder c the pair
            // (g[s], c) is added to (g[0], c).
            for (long c = 0; c < F; ++c) {
                if (std::find(g.begin(), g.end(), c) != g.end()) continue;
                double* to = at(_pair_index[g[0]][c]);
                double* from = at(_pair_index[g[s]][c]);
                if (to && from) {
                    *to += *from;
                    *from = 0.0;
                }
            }
        }
    }
}

// ---------------------------------------------------------- map and orders

bool data_MT::left_LG_edge(long k) const {
    // k counts markers through the whole genome. With chromosomes of 3 and 2 markers the left
    // edges are 0 and 3.
    if (_LG_num < 1) return false;
    if (k == 0) return true;
    long cum = 0;
    // The last chromosome is not added, because the total marker count is the start of no
    // chromosome.
    for (long c = 0; c + 1 < _LG_num; ++c) {
        cum += _mk_num_per_LG[c];
        if (k == cum) return true;
    }
    return false;
}

bool data_MT::right_LG_edge(long k) const {
    long cum = 0;
    for (long c = 0; c < _LG_num; ++c) {
        cum += _mk_num_per_LG[c];
        // cum is the number of markers up to the end of this chromosome. With 3 and 2 markers the
        // right edges are 2 and 4.
        if (k + 1 == cum) return true;
    }
    return false;
}

void data_MT::GenertPermuSeq(long t, std::vector<std::vector<long>>& orders, long n) const {
    MatFunc::LineGrid grid;
    // With two or more environments, and when line_grid() can lay out the observations, the
    // shuffling goes by that grid; otherwise it goes by strata. PermuTable() and PermuAhead() make
    // the same choice, and the three have to be changed together so that orders started ahead suit
    // those asked for later.
    if (_env_num >= 2 && PermuStrata::line_grid(_missed_obs[t], _obs_num, _env_data, _geno_idx[t], grid))
        return MatFunc::ShuffleVec(grid, n, orders);
    // The flag says whether the environments take part in forming the strata, which they do from
    // two environments on.
    PermuStrata::orders(_missed_obs[t], _obs_num, _env_data, _env_num >= 2, n, orders);
}

std::shared_ptr<const PermuKernel::Table> data_MT::PermuTable(long t, long P, long n) const {
    MatFunc::LineGrid grid;
    if (_env_num >= 2 && PermuStrata::line_grid(_missed_obs[t], _obs_num, _env_data, _geno_idx[t], grid))
        return PermuKernel::Draw(grid, P, n);
    // Reached also with several environments when line_grid() returns false, so the strata must
    // cover both cases.
    return PermuKernel::Draw(PermuStrata::strata(_missed_obs[t], _obs_num, _env_data, _env_num >= 2), P, n);
}

// Hands the same grid or strata to ShuffleAhead() as the two functions above use; it returns
// nothing and leaves the object unchanged.
void data_MT::PermuAhead(long t, long P) const {
    MatFunc::LineGrid grid;
    if (_env_num >= 2 && PermuStrata::line_grid(_missed_obs[t], _obs_num, _env_data, _geno_idx[t], grid))
        return MatFunc::ShuffleAhead(grid, P);
    MatFunc::ShuffleAhead(PermuStrata::strata(_missed_obs[t], _obs_num, _env_data, _env_num >= 2), P);
}
