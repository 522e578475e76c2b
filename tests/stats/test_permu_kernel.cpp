// The permuted cross-product kernel against plain sums, the shared order
// table, and the engine's test of many sets in one pass.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/MatFunc.h"
#include "common/MatFuncSort.h"
#include "models/epistasis/PairProjections.h"
#include "stats/Hend3_Permu.h"
#include "stats/PermuKernel.h"
#include "test_util.h"

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;
using Orders = std::vector<std::vector<long>>;

namespace {

// n positions of P orders, each a fixed scramble of 0 .. n-1 (a * i + b mod n
// with a coprime to n would do; a shuffle by a small generator is simpler).
Orders make_orders(long n, long P) {
    Orders o(P, std::vector<long>(n));
    unsigned long s = 12345;
    for (long r = 0; r < P; ++r) {
        for (long i = 0; i < n; ++i) o[r][i] = i;
        for (long i = n - 1; i > 0; --i) {
            s = s * 6364136223846793005UL + 1442695040888963407UL;
            std::swap(o[r][i], o[r][(s >> 33) % static_cast<unsigned long>(i + 1)]);
        }
    }
    return o;
}

Vec wave(long n, double f, double shift) {
    Vec v(n);
    for (long i = 0; i < n; ++i) v[i] = std::sin(f * i + shift) * (1.0 + 0.001 * i);
    return v;
}

// A kernel case's inputs: orders of n positions, two residual rows and m
// test columns.
struct KernelCase {
    Orders orders;
    Vec e, e2;
    Mat cols;
    std::vector<const double*> ptr;
    KernelCase(long n, long P, long m) : orders(make_orders(n, P)), e(wave(n, 0.37, 0.1)), e2(wave(n, 0.23, 1.7)) {
        for (long k = 0; k < m; ++k) cols.push_back(wave(n, 0.11 * (k + 1), k));
        for (const Vec& col : cols) ptr.push_back(col.data());
    }
};

}  // namespace

// Every entry is the plain ascending sum, bit for bit, on every instruction
// set the CPU offers, whatever the sizes against the blocks (n around the
// chunk and down to one observation, P + 1 around the eight orders of a block,
// column counts around the register tiles of two, four, eight and ten) and the
// threads; several residual rows at once give each row's own sums, and so do
// the residuals kept read through the orders, whole or in parts; in both
// forms of the table's rows (16-bit, and 32-bit forced).
TEST(PermuKernel, MatchesPlainSumsForOddSizes) {
    struct Case {
        long n, P, m;
    };
    const Case cases[] = {{1, 0, 1},   {1, 6, 9},    {7, 1, 1},   {255, 7, 3},  {256, 8, 2},   {257, 9, 5},
                          {513, 16, 1}, {600, 0, 4}, {3, 17, 7}, {40, 6, 17}, {1501, 100, 7},  // large enough to be shared among threads
                          {130, 500, 70},  // several panels of blocks, an odd number of blocks
                          {300, 40, 10}, {131, 23, 11}};  // a last tile of ten columns; one of three after eight
    const PermuKernel::Path was = PermuKernel::CurrentPath();
    for (bool wide : {false, true})
    for (PermuKernel::Path path : PermuKernel::Paths()) {
        PermuKernel::ForceWideRows(wide);
        ASSERT_TRUE(PermuKernel::UsePath(path));
        const std::string name = std::string(PermuKernel::PathName(path)) + (wide ? " wide" : " narrow");
        for (const Case& c : cases) {
            const KernelCase in(c.n, c.P, c.m);
            const long R = c.P + 1;
            auto plain = [&](const Vec& y) {
                Vec out(R * c.m);
                for (long r = 0; r < R; ++r)
                    for (long k = 0; k < c.m; ++k) {
                        double s = 0.0;
                        for (long i = 0; i < c.n; ++i) s += in.cols[k][i] * y[r == 0 ? i : in.orders[r - 1][i]];
                        out[r * c.m + k] = s;
                    }
                return out;
            };
            const Vec want = plain(in.e), want2 = plain(in.e2);
            auto table = PermuKernel::Share(in.orders, c.P, c.n);
            ASSERT_TRUE(table);
            ASSERT_EQ(table->narrow, !wide);
            Vec B(R * c.m, -1.0);
            PermuKernel::CrossProducts(in.e.data(), *table, in.ptr.data(), c.m, B.data());
            EXPECT_EQ(B, want) << name << " n " << c.n << " P " << c.P << " m " << c.m;
            const auto kept = PermuKernel::Permute(in.e.data(), *table);
            for (long parts : {1L, 3L}) {
                Vec Bk(R * c.m, -1.0);
                for (long q = 0; q < parts; ++q)
                    PermuKernel::CrossProductsPermutedPart(*kept, in.ptr.data(), c.m, Bk.data(), q, parts);
                EXPECT_EQ(Bk, want) << name << " kept, n " << c.n << " P " << c.P << " m " << c.m << " parts " << parts;
                // As summed: eight orders of a column side by side, a block
                // after another, zero past order P.
                Vec Bb(kept->Blocks() * PermuKernel::ROWS * c.m, -1.0);
                for (long q = 0; q < parts; ++q)
                    PermuKernel::CrossProductsPermutedBlocksPart(*kept, in.ptr.data(), c.m, Bb.data(), q, parts);
                for (long r = 0; r < kept->Blocks() * PermuKernel::ROWS; ++r)
                    for (long k = 0; k < c.m; ++k) {
                        const long l = r % PermuKernel::ROWS;
                        ASSERT_EQ(Bb[(r - l) * c.m + k * PermuKernel::ROWS + l], r < R ? want[r * c.m + k] : 0.0)
                            << name << " blocks, n " << c.n << " P " << c.P << " m " << c.m << " r " << r;
                    }
            }
            for (int threads : {1, 3, 8}) {
                omp_set_num_threads(threads);
                Vec Bp(R * c.m, -1.0);
                PermuKernel::CrossProductsParallel(in.e.data(), *table, in.ptr.data(), c.m, Bp.data());
                EXPECT_EQ(Bp, want) << name << " n " << c.n << " P " << c.P << " threads " << threads;
                // Two residual rows, and three (the second again).
                const double* rows[3] = {in.e.data(), in.e2.data(), in.e2.data()};
                for (long t : {2L, 3L}) {
                    Vec Br(R * t * c.m, -1.0);
                    PermuKernel::CrossProductsRowsParallel(rows, t, *table, in.ptr.data(), c.m, Br.data());
                    for (long r = 0; r < R; ++r)
                        for (long k = 0; k < c.m; ++k) {
                            ASSERT_EQ(Br[(r * t) * c.m + k], want[r * c.m + k]) << name << " n " << c.n << " r " << r;
                            for (long a = 1; a < t; ++a)
                                ASSERT_EQ(Br[(r * t + a) * c.m + k], want2[r * c.m + k])
                                    << name << " n " << c.n << " r " << r << " t " << t;
                        }
                }
            }
            omp_set_num_threads(omp_get_num_procs());
        }
    }
    PermuKernel::ForceWideRows(false);
    PermuKernel::UsePath(was);
}

// Rows of 16-bit positions hold every n up to 65,536 (the last position
// 65,535) and give the bits of the 32-bit rows, which wider n keep: the
// kernel's sums, kept residuals and the orders read back, around the limit
// and at one position, on every path and at one and eight threads.
TEST(PermuKernel, NarrowRowsGiveTheWideBits) {
    struct Case {
        long n, P, m;
        bool narrow;
    };
    const Case cases[] = {{1, 3, 2, true},
                          {65535, 9, 3, true},
                          {65536, 17, 1, true},
                          {65537, 10, 5, false}};
    const PermuKernel::Path was = PermuKernel::CurrentPath();
    for (const Case& c : cases) {
        const KernelCase in(c.n, c.P, c.m);
        const long R = c.P + 1;
        auto table = PermuKernel::Pack(in.orders, c.P, c.n);
        PermuKernel::ForceWideRows(true);
        auto wide = PermuKernel::Pack(in.orders, c.P, c.n);
        PermuKernel::ForceWideRows(false);
        ASSERT_TRUE(table && wide);
        ASSERT_EQ(table->narrow, c.narrow) << c.n;
        ASSERT_FALSE(wide->narrow);
        EXPECT_EQ(table->Bytes(), double(c.P) * c.n * (c.narrow ? 2 : 4)) << c.n;
        EXPECT_TRUE(table->SameOrders(*wide));
        bool read_back = true;
        for (long r = 1; r <= c.P; ++r)
            for (long i = 0; i < c.n; ++i) read_back &= table->At(r, i) == in.orders[r - 1][i];
        EXPECT_TRUE(read_back) << c.n;
        // The plain sums of the first column (the last order's, say).
        double last = 0.0;
        for (long i = 0; i < c.n; ++i) last += in.cols[0][i] * in.e[in.orders[c.P - 1][i]];
        for (PermuKernel::Path path : PermuKernel::Paths()) {
            ASSERT_TRUE(PermuKernel::UsePath(path));
            const char* name = PermuKernel::PathName(path);
            for (int threads : {1, 8}) {
                omp_set_num_threads(threads);
                const double* rows[2] = {in.e.data(), in.e2.data()};
                Vec B(R * 2 * c.m, -1.0), Bw(R * 2 * c.m, -2.0);
                PermuKernel::CrossProductsRowsParallel(rows, 2, *table, in.ptr.data(), c.m, B.data());
                PermuKernel::CrossProductsRowsParallel(rows, 2, *wide, in.ptr.data(), c.m, Bw.data());
                EXPECT_EQ(B, Bw) << name << " n " << c.n << " threads " << threads;
                EXPECT_EQ(B[(c.P * 2) * c.m], last) << name << " n " << c.n;
                Vec B1(R * c.m, -1.0), B1w(R * c.m, -2.0);
                PermuKernel::CrossProductsParallel(in.e.data(), *table, in.ptr.data(), c.m, B1.data());
                PermuKernel::CrossProductsParallel(in.e.data(), *wide, in.ptr.data(), c.m, B1w.data());
                EXPECT_EQ(B1, B1w) << name << " n " << c.n << " threads " << threads;
                const auto kept = PermuKernel::Permute(in.e.data(), *table);
                const auto kept_w = PermuKernel::Permute(in.e.data(), *wide);
                EXPECT_TRUE(kept->val == kept_w->val) << name << " n " << c.n << " threads " << threads;
            }
        }
    }
    omp_set_num_threads(omp_get_num_procs());
    PermuKernel::UsePath(was);
}

