#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "stats/Hend3_Permu.h"
#include "stats/Hend3_ST.h"
#include "test_util.h"

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;
using List = std::vector<long>;

namespace {

// Orthogonal +-1 columns of order 8. y = 10 + 3 h1 + h2 + noise along h5, h6, h7,
// so against the mean h1 is by far the strongest (F about 45), h2 is weak alone
// (F about 0.65) but strong once h1 is in (F about 26), and h3 adds exactly nothing.
const Vec h1 = {1, -1, 1, -1, 1, -1, 1, -1};
const Vec h2 = {1, 1, -1, -1, 1, 1, -1, -1};
const Vec h3 = {1, -1, -1, 1, 1, -1, -1, 1};
const Vec h5 = {1, -1, 1, -1, -1, 1, -1, 1};
const Vec h6 = {1, 1, -1, -1, -1, -1, 1, 1};
const Vec h7 = {1, -1, -1, 1, -1, 1, 1, -1};

Vec Trait() {
    Vec y(8);
    for (int i = 0; i < 8; ++i) y[i] = 10 + 3 * h1[i] + h2[i] + 0.3 * h5[i] - 0.2 * h6[i] + 0.25 * h7[i];
    return y;
}

const Mat kMean = {Vec(8, 1.0)};

struct Engine {
    Hend3_ST h;
    Engine() {
        h.PushBackY(Trait());
        h.Init();
        h.PushBackX(kMean);
    }
    // p of T against the background plus the given groups.
    double P(const Mat& T, const std::vector<Mat>& extra = {}) {
        for (const Mat& g : extra) h.PushBackX(g);
        h.PrepareF_Test();
        double F;
        const double p = h.F_Test(T, F, true);
        h.PopBackX(static_cast<long>(extra.size()));
        return p;
    }
};

}  // namespace

TEST(ModelSlct, MethodsAndOrder) {
    Engine e;
    const std::vector<Mat> cands = {{h2}, {h1}, {h3}};
    // Entry order, not ascending: h1 first, then h2 (significant once h1 is in).
    EXPECT_EQ(e.h.ModelSlct(cands, 0.05, 0.05, 0, false), (List{1, 0}));
    EXPECT_EQ(e.h.ModelSlct(cands, 0.05, 0.05, 2, false), (List{1, 0}));
    // Backward drops h3 (p = 1) and keeps the rest in their order.
    EXPECT_EQ(e.h.ModelSlct(cands, 0.05, 0.05, 1, false), (List{0, 1}));
    EXPECT_EQ(e.h.ModelSlct({{h1}, {h2}}, 0.05, 0.05, 1, false), (List{0, 1}));
    // Ties: two identical candidates have equal p; the earlier one enters, and
    // the copy then adds nothing.
    EXPECT_EQ(e.h.ModelSlct({{h2}, {h1}, {h1}}, 0.05, 0.05, 0, false), (List{1, 0}));
    // Every push was popped: the background test is unchanged after selections.
    Engine fresh;
    EXPECT_EQ(e.P({h2}), fresh.P({h2}));
}

TEST(ModelSlct, NoCandidatesAndIllegalMethod) {
    Engine e;
    const std::vector<Mat> none;
    for (long m : {0L, 1L, 2L}) EXPECT_TRUE(e.h.ModelSlct(none, 0.05, 0.05, m, false).empty()) << m;
    EXPECT_THROW_MSG(e.h.ModelSlct(none, 0.05, 0.05, 3, false), "Illegal method Option! Hend3_ST::ModelSlct");
    // Refused before any test: the last test's degrees of freedom are untouched.
    e.P({h1, h2});
    EXPECT_THROW_MSG(e.h.ModelSlct({{h1}}, 0.05, 0.05, -1, false), "Illegal method Option! Hend3_ST::ModelSlct");
    double df1, df2;
    e.h.DF(df1, df2);
    EXPECT_EQ(df1, 2.0);
    EXPECT_EQ(df2, 5.0);
}

// A p equal to the entry level does not enter; a p equal to the stay level leaves.
TEST(ModelSlct, LevelBoundaries) {
    Engine e;
    const double p = e.P({h2});
    const std::vector<Mat> one = {{h2}};
    const double above = std::nextafter(p, 1.0);
    EXPECT_TRUE(e.h.Forward(one, p, false).empty());
    EXPECT_EQ(e.h.Forward(one, above, false), (List{0}));
    EXPECT_TRUE(e.h.Backward(one, p, false).empty());
    EXPECT_EQ(e.h.Backward(one, above, false), (List{0}));
    // With fdr and a single p the level is used unchanged.
    EXPECT_TRUE(e.h.Forward(one, p, true).empty());
    EXPECT_EQ(e.h.Forward(one, above, true), (List{0}));
}

// With two selected p-values p1 <= q/2 < p2 < q the FDR level is q/2, so the
// weaker candidate leaves, while at the plain level q both stay.
TEST(ModelSlct, FdrLevelInRemoval) {
    Engine e;
    const double p_h2 = e.P({h2}, {{h1}});
    const double p_h1 = e.P({h1}, {{h2}});
    const double q = 1.5 * p_h2;
    ASSERT_LT(p_h1, q / 2);
    EXPECT_EQ(e.h.Backward({{h1}, {h2}}, q, false), (List{0, 1}));
    EXPECT_EQ(e.h.Backward({{h1}, {h2}}, q, true), (List{0}));
}

// h2 alone enters at 0.9 and leaves at 0.1 in the same cycle; when it enters
// again the selected list repeats one already seen, and the selection stops
// with it. (Cycling on to the 50-cycle limit would end with it removed.)
TEST(ModelSlct, StepwiseStopsAtRepeatedList) {
    Engine e;
    const double p = e.P({h2});
    ASSERT_GT(p, 0.1);
    ASSERT_LT(p, 0.9);
    EXPECT_EQ(e.h.Stepwise({{h2}}, 0.9, 0.1, false), (List{0}));
}

// The selection runs on a permutation engine too, and there on the residuals.
TEST(ModelSlct, OnPermutationEngine) {
    Hend3_Permu h(0);
    h.PushBackY(Trait());
    h.Init();
    h.PushBackX(kMean);
    h.PrepareF_Test(std::vector<std::vector<long>>{});
    EXPECT_EQ(h.ModelSlct({{h2}, {h1}, {h3}}, 0.05, 0.05, 0, false), (List{1, 0}));
}

// With no background the last removal step tests against an empty model, which
// reduces nothing; it must not keep the reduction of the previous internal model.
TEST(ModelSlct, EmptyBackgroundReducesNothing) {
    Vec y = Trait();
    for (double& v : y) v -= 10;  // centred: no mean column needed
    Hend3_ST h;
    h.PushBackY(y);
    h.Init();
    EXPECT_EQ(h.Backward({{h1}, {h3}}, 0.05, false), (List{0}));
}
