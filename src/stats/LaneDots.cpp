#include "stats/LaneDots.h"

#include "stats/PermuKernel.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define VARNEX_LANE_X86 1
#include <immintrin.h>
#else
#define VARNEX_LANE_X86 0
#endif

namespace LaneDots {
namespace {

double Sum8(const double* s) { return ((s[0] + s[4]) + (s[1] + s[5])) + ((s[2] + s[6]) + (s[3] + s[7])); }

double DotPortable(const double* a, const double* b, std::size_t n) {
    double s[8] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        for (std::size_t k = 0; k < 8; ++k) s[k] += a[i + k] * b[i + k];
    for (; i < n; ++i) s[0] += a[i] * b[i];
    return Sum8(s);
}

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

#if VARNEX_LANE_X86
__attribute__((target("avx512f"))) double DotAvx512(const double* a, const double* b, std::size_t n) {
    __m512d acc = _mm512_setzero_pd();
    std::size_t i = 0;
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
    for (; i < n; ++i) {
        p[i] -= d * q[i];
        s[0] += next[i] * p[i];
    }
    return Sum8(s);
}

__attribute__((target("avx2"))) double DotAvx2(const double* a, const double* b, std::size_t n) {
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
#endif

}  // namespace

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