namespace {

// x - G beta, beta = inv G'x, every sum plain and ascending: the formula the
// projection must give bit for bit.
Vec plain_projection(const Vec& G, const Vec& inv, long k, long n, const double* x) {
    Vec dot(k), beta(k), want(x, x + n);
    for (long j = 0; j < k; ++j) {
        double d = 0.0;
        for (long i = 0; i < n; ++i) d += G[j * n + i] * x[i];
        dot[j] = d;
    }
    for (long j = 0; j < k; ++j) {
        double b = 0.0;
        for (long l = 0; l < k; ++l) b += inv[j * k + l] * dot[l];
        beta[j] = b;
    }
    for (long j = 0; j < k; ++j)
        for (long i = 0; i < n; ++i) want[i] -= G[j * n + i] * beta[j];
    return want;
}

bool same_bits(const double* a, const double* b, long n) { return std::memcmp(a, b, n * sizeof(double)) == 0; }

}  // namespace

// A column projected off a background is the plain formula x - G beta,
// beta = (G'G)^- G'x, with every cross product summed in ascending order, bit
// for bit, for backgrounds around the eight-column blocks of the lanes and
// for one or several columns, on every path; the result is orthogonal to the
// background.
TEST(PermuKernel, BackgroundProjectionIsThePlainFormula) {
    struct Case {
        long n, k, t;
    };
    const Case cases[] = {{1, 1, 1}, {5, 3, 2}, {130, 7, 3}, {130, 8, 1}, {131, 9, 2}, {257, 17, 5}, {13, 8, 4}};
    const PermuKernel::Path was = PermuKernel::CurrentPath();
    for (PermuKernel::Path path : PermuKernel::Paths()) {
        for (const Case& c : cases) {
            ASSERT_TRUE(PermuKernel::UsePath(path));
            SCOPED_TRACE(PermuKernel::PathName(path));
            Vec G(c.k * c.n), X(c.t * c.n);
            for (long j = 0; j < c.k; ++j) {
                const Vec w = wave(c.n, 0.3 + 0.17 * j, j);
                for (long i = 0; i < c.n; ++i) G[j * c.n + i] = j == 0 ? 1.0 : w[i];
            }
            std::vector<const double*> gcols, xcols;
            for (long j = 0; j < c.k; ++j) gcols.push_back(G.data() + j * c.n);
            for (long a = 0; a < c.t; ++a) {
                const Vec w = wave(c.n, 0.05 * (a + 1), 2.0 * a);
                for (long i = 0; i < c.n; ++i) X[a * c.n + i] = w[i] + 0.5 * (i % 2);
                xcols.push_back(X.data() + a * c.n);
            }
            Vec inv(c.k * c.k);
            PermuKernel::InvertGram(gcols.data(), c.k, c.n, inv.data(), 1e-10);
            PermuKernel::Background bg;
            bg.Set(G.data(), c.k, c.n, inv.data());
            ASSERT_EQ(bg.Size(), c.k);
            Vec out(c.t * c.n, -1.0);
            bg.Project(xcols.data(), c.t, out.data());
            // Projected in place, the columns get the same bits.
            Vec own = X;
            std::vector<double*> ocols;
            for (long a = 0; a < c.t; ++a) ocols.push_back(own.data() + a * c.n);
            std::vector<const double*> oin(ocols.begin(), ocols.end());
            bg.Project(oin.data(), c.t, ocols.data());
            EXPECT_EQ(own, out) << "in place, n " << c.n << " k " << c.k;
            for (long a = 0; a < c.t; ++a) {
                const double* x = xcols[a];
                const Vec want = plain_projection(G, inv, c.k, c.n, x);
                const Vec got(out.begin() + a * c.n, out.begin() + (a + 1) * c.n);
                EXPECT_EQ(got, want) << "n " << c.n << " k " << c.k << " column " << a;
                for (long j = 0; j < c.k; ++j) {
                    double d = 0.0, scale = 0.0;
                    for (long i = 0; i < c.n; ++i) {
                        d += G[j * c.n + i] * got[i];
                        scale += std::fabs(G[j * c.n + i] * x[i]);
                    }
                    EXPECT_LE(std::fabs(d), 1e-9 * (1.0 + scale)) << "n " << c.n << " k " << c.k << " column " << a;
                }
            }
        }
    }
    PermuKernel::UsePath(was);
}

// Indicator columns (environments, blocks nested in them) are read at their
// 1s, between dense ones: the results keep the formula's bits, the sign of a
// zero included, also with a non-finite entry or coefficient, in place and
// on every path.
TEST(PermuKernel, BackgroundIndicatorsGiveThePlainBits) {
    const PermuKernel::Path was = PermuKernel::CurrentPath();
    // Hand-made: four environments of two rows, inverse diag(1/2). Row 2 is
    // -0 in an environment summing to +0, after one whose coefficient is
    // negative: the formula's -0 - (+0 x -1) makes it +0, which skipping the
    // zeros of the other environments would leave at -0.
    {
        const long n = 8, k = 4;
        Vec G(k * n, 0.0), inv(k * k, 0.0);
        for (long j = 0; j < k; ++j) {
            G[j * n + 2 * j] = G[j * n + 2 * j + 1] = 1.0;
            inv[j * k + j] = 0.5;
        }
        const Vec x = {-1.0, -1.0, -0.0, 0.0, 3.0, 5.0, -0.0, -0.0};
        const Vec want = plain_projection(G, inv, k, n, x.data());
        ASSERT_FALSE(std::signbit(want[2]));
        for (PermuKernel::Path path : PermuKernel::Paths()) {
            ASSERT_TRUE(PermuKernel::UsePath(path));
            PermuKernel::Background bg;
            bg.Set(G.data(), k, n, inv.data());
            Vec out(n, 7.0);
            const double* in = x.data();
            bg.Project(&in, 1, out.data());
            EXPECT_TRUE(same_bits(out.data(), want.data(), n)) << PermuKernel::PathName(path);
        }
    }
    // A trial: the mean, environment indicators, a covariate between them
    // and blocks within the environments; test columns of every kind.
    const long E = 6, reps = 2, lines = 11, n = E * reps * lines;
    std::vector<long> env(n), block(n);
    for (long i = 0; i < n; ++i) {
        env[i] = i / (reps * lines);
        block[i] = env[i] * reps + (i / lines) % reps;
    }
    Vec G;
    auto column = [&](const std::function<double(long)>& f) {
        for (long i = 0; i < n; ++i) G.push_back(f(i));
    };
    column([](long) { return 1.0; });
    for (long e = 1; e < 3; ++e) column([&](long i) { return env[i] == e ? 1.0 : 0.0; });
    column([](long i) { return std::cos(0.37 * i); });
    for (long e = 3; e < E; ++e) column([&](long i) { return env[i] == e ? 1.0 : 0.0; });
    for (long b = 1; b < E * reps; b += 2) column([&](long i) { return block[i] == b ? 1.0 : 0.0; });
    const long k = static_cast<long>(G.size()) / n;
    std::vector<const double*> gcols;
    for (long j = 0; j < k; ++j) gcols.push_back(G.data() + j * n);
    Vec inv(k * k);
    PermuKernel::InvertGram(gcols.data(), k, n, inv.data(), 1e-10);
    Mat X;
    X.push_back(wave(n, 0.11, 0.3));
    X.push_back(Vec(G.begin() + 1 * n, G.begin() + 2 * n));  // an environment: its projection is zero
    Vec signed_zeros(n);
    for (long i = 0; i < n; ++i) signed_zeros[i] = env[i] == 2 ? (i % 2 ? -0.0 : 0.0) : (i % 3) - 1.0;
    X.push_back(signed_zeros);
    Vec with_inf = wave(n, 0.2, 1.0);
    with_inf[5] = std::numeric_limits<double>::infinity();
    X.push_back(with_inf);
    X.push_back(wave(n, 0.05, 2.0));
    std::vector<const double*> xcols;
    for (const Vec& v : X) xcols.push_back(v.data());
    const long t = static_cast<long>(X.size());
    for (PermuKernel::Path path : PermuKernel::Paths()) {
        ASSERT_TRUE(PermuKernel::UsePath(path));
        SCOPED_TRACE(PermuKernel::PathName(path));
        PermuKernel::Background bg;
        bg.Set(G.data(), k, n, inv.data());
        Vec out(t * n, -1.0);
        bg.Project(xcols.data(), t, out.data());
        Mat own = X;
        std::vector<double*> ocols;
        for (Vec& v : own) ocols.push_back(v.data());
        std::vector<const double*> oin(ocols.begin(), ocols.end());
        bg.Project(oin.data(), t, ocols.data());
        for (long a = 0; a < t; ++a) {
            const Vec want = plain_projection(G, inv, k, n, xcols[a]);
            EXPECT_TRUE(same_bits(out.data() + a * n, want.data(), n)) << "column " << a;
            EXPECT_TRUE(same_bits(own[a].data(), want.data(), n)) << "in place, column " << a;
        }
    }
    PermuKernel::UsePath(was);
}

