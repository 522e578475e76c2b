// Candidate interval selection: numbering, interval tests, thresholds, peak
// filter, stepwise selection, cofactor windows and the plot block. Expected
// numbers were computed outside this code (R for the first interval's F, numpy
// and scipy for the rest) from the same small data sets.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <numeric>
#include <sstream>

#include "common/GlobVarb.h"
#include "doubles/selection_popu.h"
#include "engine/ScanFunc.h"
#include "selection/mk_slct.h"
#include "selection/mk_slct_I.h"
#include "stats/PermuKernel.h"
#include "test_util.h"

namespace {

class SelectTest : public testutil::DefaultSettings {};

// Eight lines, chromosomes of 3 and 2 markers: intervals 1, 2 and 4.
FakePopu small_popu() {
    FakePopu p({{10.0, 15.0}, {12.0}});
    p.set_trait({4.1, 5.3, 3.8, 6.2, 5.9, 4.4, 6.8, 5.0}, {{1, 1, -1, 1, -1, -1, 1, -1},
                                                          {1, -1, -1, 1, -1, 1, 1, -1},
                                                          {1, -1, 1, 1, -1, 1, -1, -1},
                                                          {-1, 1, 1, 1, -1, -1, 1, 1},
                                                          {1, 1, 1, -1, -1, 1, -1, -1}});
    return p;
}

TEST_F(SelectTest, IntervalNumbersSkipTheLastMarkerOfEachGroup) {
    FakePopu p = small_popu();
    Probe<mk_slct> s(&p);
    s.init(0);
    EXPECT_EQ(s._itvl, (std::vector<long>{1, 2, 4}));
    EXPECT_EQ(s._itvl_num, 3);
    std::vector<long> out{9, 9};
    s.candi_itvl(out);
    EXPECT_EQ(out, (std::vector<long>{1, 2, 4}));
}

// Without permutations: plain partial F tests against the mean, Storey's
// threshold, F_val of it. All p-values lie below the last grid value, so the
// estimated null proportion is 0 and the critical p is the level itself.
TEST_F(SelectTest, FalseDiscoveryRunTestsEveryIntervalAndPrintsThePlotBlock) {
    FakePopu p = small_popu();
    Probe<mk_slct> s(&p);
    s.ScltMkItvl(0);
    ASSERT_EQ(s._F_1D[0].size(), 3u);
    EXPECT_NEAR(s._F_1D[0][0], 0.5214899713, 1e-9);  // R: anova(lm(y~1), lm(y~1+AL+AR))
    EXPECT_NEAR(s._F_1D[0][1], 4.017305315203944, 1e-9);
    EXPECT_NEAR(s._F_1D[0][2], 4.396020179372393, 1e-9);
    ASSERT_EQ(s._P_1D[0].size(), 3u);
    EXPECT_NEAR(s._P_1D[0][0], 0.6227261866, 1e-8);
    EXPECT_NEAR(s._P_1D[0][1], 0.09113387875062229, 1e-8);
    EXPECT_NEAR(s._P_1D[0][2], 0.07913228610235512, 1e-8);
    EXPECT_DOUBLE_EQ(s._df1_1D[0], 2.0);
    EXPECT_DOUBLE_EQ(s._df2_1D[0], 5.0);
    EXPECT_DOUBLE_EQ(s._P_crt_1D[0], 0.05);
    EXPECT_NEAR(s._F_crt_1D[0], 5.786135043349964, 1e-6);  // scipy f.isf(0.05, 2, 5)
    EXPECT_TRUE(s._slct_itvl[0].empty());

    std::ostringstream os;
    s.output(0, os, 2);
    EXPECT_EQ(os.str(), "_plot_interval\n_critical_value 5.79\n_interval 1 2 4 ;\n0.52 4.02 4.40 ;\n\n");
    std::vector<std::vector<double>> M{{1.0}};
    EXPECT_FALSE(s.cofactor_mat(0, 2, M));
    EXPECT_TRUE(M.empty());
}

// Two traits: the first holds the observations in reverse order, the second
// the original ones; each is tested on its own observations.
TEST_F(SelectTest, EachTraitIsTestedOnItsOwnObservations) {
    FakePopu p({{10.0, 15.0}, {12.0}});
    FakePopu one = small_popu();
    std::vector<double> rev(one.traits[0].y.rbegin(), one.traits[0].y.rend());
    p.set_trait(rev, one.traits[0].A);
    p.set_trait(one.traits[0].y, one.traits[0].A);
    Probe<mk_slct> s(&p);
    s.ScltMkItvl(0);
    ASSERT_EQ(s._F_1D.size(), 2u);
    const double F0[] = {4.017305315203921, 0.5214899713467069, 0.11978279386712899};
    const double F1[] = {0.5214899713, 4.017305315203944, 4.396020179372393};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(s._F_1D[0][k], F0[k], 1e-9) << k;
        EXPECT_NEAR(s._F_1D[1][k], F1[k], 1e-9) << k;
    }
    EXPECT_EQ(s._P_1D[1].size(), 3u);
    EXPECT_NEAR(s._P_1D[1][0], 0.6227261866, 1e-8);
}

