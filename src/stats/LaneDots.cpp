/*
 * Computes dot products, row subtractions and class sums on arrays of doubles, with AVX-512, AVX2
 * and portable forms of the same arithmetic. A dot product keeps eight running sums, puts the
 * elements beyond the last full eight into sum 0 and adds the sums in one fixed order, so the
 * result does not hang on the register width. The public functions ask PermuKernel for the current
 * path on each call and hand over to the matching form. The grouped forms treat several vectors at
 * once but keep separate sums for each, so grouping changes speed and not the order of additions.
 */
#include "stats/LaneDots.h"

#include "stats/PermuKernel.h"

#if defined(__x86_64__) && defined(__GNUC__)
// The target attributes let single functions use AVX instructions without raising the instruction
// set of the whole file. They may therefore run only on a processor that has them, which is why
// each call is chosen through PermuKernel::CurrentPath.
#define VARNEX_LANE_X86 1
#include <immintrin.h>
#else
// Elsewhere the vector forms are not compiled at all, and the public functions go straight to the
// portable code.
#define VARNEX_LANE_X86 0
#endif

namespace LaneDots {
namespace {

// Adds lanes four apart first, then neighbours, then the two halves: lanes 1 to 8 give (6 + 8) +
// (10 + 12) = 36. Floating-point addition is not associative, so another order could change the
// last bits and make the paths disagree.
double Sum8(const double* s) { return ((s[0] + s[4]) + (s[1] + s[5])) + ((s[2] + s[6]) + (s[3] + s[7])); }

// The reference order for the vector forms: element i goes to lane i % 8 while full groups of
// eight last, and the rest go to lane 0. With n = 10, elements 8 and 9 are both added to lane 0.
double DotPortable(const double* a, const double* b, std::size_t n) {
    double s[8] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        for (std::size_t k = 0; k < 8; ++k) s[k] += a[i + k] * b[i + k];
    for (; i < n; ++i) s[0] += a[i] * b[i];
    return Sum8(s);
}

// Does p -= d * q and returns next . p with the updated p, in a single pass. When next is p itself
// the result is the squared length of the new p: p = 2, q = 1, d = 0.5 gives p = 1.5 and a sum of
// 2.25.
double SubtractDotPortable(double* p, const double* q, double d, const double* next, std::size_t n) {
    double s[8] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        for (std::size_t k = 0; k < 8; ++k) {
            p[i + k] -= d * q[i + k];
            s[k] += next[i + k] * p[i + k];
        }
    for (; i < n; ++i) {
        p[i] -= d * q[i];
        s[0] += next[i] * p[i];
    }
    return Sum8(s);
}

// Each row's product is subtracted from p on its own, in ascending b. Summing the products first
// and subtracting once would round differently, so the vector forms keep the same sequence for
// each element. With m = 0 p is left as it is.
void SubtractRowsPortable(double* p, const double* q, std::size_t stride, const double* c, std::size_t m,
                          std::size_t n) {
    for (std::size_t b = 0; b < m; ++b) {
        const double d = c[b];
        const double* r = q + b * stride;
        for (std::size_t i = 0; i < n; ++i) p[i] -= d * r[i];
    }
}

// Adds rows of eight values into the sums of their class. acc holds four banks of G classes of
// eight doubles, 32 * G in all, and row i goes to bank i % 4, so neighbouring rows of one class do
// not wait on the same sum. With G = 3, row 5 of class 2 starts at (1 * 3 + 2) * 8 = 40. The sums
// are added to what acc already holds, a class's total is spread over the four banks, and cls must
// lie in 0 to G - 1.
void ClassRowSums8Portable(const double* rows, std::size_t stride, const int* cls, std::size_t n, std::size_t G,
                           double* acc) {
    for (std::size_t i = 0; i < n; ++i) {
        double* a = acc + ((i % 4) * G + static_cast<std::size_t>(cls[i])) * 8;
        const double* r = rows + i * stride;
        for (std::size_t b = 0; b < 8; ++b) a[b] += r[b];
    }
}

#if VARNEX_LANE_X86
__attribute__((target("avx512f"))) void ClassRowSums8Avx512(const double* rows, std::size_t stride, const int* cls,
                                                            std::size_t n, std::size_t G, double* acc) {
    for (std::size_t i = 0; i < n; ++i) {
        double* a = acc + ((i % 4) * G + static_cast<std::size_t>(cls[i])) * 8;
        // The eight values of a row fill one register, so a row costs one load, one add and one
        // store. Unaligned loads and stores put no alignment demand on rows or acc.
        _mm512_storeu_pd(a, _mm512_add_pd(_mm512_loadu_pd(a), _mm512_loadu_pd(rows + i * stride)));
    }
}

// The eight values of a line added as two halves of four: the same adds.
__attribute__((target("avx2"))) void ClassRowSums8Avx2(const double* rows, std::size_t stride, const int* cls,
                                                       std::size_t n, std::size_t G, double* acc) {
    for (std::size_t i = 0; i < n; ++i) {
        double* a = acc + ((i % 4) * G + static_cast<std::size_t>(cls[i])) * 8;
        const double* r = rows + i * stride;
        _mm256_storeu_pd(a, _mm256_add_pd(_mm256_loadu_pd(a), _mm256_loadu_pd(r)));
        _mm256_storeu_pd(a + 4, _mm256_add_pd(_mm256_loadu_pd(a + 4), _mm256_loadu_pd(r + 4)));
    }
}

// Four registers of p held while the rows pass: each row costs its loads.
__attribute__((target("avx512f"))) void SubtractRowsAvx512(double* p, const double* q, std::size_t stride,
                                                           const double* c, std::size_t m, std::size_t n) {
    std::size_t i = 0;
    // Positions are taken in blocks of 32, then of 8, then singly. With n = 45, one block covers 0
    // to 31, one step of eight covers 32 to 39, and the portable code does the last 5.
    for (; i + 32 <= n; i += 32) {
        __m512d a0 = _mm512_loadu_pd(p + i), a1 = _mm512_loadu_pd(p + i + 8);
        __m512d a2 = _mm512_loadu_pd(p + i + 16), a3 = _mm512_loadu_pd(p + i + 24);
        // p stays in registers across the whole loop over rows and is stored once at its end. The
        // rows of q must therefore not overlap p, since a change to p would not be seen by the
        // rows that follow.
        for (std::size_t b = 0; b < m; ++b) {
            const __m512d d = _mm512_set1_pd(c[b]);
            const double* r = q + b * stride + i;
            a0 = _mm512_sub_pd(a0, _mm512_mul_pd(d, _mm512_loadu_pd(r)));
            a1 = _mm512_sub_pd(a1, _mm512_mul_pd(d, _mm512_loadu_pd(r + 8)));
            a2 = _mm512_sub_pd(a2, _mm512_mul_pd(d, _mm512_loadu_pd(r + 16)));
            a3 = _mm512_sub_pd(a3, _mm512_mul_pd(d, _mm512_loadu_pd(r + 24)));
        }
        _mm512_storeu_pd(p + i, a0);
        _mm512_storeu_pd(p + i + 8, a1);
        _mm512_storeu_pd(p + i + 16, a2);
        _mm512_storeu_pd(p + i + 24, a3);
    }
    // The same scheme with one register, for what is left of the blocks of 32.
    for (; i + 8 <= n; i += 8) {
        __m512d a = _mm512_loadu_pd(p + i);
        for (std::size_t b = 0; b < m; ++b)
            a = _mm512_sub_pd(a, _mm512_mul_pd(_mm512_set1_pd(c[b]), _mm512_loadu_pd(q + b * stride + i)));
        _mm512_storeu_pd(p + i, a);
    }
    // Passing q + i with the same stride keeps each row aligned with p + i, so the tail continues
    // at the right column.
    if (i < n) SubtractRowsPortable(p + i, q + i, stride, c, m, n - i);
}

// Four vectors a lane chunk at a time: four chains of updates in flight, each
// row of q loaded once for them all.
__attribute__((target("avx512f"))) void SubtractRowsManyAvx512(double* p, std::size_t p_stride, const double* c,
                                                               std::size_t c_stride, std::size_t rows, const double* q,
                                                               std::size_t stride, std::size_t m, std::size_t n) {
    std::size_t r = 0;
    // Vectors are taken four at a time; with rows = 6 the first four share the loads of q and the
    // last two go through SubtractRowsAvx512 one by one.
    for (; r + 4 <= rows; r += 4) {
        double* p0 = p + r * p_stride;
        double* p1 = p0 + p_stride;
        double* p2 = p1 + p_stride;
        double* p3 = p2 + p_stride;
        const double* c0 = c + r * c_stride;
        const double* c1 = c0 + c_stride;
        const double* c2 = c1 + c_stride;
        const double* c3 = c2 + c_stride;
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            __m512d a0 = _mm512_loadu_pd(p0 + i), a1 = _mm512_loadu_pd(p1 + i);
            __m512d a2 = _mm512_loadu_pd(p2 + i), a3 = _mm512_loadu_pd(p3 + i);
            // Vector k uses its own coefficients c[k * c_stride + b] against the shared row b. The
            // four results do not mix, so each vector ends as it would alone, provided the vectors
            // overlap neither each other nor q.
            for (std::size_t b = 0; b < m; ++b) {
                const __m512d x = _mm512_loadu_pd(q + b * stride + i);
                a0 = _mm512_sub_pd(a0, _mm512_mul_pd(_mm512_set1_pd(c0[b]), x));
                a1 = _mm512_sub_pd(a1, _mm512_mul_pd(_mm512_set1_pd(c1[b]), x));
                a2 = _mm512_sub_pd(a2, _mm512_mul_pd(_mm512_set1_pd(c2[b]), x));
                a3 = _mm512_sub_pd(a3, _mm512_mul_pd(_mm512_set1_pd(c3[b]), x));
            }
            _mm512_storeu_pd(p0 + i, a0);
            _mm512_storeu_pd(p1 + i, a1);
            _mm512_storeu_pd(p2 + i, a2);
            _mm512_storeu_pd(p3 + i, a3);
        }
        // The last n % 8 positions are finished for each of the four vectors in turn, from the
        // same i at which the wide loop stopped.
        if (i < n)
            for (std::size_t k = 0; k < 4; ++k)
                SubtractRowsPortable(p0 + k * p_stride + i, q + i, stride, c0 + k * c_stride, m, n - i);
    }
    for (; r < rows; ++r) SubtractRowsAvx512(p + r * p_stride, q, stride, c + r * c_stride, m, n);
}

__attribute__((target("avx2"))) void SubtractRowsAvx2(double* p, const double* q, std::size_t stride, const double* c,
                                                      std::size_t m, std::size_t n) {
    std::size_t i = 0;
    // Four registers of four doubles cover 16 positions a block. There is no step of eight here,
    // so with n = 45 two blocks cover 32 positions and the portable code does the remaining 13.
    for (; i + 16 <= n; i += 16) {
        __m256d a0 = _mm256_loadu_pd(p + i), a1 = _mm256_loadu_pd(p + i + 4);
        __m256d a2 = _mm256_loadu_pd(p + i + 8), a3 = _mm256_loadu_pd(p + i + 12);
        for (std::size_t b = 0; b < m; ++b) {
            const __m256d d = _mm256_set1_pd(c[b]);
            const double* r = q + b * stride + i;
            a0 = _mm256_sub_pd(a0, _mm256_mul_pd(d, _mm256_loadu_pd(r)));
            a1 = _mm256_sub_pd(a1, _mm256_mul_pd(d, _mm256_loadu_pd(r + 4)));
            a2 = _mm256_sub_pd(a2, _mm256_mul_pd(d, _mm256_loadu_pd(r + 8)));
            a3 = _mm256_sub_pd(a3, _mm256_mul_pd(d, _mm256_loadu_pd(r + 12)));
        }
        _mm256_storeu_pd(p + i, a0);
        _mm256_storeu_pd(p + i + 4, a1);
        _mm256_storeu_pd(p + i + 8, a2);
        _mm256_storeu_pd(p + i + 12, a3);
    }
    // Up to 15 positions can be left. They are subtracted in the same row order, so the handover
    // does not change the arithmetic of an element.
    if (i < n) SubtractRowsPortable(p + i, q + i, stride, c, m, n - i);
}

// SubtractRowsManyAvx512 on four-wide halves: four p rows of eight
// positions held while the q rows pass, each q value loaded once for them.
__attribute__((target("avx2"))) void SubtractRowsManyAvx2(double* p, std::size_t p_stride, const double* c,
                                                          std::size_t c_stride, std::size_t rows, const double* q,
                                                          std::size_t stride, std::size_t m, std::size_t n) {
    std::size_t r = 0;
    for (; r + 4 <= rows; r += 4) {
        double* pr[4];
        const double* cr[4];
        for (std::size_t k = 0; k < 4; ++k) {
            pr[k] = p + (r + k) * p_stride;
            cr[k] = c + (r + k) * c_stride;
        }
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            // Eight registers hold p, two hold the current row of q and one the coefficient, which
            // fits in the sixteen vector registers of AVX2. Unrolling the loops over k lets the
            // compiler keep the arrays in registers.
            __m256d lo[4], hi[4];
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) {
                lo[k] = _mm256_loadu_pd(pr[k] + i);
                hi[k] = _mm256_loadu_pd(pr[k] + i + 4);
            }
            for (std::size_t b = 0; b < m; ++b) {
                const __m256d x0 = _mm256_loadu_pd(q + b * stride + i), x1 = _mm256_loadu_pd(q + b * stride + i + 4);
#pragma GCC unroll 4
                for (int k = 0; k < 4; ++k) {
                    const __m256d d = _mm256_set1_pd(cr[k][b]);
                    lo[k] = _mm256_sub_pd(lo[k], _mm256_mul_pd(d, x0));
                    hi[k] = _mm256_sub_pd(hi[k], _mm256_mul_pd(d, x1));
                }
            }
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) {
                _mm256_storeu_pd(pr[k] + i, lo[k]);
                _mm256_storeu_pd(pr[k] + i + 4, hi[k]);
            }
        }
        if (i < n)
            for (std::size_t k = 0; k < 4; ++k) SubtractRowsPortable(pr[k] + i, q + i, stride, cr[k], m, n - i);
    }
    // The one to three vectors beyond the last group of four are done singly.
    for (; r < rows; ++r) SubtractRowsAvx2(p + r * p_stride, q, stride, c + r * c_stride, m, n);
}

