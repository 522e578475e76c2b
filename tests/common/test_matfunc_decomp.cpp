#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/MatFunc.h"
#include "svd_reference.h"
#include "test_util.h"

using MatFunc::Matrix;
using MatFunc::Vec;

namespace {

// Dense helpers for the checks, written the plain way (rows as rows).
Matrix mul(const Matrix& A, const Matrix& B) {
    Matrix C(A.size(), Vec(B[0].size(), 0.0));
    for (size_t i = 0; i < A.size(); ++i)
        for (size_t k = 0; k < B.size(); ++k)
            for (size_t j = 0; j < B[0].size(); ++j) C[i][j] += A[i][k] * B[k][j];
    return C;
}
Matrix transpose(const Matrix& A) {
    Matrix T(A[0].size(), Vec(A.size()));
    for (size_t i = 0; i < A.size(); ++i)
        for (size_t j = 0; j < A[0].size(); ++j) T[j][i] = A[i][j];
    return T;
}
double max_abs_diff(const Matrix& A, const Matrix& B) {
    double m = 0.0;
    for (size_t i = 0; i < A.size(); ++i)
        for (size_t j = 0; j < A[i].size(); ++j) m = std::max(m, std::fabs(A[i][j] - B[i][j]));
    return m;
}
// Householder reflection I - 2 u u'/u'u: an exactly defined orthogonal matrix.
Matrix reflection(const Vec& u) {
    const size_t n = u.size();
    double uu = 0.0;
    for (double x : u) uu += x * x;
    Matrix H(n, Vec(n));
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) H[i][j] = (i == j ? 1.0 : 0.0) - 2.0 * u[i] * u[j] / uu;
    return H;
}
Matrix random_orthogonal(size_t n, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> U(-1.0, 1.0);
    Matrix Q(n, Vec(n, 0.0));
    for (size_t i = 0; i < n; ++i) Q[i][i] = 1.0;
    for (int r = 0; r < 3; ++r) {
        Vec u(n);
        for (double& x : u) x = U(rng);
        Q = mul(Q, reflection(u));
    }
    return Q;
}
// Q1 diag(s) Q2' with known singular values s, and its known generalised
// inverse Q2 diag(1/s for s > eps, else 0) Q1'.
struct Known {
    Matrix A, pinv;
};
Known with_singular_values(const Vec& s, std::mt19937_64& rng, double eps = 1e-8) {
    const size_t n = s.size();
    const Matrix Q1 = random_orthogonal(n, rng), Q2 = random_orthogonal(n, rng);
    Matrix D(n, Vec(n, 0.0)), Dp(n, Vec(n, 0.0));
    for (size_t i = 0; i < n; ++i) {
        D[i][i] = s[i];
        Dp[i][i] = s[i] > eps ? 1.0 / s[i] : 0.0;
    }
    return {mul(mul(Q1, D), transpose(Q2)), mul(mul(Q2, Dp), transpose(Q1))};
}
Vec flatten(const Matrix& A) {
    Vec f;
    for (const auto& r : A) f.insert(f.end(), r.begin(), r.end());
    return f;
}

}  // namespace

TEST(MatFuncDecomp, Pythag) {
    EXPECT_EQ(MatFunc::pythag(3, 4), 5.0);
    EXPECT_EQ(MatFunc::pythag(-4, 3), 5.0);
    EXPECT_EQ(MatFunc::pythag(0, 0), 0.0);
    EXPECT_DOUBLE_EQ(MatFunc::pythag(3e200, 4e200), 5e200);  // no overflow
    // Small lengths are lengths, in either order (the QR sweeps divide by them).
    EXPECT_DOUBLE_EQ(MatFunc::pythag(4e-160, 3e-160), 5e-160);
    EXPECT_DOUBLE_EQ(MatFunc::pythag(3e-160, 4e-160), 5e-160);
    EXPECT_DOUBLE_EQ(MatFunc::pythag(1e-17, 1e-17), std::sqrt(2.0) * 1e-17);
    EXPECT_EQ(MatFunc::pythag(0, -2e-300), 2e-300);
}

