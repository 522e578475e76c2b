// Matching, summaries and report of the Monte-Carlo evaluator on hand-set
// tables; expected values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "simulation/SimuTest.h"
#include "simulation/cross_simu.h"
#include "test_util.h"

using testutil::pad;

TEST(SimuTestMatch, FirstTrueItemHitByIntervalOrDistance) {
    SimuTest q(1);
    q._par_QTL_chs = {1};
    q._par_QTL_pos = {50};
    SimuTest two(1);
    two._par_QTL_chs = {1, 1};
    two._par_QTL_pos = {40, 45};
    struct Case {
        const SimuTest* t;
        long chs;
        double pos, left, right;
        long with_bounds, without;
    };
    const std::vector<Case> qtl = {
        {&q, 1, 60.0, 55, 65, 0, 0},    // exactly 10 cM
        {&q, 1, 60.5, 55, 65, -1, -1},  // beyond 10 cM, outside the interval
        {&q, 1, 60.5, 49, 65, 0, -1},   // inside the interval
        {&q, 2, 50.0, 40, 60, -1, -1},  // other chromosome
        {&two, 1, 43.0, 42, 46, 0, 0},  // near both (45 inside): the first in table order wins
    };
    for (const Case& c : qtl) {
        SCOPED_TRACE(c.pos);
        EXPECT_EQ(c.t->DetectedQTL(c.chs, c.pos, c.left, c.right), c.with_bounds);
        EXPECT_EQ(c.t->DetectedQTL(c.chs, c.pos), c.without);
    }
    EXPECT_EQ(SimuTest(1).DetectedQTL(1, 50.0, 40, 60), -1);

    SimuTest p(1);
    p._par_epi_chs = {{1}, {3}};
    p._par_epi_pos = {{30}, {80}};
    // 18 and 19 cM away, outside both intervals: within 20 cM only with bounds.
    EXPECT_EQ(p.DetectedEpi(1, 48, 40, 55, 3, 99, 90, 105), 0);
    EXPECT_EQ(p.DetectedEpi(1, 48, 3, 99), -1);
    EXPECT_EQ(p.DetectedEpi(3, 99, 90, 105, 1, 48, 40, 55), -1);  // members swapped
    // One member inside, the other neither inside nor near.
    EXPECT_EQ(p.DetectedEpi(1, 30, 25, 35, 3, 120, 110, 130), -1);
    EXPECT_EQ(p.DetectedEpi(1, 70, 20, 75, 3, 140, 70, 150), 0);  // both inside
    EXPECT_EQ(p.DetectedEpi(1, 38, 3, 72), 0);

    SimuTest t(1);
    t._par_tri_chs = {{1}, {2}, {3}};
    t._par_tri_pos = {{10}, {20}, {30}};
    EXPECT_EQ(t.DetectedTri(1, 19, 2, 29, 3, 39), 0);
    EXPECT_EQ(t.DetectedTri(1, 21, 2, 20, 3, 30), -1);
    // With bounds triplets keep the 10 cM window.
    EXPECT_EQ(t.DetectedTri(1, 25, 0, 5, 2, 20, 0, 5, 3, 30, 0, 5), -1);
    EXPECT_EQ(t.DetectedTri(1, 25, 5, 26, 2, 40, 15, 45, 3, 50, 25, 55), 0);
}

namespace {

// A QTL evaluator with the 1D columns of an interval engine (A, D and an AE
// column that one environment leaves unread).
void one_D_columns(SimuTest& t) {
    t._col_A = 4;
    t._col_D = 7;
    t._col_AE = 10;
    t._env_num = 0;
    t._rst_QTL_SI.resize(2);
    auto k = t.kind(1);
    t.size_rst(k);
}

void detect(SimuTest& t, long r, long chs, double pos, double left, double right, double a, double d) {
    t._rst_QTL_chs[r].push_back(chs);
    t._rst_QTL_pos[r].push_back(pos);
    t._rst_QTL_SI[0][r].push_back(left);
    t._rst_QTL_SI[1][r].push_back(right);
    t._rst_A[r].push_back(a);
    t._rst_A_p[r].push_back(0.01);
    t._rst_D[r].push_back(d);
    t._rst_D_p[r].push_back(0.01);
    t._rst_AE[r].push_back({});
    t._rst_AE_p[r].push_back({});
}

}  // namespace

