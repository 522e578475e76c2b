// The generator's restart without building the shuffle table gives the same
// numbers, seeds and later table as the step-by-step restart.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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

// The polar method's points drawn ahead in runs (the generator's steps and
// the acceptance test) and transformed apart give the deviates of the
// textbook polar method on the step-by-step generator, in its order, and
// leave the seed and the generator where those draws leave them: from a
// restart (table pending), from draws in progress, from a seed beyond the
// modulus, in runs of 0, 1 and many pairs, for both integer widths.
template <typename Int>
void compare_polar_runs(Int start) {
    RandomCore::MinStdShuffle<Int> fast;
    Classic<Int> ref;
    Int a = start, b = start;
    for (long pairs : {1L, 0L, 2L, 7L, 1000L, 3L, 25000L}) {
        std::vector<double> x1(static_cast<size_t>(pairs) + 1), x2(x1), r(x1), got(2 * x1.size());
        fast.polar_pairs(a, pairs, x1.data(), x2.data(), r.data());
        RandomCore::MinStdShuffle<Int>::polar_values(pairs, x1.data(), x2.data(), r.data(), got.data());
        for (long i = 0; i < pairs; ++i) {
            double u, v, s;
            do {
                u = 2.0 * ref.ran1(b) - 1.0;
                v = 2.0 * ref.ran1(b) - 1.0;
                s = u * u + v * v;
            } while (s >= 1.0 || s == 0.0);
            const double f = std::sqrt(-2.0 * std::log(s) / s);
            ASSERT_EQ(got[2 * i], v * f) << start << " " << pairs << " " << i;
            ASSERT_EQ(got[2 * i + 1], u * f) << start << " " << pairs << " " << i;
        }
        ASSERT_EQ(a, b) << start << " " << pairs;
        ASSERT_EQ(fast.ran1(a), ref.ran1(b)) << start << " " << pairs;
    }
}

TEST(RandomRestart, PolarPairsDrawnAheadAreTheDeviatesOfThePolarMethod) {
    for (long start : {-20261214L, -1L, -2147483646L, 1L, -5000000000L}) compare_polar_runs<long>(start);
    for (int start : {-20261214, -1, -2147483646}) compare_polar_runs<int>(start);
}

// The stored second deviate of a pair is what gasdev returns next; it is
// taken once, and a negative seed discards it.
TEST(RandomRestart, StoredDeviateTakenOnceOrDiscardedByANegativeSeed) {
    RandomCore::MinStdShuffle<long> g;
    long seed = -77;
    g.gasdev(seed);
    RandomCore::MinStdShuffle<long> h = g, k = g;
    long hs = seed, negative = -5;
    double stored = 0.0;
    ASSERT_TRUE(h.take_stored(hs, stored));
    EXPECT_EQ(stored, g.gasdev(seed));
    EXPECT_FALSE(h.take_stored(hs, stored));
    EXPECT_FALSE(k.take_stored(negative, stored));
    EXPECT_FALSE(k.take_stored(hs, stored));
}

}  // namespace

// skip(k) leaves both integer widths where k draws of the step-by-step
// generator leave them, for runs around the width of its steps ahead (8)
// and long ones, from a restart (table pending), from draws in progress and
// from a seed beyond the modulus.
template <typename Int>
void compare_skips(Int start) {
    RandomCore::MinStdShuffle<Int> fast;
    Classic<Int> ref;
    Int a = start, b = start;
    for (long k : {1L, 8L, 9L, 0L, 15L, 16L, 17L, 3L, 100000L, 24L, 2L}) {
        fast.skip(a, k);
        for (long i = 0; i < k; ++i) ref.ran1(b);
        ASSERT_EQ(a, b) << start << " " << k;
        for (int i = 0; i < 40; ++i) ASSERT_EQ(fast.ran1(a), ref.ran1(b)) << start << " " << k << " " << i;
    }
}

TEST(RandomRestart, SkipInStepsAheadLeavesTheDrawsState) {
    compare_skips<long>(-5251949);
    compare_skips<int>(-5251949);
    compare_skips<long>(-1);
    compare_skips<long>(3000000000L);  // beyond the modulus
    compare_skips<int>(123456);        // positive seed: no restart
}

// Draws handed out in runs are ran1's numbers in turn, and leave the seed and
// the generator where those calls leave them: from a restart (table
// pending), in runs shorter and longer than the eight states formed at a
// time, after a restart in between and from a seed beyond the modulus.
template <typename Int>
void compare_draw_runs(Int start) {
    RandomCore::MinStdShuffle<Int> fast;
    Classic<Int> ref;
    Int a = start, b = start;
    for (long k : {1L, 0L, 2L, 7L, 8L, 9L, 31L, 1000L, 17L}) {
        std::vector<double> got;
        fast.draws(a, k, [&](double u) { got.push_back(u); });
        ASSERT_EQ(static_cast<long>(got.size()), k) << start;
        for (long i = 0; i < k; ++i) ASSERT_EQ(got[i], ref.ran1(b)) << start << " " << k << " " << i;
        ASSERT_EQ(a, b) << start << " " << k;
        ASSERT_EQ(fast.ran1(a), ref.ran1(b)) << start << " " << k;
        if (k == 9) a = b = -a;  // restart again from the current seed
    }
}

TEST(RandomRestart, DrawsInRunsAreTheNumbersOfRan1InTurn) {
    compare_draw_runs<long>(-5251949);
    compare_draw_runs<long>(-3000000000L);
    compare_draw_runs<int>(-977);
}
