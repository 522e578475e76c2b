// The epistasis engine with environments: the pair's test columns, where its
// final model reads every effect back, its rows and heritability texts
// against values worked out by hand, and the default run end to end on a
// doubled-haploid population in two environments with a planted pair whose
// AA effect differs between them.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "doubles/engine_fixture.h"
#include "doubles/env_popu.h"
#include "doubles/population_files.h"
#include "doubles/recorded_engine.h"
#include "engine/MCIM_creator.h"
#include "epistasis/pair_fixture.h"
#include "models/epistasis/MCIM_IE.h"
#include "selection/mk_slct_E.h"
#include "selection/mk_slct_IE.h"
#include "test_util.h"

using testdoubles::RecordedByPlace;
using testdoubles::RecordingModel;

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;
using LVec = std::vector<long>;
using Words = std::vector<std::string>;

using testutil::pad;

using RecordedIE = RecordedByPlace<MCIM_IE>;

class EpiEnv : public testutil::DefaultSettings {
protected:
    void add_pair(RecordedIE& e, long i, double pi, long j, double pj) {
        epitest::push_pair(e, i, pi, j, pj, {pi, pi + 2, pj, pj + 3});
    }
    void no_loci(RecordedIE& e) {
        e._QTL_itvl = {{}};
        e._QTL_pos = {{}};
        e._QTL_range = {{{}, {}}};
        epitest::no_pairs(e);
    }
};

}  // namespace

// The E columns are the AA column restricted to each environment: they add
// up to it, and a matrix handed in with other columns is replaced.
TEST_F(EpiEnv, TestColumnsSplitTheAAColumnByEnvironment) {
    EnvPopu p = dh_two_env();
    p.classes = {"E2", "E1"};  // numbering other than the order of appearance
    MCIM_IE e(&p, nullptr);
    e.init(0);
    Vec xi, xj, di, dj;
    e.xA(xi, 0, 1, 3.0);
    e.xA(xj, 0, 4, 7.0);
    Mat M(5, Vec(3, 9.0));
    e.constr_epi_mat(0, xi, di, xj, dj, M);
    Vec aa(xi.size());
    for (std::size_t u = 0; u < xi.size(); ++u) aa[u] = xi[u] * xj[u];
    epitest::expect_split_by_env(M, aa, p.env);
}

