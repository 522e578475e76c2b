// Design columns, report cells, heritability block and interaction
// adjustments of the QTL-by-environment engine.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "common/GlobVarb.h"
#include "doubles/env_popu.h"
#include "models/environment/MCIM_E.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;

std::string pad(const std::string& s, std::size_t w) { return s.size() >= w ? s : s + std::string(w - s.size(), ' '); }

// Nine observations in three environments, not grouped by environment.
EnvPopu three_env_popu() {
    EnvPopu p;
    p.y = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    p.env = {"E1", "E2", "E3", "E1", "E3", "E2", "E2", "E1", "E3"};
    p.g = {1, -1, 1, 1, -1, -1, 1, -1, 1};
    p.indi = {"a", "b", "c", "a", "b", "c", "d", "d", "d"};
    return p;
}

class EnvTest : public testutil::DefaultSettings {};

}  // namespace

TEST_F(EnvTest, InteractionColumnsSplitTheAdditiveColumnByEnvironment) {
    EnvPopu p = three_env_popu();
    MCIM_E e(&p, nullptr);
    e.init(0);
    ASSERT_EQ(e._X_env[0].size(), 3u);
    const std::vector<std::string> env_of = p.env;
    const std::vector<std::string> names = {"E1", "E2", "E3"};
    for (auto [itvl, pos] : {std::pair<long, double>{1, 0.0}, {2, 3.0}, {4, 11.0}}) {
        Mat X(5, Vec(2, 7.0));  // whatever it held is replaced
        e.constr_QTL_mat(0, itvl, pos, X);
        Vec x;
        e.xA(x, 0, itvl, pos);
        ASSERT_EQ(X.size(), 3u);
        for (std::size_t i = 0; i < x.size(); ++i) {
            double sum = 0;
            for (std::size_t j = 0; j < 3; ++j) {
                EXPECT_DOUBLE_EQ(X[j][i], env_of[i] == names[j] ? x[i] : 0.0) << itvl << " " << j << " " << i;
                sum += X[j][i];
            }
            EXPECT_DOUBLE_EQ(sum, x[i]);
        }
    }
}

// The trait's observations meet E2 first (as after a missing value), but the
// columns follow the population's environment numbers.
TEST_F(EnvTest, EnvironmentColumnsFollowTheEnvironmentNumbers) {
    EnvPopu p = three_env_popu();
    p.env = {"E2", "E1", "E3", "E1", "E2", "E3", "E3", "E1", "E2"};
    p.classes = {"E1", "E2", "E3"};
    MCIM_E e(&p, nullptr);
    e.init(0);
    EXPECT_EQ(e._X_env[0], (Mat{{0, 1, 0, 1, 0, 0, 0, 1, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 1, 0, 0, 1, 1, 0, 0}}));
}

TEST_F(EnvTest, RandomEffectCellsPerLevel) {
    EnvPopu p = three_env_popu();
    MCIM_E e(&p, nullptr);
    std::ostringstream os;
    os << std::left;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // significant, p equal to the level, p = 0, NaN p
    EXPECT_TRUE(e.OutputRandEff({0.5, -1.25, 2.0, 3.0}, {0.1, 0.2, 0.3, 0.4}, {0.01, 0.05, 0.0, nan}, os, 4, 12));
    EXPECT_EQ(os.str(), pad("0.5000", 12) + pad("0.1000", 12) + pad("1.000e-02", 12) + pad("---", 12) +
                            pad("---", 12) + pad("---", 12) + pad("2.0000", 12) + pad("0.3000", 12) +
                            pad("1.000e-300", 12) + pad("---", 12) + pad("---", 12) + pad("---", 12));
    // The precision returns to the argument; the notation stays scientific.
    EXPECT_EQ(os.precision(), 4);
    EXPECT_TRUE(os.flags() & std::ios::scientific);

    std::ostringstream none;
    EXPECT_FALSE(e.OutputRandEff({1.0, 2.0}, {0.1, 0.1}, {0.2, 0.05}, none, 4, 12));
    EXPECT_FALSE(e.OutputRandEff({}, {}, {}, none, 4, 12));
    EXPECT_EQ(none.str().find_first_not_of("- "), std::string::npos);
    EXPECT_THROW_MSG(e.OutputRandEff({1.0, 2.0}, {0.1}, {0.01, 0.01}, none, 4, 12),
                     "The sizes of the effects, standard errors and p-values mismatch! MCIM_E::OutputRandEff");
}

