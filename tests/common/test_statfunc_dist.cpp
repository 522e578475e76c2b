// Distributions and critical values against closed forms, textbook tables and
// an independent transcription of the step search (tests/data/stat/reference_values.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "common/StatFunc.h"
#include "test_util.h"

namespace {
const double PI = 3.14159265358979323846;
}

TEST(StatFuncDist, GammaBetaAgainstClosedForms) {
    EXPECT_NEAR(StatFunc::gammln(0.5), 0.5 * std::log(PI), 1e-10);
    EXPECT_NEAR(StatFunc::gammln(1.0), 0.0, 1e-10);
    EXPECT_NEAR(StatFunc::gammln(10.0), std::log(362880.0), 1e-10);
    EXPECT_NEAR(StatFunc::gammln(100.5), std::lgamma(100.5), 1e-9);
    // I_x(a, 1) = x^a, I_x(1, b) = 1 - (1-x)^b, on both sides of the switch point.
    struct Row { double a, b, x, expected; };
    const Row rows[] = {
        {3, 1, 0.2, 0.008}, {3, 1, 0.9, 0.729}, {1, 4, 0.1, 1 - std::pow(0.9, 4)},
        {1, 4, 0.7, 1 - std::pow(0.3, 4)}, {2.5, 1, 0.5, std::pow(0.5, 2.5)}, {2, 3, 0, 0}, {2, 3, 1, 1},
    };
    for (const Row& r : rows) EXPECT_NEAR(StatFunc::betai(r.a, r.b, r.x), r.expected, 1e-9) << r.a << " " << r.x;
    // P(1, x) = 1 - e^-x through the series (x < 2) and the continued fraction (x >= 2).
    for (double x : {0.3, 1.5, 2.0, 7.0}) EXPECT_NEAR(StatFunc::gammp(1.0, x), 1 - std::exp(-x), 1e-12) << x;
    double g, gln;
    StatFunc::gser(g, 2.0, 0.0, gln);
    EXPECT_EQ(g, 0.0);
    StatFunc::gcf(g, 1.0, 3.0, gln);
    EXPECT_NEAR(g, std::exp(-3.0), 1e-13);
    EXPECT_NEAR(gln, 0.0, 1e-10);
}

TEST(StatFuncDist, TailProbabilities) {
    struct Row { const char* what; double got, expected; };
    const double t = 1.7, F = 2.3, c = 3.1;
    const Row rows[] = {
        // Cauchy (1 df) and 2 df t in closed form.
        {"t1", StatFunc::t_prob(1, t, true), 1 - 2 * std::atan(t) / PI},
        {"t2", StatFunc::t_prob(2, t, true), 1 - t / std::sqrt(2 + t * t)},
        {"t2 one tail", StatFunc::t_prob(2, t, false), (1 - t / std::sqrt(2 + t * t)) / 2},
        {"t(10) 2.228139", StatFunc::t_prob(10, 2.228138851986, true), 0.05},  // textbook table
        {"t at 0", StatFunc::t_prob(7, 0, true), 1.0},
        {"t at 0 one tail", StatFunc::t_prob(7, 0, false), 0.5},
        // F(2, d2): (1 + 2F/d2)^(-d2/2); F(1, 1) = t1^2.
        {"F(2,8)", StatFunc::F_prob(2, 8, F), std::pow(1 + 2 * F / 8, -4.0)},
        {"F(1,1)", StatFunc::F_prob(1, 1, F), 1 - 2 * std::atan(std::sqrt(F)) / PI},
        {"F(1,100) 5% point", StatFunc::F_prob(1, 100, 3.93614298), 0.05},
        {"F at 0", StatFunc::F_prob(3, 12, 0), 1.0},
        // chi2: k=2 e^{-x/2}; k=1 erfc(sqrt(x/2)); k=4 e^{-x/2}(1 + x/2).
        {"chi2 k=2", StatFunc::chi_prob(2, c), std::exp(-c / 2)},
        {"chi2 k=1", StatFunc::chi_prob(1, c), std::erfc(std::sqrt(c / 2))},
        {"chi2 k=4", StatFunc::chi_prob(4, 9.0), std::exp(-4.5) * 5.5},
        {"chi2 at 0", StatFunc::chi_prob(3, 0), 1.0},
    };
    for (const Row& r : rows) EXPECT_NEAR(r.got, r.expected, 1e-9) << r.what;
}

