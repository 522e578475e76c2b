// The mixed model in other units of the trait: multiplying y by c multiplies
// the fixed and random effects and their SEs by c and the variance
// components by c^2, and leaves the p-values as they are. Each estimator path
// is fitted on the unbalanced fixture (mean and covariate fixed, one random
// factor) in the original units and in the scaled ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "mixed_fixtures.h"
#include "stats/mixed_model.h"

namespace {

using mixfix::mat;
using mixfix::vec;

// Every result read through the accessors after one estimator path.
struct Fit {
    vec var, b, b_se, b_p, e, e_se, e_p;
    double miu = 0.0, ve = 0.0;
};

enum Path { MIVQUE_GLS_BLUP, REML_GLS_LUP, MINQUE0_OLS_AUP, EM_GLS_BLUP, JACKKNIFE, GIBBS };

Fit fit(Path path, double c) {
    vec y = mixfix::unbalanced_y();
    for (double& v : y) v *= c;
    mixed_model m;
    mixfix::one_way(m, y, mixfix::unbalanced_groups(), 3);
    m.push_back_X(mixfix::unbalanced_x());
    switch (path) {
        case MIVQUE_GLS_BLUP: m.set_method(5, 1, 0); break;
        case REML_GLS_LUP: m.set_method(2, 1, 1); break;
        case MINQUE0_OLS_AUP: m.set_method(0, 0, 2); break;
        case EM_GLS_BLUP: m.set_method(3, 1, 0); break;
        case JACKKNIFE: m.set_method(5, 1, 1); break;
        case GIBBS: break;
    }
    if (path == JACKKNIFE) {
        m.jknf_test(true, true, true, 1);
    } else if (path == GIBBS) {
        // The sampler reports its progress on the console.
        std::streambuf* old = std::cout.rdbuf();
        std::ostringstream sink;
        std::cout.rdbuf(sink.rdbuf());
        m.MCMC(true, 30);
        std::cout.rdbuf(old);
    } else {
        m.var_est();
        m.fixed_eff_est(true);
        m.random_eff_pre();
    }
    Fit f;
    if (path == JACKKNIFE || path == GIBBS) {
        vec p;
        m.var_cmp(f.var, p);
    } else {
        m.var_cmp(f.var);
    }
    f.b.resize(2);
    f.b_se.resize(2);
    f.b_p.resize(2);
    for (long k = 0; k < 2; ++k) m.b(f.b[k], f.b_se[k], f.b_p[k], k);
    if (path == JACKKNIFE || path == GIBBS) {
        m.e(f.e, f.e_se, f.e_p, 1);
    } else {
        m.e(1, f.e);
    }
    f.miu = m.Miu();
    f.ve = m.Ve();
    return f;
}

// got == scale * ref to `rel` relative to the largest entry.
void expect_scaled(const vec& got, const vec& ref, double scale, const std::string& what, double rel) {
    ASSERT_EQ(got.size(), ref.size()) << what;
    double big = 0.0;
    for (double v : ref) big = std::max(big, std::fabs(v * scale));
    for (size_t k = 0; k < ref.size(); ++k)
        EXPECT_NEAR(got[k], ref[k] * scale, rel * big) << what << " [" << k << "]";
}

}  // namespace

TEST(MixedModelScale, EstimatesFollowTheUnitsOfTheTrait) {
    // Both fixtures have a moderate spread: they are used as they are.
    mixed_model m;
    mixfix::unbalanced(m);
    EXPECT_EQ(m.y_scale_exp(), 0);
    mixfix::balanced(m);
    EXPECT_EQ(m.y_scale_exp(), 0);

    const Path paths[] = {MIVQUE_GLS_BLUP, REML_GLS_LUP, MINQUE0_OLS_AUP, EM_GLS_BLUP, JACKKNIFE, GIBBS};
    // Powers of two are carried exactly, so those results must be bit-equal.
    const double scales[] = {1e-4, 1e4, 1e6, std::ldexp(1.0, 20), std::ldexp(1.0, -20)};
    for (Path path : paths) {
        const Fit ref = fit(path, 1.0);
        // The unscaled fit is not degenerate (a floored residual gave 1e-300
        // p-values before).
        ASSERT_GT(ref.ve, 0.01) << path;
        for (double c : scales) {
            int e = 0;
            const bool power_of_two = std::frexp(c, &e) == 0.5;
            // EM starts from components of 1 in the working units and stops
            // within 1% of its limit, so under other factors than powers of
            // two its stopping point moves within that rule.
            const double rel = (path == EM_GLS_BLUP && !power_of_two) ? 1e-3 : 1e-9;
            const std::string what = "path " + std::to_string(path) + " scale " + std::to_string(c);
            const Fit got = fit(path, c);
            expect_scaled(got.var, ref.var, c * c, what + " var", rel);
            expect_scaled(got.b, ref.b, c, what + " b", rel);
            expect_scaled(got.b_se, ref.b_se, c, what + " b se", rel);
            expect_scaled(got.b_p, ref.b_p, 1.0, what + " b p", rel);
            expect_scaled(got.e, ref.e, c, what + " e", rel);
            expect_scaled(got.e_se, ref.e_se, c, what + " e se", rel);
            expect_scaled(got.e_p, ref.e_p, 1.0, what + " e p", rel);
            EXPECT_NEAR(got.miu, ref.miu * c, rel * std::fabs(ref.miu * c)) << what;
            EXPECT_NEAR(got.ve, ref.ve * c * c, rel * ref.ve * c * c) << what;
            if (power_of_two) {
                EXPECT_EQ(got.b_se[0], ref.b_se[0] * c) << what;
                EXPECT_EQ(got.var, [&] {
                    vec v = ref.var;
                    for (double& x : v) x *= c * c;
                    return v;
                }()) << what;
                EXPECT_EQ(got.b_p, ref.b_p) << what;
            }
        }
    }
}

TEST(MixedModelScale, WorkingExponentFromTheSpread) {
    // Spread below 2^-8 or from 2^8 on is brought into [1, 2); y without
    // spread (one value, or all equal) is used as it is.
    struct Case {
        vec y;
        int exp;
    } cases[] = {
        {{1.0, 3.0}, 0},                           // sd 1
        {{0.0, 1.0 / 128}, 0},                     // sd 2^-8
        {{0.0, 1.0 / 256}, -9},                    // sd 2^-9
        {{0.0, 510.0}, 0},                         // sd 255
        {{0.0, 512.0}, 8},                         // sd 256
        {{1e6, 1e6 + 3e5}, 17},                    // sd 1.5e5 in [2^17, 2^18)
        {{7e9}, 0},                                // one value
        {{-4e12, -4e12, -4e12}, 0},                // no spread
        {{1e300, -1e300}, 996},                    // squares would overflow
    };
    for (const Case& c : cases) {
        mixed_model m;
        m.import_data(c.y);
        EXPECT_EQ(m.y_scale_exp(), c.exp) << c.y[0];
    }
}
