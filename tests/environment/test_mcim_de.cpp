// The dominance-and-environment engine: design columns, the full model with
// a, d, ae and de, its rows and heritabilities, heterosis per environment and
// superior hybrids per environment.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "doubles/env_popu.h"
#include "doubles/recorded_engine.h"
#include "models/environment/MCIM_DE.h"
#include "test_util.h"

using testdoubles::RecordedByPlace;
using testdoubles::RecordingModel;

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;
using LVec = std::vector<long>;

std::string pad(const std::string& s, std::size_t w) { return s.size() >= w ? s : s + std::string(w - s.size(), ' '); }

// Eight F2 observations in two environments (QQ, Qq and qq at the QTL).
EnvPopu f2_popu() {
    EnvPopu p;
    p.path = {0};
    p.y = {1, 2, 3, 4, 5, 6, 7, 8};
    p.env = {"E1", "E2", "E1", "E2", "E1", "E2", "E1", "E2"};
    p.g = {1, 0, -1, 1, 0, 0, -1, 1};
    p.indi = {"a", "a", "b", "b", "c", "c", "d", "d"};
    return p;
}

class DomEnv : public testutil::DefaultSettings {};

}  // namespace

TEST_F(DomEnv, DesignIsAdditiveThenDominanceColumnsByEnvironment) {
    EnvPopu p = f2_popu();
    MCIM_DE e(&p, nullptr);
    e.init(0);
    Mat X(7, Vec(3, 1.0));  // replaced whole
    e.constr_QTL_mat(0, 2, 4.0, X);
    Vec x, z;
    e.xA(x, 0, 2, 4.0);
    e.xD(z, 0, 2, 4.0);
    ASSERT_EQ(X.size(), 4u);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const bool first = p.env[i] == "E1";
        EXPECT_DOUBLE_EQ(X[0][i], first ? x[i] : 0.0);
        EXPECT_DOUBLE_EQ(X[1][i], first ? 0.0 : x[i]);
        EXPECT_DOUBLE_EQ(X[2][i], first ? z[i] : 0.0);
        EXPECT_DOUBLE_EQ(X[3][i], first ? 0.0 : z[i]);
        EXPECT_DOUBLE_EQ(X[0][i] + X[1][i], x[i]);
        EXPECT_DOUBLE_EQ(X[2][i] + X[3][i], z[i]);
    }
}

