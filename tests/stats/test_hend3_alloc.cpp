// A steady series of tests on one prepared engine allocates nothing: every
// test of a scan or selection would otherwise pay for the heap, and the
// threads of the parallel selections would contend for it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "stats/Hend3_Permu.h"
#include "stats/Hend3_ST.h"

#include "../doubles/counting_new.h"

TEST(Hend3_ST, SteadyTestsAllocateNothing) {
    using Vec = std::vector<double>;
    using Mat = std::vector<Vec>;
    const long n = 40, P = 30;
    Vec y(n);
    Mat bg = {Vec(n, 1.0), Vec(n)};
    Mat T = {Vec(n), Vec(n)};
    std::vector<std::vector<long>> orders(P, std::vector<long>(n));
    for (long i = 0; i < n; ++i) {
        y[i] = (i * 7 % 11) * 0.5;
        bg[1][i] = i % 2;
        T[0][i] = (i % 3) - 1.0;
        T[1][i] = (i % 5) * 0.25;
        for (long r = 0; r < P; ++r) orders[r][i] = (i + r + 1) % n;
    }
    Hend3_ST h;
    h.PushBackY(y);
    h.Init();
    h.PushBackX(bg);
    h.PrepareF_Test();
    Hend3_Permu hp(P);
    hp.PushBackY(y);
    hp.Init();
    hp.PushBackX(bg);
    hp.PrepareF_Test(orders);
    double F = 0;
    Vec Fs, ps;
    auto series = [&] {
        for (int k = 0; k < 5; ++k) {
            h.F_Test(T, F, true);
            hp.F_Test(T, Fs, true);
            hp.F_Test(T, ps, 0);
            hp.F_Test(T, ps, true, 0);
            hp.F_Test(T, Fs);  // through the pending buffer
            hp.F_Test(T, Fs, ps);
            h.PushBackXtoTest(T);
            h.F_Test(Mat(), F, true);
        }
    };
    series();  // the first tests size the per-thread storage and the outputs
    const long before = g_allocs.load();
    series();
    EXPECT_EQ(g_allocs.load() - before, 0);
}

// The test points of an interval tested together: nothing is allocated per
// interval or per test point once the thread's storage has grown, however
// many orders there are.
TEST(Hend3_Permu, IntervalTestsAllocateNothing) {
    using Vec = std::vector<double>;
    using Mat = std::vector<Vec>;
    const long n = 300, P = 40, points = 6;
    Vec y(n);
    std::vector<std::vector<long>> orders(P, std::vector<long>(n));
    for (long i = 0; i < n; ++i) {
        y[i] = (i * 7 % 11) * 0.5;
        for (long r = 0; r < P; ++r) orders[r][i] = (i * (2 * r + 1) + r) % n;  // odd multipliers: n = 300 needs gcd 1
    }
    for (long r = 0; r < P; ++r)
        if ((2 * r + 1) % 3 == 0 || (2 * r + 1) % 5 == 0)
            for (long i = 0; i < n; ++i) orders[r][i] = (i + r + 1) % n;
    const Mat bg = {Vec(n, 1.0)};
    Hend3_Permu hp(P);
    hp.PushBackY(y);
    hp.Init();
    hp.PushBackX(bg);
    hp.PrepareF_Test(orders);
    std::vector<Mat> sets(points, Mat(2, Vec(n)));
    for (long k = 0; k < points; ++k)
        for (long i = 0; i < n; ++i) {
            sets[k][0][i] = ((i + k) % 3) - 1.0;
            sets[k][1][i] = ((i * (k + 1)) % 5) * 0.25;
        }
    Mat F(points);
    hp.F_TestSets(points, sets, F);  // sizes the thread's storage and the rows of F
    const long before = g_allocs.load();
    for (int interval = 0; interval < 4; ++interval) hp.F_TestSets(points - interval % 2, sets, F);
    EXPECT_EQ(g_allocs.load() - before, 0);
}

TEST(Hend3_Permu, SteadyTestsOfManyColumnsAllocateNothing) {
    // A test point of a founder design in several environments has 20 or more
    // columns: its inversion must reuse the thread's storage too.
    using Vec = std::vector<double>;
    using Mat = std::vector<Vec>;
    const long n = 60, P = 20, q = 24;
    Vec y(n);
    Mat bg = {Vec(n, 1.0)};
    Mat T(q, Vec(n));
    std::vector<std::vector<long>> orders(P, std::vector<long>(n));
    for (long i = 0; i < n; ++i) {
        y[i] = (i * 7 % 13) * 0.5;
        for (long c = 0; c < q; ++c) T[c][i] = ((i * (c + 3)) % 7) - 3.0;
        for (long r = 0; r < P; ++r) orders[r][i] = (i * (r + 2) + r) % n;
    }
    Hend3_Permu hp(P);
    hp.PushBackY(y);
    hp.Init();
    hp.PushBackX(bg);
    hp.PrepareF_Test(orders);
    Vec Fs, ps;
    auto series = [&] {
        for (int k = 0; k < 5; ++k) hp.F_Test(T, Fs, ps);
    };
    series();
    const long before = g_allocs.load();
    series();
    EXPECT_EQ(g_allocs.load() - before, 0);
}
