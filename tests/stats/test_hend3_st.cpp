#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "common/MatFunc.h"
#include "common/OmpGuard.h"
#include "stats/BackgroundModel.h"
#include "stats/Hend3_ST.h"
#include "stats/PermuKernel.h"
#include "test_util.h"

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;

namespace {

const Vec kY = {4.1, 5.3, 3.8, 6.2, 5.9, 4.4, 6.8, 5.0};
const Vec kAL = {1, 1, -1, 1, -1, -1, 1, -1};
const Vec kAR = {1, -1, -1, 1, -1, 1, 1, -1};

// Gives the tests a view of the engine's observations.
struct Probe : Hend3_ST {
    const Vec& Y() const { return _Y; }
};

// The F ratios of many orders at once, beside the one-order form.
struct Ratios : Hend3_ST {
    using Hend3_ST::FRatio;
    using Hend3_ST::FRatios;
};

struct Result {
    double F, p, df1, df2;
};

// The engine fed with y and the model columns, prepared for tests; with
// pad, 100 columns of zeros after them: past the 64 columns from which the
// engine absorbs its model, the same model.
void Prepare(Hend3_ST& h, const Vec& y, const Mat& background, bool pad = false) {
    h.PushBackY(y);
    h.Init();
    h.PushBackX(background);
    static const Mat zeros(100, Vec(1000, 0.0));
    if (pad) h.PushBackX(zeros);
    h.PrepareF_Test();
}

Result RunTest(Hend3_ST& h, const Mat& T) {
    Result r{};
    r.p = h.F_Test(T, r.F, true);
    h.DF(r.df1, r.df2);
    return r;
}

}  // namespace

// Values measured in R: anova(lm(y ~ 1), lm(y ~ 1 + A_L + A_R)) and the t of A_L.
TEST(Hend3_ST, PartialF_AgainstR) {
    const Mat mean = {Vec(8, 1.0)};
    Hend3_ST h;
    h.PushBackY(kY);
    h.Init();
    h.PushBackX(mean);
    h.PrepareF_Test();

    Result r = RunTest(h, {kAL, kAR});
    EXPECT_NEAR(r.F, 0.5214899713, 1e-9);
    EXPECT_NEAR(r.p, 0.6227261866, 1e-9);
    EXPECT_DOUBLE_EQ(r.df1, 2.0);
    EXPECT_DOUBLE_EQ(r.df2, 5.0);

    // Without p the result is 0 but F and the degrees of freedom are the same.
    double F = -1;
    EXPECT_EQ(h.F_Test({kAL, kAR}, F, false), 0.0);
    EXPECT_EQ(F, r.F);

    // Mean + A_L: F is the square of the slope's t.
    r = RunTest(h, {kAL});
    EXPECT_NEAR(r.F, 1.2474226804, 1e-9);
    EXPECT_DOUBLE_EQ(r.df1, 1.0);
    EXPECT_DOUBLE_EQ(r.df2, 6.0);

    // A_L moved into the background: the test of A_R is the difference of the two.
    const Mat al = {kAL};
    h.PushBackX(al);
    h.PrepareF_Test();
    r = RunTest(h, {kAR});
    EXPECT_DOUBLE_EQ(r.df1, 1.0);
    EXPECT_DOUBLE_EQ(r.df2, 5.0);
    // By hand from exact sums: R(1, A_L) = 216.6425, R(1, A_L, A_R) = 216.64625,
    // y'y = 223.19, so F = 0.00375 / (6.54375 / 5).
    EXPECT_NEAR(r.F, 0.0028653295128939827, 1e-12);
}