// With three given orders: the observed F are the partial F of the run
// without permutations (R's anova above, df (2, 5)); the permuted maxima were
// computed by hand as the residuals' (after the mean) fit on the two centred
// marker columns with the error count 6, here scaled by 5/6 for the mean's
// rank. The critical F is the mean of the sorted maxima 1 and 2 (k = 0.95 x 3
// truncated = 2), its p the closed tail of F(2, 5), (1 + 2F/5)^(-5/2).
TEST_F(SelectTest, PermutationRunKeepsMaximaThresholdAndStepwiseDropsWeakCandidates) {
    FakePopu p = small_popu();
    p.orders = {{7, 6, 5, 4, 3, 2, 1, 0}, {1, 0, 3, 2, 5, 4, 7, 6}, {2, 3, 0, 1, 6, 7, 4, 5}};
    Probe<mk_slct> s(&p);
    s.init(3);
    s.plot_itvl();
    EXPECT_NEAR(s._F_1D[0][0], 0.5214899713, 1e-9);
    EXPECT_NEAR(s._F_1D[0][1], 4.017305315203944, 1e-9);
    EXPECT_NEAR(s._F_1D[0][2], 4.396020179372393, 1e-9);
    ASSERT_EQ(s._max_F_1D[0].size(), 3u);
    EXPECT_NEAR(s._max_F_1D[0][0], 4.8207663782447385 * 5 / 6, 1e-9);
    EXPECT_NEAR(s._max_F_1D[0][1], 2.3034367141659686 * 5 / 6, 1e-9);
    EXPECT_NEAR(s._max_F_1D[0][2], 2.303436714165971 * 5 / 6, 1e-9);
    EXPECT_DOUBLE_EQ(s._df1_1D[0], 2.0);
    EXPECT_DOUBLE_EQ(s._df2_1D[0], 5.0);
    EXPECT_TRUE(s._P_1D.empty() || s._P_1D[0].empty());

    s.calcu_F_crt_1D();
    EXPECT_NEAR(s._F_crt_1D[0], 2.968417955171129, 1e-9);
    EXPECT_NEAR(s._P_crt_1D[0], 0.14131744282321212, 1e-8);

    // Intervals 2 and 4 pass and are peaks (4 is alone on its group).
    s.flt_itvl();
    EXPECT_EQ(s._slct_itvl[0], (std::vector<long>{2, 4}));
    ASSERT_EQ(s._itvl_X[0].size(), 2u);
    EXPECT_EQ(s._itvl_X[0][1], (Mat{p.traits[0].A[3], p.traits[0].A[4]}));

    // Plain tests against the mean give p 0.091 and 0.079, above the
    // per-test level 0.025321 of two candidates: neither enters.
    s.itvl_mdl_slct();
    EXPECT_TRUE(s._slct_itvl[0].empty());
    EXPECT_TRUE(s._itvl_X[0].empty());
}

