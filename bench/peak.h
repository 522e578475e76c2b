// The machine's multiply-add peak, measured: every kernel benchmark sets its
// rate against it. Independent chains of the widest vector multiply-add the
// CPU has (512-bit, 256-bit or the baseline 128-bit lanes), on `threads`
// threads at once, a few tenths of a second. `fused` chooses the fused multiply-add;
// otherwise a separate multiply and add, the instruction mix of the kernels
// that keep every sum bit-identical to the plain loop.
#ifndef VARNEX_BENCH_PEAK_H
#define VARNEX_BENCH_PEAK_H

#include <omp.h>

#include <algorithm>
#include <ctime>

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
#pragma GCC unroll 12
            for (int j = 0; j < CHAINS; ++j) s[j] = _mm512_fmadd_pd(s[j], x, y);
    } else {
        for (long k = 0; k < steps; ++k)
#pragma GCC unroll 12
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
#pragma GCC unroll 12
            for (int j = 0; j < CHAINS; ++j) s[j] = _mm256_fmadd_pd(s[j], x, y);
    } else {
        for (long k = 0; k < steps; ++k)
#pragma GCC unroll 12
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
#pragma GCC unroll 12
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

// CPU seconds of the calling thread.
inline double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// Multiply-adds per second of `threads` threads together, each thread's rate
// taken over its own CPU time, so that a machine shared with other work still
// shows what its cores can do; the best of five.
inline double MultiplyAdds(int threads, bool fused = true) {
    const long steps = 2000000;
    double best = 0.0;
    volatile double sink = 0.0;
    for (int rep = 0; rep < 5; ++rep) {
        double part = 0.0, rate = 0.0;
#pragma omp parallel num_threads(threads) reduction(+ : part, rate)
        {
            const double t0 = ThreadSeconds();
            part += Run(steps, fused);
            rate += static_cast<double>(steps) * CHAINS * Lanes() / (ThreadSeconds() - t0);
        }
        sink = sink + part;
        best = std::max(best, rate);
    }
    return best;
}

}  // namespace bench_peak

#endif
