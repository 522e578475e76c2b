// The bound on OpenMP threads that every program applies: more threads than
// the runtime allows, or far more than any machine has, end the process when
// the first parallel loop starts them (the runtime cannot create them). And
// where the threads that run beside a team start, and how a team's threads
// wait.
#ifndef VARNEX_COMMON_OMPTHREADS_H
#define VARNEX_COMMON_OMPTHREADS_H

#include <ostream>
#include <string>
#include <vector>

namespace OmpThreads {

// Most threads a run may ask for (fewer where the OpenMP runtime allows fewer).
constexpr long MAX_THREADS = 1024;

// MAX_THREADS, or the runtime's thread limit when that is lower.
long max_threads();

// Most threads whose stacks and memory pools fit under an address-space
// limit of `limit` bytes (ulimit -v) of which `used` are taken: every thread
// reserves its stack and, with the C library's allocator, a pool of its own,
// and a team may take half of what is left (the rest is the run's data). At
// least 1.
long fitting_threads(double limit, double used, double per_thread);

// The address space a thread of a team reserves: its stack (OMP_STACKSIZE,
// GOMP_STACKSIZE or the system's default) and its memory pool.
double thread_reserve();

// The threads that fit the process's address-space limit now, or
// max_threads() when there is none.
long memory_threads();

// "Out of memory: <what> needs more memory than this machine has!", naming
// the thread count and its part in the need when the run has several.
std::string out_of_memory(const std::string& what);

// Lowers the default thread count (OMP_NUM_THREADS) and the count asked on a
// command line (g_Threads) to max_threads() and memory_threads(), with a
// warning on out that says why. Called by every program before any parallel
// loop: a team the system cannot start ends the process at once, and one
// that starts can leave no memory for the run's data.
void bound_default(std::ostream& out);

// The threads of the calling thread's next parallel loop.
int team_size();

// The processor the calling thread runs on now, or -1 where that is unknown.
int current_cpu();

// Of the processors `cpus` (ascending) other than `from`, the k-th after
// `from` counted round (k >= 1; k past their number wraps round again);
// -1 when there is no other processor or k < 1. `from` itself need not be
// one of them.
int cpu_after(const std::vector<int>& cpus, int from, int k);

// Moves the calling thread to cpu_after(the processors it may run on, from,
// k), then lets it run on all of them again. Threads that run side by side
// are started apart so: some systems leave a new thread on its creator's
// processor, or on another new one's, for tens of milliseconds while other
// processors idle, and both run at half speed meanwhile. Nothing else
// changes (nothing at all where the system does not tell, or one processor
// is all the thread may use).
void place_after(int from, int k);

// The k for place_after of helper i (0, 1, ...) of a team of `team` threads
// started from a thread of it, among `cpus` processors: past the team's
// processors where there are so many, else the last ones, counted back
// (the team's first ones serve the chains of the mixed models).
int helper_step(int team, int i, int cpus);

// place_after(from, helper_step(team, i, the processors the calling thread
// may run on)).
void place_helper(int from, int team, int i);

// Whether a team's threads should sleep as soon as they wait (at the end of a
// parallel loop, between loops) rather than spin first, given the values of
// OMP_WAIT_POLICY and GOMP_SPINCOUNT (null when unset): yes unless the user
// chose either. A spinning thread holds its processor from the threads that
// run beside the team and from team threads that start late, and on a
// machine of virtual processors every short loop then waits for them.
bool sleep_when_waiting(const char* wait_policy, const char* spin_count);

}  // namespace OmpThreads

#endif
