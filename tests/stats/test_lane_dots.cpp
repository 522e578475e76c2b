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

// The batched forms: each entry the bits of the one-at-a-time form (rows of
// updates in their order, dot products as Dot gives them, class sums as four
// running sums a class), on every path and at sizes off the lanes.
TEST(LaneDots, BatchedFormsGiveTheBitsOfOneAtATime) {
    const PermuKernel::Path was = PermuKernel::CurrentPath();
    for (PermuKernel::Path path : PermuKernel::Paths()) {
        ASSERT_TRUE(PermuKernel::UsePath(path));
        SCOPED_TRACE(PermuKernel::PathName(path));
        for (std::size_t n : {1UL, 7UL, 8UL, 13UL, 40UL, 67UL}) {
            SCOPED_TRACE(n);
            const std::size_t m = 5, stride = n + 3;
            const Vec q = wave(m * stride, 0.29, 0.3), c = wave(6 * m, 1.7, 0.9);
            // Six vectors, m rows of updates each: the batched form against
            // plain loops in the order of the rows.
            Vec p = wave(6 * stride, 0.53, 1.1), want = p;
            for (std::size_t r = 0; r < 6; ++r)
                for (std::size_t b = 0; b < m; ++b)
                    for (std::size_t i = 0; i < n; ++i) want[r * stride + i] -= c[r * m + b] * q[b * stride + i];
            LaneDots::SubtractRowsMany(p.data(), stride, c.data(), m, 6, q.data(), stride, m, n);
            EXPECT_EQ(p, want);
            Vec one = wave(stride, 0.53, 1.1), one_want = one;
            for (std::size_t i = 0; i < n; ++i) one_want[i] -= c[0] * q[i];
            LaneDots::Subtract(one.data(), q.data(), c[0], n);
            EXPECT_EQ(one, one_want);

            // Seven columns against six: every product as Dot's.
            std::vector<Vec> a;
            std::vector<const double*> ap;
            for (int k = 0; k < 7; ++k) a.push_back(wave(n, 0.2 + 0.1 * k, 0.4 * k));
            for (const Vec& v : a) ap.push_back(v.data());
            const Vec B = wave(6 * stride, 0.61, 0.2);
            Vec out(7 * 6);
            LaneDots::DotsMany(ap.data(), 7, B.data(), stride, 6, n, out.data());
            for (std::size_t i = 0; i < 7; ++i)
                for (std::size_t j = 0; j < 6; ++j)
                    EXPECT_EQ(out[i * 6 + j], eight_sums(a[i], Vec(B.begin() + j * stride, B.begin() + j * stride + n)));
        }
        // Several vectors updated against one column, then dotted with a
        // shared next column or each with itself: each vector's value and
        // dot product as its own SubtractDot gives them (1 to 6 vectors:
        // whole fours and every remainder).
        for (std::size_t n : {0UL, 5UL, 8UL, 29UL, 64UL}) {
            SCOPED_TRACE(n);
            const Vec q = wave(n, 0.71, 0.5), next = wave(n, 1.3, 2.0);
            for (std::size_t count = 1; count <= 6; ++count)
                for (bool self : {false, true}) {
                    SCOPED_TRACE(count * 10 + self);
                    std::vector<Vec> p, want;
                    std::vector<double*> pp;
                    Vec d, want_d;
                    for (std::size_t j = 0; j < count; ++j) {
                        p.push_back(wave(n, 0.3 + 0.07 * j, 0.2 * j));
                        d.push_back(0.6 - 0.15 * j);
                    }
                    want = p;
                    for (std::size_t j = 0; j < count; ++j)
                        want_d.push_back(LaneDots::SubtractDot(want[j].data(), q.data(), d[j],
                                                               self ? want[j].data() : next.data(), n));
                    for (Vec& v : p) pp.push_back(v.data());
                    LaneDots::SubtractDots(pp.data(), count, q.data(), d.data(), self ? nullptr : next.data(), n,
                                           d.data());
                    EXPECT_EQ(p, want);
                    EXPECT_EQ(d, want_d);
                }
        }
        // Class sums: 11 lines of 8 values in 3 classes, line i to sum i mod 4.
        const std::size_t n = 11, G = 3, w = 10;
        const Vec rows = wave(n * w, 0.47, 0.6);
        const std::vector<int> cls = {2, 0, 0, 1, 2, 2, 0, 1, 1, 0, 2};
        Vec acc(4 * G * 8, 0.0), want(4 * G * 8, 0.0);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t b = 0; b < 8; ++b) want[((i % 4) * G + cls[i]) * 8 + b] += rows[i * w + b];
        LaneDots::ClassRowSums8(rows.data(), w, cls.data(), n, G, acc.data());
        EXPECT_EQ(acc, want);
    }
    PermuKernel::UsePath(was);
}
