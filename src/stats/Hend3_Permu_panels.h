// The kernels of the marker pair sweep's panels: the products of markers
// summed over the lines where their codes change, the Gram matrix of eight
// columns and the F of a set of columns on a panel's orders, each with its
// portable steps and, where the CPU has them, the same steps in AVX-512
// lanes (the same bits).
#ifndef VARNEX_STATS_HEND3_PERMU_PANELS_H
#define VARNEX_STATS_HEND3_PERMU_PANELS_H

#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/MatFunc.h"
#include "stats/Hend3_Permu_forms.h"
#include "stats/Hend3_ST.h"
#include "stats/RatioLanes.h"

namespace PairPanels {

// Orders a panel of the marker pair sweep: the residuals of a panel's orders
// (n x SWEEP_ORDERS doubles, 640 KB at 5,000 lines) stay in the second-level
// cache while every product of markers is summed over its lines.
constexpr long SWEEP_ORDERS = 16;
// Entries of the sums of a block of markers, held at once.
constexpr long SWEEP_ENTRIES = 1L << 21;
// Kinds of products (an F2's AA, AD, DA and DD) summed together over their
// lines in common, each line's residuals read once for all of them.
constexpr long SWEEP_KINDS = 4;

// Lanes of doubles, each with its own IEEE multiply and add: the same bits
// as the scalar steps. Loops over w values, w even.
typedef double v2d __attribute__((vector_size(16)));
inline v2d Load2(const double* p) {
    v2d v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void Store2(double* p, v2d v) { std::memcpy(p, &v, sizeof v); }
// acc += b * a
inline void AddScaled(double* acc, const double* a, double b, long w) {
    const v2d v = {b, b};
    for (long x = 0; x < w; x += 2) Store2(acc + x, Load2(acc + x) + v * Load2(a + x));
}

// One product of markers (p, q) on the SWEEP_ORDERS orders of a panel:
// out = ((up + left) - diag) + S, S the sum over its entries e of
// weight[e] * Y[line[e] * SWEEP_ORDERS + o], taken as four running sums (of
// the entries e = 0, 1, 2, 3 mod 4, each in turn) added as (s0 + s1) +
// (s2 + s3): the same steps on every path.
void CellPortable(const std::int32_t* line, const double* weight, long m, const double* Y, const double* up,
                  const double* left, const double* diag, double* out) {
    double s[4][SWEEP_ORDERS] = {};
    for (long e = 0; e < m; ++e) {
        const double* y = Y + line[e] * SWEEP_ORDERS;
        double* t = s[e & 3];
        for (long o = 0; o < SWEEP_ORDERS; ++o) t[o] += weight[e] * y[o];
    }
    for (long o = 0; o < SWEEP_ORDERS; ++o)
        out[o] = ((up[o] + left[o]) - diag[o]) + ((s[0][o] + s[1][o]) + (s[2][o] + s[3][o]));
}

// The products of K kinds of markers (p, q) on the orders of a panel at
// once, from their entries in common (every line where a code of the row's
// marker and one of the column's change; a kind whose own codes did not
// both change there has weight 0): out[a] = ((up[a] + left[a]) - diag[a]) +
// S_a, S_a the sum over the entries e in turn of weight[e * K + a] *
// Y[line[e] * SWEEP_ORDERS + o], one running sum a kind: the same steps on
// every path.
void CellsPortable(long K, const std::int32_t* line, const double* weight, long m, const double* Y,
                   const double* const* up, const double* const* left, const double* const* diag,
                   double* const* out) {
    double s[SWEEP_KINDS][SWEEP_ORDERS] = {};
    for (long e = 0; e < m; ++e) {
        const double* y = Y + line[e] * SWEEP_ORDERS;
        const double* w = weight + e * K;
        for (long a = 0; a < K; ++a)
            for (long o = 0; o < SWEEP_ORDERS; ++o) s[a][o] += w[a] * y[o];
    }
    for (long a = 0; a < K; ++a)
        for (long o = 0; o < SWEEP_ORDERS; ++o) out[a][o] = ((up[a][o] + left[a][o]) - diag[a][o]) + s[a][o];
}

#if VARNEX_RATIO_LANES
template <int K>
__attribute__((target("avx512f"))) void CellsAvx512(const std::int32_t* line, const double* weight, long m,
                                                    const double* Y, const double* const* up,
                                                    const double* const* left, const double* const* diag,
                                                    double* const* out) {
    static_assert(SWEEP_ORDERS == 16 && K <= SWEEP_KINDS, "two registers of orders a kind");
    __m512d s[K][2];
#pragma GCC unroll 4
    for (int a = 0; a < K; ++a) s[a][0] = s[a][1] = _mm512_setzero_pd();
    for (long e = 0; e < m; ++e) {
        const double* y = Y + line[e] * SWEEP_ORDERS;
        const __m512d y0 = _mm512_loadu_pd(y), y1 = _mm512_loadu_pd(y + 8);
        const double* w = weight + e * K;
#pragma GCC unroll 4
        for (int a = 0; a < K; ++a) {
            const __m512d v = _mm512_set1_pd(w[a]);
            s[a][0] = _mm512_add_pd(s[a][0], _mm512_mul_pd(v, y0));
            s[a][1] = _mm512_add_pd(s[a][1], _mm512_mul_pd(v, y1));
        }
    }
#pragma GCC unroll 4
    for (int a = 0; a < K; ++a)
#pragma GCC unroll 2
        for (int h = 0; h < 2; ++h) {
            const __m512d c = _mm512_sub_pd(
                _mm512_add_pd(_mm512_loadu_pd(up[a] + 8 * h), _mm512_loadu_pd(left[a] + 8 * h)),
                _mm512_loadu_pd(diag[a] + 8 * h));
            _mm512_storeu_pd(out[a] + 8 * h, _mm512_add_pd(c, s[a][h]));
        }
}

__attribute__((target("avx512f"))) void CellAvx512(const std::int32_t* line, const double* weight, long m,
                                                   const double* Y, const double* up, const double* left,
                                                   const double* diag, double* out) {
    static_assert(SWEEP_ORDERS == 16, "two registers of orders");
    __m512d a[4][2];
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) a[j][0] = a[j][1] = _mm512_setzero_pd();
    long e = 0;
    for (; e + 4 <= m; e += 4) {
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            const double* y = Y + line[e + j] * SWEEP_ORDERS;
            const __m512d w = _mm512_set1_pd(weight[e + j]);
            a[j][0] = _mm512_add_pd(a[j][0], _mm512_mul_pd(w, _mm512_loadu_pd(y)));
            a[j][1] = _mm512_add_pd(a[j][1], _mm512_mul_pd(w, _mm512_loadu_pd(y + 8)));
        }
    }
    for (int j = 0; e < m; ++e, ++j) {
        const double* y = Y + line[e] * SWEEP_ORDERS;
        const __m512d w = _mm512_set1_pd(weight[e]);
        a[j][0] = _mm512_add_pd(a[j][0], _mm512_mul_pd(w, _mm512_loadu_pd(y)));
        a[j][1] = _mm512_add_pd(a[j][1], _mm512_mul_pd(w, _mm512_loadu_pd(y + 8)));
    }
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
        const __m512d sum = _mm512_add_pd(_mm512_add_pd(a[0][h], a[1][h]), _mm512_add_pd(a[2][h], a[3][h]));
        const __m512d c = _mm512_sub_pd(_mm512_add_pd(_mm512_loadu_pd(up + 8 * h), _mm512_loadu_pd(left + 8 * h)),
                                        _mm512_loadu_pd(diag + 8 * h));
        _mm512_storeu_pd(out + 8 * h, _mm512_add_pd(c, sum));
    }
}

