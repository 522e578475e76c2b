// Shuffles, merge sort, triplet ordering and Hadamard designs. Permutations
// come from the independent transcription tests/data/stat/reference_values.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

#include <omp.h>

#include "common/MatFuncSort.h"
#include "common/RandomCore.h"
#include "common/StatFunc.h"
#include "test_util.h"

using VL = std::vector<long>;
using VVL = std::vector<VL>;

TEST(MatFuncShuffle, FixedPermutationsWhateverRanBefore) {
    const VVL expected = {{4, 3, 0, 5, 2, 1}, {5, 3, 0, 4, 1, 2}, {4, 0, 1, 3, 2, 5}};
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
    EXPECT_EQ(dout, (std::vector<std::vector<double>>{{4.5, 3.5, 0.5, 5.5, 2.5, 1.5}}));
}

// Every order equally likely: over 100,000 orders of 10 each value lands in
// each position a tenth of the time (chi-square of the 10 x 10 table, 81 df,
// 0.001 point 126); a stratum of three takes each of its six orders a sixth
// of the time (5 df, 0.001 point 20.5). Swapping each place with any of the N
// places missed this by up to 29% of a cell.
TEST(MatFuncShuffle, EveryPositionUniform) {
    const long n = 100000, N = 10;
    VL x(N);
    std::iota(x.begin(), x.end(), 0L);
    VVL out;
    MatFunc::ShuffleVec(x, n, out);
    std::vector<double> where(N * N, 0.0);
    for (const VL& c : out)
        for (long p = 0; p < N; ++p) where[c[p] * N + p] += 1;
    double chi = 0;
    for (double o : where) chi += (o - n / N) * (o - n / N) / (n / N);
    EXPECT_LT(chi, 126.0);

    const long m = 60000;
    MatFunc::ShuffleVec(VVL{{0, 1, 2, 3}, {0, 2, 3}}, m, out);
    std::vector<double> orders(6, 0.0);
    for (const VL& c : out) {
        ASSERT_EQ(c[1], 1);
        orders[(c[0] == 0 ? 0 : c[0] == 2 ? 2 : 4) + (c[2] < c[3] ? 0 : 1)] += 1;
    }
    chi = 0;
    for (double o : orders) chi += (o - m / 6.0) * (o - m / 6.0) / (m / 6.0);
    EXPECT_LT(chi, 20.5);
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
    EXPECT_EQ(out, (VVL{{2, 1, 0, 3, 5, 4}, {2, 1, 0, 3, 5, 4}, {1, 2, 0, 3, 5, 4}, {0, 1, 2, 3, 5, 4}}));
    VVL big;
    MatFunc::ShuffleVec(VVL{{10, 11, 12, 13, 14, 15, 16, 17}, {0, 2, 4, 6}, {1, 3, 5, 7}}, 50, big);
    for (const VL& c : big)
        for (long i = 0; i < 8; ++i) EXPECT_EQ(c[i] % 2, i % 2);  // values stay in their stratum
    MatFunc::ShuffleVec(VVL{{4, 5, 6}}, 2, out);  // base only: unchanged copies
    EXPECT_EQ(out, (VVL{{4, 5, 6}, {4, 5, 6}}));
}

