// Joint F tests of trait groups (Wilks' lambda with Rao's F) against values
// computed independently (tests/data/multitrait/rao_reference.py), against
// the single-trait engines with one trait, and their guards.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "stats/Hend3_Permu.h"
#include "stats/Hend3_Permu_MV.h"
#include "stats/Hend3_ST.h"
#include "stats/Hend3_ST_MV.h"
#include "stats/PermuKernel.h"
#include "stats/scan_parts_check.h"
#include "test_util.h"

#include "../doubles/counting_new.h"

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;

const Vec Y1 = {4.1, 5.3, 3.8, 6.2, 5.9, 4.4, 6.8, 5.0, 5.5, 4.9};
const Vec Y2 = {2.0, 2.9, 1.7, 3.1, 3.3, 2.2, 3.6, 2.4, 2.6, 2.8};
const Vec Y3 = {1.2, 0.8, 1.9, 1.1, 0.7, 1.6, 1.0, 1.4, 0.9, 1.3};
const Vec X1 = {1, 1, -1, 1, -1, -1, 1, -1, 1, -1};
const Vec X2 = {1, 0, 0, 1, 1, 0, 1, 0, 1, 0};
const Mat MEAN = {Vec(10, 1.0)};

template <class H>
void feed(H& h, const Mat& Y, const Mat& bg) {
    h.PushBackY(Y);
    h.Init();
    h.PushBackX(bg);
}

// P permutations of 0 .. n-1 (n = 10): multipliers prime to 10, shifted.
std::vector<std::vector<long>> rotations(long n, long P) {
    const long mult[] = {3, 7, 9, 1};
    std::vector<std::vector<long>> orders(static_cast<std::size_t>(P), std::vector<long>(static_cast<std::size_t>(n)));
    for (long r = 0; r < P; ++r)
        for (long i = 0; i < n; ++i) orders[r][i] = (i * mult[r % 4] + r + 1) % n;
    return orders;
}


// Traits, 0/1 columns, a covariate z and P shuffled orders of n lines, drawn
// from one seeded stream: the third trait only when three are asked for.
struct RandomGroup {
    Mat Y, cols;
    Vec z;
    std::vector<std::vector<long>> orders;
};

RandomGroup random_group(long n, long P, long count, long traits, unsigned long seed) {
    unsigned long s = seed;
    auto next = [&] {
        s = s * 6364136223846793005UL + 1442695040888963407UL;
        return static_cast<double>(s >> 11) / 9007199254740992.0;
    };
    RandomGroup g{Mat(traits, Vec(n)), Mat(count + 1, Vec(n)), Vec(n),
                  std::vector<std::vector<long>>(P, std::vector<long>(n))};
    for (long i = 0; i < n; ++i) {
        g.Y[0][i] = 5.0 + next();
        g.Y[1][i] = 2.0 + next() + 0.3 * g.Y[0][i];
        if (traits > 2) g.Y[2][i] = next() - 0.5 * g.Y[1][i];
        g.z[i] = next();
    }
    for (auto& c : g.cols)
        for (long i = 0; i < n; ++i) c[i] = next() < 0.5 ? 1.0 : 0.0;
    for (auto& o : g.orders) {
        for (long i = 0; i < n; ++i) o[i] = i;
        for (long i = n - 1; i > 0; --i) std::swap(o[i], o[static_cast<long>(next() * static_cast<double>(i + 1))]);
    }
    return g;
}

}  // namespace

