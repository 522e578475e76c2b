// The quadratic forms of many permutation orders side by side, against the
// scalar form of one order, bit for bit, on every path the CPU has.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/MatFunc.h"
#include "stats/OrderForms.h"
#include "stats/PermuKernel.h"

namespace {

std::uint64_t bits(double x) {
    std::uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

// A symmetric t x t matrix of mixed signs and magnitudes, with a zero row
// and column when t > 2 (as a pseudo-inverse of a rank-deficient set has).
std::vector<double> matrix(long t) {
    std::vector<double> A(static_cast<size_t>(t * t));
    for (long i = 0; i < t; ++i)
        for (long j = 0; j <= i; ++j) {
            const double x = std::sin(0.7 * i + 1.3 * j + 0.1) * std::pow(10.0, (i + j) % 7 - 3);
            A[i * t + j] = A[j * t + i] = (t > 2 && (i == 1 || j == 1)) ? 0.0 : x;
        }
    return A;
}

}  // namespace

TEST(OrderForms, WorkedCase) {
    // b'Ab for A = [2 1; 1 3]: b = (1, 2) gives 2 + 2*2 + 3*4 = 18, b = (-1, 0.5)
    // gives 2 - 1 + 0.75 = 1.75; the columns sit at 3 and 1 of rows of 4.
    const std::vector<double> A = {2.0, 1.0, 1.0, 3.0};
    const std::vector<double> b = {0.0, 2.0, 0.0, 1.0, 9.0, 0.5, 9.0, -1.0};
    const long idx[] = {3, 1};
    for (PermuKernel::Path path : PermuKernel::Paths()) {
        double out[2] = {0.0, 0.0};
        OrderForms::QuadForms(path, b.data(), 4, idx, 2, 2, A.data(), out);
        EXPECT_EQ(out[0], 18.0) << PermuKernel::PathName(path);
        EXPECT_EQ(out[1], 1.75) << PermuKernel::PathName(path);
    }
}

TEST(OrderForms, EveryPathEqualsTheScalarFormBitForBit) {
    for (long t : {1L, 2L, 5L, 7L, 63L, 65L, 130L}) {
        const std::vector<double> A = matrix(t);
        for (long R : {1L, 7L, 8L, 17L, 33L, 1001L}) {
            // The set's columns scattered among others, one of them repeated.
            const long stride = 2 * t + 3;
            std::vector<long> idx(static_cast<size_t>(t));
            for (long j = 0; j < t; ++j) idx[j] = (j == t - 1 && t > 1) ? idx[0] : 2 * j + 1;
            std::vector<double> b(static_cast<size_t>(R * stride));
            for (long q = 0; q < R * stride; ++q) b[q] = std::cos(0.37 * q) * (q % 5 == 0 ? 0.0 : 1.0 + q % 3);
            if (R > 2) b[2 * stride + idx[0]] = -0.0;
            std::vector<double> want(static_cast<size_t>(R)), a(static_cast<size_t>(t));
            for (long r = 0; r < R; ++r) {
                for (long j = 0; j < t; ++j) a[j] = b[r * stride + idx[j]];
                want[r] = MatFunc::At_B_A___(a.data(), A.data(), 0, t);
            }
            for (PermuKernel::Path path : PermuKernel::Paths()) {
                std::vector<double> got(static_cast<size_t>(R), -1.0);
                OrderForms::QuadForms(path, b.data(), stride, idx.data(), t, R, A.data(), got.data());
                for (long r = 0; r < R; ++r)
                    ASSERT_EQ(bits(got[r]), bits(want[r]))
                        << PermuKernel::PathName(path) << " t " << t << " R " << R << " order " << r;
            }
        }
    }
}
