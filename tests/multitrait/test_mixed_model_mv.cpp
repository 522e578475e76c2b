// The variance-covariance model of a trait group: variances, covariances and
// their column order against the ANOVA estimates of a balanced layout and
// the dense reference values of tests/data/mixed/reference_values.py; the
// working scale of each trait; the floor of variances only; refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/StatFunc.h"
#include "stats/mixed_fixtures.h"
#include "stats/mixed_model_MV.h"
#include "test_util.h"

namespace {

using mixfix::mat;
using mixfix::vec;

// Components of the traits Y under one random grouping (mean fixed).
mat fit(const mat& Y, const std::vector<int>& groups, int levels, long method, const vec* covariate = nullptr) {
    mixed_model_MV m;
    m.import_data(Y);
    m.push_back_X(vec(Y[0].size(), 1.0));
    if (covariate) m.push_back_X(*covariate);
    m.push_back_U(mixfix::incidence(groups, levels));
    m.set_method(method, 1, 1);
    m.var_est();
    mat out;
    m.var_cmp(out);
    return out;
}

vec scaled(const vec& y, double f) {
    vec out(y);
    for (double& v : out) v *= f;
    return out;
}

}  // namespace

// Balanced one-way data as z, z and -z: every variance is the ANOVA
// estimate (2.789375 among groups, 0.2483333 within), every covariance the
// same with the sign of the product, in the order var 0, var 1, var 2,
// cov(0,1), cov(0,2), cov(1,2). The negative covariances are kept.
TEST(GroupVarianceModel, BalancedThreeTraitsAgainstAnova) {
    const vec z = mixfix::balanced_y();
    for (long method : {0L, 1L}) {
        SCOPED_TRACE(method);
        const mat c = fit({z, z, scaled(z, -1.0)}, mixfix::balanced_groups(), 3, method);
        ASSERT_EQ(c.size(), 2u);
        const double want[2] = {2.789375, 0.24833333333333333};
        const double sign[6] = {1, 1, 1, 1, -1, -1};
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(c[i].size(), 6u);
            for (int k = 0; k < 6; ++k) EXPECT_NEAR(c[i][k], sign[k] * want[i], 1e-9) << i << " " << k;
        }
    }
    // Distinct values show the packing: z, 2z, -z give var 1, 4, 1 and
    // cov 2, -1, -2 times the component.
    const mat c = fit({z, scaled(z, 2.0), scaled(z, -1.0)}, mixfix::balanced_groups(), 3, 1);
    const double factor[6] = {1, 4, 1, 2, -1, -2};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(c[1][k], factor[k] * 0.24833333333333333, 1e-9) << k;
    EXPECT_EQ(mixed_model_MV::pair_column(1, 2, 3), 5);
    EXPECT_EQ(mixed_model_MV::pair_column(0, 3, 4), 6);
    EXPECT_EQ(mixed_model_MV::pair_column(2, 3, 4), 9);
}

// One trait is the single-trait estimate: the dense reference values of the
// unbalanced layout with a covariate, MINQUE(0) and MINQUE(1).
TEST(GroupVarianceModel, OneTraitEqualsSingleTraitMinque) {
    const vec x = mixfix::unbalanced_x();
    struct Case {
        long method;
        double sa, se;
    } cases[] = {{0, 4.469807167, 0.04869296088}, {1, 3.584626535, 0.4850366451}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.method);
        const mat c = fit({mixfix::unbalanced_y()}, mixfix::unbalanced_groups(), 3, k.method, &x);
        ASSERT_EQ(c.size(), 2u);
        ASSERT_EQ(c[0].size(), 1u);
        EXPECT_NEAR(c[0][0], k.sa, 1e-8 * k.sa);
        EXPECT_NEAR(c[1][0], k.se, 1e-8 * k.se);
    }
}