TEST(MatFuncDecomp, InversionWorkedCases) {
    struct Case {
        Matrix A;
        double eps;
        Matrix inverse;
        double rank;
    };
    const Case cases[] = {
        {{{-2}}, 1e-8, {{-0.5}}, 1},
        {{{0}}, 1e-8, {{0}}, 0},
        {{{1e-8}}, 1e-8, {{0}}, 0},  // a singular value equal to eps is discarded
        {{{1, 1}, {1, 1}}, 1e-8, {{0.25, 0.25}, {0.25, 0.25}}, 1},
        {{{2, 0}, {0, 2e-8}}, 1e-8, {{0.5, 0}, {0, 0}}, 1},  // above 1 the cut is eps times the largest
        {{{2, 0}, {0, 1e-9}}, 1e-8, {{0.5, 0}, {0, 0}}, 1},
        {{{2, 0}, {0, 1e-9}}, 1e-10, {{0.5, 0}, {0, 1e9}}, 2},
        // [[4,7],[2,6]] has determinant 10: inverse [[0.6,-0.7],[-0.2,0.4]].
        {{{4, 7}, {2, 6}}, 1e-8, {{0.6, -0.7}, {-0.2, 0.4}}, 2},
    };
    for (const Case& c : cases) {
        Matrix A = c.A;
        const double rank = MatFunc::SVDInversion(A, c.eps);
        EXPECT_EQ(rank, c.rank) << c.A[0][0];
        for (size_t i = 0; i < A.size(); ++i)
            for (size_t j = 0; j < A.size(); ++j)
                EXPECT_NEAR(A[i][j], c.inverse[i][j], 1e-14 * std::max(1.0, std::fabs(c.inverse[i][j])))
                    << c.A[0][0] << " at " << i << "," << j;
    }
}

TEST(MatFuncDecomp, PseudoInverseOfKnownRankDeficientMatrices) {
    // The convergence test of the decomposition is the absolute eps, so at
    // eps 1e-8 entries may be off by up to about 1e-8; at eps 1e-13 the same
    // matrices must match the known inverse to rounding.
    std::mt19937_64 rng(20261212);
    struct Case {
        Vec s;          // singular values of the test matrix
        double eps;     // tolerance
        double rank;    // count of s above eps
        double tol;     // allowed entry error at eps
        bool penrose;   // every discarded value exactly 0, none kept tiny
    };
    const Case cases[] = {
        {{3, 1, 0.5}, 1e-8, 3, 1e-12, true},
        {{5, 2, 0}, 1e-8, 2, 1e-8, true},
        {{4, 0, 0, 1, 0}, 1e-8, 2, 1e-8, true},
        {{2, 1, 1e-9, 0.5}, 1e-8, 3, 1e-8, false},  // 1e-9 counts as zero at eps 1e-8 ...
        {{2, 1, 1e-9, 0.5}, 1e-10, 4, 1e2, false},  // ... not at 1e-10 (entries near 1e9)
        {{9, 7, 5, 3, 1, 0, 0, 0, 0.25, 2, 0, 6}, 1e-8, 8, 1e-8, true},
    };
    for (const Case& c : cases) {
        const Known k = with_singular_values(c.s, rng, c.eps);
        Matrix Ap = k.A;
        EXPECT_EQ(MatFunc::SVDInversion(Ap, c.eps), c.rank);
        EXPECT_LT(max_abs_diff(Ap, k.pinv), c.tol);
        if (!c.penrose) continue;
        const Matrix& A = k.A;
        const Matrix AAp = mul(A, Ap), ApA = mul(Ap, A);
        EXPECT_LT(max_abs_diff(mul(AAp, A), A), 1e-8);
        EXPECT_LT(max_abs_diff(mul(ApA, Ap), Ap), 1e-8);
        EXPECT_LT(max_abs_diff(AAp, transpose(AAp)), 1e-8);
        EXPECT_LT(max_abs_diff(ApA, transpose(ApA)), 1e-8);
        Matrix tight = k.A;
        EXPECT_EQ(MatFunc::SVDInversion(tight, 1e-13), c.rank);
        EXPECT_LT(max_abs_diff(tight, k.pinv), 1e-13);
        // The same matrix in large units: the rounding left in its zero
        // directions grows with it, so the cut must too.
        for (double unit : {1e6, 1e12}) {
            Matrix As = k.A, want = k.pinv;
            for (auto& r : As)
                for (double& x : r) x *= unit;
            for (auto& r : want)
                for (double& x : r) x /= unit;
            EXPECT_EQ(MatFunc::SVDInversion(As, c.eps), c.rank) << unit;
            EXPECT_LT(max_abs_diff(As, want) * unit, c.tol) << unit;
        }
    }
}

