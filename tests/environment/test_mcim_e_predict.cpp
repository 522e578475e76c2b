// Environment-specific predictions of the QTL-by-environment engine: superior
// lines and individual values from the general effects plus each
// environment's interaction effects, and the residuals after them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "doubles/env_popu.h"
#include "models/environment/MCIM_E.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;
using LVec = std::vector<long>;

class EnvPredict : public testutil::DefaultSettings {};

// Individuals A, B, C observed in E1, then in E2; A and C carry the first
// parent's allele at the QTL, B the second's.
EnvPopu two_env_popu() {
    EnvPopu p;
    p.plain = true;
    p.y = {12.0, 8.0, 11.0, 9.0, 10.5, 9.5};
    p.env = {"E1", "E1", "E1", "E2", "E2", "E2"};
    p.indi = {"A", "B", "C", "A", "B", "C"};
    p.g = {1, -1, 1, 1, -1, 1};
    return p;
}

}  // namespace

// Two QTLs, two environments, worked by hand:
//   general a = (1, 0): P1 = 1, P2 = -1, lines (+) QQ, QQ/qq and (-) qq, QQ/qq;
//   E1: ae = (0.5, 2.0 with p above the level -> 0): a = (1.5, 0);
//   E2: ae = (-3.0 with p equal to the level -> kept, -1.0): a = (-2, -1):
//       P1 = -3, P2 = 3, line (+) qq, qq = 3, line (-) QQ, QQ = -3.
TEST_F(EnvPredict, SuperiorLinesPerEnvironment) {
    EnvPopu p = two_env_popu();
    MCIM_E e(&p, nullptr);
    e.init(0);
    e._QTL_num = {2};
    e._QTL_itvl = {{1, 4}};
    e._a = {{1.0, 0.7}};
    e._a_p = {{0.01, 0.5}};
    e._ae = {{{0.5, -3.0}, {2.0, -1.0}}};
    e._ae_p = {{{0.01, 0.05}, {0.06, 0.001}}};
    e.SupGenPre();

    EXPECT_EQ(e._P1_val, Vec{1.0});
    EXPECT_EQ(e._P2_val, Vec{-1.0});
    EXPECT_EQ(e._SL_plus, Vec{1.0});
    EXPECT_EQ(e._GSL_plus, (std::vector<LVec>{{0, 3}}));
    EXPECT_EQ(e._SL_minus, Vec{-1.0});
    EXPECT_EQ(e._GSL_minus, (std::vector<LVec>{{1, 3}}));

    ASSERT_EQ(e._P1_val_env.size(), 2u);
    EXPECT_EQ(e._P1_val_env, (std::vector<Vec>{{1.5}, {-3.0}}));
    EXPECT_EQ(e._P2_val_env, (std::vector<Vec>{{-1.5}, {3.0}}));
    EXPECT_EQ(e._SL_plus_env, (std::vector<Vec>{{1.5}, {3.0}}));
    EXPECT_EQ(e._SL_minus_env, (std::vector<Vec>{{-1.5}, {-3.0}}));
    EXPECT_EQ(e._GSL_plus_env, (std::vector<std::vector<LVec>>{{{0, 3}}, {{1, 1}}}));
    EXPECT_EQ(e._GSL_minus_env, (std::vector<std::vector<LVec>>{{{1, 3}}, {{0, 0}}}));
    EXPECT_NE(e._sup_gen_txt[0].find("G+GE2"), std::string::npos);
    EXPECT_NE(e._sup_gen_txt[0].find("SL(-)2"), std::string::npos);

    // With every interaction zeroed each environment repeats the general column.
    e._ae_p = {{{0.9, 0.9}, {0.9, 0.9}}};
    e.SupGenPre();
    EXPECT_EQ(e._P1_val_env, (std::vector<Vec>{{1.0}, {1.0}}));
    EXPECT_EQ(e._GSL_plus_env, (std::vector<std::vector<LVec>>{{{0, 3}}, {{0, 3}}}));
}