// Guards and rank: every case gives F = 0 and p = 1 unless stated, with the
// degrees of freedom still recorded.
TEST(Hend3_ST, GuardsAndRank) {
    const Mat mean8 = {Vec(8, 1.0)};
    struct Case {
        std::string name;
        Vec y;
        Mat background;
        Mat test;
        double F;  // expected F (0 at a guard)
        double df1, df2;
    };
    const std::vector<Case> cases = {
        {"all-zero test columns", kY, mean8, {Vec(8, 0.0), Vec(8, 0.0)}, 0.0, 0, 7},
        {"test repeats the mean", kY, mean8, {Vec(8, 1.0)}, 0.0, 0, 7},
        {"duplicated test columns count once", kY, mean8, {kAL, kAL}, 1.2474226804, 1, 6},
        {"saturated model", {1.0, 2.5, 7.0}, {Vec(3, 1.0)}, {{1, 0, 0}, {0, 1, 0}}, 0.0, 2, 0},
        // y = 3 + 0.5 x exactly, in binary-exact numbers.
        {"exact fit", {3.5, 2.5, 3.5, 2.5}, {Vec(4, 1.0)}, {{1, -1, 1, -1}}, 0.0, 1, 2},
        {"empty test, nothing pending", kY, mean8, {}, 0.0, 0, 7},
    };
    for (const Case& c : cases) {
        Hend3_ST h;
        h.PushBackY(c.y);
        h.Init();
        h.PushBackX(c.background);
        h.PrepareF_Test();
        Result r = RunTest(h, c.test);
        EXPECT_NEAR(r.F, c.F, 1e-9) << c.name;
        if (c.F == 0.0) {
            EXPECT_EQ(r.p, 1.0) << c.name;
        }
        EXPECT_DOUBLE_EQ(r.df1, c.df1) << c.name;
        EXPECT_DOUBLE_EQ(r.df2, c.df2) << c.name;
    }
}

// A group pushed twice leaves the reduced rank at one copy's rank: the test
// of A_L gives the same F and degrees of freedom as with a single copy.
TEST(Hend3_ST, RepeatedGroupKeepsRank) {
    const Mat halves = {{1, 1, 1, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 1, 1, 1}};
    Result once{}, twice{};
    for (int copies : {1, 2}) {
        Hend3_ST h;
        h.PushBackY(kY);
        h.Init();
        for (int c = 0; c < copies; ++c) h.PushBackX(halves);
        h.PrepareF_Test();
        (copies == 1 ? once : twice) = RunTest(h, {kAL});
    }
    EXPECT_DOUBLE_EQ(once.df1, 1.0);
    EXPECT_DOUBLE_EQ(once.df2, 5.0);
    EXPECT_DOUBLE_EQ(twice.df1, 1.0);
    EXPECT_DOUBLE_EQ(twice.df2, 5.0);
    EXPECT_NEAR(twice.F, once.F, 1e-9);
}

TEST(Hend3_ST, FeedingAndPendingColumns) {
    Hend3_ST h;
    EXPECT_THROW_MSG(h.PushBackY(Vec()), "Y is a empty vector! Hend3_ST::init");
    h.PushBackY(kY);
    h.Init();
    const Mat mean = {Vec(8, 1.0)};
    const Mat al = {kAL};
    h.PushBackX(mean);
    h.PushBackX(Mat());  // ignored: no group
    h.PushBackX(al);
    h.PopBackX(0);
    EXPECT_THROW_MSG(h.PopBackX(3), "Illegal operation! Hend3_ST::PopBackX");
    h.PopBackX(1);  // still two groups before: only A_L leaves
    h.PrepareF_Test();

    Result direct = RunTest(h, {kAL, kAR});
    h.PushBackXtoTest(Mat{kAL, kAR});
    Result pending = RunTest(h, {});
    EXPECT_EQ(pending.F, direct.F);
    EXPECT_EQ(pending.df1, 2.0);
    // The pending columns were consumed by that test.
    Result after = RunTest(h, {});
    EXPECT_EQ(after.F, 0.0);
    EXPECT_EQ(after.df1, 0.0);
    // Released without a test.
    h.PushBackXtoTest(kAL);
    h.PopBackXtoTest();
    EXPECT_EQ(RunTest(h, {}).df1, 0.0);

    // SSX over model + pending = R(mean, A_L) = 41.5^2/8 + 3.3^2/8; y'y = 223.19.
    h.PushBackXtoTest(kAL);
    double ssm = 0, sse = 0;
    EXPECT_DOUBLE_EQ(h.SSX(ssm, sse), 2.0);
    EXPECT_NEAR(ssm, 216.6425, 1e-10);
    EXPECT_NEAR(sse, 223.19 - 216.6425, 1e-10);
}