__attribute__((target("avx512f"))) double DotAvx512(const double* a, const double* b, std::size_t n) {
    __m512d acc = _mm512_setzero_pd();
    std::size_t i = 0;
    // Lane k of acc is s[k] of DotPortable. Multiply and add are written as two steps because a
    // fused operation would round once instead of twice and could differ from the portable sum.
    for (; i + 8 <= n; i += 8) acc = _mm512_add_pd(acc, _mm512_mul_pd(_mm512_loadu_pd(a + i), _mm512_loadu_pd(b + i)));
    double s[8];
    _mm512_storeu_pd(s, acc);
    for (; i < n; ++i) s[0] += a[i] * b[i];
    return Sum8(s);
}

__attribute__((target("avx512f"))) double SubtractDotAvx512(double* p, const double* q, double d, const double* next,
                                                             std::size_t n) {
    const __m512d dv = _mm512_set1_pd(d);
    __m512d acc = _mm512_setzero_pd();
    // When next is p the updated values are already in v, so they are used directly and the memory
    // just stored is not loaded again. The result is the same either way.
    const bool self = next == p;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m512d v = _mm512_sub_pd(_mm512_loadu_pd(p + i), _mm512_mul_pd(dv, _mm512_loadu_pd(q + i)));
        _mm512_storeu_pd(p + i, v);
        const __m512d w = self ? v : _mm512_loadu_pd(next + i);
        acc = _mm512_add_pd(acc, _mm512_mul_pd(w, v));
    }
    double s[8];
    _mm512_storeu_pd(s, acc);
    // As in the wide loop, p[i] is updated before it is multiplied, so next == p again gives the
    // square of the new value.
    for (; i < n; ++i) {
        p[i] -= d * q[i];
        s[0] += next[i] * p[i];
    }
    return Sum8(s);
}

