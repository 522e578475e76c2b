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

void SubtractRowsPortable(double* p, const double* q, std::size_t stride, const double* c, std::size_t m,
                          std::size_t n) {
    for (std::size_t b = 0; b < m; ++b) {
        const double d = c[b];
        const double* r = q + b * stride;
        for (std::size_t i = 0; i < n; ++i) p[i] -= d * r[i];
    }
}

#if VARNEX_LANE_X86
// Four registers of p held while the rows pass: each row costs its loads.
__attribute__((target("avx512f"))) void SubtractRowsAvx512(double* p, const double* q, std::size_t stride,
                                                           const double* c, std::size_t m, std::size_t n) {
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m512d a0 = _mm512_loadu_pd(p + i), a1 = _mm512_loadu_pd(p + i + 8);
        __m512d a2 = _mm512_loadu_pd(p + i + 16), a3 = _mm512_loadu_pd(p + i + 24);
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
    for (; i + 8 <= n; i += 8) {
        __m512d a = _mm512_loadu_pd(p + i);
        for (std::size_t b = 0; b < m; ++b)
            a = _mm512_sub_pd(a, _mm512_mul_pd(_mm512_set1_pd(c[b]), _mm512_loadu_pd(q + b * stride + i)));
        _mm512_storeu_pd(p + i, a);
    }
    if (i < n) SubtractRowsPortable(p + i, q + i, stride, c, m, n - i);
}

__attribute__((target("avx2"))) void SubtractRowsAvx2(double* p, const double* q, std::size_t stride, const double* c,
                                                      std::size_t m, std::size_t n) {
    std::size_t i = 0;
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
    if (i < n) SubtractRowsPortable(p + i, q + i, stride, c, m, n - i);
}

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

void Subtract(double* p, const double* q, double d, std::size_t n) { SubtractRows(p, q, 0, &d, 1, n); }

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
