// Two-trait Monte-Carlo evaluator: effect-line and record intake from
// hand-filled engines, true effects from a hand-filled simulator, exact
// matching and summaries against hand values, the report layout, the driver,
// and whole runs with planted and without QTL.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "doubles/fake_map.h"
#include "mv_fixture.h"
#include "simulation/SimuTest_MV.h"
#include "simulation/cross_simu_MV.h"
#include "snp/MCIM_S.h"
#include "test_util.h"

using testutil::thrown_message;
using LVec = SimuTest_MV::LVec;
using Vec = SimuTest_MV::Vec;

namespace {

// An evaluator of one trait over `times` replicates, sized as the loop sizes it.
void one_trait(SimuTest_MV& t, long env_num = 0) {
    t._trait_num = 1;
    t._env_num = env_num;
    t.Init();
}

}  // namespace

TEST(SimuTestMVIntake, EffectLinesReadByTheirHeadLabels) {
    // The same QTL line in three layouts: the grouped engines' SNP name before
    // A moves every group by one word; separators come in runs.
    struct Case {
        const char* what;
        std::string head, line, second;
        long col_A, col_D, col_AE;
    };
    const std::string groups = " 0.52 0.05 0.001 0.11 0.04 0.01 0.2 0.1 0.03 -0.2 0.1 0.04";
    const Case cases[] = {
        {"plain", "QTL A SE P-Value D SE P-Value AE1 SE P-Value AE2 SE P-Value", "3-120" + groups,
         "12-7" + groups, 1, 4, 7},
        {"SNP name", "QTL SNPID A SE P-Value D SE P-Value AE1 SE P-Value AE2 SE P-Value", "3-120 MK120" + groups,
         "12-7 MK7" + groups, 2, 5, 8},
        {"separator runs", "QTL\tA,SE;P-Value  D SE P-Value AE1 SE P-Value AE2 SE P-Value",
         "3-120,, 0.52;\t0.05 0.001,0.11 0.04 0.01 0.2 0.1 0.03 -0.2 0.1 0.04", "12-7" + groups, 1, 4, 7},
    };
    for (const Case& c : cases) {
        MCIM_S engine;
        engine._QTL_eff_rows_MV = {{{c.head, c.line, c.second}}};
        SimuTest_MV t(2);
        one_trait(t, 2);
        t.InitQTLRstInfo(&engine);
        EXPECT_EQ(t._col_A, c.col_A) << c.what;
        EXPECT_EQ(t._col_D, c.col_D) << c.what;
        EXPECT_EQ(t._col_AE, c.col_AE) << c.what;
        EXPECT_EQ(t._col_DE, -1) << c.what;
        t.GetQTLResInfo(1, &engine);
        EXPECT_TRUE(t._rst_QTL_chs[0][0].empty()) << c.what;
        EXPECT_EQ(t._rst_QTL_chs[0][1], (LVec{3, 12})) << c.what;
        EXPECT_EQ(t._rst_QTL_pos[0][1], (Vec{120, 7})) << c.what;
        EXPECT_EQ(t._rst_A[0][1], (Vec{0.52, 0.52})) << c.what;
        EXPECT_EQ(t._rst_D[0][1], (Vec{0.11, 0.11})) << c.what;
        EXPECT_EQ(t._rst_AE[0][1][0], (Vec{0.2, -0.2})) << c.what;
        EXPECT_TRUE(t._rst_DE[0].empty()) << c.what;
    }

    // Without "D" no dominance table; pairs: locations first, then a name
    // word each, AA and DD located; a second trait's lines are never read.
    MCIM_S e;
    e._QTL_eff_rows_MV = {{{"QTL SNPID A SE P-Value", "1-10 MK10 0.9 0.1 0.001"}}};
    e._epi_eff_rows_MV = {{{"QTL_i QTL_j SNP_i SNP_j AA SE P-Value DD SE P-Value",
                            "1-10 3-25 MK10 MK105 0.48 0.1 0.001 0.2 0.1 0.01"}}};
    SimuTest_MV t(1);
    one_trait(t);
    t.InitQTLRstInfo(&e);
    t.InitEpiRstInfo(&e);
    EXPECT_EQ(t._col_D, -1);
    EXPECT_TRUE(t._rst_D[0].empty());
    EXPECT_EQ(t._col_AA, 4);
    EXPECT_EQ(t._col_DD, 7);
    EXPECT_EQ(t._col_AD, -1);
    t.GetQTLResInfo(0, &e);
    t.GetEpiResInfo(0, &e);
    EXPECT_EQ(t._rst_A[0][0], (Vec{0.9}));
    EXPECT_EQ(t._rst_epi_chs[0][0][0], (LVec{1}));
    EXPECT_EQ(t._rst_epi_chs[0][1][0], (LVec{3}));
    EXPECT_EQ(t._rst_epi_pos[0][0][0], (Vec{10}));
    EXPECT_EQ(t._rst_epi_pos[0][1][0], (Vec{25}));
    EXPECT_EQ(t._rst_AA[0][0], (Vec{0.48}));
    EXPECT_EQ(t._rst_DD[0][0], (Vec{0.2}));

    EXPECT_EQ(SimuTest_MV::GetChsIn("X-3"), 0);
    EXPECT_EQ(SimuTest_MV::GetDst("12-7"), 7);

    // Lines the head line cannot be read into are refused.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"1-10 MK10 0.9 0.1", "Line 2 of the QTL effect lines of replicate 1 has 4 words where its head line needs 5!"},
        {"MK10 1 0.9 0.1 0.001",
         "Line 2 of the QTL effect lines of replicate 1 has no location \"chromosome-SNP\" where \"MK10\" stands!"}};
    for (const auto& b : bad) {
        e._QTL_eff_rows_MV = {{{"QTL SNPID A SE P-Value", b.first}}};
        EXPECT_EQ(thrown_message([&] { t.GetQTLResInfo(0, &e); }), b.second);
    }
}

