#include "common/OmpThreads.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include <omp.h>

#ifdef __linux__
#include <sched.h>
#endif

namespace OmpThreads {

long max_threads() {
    const long limit = omp_get_thread_limit();
    return limit > 0 && limit < MAX_THREADS ? limit : MAX_THREADS;
}

void bound_default(std::ostream& out) {
    const long asked = omp_get_max_threads();
    if (asked <= max_threads()) return;
    out << "Warning: OMP_NUM_THREADS asks for " << asked << " threads; " << max_threads() << " are used.\n";
    omp_set_num_threads(static_cast<int>(max_threads()));
}

int team_size() { return omp_get_max_threads(); }

int current_cpu() {
#ifdef __linux__
    return sched_getcpu();
#else
    return -1;
#endif
}

int cpu_after(const std::vector<int>& cpus, int from, int k) {
    std::vector<int> others;
    others.reserve(cpus.size());
    for (int c : cpus)
        if (c != from) others.push_back(c);
    if (others.empty() || k < 1) return -1;
    // The first one after `from`, then on round.
    const std::size_t first =
        static_cast<std::size_t>(std::upper_bound(others.begin(), others.end(), from) - others.begin());
    return others[(first + static_cast<std::size_t>(k - 1)) % others.size()];
}

namespace {

#ifdef __linux__
// The processors the calling thread may run on, ascending; false where the
// system does not tell.
bool allowed_cpus(cpu_set_t& allowed, std::vector<int>& cpus) {
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
    cpus.clear();
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &allowed)) cpus.push_back(c);
    return true;
}

void move_to(const cpu_set_t& allowed, const std::vector<int>& cpus, int from, int k) {
    const int target = cpu_after(cpus, from, k);
    if (target < 0 || sched_getcpu() == target) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(target, &one);
    // The move happens at once; the whole set again lets the system
    // balance the thread as before.
    if (sched_setaffinity(0, sizeof one, &one) == 0) sched_setaffinity(0, sizeof allowed, &allowed);
}
#endif

}  // namespace

void place_after(int from, int k) {
#ifdef __linux__
    if (from < 0 || k < 1) return;
    cpu_set_t allowed;
    std::vector<int> cpus;
    if (allowed_cpus(allowed, cpus)) move_to(allowed, cpus, from, k);
#else
    (void)from;
    (void)k;
#endif
}

int helper_step(int team, int i, int cpus) {
    if (cpus < 2 || i < 0) return 1;
    if (team + i <= cpus - 1) return std::max(team + i, 1);
    return std::max(cpus - 1 - i, 1);
}

void place_helper(int from, int team, int i) {
#ifdef __linux__
    if (from < 0) return;
    cpu_set_t allowed;
    std::vector<int> cpus;
    if (allowed_cpus(allowed, cpus))
        move_to(allowed, cpus, from, helper_step(team, i, static_cast<int>(cpus.size())));
#else
    (void)from;
    (void)team;
    (void)i;
#endif
}

bool sleep_when_waiting(const char* wait_policy, const char* spin_count) {
    return wait_policy == nullptr && spin_count == nullptr;
}

}  // namespace OmpThreads

namespace {

// The OpenMP runtime reads its settings when the program is loaded; this runs
// before it where the runtime is linked into the program (a shared runtime
// reads them first, and keeps its own default). Results are the same bits
// either way: only how waiting threads pass their time changes.
__attribute__((constructor(101))) void threads_sleep_when_waiting() {
    if (OmpThreads::sleep_when_waiting(std::getenv("OMP_WAIT_POLICY"), std::getenv("GOMP_SPINCOUNT")))
        setenv("OMP_WAIT_POLICY", "passive", 0);
}

}  // namespace