// F, degrees of freedom and p of the reference script: one column (Rao's s
// = 1: the exact F of Hotelling's T^2, which the script also computes), two
// columns (s = 2) and three traits.
TEST(Hend3_ST_MV, RaoAgainstIndependentValues) {
    struct Case {
        Mat Y, T;
        double F, df1, df2, p;
    };
    const Case cases[] = {
        {{Y1, Y2}, {X1}, 1.3861341607, 2, 7, 0.3110708381},
        {{Y1, Y2}, {X1, X2}, 0.9882026883, 4, 12, 0.4504904919},
        {{Y1, Y2, Y3}, {X1}, 2.1134686872, 3, 6, 0.1998844307},
    };
    for (const Case& c : cases) {
        Hend3_ST_MV h;
        feed(h, c.Y, MEAN);
        h.PrepareF_Test();
        double F = 0, df1 = 0, df2 = 0;
        const double p = h.F_Test(c.T, F, true);
        h.DF(df1, df2);
        EXPECT_NEAR(F, c.F, 5e-8);
        EXPECT_NEAR(p, c.p, 5e-8);
        EXPECT_EQ(df1, c.df1);
        EXPECT_EQ(df2, c.df2);
        // Through the pending columns: the same test.
        double F2 = 0;
        h.PushBackXtoTest(c.T);
        EXPECT_EQ(h.F_Test(Mat(), F2, true), p);
        EXPECT_EQ(F2, F);
    }
}

// One trait: the joint test is the ordinary F test of both single engines.
TEST(Hend3_ST_MV, OneTraitIsTheSingleTest) {
    Hend3_ST single;
    single.PushBackY(Y1);
    single.Init();
    single.PushBackX(MEAN);
    single.PrepareF_Test();
    Hend3_ST_MV joint;
    feed(joint, {Y1}, MEAN);
    joint.PrepareF_Test();
    for (const Mat& T : {Mat{X1}, Mat{X1, X2}}) {
        double Fs = 0, Fj = 0, a1, a2, b1, b2;
        const double ps = single.F_Test(T, Fs, true);
        const double pj = joint.F_Test(T, Fj, true);
        single.DF(a1, a2);
        joint.DF(b1, b2);
        EXPECT_NEAR(Fj, Fs, 1e-11 * Fs);
        EXPECT_NEAR(pj, ps, 1e-11);
        EXPECT_EQ(a1, b1);
        EXPECT_EQ(a2, b2);
    }

    const long n = 10, P = 7;
    const auto orders = rotations(n, P);
    Hend3_Permu sp(P);
    sp.PushBackY(Y1);
    sp.Init();
    sp.PushBackX(MEAN);
    sp.PrepareF_Test(orders);
    Hend3_Permu_MV jp(P);
    feed(jp, {Y1}, MEAN);
    jp.PrepareF_Test(orders);
    Vec Fs, Fj;
    sp.F_Test(Mat{X1, X2}, Fs);
    jp.F_Test(Mat{X1, X2}, Fj);
    ASSERT_EQ(Fj.size(), static_cast<std::size_t>(P + 1));
    for (long r = 0; r <= P; ++r) EXPECT_NEAR(Fj[r], Fs[r], 1e-10 * std::fabs(Fs[r]) + 1e-12) << r;
}

// Guards: columns that add no rank, and too few individuals for the traits
// and columns (df2 cut to 0, or negative, which would make the F
// distribution throw): F 0, p 1, nothing thrown.
TEST(Hend3_ST_MV, DegenerateDegreesOfFreedom) {
    {
        Hend3_ST_MV h;
        feed(h, {Y1, Y2}, MEAN);
        h.PrepareF_Test();
        double F = 5, df1 = 9, df2 = 9;
        EXPECT_EQ(h.F_Test({Vec(10, 0.0)}, F, true), 1.0);
        EXPECT_EQ(F, 0.0);
        h.DF(df1, df2);
        EXPECT_EQ(df1, 0.0);
        EXPECT_EQ(h.F_Test({Vec(10, 0.0)}, F, false), 0.0);
    }
    struct Case {
        long traits, n;
        Mat T;
        double df2;
    };
    // Three traits, n - r = 2, one column: df2 = 0.5 sqrt 3 - 0.5 = 0.37;
    // five traits, n - r = 2, two columns: m = 0, s = 2, df2 = -4.
    const Case cases[] = {{3, 4, Mat{Vec{1, -1, 1, -1}}, 0.0},
                          {5, 5, Mat{Vec{1, -1, 1, -1, 1}, Vec{0, 1, 1, 0, 0}}, -4.0}};
    for (const Case& c : cases) {
        Mat Y;
        for (long a = 0; a < c.traits; ++a) Y.emplace_back(Y1.begin() + a, Y1.begin() + a + c.n);
        const Mat mean = {Vec(static_cast<std::size_t>(c.n), 1.0)};  // read in place: kept alive
        Hend3_ST_MV h;
        feed(h, Y, mean);
        h.PrepareF_Test();
        double F = 5, df1 = 0, df2 = 0, p = 0;
        EXPECT_EQ(testutil::thrown_message([&] { p = h.F_Test(c.T, F, true); }), "");
        EXPECT_EQ(F, 0.0);
        EXPECT_EQ(p, 1.0);
        h.DF(df1, df2);
        EXPECT_EQ(df2, c.df2);
    }
}