TEST(MatFuncDecomp, InversionFormsAgreeBitForBit) {
    std::mt19937_64 rng(7);
    for (long n : {1L, 2L, 5L, 16L, 17L, 40L}) {
        Vec s(n);
        for (long i = 0; i < n; ++i) s[i] = (i % 3 == 2) ? 0.0 : 1.0 + i;
        const Matrix A0 = with_singular_values(s, rng).A;
        Matrix A = A0;
        const double r1 = MatFunc::SVDInversion(A, 1e-8);
        Vec raw = flatten(A0);
        const double r2 = MatFunc::SVDInversion_(raw.data(), n, 1e-8);
        // Block 2 of a batch of three, the other blocks left alone.
        Vec batch(3 * n * n, -7.0);
        std::copy(raw.begin(), raw.end(), batch.begin());  // garbage in block 0
        const Vec flat0 = flatten(A0);
        std::copy(flat0.begin(), flat0.end(), batch.begin() + 2 * n * n);
        const double r3 = MatFunc::SVDInversion__(batch.data(), 2, n, 1e-8);
        EXPECT_EQ(r1, r2);
        EXPECT_EQ(r1, r3);
        EXPECT_EQ(flatten(A), raw) << n;
        EXPECT_TRUE(std::equal(raw.begin(), raw.end(), batch.begin() + 2 * n * n)) << n;
        EXPECT_TRUE(std::all_of(batch.begin() + n * n, batch.begin() + 2 * n * n, [](double x) { return x == -7.0; }));
    }
}

TEST(MatFuncDecomp, InversionIsFormedFromTheDecomposition) {
    // A+[i][j] = sum over k with |w[k]| > eps max(1, |w|) of (v[i][k]*u[j][k]) / w[k], k
    // ascending, from the public decomposition: the same bits. The order 20
    // case runs after a larger inversion has filled the thread's reused work
    // space, which must not leak into it.
    std::mt19937_64 rng(5);
    const double eps = 1e-8;
    Vec big = flatten(with_singular_values(Vec(40, 2.5), rng).A);
    MatFunc::SVDInversion_(big.data(), 40, eps);
    struct Case {
        Vec s;
        double rank;
    };
    Vec s20(20);
    for (long i = 0; i < 20; ++i) s20[i] = i % 4 == 1 ? 0.0 : 0.25 + i;
    for (const Case& c : {Case{{3, 0, 1e-9, 2, 0.5, 0}, 3.0}, Case{s20, 15.0}}) {
        const long n = static_cast<long>(c.s.size());
        const Matrix A = with_singular_values(c.s, rng).A;
        Vec u = flatten(A), w(n, 0.0), v(n * n, 0.0);
        MatFunc::SVDCMP(u.data(), w.data(), v.data(), n, n, eps);
        Vec expected(n * n);
        double rank = 0;
        double top = 1.0;
        for (long k = 0; k < n; ++k) top = std::max(top, std::fabs(w[k]));
        const double cut = eps * top;
        for (long k = 0; k < n; ++k) rank += std::fabs(w[k]) > cut;
        for (long i = 0; i < n; ++i)
            for (long j = 0; j < n; ++j) {
                double sum = 0.0;
                for (long k = 0; k < n; ++k)
                    if (std::fabs(w[k]) > cut) sum += (v[i * n + k] * u[j * n + k]) / w[k];
                expected[i * n + j] = sum;
            }
        Vec got = flatten(A);
        EXPECT_EQ(MatFunc::SVDInversion_(got.data(), n, eps), rank) << n;
        EXPECT_EQ(rank, c.rank) << n;
        EXPECT_EQ(got, expected) << n;
    }
}