TEST_F(EnvTest, HeadLineWithThreeEnvironments) {
    EnvPopu p = three_env_popu();
    MCIM_E e(&p, nullptr);
    e._env_num = 3;
    e._QTL_rows.assign(1, {"row"});
    e.O_QTLHeadLine(0, 13, 14);  // cell width 14 (precision 6): the SE and P-Value labels stay 12 wide
    ASSERT_EQ(e._QTL_rows[0].size(), 2u);
    EXPECT_EQ(e._QTL_rows[0][1], "row");
    std::string want = pad("QTL", 10) + pad("interval", 13) + pad("position", 12) + pad("range", 15) +
                       pad("A", 14) + pad("SE", 12) + pad("P-Value", 12);
    for (const char* k : {"1", "2", "3"}) want += pad(std::string("AE") + k, 14) + pad("SE", 12) + pad("P-Value", 12);
    EXPECT_EQ(e._QTL_rows[0][0], want);
}

// Three QTLs, three environments: QTL 1 shown, QTL 2 not shown, QTL 3 shown
// with nothing significant under the heritability rules.
TEST_F(EnvTest, HeritabilityBlockAndTheTotalRule) {
    EnvPopu p = three_env_popu();
    MCIM_E e(&p, nullptr);
    e._trait_num = 2;
    e._env_num = 3;
    e._QTL_num = {3, 0};
    e._QTL_itvl = {{1, 2, 4}, {}};
    e._QTL_rows = {{"head", "r1", "r3"}, {}};
    e._QTL_shown = {{1, 0, 1}, {}};
    e._a_p = {{0.01, 0.01, 0.2}, {}};
    e._a_h2 = {{0.2, 0.3, 0.4}, {}};
    // QTL 1: one environment significant with a share below the floor: the
    // total is printed all the same, the environment cell is not.
    // QTL 3: a p-value equal to the level counts as not significant.
    e._ae_p = {{{0.2, 0.01, 0.3}, {0.01, 0.01, 0.01}, {0.05, 0.06, 0.5}}, {}};
    e._ae_h2 = {{{0.0005, 0.0, 0.0005, 0.0}, {0.3, 0.1, 0.1, 0.1}, {0.9, 0.3, 0.3, 0.3}}, {}};
    e.OutputRC(4, 15);
    ASSERT_EQ(e._QTL_RC_txt.size(), 2u);
    const std::string header = pad("QTL", 10) + pad("h^2(a)", 15) + pad("h^2(ae)", 15) + pad("h^2(ae1)", 15) +
                               pad("h^2(ae2)", 15) + pad("h^2(ae3)", 15) + "\n";
    const std::string row1 =
        pad("1-1", 10) + pad("0.2000", 15) + pad("0.0005", 15) + pad("---", 15) + pad("---", 15) + pad("---", 15) + "\n";
    const std::string row3 =
        pad("2-1", 10) + pad("---", 15) + pad("---", 15) + pad("---", 15) + pad("---", 15) + pad("---", 15) + "\n";
    EXPECT_EQ(e._QTL_RC_txt[0], "_1D_heritability\n" + header + row1 + row3);
    EXPECT_EQ(e._QTL_RC_txt[1], "");

    // The total ignores the number of tests; the per-environment cells divide
    // the level by it.
    e._test_num = 2;
    e._ae_p[0][0] = {0.03, 0.5, 0.5};
    e._ae_h2[0][0] = {0.25, 0.25, 0.0, 0.0};
    e.OutputRC(4, 15);
    const std::string row1b =
        pad("1-1", 10) + pad("0.2000", 15) + pad("0.2500", 15) + pad("---", 15) + pad("---", 15) + pad("---", 15) + "\n";
    EXPECT_EQ(e._QTL_RC_txt[0], "_1D_heritability\n" + header + row1b + row3);

    // Only the head line: no block at all.
    e._QTL_rows[0] = {"head"};
    e._QTL_shown[0] = {0, 0, 0};
    e.OutputRC(4, 15);
    EXPECT_EQ(e._QTL_RC_txt[0], "");
}