// Bad input that would read past the caller's columns is refused.
TEST(Hend3_ST, ShortColumnsRefused) {
    Hend3_ST h;
    h.PushBackY(kY);
    h.Init();
    const Mat short_group = {Vec(7, 1.0)};
    h.PushBackX(short_group);
    EXPECT_THROW_MSG(h.PrepareF_Test(), "The model column is shorter than the observations! Hend3_ST::PrepareF_Test");
    h.PopBackX(1);
    const Mat mean = {Vec(8, 1.0)};
    h.PushBackX(mean);
    h.PrepareF_Test();
    double F;
    EXPECT_THROW_MSG(h.F_Test({kAL, Vec(3, 1.0)}, F, true),
                     "The test column is shorter than the observations! Hend3_ST::F_Test");
}

TEST(Hend3_ST, ResiduesOfGivenVector) {
    Hend3_ST h;
    h.PushBackY(kY);
    h.Init();
    Vec e(8);
    h.PrepareF_Test();
    EXPECT_THROW_MSG(h.EstResidue(kY.data(), e.data()), "Can not inverse this matrix! mat_function::inverse_svdcmp");
    const Mat bg = {Vec(8, 1.0), kAL};
    h.PushBackX(bg);
    h.PrepareF_Test();
    h.EstResidue(kY.data(), e.data());
    // Mean and A_L are orthogonal: e = y - mean(y) - b A_L with b = A_L'y / 8.
    const double mean = 41.5 / 8, b = 3.3 / 8;
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(e[i], kY[i] - mean - b * kAL[i], 1e-12) << i;
}

// Mixed-model residuals: mean fixed, the other columns random at ratio 1.
// Reference: exact rational arithmetic of (V^-1 - V^-1 11' V^-1 / 1'V^-1 1) y
// with V = I + z1 z1' + z2 z2'.
TEST(Hend3_ST, MixedModelResidues) {
    const Vec y = {1.5, -0.5, 2, 3, 0.25, 1};
    {
        Probe h;
        h.PushBackY(y);
        const Mat mean = {Vec(6, 1.0)};
        h.PushBackX(mean);
        h.PrepareF_Test();
        h.EstResidue();  // one column: centring only
        const double m = 7.25 / 6;
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(h.Y()[i], y[i] - m, 1e-12);
    }
    Probe h;
    h.PushBackY(y);
    const Mat design = {Vec(6, 1.0), {1, 0, 1, 0, 1, 0}, {1, 1, 0, 0, -1, 2}};
    h.PushBackX(design);
    h.PrepareF_Test();
    h.EstResidue();
    const Vec expect = {0.38095238095238093, -1.6547619047619047, 0.7380952380952381,
                        1.7023809523809523,  -1.1547619047619047, -0.011904761904761904};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(h.Y()[i], expect[i], 1e-12) << i;
}

TEST(Hend3_ST, OutputDump) {
    Hend3_ST h;
    h.PushBackY(Vec{1.5, 2});
    const Mat g1 = {{1, 1}};
    const Mat g2 = {{0, 1}, {3, 4}};
    h.PushBackX(g1);
    h.PushBackX(g2);
    std::ostringstream os;
    h.Output(os);
    EXPECT_EQ(os.str(),
              "_n = 2\nFactor level number: \n1 2 \nData lines: \n"
              "1.5 1 0 3 \n2 1 1 4 \n");
}

// Eight threads sharing one prepared engine give exactly the sequential results.
TEST(Hend3_ST, ConcurrentTestsMatchSequential) {
    const long n = 60, tests = 400;
    Vec y(n);
    Mat bg = {Vec(n, 1.0), Vec(n)};
    for (long i = 0; i < n; ++i) {
        y[i] = std::sin(0.37 * i) * 3 + 0.01 * i;
        bg[1][i] = (i % 3 == 0) ? 1.0 : 0.0;
    }
    std::vector<Mat> T(tests);
    for (long k = 0; k < tests; ++k) {
        T[k] = Mat(1 + k % 3, Vec(n));
        for (size_t c = 0; c < T[k].size(); ++c)
            for (long i = 0; i < n; ++i) T[k][c][i] = std::cos(0.11 * (k + 1) * (i + 1) + c);
    }
    Hend3_ST h;
    h.PushBackY(y);
    h.Init();
    h.PushBackX(bg);
    h.PrepareF_Test();
    Vec Fs(tests), ps(tests), Fp(tests), pp(tests);
    for (long k = 0; k < tests; ++k) ps[k] = h.F_Test(T[k], Fs[k], true);
    OmpGuard guard;
#pragma omp parallel for num_threads(8) schedule(dynamic, 1)
    for (long k = 0; k < tests; ++k) guard.run(k, [&] { pp[k] = h.F_Test(T[k], Fp[k], true); });
    guard.rethrow();
    for (long k = 0; k < tests; ++k) {
        EXPECT_EQ(Fp[k], Fs[k]) << k;
        EXPECT_EQ(pp[k], ps[k]) << k;
    }
}

