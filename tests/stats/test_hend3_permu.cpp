#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/GlobVarb.h"
#include "common/OmpGuard.h"
#include "stats/Hend3_Permu.h"
#include "stats/Hend3_Permu_MV.h"
#include "stats/Hend3_ST.h"
#include "stats/scan_parts_check.h"
#include "test_util.h"

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;
using Orders = std::vector<std::vector<long>>;

namespace {

const Vec kY = {4.1, 5.3, 3.8, 6.2, 5.9, 4.4, 6.8, 5.0};
const Vec kAL = {1, 1, -1, 1, -1, -1, 1, -1};
const Vec kAR = {1, -1, -1, 1, -1, 1, 1, -1};
const Mat kMean8 = {Vec(8, 1.0)};

struct Probe : Hend3_Permu {
    explicit Probe(long P) : Hend3_Permu(P) {}
    double SSY() const { return _SSY; }
};

// Engine on y with the mean as background, prepared with the given orders.
void Prepare(Hend3_Permu& h, const Vec& y, const Mat& background, const Orders& orders) {
    h.PushBackY(y);
    h.Init();
    h.PushBackX(background);
    h.PrepareF_Test(orders);
}

// A reproducible problem: y and a background column z, P random orders of n
// rows and count + 1 columns of the codes lo and hi, all from one generator.
struct Problem {
    Vec y, z;
    Orders orders;
    Mat cols;
};
Problem RandomProblem(long n, long P, long count, unsigned long seed, double y0, double step, long period, double lo,
                      double hi) {
    unsigned long s = seed;
    auto next = [&] {
        s = s * 6364136223846793005UL + 1442695040888963407UL;
        return static_cast<double>(s >> 11) / 9007199254740992.0;
    };
    Problem p{Vec(n), Vec(n), Orders(P, std::vector<long>(n)), Mat(count + 1, Vec(n))};
    for (long i = 0; i < n; ++i) {
        p.y[i] = y0 + next() + step * static_cast<double>(i % period);
        p.z[i] = next() - 0.5;
    }
    for (auto& o : p.orders) {
        for (long i = 0; i < n; ++i) o[i] = i;
        for (long i = n - 1; i > 0; --i) std::swap(o[i], o[static_cast<long>(next() * static_cast<double>(i + 1))]);
    }
    for (auto& c : p.cols)
        for (long i = 0; i < n; ++i) c[i] = next() < 0.5 ? hi : lo;
    return p;
}

// What a one-team scan must reproduce: the grouped engine's F of every set
// (observed and permuted) and its degrees of freedom.
template <class Engine>
void GroupedReference(long P, long count, const std::vector<Mat>& sets, Engine engine, Mat& F, double& df1,
                      double& df2) {
    Hend3_Permu ref(P);
    engine(ref);
    F.assign(static_cast<size_t>(count), Vec());
    ref.F_TestSets(count, sets, F);
    ref.DF(df1, df2);
}

// The largest F of every order (entries 1 .. P of each row of F) over the rows.
Vec OrderMaxima(const Mat& F, long P) {
    Vec most(static_cast<size_t>(P), 0.0);
    for (const Vec& row : F)
        for (long q = 0; q < P; ++q) most[q] = std::max(most[q], row[q + 1]);
    return most;
}

// The marker pair sweep (sweep(h, observed, max_F, held) on an engine made
// by engine) against the plain set tests of the pairs' sets: every observed
// F and every order's maximum to 1e-9, and the same bits on every path, for
// each thread count and with the lines held whole or `held` at a time.
template <class Engine, class Sweep>
void CheckSweep(long P, long count, const std::vector<Mat>& sets, Engine engine, Sweep sweep,
                std::initializer_list<int> threads, long held, const std::string& what) {
    Mat F;
    double df1 = 0.0, df2 = 0.0;
    GroupedReference(P, count, sets, engine, F, df1, df2);
    const Vec ref_max = OrderMaxima(F, P);
    Vec first_obs, first_max;
    const PermuKernel::Path was = PermuKernel::CurrentPath();
    const int before = omp_get_max_threads();
    for (PermuKernel::Path path : PermuKernel::Paths())
        for (int t : threads)
            for (long lines : {0L, held}) {
                ASSERT_TRUE(PermuKernel::UsePath(path));
                omp_set_num_threads(t);
                Hend3_Permu h(P);
                engine(h);
                Vec obs(count, -1.0), mx(P, 0.0);
                sweep(h, obs.data(), mx.data(), lines);
                const std::string at = what + ", " + PermuKernel::PathName(path) + ", " + std::to_string(t) +
                    " threads, held " + std::to_string(lines);
                for (long c = 0; c < count; ++c) EXPECT_NEAR(obs[c], F[c][0], 1e-9 * (1.0 + F[c][0])) << c << at;
                for (long q = 0; q < P; ++q) EXPECT_NEAR(mx[q], ref_max[q], 1e-9 * (1.0 + ref_max[q])) << q << at;
                if (first_obs.empty()) {
                    first_obs = obs;
                    first_max = mx;
                }
                EXPECT_EQ(obs, first_obs) << at;
                EXPECT_EQ(mx, first_max) << at;
            }
    omp_set_num_threads(before);
    PermuKernel::UsePath(was);
}

}  // namespace

// Entry 0 is the ordinary partial F of the columns given the mean, with the
// mean's rank counted in the error degrees of freedom (df 2 and 5, and 1 and
// 6: tests/data/stat/partial_f.py). The permuted entries were computed by
// hand in exact arithmetic with the error count n - t (df 6 and 7); the
// columns are centred, so only that count changes: they scale by 5/6 and 6/7.
TEST(Hend3_Permu, ObservedAndPermutedAgainstIndependentValues) {
    const Orders orders = {{7, 6, 5, 4, 3, 2, 1, 0}, {3, 4, 5, 6, 7, 0, 1, 2}};
    Probe h(2);
    Prepare(h, kY, kMean8, orders);
    EXPECT_NEAR(h.SSY(), 7.90875, 1e-12);  // residual sum of squares of the mean fit

    Vec F = {9, 9, 9, 9, 9};  // arrives too long
    h.F_Test({kAL, kAR}, F);
    ASSERT_EQ(F.size(), 3u);
    EXPECT_NEAR(F[0], 0.521489971346704, 1e-12);
    EXPECT_NEAR(F[1], 4.8207663782447465 * 5.0 / 6.0, 1e-12);
    EXPECT_NEAR(F[2], 9.143953934740884 * 5.0 / 6.0, 1e-12);
    double df1, df2;
    h.DF(df1, df2);
    EXPECT_EQ(df1, 2.0);
    EXPECT_EQ(df2, 5.0);  // n - rank of the mean - rank of T

    Vec F1;  // arrives empty
    h.F_Test({kAL}, F1, true);
    ASSERT_EQ(F1.size(), 3u);
    EXPECT_NEAR(F1[0], 1.24742268041237, 1e-12);
    EXPECT_NEAR(F1[1], 3.294979079497908 * 6.0 / 7.0, 1e-12);
    EXPECT_NEAR(F1[2], 21.2816091954023 * 6.0 / 7.0, 1e-11);
    h.DF(df1, df2);
    EXPECT_EQ(df1, 1.0);
    EXPECT_EQ(df2, 6.0);

    // The plain test on the same prepared engine agrees with entry 0.
    double f = 0;
    h.F_Test({kAL, kAR}, f, true);
    EXPECT_NEAR(f, F[0], 1e-12);
}

// The five forms agree: F forms bit for bit, p forms with the p of those F.
TEST(Hend3_Permu, FormsAgree) {
    const Orders orders = {{7, 6, 5, 4, 3, 2, 1, 0}, {3, 4, 5, 6, 7, 0, 1, 2}, {1, 0, 3, 2, 5, 4, 7, 6}};
    Hend3_Permu h(3);
    Prepare(h, kY, kMean8, orders);
    const Mat T = {kAL, kAR};
    Vec Fa, Fb, Fc, pa, pb, pc;
    h.F_Test(T, Fa);
    h.F_Test(T, Fb, true);
    h.F_Test(T, Fc, pc);
    h.F_Test(T, pa, 0);
    h.F_Test(T, pb, true, 0);
    EXPECT_EQ(Fa, Fb);
    EXPECT_EQ(Fa, Fc);
    EXPECT_EQ(pa, pb);
    EXPECT_EQ(pa, pc);
    ASSERT_EQ(pa.size(), 4u);
    // F(2, d) has the closed tail (1 + 2F/d)^(-d/2): (1 + 2 * 0.5214899713 / 5)^-2.5.
    EXPECT_NEAR(pa[0], 0.6227261866411784, 1e-8);
    for (size_t r = 0; r < pa.size(); ++r) EXPECT_TRUE(pa[r] > 0 && pa[r] < 1) << r;
}