// One cofactor, two QTL, one pair. Fixed columns: mean 0, A of QTL 1 and 2
// (1, 2), AA 3, cofactor 4; random groups: environments 0, AE of QTL 1 and 2
// (1, 2), AAE 3, so counted back from the residual AAE is at P - k = 1, AE
// at P + Q - i = 3, 2 and the environments at P + Q + 1 = 4. The recording
// model answers fixed column k with 100 + k and level l of group g with
// 10 g + l. The second QTL has nothing significant; the pair only its AAE in
// environment 2.
TEST_F(EpiEnv, FullModelPushOrderReadBackRowsAndHeritabilities) {
    EnvPopu p = dh_two_env();
    p.cof = {{0.1, 0.4, 0.2, 0.7, 0.3, 0.5, 0.9, 0.6}};
    RecordedIE e(&p);
    e.init(0);
    no_loci(e);
    e._QTL_itvl = {{4, 1}};  // out of map order
    e._QTL_pos = {{5.0, 2.0}};
    e._QTL_range = {{{3.0, 0.5}, {8.0, 3.5}}};
    add_pair(e, 2, 3.0, 4, 1.0);
    e.fixed_p = {0.0, 0.01, 0.5, 0.5, 0.3};
    e.random_p = {{}, {0.5, 0.5}, {0.5, 0.5}, {0.5, 0.01}};
    e.full_mdl(4);

    EXPECT_EQ(e.seen.gibbs_n, 20000);
    ASSERT_EQ(e.seen.columns.size(), 5u);
    ASSERT_EQ(e.seen.groups.size(), 4u);
    EXPECT_EQ(e.seen.groups[0], e._X_env[0]);
    Vec a1, a4, aa, xj;
    e.xA(a1, 0, 1, 2.0);
    e.xA(a4, 0, 4, 5.0);
    e.xA(aa, 0, 2, 3.0);
    e.xA(xj, 0, 4, 1.0);
    for (std::size_t u = 0; u < aa.size(); ++u) aa[u] *= xj[u];
    const Vec cols[] = {a1, a4, aa};
    for (std::size_t c = 0; c < 3; ++c) {
        Mat U;
        MatFunc::inter_coeff(cols[c], e._X_env[0], U);
        MatFunc::centre_within_env(U, e._X_env[0]);
        EXPECT_EQ(e.seen.columns[1 + c], cols[c]) << c;
        EXPECT_EQ(e.seen.groups[1 + c], U) << c;
    }
    EXPECT_EQ(e.seen.columns[4], p.cof[0]);

    EXPECT_EQ(e._env_eff[0], (Vec{0.0, 1.0}));
    EXPECT_EQ(e._a[0], (Vec{101.0, 102.0}));
    EXPECT_EQ(e._aa[0], Vec{103.0});
    EXPECT_EQ(e._cof_eff[0], Vec{104.0});
    EXPECT_EQ(e._ae[0], (Mat{{10.0, 11.0}, {20.0, 21.0}}));
    EXPECT_EQ(e._aae[0], (Mat{{30.0, 31.0}}));
    EXPECT_EQ(e._aae_p[0], (Mat{{0.5, 0.01}}));

    // Rows: the second QTL is dropped; the pair is reported with "---" for
    // AA and AAE1.
    EXPECT_EQ(e._QTL_shown[0], (LVec{1, 0}));
    EXPECT_EQ(e._epi_shown[0], LVec{1});
    ASSERT_EQ(e._epi_rows[0].size(), 2u);
    const std::string dash3 = pad("---", 12) + pad("---", 12) + pad("---", 12);
    EXPECT_EQ(e._epi_rows[0][1], pad("1-2", 10) + pad("c1m2-c1m3", 13) + pad("13.0", 12) + pad("3.0-5.0", 15) +
                                     pad("2-1", 10) + pad("c2m1-c2m2", 13) + pad("1.0", 12) + pad("1.0-4.0", 15) +
                                     dash3 + dash3 + pad("31.0000", 12) + pad("0.2000", 12) + pad("1.000e-02", 12));
    EXPECT_EQ(e._epi_rows_copy[0][0], e._epi_rows[0]);

    // DH: the additive coefficient's variance at sample ratio r is r, so with
    // r = 0.5 in both environments: V(P) = 101^2 + (31 x 0.5)^2 + V(e), V(e)
    // the last of the five components (1 .. 5) of the recording model.
    ASSERT_EQ(e.var_comp.size(), 5u);
    const double aae2 = 31.0 * 31.0 * 0.25, VP = 101.0 * 101.0 + aae2 + 5.0;
    EXPECT_DOUBLE_EQ(e._VP[0], VP);
    EXPECT_DOUBLE_EQ(e._aae_h2[0][0][2], aae2 / VP);
    EXPECT_DOUBLE_EQ(e._aae_h2[0][0][1], 0.0);
    EXPECT_DOUBLE_EQ(e._aae_h2[0][0][0], aae2 / VP);
    EXPECT_DOUBLE_EQ(e._h2_IE[0], aae2 / VP);
    EXPECT_DOUBLE_EQ(e._h2_I[0], 0.0);
    EXPECT_EQ(e._epi_RC_txt[0], "_2D_heritability\n" + pad("QTL_i", 10) + pad("QTL_j", 10) + pad("h^2(aa)", 15) +
                                    pad("h^2(aae)", 15) + pad("h^2(aae1)", 15) + pad("h^2(aae2)", 15) + "\n" +
                                    pad("1-2", 10) + pad("2-1", 10) + pad("---", 15) + pad("0.0230", 15) +
                                    pad("---", 15) + pad("0.0230", 15) + "\n");
    EXPECT_NE(e._QTL_RC_txt[0].find("h^2(ae2)"), std::string::npos) << e._QTL_RC_txt[0];
    const std::string& vc = e._var_comp_txt[0];
    EXPECT_NE(vc.find(pad("h^2(A)", 15) + pad("h^2(AE)", 15) + pad("h^2(I)", 15) + pad("h^2(IE)", 15) +
                      pad("V(e)/V(P)", 15) + "\n"),
              std::string::npos)
        << vc;
    EXPECT_NE(vc.find(pad("h^2(AE)", 15) + pad("h^2(IE)", 15) + pad("h^2(AE+AAE)", 15) + "\n"), std::string::npos)
        << vc;
}