TEST(StatFuncDist, CriticalValues) {
    // Quantiles as R gives them (qf, qt, qchisq) and textbook tables, within 1e-6.
    EXPECT_NEAR(StatFunc::F_val(1, 100, 0.05), 3.93614298, 1e-6);
    EXPECT_NEAR(StatFunc::F_val(2, 50, 0.01), 5.05661086, 1e-6);
    EXPECT_NEAR(StatFunc::t_val(10, 0.025), 2.228138851986, 1e-6);
    EXPECT_NEAR(StatFunc::chi_val(1, 0.05), 3.841458820694, 1e-6);
    // Closed forms: chi2_2 quantile -2 ln p; F(2, d2) d2/2 (p^(-2/d2) - 1).
    EXPECT_NEAR(StatFunc::chi_val(2, 0.01), -2 * std::log(0.01), 2e-8);
    // The walk itself: an independent transcription with the closed-form tails
    // ends on the same point of the step grid (not merely near the quantile).
    EXPECT_DOUBLE_EQ(StatFunc::F_val(2, 50, 0.01), 5.056610860629007);
    EXPECT_DOUBLE_EQ(StatFunc::t_val(1, 0.025), 12.70620473078452);
    // Targets below 1e-8, such as a SNP pair scan's 0.001 / (n^2 / 2): the
    // quantile, not 100 because the tail at 100 lies within 1e-8 of them.
    for (double p : {2e-9, 2e-11, 1e-16}) {
        const double d2 = 477.0, want = d2 / 2 * (std::pow(p, -2 / d2) - 1);
        EXPECT_NEAR(StatFunc::F_val(2, d2, p), want, 1e-6 * want) << p;
    }
    // F(1, 477) is the square of t(477), whose two-sided 2e-9 quantile is
    // 6.1159935 (the t density integrated numerically).
    EXPECT_NEAR(StatFunc::F_val(1, 477, 2e-9), 37.405377, 1e-4);
    // Target above 100: walks 200, 300, ... then halves (exact 4052.180695476844).
    EXPECT_DOUBLE_EQ(StatFunc::F_val(1, 1, 0.01), 4052.1806954813655);
    // Round trip below 100.
    EXPECT_NEAR(StatFunc::F_val(3, 20, StatFunc::F_prob(3, 20, 3.5)), 3.5, 2e-8);
    // Within 1e-8 of T(100) the answer is exactly 100; below a target of 1e-8
    // within 1e-8 of it relatively. A far tail is no longer taken for 100:
    // T(100) of F(4, 30) is about 1e-17, and chi2_2 at 1e-10 is -2 ln 1e-10
    // (its tail is 1 less a number near 1 there: good to about 1e-6).
    EXPECT_EQ(StatFunc::F_val(1, 1, StatFunc::F_prob(1, 1, 100.0) + 5e-9), 100.0);
    const double far = StatFunc::F_prob(4, 30, 100.0);
    EXPECT_EQ(StatFunc::F_val(4, 30, far * (1 + 5e-9)), 100.0);
    EXPECT_LT(StatFunc::F_val(4, 30, far + 5e-9), 30.0);
    EXPECT_NEAR(StatFunc::chi_val(2, 1e-10), -2 * std::log(1e-10), 1e-4);
}

TEST(StatFuncDist, Refusals) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double g, gln;
    EXPECT_THROW_MSG(StatFunc::F_prob(2, 3, -0.5), "Bad x in routine betai!");
    EXPECT_THROW_MSG(StatFunc::betai(2, 3, 1.5), "Bad x in routine betai!");
    EXPECT_THROW_MSG(StatFunc::chi_prob(3, -1), "Invalid arguments in routine gammp");
    EXPECT_THROW_MSG(StatFunc::chi_prob(0, 1), "Invalid arguments in routine gammp");
    EXPECT_THROW_MSG(StatFunc::gser(g, 2, -1, gln), "x less than 0 in routine gser");
    EXPECT_THROW_MSG(StatFunc::chi_prob(2e6, 2e6 - 1), "a too large, ITMAX too small in routine gser");
    EXPECT_THROW_MSG(StatFunc::gcf(g, 1e6, 1e6 + 2, gln), "a too large, ITMAX too small in gcf");
    for (double p : {0.0, -0.1, 1.0, 1.5, nan}) {
        EXPECT_THROW_MSG(StatFunc::F_val(2, 10, p), "Invalid probability! StatFunc::F_val") << p;
        EXPECT_THROW_MSG(StatFunc::chi_val(2, p), "Invalid probability! StatFunc::chi_val") << p;
    }
    for (double p : {0.5, 0.7, 0.0, -1.0, nan})
        EXPECT_THROW_MSG(StatFunc::t_val(5, p), "Invalid probability! StatFunc::t_val") << p;
    // A target far beyond reach ends with an error instead of walking for ever
    // (the F(1,1) quantile at 1e-7 is about 4e13).
    EXPECT_THROW_MSG(StatFunc::F_val(1, 1, 1e-7), "Search does not converge! StatFunc::F_val");
}

namespace {

// ln P(F(2m, d2) > f) by the finite sum of the incomplete beta with an
// integer second argument: I_x(a, m) = sum_{k<m} Gamma(a+k) / (Gamma(a) k!)
// x^a (1-x)^k, a = d2/2, x = d2 / (d2 + 2m f); summed in logs.
double log_tail_even_df1(long m, double d2, double f) {
    const double a = d2 / 2.0, x = d2 / (d2 + 2.0 * m * f);
    const double l1x = std::log(2.0 * m * f / (d2 + 2.0 * m * f));
    std::vector<double> terms;
    for (long k = 0; k < m; ++k)
        terms.push_back(std::lgamma(a + k) - std::lgamma(a) - std::lgamma(k + 1.0) + a * std::log(x) + k * l1x);
    const double top = *std::max_element(terms.begin(), terms.end());
    double s = 0.0;
    for (double v : terms) s += std::exp(v - top);
    return top + std::log(s);
}

}  // namespace