TEST(MatFuncDecomp, InversionIsReentrantAcrossThreads) {
    // Many blocks inverted in parallel give the same bits as one by one.
    std::mt19937_64 rng(11);
    const long n = 12, blocks = 64;
    Vec batch;
    for (long b = 0; b < blocks; ++b) {
        Vec s(n);
        for (long i = 0; i < n; ++i) s[i] = (i + b) % 4 == 0 ? 0.0 : 0.5 + i;
        const Vec f = flatten(with_singular_values(s, rng).A);
        batch.insert(batch.end(), f.begin(), f.end());
    }
    Vec serial = batch, parallel = batch;
    std::vector<double> rs(blocks), rp(blocks);
    for (long b = 0; b < blocks; ++b) rs[b] = MatFunc::SVDInversion__(serial.data(), b, n, 1e-8);
#pragma omp parallel for schedule(dynamic)
    for (long b = 0; b < blocks; ++b) rp[b] = MatFunc::SVDInversion__(parallel.data(), b, n, 1e-8);
    EXPECT_EQ(serial, parallel);
    EXPECT_EQ(rs, rp);
}

namespace {

bool same_bits(const Vec& a, const Vec& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The Gram matrix of t columns of length n spanning r dimensions (products
// of r random columns with sparse random weights), as a test set's is.
Vec gram(long t, long r, long n, std::mt19937_64& rng) {
    std::normal_distribution<double> N;
    Vec Z(static_cast<size_t>(n * r)), W(static_cast<size_t>(r * t)), X(static_cast<size_t>(n * t), 0.0);
    for (double& z : Z) z = N(rng);
    for (double& x : W) x = rng() % 3 == 0 ? N(rng) : 0.0;
    for (long i = 0; i < n; ++i)
        for (long c = 0; c < t; ++c)
            for (long k = 0; k < r; ++k) X[c * n + i] += Z[i * r + k] * W[k * t + c];
    Vec A(static_cast<size_t>(t * t));
    for (long a = 0; a < t; ++a)
        for (long c = 0; c < t; ++c) {
            double s = 0.0;
            for (long i = 0; i < n; ++i) s += X[a * n + i] * X[c * n + i];
            A[a * t + c] = s;
        }
    return A;
}

}  // namespace

TEST(MatFuncDecomp, DecompositionAndInverseKeepTheBitsOfTheColumnByColumnLoops) {
    std::mt19937_64 rng(19);
    struct Case {
        long t, r, n;
    };
    // Square: full rank, rank-deficient Gram matrices (wider than their
    // observations, as founder pair sets are), sizes around the vector
    // widths and the stack and reuse limits of the work space.
    for (const Case& c : {Case{1, 1, 5}, Case{2, 1, 5}, Case{3, 3, 9}, Case{7, 4, 30}, Case{17, 17, 40},
                          Case{64, 40, 80}, Case{130, 60, 70}, Case{200, 200, 260}}) {
        Vec A = gram(c.t, c.r, c.n, rng);
        if (c.t == 7)
            for (long j = 0; j < c.t; ++j) A[2 * c.t + j] = A[j * c.t + 2] = 0.0;  // a zero column
        Vec want = A, got = A;
        const double rank = svd_reference::inverse(want.data(), c.t, 1e-8);
        EXPECT_EQ(MatFunc::SVDInversion_(got.data(), c.t, 1e-8), rank) << c.t;
        EXPECT_LE(rank, static_cast<double>(c.r)) << c.t;
        EXPECT_TRUE(same_bits(got, want)) << c.t;
    }
    // Rectangular decompositions, taller and wider, on both forms.
    std::uniform_real_distribution<double> U(-2.0, 2.0);
    for (const Case& c : {Case{11, 6, 0}, Case{4, 9, 0}, Case{70, 33, 0}}) {
        const long m = c.t, n = c.r;
        Vec a(static_cast<size_t>(m * n));
        for (double& x : a) x = U(rng);
        a[n + 1] = 0.0;
        Vec ua = a, wa(n, 0.0), va(n * n, 0.0), ub = a, wb(n, 0.0), vb(n * n, 0.0);
        svd_reference::svdcmp(ua.data(), wa.data(), va.data(), m, n, 1e-10);
        MatFunc::SVDCMP(ub.data(), wb.data(), vb.data(), m, n, 1e-10);
        EXPECT_TRUE(same_bits(ua, ub) && same_bits(wa, wb) && same_bits(va, vb)) << m << " x " << n;
        Matrix rows(m, Vec(n)), V;
        for (long i = 0; i < m; ++i)
            for (long j = 0; j < n; ++j) rows[i][j] = a[i * n + j];
        Vec w;
        MatFunc::SVDCMP(rows, w, V, 1e-10);
        EXPECT_TRUE(same_bits(flatten(rows), ua) && same_bits(w, wa) && same_bits(flatten(V), va)) << m << " x " << n;
    }
}

TEST(MatFuncDecomp, SingularValueDecompositionOfRectangularMatrix) {
    // A 5 x 3 matrix Q1[:, :3] diag(4, 2, 0) Q2': U diag(w) V' rebuilds it, U
    // has orthonormal columns where w > 0, V is orthogonal, and the singular
    // values are {4, 2, 0} in some order.
    std::mt19937_64 rng(3);
    const Matrix Q1 = random_orthogonal(5, rng), Q2 = random_orthogonal(3, rng);
    const double s[3] = {4, 2, 0};
    Matrix A(5, Vec(3, 0.0));
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) A[i][j] += Q1[i][k] * s[k] * Q2[j][k];

    Matrix U = A, V(3, Vec(3, 0.0));
    Vec w(3, 0.0);
    MatFunc::SVDCMP(U, w, V, 1e-10);
    Vec sorted = w;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_NEAR(sorted[0], 0.0, 1e-12);
    EXPECT_NEAR(sorted[1], 2.0, 1e-12);
    EXPECT_NEAR(sorted[2], 4.0, 1e-12);
    for (double x : w) EXPECT_GE(x, 0.0);
    Matrix rebuilt(5, Vec(3, 0.0));
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) rebuilt[i][j] += U[i][k] * w[k] * V[j][k];
    EXPECT_LT(max_abs_diff(rebuilt, A), 1e-13);
    Matrix I3{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    EXPECT_LT(max_abs_diff(mul(transpose(V), V), I3), 1e-13);
    for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q) {
            if (w[p] < 1e-8 || w[q] < 1e-8) continue;
            double dot = 0.0;
            for (int i = 0; i < 5; ++i) dot += U[i][p] * U[i][q];
            EXPECT_NEAR(dot, p == q ? 1.0 : 0.0, 1e-13);
        }

