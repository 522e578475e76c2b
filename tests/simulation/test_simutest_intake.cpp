// Result intake of the Monte-Carlo evaluator from hand-filled engines: the
// interval engines' text rows and the SNP engines' records.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "doubles/fake_map.h"
#include "engine/MCIM.h"
#include "simulation/SimuTest.h"
#include "snp/MCIM_S.h"
#include "test_util.h"

namespace {

const char* const HEAD_1D =
    "QTL interval position range A SE P-Value D SE P-Value AE1 SE P-Value AE2 SE P-Value DE1 SE P-Value DE2 SE "
    "P-Value";

// A QTL row: location cells, then the A, D, AE1, AE2, DE1, DE2 groups.
std::string row_1D(const std::string& loc, const std::string& groups) { return loc + " " + groups; }

}  // namespace

TEST(SimuTestIntake, IntervalRowsOfTheFirstTraitWithTheirCellRules) {
    g_SL_effect = 0.05;
    MCIM engine;
    engine._QTL_rows = {
        {HEAD_1D,
         // A blanked, D significant: recorded with A not a number (no
         // estimate) and P 0.0.
         row_1D("3-12 MK3-MK4 45.5 40-52", "--- --- --- 0.3 0.1 0.01 0.5 0.1 0.001 0.6 0.1 0.001 --- --- --- --- --- ---"),
         // Every P-value 0.2: skipped, even beside significant AE cells (one environment reads none).
         row_1D("1-2 MK2-MK3 12.0 10-14", "0.9 0.1 0.2 0.1 0.1 0.2 0.5 0.1 0.001 0.5 0.1 0.001 --- --- --- --- --- ---"),
         row_1D("10-1 MK1-MK2 3.0 0-8", "1.25 0.1 1e-9 --- --- --- --- --- --- --- --- --- --- --- --- --- --- ---")},
        // A second trait is never read.
        {HEAD_1D, row_1D("2-2 MK2-MK3 9.0 5-12", "2.0 0.1 1e-9 --- --- --- --- --- --- --- --- --- --- --- --- --- --- ---")}};
    SimuTest t(2);
    t._env_num = 0;
    t.QTLInitQTLRstInfo(&engine);
    EXPECT_EQ(t._col_A, 4);
    EXPECT_EQ(t._col_D, 7);
    EXPECT_EQ(t._col_AE, 10);
    EXPECT_EQ(t._col_DE, 16);
    ASSERT_EQ(t._rst_QTL_chs.size(), 2u);
    t.QTLGetQTLResInfo(1, &engine);
    EXPECT_TRUE(t._rst_QTL_chs[0].empty());
    EXPECT_EQ(t._rst_QTL_chs[1], (SimuTest::LVec{3, 10}));
    EXPECT_EQ(t._rst_QTL_pos[1], (SimuTest::Vec{45.5, 3.0}));
    EXPECT_EQ(t._rst_QTL_SI[0][1], (SimuTest::Vec{40, 0}));
    EXPECT_EQ(t._rst_QTL_SI[1][1], (SimuTest::Vec{52, 8}));
    ASSERT_EQ(t._rst_A[1].size(), 2u);
    EXPECT_TRUE(std::isnan(t._rst_A[1][0]));
    EXPECT_EQ(t._rst_A[1][1], 1.25);
    EXPECT_EQ(t._rst_A_p[1], (SimuTest::Vec{0.0, 1e-9}));
    ASSERT_EQ(t._rst_D[1].size(), 2u);
    EXPECT_EQ(t._rst_D[1][0], 0.3);
    EXPECT_TRUE(std::isnan(t._rst_D[1][1]));
    // With one environment the AE entries are empty lists.
    ASSERT_EQ(t._rst_AE[1].size(), 2u);
    EXPECT_TRUE(t._rst_AE[1][0].empty());

    // Two environments: the second AE group is read and its P-value decides.
    SimuTest e(1);
    e._env_num = 2;
    engine._QTL_rows[0] = {HEAD_1D, row_1D("2-4 MK4-MK5 33.0 30-36",
                                           "0.1 0.1 0.3 0.0 0.1 0.6 0.2 0.1 0.4 0.7 0.1 0.02 0.0 0.1 0.9 0.0 0.1 0.9")};
    e.QTLInitQTLRstInfo(&engine);
    e.QTLGetQTLResInfo(0, &engine);
    ASSERT_EQ(e._rst_AE[0].size(), 1u);
    EXPECT_EQ(e._rst_AE[0][0], (SimuTest::Vec{0.2, 0.7}));
    EXPECT_EQ(e._rst_AE_p[0][0], (SimuTest::Vec{0.4, 0.02}));
}

