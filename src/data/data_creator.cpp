// Data factory: reads the organism, the multi-way-cross founder count and the
// population keyword of a data file and builds the population class of the
// design, which then reads the map and data files.
//
// How to add a cross design:
//  1. The files: src/crosses/data_<Design>.{h,cpp}, deriving from data or
//     from the nearest design and overriding the operations that the index
//     in src/data/data.h lists.
//  2. The decision-table row: the keyword's branch in interval_object (and in
//     snp_object when the SNP algorithm reads the design), with its
//     population type code and cross path.
//  3. The test rows: the design's frequencies and transition matrices in
//     tests/crosses/test_designs.cpp, its coefficients in
//     tests/crosses/test_coefficients.cpp, and a data file of the design read
//     back in tests/popdata/.
#include "data/data_creator.h"

#include <cstdlib>
#include <memory>
#include <optional>

#include "common/GlobVarb.h"
#include "common/InputText.h"
#include "common/StrFunc.h"
#include "crosses/data_BC.h"
#include "crosses/data_BxFy.h"
#include "crosses/data_DH.h"
#include "crosses/data_EightwayDH.h"
#include "crosses/data_EightwayRI.h"
#include "crosses/data_F2.h"
#include "crosses/data_FourwayDH.h"
#include "crosses/data_FourwayRI.h"
#include "crosses/data_EwayRI_sib.h"
#include "crosses/data_FwayIF2.h"
#include "crosses/data_FwayRIX.h"
#include "crosses/data_FwayRI_sib.h"
#include "crosses/data_IF2.h"
#include "crosses/data_MwayDH.h"
#include "crosses/data_MwayIF2.h"
#include "crosses/data_MwayIF2_sib.h"
#include "crosses/data_MwayRI.h"
#include "crosses/data_RI.h"
#include "crosses/data_RIBC.h"
#include "crosses/data_RIX.h"
#include "crosses/data_RI_sib.h"
#include "crosses/data_Silkworm_BC1.h"
#include "crosses/data_Silkworm_F2.h"
#include "crosses/data_Silkworm_FB4.h"
#include "crosses/data_SixteenwayDH.h"
#include "crosses/data_SixteenwayRI.h"
#include "data/data_MV.h"
#include "data/data_MV_RIX.h"
#include "data/MultiPopuData.h"
#include "hostpathogen/data_HPI.h"