TEST(SimuTestMVIntake, RecordsOfAOneTraitEngineWhenNoLinesAreKept) {
    g_SL_effect = 0.05;
    // Chromosome 1 with three SNPs, chromosome 2 with two.
    FakeMap map{{{0, 5, 7}, {0, 7}}};
    map._ttl_mk_num = 5;
    MCIM_S engine;
    engine._data = &map;
    engine._QTL_num = {2};
    engine._QTL_SNP = {{3, 2}};  // 0-based across the genome
    engine._eff_A = {{0.8, -0.1}};
    engine._p_A = {{0.001, 0.5}};
    engine._eff_D = {{0.3, 0.0}};
    engine._p_D = {{0.2, 0.9}};
    engine._epi_num = {1};
    engine._epi_SNP = {{{1}, {4}}};
    engine._eff_AA = {{0.5}};
    engine._p_AA = {{0.01}};
    engine._eff_AD = {{0.0}};
    engine._p_AD = {{0.9}};
    engine._eff_DA = {{0.1}};
    engine._p_DA = {{0.9}};
    engine._eff_DD = {{0.2}};
    engine._p_DD = {{0.9}};
    SimuTest_MV t(2);
    one_trait(t);
    t.InitQTLRstInfo(&engine);
    t.InitEpiRstInfo(&engine);
    EXPECT_EQ(t._col_A, 1);
    EXPECT_EQ(t._col_D, 1);
    EXPECT_EQ(t._col_AE, -1);
    EXPECT_EQ(t._col_AA, 1);
    EXPECT_EQ(t._col_DD, 1);
    t.GetQTLResInfo(1, &engine);
    t.GetEpiResInfo(1, &engine);
    // SNP 3 is SNP 1 of chromosome 2; SNP 2 (every P-value above the level)
    // is not recorded.
    EXPECT_EQ(t._rst_QTL_chs[0][1], (LVec{2}));
    EXPECT_EQ(t._rst_QTL_pos[0][1], (Vec{1}));
    EXPECT_EQ(t._rst_A[0][1], (Vec{0.8}));
    // D and DD printed as "---" (P 0.9): no estimate.
    ASSERT_EQ(t._rst_D[0][1].size(), 1u);
    EXPECT_TRUE(std::isnan(t._rst_D[0][1][0]));
    EXPECT_EQ(t._rst_epi_chs[0][0][1], (LVec{1}));
    EXPECT_EQ(t._rst_epi_pos[0][0][1], (Vec{2}));
    EXPECT_EQ(t._rst_epi_chs[0][1][1], (LVec{2}));
    EXPECT_EQ(t._rst_epi_pos[0][1][1], (Vec{2}));
    ASSERT_EQ(t._rst_DD[0][1].size(), 1u);
    EXPECT_TRUE(std::isnan(t._rst_DD[0][1][0]));

    // An engine that found nothing locates nothing: the next one is tried.
    MCIM_S none;
    none._data = &map;
    none._QTL_num = {0};
    none._epi_num = {0};
    SimuTest_MV u(1);
    one_trait(u);
    u.InitQTLRstInfo(&none);
    u.InitEpiRstInfo(&none);
    EXPECT_TRUE(u._rst_QTL_chs.empty());
    EXPECT_TRUE(u._rst_epi_chs.empty());
}

