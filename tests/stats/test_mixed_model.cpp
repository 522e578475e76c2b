#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "common/StatFunc.h"
#include "mixed_fixtures.h"
#include "stats/mixed_model.h"
#include "test_util.h"

using mixfix::mat;
using mixfix::vec;

namespace {

// First deviate of the shared generator after a restart from -5251949: the
// draw behind every floored variance component.
double first_uniform() {
    long seed = -5251949;
    return StatFunc::UniformDev(0.0, 1.0, seed);
}

vec var_of(const mixed_model& m) {
    vec v;
    m.var_cmp(v);
    return v;
}

}  // namespace

// ---------------------------------------------------------------------------
// Set-up and accessors

TEST(MixedModelSetup, FreshObjectAndDesignBookkeeping) {
    mixed_model m;
    EXPECT_EQ(m.var_est_mtd(), 1);
    EXPECT_EQ(m.fix_est_mtd(), 1);
    EXPECT_EQ(m.rand_est_mtd(), 1);
    EXPECT_EQ(m.seed(), -5251949);
    vec v;
    EXPECT_THROW_MSG(m.var_cmp(v), "No variance found! mixed_model::var_cmp");

    m.import_data(vec{4.0});
    EXPECT_EQ(m.n(), 1);
    EXPECT_EQ(m.Uu_c(), std::vector<long>({1}));

    m.import_data(vec{1, 2, 3, 4});
    m.push_back_U(mat{{1, 1, 0, 0}, {0, 0, 1, 1}, {0, 0, 0, 0}});
    // An entry of 1e-20 counts as zero in the sparse index.
    m.push_back_U(mat{{1, 1e-20, 0, -2}, {0, 1, 1, 0}});
    EXPECT_EQ(m.Uu_c(), std::vector<long>({3, 2, 4}));
    EXPECT_EQ(m.r(), 2);
    EXPECT_EQ(m.U_c(), 5);
    EXPECT_EQ(m.U_r(), std::vector<long>({2, 2, 0, 2, 2}));
    EXPECT_EQ(m.U_p()[3], std::vector<long>({0, 3}));
    EXPECT_EQ(m.U_v()[3], vec({1.0, -2.0}));
}

TEST(MixedModelSetup, RefusedInputs) {
    mixed_model m;
    EXPECT_THROW_MSG(m.import_data(vec{}), "\"Y\" is a empty vector! mixed_model::import");
    m.import_data(vec{1, 2, 3});
    EXPECT_THROW_MSG(m.push_back_X(vec{1, 1}), "The size of \"X_col\" and \"_n\" mismatch! mixed_model::push_back_X");
    EXPECT_THROW_MSG(m.push_back_X(mat{}), "\"X\" is empty! mixed_model::push_back_X");
    EXPECT_THROW_MSG(m.push_back_X(mat{{1, 1}}), "The size of \"X\" and \"_n\" mismatch! mixed_model::push_back_X");
    EXPECT_THROW_MSG(m.push_back_U(mat{}), "Empty Ui! mixed_model::push_back_U");
    EXPECT_THROW_MSG(m.push_back_U(mat{{1, 0, 0, 1}}),
                     "The row number of \"Ui\" and \"_n\" mismatch! mixed_model::push_back_U");
    EXPECT_EQ(m.X_c(), 0);
    EXPECT_EQ(m.r(), 0);
}

// Every column of a group is n long: a later column of another length would
// be read (and, in the random designs, written) past the model's n x n
// matrices. Nothing of a refused group is kept.
TEST(MixedModelSetup, GroupColumnsOfAnotherLengthRefused) {
    mixed_model m;
    m.import_data(vec{1, 2, 3});
    EXPECT_THROW_MSG(m.push_back_X(mat{{1, 1, 1}, {1, 2}}),
                     "The size of \"X\" and \"_n\" mismatch! mixed_model::push_back_X");
    EXPECT_THROW_MSG(m.push_back_U(mat{{1, 0, 0}, {0, 1, 1, 1}}),
                     "The row number of \"Ui\" and \"_n\" mismatch! mixed_model::push_back_U");
    EXPECT_EQ(m.X_c(), 0);
    EXPECT_EQ(m.r(), 0);
    EXPECT_EQ(m.U_c(), 0);
    EXPECT_TRUE(m.U_r().empty());
}

