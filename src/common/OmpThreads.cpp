#include "common/OmpThreads.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <string>

#include <omp.h>
#include <pthread.h>

#ifdef __linux__
#include <sched.h>
#endif

#include "common/GlobVarb.h"
#include "common/MemoryBudget.h"

namespace OmpThreads {

long max_threads() {
    const long limit = omp_get_thread_limit();
    return limit > 0 && limit < MAX_THREADS ? limit : MAX_THREADS;
}

namespace {

// A stack size as OMP_STACKSIZE writes it: a whole number, then B, K, M or G
// (K when none); 0 when the text is none.
double stack_size_text(const char* text) {
    if (text == nullptr) return 0.0;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return 0.0;
    char* end = nullptr;
    const double n = std::strtod(p, &end);
    while (std::isspace(static_cast<unsigned char>(*end))) ++end;
    double unit = 1024.0;
    switch (std::toupper(static_cast<unsigned char>(*end))) {
        case '\0': break;
        case 'B': unit = 1.0; break;
        case 'K': unit = 1024.0; break;
        case 'M': unit = 1024.0 * 1024.0; break;
        case 'G': unit = 1024.0 * 1024.0 * 1024.0; break;
        default: return 0.0;
    }
    return n * unit;
}

void lower(std::ostream& out, long asked, long cap, const char* why) {
    out << "Warning: " << asked << " threads asked for; " << cap << " are used" << why << ".\n";
}

}  // namespace

long fitting_threads(double limit, double used, double per_thread) {
    if (limit <= 0.0 || per_thread <= 0.0) return max_threads();
    const double room = (limit - used) / 2.0;
    const double n = room / per_thread;
    if (n < 1.0) return 1;
    return n >= static_cast<double>(max_threads()) ? max_threads() : static_cast<long>(n);
}

double thread_reserve() {
    double stack = stack_size_text(std::getenv("OMP_STACKSIZE"));
    if (stack <= 0.0) stack = stack_size_text(std::getenv("GOMP_STACKSIZE"));
#ifdef __GLIBC__
    if (stack <= 0.0) {
        pthread_attr_t attr;
        std::size_t size = 0;
        if (pthread_getattr_default_np(&attr) == 0) {
            if (pthread_attr_getstacksize(&attr, &size) == 0) stack = static_cast<double>(size);
            pthread_attr_destroy(&attr);
        }
    }
    // The allocator gives a thread a pool of its own, each reserving 64 MiB
    // of address space on a 64-bit system.
    const double pool = sizeof(void*) >= 8 ? 64.0 * 1024.0 * 1024.0 : 1024.0 * 1024.0;
#else
    const double pool = 0.0;
#endif
    if (stack <= 0.0) stack = 8.0 * 1024.0 * 1024.0;
    return stack + pool;
}

std::string out_of_memory(const std::string& what) {
    const long threads = g_Threads > 0 ? g_Threads : omp_get_max_threads();
    std::string text = "Out of memory: " + what + " needs more memory than this machine has";
    if (threads > 1)
        text += " with " + std::to_string(threads) + " threads (each thread holds buffers of its own: fewer "
                "threads need less)";
    return text + "!";
}

long memory_threads() { return fitting_threads(MemoryBudget::limit(), MemoryBudget::used(), thread_reserve()); }

void bound_default(std::ostream& out) {
    const long runtime = max_threads();
    const long memory = memory_threads();
    const std::string why =
        " under the memory limit of " + std::to_string(static_cast<long>(MemoryBudget::limit() / (1024.0 * 1024.0))) +
        " MB (ulimit -v): each thread reserves about " +
        std::to_string(static_cast<long>(thread_reserve() / (1024.0 * 1024.0))) + " MB";
    const long asked = omp_get_max_threads();
    const long cap = std::min(runtime, memory);
    // A count asked on the command line is the one the run uses.
    if (g_Threads > cap) {
        lower(out, g_Threads, cap, memory < runtime ? why.c_str() : "");
        g_Threads = static_cast<int>(cap);
    }
    if (asked <= cap) return;
    if (g_Threads == 0 && cap == runtime)
        out << "Warning: OMP_NUM_THREADS asks for " << asked << " threads; " << runtime << " are used.\n";
    else if (g_Threads == 0)
        lower(out, asked, cap, why.c_str());
    omp_set_num_threads(static_cast<int>(cap));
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
