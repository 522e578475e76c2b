// Shuffles, merge sort, triplet ordering and Hadamard designs. Permutations
// come from the independent transcription tests/data/stat/reference_values.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "common/MatFuncSort.h"
#include "common/StatFunc.h"
#include "test_util.h"

using VL = std::vector<long>;
using VVL = std::vector<VL>;

TEST(MatFuncShuffle, FixedPermutationsWhateverRanBefore) {
    const VVL expected = {{1, 0, 5, 2, 4, 3}, {1, 2, 4, 5, 3, 0}, {3, 2, 1, 5, 0, 4}};
    const VL x = {0, 1, 2, 3, 4, 5};
    VVL out, again;
    MatFunc::ShuffleVec(x, 3, out);
    EXPECT_EQ(out, expected);
    long other = -31;
    for (int i = 0; i < 7; ++i) StatFunc::gasdev(other);
    MatFunc::ShuffleVec(x, 3, again);
    EXPECT_EQ(again, expected);
    // The double form permutes in the same way; a shorter call is a prefix.
    std::vector<std::vector<double>> dout;
    MatFunc::ShuffleVec(std::vector<double>{0.5, 1.5, 2.5, 3.5, 4.5, 5.5}, 1, dout);
    EXPECT_EQ(dout, (std::vector<std::vector<double>>{{1.5, 0.5, 5.5, 2.5, 4.5, 3.5}}));
}

TEST(MatFuncShuffle, OneElementDrawsNothing) {
    long a = -99;
    StatFunc::ran1(a);
    const double next = StatFunc::ran1(a);
    long b = -99;
    StatFunc::ran1(b);
    std::vector<std::vector<double>> out;
    MatFunc::ShuffleVec(std::vector<double>{7.5}, 3, out);
    EXPECT_EQ(out, (std::vector<std::vector<double>>(3, {7.5})));
    EXPECT_EQ(StatFunc::ran1(b), next);  // the generator was not touched
}

TEST(MatFuncShuffle, StrataKeepTheirPositions) {
    const VVL strata = {{0, 1, 2, 3, 4, 5}, {0, 1, 2}, {3}, {4, 5}};
    VVL out;
    MatFunc::ShuffleVec(strata, 4, out);
    EXPECT_EQ(out, (VVL{{2, 1, 0, 3, 4, 5}, {2, 1, 0, 3, 4, 5}, {2, 1, 0, 3, 5, 4}, {0, 2, 1, 3, 5, 4}}));
    VVL big;
    MatFunc::ShuffleVec(VVL{{10, 11, 12, 13, 14, 15, 16, 17}, {0, 2, 4, 6}, {1, 3, 5, 7}}, 50, big);
    for (const VL& c : big)
        for (long i = 0; i < 8; ++i) EXPECT_EQ(c[i] % 2, i % 2);  // values stay in their stratum
    MatFunc::ShuffleVec(VVL{{4, 5, 6}}, 2, out);  // base only: unchanged copies
    EXPECT_EQ(out, (VVL{{4, 5, 6}, {4, 5, 6}}));
}

TEST(MatFuncShuffle, EmptyInputsAndCounts) {
    const char* msg = "The size of vector to be shuffled should not be empty! MatFunc::ShuffleVec";
    VVL out = {{1}};
    std::vector<std::vector<double>> dout;
    EXPECT_THROW_MSG(MatFunc::ShuffleVec(VL{}, 0, out), msg);  // fires even for n < 1
    EXPECT_TRUE(out.empty());
    EXPECT_THROW_MSG(MatFunc::ShuffleVec(std::vector<double>{}, 2, dout), msg);
    EXPECT_THROW_MSG(MatFunc::ShuffleVec(VVL{{0, 1}, {}}, 1, out), msg);
    MatFunc::ShuffleVec(VVL{{0, 1}, {}}, 0, out);  // n < 1: nothing tested, nothing built
    EXPECT_TRUE(out.empty());
    MatFunc::ShuffleVec(VL{1, 2}, -1, out);
    EXPECT_TRUE(out.empty());
}

TEST(MatFuncSort, MergeSortIsStable) {
    std::vector<double> key = {3, 1, 3, 2};
    VL idx = {0, 1, 2, 3};
    MatFunc::MergeSort(key, idx);
    EXPECT_EQ(key, (std::vector<double>{1, 2, 3, 3}));
    EXPECT_EQ(idx, (VL{1, 3, 0, 2}));
    // Every length up to 70 (all run and pass shapes), many ties, against std::stable_sort.
    long seed = -5;
    for (long n = 0; n <= 70; ++n) {
        std::vector<double> k(n);
        for (double& v : k) v = double(long(StatFunc::ran1(seed) * 6));
        VL order(n), ref(n);
        std::iota(order.begin(), order.end(), 0);
        std::iota(ref.begin(), ref.end(), 0);
        std::stable_sort(ref.begin(), ref.end(), [&](long a, long b) { return k[a] < k[b]; });
        std::vector<double> sorted = k;
        MatFunc::MergeSort(sorted, order);
        ASSERT_EQ(order, ref) << n;
        for (long i = 0; i < n; ++i) ASSERT_EQ(sorted[i], k[ref[i]]);
    }
    std::vector<double> k2 = {1, 2};
    VL i1 = {0};
    EXPECT_THROW_MSG(MatFunc::MergeSort(k2, i1), "The size of the two vector are not indentical! MatFunc::MergeSort");
}

TEST(MatFuncSort, TripletsAndHadamard) {
    VL a = {2, 1, 1}, b = {0, 5, 5}, c = {0, 2, 1};
    MatFunc::sort_vec_triplet(a, b, c);
    EXPECT_EQ(a, (VL{1, 1, 2}));
    EXPECT_EQ(b, (VL{5, 5, 0}));
    EXPECT_EQ(c, (VL{1, 2, 0}));
    VL d = {-1, 3, -1, 0}, e = {2, 0, -4, 9}, f = {0, 0, 0, 0};
    MatFunc::sort_vec_triplet(d, e, f);
    EXPECT_EQ(d, (VL{-1, -1, 0, 3}));
    EXPECT_EQ(e, (VL{-4, 2, 9, 0}));

    EXPECT_EQ(MatFunc::generateHadamard(4), (VVL{{1, 1, 1, 1}, {1, -1, 1, -1}, {1, 1, -1, -1}, {1, -1, -1, 1}}));
    EXPECT_EQ(MatFunc::generateHadamard(3), (VVL{{1, 1, 0}, {1, -1, 0}, {0, 0, 0}}));
    EXPECT_EQ(MatFunc::generateHadamard(1), (VVL{{1}}));
    const VVL H = MatFunc::generateHadamard(16);  // H H^T = 16 I
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) {
            long s = 0;
            for (int t = 0; t < 16; ++t) s += H[i][t] * H[j][t];
            ASSERT_EQ(s, i == j ? 16 : 0);
        }
    EXPECT_THROW_MSG(MatFunc::generateHadamard(0), "Invalid order! MatFunc::generateHadamard");
    EXPECT_THROW_MSG(MatFunc::generateHadamard(-4), "Invalid order! MatFunc::generateHadamard");
}