TEST(Hend3_ST_MV, Refusals) {
    Hend3_ST_MV h;
    EXPECT_EQ(testutil::thrown_message([&] { h.PushBackY(Mat{}); }), "Y is a empty vector! Hend3_ST::init");
    EXPECT_EQ(testutil::thrown_message([&] { h.PushBackY(Mat{Vec{}}); }), "Y is a empty vector! Hend3_ST::init");
    EXPECT_NE(testutil::thrown_message([&] { h.PushBackY(Mat{Y1, Vec(4, 1.0)}); }), "");
}

// A test without some rows from the whole model's sums against a model
// refitted on the rows kept (observations centred on them, as the scans feed
// it): two and three traits, background of the mean, a block and a
// covariate, one and three test columns, rows left out from none to a
// third; then the refusals, where the caller must refit.
TEST(Hend3_ST_MV, TestWithoutRowsIsTheRefit) {
    const long n = 60;
    Mat Y(3, Vec(n)), bg(3, Vec(n)), T(3, Vec(n));
    for (long i = 0; i < n; ++i) {
        const double u = std::sin(1.3 * i + 0.2), v = std::cos(0.7 * i * i + 1.0), w = std::sin(2.9 * i * i + 0.4);
        bg[0][i] = 1.0;
        bg[1][i] = i % 2 == 0 ? 1.0 : 0.0;  // second replication
        bg[2][i] = 10.0 + 3.0 * std::sin(0.37 * i);
        T[0][i] = (i * 7) % 3 == 0 ? 1.0 : -1.0;
        T[1][i] = std::floor(2.0 * std::fabs(std::sin(2.1 * i))) - 0.5;
        T[2][i] = T[0][i] * T[1][i];
        Y[0][i] = 5.0 + 0.4 * T[0][i] + 0.3 * bg[1][i] + u;
        Y[1][i] = 2.0 - 0.2 * T[2][i] + 0.5 * u + v;
        Y[2][i] = 0.05 * bg[2][i] + 0.3 * v + w;
    }
    std::vector<std::vector<long>> outs = {{}, {0}, {3, 17, 18, 59}};
    outs.emplace_back();
    for (long i = 1; i < n; i += 3) outs.back().push_back(i);
    auto keep = [](const Vec& v, const std::vector<long>& out) {
        Vec k;
        for (long i = 0, o = 0; i < static_cast<long>(v.size()); ++i) {
            if (o < static_cast<long>(out.size()) && out[o] == i) {
                ++o;
                continue;
            }
            k.push_back(v[i]);
        }
        return k;
    };
    // The scans centre each trait on all lines for the whole model.
    for (Vec& y : Y) {
        double m = 0.0;
        for (double x : y) m += x;
        for (double& x : y) x -= m / static_cast<double>(n);
    }
    for (long traits : {2L, 3L}) {
        const Mat Yt(Y.begin(), Y.begin() + traits);
        Hend3_ST_MV whole;
        feed(whole, Yt, bg);
        whole.PrepareF_Test();
        for (const Mat& cols : {Mat{T[0]}, T})
            for (const std::vector<long>& out : outs) {
                Mat Tz = cols, Yk, bk, Tk;
                for (Vec& c : Tz)
                    for (long l : out) c[l] = 0.0;
                for (const Vec& y : Yt) {
                    Yk.push_back(keep(y, out));
                    double m = 0.0;
                    for (double x : Yk.back()) m += x;
                    m /= static_cast<double>(Yk.back().size());
                    for (double& x : Yk.back()) x -= m;
                }
                for (const Vec& c : bg) bk.push_back(keep(c, out));
                for (const Vec& c : cols) Tk.push_back(keep(c, out));
                Hend3_ST_MV refit;
                feed(refit, Yk, bk);
                refit.PrepareF_Test();
                double F = 0, rdf1 = 0, rdf2 = 0;
                const double p = refit.F_Test(Tk, F, true);
                refit.DF(rdf1, rdf2);
                double Fw = -1, pw = -1, df1 = 0, df2 = 0;
                ASSERT_TRUE(whole.F_TestWithout(Tz, out, Fw, pw, df1, df2, true));
                SCOPED_TRACE(testing::Message() << traits << " traits, " << cols.size() << " columns, "
                                                << out.size() << " rows out");
                EXPECT_GT(F, 0.5);
                EXPECT_NEAR(Fw, F, 1e-10 * F);
                EXPECT_NEAR(pw, p, 1e-10);
                EXPECT_EQ(df1, rdf1);
                EXPECT_EQ(df2, rdf2);
            }
    }

    // A block emptied by the rows left out; a model value that is no number
    // at a row left out (its sums are then none either).
    Hend3_ST_MV whole;
    feed(whole, Mat(Y.begin(), Y.begin() + 2), bg);
    whole.PrepareF_Test();
    std::vector<long> evens;
    for (long i = 0; i < n; i += 2) evens.push_back(i);
    double F = 0, p = 0, df1 = 0, df2 = 0;
    EXPECT_FALSE(whole.F_TestWithout({Vec(n, 0.0)}, evens, F, p, df1, df2, true));
    Mat bad = bg;
    bad[2][5] = std::nan("");
    Hend3_ST_MV h;
    feed(h, Mat(Y.begin(), Y.begin() + 2), bad);
    h.PrepareF_Test();
    EXPECT_FALSE(h.F_TestWithout({T[0]}, {5}, F, p, df1, df2, true));
}

