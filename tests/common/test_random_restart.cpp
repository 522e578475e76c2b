// The generator's restart without building the shuffle table gives the same
// numbers, seeds and later table as the step-by-step restart.
#include <gtest/gtest.h>

#include "common/RandomCore.h"

namespace {

// The minimal-standard generator with its shuffle table, step by step.
template <typename Int>
struct Classic {
    Int iv[32] = {};
    Int iy = 0;
    static void step(Int& s) {
        const Int k = s / 127773;
        s = 16807 * (s - k * 127773) - 2836 * k;
        if (s < 0) s += 2147483647;
    }
    double ran1(Int& seed) {
        if (seed <= 0 || iy == 0) {
            seed = seed < 0 ? -seed : 1;
            for (int j = 39; j >= 0; --j) {
                step(seed);
                if (j < 32) iv[j] = seed;
            }
            iy = iv[0];
        }
        step(seed);
        const Int j = iy / 67108864;
        iy = iv[j];
        iv[j] = seed;
        const double u = 4.656612875245797e-10 * static_cast<double>(iy);
        return u > 0.9999999999999997 ? 0.9999999999999997 : u;
    }
};

template <typename Int>
void compare_mixed_calls() {
    RandomCore::MinStdShuffle<Int> fast;
    Classic<Int> ref;
    Int a = 5, b = 5;  // a first positive seed restarts from 1
    for (int k = 0; k < 2000; ++k) {
        // Restarts from the current seed (a negated seed), runs
        // of continuing draws, and restarts from far-off seeds.
        if (k % 7 == 0 || k % 11 == 3) {
            a = -a;
            b = -b;
        }
        if (k % 97 == 5) {
            a = b = -static_cast<Int>(1 + (k * 7919) % 2147483646);
        }
        ASSERT_EQ(fast.ran1(a), ref.ran1(b)) << k;
        ASSERT_EQ(a, b) << k;
    }
    // Seeds at the ends of the range.
    for (Int s : {Int(-1), Int(-2147483646), Int(0)}) {
        a = b = s;
        for (int k = 0; k < 40; ++k) ASSERT_EQ(fast.ran1(a), ref.ran1(b)) << s << " " << k;
    }
}

TEST(RandomRestart, SameNumbersAsTheStepByStepRestart) {
    compare_mixed_calls<long>();
    compare_mixed_calls<int>();
}

TEST(RandomRestart, SeedsBeyondTheModulusStillStepOneByOne) {
    RandomCore::MinStdShuffle<long> fast;
    Classic<long> ref;
    long a = -5000000000L, b = -5000000000L;
    for (int k = 0; k < 100; ++k) {
        ASSERT_EQ(fast.ran1(a), ref.ran1(b)) << k;
        ASSERT_EQ(a, b);
    }
}

// Skipping k draws leaves the generator and seed where k draws leave them:
// from a restart (whose table is still pending), from a run in progress,
// and for no draw at all.
TEST(RandomRestart, SkipLeavesTheStateOfTheDrawsItSkips) {
    RandomCore::MinStdShuffle<long> fast;
    Classic<long> ref;
    long a = -5251949, b = -5251949;
    for (long k : {1L, 0L, 2L, 31L, 1000L, 7L}) {
        fast.skip(a, k);
        for (long i = 0; i < k; ++i) ref.ran1(b);
        ASSERT_EQ(a, b) << k;
        for (int i = 0; i < 40; ++i) ASSERT_EQ(fast.ran1(a), ref.ran1(b)) << k << " " << i;
        if (k == 2) a = b = -a;  // restart again from the current seed
    }
}

}  // namespace