// SubtractDotAvx512 for K vectors against the one q: each vector's running
// sums and steps are its own (the same bits), the K chains of adds in flight
// together instead of each pass waiting on its one chain, and each load of q
// and next shared. next null: each vector's own updated self.
template <int K>
__attribute__((target("avx512f"))) void SubtractDotsAvx512(double* const* p, const double* q, const double* d,
                                                           const double* next, std::size_t n, double* out) {
    __m512d dv[K], acc[K];
    double* v[K];  // held here: the stores below may alias p's entries
#pragma GCC unroll 4
    for (int j = 0; j < K; ++j) {
        dv[j] = _mm512_set1_pd(d[j]);
        acc[j] = _mm512_setzero_pd();
        v[j] = p[j];
    }
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m512d qv = _mm512_loadu_pd(q + i);
        // With next null w is only a filler: the sum below picks u, the vector's own updated
        // values, so qv never enters it.
        const __m512d w = next ? _mm512_loadu_pd(next + i) : qv;
#pragma GCC unroll 4
        for (int j = 0; j < K; ++j) {
            const __m512d u = _mm512_sub_pd(_mm512_loadu_pd(v[j] + i), _mm512_mul_pd(dv[j], qv));
            _mm512_storeu_pd(v[j] + i, u);
            // next is loaded before any of the K vectors is stored. It must therefore not be one
            // of those vectors; a vector that should be multiplied by itself is asked for with a
            // null next.
            acc[j] = _mm512_add_pd(acc[j], _mm512_mul_pd(next ? w : u, u));
        }
    }
    double dj[K];
    // A local copy of the factors spares reloading d in the tail, where the stores to v and out
    // are doubles too and could alias it.
    for (int j = 0; j < K; ++j) dj[j] = d[j];
    for (int j = 0; j < K; ++j) {
        double s[8];
        _mm512_storeu_pd(s, acc[j]);
        const double* x = next ? next : v[j];
        // i still stands at the first position the wide loop did not reach, and each vector runs
        // its own tail into its own lane 0.
        for (std::size_t t = i; t < n; ++t) {
            v[j][t] -= dj[j] * q[t];
            s[0] += x[t] * v[j][t];
        }
        out[j] = Sum8(s);
    }
}