// The orders of each trait are drawn once: the selection's table is the one
// the scans ask for afterwards, the population's orders packed as they are.
TEST_F(SelectTest, PermutationOrdersAreDrawnOncePerTraitAndKeptForTheScans) {
    FakePopu p = small_popu();
    const Mat A = p.traits[0].A;
    p.set_trait({3.0, 2.5, 4.0, 5.5, 1.0, 2.0, 6.0, 4.5}, A);
    Probe<mk_slct> s(&p);
    s.init(5);
    s.plot_itvl();
    EXPECT_EQ(p.permu_draws, 2);
    const auto table0 = s.permu_table(0, 5, 8), table1 = s.permu_table(1, 5, 8);
    EXPECT_EQ(p.permu_draws, 2);
    for (long t = 0; t < 2; ++t) {
        const auto& table = t == 0 ? table0 : table1;
        ASSERT_TRUE(table);
        std::vector<std::vector<long>> orders;
        p.GenertPermuSeq(t, orders, 5);
        for (long r = 1; r <= 5; ++r) {
            std::vector<long> row;
            for (long i = 0; i < 8; ++i) row.push_back(table->At(r, i));
            EXPECT_EQ(row, orders[r - 1]) << t << " " << r;
        }
    }
    // Another count of orders is drawn afresh; orders that do not fit give none.
    const long before = p.permu_draws;
    ASSERT_TRUE(s.permu_table(0, 4, 8));
    EXPECT_EQ(s.permu_table(0, 4, 8)->P, 4);
    EXPECT_EQ(p.permu_draws, before + 1);
    p.orders = {{0, 1, 2, 3, 4, 5, 6, 8}};
    EXPECT_FALSE(s.permu_table(1, 1, 8));
}

TEST_F(SelectTest, PermutationThresholdIndexStaysInsideTheSortedMaxima) {
    std::vector<double> shuffled(1000);
    std::iota(shuffled.begin(), shuffled.end(), 1.0);
    std::reverse(shuffled.begin() + 300, shuffled.end());
    struct Case {
        std::vector<double> max;
        double level;
        double expect;
    } cases[] = {
        {shuffled, 0.05, 950.5},     // sorted elements 949 and 950 (0-based)
        {shuffled, 0.0005, 999.5},   // k = 999: the two largest
        {shuffled, 0.0, 999.5},      // k = P clamped to P - 1
        {shuffled, 1.0, 1.5},        // k = 0 clamped to 1
        {shuffled, 1.5, 1.5},        // negative k clamped to 1
        {{4.0, 2.0}, 0.05, 3.0},     // P = 2: k = 1
        {{7.25}, 0.05, 7.25},        // P = 1: the single value
        {{3.0, 1.0, 2.0, 5.0, 4.0, 0.5, 6.0, 9.0, 8.0, 7.0}, 0.05, 8.5},  // k = 9
    };
    for (Case& c : cases) {
        std::vector<double> m = c.max;
        double F = 0.0, p = 0.0;
        ScanFunc::crt_from_max(m, 2.0, 5.0, c.level, true, F, p);
        EXPECT_DOUBLE_EQ(F, c.expect) << "P=" << m.size() << " level=" << c.level;
        EXPECT_TRUE(std::is_sorted(m.begin(), m.end()));
    }
}

