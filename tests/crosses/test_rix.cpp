// Recombinant inbred intercrosses: strain names and combined codes, the QTL
// coefficients of a cross worked by hand from the intercross matrix, and the
// father-stratified permutation orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <typeinfo>

#include "crosses/RixStrains.h"
#include "crosses/data_RIX.h"
#include "common/GenetFunc.h"
#include "doubles/population_files.h"
#include "test_util.h"

using testutil::DefaultSettings;

namespace {

// Two markers 20 cM apart (Haldane).
const char* const kMap =
    "_MapFunction H\n_Chromosomes 1\n_MarkerNumbers 2\n*MapBegin*\nMk Chr1\n1 0\n2 20\n*MapEnd*\n";

// Strains SA (A A), SB (B B), SH (H H), SM (. A); crosses in the trait block.
std::string rix_file(const std::string& codes, const std::string& traits, int observations,
                     const std::string& extra = "") {
    return "_Population RIX\n_Genotypes 4\n_Observations " + std::to_string(observations) +
           "\n_TotalMarker 2\n_TraitNumber 1\n_MarkerCode " + codes +
           "\n_Environments no\n_Replications no\n" + extra +
           "*MarkerBegin*\n#ind m1 m2;\nSA A A;\nSB B B;\nSH H H;\nSM . A;\n*MarkerEnd*\n"
           "*TraitBegin*\n" + traits + "*TraitEnd*\n";
}

std::unique_ptr<data> read_rix(const std::string& data_text) {
    const std::string map = testutil::scratch_file("rix.map", kMap);
    const std::string dat = testutil::scratch_file("rix.txt", data_text);
    return testdoubles::load_population(map, dat);
}

}  // namespace

TEST(RixStrains, NamesSplitAtTheThreeSeparatorsOnly) {
    std::string a, b;
    for (const char* name : {"AxB", "AXB", "A-B", "A--B"}) {
        RixStrains::split(name, a, b);
        EXPECT_EQ(a, "A") << name;
        EXPECT_EQ(b, "B") << name;
    }
    RixStrains::split("A x B", a, b);  // blanks stay inside the pieces
    EXPECT_EQ(a, "A ");
    EXPECT_EQ(b, " B");
    EXPECT_THROW_MSG(RixStrains::split("A.B", a, b), "A.B is an invalid name of RIX strain!");
    EXPECT_THROW_MSG(RixStrains::split("S1xS2xS3", a, b), "S1xS2xS3 is an invalid name of RIX strain!");
}

TEST(RixStrains, CodesOfTheCross) {
    // Declared F1 code C: P1 with P2 still gives H, and only H is the F1 of
    // the strains from then on.
    std::vector<char> codon = {'A', 'B', 'C'};
    RixStrains::set_cross_codes(codon);
    EXPECT_EQ(codon, (std::vector<char>{'A', 'B', 'H', '4', '5'}));
    struct Case {
        char a, b, out;
    };
    const Case cases[] = {{'A', 'A', 'A'}, {'B', 'B', 'B'}, {'H', 'H', 'H'}, {'A', 'B', 'H'}, {'B', 'A', 'H'},
                          {'A', 'H', '4'}, {'H', 'A', '4'}, {'B', 'H', '5'}, {'H', 'B', '5'}, {'.', '.', '.'},
                          {'.', 'A', '.'}, {'H', '.', '.'}, {'C', 'A', '.'}};
    for (const Case& c : cases) EXPECT_EQ(RixStrains::cross_code(c.a, c.b, codon), c.out) << c.a << c.b;
}

class RixData : public DefaultSettings {};

