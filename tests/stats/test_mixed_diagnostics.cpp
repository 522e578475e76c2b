// Editing a mixed model, its likelihood and contrasts, outlier removal, the
// kernel-density integral and the text dumps. Reference values come from
// tests/data/mixed/diagnostics_reference.py (dense matrices in plain Python)
// or from closed forms stated beside them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "mixed_fixtures.h"
#include "stats/mixed_model.h"

namespace {

using mixfix::mat;
using mixfix::vec;

// Access to the stored data and results, for set-ups no estimator yields.
class OpenModel : public mixed_model {
public:
    // The accessors return references to the stored members, not copies, so a reference kept
    // across an edit of the model shows the edited state.
    const vec& Y() const { return _Y; }
    const mat& X() const { return _X; }
    const mat& U() const { return _U; }
    void set_var(const vec& v, const vec& se, const vec& p) {
        _var_comp = v;
        _var_se = se;
        _var_p = p;
    }
};

// Returns the text of a thrown const char*, or an empty string if f finishes normally. Any other
// exception type passes through and fails the test. Because the result is a std::string,
// comparisons go by content, not by pointer.
std::string thrown(const std::function<void()>& f) {
    try {
        f();
    } catch (const char* m) {
        return m;
    }
    return "";
}

// Both models of a comparison go through this one sequence, variance components first, so a
// difference in their results comes from the data and not from the order of calls.
void fit(mixed_model& m) {
    m.var_est();
    m.fixed_eff_est(true);
    m.random_eff_pre();
}

TEST(MixedDiagnostics, LikelihoodOfTheBalancedLayoutInAnyUnits) {
    // MINQUE(1) gives the ANOVA components here (2.789375, 0.2483333);
    // ln|V^-1| = 5.234475 and r'V^-1 r = 11 with those.
    mixed_model m;
    mixfix::balanced(m);
    // calcu_lnV throws as long as there is no V^-1. The calcu_L call below leaves one behind
    // without a var_est call here, so the order of these three checks matters.
    EXPECT_EQ(thrown([&] { m.calcu_lnV(); }), "No V^-1 found! mixed_model::calcu_lnV");
    // L carries neither a factor 1/2 nor a 2 pi term: ln|V^-1| - r'V^-1 r = 5.234475 - 11 =
    // -5.765525.
    EXPECT_NEAR(m.calcu_L(), -5.765525, 1e-6);
    EXPECT_NEAR(m.calcu_lnV(), 5.234475, 1e-6);

    // c y: L(y) - 2 n ln c, the data carried internally at another scale.
    mixed_model big;
    vec y = mixfix::balanced_y();
    // A power of two scales y without rounding. V^-1 shrinks by c^2, so ln|V^-1| falls by 2 n ln c
    // while r'V^-1 r stays: -5.765525 - 24 ln 1024 = -5.765525 - 166.355323 = -172.120848.
    for (double& v : y) v *= 1024.0;
    mixfix::one_way(big, y, mixfix::balanced_groups(), 3);
    const double L = big.calcu_L();
    // Without a non-zero exponent the data would not have been rescaled internally, and the value
    // below would not test the conversion back to the caller's units.
    ASSERT_NE(big.y_scale_exp(), 0);
    EXPECT_NEAR(L, -172.120848, 1e-6);
}

TEST(MixedDiagnostics, ContrastOfTwoGroupMeans) {
    mixed_model m;
    mixfix::balanced(m);
    // A contrast has one weight per observation, not per group or column, hence 12 entries. Before
    // var_est there is no variance to build the standard error from, so the call must throw.
    vec L(12, 0.0);
    EXPECT_EQ(thrown([&] {
                  double e, s, p;
                  m.contrast(L, e, s, p);
              }),
              "No variance found! mixed_model::contrast");
    m.var_est();
    // Weights of 1/4 on observations 0 to 3 and -1/4 on 4 to 7 give the difference of two group
    // means; the last four stay 0.
    for (int j = 0; j < 4; ++j) {
        L[j] = 0.25;
        L[j + 4] = -0.25;
    }
    double est, se, p;
    m.contrast(L, est, se, p);
    EXPECT_NEAR(est, -2.175, 1e-12);
    // sqrt(0.5 sigma_e^2 + 2 sigma_a^2); t 0.910774 with 11 df.
    EXPECT_NEAR(se, 2.388078, 1e-6);
    // The variance is 0.5 * 0.2483333 + 2 * 2.789375 = 5.702917, with root 2.388078. Then |t| =
    // 2.175 / 2.388078 = 0.910774, and p is two-sided.
    EXPECT_NEAR(p, 0.381939, 1e-6);
    // A zero contrast has p 1.
    m.contrast(vec(12, 0.0), est, se, p);
    // Zero weights also make the variance of the contrast 0, so est / se would be 0 / 0; these
    // checks pin the answer for that case.
    EXPECT_EQ(est, 0.0);
    EXPECT_DOUBLE_EQ(p, 1.0);
    EXPECT_EQ(thrown([&] { m.contrast(vec(11, 1.0), est, se, p); }),
              "The size of \"L\" and \"_n\" mismatch! mixed_model::contrast");
}

TEST(MixedDiagnostics, RemovingAnObservationEqualsAModelBuiltWithoutIt) {
    const vec y = mixfix::unbalanced_y(), x = mixfix::unbalanced_x();
    const std::vector<int> g = mixfix::unbalanced_groups();
    // First, inner and last position, so that both ends of the stored vectors are covered.
    for (long j : {0L, 5L, 11L}) {
        mixed_model edited;
        mixfix::unbalanced(edited);
        fit(edited);  // an earlier fit must not survive the edit
        edited.RemoveOneObs(j);
        EXPECT_EQ(edited.n(), 11);
        // The last entry of Uu_c is the residual's column count, which equals n and has to shrink
        // with it.
        EXPECT_EQ(edited.Uu_c().back(), 11);
        EXPECT_THROW(edited.Ve(), const char*);
        fit(edited);

        vec y2, x2;
        std::vector<int> g2;
        for (long i = 0; i < 12; ++i)
            if (i != j) {
                y2.push_back(y[i]);
                x2.push_back(x[i]);
                g2.push_back(g[i]);
            }
        mixed_model fresh;
        // The level count stays 3 whatever was dropped, so both models have the same incidence
        // columns.
        mixfix::one_way(fresh, y2, g2, 3);
        fresh.push_back_X(x2);
        fit(fresh);

        vec v1, v2, b1, b2;
        mat e1, e2;
        edited.var_cmp(v1);
        fresh.var_cmp(v2);
        edited.b(b1);
        fresh.b(b2);
        edited.e(e1);
        fresh.e(e2);
        for (size_t i = 0; i < v1.size(); ++i) EXPECT_NEAR(v1[i], v2[i], 1e-12) << j;
        for (size_t i = 0; i < b1.size(); ++i) EXPECT_NEAR(b1[i], b2[i], 1e-12) << j;
        // The loops below index e2 by the sizes of e1, so a mismatch has to stop the test here.
        ASSERT_EQ(e1.size(), e2.size());
        for (size_t i = 0; i < e1.size(); ++i)
            for (size_t k = 0; k < e1[i].size(); ++k) EXPECT_NEAR(e1[i][k], e2[i][k], 1e-12) << j;
    }
    mixed_model m;
    mixfix::balanced(m);
    // The valid indices are 0 to 11. A refused removal must leave the model as it was, which the
    // count afterwards confirms.
    for (long j : {-1L, 12L})
        EXPECT_EQ(thrown([&] { m.RemoveOneObs(j); }), "\"j\" exceed the size of \"_Y\"! mixed_model::RemoveOneObs");
    EXPECT_EQ(m.n(), 12);
}

TEST(MixedDiagnostics, PoppingColumnsAndFactors) {
    OpenModel m;
    mixfix::balanced(m);  // factor of 3 levels
    m.push_back_U(mixfix::incidence({0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}, 4));
    ASSERT_EQ(m.Uu_c(), (std::vector<long>{3, 4, 12}));
    // The argument counts whole factors, not columns: popping one takes all 4 columns of the
    // second factor and leaves the 3 of the first.
    m.pop_back_U(1);
    EXPECT_EQ(m.Uu_c(), (std::vector<long>{3, 12}));
    EXPECT_EQ(m.r(), 1);
    EXPECT_EQ(m.U_c(), 3);
    // U, U_v, U_p and U_r each hold one entry per column and must shrink together, or the sparse
    // form would no longer describe U.
    EXPECT_EQ(m.U().size(), 3u);
    EXPECT_EQ(m.U_v().size(), 3u);
    EXPECT_EQ(m.U_p().size(), 3u);
    EXPECT_EQ(m.U_r().size(), 3u);
    EXPECT_EQ(m.U()[2], mixfix::incidence(mixfix::balanced_groups(), 3)[2]);
    EXPECT_EQ(thrown([&] { m.pop_back_U(2); }), "\"size\" exceed the size of \"_U\"! mixed_model::pop_back_U");

    // The popped model fits as the one never given the factor.
    mixed_model plain;
    mixfix::balanced(plain);
    fit(m);
    fit(plain);
    vec v1, v2;
    m.var_cmp(v1);
    plain.var_cmp(v2);
    ASSERT_EQ(v1.size(), 2u);
    for (size_t i = 0; i < 2; ++i) EXPECT_NEAR(v1[i], v2[i], 1e-12);

    // X: 0 changes nothing (the fit stays), p + 1 is refused, 1 drops the
    // last column and with it the fit, so b(0) cannot answer for it.
    m.push_back_X(mixfix::unbalanced_x());
    fit(m);
    m.pop_back_X(0);
    EXPECT_EQ(m.X_c(), 2);
    double est, se, p;
    EXPECT_NO_THROW(m.b(est, se, p, 0));
    EXPECT_EQ(thrown([&] { m.pop_back_X(3); }), "\"size\" exceed the size of \"_X\"! mixed_model::pop_back_X");
    EXPECT_EQ(m.X_c(), 2);
    m.pop_back_X(1);
    EXPECT_EQ(m.X_c(), 1);
    EXPECT_EQ(m.X().size(), 1u);
    // Column 0 of X still exists, but the estimates were dropped with the fit, so even position 0
    // is out of range.
    EXPECT_EQ(thrown([&] { m.b(est, se, p, 0); }), "\"pos\" exceed the size of \"_b\"! mixed_model::output_b");
}

// kernel_func is the mean of normal densities of width h centred on the data points. In the first
// check both points lie 1 away from x, so the mean equals a single term, about 0.24197.
TEST(MixedDiagnostics, KernelDensityAndItsIntegral) {
    mixed_model m;
    // Two points 0 and 2, h 1, at x = 1: exp(-1/2) / sqrt(2 pi).
    EXPECT_NEAR(m.kernel_func(1.0, 2, {0.0, 2.0}, 1.0), std::exp(-0.5) / std::sqrt(2.0 * M_PI), 1e-12);
    // Only the first m points count.
    EXPECT_NEAR(m.kernel_func(0.0, 1, {0.0, 2.0}, 0.5), 1.0 / (0.5 * std::sqrt(2.0 * M_PI)), 1e-12);
    // P(|Z| < 1) = erf(1 / sqrt 2).
    const double P1 = 0.682689492137;
    EXPECT_NEAR(m.qsimp(-1.0, 1.0, 1, {0.0}, 1.0), P1, 1e-8 * P1);

    // Two models refine their trapezoids independently.
    mixed_model other;
    double a = 0.0, b = 0.0;
    // The calls alternate between the models, so a running sum shared by both would mix the two
    // intervals. Stages start at 1 and rise by one because each refines the result of the stage
    // before.
    for (long s = 1; s <= 6; ++s) {
        a = m.trapzd(-1.0, 1.0, s, 1, {0.0}, 1.0);
        b = other.trapzd(0.0, 3.0, s, 1, {0.0}, 1.0);
    }
    // Stage 6 is the composite trapezoid rule on 32 intervals.
    auto trapezoid32 = [](double lo, double hi) {
        auto f = [](double x) { return std::exp(-0.5 * x * x) / std::sqrt(2.0 * M_PI); };
        const double h = (hi - lo) / 32.0;
        double s = 0.5 * (f(lo) + f(hi));
        for (int i = 1; i < 32; ++i) s += f(lo + i * h);
        return s * h;
    };
    // The 32-interval rule itself misses the true integral over -1 to 1 by about 1.6e-4. The
    // tolerance of 1e-13 therefore tests for the same nodes and weights, not for the integral.
    EXPECT_NEAR(a, trapezoid32(-1.0, 1.0), 1e-13);
    EXPECT_NEAR(b, trapezoid32(0.0, 3.0), 1e-13);

    struct Bad {
        long m;
        vec d;
        double h;
        const char* msg;
    };
    // The first case asks for 3 points out of 2. NaN is listed because it compares false with
    // everything, so a test of h <= 0 alone would let it pass.
    const Bad bad[] = {
        {3, {0.0, 1.0}, 1.0, "\"m\" exceed the size of \"d\"! mixed_model::kernel_func"},
        {1, {0.0}, 0.0, "\"h\" is not positive! mixed_model::kernel_func"},
        {1, {0.0}, -1.0, "\"h\" is not positive! mixed_model::kernel_func"},
        {1, {0.0}, std::nan(""), "\"h\" is not positive! mixed_model::kernel_func"},
    };
    for (const Bad& c : bad) EXPECT_EQ(thrown([&] { m.kernel_func(0.0, c.m, c.d, c.h); }), c.msg);
    EXPECT_EQ(thrown([&] { m.trapzd(0.0, 1.0, 0, 1, {0.0}, 1.0); }), "\"stage\" out of range! mixed_model::trapzd");
}

// Four fixed groups of ten; the noise is the normal quantiles in a scrambled
// order (diagnostics_reference.py): largest studentised residual 2.36, the
// planted one 5.05.
vec outlier_y(bool planted) {
    const vec noise = {-2.2414, -0.1573, 1.0916, -0.5607, 0.5607, -1.0916, 0.1573, 2.2414, -0.2211, 0.9842,
                       -0.6357, 0.4888,  -1.2133, 0.0941, 1.7805, -0.2858, 0.8871, -0.7144, 0.4193, -1.3563,
                       0.0313,  1.5341,  -0.3518, 0.7978, -0.7978, 0.3518, -1.5341, -0.0313, 1.3563, -0.4193,
                       0.7144,  -0.8871, 0.2858,  -1.7805, -0.0941, 1.2133, -0.4888, 0.6357, -0.9842, 0.2211};
    const double mean[] = {5.0, 8.0, 11.0, 14.0};
    vec y(40);
    for (int j = 0; j < 40; ++j) y[j] = mean[j / 10] + noise[j];
    // Observation 13 belongs to the second group, with mean 8 and noise 0.0941, so it moves from
    // 8.0941 to 18.0941.
    if (planted) y[13] += 10.0;
    return y;
}

TEST(MixedDiagnostics, OutlierAnalysisRemovesOnlyThePlantedObservation) {
    // The run without the planted value is the control: ordinary noise must not cost an
    // observation.
    for (bool planted : {true, false}) {
        OpenModel m;
        const vec y = outlier_y(planted);
        m.import_data(y);
        std::vector<int> g(40);
        for (int j = 0; j < 40; ++j) g[j] = j / 10;
        m.push_back_X(mixfix::incidence(g, 4));
        m.OutlierAnalysis(0.05);
        if (planted) {
            ASSERT_EQ(m.n(), 39);
            vec expect = y;
            expect.erase(expect.begin() + 13);
            // Exact equality requires the other 39 values to keep their order and their bits
            // through the removal.
            EXPECT_EQ(m.Y(), expect);
        } else {
            EXPECT_EQ(m.n(), 40);
        }
    }
    // No residual degree of freedom: nothing is tested or removed.
    mixed_model m;
    // Two observations with a column each are fitted exactly, so 2 - 2 = 0 degrees of freedom
    // remain, however far apart the values are.
    m.import_data({1.0, 50.0});
    m.push_back_X(mixfix::incidence({0, 1}, 2));
    m.OutlierAnalysis(0.05);
    EXPECT_EQ(m.n(), 2);
}

TEST(MixedDiagnostics, TextDumpOfASmallModel) {
    mixed_model m;
    m.import_data({1.5, 2.0, 3.0});
    m.push_back_X(vec(3, 1.0));
    m.push_back_U(mixfix::incidence({0, 0, 1}, 2));
    std::ostringstream os;
    m.output(os);
    // Matrices print one line per column. U_v holds the non-zero values, U_p their row numbers and
    // U_r their counts: column (1, 1, 0) gives "1.00 1.00", "0 1" and 2. The blank before each
    // line end is part of the format.
    EXPECT_EQ(os.str(),
              "_n: 3\n"
              "_r: 1\n"
              "_Y: 1.5 2 3 \n"
              "_X_c: 1\n"
              "_X\n"
              "1.00 1.00 1.00 \n"
              "_r: 1\n"
              "_U: \n"
              "1.00 1.00 0.00 \n"
              "0.00 0.00 1.00 \n"
              "_U_v: \n"
              "1.00 1.00 \n"
              "1.00 \n"
              "_U_p: \n"
              "0 1 \n"
              "2 \n"
              "_U_r: \n"
              "2 1 \n"
              "_Uu_c: \n"
              "2 3 \n"
              "_U_c: 2\n"
              "_var_est_mtd: 1\n"
              "_fix_est_mtd: 1\n"
              "_rand_est_mtd: 1\n");
}

TEST(MixedDiagnostics, ResultWriters) {
    // A component at or below 1e-5 of the first non-zero |y| prints as 0,
    // p 1 (also when y_0 is 0); others with their SE and p.
    struct Case {
        vec y;
        long pos;
        bool se;
        const char* text;
    };
    const Case cases[] = {
        {{1.0, 2.0, 3.0}, 1, true, "       0       0       1"},
        {{0.0, 1.0, 3.0}, 1, true, "       0       0       1"},
        {{1.0, 2.0, 3.0}, 0, true, "     0.5     0.2    0.04"},
        {{1.0, 2.0, 3.0}, 0, false, "     0.5    0.04"},
    };
    for (const Case& c : cases) {
        OpenModel m;
        m.import_data(c.y);
        m.push_back_X(vec(3, 1.0));
        m.push_back_U(mixfix::incidence({0, 0, 1}, 2));
        // Position 0 of the writer reads the second stored component, 0.5, and position 1 the
        // first, 1e-7. The latter lies below 1e-5 * 1 in both data sets, as the leading 0 of the
        // second is skipped.
        m.set_var({1e-7, 0.5}, {0.1, 0.2}, {0.3, 0.04});
        std::ostringstream os;
        m.output_var_comp(os, c.pos, 4, 8, c.se);
        EXPECT_EQ(os.str(), c.text) << c.pos;
        // The writer leaves its precision set on the stream, so whatever the caller prints next
        // inherits it.
        EXPECT_EQ(os.precision(), 4);
    }

    mixed_model m;
    mixfix::balanced(m);
    m.jknf_test(true, true, true, 1);
    std::ostringstream os;
    os << std::fixed;
    m.output_b(os, 0, 3, 10, true, true);
    double est, se, p;
    m.b(est, se, p, 0);
    std::ostringstream expect;
    expect << std::fixed;
    // Estimate, SE and t use the requested precision, p always 6 here. A stream's width falls back
    // to 0 after each insertion, so it is set again for every number.
    expect.precision(3);
    expect.width(10);
    expect << est;
    expect.width(10);
    expect << se;
    expect.width(10);
    expect << m.b_t()[0];
    expect.precision(6);
    expect.width(10);
    expect << p;
    EXPECT_EQ(os.str(), expect.str());
    std::ostringstream oe, ee;
    m.output_e(oe, 1, 4, 9, true);
    vec ev, es, ep;
    m.e(ev, es, ep, 1);
    // Position 1 holds the factor's effects, one per level. The loop prints a triple for each
    // without separator or t value, and since the stream is not fixed, precision counts
    // significant digits.
    ASSERT_EQ(ev.size(), 3u);
    for (size_t l = 0; l < 3; ++l) {
        ee.precision(4);
        ee << std::setw(9) << ev[l] << std::setw(9) << es[l];
        ee.precision(6);
        ee << std::setw(9) << ep[l];
    }
    EXPECT_EQ(oe.str(), ee.str());

    // Each position is one past the end: two variance components, one fixed effect and two sets of
    // random effects.
    EXPECT_EQ(thrown([&] { m.output_var_comp(os, 2, 4, 8, true); }),
              "\"pos\" exceed the size of \"_var_comp\"! mixed_model::output_var_comp");
    EXPECT_EQ(thrown([&] { m.output_b(os, 1, 4, 8, true, true); }),
              "\"pos\" exceed the size of \"_b\"! mixed_model::output_b");
    EXPECT_EQ(thrown([&] { m.output_e(os, 2, 4, 8, true); }), "pos exceed the size of _e! mixed_model::output_e");
}

}  // namespace