// Without pairs (no 2D scan) the model holds A and AE only: no 2D heading,
// no 2D texts, and the environment group is read at Q + 1.
TEST_F(EpiEnv, FullModelWithoutPairs) {
    EnvPopu p = dh_two_env();
    RecordedIE e(&p);
    e.init(0);
    no_loci(e);
    e._QTL_itvl = {{1}};
    e._QTL_pos = {{2.0}};
    e._QTL_range = {{{0.5}, {3.5}}};
    e.fixed_p = {0.0, 0.01};
    e.full_mdl(4);
    ASSERT_EQ(e.seen.groups.size(), 2u);
    EXPECT_EQ(e._env_eff[0], (Vec{0.0, 1.0}));
    EXPECT_EQ(e._ae[0], (Mat{{10.0, 11.0}}));
    EXPECT_EQ(e._epi_num[0], 0);
    EXPECT_TRUE(e._epi_rows[0].empty());
    EXPECT_EQ(e._epi_RC_txt[0], "");
}

// Precision 6: the effect labels take W = 14, "SE" and "P-Value" 12. The
// total AAE cell knows no floor and is shown when any environment is
// significant; otherwise it is "---" whatever its component.
TEST_F(EpiEnv, HeadingAndHeritabilityCellsByHand) {
    EnvPopu p = dh_two_env();
    RecordedIE e(&p);
    e.init(0);
    e._epi_rows = {{}};
    e.O_EpiHeadLine(0, 13, 14);
    EXPECT_EQ(e._epi_rows[0][0], pad("QTL_i", 10) + pad("interval_i", 13) + pad("position_i", 12) +
                                     pad("range_i", 15) + pad("QTL_j", 10) + pad("interval_j", 13) +
                                     pad("position_j", 12) + pad("range_j", 15) + pad("AA", 14) + pad("SE", 12) +
                                     pad("P-Value", 12) + pad("AAE1", 14) + pad("SE", 12) + pad("P-Value", 12) +
                                     pad("AAE2", 14) + pad("SE", 12) + pad("P-Value", 12));

    e._QTL_num = {0};
    e._QTL_rows = {{}};
    e._QTL_shown = {{}};
    e._epi_num = {3};
    e._epi_rows = {{"head", "row", "row"}};
    e._epi_shown = {{1, 1, 0}};
    e._epi_itvl = {{{1, 2, 1}, {4, 4, 4}}};
    e._aa_p = {{0.01, 0.01, 0.5}};
    e._aa_h2 = {{0.0005, 0.3, 0.2}};
    e._aae_p = {{{0.5, 0.01}, {0.5, 0.5}, {0.01, 0.01}}};
    e._aae_h2 = {{{0.0004, 0.0, 0.0004}, {0.2, 0.1, 0.1}, {0.5, 0.25, 0.25}}};
    e.OutputRC(6, 15);
    EXPECT_EQ(e._epi_RC_txt[0], "_2D_heritability\n" + pad("QTL_i", 10) + pad("QTL_j", 10) + pad("h^2(aa)", 15) +
                                    pad("h^2(aae)", 15) + pad("h^2(aae1)", 15) + pad("h^2(aae2)", 15) + "\n" +
                                    pad("1-1", 10) + pad("2-1", 10) + pad("---", 15) + pad("0.000400", 15) +
                                    pad("---", 15) + pad("---", 15) + "\n" + pad("1-2", 10) + pad("2-1", 10) +
                                    pad("0.300000", 15) + pad("---", 15) + pad("---", 15) + pad("---", 15) + "\n");
}

namespace {

const std::string kFixture = "epistasis/dh_pair_env2";

}  // namespace

