// The bound on OpenMP threads that every program applies: more threads than
// the runtime allows, or far more than any machine has, end the process when
// the first parallel loop starts them (the runtime cannot create them).
#ifndef VARNEX_COMMON_OMPTHREADS_H
#define VARNEX_COMMON_OMPTHREADS_H

#include <ostream>

namespace OmpThreads {

// Most threads a run may ask for (fewer where the OpenMP runtime allows fewer).
constexpr long MAX_THREADS = 1024;

// MAX_THREADS, or the runtime's thread limit when that is lower.
long max_threads();

// Lowers the default thread count (OMP_NUM_THREADS) to max_threads() when it
// asks for more, with a warning on out. Called by every program before any
// parallel loop.
void bound_default(std::ostream& out);

}  // namespace OmpThreads

#endif