TEST(SimuTestIntake, PairAndTripletRowsReadEveryMember) {
    g_SL_effect = 0.05;
    MCIM engine;
    engine._epi_rows = {{"QTL_i interval_i position_i range_i QTL_j interval_j position_j range_j AA SE P-Value",
                         "1-3 MK3-MK4 25.0 20-30 2-6 MK17-MK18 52.5 48-57 0.61 0.1 1e-4"}};
    engine._tri_rows = {{"QTL_i a b c QTL_j a b c QTL_k a b c AAA SE P-Value",
                         "1-1 x 1.0 0-2 2-2 x 12.0 10-14 3-3 x 23.0 20-26 0.4 0.1 0.01"}};
    SimuTest t(1);
    t.QTLInitEpiRstInfo(&engine);
    t.QTLInitTriRstInfo(&engine);
    EXPECT_EQ(t._col_AA, 8);
    EXPECT_EQ(t._col_AD, -1);
    EXPECT_EQ(t._col_AAA, 12);
    t.QTLGetEpiResInfo(0, &engine);
    t.QTLGetTriResInfo(0, &engine);
    EXPECT_EQ(t._rst_epi_chs[0][0], (SimuTest::LVec{1}));
    EXPECT_EQ(t._rst_epi_chs[1][0], (SimuTest::LVec{2}));
    EXPECT_EQ(t._rst_epi_pos[1][0], (SimuTest::Vec{52.5}));
    EXPECT_EQ(t._rst_epi_SI[2][0], (SimuTest::Vec{48}));
    EXPECT_EQ(t._rst_epi_SI[3][0], (SimuTest::Vec{57}));
    EXPECT_EQ(t._rst_AA[0], (SimuTest::Vec{0.61}));
    EXPECT_EQ(t._rst_tri_chs[2][0], (SimuTest::LVec{3}));
    EXPECT_EQ(t._rst_tri_SI[5][0], (SimuTest::Vec{26}));
    EXPECT_EQ(t._rst_AAA[0], (SimuTest::Vec{0.4}));
}

TEST(SimuTestIntake, TablesThatCannotBeReadStopNamingTableAndReplicate) {
    struct Case {
        const char* what;
        std::vector<std::string> rows_1D, rows_2D;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"1D head without A", {"QTL interval position range AA SE P-Value", "1-1 x 1 0-2 0.1 0.1 0.01"}, {},
         "The head line of the 1D effect table of replicate 3 has no column \"A\"!"},
        {"2D head without AA",
         {},
         {"QTL_i a b c QTL_j a b c AAA SE P-Value", "1-1 x 1 0-2 2-2 x 1 0-2 0.1 0.1 0.01"},
         "The head line of the 2D effect table of replicate 3 has no column \"AA\"!"},
        {"short 1D row", {"QTL interval position range A SE P-Value D SE P-Value", "1-1 x 1 0-2 0.1 0.1 0.01 0.2"}, {},
         "Row 1 of the 1D effect table of replicate 3 has 8 cells where its head line needs 10!"},
    };
    for (const Case& c : cases) {
        MCIM engine;
        if (!c.rows_1D.empty()) engine._QTL_rows = {c.rows_1D};
        if (!c.rows_2D.empty()) engine._epi_rows = {c.rows_2D};
        SimuTest t(4);
        t._replicate = 2;
        const std::string msg = testutil::thrown_message([&] {
            if (t._rst_QTL_chs.empty()) t.QTLInitQTLRstInfo(&engine);
            if (t._rst_epi_chs.empty()) t.QTLInitEpiRstInfo(&engine);
            if (!t._rst_QTL_chs.empty()) t.QTLGetQTLResInfo(2, &engine);
        });
        EXPECT_EQ(msg, c.message) << c.what;
    }
}

namespace {

// Chromosome 1: three SNPs at 0, 5 and 12 cM; chromosome 2: two at 0 and 7 cM.
struct SNPEngine {
    FakeMap map{{{0, 5, 7}, {0, 7}}};
    MCIM_S engine;
    SNPEngine() {
        map._ttl_mk_num = 5;
        engine._data = &map;
        engine._QTL_eff_text = {"_1D_effect ..."};
        engine._QTL_num = {2};
        engine._QTL_SNP = {{3, 2}};
        engine._eff_A = {{0.8, -0.1}};
        engine._p_A = {{0.001, 0.5}};
        engine._eff_D = {{}};
        engine._p_D = {{}};
        engine._epi_eff_text = {"_2D_effect ..."};
        engine._epi_num = {1};
        engine._epi_SNP = {{{1}, {4}}};
        engine._eff_AA = {{0.5}};
        engine._p_AA = {{0.01}};
        engine._eff_AD = {{}};
        engine._tri_eff_text = {""};  // no 3D section
    }
};

}  // namespace