// Two QTLs, one cofactor. Fixed columns: mean 0, a0 1, a1 2, d0 3, d1 4,
// cofactor 5. Random groups: environments 0, ae0 1, ae1 2, de0 3, de1 4.
// QTL 0 has a significant a; QTL 1 only a significant de in environment 2.
TEST_F(DomEnv, FullModelReadBackRowsAndHeritabilities) {
    EnvPopu p = f2_popu();
    p.cof = {{0.1, 0.4, 0.2, 0.7, 0.3, 0.5, 0.9, 0.6}};
    RecordedByPlace<MCIM_DE> e(&p);
    e.stub_writers = true;
    e.init(0);
    e._QTL_itvl = {{1, 4}};
    e._QTL_pos = {{3.0, 6.0}};
    e._QTL_range = {{{1.0, 4.0}, {6.0, 9.0}}};
    e.fixed_p = {0.0, 0.01, 0.5, 0.5, 0.5, 0.3};
    e.random_p = {{}, {}, {}, {}, {0.5, 0.01}};
    e.full_mdl(4);

    ASSERT_EQ(e.seen.columns.size(), 6u);
    ASSERT_EQ(e.seen.groups.size(), 5u);
    EXPECT_EQ(e.seen.groups[0], e._X_env[0]);
    const std::vector<std::pair<long, double>> qtl = {{1, 3.0}, {4, 6.0}};
    for (std::size_t i = 0; i < 2; ++i) {
        Vec x, z;
        Mat U;
        e.xA(x, 0, qtl[i].first, qtl[i].second);
        e.xD(z, 0, qtl[i].first, qtl[i].second);
        EXPECT_EQ(e.seen.columns[1 + i], x);
        EXPECT_EQ(e.seen.columns[3 + i], z);
        MatFunc::inter_coeff(x, e._X_env[0], U);
        MatFunc::centre_within_env(U, e._X_env[0]);
        EXPECT_EQ(e.seen.groups[1 + i], U);
        MatFunc::inter_coeff(z, e._X_env[0], U);
        MatFunc::centre_within_env(U, e._X_env[0]);
        EXPECT_EQ(e.seen.groups[3 + i], U);
    }
    EXPECT_EQ(e.seen.columns[5], p.cof[0]);

    EXPECT_EQ(e._a[0], (Vec{101, 102}));
    EXPECT_EQ(e._d[0], (Vec{103, 104}));
    EXPECT_EQ(e._ae[0], (Mat{{10, 11}, {20, 21}}));
    EXPECT_EQ(e._de[0], (Mat{{30, 31}, {40, 41}}));
    EXPECT_EQ(e._de_p[0][1], (Vec{0.5, 0.01}));
    EXPECT_EQ(e._env_eff[0], (Vec{0, 1}));
    EXPECT_EQ(e._cof_eff[0], Vec{105});
    EXPECT_EQ(e._QTL_shown[0], (LVec{1, 1}));

    // Head line with two environments.
    std::string head = pad("QTL", 10) + pad("interval", 13) + pad("position", 12) + pad("range", 15);
    for (const char* l : {"A", "D", "AE1", "AE2", "DE1", "DE2"}) head += pad(l, 12) + pad("SE", 12) + pad("P-Value", 12);
    ASSERT_EQ(e._QTL_rows[0].size(), 3u);
    EXPECT_EQ(e._QTL_rows[0][0], head);
    const std::string dash3 = pad("---", 12) + pad("---", 12) + pad("---", 12);
    EXPECT_EQ(e._QTL_rows[0][2], pad("2-1", 10) + pad("c2m1-c2m2", 13) + pad("6.0", 12) + pad("4.0-9.0", 15) + dash3 +
                                     dash3 + dash3 + dash3 + dash3 + pad("41.0000", 12) + pad("0.2000", 12) +
                                     pad("1.000e-02", 12));

    // F2 frequencies (1/4, 1/2, 1/4) and half the sample in each environment:
    // Ca = 0.5, cd = 0.125; V(e) = 6 (the last of six components).
    // V(P) = 101^2 x 0.5 + 41^2 x 0.125 + 6 = 5316.625.
    const std::string rc_head = pad("QTL", 10) + pad("h^2(a)", 15) + pad("h^2(d)", 15) + pad("h^2(ae)", 15) +
                                pad("h^2(ae1)", 15) + pad("h^2(ae2)", 15) + pad("h^2(de)", 15) + pad("h^2(de1)", 15) +
                                pad("h^2(de2)", 15) + "\n";
    const std::string d15 = pad("---", 15);
    const std::string row0 = pad("1-1", 10) + pad("0.9593", 15) + d15 + d15 + d15 + d15 + d15 + d15 + d15 + "\n";
    const std::string row1 =
        pad("2-1", 10) + d15 + d15 + d15 + d15 + d15 + pad("0.0395", 15) + d15 + pad("0.0395", 15) + "\n";
    EXPECT_EQ(e._QTL_RC_txt[0], "_1D_heritability\n" + rc_head + row0 + row1);
    EXPECT_DOUBLE_EQ(e._VP[0], 5316.625);

    // Heterosis per environment was computed inside the trait's step.
    EXPECT_EQ(e._HMP_q[0], (Vec{51.5, 52.0}));
    EXPECT_EQ(e._HMP_qe[0][1], (Vec{20.0, 20.5}));
    EXPECT_EQ(e.calls, (std::vector<std::string>{"CalcuRC 0", "OutputVarComp", "OutputCofEff"}));
    EXPECT_NE(e._QTL_HR_txt[0].find("HMP(qe2)"), std::string::npos);
    EXPECT_NE(e._HR_txt[0].find("e2"), std::string::npos);
}