// The permutation form: entry 0 is the reference's joint F with the mean
// fitted (the first case above: the mean's rank counts in the error degrees
// of freedom), identity orders give equal entries, and every form gives the
// same bits, also from several threads.
TEST(Hend3_Permu_MV, ObservedOrderAndForms) {
    const long n = 10, P = 9;
    std::vector<std::vector<long>> identity(P, std::vector<long>(n));
    for (auto& o : identity)
        for (long i = 0; i < n; ++i) o[i] = i;
    Hend3_Permu_MV id(P);
    feed(id, {Y1, Y2}, MEAN);
    id.PrepareF_Test(identity);
    Vec F;
    id.F_Test(Mat{X1}, F);
    ASSERT_EQ(F.size(), static_cast<std::size_t>(P + 1));
    EXPECT_NEAR(F[0], 1.3861341607, 5e-8);
    for (double f : F) EXPECT_EQ(f, F[0]);
    double df1 = 0, df2 = 0;
    id.DF(df1, df2);
    EXPECT_EQ(df1, 2.0);
    EXPECT_EQ(df2, 7.0);

    const auto orders = rotations(n, P);
    Hend3_Permu_MV h(P);
    feed(h, {Y1, Y2, Y3}, MEAN);
    h.PrepareF_Test(orders);
    const std::vector<Mat> sets = {{X1}, {X1, X2}, {X2}};
    Mat Fsets(3);
    h.F_TestSets(3, sets, Fsets);
    // Projected in the sets' own storage: the same bits.
    std::vector<Mat> own = sets;
    Mat Fown(3);
    h.F_TestSetsInPlace(3, own, Fown);
    EXPECT_EQ(Fown, Fsets);
    for (std::size_t k = 0; k < sets.size(); ++k) {
        Vec pending, concurrent, p;
        h.F_Test(sets[k], pending);
        h.F_Test(sets[k], concurrent, true);
        h.F_Test(sets[k], pending, p);
        EXPECT_EQ(pending, Fsets[k]);
        EXPECT_EQ(concurrent, Fsets[k]);
        for (long r = 0; r <= P; ++r) {
            EXPECT_LE(p[r], 1.0);
            if (pending[r] <= 0) {
                EXPECT_EQ(p[r], 1.0);
            }
        }
    }
    std::vector<Mat> per_thread(4);
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&, k] {
            per_thread[k].resize(3);
            for (int rep = 0; rep < 20; ++rep) h.F_TestSets(3, sets, per_thread[k], false);
        });
    for (auto& th : threads) th.join();
    for (const Mat& m : per_thread) EXPECT_EQ(m, Fsets);

    // All-zero test columns: no rank, every order 0.
    Vec Z;
    h.F_Test(Mat{Vec(10, 0.0)}, Z, true);
    for (double f : Z) EXPECT_EQ(f, 0.0);
}