// The cross products of a trial's model (the mean, many environments, a
// covariate, blocks, a column of signed zeros and negative entries) read
// mostly-zero columns where they are not zero: every entry keeps the plain
// sum's bits, and a value not finite anywhere gives the plain sums' NaNs.
// The counts of the indicators are checked by hand.
TEST(PermuKernel, GramOfIndicatorsGivesThePlainBits) {
    const long E = 12, lines = 5, n = E * lines;
    std::vector<Vec> cols;
    cols.push_back(Vec(n, 1.0));
    for (long e = 1; e < E; ++e) {
        Vec c(n, 0.0);
        for (long i = e * lines; i < (e + 1) * lines; ++i) c[i] = 1.0;
        cols.push_back(c);
        if (e == 4) cols.push_back(wave(n, 0.3, 0.2));  // a covariate between them
    }
    Vec odd(n, 0.0);  // two blocks in one column, signed values and zeros
    for (long i = 0; i < n; i += 7) odd[i] = (i % 2 ? -1.5 : 0.25);
    odd[3] = -0.0;
    cols.push_back(odd);
    Vec tiny(n, 0.0);  // products that underflow to zeros of either sign
    tiny[5] = 1e-300;
    tiny[6] = -1e-300;
    cols.push_back(tiny);
    Vec y = wave(n, 0.17, -0.4);
    y[6] = 1e-300;
    auto check = [&](const std::vector<Vec>& c, const Vec& yv, const char* what) {
        SCOPED_TRACE(what);
        const long q = static_cast<long>(c.size());
        std::vector<const double*> p;
        for (const Vec& v : c) p.push_back(v.data());
        Vec A(q * q, 9.0), b(q, 9.0), A2(q * q, 9.0);
        PermuKernel::Gram(p.data(), q, n, yv.data(), A.data(), b.data());
        PermuKernel::Gram(p.data(), q, n, nullptr, A2.data(), nullptr);
        for (long a = 0; a < q; ++a) {
            for (long d = 0; d < q; ++d) {
                // The plain sum of the earlier column's entries times the later's.
                const Vec& u = c[std::min(a, d)];
                const Vec& v = c[std::max(a, d)];
                double s = 0.0;
                for (long i = 0; i < n; ++i) s += u[i] * v[i];
                EXPECT_TRUE(same_bits(&A[a * q + d], &s, 1)) << a << " " << d << ": " << A[a * q + d] << " " << s;
                EXPECT_TRUE(same_bits(&A2[a * q + d], &s, 1)) << a << " " << d;
            }
            double s = 0.0;
            for (long i = 0; i < n; ++i) s += c[a][i] * yv[i];
            EXPECT_TRUE(same_bits(&b[a], &s, 1)) << a;
        }
        return A;
    };
    const long q = static_cast<long>(cols.size());
    const Vec A = check(cols, y, "finite");
    // By hand: n for the mean, 5 for an environment and 5 against the mean,
    // 0 between two environments; the tiny column's square underflows to +0.
    EXPECT_EQ(A[0], 60.0);
    EXPECT_EQ(A[1 * q + 1], 5.0);
    EXPECT_EQ(A[1 * q + 0], 5.0);
    EXPECT_EQ(A[1 * q + 2], 0.0);
    EXPECT_FALSE(std::signbit(A[(q - 1) * q + q - 1]));
    Vec y_inf = y;
    y_inf[30] = std::numeric_limits<double>::infinity();
    check(cols, y_inf, "infinite y");
    std::vector<Vec> with_nan = cols;
    with_nan[3][40] = std::numeric_limits<double>::quiet_NaN();
    check(with_nan, y, "NaN in an environment's column");
}

// Sums side by side give the bits of one plain dot product each, for every
// count around the groups of eight and four, and no sum at all for n = 0;
// so do the dot products of pairs of columns, either way round.
TEST(PermuKernel, DotsAreThePlainSums) {
    for (long n : {0L, 1L, 7L, 131L}) {
        const Vec x = wave(n, 0.37, 1.0);
        Mat ys;
        for (long j = 0; j < 13; ++j) ys.push_back(wave(n, 0.11 * (j + 1), 0.5 * j));
        std::vector<const double*> ptr;
        for (const Vec& y : ys) ptr.push_back(y.data());
        for (long m = 1; m <= 13; ++m) {
            Vec got(m, -1.0);
            PermuKernel::Dots(x.data(), ptr.data(), m, n, got.data());
            for (long j = 0; j < m; ++j) {
                double d = 0.0;
                for (long i = 0; i < n; ++i) d += x[i] * ys[j][i];
                EXPECT_EQ(got[j], d) << "n " << n << " m " << m << " sum " << j;
            }
            // Pairs (y_j, y_(12-j)), the first of each pair x for j odd.
            std::vector<const double*> px, py;
            for (long j = 0; j < m; ++j) {
                px.push_back(j % 2 ? x.data() : ptr[j]);
                py.push_back(ptr[12 - j]);
            }
            Vec pd(m, -1.0);
            PermuKernel::PairDots(px.data(), py.data(), m, n, pd.data());
            for (long j = 0; j < m; ++j) {
                double d = 0.0;
                for (long i = 0; i < n; ++i) d += py[j][i] * px[j][i];
                EXPECT_EQ(pd[j], d) << "pairs, n " << n << " m " << m << " sum " << j;
            }
        }
    }
}

TEST(PermuKernel, TableIsCheckedAndShared) {
    const Orders orders = make_orders(6, 3);
    auto a = PermuKernel::Share(orders, 3, 6);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->At(2, 4), orders[1][4]);
    // Equal orders share the table while it is in use; other orders do not.
    Orders copy = orders;
    EXPECT_EQ(PermuKernel::Share(copy, 3, 6).get(), a.get());
    copy[2][0] = orders[2][1];
    copy[2][1] = orders[2][0];
    auto b = PermuKernel::Share(copy, 3, 6);
    ASSERT_TRUE(b);
    EXPECT_NE(b.get(), a.get());
    EXPECT_EQ(b->At(3, 0), orders[2][1]);
    auto first = PermuKernel::Share(orders, 2, 6);  // the first P lists only
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->narrow);
    EXPECT_EQ(first->pos16.size(), 12u);
    EXPECT_EQ(first->Bytes(), 24.0);
    const Orders shorter = {{1, 0, 9}, {0, 1, -4}};  // beyond n: not read
    ASSERT_TRUE(PermuKernel::Share(shorter, 2, 2));
    EXPECT_EQ(PermuKernel::Share(shorter, 2, 2)->At(1, 0), 1);

    Orders bad = orders;
    bad[1][3] = 6;
    EXPECT_FALSE(PermuKernel::Share(bad, 3, 6));   // beyond n - 1
    bad[1][3] = -1;
    EXPECT_FALSE(PermuKernel::Share(bad, 3, 6));   // negative
    EXPECT_FALSE(PermuKernel::Share(orders, 4, 6));  // too few lists
    EXPECT_FALSE(PermuKernel::Share(orders, 3, 7));  // lists too short
}

