// Generator and deviates. Reference sequences come from the independent
// transcription tests/data/stat/reference_values.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "common/CommFunc.h"
#include "common/StatFunc.h"
#include "test_util.h"

namespace {
const double kFirstFive[5] = {0.29528207997571776, 0.57536932992533285, 0.25990899478081103, 0.23232805506900328,
                              0.73762154473812391};
}

TEST(StatFuncRandom, SequenceFromFixedSeedAndRestart) {
    for (int round = 0; round < 2; ++round) {  // a second stream from the same seed repeats it
        long seed = -5251949;
        for (double expected : kFirstFive) EXPECT_EQ(StatFunc::ran1(seed), expected);
        EXPECT_GT(seed, 0);
    }
    // A seed of 0 re-initialises like -1: compare against the stream from -1.
    long a = -1, b = 0;
    std::vector<double> fromMinusOne, fromZero;
    for (int i = 0; i < 4; ++i) fromMinusOne.push_back(StatFunc::ran1(a));
    for (int i = 0; i < 4; ++i) fromZero.push_back(StatFunc::ran1(b));
    EXPECT_EQ(fromMinusOne, fromZero);
    EXPECT_EQ(a, b);
    // The top of the modulus, negated, is a legal seed.
    long top = -2147483646;
    EXPECT_EQ(StatFunc::ran1(top), 0.9331577624814388);
    EXPECT_EQ(StatFunc::ran1(top), 0.6164979225101406);
    EXPECT_EQ(StatFunc::ran1(top), 0.5825140255421931);
}

// Only the very first call sees the empty table; run in a fresh process.
namespace {
void first_positive_seed_acts_as_one() {
    long seed = 7;
    const double u1 = StatFunc::ran1(seed);
    const double u2 = StatFunc::ran1(seed);
    const double u3 = StatFunc::ran1(seed);
    const bool ok = u1 == 0.41599935685098144 && u2 == 0.09196489075755929 && u3 == 0.7564104859514211 &&
                    seed == 1551901393;
    std::exit(ok ? 0 : 1);
}
}  // namespace

TEST(StatFuncRandomDeathTest, FirstPositiveSeedActsAsOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(first_positive_seed_acts_as_one(), ::testing::ExitedWithCode(0), "");
}

TEST(StatFuncRandom, GasdevPairAndCacheDiscard) {
    long seed = -5251949;
    EXPECT_EQ(StatFunc::gasdev(seed), 0.62929472990647362);  // x2 * fac first
    EXPECT_EQ(StatFunc::gasdev(seed), -1.7092882252810717);  // then the cached x1 * fac
    seed = -5251949;
    EXPECT_EQ(StatFunc::gasdev(seed), 0.62929472990647362);
    seed = -5251949;  // a negative seed drops the cached partner
    EXPECT_EQ(StatFunc::gasdev(seed), 0.62929472990647362);

    std::vector<double> v{1, 2, 3};
    seed = -5251949;
    StatFunc::gasdev_seq(seed, v, 2, 10.0, 4.0);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_DOUBLE_EQ(v[0], 10.0 + 2.0 * 0.62929472990647362);
    EXPECT_DOUBLE_EQ(v[1], 10.0 - 2.0 * 1.7092882252810717);
}

TEST(StatFuncRandom, ThirtyTwoBitTwinMatchesAndKeepsOwnState) {
    int s32 = -5251949;
    long s64 = -5251949;
    // Interleaving shows that neither generator advances the other.
    for (double expected : kFirstFive) {
        EXPECT_EQ(CommFunc::ran1(s32), expected);
        EXPECT_EQ(StatFunc::ran1(s64), expected);
    }
    EXPECT_EQ(long(s32), s64);
    s32 = -5251949;
    EXPECT_EQ(CommFunc::gasdev(s32), 0.62929472990647362);
    long other = -99;
    StatFunc::gasdev(other);
    EXPECT_EQ(CommFunc::gasdev(s32), -1.7092882252810717);
    std::vector<double> v;
    s32 = -5251949;
    CommFunc::gasdev_seq(s32, v, 2, 0.0, 1.0);
    EXPECT_EQ(v, (std::vector<double>{0.62929472990647362, -1.7092882252810717}));
}