TEST(StatFuncDist, LogTailOfF) {
    struct Row { long m; double d2, f; };
    const Row rows[] = {
        {1, 8, 2.3},        {1, 100, 30},      {2, 30, 0.3},   // near 1: the complement branch
        {3, 40, 4.0},       {1, 1000, 5000},   // p = 11^-500, below any double
        {5, 200, 400},      {51, 14898, 20},   {51, 14898, 900},  // 102 and 14898 df: 100 environments
        {51, 14898, 2500},  {4, 60, 1e6},
    };
    for (const Row& r : rows) {
        const double want = log_tail_even_df1(r.m, r.d2, r.f);
        const double got = StatFunc::F_log_prob(2.0 * r.m, r.d2, r.f);
        EXPECT_NEAR(got, want, 1e-7 * std::max(1.0, std::fabs(want))) << r.m << " " << r.d2 << " " << r.f;
        // Where the tail is a normal double it is the log of F_prob.
        const double p = StatFunc::F_prob(2.0 * r.m, r.d2, r.f);
        if (p >= std::numeric_limits<double>::min()) {
            EXPECT_NEAR(got, std::log(p), 1e-7 * std::max(1.0, std::fabs(want))) << r.f;
        } else {
            EXPECT_LT(want, std::log(std::numeric_limits<double>::min())) << r.f;
        }
    }
    // F(2, 1000) at 5000: -500 ln 11 exactly.
    EXPECT_NEAR(StatFunc::F_log_prob(2, 1000, 5000), -500 * std::log(11.0), 1e-9 * 500 * std::log(11.0));
    // The ends and the beta function itself: I_x(a, 1) = x^a far below a double.
    EXPECT_EQ(StatFunc::F_log_prob(3, 12, 0), 0.0);
    EXPECT_EQ(StatFunc::log_betai(2, 3, 0), -std::numeric_limits<double>::infinity());
    EXPECT_NEAR(StatFunc::log_betai(400, 1, 0.01), 400 * std::log(0.01), 1e-9 * 1842);
    EXPECT_THROW_MSG(StatFunc::F_log_prob(2, 3, -0.5), "Bad x in routine log_betai!");
}

TEST(StatFuncDist, DropOffRule) {
    // F(2, 1000): ln p = -500 ln(1 + F/500). A peak at F 3000 has p about
    // 1e-423; ten times it reaches down to F (ln(1 + F/500) = ln 7 -
    // ln 10 / 500), about 2983.9. In doubles every one of these p-values is 0.
    const StatFunc::DropOff rule(10, 2, 1000, 3000);
    EXPECT_TRUE(rule.logs());
    struct Row { double F; bool above; };
    const Row rows[] = {{3000, false}, {2990, false}, {2984, false}, {2983, true}, {2000, true}, {5000, false}};
    for (const Row& r : rows) {
        EXPECT_EQ(StatFunc::F_prob(2, 1000, r.F), 0.0);  // the plain rule would keep every point
        EXPECT_EQ(rule.above_F(r.F), r.above) << r.F;
        EXPECT_EQ(rule.below_F(r.F), !r.above) << r.F;
    }
    // A point whose p is a normal double lies beyond an underflowed limit.
    EXPECT_TRUE(rule.above_F(100));

    // Where the peak's p is a normal double the rule is the plain comparison,
    // bit for bit, on both sides of the limit and at it.
    const double df1 = 4, df2 = 60, peak = 9.0;
    const StatFunc::DropOff plain(10, df1, df2, peak);
    EXPECT_FALSE(plain.logs());
    const double limit = 10 * StatFunc::F_prob(df1, df2, peak);
    for (double F = 0.0; F < 40.0; F += 0.37) {
        const double p = StatFunc::F_prob(df1, df2, F);
        EXPECT_EQ(plain.above_F(F), p > limit) << F;
        EXPECT_EQ(plain.below_F(F), p < limit) << F;
    }
    // From stored p-values: the log is read only where the peak's p underflows.
    int reads = 0;
    const StatFunc::DropOff stored(10, 1e-5, [&] { return ++reads, std::log(1e-5); });
    EXPECT_TRUE(stored.above(2e-4, [&] { return ++reads, 0.0; }));
    EXPECT_FALSE(stored.above(1e-4, [&] { return ++reads, 0.0; }));
    EXPECT_EQ(reads, 0);
    const StatFunc::DropOff tiny(10, 0.0, [] { return -2000.0; });
    EXPECT_TRUE(tiny.above(0.0, [] { return -1990.0; }));
    EXPECT_FALSE(tiny.above(0.0, [] { return -1998.0; }));
    EXPECT_TRUE(tiny.below(0.0, [] { return -1998.0; }));
}