// Orders drawn straight into a table are the packed lists of the same
// shuffle; strata that do not fit the row give no table and draw nothing.
TEST(PermuKernel, DrawnTableIsThePackedShuffle) {
    const Orders strata = {{0, 1, 2, 3, 4, 5, 6}, {0, 2, 4, 6}, {1, 3, 5}};
    Orders lists;
    MatFunc::ShuffleVec(strata, 40, lists);
    auto drawn = PermuKernel::Draw(strata, 40, 7);
    auto packed = PermuKernel::Pack(lists, 40, 7);
    ASSERT_TRUE(drawn && packed);
    EXPECT_EQ(drawn->P, 40);
    EXPECT_EQ(drawn->n, 7);
    EXPECT_TRUE(drawn->narrow && packed->narrow);
    EXPECT_TRUE(std::equal(drawn->pos16.begin(), drawn->pos16.end(), packed->pos16.begin(), packed->pos16.end()));
    // The 32-bit rows of the same shuffle.
    PermuKernel::ForceWideRows(true);
    auto drawn_wide = PermuKernel::Draw(strata, 40, 7);
    PermuKernel::ForceWideRows(false);
    ASSERT_TRUE(drawn_wide && !drawn_wide->narrow);
    EXPECT_TRUE(drawn_wide->SameOrders(*drawn));
    // At the widest 16-bit row: positions up to 65,535, every place its own
    // stratum but the last two pairs.
    {
        const long n = 65536;
        Orders wide_strata(1, std::vector<long>(n));
        for (long i = 0; i < n; ++i) wide_strata[0][i] = n - 1 - i;
        wide_strata.push_back({0, 1, n - 2, n - 1});
        wide_strata.push_back({2, 3, 4, 5, 6, 7});
        Orders shuffled;
        MatFunc::ShuffleVec(wide_strata, 6, shuffled);
        auto rows = PermuKernel::Draw(wide_strata, 6, n);
        auto lists = PermuKernel::Pack(shuffled, 6, n);
        ASSERT_TRUE(rows && lists && rows->narrow);
        EXPECT_TRUE(std::equal(rows->pos16.begin(), rows->pos16.end(), lists->pos16.begin(), lists->pos16.end()));
        EXPECT_EQ(rows->At(6, n - 1) + rows->At(6, n - 2) + rows->At(6, 0) + rows->At(6, 1), 2 * n - 2);
    }

    const struct {
        Orders strata;
        long n;
    } refused[] = {
        {{{0, 1, 2}, {0, 1, 2}}, 4},   // the row is not n wide
        {{{0, 1, 3}, {0, 1, 2}}, 3},   // a position beyond n - 1
        {{{0, 1, 2}, {0, 1, -1}}, 3},  // a place outside the row
        {{}, 0},
    };
    for (const auto& c : refused) EXPECT_FALSE(PermuKernel::Draw(c.strata, 5, c.n));
    auto none = PermuKernel::Draw(strata, 0, 7);  // no orders: an empty table
    ASSERT_TRUE(none);
    EXPECT_EQ(none->Bytes(), 0.0);
}

// The sets of an interval tested together give each set's single test, bit for
// bit, guards included; the last set's degrees of freedom are recorded.
TEST(Hend3_Permu, SetsTestedTogetherMatchSingleTests) {
    const long n = 300, P = 21;
    const Orders orders = make_orders(n, P);
    Vec y = wave(n, 0.05, 0.3);
    for (long i = 0; i < n; ++i) y[i] += (i % 3) * 0.7;
    Hend3_Permu h(P);
    h.PushBackY(y);
    h.Init();
    const Mat mean = {Vec(n, 1.0)};
    h.PushBackX(mean);
    h.PrepareF_Test(orders);

    const std::vector<Mat> sets = {{wave(n, 0.02, 0.0)},
                                   {wave(n, 0.02, 0.0), wave(n, 0.3, 1.0)},
                                   {Vec(n, 0.0)},  // adds no rank: guard values
                                   {wave(n, 0.7, 2.0), wave(n, 0.9, 0.5), wave(n, 0.01, 0.2)}};
    Mat F(sets.size() + 1, Vec(3, 7.0));  // longer than needed; rows arrive with other sizes
    h.F_TestSets(static_cast<long>(sets.size()), sets, F);
    for (size_t k = 0; k < sets.size(); ++k) {
        Vec single;
        h.F_Test(sets[k], single, true);
        EXPECT_EQ(F[k], single) << "set " << k;
    }
    EXPECT_EQ(F[2], Vec(P + 1, 0.0));
    EXPECT_EQ(F[4], Vec(3, 7.0));  // beyond count: untouched
    h.F_TestSets(2, sets, F);
    double df1, df2;
    h.DF(df1, df2);
    EXPECT_EQ(df1, 2.0);
    EXPECT_EQ(df2, n - 1.0 - 2.0);  // less the mean's rank and the set's

    Mat few(1);
    EXPECT_THROW_MSG(h.F_TestSets(2, sets, few), "Illegal test sets! Hend3_Permu::F_TestSets");
    EXPECT_THROW_MSG(h.F_TestSets(1, {{Vec(5, 1.0)}}, F),
                     "The test column is shorter than the observations! Hend3_Permu::F_TestSets");
    EXPECT_THROW_MSG(h.F_TestSets(1, {Mat()}, F), "Can not inverse this matrix! mat_function::inverse_svdcmp");
    Hend3_Permu unprepared(P);
    EXPECT_THROW_MSG(unprepared.F_TestSets(1, sets, F),
                     "The permutation orders are not prepared! Hend3_Permu::F_TestSets");
}

// A trial of many environments: each test column is a locus's code in one
// environment. Kept by its entries, its projection, its cross products with
// the residuals through every order and its Gram entries are summed over
// its entries only; checked against the dense forms summed plainly here.
TEST(PermuKernel, SparseColumnsMatchTheirDenseForms) {
    const long E = 12, lines = 15, n = E * lines, P = 21, R = P + 1;
    // Background: the mean, environments 2 .. E, a covariate.
    Vec G(n, 1.0);
    for (long e = 1; e < E; ++e)
        for (long i = 0; i < n; ++i) G.push_back(i / lines == e ? 1.0 : 0.0);
    for (long i = 0; i < n; ++i) G.push_back(std::cos(0.37 * i));
    const long k = static_cast<long>(G.size()) / n;
    std::vector<const double*> gcols;
    for (long j = 0; j < k; ++j) gcols.push_back(G.data() + j * n);
    Vec inv(k * k);
    PermuKernel::InvertGram(gcols.data(), k, n, inv.data(), 1e-10);
    PermuKernel::Background bg;
    bg.Set(G.data(), k, n, inv.data());
    // A locus's code (1, -1, an interval's 0.3) in each environment.
    Mat X(E, Vec(n, 0.0));
    for (long e = 0; e < E; ++e)
        for (long i = e * lines; i < (e + 1) * lines; ++i) X[e][i] = i % 5 == 0 ? 0.3 : (i % 3 ? 1.0 : -1.0);
    std::vector<PermuKernel::SparseColumn> sx(E);
    std::vector<const PermuKernel::SparseColumn*> sp;
    std::vector<long> where;
    Mat proj(E);
    for (long e = 0; e < E; ++e) {
        ASSERT_TRUE(PermuKernel::SparseOf(X[e].data(), n, sx[e]));
        EXPECT_EQ(sx[e].pos.size(), static_cast<size_t>(lines));
        sp.push_back(&sx[e]);
        where.push_back(e);
        proj[e].assign(n, 9.0);
        bg.ProjectSparse(X[e].data(), sx[e], proj[e].data());
        // Bit for bit the whole projection (signs of zeros aside), and the
        // plain formula up to rounding.
        Vec whole(n);
        const double* in = X[e].data();
        double* out = whole.data();
        bg.Project(&in, 1, &out, nullptr, false);
        for (long i = 0; i < n; ++i) EXPECT_TRUE(proj[e][i] == whole[i]) << "environment " << e << " line " << i;
        const Vec want = plain_projection(G, inv, k, n, X[e].data());
        for (long i = 0; i < n; ++i) EXPECT_NEAR(proj[e][i], want[i], 1e-12);
    }
    {
        // Not kept: a dense column, one with a value that is not finite.
        PermuKernel::SparseColumn s;
        Vec dense = wave(n, 0.2, 0.0), bad = X[0];
        bad[3] = std::numeric_limits<double>::infinity();
        EXPECT_FALSE(PermuKernel::SparseOf(dense.data(), n, s));
        EXPECT_FALSE(PermuKernel::SparseOf(bad.data(), n, s));
        EXPECT_FALSE(s.sparse);
    }
    // Cross products with the residuals through the orders.
    const Orders orders = make_orders(n, P);
    const auto table = PermuKernel::Pack(orders, P, n);
    ASSERT_TRUE(table);
    const Vec e = wave(n, 0.41, 0.7);
    Vec want(R * E);
    for (long r = 0; r < R; ++r)
        for (long c = 0; c < E; ++c) {
            double s = 0.0;
            for (long i = 0; i < n; ++i) s += proj[c][i] * e[r == 0 ? i : orders[r - 1][i]];
            want[r * E + c] = s;
        }
    Vec whole(R * E, 7.0);
    PermuKernel::SparseCrossProductsPart(bg, e.data(), *table, sp.data(), E, where.data(), E, whole.data(), 0, 1);
    for (long q = 0; q < R * E; ++q) EXPECT_NEAR(whole[q], want[q], 1e-11) << "entry " << q;
    // In parts, and from the projected residuals kept: the same bits.
    const auto held = PermuKernel::ProjectOrders(bg, e.data(), *table);
    for (const PermuKernel::ProjectedOrders* h : {static_cast<const PermuKernel::ProjectedOrders*>(nullptr), held.get()}) {
        Vec parts(R * E, 7.0);
        for (long q = 0; q < 3; ++q)
            PermuKernel::SparseCrossProductsPart(bg, e.data(), *table, sp.data(), E, where.data(), E, parts.data(), q,
                                                 3, h);
        EXPECT_TRUE(same_bits(parts.data(), whole.data(), R * E)) << (h ? "kept" : "parts");
    }
    {
        // Many columns of unequal lengths in any order (summed in pairs and
        // in runs over the blocks of a call): each column's sums the bits it
        // has alone, whatever the blocks of the calls.
        PermuKernel::SparseColumn shorter;
        Vec half = X[1];
        for (long i = 0; i < n / 2 + 3; ++i) half[i] = 0.0;
        ASSERT_TRUE(PermuKernel::SparseOf(half.data(), n, shorter));
        ASSERT_LT(shorter.pos.size(), sx[1].pos.size());
        std::vector<const PermuKernel::SparseColumn*> many;
        for (long c = 0; c < 71; ++c) many.push_back(c % 3 == 1 ? &shorter : &sx[(c * 5) % E]);
        const long m = static_cast<long>(many.size());
        std::vector<long> slot(m);
        for (long c = 0; c < m; ++c) slot[c] = (c * 29) % m;  // 29 and 71 coprime: every slot once
        const long blocks = (P + PermuKernel::ROWS) / PermuKernel::ROWS;
        // Alone on the plain path; together on every path the processor runs.
        const PermuKernel::Path was = PermuKernel::CurrentPath();
        ASSERT_TRUE(PermuKernel::UsePath(PermuKernel::Path::PORTABLE));
        Vec alone(R * m, 7.0);
        for (long c = 0; c < m; ++c)
            PermuKernel::SparseCrossProductsPart(bg, e.data(), *table, &many[c], 1, &slot[c], m, alone.data(), 0, 1);
        for (PermuKernel::Path path : PermuKernel::Paths()) {
            ASSERT_TRUE(PermuKernel::UsePath(path));
            Vec together(R * m, 5.0);
            for (long b = 0; b < blocks; b += 2)
                PermuKernel::SparseCrossProductsBlocks(bg, e.data(), *table, many.data(), m, slot.data(), m,
                                                       together.data(), b, std::min(blocks, b + 2), held.get());
            EXPECT_TRUE(same_bits(together.data(), alone.data(), R * m)) << "path " << static_cast<int>(path);
        }
        PermuKernel::UsePath(was);
    }
    // The Gram matrix from the entries against the plain one of the
    // projected columns, inverted alike.
    std::vector<const double*> pcols;
    for (const Vec& v : proj) pcols.push_back(v.data());
    Vec A(E * E), B(E * E);
    const double rank = PermuKernel::InvertGramSparse(pcols.data(), sp.data(), E, n, A.data(), 1e-8);
    for (long a = 0; a < E; ++a)
        for (long b = 0; b < E; ++b) {
            double s = 0.0;
            for (long i = 0; i < n; ++i) s += proj[a][i] * proj[b][i];
            B[a * E + b] = s;
        }
    EXPECT_EQ(rank, MatFunc::SVDInversion_(B.data(), E, 1e-8));
    for (long q = 0; q < E * E; ++q) EXPECT_NEAR(A[q], B[q], 1e-10 * (1.0 + std::fabs(B[q])));
}