namespace {

// Trait 1 (index 0) holds a QTL and a pair that must never enter; trait 2
// has QTL (2, 5), (1, 9) with A 0 and D 0.3, a second QTL on (1, 9), one
// without any effect and a second on (2, 5), and three pairs, the last
// without effect.
void fill_truth(cross_simu_MV& s) {
    s._env_num = 1;
    s._trait_QTL_num = {1, 5};
    s._trait_QTL_name = {{"T1"}, {"Q1", "Q2", "Q3", "Q4", "Q5"}};
    s._trait_QTL_chr = {{1}, {2, 1, 1, 3, 2}};
    s._trait_QTL_pos = {{9}, {5, 9, 9, 4, 5}};
    s._trait_QTL_A = {{5.0}, {1.0, 0.0, 2.0, 0.0, 7.0}};
    s._trait_QTL_D = {{0.0}, {0.0, 0.3, 0.0, 0.0, 0.0}};
    s._trait_QTL_AE_var = {{}, {}};
    s._trait_QTL_DE_var = {{}, {}};
    s._trait_QTL_AE = {{}, {}};
    s._trait_QTL_DE = {{}, {}};
    s._trait_epi_QTL_i = {{"T1"}, {"Q1", "Q2", "Q1"}};
    s._trait_epi_QTL_j = {{"T1"}, {"Q2", "Q1", "Q4"}};
    s._trait_epi_AA = {{9.0}, {0.5, 0.0, 0.0}};
    s._trait_epi_AD = {{0.0}, {0.0, 0.2, 0.0}};
    s._trait_epi_DA = {{0.0}, {}};
    s._trait_epi_DD = {{0.0}, {}};
    for (auto* v : {&s._trait_epi_AAE_var, &s._trait_epi_ADE_var, &s._trait_epi_DAE_var, &s._trait_epi_DDE_var})
        *v = {{}, {}};
    for (auto* m : {&s._trait_epi_AAE, &s._trait_epi_ADE, &s._trait_epi_DAE, &s._trait_epi_DDE}) *m = {{}, {}};
}

}  // namespace

TEST(SimuTestMVTruth, SecondTraitSortedWithoutRepeatsOrEmptyEffects) {
    cross_simu_MV s;
    fill_truth(s);
    SimuTest_MV t(1);
    one_trait(t);
    t.GetParInfo(&s);
    EXPECT_EQ(t._par_QTL_chs[0], (LVec{1, 2}));
    EXPECT_EQ(t._par_QTL_pos[0], (LVec{9, 5}));
    EXPECT_EQ(t._par_A[0], (Vec{0.0, 1.0}));  // Q2 (A 0, D 0.3) enters and stays before Q3
    EXPECT_EQ(t._par_D[0], (Vec{0.3, 0.0}));
    EXPECT_TRUE(t._par_AE[0].empty());
    // Pairs keep their order; the one without effect is left out.
    EXPECT_EQ(t._par_epi_chs[0][0], (LVec{2, 1}));
    EXPECT_EQ(t._par_epi_pos[0][0], (LVec{5, 9}));
    EXPECT_EQ(t._par_epi_chs[0][1], (LVec{1, 2}));
    EXPECT_EQ(t._par_epi_pos[0][1], (LVec{9, 5}));
    EXPECT_EQ(t._par_AA[0], (Vec{0.5, 0.0}));
    EXPECT_EQ(t._par_AD[0], (Vec{0.0, 0.2}));
    EXPECT_TRUE(t._par_DA[0].empty());

    LVec chr{2, 1, 1};
    Vec pos{5, 9, 9};
    SimuTest_MV::sort_QTL_pos(chr, pos);
    EXPECT_EQ(chr, (LVec{1, 2}));
    EXPECT_EQ(pos, (Vec{9, 5}));

    // A pair naming a QTL the trait does not hold is refused.
    s._trait_epi_QTL_j[1][0] = "QX";
    SimuTest_MV u(1);
    one_trait(u);
    EXPECT_EQ(thrown_message([&] { u.GetEpiParInfo(&s); }),
              "The QTL \"QX\" of the epistasis 1 of trait 2 is not among the QTL of that trait!");
}

