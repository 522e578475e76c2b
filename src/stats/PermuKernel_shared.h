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

}  // namespace PermuKernel
