/*
 * Checks that exceptions thrown in bodies passed to a guard's run are held back and come out of
 * rethrow after the loop. Among indexed failures the lowest index wins and keeps its thrown type,
 * in serial and OpenMP loops; without indices the first failure wins.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <string>

#include "common/OmpGuard.h"
#include "test_util.h"

namespace {

// Items 37, 120 and 900 fail; the message must be item 37's whatever the threads.
void failing_loop(int threads) {
    OmpGuard guard;
    static const char* const msgs[] = {"item 37 failed", "item 120 failed", "item 900 failed"};
#pragma omp parallel for num_threads(threads) schedule(dynamic, 3)
    for (long i = 0; i < 1000; ++i)
        guard.run(i, [&] {
            if (i == 900) throw msgs[2];
            if (i == 120) throw std::string(msgs[1]);
            if (i == 37) throw msgs[0];
        });
    // An exception may not leave an OpenMP parallel region, so the kept one is thrown here, once
    // the team has joined.
    guard.rethrow();
}

}  // namespace

TEST(OmpGuard, NothingThrownNothingRethrown) {
    OmpGuard guard;
    // Atomic because the team's threads add to it concurrently.
    std::atomic<long> sum{0};
#pragma omp parallel for num_threads(4)
    for (long i = 0; i < 100; ++i) guard.run(i, [&] { sum += i; });
    EXPECT_FALSE(guard.failed());
    EXPECT_NO_THROW(guard.rethrow());
    EXPECT_EQ(sum.load(), 4950);
}

TEST(OmpGuard, KeepsLowestIndexAndItsType) {
    for (int threads : {1, 2, 8}) {
        EXPECT_THROW_MSG(failing_loop(threads), "item 37 failed");
        // A C string must come back as a C string, not be converted.
        bool as_c_string = false;
        // A std::string would land in the catch-all and leave the flag false.
        try {
            failing_loop(threads);
        } catch (const char*) {
            as_c_string = true;
        } catch (...) {
        }
        EXPECT_TRUE(as_c_string) << threads << " threads";
    }
}

TEST(OmpGuard, StringsAndSkippingAfterFailure) {
    OmpGuard guard;
    // A plain counter will do on one thread; item 4 counts itself before it throws.
    long ran = 0;
    for (long i = 0; i < 10; ++i)
        guard.run(i, [&] {
            ++ran;
            if (i == 4) throw std::string("composed ") + std::to_string(i);
        });
    EXPECT_EQ(ran, 5);  // items 5..9 are never reached, as in a plain loop
    EXPECT_TRUE(guard.failed());
    EXPECT_THROW_MSG(guard.rethrow(), "composed 4");

    OmpGuard unindexed;
    unindexed.run([] { throw "first"; });
    unindexed.run([] { throw "second"; });
    EXPECT_THROW_MSG(unindexed.rethrow(), "first");
}