namespace {

// One true QTL at chromosome 2, SNP 40 (A 0.5, D 0.1) found in 3 of 10
// replicates, plus a detection at SNP 41 beside it; one true pair found once
// and once with its QTL in the other order.
void fill_detections(SimuTest_MV& t) {
    one_trait(t);
    t._par_QTL_chs = {{2}};
    t._par_QTL_pos = {{40}};
    t._par_A = {{0.5}};
    t._par_D = {{0.1}};
    t._par_epi_chs = {{{1}, {3}}};
    t._par_epi_pos = {{{10}, {25}}};
    t._par_AA = {{0.5}};
    t._col_A = 1;
    t._col_D = 4;
    t._col_AA = 2;
    t._rst_QTL_chs = {{{2}, {2}, {2, 2}, {}, {}, {}, {}, {}, {}, {}}};
    t._rst_QTL_pos = {{{40}, {40}, {40, 41}, {}, {}, {}, {}, {}, {}, {}}};
    t._rst_A = {{{0.4}, {0.5}, {0.6, 0.9}, {}, {}, {}, {}, {}, {}, {}}};
    t._rst_D = {{{0.1}, {0.2}, {0.3, 0.9}, {}, {}, {}, {}, {}, {}, {}}};
    const SimuTest_MV::LMat empty_chs(8);
    const SimuTest_MV::Mat empty(8);
    auto with = [](SimuTest_MV::LMat tail, LVec a, LVec b) {
        tail.insert(tail.begin(), {a, b});
        return tail;
    };
    auto withd = [](SimuTest_MV::Mat tail, Vec a, Vec b) {
        tail.insert(tail.begin(), {a, b});
        return tail;
    };
    t._rst_epi_chs = {{with(empty_chs, {1}, {3}), with(empty_chs, {3}, {1})}};
    t._rst_epi_pos = {{withd(empty, {10}, {25}), withd(empty, {25}, {10})}};
    t._rst_AA = {withd(empty, {0.6}, {0.7})};
}

}  // namespace

TEST(SimuTestMVSummary, ExactMatchingPowerMeansAndDeviations) {
    SimuTest_MV t(10);
    fill_detections(t);
    EXPECT_EQ(t.DetectedQTL(0, 2, 40.0), 0);
    EXPECT_EQ(t.DetectedQTL(0, 2, 41.0), -1);
    EXPECT_EQ(t.DetectedQTL(0, 1, 40.0), -1);
    EXPECT_EQ(t.DetectedEpi(0, 1, 10, 3, 25), 0);
    EXPECT_EQ(t.DetectedEpi(0, 3, 25, 1, 10), -1);
    t.CalcuQTLSummStat();
    t.CalcuEpiSummStat();
    EXPECT_EQ(t._par_QTL_num[0], 1);
    EXPECT_EQ(t._QTL_detected[0], 4);
    EXPECT_EQ(t._QTL_false[0], 1);
    EXPECT_DOUBLE_EQ(t._QTL_power[0][0], 0.3);
    EXPECT_NEAR(t._QTL_A_mean[0][0], 0.5, 1e-12);
    EXPECT_NEAR(t._QTL_A_sd[0][0], std::sqrt(0.02 / 3), 1e-12);
    // D estimates 0.1, 0.2, 0.3 against 0.1: deviations 0, 0.1, 0.2.
    EXPECT_NEAR(t._QTL_D_mean[0][0], 0.2, 1e-12);
    EXPECT_NEAR(t._QTL_D_sd[0][0], std::sqrt(0.05 / 3), 1e-12);
    EXPECT_EQ(t._epi_detected[0], 2);
    EXPECT_EQ(t._epi_false[0], 1);
    EXPECT_DOUBLE_EQ(t._epi_power[0][0], 0.1);
    EXPECT_NEAR(t._epi_AA_mean[0][0], 0.6, 1e-12);
    EXPECT_NEAR(t._epi_AA_sd[0][0], 0.1, 1e-12);

    // Without any replicate read, nothing is counted.
    SimuTest_MV n(10);
    one_trait(n);
    n._par_QTL_chs = {{2}};
    n.CalcuQTLSummStat();
    n.CalcuCorrSummStat();
    EXPECT_EQ(n._QTL_detected[0], 0);
    EXPECT_TRUE(n._QTL_power.empty());
}