// Identity orders give P + 1 equal statistics; P = 0 gives the observed one only.
TEST(Hend3_Permu, IdentityOrdersAndNoPermutation) {
    const std::vector<long> id = {0, 1, 2, 3, 4, 5, 6, 7};
    Hend3_Permu h(3);
    Prepare(h, kY, kMean8, {id, id, id});
    Vec F;
    h.F_Test({kAL, kAR}, F, true);
    ASSERT_EQ(F.size(), 4u);
    for (double f : F) EXPECT_EQ(f, F[0]);

    Hend3_Permu h0(0);
    Prepare(h0, kY, kMean8, {});
    Vec F0 = {1, 2, 3};
    h0.F_Test({kAL, kAR}, F0);
    ASSERT_EQ(F0.size(), 1u);
    EXPECT_EQ(F0[0], F[0]);
}

// An exact fit of some orders gives F = 0, p = 1 there; all-zero columns and a
// saturated test give the guard values in every order and every form.
TEST(Hend3_Permu, Guards) {
    // Residuals on the mean are +-0.5, exactly proportional to x in the observed
    // and in the reversed order. Swapping positions 3 and 4: x'e = 2, so
    // SSM = 0.5, SSE = 1.5 and F = 0.5 / (1.5 / 6) = 2 (8 observations less
    // the mean and x).
    const Vec y = {0, 0, 0, 0, 1, 1, 1, 1};
    const Vec x = {-1, -1, -1, -1, 1, 1, 1, 1};
    const Orders orders = {{7, 6, 5, 4, 3, 2, 1, 0}, {0, 1, 2, 4, 3, 5, 6, 7}};
    Hend3_Permu h(2);
    Prepare(h, y, kMean8, orders);
    Vec F, p;
    h.F_Test({x}, F, p);
    ASSERT_EQ(F.size(), 3u);
    EXPECT_EQ(F[0], 0.0);
    EXPECT_EQ(p[0], 1.0);
    EXPECT_EQ(F[1], 0.0);
    EXPECT_EQ(p[1], 1.0);
    EXPECT_NEAR(F[2], 2.0, 1e-12);
    EXPECT_LT(p[2], 1.0);

    struct Case {
        std::string name;
        Vec y;
        Mat T;
        double df1, df2;
    };
    const std::vector<Case> cases = {
        {"all-zero columns", kY, {Vec(8, 0.0), Vec(8, 0.0)}, 0, 7},
        // Off the mean the two columns have rank 1: n = 1 + 1.
        {"n equal to the ranks of the mean and T", {1.0, 3.0}, {{1, 0}, {0, 1}}, 1, 0},
    };
    for (const Case& c : cases) {
        const long n = static_cast<long>(c.y.size());
        std::vector<long> rev(n);
        for (long i = 0; i < n; ++i) rev[i] = n - 1 - i;
        Hend3_Permu g(1);
        Prepare(g, c.y, {Vec(n, 1.0)}, {rev});
        Vec Fa, Fb, Fc, pa, pb, pc;
        g.F_Test(c.T, Fa);
        g.F_Test(c.T, Fb, true);
        g.F_Test(c.T, pa, 0);
        g.F_Test(c.T, pb, true, 0);
        g.F_Test(c.T, Fc, pc);
        for (const Vec* v : {&Fa, &Fb, &Fc}) EXPECT_EQ(*v, Vec(2, 0.0)) << c.name;
        for (const Vec* v : {&pa, &pb, &pc}) EXPECT_EQ(*v, Vec(2, 1.0)) << c.name;
        double df1, df2;
        g.DF(df1, df2);
        EXPECT_EQ(df1, c.df1) << c.name;
        EXPECT_EQ(df2, c.df2) << c.name;
    }
}

TEST(Hend3_Permu, Refusals) {
    const std::vector<long> id = {0, 1, 2, 3, 4, 5, 6, 7};
    {
        Hend3_Permu h(1);
        h.PushBackY(kY);
        h.Init();
        Vec F;
        EXPECT_THROW_MSG(h.F_Test({kAL}, F, true), "The permutation orders are not prepared! Hend3_Permu::F_Test");
        // No background: the residual step cannot invert an empty matrix.
        EXPECT_THROW_MSG(h.PrepareF_Test(Orders{id}), "Can not inverse this matrix! mat_function::inverse_svdcmp");
    }
    Hend3_Permu h(2);
    h.PushBackY(kY);
    h.Init();
    h.PushBackX(kMean8);
    const char* bad = "Invalid permutation order! Hend3_Permu::PrepareF_Test";
    EXPECT_THROW_MSG(h.PrepareF_Test(Orders{id}), bad);                              // too few orders
    EXPECT_THROW_MSG(h.PrepareF_Test(Orders{id, {0, 1, 2}}), bad);                   // too short
    EXPECT_THROW_MSG(h.PrepareF_Test(Orders{id, {0, 1, 2, 3, 4, 5, 6, 8}}), bad);    // out of range
    h.PrepareF_Test(Orders{id, id, id});  // extra orders are ignored
    Vec F;
    EXPECT_THROW_MSG(h.F_Test(Mat(), F, true), "Can not inverse this matrix! mat_function::inverse_svdcmp");
    EXPECT_THROW_MSG(h.F_Test(Mat(), F), "Can not inverse this matrix! mat_function::inverse_svdcmp");
    EXPECT_THROW_MSG(h.F_Test({Vec(5, 1.0)}, F, true),
                     "The test column is shorter than the observations! Hend3_Permu::F_Test");
    EXPECT_THROW_MSG(Hend3_Permu(-1), "Invalid permutation number! Hend3_Permu::Hend3_Permu");
}

// The batch forms give the single-set statistics.
TEST(Hend3_Permu, BatchForms) {
    const Orders orders = {{7, 6, 5, 4, 3, 2, 1, 0}, {3, 4, 5, 6, 7, 0, 1, 2}};
    Hend3_Permu h(2);
    Prepare(h, kY, kMean8, orders);
    const std::vector<Mat> sets = {{kAL, kAR}, {kAR, kAL}, {kAL, Vec{0, 1, 0, 1, 0, 1, 0, 2}}};
    Mat out(3);
    h.F_Test_(3, sets, out);
    for (size_t b = 0; b < sets.size(); ++b) {
        Vec F;
        h.F_Test(sets[b], F, true);
        ASSERT_EQ(out[b].size(), 3u);
        for (size_t r = 0; r < 3; ++r) EXPECT_NEAR(out[b][r], F[r], 1e-12) << b << " " << r;
    }
    Mat win(2);
    h.F_Test_omp(10, 12, {sets[2], sets[0]}, win);  // window-relative: sets[0..1] of the window
    EXPECT_NEAR(win[1][1], out[0][1], 1e-12);
    EXPECT_THROW_MSG(h.F_Test_(4, sets, out), "Illegal test sets! Hend3_Permu::F_Test_");
}

TEST(Hend3_Permu, SinglePrecisionRowsAndDump) {
    Hend3_Permu h(1);
    Prepare(h, {1.0, 2.0, 6.0}, {Vec(3, 1.0)}, {{2, 0, 1}});
    std::vector<float> out(8, -99.0f);
    h.get_Y(out.data());
    // Residuals (-2, -1, 3); row 1 reads them in the order 2, 0, 1.
    const std::vector<float> expect = {-2, -1, 3, -99, 3, -2, -1, -99};
    EXPECT_EQ(out, expect);

    Hend3_Permu d(0);
    d.PushBackY(Vec{1.5, 2});
    const Mat g = {{1, 1}};
    d.PushBackX(g);
    std::ostringstream os;
    d.Output(os);
    EXPECT_EQ(os.str(), "_n = 2\nfactor level number: \n1 \ndata lines: \n1.5 1 \n2 1 \n");
}

// Eight threads sharing one prepared engine give exactly the sequential results.
TEST(Hend3_Permu, ConcurrentTestsMatchSequential) {
    const long n = 50, P = 40, tests = 120;
    Vec y(n);
    for (long i = 0; i < n; ++i) y[i] = std::sin(0.37 * i) * 3 + 0.01 * i;
    Orders orders(P, std::vector<long>(n));
    for (long r = 0; r < P; ++r) {
        // Rotations, every other one reversed.
        for (long i = 0; i < n; ++i) orders[r][i] = (i + r + 1) % n;
        if (r % 2) std::reverse(orders[r].begin(), orders[r].end());
    }
    std::vector<Mat> T(tests);
    for (long k = 0; k < tests; ++k) {
        T[k] = Mat(1 + k % 3, Vec(n));
        for (size_t c = 0; c < T[k].size(); ++c)
            for (long i = 0; i < n; ++i) T[k][c][i] = std::cos(0.11 * (k + 1) * (i + 1) + c);
    }
    Hend3_Permu h(P);
    Prepare(h, y, {Vec(n, 1.0)}, orders);
    std::vector<Vec> Fs(tests), ps(tests), Fp(tests), pp(tests);
    for (long k = 0; k < tests; ++k) {
        h.F_Test(T[k], Fs[k], true);
        h.F_Test(T[k], ps[k], 0);
    }
    OmpGuard guard;
#pragma omp parallel for num_threads(8) schedule(dynamic, 1)
    for (long k = 0; k < tests; ++k)
        guard.run(k, [&] {
            h.F_Test(T[k], Fp[k], true);
            h.F_Test(T[k], pp[k], true, 0);
        });
    guard.rethrow();
    for (long k = 0; k < tests; ++k) {
        EXPECT_EQ(Fp[k], Fs[k]) << k;
        EXPECT_EQ(pp[k], ps[k]) << k;
    }
}