TEST(StatFuncRandom, UniformGammaChiDeviates) {
    // Uniforms continue the running stream: from -5251949 they are the
    // stream's first values, rescaled.
    long seed = -5251949;
    EXPECT_DOUBLE_EQ(StatFunc::UniformDev(2, 5, seed), 2.885846239927153);
    EXPECT_DOUBLE_EQ(StatFunc::UniformDev(2, 5, seed), 3.7261079897759988);
    EXPECT_EQ(seed, 2132734687);
    long s1 = -4242, s2 = -4242;
    EXPECT_EQ(StatFunc::UniformDev(0, 1, s1), StatFunc::UniformDev(0, 1, s2));

    seed = -12345;
    EXPECT_DOUBLE_EQ(StatFunc::cheng_gamdev(seed, 2.5), 3.8135552277556504);
    EXPECT_DOUBLE_EQ(StatFunc::cheng_gamdev(seed, 2.5), 2.862440765610415);
    EXPECT_EQ(seed, 1071170776);

    // Moments: gamma(a, 1) has mean a and variance a; chi2_k mean k and
    // variance 2k. The sampler's variance draws need the chi-square spread
    // to 2%: 400,000 draws put the sample variance within 0.35% (one SE,
    // sqrt((2 + 12/k) / n) relative) of 2k.
    struct Row { double shape; bool chi; double mean, var, n, vartol; };
    for (const Row& r : {Row{3.0, false, 3.0, 3.0, 20000, 0.08}, Row{1.5, false, 1.5, 1.5, 20000, 0.08},
                         Row{5.0, true, 5.0, 10.0, 400000, 0.02}, Row{50.0, true, 50.0, 100.0, 400000, 0.02},
                         Row{302.0, true, 302.0, 604.0, 400000, 0.02}}) {
        seed = -2024;
        double s = 0, ss = 0;
        const long n = static_cast<long>(r.n);
        for (long i = 0; i < n; ++i) {
            const double x = r.chi ? StatFunc::chidev(seed, r.shape) : StatFunc::cheng_gamdev(seed, r.shape);
            ASSERT_GT(x, 0.0);
            s += x;
            ss += x * x;
        }
        const double mean = s / n, var = (ss - n * mean * mean) / (n - 1);
        EXPECT_NEAR(mean, r.mean, 5 * std::sqrt(r.var / n)) << r.shape;
        EXPECT_NEAR(var, r.var, r.vartol * r.var) << r.shape;
    }
}

// A million uniforms pass the Kolmogorov-Smirnov test at 0.01 (sqrt(n) D <
// 1.628), a 32-bin chi-square (31 df, 0.01 point 52.19) and an 8 x 8 chi-square
// of consecutive pairs (63 df, 0.01 point 92.01). Restarting at every draw
// put 6.2% of the draws in the lowest bin.
TEST(StatFuncRandom, UniformDrawsAreUniformAndIndependent) {
    const long n = 1000000;
    std::vector<double> u(static_cast<size_t>(n));
    long seed = -5251949;
    for (double& x : u) x = StatFunc::UniformDev(0.0, 1.0, seed);
    std::vector<double> bins(32, 0.0), pairs(64, 0.0);
    for (long i = 0; i < n; ++i) {
        bins[static_cast<size_t>(u[i] * 32)] += 1;
        if (i % 2 == 1) pairs[static_cast<size_t>(u[i - 1] * 8) * 8 + static_cast<size_t>(u[i] * 8)] += 1;
    }
    auto chi2 = [](const std::vector<double>& counts, double expected) {
        double c = 0;
        for (double o : counts) c += (o - expected) * (o - expected) / expected;
        return c;
    };
    EXPECT_LT(chi2(bins, n / 32.0), 52.19);
    EXPECT_LT(chi2(pairs, n / 2 / 64.0), 92.01);
    std::sort(u.begin(), u.end());
    double D = 0;
    for (long i = 0; i < n; ++i)
        D = std::max({D, (i + 1.0) / n - u[i], u[i] - static_cast<double>(i) / n});
    EXPECT_LT(std::sqrt(static_cast<double>(n)) * D, 1.628);
}

TEST(StatFuncRandom, RandAbsSequence) {
    long seed = 1;  // range 9: modulus 64; x = 5, 25, then 125, 305, ... until one lands in range
    EXPECT_EQ(StatFunc::RandAbs(0, 9, seed), 1);
    EXPECT_EQ(seed, 5);
    EXPECT_EQ(StatFunc::RandAbs(0, 9, seed), 6);
    EXPECT_EQ(seed, 25);
    EXPECT_EQ(StatFunc::RandAbs(0, 9, seed), 2);
    EXPECT_EQ(seed, 9);
    for (int i = 0; i < 200; ++i) {
        const long r = StatFunc::RandAbs(-3, 4, seed);
        ASSERT_GE(r, -3);
        ASSERT_LE(r, 4);
    }
}

