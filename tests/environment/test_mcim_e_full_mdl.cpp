// The full model of the QTL-by-environment engine: what it pushes into the
// mixed model, where it reads every effect back, and the rows it composes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "doubles/env_popu.h"
#include "models/environment/MCIM_E.h"
#include "doubles/recorded_engine.h"
#include "test_util.h"

using testdoubles::RecordedByPlace;
using testdoubles::RecordingModel;

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;

std::string pad(const std::string& s, std::size_t w) { return s.size() >= w ? s : s + std::string(w - s.size(), ' '); }

// Twelve observations in three environments and two replications, with one
// cofactor.
EnvPopu blocked_popu() {
    EnvPopu p;
    p.y = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    p.env = {"E1", "E1", "E2", "E2", "E3", "E3", "E1", "E1", "E2", "E2", "E3", "E3"};
    p.rep = {"R1", "R2", "R1", "R2", "R1", "R2", "R1", "R2", "R1", "R2", "R1", "R2"};
    p.g = {1, 1, -1, -1, 1, 1, -1, -1, 1, 1, -1, -1};
    p.indi = {"a", "a", "a", "a", "a", "a", "b", "b", "b", "b", "b", "b"};
    p.cof = {{0.3, 0.1, 0.4, 0.1, 0.5, 0.9, 0.2, 0.6, 0.5, 0.3, 0.5, 0.8}};
    return p;
}

class EnvFullModel : public testutil::DefaultSettings {};

}  // namespace

TEST_F(EnvFullModel, PushOrderReadBackPositionsAndRows) {
    g_Block = true;
    EnvPopu p = blocked_popu();
    RecordedByPlace<MCIM_E> e(&p);
    e.stub_writers = true;
    e.init(0);
    // Three QTLs out of map order: the model takes them in map order
    // (interval 1 at 2 cM, interval 2 at 4 cM, interval 4 at 5 cM).
    e._QTL_itvl = {{4, 1, 2}};
    e._QTL_pos = {{5.0, 2.0, 4.0}};
    e._QTL_range = {{{3.0, 0.5, 2.5}, {8.0, 3.5, 6.5}}};
    // Fixed columns: mean 0, a0 1, a1 2, a2 3, cofactor 4.
    e.fixed_p = {0.0, 0.01, 0.5, 0.5, 0.2};
    // Random groups: blocks 0, environments 1, ae0 2, ae1 3, ae2 4.
    e.random_p = {{}, {}, {0.5, 0.5, 0.5}, {0.05, 0.5, 0.5}, {0.5, 0.001, 0.5}};
    e.full_mdl(4);

    EXPECT_EQ(e.seen.gibbs_n, 20000);
    const std::vector<std::pair<long, double>> qtl = {{1, 2.0}, {2, 4.0}, {4, 5.0}};
    ASSERT_EQ(e.seen.columns.size(), 5u);
    ASSERT_EQ(e.seen.groups.size(), 5u);
    EXPECT_EQ(e.seen.groups[0], e._X_rep[0]);
    EXPECT_EQ(e.seen.groups[1], e._X_env[0]);
    for (std::size_t i = 0; i < 3; ++i) {
        Vec x;
        Mat U;
        e.xA(x, 0, qtl[i].first, qtl[i].second);
        MatFunc::inter_coeff(x, e._X_env[0], U);
        MatFunc::centre_within_env(U, e._X_env[0]);
        EXPECT_EQ(e.seen.columns[1 + i], x) << i;
        EXPECT_EQ(e.seen.groups[2 + i], U) << i;
    }
    EXPECT_EQ(e.seen.columns[4], p.cof[0]);

    EXPECT_DOUBLE_EQ(e._miu[0], 100.0);
    EXPECT_EQ(e._env_eff[0], (Vec{10.0, 11.0, 12.0}));
    EXPECT_EQ(e._a[0], (Vec{101.0, 102.0, 103.0}));
    EXPECT_EQ(e._a_p[0], (Vec{0.01, 0.5, 0.5}));
    EXPECT_EQ(e._ae[0], (Mat{{20.0, 21.0, 22.0}, {30.0, 31.0, 32.0}, {40.0, 41.0, 42.0}}));
    EXPECT_EQ(e._ae_p[0][2], (Vec{0.5, 0.001, 0.5}));
    EXPECT_EQ(e._cof_eff[0], Vec{104.0});
    EXPECT_EQ(e._cof_se[0], Vec{4.5});
    EXPECT_EQ(e._cof_p[0], Vec{0.2});
    EXPECT_EQ(e._QTL_itvl[0], (std::vector<long>{1, 2, 4}));

    // The second QTL's only p-value below the level is equal to it: no row.
    EXPECT_EQ(e._QTL_shown[0], (std::vector<long>{1, 0, 1}));
    ASSERT_EQ(e._QTL_rows[0].size(), 3u);
    EXPECT_EQ(e._QTL_rows[0][0].substr(0, 3), "QTL");
    const std::string dash3 = pad("---", 12) + pad("---", 12) + pad("---", 12);
    EXPECT_EQ(e._QTL_rows[0][1], pad("1-1", 10) + pad("c1m1-c1m2", 13) + pad("2.0", 12) + pad("0.5-3.5", 15) +
                                     pad("101.0000", 12) + pad("1.5000", 12) + pad("1.000e-02", 12) + dash3 + dash3 +
                                     dash3);
    EXPECT_EQ(e._QTL_rows[0][2], pad("2-1", 10) + pad("c2m1-c2m2", 13) + pad("5.0", 12) + pad("3.0-8.0", 15) + dash3 +
                                     dash3 + pad("41.0000", 12) + pad("0.2000", 12) + pad("1.000e-03", 12) + dash3);
    EXPECT_EQ(e._QTL_rows_copy.size(), 1u);
    EXPECT_EQ(e._QTL_rows_copy[0][0], e._QTL_rows[0]);

    EXPECT_EQ(e.calls, (std::vector<std::string>{"CalcuRC 0", "OutputVarComp", "OutputCofEff"}));
    EXPECT_EQ(e.rc_components[0], (Vec{1, 2, 3, 4, 5, 6}));
    // The heritability block lists the two shown QTLs.
    EXPECT_NE(e._QTL_RC_txt[0].find("_1D_heritability"), std::string::npos);
}

