#include <gtest/gtest.h>

#include <sys/resource.h>

#include "common/MemoryBudget.h"

namespace {
constexpr double MB = 1024.0 * 1024.0;
}

TEST(MemoryBudget, ItemsWithinTheCap) {
    if (MemoryBudget::available() < 8.0 * 256.0 * MB) GTEST_SKIP() << "less memory than the cases assume";
    struct Case {
        double each;
        long count, want;
    } cases[] = {
        {10.0 * MB, 100, 25},   // 256 MB of 10 MB sets
        {10.0 * MB, 7, 7},      // fewer than would fit
        {300.0 * MB, 100, 1},   // one set past the cap still goes, alone
        {0.0, 5, 5},            // sets of no size
        {1.0, 0, 1},            // at least one
    };
    for (const Case& c : cases)
        EXPECT_EQ(MemoryBudget::items_within(c.each, c.count, 256.0 * MB), c.want) << c.each << " x " << c.count;
}

// Under an address-space limit a step takes no more than an eighth of what
// is left, whatever the cap.
TEST(MemoryBudget, ItemsWithinAnEighthOfWhatIsLeft) {
    struct rlimit was;
    ASSERT_EQ(getrlimit(RLIMIT_AS, &was), 0);
    const double used = MemoryBudget::used();
    if (used <= 0.0 || (was.rlim_max != RLIM_INFINITY && static_cast<double>(was.rlim_max) < used + 800.0 * MB))
        GTEST_SKIP() << "no room for the limit";
    struct rlimit lower = was;
    lower.rlim_cur = static_cast<rlim_t>(used + 800.0 * MB);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &lower), 0);
    const long got = MemoryBudget::items_within(1.0 * MB, 1000, 256.0 * MB);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &was), 0);
    EXPECT_GE(got, 95);   // about 800 / 8 sets of 1 MB
    EXPECT_LE(got, 100);
}