// Results that were never computed are refused with each accessor's message.
TEST(MixedModelSetup, AccessorsBeforeEstimation) {
    mixed_model m;
    mixfix::balanced(m);
    double est, se, p;
    vec v, w, x;
    mat M, P;
    EXPECT_THROW_MSG(m.Miu(), "No b found! mixed_model::Miu");
    EXPECT_THROW_MSG(m.Ve(), "No variance found! mixed_model::Ve");
    EXPECT_THROW_MSG(m.b(est, se, p, 0), "\"pos\" exceed the size of \"_b\"! mixed_model::output_b");
    EXPECT_THROW_MSG(m.b(v), "No b found! mixed_model::b");
    EXPECT_THROW_MSG(m.e(0, v), "r is too large, no random effect in this position! mixed_model::e");
    EXPECT_THROW_MSG(m.e(v, w, x, 1), "pos exceed the size of _e! mixed_model::output_e");
    EXPECT_THROW_MSG(m.e(M), "No e found! mixed_model::e");

    // Effects without tests: the three-value forms still refuse.
    m.var_est();
    m.fixed_eff_est(false);
    m.random_eff_pre();
    EXPECT_THROW_MSG(m.b(est, se, p, 0), "\"pos\" exceed the size of \"_b\"! mixed_model::output_b");
    EXPECT_THROW_MSG(m.b(v, w), "No b probability found! mixed_model::b");
    EXPECT_THROW_MSG(m.var_cmp(v, w), "No variance probability found! mixed_model::var_cmp");
    EXPECT_THROW_MSG(m.e(M, P), "No e probability found! mixed_model::e");
    EXPECT_THROW_MSG(m.e(v, w, x, 1), "pos exceed the size of _e! mixed_model::output_e");
}

// Positions count back from the last column or factor pushed.
TEST(MixedModelSetup, PositionsCountBack) {
    mixed_model m;
    mixfix::balanced(m);
    m.push_back_X(mixfix::unbalanced_x());
    m.push_back_U(mixfix::incidence({0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, 2));
    m.var_est();
    m.fixed_eff_est(true);
    m.random_eff_pre();
    vec b;
    m.b(b);
    double est, se, p;
    m.b(est, se, p, 0);
    EXPECT_EQ(est, b[1]);
    m.b(est, se, p, 1);
    EXPECT_EQ(est, b[0]);
    EXPECT_EQ(m.Miu(), b[0]);
    EXPECT_THROW_MSG(m.b(est, se, p, 2), "\"pos\" exceed the size of \"_b\"! mixed_model::output_b");
    EXPECT_THROW_MSG(m.b(est, se, p, -1), "\"pos\" exceed the size of \"_b\"! mixed_model::output_b");

    vec e;
    m.e(0, e);
    EXPECT_EQ(e.size(), 12u);  // predicted residuals
    m.e(1, e);
    EXPECT_EQ(e.size(), 2u);  // last factor pushed
    m.e(2, e);
    EXPECT_EQ(e.size(), 3u);  // first factor
    EXPECT_THROW_MSG(m.e(3, e), "r is too large, no random effect in this position! mixed_model::e");
    vec v;
    m.var_cmp(v);
    EXPECT_EQ(m.Ve(), v[2]);
}

TEST(MixedModelSetup, MethodNumbers) {
    mixed_model m;
    mixfix::balanced(m);
    m.set_method(4, 1, 1);
    EXPECT_THROW_MSG(m.var_est(), "Illegal method option of variance estimation!");
    m.set_method(1, 7, 9);
    m.var_est();
    m.fixed_eff_est(false);
    EXPECT_EQ(m.fix_est_mtd(), 1);  // any nonzero number means GLS
    EXPECT_THROW_MSG(m.random_eff_pre(), "Illegal method option for random prediction!");
}

// ---------------------------------------------------------------------------
// Variance components

// Balanced one-way data: every MINQUE variant, MIVQUE and the iterated method
// equal the ANOVA estimates sigma_a^2 = (MSB - MSW) / 4 = 2.789375 and
// sigma_e^2 = MSW = 0.2483333.
TEST(MixedModelVariance, BalancedEqualsAnova) {
    for (long method : {0L, 1L, 2L, 5L}) {
        SCOPED_TRACE(method);
        mixed_model m;
        mixfix::balanced(m);
        m.set_method(method, 1, 1);
        m.var_est();
        const vec v = var_of(m);
        ASSERT_EQ(v.size(), 2u);
        EXPECT_NEAR(v[0], 2.789375, 1e-9);
        EXPECT_NEAR(v[1], 0.24833333333333333, 1e-9);
    }
}

// Unbalanced groups with a covariate (two fixed columns): dense reference
// values of the Python script, and the iterated method against REML found by
// maximising the restricted likelihood.
TEST(MixedModelVariance, UnbalancedAgainstDenseReference) {
    struct Case {
        long method;
        double sa, se, tol;
    } cases[] = {
        {0, 4.469807167, 0.04869296088, 1e-8},
        {1, 3.584626535, 0.4850366451, 1e-8},
        {5, 3.401978017, 0.5053993139, 1e-8},
        {2, 3.405278835, 0.5052875402, 0.01},  // REML, to 1%
        {3, 2.244571155, 0.4495996199, 1e-8},  // EM, stopped at 1% relative change
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        mixed_model m;
        mixfix::unbalanced(m);
        m.set_method(c.method, 1, 1);
        m.var_est();
        const vec v = var_of(m);
        EXPECT_NEAR(v[0], c.sa, c.tol * c.sa);
        EXPECT_NEAR(v[1], c.se, c.tol * c.se);
    }
}

// No random factor: MINQUE(0) is y'QQy / tr(QQ), the sample variance; the
// mean is fitted whether it is pushed, absent, or replaced by another single
// column.
TEST(MixedModelVariance, NoRandomFactorIsSampleVariance) {
    const vec y = mixfix::unbalanced_y();
    mat Q_ref;
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        mixed_model m;
        m.import_data(y);
        if (variant == 1) m.push_back_X(vec(y.size(), 1.0));
        if (variant == 2) m.push_back_X(mixfix::unbalanced_x());
        m.set_method(0, 1, 1);
        m.var_est();
        const vec v = var_of(m);
        ASSERT_EQ(v.size(), 1u);
        EXPECT_NEAR(v[0], 3.277878788, 1e-9);
        if (variant == 0)
            Q_ref = m.Q();
        else
            EXPECT_EQ(m.Q(), Q_ref);
    }
}