TEST(StatFuncRandom, ExactMomentSequence) {
    struct Row { long n; double variance; };
    // Long sequences (a simulated population's residuals) reach the exact
    // moments too, in bounded time.
    for (const Row& r : {Row{2, 1.0}, Row{50, 1.0}, Row{200, 2.5}, Row{1000, 0.3}, Row{30000, 1.0},
                         Row{400000, 2.0}}) {
        long seed = -77;
        std::vector<double> v;
        StatFunc::gasdev_seq(seed, v, r.n, r.variance);
        ASSERT_EQ(long(v.size()), r.n);
        double s = 0, ss = 0;
        for (double x : v) s += x;
        for (double x : v) ss += x * x;
        EXPECT_LT(std::fabs(s), std::ldexp(1.0, -52)) << r.n;
        EXPECT_NEAR(ss / (r.n - 1), r.variance, 1e-12 * r.variance) << r.n;
    }
    // By hand for n = 2: the deviates 0.629..., -1.709... (times sd) centre to
    // +-d/2 and rescale to +-sqrt(variance / 2), the larger first.
    long s2 = -5251949;
    std::vector<double> pair;
    StatFunc::gasdev_seq(s2, pair, 2, 8.0);
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_NEAR(pair[0], 2.0, 1e-14);
    EXPECT_NEAR(pair[1], -2.0, 1e-14);
    // Variance 0: zeros, nothing drawn (the seed is untouched).
    long seed = 31;
    std::vector<double> v{4, 4};
    StatFunc::gasdev_seq(seed, v, 3, 0.0);
    EXPECT_EQ(v, (std::vector<double>(3, 0.0)));
    EXPECT_EQ(seed, 31);
}

TEST(StatFuncRandom, Refusals) {
    long s = 3;
    std::vector<double> v;
    std::vector<std::vector<double>> m;
    EXPECT_THROW_MSG(StatFunc::UniformDev(1, 1, s), "b must larger than a! StatFunc::UniformDev");
    EXPECT_THROW_MSG(StatFunc::chidev(s, 2), "Invalid degree of freedom! StatFunc::chidev");
    EXPECT_THROW_MSG(StatFunc::cheng_gamdev(s, 1.0), "Invalid shape parameter! StatFunc::cheng_gamdev");
    EXPECT_THROW_MSG(StatFunc::gasdev_seq(s, v, 1, 1.0), "Invalid size! StatFunc::gasdev_seq");
    EXPECT_THROW_MSG(StatFunc::gasdev_seq(s, v, 5, -1.0), "Invalid variance! StatFunc::gasdev_seq");
    long even = 12;
    EXPECT_THROW_MSG(StatFunc::RandAbs(0, 2, even), "Invalid seed! StatFunc::RandAbs");
    long neg = -3;
    EXPECT_THROW_MSG(StatFunc::RandAbs(0, 2, neg), "Invalid seed! StatFunc::RandAbs");
    EXPECT_THROW_MSG(StatFunc::RandAbs(5, 2, s), "Invalid range! StatFunc::RandAbs");
}

TEST(StatFuncRandom, MultipleNormalSequence) {
    // References: the python transcription, which takes its square roots and
    // inverses from a Jacobi eigen-decomposition instead of the SVD. The SVD
    // stops at an absolute 1e-8, so three rows agree only to that order.
    struct Row { std::vector<std::vector<double>> C; std::vector<std::vector<double>> firstSecondLast; long seedAfter; double tol; };
    const Row rows[] = {
        {{{2, 0.6}, {0.6, 1}},
         {{0.6753692354033406, -0.7538182920915583, -0.5558610697136485},
          {-0.30391962092032765, 1.0139212457566398, -0.46679508682239174}},
         1823548868, 1e-12},
        {{{1, 0.5, -0.2}, {0.5, 2, 0.3}, {-0.2, 0.3, 0.5}},
         {{0.6912764743781967, -1.403943918504746, 0.08687032395859423},
          {0.34676547861980533, 0.6245985426747149, -0.8793217481241967},
          {-0.2633886086174389, 0.2890076524711702, 0.25034181490496277}},
         1867649753, 1e-6},
    };
    for (const Row& r : rows) {
        long seed = -11;
        std::vector<std::vector<double>> out = {{1.0}};
        StatFunc::multiple_gasdev_seq(seed, out, 40, r.C);
        ASSERT_EQ(out.size(), r.C.size());
        EXPECT_EQ(seed, r.seedAfter);
        for (size_t i = 0; i < out.size(); ++i) {
            ASSERT_EQ(out[i].size(), 40u);
            EXPECT_NEAR(out[i][0], r.firstSecondLast[i][0], r.tol);
            EXPECT_NEAR(out[i][1], r.firstSecondLast[i][1], r.tol);
            EXPECT_NEAR(out[i][39], r.firstSecondLast[i][2], r.tol);
            double sum = 0;
            for (double v : out[i]) sum += v;
            EXPECT_NEAR(sum / 40, 0.0, 1e-14);  // rows leave the last pass centred
        }
    }
    long s = -1;
    std::vector<std::vector<double>> out;
    EXPECT_THROW_MSG(StatFunc::multiple_gasdev_seq(s, out, 1, {{1, 0}, {0, 1}}),
                     "Invalid size! StatFunc::multiple_gasdev_seq");
    EXPECT_THROW_MSG(StatFunc::multiple_gasdev_seq(s, out, 5, {{1}}),
                     "Invalid variance size! StatFunc::multiple_gasdev_seq");
    EXPECT_THROW_MSG(StatFunc::multiple_gasdev_seq(s, out, 5, {{1, 0}, {0}}),
                     "Invalid variance size! StatFunc::multiple_gasdev_seq");
}