// A map whose groups have one marker each: no interval, no test, no threshold.
TEST_F(SelectTest, MapWithoutIntervalsSelectsNothingWithOrWithoutPermutations) {
    for (long P : {0L, 2L}) {
        FakePopu p({{}, {}, {}});
        p.set_trait({1.0, 2.0, 4.0, 3.0}, {{1, -1, 1, -1}, {1, 1, -1, -1}, {-1, 1, 1, -1}});
        p.orders = {{1, 0, 3, 2}, {3, 2, 1, 0}};
        Probe<mk_slct> s(&p);
        s.ScltMkItvl(P);
        EXPECT_TRUE(s._itvl.empty());
        EXPECT_TRUE(s._slct_itvl[0].empty());
        EXPECT_DOUBLE_EQ(s._F_crt_1D[0], 0.0);
        EXPECT_DOUBLE_EQ(s._P_crt_1D[0], 1.0);
        std::ostringstream os;
        s.output(0, os, 2);
        EXPECT_EQ(os.str(), "_plot_interval\n_critical_value 0.00\n_interval ;\n;\n\n") << "P=" << P;
        Mat M;
        EXPECT_FALSE(s.cofactor_mat(0, 1, M));
    }
}

// Groups of 6 and 3 markers: intervals 1-5 (indices 0-4) and 7, 8 (5, 6).
TEST_F(SelectTest, PeakFilterWindowsStopAtGroupEdgesAndKeepTies) {
    FakePopu p({{5, 10, 10, 15, 10}, {20, 10}});
    Mat A(9, std::vector<double>{1, -1, 1, -1});
    p.set_trait({1, 2, 3, 4}, A);
    struct Case {
        std::vector<double> F;
        std::vector<long> kept;
    } cases[] = {
        {{5, 4, 6, 1, 1, 1, 1}, {3}},           // first interval of a group sees two to its right
        {{6, 1, 1, 7, 1, 1, 1}, {1, 4}},        // a larger F three intervals away does not hinder
        {{1, 5, 1, 6, 1, 1, 1}, {4}},           // two intervals away it does
        {{1, 1, 1, 1, 6, 8, 1}, {5, 7}},        // windows do not cross the group boundary
        {{1, 5, 5, 1, 1, 1, 1}, {2, 3}},        // equal neighbours are both kept
        {{3.0, 1, 1, 1, 1, 1, 1}, {1}},         // an F equal to the critical value passes
        {{2.9999999, 1, 1, 1, 1, 1, 1}, {}},    // below it does not
        {{1, 1, 1, 1, 1, 4, 4}, {7, 8}},        // the last interval of the map
    };
    for (const Case& c : cases) {
        Probe<mk_slct> s(&p);
        s.init(0);
        ASSERT_EQ(s._itvl, (std::vector<long>{1, 2, 3, 4, 5, 7, 8}));
        s._F_1D = {c.F};
        s._F_crt_1D = {3.0};
        s._df1_1D = {2.0};
        s._df2_1D = {10.0};
        s.flt_itvl();
        EXPECT_EQ(s._slct_itvl[0], c.kept) << "F[0]=" << c.F[0] << " F[4]=" << c.F[4];
        EXPECT_EQ(s._itvl_X[0].size(), c.kept.size());
    }
}

TEST_F(SelectTest, SidakLevels) {
    EXPECT_NEAR(mk_slct::sidak_level(0.05, 2), 0.025321, 5e-7);
    EXPECT_NEAR(mk_slct::sidak_level(0.05, 3), 0.016952, 5e-7);
    EXPECT_NEAR(mk_slct::sidak_level(0.05, 10), 0.005116, 5e-7);
}

