// The multi-parent mixed model: groups, constraint, founder effects from
// contrasts, and the sampler's estimates against the least-squares solution
// of a fully informative founder design worked out here.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "common/MatFuncSort.h"
#include "common/StatFunc.h"
#include "doubles/founder_models.h"
#include "stats/mixed_model_MT.h"
#include "test_util.h"

namespace {

using Mat = std::vector<std::vector<double>>;
using Vec = std::vector<double>;

using testdoubles::OpenMT;

// n lines, each of one founder (line i of founder i mod F), y = mu + a_f +
// noise; the F - 1 contrast columns of the founder indicators.
struct FounderData {
    long F, n;
    Vec y;
    std::vector<long> founder;
    Mat contrasts;
    FounderData(long F_, long n_, const Vec& a, double mu, long seed) : F(F_), n(n_) {
        const auto H = MatFunc::generateHadamard(F);
        contrasts.assign(static_cast<std::size_t>(F - 1), Vec(static_cast<std::size_t>(n), 0.0));
        for (long i = 0; i < n; ++i) {
            const long f = i % F;
            founder.push_back(f);
            y.push_back(mu + a[f] + StatFunc::gasdev(seed));
            for (long j = 1; j < F; ++j) contrasts[j - 1][i] = static_cast<double>(H[j][f]);
        }
    }
    // Least squares of y = mu + a_f with sum a = 0: a_f = mean_f - mean of means.
    Vec ls_effects() const {
        Vec s(static_cast<std::size_t>(F), 0.0), c(s.size(), 0.0);
        for (long i = 0; i < n; ++i) {
            s[founder[i]] += y[i];
            c[founder[i]] += 1.0;
        }
        double mu = 0.0;
        for (long f = 0; f < F; ++f) mu += s[f] / c[f] / static_cast<double>(F);
        Vec a(s.size());
        for (long f = 0; f < F; ++f) a[f] = s[f] / c[f] - mu;
        return a;
    }
};

void set_up(mixed_model_MT& mm, const FounderData& d) {
    mm.import_data(d.y);
    mm.import_cross(d.F);
    mm.import_exp_des(1, 1);
    mm.push_back_X(Vec(static_cast<std::size_t>(d.n), 1.0));
}

class MixedModelMT : public testutil::DefaultSettings {};

TEST_F(MixedModelMT, GroupsGenotypeNumbersAndConstraintRows) {
    mixed_model_MT mm;
    mm.import_cross(4);
    mixed_model::groups g(2);
    mm.push_back_HomoEffects(g, 2, 1);
    const std::vector<std::vector<long>> sn = {{0, 4, 5, 6}, {4, 1, 7, 8}, {5, 7, 2, 9}, {6, 8, 9, 3}};
    EXPECT_EQ(mm.geno_sn(), sn);
    EXPECT_TRUE(mm.has_D());
    EXPECT_EQ(mm.grp_sn(1).size(), 2u);
    EXPECT_THROW_MSG(mm.push_back_HomoEffects(g, 1, 3), "Illegal SN of fixed effects! mixed_model_MT::push_back_HomoEffects");
    std::vector<long> sn_out;
    EXPECT_THROW_MSG(mm.EffGrpSN(sn_out, 0, 5), "Illegal SN of effect groups! mixed_model_MT::EffGrpSN");

    // Mean, an A group {0,1} {2} {3}, an AA group {0,1,2,3} and an empty set.
    mixed_model_MT c;
    c.import_data(Vec(8, 1.0));
    c.import_cross(4);
    for (int k = 0; k < 6; ++k) c.push_back_X(Vec(8, static_cast<double>(k)));
    c.push_back_HomoEffects({{{0, 1}, {2}, {3}}}, 1, 0);
    c.push_back_HomoEffects({{{0, 1, 2, 3}, {}}}, 1, 2);
    c.init_C();
    const Mat rows = {{0, 2, 1, 1, 0, 0}, {0, 0, 0, 0, 4, 1}};
    EXPECT_EQ(c.C_rows(), rows);
    EXPECT_DOUBLE_EQ(c.C()[1][4], 0.0);
    EXPECT_DOUBLE_EQ(c.C()[4][5], 4.0);
    EXPECT_DOUBLE_EQ(c.C()[1][1], 4.0);
}

TEST_F(MixedModelMT, FounderEffectsFromContrasts) {
    // Two founders: one pair contrast c gives the cells (c, -c, -c, c).
    OpenMT two;
    two.import_cross(2);
    Vec cells;
    const double c = 1.5;
    two.pair_cells(MatFunc::generateHadamard(4), &c, cells);
    EXPECT_EQ(cells, (Vec{1.5, -1.5, -1.5, 1.5}));
}

TEST_F(MixedModelMT, SamplerMatchesLeastSquaresOfFounderMeans) {
    const Vec planted = {2, 1, 0, 0, 0, 0, -1, -2};
    const FounderData d(8, 400, planted, 10.0, -7);
    OpenMT mm;
    set_up(mm, d);
    mm.push_back_X(d.contrasts);
    mm.set_method(5, 1, 1);
    mm.MCMC_MP(false, 2000, 1, 0);
    Vec eff, se, p;
    mm.FixedEffect(eff, se, p, 0);
    const Vec ls = d.ls_effects();
    ASSERT_EQ(eff.size(), 8u);
    double sum = 0.0;
    for (int a = 0; a < 8; ++a) {
        EXPECT_NEAR(eff[a], ls[a], 0.02) << a;
        sum += eff[a];
    }
    EXPECT_NEAR(sum, 0.0, 1e-9);
    EXPECT_EQ(mm.X_c(), 2);  // groups: the mean and the QTL
    EXPECT_EQ(mm.b_size(), 1 + 8);
    EXPECT_THROW_MSG(mm.FixedEffect(eff, se, p, 2), "\"QTL\" exceed the size of total QTL number! mixed_model_MT::FixedEffect case 0");
    EXPECT_THROW_MSG(mm.b(eff[0], se[0], p[0], 1), "\"pos\" exceed the size of \"_b\"! mixed_model_MT::output_b");
}

// Unequal founder counts make the contrast columns correlated, so the founder
// SEs differ and sum-of-variances over the contrasts no longer gives them.
// Least squares of a_f = mean_f - (1/F) sum_g mean_g:
// Var a_f = s2 ((1 - 1/F)^2 / n_f + sum over g != f of 1 / (F^2 n_g)),
// s2 = within-founder RSS / (n - F); 5% covers the Monte-Carlo error.
TEST_F(MixedModelMT, FounderSEsOfAnUnbalancedDesignAreLeastSquares) {
    const long F = 4;
    const std::vector<long> count = {10, 20, 40, 80};
    const Vec planted = {1.0, 0.5, -0.5, -1.0};
    const auto H = MatFunc::generateHadamard(F);
    Vec y;
    Mat c(3);
    Vec sum(F, 0.0), ss(F, 0.0);
    long seed = -21;
    for (long f = 0; f < F; ++f)
        for (long i = 0; i < count[f]; ++i) {
            y.push_back(3.0 + planted[f] + StatFunc::gasdev(seed));
            for (long j = 1; j < F; ++j) c[j - 1].push_back(H[j][f]);
            sum[f] += y.back();
            ss[f] += y.back() * y.back();
        }
    const long n = static_cast<long>(y.size());
    double rss = 0.0;
    for (long f = 0; f < F; ++f) rss += ss[f] - sum[f] * sum[f] / static_cast<double>(count[f]);
    const double s2 = rss / static_cast<double>(n - F);
    OpenMT mm;
    mm.import_data(y);
    mm.import_cross(F);
    mm.import_exp_des(1, 1);
    mm.push_back_X(Vec(static_cast<std::size_t>(n), 1.0));
    mm.push_back_X(c);
    mm.set_method(5, 1, 1);
    mm.MCMC_MP(false, 4000, 1, 0);
    Vec eff, se, p;
    mm.FixedEffect(eff, se, p, 0);
    for (long f = 0; f < F; ++f) {
        double v = (1.0 - 1.0 / F) * (1.0 - 1.0 / F) / static_cast<double>(count[f]);
        for (long g = 0; g < F; ++g)
            if (g != f) v += 1.0 / static_cast<double>(F * F * count[g]);
        const double ls_se = std::sqrt(s2 * v);
        EXPECT_NEAR(se[f], ls_se, 0.05 * ls_se) << f;
    }
    // The founder of 10 lines is far less certain than the one of 80 (one SE
    // for all founders, sqrt(3 s2 / n), understated founder 0's by 43%).
    EXPECT_GT(se[0], 1.5 * se[3]);
}

// The jackknife road: a founder effect is a sum of correlated contrasts, so
// its SE is the jackknife of the founder effect itself, p of its t on N - 1 df. Worked here
// without the model: each refit of the saturated founder model gives
// a_f = mean_f - (1/F) sum_g mean_g of the lines left.
TEST_F(MixedModelMT, JackknifedFounderEffectsAreTheJackknifeOfTheirOwnRefits) {
    const long F = 4, group = 5;
    const std::vector<long> count = {10, 20, 40, 80};
    const Vec planted = {1.0, 0.5, -0.5, -1.0};
    const auto H = MatFunc::generateHadamard(F);
    Vec y;
    std::vector<long> founder;
    Mat c(3);
    long seed = -21;
    // Founders interleaved, so every left-out group leaves each founder some lines.
    for (long i = 0; founder.size() < 150; ++i)
        for (long f = 0; f < F; ++f) {
            if (i >= count[f]) continue;
            founder.push_back(f);
            y.push_back(3.0 + planted[f] + StatFunc::gasdev(seed));
            for (long j = 1; j < F; ++j) c[j - 1].push_back(H[j][f]);
        }
    const long n = static_cast<long>(y.size());
    auto effects = [&](long from, long to) {
        Vec s(F, 0.0), k(F, 0.0), a(F, 0.0);
        for (long i = 0; i < n; ++i)
            if (i < from || i >= to) {
                s[founder[i]] += y[i];
                k[founder[i]] += 1.0;
            }
        double mu = 0.0;
        for (long f = 0; f < F; ++f) mu += s[f] / k[f] / static_cast<double>(F);
        for (long f = 0; f < F; ++f) a[f] = s[f] / k[f] - mu;
        return a;
    };
    const Vec full = effects(0, 0);
    Mat refits;
    for (long s = 0; s < n; s += group) refits.push_back(effects(s, s + group));
    const double N = static_cast<double>(refits.size());

    OpenMT mm;
    mm.import_data(y);
    mm.import_cross(F);
    mm.import_exp_des(1, 1);
    mm.push_back_X(Vec(static_cast<std::size_t>(n), 1.0));
    mm.push_back_X(c);
    mm.set_method(5, 1, 1);
    mm.jknf_test(false, true, false, group);
    Vec contrast_se(3);
    for (int j = 0; j < 3; ++j) {
        double b = 0.0, p = 0.0;
        mm.b(b, contrast_se[j], p, j);
    }
    mm.founder_effects_from_b(1);
    Vec eff, se, p;
    mm.FixedEffect(eff, se, p, 0);
    ASSERT_EQ(eff.size(), 4u);
    for (long f = 0; f < F; ++f) {
        double mean = 0.0, ss = 0.0;
        for (const Vec& r : refits) mean += r[f] / N;
        for (const Vec& r : refits) ss += (r[f] - mean) * (r[f] - mean);
        const double jk_se = std::sqrt((N - 1.0) / N * ss);
        const double t = std::fabs(full[f]) / jk_se;
        EXPECT_NEAR(eff[f], full[f], 1e-9) << f;
        EXPECT_NEAR(se[f], jk_se, 1e-9 * jk_se) << f;
        EXPECT_NEAR(p[f] / StatFunc::t_prob(N - 1.0, t, true), 1.0, 1e-6) << f;
    }
    // The founder of 10 lines is far less certain than the one of 80; the
    // contrasts' SEs taken as independent give every founder one SE, here
    // 0.175 against 0.207 and 0.110.
    EXPECT_GT(se[0], 1.5 * se[3]);
    const double independent = std::sqrt(contrast_se[0] * contrast_se[0] + contrast_se[1] * contrast_se[1] +
                                         contrast_se[2] * contrast_se[2]);
    EXPECT_GT(independent, 1.4 * se[3]);
    EXPECT_LT(independent, se[0] / 1.1);
}

// A mean and two overlapping random columns over 90 records (60 ones each,
// 30 in common), with a trait on them, for the Gibbs road.
void overlapping_columns_model(mixed_model& mm) {
    const long n = 90;
    Mat U(2, Vec(n, 0.0));
    Vec y;
    long seed = -13;
    for (long i = 0; i < n; ++i) {
        U[0][i] = i % 3 != 2 ? 1.0 : 0.0;
        U[1][i] = i % 3 != 0 ? 1.0 : 0.0;
        y.push_back(4.0 + 1.5 * U[0][i] - U[1][i] + StatFunc::gasdev(seed));
    }
    mm.import_data(y);
    mm.push_back_X(Vec(n, 1.0));
    mm.push_back_U(U);
    mm.set_method(5, 1, 1);
}

// The Gibbs road keeps, for a span of random columns, their covariance given
// every other effect: sigma_e^2 (U'U + lambda I)^-1, lambda = sigma_e^2 /
// sigma_u^2. Two overlapping columns (U'U = [[a, c], [c, b]]) in closed form.
TEST_F(MixedModelMT, GibbsSpanCovarianceIsTheBlockConditionalOne) {
    const double a = 60, b = 60, c = 30;
    mixed_model mm;
    overlapping_columns_model(mm);
    const long first = mm.random_column(0, 0);
    EXPECT_EQ(first, 1);
    mm.keep_covariance(first, 2);
    mm.MCMC(false, 200);
    Vec v;
    mm.var_cmp(v);
    const double lambda = v[1] / v[0];
    const double det = (a + lambda) * (b + lambda) - c * c;
    const double scale = std::ldexp(1.0, mm.y_scale_exp());
    double se = 0.0, p = 0.0;
    const double sum[2] = {1.0, 1.0};
    ASSERT_TRUE(mm.combination_test(first, 2, sum, 1.0, se, p));
    EXPECT_NEAR(se * scale, std::sqrt(v[1] * (a + b + 2 * lambda - 2 * c) / det), 1e-9);
    EXPECT_NEAR(p / StatFunc::t_prob(200.0, 1.0 / se, true), 1.0, 1e-9);
    // One column alone: its own conditional variance, as the level's SE.
    mm.keep_covariance(mm.random_column(0, 1), 1);
    mm.MCMC(false, 200);
    Vec e, es, ep;
    mm.e(e, es, ep, 1);
    const double one[1] = {1.0};
    ASSERT_TRUE(mm.combination_test(mm.random_column(0, 1), 1, one, 1.0, se, p));
    EXPECT_NEAR(se * scale, es[1], 1e-12);
    // Outside every kept span, or a fit that kept nothing: no answer.
    EXPECT_FALSE(mm.combination_test(0, 1, one, 1.0, se, p));
    mixed_model bare;
    EXPECT_FALSE(bare.combination_test(0, 1, one, 1.0, se, p));
}

// The marginal covariance of the same span: every other effect (here the
// mean) integrated out, sigma_e^2 times the span's block of the inverse of
// the whole mixed-model equations. With the mean's column (90 records, 60
// in each random column) the block is the Schur complement
// [[a + lambda - 40, c - 40], [c - 40, b + lambda - 40]]^-1: above the
// conditional covariance on the diagonal, and positive off it where the
// conditional one is negative.
TEST_F(MixedModelMT, GibbsMarginalSpanCovarianceIntegratesTheOtherEffectsOut) {
    mixed_model mm;
    overlapping_columns_model(mm);
    const long first = mm.random_column(0, 0);
    EXPECT_EQ(mm.marginal_covariance(first, 2), nullptr);
    mm.keep_marginal_covariance(first, 2);
    mm.keep_marginal_covariance(first, 2);  // asked twice, kept once
    mm.keep_covariance(first, 2);
    mm.MCMC(false, 200);
    Vec v;
    mm.var_cmp(v);
    const double lambda = v[1] / v[0];
    const double s11 = 20 + lambda, s12 = -10, det = s11 * s11 - s12 * s12;
    const double scale2 = std::ldexp(1.0, 2 * mm.y_scale_exp());
    const Vec* C = mm.marginal_covariance(first, 2);
    ASSERT_NE(C, nullptr);
    ASSERT_EQ(C->size(), 4u);
    EXPECT_NEAR((*C)[0] * scale2, v[1] * s11 / det, 1e-9);
    EXPECT_NEAR((*C)[3] * scale2, v[1] * s11 / det, 1e-9);
    EXPECT_NEAR((*C)[1] * scale2, -v[1] * s12 / det, 1e-9);
    EXPECT_NEAR((*C)[2] * scale2, (*C)[1] * scale2, 1e-12);
    // Given the mean, the first column's variance is smaller:
    // sigma_e^2 (b + lambda) / ((a + lambda)(b + lambda) - c^2).
    const double cond = v[1] * (60 + lambda) / ((60 + lambda) * (60 + lambda) - 900);
    EXPECT_GT((*C)[0] * scale2, 1.5 * cond);
    // Another span, or a fit that kept none: no answer.
    EXPECT_EQ(mm.marginal_covariance(first, 1), nullptr);
    mixed_model bare;
    EXPECT_EQ(bare.marginal_covariance(first, 2), nullptr);
}

TEST_F(MixedModelMT, CovariateAfterTheMeanAndTwoQTLsReadBack) {
    // y = 5 + 0.8 x + a_f(QTL 1) + b_g(QTL 2): two independent founder
    // loci of four founders; the covariate is a plain column after the mean.
    const long F = 4, n = 480;
    const Vec a1 = {1.5, 0.5, -0.5, -1.5}, a2 = {-1, 1, 1, -1};
    const auto H = MatFunc::generateHadamard(F);
    Vec y, x;
    Mat c1(3, Vec(n)), c2(3, Vec(n));
    long seed = -3;
    for (long i = 0; i < n; ++i) {
        const long f = i % F, g = (i / F) % F;
        x.push_back(static_cast<double>(i % 7) - 3.0);
        y.push_back(5.0 + 0.8 * x.back() + a1[f] + a2[g] + 0.5 * StatFunc::gasdev(seed));
        for (long j = 1; j < F; ++j) {
            c1[j - 1][i] = H[j][f];
            c2[j - 1][i] = H[j][g];
        }
    }
    OpenMT mm;
    mm.import_data(y);
    mm.import_cross(F);
    mm.import_exp_des(1, 1);
    mm.push_back_X(Vec(n, 1.0));
    mm.push_back_X(x);
    mm.push_back_X(c1);
    mm.push_back_X(c2);
    mm.set_method(5, 1, 1);
    mm.MCMC_MP(false, 1000, 2, 0);
    EXPECT_EQ(mm.X_c(), 4);
    double b = 0, se = 0, p = 0;
    mm.b(b, se, p, 0);
    EXPECT_NEAR(b, 0.8, 0.03);
    EXPECT_LT(p, 1e-10);
    Vec e, s, pv;
    mm.FixedEffect(e, s, pv, 1);  // the first QTL, counted back from the last
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(e[k], a1[k], 0.15) << k;
    mm.FixedEffect(e, s, pv, 0);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(e[k], a2[k], 0.15) << k;
    EXPECT_NEAR(mm.Miu(), 5.0, 0.1);
}

TEST_F(MixedModelMT, TiedFoundersShareOneEffect) {
    // Founders 0 and 1 carry one allele: the design cannot tell them apart.
    const Vec planted = {1, 1, 0, -2};
    FounderData d(4, 400, planted, 3.0, -11);
    for (long i = 0; i < d.n; ++i)
        if (d.founder[i] == 1) d.founder[i] = 0;
    // Group columns: founders {0,1} shared, 2, 3; V maps them to founders.
    const Mat V = {{0.5, 0.5}, {0.5, 0.5}, {-1, 0}, {0, -1}};
    Mat cols(2, Vec(static_cast<std::size_t>(d.n), 0.0));
    for (long i = 0; i < d.n; ++i) {
        Vec pr(4, 0.0);
        pr[d.founder[i]] = d.founder[i] == 0 ? 0.5 : 1.0;
        if (d.founder[i] == 0) pr[1] = 0.5;
        for (int g = 0; g < 2; ++g)
            for (int f = 0; f < 4; ++f) cols[g][i] += V[f][g] * pr[f];
    }
    OpenMT mm;
    set_up(mm, d);
    mm.push_back_X(cols);
    mm.tie_QTL(0, V);
    mm.set_method(5, 1, 1);
    mm.MCMC_MP(false, 1000, 1, 0);
    Vec eff, se, p;
    mm.FixedEffect(eff, se, p, 0);
    // Least squares with a_0 = a_1 and sum 0: mu = (2 m01 + m2 + m3) / 4.
    double s[3] = {0, 0, 0}, c[3] = {0, 0, 0};
    for (long i = 0; i < d.n; ++i) {
        const int g = d.founder[i] == 0 ? 0 : static_cast<int>(d.founder[i]) - 1;
        s[g] += d.y[i];
        c[g] += 1;
    }
    const double m01 = s[0] / c[0], m2 = s[1] / c[1], m3 = s[2] / c[2];
    const double mu = (2 * m01 + m2 + m3) / 4;
    EXPECT_DOUBLE_EQ(eff[0], eff[1]);
    EXPECT_NEAR(eff[0], m01 - mu, 0.02);
    EXPECT_NEAR(eff[2], m2 - mu, 0.02);
    EXPECT_NEAR(eff[3], m3 - mu, 0.02);
    EXPECT_NEAR(eff[0] + eff[1] + eff[2] + eff[3], 0.0, 1e-9);
}

TEST_F(MixedModelMT, EnvironmentExpansionSkipsTheBackgroundFactors) {
    // Two environments, one QTL of four founders; background factors:
    // blocks, then environments; then the QTL-by-environment factor.
    const FounderData d(4, 160, {1, 0, 0, -1}, 2.0, -5);
    const long n = d.n;
    Mat block(2, Vec(n, 0.0)), env(2, Vec(n, 0.0)), qe(6, Vec(n, 0.0));
    for (long i = 0; i < n; ++i) {
        block[i % 2][i] = 1.0;
        const long e = (i / 2) % 2;
        env[e][i] = 1.0;
        for (int j = 0; j < 3; ++j) qe[e * 3 + j][i] = d.contrasts[j][i];
    }
    for (bool with_blocks : {false, true}) {
        OpenMT mm;
        set_up(mm, d);
        mm.import_exp_des(with_blocks ? 2 : 1, 2);
        mm.push_back_X(d.contrasts);
        if (with_blocks) mm.push_back_U(block);
        mm.push_back_U(env);
        mm.push_back_U(qe);
        mm.set_method(5, 1, 1);
        mm.MCMC_MP(false, 200, 1, 0);
        const Mat& e = mm.e_raw();
        const std::size_t f = with_blocks ? 2 : 1;
        EXPECT_EQ(e[f].size(), 8u) << with_blocks;        // environment 0's founders, then 1's
        EXPECT_EQ(e[f - 1].size(), 2u) << with_blocks;    // the environments as they were
        double s0 = 0, s1 = 0;
        for (int a = 0; a < 4; ++a) {
            s0 += e[f][a];
            s1 += e[f][4 + a];
        }
        EXPECT_NEAR(s0, 0.0, 1e-9);
        EXPECT_NEAR(s1, 0.0, 1e-9);
    }
    // No factor left for the background: refused.
    OpenMT bad;
    set_up(bad, d);
    bad.import_exp_des(1, 2);
    bad.push_back_X(d.contrasts);
    bad.push_back_U(qe);
    bad.set_method(5, 1, 1);
    EXPECT_THROW_MSG(bad.MCMC_MP(false, 10, 1, 0), "The number of random effects don't match the 1D+2D QTLs");
}

TEST_F(MixedModelMT, RandomPairsBecomeFounderPairCells) {
    const long F = 2, n = 120;
    const FounderData d(F, n, {0.5, -0.5}, 1.0, -9);
    Mat pair1(1, Vec(n)), pair2(1, Vec(n));
    for (long i = 0; i < n; ++i) {
        pair1[0][i] = (i % 3 == 0) ? 1.0 : -1.0;
        pair2[0][i] = (i % 5 < 2) ? 1.0 : -1.0;
    }
    OpenMT mm;
    set_up(mm, d);
    mm.push_back_X(d.contrasts);
    mm.push_back_U(pair1);
    mm.push_back_U(pair2);
    mm.set_method(5, 1, 1);
    mm.MCMC_MP_random(false, 100, 1, 2);
    const Mat& e = mm.e_raw();
    ASSERT_EQ(e.size(), 3u);
    for (int f = 0; f < 2; ++f) {
        ASSERT_EQ(e[f].size(), 4u);
        EXPECT_DOUBLE_EQ(e[f][0], -e[f][1]);
        EXPECT_DOUBLE_EQ(e[f][0], e[f][3]);
    }
    EXPECT_EQ(e[2].size(), static_cast<std::size_t>(n));  // the residuals stay
    EXPECT_EQ(mm.X_c(), 2);
}

}  // namespace