// Large shuffles build their copies on several threads from the states of one
// sequential run of draws: every copy, and the state the process-wide
// generator is left in, must match one plain sequential shuffle whatever the
// thread count.
TEST(MatFuncShuffle, LargeShufflesMatchTheSequentialRuleOnAnyThreads) {
    using Gen = RandomCore::MinStdShuffle<long>;
    const long copies = 300, N = 401;
    VL x(N);
    std::iota(x.begin(), x.end(), 0L);
    // Two environments and a stratum of one, as a multi-environment trait gives.
    VVL strata(4);
    strata[0] = x;
    for (long i = 0; i < N - 1; ++i) strata[1 + i % 2].push_back(i);
    strata[3] = {N - 1};

    Gen ref;
    long seed = -5251949;
    VVL plain(copies, x);
    for (VL& c : plain)
        for (long i = N - 1; i > 0; --i) std::swap(c[i], c[static_cast<long>(ref.ran1(seed) * (i + 1))]);
    const long plain_end = seed;
    Gen ref_s;
    long seed_s = -5251949;
    VVL by_strata(copies, x);
    for (VL& c : by_strata)
        for (std::size_t s = 1; s < strata.size(); ++s) {
            const VL& P = strata[s];
            const long size = static_cast<long>(P.size());
            for (long t = size - 1; t > 0; --t)
                std::swap(c[P[t]], c[P[static_cast<long>(ref_s.ran1(seed_s) * (t + 1))]]);
        }

    const int saved = omp_get_max_threads();
    for (int threads : {1, 3, 8}) {
        omp_set_num_threads(threads);
        VVL out;
        MatFunc::ShuffleVec(x, copies, out);
        EXPECT_EQ(out, plain) << threads << " threads";
        long s = plain_end;  // the shared generator continues where the sequential run stopped
        Gen cont = ref;
        long s_ref = plain_end;
        EXPECT_EQ(StatFunc::ran1(s), cont.ran1(s_ref)) << threads << " threads";
        MatFunc::ShuffleVec(strata, copies, out);
        EXPECT_EQ(out, by_strata) << threads << " threads";

        // The same orders drawn straight into rows of 32-bit positions: the
        // whole-row stratum as the plain shuffle, the environments as the
        // strata, and the generator left where the plain shuffle leaves it.
        auto rows_of = [&](const VVL& st) {
            std::vector<std::int32_t> flat(static_cast<std::size_t>(copies * N), -1);
            MatFunc::ShuffleRows(st, copies, flat.data());
            VVL back(copies);
            for (long c = 0; c < copies; ++c) back[c].assign(flat.begin() + c * N, flat.begin() + (c + 1) * N);
            return back;
        };
        EXPECT_EQ(rows_of(VVL{x, x}), plain) << threads << " threads";
        s = plain_end;
        s_ref = plain_end;
        cont = ref;
        EXPECT_EQ(StatFunc::ran1(s), cont.ran1(s_ref)) << threads << " threads";
        EXPECT_EQ(rows_of(strata), by_strata) << threads << " threads";
    }
    omp_set_num_threads(saved);
    // A row of one stratum order other than the whole row in sequence swaps
    // through the stratum's list: the same as the lists.
    VVL lists;
    const VVL reversed = {{5, 4, 3, 2, 1, 0}, {5, 4, 3, 2, 1, 0}};
    MatFunc::ShuffleVec(reversed, 3, lists);
    std::vector<std::int32_t> flat(18);
    MatFunc::ShuffleRows(reversed, 3, flat.data());
    for (long c = 0; c < 3; ++c) EXPECT_EQ(VL(flat.begin() + 6 * c, flat.begin() + 6 * c + 6), lists[c]);
}

namespace {

using Gen = RandomCore::MinStdShuffle<long>;

// The plain rule: copies shuffled in turn within each stratum from the fixed
// seed, then the generator's next draw from a caller's seed.
VVL sequential(const VVL& strata, long copies, double& next) {
    Gen g;
    long seed = -5251949;
    VVL out(copies, strata[0]);
    for (VL& c : out)
        for (std::size_t s = 1; s < strata.size(); ++s)
            for (long t = static_cast<long>(strata[s].size()) - 1; t > 0; --t)
                std::swap(c[strata[s][t]], c[strata[s][static_cast<long>(g.ran1(seed) * (t + 1))]]);
    long user = 977;
    next = g.ran1(user);
    return out;
}

// The copies of a shuffle as rows or as lists.
VVL shuffled(const VVL& strata, long copies, bool rows) {
    VVL got;
    if (!rows) {
        MatFunc::ShuffleVec(strata, copies, got);
        return got;
    }
    const long N = static_cast<long>(strata[0].size());
    std::vector<std::int32_t> flat(static_cast<std::size_t>(copies * N));
    MatFunc::ShuffleRows(strata, copies, flat.data());
    for (long k = 0; k < copies; ++k) got.emplace_back(flat.begin() + k * N, flat.begin() + (k + 1) * N);
    return got;
}

}  // namespace