// The kernel reads all residual rows through one gather per chunk, with the
// sums of the single-row calls bit for bit.
TEST(PermuKernel, RowsEqualSingleRows) {
    const long n = 600, P = 21, t = 3, m = 5;
    Mat e(t, Vec(n)), cols(m, Vec(n));
    std::vector<std::vector<long>> orders(P, std::vector<long>(n));
    for (long i = 0; i < n; ++i) {
        for (long a = 0; a < t; ++a) e[a][i] = std::sin(0.1 * i + a) * (a + 1);
        for (long c = 0; c < m; ++c) cols[c][i] = std::cos(0.07 * i * (c + 1));
    }
    for (long r = 0; r < P; ++r)
        for (long i = 0; i < n; ++i) orders[r][i] = (i * 7 + 13 * r) % n;
    const auto table = PermuKernel::Pack(orders, P, n);
    ASSERT_TRUE(table);
    std::vector<const double*> rows, cp;
    for (const Vec& r : e) rows.push_back(r.data());
    for (const Vec& c : cols) cp.push_back(c.data());
    Vec joint((P + 1) * t * m), single((P + 1) * m);
    PermuKernel::CrossProductsRowsParallel(rows.data(), t, *table, cp.data(), m, joint.data());
    for (long a = 0; a < t; ++a) {
        PermuKernel::CrossProducts(e[a].data(), *table, cp.data(), m, single.data());
        for (long r = 0; r <= P; ++r)
            for (long c = 0; c < m; ++c) ASSERT_EQ(joint[(r * t + a) * m + c], single[r * m + c]);
    }
}

// A steady series of joint tests allocates nothing once the thread's
// storage has grown.
TEST(Hend3_Permu_MV, SteadyTestsAllocateNothing) {
    const long n = 10, P = 30;
    Hend3_ST_MV h;
    feed(h, {Y1, Y2}, MEAN);
    h.PrepareF_Test();
    Hend3_Permu_MV hp(P);
    feed(hp, {Y1, Y2}, MEAN);
    hp.PrepareF_Test(rotations(n, P));
    const Mat T = {X1, X2};
    const std::vector<Mat> sets = {{X1}, {X2}, {X1, X2}};
    Mat Fk(3);
    Vec Fs;
    double F = 0;
    auto series = [&] {
        for (int k = 0; k < 5; ++k) {
            h.F_Test(T, F, true);
            hp.F_Test(T, Fs, true);
            hp.F_TestSets(3, sets, Fk);
        }
    };
    series();
    const long before = g_allocs.load();
    series();
    EXPECT_EQ(g_allocs.load() - before, 0);
}