// Dot's end: the lanes stored, the tail added to lane 0, the lanes summed.
__attribute__((target("avx512f"))) inline double FinishAvx512(__m512d acc, const double* a, const double* b,
                                                              std::size_t from, std::size_t n) {
    double s[8];
    _mm512_storeu_pd(s, acc);
    // from must be the number of elements already summed in acc, a multiple of eight, or elements
    // would be counted twice or skipped.
    for (std::size_t i = from; i < n; ++i) s[0] += a[i] * b[i];
    return Sum8(s);
}

// Tiles of four a columns by four b columns: sixteen running sums, each
// loaded column used four times.
__attribute__((target("avx512f"))) void DotsManyAvx512(const double* const* a, std::size_t na, const double* b,
                                                       std::size_t b_stride, std::size_t nb, std::size_t n, double* out) {
    // The length covered by full groups of eight: n = 21 gives 16, and FinishAvx512 adds elements
    // 16 to 20.
    const std::size_t n8 = n / 8 * 8;
    std::size_t i = 0;
    for (; i + 4 <= na; i += 4) {
        const double* a0 = a[i];
        const double* a1 = a[i + 1];
        const double* a2 = a[i + 2];
        const double* a3 = a[i + 3];
        std::size_t j = 0;
        for (; j + 4 <= nb; j += 4) {
            const double* b0 = b + j * b_stride;
            const double* b1 = b0 + b_stride;
            const double* b2 = b1 + b_stride;
            const double* b3 = b2 + b_stride;
            // Sum sRC belongs to column R of a and column C of b. Sixteen sums and eight loaded
            // columns take 24 of the 32 registers of AVX-512, so the tile runs without spilling
            // them.
            __m512d s00 = _mm512_setzero_pd(), s01 = s00, s02 = s00, s03 = s00;
            __m512d s10 = s00, s11 = s00, s12 = s00, s13 = s00;
            __m512d s20 = s00, s21 = s00, s22 = s00, s23 = s00;
            __m512d s30 = s00, s31 = s00, s32 = s00, s33 = s00;
            for (std::size_t k = 0; k < n8; k += 8) {
                const __m512d x0 = _mm512_loadu_pd(a0 + k), x1 = _mm512_loadu_pd(a1 + k);
                const __m512d x2 = _mm512_loadu_pd(a2 + k), x3 = _mm512_loadu_pd(a3 + k);
                const __m512d y0 = _mm512_loadu_pd(b0 + k), y1 = _mm512_loadu_pd(b1 + k);
                const __m512d y2 = _mm512_loadu_pd(b2 + k), y3 = _mm512_loadu_pd(b3 + k);
                s00 = _mm512_add_pd(s00, _mm512_mul_pd(x0, y0));
                s01 = _mm512_add_pd(s01, _mm512_mul_pd(x0, y1));
                s02 = _mm512_add_pd(s02, _mm512_mul_pd(x0, y2));
                s03 = _mm512_add_pd(s03, _mm512_mul_pd(x0, y3));
                s10 = _mm512_add_pd(s10, _mm512_mul_pd(x1, y0));
                s11 = _mm512_add_pd(s11, _mm512_mul_pd(x1, y1));
                s12 = _mm512_add_pd(s12, _mm512_mul_pd(x1, y2));
                s13 = _mm512_add_pd(s13, _mm512_mul_pd(x1, y3));
                s20 = _mm512_add_pd(s20, _mm512_mul_pd(x2, y0));
                s21 = _mm512_add_pd(s21, _mm512_mul_pd(x2, y1));
                s22 = _mm512_add_pd(s22, _mm512_mul_pd(x2, y2));
                s23 = _mm512_add_pd(s23, _mm512_mul_pd(x2, y3));
                s30 = _mm512_add_pd(s30, _mm512_mul_pd(x3, y0));
                s31 = _mm512_add_pd(s31, _mm512_mul_pd(x3, y1));
                s32 = _mm512_add_pd(s32, _mm512_mul_pd(x3, y2));
                s33 = _mm512_add_pd(s33, _mm512_mul_pd(x3, y3));
            }
            // out is row-major with one row of nb values per column of a. With nb = 10, the tile
            // at i = 4, j = 8 starts at out[48], and its next row at out[58].
            double* o0 = out + i * nb + j;
            double* o1 = o0 + nb;
            double* o2 = o1 + nb;
            double* o3 = o2 + nb;
            o0[0] = FinishAvx512(s00, a0, b0, n8, n);
            o0[1] = FinishAvx512(s01, a0, b1, n8, n);
            o0[2] = FinishAvx512(s02, a0, b2, n8, n);
            o0[3] = FinishAvx512(s03, a0, b3, n8, n);
            o1[0] = FinishAvx512(s10, a1, b0, n8, n);
            o1[1] = FinishAvx512(s11, a1, b1, n8, n);
            o1[2] = FinishAvx512(s12, a1, b2, n8, n);
            o1[3] = FinishAvx512(s13, a1, b3, n8, n);
            o2[0] = FinishAvx512(s20, a2, b0, n8, n);
            o2[1] = FinishAvx512(s21, a2, b1, n8, n);
            o2[2] = FinishAvx512(s22, a2, b2, n8, n);
            o2[3] = FinishAvx512(s23, a2, b3, n8, n);
            o3[0] = FinishAvx512(s30, a3, b0, n8, n);
            o3[1] = FinishAvx512(s31, a3, b1, n8, n);
            o3[2] = FinishAvx512(s32, a3, b2, n8, n);
            o3[3] = FinishAvx512(s33, a3, b3, n8, n);
        }
        // Columns of b beyond the last full tile are done singly against the four a columns. With
        // na = 7 and nb = 9 the tiles cover rows 0 to 3 and columns 0 to 7, this loop does column
        // 8, and the loop below rows 4 to 6.
        for (; j < nb; ++j)
            for (std::size_t r = 0; r < 4; ++r) out[(i + r) * nb + j] = DotAvx512(a[i + r], b + j * b_stride, n);
    }
    for (; i < na; ++i)
        for (std::size_t j = 0; j < nb; ++j) out[i * nb + j] = DotAvx512(a[i], b + j * b_stride, n);
}

