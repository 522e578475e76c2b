// Trait sets of F2-type populations in several environments: heterosis per
// environment and the hybrids of every environment worked out by hand, the
// terms and read-back places of every trait's final model with the
// headings, and planted effects (with their interactions) found in an F2 in
// two environments.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <typeinfo>
#include <vector>

#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "data/data.h"
#include "doubles/engine_fixture.h"
#include "doubles/recorded_engine.h"
#include "doubles/predict_engines.h"
#include "models/multitrait/MCIM_MV_DE.h"
#include "selection/mk_slct_MV_DE.h"
#include "group_run.h"
#include "test_util.h"

using testdoubles::RecordedByPlace;
using testdoubles::RecordingModel;

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;
using LVec = std::vector<long>;
using testutil::lines_of;
using testutil::words;

class GroupDomEnv : public testutil::DefaultSettings {};

struct SetPopu : FakePopu {
    explicit SetPopu(const std::string& traits) : FakePopu(traits) { env_classes = {"E1", "E2", "E3"}; }
};

// One set of traits in E environments with QTL at the given intervals
// (position 0): general effects a, d and interactions ae, de [j][q][e];
// kept flags per trait. Kept effects significant, the others not.
struct DomEnvProbe : MCIM_MV_DE {
    DomEnvProbe(data* d, long E, const LVec& itvl, const Mat& a, const Mat& dom, const std::vector<Mat>& ae,
                const std::vector<Mat>& de, const std::vector<LVec>& kept)
        : MCIM(d, nullptr) {
        _env_num = E;
        grouptest::one_dom_set(*this, itvl, a, dom, kept);
        _AE_eff = {ae};
        _DE_eff = {de};
        // The interactions of a kept QTL significant in every environment.
        std::vector<Mat> pe;
        for (const LVec& k : kept) {
            pe.emplace_back();
            for (long f : k) pe.back().push_back(Vec(static_cast<std::size_t>(E), f == 1 ? 0.001 : 0.5));
        }
        _AE_P = _DE_P = {pe};
        size_per_trait<Vec>({&_HMP_q, &_HBP_q, &_QTL_HMP_env_sum, &_QTL_HBP_env_sum, &_env_HMP, &_env_HBP});
        size_per_trait<Mat>({&_HMP_qe, &_HBP_qe});
        size_per_trait<double>({&_QTL_HMP_sum, &_general_HMP, &_QTL_HBP_sum, &_general_HBP}, 0.0);
    }
};

}  // namespace

// In environment k a kept QTL gives HMP(qe) = de/2 and HBP(qe) = HMP(qe) -
// ae: de 1.0 and ae 0.4 give 0.5 and 0.1. A trait's heterosis in
// environment k is the sum over its QTL of HMP(q) plus that environment's
// sum; a QTL not kept for the trait (a 5, d 5, every interaction 5) adds 0.
TEST_F(GroupDomEnv, HeterosisPerEnvironment) {
    SetPopu popu("Y");
    DomEnvProbe e(&popu, 2, {3, 11}, {{0.4, 5.0}}, {{-0.6, 5.0}}, {{{0.4, -0.2}, {5.0, 5.0}}},
                  {{{1.0, -0.4}, {5.0, 5.0}}}, {{1, 0}});
    e.CalcuHR(0, 0);
    EXPECT_EQ(e._HMP_qe[0][0].size(), 2u);
    EXPECT_NEAR(e._HMP_qe[0][0][0][0], 0.5, 1e-12);
    EXPECT_NEAR(e._HBP_qe[0][0][0][0], 0.1, 1e-12);
    EXPECT_NEAR(e._HMP_qe[0][0][0][1], -0.2, 1e-12);
    EXPECT_NEAR(e._HBP_qe[0][0][0][1], 0.0, 1e-12);
    EXPECT_EQ(e._HMP_qe[0][0][1], (Vec{0.0, 0.0}));
    EXPECT_EQ(e._HBP_qe[0][0][1], (Vec{0.0, 0.0}));
    EXPECT_NEAR(e._QTL_HMP_sum[0][0], -0.3, 1e-12);
    EXPECT_NEAR(e._QTL_HBP_sum[0][0], -0.7, 1e-12);
    const double HMP[2] = {0.5 - 0.3, -0.2 - 0.3}, HBP[2] = {0.1 - 0.7, 0.0 - 0.7};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(e._env_HMP[0][0][k], HMP[k], 1e-12);
        EXPECT_NEAR(e._env_HBP[0][0][k], HBP[k], 1e-12);
        EXPECT_NEAR(e._env_HMP[0][0][k], e._QTL_HMP_sum[0][0] + e._QTL_HMP_env_sum[0][0][k], 1e-12);
    }
    // The "_heterosis" section has a column per environment, no "general".
    e.OutputHeterosis(4, 15);
    const std::vector<std::string> h = lines_of(e._heterosis_text[0][0]);
    ASSERT_EQ(h.size(), 4u);
    EXPECT_EQ(words(h[1]), (std::vector<std::string>{"Hr", "e1", "e2"}));
    EXPECT_EQ(words(h[2]), (std::vector<std::string>{"mid-parent", "0.2000", "-0.5000"}));
    EXPECT_EQ(words(h[3]), (std::vector<std::string>{"better", "parent", "-0.6000", "-0.7000"}));
    e.MCIM_MV::_QTL_rows = {{{"head", "row"}}};
    e.OutputHR(4, 15);
    const std::vector<std::string> q = lines_of(e._QTL_heterosis_text[0][0]);
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(words(q[1]), (std::vector<std::string>{"QTL", "HMP(q)", "HMP(qe1)", "HMP(qe2)", "HBP(q)", "HBP(qe1)",
                                                     "HBP(qe2)"}));
    EXPECT_EQ(words(q[2]), (std::vector<std::string>{"1-3", "-0.3000", "0.5000", "-0.2000", "-0.7000", "0.1000",
                                                     "0.0000"}));
}