TEST_F(EnvFullModel, TraitWithoutQTLKeepsItsEnvironmentEffects) {
    EnvPopu p = blocked_popu();
    p.cof.clear();
    p.rep.clear();
    RecordedByPlace<MCIM_E> e(&p);
    e.stub_writers = true;
    e.init(0);
    e._QTL_itvl = {{}};
    e._QTL_pos = {{}};
    e._QTL_range = {{{}, {}}};
    e.full_mdl(4);
    EXPECT_EQ(e._QTL_num[0], 0);
    EXPECT_TRUE(e._QTL_rows[0].empty());
    EXPECT_TRUE(e._QTL_shown[0].empty());
    EXPECT_EQ(e._env_eff[0], (Vec{0.0, 1.0, 2.0}));
    EXPECT_EQ(e._QTL_RC_txt[0], "");
    EXPECT_EQ(e.calls, (std::vector<std::string>{"CalcuRC 0", "OutputVarComp"}));
}

// With a sample size of 0 the jackknife fits the model and must test the
// random effects too: without those tests there would be no p-values for the
// interaction levels to read back.
TEST_F(EnvFullModel, JackknifeTestsTheInteractionEffects) {
    g_GibbsSmplSize = 0;
    EnvPopu p;
    const char* envs[] = {"E1", "E2", "E3"};
    for (int i = 0; i < 30; ++i) {
        const double g = (i * 7) % 5 < 2 ? 1.0 : -1.0;
        const int env = i % 3;
        p.env.push_back(envs[env]);
        p.g.push_back(g);
        p.indi.push_back("L" + std::to_string(i / 3));
        // An additive effect of 1 in the first environment only, with a
        // little noise that does not line up with the genotypes.
        p.y.push_back(10.0 + env + (env == 0 ? g : 0.0) + 0.1 * ((i * 13) % 7 - 3));
    }
    MCIM_E e(&p, nullptr);
    e.init(0);
    e._QTL_itvl = {{1}};
    e._QTL_pos = {{0.0}};
    e._QTL_range = {{{0.0}, {5.0}}};
    e.full_mdl(4);
    ASSERT_EQ(e._ae_p[0].size(), 1u);
    ASSERT_EQ(e._ae_p[0][0].size(), 3u);
    for (double q : e._ae_p[0][0]) {
        EXPECT_GE(q, 0.0);
        EXPECT_LE(q, 1.0);
    }
    EXPECT_EQ(e._env_eff[0].size(), 3u);
    // The interaction share of the first environment, where the effect lies,
    // enters the heritabilities with its own entry and the total.
    ASSERT_EQ(e._ae_h2[0][0].size(), 4u);
    EXPECT_DOUBLE_EQ(e._ae_h2[0][0][0], e._ae_h2[0][0][1] + e._ae_h2[0][0][2] + e._ae_h2[0][0][3]);
}