TEST_F(EpiEnv, FactoryBuildsTheEngineWithItsSelector) {
    auto d = enginefix::read_population(kFixture);
    for (bool scan : {true, false}) {
        g_2D_scan = scan;
        std::unique_ptr<MCIM> e(MCIM_creator::maclloc_MCIM(d.get()));
        ASSERT_TRUE(e);
        EXPECT_TRUE(typeid(*e) == typeid(MCIM_IE)) << typeid(*e).name();
        ASSERT_NE(e->_mk_slct, nullptr);
        if (scan)
            EXPECT_TRUE(typeid(*e->_mk_slct) == typeid(mk_slct_IE));
        else
            EXPECT_TRUE(typeid(*e->_mk_slct) == typeid(mk_slct_E));
    }
}

// DH, 200 lines in two environments; QTL on chromosome 2 at 42 cM (A 1), a
// pair at 35 cM of chromosome 1 and 52 cM of chromosome 3 with AA 1.6 in
// environment 1 and 0.4 in environment 2 (AA 1, AAE 0.6 and -0.6), as
// tests/data/epistasis/dh_pair_env2.qtl notes. The default run finds the pair
// within 10 cM and writes the same report with 1 and 8 threads; with
// "_Genotypes 200 0.1" it adds the individual block.
TEST(EpiEnvDefaultRun, FindsThePairAndItsInteraction) {
    const std::string base = testutil::data_path(kFixture);
    const std::string first = epitest::same_report_any_threads(base, "epi_env.pre", {"1", "8"});
    ASSERT_FALSE(first.empty());
    const std::vector<std::string> lines = testutil::lines_of(first);
    const long at = testutil::find_line(lines, "_2D_effect");
    ASSERT_GT(at, 0) << first;
    const Words head = testutil::words(lines[at + 1]);
    ASSERT_GE(head.size(), 6u);
    EXPECT_EQ(Words(head.end() - 6, head.end()), (Words{"AAE1", "SE", "P-Value", "AAE2", "SE", "P-Value"}));
    const Words row = testutil::words(lines[at + 2]);
    ASSERT_EQ(row.size(), 17u) << lines[at + 2];
    EXPECT_EQ(row[0].substr(0, 2), "1-");
    EXPECT_EQ(row[4].substr(0, 2), "3-");
    EXPECT_LE(std::abs(std::stod(row[2]) - 35.0), 10.0);
    EXPECT_LE(std::abs(std::stod(row[6]) - 52.0), 10.0);
    ASSERT_NE(row[8], "---");
    EXPECT_NEAR(std::stod(row[8]), 1.0, 3.0 * std::stod(row[9]));
    // The interaction has the planted signs where it is shown.
    if (row[11] != "---") {
        EXPECT_GT(std::stod(row[11]), 0.0);
    }
    if (row[14] != "---") {
        EXPECT_LT(std::stod(row[14]), 0.0);
    }

    const long h = testutil::find_line(lines, "_2D_heritability");
    ASSERT_GT(h, at);
    EXPECT_EQ(testutil::words(lines[h + 1]),
              (Words{"QTL_i", "QTL_j", "h^2(aa)", "h^2(aae)", "h^2(aae1)", "h^2(aae2)"}));
    const long vc = testutil::find_line(lines, "_variance_components");
    ASSERT_GE(vc, 0);
    EXPECT_EQ(testutil::words(lines[vc + 3]),
              (Words{"h^2(A)", "h^2(I)", "h^2(A+AA)", "h^2(AE)", "h^2(IE)", "h^2(AE+AAE)"}));

    const std::string txt = testdoubles::with_genotype_scale(base + ".txt", 200, "0.1", "epi_env_indi.txt");
    ASSERT_FALSE(txt.empty());
    const testutil::VarnexRun r =
        testutil::run_varnex({"--map", base + ".map", "--txt", txt, "--threads", "8"}, "epi_env_indi.pre");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::size_t h2 = r.report.find("_2D_heritability");
    ASSERT_NE(h2, std::string::npos);
    EXPECT_NE(r.report.find("_individual_genotype_value", h2), std::string::npos) << r.report;
}