TEST_F(RixData, ReadingCombinesTheStrainsOfEveryObservation) {
    const auto d = read_rix(rix_file("P1=A P2=B F1=H",
                                     "ind y;\nSAxSB 1;\nSA-SH 2;\nSBXSH 3;\nSAxSA 4;\nSMxSB 5;\nSHxSB .;\n", 6));
    ASSERT_EQ(typeid(*d), typeid(data_RIX));
    const auto& rix = static_cast<const data_RIX&>(*d);
    EXPECT_EQ(rix.popu_type(), 9);
    EXPECT_EQ(rix._cross_path, (std::vector<long>{-5}));
    EXPECT_EQ(rix._mk_codon, (std::vector<char>{'A', 'B', 'H', '4', '5'}));  // three declared, five in the end
    EXPECT_EQ(rix._first_strain, (std::vector<std::string>{"SA", "SA", "SB", "SA", "SM", "SH"}));
    EXPECT_EQ(rix._second_strain, (std::vector<std::string>{"SB", "SH", "SH", "SA", "SB", "SB"}));
    EXPECT_EQ(rix._strain_name, (std::vector<std::string>{"SA", "SB", "SH", "SM"}));
    EXPECT_EQ(rix._strain_num, 4);
    EXPECT_EQ(rix._geno_num, 6);
    EXPECT_EQ(rix._geno_name, rix._indi_data);
    const std::vector<std::string> rows = {"HH", "44", "55", "AA", ".H", "55"};
    for (std::size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(std::string(rix._geno[0][k].begin(), rix._geno[0][k].end()), rows[k]) << k;
    }
    // Each observation is its own genotype line.
    EXPECT_EQ(rix._geno_idx[0], (std::vector<long>{0, 1, 2, 3, 4}));
    EXPECT_EQ(rix._missed_obs[0], (std::vector<long>{5}));
}

TEST_F(RixData, RefusedNamesAndStrains) {
    EXPECT_THROW_MSG(read_rix(rix_file("P1=A P2=B F1=H", "ind y;\nSA.SB 1;\n", 1)),
                     "SA.SB is an invalid name of RIX strain!");
    EXPECT_THROW_MSG(read_rix(rix_file("P1=A P2=B F1=H", "ind y;\nSAxS9 1;\n", 1)),
                     "No pre-defined strain name S9!");
}

TEST_F(RixData, MissingCofactorDropsTheObservation) {
    const auto d = read_rix(rix_file("P1=A P2=B F1=H", "c ind y;\n1 SAxSB 1;\n. SAxSH 2;\n3 SBxSH 3;\n", 3,
                                     "_Cofactors yes 1\n"));
    EXPECT_EQ(d->missed_obs(0), (std::vector<long>{1}));
    std::vector<double> y;
    d->obs(0, y);
    ASSERT_EQ(y.size(), 2u);
    // The values less the trait's constant.
    EXPECT_DOUBLE_EQ(y[0] + d->trait_centre(0, 0), 1.0);
    EXPECT_DOUBLE_EQ(y[1] + d->trait_centre(0, 0), 3.0);
}

TEST_F(RixData, CoefficientsOfACrossWorkedByHand) {
    // QTL at 10 cM of the 20 cM interval: r = 0.5 (1 - e^-0.2) on each side,
    // each parent strain with R = 2r / (1 + 2r), F2-type matrix of R, prior
    // 1/4, 1/2, 1/4. H at both flanks (SA x SB) and A at both (SA x SA).
    const auto d = read_rix(rix_file("P1=A P2=B F1=H", "ind y;\nSAxSB 1;\nSAxSA 2;\n", 2));
    const double r = GenetFunc::r(10.0);
    std::vector<double> xa, xd, p;
    d->xA(xa, 0, 0, 0, r, r);
    d->xD(xd, 0, 0, 0, r, r);
    ASSERT_EQ(xa.size(), 2u);
    d->calcu_pk(p, 0, 0, 0, 1, r, r, '.');
    EXPECT_NEAR(p[0], 0.054845, 1e-6);
    EXPECT_NEAR(p[1], 0.890310, 1e-6);
    EXPECT_NEAR(p[2], 0.054845, 1e-6);
    EXPECT_NEAR(xa[0], 0.0, 1e-12);
    EXPECT_NEAR(xd[0], 0.390310, 1e-6);
    EXPECT_NEAR(xa[1], 0.936374, 1e-6);
    EXPECT_NEAR(xd[1], -0.438398, 1e-6);
}