// The Gram matrix of sparse columns from their entries and their cross
// products with the background, against x_a'(I - H)x_b of the columns
// projected plainly here: records of a line in every environment side by
// side (each column spread over the whole range), two columns of one
// environment (a locus's additive and dominance codes), one column in the
// background's span, and backgrounds of full rank, of deficient rank (the
// mean and every environment) and none.
TEST(PermuKernel, SparseGramIsTheProjectedColumnsGram) {
    const long E = 8, lines = 12, n = E * lines;
    auto env_of = [&](long i) { return i % E; };  // line-major records
    const Vec cof = wave(n, 0.53, 0.1);
    auto code = [&](long i) { return (i / E) % 3 == 0 ? -1.0 : ((i / E) % 5 == 0 ? 0.25 : 1.0); };
    struct Case {
        const char* name;
        bool all_envs;  // the mean and every environment (rank E)
        bool cofactor;  // a covariate and its value in each environment
    };
    for (const Case& c : {Case{"full rank", false, true}, Case{"deficient", true, true}, Case{"none", false, false}}) {
        Vec G;
        if (c.cofactor || c.all_envs) G.assign(n, 1.0);
        for (long e = c.all_envs ? 0 : 1; e < E && (c.cofactor || c.all_envs); ++e)
            for (long i = 0; i < n; ++i) G.push_back(env_of(i) == e ? 1.0 : 0.0);
        if (c.cofactor) {
            G.insert(G.end(), cof.begin(), cof.end());
            for (long e = 0; e < E; ++e)
                for (long i = 0; i < n; ++i) G.push_back(env_of(i) == e ? cof[i] : 0.0);
        }
        const long k = static_cast<long>(G.size()) / n;
        Vec inv(static_cast<size_t>(k * k));
        PermuKernel::Background bg;
        if (k > 0) {
            std::vector<const double*> gcols;
            for (long j = 0; j < k; ++j) gcols.push_back(G.data() + j * n);
            PermuKernel::InvertGram(gcols.data(), k, n, inv.data(), 1e-10);
            bg.Set(G.data(), k, n, inv.data());
        }
        // A locus in each environment, environment 3's dominance code, and
        // (with the cofactor) its column in environment 5 again.
        Mat X(E, Vec(n, 0.0));
        for (long i = 0; i < n; ++i) X[env_of(i)][i] = code(i);
        X.push_back(Vec(n, 0.0));
        for (long i = 0; i < n; ++i)
            if (env_of(i) == 3) X.back()[i] = (i / E) % 4 == 1 ? 1.0 : -0.5;
        if (c.cofactor) X.push_back(Vec(G.begin() + (k - E + 5) * n, G.begin() + (k - E + 6) * n));
        const long q = static_cast<long>(X.size());
        std::vector<PermuKernel::SparseColumn> sx(static_cast<size_t>(q));
        std::vector<const PermuKernel::SparseColumn*> sp;
        std::vector<long> where;
        Mat proj;
        for (long a = 0; a < q; ++a) {
            ASSERT_TRUE(PermuKernel::SparseOf(X[a].data(), n, sx[a])) << c.name << " column " << a;
            sp.push_back(&sx[a]);
            where.push_back(q - 1 - a);  // reversed, to check the placing
            proj.push_back(k > 0 ? plain_projection(G, inv, k, n, X[a].data()) : X[a]);
        }
        Vec A(static_cast<size_t>(q * q), 9.0);
        bg.GramSparse(sp.data(), q, n, where.data(), q, A.data());
        double scale = 0.0;
        for (long a = 0; a < q; ++a) {
            double s = 0.0;
            for (long i = 0; i < n; ++i) s += X[a][i] * X[a][i];
            scale = std::max(scale, s);
        }
        for (long a = 0; a < q; ++a)
            for (long b = 0; b < q; ++b) {
                double s = 0.0;
                for (long i = 0; i < n; ++i) s += X[a][i] * proj[b][i];
                EXPECT_NEAR(A[where[a] * q + where[b]], s, 1e-10 * scale) << c.name << " entry " << a << ", " << b;
            }
        // Bit for bit the plain sums of x_a'x_b - (G'x_a)'(G'G)^-(G'x_b),
        // each ascending from +0 over every position or column: the sums
        // over entries leave out zero products only.
        if (k > 0) {
            Mat d(static_cast<size_t>(q), Vec(static_cast<size_t>(k))), beta = d;
            for (long a = 0; a < q; ++a) {
                for (long l = 0; l < k; ++l) {
                    double s = 0.0;
                    for (long i = 0; i < n; ++i) s += G[l * n + i] * X[a][i];
                    d[a][l] = s;
                }
                for (long j = 0; j < k; ++j) {
                    double s = 0.0;
                    for (long l = 0; l < k; ++l) s += inv[j * k + l] * d[a][l];
                    beta[a][j] = s;
                }
            }
            for (long a = 0; a < q; ++a)
                for (long b = a; b < q; ++b) {
                    double xx = 0.0, s = 0.0;
                    for (long i = 0; i < n; ++i) xx += X[a][i] * X[b][i];
                    for (long l = 0; l < k; ++l) s += d[a][l] * beta[b][l];
                    const double want = xx - s;
                    EXPECT_TRUE(same_bits(&A[where[a] * q + where[b]], &want, 1)) << c.name << " entry " << a << ", " << b;
                }
        }
        // The column in the span adds no rank: E + 1 with the cofactor.
        const double rank = MatFunc::SVDInversion_(A.data(), q, 1e-8);
        EXPECT_EQ(rank, static_cast<double>(E + 1)) << c.name;
    }
}