// A group large enough to share its steps among a team of its own (called
// outside a parallel region) gives, for any thread count, the bits of the
// single tests and records the last set's degrees of freedom.
TEST(Hend3_Permu_MV, GroupOnATeamOfItsOwnMatchesSingleTests) {
    const long n = 240, P = 99, count = 60;
    const RandomGroup g = random_group(n, P, count, 2, 777);
    const Mat &Y = g.Y, &cols = g.cols;
    const Vec& z = g.z;
    const auto& orders = g.orders;
    std::vector<Mat> sets;
    for (long k = 0; k < count; ++k) sets.push_back(k % 2 ? Mat{cols[k], cols[k + 1]} : Mat{cols[k]});
    const Mat background = {Vec(n, 1.0), z};  // read by pointer until PrepareF_Test
    auto engine = [&](Hend3_Permu_MV& h) {
        feed(h, Y, background);
        h.PrepareF_Test(orders);
    };
    Hend3_Permu_MV single(P);
    engine(single);
    Mat F_one(count);
    for (long k = 0; k < count; ++k) single.F_Test(sets[k], F_one[k], true);
    double df1_last = 0.0, df2_last = 0.0, df1 = 0.0, df2 = 0.0;
    single.DF(df1_last, df2_last);
    const int before = omp_get_max_threads();
    for (int threads : {1, 2, 3, 8}) {
        omp_set_num_threads(threads);
        Hend3_Permu_MV h(P);
        engine(h);
        Mat F(count), F_own(count);
        h.F_TestSets(count, sets, F);
        h.DF(df1, df2);
        std::vector<Mat> own = sets;
        h.F_TestSetsInPlace(count, own, F_own);
        EXPECT_EQ(df1, df1_last) << threads;
        EXPECT_EQ(df2, df2_last) << threads;
        for (long k = 0; k < count; ++k) {
            EXPECT_EQ(F[k], F_one[k]) << threads << " threads, set " << k;
            EXPECT_EQ(F_own[k], F_one[k]) << threads << " threads, set " << k;
        }
    }
    omp_set_num_threads(before);
}

// A scan of sets made on the fly (or given by pointer) on one team gives the
// observed joint F of every set and the largest F of every order exactly as
// the single tests do, with the last set's degrees of freedom, for two and
// three traits, any team and several passes: sets of one and two columns,
// a column repeated from the set before, a set without rank.
TEST(Hend3_Permu_MV, ScanSetsAgreesWithSingleTests) {
    const long n = 600, P = 199, count = 40, group = 12;  // a team's worth of work a pass
    const RandomGroup g = random_group(n, P, count, 3, 4242);
    const Mat &Y = g.Y, &cols = g.cols;
    const Vec& z = g.z;
    const auto& orders = g.orders;
    std::vector<Mat> sets;
    for (long k = 0; k < count; ++k) sets.push_back(k % 3 ? Mat{cols[k], cols[k + 1]} : Mat{cols[k]});
    sets[12] = {cols[11], cols[13]};  // repeats set 11's last column
    sets[21] = {Vec(n, 0.0)};         // no rank: F 0 for every order
    const Mat background = {Vec(n, 1.0), z};
    const int before = omp_get_max_threads();
    for (long traits : {2L, 3L}) {
        const Mat Yt(Y.begin(), Y.begin() + traits);
        auto engine = [&](Hend3_Permu_MV& h) {
            feed(h, Yt, background);
            h.PrepareF_Test(orders);
        };
        Hend3_Permu_MV single(P);
        engine(single);
        Mat F_one(count);
        for (long k = 0; k < count; ++k) single.F_Test(sets[k], F_one[k], true);
        double df1_last = 0.0, df2_last = 0.0;
        single.DF(df1_last, df2_last);
        Vec max_ref(P, 0.0);
        for (long k = 0; k < count; ++k)
            for (long q = 0; q < P; ++q) max_ref[q] = std::max(max_ref[q], F_one[k][q + 1]);
        for (int threads : {1, 3, 8})
            for (bool given : {false, true}) {
                omp_set_num_threads(threads);
                Hend3_Permu_MV h(P);
                engine(h);
                Vec F0(count, -1.0), mx(P, 0.0);
                std::exception_ptr error;
                auto observed = [&](long k, double f) { F0[k] = f; };
                const long at =
                    given ? h.ScanColumnSets(
                                count, group, 2,
                                [&](long k, const double** out) {
                                    for (std::size_t j = 0; j < sets[k].size(); ++j) out[j] = sets[k][j].data();
                                    return static_cast<long>(sets[k].size());
                                },
                                observed, mx.data(), true, error)
                          : h.ScanSets(
                                count, group, [&](long k, Mat& set) { set = sets[k]; }, observed, mx.data(), true,
                                error);
                const std::string where = std::to_string(traits) + " traits, " + std::to_string(threads) +
                                          " threads" + (given ? ", given" : ", made");
                EXPECT_EQ(at, count) << where;
                EXPECT_FALSE(error) << where;
                for (long k = 0; k < count; ++k) EXPECT_EQ(F0[k], F_one[k][0]) << where << ", set " << k;
                EXPECT_EQ(F0[21], 0.0) << where;
                for (long q = 0; q < P; ++q) EXPECT_EQ(mx[q], max_ref[q]) << where << ", order " << q + 1;
                double df1 = 0.0, df2 = 0.0;
                h.DF(df1, df2);
                EXPECT_EQ(df1, df1_last) << where;
                EXPECT_EQ(df2, df2_last) << where;
            }
    }
    omp_set_num_threads(before);
}