// The columns are projected off the background (mean and a covariate) first:
// entry 0 is the ordinary partial F of 0/1 columns (tests/data/stat/partial_f.py:
// 0.0082794996 and 0.3938602682, df 1 and 5, 2 and 4), and every permuted
// order uses the same projected columns. Permuted entries in exact rational
// arithmetic (a separate script: the residuals e of y on the background, the
// columns' residuals T*, F_r = (SSR_r / t) / ((e'e - SSR_r) / (n - t)) with
// SSR_r the regression sum of squares of order r's e on T*), scaled by
// (n - 2 - t) / (n - t) for the background's two columns. Switched off, the
// raw 0/1 column against the residuals gives a smaller F.
TEST(Hend3_Permu, ProjectedColumnsGiveThePartialF) {
    const Vec z = {0.5, 1.5, -1, 2, 0, 1, 2.5, -0.5};
    const Vec x = {1, 1, 0, 1, 0, 0, 1, 1};
    const Vec x2 = {1, 0, 0, 1, 1, 0, 1, 0};
    const Orders orders = {{7, 6, 5, 4, 3, 2, 1, 0}, {3, 4, 5, 6, 7, 0, 1, 2}};
    const struct {
        Mat T;
        Vec F;
    } cases[] = {
        {{x}, {0.01159129937034917 * 5 / 7, 0.06299555320123001 * 5 / 7, 0.9331475106121501 * 5 / 7}},
        {{x, x2}, {0.5907904022582922 * 4 / 6, 0.5052482476681137 * 4 / 6, 0.5919433546456521 * 4 / 6}},
    };
    for (const auto& c : cases) {
        Hend3_Permu h(2);
        Prepare(h, kY, {Vec(8, 1.0), z}, orders);
        Vec F, Fb, Fs;
        h.F_Test(c.T, F);
        h.F_Test(c.T, Fb, true);
        Mat sets_F(1);
        h.F_TestSets(1, {c.T}, sets_F);
        ASSERT_EQ(F.size(), 3u);
        for (std::size_t r = 0; r < 3; ++r) {
            EXPECT_NEAR(F[r], c.F[r], 1e-12 * std::max(1.0, c.F[r])) << r;
            EXPECT_NEAR(Fb[r], F[r], 1e-12) << r;
            EXPECT_NEAR(sets_F[0][r], F[r], 1e-12) << r;
        }
    }
    // A call of several sets of other widths, some sharing a column with the
    // set before (summed once, in or out of their order), gives the bits of
    // the single tests, projected in the sets' own storage or not.
    Hend3_Permu h(2);
    Prepare(h, kY, {Vec(8, 1.0), z}, orders);
    const Vec x3 = {0, 1, 1, 0, 1, 1, 0, 0};
    std::vector<Mat> own = {{x}, {x, x2}, {x2}, {x2, x}, {x3, x}, {x3, x2}};
    const std::vector<Mat> sets = own;
    const long count = static_cast<long>(sets.size());
    Mat F_own(count), F_sets(count);
    h.F_TestSets(count, sets, F_sets);
    h.F_TestSetsInPlace(count, own, F_own);
    for (long k = 0; k < count; ++k) {
        Vec F;
        h.F_Test(sets[k], F, true);
        EXPECT_EQ(F_own[k], F) << k;
        EXPECT_EQ(F_sets[k], F) << k;
    }
    EXPECT_NE(own[0][0], x);  // the column now holds its projection
}