// A background of environments and a covariate within each (every column
// kept by its entries) splits the records into parts, one an environment:
// the Gram matrix of columns in different environments is block diagonal,
// and inverting it by blocks gives the generalised inverse and rank of the
// whole matrix, the whole's cut kept: env 3's two columns are nearly
// collinear, a singular value its own block would keep, but below 1e-8 of
// the largest one (env 0's column, 1e3 times the others). Besides: a column
// over environments 6 and 7 (one block of three), a column of zeros and one
// in the background's span. Against the plain projected columns' Gram
// inverted whole. A dense background column leaves one part: the whole
// inversion, bit for bit.
TEST(PermuKernel, SparseGramByEnvironmentBlocksIsTheWholeInverse) {
    const long E = 10, lines = 12, n = E * lines;
    auto env_of = [&](long i) { return i % E; };  // line-major records
    const Vec cof = wave(n, 0.53, 0.1);
    auto code = [&](long i) { return (i / E) % 3 == 0 ? -1.0 : ((i / E) % 5 == 0 ? 0.25 : 1.0); };
    Vec G;
    for (long e = 0; e < E; ++e)
        for (long i = 0; i < n; ++i) G.push_back(env_of(i) == e ? 1.0 : 0.0);
    for (long e = 0; e < E; ++e)
        for (long i = 0; i < n; ++i) G.push_back(env_of(i) == e ? cof[i] : 0.0);
    const long k = 2 * E;
    Vec inv(static_cast<size_t>(k * k));
    std::vector<const double*> gcols;
    for (long j = 0; j < k; ++j) gcols.push_back(G.data() + j * n);
    PermuKernel::InvertGram(gcols.data(), k, n, inv.data(), 1e-10);
    PermuKernel::Background bg;
    bg.Set(G.data(), k, n, inv.data());
    ASSERT_NE(bg.Parts(), nullptr);
    for (long i = 0; i < n; ++i) EXPECT_EQ(bg.Parts()[i], env_of(i)) << "position " << i;

    Mat X(E, Vec(n, 0.0));
    for (long i = 0; i < n; ++i) X[env_of(i)][i] = code(i) * (env_of(i) == 0 ? 1e3 : 1.0);
    X.push_back(X[3]);
    for (long i = 0; i < n; ++i)
        if (env_of(i) == 3) X.back()[i] += 0.05 * ((i / E) % 4 == 1 ? 1.0 : -0.5);
    X.push_back(Vec(n, 0.0));
    for (long i = 0; i < n; ++i)
        if ((env_of(i) == 6 || env_of(i) == 7) && (i / E) % 2 == 0) X.back()[i] = (i / E) % 4 ? 0.5 : -1.0;
    X.push_back(Vec(n, 0.0));
    X.push_back(Vec(G.begin() + (E + 8) * n, G.begin() + (E + 9) * n));
    const long q = static_cast<long>(X.size());
    std::vector<PermuKernel::SparseColumn> sx(static_cast<size_t>(q));
    std::vector<const PermuKernel::SparseColumn*> sp;
    std::vector<long> where;
    Mat proj;
    std::vector<const double*> pcols;
    for (long a = 0; a < q; ++a) {
        PermuKernel::SparseOf(X[a].data(), n, sx[a]);
        ASSERT_TRUE(sx[a].sparse) << a;
        sp.push_back(&sx[a]);
        where.push_back(a);
        proj.push_back(plain_projection(G, inv, k, n, X[a].data()));
    }
    for (const Vec& v : proj) pcols.push_back(v.data());
    Vec A(static_cast<size_t>(q * q)), B(static_cast<size_t>(q * q));
    bg.GramSparse(sp.data(), q, n, where.data(), q, A.data());
    const double rank = PermuKernel::InvertSparseGram(sp.data(), q, bg, A.data(), 1e-8);
    for (long a = 0; a < q; ++a)
        for (long b = 0; b < q; ++b) {
            double s = 0.0;
            for (long i = 0; i < n; ++i) s += proj[a][i] * proj[b][i];
            B[a * q + b] = s;
        }
    const double whole = MatFunc::SVDInversion_(B.data(), q, 1e-8);
    // E environments, env 3's second column cut, the zero column and the
    // one in the span add nothing, the column over 6 and 7 adds one.
    EXPECT_EQ(whole, static_cast<double>(E + 1));
    EXPECT_EQ(rank, whole);
    double big = 0.0;
    for (double v : B) big = std::max(big, std::fabs(v));
    for (long a = 0; a < q; ++a)
        for (long b = 0; b < q; ++b) EXPECT_NEAR(A[a * q + b], B[a * q + b], 1e-9 * big) << a << ", " << b;
    // Between blocks (env 2 and env 3's columns; env 5 and the column over
    // 6 and 7) the inverse holds zeros.
    EXPECT_EQ(A[2 * q + 3], 0.0);
    EXPECT_EQ(A[2 * q + E], 0.0);
    EXPECT_EQ(A[5 * q + E + 1], 0.0);
    EXPECT_NE(A[6 * q + E + 1], 0.0);
    // The engine's own inversion of the Gram matrix takes the same path.
    Vec C(static_cast<size_t>(q * q));
    EXPECT_EQ(PermuKernel::InvertGramSparse(pcols.data(), sp.data(), q, n, C.data(), 1e-8, &bg), rank);
    EXPECT_TRUE(same_bits(A.data(), C.data(), q * q));

    // With the mean among the columns (dense) there is one part: the
    // inversion of the whole matrix, bit for bit.
    Vec G2(n, 1.0);
    G2.insert(G2.end(), G.begin() + n, G.end());
    std::vector<const double*> g2;
    for (long j = 0; j < k; ++j) g2.push_back(G2.data() + j * n);
    PermuKernel::InvertGram(g2.data(), k, n, inv.data(), 1e-10);
    PermuKernel::Background dense;
    dense.Set(G2.data(), k, n, inv.data());
    EXPECT_EQ(dense.Parts(), nullptr);
    dense.GramSparse(sp.data(), q, n, where.data(), q, A.data());
    B = A;
    EXPECT_EQ(PermuKernel::InvertSparseGram(sp.data(), q, dense, A.data(), 1e-8),
              MatFunc::SVDInversion_(B.data(), q, 1e-8));
    EXPECT_TRUE(same_bits(A.data(), B.data(), q * q));
}

// A background of environments and a covariate in each is inverted by
// environment blocks: the rank and generalised inverse of the whole matrix.
// The engine's F of a locus in every environment then runs wholly by
// blocks; the same background with the mean in place of environment 0's
// indicator (the same span, the blocks bordered by a dense column) gives
// the same F for every order, and so do the mean beside every environment
// (in their span: still by blocks) and a set whose columns are not kept by
// their entries.
TEST(Hend3_Permu, EnvironmentBlocksGiveTheFOfTheWholeModel) {
    const long E = 12, lines = 15, n = E * lines, P = 23;
    auto env_of = [&](long i) { return i / lines; };
    const Vec cof = wave(n, 0.61, 0.4);
    Mat bg;
    for (long e = 0; e < E; ++e) {
        bg.push_back(Vec(n, 0.0));
        for (long i = 0; i < n; ++i) bg.back()[i] = env_of(i) == e ? 1.0 : 0.0;
    }
    for (long e = 0; e < E; ++e) {
        bg.push_back(Vec(n, 0.0));
        for (long i = 0; i < n; ++i) bg.back()[i] = env_of(i) == e ? cof[i] : 0.0;
    }
    const long k = 2 * E;
    std::vector<const double*> gc;
    for (const Vec& c : bg) gc.push_back(c.data());
    Vec A(static_cast<size_t>(k * k)), B;
    PermuKernel::Gram(gc.data(), k, n, nullptr, A.data(), nullptr);
    B = A;
    const double whole = MatFunc::SVDInversion_(B.data(), k, 1e-8);
    EXPECT_EQ(PermuKernel::InvertColumnsGram(gc.data(), k, n, A.data(), 1e-8), whole);
    EXPECT_EQ(whole, static_cast<double>(k));
    for (long q = 0; q < k * k; ++q) EXPECT_NEAR(A[q], B[q], 1e-12 * (1.0 + std::fabs(B[q]))) << q;

    Vec y = wave(n, 0.05, 0.3);
    for (long i = 0; i < n; ++i) y[i] += env_of(i) * 0.4 + ((i % lines) % 3 ? 0.6 : -0.6) * (env_of(i) % 2);
    const Orders orders = make_orders(n, P);
    Mat mean_bg = bg, all_bg = bg;
    mean_bg[0].assign(n, 1.0);
    all_bg.insert(all_bg.begin(), Vec(n, 1.0));
    Hend3_Permu blocks(P), plain(P), all(P);
    for (Hend3_Permu* h : {&blocks, &plain, &all}) {
        h->PushBackY(y);
        h->Init();
        h->PushBackX(h == &blocks ? bg : h == &plain ? mean_bg : all_bg);
        h->PrepareF_Test(orders);
    }
    Mat S(E, Vec(n, 0.0));
    for (long i = 0; i < n; ++i) S[env_of(i)][i] = (i % lines) % 3 ? 1.0 : -1.0;
    Mat dense = S;  // the first column over two environments: not sparse
    for (long i = 0; i < n; ++i) dense[0][i] += S[1][i] + S[2][i];
    Vec Fb, Fp, Fd, Fa;
    blocks.F_Test(S, Fb, true);
    plain.F_Test(S, Fp, true);
    blocks.F_Test(dense, Fd, true);
    all.F_Test(S, Fa, true);
    ASSERT_EQ(Fb.size(), static_cast<size_t>(P + 1));
    EXPECT_GT(Fb[0], 3.0);  // the planted effect
    for (long r = 0; r <= P; ++r) {
        EXPECT_NEAR(Fb[r], Fp[r], 1e-9 * Fp[r]) << "order " << r;
        EXPECT_NEAR(Fd[r], Fp[r], 1e-9 * Fp[r]) << "order " << r;
        EXPECT_NEAR(Fa[r], Fp[r], 1e-9 * Fp[r]) << "order " << r;
    }
    double da1 = 0.0, da2 = 0.0;
    all.DF(da1, da2);
    EXPECT_EQ(da2, static_cast<double>(n - k - E));  // the mean adds no rank
    double df1 = 0.0, df2 = 0.0;
    blocks.DF(df1, df2);
    EXPECT_EQ(df1, static_cast<double>(E));
    EXPECT_EQ(df2, static_cast<double>(n - k - E));
}