// QTL 1: a 0.5, d 0.8, ae (0.1, -0.1), de (0.4, -0.2);
// QTL 2: a -0.5, d 0.2, ae (0, 0.3), de (0.2, 0.2).
TEST_F(DomEnv, HeterosisPerEnvironment) {
    EnvPopu p = f2_popu();
    MCIM_DE e(&p, nullptr);
    e._trait_num = 1;
    e._env_num = 2;
    e._QTL_num = {2};
    e._a = {{0.5, -0.5}};
    e._d = {{0.8, 0.2}};
    e._ae = {{{0.1, -0.1}, {0.0, 0.3}}};
    e._de = {{{0.4, -0.2}, {0.2, 0.2}}};
    for (auto* v : {&e._HMP_q, &e._HBP_q, &e._HMP_env, &e._HBP_env, &e._HMP_ttl_env, &e._HBP_ttl_env}) v->resize(1);
    for (auto* v : {&e._HMP_qe, &e._HBP_qe}) v->resize(1);
    e._HMP.resize(1);
    e._HBP.resize(1);
    e.CalcuHR(0);
    auto near = [](const Vec& got, const Vec& want) {
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << i;
    };
    near(e._HMP_q[0], {0.4, 0.1});
    near(e._HBP_q[0], {-0.1, 0.6});
    near(e._HMP_qe[0][0], {0.2, -0.1});
    near(e._HBP_qe[0][0], {0.1, 0.0});
    near(e._HMP_qe[0][1], {0.1, 0.1});
    near(e._HBP_qe[0][1], {0.1, -0.2});
    EXPECT_NEAR(e._HMP[0], 0.5, 1e-12);
    EXPECT_NEAR(e._HBP[0], 0.5, 1e-12);
    near(e._HMP_env[0], {0.3, 0.0});
    near(e._HBP_env[0], {0.2, -0.2});
    near(e._HMP_ttl_env[0], {0.8, 0.5});
    near(e._HBP_ttl_env[0], {0.7, 0.3});
}

// One QTL: general a = 1, d = 3 (P1 -0.5, P2 -2.5, F1 1.5); E1 with de = -3
// gives a = 1, d = 0; E2 with ae = 1, de = 1 gives a = 2, d = 4.
TEST_F(DomEnv, SuperiorHybridsPerEnvironment) {
    EnvPopu p = f2_popu();
    MCIM_DE e(&p, nullptr);
    e.init(0);
    e._QTL_num = {1};
    e._QTL_itvl = {{1}};
    e._a = {{1.0}};
    e._a_p = {{0.01}};
    e._d = {{3.0}};
    e._d_p = {{0.01}};
    e._ae = {{{0.0, 1.0}}};
    e._ae_p = {{{0.5, 0.01}}};
    e._de = {{{-3.0, 1.0}}};
    e._de_p = {{{0.01, 0.01}}};
    e.SupGenPre();

    EXPECT_EQ(e._P1_val, Vec{-0.5});
    EXPECT_EQ(e._P2_val, Vec{-2.5});
    EXPECT_EQ(e._F1_val, Vec{1.5});
    EXPECT_EQ(e._SH_plus, Vec{1.5});
    EXPECT_EQ(e._GSH_plus, (std::vector<LVec>{{2}}));
    EXPECT_EQ(e._SH_minus, Vec{-2.5});

    // E1: the heterozygote lies halfway, so the hybrids keep the lines.
    EXPECT_EQ(e._P1_val_env[0], Vec{1.0});
    EXPECT_EQ(e._F1_val_env[0], Vec{0.0});
    EXPECT_EQ(e._SH_plus_env[0], Vec{1.0});
    EXPECT_EQ(e._GSH_plus_env[0], (std::vector<LVec>{{0}}));
    EXPECT_EQ(e._SH_minus_env[0], Vec{-1.0});
    EXPECT_EQ(e._GSH_minus_env[0], (std::vector<LVec>{{1}}));
    // E2: P1 0, P2 -4, F1 2; the hybrid (+) turns heterozygous.
    EXPECT_EQ(e._P1_val_env[1], Vec{0.0});
    EXPECT_EQ(e._P2_val_env[1], Vec{-4.0});
    EXPECT_EQ(e._F1_val_env[1], Vec{2.0});
    EXPECT_EQ(e._SH_plus_env[1], Vec{2.0});
    EXPECT_EQ(e._GSH_plus_env[1], (std::vector<LVec>{{2}}));
    EXPECT_EQ(e._SH_minus_env[1], Vec{-4.0});
    EXPECT_EQ(e._GSH_minus_env[1], (std::vector<LVec>{{1}}));
    EXPECT_NE(e._sup_gen_txt[0].find("SH(+)2"), std::string::npos);
}