// Scans of three joint engines on one team (their own backgrounds, one with
// other orders; several passes and a short one): each part's observed F is
// its engine's single tests', the per-order maxima those of all parts, the
// last part records its last set's degrees of freedom; a failure names its
// part and set. Engines of other traits cannot share a team.
TEST(Hend3_Permu_MV, ScanSetsOfPartsAgreesWithEachEngine) {
    const long n = 500, P = 150, group = 12;
    const long counts[3] = {30, 5, 14};
    const RandomGroup g = random_group(n, P, 40, 2, 777);
    const RandomGroup other = random_group(n, P, 0, 2, 99);
    const Mat& cols = g.cols;
    // The backgrounds stay in place while the engines are in use.
    const Mat mean = {Vec(n, 1.0)}, covariate = {Vec(n, 1.0), g.z}, marker = {Vec(n, 1.0), cols[39]};
    std::vector<std::function<void(Hend3_Permu_MV&)>> engines = {
        [&](Hend3_Permu_MV& h) {
            feed(h, g.Y, mean);
            h.PrepareF_Test(g.orders);
        },
        [&](Hend3_Permu_MV& h) {
            feed(h, g.Y, covariate);
            h.PrepareF_Test(other.orders);
        },
        [&](Hend3_Permu_MV& h) {
            feed(h, g.Y, marker);
            h.PrepareF_Test(g.orders);
        }};
    const std::vector<std::vector<Mat>> sets = PartSets(counts, cols);
    std::vector<Mat> F(3);
    Vec max_ref(P, 0.0);
    double df1_ref = 0.0, df2_ref = 0.0;
    for (long i = 0; i < 3; ++i) {
        Hend3_Permu_MV single(P);
        engines[i](single);
        F[i].resize(counts[i]);
        for (long k = 0; k < counts[i]; ++k) {
            single.F_Test(sets[i][k], F[i][k], true);
            for (long q = 0; q < P; ++q) max_ref[q] = std::max(max_ref[q], F[i][k][q + 1]);
        }
        if (i == 2) single.DF(df1_ref, df2_ref);
    }

    const auto observe = [&](Hend3_Permu_MV& h) {
        h.PushBackY(g.Y);
        h.Init();
    };
    ExpectPartsAgree<Hend3_Permu_MV>(engines, observe, sets, F, max_ref, df1_ref, df2_ref, P, group);

    // A third trait: the engines differ in the rows they read.
    Hend3_Permu_MV a(P), b(P);
    engines[0](a);
    const RandomGroup three = random_group(n, P, 0, 3, 5);
    feed(b, three.Y, mean);
    b.PrepareF_Test(g.orders);
    ExpectPartsRefused(a, b, sets[0][0], P, group);
}