// One QTL with a 1, d 2 and the interactions ae 0.5, -0.5 and de -2, 2: in
// E1 (a 1.5, d 0: QQ 1.5, Qq 0, qq -1.5) the + line QQ stays the + hybrid
// and the F1 is worth 0; in E2 (a 0.5, d 4: QQ -1.5, Qq 2, qq -2.5) the +
// hybrid is Qq, worth 2 as the F1. The general values are those of a 1,
// d 2.
TEST_F(GroupDomEnv, HybridsPerEnvironment) {
    SetPopu popu("Y");
    g_SupGenPre = true;
    DomEnvProbe e(&popu, 2, {3}, {{1.0}}, {{2.0}}, {{{0.5, -0.5}}}, {{{-2.0, 2.0}}}, {{1}});
    e.SupGenPre();
    EXPECT_DOUBLE_EQ(e._F1_val[0][0], 1.0);
    EXPECT_DOUBLE_EQ(e._SH_plus_val[0][0], 1.0);
    const double SL_plus[2] = {1.5, -1.5}, F1[2] = {0.0, 2.0}, SH_plus[2] = {1.5, 2.0}, SH_minus[2] = {-1.5, -2.5};
    const long GSH_plus[2] = {0, 2};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_DOUBLE_EQ(e._SL_plus_env_val[k][0][0], SL_plus[k]);
        EXPECT_DOUBLE_EQ(e._F1_env_val[k][0][0], F1[k]);
        EXPECT_DOUBLE_EQ(e._SH_plus_env_val[k][0][0], SH_plus[k]);
        EXPECT_DOUBLE_EQ(e._SH_minus_env_val[k][0][0], SH_minus[k]);
        EXPECT_EQ(e._GSH_plus_env[k][0], (LVec{GSH_plus[k]}));
    }
    const std::vector<std::string> L = lines_of(e._SupGen_text[0][0]);
    const long f1 = testutil::find_line(L, "F1 ");
    ASSERT_GE(f1, 0) << e._SupGen_text[0][0];
    EXPECT_EQ(words(L[f1]), (std::vector<std::string>{"F1", "1.0000", "0.0000", "2.0000"}));
}