// A cell's count of printed estimates belongs to the cell, not to the place
// of its sums: the sums of one cell handed on to another (the storage of a
// table freed and taken again) start the other's count afresh, and the
// first keeps its note.
TEST(SimuTestSummary, TallyKnowsCellsByWhatTheyReport) {
    EstimateTally tally;
    const EstimateTally::Cell a1{"A", -1, 0, 0}, ae2{"AE", 1, 0, 0}, a1_trait2{"A", -1, 1, 0};
    double mean = 0.0, sd = 0.0;
    tally.add(a1, mean, sd, 1.0, 0.5);
    tally.add(a1, mean, sd, std::nan(""), 0.5);  // blanked
    tally.finish(a1, mean, sd);
    EXPECT_DOUBLE_EQ(mean, 1.0);
    EXPECT_DOUBLE_EQ(sd, 0.5);
    // The same two numbers now sum another cell: one printed estimate of one.
    mean = sd = 0.0;
    tally.add(ae2, mean, sd, 3.0, 2.0);
    tally.finish(ae2, mean, sd);
    EXPECT_DOUBLE_EQ(mean, 3.0);
    EXPECT_DOUBLE_EQ(sd, 1.0);
    EXPECT_EQ(tally.note(ae2), "");
    EXPECT_EQ(tally.note(a1), "[1]");
    // The same effect and item of another trait is another cell, never matched.
    mean = sd = 0.0;
    tally.finish(a1_trait2, mean, sd);
    EXPECT_TRUE(std::isnan(mean));
    EXPECT_EQ(tally.note(a1_trait2), "");
}

TEST(SimuTestSummary, PowerMeansAndRootMeanSquareDeviations) {
    g_QTLMapping = 0;
    SimuTest t(1);
    one_D_columns(t);
    t._par_QTL_chs = {1, 2};
    t._par_QTL_pos = {50, 30};
    t._par_A = {1.0, -0.8};
    t._par_D = {0.5, 0.0};
    // Two matches of QTL 1 in the one replicate, and one false QTL.
    detect(t, 0, 1, 48, 44, 56, 1.2, 0.4);
    detect(t, 0, 1, 52, 47, 55, 0.9, 0.7);
    detect(t, 0, 3, 10, 5, 15, 0.5, 0.1);
    t.CalcuQTLSummStat();
    EXPECT_EQ(t._par_QTL_num, 2);
    EXPECT_EQ(t._QTL_detected, 3);
    EXPECT_EQ(t._QTL_false, 1);
    EXPECT_DOUBLE_EQ(t._QTL_power[0], 2.0);  // over 100 percent
    EXPECT_DOUBLE_EQ(t._QTL_pos_mean[0], 50.0);
    EXPECT_DOUBLE_EQ(t._QTL_pos_sd[0], 2.0);  // sqrt((4 + 4) / 2)
    EXPECT_DOUBLE_EQ(t._QTL_SI_mean[0], 10.0);
    EXPECT_DOUBLE_EQ(t._QTL_A_mean[0], 1.05);
    EXPECT_NEAR(t._QTL_A_sd[0], std::sqrt((0.04 + 0.01) / 2), 1e-12);
    EXPECT_DOUBLE_EQ(t._QTL_D_mean[0], 0.55);
    EXPECT_NEAR(t._QTL_D_sd[0], std::sqrt((0.01 + 0.04) / 2), 1e-12);
    // The undetected QTL has power 0 and no estimate (not a number, printed
    // "---"); one environment forms no AE statistic.
    EXPECT_EQ(t._QTL_power[1], 0.0);
    for (double v : {t._QTL_pos_mean[1], t._QTL_pos_sd[1], t._QTL_A_mean[1], t._QTL_A_sd[1], t._QTL_SI_mean[1]})
        EXPECT_TRUE(std::isnan(v)) << v;
    EXPECT_EQ(t._QTL_AE_mean, (SimuTest::Mat{{}, {}}));

    // One matched pair: the mean is its estimate, the sd |estimate - true|.
    SimuTest p(2);
    p._par_epi_chs = {{1}, {2}};
    p._par_epi_pos = {{50}, {30}};
    p._par_AA = {0.6};
    p._epi_pos_mean.clear();
    p._rst_epi_chs.resize(2);
    p._rst_epi_pos.resize(2);
    p._rst_epi_SI.resize(4);
    p._col_AA = 8;
    auto k = p.kind(2);
    p.size_rst(k);
    const double cells[] = {47, 40, 55, 33, 25, 35};  // pos, left, right of i and j
    for (int m = 0; m < 2; ++m) {
        p._rst_epi_chs[m][1].push_back(m + 1);
        p._rst_epi_pos[m][1].push_back(cells[3 * m]);
        p._rst_epi_SI[2 * m][1].push_back(cells[3 * m + 1]);
        p._rst_epi_SI[2 * m + 1][1].push_back(cells[3 * m + 2]);
    }
    p._rst_AA[1].push_back(0.45);
    p._rst_AA_p[1].push_back(0.01);
    p.CalcuEpiSummStat();
    EXPECT_EQ(p._epi_detected, 1);
    EXPECT_EQ(p._epi_false, 0);
    EXPECT_DOUBLE_EQ(p._epi_power[0], 0.5);
    EXPECT_DOUBLE_EQ(p._epi_pos_mean[1][0], 33.0);
    EXPECT_DOUBLE_EQ(p._epi_pos_sd[0][0], 3.0);
    EXPECT_DOUBLE_EQ(p._epi_AA_mean[0], 0.45);
    EXPECT_NEAR(p._epi_AA_sd[0], 0.15, 1e-12);
}