// y = 5 + 2 x1 + c x2 + noise on 20 lines. Partial p of x2 given x1 (numpy,
// scipy): 0.0353 for c = 0.31, 0.0186 for c = 0.35; x3 given x1 is 0.16 and
// 0.18; x1 enters first (p ~ 1e-10).
TEST_F(SelectTest, StepwiseSelectionUsesTheSidakLevelOfTheCandidateCount) {
    const std::vector<double> x1{1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1};
    const std::vector<double> x2{1, 1, -1, -1, 1, 1, -1, -1, 1, 1, -1, -1, 1, 1, -1, -1, 1, 1, -1, -1};
    const std::vector<double> x3{1, 1, 1, 1, 1, -1, -1, -1, -1, -1, 1, -1, -1, 1, 1, -1, 1, -1, -1, 1};
    const std::vector<double> y31{7.61, 2.81, 7.49, 2.49, 7.41, 3.91, 5.79, 3.09, 7.01, 4.01,
                                  6.09, 2.89, 7.81, 2.51, 6.69, 3.59, 6.91, 3.21, 7.04, 2.24};
    const std::vector<double> y35{7.65, 2.85, 7.45, 2.45, 7.45, 3.95, 5.75, 3.05, 7.05, 4.05,
                                  6.05, 2.85, 7.85, 2.55, 6.65, 3.55, 6.95, 3.25, 7.0, 2.2};
    struct Case {
        const std::vector<double>* y;
        std::vector<long> candidates;  // 0 = x1, 1 = x2, 2 = x3 (interval numbers 1, 2, 3)
        std::vector<long> kept;
    } cases[] = {
        {&y31, {1, 2}, {1}},        // 0.0353 > 0.025321: x2 does not enter
        {&y35, {1, 2}, {1, 2}},     // 0.0186 < 0.025321: it enters and stays
        {&y35, {1, 2, 3}, {1}},     // 0.0186 > 0.016952 with three candidates
    };
    const std::vector<double>* cols[] = {&x1, &x2, &x3};
    for (const Case& c : cases) {
        FakePopu p({{10, 10, 10}});
        p.set_trait(*c.y, Mat(4, x1));
        Probe<mk_slct> s(&p);
        s.init(0);
        s._slct_itvl = {c.candidates};
        s._itvl_X.assign(1, {});
        for (long u : c.candidates) s._itvl_X[0].push_back({*cols[u - 1]});
        s.itvl_mdl_slct();
        EXPECT_EQ(s._slct_itvl[0], c.kept) << "candidates " << c.candidates.size();
        ASSERT_EQ(s._itvl_X[0].size(), c.kept.size());
        for (std::size_t u = 0; u < c.kept.size(); ++u) EXPECT_EQ(s._itvl_X[0][u][0], *cols[c.kept[u] - 1]);
    }
}

// Markers at 0, 5, 15, 25, 40, 50 cM (group 0) and 0, 20, 30 cM (group 1);
// candidates 1 (0-5), 4 (25-40) and 7 (group 1, 0-20).
class CofactorTest : public SelectTest {
protected:
    void SetUp() override {
        SelectTest::SetUp();
        p.set_trait({1, 2, 3}, Mat(9, std::vector<double>{1, -1, 1}));
        s.init(0);
        s._slct_itvl = {{1, 4, 7}};
        s._itvl_X = {{{{11, 11, 11}, {12, 12, 12}}, {{41, 41, 41}, {42, 42, 42}}, {{71, 71, 71}, {72, 72, 72}}}};
    }
    // The candidates whose columns M holds, by their first value.
    static std::vector<long> tags(const Mat& M) {
        std::vector<long> out;
        for (std::size_t c = 0; c < M.size(); c += 2) {
            EXPECT_EQ(M[c + 1][0], M[c][0] + 1);
            out.push_back(static_cast<long>(M[c][0]) / 10);
        }
        return out;
    }
    FakePopu p{{{5, 10, 10, 15, 10}, {20, 10}}};
    Probe<mk_slct> s{&p};
};

