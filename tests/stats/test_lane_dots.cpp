// The lane dot products and updates: on every instruction set the same bits
// as the scalar eight-sum form written out here, and the value of the plain
// sum within rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "stats/LaneDots.h"
#include "stats/PermuKernel.h"

namespace {

using Vec = std::vector<double>;

Vec wave(std::size_t n, double f, double phase) {
    Vec v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = std::sin(f * static_cast<double>(i) + phase) * (1.0 + 0.01 * i);
    return v;
}

// Sum k takes the products of the entries i = k mod 8 of the full blocks,
// the tail goes to sum 0; the sums are added pairwise in a fixed order.
double eight_sums(const Vec& a, const Vec& b) {
    double s[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    const std::size_t n = a.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        for (std::size_t k = 0; k < 8; ++k) s[k] += a[i + k] * b[i + k];
    for (; i < n; ++i) s[0] += a[i] * b[i];
    return ((s[0] + s[4]) + (s[1] + s[5])) + ((s[2] + s[6]) + (s[3] + s[7]));
}

}  // namespace

TEST(LaneDots, EveryPathGivesTheEightSumFormBitForBit) {
    const PermuKernel::Path was = PermuKernel::CurrentPath();
    for (PermuKernel::Path path : PermuKernel::Paths()) {
        ASSERT_TRUE(PermuKernel::UsePath(path));
        SCOPED_TRACE(PermuKernel::PathName(path));
        for (std::size_t n : {0UL, 1UL, 7UL, 8UL, 13UL, 16UL, 401UL}) {
            SCOPED_TRACE(n);
            const Vec a = wave(n, 0.37, 0.1), b = wave(n, 1.3, 2.0), q = wave(n, 0.71, 0.5);
            const double d = 0.8125;
            double plain = 0.0;
            for (std::size_t i = 0; i < n; ++i) plain += a[i] * b[i];
            const double dot = LaneDots::Dot(a.data(), b.data(), n);
            EXPECT_EQ(dot, eight_sums(a, b));
            EXPECT_NEAR(dot, plain, 1e-12 * (1.0 + std::fabs(plain)));

            // The update, then the dot product with another column and with
            // the updated column itself.
            Vec want = a;
            for (std::size_t i = 0; i < n; ++i) want[i] -= d * q[i];
            Vec p = a;
            EXPECT_EQ(LaneDots::SubtractDot(p.data(), q.data(), d, b.data(), n), eight_sums(want, b));
            EXPECT_EQ(p, want);
            p = a;
            EXPECT_EQ(LaneDots::SubtractDot(p.data(), q.data(), d, p.data(), n), eight_sums(want, want));
            EXPECT_EQ(p, want);
        }
    }
    PermuKernel::UsePath(was);
}
