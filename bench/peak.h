// The machine's multiply-add peak, measured: every kernel benchmark sets its
// rate against it. Independent chains of the widest vector multiply-add the
// CPU has (512-bit, 256-bit or the baseline 128-bit lanes), on `threads`
// threads at once, about 0.1 s. `fused` chooses the fused multiply-add;
// otherwise a separate multiply and add, the instruction mix of the kernels
// that keep every sum bit-identical to the plain loop.
#ifndef VARNEX_BENCH_PEAK_H
#define VARNEX_BENCH_PEAK_H

#include <omp.h>

#include <algorithm>
#include <chrono>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VARNEX_BENCH_X86 1
#else
#define VARNEX_BENCH_X86 0
#endif

namespace bench_peak {

constexpr int CHAINS = 12;

#if VARNEX_BENCH_X86
__attribute__((target("avx512f"))) inline double Run512(long steps, bool fused) {
    __m512d s[CHAINS];
    const __m512d x = _mm512_set1_pd(1.0000001), y = _mm512_set1_pd(0.9999999);
    for (int j = 0; j < CHAINS; ++j) s[j] = _mm512_set1_pd(j);
    if (fused) {
        for (long k = 0; k < steps; ++k)
            for (int j = 0; j < CHAINS; ++j) s[j] = _mm512_fmadd_pd(s[j], x, y);
    } else {
        for (long k = 0; k < steps; ++k)
            for (int j = 0; j < CHAINS; ++j) s[j] = _mm512_add_pd(_mm512_mul_pd(s[j], x), y);
    }
    double out = 0.0;
    alignas(64) double lane[8];
    for (int j = 0; j < CHAINS; ++j) {
        _mm512_store_pd(lane, s[j]);
        out += lane[0];
    }
    return out;
}

__attribute__((target("avx2,fma"))) inline double Run256(long steps, bool fused) {
    __m256d s[CHAINS];
    const __m256d x = _mm256_set1_pd(1.0000001), y = _mm256_set1_pd(0.9999999);
    for (int j = 0; j < CHAINS; ++j) s[j] = _mm256_set1_pd(j);
    if (fused) {
        for (long k = 0; k < steps; ++k)
            for (int j = 0; j < CHAINS; ++j) s[j] = _mm256_fmadd_pd(s[j], x, y);
    } else {
        for (long k = 0; k < steps; ++k)
            for (int j = 0; j < CHAINS; ++j) s[j] = _mm256_add_pd(_mm256_mul_pd(s[j], x), y);
    }
    double out = 0.0;
    alignas(32) double lane[4];
    for (int j = 0; j < CHAINS; ++j) {
        _mm256_store_pd(lane, s[j]);
        out += lane[0];
    }
    return out;
}
#endif

inline double Run128(long steps, bool) {
    typedef double v2d __attribute__((vector_size(16)));
    v2d s[CHAINS];
    const v2d x = {1.0000001, 1.0000001}, y = {0.9999999, 0.9999999};
    for (int j = 0; j < CHAINS; ++j) s[j] = v2d{double(j), double(j)};
    for (long k = 0; k < steps; ++k)
        for (int j = 0; j < CHAINS; ++j) s[j] = s[j] * x + y;
    double out = 0.0;
    for (int j = 0; j < CHAINS; ++j) out += s[j][0];
    return out;
}

// Lanes of the widest vector the CPU has.
inline int Lanes() {
#if VARNEX_BENCH_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return 8;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return 4;
#endif
    return 2;
}

inline double Run(long steps, bool fused) {
    const int lanes = Lanes();
#if VARNEX_BENCH_X86
    if (lanes == 8) return Run512(steps, fused);
    if (lanes == 4) return Run256(steps, fused);
#endif
    return Run128(steps, fused);
}

// Multiply-adds per second of `threads` threads together; the best of three.
inline double MultiplyAdds(int threads, bool fused = true) {
    const long steps = 2000000;
    double best = 0.0;
    volatile double sink = 0.0;
    for (int rep = 0; rep < 3; ++rep) {
        const auto t0 = std::chrono::steady_clock::now();
        double part = 0.0;
#pragma omp parallel num_threads(threads) reduction(+ : part)
        part += Run(steps, fused);
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        sink = sink + part;
        best = std::max(best, static_cast<double>(threads) * steps * CHAINS * Lanes() / secs);
    }
    return best;
}

}  // namespace bench_peak

#endif