TEST_F(EnvTest, AdjustingInteractionEffects) {
    EnvPopu p = three_env_popu();
    MCIM_E e(&p, nullptr);
    e._trait_num = 2;
    e._env_num = 3;
    e._ae = {{{1.0, 2.0, 3.0}, {4.0, 5.0, 6.0}}, {}};
    e._ae_p = {{{0.06, 0.05, 0.01}, {1.0, 0.0, 0.0500001}}, {}};
    e._aae = {{{7.0, 8.0, 9.0}}, {{-1.0, -2.0, -3.0}}};
    e._aae_p = {{{0.5, 0.01, 0.5}}, {{0.01, 0.01, 0.9}}};
    e._dde = {{}, {}};
    e.InitRandEff();
    for (const auto* table : {&e._de, &e._ade, &e._dae})
        EXPECT_EQ(*table, std::vector<Mat>(2, Mat()));
    EXPECT_EQ(e._dde, std::vector<Mat>(2, Mat()));
    e.AdjRandEff();
    const std::vector<Mat> ae_want = {{{0.0, 2.0, 3.0}, {0.0, 5.0, 0.0}}, {}};
    const std::vector<Mat> aae_want = {{{0.0, 8.0, 0.0}}, {{-1.0, -2.0, 0.0}}};
    EXPECT_EQ(e._ae, ae_want);
    EXPECT_EQ(e._aae, aae_want);
    e.InitRandEff();
    e.AdjRandEff();  // a second run changes nothing
    EXPECT_EQ(e._ae, ae_want);
    EXPECT_EQ(e._aae, aae_want);
}

// A NaN p-value is shown as "---" in the effect table and adds nothing to the
// heritabilities: the prediction drops the estimate too, as for the general
// effects.
TEST_F(EnvTest, InteractionEffectWithNaNPValueIsZeroed) {
    EnvPopu p = three_env_popu();
    MCIM_E e(&p, nullptr);
    e._trait_num = 1;
    e._env_num = 3;
    const double nan = std::nan("");
    e._ae = {{{1.0, 2.0, 3.0}}};
    e._ae_p = {{{nan, 0.01, nan}}};
    e.InitRandEff();
    e.AdjRandEff();
    EXPECT_EQ(e._ae, (std::vector<Mat>{{{0.0, 2.0, 0.0}}}));
}

TEST_F(EnvTest, EnvironmentTablesAndListAlignment) {
    EnvPopu p = three_env_popu();
    MCIM_E e(&p, nullptr);
    e._trait_num = 2;
    std::vector<Vec> fixed = {{1.0, -2.0}, {0.5}}, out;
    std::vector<Mat> inter = {{{0.5, -0.5, 0.0}, {0.0, 1.0, 2.0}}, {}};
    e.GetFixPlusRandEff(1, fixed, inter, out);
    EXPECT_EQ(out, (std::vector<Vec>{{0.5, -1.0}, {0.5}}));
    e.GetFixPlusRandEff(2, fixed, inter, out);
    EXPECT_EQ(out, (std::vector<Vec>{{1.0, 0.0}, {0.5}}));

    std::vector<Vec> val = {{10, 11, 12, 13}, {20, 21}};
    std::vector<std::vector<std::vector<long>>> lists = {{{3, 1}, {}}, {{}, {}}};
    e.SplitIndiGenVal(val, lists, out);
    EXPECT_EQ(out, (std::vector<Vec>{{13, 11}, {}}));
}