namespace {

using InputText::upper;

// The data file as every reader sees it: bounded lines, no byte-order mark,
// any line end.
void open_data(InputText::InputFile& in) {
    if (!in.load()) throw "Can not open the data file \"" + in.path() + "\" !";
}

// Moves the stream just past the first word equal (upper-cased) to key.
bool scan_to(InputText::InputFile& in, const std::string& key) { return in.skip_to_word(key); }

bool among(const std::string& word, std::initializer_list<const char*> words) {
    for (const char* w : words) {
        if (word == w) return true;
    }
    return false;
}

std::string not_supported(const std::string& word, const std::string& path) {
    return "No population class for \"" + word +
           "\" with this organism and number of parental lines in the data file \"" + path + "\"!";
}

// The refusal of a design outside the factory's lists, naming the file.
std::string no_method(const std::string& path) {
    return "Method for such data is not available! (data file \"" + path + "\")";
}

// The object of the interval-mapping decision table. A multi-way file whose
// marker codes name the founders (founder_coded) is read in founder codes;
// one in A, B and H codes by the founder-row lookup.
data* interval_object(long form, const std::string& word, long organism, long founders, bool founder_coded,
                      const std::string& path) {
    const std::vector<long> ri_path(10, 0);
    if (word == "DH") {
        if (founders != 0 && founder_coded) return new data_MwayDH(form, 0, {-1});
        switch (founders) {
            case 0: return new data_DH(form, 0, {-1});
            case 1: return new data_FourwayDH(form, 0, {-1});
            case 2: return new data_EightwayDH(form, 0, {-1});
            default: return new data_SixteenwayDH(form, 0, {-1});
        }
    }
    if (among(word, {"RI", "RIL"})) {
        if (organism == 3) {
            // Animal lines by sib mating; the founder-coded designs of 4 and 8 founders.
            if (founders == 0) return new data_RI_sib(form, 1, ri_path);
            if (founders == 1) return new data_FwayRI_sib(form, 1, ri_path);
            if (founders == 2) return new data_EwayRI_sib(form, 1, ri_path);
            throw not_supported(word, path);
        }
        if (founders != 0 && founder_coded) return new data_MwayRI(form, 1, ri_path);
        switch (founders) {
            case 0: return new data_RI(form, 1, ri_path);
            case 1: return new data_FourwayRI(form, 1, ri_path);
            case 2: return new data_EightwayRI(form, 1, ri_path);
            default: return new data_SixteenwayRI(form, 1, ri_path);
        }
    }
    if (among(word, {"B1", "BC1", "BC"})) {
        if (organism == 0) return new data_Silkworm_BC1(form, 2, {1});
        if (organism == 3) throw not_supported(word, path);
        return new data_BC(form, 2, {1});
    }
    if (among(word, {"B2", "BC2"})) return new data_BC(form, 3, {2});
    if (among(word, {"F2", "IF2DH", "PF2DH"})) {
        if (organism == 0) return new data_Silkworm_F2(form, 5, {0});
        if (organism == 3) throw not_supported(word, path);
        return new data_F2(form, 5, {0});
    }
    if (among(word, {"IF2RI", "PF2RI"})) {
        // Lines of animals were sib-mated before the intercross.
        if (organism == 3 && (founders == 1 || founders == 2)) return new data_MwayIF2_sib(form, 6, {-2});
        if (founders == 0) {
            auto* if2 = new data_IF2(form, 6, {-2});
            if2->_sib_lines = organism == 3;
            return if2;
        }
        if (founders == 1) return new data_FwayIF2(form, 6, {-2});
        if (founders == 2) return new data_MwayIF2(form, 6, {-2});
        throw not_supported(word, path);
    }
    if (word == "RIX") {
        if (founders == 0) {
            auto* rix = new data_RIX(form, 9, {-5});
            rix->_sib_lines = organism == 3;
            return rix;
        }
        if (founders == 1) {
            auto* rix = new data_FwayRIX(form, 9, {-5});
            rix->_sib_lines = organism == 3;
            return rix;
        }
        throw not_supported(word, path);
    }
    if (among(word, {"RIBC1", "RIB1"})) return new data_RIBC(form, 7, {-3});
    if (among(word, {"RIBC2", "RIB2"})) return new data_RIBC(form, 8, {-4});
    if (word == "FB4" && organism == 0) return new data_Silkworm_FB4(form, 5, {0});
    return new data_BxFy(form, 4, data_creator::step_path(word, path));
}

// The plain object of the SNP decision table.
data* snp_object(long form, const std::string& word, const std::string& path) {
    if (among(word, {"HOM", "DH", "RI", "RIL", "B1", "BC1", "BC", "BC2", "B2", "RIB1", "RIBC1", "RIB2", "RIBC2"})) {
        return new data(form, 10, {-1});
    }
    if (among(word, {"HET", "F2", "IF2DH", "PF2DH", "IF2RI", "PF2RI", "RIX"})) return new data(form, 11, {0});
    return new data(form, 10, data_creator::step_path(word, path));
}

}  // namespace

std::vector<long> data_creator::step_path(const std::string& word, const std::string& path) {
    // The refusal names the data file when the word came from one.
    const std::string invalid =
        "Invalid population type in data file!" + (path.empty() ? std::string() : " (data file \"" + path + "\")");
    // An empty word would describe the F1 itself, which no design class serves.
    if (word.empty()) throw invalid;
    std::vector<long> steps;
    for (std::size_t i = 0; i < word.size(); ++i) {
        // Each generation costs time in every frequency computation, and the
        // frequencies have long converged after a few dozen.
        if (steps.size() == MAX_GENERATIONS) {
            throw "The population type \"" + InputText::shown(word) + "\" describes more than " +
                std::to_string(MAX_GENERATIONS) +
                " generations; at most that many are read, for the genotype frequencies have long converged by "
                "then!";
        }
        const char c = word[i];
        if (c == 'B') {
            if (i + 1 < word.size() && word[i + 1] >= '1' && word[i + 1] <= '4') {
                steps.push_back(word[i + 1] - '0');
                ++i;
                continue;
            }
            throw invalid;
        }
        if (c == 'F') {
            steps.push_back(0);
        } else if (c == 'D') {
            steps.push_back(-1);
        } else {
            throw invalid;
        }
    }
    return steps;
}