// Traits in units 1e-3 and 1e3 times apart are held each in its own working
// scale: variances scale by the square of their factor, covariances by the
// product, and the correlations stay those of the unscaled traits.
TEST(GroupVarianceModel, TraitScalesKeepCorrelations) {
    const vec y0 = mixfix::unbalanced_y(), x = mixfix::unbalanced_x();
    vec y1(y0.size());
    for (std::size_t i = 0; i < y0.size(); ++i) y1[i] = 0.5 * y0[i] + x[i] + (i % 3 == 0 ? 0.7 : -0.2);
    const auto groups = mixfix::unbalanced_groups();
    const mat plain = fit({y0, y1}, groups, 3, 1);
    const mat apart = fit({scaled(y0, 1e-3), scaled(y1, 1e3)}, groups, 3, 1);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_NEAR(apart[i][0], plain[i][0] * 1e-6, 1e-9 * std::fabs(plain[i][0] * 1e-6));
        EXPECT_NEAR(apart[i][1], plain[i][1] * 1e6, 1e-9 * std::fabs(plain[i][1] * 1e6));
        EXPECT_NEAR(apart[i][2], plain[i][2], 1e-9 * std::fabs(plain[i][2]));
        const double r0 = plain[i][2] / std::sqrt(plain[i][0] * plain[i][1]);
        const double r1 = apart[i][2] / std::sqrt(apart[i][0] * apart[i][1]);
        EXPECT_NEAR(r1, r0, 1e-9);
    }
    EXPECT_GT(std::fabs(plain[0][2]), 0.1);
}

// A negative variance is floored to 1e-5 |first non-zero observation| u0
// (u0 the first deviate after a restart of the generator); a trait whose
// first observation is 0 is floored by its next one, not to 0. The
// covariances are not floored.
TEST(GroupVarianceModel, FloorOfVariancesOnly) {
    // Group means 2.5, 2.4, 2.6 against a within spread of about 1.5: the
    // among-group component is negative.
    const vec y0 = {0.0, 4.0, 1.5, 4.5, 1.0, 3.6, 0.9, 4.1, 1.2, 3.8, 1.1, 4.3};
    const vec y1 = scaled(y0, -3.0);
    const auto groups = mixfix::balanced_groups();
    mixed_model_MV m;
    m.import_data(mat{y0, y1});
    m.push_back_X(vec(y0.size(), 1.0));
    m.push_back_U(mixfix::incidence(groups, 3));
    m.set_method(1, 1, 1);
    m.var_est();
    mat c;
    m.var_cmp(c);
    long seed = -5251949;
    const double u0 = StatFunc::UniformDev(0.0, 1.0, seed);
    EXPECT_TRUE(m.floored(0, 0));
    EXPECT_TRUE(m.floored(0, 1));
    EXPECT_FALSE(m.floored(1, 0));
    EXPECT_DOUBLE_EQ(c[0][0], 1e-5 * 4.0 * u0);
    EXPECT_DOUBLE_EQ(c[0][1], 1e-5 * 12.0 * u0);
    // The pair's component is the unfloored estimate, -3 times trait 0's:
    // the positive ANOVA contrast of this layout, (MSB - MSW) / 4.
    double grand = 0.0;
    for (double v : y0) grand += v / 12.0;
    double msb = 0.0, msw = 0.0;
    for (int g = 0; g < 3; ++g) {
        double mean = 0.0;
        for (int k = 0; k < 4; ++k) mean += y0[4 * g + k] / 4.0;
        msb += 4.0 * (mean - grand) * (mean - grand) / 2.0;
        for (int k = 0; k < 4; ++k) msw += (y0[4 * g + k] - mean) * (y0[4 * g + k] - mean) / 9.0;
    }
    ASSERT_LT(msb, msw);
    EXPECT_NEAR(c[0][2], -3.0 * (msb - msw) / 4.0, 1e-9);
    EXPECT_NEAR(c[1][2], -3.0 * msw, 1e-9);
}

TEST(GroupVarianceModel, Refusals) {
    mixed_model_MV m;
    EXPECT_THROW_MSG(m.import_data(mat{}), "\"Y\" is a empty vector! mixed_model::import");
    EXPECT_THROW_MSG(m.import_data(mat{{1, 2, 3}, {1, 2}}), "The size of Y is mismatch! mixed_model_MV::import_data");
    mat out;
    EXPECT_THROW_MSG(m.var_cmp(out), "No variance found! mixed_model::var_cmp");
    m.import_data(mat{mixfix::balanced_y(), mixfix::balanced_y()});
    m.push_back_X(vec(12, 1.0));
    m.push_back_U(mixfix::incidence(mixfix::balanced_groups(), 3));
    for (long method : {2L, 3L, 5L}) {
        m.set_method(method, 1, 1);
        EXPECT_THROW_MSG(m.var_est(), "Illegal method option of variance estimation for multiple traits!");
    }
    EXPECT_THROW_MSG(m.var_cmp(out), "No variance found! mixed_model::var_cmp");
}
