/*
 * Checks numeric helpers and genetic map functions against values worked out by hand or from
 * closed forms, including NaN, negative zero and bad sizes. The CommFunc tests pass all their
 * input as arguments, while GenetFunc::r picks its formula by the global g_map_function. The tests
 * that change this global set it before calling r and put it back to 0 at the end, because it is
 * shared by the whole process.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/CommFunc.h"
#include "common/GenetFunc.h"
#include "common/GlobVarb.h"
#include "test_util.h"

TEST(CommFunc, FloatEqualBoundary) {
    const double eps = std::ldexp(1.0, -52);
    EXPECT_EQ(double(CommFunc::FLOAT_TOL), 2.220446049250313e-16);
    // The gap is exactly the tolerance, 2^-52, and already counts as different, so the comparison
    // is strict.
    EXPECT_FALSE(CommFunc::FloatEqual(1.0, 1.0 + eps));
    EXPECT_TRUE(CommFunc::FloatNotEqual(1.0, 1.0 + eps));
    EXPECT_TRUE(CommFunc::FloatEqual(0.0, 1e-16));
    EXPECT_TRUE(CommFunc::FloatEqual(1e-20, -1e-20));
    EXPECT_FALSE(CommFunc::FloatEqual(0.0, 2.220446e-16 + 1e-22));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN makes both calls false, so FloatNotEqual can't be replaced by the negation of
    // FloatEqual.
    EXPECT_FALSE(CommFunc::FloatEqual(1.0, nan));
    EXPECT_FALSE(CommFunc::FloatNotEqual(1.0, nan));
}

TEST(CommFunc, SignMaxMin) {
    EXPECT_EQ(CommFunc::Sign(3.0, -0.0), 3.0);
    EXPECT_EQ(CommFunc::Sign(3.0, -1e-300), -3.0);
    EXPECT_TRUE(std::signbit(CommFunc::Sign(-0.0, 1.0)));
    EXPECT_EQ(CommFunc::Sign(-2.0, 5.0), 2.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN as the sign argument falls on the negative side, whereas -0.0 above counts as
    // positive.
    EXPECT_EQ(CommFunc::Sign(3.0, nan), -3.0);
    EXPECT_EQ(CommFunc::Max(1.0, nan), 1.0);
    EXPECT_EQ(CommFunc::Min(1.0, nan), 1.0);
    EXPECT_EQ(CommFunc::Max(1.0, 2.0), 2.0);
    EXPECT_EQ(CommFunc::Min(1.0, 2.0), 1.0);
    EXPECT_EQ(double(CommFunc::Abs(-2.5)), 2.5);
}

TEST(CommFunc, CholeskyOfTwoByTwo) {
    float r0[2] = {4, 2}, r1[2] = {2, 3};
    float* a[2] = {r0, r1};
    float p[2];
    // The factor's diagonal goes to p and the rest below the diagonal of a: sqrt(4) = 2, 2 / 2 =
    // 1, sqrt(3 - 1 * 1) = sqrt(2).
    CommFunc::choldc(a, 2, p);
    EXPECT_FLOAT_EQ(p[0], 2.0f);
    EXPECT_FLOAT_EQ(p[1], std::sqrt(2.0f));
    EXPECT_FLOAT_EQ(a[1][0], 1.0f);
    EXPECT_FLOAT_EQ(a[0][1], 2.0f);  // upper triangle untouched
}

namespace {
// The second pivot is 1 - 2 * 2 = -3, which has no real square root.
void choldc_not_positive_definite() {
    float r0[2] = {1, 2}, r1[2] = {2, 1};
    float* a[2] = {r0, r1};
    float p[2];
    CommFunc::choldc(a, 2, p);
}
}  // namespace

TEST(CommFuncDeathTest, CholeskyFailureEndsProcess) {
    EXPECT_EXIT(choldc_not_positive_definite(), ::testing::ExitedWithCode(1), "choldc failed");
}

TEST(CommFunc, MatMultiplyVec) {
    std::vector<double> out{9, 9, 9, 9};
    // The vector holds one entry per row: 1*1 + 3*10 + 5*100 = 531 and 2 + 40 + 600 = 642. The
    // four old entries of out must be gone.
    CommFunc::mat_multiply_vec({{1, 2}, {3, 4}, {5, 6}}, {1, 10, 100}, out);
    EXPECT_EQ(out, (std::vector<double>{531, 642}));
    EXPECT_THROW_MSG(CommFunc::mat_multiply_vec({}, {1}, out), "Empty matrix or vector! MatFunc::mat_multiply_vec");
    EXPECT_THROW_MSG(CommFunc::mat_multiply_vec({{1}}, {1, 2}, out),
                     "Matrix and vector size mismath! MatFunc::mat_multiply_vec");
    EXPECT_THROW_MSG(CommFunc::mat_multiply_vec({{}}, {1}, out), "Illegal matrix! MatFunc::mat_multiply_vec");
}

TEST(GenetFunc, MapFunctionsAgainstClosedForms) {
    // Closed forms: Haldane 0.5(1-e^{-2d/100}); converted 2h/(1+2h); Kosambi 0.5 tanh(2d/100).
    struct Row { long fn; double d; double expected; };
    const double h10 = 0.5 * (1 - std::exp(-0.2)), h50 = 0.31606027941427883;
    const Row rows[] = {
        {0, 0, 0}, {0, 10, 0.09063462346100909}, {0, 50, h50},
        {1, 0, 0}, {1, 10, 2 * h10 / (1 + 2 * h10)}, {1, 50, 2 * h50 / (1 + 2 * h50)},
        {2, 0, 0}, {2, 10, 0.5 * std::tanh(0.2)},
        {2, 50, (std::exp(2.0) - 1) / (2 * (std::exp(2.0) + 1))},
    };
    for (const Row& r : rows) {
        g_map_function = r.fn;
        EXPECT_NEAR(GenetFunc::r(r.d), r.expected, 1e-15) << "function " << r.fn << " at " << r.d;
    }
    EXPECT_NEAR(h10, 0.09063462346100909, 1e-16);
    g_map_function = 2;
    // Function 2 is odd in d and takes a negative distance; functions 0 and 1 throw for the same
    // value in the Errors test.
    EXPECT_NEAR(GenetFunc::r(-0.5), -std::tanh(0.01) / 2, 1e-16);
    g_map_function = 0;
}

TEST(GenetFunc, Errors) {
    g_map_function = 0;
    EXPECT_THROW_MSG(GenetFunc::r(-0.5), "Illegal distance value! GenetFunc::haldance");
    g_map_function = 1;
    EXPECT_THROW_MSG(GenetFunc::r(-0.5), "Illegal distance value! GenetFunc::haldance_wadington");
    // An unknown code is refused whatever the distance: even -1 gives this message, not the one
    // about distance.
    g_map_function = 3;
    EXPECT_THROW_MSG(GenetFunc::r(10), "Illegal map GenetFunc! GenetFunc::r");
    EXPECT_THROW_MSG(GenetFunc::r(-1), "Illegal map GenetFunc! GenetFunc::r");
    g_map_function = 0;
}