    // The raw form gives the same bits.
    Vec a = flatten(A), wr(3, 0.0), vr(9, 0.0);
    MatFunc::SVDCMP(a.data(), wr.data(), vr.data(), 5, 3, 1e-10);
    EXPECT_EQ(a, flatten(U));
    EXPECT_EQ(wr, w);
    EXPECT_EQ(vr, flatten(V));

    // Undersized outputs are grown rather than written past their end.
    Matrix U2 = A, V2;
    Vec w2;
    MatFunc::SVDCMP(U2, w2, V2, 1e-10);
    EXPECT_EQ(w2, w);
    EXPECT_EQ(V2, V);
}

namespace {

// Eigenvalues of a symmetric matrix by cyclic Jacobi rotations, ascending:
// an independent route to the singular values of a positive semidefinite one.
Vec jacobi_eigenvalues(Matrix A) {
    const size_t n = A.size();
    for (int sweep = 0; sweep < 60; ++sweep) {
        double off = 0.0;
        for (size_t p = 0; p < n; ++p)
            for (size_t q = p + 1; q < n; ++q) off += A[p][q] * A[p][q];
        if (off == 0.0) break;
        for (size_t p = 0; p < n; ++p)
            for (size_t q = p + 1; q < n; ++q) {
                if (A[p][q] == 0.0) continue;
                const double theta = (A[q][q] - A[p][p]) / (2.0 * A[p][q]);
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), sn = t * c;
                for (size_t k = 0; k < n; ++k) {
                    const double kp = A[k][p], kq = A[k][q];
                    A[k][p] = c * kp - sn * kq;
                    A[k][q] = sn * kp + c * kq;
                }
                for (size_t k = 0; k < n; ++k) {
                    const double pk = A[p][k], qk = A[q][k];
                    A[p][k] = c * pk - sn * qk;
                    A[q][k] = sn * pk + c * qk;
                }
            }
    }
    Vec e(n);
    for (size_t i = 0; i < n; ++i) e[i] = A[i][i];
    std::sort(e.begin(), e.end());
    return e;
}

}  // namespace