// One QTL with a = 1, ae = (0.5, -2.0): general values A 1, B -1, C 1;
// E1 values 1.5, -1.5, 1.5; E2 values -1, 1, -1.
TEST_F(EnvPredict, IndividualValuesAndListsPerEnvironment) {
    EnvPopu p = two_env_popu();
    MCIM_E e(&p, nullptr);
    e.init(0);
    e._QTL_num = {1};
    e._QTL_itvl = {{1}};
    e._QTL_pos = {{0.0}};
    e._QTL_shown = {{1}};
    e._miu = {10.0};
    e._env_eff = {{0.5, -0.5}};
    e._a = {{1.0}};
    e._a_p = {{0.01}};
    e._ae = {{{0.5, -2.0}}};
    e._ae_p = {{{0.01, 0.01}}};

    g_IndiGenScale = 1.0;
    g_outresid = true;
    e.IndiGenPre();
    EXPECT_EQ(e._ig_val_1, (std::vector<Vec>{{1, -1, 1, 1, -1, 1}}));
    EXPECT_EQ(e._ig_val_4, (std::vector<Vec>{{1.5, -1.5, 1.5, -1, 1, -1}}));
    EXPECT_EQ(e._ig_env_6, (std::vector<Mat>{{{1.5, -1.5, 1.5, -1, 1, -1}}}));
    EXPECT_EQ(e._ig_env_4[0][0], (Vec{1.5, 1.5}));
    EXPECT_EQ(e._ig_env_4[1][0], (Vec{-1.0, -1.0}));
    EXPECT_EQ(e._ig_env_5[0][0], (Vec{-1.5, -1.5}));
    EXPECT_EQ(e._ig_env_5[1][0], (Vec{1.0, 1.0}));
    // Share 1.0: every observation of an environment, in data order.
    EXPECT_EQ(e._ig_gen_2[0][0][0], (LVec{0, 1, 2}));
    EXPECT_EQ(e._ig_gen_2[1][0][0], (LVec{3, 4, 5}));
    EXPECT_EQ(e._ig_idx, (std::vector<LVec>{{3}, {3}}));
    EXPECT_EQ(e._resid_E, e._ig_val_4);
    EXPECT_EQ(e._resid_QTL_E, e._ig_env_6);
    EXPECT_EQ(e._resid, e._ig_val_1);
    const std::string& txt = e._indi_gen_txt[0];
    EXPECT_NE(txt.find("_environment_1"), std::string::npos);
    EXPECT_NE(txt.find("_environment_2"), std::string::npos);
    EXPECT_NE(txt.find("G+GE2"), std::string::npos);

    // Share 0.5: the general list is ordered by the general values, each
    // environment's by its own values; an individual appears once within a
    // group of equal values (the later data position first in the group).
    MCIM_E f(&p, nullptr);
    f.init(0);
    f._QTL_num = e._QTL_num;
    f._QTL_itvl = e._QTL_itvl;
    f._QTL_pos = e._QTL_pos;
    f._QTL_shown = e._QTL_shown;
    f._miu = e._miu;
    f._env_eff = e._env_eff;
    f._a = {{1.0}};
    f._a_p = {{0.01}};
    f._ae = {{{0.5, -2.0}}};
    f._ae_p = {{{0.01, 0.01}}};
    g_IndiGenScale = 0.5;
    f.IndiGenPre();
    EXPECT_EQ(f._ig_gen_1[0][1], (LVec{1, 2, 0}));
    EXPECT_EQ(f._ig_val_0, LVec{3});
    EXPECT_EQ(f._ig_gen_2[0][0][1], (LVec{1, 2, 0}));
    EXPECT_EQ(f._ig_gen_2[1][0][1], (LVec{5, 3, 4}));
    EXPECT_EQ(f._ig_idx, (std::vector<LVec>{{3}, {3}}));
}

// The residual block subtracts the environment-specific values.
TEST_F(EnvPredict, ResidualsAfterEnvironmentSpecificValues) {
    EnvPopu p = two_env_popu();
    MCIM_E e(&p, nullptr);
    e.init(0);
    e._QTL_num = {1};
    e._resid_E = {{1.5, -1.5, 1.5, -1, 1, -1}};
    e._resid_QTL_E = {{{0.5, -0.5, 0.5, 0.0, 0.0, 0.0}}};
    e._resid = {{9, 9, 9, 9, 9, 9}};  // the general values are not used here
    std::ostringstream os;
    e.output_resid(os, 4);
    std::istringstream in(os.str());
    std::string line;
    std::vector<std::string> heads;
    std::vector<double> res;
    while (std::getline(in, line)) {
        if (line.rfind("_", 0) == 0) heads.push_back(line);
        if (line.empty() || line.back() != ';' || line.find('#') != std::string::npos) continue;
        std::istringstream w(line.substr(0, line.size() - 1));
        std::string tok, last;
        while (w >> tok) last = tok;
        res.push_back(std::stod(last));
    }
    EXPECT_EQ(heads, (std::vector<std::string>{"_residuals_in_computation", "_trait_1\tT1", "_conditioned_on_QTL_1_trait_1"}));
    const Vec want = {10.5, 9.5, 9.5, 10.0, 9.5, 10.5,  // y - whole value
                      11.5, 8.5, 10.5, 9.0, 10.5, 9.5};  // y - part of QTL 1
    ASSERT_EQ(res.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(res[i], want[i], 1e-9) << i;
}