__attribute__((target("avx2"))) double DotAvx2(const double* a, const double* b, std::size_t n) {
    // lo carries lanes 0 to 3 and hi lanes 4 to 7. A single register of four sums would group the
    // additions differently from the eight-lane forms.
    __m256d lo = _mm256_setzero_pd(), hi = _mm256_setzero_pd();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        lo = _mm256_add_pd(lo, _mm256_mul_pd(_mm256_loadu_pd(a + i), _mm256_loadu_pd(b + i)));
        hi = _mm256_add_pd(hi, _mm256_mul_pd(_mm256_loadu_pd(a + i + 4), _mm256_loadu_pd(b + i + 4)));
    }
    double s[8];
    _mm256_storeu_pd(s, lo);
    _mm256_storeu_pd(s + 4, hi);
    for (; i < n; ++i) s[0] += a[i] * b[i];
    return Sum8(s);
}

__attribute__((target("avx2"))) double SubtractDotAvx2(double* p, const double* q, double d, const double* next,
                                                        std::size_t n) {
    const __m256d dv = _mm256_set1_pd(d);
    __m256d lo = _mm256_setzero_pd(), hi = _mm256_setzero_pd();
    const bool self = next == p;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256d v0 = _mm256_sub_pd(_mm256_loadu_pd(p + i), _mm256_mul_pd(dv, _mm256_loadu_pd(q + i)));
        const __m256d v1 = _mm256_sub_pd(_mm256_loadu_pd(p + i + 4), _mm256_mul_pd(dv, _mm256_loadu_pd(q + i + 4)));
        _mm256_storeu_pd(p + i, v0);
        _mm256_storeu_pd(p + i + 4, v1);
        // Both halves of p are stored before next is read, so next may be p itself or a separate
        // array, but not p shifted by a few elements.
        const __m256d w0 = self ? v0 : _mm256_loadu_pd(next + i);
        const __m256d w1 = self ? v1 : _mm256_loadu_pd(next + i + 4);
        lo = _mm256_add_pd(lo, _mm256_mul_pd(w0, v0));
        hi = _mm256_add_pd(hi, _mm256_mul_pd(w1, v1));
    }
    double s[8];
    _mm256_storeu_pd(s, lo);
    _mm256_storeu_pd(s + 4, hi);
    for (; i < n; ++i) {
        p[i] -= d * q[i];
        s[0] += next[i] * p[i];
    }
    return Sum8(s);
}