TEST(MatFuncDecomp, RankDeficientGramMatricesOfDesigns) {
    // S W'W S of a design with b blocks (or environments) and l lines, W the
    // block indicators beside the line indicators, S their weights: the block
    // columns add up to the line columns, so the rank is b + l - 1 (a line
    // without records drops one more). The QR sweeps chase values far below
    // 2^-52 towards the zero singular value. Each shape over many count
    // patterns and weights from 1e-4 to 10: the singular values are the
    // Jacobi eigenvalues, U diag(w) V' rebuilds the matrix, V is orthogonal,
    // and the pseudo-inverse P has the rank and gives M P M = M.
    struct Shape {
        long blocks, lines, max_records;
        bool empty_line;
    };
    std::mt19937_64 rng(23);
    std::uniform_real_distribution<double> logw(-4.0, 1.0);
    int checked = 0;
    for (const Shape& sh : {Shape{3, 12, 3, false}, Shape{1, 8, 3, false}, Shape{2, 30, 2, false},
                            Shape{4, 9, 6, true}, Shape{3, 5, 4, false}}) {
        const long K = sh.blocks + sh.lines;
        for (int draw = 0; draw < 150; ++draw) {
            Matrix G(K, Vec(K, 0.0));
            for (long l = 0; l < sh.lines; ++l) {
                if (sh.empty_line && l == 0) continue;
                for (long b = 0; b < sh.blocks; ++b) {
                    // Every line has a record in block 0, so the design is connected.
                    const long r = static_cast<long>(rng() % sh.max_records) + (b == 0 ? 1 : 0);
                    const long c = sh.blocks + l;
                    G[b][b] += r;
                    G[c][c] += r;
                    G[b][c] += r;
                    G[c][b] += r;
                }
            }
            const double sb = std::sqrt(std::pow(10.0, logw(rng))), sl = std::sqrt(std::pow(10.0, logw(rng)));
            Matrix M(K, Vec(K));
            double trace = 0.0;
            for (long a = 0; a < K; ++a) {
                for (long c = 0; c < K; ++c) M[a][c] = (a < sh.blocks ? sb : sl) * G[a][c] * (c < sh.blocks ? sb : sl);
                trace += M[a][a];
            }
            const std::string at = std::to_string(sh.blocks) + " x " + std::to_string(sh.lines) + " draw " +
                                   std::to_string(draw);
            Matrix U = M, V;
            Vec w;
            MatFunc::SVDCMP(U, w, V, 1e-15 * trace);
            const Vec eig = jacobi_eigenvalues(M);
            const double top = eig.back();
            Vec sorted = w;
            std::sort(sorted.begin(), sorted.end());
            long rank = 0;
            bool close = true;
            for (long k = 0; k < K; ++k) {
                close = close && std::fabs(sorted[k] - eig[k]) <= 1e-12 * top;
                rank += sorted[k] > 1e-10 * top;
            }
            ASSERT_TRUE(close) << at;
            ASSERT_EQ(rank, K - 1 - (sh.empty_line ? 1 : 0)) << at;
            Matrix rebuilt(K, Vec(K, 0.0));
            for (long i = 0; i < K; ++i)
                for (long j = 0; j < K; ++j)
                    for (long k = 0; k < K; ++k) rebuilt[i][j] += U[i][k] * w[k] * V[j][k];
            ASSERT_LE(max_abs_diff(rebuilt, M), 1e-12 * top) << at;
            Matrix I(K, Vec(K, 0.0));
            for (long i = 0; i < K; ++i) I[i][i] = 1.0;
            ASSERT_LE(max_abs_diff(mul(transpose(V), V), I), 1e-12) << at;

            Matrix P = M;
            EXPECT_EQ(MatFunc::SVDInversion(P, 1e-8), static_cast<double>(rank)) << at;
            // Rounding grows with the condition of the kept part.
            const double cond = top / eig[static_cast<size_t>(K - rank)];
            ASSERT_LE(max_abs_diff(mul(mul(M, P), M), M), 1e-8 * cond * std::max(1.0, top)) << at;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 750);
}

TEST(MatFuncDecomp, MatricesFarBelowOneConvergeAtTheirOwnScale) {
    // Matrices of known singular values (random orthogonal factors) in small
    // units, decomposed with the absolute-looking eps 1e-8 that callers pass:
    // the zero tests of the sweeps scale with the matrix, so the values, the
    // rebuilt matrix and the inverse keep the relative accuracy eps that they
    // have in units near 1. A test against 1e-8 itself ended the sweeps early
    // on these matrices: values off by up to 1e-8 absolute (a thousandth of
    // their size at 1e-6, all of it at 1e-12).
    std::mt19937_64 rng(41);
    const double eps = 1e-8;
    for (const Vec& s : {Vec{9, 7, 5, 3, 1, 0.25}, Vec{4, 2, 0, 1, 0, 0.5, 3, 2.5}}) {
        const Known k = with_singular_values(s, rng);
        const long n = static_cast<long>(s.size());
        Vec want = s;
        std::sort(want.begin(), want.end());
        for (double unit : {1e-6, 1e-12}) {
            SCOPED_TRACE(std::to_string(n) + " x " + std::to_string(n) + " in units " + std::to_string(unit));
            Matrix U = k.A, V;
            for (auto& r : U)
                for (double& x : r) x *= unit;
            Vec w;
            MatFunc::SVDCMP(U, w, V, eps);
            Vec got = w;
            std::sort(got.begin(), got.end());
            const double top = want.back() * unit;
            for (long i = 0; i < n; ++i) EXPECT_NEAR(got[i] / top, want[i] * unit / top, eps) << i;
            double worst = 0.0;
            for (long i = 0; i < n; ++i)
                for (long j = 0; j < n; ++j) {
                    double x = 0.0;
                    for (long q = 0; q < n; ++q) x += U[i][q] * w[q] * V[j][q];
                    worst = std::max(worst, std::fabs(x - k.A[i][j] * unit) / top);
                }
            EXPECT_LT(worst, eps);
        }
        // The inverse in units of 1e-6: every nonzero value is above the cut
        // of eps (the cut is floored at eps, so at 1e-12 they all fall below it).
        Matrix Ap = k.A;
        for (auto& r : Ap)
            for (double& x : r) x *= 1e-6;
        long rank = 0;
        for (double x : s) rank += x > 0.0;
        EXPECT_EQ(MatFunc::SVDInversion(Ap, eps), rank);
        for (auto& r : Ap)
            for (double& x : r) x *= 1e-6;
        EXPECT_LT(max_abs_diff(Ap, k.pinv), 1e-7);  // entries up to 4
    }
}

TEST(MatFuncDecomp, LuDecompositionWorkedCases) {
    struct Case {
        Matrix a, lu;
        std::vector<long> indx;
        double d;
    };
    const Case cases[] = {
        {{{1, 2}, {3, 4}}, {{3, 4}, {1.0 / 3.0, 2.0 / 3.0}}, {1, 1}, -1},
        // Tie in the first column: the later row wins; the zero pivot becomes 1e-8.
        {{{1, 1}, {1, 1}}, {{1, 1}, {1, 1e-8}}, {1, 1}, -1},
        // No exchange: [[2,1],[1,3]] = [[1,0],[0.5,1]] [[2,1],[0,2.5]].
        {{{2, 1}, {1, 3}}, {{2, 1}, {0.5, 2.5}}, {0, 1}, 1},
    };
    for (const Case& c : cases) {
        Matrix a = c.a;
        std::vector<long> indx(2, -5);
        double d = 0;
        MatFunc::ludcmp(a, indx, d);
        EXPECT_EQ(indx, c.indx);
        EXPECT_EQ(d, c.d);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) EXPECT_NEAR(a[i][j], c.lu[i][j], 1e-15) << i << "," << j;
    }
    // 3 x 3 with determinant from d * prod(diagonal): det [[0,2,1],[1,1,1],[2,1,3]]
    // = 0*(3-1) - 2*(3-2) + 1*(1-2) = -3.
    // By hand: row scales (1/2, 1, 1/3); column 0 picks row 1 (scaled 1 > 2/3),
    // column 1 keeps row 1 (scaled 1 > 1/3), column 2 has only row 2 left.
    Matrix a{{0, 2, 1}, {1, 1, 1}, {2, 1, 3}};
    std::vector<long> indx;  // too short: grown rather than written past its end
    double d = 0;
    MatFunc::ludcmp(a, indx, d);
    EXPECT_EQ(a, (Matrix{{1, 1, 1}, {0, 2, 1}, {2, -0.5, 1.5}}));
    EXPECT_EQ(indx, (std::vector<long>{1, 1, 2}));
    EXPECT_EQ(d * a[0][0] * a[1][1] * a[2][2], -3.0);

    Matrix empty;
    std::vector<long> none;
    d = 0;
    MatFunc::ludcmp(empty, none, d);
    EXPECT_EQ(d, 1.0);
}