std::string data_creator::cart_cross_word(const std::string& word, const std::string& path) {
    const std::string refused = "Invalid population type \"" + InputText::shown(word) + "\" after \"-cross\" in the data file \"" +
                                path + "\"!";
    const auto digit = [&](std::size_t i) { return word.size() > i && word[i] >= '0' && word[i] <= '9'; };
    if (word == "RI0") return "DH";
    if (word == "RI1") return "RI";
    // SF2 (selfing) and RF2 (random mating, the word some programs write for
    // any F2) are both the F2.
    if (word == "SF2" || word == "RF2") return "F2";
    if (word == "B1" || word == "B2") return word;
    // Bxk: k backcrosses to the same parent.
    if (word.size() == 3 && word[0] == 'B' && (word[1] == '1' || word[1] == '2') && digit(2) && word[2] > '0') {
        std::string out;
        for (int k = word[2] - '0'; k > 0; --k) out += word.substr(0, 2);
        return out;
    }
    // SFk is the Fk: k - 1 generations of selfing after the F1 (SF3 is an F3,
    // FF). SF1 would be the F1 itself, which no design serves.
    if (word.size() == 3 && word[0] == 'S' && word[1] == 'F' && digit(2) && word[2] > '1') {
        return std::string(static_cast<std::size_t>(word[2] - '0' - 1), 'F');
    }
    throw refused;
}

std::string data_creator::maker_cross_word(const std::vector<std::string>& words, const std::string& path) {
    std::string type;
    for (std::size_t i = 2; i < words.size(); ++i) type += (i > 2 ? " " : "") + upper(words[i]);
    if (type == "F2 INTERCROSS") return "F2";
    // The backcross is read with A for the recurrent parent's homozygote and H
    // for the heterozygote: a backcross to P1.
    if (type == "F2 BACKCROSS") return "B1";
    if (type == "RI SELF") return "RI";
    throw "The data type \"" + InputText::shown(type) + "\" in the data file \"" + path +
        "\" is not read: only \"f2 intercross\", \"f2 backcross\" and \"ri self\" are!";
}

namespace {

// The probes of the data factory on a data file already loaded: malloc_data
// reads the file once for all of them.
long organism_in(InputText::InputFile& in) {
    std::string word;
    if (!scan_to(in, "_ORGANISM") || !(in >> word)) return 2;
    word = upper(word);
    if (word == "SILKWORM") return 0;
    if (word == "ANIMAL") return 3;
    return 2;
}

long cross_in(InputText::InputFile& in) {
    if (!scan_to(in, "_MULTIWAYCROSS")) return 0;
    std::string word;
    in >> word;
    switch (std::atoi(word.c_str())) {
        case 2: return 0;
        case 4: return 1;
        case 8: return 2;
        case 16: return 3;
        default: throw "Invalid number after the key word \"_MultiwayCross\" in the data file!";
    }
}

// True when the "_MarkerCode" line names a third founder's code (P3=...):
// the genotypes are founder codes, not the A, B and H of the founder-row
// lookup, whose files name at most the two parents.
bool founder_coded_in(InputText::InputFile& in) {
    if (!scan_to(in, "_MARKERCODE")) return false;
    std::string rest;
    std::getline(in, rest);
    for (const std::string& w : InputText::words(rest)) {
        const std::string name = upper(w.substr(0, w.find('=')));
        if (w.find('=') == std::string::npos || name.size() < 2 || name[0] != 'P') continue;
        const long k = std::atol(name.c_str() + 1);
        if (k >= 3) return true;
    }
    return false;
}

std::string popu_VNK_in(InputText::InputFile& in) {
    std::string word;
    if (!scan_to(in, "_POPULATION") || !(in >> word)) {
        throw "Can not find the key word \"_Population\" in data file!";
    }
    return word;
}

bool trait_type_in(InputText::InputFile& in) {
    while (scan_to(in, "_TRAITNUMBER")) {
        std::string rest;
        std::getline(in, rest);
        std::vector<std::string> words;
        StrFunc::split_string(rest, words, " \t");
        if (words.empty()) {
            throw "data_creator:: No traits found after \"_TraitNumber\" in data file! data_creator::read_trait_type";
        }
        for (std::size_t i = 1; i < words.size(); ++i) {
            std::vector<std::string> tokens;
            if (StrFunc::split_string(words[i], tokens, " ,\t;\n+") > 0) return true;
        }
    }
    return false;
}

// Back to the start of the text for the next probe.
InputText::InputFile& rewound(InputText::InputFile& in) {
    in.clear();
    in.seekg(0, std::ios::beg);
    return in;
}

}  // namespace

long data_creator::ReadOrganismType(const std::string& path) {
    InputText::InputFile in(path, "data file");
    open_data(in);
    return organism_in(in);
}

long data_creator::read_cross_type(const std::string& path) {
    InputText::InputFile in(path, "data file");
    open_data(in);
    return cross_in(in);
}

std::string data_creator::read_popu_type(long form, const std::string& path) {
    switch (form) {
        case 0: return read_popu_type_VNK(path);
        case 1: return read_popu_type_Cart(path);
        case 2: return read_popu_type_Maker(path);
        default: throw "Invalid format of data file!";
    }
}