// Rows left out of a column: runs copied whole give the plain filter, for
// left-out rows at the ends, side by side, past the end or none; the copy and
// the in-place forms agree, and a reused destination is cut to size.
TEST(BackgroundModel, KeepRowsIsThePlainFilter) {
    const std::vector<std::vector<long>> cases = {{}, {0}, {9}, {2, 3, 7}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {4, 12}};
    std::vector<double> v(10);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = 0.5 * static_cast<double>(i) - 1.25;
    std::vector<double> dst(25, 7.0);
    for (const std::vector<long>& out : cases) {
        std::vector<double> want;
        for (std::size_t i = 0; i < v.size(); ++i)
            if (std::find(out.begin(), out.end(), static_cast<long>(i)) == out.end()) want.push_back(v[i]);
        BackgroundModel::keep_rows(v, out, dst);
        EXPECT_EQ(dst, want) << out.size() << " rows out";
        std::vector<double> own = v;
        BackgroundModel::keep_rows(own, out);
        EXPECT_EQ(own, want) << out.size() << " rows out";
    }
}

// F of many orders in vector lanes: each entry the bits of the one-order
// ratio, on every path the CPU runs, guards included, whatever its place
// among the lanes (19 orders: two steps of eight and a tail).
TEST(Hend3_ST, OrderRatiosMatchOneOrderRatio) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // ssy = 11 and ssm_reduced = 1 below: 3 gives ss = 2, sse = 8.
    const Vec ssm = {3.0, 1.0, 11.0, 1e40, 1.0 + 1e-17, 5.5, nan, 7.25, -0.0, 10.999999999,
                     2.0, 3.0, 11.0, 4.0, 1.0, 6.0, 9.5, 1e30, 0.5};
    struct Case {
        double df1, df2;
    };
    const Case cases[] = {{2.0, 4.0}, {1.0, 995.0}, {3.0, -2.0}, {0.0, 4.0}, {2.0, 1e29}};
    const PermuKernel::Path was = PermuKernel::CurrentPath();
    for (PermuKernel::Path path : PermuKernel::Paths()) {
        ASSERT_TRUE(PermuKernel::UsePath(path));
        for (const Case& c : cases) {
            const long R = static_cast<long>(ssm.size());
            Vec F(ssm.size(), -1.0), inplace = ssm;
            Ratios::FRatios(ssm.data(), R, 11.0, 1.0, c.df1, c.df2, F.data());
            Ratios::FRatios(inplace.data(), R, 11.0, 1.0, c.df1, c.df2, inplace.data());
            for (long r = 0; r < R; ++r) {
                double ss = std::fabs(ssm[r] - 1.0), sse = std::fabs(11.0 - ssm[r]), f = -1.0;
                Ratios::FRatio(ss, c.df1, sse, c.df2, f);
                EXPECT_EQ(0, std::memcmp(&f, &F[r], sizeof f))
                    << PermuKernel::PathName(path) << " df " << c.df1 << "/" << c.df2 << " order " << r << ": " << F[r]
                    << " against " << f;
                EXPECT_EQ(0, std::memcmp(&f, &inplace[r], sizeof f)) << PermuKernel::PathName(path) << " in place";
            }
            if (c.df1 == 2.0 && c.df2 == 4.0) {
                EXPECT_EQ(0.5, F[0]);   // (2 / 2) / (8 / 4)
                EXPECT_EQ(0.0, F[1]);   // nothing explained
                EXPECT_EQ(0.0, F[2]);   // no error left
                EXPECT_EQ(0.0, F[3]);   // a mean square beyond use
                EXPECT_EQ(0.0, F[4]);   // below the tolerance of zero
                EXPECT_TRUE(std::isnan(F[6]));
            }
            if (c.df1 == 0.0) {
                for (double f : F) EXPECT_EQ(0.0, f);
            }
        }
    }
    PermuKernel::UsePath(was);
}