// The 128-bit quarters of a and b that IMM picks (two of each).
template <int IMM>
__attribute__((target("avx512f"), always_inline)) inline __m512d Quarters(__m512d a, __m512d b) {
    return _mm512_maskz_shuffle_f64x2(0xFF, a, b, IMM);
}

// g[a] += x_a[l] * v, v the eight columns at line l.
__attribute__((target("avx512f"), always_inline)) inline void GramLine(__m512d* g, const double* const* x, long l,
                                                                       __m512d v) {
#pragma GCC unroll 8
    for (int a = 0; a < 8; ++a) g[a] = _mm512_add_pd(g[a], _mm512_mul_pd(_mm512_set1_pd(x[a][l]), v));
}

// The Gram matrix of eight columns (cols + at[j] * n, j < 8): G[a * 8 + b]
// is the plain sum over the lines in turn of x_a * x_b, a row of G in the
// lanes of a register (products of two values are the same either way
// round): the same bits as PermuKernel::PairDots gives each entry. The
// columns are read eight lines at a time and turned line by line.
__attribute__((target("avx512f"))) void Gram8Avx512(const double* cols, const long* at, long n, double* G) {
    const double* x[8];
#pragma GCC unroll 8
    for (int a = 0; a < 8; ++a) x[a] = cols + at[a] * n;
    __m512d g[8];
#pragma GCC unroll 8
    for (int a = 0; a < 8; ++a) g[a] = _mm512_setzero_pd();
    long l0 = 0;
    for (; l0 + 8 <= n; l0 += 8) {
        // c_j: column j at lines l0 .. l0 + 7; r_i: the eight columns at line l0 + i.
        const __m512d t0 = _mm512_maskz_unpacklo_pd(0xFF, _mm512_loadu_pd(x[0] + l0), _mm512_loadu_pd(x[1] + l0));
        const __m512d t1 = _mm512_maskz_unpackhi_pd(0xFF, _mm512_loadu_pd(x[0] + l0), _mm512_loadu_pd(x[1] + l0));
        const __m512d t2 = _mm512_maskz_unpacklo_pd(0xFF, _mm512_loadu_pd(x[2] + l0), _mm512_loadu_pd(x[3] + l0));
        const __m512d t3 = _mm512_maskz_unpackhi_pd(0xFF, _mm512_loadu_pd(x[2] + l0), _mm512_loadu_pd(x[3] + l0));
        const __m512d t4 = _mm512_maskz_unpacklo_pd(0xFF, _mm512_loadu_pd(x[4] + l0), _mm512_loadu_pd(x[5] + l0));
        const __m512d t5 = _mm512_maskz_unpackhi_pd(0xFF, _mm512_loadu_pd(x[4] + l0), _mm512_loadu_pd(x[5] + l0));
        const __m512d t6 = _mm512_maskz_unpacklo_pd(0xFF, _mm512_loadu_pd(x[6] + l0), _mm512_loadu_pd(x[7] + l0));
        const __m512d t7 = _mm512_maskz_unpackhi_pd(0xFF, _mm512_loadu_pd(x[6] + l0), _mm512_loadu_pd(x[7] + l0));
        const __m512d u0 = Quarters<0x88>(t0, t2), u2 = Quarters<0xDD>(t0, t2);
        const __m512d u1 = Quarters<0x88>(t1, t3), u3 = Quarters<0xDD>(t1, t3);
        const __m512d u4 = Quarters<0x88>(t4, t6), u6 = Quarters<0xDD>(t4, t6);
        const __m512d u5 = Quarters<0x88>(t5, t7), u7 = Quarters<0xDD>(t5, t7);
        GramLine(g, x, l0, Quarters<0x88>(u0, u4));
        GramLine(g, x, l0 + 1, Quarters<0x88>(u1, u5));
        GramLine(g, x, l0 + 2, Quarters<0x88>(u2, u6));
        GramLine(g, x, l0 + 3, Quarters<0x88>(u3, u7));
        GramLine(g, x, l0 + 4, Quarters<0xDD>(u0, u4));
        GramLine(g, x, l0 + 5, Quarters<0xDD>(u1, u5));
        GramLine(g, x, l0 + 6, Quarters<0xDD>(u2, u6));
        GramLine(g, x, l0 + 7, Quarters<0xDD>(u3, u7));
    }
    for (; l0 < n; ++l0)
        GramLine(g, x, l0,
                 _mm512_set_pd(x[7][l0], x[6][l0], x[5][l0], x[4][l0], x[3][l0], x[2][l0], x[1][l0], x[0][l0]));
#pragma GCC unroll 8
    for (int a = 0; a < 8; ++a) _mm512_storeu_pd(G + 8 * a, g[a]);
}