// Dot's end on four-wide lanes: both halves stored, the tail added to lane 0,
// the lanes summed.
__attribute__((target("avx2"))) inline double FinishAvx2(__m256d lo, __m256d hi, const double* a, const double* b,
                                                         std::size_t from, std::size_t n) {
    double s[8];
    _mm256_storeu_pd(s, lo);
    _mm256_storeu_pd(s + 4, hi);
    for (std::size_t i = from; i < n; ++i) s[0] += a[i] * b[i];
    return Sum8(s);
}

// Tiles of two a columns by two b columns, each sum in two halves as DotAvx2
// keeps it: eight running sums, each loaded column used twice.
__attribute__((target("avx2"))) void DotsManyAvx2(const double* const* a, std::size_t na, const double* b,
                                                  std::size_t b_stride, std::size_t nb, std::size_t n, double* out) {
    // The tiles stop at the last multiple of eight, and FinishAvx2 takes over from exactly that
    // position.
    const std::size_t n8 = n / 8 * 8;
    std::size_t i = 0;
    for (; i + 2 <= na; i += 2) {
        const double* a0 = a[i];
        const double* a1 = a[i + 1];
        std::size_t j = 0;
        for (; j + 2 <= nb; j += 2) {
            const double* b0 = b + j * b_stride;
            const double* b1 = b0 + b_stride;
            // l holds lanes 0 to 3 and h lanes 4 to 7 of the sum for column pair (a, b). The tile
            // is two by two because each sum needs two registers: eight for the sums leave half of
            // the sixteen for loaded columns and products.
            __m256d l00 = _mm256_setzero_pd(), h00 = l00, l01 = l00, h01 = l00;
            __m256d l10 = l00, h10 = l00, l11 = l00, h11 = l00;
            for (std::size_t k = 0; k < n8; k += 8) {
                const __m256d x0 = _mm256_loadu_pd(a0 + k), x1 = _mm256_loadu_pd(a1 + k);
                const __m256d y0 = _mm256_loadu_pd(b0 + k), y1 = _mm256_loadu_pd(b1 + k);
                l00 = _mm256_add_pd(l00, _mm256_mul_pd(x0, y0));
                l01 = _mm256_add_pd(l01, _mm256_mul_pd(x0, y1));
                l10 = _mm256_add_pd(l10, _mm256_mul_pd(x1, y0));
                l11 = _mm256_add_pd(l11, _mm256_mul_pd(x1, y1));
                // The upper halves are loaded only after the lower ones have been used, so no more
                // than four loaded columns are needed at a time.
                const __m256d u0 = _mm256_loadu_pd(a0 + k + 4), u1 = _mm256_loadu_pd(a1 + k + 4);
                const __m256d z0 = _mm256_loadu_pd(b0 + k + 4), z1 = _mm256_loadu_pd(b1 + k + 4);
                h00 = _mm256_add_pd(h00, _mm256_mul_pd(u0, z0));
                h01 = _mm256_add_pd(h01, _mm256_mul_pd(u0, z1));
                h10 = _mm256_add_pd(h10, _mm256_mul_pd(u1, z0));
                h11 = _mm256_add_pd(h11, _mm256_mul_pd(u1, z1));
            }
            double* o0 = out + i * nb + j;
            double* o1 = o0 + nb;
            o0[0] = FinishAvx2(l00, h00, a0, b0, n8, n);
            o0[1] = FinishAvx2(l01, h01, a0, b1, n8, n);
            o1[0] = FinishAvx2(l10, h10, a1, b0, n8, n);
            o1[1] = FinishAvx2(l11, h11, a1, b1, n8, n);
        }
        // With an odd nb the last column of b is done here for the pair of a columns; with an odd
        // na the loop below does the last a column alone.
        for (; j < nb; ++j)
            for (std::size_t r = 0; r < 2; ++r) out[(i + r) * nb + j] = DotAvx2(a[i + r], b + j * b_stride, n);
    }
    for (; i < na; ++i)
        for (std::size_t j = 0; j < nb; ++j) out[i * nb + j] = DotAvx2(a[i], b + j * b_stride, n);
}