TEST_F(RixData, PermutationsKeepAFathersOffspringTogether) {
    // Fathers B1 (offspring at 0 and 2) and B2 (at 1).
    std::vector<std::vector<long>> out, again;
    const std::vector<std::string> second = {"B1", "B2", "B1"};
    RixStrains::father_orders(second, {}, 3, out, 20);
    RixStrains::father_orders(second, {}, 3, again, 20);
    EXPECT_EQ(out, again);
    ASSERT_EQ(out.size(), 20u);
    std::set<std::vector<long>> distinct;
    for (const auto& list : out) {
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(std::set<long>(list.begin(), list.end()), (std::set<long>{0, 1, 2}));
        const long at0 = std::find(list.begin(), list.end(), 0) - list.begin();
        const long at2 = std::find(list.begin(), list.end(), 2) - list.begin();
        EXPECT_EQ(std::abs(at0 - at2), 1) << "B1's offspring apart";
        distinct.insert(list);
    }
    EXPECT_GT(distinct.size(), 1u);

    // Through the object: a dropped observation leaves the positions of the
    // kept ones; a trait without kept observations can not be permuted.
    const auto d = read_rix(rix_file("P1=A P2=B F1=H",
                                     "ind y;\nSAxSB 1;\nSAxSH .;\nSHxSB 3;\nSBxSH 4;\nSMxSH 5;\n", 5));
    out = testdoubles::expect_table_of_orders(*d, 0, 10);
    // Kept: 0 (SB), 2 (SB), 3 (SH), 4 (SH) -> positions 0..3, fathers SB {0,1}, SH {2,3}.
    RixStrains::father_orders({"SB", "SB", "SH", "SH"}, {}, 4, again, 10);
    EXPECT_EQ(out, again);
    for (const auto& list : out) {
        const long a = std::find(list.begin(), list.end(), 0) - list.begin();
        const long b = std::find(list.begin(), list.end(), 1) - list.begin();
        EXPECT_EQ(std::abs(a - b), 1);
    }
    const auto none = read_rix(rix_file("P1=A P2=B F1=H", "ind y;\nSAxSB .;\n", 1));
    EXPECT_THROW_MSG(none->GenertPermuSeq(0, out, 2),
                     "The size of vector to be shuffled should not be empty! MatFunc::ShuffleVec");
}

TEST(RixMapping, FindsThePlantedQtlOfATraitAndOfAGroup) {
    // 30 strains, 240 crosses, QTL at 40 cM of chromosome 2 with a = 1.0 and
    // d = 0.5 (tools/make-example.py, see tools/README.md).
    const std::string dir = testutil::data_path("crosses/");
    const testutil::VarnexRun run =
        testutil::run_varnex({"--map", dir + "rix_qtl.map", "--txt", dir + "rix_qtl.txt", "--only-1D", "1"}, "rix.pre");
    ASSERT_EQ(run.status, 0) << run.console;
    const std::vector<std::string> lines = testutil::lines_of(run.report);
    const long head = testutil::find_line(lines, "_1D_effect");
    ASSERT_GE(head, 0) << run.report;
    ASSERT_LT(head + 2, static_cast<long>(lines.size()));
    // QTL  interval  position  range  A  SE  P  D  SE  P; one QTL only.
    const std::vector<std::string> w = testutil::words(lines[head + 2]);
    ASSERT_EQ(w.size(), 10u) << lines[head + 2];
    // The planted 40 cM is 0.4 cM short of marker C2M5 (40.4 cM), where
    // intervals 4 and 5 meet: either may carry the peak.
    EXPECT_TRUE(w[0] == "2-4" || w[0] == "2-5") << w[0];
    EXPECT_NEAR(std::atof(w[2].c_str()), 40.0, 3.0);
    EXPECT_NEAR(std::atof(w[4].c_str()), 1.0, 0.2);
    EXPECT_NEAR(std::atof(w[7].c_str()), 0.5, 0.25);
    EXPECT_TRUE(testutil::words(lines[head + 3]).empty()) << lines[head + 3];

    // The traits of a group (the second with half the effects) map
    // through the group engine with dominance: 2:40 for both.
    const testutil::VarnexRun grouped = testutil::run_varnex(
        {"--map", dir + "rix_qtl.map", "--txt", dir + "rix_groups.txt", "--only-1D", "1"}, "groups.pre");
    ASSERT_EQ(grouped.status, 0) << grouped.console;
    const std::vector<std::string> g = testutil::lines_of(grouped.report);
    long from = 0;
    for (int trait = 0; trait < 2; ++trait) {
        SCOPED_TRACE(trait);
        const long at = testutil::find_line(g, "_1D_effect", from);
        ASSERT_GE(at, 0) << grouped.report;
        ASSERT_LT(at + 2, static_cast<long>(g.size()));
        const std::vector<std::string> row = testutil::words(g[at + 2]);
        ASSERT_EQ(row.size(), 10u) << g[at + 2];
        EXPECT_EQ(row[0].substr(0, 2), "2-");
        EXPECT_NEAR(std::atof(row[2].c_str()), 40.0, 10.0);
        from = at + 1;
    }
}