// A background of blocks bordered by a few dense columns: the mean with
// every environment (rank deficient: the mean is their sum), the mean in
// place of one environment, and a covariate with the mean. Its generalised
// inverse G has the rank of the whole matrix, A G A = A, and the projection
// X G X' v of the Moore-Penrose inverse, for vectors v.
TEST(PermuKernel, BorderedBlocksGiveTheProjectionOfTheWholeInverse) {
    const long E = 10, lines = 14, n = E * lines;
    auto env_of = [&](long i) { return i % E; };
    const Vec cof = wave(n, 0.47, 0.2), cov = wave(n, 0.13, 1.1);
    struct Case {
        const char* name;
        bool mean, all_envs, covariate;
    };
    for (const Case& c : {Case{"mean and every environment", true, true, false},
                          Case{"mean for environment 0", true, false, false},
                          Case{"covariate and mean", true, false, true}}) {
        Mat X;
        if (c.mean) X.push_back(Vec(n, 1.0));
        if (c.covariate) X.push_back(cov);
        for (long e = c.all_envs ? 0 : 1; e < E; ++e) {
            X.push_back(Vec(n, 0.0));
            for (long i = 0; i < n; ++i) X.back()[i] = env_of(i) == e ? 1.0 : 0.0;
        }
        for (long e = 0; e < E; ++e) {
            X.push_back(Vec(n, 0.0));
            for (long i = 0; i < n; ++i) X.back()[i] = env_of(i) == e ? cof[i] : 0.0;
        }
        const long k = static_cast<long>(X.size());
        std::vector<const double*> xc;
        for (const Vec& v : X) xc.push_back(v.data());
        Vec A(static_cast<size_t>(k * k)), G, M;
        PermuKernel::Gram(xc.data(), k, n, nullptr, A.data(), nullptr);
        G = A;
        M = A;
        const double rank = PermuKernel::InvertColumnsGram(xc.data(), k, n, G.data(), 1e-8);
        const double whole = MatFunc::SVDInversion_(M.data(), k, 1e-8);
        EXPECT_EQ(rank, whole) << c.name;
        EXPECT_EQ(whole, static_cast<double>(2 * E + (c.covariate ? 1 : 0))) << c.name;
        // The mean in the environments' span leaves the parts of the
        // environments; a mean or covariate that is not splits nothing.
        {
            Vec flat;
            for (const Vec& col : X) flat.insert(flat.end(), col.begin(), col.end());
            PermuKernel::Background bg;
            bg.Set(flat.data(), k, n, G.data());
            if (c.all_envs) {
                ASSERT_NE(bg.Parts(), nullptr) << c.name;
                for (long i = 0; i < n; ++i) EXPECT_EQ(bg.Parts()[i], env_of(i)) << c.name << " position " << i;
            } else {
                EXPECT_EQ(bg.Parts(), nullptr) << c.name;
            }
        }
        // A G A = A.
        Vec AG(static_cast<size_t>(k * k), 0.0);
        for (long a = 0; a < k; ++a)
            for (long b = 0; b < k; ++b)
                for (long l = 0; l < k; ++l) AG[a * k + b] += A[a * k + l] * G[l * k + b];
        for (long a = 0; a < k; ++a)
            for (long b = 0; b < k; ++b) {
                double s = 0.0;
                for (long l = 0; l < k; ++l) s += AG[a * k + l] * A[l * k + b];
                EXPECT_NEAR(s, A[a * k + b], 1e-9 * n) << c.name << " " << a << ", " << b;
            }
        for (long r = 0; r < 3; ++r) {
            const Vec v = wave(n, 0.29 + 0.17 * r, 0.5 * r);
            Vec flat;
            for (const Vec& col : X) flat.insert(flat.end(), col.begin(), col.end());
            const Vec by_g = plain_projection(flat, G, k, n, v.data());
            const Vec by_m = plain_projection(flat, M, k, n, v.data());
            for (long i = 0; i < n; ++i) EXPECT_NEAR(by_g[i], by_m[i], 1e-9) << c.name << " position " << i;
        }
    }
}

// The engine's tests of sets with such columns: a set and another basis of
// the same columns (the first replaced by the sum of half of them, a dense
// column) give the same F for every order; a single test, a set tested among
// others and a scan agree bit for bit.
TEST(Hend3_Permu, SparseSetsGiveTheFOfTheirColumns) {
    const long E = 12, lines = 15, n = E * lines, P = 17;
    const Orders orders = make_orders(n, P);
    Vec y = wave(n, 0.05, 0.3);
    for (long i = 0; i < n; ++i) y[i] += (i / lines) * 0.4 + (i % 3 ? 0.8 : -0.8) * (i < n / 2);
    Hend3_Permu h(P);
    h.PushBackY(y);
    h.Init();
    Mat bg = {Vec(n, 1.0)};
    for (long e = 1; e < E; ++e) {
        bg.push_back(Vec(n, 0.0));
        for (long i = e * lines; i < (e + 1) * lines; ++i) bg.back()[i] = 1.0;
    }
    h.PushBackX(bg);
    h.PrepareF_Test(orders);
    Mat S(E, Vec(n, 0.0));
    for (long e = 0; e < E; ++e)
        for (long i = e * lines; i < (e + 1) * lines; ++i) S[e][i] = i % 3 ? 1.0 : -1.0;
    Mat other = S;
    for (long e = 1; e < E / 2; ++e)
        for (long i = 0; i < n; ++i) other[0][i] += S[e][i];
    const std::vector<Mat> sets = {S, other};
    Mat F(2);
    h.F_TestSets(2, sets, F);
    ASSERT_EQ(F[0].size(), static_cast<size_t>(P + 1));
    EXPECT_GT(F[0][0], 3.0);  // the planted effect
    for (long r = 0; r <= P; ++r) EXPECT_NEAR(F[1][r], F[0][r], 1e-9 * F[0][r]) << "order " << r;
    Vec single;
    h.F_Test(S, single, true);
    EXPECT_EQ(single, F[0]);
    std::vector<double> seen, max_F(P, 0.0);
    std::exception_ptr error;
    h.ScanSets(2, 2, [&](long k, Mat& set) { set = sets[k]; }, [&](long, double f) { seen.push_back(f); },
               max_F.data(), true, error);
    ASSERT_FALSE(error);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], F[0][0]);
    EXPECT_EQ(seen[1], F[1][0]);
    for (long r = 1; r <= P; ++r) EXPECT_EQ(max_F[r - 1], std::max(F[0][r], F[1][r]));
}