// SubtractDotAvx2 for K vectors against one q: q (and next) loaded once a
// step for all of them.
template <int K>
__attribute__((target("avx2"))) void SubtractDotsAvx2(double* const* p, const double* q, const double* d,
                                                      const double* next, std::size_t n, double* out) {
    __m256d dv[K], lo[K], hi[K];
    double* v[K];  // held here: the stores below may alias p's entries
#pragma GCC unroll 4
    for (int j = 0; j < K; ++j) {
        dv[j] = _mm256_set1_pd(d[j]);
        lo[j] = _mm256_setzero_pd();
        hi[j] = _mm256_setzero_pd();
        v[j] = p[j];
    }
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256d q0 = _mm256_loadu_pd(q + i), q1 = _mm256_loadu_pd(q + i + 4);
        // As in the AVX-512 form, q stands in for a null next only to give w0 and w1 a value, and
        // the sums below do not use it then.
        const __m256d w0 = next ? _mm256_loadu_pd(next + i) : q0;
        const __m256d w1 = next ? _mm256_loadu_pd(next + i + 4) : q1;
#pragma GCC unroll 4
        for (int j = 0; j < K; ++j) {
            const __m256d u0 = _mm256_sub_pd(_mm256_loadu_pd(v[j] + i), _mm256_mul_pd(dv[j], q0));
            const __m256d u1 = _mm256_sub_pd(_mm256_loadu_pd(v[j] + i + 4), _mm256_mul_pd(dv[j], q1));
            _mm256_storeu_pd(v[j] + i, u0);
            _mm256_storeu_pd(v[j] + i + 4, u1);
            lo[j] = _mm256_add_pd(lo[j], _mm256_mul_pd(next ? w0 : u0, u0));
            hi[j] = _mm256_add_pd(hi[j], _mm256_mul_pd(next ? w1 : u1, u1));
        }
    }
    double dj[K];
    for (int j = 0; j < K; ++j) dj[j] = d[j];
    for (int j = 0; j < K; ++j) {
        double s[8];
        _mm256_storeu_pd(s, lo[j]);
        _mm256_storeu_pd(s + 4, hi[j]);
        const double* x = next ? next : v[j];
        // For n = 13 the wide loop leaves i = 8, so positions 8 to 12 are updated here and added
        // to lane 0 of their own vector.
        for (std::size_t t = i; t < n; ++t) {
            v[j][t] -= dj[j] * q[t];
            s[0] += x[t] * v[j][t];
        }
        out[j] = Sum8(s);
    }
}
#endif

}  // namespace

// A path other than the two vector ones falls out of the switch to the portable form. An n of 0
// gives 0.
double Dot(const double* a, const double* b, std::size_t n) {
#if VARNEX_LANE_X86
    switch (PermuKernel::CurrentPath()) {
        case PermuKernel::Path::AVX512:
            return DotAvx512(a, b, n);
        case PermuKernel::Path::AVX2:
            return DotAvx2(a, b, n);
        default:
            break;
    }
#endif
    return DotPortable(a, b, n);
}

// One row is the case m = 1, so the address of d serves as the coefficient list and the stride is
// never used beyond row 0.
void Subtract(double* p, const double* q, double d, std::size_t n) { SubtractRows(p, q, 0, &d, 1, n); }

// Subtracts c[b] times row b of q from p, where row b starts at q + b * stride. p must not overlap
// the rows, because the vector forms store p only after the rows have passed.
void SubtractRows(double* p, const double* q, std::size_t stride, const double* c, std::size_t m, std::size_t n) {
#if VARNEX_LANE_X86
    switch (PermuKernel::CurrentPath()) {
        case PermuKernel::Path::AVX512:
            return SubtractRowsAvx512(p, q, stride, c, m, n);
        case PermuKernel::Path::AVX2:
            return SubtractRowsAvx2(p, q, stride, c, m, n);
        default:
            break;
    }
#endif
    SubtractRowsPortable(p, q, stride, c, m, n);
}

// Applies SubtractRows to several vectors that share the rows of q but have their own
// coefficients, found at c + r * c_stride. With rows = 0 nothing is touched.
void SubtractRowsMany(double* p, std::size_t p_stride, const double* c, std::size_t c_stride, std::size_t rows,
                      const double* q, std::size_t stride, std::size_t m, std::size_t n) {
#if VARNEX_LANE_X86
    if (PermuKernel::CurrentPath() == PermuKernel::Path::AVX512)
        return SubtractRowsManyAvx512(p, p_stride, c, c_stride, rows, q, stride, m, n);
    if (PermuKernel::CurrentPath() == PermuKernel::Path::AVX2)
        return SubtractRowsManyAvx2(p, p_stride, c, c_stride, rows, q, stride, m, n);
#endif
    // Without a vector path there is no grouping, and each vector gets its own call with the same
    // arithmetic.
    for (std::size_t r = 0; r < rows; ++r) SubtractRows(p + r * p_stride, q, stride, c + r * c_stride, m, n);
}