TEST(SimuTestIntake, SNPRecordsGiveChromosomeAndMapPositionOfTheirSNP) {
    g_SL_effect = 0.05;
    SNPEngine s;
    SimuTest t(1);
    t.SNPInitQTLRstInfo(&s.engine);
    t.SNPInitEpiRstInfo(&s.engine);
    t.SNPInitTriRstInfo(&s.engine);
    EXPECT_EQ(t._col_A, -1);
    EXPECT_EQ(t._col_D, -1);  // no dominance records
    EXPECT_EQ(t._col_AE, -1);
    EXPECT_EQ(t._col_AA, 1);
    EXPECT_EQ(t._col_AD, -1);
    EXPECT_TRUE(t._rst_tri_chs.empty());
    t.SNPGetQTLResInfo(0, &s.engine);
    t.SNPGetEpiResInfo(0, &s.engine);
    // SNP 3 is the first SNP of chromosome 2; SNP 2 (P 0.5) is not recorded.
    EXPECT_EQ(t._rst_QTL_chs[0], (SimuTest::LVec{2}));
    EXPECT_EQ(t._rst_QTL_pos[0], (SimuTest::Vec{0.0}));
    EXPECT_EQ(t._rst_A[0], (SimuTest::Vec{0.8}));
    EXPECT_TRUE(t._rst_QTL_SI.empty());
    EXPECT_EQ(t._rst_epi_chs[0][0], (SimuTest::LVec{1}));
    EXPECT_EQ(t._rst_epi_pos[0][0], (SimuTest::Vec{5.0}));
    EXPECT_EQ(t._rst_epi_chs[1][0], (SimuTest::LVec{2}));
    EXPECT_EQ(t._rst_epi_pos[1][0], (SimuTest::Vec{7.0}));

    // An engine with dominance and two environments marks D, AE and DE and
    // records them; a record list shorter than its count is refused.
    SNPEngine d;
    d.engine._eff_D = {{0.3, 0.0}};
    d.engine._p_D = {{0.02, 0.9}};
    d.engine._eff_AE = {{{0.1, 0.2}, {0.0, 0.0}}};
    d.engine._p_AE = {{{0.04, 0.5}, {0.01, 0.9}}};
    d.engine._eff_DE = {{{0.0, 0.0}, {0.0, 0.0}}};
    d.engine._p_DE = {{{0.9, 0.9}, {0.9, 0.9}}};
    SimuTest e(1);
    e._env_num = 2;
    e.SNPInitQTLRstInfo(&d.engine);
    EXPECT_EQ(e._col_D, 1);
    EXPECT_EQ(e._col_AE, 1);
    EXPECT_EQ(e._col_DE, 1);
    e.SNPGetQTLResInfo(0, &d.engine);
    // The second QTL enters through its AE P-value in environment 1.
    EXPECT_EQ(e._rst_QTL_chs[0], (SimuTest::LVec{2, 1}));
    EXPECT_EQ(e._rst_QTL_pos[0], (SimuTest::Vec{0.0, 12.0}));
    // A record whose P-value is not below the effect level is printed as
    // "---": no estimate.
    ASSERT_EQ(e._rst_D[0].size(), 2u);
    EXPECT_EQ(e._rst_D[0][0], 0.3);
    EXPECT_TRUE(std::isnan(e._rst_D[0][1]));
    ASSERT_EQ(e._rst_AE[0][0].size(), 2u);
    EXPECT_EQ(e._rst_AE[0][0][0], 0.1);
    EXPECT_TRUE(std::isnan(e._rst_AE[0][0][1]));

    // The SNP reader's placeholder map (one chromosome, 10 cM steps) gives
    // way to the simulated map when the evaluator has it.
    SNPEngine one;
    FakeMap placeholder{{{0, 10, 10, 10, 10}}};
    placeholder._ttl_mk_num = 5;
    one.engine._data = &placeholder;
    SimuTest m(1);
    m._SNP_map = {{0, 5, 12}, {0, 7}};
    m.SNPInitQTLRstInfo(&one.engine);
    m.SNPGetQTLResInfo(0, &one.engine);
    EXPECT_EQ(m._rst_QTL_chs[0], (SimuTest::LVec{2}));
    EXPECT_EQ(m._rst_QTL_pos[0], (SimuTest::Vec{0.0}));

    d.engine._p_A = {{0.001}};
    EXPECT_EQ(testutil::thrown_message([&] { e.SNPGetQTLResInfo(0, &d.engine); }),
              "The SNP records of the 1D effect table of replicate 1 are shorter than their count!");
}
