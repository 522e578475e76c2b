// Jackknife tests and Gibbs sampling of the mixed model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <omp.h>

#include "common/RandomCore.h"
#include "common/StatFunc.h"
#include "mixed_fixtures.h"
#include "stats/mixed_model.h"
#include "test_util.h"

using mixfix::mat;
using mixfix::vec;

namespace {

struct Jack {
    double se, t, p;
};

// Delete-a-group jackknife of a quantity from its refits, written out from
// the textbook formulas.
Jack jackknife(double full, const vec& refits) {
    const double N = static_cast<double>(refits.size());
    double mean = 0.0;
    for (double v : refits) mean += v;
    mean /= N;
    double ss = 0.0;
    for (double v : refits) ss += (v - mean) * (v - mean);
    const double se = std::sqrt((N - 1) / N * ss);
    const double t = std::fabs(N * full - (N - 1) * mean) / se;
    return {se, t, StatFunc::t_prob(N - 1, t, true)};
}

double mean_of(const vec& y) {
    double s = 0.0;
    for (double v : y) s += v;
    return s / static_cast<double>(y.size());
}

double sample_var(const vec& y) {
    const double m = mean_of(y);
    double s = 0.0;
    for (double v : y) s += (v - m) * (v - m);
    return s / static_cast<double>(y.size() - 1);
}

}  // namespace

// ---------------------------------------------------------------------------
// Jackknife

// Eleven observations in groups of two: six samples, the last deleting only
// observation 10. With the mean alone and no random factor every refit is the
// mean and the sample variance of the kept observations. A zero column's
// effect gets se 0, t 0 and p 1. The full data are back afterwards.
TEST(MixedJackknife, GroupsOfTwoOnElevenObservations) {
    const vec y = {3.1, 4.7, 2.2, 5.9, 4.4, 3.8, 6.1, 2.9, 5.2, 4.0, 3.3};
    mixed_model m;
    m.import_data(y);
    m.push_back_X(vec(11, 1.0));
    m.push_back_X(vec(11, 0.0));
    m.jknf_test(true, true, false, 2);

    vec mean_refits, var_refits;
    for (size_t s = 0; s < 11; s += 2) {
        vec kept;
        for (size_t j = 0; j < 11; ++j)
            if (j < s || j >= s + 2) kept.push_back(y[j]);
        mean_refits.push_back(mean_of(kept));
        var_refits.push_back(sample_var(kept));
    }
    ASSERT_EQ(mean_refits.size(), 6u);

    double est, se, p;
    m.b(est, se, p, 1);
    const Jack jb = jackknife(mean_of(y), mean_refits);
    EXPECT_NEAR(est, mean_of(y), 1e-12);
    EXPECT_NEAR(se, jb.se, 1e-10);
    EXPECT_NEAR(m.b_t()[0], jb.t, 1e-8);
    EXPECT_NEAR(p, jb.p, 1e-10);
    m.b(est, se, p, 0);
    EXPECT_EQ(est, 0.0);
    EXPECT_EQ(se, 0.0);
    EXPECT_EQ(m.b_t()[1], 0.0);
    EXPECT_EQ(p, 1.0);

    vec v, vp;
    m.var_cmp(v, vp);
    const Jack jv = jackknife(sample_var(y), var_refits);
    EXPECT_NEAR(v[0], sample_var(y), 1e-12);
    EXPECT_NEAR(vp[0], jv.p, 1e-10);

    EXPECT_EQ(m.n(), 11);
    EXPECT_EQ(m.Uu_c(), std::vector<long>({11}));
    m.var_est();
    m.var_cmp(v);
    EXPECT_NEAR(v[0], sample_var(y), 1e-12);
}