TEST(MatFuncShuffle, DrawsStartedAheadAreTheSequentialOnes) {
    VL x(401);
    std::iota(x.begin(), x.end(), 0L);
    VVL envs = {x, {}, {}};
    for (long i = 0; i < 401; ++i) envs[1 + i % 2].push_back(i);
    VVL envs2 = envs;  // 400 draws a copy, as the whole row
    envs2.push_back({0, 1});
    struct Case {
        VVL ahead;    // strata run ahead
        VVL strata;   // strata shuffled
        long copies;  // copies run ahead and shuffled
        long drawn;
        bool rows;    // ShuffleRows, else ShuffleVec
        VVL again = {};        // strata of a second call before the shuffle, if any
        long again_copies = 0;
    };
    const Case cases[] = {
        {{x, x}, {x, x}, 300, 300, true},         // a team builds the copies
        {envs, envs, 300, 300, false},            // strata of the same draws a copy
        {{x, x}, envs2, 300, 300, true},          // 400 draws a copy either way: taken
        {{{0, 1, 2}, {0, 1, 2}}, {{0, 1, 2}, {0, 1, 2}}, 4, 4, false},  // copies on the caller's thread
        {{x, x}, {x, x}, 299, 300, true},         // other copies: dropped, drawn as usual
        {{x, {0, 1}}, {x, x}, 300, 300, true},    // other draws: dropped
        {{x, x}, {x, x}, 300, 300, true, envs2, 300},  // a second call for the same run: it goes on
        {{x, x}, envs, 300, 300, false, envs, 300},    // a second call for another run: that one
        {{x, x}, {x, x}, 300, 300, true, {x, x}, 299},  // a second call for other copies: none taken
    };
    const int saved = omp_get_max_threads();
    for (int threads : {1, 8})
        for (const Case& c : cases) {
            omp_set_num_threads(threads);
            double next = 0.0;
            const VVL want = sequential(c.strata, c.drawn, next);
            // A stored normal deviate outlives the shuffle, as without the run ahead.
            long g0 = -31;
            StatFunc::gasdev(g0);
            Gen stored;
            long s0 = -31;
            stored.gasdev(s0);
            MatFunc::ShuffleAhead(c.ahead, c.copies);
            if (!c.again.empty()) MatFunc::ShuffleAhead(c.again, c.again_copies);
            const VVL got = shuffled(c.strata, c.drawn, c.rows);
            EXPECT_EQ(got, want) << threads << " threads, " << c.copies << " copies ahead";
            long seed = 0;
            EXPECT_EQ(StatFunc::gasdev(seed), stored.gasdev(seed)) << threads << " threads";
            long user = 977;
            EXPECT_EQ(StatFunc::ran1(user), next) << threads << " threads, " << c.copies << " copies ahead";
        }
    omp_set_num_threads(saved);
    // A run nothing takes is stopped and joined at the next call or at exit.
    MatFunc::ShuffleAhead({x, x}, 100000);
    MatFunc::ShuffleAhead({x, x}, 3);
}

// A run through the stream started before the shuffles are known (a guess of
// its length) serves every later shuffle of its thread: shorter or longer
// than guessed, copies starting on and between the kept states (every 1,024
// draws), a later shuffle reaching further than the run went.
TEST(MatFuncShuffle, StreamRunAheadServesEveryLaterShuffle) {
    VL x(401), y(4097), z(21);
    std::iota(x.begin(), x.end(), 0L);
    std::iota(y.begin(), y.end(), 0L);
    std::iota(z.begin(), z.end(), 0L);
    VVL envs = {x, {}, {}};
    for (long i = 0; i < 401; ++i) envs[1 + i % 2].push_back(i);
    struct Shuffle {
        VVL strata;
        long copies;
        bool rows;
    };
    struct Case {
        long guess;                    // DrawAhead's draws (0: none)
        VVL ahead;                     // ShuffleAhead's strata after it, if any
        long ahead_copies;
        std::vector<Shuffle> shuffles;  // in turn
    };
    const std::vector<Case> cases = {
        {1000, {}, 0, {{{x, x}, 300, true}}},                                 // run shorter than the need
        {1000000, {}, 0, {{{x, x}, 300, true}, {envs, 7, false}}},            // longer; a small shuffle after
        {0, {x, x}, 300, {{{x, x}, 300, true}, {{x, x}, 700, true}}},         // the second reaches further
        {5000, {}, 0, {{{y, y}, 40, true}, {{y, y}, 3, false}}},              // copies start on kept states
        {20000, {{0, 1, 2}, {0, 1, 2}}, 4, {{{{0, 1, 2}, {0, 1, 2}}, 4, false}, {{x, x}, 50, true}}},
        {1, {}, 0, {{{x, {0, 1}}, 1, false}, {{x, x}, 300, true}}},           // one draw; a guess of one
        {100, {}, 0, {{{z, z}, 4000, true}}},  // short copies: runs of copies from one kept state
    };
    for (int threads : {1, 8})
        for (std::size_t i = 0; i < cases.size(); ++i) {
            // A thread of its own: a new run and generator, and the run's
            // end at the thread's exit.
            std::thread([&, i] {
                omp_set_num_threads(threads);
                const Case& c = cases[i];
                long g0 = -31;
                StatFunc::gasdev(g0);  // a stored normal deviate outlives the shuffles
                Gen stored;
                long s0 = -31;
                stored.gasdev(s0);
                if (c.guess > 0) MatFunc::DrawAhead(c.guess);
                if (!c.ahead.empty()) MatFunc::ShuffleAhead(c.ahead, c.ahead_copies);
                for (const Shuffle& sh : c.shuffles) {
                    double next = 0.0;
                    const VVL want = sequential(sh.strata, sh.copies, next);
                    EXPECT_EQ(shuffled(sh.strata, sh.copies, sh.rows), want)
                        << "case " << i << ", " << threads << " threads, " << sh.copies << " copies";
                    long user = 977;
                    EXPECT_EQ(StatFunc::ran1(user), next) << "case " << i << ", " << threads << " threads";
                }
                long seed = 0;
                EXPECT_EQ(StatFunc::gasdev(seed), stored.gasdev(seed)) << "case " << i;
            }).join();
        }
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