// The final model of every trait of a set, on the recording model: with two
// QTL and one covariate the fixed columns are mean, A(q0), A(q1), D(q0),
// D(q1), the covariate (a read 4 and 3 back from the last, d 2 and 1); the
// random groups environments, AE(q0), AE(q1), DE(q0), DE(q1) (ae groups 4
// and 3 back from the last, de 2 and 1, environments 5). A QTL kept on one
// environment's DE alone shows "---" elsewhere. Headings: A, D, AE1, AE2,
// DE1, DE2; with three environments the heritability heading ends with
// h^2(de), h^2(de1), h^2(de2), h^2(de3).
TEST_F(GroupDomEnv, TraitModelsReadTheirEffectsBack) {
    auto d = enginefix::read_population("multitrait/f2_env_dom");
    RecordedByPlace<MCIM_MV_DE> e(d.get());
    e.init(0);
    grouptest::two_QTL_one_covariate(e, 12);
    e.fixed_p = {0.0, 0.5, 0.5, 0.5, 0.5};
    e.random_p = {{}, {0.5, 0.5}, {0.5, 0.5}, {0.5, 0.001}, {0.5, 0.5}};
    e.full_mdl(4);

    ASSERT_EQ(e.seen.columns.size(), 6u);
    ASSERT_EQ(e.seen.groups.size(), 5u);
    EXPECT_EQ(e.seen.groups[0], e._X_env[0]);
    Vec x;
    Mat U;
    e.xD(x, 0, 3, 4.0);
    EXPECT_EQ(e.seen.columns[3], x);
    MatFunc::inter_coeff(x, e._X_env[0], U);
    MatFunc::centre_within_env(U, e._X_env[0]);
    EXPECT_EQ(e.seen.groups[3], U);
    EXPECT_EQ(e.seen.columns[5], e._U_C[0][0]);
    ASSERT_GE(e.seen.asked.size(), 5u);
    EXPECT_EQ(LVec(e.seen.asked.begin(), e.seen.asked.begin() + 5), (LVec{0, 4, 2, 3, 1}));
    for (long j = 0; j < 2; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(e._A_eff[0][j], (Vec{101.0, 102.0}));
        EXPECT_EQ(e._D_eff[0][j], (Vec{103.0, 104.0}));
        EXPECT_EQ(e._AE_eff[0][j], (Mat{{10.0, 11.0}, {20.0, 21.0}}));
        EXPECT_EQ(e._DE_eff[0][j], (Mat{{30.0, 31.0}, {40.0, 41.0}}));
        EXPECT_EQ(e._env_eff_MV[0][j], (Vec{0.0, 1.0}));
        EXPECT_EQ(e._QTL_sig[0][j], (LVec{1, 0}));
        const std::vector<std::string>& rows = e.MCIM_MV::_QTL_rows[0][j];
        ASSERT_EQ(rows.size(), 2u);
        const std::vector<std::string> head = words(rows[0]);
        ASSERT_EQ(head.size(), 22u);
        EXPECT_EQ((std::vector<std::string>(head.begin() + 4, head.end())),
                  (std::vector<std::string>{"A", "SE", "P-Value", "D", "SE", "P-Value", "AE1", "SE", "P-Value", "AE2",
                                            "SE", "P-Value", "DE1", "SE", "P-Value", "DE2", "SE", "P-Value"}));
        const std::vector<std::string> w = words(rows[1]);
        ASSERT_EQ(w.size(), 22u);
        EXPECT_EQ((std::vector<std::string>(w.begin() + 4, w.begin() + 19)), (std::vector<std::string>(15, "---")));
        EXPECT_EQ(w[19], "31.0000");
        // Heterosis in environment 2 of the kept QTL from its estimates:
        // d / 2 + de / 2, and that minus a and ae.
        EXPECT_DOUBLE_EQ(e._env_HMP[0][j][1], 51.5 + 15.5);
        EXPECT_DOUBLE_EQ(e._env_HBP[0][j][1], 51.5 + 15.5 - 101.0 - 11.0);
        const std::vector<std::string> rc = lines_of(e._RC_text[0][j]);
        ASSERT_EQ(rc.size(), 3u);
        EXPECT_EQ(words(rc[1]), (std::vector<std::string>{"QTL", "h^2(a)", "h^2(d)", "h^2(ae)", "h^2(ae1)",
                                                          "h^2(ae2)", "h^2(de)", "h^2(de1)", "h^2(de2)"}));
    }
    EXPECT_EQ(e._QTL_never_sig[0], (LVec{1}));

    // Three environments: the heritability heading of a kept QTL.
    SetPopu popu("Y");
    DomEnvProbe three(&popu, 3, {3}, {{0.4}}, {{0.6}}, {{{0.1, 0.1, 0.1}}}, {{{0.1, 0.1, 0.1}}}, {{1}});
    three._A_h2 = three._D_h2 = {{{0.1}}};
    three._AE_h2 = three._DE_h2 = {{{{0.1, 0.1, 0.1, 0.1}}}};
    three.MCIM_MV::_QTL_rows = {{{"head", "row"}}};
    three.OutputRC(4, 15);
    EXPECT_EQ(words(lines_of(three._RC_text[0][0])[1]),
              (std::vector<std::string>{"QTL", "h^2(a)", "h^2(d)", "h^2(ae)", "h^2(ae1)", "h^2(ae2)", "h^2(ae3)",
                                        "h^2(de)", "h^2(de1)", "h^2(de2)", "h^2(de3)"}));
}