// Refused sample counts and group sizes. A sample in which every column is
// zero is skipped and not counted.
TEST(MixedJackknife, RefusedSampling) {
    struct Case {
        int n;
        long group;
        bool lone_column;  // one fixed column, nonzero on rows 0 and 1 only
        const char* msg;
    } cases[] = {
        {12, 3, false, "Too few jackknife sampling times!"},
        {10, 2, true, "Too few jackknife sampling times!"},  // 5 samples, 1 skipped
        {12, 0, false, "Invalid group size of jackknife! mixed_model::jknf_test"},
        {12, -2, false, "Invalid group size of jackknife! mixed_model::jknf_test"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        vec y(c.n), x(c.n, 0.0);
        for (int j = 0; j < c.n; ++j) y[j] = 1.0 + 0.5 * j + (j % 3);
        x[0] = 1.0;
        x[1] = 2.0;
        mixed_model m;
        m.import_data(y);
        m.push_back_X(c.lone_column ? x : vec(c.n, 1.0));
        EXPECT_THROW_MSG(m.jknf_test(false, true, false, c.group), c.msg);
    }
}

// Twelve observations, the lone column again: the first sample is skipped and
// the five others give the same OLS effect, so SE 0, t 103.56 and the p of
// 103.56 with 4 degrees of freedom.
TEST(MixedJackknife, IdenticalRefits) {
    vec y(12), x(12, 0.0);
    for (int j = 0; j < 12; ++j) y[j] = 1.0 + 0.5 * j + (j % 3);
    x[0] = 1.0;
    x[1] = 2.0;
    mixed_model m;
    m.import_data(y);
    m.push_back_X(x);
    m.set_method(1, 0, 1);
    m.jknf_test(false, true, false, 2);
    double est, se, p;
    m.b(est, se, p, 0);
    EXPECT_NEAR(est, (y[0] + 2 * y[1]) / 5.0, 1e-12);
    EXPECT_EQ(se, 0.0);
    EXPECT_EQ(m.b_t()[0], 103.56);
    EXPECT_EQ(p, StatFunc::t_prob(4, 103.56, true));
}

// Random predictions tested, fixed effects not: the fixed effects carry the
// analytic tests of the full fit (signed t), the variance components and the
// predictions are the full-data ones, and the variance tests stay unset.
TEST(MixedJackknife, RandomTestedFixedAnalytic) {
    mixed_model full;
    mixfix::unbalanced(full);
    full.var_est();
    full.fixed_eff_est(true);
    full.random_eff_pre();

    mixed_model m;
    mixfix::unbalanced(m);
    m.jknf_test(false, false, true, 2);

    for (long pos : {0L, 1L}) {
        double e1, s1, p1, e2, s2, p2;
        m.b(e1, s1, p1, pos);
        full.b(e2, s2, p2, pos);
        EXPECT_EQ(e1, e2);
        EXPECT_EQ(s1, s2);
        EXPECT_EQ(p1, p2);
    }
    EXPECT_EQ(m.b_t(), full.b_t());
    vec v1, v2, vp;
    m.var_cmp(v1);
    full.var_cmp(v2);
    EXPECT_EQ(v1, v2);
    EXPECT_THROW_MSG(m.var_cmp(v1, vp), "No variance probability found! mixed_model::var_cmp");

    vec eff, se, p, ref;
    m.e(eff, se, p, 1);
    full.e(1, ref);
    EXPECT_EQ(eff, ref);
    ASSERT_EQ(se.size(), 3u);
    ASSERT_EQ(p.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_GT(se[k], 0.0);
        EXPECT_GT(p[k], 0.0);
        EXPECT_LE(p[k], 1.0);
    }
}

// ---------------------------------------------------------------------------
// Gibbs sampling

namespace {

// Two fixed columns (mean and x), no random factor.
const vec kGibbsY = {2.3, 3.1, 3.9, 5.2, 5.8, 7.1, 7.4, 8.9};
const vec kGibbsX = {0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0};

struct Summary {
    double b[2], se[2];
};

// The sampler written out for this model: start at the OLS fit with
// sigma_e^2 = RSS / (n - 2), N burn-in sweeps and 10 N more, a sample kept
// at every tenth sweep from N on.
Summary gibbs_by_hand(long N) {
    const int n = 8;
    double sx = 0, sxx = 0, sy = 0, sxy = 0;
    for (int j = 0; j < n; ++j) {
        sx += kGibbsX[j];
        sxx += kGibbsX[j] * kGibbsX[j];
        sy += kGibbsY[j];
        sxy += kGibbsX[j] * kGibbsY[j];
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double icept = (sy - slope * sx) / n;
    double rss = 0.0;
    for (int j = 0; j < n; ++j) rss += std::pow(kGibbsY[j] - icept - slope * kGibbsX[j], 2);
    const double s2 = rss / (n - 2);

    const double WtW[2][2] = {{double(n), sx}, {sx, sxx}};
    const double Wty[2] = {sy, sxy};
    double theta[2] = {icept, slope};
    double msum[2] = {0, 0};
    long seed = -5251949;
    for (long it = 0; it < 11 * N; ++it) {
        for (int k = 0; k < 2; ++k) {
            const int l = 1 - k;
            const double mean = (Wty[k] - WtW[k][l] * theta[l]) / WtW[k][k];
            const double var = s2 / WtW[k][k];
            theta[k] = mean + std::sqrt(var) * StatFunc::gasdev(seed);
            if (it >= N && it % 10 == 0) msum[k] += mean;
        }
    }
    // The least-squares SEs: sigma_e^2 times the diagonal of (W'W)^-1.
    const double det = n * sxx - sx * sx;
    Summary s;
    s.se[0] = std::sqrt(s2 * sxx / det);
    s.se[1] = std::sqrt(s2 * n / det);
    for (int k = 0; k < 2; ++k) s.b[k] = msum[k] / N;
    return s;
}

}  // namespace

// N = 1 keeps only sweep 10, N = 15 sweeps 20, 30, ..., 160; the effects take
// N degrees of freedom and, with fixed columns alone, the least-squares
// standard errors.
TEST(MixedGibbs, KeptSweepsAgainstHandSampler) {
    for (long N : {1L, 15L}) {
        SCOPED_TRACE(N);
        mixed_model m;
        m.import_data(kGibbsY);
        m.push_back_X(vec(8, 1.0));
        m.push_back_X(kGibbsX);
        testing::internal::CaptureStdout();
        m.MCMC(false, N);
        testing::internal::GetCapturedStdout();
        const Summary ref = gibbs_by_hand(N);
        for (long k = 0; k < 2; ++k) {
            double est, se, p;
            m.b(est, se, p, 1 - k);
            EXPECT_NEAR(est, ref.b[k], 1e-9);
            EXPECT_NEAR(se, ref.se[k], 1e-12);
            EXPECT_NEAR(p, StatFunc::t_prob(N, std::fabs(est / se), true), 1e-12);
        }
    }
}

// Balanced one-way data: with the components held at their ANOVA values the
// posterior means agree with the mixed-model-equation solution (mean and
// k s_a / (s_e + k s_a) (mean_i - mean)) within Monte-Carlo error. The fixed
// mean's standard error is given the group effects, sqrt(s_e / 12) = 0.14386,
// not its posterior SD 0.97493, which carries the spread of the three groups
// (tests/data/mixed/gibbs_posterior_sd.py); the random effects' is the
// conditional SD sqrt(s_e / (4 + s_e / s_a)).
TEST(MixedGibbs, AgreesWithMixedModelEquations) {
    const vec y = mixfix::balanced_y();
    const double sa = 2.789375, s_e = 0.24833333333333333;
    mixed_model m;
    mixfix::balanced(m);
    testing::internal::CaptureStdout();
    m.MCMC(false, 2000);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "GPU computing for MINQUE,GLS,LUP begin......\n\n"
              "GPU computing for MINQUE,GLS,LUP complete! \n\n");
    EXPECT_EQ(m.var_est_mtd(), 5);

    const double gm = mean_of(y);
    EXPECT_NEAR(m.Miu(), gm, 0.05);
    vec eff, se, p;
    m.e(eff, se, p, 1);
    for (int i = 0; i < 3; ++i) {
        const double mi = mean_of(vec(y.begin() + 4 * i, y.begin() + 4 * i + 4));
        const double ui = 4 * sa / (s_e + 4 * sa) * (mi - gm);
        EXPECT_NEAR(eff[i], ui, 0.05);
        // The group means mean + u_i are far better determined than their parts.
        EXPECT_NEAR(m.Miu() + eff[i], gm + ui, 0.01);
        EXPECT_NEAR(se[i], std::sqrt(s_e / (4 + s_e / sa)), 1e-9);
    }
    double mu, mu_se, mu_p;
    m.b(mu, mu_se, mu_p, 0);
    EXPECT_NEAR(mu_se, 0.1438556375, 1e-9);
    vec v, vp;
    m.var_cmp(v, vp);
    EXPECT_NEAR(v[0], sa, 1e-9);
    EXPECT_NEAR(v[1], s_e, 1e-9);
    EXPECT_EQ(vp, vec({0.0, 0.0}));
}

// The standard error of a fixed effect is marginal over the other fixed
// effects, which with fixed columns only is the least-squares SE (the
// posterior SD): for a column correlated with others (a backcross 0/1 code
// or an F2 dominance code with the mean, linked codes) it is well above the
// conditional SD sqrt(sigma_e^2 / (W'W)_kk), which holds the other effects
// fixed. Reference values: tests/data/mixed/gibbs_posterior_sd.py (posterior
// SD and, for contrast, conditional SD); 5% of an SE covers the Monte-Carlo
// error of the estimates from 4000 kept draws.
TEST(MixedGibbs, StandardErrorsOfCorrelatedColumnsAreLeastSquares) {
    const long n = 60;
    vec noise(n), bc(n), add(n), dom(n), linked(n);
    for (long i = 0; i < n; ++i) {
        noise[i] = static_cast<double>((i * 7919) % 101) / 50.0 - 1.0;
        bc[i] = (i * 37) % 60 < 30 ? 1.0 : 0.0;
        const long r = (i * 13) % 4;
        const double g = r == 0 ? 0.0 : (r == 3 ? 2.0 : 1.0);
        add[i] = g - 1.0;
        dom[i] = g == 1.0 ? 1.0 : 0.0;
        linked[i] = i % 5 == 0 ? 1.0 - bc[i] : bc[i];
    }
    struct Case {
        const char* name;
        mat cols;        // after the mean
        vec coef;        // planted effects of the columns
        vec est, se;     // mean first
    };
    const Case cases[] = {
        // The conditional SDs fall short: 0.0774 and 0.1095 for the backcross,
        // 0.0780, 0.1103 and 0.1103 for the F2, 0.0770, 0.1088 and 0.1088
        // for the linked codes.
        {"backcross", {bc}, {1.5}, {9.972, 1.543333333}, {0.1095157226, 0.1548786201}},
        {"F2",
         {add, dom},
         {1.0, 0.5},
         {10.02733333, 1.018, 0.4326666667},
         {0.1103409566, 0.1103409566, 0.1560456773}},
        {"linked",
         {bc, linked},
         {1.0, 0.5},
         {9.921583333, 0.8920833333, 0.7520833333},
         {0.1154481685, 0.1924136141, 0.1924136141}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vec y(n);
        for (long i = 0; i < n; ++i) {
            y[i] = 10.0 + noise[i];
            for (std::size_t k = 0; k < c.cols.size(); ++k) y[i] += c.coef[k] * c.cols[k][i];
        }
        mixed_model m;
        m.import_data(y);
        m.push_back_X(vec(n, 1.0));
        for (const vec& x : c.cols) m.push_back_X(x);
        testing::internal::CaptureStdout();
        m.MCMC(false, 4000);
        testing::internal::GetCapturedStdout();
        const long p = static_cast<long>(c.est.size());
        for (long k = 0; k < p; ++k) {
            SCOPED_TRACE(k);
            double est, se, pv;
            m.b(est, se, pv, p - 1 - k);
            EXPECT_NEAR(est, c.est[k], 0.05 * c.se[k]);
            EXPECT_NEAR(se, c.se[k], 1e-8 * c.se[k]);
            EXPECT_NEAR(pv, StatFunc::t_prob(4000, std::fabs(est / se), true), 1e-12);
        }
    }
}

namespace {

// A DH of `lines` lines (genotype code +-1 at the QTL, half and half by
// chance) in two environments x two replications: y = 10 + env + A x +
// AE_e x + e, environment effects 0 and 1, AE +s and -s, residual SD 1. The
// draws come from a generator of the test's own (Box-Muller on mt19937_64).
struct DhTwoEnv {
    vec y, x, e2;  // trait, genotype code, second environment's indicator
};
DhTwoEnv dh_two_environments(long lines, double A, double s, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    auto normal = [&]() { return std::sqrt(-2.0 * std::log(1.0 - u(rng))) * std::cos(2.0 * M_PI * u(rng)); };
    DhTwoEnv d;
    for (long i = 0; i < lines; ++i) {
        const double g = u(rng) < 0.5 ? -1.0 : 1.0;
        for (int env = 0; env < 2; ++env)
            for (int rep = 0; rep < 2; ++rep) {
                d.x.push_back(g);
                d.e2.push_back(env);
                d.y.push_back(10.0 + env + (A + (env == 0 ? s : -s)) * g + normal());
            }
    }
    return d;
}

// The mixed model of the environment engines: mean and A fixed, the
// environments and the QTL's interactions with them random.
void env_model(mixed_model& m, const DhTwoEnv& d) {
    const std::size_t n = d.y.size();
    mat env(2, vec(n, 0.0)), ae(2, vec(n, 0.0));
    for (std::size_t j = 0; j < n; ++j) {
        const int e = d.e2[j] > 0.5 ? 1 : 0;
        env[e][j] = 1.0;
        ae[e][j] = d.x[j];
    }
    m.import_data(d.y);
    m.push_back_X(vec(n, 1.0));
    m.push_back_X(d.x);
    m.push_back_U(env);
    m.push_back_U(ae);
}

// Least squares of the same data with the interactions fixed and summing to
// 0 (columns: mean, second environment, A, the AE contrast).
testutil::LeastSquares env_least_squares(const DhTwoEnv& d) {
    const std::size_t n = d.y.size();
    mat X(4, vec(n, 1.0));
    for (std::size_t j = 0; j < n; ++j) {
        X[1][j] = d.e2[j];
        X[2][j] = d.x[j];
        X[3][j] = d.x[j] * (d.e2[j] > 0.5 ? -1.0 : 1.0);
    }
    return testutil::least_squares(X, d.y);
}

}  // namespace

// A general effect beside its random interactions with two environments:
// DH, 300 lines x 2 environments x 2 replications, A 0.3 with AE +0.3 and
// -0.3. A is reported with the least-squares SE of the model with AE fixed
// (within 20%; it carries no share of the interactions' spread) and so is
// plainly significant (about 10 SE from 0); its AE predictions have the
// planted signs. Then 100 null populations (A 0, AE +-0.3): A is significant
// at 5% in at most 6 of them, and its SEs match the spread of its estimates
// over the replicates (within 20%). A and its interactions are confounded
// but for the prior, so the chain moves slowly along them: 5000 kept draws
// (the engines keep 20000) hold the estimate within half an SE of least
// squares.
TEST(MixedGibbs, GeneralEffectBesideEnvironmentInteractions) {
    std::mt19937_64 rng(20261215);
    {
        const DhTwoEnv d = dh_two_environments(300, 0.3, 0.3, rng);
        mixed_model m;
        env_model(m, d);
        testing::internal::CaptureStdout();
        m.MCMC(false, 5000);
        testing::internal::GetCapturedStdout();
        const testutil::LeastSquares ls = env_least_squares(d);
        double a, a_se, a_p;
        m.b(a, a_se, a_p, 0);
        EXPECT_NEAR(a, ls.b[2], 0.5 * ls.se[2]);
        EXPECT_NEAR(a_se, ls.se[2], 0.2 * ls.se[2]);
        EXPECT_LT(a_p, 1e-10);
        EXPECT_NEAR(a, 0.3, 3 * a_se);
        vec ae, ae_se, ae_p;
        m.e(ae, ae_se, ae_p, 1);
        ASSERT_EQ(ae.size(), 2u);
        EXPECT_GT(ae[0], 0.0);
        EXPECT_LT(ae[1], 0.0);
    }
    const int reps = 100;
    int significant = 0;
    double sum = 0.0, sum2 = 0.0, se_sum = 0.0;
    for (int r = 0; r < reps; ++r) {
        const DhTwoEnv d = dh_two_environments(300, 0.0, 0.3, rng);
        mixed_model m;
        env_model(m, d);
        testing::internal::CaptureStdout();
        m.MCMC(false, 5000);
        testing::internal::GetCapturedStdout();
        double a, a_se, a_p;
        m.b(a, a_se, a_p, 0);
        if (a_p < 0.05) ++significant;
        sum += a;
        sum2 += a * a;
        se_sum += a_se;
    }
    EXPECT_LE(significant, 6);
    const double mean = sum / reps, spread = std::sqrt((sum2 - reps * mean * mean) / (reps - 1));
    EXPECT_NEAR(se_sum / reps, spread, 0.2 * spread);
}

// A general effect fitted as a random group (the single-trait SNP engines
// fit each effect kind of the QTLs as one random factor): an F2 of 300 with
// A 1 and D 1.5. The dominance code (1 for the heterozygote) is correlated
// with the mean, so its SE given the mean falls short; marked general, A and
// D get SEs marginal over the mean and each other, as least squares (within
// 10%: the groups' priors shrink a little).
TEST(MixedGibbs, GeneralRandomFactorsHaveTheLeastSquaresErrors) {
    std::mt19937_64 rng(777);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    auto normal = [&]() { return std::sqrt(-2.0 * std::log(1.0 - u(rng))) * std::cos(2.0 * M_PI * u(rng)); };
    const long n = 300;
    vec y(n), a(n), d(n);
    for (long i = 0; i < n; ++i) {
        const double q = u(rng);
        a[i] = q < 0.25 ? -1.0 : (q < 0.75 ? 0.0 : 1.0);
        d[i] = a[i] == 0.0 ? 1.0 : 0.0;
        y[i] = 20.0 + a[i] + 1.5 * d[i] + normal();
    }
    const testutil::LeastSquares ls = testutil::least_squares({vec(n, 1.0), a, d}, y);
    for (bool general : {false, true}) {
        SCOPED_TRACE(general);
        mixed_model m;
        m.import_data(y);
        m.push_back_X(vec(n, 1.0));
        m.push_back_U({a});
        m.push_back_U({d});
        if (general) {
            m.general_factor(0);
            m.general_factor(1);
        }
        testing::internal::CaptureStdout();
        m.MCMC(false, 500);
        testing::internal::GetCapturedStdout();
        vec ea, sa, pa, ed, sd, pd;
        m.e(ea, sa, pa, 2);
        m.e(ed, sd, pd, 1);
        EXPECT_NEAR(ed[0], ls.b[2], 0.2 * ls.se[2]);
        if (general) {
            EXPECT_NEAR(sa[0], ls.se[1], 0.1 * ls.se[1]);
            EXPECT_NEAR(sd[0], ls.se[2], 0.1 * ls.se[2]);
        } else {
            // Given the mean: about sqrt(sigma^2 / (n / 2)), 1 / sqrt(2) of
            // the least-squares SE.
            EXPECT_LT(sd[0], 0.8 * ls.se[2]);
        }
    }
    mixed_model m;
    m.import_data(y);
    m.push_back_X(vec(n, 1.0));
    EXPECT_THROW_MSG(m.general_factor(0), "No such random factor! mixed_model::general_factor");
}

// Two identical models give identical results, variance draws included.
TEST(MixedGibbs, Reproducible) {
    mat b_se[2];
    vec vars[2], var_p[2], effs[2];
    for (int run = 0; run < 2; ++run) {
        mixed_model m;
        mixfix::unbalanced(m);
        testing::internal::CaptureStdout();
        m.MCMC(true, 40);
        testing::internal::GetCapturedStdout();
        vec b, bp;
        m.b(b, bp);
        b_se[run] = {b, bp};
        m.var_cmp(vars[run], var_p[run]);
        vec s, p;
        m.e(effs[run], s, p, 1);
    }
    EXPECT_EQ(b_se[0], b_se[1]);
    EXPECT_EQ(vars[0], vars[1]);
    EXPECT_EQ(var_p[0], var_p[1]);
    EXPECT_EQ(effs[0], effs[1]);
    for (double v : vars[0]) EXPECT_GT(v, 0.0);
    for (double p : var_p[0]) EXPECT_TRUE(p > 0.0 && p <= 1.0);
}

// The chain's deviates are drawn ahead of it on a second thread where there
// is one: every estimate, SE, p-value and variance draw, and the generator
// where the chain leaves it, are the same on 1, 2 and 8 threads, with and
// without sampled variances, over enough iterations to pass through the
// buffer of drawn blocks several times.
TEST(MixedGibbs, SameChainOnAnyThreads) {
    const int saved = omp_get_max_threads();
    for (bool sample : {false, true}) {
        std::vector<vec> first;
        for (int threads : {1, 2, 3, 8}) {
            omp_set_num_threads(threads);
            mixed_model m;
            mixfix::unbalanced(m);
            testing::internal::CaptureStdout();
            m.MCMC(sample, 1500);
            testing::internal::GetCapturedStdout();
            vec b, bp, var, var_p, e, e_se, e_p;
            m.b(b, bp);
            m.var_cmp(var, var_p);
            m.e(e, e_se, e_p, 1);
            long seed = m.seed();
            const std::vector<vec> got = {b, bp, var, var_p, e, e_se, e_p, {StatFunc::ran1(seed)}};
            if (first.empty())
                first = got;
            else
                EXPECT_EQ(got, first) << threads << " threads, sampled variances " << sample;
        }
    }
    omp_set_num_threads(saved);
}

namespace {

// The sampler of a model of fixed columns alone, written out plainly: every
// site's conditional mean from the sums over the other sites in column
// order, one gasdev per site where the chain takes it. Starts from the GLS
// estimates b0 at the residual variance ve, as the sampler does. The SEs
// are the least-squares ones, sqrt(ve [(X'X)^-1]_kk), by Gauss-Jordan.
struct PlainChain {
    vec est, se;
};
// A = X'X and Xy = X'y, every sum over all records from 0 in record order.
void normal_equations(const mat& X, const vec& y, mat& A, vec& Xy) {
    const std::size_t m = X.size(), n = y.size();
    A.assign(m, vec(m, 0.0));
    Xy.assign(m, 0.0);
    for (std::size_t a = 0; a < m; ++a) {
        for (std::size_t b = 0; b < m; ++b)
            for (std::size_t j = 0; j < n; ++j) A[a][b] += X[a][j] * X[b][j];
        for (std::size_t j = 0; j < n; ++j) Xy[a] += X[a][j] * y[j];
    }
}
// One sweep of the plain single-site sampler: each site's conditional mean
// from the sums over the other sites in column order, with diagonal D and
// residual variance ve, one gasdev per site; the means added to mean_sum
// when kept.
void plain_sweep(const mat& A, const vec& Xy, const vec& D, double ve, bool keep, vec& theta, vec& mean_sum,
                 long& seed) {
    const std::size_t m = A.size();
    for (std::size_t k = 0; k < m; ++k) {
        double s = 0.0;
        for (std::size_t l = 0; l < m; ++l)
            if (l != k) s += A[k][l] * theta[l];
        const double mean = (Xy[k] - s) / D[k];
        theta[k] = mean + std::sqrt(ve / D[k]) * StatFunc::gasdev(seed);
        if (keep) mean_sum[k] += mean;
    }
}
// A copy of the model after the set-up the sampler runs first (MIVQUE, GLS,
// LUP): the chain's start.
mixed_model chain_start(const mixed_model& proto) {
    mixed_model setup = proto;
    testing::internal::CaptureStdout();
    setup.set_method(5, 1, 1);
    setup.var_est();
    setup.fixed_eff_est(false);
    setup.random_eff_pre();
    testing::internal::GetCapturedStdout();
    return setup;
}
vec least_squares_se(const mat& A, double ve) {
    const mat Ai = testutil::gauss_jordan_inverse(A);
    vec se(A.size());
    for (std::size_t k = 0; k < A.size(); ++k) se[k] = std::sqrt(ve * Ai[k][k]);
    return se;
}
PlainChain plain_fixed_chain(const mat& X, const vec& y, const vec& b0, double ve, long N, long& seed) {
    const long m = static_cast<long>(X.size());
    mat A;
    vec Xy;
    normal_equations(X, y, A, Xy);
    vec theta = b0, mean_sum(m, 0.0), D(m);
    for (long k = 0; k < m; ++k) D[k] = A[k][k];
    for (long it = 0; it < 11 * N; ++it) plain_sweep(A, Xy, D, ve, it >= N && it % 10 == 0, theta, mean_sum, seed);
    PlainChain out{vec(m), least_squares_se(A, ve)};
    for (long k = 0; k < m; ++k) out.est[k] = mean_sum[k] / static_cast<double>(N);
    return out;
}

}  // namespace

// The sampler gives the plain chain's estimates bit for bit and its SEs, and
// leaves the seed and generator where the plain chain's gasdev calls leave
// them, on 1, 2 and 3 threads (deviates drawn inline, drawn ahead on a
// second thread, drawn and transformed on two more): for 1, 5, 13 and 71
// fixed columns (widths the sweep unrolls and ones it does not; at 71 the
// blocks are shorter than 1024 iterations). Each model samples
// twice: the first chain starts from a restart of the generator; after an
// odd number of deviates the second starts with the last pair's second one
// stored, so every block of the second begins inside a pair. Orthogonal
// columns of +-1 make every cross product exactly 0, so that a term of a
// site's sum is -0 whenever the effect it multiplies is negative, and the
// records, equal in pairs, make X'y exactly 0 for the first of them (whose
// estimate is then exactly 0, reported with SE 0).
TEST(MixedGibbs, FixedColumnsAsThePlainChainOnAnyThreads) {
    struct Case {
        long m, N;
        bool orthogonal;
    };
    const int saved = omp_get_max_threads();
    for (const Case c : {Case{5, 301, false}, Case{5, 200, false}, Case{13, 151, false}, Case{1, 101, false},
                         Case{71, 101, false}, Case{2, 101, true}, Case{3, 150, true}, Case{4, 101, true}}) {
        const long n = 120;
        long data_seed = -4242 - c.m;
        mat X(c.m, vec(n, 1.0));
        vec y(n);
        if (c.orthogonal) {
            // Column k changes sign every 2^(k - 1) records.
            for (long k = 1; k < c.m; ++k)
                for (long j = 0; j < n; ++j) X[k][j] = (j >> (k - 1)) % 2 == 0 ? -1.0 : 1.0;
            // A negative mean: its -0 terms open the other sites' sums.
            for (long j = 0; j < n; j += 2) y[j] = y[j + 1] = -3.0 + StatFunc::gasdev(data_seed);
        } else {
            for (long k = 1; k < c.m; ++k)
                for (double& v : X[k]) v = StatFunc::gasdev(data_seed);
            for (long j = 0; j < n; ++j) y[j] = 3.0 + 0.4 * (c.m > 1 ? X[1][j] : 0.0) + StatFunc::gasdev(data_seed);
        }
        mixed_model proto;
        proto.import_data(y);
        proto.push_back_X(X);
        const RandomCore::MinStdShuffle<long> start = StatFunc::generator();

        // The set-up the sampler runs first, on a copy, gives the chain's
        // start; then the plain chain.
        std::vector<PlainChain> want;
        long plain_seed = proto.seed();
        for (int run = 0; run < 2; ++run) {
            const mixed_model setup = chain_start(proto);
            vec b0, var;
            setup.b(b0);
            setup.var_cmp(var);
            want.push_back(plain_fixed_chain(X, y, b0, var.back(), c.N, plain_seed));
        }
        const RandomCore::MinStdShuffle<long> end = StatFunc::generator();

        for (int threads : {1, 2, 3}) {
            omp_set_num_threads(threads);
            StatFunc::generator() = start;
            mixed_model m = proto;
            for (int run = 0; run < 2; ++run) {
                testing::internal::CaptureStdout();
                m.MCMC(false, c.N);
                testing::internal::GetCapturedStdout();
                for (long k = 0; k < c.m; ++k) {
                    double est, se, p;
                    m.b(est, se, p, c.m - 1 - k);
                    ASSERT_EQ(est, want[run].est[k]) << c.m << " columns, " << threads << " threads, run " << run;
                    const double want_se = est == 0.0 ? 0.0 : want[run].se[k];
                    ASSERT_NEAR(se, want_se, 1e-9 * want_se)
                        << c.m << " columns, " << threads << " threads, run " << run;
                }
            }
            long seed = m.seed(), plain = plain_seed;
            EXPECT_EQ(seed, plain) << c.m << " columns, " << threads << " threads";
            RandomCore::MinStdShuffle<long> plain_end = end;
            EXPECT_EQ(StatFunc::gasdev(seed), plain_end.gasdev(plain)) << c.m << " columns, " << threads << " threads";
            EXPECT_EQ(StatFunc::ran1(seed), plain_end.ran1(plain)) << c.m << " columns, " << threads << " threads";
        }
    }
    omp_set_num_threads(saved);
}

namespace {

// The sampler of a model with random factors written out plainly over whole
// columns: every sum over all sites and all records, zeros included, in
// column and record order. Starts from b0 and e0 at the components var;
// with sampled variances each sweep ends with the residual's and every
// factor's scaled inverse chi-square draw. The estimates are the kept
// conditional means over N, and var the kept variance draws' means.
struct PlainRandomChain {
    vec est, var;
};
PlainRandomChain plain_random_chain(const mat& W, const std::vector<long>& factor, const vec& y, vec theta, vec sigma,
                                    long N, bool sampleVariances, long& seed) {
    const long m = static_cast<long>(W.size()), n = static_cast<long>(y.size());
    const long r = static_cast<long>(sigma.size()) - 1;
    mat A;
    vec Wy;
    normal_equations(W, y, A, Wy);
    std::vector<long> levels(r, 0);
    for (long f : factor)
        if (f >= 0) ++levels[f];
    vec mean_sum(m, 0.0), var_sum(r + 1, 0.0), D(m);
    for (long it = 0; it < 11 * N; ++it) {
        const bool keep = it >= N && it % 10 == 0;
        for (long k = 0; k < m; ++k) D[k] = A[k][k] + (factor[k] < 0 ? 0.0 : sigma[r] / sigma[factor[k]]);
        plain_sweep(A, Wy, D, sigma[r], keep, theta, mean_sum, seed);
        if (!sampleVariances) continue;
        vec fit(n, 0.0);
        for (long k = 0; k < m; ++k)
            for (long j = 0; j < n; ++j) fit[j] += W[k][j] * theta[k];
        double ssr = 0.0;
        for (long j = 0; j < n; ++j) ssr += (y[j] - fit[j]) * (y[j] - fit[j]);
        sigma[r] = ssr / StatFunc::chidev(seed, static_cast<double>(n + 2));
        for (long i = 0; i < r; ++i) {
            double ss = 0.0;
            for (long k = 0; k < m; ++k)
                if (factor[k] == i) ss += theta[k] * theta[k];
            sigma[i] = ss / StatFunc::chidev(seed, static_cast<double>(levels[i] + 2));
        }
        if (keep)
            for (long i = 0; i <= r; ++i) var_sum[i] += sigma[i];
    }
    PlainRandomChain out{vec(m), vec(r + 1)};
    for (long k = 0; k < m; ++k) out.est[k] = mean_sum[k] / static_cast<double>(N);
    for (long i = 0; i <= r; ++i) out.var[i] = var_sum[i] / static_cast<double>(N);
    return out;
}

}  // namespace

// Many environments make the mixed-model equations mostly zeros (an
// environment's indicator and its interaction with a QTL meet only the
// fixed columns and each other), and the sweep then sums a row over its
// entries that are not 0: the estimates and the variance draws are still
// those of the plain chain over whole rows, bit for bit, with and without
// sampled variances, on 1 and 3 threads. 12 environments of 5 lines: the
// mean, a QTL code, the environments and the QTL by environment
// interactions (26 effects; one QTL code sums to 0 in every environment, so
// the QTL column meets no environment indicator).
TEST(MixedGibbs, ManyEnvironmentsAsThePlainChain) {
    const long E = 12, L = 5, n = E * L;
    const vec code = {1.0, -1.0, 0.0, 1.0, -1.0};
    long data_seed = -9090;
    vec y(n), qtl(n);
    mat env(E, vec(n, 0.0)), inter(E, vec(n, 0.0));
    for (long e = 0; e < E; ++e) {
        const double env_effect = 0.8 * StatFunc::gasdev(data_seed);
        for (long l = 0; l < L; ++l) {
            const long j = e * L + l;
            qtl[j] = code[l];
            env[e][j] = 1.0;
            inter[e][j] = code[l];
            y[j] = 20.0 + env_effect + (0.7 + 0.3 * (e % 3)) * code[l] + StatFunc::gasdev(data_seed);
        }
    }
    mixed_model proto;
    proto.import_data(y);
    proto.push_back_X(mat{vec(n, 1.0), qtl});
    proto.push_back_U(env);
    proto.push_back_U(inter);
    mat W = {vec(n, 1.0), qtl};
    std::vector<long> factor = {-1, -1};
    for (long f = 0; f < 2; ++f)
        for (long e = 0; e < E; ++e) {
            W.push_back(f == 0 ? env[e] : inter[e]);
            factor.push_back(f);
        }
    const int saved = omp_get_max_threads();
    for (bool sample : {false, true}) {
        const long N = sample ? 60 : 150;
        const RandomCore::MinStdShuffle<long> start = StatFunc::generator();
        const mixed_model setup = chain_start(proto);
        vec theta, sigma;
        mat e0;
        setup.b(theta);
        setup.e(e0);
        // The factors' predictions (the residual's last).
        for (long f = 0; f < 2; ++f) theta.insert(theta.end(), e0[f].begin(), e0[f].end());
        setup.var_cmp(sigma);
        ASSERT_EQ(theta.size(), W.size());
        for (double v : sigma) ASSERT_GT(v, 0.0);
        long plain_seed = proto.seed();
        const PlainRandomChain want = plain_random_chain(W, factor, y, theta, sigma, N, sample, plain_seed);

        for (int threads : {1, 3}) {
            omp_set_num_threads(threads);
            StatFunc::generator() = start;
            mixed_model m = proto;
            testing::internal::CaptureStdout();
            m.MCMC(sample, N);
            testing::internal::GetCapturedStdout();
            vec b, var;
            mat e;
            m.b(b);
            m.e(e);
            for (long f = 0; f < 2; ++f) b.insert(b.end(), e[f].begin(), e[f].end());
            EXPECT_EQ(b, want.est) << threads << " threads, sampled variances " << sample;
            if (sample) {
                m.var_cmp(var);
                EXPECT_EQ(var, want.var) << threads << " threads";
            }
        }
    }
    omp_set_num_threads(saved);
}

// An all-zero fixed column gets effect 0, se 0 and p 1; a sample size below 1
// is refused.
TEST(MixedGibbs, ZeroColumnAndSampleSize) {
    mixed_model m;
    mixfix::balanced(m);
    m.push_back_X(vec(12, 0.0));
    EXPECT_THROW_MSG(m.MCMC(false, 0), "Invalid Gibbs sample size! mixed_model::MCMC");
    testing::internal::CaptureStdout();
    m.MCMC(false, 20);
    testing::internal::GetCapturedStdout();
    double est, se, p;
    m.b(est, se, p, 0);
    EXPECT_EQ(est, 0.0);
    EXPECT_EQ(se, 0.0);
    EXPECT_EQ(p, 1.0);
    m.b(est, se, p, 1);
    EXPECT_TRUE(std::isfinite(est));
    EXPECT_GT(se, 0.0);
}
