// The quadratic forms of an inverse Gram matrix by environment blocks,
// summed over its entries, against the scalar form of the whole matrix and
// the lanes of OrderForms, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "common/MatFunc.h"
#include "stats/OrderForms.h"
#include "stats/SparseForms.h"

namespace {

// The inverse of a locus's c columns in each of E environments (column
// k * E + e: column k in environment e): a c x c block an environment, of
// mixed signs and magnitudes; environment 2's block is zeros (a rank cut),
// environment 4's a block whose column sums cancel (1, -1).
std::vector<double> env_block_inverse(long c, long E) {
    const long t = c * E;
    std::vector<double> A(static_cast<size_t>(t * t), 0.0);
    for (long e = 0; e < E; ++e)
        for (long k = 0; k < c; ++k)
            for (long l = 0; l <= k; ++l) {
                double x = std::sin(0.9 * e + 1.7 * k + 0.4 * l + 0.2) * std::pow(10.0, (e + k + l) % 5 - 2);
                if (e == 2) x = 0.0;
                if (e == 4) x = (k + l) % 2 ? -1.0 : 1.0;
                A[(k * E + e) * t + l * E + e] = A[(l * E + e) * t + k * E + e] = x;
            }
    return A;
}

bool same_double(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(SparseForms, WorkedCase) {
    // b'(2I)b over 8 columns, b = 1 .. 8: 2 (1 + 4 + ... + 64) = 408; eight
    // entries of 64 (an eighth) are not zero.
    std::vector<double> A(64, 0.0), b(8);
    std::vector<long> idx(8);
    for (long j = 0; j < 8; ++j) {
        A[j * 8 + j] = 2.0;
        b[j] = static_cast<double>(j + 1);
        idx[j] = j;
    }
    double out = 0.0;
    ASSERT_TRUE(SparseForms::QuadForms(b.data(), 8, idx.data(), 8, 1, A.data(), &out));
    EXPECT_EQ(out, 408.0);
}

// Blocks of 1 to 3 columns in 10 to 40 environments, the columns read in
// order and scattered through rows of cross products: every order's form
// is the scalar form of the whole matrix and the dense lanes' value, bit
// for bit.
TEST(SparseForms, EnvironmentBlocksGiveTheBitsOfTheWholeForm) {
    for (long c : {1L, 2L, 3L})
        for (long E : {10L, 17L, 40L}) {
            const long t = c * E, R = 37, stride = t + 5;
            const std::vector<double> A = env_block_inverse(c, E);
            std::vector<long> idx(static_cast<size_t>(t));
            // The columns out of order (7 is prime to every t here), from
            // place 3 of rows of t + 5 values.
            for (long j = 0; j < t; ++j) idx[j] = (j * 7) % t + 3;
            std::vector<double> b(static_cast<size_t>(R * stride));
            for (long q = 0; q < R * stride; ++q) b[q] = std::cos(0.37 * q + 0.1 * c) * (1.0 + (q % 11) * 0.3);
            std::vector<double> out(static_cast<size_t>(R)), lanes(static_cast<size_t>(R)), br(static_cast<size_t>(t));
            ASSERT_TRUE(SparseForms::QuadForms(b.data(), stride, idx.data(), t, R, A.data(), out.data()))
                << c << " x " << E;
            OrderForms::QuadForms(b.data(), stride, idx.data(), t, R, A.data(), lanes.data());
            // The entries found once, the orders taken in two groups as a
            // pass over the orders takes them.
            SparseForms::Entries entries;
            SparseForms::EntriesOf(A.data(), t, entries);
            std::vector<double> kept(static_cast<size_t>(R));
            const long half = 20;
            ASSERT_TRUE(SparseForms::QuadForms(b.data(), stride, idx.data(), half, entries, kept.data()));
            ASSERT_TRUE(SparseForms::QuadForms(b.data() + half * stride, stride, idx.data(), R - half, entries,
                                               kept.data() + half));
            for (long r = 0; r < R; ++r) {
                for (long j = 0; j < t; ++j) br[j] = b[r * stride + idx[j]];
                const double whole = MatFunc::At_B_A___(br.data(), A.data(), 0, t);
                EXPECT_TRUE(same_double(out[r], whole)) << c << " x " << E << " order " << r;
                EXPECT_TRUE(same_double(out[r], lanes[r])) << c << " x " << E << " order " << r;
                EXPECT_TRUE(same_double(kept[r], whole)) << c << " x " << E << " order " << r;
            }
        }
}

// Left to the dense forms, nothing written: a matrix with more than an
// eighth of its entries not zero (one environment, one dense row), and
// cross products that are not finite (0 x inf is NaN in the whole form).
TEST(SparseForms, DenseMatricesAndNonFiniteProductsAreLeft) {
    const long t = 2 * 10, R = 3;
    std::vector<long> idx(static_cast<size_t>(t));
    for (long j = 0; j < t; ++j) idx[j] = j;
    std::vector<double> b(static_cast<size_t>(R * t), 0.5);
    const double mark = -7.0;
    std::vector<double> out(static_cast<size_t>(R), mark);
    std::vector<double> A = env_block_inverse(2, 10);
    for (long i = 0; i < t; ++i) A[5 * t + i] = A[i * t + 5] = 0.25 + i;
    SparseForms::Entries entries;
    EXPECT_FALSE(SparseForms::QuadForms(b.data(), t, idx.data(), t, R, A.data(), out.data()));
    SparseForms::EntriesOf(A.data(), t, entries);
    EXPECT_FALSE(SparseForms::QuadForms(b.data(), t, idx.data(), R, entries, out.data()));
    std::vector<double> full(static_cast<size_t>(t * t), 1.0);
    EXPECT_FALSE(SparseForms::QuadForms(b.data(), t, idx.data(), t, R, full.data(), out.data()));
    const std::vector<double> blocks = env_block_inverse(2, 10);
    SparseForms::EntriesOf(blocks.data(), t, entries);
    ASSERT_TRUE(entries.sparse);
    for (double bad : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        b[t + 3] = bad;
        EXPECT_FALSE(SparseForms::QuadForms(b.data(), t, idx.data(), t, R, blocks.data(), out.data()));
        EXPECT_FALSE(SparseForms::QuadForms(b.data(), t, idx.data(), R, entries, out.data()));
    }
    for (double o : out) EXPECT_EQ(o, mark);
}