// Sherman-Morrison build of V^-1 with two crossed factors and unequal
// weights: Vi V = I with V formed densely here.
TEST(MixedModelVariance, MorrisonInverse) {
    mixed_model m;
    mixfix::unbalanced(m);
    const mat B = mixfix::incidence({0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, 2);
    m.push_back_U(B);
    const mat A = mixfix::incidence(mixfix::unbalanced_groups(), 3);
    const vec w = {2.5, 0.7, 1.3};
    m.morrision_Vi(w);
    const size_t n = 12;
    mat V(n, vec(n, 0.0));
    for (size_t a = 0; a < n; ++a) {
        V[a][a] = w[2];
        for (size_t b = 0; b < n; ++b) {
            for (const vec& u : A) V[a][b] += w[0] * u[a] * u[b];
            for (const vec& u : B) V[a][b] += w[1] * u[a] * u[b];
        }
    }
    for (size_t a = 0; a < n; ++a)
        for (size_t b = 0; b < n; ++b) {
            double s = 0.0;
            for (size_t k = 0; k < n; ++k) s += m.Vi()[a][k] * V[k][b];
            EXPECT_NEAR(s, a == b ? 1.0 : 0.0, 1e-12);
            EXPECT_EQ(m.Vi()[a][b], m.Vi()[b][a]);
        }
}

// Random blocks (or environments) beside random lines: the block columns add
// up to the line columns, so U'U is singular, and with unbalanced records its
// decomposition chases values far below 2^-52. Vi V = I with V formed
// densely, over many record patterns and weights.
TEST(MixedModelVariance, InverseWithRandomBlocksAndLines) {
    struct Shape {
        int blocks, lines, max_records;
    };
    std::mt19937_64 rng(31);
    std::uniform_real_distribution<double> logw(-3.0, 1.0);
    for (const Shape& sh : {Shape{3, 12, 3}, Shape{2, 20, 2}, Shape{4, 6, 4}}) {
        for (int draw = 0; draw < 40; ++draw) {
            std::vector<int> block, line;
            for (int l = 0; l < sh.lines; ++l)
                for (int b = 0; b < sh.blocks; ++b) {
                    const int r = static_cast<int>(rng() % sh.max_records) + (b == 0 ? 1 : 0);
                    for (int k = 0; k < r; ++k) {
                        block.push_back(b);
                        line.push_back(l);
                    }
                }
            const size_t n = block.size();
            mixed_model m;
            vec y(n);
            for (size_t i = 0; i < n; ++i) y[i] = static_cast<double>(i % 7);
            m.import_data(y);
            m.push_back_X(vec(n, 1.0));
            const mat B = mixfix::incidence(block, sh.blocks), L = mixfix::incidence(line, sh.lines);
            m.push_back_U(B);
            m.push_back_U(L);
            const vec w = {std::pow(10.0, logw(rng)), std::pow(10.0, logw(rng)), 0.2 + 0.1 * (draw % 10)};
            m.morrision_Vi(w);
            const mat Vi = m.Vi();
            double worst = 0.0;
            for (size_t a = 0; a < n; ++a)
                for (size_t c = 0; c < n; ++c) {
                    // (Vi V)[a][c], V = w_e I + w_b B'B + w_l L'L
                    double s = Vi[a][c] * w[2];
                    for (size_t k = 0; k < n; ++k) {
                        const double v = w[0] * (block[k] == block[c]) + w[1] * (line[k] == line[c]);
                        s += Vi[a][k] * v;
                    }
                    worst = std::max(worst, std::fabs(s - (a == c ? 1.0 : 0.0)));
                }
            ASSERT_LT(worst, 1e-9) << sh.blocks << " x " << sh.lines << " draw " << draw << " n " << n;
        }
    }
}

// The rank-one updates subtract (c t_a) t_b, left to right, on and above the
// diagonal and mirror it: bit for bit the values of a separate transcription
// of the update (tests/data/mixed/morrison_order.py), which differ in the last
// place from c (t_a t_b) in 12 of the 25 entries of this case.
TEST(MixedModelVariance, MorrisonUpdateOrder) {
    mixed_model m;
    m.import_data(vec{1, 2, 3, 4, 5});
    m.push_back_U(mat{{1, 0, 1, 0, 1}, {0, 1, 0, 1, 0}});
    m.push_back_U(mat{{0.3, 1.7, 0, 0, 2.9}, {0, 0, 1.3, 0.7, 0}});
    m.morrision_Vi(vec{0.7, 1.9, 0.45});
    const mat expected = {
        {0x1.2a77be8babcbap+0, 0x1.218333654d35fp-3, -0x1.9179c3bd5f768p-3, 0x1.d85caa5f76deap-4, -0x1.d5ea71658dc74p-3},
        {0x1.218333654d35fp-3, 0x1.0e7e6bb2dd7b6p+0, 0x1.4a23dae035abap-2, -0x1.3f1fcb0df08edp-1, -0x1.3887144d77ab2p-1},
        {-0x1.9179c3bd5f768p-3, 0x1.4a23dae035abap-2, 0x1.f969619f2decap-2, -0x1.097c8ab0f87ddp-1, -0x1.5b3b8e9bfa534p-3},
        {0x1.d85caa5f76deap-4, -0x1.3f1fcb0df08edp-1, -0x1.097c8ab0f87ddp-1, 0x1.1efb05c7205b9p+0, 0x1.6280d74b9464ap-2},
        {-0x1.d5ea71658dc74p-3, -0x1.3887144d77ab2p-1, -0x1.5b3b8e9bfa534p-3, 0x1.6280d74b9464ap-2, 0x1.b8f6e78c0bcd0p-2},
    };
    for (size_t a = 0; a < 5; ++a)
        for (size_t b = 0; b < 5; ++b) EXPECT_EQ(m.Vi()[a][b], expected[a][b]) << a << "," << b;
}

// Negative estimates are floored to 1e-5 * scale * u0, u0 the first deviate
// after a restart from -5251949; the scale is the first nonzero |y_i|.
TEST(MixedModelVariance, FloorOfNegativeComponents) {
    const double u0 = first_uniform();
    {
        // Both factors explain nothing (all their level means are 2): both
        // estimates are negative and come out equal.
        mixed_model m;
        m.import_data(vec{1, 3, 3, 1, 2, 2});
        m.push_back_X(vec(6, 1.0));
        m.push_back_U(mixfix::incidence({0, 0, 1, 1, 2, 2}, 3));
        m.push_back_U(mixfix::incidence({0, 1, 0, 1, 0, 1}, 2));
        m.set_method(1, 1, 1);
        m.var_est();
        const vec v = var_of(m);
        EXPECT_EQ(v[0], 1e-5 * 1.0 * u0);
        EXPECT_EQ(v[1], 1e-5 * 1.0 * u0);
        EXPECT_GT(v[2], 1e-3);
    }
    {
        // First observation 0 and groups that fit exactly: the residual is
        // floored on the scale of the first nonzero value (5) and the second
        // MIVQUE pass stays finite. sigma_a^2 is the ANOVA value MSB / 2 = 19/3.
        mixed_model m;
        m.import_data(vec{0, 0, 5, 5, 2, 2});
        m.push_back_X(vec(6, 1.0));
        m.push_back_U(mixfix::incidence({0, 0, 1, 1, 2, 2}, 3));
        m.set_method(5, 1, 1);
        m.var_est();
        const vec v = var_of(m);
        EXPECT_EQ(v[1], 1e-5 * 5.0 * u0);
        EXPECT_NEAR(v[0], 19.0 / 3.0, 1e-6);
    }
}

// ---------------------------------------------------------------------------
// Fixed and random effects

// GLS under the MIVQUE components and OLS with the sandwich standard errors,
// against the dense Python computation.
TEST(MixedModelEffects, GlsAndOlsAgainstDenseReference) {
    struct Case {
        long fixed;
        double b0, b1, se0, se1;
    } cases[] = {
        {1, 6.079364646, 0.07197371664, 1.148541199, 0.2050196351},
        {0, 5.782236842, 0.3460526316, 1.234551414, 0.3124427739},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixed);
        mixed_model m;
        mixfix::unbalanced(m);
        m.set_method(5, c.fixed, 1);
        m.var_est();
        m.fixed_eff_est(true);
        double est, se, p;
        m.b(est, se, p, 1);
        EXPECT_NEAR(est, c.b0, 1e-8);
        EXPECT_NEAR(se, c.se0, 1e-8);
        EXPECT_NEAR(p, StatFunc::t_prob(10, c.b0 / c.se0, true), 1e-7 * p);  // n - p = 10 degrees of freedom
        m.b(est, se, p, 0);
        EXPECT_NEAR(est, c.b1, 1e-8);
        EXPECT_NEAR(se, c.se1, 1e-8);
        EXPECT_NEAR(m.b_t()[1], c.b1 / c.se1, 1e-7);
    }
}