// The orthonormal form tests what F_Test tests: the same F, p and degrees of
// freedom for orthonormal columns, whatever the background (rank deficient
// too), including columns that lie partly or wholly in the background's
// space and a column of zeros.
TEST(Hend3_ST, OrthonormalFormIsTheFullTest) {
    const long n = 60;
    auto col = [n](double f, double ph) {
        Vec v(n);
        for (long i = 0; i < n; ++i) v[i] = std::sin(f * i + ph) + 0.3 * ((i * 7 + 3) % 5);
        return v;
    };
    Vec y = col(0.91, 0.2);
    for (long i = 0; i < n; ++i) y[i] += 0.05 * i;
    const Vec a = col(0.37, 1.0), b = col(1.3, 0.4), c = col(2.1, 2.2);
    Vec ab(n);  // a + b: the background is rank deficient
    for (long i = 0; i < n; ++i) ab[i] = a[i] + b[i];
    // Orthonormal columns by Gram-Schmidt of the given ones.
    auto orthonormal = [n](Mat cols) {
        Mat out;
        for (Vec v : cols) {
            for (const Vec& q : out) {
                double d = 0.0;
                for (long i = 0; i < n; ++i) d += q[i] * v[i];
                for (long i = 0; i < n; ++i) v[i] -= d * q[i];
            }
            double s = 0.0;
            for (double x : v) s += x * x;
            for (double& x : v) x /= std::sqrt(s);
            out.push_back(v);
        }
        return out;
    };
    Vec cb(n);  // c plus a background column: partly in the background
    for (long i = 0; i < n; ++i) cb[i] = c[i] + 2.0 * a[i];
    struct Case {
        const char* name;
        Mat background, test;
    };
    const Mat mean = {Vec(n, 1.0)};
    const Case cases[] = {
        {"plain", {mean[0], a}, orthonormal({b, c})},
        {"deficient background", {mean[0], a, b, ab}, orthonormal({c, col(0.2, 0.1)})},
        {"partly in the background", {mean[0], a}, orthonormal({cb, b})},
        {"wholly in the background", {mean[0], a, b}, orthonormal({ab, c})},
        {"a column of zeros", {mean[0]}, {Vec(n, 0.0)}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Hend3_ST h;
        Prepare(h, y, k.background);
        h.PrepareOrthonormalTests();
        const Result full = RunTest(h, k.test);
        Result fast{};
        fast.p = h.F_TestOrthonormal(k.test, fast.F, true);
        h.DF(fast.df1, fast.df2);
        EXPECT_EQ(fast.df1, full.df1);
        EXPECT_EQ(fast.df2, full.df2);
        // The full test's generalised inverse drops the background's
        // directions in the test columns with rounding of some 1e-9.
        EXPECT_NEAR(fast.F, full.F, 1e-7 * (1.0 + full.F));
        EXPECT_NEAR(fast.p, full.p, 1e-7);
    }
}

namespace {

// The test of T against the model X by inverting the whole (k + t)-square
// cross products at once, written out here: the sum of squares beyond the
// model, the error's, and their ranks.
struct Whole {
    double ss, sse, df1, df2;
};
Whole WholeInversion(const Vec& y, const Mat& X, const Mat& T) {
    const long n = static_cast<long>(y.size());
    auto fit = [&](const Mat& cols, double& rank) {
        const long p = static_cast<long>(cols.size());
        rank = 0.0;
        if (p == 0) return 0.0;
        Vec A(static_cast<size_t>(p * p)), b(static_cast<size_t>(p));
        for (long i = 0; i < p; ++i) {
            b[i] = std::inner_product(cols[i].begin(), cols[i].begin() + n, y.begin(), 0.0);
            for (long j = 0; j < p; ++j)
                A[i * p + j] = std::inner_product(cols[i].begin(), cols[i].begin() + n, cols[j].begin(), 0.0);
        }
        rank = MatFunc::SVDInversion_(A.data(), p, 1e-8);
        double ssm = 0.0;
        for (long i = 0; i < p; ++i)
            for (long j = 0; j < p; ++j) ssm += b[i] * A[i * p + j] * b[j];
        return ssm;
    };
    Mat XT = X;
    XT.insert(XT.end(), T.begin(), T.end());
    double r0 = 0.0, r1 = 0.0;
    const double s0 = fit(X, r0), s1 = fit(XT, r1);
    const double yy = std::inner_product(y.begin(), y.end(), y.begin(), 0.0);
    return {s1 - s0, std::fabs(yy - s1), r1 - r0, static_cast<double>(n) - r1};
}

}  // namespace

// The fitted tests of a model of many columns absorb it (T'MT and T'My from
// its generalised inverse; the small designs here padded with columns of
// zeros); against the whole (k + t)-square inversion: the
// test's sum of squares and both degrees of freedom. The designs hold
// environment indicators (read where they are not zero), a design on a scale
// of 1e4 (where rounding in T'MT for a column inside the model is far above
// 1e-8, so a cut not scaled as the whole matrix's counts it as a direction),
// aliased test columns and an empty model. A column a thousandth of its
// length off the model is kept by both; there the whole inversion loses 6e-7
// of F, so the absorbed form is held to the exact value instead (rational
// arithmetic on the same doubles, by a separate script).
TEST(Hend3_ST, AbsorbedModelIsTheWholeInversion) {
    const long n = 48;
    auto col = [n](double f, double ph, double scale) {
        Vec v(n);
        for (long i = 0; i < n; ++i) v[i] = scale * (std::sin(f * i + ph) + 0.3 * ((i * 7 + 3) % 5));
        return v;
    };
    auto env = [n](long e, long envs, double scale) {
        Vec v(n, 0.0);
        for (long i = 0; i < n; ++i) v[i] = i % envs == e ? scale : 0.0;
        return v;
    };
    auto sum = [n](const Vec& a, double wa, const Vec& b, double wb) {
        Vec v(n);
        for (long i = 0; i < n; ++i) v[i] = wa * a[i] + wb * b[i];
        return v;
    };
    Vec y = col(0.91, 0.2, 1.0);
    for (long i = 0; i < n; ++i) y[i] += 0.05 * i + (i % 4 == 1 ? 0.7 : 0.0);
    const Vec one(n, 1.0), big_one(n, 1e4);
    const Vec a = col(0.37, 1.0, 1.0), b = col(1.3, 0.4, 1.0), c = col(2.1, 2.2, 1.0);
    const Vec big = col(0.53, 0.7, 1e4), big2 = col(1.7, 0.9, 1e4), big_c = col(2.1, 2.2, 1e4);
    const Vec e0 = env(0, 4, 1.0), e1 = env(1, 4, 1.0), e2 = env(2, 4, 1.0), e3 = env(3, 4, 1.0);
    const Vec big_e2 = env(2, 4, 1e4);
    struct Case {
        const char* name;
        Mat background, test;
        double df1, df2;  // by hand
        double exact_F;   // 0: held to the whole inversion
    };
    const Case cases[] = {
        {"plain", {one, a, e1, e2}, {b, c}, 2, 42, 0},
        {"environments beside the mean (deficient model)", {one, e0, e1, e2, e3, a}, {b, sum(e1, 1.0, c, 1.0)}, 2,
         41, 0},
        {"aliased test columns", {one, e1, a}, {b, c, sum(b, 2.0, c, -1.0)}, 2, 43, 0},
        {"a test column inside the model", {one, e1, e2, a}, {sum(e1, 3.0, a, -2.0), b}, 1, 43, 0},
        {"a large column inside a large model", {big_one, big, big_e2}, {sum(big, 1.0, big_e2, 0.5)}, 0, 45, 0},
        {"large columns beside a large model", {big_one, big, big_e2}, {big2, big_c}, 2, 43, 0},
        {"wholly inside the model", {one, e0, e1, e2, e3, a}, {sum(e0, 1.0, e2, 1.0), a}, 0, 43, 0},
        {"empty model", {}, {a, b, sum(a, 1.0, b, 1.0)}, 2, 46, 0},
        {"a column a thousandth off the model", {one, a, e3}, {sum(a, 1.0, c, 1e-3)}, 1, 44, 1.6006275708852193},
    };
    const double yy = std::inner_product(y.begin(), y.end(), y.begin(), 0.0);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Hend3_ST h;
        Prepare(h, y, k.background, true);
        const Result r = RunTest(h, k.test);
        double ms, mse;
        h.MSX(ms, mse);
        const Whole w = WholeInversion(y, k.background, k.test);
        EXPECT_EQ(w.df1, k.df1);
        EXPECT_EQ(w.df2, k.df2);
        EXPECT_EQ(r.df1, w.df1);
        EXPECT_EQ(r.df2, w.df2);
        if (k.exact_F > 0) {
            EXPECT_NEAR(r.F, k.exact_F, 1e-8 * k.exact_F);
            continue;
        }
        // The mean squares (sums where a guard held); a test of no rank
        // leaves rounding only, measured against y'y.
        const double ss = w.df1 > 0 ? w.ss / w.df1 : std::fabs(w.ss);
        EXPECT_NEAR(ms, ss, 1e-9 * (w.df1 > 0 ? ss : yy));
        const double sse = w.df1 > 0 ? w.sse / w.df2 : w.sse;
        EXPECT_NEAR(mse, sse, 1e-9 * sse);
        if (w.df1 > 0) {
            EXPECT_NEAR(r.F, ss / mse, 1e-9 * r.F);
        }
    }
}