TEST_F(CofactorTest, CandidatesOutsideTheTestWindowServe) {
    struct Case {
        double wnd;
        long tested;
        std::vector<long> cofactors;
    } cases[] = {
        {10.0, 2, {4, 7}},   // 1 shares marker 2; 4 is exactly 10 cM from marker 3
        {10.5, 2, {7}},      // now 4 is inside the window
        {10.0, 3, {1, 7}},   // 1 is exactly 10 cM away; 4 shares marker 4
        {16.0, 3, {7}},
        {10.0, 1, {4, 7}},   // the candidate itself never serves
        {10.0, 5, {1, 7}},
        {10.0, 8, {1, 4}},   // other group: all of group 0, in candidate order
        {0.0, 3, {1, 7}},    // a zero window still excludes shared markers
        {100.0, 7, {1, 4}},
    };
    for (const Case& c : cases) {
        g_test_wnd = c.wnd;
        Mat M(5, std::vector<double>(3, -1.0));
        EXPECT_TRUE(s.cofactor_mat(0, c.tested, M));
        EXPECT_EQ(tags(M), c.cofactors) << "window " << c.wnd << " interval " << c.tested;
    }
}

TEST_F(CofactorTest, ConcurrentCallsGiveTheSequentialResults) {
    const std::vector<long> tested{1, 2, 3, 4, 5, 7, 8};
    std::vector<Mat> expect(tested.size());
    for (std::size_t k = 0; k < tested.size(); ++k) s.cofactor_mat(0, tested[k], expect[k]);
    const long N = 4000;
    std::vector<int> ok(N, 0);
#pragma omp parallel num_threads(8)
    {
        Mat M;
#pragma omp for schedule(dynamic, 7)
        for (long n = 0; n < N; ++n) {
            const std::size_t k = static_cast<std::size_t>(n) % tested.size();
            s.cofactor_mat(0, tested[k], M);
            ok[n] = M == expect[k];
        }
    }
    EXPECT_EQ(std::count(ok.begin(), ok.end(), 1), N);
}

// Two locus sides (a host-pathogen pairing): chromosome 2 (interval 4) is
// side 1. Intervals 1 and 2 are tested against the host orders, interval 4
// against side 1's own; the pair (1, 2) against the host orders, the pairs
// across the sides (1, 4) and (2, 4) against both; every permuted value of a
// permutation enters its maximum. Expected maxima computed outside (plain
// Python: least squares of the permuted residuals after the mean on the two
// centred columns, error count 5; pair columns the products of the flanking
// codes). Each list differs in some permutation from the maxima of one table
// for all tests (1D: 4.017, 1.920, 1.920 with the host orders; pairs: 3.761,
// 8.792, 6.389 with the host orders, 4.482, 1.173, 0.841 with side 1's).
class TwoSidePopu : public FakePopu {
public:
    using FakePopu::FakePopu;
    long locus_side(long k) const override { return k >= 4 ? 1 : 0; }
    std::shared_ptr<const PermuKernel::Table> SidePermuTable(long t, long P, long n) const override {
        (void)t;
        return PermuKernel::Pack(side_orders, P, n);
    }
    std::vector<std::vector<long>> side_orders;
};

// The small population's trait on two locus sides (intervals 4 on: side
// 1), with three host orders and three of side 1's.
TwoSidePopu two_side_popu() {
    FakePopu one = small_popu();
    TwoSidePopu p({{10.0, 15.0}, {12.0}});
    p.set_trait(one.traits[0].y, one.traits[0].A);
    p.orders = {{7, 6, 5, 4, 3, 2, 1, 0}, {1, 0, 3, 2, 5, 4, 7, 6}, {2, 3, 0, 1, 6, 7, 4, 5}};
    p.side_orders = {{2, 7, 0, 4, 3, 6, 5, 1}, {0, 1, 5, 7, 4, 2, 6, 3}, {2, 5, 0, 4, 3, 1, 7, 6}};
    return p;
}

class SidesProbe : public Probe<mk_slct_I> {
public:
    using Probe<mk_slct_I>::Probe;
    using mk_slct_I::_max_F_2D;
    using mk_slct_I::_F_2D;
    using mk_slct_I::_max_F_1D_side;
    using mk_slct_I::_F_crt_1D_side;
};