std::string data_creator::read_popu_type_VNK(const std::string& path) {
    InputText::InputFile in(path, "data file");
    open_data(in);
    return popu_VNK_in(in);
}

std::string data_creator::read_popu_type_Cart(const std::string& path) {
    InputText::InputFile in(path, "data file");
    open_data(in);
    std::string word;
    if (!scan_to(in, "-CROSS") || !(in >> word)) {
        throw "Can not find the key word \"-cross\" in the data file \"" + path + "\"!";
    }
    return cart_cross_word(upper(word), path);
}

std::string data_creator::read_popu_type_Maker(const std::string& path) {
    InputText::InputFile in(path, "data file");
    open_data(in);
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> w = InputText::words(line);
        if (w.size() >= 2 && upper(w[0]) == "DATA" && upper(w[1]) == "TYPE") return maker_cross_word(w, path);
    }
    throw "Can not find the key word \"data type\" in the data file \"" + path + "\"!";
}

bool data_creator::read_trait_type(const std::string& path) {
    InputText::InputFile in(path, "data file");
    open_data(in);
    return trait_type_in(in);
}

data* data_creator::malloc_data(long form, const std::string& map, const std::string& geno, const std::string& path,
                                bool rows_repeat, bool line_means) {
    long organism = 0, founders = 0;
    std::string word;
    bool grouped = false, founder_coded = false;
    // The population's reader takes over the text loaded here.
    std::optional<InputText::LoadedOnce> loaded;
    {
        InputText::InputFile in(path, "data file");
        open_data(in);
        organism = organism_in(in);
        founders = cross_in(rewound(in));
        word = form == 0 ? popu_VNK_in(rewound(in)) : read_popu_type(form, path);
        grouped = trait_type_in(rewound(in));
        founder_coded = founders != 0 && form == 0 && founder_coded_in(rewound(in));
        loaded.emplace(in);
    }

    if (organism == 0 && !among(word, {"F2", "FB4", "B1", "BC1"})) throw no_method(path);
    if (founders != 0 && !among(word, {"DH", "RI", "RIL", "RIX", "IF2", "IF2RI", "PF2RI"})) throw no_method(path);
    word = upper(word);

    std::unique_ptr<data> object;
    if (g_QTLMapping == 0) {
        object.reset(interval_object(form, word, organism, founders, founder_coded, path));
    } else if (g_QTLMapping == 1) {
        object.reset(snp_object(form, word, path));
    } else {
        throw "Invalid algorithm type! You must choose between 0(VNM) or 1(VNS).";
    }
    object->_rows_repeat = rows_repeat;
    object->_rows_averaged = rows_repeat && line_means;
    object->init(map, geno, path);
    if (!grouped) return object.release();
    // The joint analysis of trait groups reads two-parent coefficients.
    if (dynamic_cast<data_MT*>(object.get())) {
        throw "Trait groups can not be analysed jointly in a multi-way cross in data file \"" + path + "\"!";
    }
    // The wrapper takes the object over only once it is built; until then
    // object still frees it.
    data* wrapper = word == "RIX" ? static_cast<data*>(new data_MV_RIX(object.get(), map, path))
                                  : static_cast<data*>(new data_MV(object.get(), map, path));
    object.release();
    return wrapper;
}

data* data_creator::malloc_data(long form, const std::string& map, const std::string& geno,
                                const std::vector<std::string>& data_files) {
    if (form < 0 || form > 2) throw "Invalid format of data file!";
    // Each population is built and owned here until the joint object takes
    // them all over.
    std::vector<std::unique_ptr<data>> owned;
    for (const std::string& path : data_files) owned.emplace_back(malloc_data(form, map, geno, path));
    std::vector<data*> populations;
    for (const auto& p : owned) populations.push_back(p.get());
    data* joint = new MultiPopuData(form, map, populations);
    for (auto& p : owned) p.release();
    return joint;
}

data* data_creator::malloc_data(const std::string& map1, const std::string& map2, const std::string& data1,
                                const std::string& data2) {
    // The pair is mapped with the interval engines whatever the algorithm
    // setting, so both members are built as their interval objects.
    struct IntervalObjects {
        long kept = g_QTLMapping;
        IntervalObjects() { g_QTLMapping = 0; }
        ~IntervalObjects() { g_QTLMapping = kept; }
    } interval;
    std::unique_ptr<data> host(malloc_data(0, map1, "", data1, true));
    std::unique_ptr<data> pathogen(malloc_data(0, map2, "", data2, true));
    std::unique_ptr<data_HPI> pair(new data_HPI());
    // The pair owns both members from here on, also when the check throws.
    pair->init(host.release(), pathogen.release());
    return pair.release();
}