namespace {

std::string pad(const std::string& s, int w = 10) { return s + std::string(static_cast<std::size_t>(w) - s.size(), ' '); }

}  // namespace

TEST(SimuTestMVReport, LayoutCountsAndCells) {
    SimuTest_MV t(10);
    fill_detections(t);
    t.CalcuQTLSummStat();
    t.CalcuEpiSummStat();
    std::ostringstream os;
    t.output(os);
    const std::string est = "Est.(SD)";
    const std::string expected =
        "\nSimuTrait 1\n\nSummry statistic of Monte Carlo simulation of QTL mapping with 10 times \n\n"
        "Est.(SD): mean (root mean square deviation from the true value) of the printed estimates of the matched "
        "detections; a blanked estimate (\"---\") is left out, and [n] after a cell gives the number that entered "
        "when fewer than the matched ones (\"---\": none)\n\n"
        "\nTotal detected QTL number: 4\nFalse discovery QTL number: 1\n"
        "Averaged False discovery QTL number per simulation replication: 0.100000\n"
        "False discovery rate of QTL: 0.250000\n" +
        pad("QTL") + pad("In.Chs.") + pad("Pos.") + pad("A") + pad(est, 20) + pad("D") + pad(est, 20) +
        pad("Power") + "\n" + pad("1") + pad("2") + pad("40") + pad("0.50") + pad("0.50(0.08)", 20) + pad("0.10") +
        pad("0.20(0.13)", 20) + pad("30.0") + "\n" +
        "\nTotal detected epistasis number: 2\nFalse discovery epistasis number: 1\n"
        "False discovery epistasis number per simulation replication: 0.100000\n"
        "False discovery rate of epistasis: 0.500000\n" +
        pad("Epi") + pad("In.Chs.i") + pad("Pos.i") + pad("In.Chs.j") + pad("Pos.j") + pad("AA") + pad(est, 20) +
        pad("Power") + "\n" + pad("1") + pad("1") + pad("10") + pad("3") + pad("25") + pad("0.50") +
        pad("0.60(0.10)", 20) + pad("10.0") + "\n\n\n";
    EXPECT_EQ(os.str(), expected);

    // A planted pair that no replicate detected has no estimate: "---", as
    // for a pair whose every matched estimate was blanked (both detections
    // are false ones now).
    SimuTest_MV u(10);
    fill_detections(u);
    u._par_epi_pos = {{{11}, {25}}};
    u.CalcuQTLSummStat();
    u.CalcuEpiSummStat();
    std::ostringstream unseen;
    u.output(unseen);
    EXPECT_NE(unseen.str().find("False discovery epistasis number: 2\n"), std::string::npos) << unseen.str();
    EXPECT_NE(unseen.str().find("\n" + pad("1") + pad("1") + pad("11") + pad("3") + pad("25") + pad("0.50") +
                                pad("---", 20) + pad("0.0") + "\n"),
              std::string::npos)
        << unseen.str();

    // Nothing detected: rate "0", a head line without rows, no pair section.
    SimuTest_MV n(5);
    one_trait(n);
    std::ostringstream none;
    n.output(none);
    EXPECT_NE(none.str().find("False discovery rate of QTL: 0\n" + pad("QTL") + pad("In.Chs.") + pad("Pos.") +
                              pad("A") + pad(est, 20) + pad("Power") + "\n"),
              std::string::npos)
        << none.str();
    EXPECT_EQ(none.str().find("epistasis"), std::string::npos);

    // No replicate ran: nothing at all.
    SimuTest_MV empty(0);
    std::ostringstream nothing;
    empty.output(nothing);
    EXPECT_EQ(nothing.str(), "");
}