// An all-zero fixed column gets effect 0, standard error 0, t 0 and p 1.
TEST(MixedModelEffects, ZeroColumnEffect) {
    for (long fixed : {0L, 1L}) {
        mixed_model m;
        mixfix::balanced(m);
        m.push_back_X(vec(12, 0.0));
        m.set_method(5, fixed, 1);
        m.var_est();
        m.fixed_eff_est(true);
        double est, se, p;
        m.b(est, se, p, 0);
        EXPECT_EQ(est, 0.0);
        EXPECT_EQ(se, 0.0);
        EXPECT_EQ(p, 1.0);
        EXPECT_EQ(m.b_t()[1], 0.0);
    }
}

// Balanced one-way: BLUP of group i is k s_a/(s_e + k s_a) (mean_i - mean);
// AUP rescales the predictions to a sum of squares (c - 1) s_a.
TEST(MixedModelEffects, BlupAndAupClosedForms) {
    const vec y = mixfix::balanced_y();
    double gm = 0.0;
    for (double v : y) gm += v / 12.0;
    const double sa = 2.789375, se = 0.24833333333333333;
    const double shrink = 4 * sa / (se + 4 * sa);
    mixed_model m;
    mixfix::balanced(m);
    m.set_method(5, 1, 0);
    m.var_est();
    m.random_eff_pre();
    vec e;
    m.e(1, e);
    for (int i = 0; i < 3; ++i) {
        double mi = 0.0;
        for (int j = 0; j < 4; ++j) mi += y[4 * i + j] / 4.0;
        EXPECT_NEAR(e[i], shrink * (mi - gm), 1e-9);
    }
    m.set_method(5, 1, 2);
    m.var_est();
    m.random_eff_pre();
    m.e(1, e);
    EXPECT_NEAR(e[0] * e[0] + e[1] * e[1] + e[2] * e[2], 2 * sa, 1e-9);
    EXPECT_LT(e[2], 0.0);
    EXPECT_GT(e[1], 0.0);
}