// A model of a mean, 100 environment indicators (one aliased with the mean)
// and a covariate: the same test as the whole inversion, and the planted
// locus found.
TEST(Hend3_ST, ManyEnvironmentsAbsorbTheModel) {
    const long envs = 100, n = 3 * envs;
    Mat background = {Vec(n, 1.0)};
    for (long e = 0; e < envs; ++e) {
        Vec v(n, 0.0);
        for (long i = 0; i < n; ++i) v[i] = i % envs == e ? 1.0 : 0.0;
        background.push_back(v);
    }
    Vec x(n), y(n), q(n), d(n);
    for (long i = 0; i < n; ++i) {
        x[i] = std::cos(0.7 * i);
        q[i] = (i * 37 % 3) - 1.0;  // a locus coded -1, 0, 1
        d[i] = q[i] == 0.0 ? 1.0 : 0.0;
        y[i] = 0.01 * (i % envs) + 0.4 * q[i] + std::sin(1.9 * i);
    }
    background.push_back(x);
    Hend3_ST h;
    Prepare(h, y, background);
    const Result r = RunTest(h, {q, d});
    const Whole w = WholeInversion(y, background, {q, d});
    EXPECT_EQ(w.df1, 2.0);
    EXPECT_EQ(w.df2, n - 101.0 - 2.0);
    EXPECT_EQ(r.df1, w.df1);
    EXPECT_EQ(r.df2, w.df2);
    double ms, mse;
    h.MSX(ms, mse);
    EXPECT_NEAR(ms, w.ss / w.df1, 1e-9 * ms);
    EXPECT_NEAR(mse, w.sse / w.df2, 1e-9 * mse);
    EXPECT_GT(r.F, 10.0);  // the planted locus
    // The locus in each environment (three records of 300 an environment:
    // the test columns' cross products over their entries), an environment
    // with a code of zeros among them: the same test as the whole inversion.
    Mat by_env;
    for (long e = 0; e < envs; ++e) {
        Vec v(n, 0.0);
        for (long i = e; i < n; i += envs) v[i] = e == 7 ? 0.0 : q[i] + 0.5 * d[i];
        by_env.push_back(v);
    }
    Hend3_ST g;
    Prepare(g, y, background);
    const Result re = RunTest(g, by_env);
    const Whole we = WholeInversion(y, background, by_env);
    EXPECT_EQ(re.df1, we.df1);
    EXPECT_EQ(re.df2, we.df2);
    EXPECT_EQ(we.df1, 99.0);  // every environment but the one of zeros
    g.MSX(ms, mse);
    EXPECT_NEAR(ms, we.ss / we.df1, 1e-9 * ms);
    EXPECT_NEAR(mse, we.sse / we.df2, 1e-9 * mse);
}
