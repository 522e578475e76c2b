#include "stats/OrderForms.h"

#include <algorithm>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#define VARNEX_FORM_PATHS 1
#include <immintrin.h>
#else
#define VARNEX_FORM_PATHS 0
#endif

namespace OrderForms {

namespace {

// Orders side by side: the widest path's block. The cross products are
// copied a block of orders at a time, order-minor (block q at bt + q * t *
// BLOCK, its entry (j, l) at [j * BLOCK + l]), so that a kernel reads each
// block as one stream; R is rounded up to whole blocks, the padding lanes are
// zero and their forms unused; a kernel runs only the lanes it is given (the
// last block's orders rounded up to its width), not the whole block.
constexpr long BLOCK = ORDERS;

// Every path below is, lane by lane, the scalar form: s = 0; s += A[j][i] *
// b[j] for ascending j; res += s * b[i] for ascending i. No fused
// multiply-add. At is A transposed (At[i * t + j] = A[j][i]), so that the
// coefficients of one s are read in a row.
// Each kernel takes one block: bt its cross products, rr its BLOCK results,
// of which the first `lanes` are formed (lanes from 1 to BLOCK).
using Kernel = void (*)(const double* bt, const double* At, long t, double* rr, long lanes);

void Portable(const double* bt, const double* At, long t, double* res, long lanes) {
    constexpr int W = 8;
    for (long r0 = 0; r0 < lanes; r0 += W) {
        double* rr = res + r0;
        for (long i = 0; i < t; ++i) {
            double acc[W] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
            const double* Ai = At + i * t;
            for (long j = 0; j < t; ++j) {
                const double c = Ai[j];
                const double* bj = bt + j * BLOCK + r0;
                for (int l = 0; l < W; ++l) acc[l] += c * bj[l];
            }
            const double* bi = bt + i * BLOCK + r0;
            for (int l = 0; l < W; ++l) rr[l] += acc[l] * bi[l];
        }
    }
}

#if VARNEX_FORM_PATHS
// 16 orders in four 256-bit registers, two rows i of At at a time (eight
// sums, four loads and two broadcasts a step).
__attribute__((target("avx2"))) void Avx2(const double* bt, const double* At, long t, double* res, long lanes) {
    for (long r0 = 0; r0 < lanes; r0 += 16) {
        double* rr = res + r0;
        long i = 0;
        for (; i + 2 <= t; i += 2) {
            const double* A0 = At + i * t;
            const double* A1 = A0 + t;
            __m256d s00 = _mm256_setzero_pd(), s01 = s00, s02 = s00, s03 = s00;
            __m256d s10 = s00, s11 = s00, s12 = s00, s13 = s00;
            for (long j = 0; j < t; ++j) {
                const double* bj = bt + j * BLOCK + r0;
                const __m256d x0 = _mm256_loadu_pd(bj), x1 = _mm256_loadu_pd(bj + 4);
                const __m256d x2 = _mm256_loadu_pd(bj + 8), x3 = _mm256_loadu_pd(bj + 12);
                const __m256d c0 = _mm256_broadcast_sd(A0 + j), c1 = _mm256_broadcast_sd(A1 + j);
                s00 = _mm256_add_pd(s00, _mm256_mul_pd(c0, x0));
                s01 = _mm256_add_pd(s01, _mm256_mul_pd(c0, x1));
                s02 = _mm256_add_pd(s02, _mm256_mul_pd(c0, x2));
                s03 = _mm256_add_pd(s03, _mm256_mul_pd(c0, x3));
                s10 = _mm256_add_pd(s10, _mm256_mul_pd(c1, x0));
                s11 = _mm256_add_pd(s11, _mm256_mul_pd(c1, x1));
                s12 = _mm256_add_pd(s12, _mm256_mul_pd(c1, x2));
                s13 = _mm256_add_pd(s13, _mm256_mul_pd(c1, x3));
            }
            const double* b0 = bt + i * BLOCK + r0;
            const double* b1 = b0 + BLOCK;
            const __m256d s0[4] = {s00, s01, s02, s03}, s1[4] = {s10, s11, s12, s13};
            for (int q = 0; q < 4; ++q) {
                __m256d r = _mm256_loadu_pd(rr + 4 * q);
                r = _mm256_add_pd(r, _mm256_mul_pd(s0[q], _mm256_loadu_pd(b0 + 4 * q)));
                r = _mm256_add_pd(r, _mm256_mul_pd(s1[q], _mm256_loadu_pd(b1 + 4 * q)));
                _mm256_storeu_pd(rr + 4 * q, r);
            }
        }
        for (; i < t; ++i) {
            const double* A0 = At + i * t;
            __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
            for (long j = 0; j < t; ++j) {
                const double* bj = bt + j * BLOCK + r0;
                const __m256d c0 = _mm256_broadcast_sd(A0 + j);
                s0 = _mm256_add_pd(s0, _mm256_mul_pd(c0, _mm256_loadu_pd(bj)));
                s1 = _mm256_add_pd(s1, _mm256_mul_pd(c0, _mm256_loadu_pd(bj + 4)));
                s2 = _mm256_add_pd(s2, _mm256_mul_pd(c0, _mm256_loadu_pd(bj + 8)));
                s3 = _mm256_add_pd(s3, _mm256_mul_pd(c0, _mm256_loadu_pd(bj + 12)));
            }
            const double* b0 = bt + i * BLOCK + r0;
            const __m256d s[4] = {s0, s1, s2, s3};
            for (int q = 0; q < 4; ++q) {
                const __m256d r = _mm256_loadu_pd(rr + 4 * q);
                _mm256_storeu_pd(rr + 4 * q, _mm256_add_pd(r, _mm256_mul_pd(s[q], _mm256_loadu_pd(b0 + 4 * q))));
            }
        }
    }
}

// 32 orders in four 512-bit registers, two rows i of At at a time.
__attribute__((target("avx512f"))) void Avx512(const double* bt, const double* At, long t, double* res,
                                                long lanes) {
    for (long r0 = 0; r0 < lanes; r0 += 32) {
        double* rr = res + r0;
        long i = 0;
        for (; i + 2 <= t; i += 2) {
            const double* A0 = At + i * t;
            const double* A1 = A0 + t;
            __m512d s00 = _mm512_setzero_pd(), s01 = s00, s02 = s00, s03 = s00;
            __m512d s10 = s00, s11 = s00, s12 = s00, s13 = s00;
            for (long j = 0; j < t; ++j) {
                const double* bj = bt + j * BLOCK + r0;
                const __m512d x0 = _mm512_loadu_pd(bj), x1 = _mm512_loadu_pd(bj + 8);
                const __m512d x2 = _mm512_loadu_pd(bj + 16), x3 = _mm512_loadu_pd(bj + 24);
                const __m512d c0 = _mm512_set1_pd(A0[j]), c1 = _mm512_set1_pd(A1[j]);
                s00 = _mm512_add_pd(s00, _mm512_mul_pd(c0, x0));
                s01 = _mm512_add_pd(s01, _mm512_mul_pd(c0, x1));
                s02 = _mm512_add_pd(s02, _mm512_mul_pd(c0, x2));
                s03 = _mm512_add_pd(s03, _mm512_mul_pd(c0, x3));
                s10 = _mm512_add_pd(s10, _mm512_mul_pd(c1, x0));
                s11 = _mm512_add_pd(s11, _mm512_mul_pd(c1, x1));
                s12 = _mm512_add_pd(s12, _mm512_mul_pd(c1, x2));
                s13 = _mm512_add_pd(s13, _mm512_mul_pd(c1, x3));
            }
            const double* b0 = bt + i * BLOCK + r0;
            const double* b1 = b0 + BLOCK;
            const __m512d s0[4] = {s00, s01, s02, s03}, s1[4] = {s10, s11, s12, s13};
            for (int q = 0; q < 4; ++q) {
                __m512d r = _mm512_loadu_pd(rr + 8 * q);
                r = _mm512_add_pd(r, _mm512_mul_pd(s0[q], _mm512_loadu_pd(b0 + 8 * q)));
                r = _mm512_add_pd(r, _mm512_mul_pd(s1[q], _mm512_loadu_pd(b1 + 8 * q)));
                _mm512_storeu_pd(rr + 8 * q, r);
            }
        }
        for (; i < t; ++i) {
            const double* A0 = At + i * t;
            __m512d s0 = _mm512_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
            for (long j = 0; j < t; ++j) {
                const double* bj = bt + j * BLOCK + r0;
                const __m512d c0 = _mm512_set1_pd(A0[j]);
                s0 = _mm512_add_pd(s0, _mm512_mul_pd(c0, _mm512_loadu_pd(bj)));
                s1 = _mm512_add_pd(s1, _mm512_mul_pd(c0, _mm512_loadu_pd(bj + 8)));
                s2 = _mm512_add_pd(s2, _mm512_mul_pd(c0, _mm512_loadu_pd(bj + 16)));
                s3 = _mm512_add_pd(s3, _mm512_mul_pd(c0, _mm512_loadu_pd(bj + 24)));
            }
            const double* b0 = bt + i * BLOCK + r0;
            const __m512d s[4] = {s0, s1, s2, s3};
            for (int q = 0; q < 4; ++q) {
                const __m512d r = _mm512_loadu_pd(rr + 8 * q);
                _mm512_storeu_pd(rr + 8 * q, _mm512_add_pd(r, _mm512_mul_pd(s[q], _mm512_loadu_pd(b0 + 8 * q))));
            }
        }
    }
}
#endif

// The kernel of a path the CPU has.
Kernel KernelOf(PermuKernel::Path path) {
#if VARNEX_FORM_PATHS
    if (path == PermuKernel::Path::AVX512) return Avx512;
    if (path == PermuKernel::Path::AVX2) return Avx2;
#endif
    (void)path;
    return Portable;
}

void Run(Kernel kernel, const double* b, long stride, const long* idx, long t, long R, const double* A, double* out) {
    if (t <= 0 || R <= 0) return;
    // Buffers of the thread, reused by every call.
    thread_local std::vector<double> bt, At, res;
    const long Rp = (R + BLOCK - 1) / BLOCK * BLOCK;
    bt.resize(static_cast<size_t>(t * Rp));
    At.resize(static_cast<size_t>(t * t));
    res.assign(static_cast<size_t>(Rp), 0.0);
    for (long r0 = 0; r0 < Rp; r0 += BLOCK) {
        double* blk = bt.data() + r0 * t;
        const long len = std::min(BLOCK, R - r0);
        for (long j = 0; j < t; ++j) {
            double* row = blk + j * BLOCK;
            const double* src = b + r0 * stride + idx[j];
            for (long l = 0; l < len; ++l) row[l] = src[l * stride];
            std::fill(row + len, row + BLOCK, 0.0);
        }
    }
    for (long j = 0; j < t; ++j)
        for (long i = 0; i < t; ++i) At[i * t + j] = A[j * t + i];
    for (long r0 = 0; r0 < Rp; r0 += BLOCK)
        kernel(bt.data() + r0 * t, At.data(), t, res.data() + r0, std::min(BLOCK, R - r0));
    std::copy(res.begin(), res.begin() + R, out);
}

}  // namespace

void QuadForms(const double* b, long stride, const long* idx, long t, long R, const double* A, double* out) {
    Run(KernelOf(PermuKernel::CurrentPath()), b, stride, idx, t, R, A, out);
}

void QuadForms(PermuKernel::Path path, const double* b, long stride, const long* idx, long t, long R,
               const double* A, double* out) {
    const std::vector<PermuKernel::Path> have = PermuKernel::Paths();
    if (std::find(have.begin(), have.end(), path) == have.end()) path = PermuKernel::Path::PORTABLE;
    Run(KernelOf(path), b, stride, idx, t, R, A, out);
}

}  // namespace OrderForms