TEST(MatFuncDecomp, ErrorMessages) {
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* message;
    };
    Matrix A, V;
    Vec w;
    std::vector<long> indx(2);
    double d = 0;
    double raw[8] = {1, 0, 0, 1, 1, 0, 0, 1};
    const Case cases[] = {
        {"SVDCMP raw no rows", [&] { MatFunc::SVDCMP(raw, raw, raw, 0, 2, 1e-8); },
         "Can not SVD this matrix! nr_function::svdcmp"},
        {"SVDCMP no rows", [&] { A = {}; MatFunc::SVDCMP(A, w, V, 1e-8); }, "Can not SVD this matrix! nr_function::svdcmp"},
        {"SVDCMP ragged", [&] { A = {{1, 2}, {3}}; MatFunc::SVDCMP(A, w, V, 1e-8); },
         "Can not SVD this matrix! nr_function::svdcmp"},
        {"SVDCMP raw eps 0", [&] { MatFunc::SVDCMP(raw, raw + 4, raw + 6, 1, 1, 0.0); },
         "Illegal tolerance! nr_function::svdcmp"},
        {"SVDCMP eps < 0", [&] { A = {{1}}; MatFunc::SVDCMP(A, w, V, -1e-8); }, "Illegal tolerance! nr_function::svdcmp"},
        {"SVDInversion empty", [&] { A = {}; MatFunc::SVDInversion(A, 1e-8); },
         "Can not inverse this matrix! mat_function::inverse_svdcmp"},
        {"SVDInversion not square", [&] { A = {{1, 2}}; MatFunc::SVDInversion(A, 1e-8); },
         "Can not inverse this matrix! mat_function::inverse_svdcmp"},
        {"SVDInversion ragged", [&] { A = {{1, 2}, {3}}; MatFunc::SVDInversion(A, 1e-8); },
         "Can not inverse this matrix! mat_function::inverse_svdcmp"},
        {"SVDInversion eps 0", [&] { A = {{1}}; MatFunc::SVDInversion(A, 0.0); },
         "Illegal tolerance! mat_function::inverse_svdcmp"},
        {"SVDInversion eps NaN", [&] { A = {{1}}; MatFunc::SVDInversion(A, std::nan("")); },
         "Illegal tolerance! mat_function::inverse_svdcmp"},
        {"SVDInversion_ n 0", [&] { MatFunc::SVDInversion_(raw, 0, 1e-8); },
         "Can not inverse this matrix! mat_function::inverse_svdcmp"},
        {"SVDInversion_ eps < 0", [&] { MatFunc::SVDInversion_(raw, 2, -1.0); },
         "Illegal tolerance! mat_function::inverse_svdcmp"},
        {"SVDInversion__ n 0", [&] { MatFunc::SVDInversion__(raw, 1, 0, 1e-8); },
         "Can not inverse this matrix! mat_function::inverse_svdcmp"},
        {"SVDInversion__ eps 0", [&] { MatFunc::SVDInversion__(raw, 1, 2, 0.0); },
         "Illegal tolerance! mat_function::inverse_svdcmp"},
        {"ludcmp zero row", [&] { A = {{1, 2}, {0, 0}}; MatFunc::ludcmp(A, indx, d); }, "Singular matrix in routine ludcmp"},
        {"ludcmp tiny row", [&] { A = {{1e-17, 0}, {1, 2}}; MatFunc::ludcmp(A, indx, d); },
         "Singular matrix in routine ludcmp"},
    };
    for (const Case& c : cases) EXPECT_EQ(testutil::thrown_message(c.call), std::string(c.message)) << c.what;
}