TEST(SimuTestMVRun, DriverArgumentsAndPlantedOrNoQTL) {
    for (std::vector<std::string> words : {std::vector<std::string>{"simutest_mv", "a.par", "t.geno", "r.txt"},
                                           std::vector<std::string>{"simutest_mv", "a", "b", "c", "d", "5"}}) {
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(&w[0]);
        EXPECT_EQ(thrown_message([&] { RunSimuTest_MV(static_cast<int>(argv.size()), argv.data()); }),
                  "More command-line parameters required!");
    }

    // 200 F2 individuals bred on two chromosomes of 20 SNPs 10 cM apart and
    // read back; trait 2 carries QTL on SNP 5 of chromosome 1 (a 1, d 0.5)
    // and SNP 12 of chromosome 2 (a -0.8).
    const std::string dir = simutest::scratch_dir("mvtest_run");
    std::string par = simutest::replace(mvtest::par_text(dir), "_Progeny_Number 3", "_Progeny_Number 200");
    par = simutest::replace(par, "_Marker_Number 2 3", "_Marker_Number 20 20");
    par = simutest::replace(par, "_SNP_Sequence 2\n_A_Effect 2", "_SNP_Sequence 5\n_A_Effect 1");
    par = simutest::replace(par, "_In_Chromosome 2\n_SNP_Sequence 1\n_A_Effect -1",
                            "_In_Chromosome 2\n_SNP_Sequence 12\n_A_Effect -0.8");
    par = simutest::replace(par, "_Epistasis_Number 0 1", "_Epistasis_Number 0 0");
    std::string null = simutest::replace(par, "_VNS_Number 1 2", "_VNS_Number 1 0");
    // False QTL: each replicate's scan is held at the 5% genome-wide level, so
    // the number of false QTL over R replicates is about Binomial(R, 0.05).
    // The bounds fail by chance with probability below 2%: at most 1 of 4
    // planted replicates (P(X >= 2) = 0.014) and at most 4 of 20 null
    // replicates (P(X >= 5) = 0.003); a level of 25% instead would break the
    // null bound with probability 0.58. (Measured on this design: 8 false QTL
    // in 100 null replicates, 3 in these 20.)
    struct Case {
        std::string par;
        std::vector<std::string> rows;  // "chromosome SNP power" of the true QTL
        int replicates;
        long max_false;
    };
    const Case cases[] = {{par, {"1 5 100.0", "2 12 100.0"}, 4, 1}, {null, {}, 20, 4}};
    for (const Case& c : cases) {
        const std::string par_file = testutil::scratch_file("mvtest_run.par", c.par);
        const std::string R = std::to_string(c.replicates);
        const testutil::VarnexRun run =
            testutil::run_program("simutest_mv", {par_file, dir + "mv.geno", dir + "mc.txt", R});
        ASSERT_EQ(run.status, 0) << run.console;
        EXPECT_NE(run.console.find("The " + R + "th result reading complete!"), std::string::npos);
        const std::string report = testutil::read_file(dir + "mc.txt");
        std::vector<std::string> rows;
        bool table = false;
        for (const std::string& line : testutil::lines_of(report)) {
            const std::vector<std::string> w = testutil::words(line);
            if (!w.empty() && w[0] == "QTL") table = true;
            else if (table && w.size() > 3) rows.push_back(w[1] + " " + w[2] + " " + w.back());
            else table = false;
        }
        EXPECT_EQ(rows, c.rows) << report;
        const std::string label = "False discovery QTL number: ";
        const std::size_t at = report.find(label);
        ASSERT_NE(at, std::string::npos) << report;
        EXPECT_LE(std::stol(report.substr(at + label.size())), c.max_false) << report;
        // The same run again gives the same report.
        ASSERT_EQ(testutil::run_program("simutest_mv", {par_file, dir + "mv.geno", dir + "mc2.txt", R}).status, 0);
        EXPECT_EQ(testutil::read_file(dir + "mc2.txt"), report);
    }
}