// Sets of such columns gathered by their entries (a pair grid or the pair
// tests of many environments) give the F of F_TestSets bit for bit, whatever
// their grouping; the observed F is the partial F of the columns, summed
// plainly here; a set with a dense column is refused and left to F_TestSets.
TEST(Hend3_Permu, GatheredSparseSetsGiveTheBitsOfTheSets) {
    // Orders for passes of whole and part groups of blocks.
    const long E = 10, lines = 16, n = E * lines, P = 70, R = P + 1;
    const Orders orders = make_orders(n, P);
    Vec y = wave(n, 0.07, 0.2);
    for (long i = 0; i < n; ++i) y[i] += (i / lines) * 0.3 + (i % 4 ? 0.6 : -0.9) * (i % lines < 9);
    Hend3_Permu h(P);
    h.PushBackY(y);
    h.Init();
    Mat G = {Vec(n, 1.0)};
    for (long e = 1; e < E; ++e) {
        G.push_back(Vec(n, 0.0));
        for (long i = e * lines; i < (e + 1) * lines; ++i) G.back()[i] = 1.0;
    }
    h.PushBackX(G);
    h.PrepareF_Test(orders);
    // Three loci's codes in each environment (one with a missing line's 0.4).
    std::vector<Mat> sets(3, Mat(E, Vec(n, 0.0)));
    for (long s = 0; s < 3; ++s)
        for (long e = 0; e < E; ++e)
            for (long i = e * lines; i < (e + 1) * lines; ++i)
                sets[s][e][i] = (i * (s + 3)) % 7 < 3 ? 1.0 : (s == 2 && i % 11 == 0 ? 0.4 : -1.0);
    Mat want(3);
    h.F_TestSets(3, sets, want);
    double df1 = 0.0, df2 = 0.0;
    h.DF(df1, df2);
    for (long split : {1L, 2L, 3L}) {
        Hend3_Permu::SparseSets gathered;
        Mat F(3);
        long done = 0;
        for (long s = 0; s < 3; ++s) {
            ASSERT_TRUE(h.AddSparseSet(gathered, sets[s]));
            if (gathered.count == split || s == 2) {
                Mat part(static_cast<size_t>(gathered.count));
                const long c = gathered.count;
                h.F_TestSparseSets(gathered, part);
                EXPECT_EQ(gathered.count, 0);
                for (long k = 0; k < c; ++k) F[done + k] = part[k];
                done += c;
            }
        }
        for (long s = 0; s < 3; ++s) {
            ASSERT_EQ(F[s].size(), static_cast<size_t>(R));
            EXPECT_TRUE(same_bits(F[s].data(), want[s].data(), R)) << "set " << s << ", " << split << " a pass";
        }
        double d1 = 0.0, d2 = 0.0;
        h.DF(d1, d2);
        EXPECT_EQ(d1, df1);
        EXPECT_EQ(d2, df2);
    }
    // The observed F of set 0 from the two least-squares fits, summed plainly.
    auto rss = [&](const Mat& cols) {
        const long q = static_cast<long>(cols.size());
        Vec A(q * q), b(q);
        for (long a = 0; a < q; ++a) {
            for (long c = 0; c < q; ++c) {
                double s = 0.0;
                for (long i = 0; i < n; ++i) s += cols[a][i] * cols[c][i];
                A[a * q + c] = s;
            }
            double s = 0.0;
            for (long i = 0; i < n; ++i) s += cols[a][i] * y[i];
            b[a] = s;
        }
        const double rank = MatFunc::SVDInversion_(A.data(), q, 1e-10);
        double fit = 0.0;
        for (long a = 0; a < q; ++a)
            for (long c = 0; c < q; ++c) fit += b[a] * A[a * q + c] * b[c];
        double yy = 0.0;
        for (double v : y) yy += v * v;
        return std::make_pair(yy - fit, rank);
    };
    Mat full = G;
    full.insert(full.end(), sets[0].begin(), sets[0].end());
    const auto reduced = rss(G), whole = rss(full);
    const double d1 = whole.second - reduced.second, d2 = n - whole.second;
    EXPECT_EQ(d1, E);
    const double F0 = ((reduced.first - whole.first) / d1) / (whole.first / d2);
    EXPECT_NEAR(want[0][0], F0, 1e-9 * F0);
    // A dense column: refused, the gathered sets unchanged.
    Hend3_Permu::SparseSets gathered;
    ASSERT_TRUE(h.AddSparseSet(gathered, sets[0]));
    Mat mixed = sets[1];
    mixed[0] = wave(n, 0.3, 0.1);
    EXPECT_FALSE(h.AddSparseSet(gathered, mixed));
    EXPECT_EQ(gathered.count, 1);
    Mat F(1);
    h.F_TestSparseSets(gathered, F);
    EXPECT_TRUE(same_bits(F[0].data(), want[0].data(), R));
}

namespace {

// An engine of observations y and background G prepared with P orders.
std::unique_ptr<Hend3_Permu> prepared_engine(const Vec& y, const Mat& G, long P) {
    const long n = static_cast<long>(y.size());
    auto h = std::make_unique<Hend3_Permu>(P);
    h->PushBackY(y);
    h->Init();
    h->PushBackX(G);
    h->PrepareF_Test(make_orders(n, P));
    return h;
}

}  // namespace

// Engines of one background read one copy of the projected residuals: made
// on one, held by the others, the F of sparse sets are those of F_TestSets
// bit for bit; the last item done lets the copy go; no room makes none; a
// copy of other orders is refused.
TEST(Hend3_Permu, HeldProjectionsGiveTheBitsOfTheSets) {
    const long E = 10, lines = 16, n = E * lines, P = 40, R = P + 1;
    const Orders orders = make_orders(n, P);
    Vec y = wave(n, 0.05, 0.4);
    for (long i = 0; i < n; ++i) y[i] += (i / lines) * 0.2 + (i % 3 ? 0.5 : -0.7) * (i % lines < 7);
    Mat G = {Vec(n, 1.0)};
    for (long e = 1; e < E; ++e) {
        G.push_back(Vec(n, 0.0));
        for (long i = e * lines; i < (e + 1) * lines; ++i) G.back()[i] = 1.0;
    }
    auto engine = [&](long perms) { return prepared_engine(y, G, perms); };
    std::vector<Mat> set(1, Mat(E, Vec(n, 0.0)));
    for (long e = 0; e < E; ++e)
        for (long i = e * lines; i < (e + 1) * lines; ++i) set[0][e][i] = (i * 5) % 7 < 3 ? 1.0 : -1.0;
    Mat want(1);
    engine(P)->F_TestSets(1, set, want);
    auto sparse_F = [&](Hend3_Permu& h) {
        Hend3_Permu::SparseSets s;
        EXPECT_TRUE(h.AddSparseSet(s, set[0]));
        Mat F(1);
        h.F_TestSparseSets(s, F);
        return F[0];
    };
    const PairProjections::Key key = {&G};
    PairProjections shared;
    shared.Expect(key);
    shared.Expect(key);
    auto a = engine(P), b = engine(P);
    auto pa = shared.Get(key, *a), pb = shared.Get(key, *b);
    ASSERT_TRUE(pa);
    EXPECT_EQ(pa, pb);
    b->HoldProjected(pb);
    const Vec F = sparse_F(*b);
    ASSERT_EQ(F.size(), static_cast<size_t>(R));
    EXPECT_TRUE(same_bits(F.data(), want[0].data(), R));
    EXPECT_THROW(engine(P + 1)->HoldProjected(pa), const char*);
    std::weak_ptr<const PermuKernel::ProjectedOrders> copy = pa;
    pa.reset();
    pb.reset();
    b.reset();
    shared.Done(key);
    EXPECT_FALSE(copy.expired());
    shared.Done(key);
    EXPECT_TRUE(copy.expired());
    // No room: none made until there is; a key not expected takes none.
    ASSERT_TRUE(Hend3_Permu::ReserveProjected(Hend3_Permu::PROJECTED_BYTES));
    PairProjections later;
    later.Expect(key);
    EXPECT_FALSE(later.Get(key, *a));
    Hend3_Permu::ReleaseProjected(Hend3_Permu::PROJECTED_BYTES);
    EXPECT_TRUE(later.Get(key, *a));
    EXPECT_FALSE(later.Get({nullptr}, *a));
}

// A copy over the engines' shared bound is let in alone, while no other is
// held, and holds back every other until it is let go.
TEST(PermuKernel, OneCopyOverTheBoundIsLetInAlone) {
    const long bound = Hend3_Permu::PROJECTED_BYTES, big = 2 * bound;
    EXPECT_FALSE(Hend3_Permu::ReserveProjected(big));
    ASSERT_TRUE(Hend3_Permu::ReserveProjected(big, true));
    EXPECT_FALSE(Hend3_Permu::ReserveProjected(1, true));
    EXPECT_FALSE(Hend3_Permu::ReserveProjected(1));
    Hend3_Permu::ReleaseProjected(big);
    ASSERT_TRUE(Hend3_Permu::ReserveProjected(1));
    EXPECT_FALSE(Hend3_Permu::ReserveProjected(big, true));
    EXPECT_TRUE(Hend3_Permu::ReserveProjected(bound - 1, true));  // within the bound as before
    Hend3_Permu::ReleaseProjected(bound);
}

// Large copies one at a time: the first item of a second key waits until
// the items of the first are done and its copy is gone, then gets its own.
TEST(PermuKernel, LargeProjectionsAreHeldOneAtATime) {
    const long n = 60, P = 20;
    const Vec y = wave(n, 0.07, 0.3);
    const Mat G1 = {Vec(n, 1.0)}, G2 = {wave(n, 0.3, 0.2)};
    auto a = prepared_engine(y, G1, P), b = prepared_engine(y, G2, P);
    const PairProjections::Key k1 = {&G1}, k2 = {&G2};
    PairProjections shared(0);  // every copy counts as large
    shared.Expect(k1);
    shared.Expect(k2);
    std::weak_ptr<const PermuKernel::ProjectedOrders> first = shared.Get(k1, *a);
    ASSERT_FALSE(first.expired());
    std::atomic<bool> got{false}, first_gone_then{false};
    std::thread later([&] {
        auto p = shared.Get(k2, *b);
        first_gone_then = first.expired();
        got = p != nullptr;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(got.load());  // still waiting
    shared.Done(k1);
    later.join();
    EXPECT_TRUE(got.load());
    EXPECT_TRUE(first_gone_then.load());
    shared.Done(k2);
    // A failed item: the items after it are skipped, never done; one
    // waiting is let go without a copy, and none is made after.
    PairProjections failing(0);
    failing.Expect(k1);
    failing.Expect(k1);
    failing.Expect(k2);
    auto held = failing.Get(k1, *a);
    ASSERT_TRUE(held);
    std::atomic<bool> returned{false};
    std::thread waiting([&] {
        EXPECT_FALSE(failing.Get(k2, *b));
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(returned.load());
    failing.Done(k1);  // one of the two items of k1; the other was skipped
    failing.Abandon();
    waiting.join();
    EXPECT_TRUE(returned.load());
    failing.Done(k1);
    // Small copies are not held back.
    PairProjections small;
    small.Expect(k1);
    small.Expect(k2);
    auto p1 = small.Get(k1, *a), p2 = small.Get(k2, *b);
    EXPECT_TRUE(p1 && p2);
}