// Entry 0 is the ordinary partial F given the background, with the error
// degrees of freedom n - rank(background) - rank(T): that of the engine
// without permutations, and of two least-squares fits in
// tests/data/stat/partial_f.py. The centred code a is correlated with the
// covariate: tested raw against the residuals it lost about a third of its F.
TEST(Hend3_Permu, ObservedFIsTheEngineWithoutPermutations) {
    const Vec y = {4.1, 5.3, 3.8, 6.2, 5.9, 4.4, 6.8, 5.0, 5.6, 4.7, 6.1, 3.9};
    const Vec cov = {0.5, 1.2, -0.3, 2.0, 1.1, 0.0, 2.4, 0.7, 1.5, -0.8, 1.9, 0.2};
    const Vec a = {1, 1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1};
    const Vec b = {1, -1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1};
    const Vec bc = {1, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 1};
    const Mat background = {Vec(12, 1.0), cov};
    std::vector<long> rev(12);
    for (long i = 0; i < 12; ++i) rev[i] = 11 - i;
    const struct {
        const char* name;
        Mat T;
        double F, df1, df2;
    } cases[] = {
        {"centred code", {a}, 0.986095200714173, 1, 9},
        {"two codes", {a, b}, 1.34641563255698, 2, 8},
        {"backcross code", {bc}, 4.95175885948862, 1, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Hend3_Permu h(1);
        Prepare(h, y, background, {rev});
        Vec F;
        h.F_Test(c.T, F, true);
        EXPECT_NEAR(F[0], c.F, 1e-10 * c.F);
        double df1, df2;
        h.DF(df1, df2);
        EXPECT_EQ(df1, c.df1);
        EXPECT_EQ(df2, c.df2);

        Hend3_ST plain;
        plain.PushBackY(y);
        plain.Init();
        plain.PushBackX(background);
        plain.PrepareF_Test();
        double f = 0.0;
        plain.F_Test(c.T, f, false);
        EXPECT_NEAR(f, c.F, 1e-10 * c.F);
        plain.DF(df1, df2);
        EXPECT_EQ(df2, c.df2);
    }
    Hend3_Permu raw(1);
    raw.ProjectTests(false);
    Prepare(raw, y, background, {rev});
    Vec F;
    raw.F_Test({a}, F, true);
    EXPECT_LT(F[0], 0.7 * 0.986095200714173);
}

// Records of two groups (a factor of the background) under orders that move
// single records across the groups: a permuted residual then keeps part of
// itself in the groups' space. With the error taken off the background per
// order, each permuted F is the ordinary partial F of the permuted residuals
// as data (the engine without permutations on them, the groups' means taken
// out by hand beforehand); without it the permuted F fall short, since their
// error counts what no test column reaches. Orders within the groups keep
// the space: there the two agree.
TEST(Hend3_Permu, ErrorOffTheBackgroundPerOrder) {
    const Vec y = {4.1, 5.3, 3.8, 6.2, 5.9, 4.4, 6.8, 5.0, 5.6, 4.7, 6.1, 3.9};
    const Vec g = {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0};  // group 1: records 0-5
    const Vec h = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
    const Vec a = {1, 1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1};
    const Vec b = {1, -1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1};
    const Mat background = {g, h};
    // The residuals: each record less its group's mean.
    Vec resid(12);
    for (long k = 0; k < 12; ++k) {
        double sum = 0.0;
        for (long j = 0; j < 12; ++j) sum += g[j] == g[k] ? y[j] : 0.0;
        resid[k] = y[k] - sum / 6.0;
    }
    const Orders across = {{11, 0, 10, 1, 9, 2, 8, 3, 7, 4, 6, 5}, {0, 6, 1, 7, 2, 8, 3, 9, 4, 10, 5, 11},
                           {3, 9, 1, 7, 5, 11, 0, 6, 2, 8, 4, 10}};
    const Orders within = {{5, 4, 3, 2, 1, 0, 11, 10, 9, 8, 7, 6}, {2, 0, 1, 5, 3, 4, 8, 6, 7, 11, 9, 10},
                           {1, 2, 3, 4, 5, 0, 7, 8, 9, 10, 11, 6}};
    for (const Mat& T : {Mat{a}, Mat{a, b}}) {
        Hend3_Permu off(3), plain_orders(3);
        off.ErrorOffBackground(true);
        Prepare(off, y, background, across);
        Prepare(plain_orders, y, background, across);
        Mat F(1), F0(1);
        off.F_TestSets(1, {T}, F);
        plain_orders.F_TestSets(1, {T}, F0);
        ASSERT_EQ(F[0].size(), 4u);
        EXPECT_NEAR(F[0][0], F0[0][0], 1e-12 * F0[0][0]);  // the data's own F
        for (long r = 1; r <= 3; ++r) {
            Vec data(12);
            for (long k = 0; k < 12; ++k) data[k] = resid[across[r - 1][k]];
            Hend3_ST fit;
            fit.PushBackY(data);
            fit.Init();
            fit.PushBackX(background);
            fit.PrepareF_Test();
            double want = 0.0;
            fit.F_Test(T, want, false);
            EXPECT_NEAR(F[0][r], want, 1e-10 * std::max(1.0, want)) << r;
            EXPECT_LT(F0[0][r], F[0][r]) << r;
        }
        Hend3_Permu off_within(3), plain_within(3);
        off_within.ErrorOffBackground(true);
        Prepare(off_within, y, background, within);
        Prepare(plain_within, y, background, within);
        off_within.F_TestSets(1, {T}, F);
        plain_within.F_TestSets(1, {T}, F0);
        for (long r = 0; r <= 3; ++r) EXPECT_NEAR(F[0][r], F0[0][r], 1e-10 * std::max(1.0, F0[0][r])) << r;
    }
    // Only the test sets read the per-order errors.
    Hend3_Permu off(3);
    off.ErrorOffBackground(true);
    Prepare(off, y, background, across);
    const Mat A = {a, b};
    const long I[1] = {0}, J[1] = {1};
    double observed = 0.0, max_F[3] = {0, 0, 0};
    EXPECT_THROW(off.F_TestMarkerPairs(A, 1, I, J, &observed, max_F, 0), const char*);
}

// A group large enough to share its steps among a team of its own (called
// outside a parallel region: projection, cross products by blocks of orders,
// each set's inverse and F) gives, for any thread count, the bits of the
// single tests, its p-values with them, and records the last set's degrees
// of freedom; so does the group with the residuals kept read through the
// orders, and the group handed over without the columns it shares. The sets
// share columns with their neighbours and one set is degenerate (rank 1 of 2
// columns).
TEST(Hend3_Permu, GroupOnATeamOfItsOwnMatchesSingleTests) {
    const long n = 240, P = 99, count = 70;
    const auto [y, z, orders, cols] = RandomProblem(n, P, count, 12345, 10.0, 0.01, 7, -1.0, 1.0);
    std::vector<Mat> sets;
    for (long k = 0; k < count; ++k) {
        if (k % 3 == 0)
            sets.push_back({cols[k]});
        else
            sets.push_back({cols[k], cols[k + 1]});  // the second is the next set's first
    }
    sets[count / 2] = {cols[5], cols[5]};  // degenerate
    auto engine = [&](Hend3_Permu& h) { Prepare(h, y, {Vec(n, 1.0), z}, orders); };
    Hend3_Permu single(P);
    engine(single);
    Mat F_one(count), p_one(count);
    for (long k = 0; k < count; ++k) {
        single.F_Test(sets[k], F_one[k], true);
        single.F_Test(sets[k], p_one[k], 0);
    }
    double df1 = 0.0, df2 = 0.0, df1_last = 0.0, df2_last = 0.0;
    single.F_Test(sets[count - 1], F_one[count - 1], true);
    single.DF(df1_last, df2_last);
    const int before = omp_get_max_threads();
    for (int threads : {1, 2, 3, 8}) {
        omp_set_num_threads(threads);
        Hend3_Permu h(P);
        engine(h);
        Mat F(count), F_p(count), p(count), F_own(count);
        h.F_TestSets(count, sets, F);
        h.DF(df1, df2);
        EXPECT_EQ(df1, df1_last) << threads;
        EXPECT_EQ(df2, df2_last) << threads;
        h.F_TestSets(count, sets, F_p, false, &p);
        std::vector<Mat> own = sets;
        h.F_TestSetsInPlace(count, own, F_own);
        Mat F_kept(count);
        h.KeepPermuted(true);
        own = sets;
        h.F_TestSetsInPlace(count, own, F_kept);
        h.KeepPermuted(false);
        // A set whose first column repeats the previous set's last, handed
        // over without it (emptied here: it must not be read).
        std::vector<char> chained(count, 0);
        own = sets;
        for (long k = 1; k < count; ++k)
            if (sets[k][0] == sets[k - 1].back()) {
                chained[k] = 1;
                own[k][0].clear();
            }
        Mat F_ch(count), p_ch(count);
        h.F_TestSetsChained(count, own, chained, F_ch, true, &p_ch);
        EXPECT_EQ(F_ch, F_p) << threads;
        EXPECT_EQ(p_ch, p) << threads;
        // The same by pointer, a chained column's pointer null.
        own = sets;
        std::vector<long> width;
        std::vector<double*> ptr;
        for (long k = 0; k < count; ++k) {
            width.push_back(static_cast<long>(own[k].size()));
            for (Vec& col : own[k]) ptr.push_back(chained[k] && &col == &own[k][0] ? nullptr : col.data());
        }
        Mat F_ptr(count), p_ptr(count);
        h.F_TestSetsChained(count, width.data(), ptr.data(), chained.data(), F_ptr, true, &p_ptr);
        EXPECT_EQ(F_ptr, F_p) << threads;
        EXPECT_EQ(p_ptr, p) << threads;
        for (long k = 0; k < count; ++k) {
            EXPECT_EQ(F[k], F_one[k]) << threads << " threads, set " << k;
            EXPECT_EQ(F_kept[k], F_one[k]) << threads << " threads, kept, set " << k;
            EXPECT_EQ(F_own[k], F_one[k]) << threads << " threads, set " << k;
            EXPECT_EQ(F_p[k], F_one[k]) << threads << " threads, set " << k;
            EXPECT_EQ(p[k], p_one[k]) << threads << " threads, set " << k;
        }
    }
    omp_set_num_threads(before);
}

// Pairs tested together take their F ratios eight orders a step in the
// vector lanes of the widest path: the same bits as single tests on every
// path, also where every mean square is 0 (a constant trait) and where the
// 1e28 guard falls among the orders (mean squares near 0.5e28), for order
// counts below, at and beyond a whole eight, with the residuals read through
// the orders afresh or kept.
TEST(Hend3_Permu, PairRatiosKeepTheGuards) {
    const long n = 90, count = 5;
    const PermuKernel::Path was = PermuKernel::CurrentPath();
    for (double scale : {0.0, 1.0, 2.5e14})
        for (long P : {6L, 7L, 30L}) {
            auto [y, z, orders, cols] = RandomProblem(n, P, count, 99, 0.0, 0.0, 1, -1.0, 1.0);
            for (double& v : y) v *= scale;
            std::vector<Mat> sets;
            for (long k = 0; k < count; ++k) sets.push_back({cols[k], cols[k + 1]});
            for (PermuKernel::Path path : PermuKernel::Paths()) {
                ASSERT_TRUE(PermuKernel::UsePath(path));
                Hend3_Permu single(P), group(P);
                Prepare(single, y, {Vec(n, 1.0)}, orders);
                Prepare(group, y, {Vec(n, 1.0)}, orders);
                Mat F_one(count), F(count), F_kept(count);
                for (long k = 0; k < count; ++k) single.F_Test(sets[k], F_one[k], true);
                group.F_TestSets(count, sets, F);
                EXPECT_EQ(F, F_one) << PermuKernel::PathName(path) << " scale " << scale << " P " << P;
                // Residuals kept: the cross products read as the kernel sums them.
                group.KeepPermuted(true);
                group.F_TestSets(count, sets, F_kept);
                group.KeepPermuted(false);
                EXPECT_EQ(F_kept, F_one) << PermuKernel::PathName(path) << " kept, scale " << scale << " P " << P;
            }
        }
    PermuKernel::UsePath(was);
}

// A scan of sets made on the fly gives the observed F of every set and the
// largest F of every order exactly as F_TestSets' rows do, with the last
// set's degrees of freedom, on any team and over several passes (sets of one
// and two columns, a column shared with the next set, a degenerate set).
// A failure is the one a pass by pass scan meets first: a failed design
// before a failed test within a pass, each charged as that scan would.
TEST(Hend3_Permu, ScanSetsAgreesWithSetTests) {
    const long n = 600, P = 199, count = 50, group = 12;  // a team's worth of work a pass
    const auto [y, z, orders, cols] = RandomProblem(n, P, count, 777, 3.0, 0.02, 5, 0.0, 1.0);
    std::vector<Mat> sets;
    for (long k = 0; k < count; ++k)
        sets.push_back(k % 4 == 0 ? Mat{cols[k]} : Mat{cols[k], cols[k + 1]});
    sets[29] = {Vec(n, 0.0)};       // no rank: F 0 for every order
    sets[33] = {cols[3], cols[3]};  // rank 1 of two columns
    sets[9] = {cols[8], cols[9]};    // repeats set 8's column
    sets[10] = {cols[8], cols[11]};  // repeats set 9's first column, itself a repeat
    auto engine = [&](Hend3_Permu& h) { Prepare(h, y, {Vec(n, 1.0), z}, orders); };

    Mat F;
    double df1_ref = 0.0, df2_ref = 0.0;
    GroupedReference(P, count, sets, engine, F, df1_ref, df2_ref);
    const Vec max_ref = OrderMaxima(F, P);

    const int before = omp_get_max_threads();
    for (int threads : {1, 3, 8}) {
        omp_set_num_threads(threads);
        Hend3_Permu h(P);
        engine(h);
        Vec F0(count, -1.0), mx(P, 0.0);
        std::exception_ptr error;
        const long at = h.ScanSets(
            count, group, [&](long k, Mat& set) { set = sets[k]; }, [&](long k, double f) { F0[k] = f; }, mx.data(),
            true, error);
        EXPECT_EQ(at, count);
        EXPECT_FALSE(error);
        for (long k = 0; k < count; ++k) EXPECT_EQ(F0[k], F[k][0]) << threads << " threads, set " << k;
        EXPECT_EQ(F0[29], 0.0);
        EXPECT_GT(F0[33], 0.0);
        for (long q = 0; q < P; ++q) EXPECT_EQ(mx[q], max_ref[q]) << threads << " threads, order " << q + 1;
        double df1 = 0.0, df2 = 0.0;
        h.DF(df1, df2);
        EXPECT_EQ(df1, df1_ref);
        EXPECT_EQ(df2, df2_ref);
    }

    // Failing designs (throw) and short columns: the set charged and the message.
    struct Case {
        std::vector<long> throws, shorts;
        long charged;
        const char* what;
    };
    const Case cases[] = {
        {{30}, {}, 30, "design"},
        {{20}, {17}, 20, "design"},        // the design failure of the pass comes first
        {{}, {17, 14}, 12, "shorter"},     // a test failure: the pass's first set
        {{40}, {17}, 12, "shorter"},       // the earlier pass
    };
    for (int threads : {1, 8}) {
        omp_set_num_threads(threads);
        for (const Case& c : cases) {
            Hend3_Permu h(P);
            engine(h);
            Vec F0(count), mx(P, 0.0);
            std::exception_ptr error;
            auto make = [&](long k, Mat& set) {
                if (std::find(c.throws.begin(), c.throws.end(), k) != c.throws.end()) throw "design";
                set = sets[k];
                if (std::find(c.shorts.begin(), c.shorts.end(), k) != c.shorts.end()) set[0].resize(n - 1);
            };
            const long at = h.ScanSets(count, group, make, [&](long k, double f) { F0[k] = f; }, mx.data(), true, error);
            EXPECT_EQ(at, c.charged) << threads;
            ASSERT_TRUE(error);
            try {
                std::rethrow_exception(error);
            } catch (const char* msg) {
                EXPECT_NE(std::string(msg).find(c.what), std::string::npos) << msg;
            }
        }
    }
    omp_set_num_threads(before);
}

// The p-value scan gives every set's observed F and p and the lowest p of
// every order exactly as F_TestSets with p does (p 1 where a guard holds),
// with the last set's degrees of freedom, on any team and over several
// passes; a failing design is charged to its set.
TEST(Hend3_Permu, ScanSetsLowestPAgreesWithSetTests) {
    const long n = 600, P = 199, count = 50, group = 12;
    const auto [y, z, orders, cols] = RandomProblem(n, P, count, 778, 3.0, 0.02, 5, 0.0, 1.0);
    std::vector<Mat> sets;
    for (long k = 0; k < count; ++k)
        sets.push_back(k % 4 == 0 ? Mat{cols[k]} : Mat{cols[k], cols[k + 1]});
    sets[29] = {Vec(n, 0.0)};       // no rank: F 0 and p 1 for every order
    sets[33] = {cols[3], cols[3]};  // rank 1 of two columns
    sets[9] = {cols[8], cols[9]};   // repeats set 8's column
    auto engine = [&](Hend3_Permu& h) { Prepare(h, y, {Vec(n, 1.0), z}, orders); };

    Hend3_Permu ref(P);
    engine(ref);
    Mat F(count), p(count);
    ref.F_TestSets(count, sets, F, true, &p);
    double df1_ref = 0.0, df2_ref = 0.0;
    ref.DF(df1_ref, df2_ref);
    Vec min_ref(P, 1.0);
    for (long k = 0; k < count; ++k)
        for (long q = 0; q < P; ++q) min_ref[q] = std::min(min_ref[q], p[k][q + 1]);

    const int before = omp_get_max_threads();
    for (int threads : {1, 3, 8}) {
        omp_set_num_threads(threads);
        Hend3_Permu h(P);
        engine(h);
        Vec F0(count, -1.0), p0(count, -1.0), mn(P, 1.0);
        std::exception_ptr error;
        const long at = h.ScanSetsLowestP(
            count, group, [&](long k, Mat& set) { set = sets[k]; },
            [&](long k, double f, double pv) {
                F0[k] = f;
                p0[k] = pv;
            },
            mn.data(), true, error);
        EXPECT_EQ(at, count);
        EXPECT_FALSE(error);
        for (long k = 0; k < count; ++k) {
            EXPECT_EQ(F0[k], F[k][0]) << threads << " threads, set " << k;
            EXPECT_EQ(p0[k], p[k][0]) << threads << " threads, set " << k;
        }
        EXPECT_EQ(p0[29], 1.0);
        EXPECT_LT(p0[33], 1.0);
        for (long q = 0; q < P; ++q) EXPECT_EQ(mn[q], min_ref[q]) << threads << " threads, order " << q + 1;
        double df1 = 0.0, df2 = 0.0;
        h.DF(df1, df2);
        EXPECT_EQ(df1, df1_ref);
        EXPECT_EQ(df2, df2_ref);

        Hend3_Permu bad(P);
        engine(bad);
        auto make = [&](long k, Mat& set) {
            if (k == 30) throw "design";
            set = sets[k];
        };
        const long charged = bad.ScanSetsLowestP(count, group, make, [](long, double, double) {}, mn.data(), true, error);
        EXPECT_EQ(charged, 30) << threads;
        EXPECT_TRUE(error);
    }
    omp_set_num_threads(before);
}

// Scans of three engines on one team (their own backgrounds, one with
// other orders; one pass, several passes and a short one): each part's
// observed F and degrees of freedom are its engine's grouped tests', the
// per-order maxima those of all parts; a failure names its part and set.
TEST(Hend3_Permu, ScanSetsOfPartsAgreesWithEachEngine) {
    // Large enough for a team of threads: (P + 1) x group x n multiply-adds a pass.
    const long n = 700, P = 150, group = 12;
    const long counts[3] = {30, 5, 14};
    const auto [y, z, orders, cols] = RandomProblem(n, P, 40, 4242, 2.0, 0.05, 7, -1.0, 1.0);
    const auto other = RandomProblem(n, P, 0, 99, 0.0, 0.0, 1, 0.0, 1.0);
    std::vector<std::function<void(Hend3_Permu&)>> engines = {
        [&](Hend3_Permu& h) { Prepare(h, y, {Vec(n, 1.0)}, orders); },
        [&](Hend3_Permu& h) { Prepare(h, y, {Vec(n, 1.0), z}, other.orders); },
        [&](Hend3_Permu& h) { Prepare(h, y, {Vec(n, 1.0), cols[39]}, orders); }};
    const std::vector<std::vector<Mat>> sets = PartSets(counts, cols);
    std::vector<Mat> F(3);
    Vec df1_ref(3), df2_ref(3), max_ref(P, 0.0);
    for (long i = 0; i < 3; ++i) {
        GroupedReference(P, counts[i], sets[i], engines[i], F[i], df1_ref[i], df2_ref[i]);
        for (long k = 0; k < counts[i]; ++k)
            for (long q = 0; q < P; ++q) max_ref[q] = std::max(max_ref[q], F[i][k][q + 1]);
    }

    const auto observe = [&](Hend3_Permu& h) {
        h.PushBackY(y);
        h.Init();
    };
    ExpectPartsAgree<Hend3_Permu>(engines, observe, sets, F, max_ref, df1_ref[2], df2_ref[2], P, group);

    // Engines of other observations cannot share a team.
    Hend3_Permu a(P), b(P);
    engines[0](a);
    Orders shorter(P, std::vector<long>(n - 1));
    for (auto& o : shorter)
        for (long i = 0; i < n - 1; ++i) o[i] = n - 2 - i;
    Prepare(b, Vec(y.begin(), y.end() - 1), {Vec(n - 1, 1.0)}, shorter);
    ExpectPartsRefused(a, b, sets[0][0], P, group);
}

// Sets given by pointer into the caller's columns: the same observed F,
// per-order maxima and degrees of freedom as F_TestSets of copies of those
// columns, with and without the projection off the background, on any team.
// Repeats are found whether they share the storage or only the values, and
// the columns given are left as they were.
TEST(Hend3_Permu, ScanColumnSetsAgreesWithSetTests) {
    const long n = 500, P = 99, count = 41, group = 10;
    const auto [y, z, orders, cols] = RandomProblem(n, P, count, 4242, 2.0, 0.03, 3, -1.0, 1.0);
    const Vec zero(n, 0.0), copy3 = cols[3];
    std::vector<std::vector<const double*>> given(count);
    for (long k = 0; k < count; ++k) {
        given[k] = {cols[k].data()};
        if (k % 5 != 0) given[k].push_back(cols[k + 1].data());
    }
    given[3] = {copy3.data(), cols[4].data()};   // set 2's column by value only
    given[17] = {zero.data()};                   // no rank
    given[22] = {cols[8].data(), cols[8].data()};  // rank 1 of two columns
    given[23] = {cols[8].data(), cols[24].data()}; // repeats a repeat
    std::vector<Mat> sets(count);
    for (long k = 0; k < count; ++k)
        for (const double* c : given[k]) sets[k].emplace_back(c, c + n);
    const Mat before_cols = cols;

    const int threads_before = omp_get_max_threads();
    for (bool project : {true, false}) {
        auto engine = [&](Hend3_Permu& h) {
            h.ProjectTests(project);
            Prepare(h, y, {Vec(n, 1.0), z}, orders);
        };
        Mat F;
        double df1_ref = 0.0, df2_ref = 0.0;
        GroupedReference(P, count, sets, engine, F, df1_ref, df2_ref);
        for (int threads : {1, 3, 8}) {
            omp_set_num_threads(threads);
            Hend3_Permu h(P);
            engine(h);
            Vec F0(count, -1.0), mx(P, 0.0);
            std::exception_ptr error;
            const long at = h.ScanColumnSets(
                count, group, 2,
                [&](long k, const double** out) {
                    std::copy(given[k].begin(), given[k].end(), out);
                    return static_cast<long>(given[k].size());
                },
                [&](long k, double f) { F0[k] = f; }, mx.data(), true, error);
            EXPECT_EQ(at, count);
            EXPECT_FALSE(error);
            for (long k = 0; k < count; ++k) {
                EXPECT_EQ(F0[k], F[k][0]) << project << ", " << threads << " threads, set " << k;
                for (long q = 0; q < P; ++q) EXPECT_LE(F[k][q + 1], mx[q]);
            }
            for (long q = 0; q < P; ++q) {
                double m = 0.0;
                for (long k = 0; k < count; ++k) m = std::max(m, F[k][q + 1]);
                EXPECT_EQ(mx[q], m) << project << ", " << threads << " threads, order " << q + 1;
            }
            double df1 = 0.0, df2 = 0.0;
            h.DF(df1, df2);
            EXPECT_EQ(df1, df1_ref);
            EXPECT_EQ(df2, df2_ref);
            EXPECT_EQ(cols, before_cols);
        }
    }
    // More columns than the width: charged to the set, nothing past its pass tested.
    omp_set_num_threads(8);
    Hend3_Permu h(P);
    Prepare(h, y, {Vec(n, 1.0)}, orders);
    Vec F0(count, -1.0), mx(P, 0.0);
    std::exception_ptr error;
    const long at = h.ScanColumnSets(
        count, group, 2,
        [&](long k, const double** out) {
            out[0] = cols[k].data();
            return k == 26 ? 3L : 1L;
        },
        [&](long k, double f) { F0[k] = f; }, mx.data(), true, error);
    EXPECT_EQ(at, 26);
    ASSERT_TRUE(error);
    EXPECT_EQ(F0[30], -1.0);
    omp_set_num_threads(threads_before);
}

// A thread keeps the storage of its scans for the next ones. Scans of other
// sizes, widths and engines one after another on one thread (sets given and
// projected, made sets wider than those before, a joint engine, sets left
// unprojected, passes too large for the room kept) each give the bits they give as the first scan of a fresh
// thread: every observed F, every order's maximum, the degrees of freedom;
// on one thread and on a team.
TEST(Hend3_Permu, ScansInARowAreEachScanAlone) {
    const long P = 99;
    const auto a = RandomProblem(700, P, 40, 11, 2.0, 0.03, 4, 0.0, 1.0);
    const auto b = RandomProblem(333, P, 60, 12, 1.0, 0.05, 3, -1.0, 1.0);
    // The backgrounds stay in place while the engines are in use.
    const Mat bg_a = {Vec(700, 1.0), a.z}, bg_b = {Vec(333, 1.0), b.z}, mean_a = {Vec(700, 1.0)};
    struct Result {
        Vec F, mx;
        double df1 = 0.0, df2 = 0.0;
    };
    using Scan = std::function<Result()>;
    auto run = [&](auto& h, long count, long group, long width, const std::function<void(long, Mat&)>* make,
                   const std::vector<std::vector<const double*>>* given) {
        Result r{Vec(static_cast<size_t>(count), -1.0), Vec(P, 0.0)};
        std::exception_ptr error;
        auto observed = [&](long k, double f) { r.F[k] = f; };
        const long at = make ? h.ScanSets(count, group, *make, observed, r.mx.data(), true, error)
                             : h.ScanColumnSets(
                                   count, group, width,
                                   [&](long k, const double** out) {
                                       std::copy((*given)[k].begin(), (*given)[k].end(), out);
                                       return static_cast<long>((*given)[k].size());
                                   },
                                   observed, r.mx.data(), true, error);
        EXPECT_EQ(at, count);
        EXPECT_FALSE(error);
        h.DF(r.df1, r.df2);
        return r;
    };
    std::vector<std::vector<const double*>> pairs(39);
    for (long k = 0; k < 39; ++k) pairs[k] = {a.cols[k].data(), a.cols[k + 1].data()};
    const std::function<void(long, Mat&)> wide = [&](long k, Mat& set) {
        set.assign(b.cols.begin() + k % 58, b.cols.begin() + k % 58 + 1 + k % 3);  // 1 to 3 columns
    };
    const std::function<void(long, Mat&)> three = [&](long k, Mat& set) {
        set.assign(b.cols.begin() + k % 58, b.cols.begin() + k % 58 + 3);
    };
    const std::function<void(long, Mat&)> single_a = [&](long k, Mat& set) { set = {a.cols[k]}; };
    const std::function<void(long, Mat&)> single_b = [&](long k, Mat& set) { set = {b.cols[59 - k]}; };
    const std::vector<Scan> scans = {
        [&] {  // pairs given, projected
            Hend3_Permu h(P);
            Prepare(h, a.y, bg_a, a.orders);
            return run(h, 39, 10, 2, nullptr, &pairs);
        },
        [&] {  // made sets of up to three columns, projected
            Hend3_Permu h(P);
            Prepare(h, b.y, bg_b, b.orders);
            return run(h, 60, 7, 0, &wide, nullptr);
        },
        [&] {  // a joint engine of two traits
            Hend3_Permu_MV h(P);
            h.PushBackY(Mat{a.y, a.z});
            h.Init();
            h.PushBackX(mean_a);
            h.PrepareF_Test(a.orders);
            return run(h, 40, 13, 0, &single_a, nullptr);
        },
        [&] {  // made sets left unprojected
            Hend3_Permu h(P);
            h.ProjectTests(false);
            Prepare(h, b.y, bg_b, b.orders);
            return run(h, 60, 5, 0, &single_b, nullptr);
        },
        [&] {  // passes of more columns than a thread's first scans keep room for
            Hend3_Permu h(P);
            Prepare(h, b.y, bg_b, b.orders);
            return run(h, 130, 100, 0, &three, nullptr);  // 300 columns a pass
        }};
    const int before = omp_get_max_threads();
    for (int threads : {1, 8}) {
        std::vector<Result> alone(scans.size());
        for (size_t i = 0; i < scans.size(); ++i)
            std::thread([&] {
                omp_set_num_threads(threads);
                alone[i] = scans[i]();
            }).join();
        omp_set_num_threads(threads);
        for (size_t i : {0, 1, 2, 3, 4, 0, 2, 1, 4, 3}) {
            const Result r = scans[i]();
            const std::string at = "scan " + std::to_string(i) + ", " + std::to_string(threads) + " threads";
            EXPECT_EQ(r.F, alone[i].F) << at;
            EXPECT_EQ(r.mx, alone[i].mx) << at;
            EXPECT_EQ(r.df1, alone[i].df1) << at;
            EXPECT_EQ(r.df2, alone[i].df2) << at;
        }
    }
    omp_set_num_threads(before);
}

// Pairs of intervals tested by the products of their markers' columns, swept
// marker by marker: the F of every order as the plain set tests give them
// (up to rounding), also for a pair of rank 1 (a column equal to the
// background's mean), and the same bits for any thread count and on
// every path. The markers are backcross codes along chromosomes with
// crossovers and missing codes (fractions), a chromosome boundary among
// them; the pairs come in the order of the diagonals (neighbours share a
// column) and out of it. Holding the lines of a few markers at a time
// changes nothing.
TEST(Hend3_Permu, MarkerPairsAgreeWithSetTests) {
    const long n = 300, P = 37, markers = 14;
    const auto [y, z, orders, cols] = RandomProblem(n, P, markers, 4242, 2.0, 0.05, 3, 0.0, 1.0);
    unsigned long s = 99;
    auto next = [&] {
        s = s * 6364136223846793005UL + 1442695040888963407UL;
        return static_cast<double>(s >> 11) / 9007199254740992.0;
    };
    Mat A(markers, Vec(n));
    for (long i = 0; i < n; ++i)
        for (long m = 0; m < markers; ++m) {
            const bool start = m == 0 || m == 7;  // two chromosomes
            A[m][i] = start ? (next() < 0.5 ? 1.0 : -1.0) : (next() < 0.15 ? -A[m - 1][i] : A[m - 1][i]);
        }
    for (long m = 0; m < markers; ++m)
        for (long i = 0; i < n; ++i)
            if (next() < 0.05) A[m][i] = 0.5 - next();  // a missing code: its expectation
    for (long m : {4, 5}) A[m] = Vec(n, 1.0);  // pair (5, 6): rank 1 once the mean is absorbed
    std::vector<long> I, J;
    for (long d = 1; d < markers - 1; ++d)
        for (long a = 1; a + d < markers; ++a) {
            I.push_back(a);
            J.push_back(a + d);
        }
    std::swap(I[3], I[20]);
    std::swap(J[3], J[20]);
    const long count = static_cast<long>(I.size());
    std::vector<Mat> sets(count);
    for (long c = 0; c < count; ++c) {
        Vec l(n), r(n);
        for (long i = 0; i < n; ++i) {
            l[i] = A[I[c] - 1][i] * A[J[c] - 1][i];
            r[i] = A[I[c]][i] * A[J[c]][i];
        }
        sets[c] = {l, r};
    }
    for (const Mat& background : {Mat{Vec(n, 1.0), z}, Mat{Vec(n, 1.0)}}) try {
        auto engine = [&](Hend3_Permu& h) { Prepare(h, y, background, orders); };
        auto sweep = [&](Hend3_Permu& h, double* obs, double* mx, long held) {
            h.F_TestMarkerPairs(A, count, I.data(), J.data(), obs, mx, held);
        };
        CheckSweep(P, count, sets, engine, sweep, {1, 2, 3, 8}, 40,
                   std::to_string(background.size()) + " background columns");
    } catch (const char* e) {
        FAIL() << e;
    }
    Hend3_Permu h(P);
    Prepare(h, y, {Vec(n, 1.0)}, orders);
    Vec obs(1), mx(P, 0.0);
    const long bad_i = 0, bad_j = 3;
    EXPECT_THROW(h.F_TestMarkerPairs(A, 1, &bad_i, &bad_j, obs.data(), mx.data()), const char*);
}

// An F2's pairs: four kinds of products (AA, AD, DA, DD) of additive codes
// 1, 0, -1 and dominance codes -0.5, 0.5, eight columns a set in the order
// of the pair tests (every kind's left-hand product, then every right-hand
// one): the F of every order as the plain set tests give them, the same bits
// for any thread count, on every path and with the lines held a few at a
// time; so too for fewer kinds (AD and DA; AA, AD and DA; AA alone), summed
// together or alone. A kind without its transpose is refused.
TEST(Hend3_Permu, MarkerPairsOfSeveralKinds) {
    const long n = 245, P = 29, markers = 9;  // lines: not a multiple of eight
    const auto [y, z, orders, cols] = RandomProblem(n, P, 1, 777, 1.0, 0.1, 5, 0.0, 1.0);
    unsigned long s = 5;
    auto next = [&] {
        s = s * 6364136223846793005UL + 1442695040888963407UL;
        return static_cast<double>(s >> 11) / 9007199254740992.0;
    };
    // Two gametes a line, each recombining between neighbouring markers.
    Mat Acode(markers, Vec(n)), Dcode(markers, Vec(n));
    for (long i = 0; i < n; ++i) {
        int g1 = next() < 0.5, g2 = next() < 0.5;
        for (long m = 0; m < markers; ++m) {
            if (m > 0 && next() < 0.12) g1 = !g1;
            if (m > 0 && next() < 0.12) g2 = !g2;
            Acode[m][i] = g1 + g2 - 1.0;
            Dcode[m][i] = g1 != g2 ? 0.5 : -0.5;
            if (next() < 0.04) {  // missing: expectations
                Acode[m][i] = next() - 0.5;
                Dcode[m][i] = 0.25 * next();
            }
        }
    }
    std::vector<long> I, J;
    for (long d = 1; d < markers - 1; ++d)
        for (long a = 1; a + d < markers; ++a) {
            I.push_back(a);
            J.push_back(a + d);
        }
    const long count = static_cast<long>(I.size());
    const Mat* X[4] = {&Acode, &Acode, &Dcode, &Dcode};
    const Mat* Yc[4] = {&Acode, &Dcode, &Acode, &Dcode};
    auto engine = [&](Hend3_Permu& h) { Prepare(h, y, {Vec(n, 1.0), z}, orders); };
    // Kinds by their place in X and Yc: AA AD DA DD, AD DA, AA AD DA, AA.
    for (const std::vector<int>& list : {std::vector<int>{0, 1, 2, 3}, {1, 2}, {0, 1, 2}, {0}}) {
        std::vector<Hend3_Permu::MarkerKind> kinds;
        for (int a : list) kinds.push_back({X[a], Yc[a]});
        std::vector<Mat> sets(count);
        for (long c = 0; c < count; ++c)
            for (long h = 0; h < 2; ++h)
                for (int a : list) {
                    Vec v(n);
                    for (long i = 0; i < n; ++i) v[i] = (*X[a])[I[c] - 1 + h][i] * (*Yc[a])[J[c] - 1 + h][i];
                    sets[c].push_back(v);
                }
        auto sweep = [&](Hend3_Permu& h, double* obs, double* mx, long held) {
            h.F_TestMarkerPairs(kinds, count, I.data(), J.data(), obs, mx, held);
        };
        CheckSweep(P, count, sets, engine, sweep, {1, 3, 8}, 50, std::to_string(list.size()) + " kinds");
    }
    Hend3_Permu h(P);
    engine(h);
    Vec obs(count), mx(P, 0.0);
    const std::vector<Hend3_Permu::MarkerKind> lone{{&Acode, &Dcode}};
    EXPECT_THROW(h.F_TestMarkerPairs(lone, count, I.data(), J.data(), obs.data(), mx.data()), const char*);
}

// Columns zero outside one environment's records (kept environment by
// environment) are summed over their runs, their projection's share taken
// off through the background's own cross products; when every column of a
// call goes by its run none is projected and the Gram matrices are formed
// from the runs. Either way every F of every order is the single test's
// (projected columns, every position) to rounding, the same bits at any
// thread count, and a column with a value that is not finite, or a call
// too small to pay for the background's products, keeps the plain sums.
// Only an engine asked to (SumRuns) sums so.
TEST(Hend3_Permu, ColumnsOfOneEnvironmentSummedOverTheirRuns) {
    struct Runs : Hend3_Permu {
        explicit Runs(long P) : Hend3_Permu(P) {}
        long Count(const Mat& cols) const {
            std::vector<const double*> x;
            for (const Vec& c : cols) x.push_back(c.data());
            RunSums r;
            return FindRuns(x.data(), static_cast<long>(x.size()), std::vector<char>(cols.size(), 0), r);
        }
    };
    const long n = 400, half = n / 2, P = 60, per = 5;
    const Problem p = RandomProblem(n, P, 3 * per, 1187, 2.0, 0.3, 7, 0.0, 1.0);
    Vec env(n, 0.0), z_env(n, 0.0);
    for (long i = 0; i < half; ++i) env[i] = 1.0;
    for (long i = 0; i < n; ++i) z_env[i] = i < half ? p.z[i] : 0.0;
    // Three sets: per columns in each environment (a locus's codes times the
    // environment), the first environment's also in the second set.
    auto in_env = [&](const Vec& c, long e) {
        Vec x(n, 0.0);
        for (long i = e * half; i < (e + 1) * half; ++i) x[i] = c[i];
        return x;
    };
    std::vector<Mat> sets(3);
    for (long k = 0; k < 3; ++k)
        for (long e = 0; e < 2; ++e)
            for (long j = 0; j < per; ++j) sets[k].push_back(in_env(p.cols[(k == 1 ? 0 : k) * per + j], e));
    std::vector<Mat> mixed = sets;  // the third set with a column of every record: projected
    mixed[2].push_back(p.cols[3 * per]);
    Vec inf_col = sets[0][0];
    inf_col[3] = INFINITY;
    const Mat background = {Vec(n, 1.0), env, p.z, z_env};
    const long count = 3;
    const PermuKernel::Path was = PermuKernel::CurrentPath();
    const int before = omp_get_max_threads();
    for (const std::vector<Mat>* group : {&sets, &mixed}) {
        Runs probe(P);
        Prepare(probe, p.y, background, p.orders);
        Mat all;
        for (const Mat& s : *group) all.insert(all.end(), s.begin(), s.end());
        EXPECT_EQ(probe.Count(all), 0);  // off unless asked: other roads keep today's sums
        probe.SumRuns(true);
        EXPECT_EQ(probe.Count(all), 6 * per);  // every column of one environment; not the full one
        EXPECT_EQ(probe.Count({sets[0][0]}), 0);  // one column: the background's products cost more
        Mat ref(count);
        for (long k = 0; k < count; ++k) probe.F_Test((*group)[k], ref[k], true);
        Mat first;
        for (PermuKernel::Path path : PermuKernel::Paths())
            for (int t : {1, 4}) {
                ASSERT_TRUE(PermuKernel::UsePath(path));
                omp_set_num_threads(t);
                Hend3_Permu h(P);
                h.SumRuns(true);
                Prepare(h, p.y, background, p.orders);
                Mat F(count);
                std::vector<Mat> own = *group;
                h.F_TestSetsInPlace(count, own, F);
                const std::string at = std::string(PermuKernel::PathName(path)) + ", " + std::to_string(t) + " threads";
                for (long k = 0; k < count; ++k) {
                    ASSERT_EQ(F[k].size(), static_cast<size_t>(P + 1)) << at;
                    for (long r = 0; r <= P; ++r) EXPECT_NEAR(F[k][r], ref[k][r], 1e-9 * (1.0 + ref[k][r])) << k << at;
                }
                if (path == PermuKernel::Paths().front() && t == 1) first = F;
                if (path == PermuKernel::Paths().front()) {
                    EXPECT_EQ(F, first) << at;
                }
                Mat G(count);
                h.F_TestSets(count, *group, G);
                EXPECT_EQ(G, F) << at;  // in place or not: the same sums
            }
        omp_set_num_threads(before);
        PermuKernel::UsePath(was);
        // A column that is not finite keeps the plain sums: the single test's NaN.
        Hend3_Permu h(P);
        h.SumRuns(true);
        Prepare(h, p.y, background, p.orders);
        std::vector<Mat> with_inf = *group;
        with_inf[0][0] = inf_col;
        Mat F(count);
        h.F_TestSets(count, with_inf, F);
        Vec single;
        h.F_Test(with_inf[0], single, true);
        for (long r = 0; r <= P; ++r) EXPECT_EQ(std::isnan(F[0][r]), std::isnan(single[r])) << r;
        for (long r = 0; r <= P; ++r) EXPECT_NEAR(F[1][r], ref[1][r], 1e-9 * (1.0 + ref[1][r])) << r;
    }
}

// Columns that are functions of classes of lines (an interval pair's founder
// products, fixed by the founders at four markers) are summed by class when
// the engine is asked to (SumClasses): the residuals through each order
// summed per class, each column's cross products taken over the classes and
// the background's share taken off through its coefficients. Every F of
// every order, and so the maxima over the sets, equals the plain sums' to
// rounding, at any thread count the same bits; classes named by the caller
// (ThreadClasses) are taken when every column is constant on them, a second
// call reusing their sums, else the call finds its own; too many classes or
// a value that is not finite keep the plain sums.
TEST(Hend3_Permu, ColumnsOfClassesSummedByClass) {
    struct Probe : Hend3_Permu {
        explicit Probe(long P) : Hend3_Permu(P) {}
        static long Last() { return LastClasses(); }
    };
    const long n = 400, P = 200, sets_n = 4, width = 6, G = 40;
    const Problem p = RandomProblem(n, P, 0, 4471, 3.0, 0.2, 9, 0.0, 1.0);
    unsigned long s = 977;
    auto next = [&] {
        s = s * 6364136223846793005UL + 1442695040888963407UL;
        return static_cast<double>(s >> 11) / 9007199254740992.0;
    };
    // Random classes: class 0 holds one line, class G - 1 is all zeros (a
    // line without codes), every other class a random share of the lines.
    std::vector<long> cls(n);
    for (long i = 0; i < n; ++i) cls[i] = i == 7 ? 0 : 1 + static_cast<long>(next() * static_cast<double>(G - 1));
    auto class_sets = [&](long classes, const std::vector<long>& of) {
        std::vector<Mat> sets(sets_n, Mat(width, Vec(n)));
        for (Mat& set : sets)
            for (Vec& col : set) {
                Vec v(classes);
                for (double& x : v) x = next() - 0.3;
                v[classes - 1] = 0.0;
                for (long i = 0; i < n; ++i) col[i] = v[of[i]];
            }
        return sets;
    };
    const std::vector<Mat> sets = class_sets(G, cls);
    // Each line its own class: more classes than half the lines.
    std::vector<long> own_class(n);
    for (long i = 0; i < n; ++i) own_class[i] = i;
    const std::vector<Mat> lines = class_sets(n, own_class);
    std::vector<Mat> not_finite = sets;
    not_finite[1][2][5] = INFINITY;
    // Each class split by the lines' parity: finer classes the caller names,
    // numbered by first lines; and a split that is not the columns' (a
    // column differs within one of its classes).
    std::vector<long> split(n), wrong(n);
    {
        std::vector<long> key(n), first(2 * G, -1);
        for (long i = 0; i < n; ++i) key[i] = 2 * cls[i] + i % 2;
        long next_id = 0;
        for (long i = 0; i < n; ++i) {
            if (first[key[i]] < 0) first[key[i]] = next_id++;
            split[i] = first[key[i]];
        }
        for (long i = 0; i < n; ++i) wrong[i] = i < n / 2 ? 0 : 1;
    }
    const long split_G = *std::max_element(split.begin(), split.end()) + 1;
    const Mat backgrounds[] = {Mat{Vec(n, 1.0), p.z}, Mat{Vec(n, 1.0)}};
    struct Case {
        const char* name;
        const std::vector<Mat>* sets;
        const std::vector<long>* hint;  // classes named by the caller
        long hint_G;
        long classes;  // LastClasses: 0 for the plain sums
    };
    const Case cases[] = {
        {"found classes", &sets, nullptr, 0, G},
        {"named finer classes", &sets, &split, split_G, split_G},
        {"named classes that are not the columns'", &sets, &wrong, 2, G},
        {"a line a class", &lines, nullptr, 0, 0},
        {"a value not finite", &not_finite, nullptr, 0, 0},
    };
    const int before = omp_get_max_threads();
    for (const Mat& background : backgrounds)
        for (const Case& c : cases) {
            const std::string at = std::string(c.name) + (background.size() == 1 ? ", the mean alone" : "");
            Hend3_Permu plain(P);
            Prepare(plain, p.y, background, p.orders);
            Mat ref(sets_n);
            plain.F_TestSets(sets_n, *c.sets, ref);
            Mat first;
            for (int t : {1, 4}) {
                omp_set_num_threads(t);
                Hend3_Permu h(P);
                h.SumClasses(true);
                Prepare(h, p.y, background, p.orders);
                if (c.hint) Hend3_Permu::ThreadClasses(c.hint->data(), c.hint_G);
                Mat F(sets_n), again(sets_n);
                std::vector<Mat> own = *c.sets;
                h.F_TestSetsInPlace(sets_n, own, F);
                EXPECT_EQ(Probe::Last(), c.classes) << at;
                h.F_TestSets(sets_n, *c.sets, again);  // the sums of the classes reused, or found again
                Hend3_Permu::ThreadClasses(nullptr, 0);
                EXPECT_EQ(again, F) << at;
                Vec max_ref(P, 0.0), max_F(P, 0.0);
                for (long k = 0; k < sets_n; ++k) {
                    ASSERT_EQ(F[k].size(), static_cast<size_t>(P + 1)) << at;
                    for (long r = 0; r <= P; ++r) {
                        if (std::isnan(ref[k][r])) {
                            EXPECT_TRUE(std::isnan(F[k][r])) << at;
                            continue;
                        }
                        EXPECT_NEAR(F[k][r], ref[k][r], 1e-10 * std::fabs(ref[k][r]) + 1e-13) << k << " " << r << at;
                        if (r > 0) {
                            max_ref[r - 1] = std::max(max_ref[r - 1], ref[k][r]);
                            max_F[r - 1] = std::max(max_F[r - 1], F[k][r]);
                        }
                    }
                }
                for (long r = 0; r < P; ++r) EXPECT_NEAR(max_F[r], max_ref[r], 1e-10 * max_ref[r]) << r << at;
                if (c.classes == 0) {
                    EXPECT_EQ(F, ref) << at;  // the plain sums themselves
                }
                if (t == 1) first = F;
                EXPECT_EQ(F, first) << at << ", " << t << " threads";
            }
            omp_set_num_threads(before);
        }
}
