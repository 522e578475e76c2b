// Reading multi-parent populations: the founder table before the progeny, in
// both layouts, the warnings on uninformative markers and foreign codes, the
// refusals, the factory's classes, and the founders found again at a planted
// QTL of simulated lines.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <typeinfo>

#include "common/GenetFunc.h"
#include "common/GlobVarb.h"
#include "crosses/data_EightwayDH.h"
#include "crosses/data_EightwayRI.h"
#include "crosses/data_FourwayDH.h"
#include "crosses/data_FourwayRI.h"
#include "crosses/data_MT.h"
#include "crosses/data_SixteenwayDH.h"
#include "crosses/data_SixteenwayRI.h"
#include "doubles/population_files.h"
#include "test_util.h"

using testutil::DefaultSettings;

namespace {

const char* const kMap = "_Chromosomes 1\n_MarkerNumbers 3\n*MapBegin*\nMk Chr1\n1 0\n2 10\n3 10\n*MapEnd*\n";

std::string head(const std::string& population, const std::string& founders, int lines = 3,
                 const std::string& extra = "") {
    return "_Population " + population + "\n" + (founders.empty() ? "" : "_MultiwayCross " + founders + "\n") +
        "_Genotypes " + std::to_string(lines) + "\n_Observations " + std::to_string(lines) +
        "\n_TotalMarker 3\n_TraitNumber 1\n_MarkerCode P1=X P2=Y\n_Environments no\n_Replications no\n" + extra;
}

// Four founders P1..P4 and three lines. m1 tells founders apart; every founder has A at m2;
// at m3 founder P2 is missing and the line G1 has B, which no founder carries.
const char* const kIndividualMajor =
    "*MarkerBegin*\n#ind m1 m2 m3;\nP1 A A A;\nP2 B A .;\nP3 A A A;\nP4 B A A;\n"
    "G1 A A B;\nG2 B H h;\nG3 B A .;\n*MarkerEnd*\n";
const char* const kMarkerMajor =
    "*MarkerBegin*\n#MK P1 P2 P3 P4 G1 G2 G3;\nm1 A B A B A B B;\nm2 A A A A A H A;\nm3 A . A A B h .;\n"
    "*MarkerEnd*\n";
const char* const kTraits = "*TraitBegin*\nind y;\nG1 1.5;\nG2 2.5;\nG3 .;\n*TraitEnd*\n";

struct Read {
    std::unique_ptr<data> d;
    std::string console;
};

Read read(const std::string& text) {
    const std::string map = testutil::scratch_file("mp.map", kMap);
    const std::string txt = testutil::scratch_file("mp.txt", text);
    testing::internal::CaptureStdout();
    Read r;
    try {
        r.d = testdoubles::load_population(map, txt);
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    r.console = testing::internal::GetCapturedStdout();
    return r;
}

// The reader of a design class run on its own (the factory would choose by the file).
template <class T>
void read_as(const std::string& text) {
    T d(0, 0, {-1});
    d.init(testutil::scratch_file("mp1.map", kMap), "", testutil::scratch_file("mp1.txt", text));
}

std::string replace_first(std::string s, const std::string& from, const std::string& to) {
    const std::size_t at = s.find(from);
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

// A readable file of F founders and two lines.
std::string design_file(const std::string& word, int F, const std::string& extra = "") {
    std::string s = head(word, std::to_string(F), 2, extra) + "*MarkerBegin*\n#ind m1 m2 m3;\n";
    for (int k = 0; k < F; ++k) s += "F" + std::to_string(k) + " " + "AB"[k % 2] + " " + "AB"[k / 2 % 2] + " A;\n";
    return s + "G1 A B A;\nG2 B . A;\n*MarkerEnd*\n*TraitBegin*\nind y;\nG1 1;\nG2 2;\n*TraitEnd*\n";
}

}  // namespace

TEST_F(DefaultSettings, FounderTableInBothLayouts) {
    const Read ind = read(head("DH", "4") + kIndividualMajor + kTraits);
    const data_MP& d = dynamic_cast<const data_MP&>(*ind.d);
    EXPECT_EQ(typeid(d), typeid(data_FourwayDH));
    EXPECT_EQ(d.cross_category(), 4);
    EXPECT_EQ(d._qk, std::vector<double>(4, 0.25));
    EXPECT_EQ(d._mk_codon, (std::vector<char>{'A', 'B', 'H'}));  // the _MarkerCode line is not read
    EXPECT_EQ(d.founder_name, (std::vector<std::string>{"P1", "P2", "P3", "P4"}));
    EXPECT_EQ(d._geno_name, (std::vector<std::string>{"G1", "G2", "G3"}));
    using Rows = std::vector<std::vector<char>>;
    EXPECT_EQ(d.founder_geno[0], (Rows{{'A', 'A', 'A'}, {'B', 'A', '.'}, {'A', 'A', 'A'}, {'B', 'A', 'A'}}));
    // G1's B at m3 is carried by no founder and becomes missing; heterozygote codes stay.
    EXPECT_EQ(d._geno[0], (Rows{{'A', 'A', '.'}, {'B', 'H', 'h'}, {'B', 'A', '.'}}));
    EXPECT_EQ(d.trait_num(), 1);
    EXPECT_EQ(d.indi_data(0), (std::vector<std::string>{"G1", "G2"}));
    // m2 is not polymorphic; m3 ("." and A) is.
    EXPECT_EQ(ind.console,
              "Warning: \nMarker \"m2\" isn't polymorphic in parents!\n"
              "Invalid genotype type of marker \"m3\" from ind. G1 in data file!\n\n"
              "Set the maker(s) above as missing and do imputation using HMM.\n");

    const Read mk = read(head("DH", "4") + kMarkerMajor + kTraits);
    const data_MP& e = dynamic_cast<const data_MP&>(*mk.d);
    EXPECT_EQ(e.founder_name, d.founder_name);
    EXPECT_EQ(e.founder_geno, d.founder_geno);
    EXPECT_EQ(e._geno, d._geno);
    EXPECT_EQ(e._geno_name, d._geno_name);

    // Nothing to warn of: nothing printed.
    const std::string clean = head("RIL", "4") +
        "*MarkerBegin*\n#ind m1 m2 m3;\nP1 A A A;\nP2 B A B;\nP3 A B A;\nP4 B B B;\n"
        "G1 A A B;\nG2 B H h;\nG3 B A .;\n*MarkerEnd*\n" + kTraits;
    const Read quiet = read(clean);
    EXPECT_EQ(typeid(*quiet.d), typeid(data_FourwayRI));
    EXPECT_EQ(quiet.console, "");
}

TEST_F(DefaultSettings, MultiParentReaderRefusals) {
    const std::string ind_head = "*MarkerBegin*\n#ind m1 m2 m3;\nP1 A A A;\nP2 B A .;\nP3 A A A;\nP4 B A A;\n";
    struct Case {
        std::string text, message;
    };
    const std::vector<Case> cases = {
        // A founder count unlike the class's: the factory saw 8 among the population line's
        // words, which the reader skips.
        {"_Population DH _MultiwayCross 8\n_MultiwayCross 4\n" + head("DH", "").substr(15) + kIndividualMajor +
             kTraits,
         "The number 4 after the key word \"_MultiwayCross\" does not fit this population of 8 founders in "
         "data file!"},
        {head("DH", "4", 3, "_HeterosisQTL YES\n") + kIndividualMajor + kTraits,
         "\"_HeterosisQTL YES\" can not be analysed in a multi-parent population in data file \"" +
             testutil::scratch_path("mp.txt") + "\"!"},
        // Founder codes are A, B, H or missing; the warning lines so far come first.
        {head("DH", "4") + "*MarkerBegin*\n#ind m1 m2 m3;\nP1 A A A;\nP2 B A .;\nP3 A A A;\nP4 B A X;\n"
             "G1 A A B;\nG2 B H h;\nG3 B A .;\n*MarkerEnd*\n" + kTraits,
         "Marker \"m2\" isn't polymorphic in parents!\n"
         "Invalid founder genotype type of marker \"m3\" from ind. P4 in data file!"},
        // Founder and progeny lines are counted together.
        {head("DH", "4") + ind_head + "G1 A A B;\nG2 B H;\nG3 B A .;\n*MarkerEnd*\n" + kTraits,
         "1 marker data of the 6th ind. absent in data file!"},
        {head("DH", "4") + ind_head + "G1 A A B;\nG2 B H h;\n*MarkerEnd*\n" + kTraits,
         "1 line(s) of marker data absent in data file!"},
        {head("DH", "4") + ind_head + "G1 A A B;\nG2 B H h;\nG3 B A .;\nG4 A A A;\n*MarkerEnd*\n" + kTraits,
         "Too many marker genotype data lines specified in data file!"},
        {head("DH", "4") + "*MarkerBegin*\n#MK P1 P2 P3 P4 G1 G2;\n*MarkerEnd*\n" + kTraits,
         "1 indiviudal name(s) absent in data file!"},
        {head("DH", "4") + "*MarkerBegin*\n#MK P1 P2 P3 P4 G1 G2 G3;\nm1 A B A B A B;\n*MarkerEnd*\n" + kTraits,
         "1 marker data point(s) of marker \"M1\" absent in data file!"},
    };
    for (const Case& c : cases) EXPECT_THROW_MSG(read(c.text), c.message) << c.text;

    // Without the founder count, or without its value.
    EXPECT_THROW_MSG(read_as<data_FourwayDH>(head("DH", "") + kIndividualMajor + kTraits),
                     "Can not find the key word \"_MultiwayCross\" in data file!");
    EXPECT_THROW_MSG(read_as<data_FourwayDH>("_MultiwayCross\n" + head("DH", "") + kIndividualMajor + kTraits),
                     "No population name found after \"_MultiwayCross\" in data file!");
    EXPECT_THROW_MSG(read_as<data_FourwayDH>("_MultiwayCross 4x\n" + head("DH", "") + kIndividualMajor + kTraits),
                     "Invalid number after the key word \"_MultiwayCross\" in the data file!");
    // The common header checks still hold.
    EXPECT_THROW_MSG(read_as<data_FourwayDH>("_MultiwayCross 4\n_Population DH\n" + std::string(kIndividualMajor)),
                     "Can not find the key word \"_Genotypes\" in data file!");
}

TEST_F(DefaultSettings, FactoryMakesTheMultiParentClasses) {
    struct Case {
        std::string word, extra;
        int founders;
        const std::type_info& cls;
        long type;
    };
    const std::vector<Case> cases = {
        {"DH", "", 4, typeid(data_FourwayDH), 0},
        {"DH", "", 8, typeid(data_EightwayDH), 0},
        {"DH", "", 16, typeid(data_SixteenwayDH), 0},
        {"RI", "", 4, typeid(data_FourwayRI), 1},
        {"RIL", "", 8, typeid(data_EightwayRI), 1},
        {"RIL", "_Organism plant\n", 16, typeid(data_SixteenwayRI), 1},
    };
    for (const Case& c : cases) {
        const Read r = read(design_file(c.word, c.founders, c.extra));
        EXPECT_EQ(typeid(*r.d), c.cls) << c.word << " " << c.founders;
        EXPECT_EQ(r.d->popu_type(), c.type);
        EXPECT_EQ(r.d->cross_category(), c.founders);
        EXPECT_EQ(r.d->_qk, std::vector<double>(static_cast<std::size_t>(c.founders), 1.0 / c.founders));
        EXPECT_EQ(dynamic_cast<const data_MP&>(*r.d).founder_geno[0].size(), static_cast<std::size_t>(c.founders));
    }
    // Sib-mated lines of animals are the founder-coded design, which wants a code per founder.
    EXPECT_THROW_MSG(read(design_file("RIL", 4, "_Organism animal\n")),
                     "The \"_MarkerCode\" line of the data file \"" + testutil::scratch_path("mp.txt") +
                         "\": 2 marker code is absent!");
}

TEST_F(DefaultSettings, FounderCodedFileOfSixteenFounders) {
    // Codes a .. p for P1 .. P16; founder k carries its own code at m1 and
    // m3, and a or b at m2. Line G1 is founder 10 (j) at m1, G2 founder 16.
    std::string codes, rows;
    for (int f = 0; f < 16; ++f) {
        const char c = static_cast<char>('a' + f);
        codes += " P" + std::to_string(f + 1) + "=" + std::string(1, c);
        rows += "F" + std::to_string(f + 1) + " " + c + " " + "ab"[f % 2] + " " + c + ";\n";
    }
    const std::string text = "_Population DH\n_MultiwayCross 16\n_Genotypes 2\n_Observations 2\n_TotalMarker 3\n"
                             "_TraitNumber 1\n_MarkerCode" + codes + "\n_Environments no\n_Replications no\n"
                             "*MarkerBegin*\n#ind m1 m2 m3;\n" + rows + "G1 j b j;\nG2 p b .;\n*MarkerEnd*\n"
                             "*TraitBegin*\nind y;\nG1 1;\nG2 2;\n*TraitEnd*\n";
    const Read r = read(text);
    auto* mt = dynamic_cast<data_MT*>(r.d.get());
    ASSERT_NE(mt, nullptr) << typeid(*r.d).name();
    EXPECT_EQ(mt->_cross_category, 16);
    EXPECT_EQ(mt->geno_class(0, 0, 0), 9);
    EXPECT_EQ(mt->geno_class(0, 1, 0), 15);
    // One code short: the message names the file.
    const std::string short_one = replace_first(text, " P16=p", "");
    EXPECT_THROW_MSG(read(short_one), "The \"_MarkerCode\" line of the data file \"" +
                                          testutil::scratch_path("mp.txt") + "\": 1 marker code is absent!");
}

// Simulated lines (tools/make-founder-example.py, commands in tools/README.md)
// with the founder of every line at the QTL known: the likeliest founder
// there is the true one far more often than chance (1/8, 1/16).
TEST_F(DefaultSettings, LikeliestFounderAtAPlantedQtl) {
    struct Case {
        std::string prefix;
        double share;
    };
    const Case cases[] = {{"crosses/ri8_qtl", 0.85}, {"crosses/dh16_qtl", 0.7}};
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        auto d = testdoubles::load_fixture(c.prefix);
        testing::internal::GetCapturedStdout();
        const data_MP& mp = dynamic_cast<const data_MP&>(*d);
        // The note: the QTL line, then each line's founder there.
        std::ifstream note(testutil::data_path(c.prefix + ".qtl"));
        long chr = -1;
        double pos = 0;
        std::string left;
        std::map<std::string, std::string> truth;
        for (std::string line; std::getline(note, line);) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream in(line);
            if (chr < 0) {
                in >> chr >> pos >> left;
                --chr;
            } else {
                std::string name, f;
                in >> name >> f;
                truth[name] = f;
            }
        }
        const long mk = d->mk_itvl(chr, left) - 1;
        ASSERT_GE(mk, 0) << left;
        const double from_left = pos - d->M0_M_dst(chr, mk);
        const double rL = GenetFunc::r(from_left), rR = GenetFunc::r(d->M_dst(chr, mk + 1) - from_left);
        long hits = 0;
        const long n = d->_geno_num;
        std::vector<double> p;
        for (long g = 0; g < n; ++g) {
            mp.calcu_pk(p, g, chr, mk, mk + 1, rL, rR);
            long best = 0;
            for (long k = 1; k < d->cross_category(); ++k) best = p[k] > p[best] ? k : best;
            const std::string& t = truth[d->_geno_name[g]];
            hits += t == std::to_string(best) || t.rfind(std::to_string(best) + "/", 0) == 0 ||
                    (t.size() > 2 && t.substr(t.find('/') + 1) == std::to_string(best));
        }
        EXPECT_GE(static_cast<double>(hits) / n, c.share) << c.prefix << ": " << hits << " of " << n;
    }
}

TEST(MultiParentRun, MappingReportsFounderEffects) {
    const testutil::VarnexRun r =
        testutil::run_varnex({"--map", testutil::data_path("crosses/ri8_qtl.map"), "--txt",
                              testutil::data_path("crosses/ri8_qtl.txt"), "--only-1D", "1"},
                             "mp.pre");
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_NE(r.report.find("A8"), std::string::npos) << r.report;
}