TEST_F(SelectTest, TwoLocusSidesTestedAgainstTheirOwnOrders) {
    FakePopu one = small_popu();
    TwoSidePopu p = two_side_popu();
    SidesProbe s(&p);
    s.init(3);
    EXPECT_TRUE(s.two_sides());
    s.plot_itvl();
    EXPECT_NEAR(s._F_1D[0][2], 4.396020179372393, 1e-9);  // observed values as with one side
    const double max_1D[] = {4.017305315203954, 5.723596256684491, 4.586693548387096};
    ASSERT_EQ(s._max_F_1D[0].size(), 3u);
    for (std::size_t q = 0; q < 3; ++q) EXPECT_NEAR(s._max_F_1D[0][q], max_1D[q], 1e-9) << q;
    EXPECT_DOUBLE_EQ(s._df1_1D[0], 2.0);
    EXPECT_DOUBLE_EQ(s._df2_1D[0], 5.0);

    s._itvl_X.assign(1, {});  // no 1D candidate: the pairs against the mean alone
    s.plot_itvl_pair();
    EXPECT_NEAR(s._F_2D[0][0][1], 0.09985207100591709, 1e-9);
    EXPECT_NEAR(s._F_2D[0][0][2], 2.558593750000001, 1e-9);
    EXPECT_NEAR(s._F_2D[0][1][2], 9.463180693069312, 1e-9);
    const double max_2D[] = {4.482122587968219, 8.792348130841118, 6.3890895953757205};
    ASSERT_EQ(s._max_F_2D[0].size(), 3u);
    for (std::size_t q = 0; q < 3; ++q) EXPECT_NEAR(s._max_F_2D[0][q], max_2D[q], 1e-9) << q;

    // One side: no second table is asked for.
    Probe<mk_slct> plain(&one);
    plain.init(3);
    EXPECT_FALSE(plain.two_sides());
}

// Each side of the one-locus selection keeps its own permutation maxima
// and passes at its own threshold, the two sharing the level: one
// threshold over both was set by the side whose F runs larger. Same data
// and orders as above. Maxima computed outside (plain Python, as above):
// host intervals 1 and 2 under the host orders 4.01731, 1.91953, 1.91953;
// interval 4 under side 1's orders 0.75635, 5.72360, 4.58669. With three
// orders each side's threshold is the mean of its two largest maxima:
// host 2.96842, side 1 5.15514 (as the one threshold over both was).
// Interval 2 (F 4.01731) passes the host's; before, below 5.15514, it did
// not. Interval 4 (F 4.39602) stays below side 1's.
TEST_F(SelectTest, TwoLocusSidesSelectedAtThresholdsOfTheirOwn) {
    TwoSidePopu p = two_side_popu();
    SidesProbe s(&p);
    s.init(3);
    s.plot_itvl();
    const double host[] = {4.017305315203954, 1.9195305951383081, 1.9195305951383081};
    const double side[] = {0.7563525674960297, 5.723596256684491, 4.586693548387096};
    ASSERT_EQ(s._max_F_1D_side.size(), 1u);
    ASSERT_EQ(s._max_F_1D_side[0].size(), 2u);
    for (std::size_t q = 0; q < 3; ++q) {
        EXPECT_NEAR(s._max_F_1D_side[0][0][q], host[q], 1e-9) << q;
        EXPECT_NEAR(s._max_F_1D_side[0][1][q], side[q], 1e-9) << q;
    }
    s.calcu_F_crt_1D();
    ASSERT_EQ(s._F_crt_1D_side[0].size(), 2u);
    EXPECT_NEAR(s._F_crt_1D_side[0][0], 0.5 * (host[0] + host[1]), 1e-9);
    EXPECT_NEAR(s._F_crt_1D_side[0][1], 0.5 * (side[1] + side[2]), 1e-9);
    EXPECT_NEAR(s._F_crt_1D[0], 0.5 * (host[0] + host[1]), 1e-9);
    s.flt_itvl();
    EXPECT_EQ(s._slct_itvl[0], (std::vector<long>{2}));
}

}  // namespace