TEST(SimuTestMVSummary, TwoEnvironmentsGivePerEnvironmentStatisticsAndColumns) {
    // Two matches of one QTL with AE (0.3, -0.1) and (0.1, -0.3) against true
    // (0.2, -0.2): means (0.2, -0.2), deviations 0.1 in each environment.
    SimuTest_MV t(2);
    one_trait(t, 2);
    t._par_QTL_chs = {{1}};
    t._par_QTL_pos = {{3}};
    t._par_A = {{1.0}};
    t._par_AE = {{{0.2, -0.2}}};
    t._col_A = 1;
    t._col_AE = 4;
    t._rst_QTL_chs = {{{1}, {1}}};
    t._rst_QTL_pos = {{{3}, {3}}};
    t._rst_A = {{{1.0}, {1.0}}};
    t._rst_AE = {{{{0.3, -0.1}}, {{0.1, -0.3}}}};
    t.CalcuQTLSummStat();
    ASSERT_EQ(t._QTL_AE_mean[0][0].size(), 2u);
    EXPECT_NEAR(t._QTL_AE_mean[0][0][0], 0.2, 1e-12);
    EXPECT_NEAR(t._QTL_AE_mean[0][0][1], -0.2, 1e-12);
    EXPECT_NEAR(t._QTL_AE_sd[0][0][0], 0.1, 1e-12);
    EXPECT_NEAR(t._QTL_AE_sd[0][0][1], 0.1, 1e-12);
    EXPECT_DOUBLE_EQ(t._QTL_power[0][0], 1.0);
    std::ostringstream os;
    t.output(os);
    const std::string est = pad("Est.(SD)", 20);
    EXPECT_NE(os.str().find(pad("A") + est + pad("AE1") + est + pad("AE2") + est + pad("Power") + "\n" + pad("1") +
                            pad("1") + pad("3") + pad("1.00") + pad("1.00(0.00)", 20) + pad("0.20") +
                            pad("0.20(0.10)", 20) + pad("-0.20") + pad("-0.20(0.10)", 20) + pad("100.0") + "\n"),
              std::string::npos)
        << os.str();
}

TEST(SimuTestMVRun, ReplicatesDrawTheirOwnResidualsAndInputsAreNeverTheResult) {
    // Run 0 is the simulator's own run; run 1 differs from it; each repeats.
    const std::string dir = simutest::scratch_dir("mvtest_seed");
    const std::string par = testutil::scratch_file("mvtest_seed.par", mvtest::par_text(dir));
    const std::string geno =
        testutil::scratch_file("mvtest_seed_in.geno", mvtest::table({"1", "1", "2"}, {"ABH", "BHA", "HAB"}));
    auto phenotypes = [&](long run) {
        cross_simu_MV s;
        s._run_number = run;
        s.implement(par, geno, false, true);
        return s._obs_val;
    };
    EXPECT_EQ(phenotypes(0), phenotypes(0));
    EXPECT_EQ(phenotypes(1), phenotypes(1));
    EXPECT_NE(phenotypes(0), phenotypes(1));

    struct Case {
        std::string result, message;
    };
    const Case cases[] = {
        {par, "The result file \"" + par + "\" is the parameter-setting file \"" + par + "\"!"},
        {geno, "The result file \"" + geno + "\" is the genotype table \"" + geno + "\"!"},
        {dir + "mv.pheno",
         "The result file \"" + dir + "mv.pheno\" is the phenotype file of the simulation \"" + dir + "mv.pheno\"!"},
    };
    for (const Case& c : cases) {
        const std::string before = testutil::read_file(c.result);
        SimuTest_MV t(2);
        EXPECT_EQ(thrown_message([&] { t.Run(par, geno, c.result); }), c.message);
        if (c.result != dir + "mv.pheno") {
            EXPECT_EQ(testutil::read_file(c.result), before);
        }
    }
}