// Fills out[i * nb + j] with the dot product of a[i] and column j of b. The a columns come as
// separate pointers and may lie anywhere, while those of b are b_stride apart. Each value matches
// what Dot gives for that pair.
void DotsMany(const double* const* a, std::size_t na, const double* b, std::size_t b_stride, std::size_t nb,
              std::size_t n, double* out) {
#if VARNEX_LANE_X86
    if (PermuKernel::CurrentPath() == PermuKernel::Path::AVX512) return DotsManyAvx512(a, na, b, b_stride, nb, n, out);
    if (PermuKernel::CurrentPath() == PermuKernel::Path::AVX2) return DotsManyAvx2(a, na, b, b_stride, nb, n, out);
#endif
    for (std::size_t i = 0; i < na; ++i)
        for (std::size_t j = 0; j < nb; ++j) out[i * nb + j] = Dot(a[i], b + j * b_stride, n);
}

// The forms share the bank layout of acc, so a caller can add up the four banks in the same way
// whichever path ran.
void ClassRowSums8(const double* rows, std::size_t stride, const int* cls, std::size_t n, std::size_t G, double* acc) {
#if VARNEX_LANE_X86
    const PermuKernel::Path path = PermuKernel::CurrentPath();
    if (path == PermuKernel::Path::AVX512) return ClassRowSums8Avx512(rows, stride, cls, n, G, acc);
    if (path == PermuKernel::Path::AVX2) return ClassRowSums8Avx2(rows, stride, cls, n, G, acc);
#endif
    ClassRowSums8Portable(rows, stride, cls, n, G, acc);
}

// Does for count vectors what SubtractDot does for one, with the same q and a factor per vector. A
// null next means each vector is multiplied by its own updated self. A next that is one of several
// vectors in p would be read at different moments on different paths, so it must be a separate
// array when count is above 1.
void SubtractDots(double* const* p, std::size_t count, const double* q, const double* d, const double* next,
                  std::size_t n, double* out) {
#if VARNEX_LANE_X86
    if (PermuKernel::CurrentPath() == PermuKernel::Path::AVX512) {
        // A single vector gains nothing from grouping. Passing p[0] for a null next lets
        // SubtractDotAvx512 recognise the self product.
        if (count == 1) {
            out[0] = SubtractDotAvx512(p[0], q, d[0], next ? next : p[0], n);
            return;
        }
        std::size_t j = 0;
        for (; j + 4 <= count; j += 4) SubtractDotsAvx512<4>(p + j, q, d + j, next, n, out + j);
        // Groups of four leave at most three vectors, and the template is built for each
        // remainder: count = 7 runs one group of four and then the case of 3. With count = 0 the
        // default returns and out is not written.
        switch (count - j) {
            case 3: return SubtractDotsAvx512<3>(p + j, q, d + j, next, n, out + j);
            case 2: return SubtractDotsAvx512<2>(p + j, q, d + j, next, n, out + j);
            case 1: return SubtractDotsAvx512<1>(p + j, q, d + j, next, n, out + j);
            default: return;
        }
    }
    // A single vector skips this branch and reaches SubtractDotAvx2 through the loop at the end.
    // The case of 1 below still occurs as a remainder, for example with count = 5.
    if (PermuKernel::CurrentPath() == PermuKernel::Path::AVX2 && count > 1) {
        std::size_t j = 0;
        for (; j + 4 <= count; j += 4) SubtractDotsAvx2<4>(p + j, q, d + j, next, n, out + j);
        switch (count - j) {
            case 3: return SubtractDotsAvx2<3>(p + j, q, d + j, next, n, out + j);
            case 2: return SubtractDotsAvx2<2>(p + j, q, d + j, next, n, out + j);
            case 1: return SubtractDotsAvx2<1>(p + j, q, d + j, next, n, out + j);
            default: return;
        }
    }
#endif
    // Reached without a vector path, or by a single vector on AVX2. The vectors are done one after
    // another, each in a full pass over q.
    for (std::size_t j = 0; j < count; ++j) out[j] = SubtractDot(p[j], q, d[j], next ? next : p[j], n);
}

// next must be given here, since a null pointer is only understood by SubtractDots; the self
// product is asked for by passing p as next.
double SubtractDot(double* p, const double* q, double d, const double* next, std::size_t n) {
#if VARNEX_LANE_X86
    switch (PermuKernel::CurrentPath()) {
        case PermuKernel::Path::AVX512:
            return SubtractDotAvx512(p, q, d, next, n);
        case PermuKernel::Path::AVX2:
            return SubtractDotAvx2(p, q, d, next, n);
        default:
            break;
    }
#endif
    return SubtractDotPortable(p, q, d, next, n);
}

}  // namespace LaneDots