TEST(SimuTestSummary, TrueEffectsLeaveOutZeroItemsButTheirPairsKeepLocations) {
    cross_simu s;
    s._env_num = 1;
    s._QTL_num = 3;
    s._QTL_name = {"Q1", "Q2", "Q3"};
    s._QTL_chr = {1, 2, 2};
    s._QTL_pos = {12.5, 40.0, 70.0};
    s._A = {1e-17, 1.0, 0.0};  // 1e-17 counts as zero
    s._D = {0.0, 0.2, 0.0};
    s._epi_num = 2;
    s._epi_name = {"E1", "E2"};
    s._epi_QTL_i = {"Q1", "Q3"};
    s._epi_QTL_j = {"Q2", "Q2"};
    s._AA = {0.6, 0.0};
    s._AD = {0.0, 0.0};
    s._DA = {0.0, 0.0};
    s._DD = {0.0, 0.0};
    s._V_AAE = {0.0, 0.3};  // a pair with a variance alone still enters
    s._V_ADE = s._V_DAE = s._V_DDE = {0.0, 0.0};
    s._AAE = {{0.0}, {0.1}};
    s._ADE = s._DAE = s._DDE = {{0.0}, {0.0}};
    SimuTest t(1);
    t.GetParInfo(&s);
    EXPECT_EQ(t._env_num, 0);
    EXPECT_EQ(t._par_QTL_chs, (SimuTest::LVec{2}));
    EXPECT_EQ(t._par_A, (SimuTest::Vec{1.0}));
    EXPECT_EQ(t._par_epi_chs, (SimuTest::LMat{{1, 2}, {2, 2}}));
    EXPECT_EQ(t._par_epi_pos, (SimuTest::Mat{{12.5, 70.0}, {40.0, 40.0}}));
    EXPECT_EQ(t._par_AA, (SimuTest::Vec{0.6, 0.0}));
    EXPECT_EQ(t._par_AAE, (SimuTest::Mat{{0.0}, {0.1}}));
    EXPECT_EQ(t._par_tri_chs, (SimuTest::LMat{{}, {}, {}}));
}

const std::string RULE =
    "Est.(SD): mean (root mean square deviation from the true value) of the printed estimates of the matched "
    "detections; a blanked estimate (\"---\") is left out, and [n] after a cell gives the number that entered "
    "when fewer than the matched ones (\"---\": none)\n\n";