// An F2 in two environments with two replications, one set of two traits
// and a QTL at 2:42: trait 1 a 1 (ae +-0.4) and d 1, trait 2 a 0.6 and d
// -0.6 with de +-0.5. Both traits find it within 10 cM; every planted
// effect is shown (a general effect beside strong interactions keeps the
// size of error that least squares gives it) and every shown effect is
// within 3 SE of its planted value. "_heterosis" has the
// columns e1 and e2, each the QTL sums of the "_QTL_heterosis" rows; the
// F1 is valued overall and in each environment. An F2
// in two environments without any effect shows no effect table.
TEST_F(GroupDomEnv, PlantedEffectsInAnF2InTwoEnvironments) {
    enginefix::only_1D();
    g_SupGenPre = true;
    grouptest::GroupRun r;
    grouptest::map(r, "multitrait/f2_env_dom", 2, 200);
    // Every trait's superior genotypes, overall and per environment.
    const long hybrids = testutil::find_line(lines_of(r.report), "F1 ");
    ASSERT_GE(hybrids, 0) << r.report;
    EXPECT_EQ(words(lines_of(r.report)[hybrids]).size(), 4u);
    EXPECT_TRUE(typeid(*r.e) == typeid(MCIM_MV_DE));
    EXPECT_TRUE(typeid(*r.e->_mk_slct) == typeid(mk_slct_MV_DE));
    const std::vector<std::vector<grouptest::EffRow>> ts = grouptest::effect_rows(r.report);
    ASSERT_EQ(ts.size(), 2u);
    // A, D, AE1, AE2, DE1, DE2 of each trait.
    const Vec planted[2] = {{1.0, 1.0, 0.4, -0.4, 0.0, 0.0}, {0.6, -0.6, 0.0, 0.0, 0.5, -0.5}};
    for (long j = 0; j < 2; ++j) {
        SCOPED_TRACE(j);
        ASSERT_EQ(ts[j].size(), 1u) << r.report;
        const grouptest::EffRow& q = ts[j][0];
        EXPECT_EQ(q.chr, 2);
        EXPECT_NEAR(q.pos, 42.0, 10.0);
        ASSERT_EQ(q.est.size(), 6u);
        for (std::size_t k = 0; k < 6; ++k) {
            if (planted[j][k] != 0.0) {
                EXPECT_FALSE(std::isnan(q.est[k])) << k << "\n" << r.report;
            }
            if (std::isnan(q.est[k])) continue;
            EXPECT_LE(std::fabs(q.est[k] - planted[j][k]), 3 * q.se[k]) << k;
        }
    }
    const std::vector<std::string> L = lines_of(r.report);
    long from = 0;
    for (int j = 0; j < 2; ++j) {
        SCOPED_TRACE(j);
        const long h = testutil::find_line(L, "_heterosis", from);
        const long qh = testutil::find_line(L, "_QTL_heterosis", from);
        ASSERT_GE(h, 0);
        ASSERT_GE(qh, 0);
        EXPECT_EQ(words(L[h + 1]), (std::vector<std::string>{"Hr", "e1", "e2"}));
        // HMP(q), HMP(qe1), HMP(qe2), HBP(q), HBP(qe1), HBP(qe2)
        const std::vector<std::string> row = words(L[qh + 2]);
        ASSERT_EQ(row.size(), 7u);
        const std::vector<std::string> mid = words(L[h + 2]), better = words(L[h + 3]);
        for (int k = 0; k < 2; ++k) {
            EXPECT_NEAR(std::stod(mid[1 + k]), std::stod(row[1]) + std::stod(row[2 + k]), 2e-4);
            EXPECT_NEAR(std::stod(better[2 + k]), std::stod(row[4]) + std::stod(row[5 + k]), 2e-4);
        }
        from = qh + 1;
    }
    grouptest::GroupRun null;
    grouptest::map(null, "multitrait/f2_env_dom_null", 2, 200);
    EXPECT_EQ(null.report.find("_1D_effect"), std::string::npos);
}