// The F of a set of T columns on the SWEEP_ORDERS orders of a panel: the
// columns' cross products c[i] less their projections (coefficients
// beta[i * k ..] times the background's cross products G, k rows ldg apart),
// then the quadratic form with the inverse B and the F ratio, lane by lane
// the steps of the scalar path (AddScaled, QuadForm, FRatio): the same bits.
template <int T>
__attribute__((target("avx512f"))) void PanelSetAvx512(const double* const* c, const double* G, long ldg, long k,
                                                       const double* beta, const double* B, double ssy,
                                                       double ssm_reduced, double df1, double df2, double big,
                                                       double* F) {
    const RatioLanes::Test test = RatioLanes::Of(ssy, ssm_reduced, df1, df2,
                                                 static_cast<double>(CommFunc::FLOAT_TOL), big);
    const __m512d zero = _mm512_setzero_pd();
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
        __m512d a[T];
#pragma GCC unroll 8
        for (int i = 0; i < T; ++i) {
            __m512d s = zero;
            const double* bi = beta + i * k;
            for (long j = 0; j < k; ++j)
                s = _mm512_add_pd(s, _mm512_mul_pd(_mm512_set1_pd(bi[j]), _mm512_loadu_pd(G + j * ldg + 8 * h)));
            a[i] = _mm512_sub_pd(_mm512_loadu_pd(c[i] + 8 * h), s);
        }
        __m512d ssm = zero;
#pragma GCC unroll 8
        for (int i = 0; i < T; ++i) {
            __m512d s = zero;
#pragma GCC unroll 8
            for (int j = 0; j < T; ++j) s = _mm512_add_pd(s, _mm512_mul_pd(_mm512_set1_pd(B[j * T + i]), a[j]));
            ssm = _mm512_add_pd(ssm, _mm512_mul_pd(s, a[i]));
        }
        _mm512_storeu_pd(F + 8 * h, RatioLanes::F(ssm, test));
    }
}
#endif

}  // namespace PairPanels

#endif
