#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "common/OmpThreads.h"

#include <omp.h>

#ifdef __linux__
#include <sched.h>
#endif

TEST(OmpThreads, CpuAfterCountsRoundTheOthers) {
    const std::vector<int> eight{0, 1, 2, 3, 4, 5, 6, 7};
    const std::vector<int> spaced{0, 2, 4};
    struct Case {
        const std::vector<int>* cpus;
        int from, k, want;
    } cases[] = {
        {&eight, 3, 1, 4}, {&eight, 3, 4, 7}, {&eight, 3, 5, 0}, {&eight, 3, 7, 2},
        {&eight, 3, 8, 4},   // seven others: the eighth is the first again, never `from`
        {&eight, 7, 1, 0},   // round from the last
        {&eight, 3, 0, -1},  // no k-th
        {&spaced, 1, 1, 2}, {&spaced, 1, 3, 0},  // `from` need not be one of them
        {&spaced, 9, 1, 0},  // past every one of them
    };
    for (const Case& c : cases)
        EXPECT_EQ(OmpThreads::cpu_after(*c.cpus, c.from, c.k), c.want) << "from " << c.from << " k " << c.k;
    EXPECT_EQ(OmpThreads::cpu_after({5}, 5, 1), -1);  // nowhere else to go
    EXPECT_EQ(OmpThreads::cpu_after({}, 0, 1), -1);
}

#ifdef __linux__
namespace {

cpu_set_t allowed_now() {
    cpu_set_t s;
    CPU_ZERO(&s);
    EXPECT_EQ(sched_getaffinity(0, sizeof s, &s), 0);
    return s;
}

}  // namespace

// A placement moves the thread only: it may run wherever it could before,
// also where a single processor is all it may use.
TEST(OmpThreads, PlacementLeavesTheAllowedProcessors) {
    std::thread([] {
        const cpu_set_t before = allowed_now();
        for (int k = 1; k <= 3; ++k) {
            OmpThreads::place_after(OmpThreads::current_cpu(), k);
            const cpu_set_t after = allowed_now();
            EXPECT_TRUE(CPU_EQUAL(&before, &after)) << "k " << k;
        }
        const int here = OmpThreads::current_cpu();
        ASSERT_GE(here, 0);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(here, &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        OmpThreads::place_after(here, 1);
        const cpu_set_t after = allowed_now();
        EXPECT_TRUE(CPU_EQUAL(&one, &after));
        EXPECT_EQ(OmpThreads::current_cpu(), here);
    }).join();
}
#endif

TEST(OmpThreads, HelpersPastTheTeamElseOnTheLastProcessors) {
    struct Case {
        int team, i, cpus, want;
    } cases[] = {
        {4, 0, 8, 4}, {4, 1, 8, 5},  // room past a team of four
        {8, 0, 8, 7}, {8, 1, 8, 6},  // a team on every processor: the last ones
        {7, 0, 8, 7}, {7, 1, 8, 6},  // room for one
        {8, 0, 2, 1}, {8, 1, 2, 1},  // two processors: the other one
        {1, 0, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OmpThreads::helper_step(c.team, c.i, c.cpus), c.want)
            << "team " << c.team << " helper " << c.i << " of " << c.cpus;
}

TEST(OmpThreads, ThreadsSleepWhenWaitingUnlessTheUserChose) {
    EXPECT_TRUE(OmpThreads::sleep_when_waiting(nullptr, nullptr));
    EXPECT_FALSE(OmpThreads::sleep_when_waiting("active", nullptr));
    EXPECT_FALSE(OmpThreads::sleep_when_waiting("passive", nullptr));
    EXPECT_FALSE(OmpThreads::sleep_when_waiting(nullptr, "300000"));
    EXPECT_FALSE(OmpThreads::sleep_when_waiting("", nullptr));  // set, even if empty
    // The choice is made when the program is loaded: unless the user set the
    // spin count, a wait policy is set by now (the user's or "passive").
    if (std::getenv("GOMP_SPINCOUNT") == nullptr) {
        EXPECT_NE(std::getenv("OMP_WAIT_POLICY"), nullptr);
    }
}

// Half of the address space left under a limit goes to the team's stacks and
// memory pools; never fewer than one thread, never more than the runtime's.
TEST(OmpThreads, TeamFitsHalfOfWhatTheLimitLeaves) {
    const double MB = 1024.0 * 1024.0;
    struct Case {
        double limit, used, per_thread;
        long want;
    } cases[] = {
        {4000.0 * MB, 0.0, 72.0 * MB, 27},    // 2000 MB for the team
        {4000.0 * MB, 400.0 * MB, 72.0 * MB, 25},
        {100.0 * MB, 90.0 * MB, 72.0 * MB, 1},  // no room: one thread still runs
        {100.0 * MB, 200.0 * MB, 72.0 * MB, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OmpThreads::fitting_threads(c.limit, c.used, c.per_thread), c.want) << c.limit / MB << " MB";
    EXPECT_EQ(OmpThreads::fitting_threads(0.0, 0.0, 72.0 * MB), OmpThreads::max_threads());  // no limit
    EXPECT_EQ(OmpThreads::fitting_threads(1e15, 0.0, 72.0 * MB), OmpThreads::max_threads());
    EXPECT_GE(OmpThreads::thread_reserve(), 64.0 * 1024);
}

// Out of memory on several threads names the thread count, never the data alone.
TEST(OmpThreads, OutOfMemoryNamesTheThreads) {
    const int saved = omp_get_max_threads();
    omp_set_num_threads(1);
    EXPECT_EQ(OmpThreads::out_of_memory("the analysis of 44 markers"),
              "Out of memory: the analysis of 44 markers needs more memory than this machine has!");
    omp_set_num_threads(6);
    EXPECT_EQ(OmpThreads::out_of_memory("the analysis of 44 markers"),
              "Out of memory: the analysis of 44 markers needs more memory than this machine has with 6 threads "
              "(each thread holds buffers of its own: fewer threads need less)!");
    omp_set_num_threads(saved);
}