TEST(SimuTestReport, GoldenReport) {
    g_QTLMapping = 0;
    SimuTest t(2);
    one_D_columns(t);
    t._col_D = -1;
    t._rst_D.clear();
    t._par_QTL_chs = {1, 2};
    t._par_QTL_pos = {100.0, 30.0};
    t._par_A = {1.0, -0.5};
    t._par_D = {0.0, 0.0};
    // Replicate 2 finds both QTL with their A blanked ("---"): no estimate,
    // so QTL 1's mean is that of one printed estimate of two matches, QTL
    // 2's of none.
    const double blank = std::nan("");
    t._rst_QTL_chs = {{1}, {1, 2}};
    t._rst_QTL_pos = {{98}, {100, 30}};
    t._rst_QTL_SI = {{{95}, {95, 25}}, {{104}, {104, 35}}};
    t._rst_A = {{0.9}, {blank, blank}};
    t._rst_A_p = {{0.01}, {0.01, 0.01}};
    t._rst_AE = {{{}}, {{}, {}}};
    t._rst_AE_p = {{{}}, {{}, {}}};
    // A pair table without a detection or a true pair.
    t._col_AA = 8;
    t._rst_epi_chs.resize(2);
    t._rst_epi_pos.resize(2);
    t._rst_epi_SI.resize(4);
    auto k = t.kind(2);
    t.size_rst(k);
    t.CalcuQTLSummStat();
    t.CalcuEpiSummStat();
    t.CalcuTriSummStat();
    std::ostringstream os;
    t.output(os);
    const std::string E = "Est.(SD)";
    const std::string expected =
        "Summry statistic of Monte Carlo simulation of QTL mapping with 2 times \n\n" + RULE +
        "\nTotal detected QTL number: 3\n"
        "False discovery QTL number: 0\n"
        "Averaged False discovery QTL number per simulation replication: 0.000000\n"
        "False discovery rate of QTL: 0.000000\n" +
        pad("QTL", 10) + pad("In.Chs.", 10) + pad("Pos.", 10) + pad(E, 20) + pad("SI", 10) + pad("A", 10) +
        pad(E, 20) + pad("Power", 10) + "\n" +
        // 100 cM fills its cell and runs into the estimate.
        pad("1", 10) + pad("1", 10) + "100.000000" + pad("99.00(1.41)", 20) + pad("9.000000", 10) +
        pad("1.000000", 10) + pad("0.90(0.10)[1]", 20) + pad("100.0", 10) + "\n" + pad("2", 10) + pad("2", 10) +
        pad("30.000000", 10) + pad("30.00(0.00)", 20) + pad("10.000000", 10) + pad("-0.500000", 10) +
        pad("---[0]", 20) + pad("50.0", 10) + "\n" +
        "\nTotal detected epistasis number: 0\n"
        "False discovery epistasis number: 0\n"
        "False discovery epistasis number per simulation replication: 0.000000\n"
        "False discovery rate of epistasis: nan\n" +
        pad("Epi", 10) + pad("In.Chs.i", 10) + pad("Pos.i", 10) + pad(E, 20) + pad("In.Chs.j", 10) +
        pad("Pos.j", 10) + pad(E, 20) + pad("AA", 10) + pad(E, 20) + pad("Power", 10) + "\n";
    EXPECT_EQ(os.str(), expected);
}

// A true QTL that no replicate detected has no estimate of its position,
// support interval or effects: every such cell reads "---" (the shared rule
// of the evaluators), not a mean of 0.
TEST(SimuTestReport, AQtlNeverDetectedHasNoEstimates) {
    g_QTLMapping = 0;
    SimuTest t(2);
    one_D_columns(t);
    t._par_QTL_chs = {1, 2};
    t._par_QTL_pos = {20.0, 30.0};
    t._par_A = {1.0, -0.5};
    t._par_D = {0.0, 0.2};
    detect(t, 0, 1, 22, 18, 26, 0.9, 0.1);
    t.CalcuQTLSummStat();
    std::ostringstream os;
    t.output(os);
    const std::vector<std::string> lines = testutil::lines_of(os.str());
    const long head = testutil::find_line(lines, "QTL       In.Chs.");
    ASSERT_GE(head, 0) << os.str();
    ASSERT_GT(lines.size(), static_cast<std::size_t>(head + 2));
    EXPECT_EQ(lines[head + 1].rfind(pad("1", 10) + pad("1", 10) + pad("20.000000", 10) + pad("22.00(2.00)", 20) +
                                        pad("8.000000", 10),
                                    0),
              0u)
        << lines[head + 1];
    EXPECT_EQ(lines[head + 2], pad("2", 10) + pad("2", 10) + pad("30.000000", 10) + pad("---", 20) + pad("---", 10) +
                                   pad("-0.500000", 10) + pad("---", 20) + pad("0.200000", 10) + pad("---", 20) +
                                   pad("0.0", 10));
}
