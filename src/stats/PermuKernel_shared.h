// What the files of the permutation kernel share: the instruction paths, the
// two-lane sums of the portable path, and the path chosen for the process.
#pragma once

#include <atomic>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#define VARNEX_X86_PATHS 1
#include <immintrin.h>
#else
#define VARNEX_X86_PATHS 0
#endif

namespace PermuKernel {

// Two lanes of doubles: each lane is an independent sum with its own IEEE
// multiply and add, so a lane gives exactly the scalar result.
typedef double v2d __attribute__((vector_size(16)));

inline v2d Load(const double* p) {
    v2d v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Store(double* p, v2d v) { std::memcpy(p, &v, sizeof v); }

// The path the kernels take (a Path), the widest the processor runs unless
// UsePath chose another.
std::atomic<int>& Chosen();

#if VARNEX_X86_PATHS
// Eight rows of eight doubles r[0..7] turned into eight columns: c[k] holds
// r[j][k] in lane j. Values are only moved.
__attribute__((target("avx512f"))) inline void Transpose8(const __m512d* r, __m512d* c) {
    const __m512i lo2 = _mm512_set_epi64(13, 12, 5, 4, 9, 8, 1, 0);
    const __m512i hi2 = _mm512_set_epi64(15, 14, 7, 6, 11, 10, 3, 2);
    const __m512i lo4 = _mm512_set_epi64(11, 10, 9, 8, 3, 2, 1, 0);
    const __m512i hi4 = _mm512_set_epi64(15, 14, 13, 12, 7, 6, 5, 4);
    // t: pairs of rows, even and odd positions.
    const __m512d t0 = _mm512_shuffle_pd(r[0], r[1], 0x00), t1 = _mm512_shuffle_pd(r[0], r[1], 0xFF);
    const __m512d t2 = _mm512_shuffle_pd(r[2], r[3], 0x00), t3 = _mm512_shuffle_pd(r[2], r[3], 0xFF);
    const __m512d t4 = _mm512_shuffle_pd(r[4], r[5], 0x00), t5 = _mm512_shuffle_pd(r[4], r[5], 0xFF);
    const __m512d t6 = _mm512_shuffle_pd(r[6], r[7], 0x00), t7 = _mm512_shuffle_pd(r[6], r[7], 0xFF);
    // u (rows 0-3) and v (rows 4-7): positions k and k + 4 side by side.
    const __m512d u0 = _mm512_permutex2var_pd(t0, lo2, t2), u1 = _mm512_permutex2var_pd(t0, hi2, t2);
    const __m512d u2 = _mm512_permutex2var_pd(t1, lo2, t3), u3 = _mm512_permutex2var_pd(t1, hi2, t3);
    const __m512d v0 = _mm512_permutex2var_pd(t4, lo2, t6), v1 = _mm512_permutex2var_pd(t4, hi2, t6);
    const __m512d v2 = _mm512_permutex2var_pd(t5, lo2, t7), v3 = _mm512_permutex2var_pd(t5, hi2, t7);
    c[0] = _mm512_permutex2var_pd(u0, lo4, v0);
    c[1] = _mm512_permutex2var_pd(u2, lo4, v2);
    c[2] = _mm512_permutex2var_pd(u1, lo4, v1);
    c[3] = _mm512_permutex2var_pd(u3, lo4, v3);
    c[4] = _mm512_permutex2var_pd(u0, hi4, v0);
    c[5] = _mm512_permutex2var_pd(u2, hi4, v2);
    c[6] = _mm512_permutex2var_pd(u1, hi4, v1);
    c[7] = _mm512_permutex2var_pd(u3, hi4, v3);
}
#endif

}  // namespace PermuKernel
