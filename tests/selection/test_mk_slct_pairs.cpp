// Interval-pair selection: the pair F tests, thresholds, the 2D peak filter,
// stepwise selection, support rectangles, pair cofactors, the plot block and
// the parallel loop. The F values of the small data set were computed outside
// this code by exact least squares (fractions) in a separate script.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <memory>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "common/GlobVarb.h"
#include "common/StatFunc.h"
#include "doubles/population_files.h"
#include "doubles/selection_popu.h"
#include "selection/mk_slct_DIE_A.h"
#include "selection/mk_slct_DIE_B.h"
#include "selection/mk_slct_DI_A.h"
#include "selection/mk_slct_DI_B.h"
#include "selection/mk_slct_I.h"
#include "selection/mk_slct_IE.h"
#include "test_util.h"

namespace {

using Pairs = std::vector<std::vector<long>>;

// Opens the pair tables to the tests, which drive the steps one by one.
template <class Base>
class PairProbe : public Probe<Base> {
public:
    explicit PairProbe(data* d) : Probe<Base>(d) {}
    using Base::_F_2D;
    using Base::_P_2D;
    using Base::_max_F_2D;
    using Base::_df1_2D;
    using Base::_df2_2D;
    using Base::_F_crt_2D;
    using Base::_P_crt_2D;
    using Base::_slct_itvl_pair;
    using Base::_itvl_pair_X;
    using Base::_permu_times;
    using Base::_trait_num;
    using Base::pair_model_p;
};

class PairTest : public testutil::DefaultSettings {};

// Ten lines; group 1 of 4 markers (intervals 1, 2, 3), group 2 of 3 markers
// (intervals 5, 6), 10 cM apart.
FakePopu ten_lines() {
    FakePopu p({{10, 10, 10}, {10, 10}});
    p.set_trait({4.1, 5.3, 3.8, 6.2, 5.9, 4.4, 6.8, 5.0, 3.3, 5.7}, {{1, 1, -1, 1, -1, -1, 1, -1, 1, -1},
                                                                    {1, -1, -1, 1, -1, 1, 1, -1, 1, 1},
                                                                    {1, -1, 1, 1, -1, 1, -1, -1, -1, 1},
                                                                    {-1, 1, 1, 1, -1, -1, 1, 1, -1, -1},
                                                                    {1, 1, 1, -1, -1, 1, -1, -1, 1, -1},
                                                                    {-1, 1, -1, -1, 1, 1, -1, 1, 1, -1},
                                                                    {1, -1, 1, -1, 1, -1, -1, 1, 1, 1}});
    return p;
}

// Against the mean and the 1D candidate interval 3: F of (AA_L, AA_R) by
// exact least squares; with df1 = 2 the p value is (1 + 2F/df2)^(-df2/2).
TEST_F(PairTest, PairFTestsAgainstTheBackgroundAndTheOneLocusCandidates) {
    FakePopu p = ten_lines();
    PairProbe<mk_slct_I> s(&p);
    s.init(0);
    s._slct_itvl.assign(1, {3});
    s._itvl_X.assign(1, std::vector<Mat>(1));
    s.ItvlCoeffMat(0, 3, s._itvl_X[0][0]);
    testing::internal::CaptureStdout();
    s.plot_itvl_pair();
    testing::internal::GetCapturedStdout();

    ASSERT_EQ(s._F_2D[0].size(), 5u);  // intervals 1, 2, 3, 5, 6
    // The engine's sums of squares agree to about 1e-9 relative.
    EXPECT_NEAR(s._F_2D[0][0][3], 15.55199097837922, 1e-7);   // (1, 5)
    EXPECT_NEAR(s._F_2D[0][1][4], 2.8744310224089635, 2e-8);  // (2, 6)
    EXPECT_NEAR(s._F_2D[0][3][4], 0.513461416255375, 5e-9);   // (5, 6)
    for (std::size_t a = 0; a < 5; ++a)
        for (std::size_t b = 0; b <= a; ++b) EXPECT_EQ(s._F_2D[0][a][b], 0.0);
    // Work-list order: (0,1) (0,2) (0,3) (0,4) (1,2) (1,3) (1,4) (2,3) (2,4) (3,4).
    ASSERT_EQ(s._P_2D[0].size(), 10u);
    EXPECT_NEAR(s._P_2D[0][2], 0.007137354240657791, 1e-9);
    EXPECT_NEAR(s._P_2D[0][6], 0.1475770376196358, 1e-9);
    EXPECT_NEAR(s._P_2D[0][9], 0.6268821930454247, 1e-9);
    EXPECT_EQ(s._df1_2D[0], 2.0);
    EXPECT_EQ(s._df2_2D[0], 5.0);
}

TEST_F(PairTest, WorkListItemsMapToPairsInRowOrder) {
    const long n = 6;
    long w = 0;
    for (long a = 0; a < n; ++a)
        for (long b = a + 1; b < n; ++b, ++w) {
            long ga = -1, gb = -1;
            mk_slct_I::pair_of_item(w, n, ga, gb);
            EXPECT_EQ(std::make_pair(ga, gb), std::make_pair(a, b)) << "item " << w;
        }
}

TEST_F(PairTest, PermutationThresholdAndTraitsWithoutAValidTest) {
    FakePopu p = ten_lines();
    PairProbe<mk_slct_I> s(&p);
    s.init(0);
    s._trait_num = 1;
    s._permu_times = 1000;
    s._df1_2D = {2.0};
    s._df2_2D = {5.0};
    std::vector<double> mx(1000);
    std::iota(mx.begin(), mx.end(), 1.0);
    std::reverse(mx.begin(), mx.end());
    s._max_F_2D = {mx};
    s.calcu_F_crt_2D();
    EXPECT_DOUBLE_EQ(s._F_crt_2D[0], 0.5 * (950.0 + 951.0));  // sorted entries 949 and 950
    EXPECT_NEAR(s._P_crt_2D[0], std::pow(1.0 + 2.0 * 950.5 / 5.0, -2.5), 1e-15);
    EXPECT_EQ(s._max_F_2D[0].front(), 1.0);  // sorted in place

    // Levels that put k outside 1 .. P-1 read the first or last two entries.
    struct Case {
        double level;
        double crt;
    } cases[] = {{0.9999, 1.5}, {0.0, 999.5}, {-0.5, 999.5}};
    for (const Case& c : cases) {
        g_SL_mk = c.level;
        s.calcu_F_crt_2D();
        EXPECT_DOUBLE_EQ(s._F_crt_2D[0], c.crt) << "level " << c.level;
    }

    // Zero degrees of freedom: no threshold, no pair, no cofactor.
    g_SL_mk = 0.05;
    s._df1_2D = {0.0};
    s._F_2D = {Mat(5, std::vector<double>(5, 50.0))};
    s.calcu_F_crt_2D();
    EXPECT_EQ(s._F_crt_2D[0], 0.0);
    EXPECT_EQ(s._P_crt_2D[0], 1.0);
    s.flt_itvl_pair();
    EXPECT_TRUE(s._slct_itvl_pair[0][0].empty());
    Mat M{{1.0}};
    EXPECT_FALSE(s.cofactor_mat(0, 1, 5, M));
    EXPECT_TRUE(M.empty());
}

// One interval: nothing to pair, for a run with and without permutations.
TEST_F(PairTest, SingleIntervalGivesNoPairsAndNoThreshold) {
    for (long P : {0L, 20L}) {
        FakePopu p(std::vector<std::vector<double>>{{10.0}});
        p.set_trait({1, 2, 3, 4, 6}, {{1, -1, 1, -1, 1}, {1, 1, -1, -1, 1}});
        PairProbe<mk_slct_I> s(&p);
        testing::internal::CaptureStdout();
        s.ScltMkItvl(P);
        s.SlctMkItvlPair();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(s._F_crt_2D[0], 0.0) << P;
        EXPECT_TRUE(s._slct_itvl_pair[0][0].empty()) << P;
        std::vector<Pairs> out;
        s.candi_itvl_pair(out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], Pairs(2));
    }
}

// Groups of 5 and 4 markers: intervals 1-4 (indices 0-3) and 6-8 (4-6).
TEST_F(PairTest, PeakFilterKeepsLocalMaximaOfNonAdjacentIntervals) {
    FakePopu p({{10, 10, 10, 10}, {10, 10, 10}});
    p.set_trait(std::vector<double>(4, 1.0), Mat(9, std::vector<double>(4, 1.0)));
    PairProbe<mk_slct_I> s(&p);
    s.init(0);
    s._df1_2D = {2.0};
    s._df2_2D = {50.0};
    s._F_crt_2D = {3.0};
    s._slct_itvl = {{}};
    Mat F(7, std::vector<double>(7, 0.0));
    F[0][1] = 20;   // intervals 1, 2 share a marker: a peak, never kept
    F[0][2] = 6;    // (0,1) lies in its window
    F[3][5] = 9;    // last of group 1 with 7
    F[3][6] = 9;    // an equal neighbour does not hinder
    F[4][6] = 9.5;  // first of group 2: outside the window of index 3
    F[2][4] = 2.9;  // below the threshold
    s._F_2D = {F};
    s.flt_itvl_pair();
    EXPECT_EQ(s._slct_itvl_pair[0], (Pairs{{4, 4, 6}, {7, 8, 8}}));
    ASSERT_EQ(s._itvl_pair_X[0].size(), 3u);
    EXPECT_EQ(s._itvl_pair_X[0][0].size(), 2u);

    // The last interval of one group and the first of the next differ by 2.
    F.assign(7, std::vector<double>(7, 0.0));
    F[3][4] = 8;
    s._F_2D = {F};
    s._slct_itvl_pair.clear();
    s._itvl_pair_X.clear();
    s.flt_itvl_pair();
    EXPECT_EQ(s._slct_itvl_pair[0], (Pairs{{4}, {6}}));
}

// Two groups of 8 markers 6 cM apart: intervals 1-7 (indices 0-6, left
// markers at 0, 6, .., 36 cM) and 9-15 (indices 7-13).
class RectangleTest : public PairTest {
protected:
    void SetUp() override {
        PairTest::SetUp();
        p.set_trait({1, 2}, Mat(16, std::vector<double>(2, 1.0)));
        s.init(0);
        s._df1_2D = {2.0};
        s._df2_2D = {100.0};
        s._slct_itvl_pair = {Pairs{{3, 5}, {12, 9}}};
        F.assign(14, std::vector<double>(14, 0.0));
        F[2][10] = 20;  // the pair (3, 12)
        F[4][7] = 20;   // the pair (5, 9)
    }
    // Every pair of first intervals A and second intervals B, sorted.
    static std::set<std::pair<long, long>> rect(long a0, long a1, long b0, long b1) {
        std::set<std::pair<long, long>> r;
        for (long a = a0; a <= a1; ++a)
            for (long b = b0; b <= b1; ++b)
                if (b > a) r.insert({a, b});
        return r;
    }
    // The two rectangles of the fixture's pairs, the first one's second
    // intervals ending at last_b, as the lists candi_itvl_pair gives.
    static Pairs two_rects(long last_b) {
        std::set<std::pair<long, long>> want = rect(1, 5, 10, last_b);
        for (const auto& q : rect(3, 7, 9, 11)) want.insert(q);
        Pairs expect(2);
        for (const auto& q : want) {
            expect[0].push_back(q.first);
            expect[1].push_back(q.second);
        }
        return expect;
    }
    FakePopu p{{std::vector<double>(7, 6.0), std::vector<double>(7, 6.0)}};
    PairProbe<mk_slct_I> s{&p};
    Mat F;
};

TEST_F(RectangleTest, SupportRectanglesGrowThroughTheZoneAndStrongRowsUpToTheGroupEdges) {
    const double p0 = StatFunc::F_prob(2, 100, 20);
    struct Case {
        double p_cell;  // p of cell (5, 14) in units of p0, met when the right of B grows to 14
        long drop_off;
        long last_b;    // last second interval of the first rectangle
    } cases[] = {
        {0.0, 10, 14},          // nothing strong: 14 is 12 cM away and stays, the walk stops
        {9.9, 10, 15},    // p below 10 x p0 keeps it open: 15, the group's last
        {10.1, 10, 14},
        {9.9, 5, 14},     // the limit follows g_drop_off
    };
    for (const Case& c : cases) {
        g_drop_off = c.drop_off;
        Mat G = F;
        if (c.p_cell > 0) G[4][12] = StatFunc::F_val(2, 100, c.p_cell * p0);
        s._F_2D = {G};
        std::vector<Pairs> out;
        s.candi_itvl_pair(out);
        // Pair (3, 12) at 12 and 18 cM: rows within 10 cM of them join, then
        // one more row each way (failing, kept); the left of A stops at the
        // group edge. Pair (5, 9) at 24 and 0 cM: the left of B is an edge.
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], two_rects(c.last_b)) << "p " << c.p_cell << " drop-off " << c.drop_off;
    }
}

TEST_F(RectangleTest, StrongRowsWherePUnderflows) {
    // F(2, 1000) of the pairs 3000: every p below is 0 in a double, and ten
    // times the pairs' p reaches down to F 2983.9. A cell of F 2990 keeps
    // the rectangle open, one of 2983 does not (the first rectangle of the
    // test above).
    s._df2_2D = {1000.0};
    F[2][10] = 3000;
    F[4][7] = 3000;
    for (const auto& [cell_F, last_b] : {std::pair<double, long>{2990, 15}, {2983, 14}}) {
        Mat G = F;
        G[4][12] = cell_F;
        s._F_2D = {G};
        std::vector<Pairs> out;
        s.candi_itvl_pair(out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], two_rects(last_b)) << cell_F;
    }
}

TEST_F(RectangleTest, PairsWithinOneGroupListOnlyFirstBelowSecond) {
    s._slct_itvl_pair = {Pairs{{2}, {5}}};  // indices 1 and 4, at 6 and 24 cM
    F.assign(14, std::vector<double>(14, 0.0));
    F[1][4] = 30;
    s._F_2D = {F};
    std::vector<Pairs> out;
    s.candi_itvl_pair(out);
    // A grows over 1..4 (4 is 12 cM away); B over 3..7 (3 and 7 12 cM away).
    std::set<std::pair<long, long>> want = rect(1, 4, 3, 7);
    Pairs expect(2);
    for (const auto& q : want) {
        expect[0].push_back(q.first);
        expect[1].push_back(q.second);
    }
    EXPECT_EQ(out[0], expect);
}

// Group 1: markers 1-6 (intervals 1-5), group 2: markers 7-12 (intervals
// 7-11), 10 cM apart. Selected pairs (2, 8) and (1, 4) with columns tagged
// by their pair number.
TEST_F(PairTest, PairCofactorsOutsideTheTestWindow) {
    FakePopu p({std::vector<double>(5, 10.0), std::vector<double>(5, 10.0)});
    p.set_trait({1, 2}, Mat(12, std::vector<double>(2, 1.0)));
    PairProbe<mk_slct_I> s(&p);
    s.init(0);
    s._slct_itvl_pair = {Pairs{{2, 1}, {8, 4}}};
    s._itvl_pair_X = {{Mat{{10, 10}, {11, 11}}, Mat{{20, 20}, {21, 21}}}};
    auto tags = [](const Mat& M) {
        std::vector<long> t;
        for (std::size_t c = 0; c < M.size(); c += 2) t.push_back(static_cast<long>(M[c][0]) / 10);
        return t;
    };
    struct Case {
        double wnd;
        long i, j;
        std::vector<long> cofactors;
    } cases[] = {
        {10.0, 2, 8, {2}},        // the pair itself; (1, 4) lies on other groups
        {10.0, 2, 10, {1, 2}},    // same first interval, second exactly 10 cM off
        {10.5, 2, 10, {2}},       // now the second lies within the window too
        {10.0, 2, 9, {2}},        // both sides share markers
        {10.0, 4, 10, {1, 2}},    // both sides exactly 10 cM off
        {10.5, 4, 10, {2}},
        {10.0, 3, 11, {1, 2}},    // first shares a marker, second far
        {10.0, 1, 4, {1}},        // (1, 4) itself; (2, 8) on other groups
        {10.0, 3, 5, {1, 2}},     // (1, 4): first 10 cM off, second shares marker 5
    };
    for (const Case& c : cases) {
        g_test_wnd = c.wnd;
        Mat M(7, std::vector<double>(2, -1.0));
        EXPECT_TRUE(s.cofactor_mat(0, c.i, c.j, M));
        EXPECT_EQ(tags(M), c.cofactors) << "window " << c.wnd << " pair " << c.i << "," << c.j;
    }
}

// Four lines in two environments; group 1 markers 1-3, group 2 markers 4-6.
// The pair (1, 4): left markers 1 and 4, right markers 2 and 5.
TEST_F(PairTest, PairColumnsOfTheVariants) {
    FakePopu p({{10, 10}, {10, 10}});
    const Mat A{{1, -1, 1, -1}, {1, 1, -1, -1}, {-1, 1, 1, -1}, {1, 1, -1, 1}, {-1, 1, 1, 1}, {1, -1, -1, 1}};
    const Mat D{{-.5, .5, -.5, .5}, {.5, -.5, -.5, .5}, {.5, .5, .5, .5},
                {.5, .5, -.5, -.5}, {-.5, -.5, .5, .5}, {.5, -.5, .5, -.5}};
    p.set_trait({1, 2, 3, 4}, A, D, {"E1", "E1", "E2", "E2"});
    using V = std::vector<double>;
    const V AA_L{1, -1, -1, -1}, AA_R{-1, 1, -1, -1};
    Mat M{{7}, {7}, {7}, {7}, {7}, {7}, {7}, {7}, {7}, {7}};

    PairProbe<mk_slct_I> i(&p);
    i.init(0);
    i.ItvlPairCoeffMat(0, 1, 4, M);
    EXPECT_EQ(M, (Mat{AA_L, AA_R}));

    PairProbe<mk_slct_DI_A> da(&p);
    da.init(0);
    da.ItvlPairCoeffMat(0, 1, 4, M);
    EXPECT_EQ(M, (Mat{AA_L, AA_R}));
    da.ItvlCoeffMat(0, 1, M);
    EXPECT_EQ(M.size(), 4u);  // A and D of the interval

    PairProbe<mk_slct_DI_B> db(&p);
    db.init(0);
    db.ItvlPairCoeffMat(0, 1, 4, M);
    ASSERT_EQ(M.size(), 8u);
    EXPECT_EQ(M[0], AA_L);
    EXPECT_EQ(M[1], (V{.5, -.5, -.5, .5}));          // AD_L = A(1) D(4)
    EXPECT_EQ(M[2], (V{-.5, .5, .5, .5}));           // DA_L = D(1) A(4)
    EXPECT_EQ(M[4], AA_R);
    EXPECT_EQ(M[7], (V{-.25, .25, -.25, .25}));      // DD_R = D(2) D(5)

    PairProbe<mk_slct_IE> ie(&p);
    ie.init(0);
    ie.ItvlPairCoeffMat(0, 1, 4, M);
    EXPECT_EQ(M, (Mat{{1, -1, 0, 0}, {0, 0, -1, -1}, {-1, 1, 0, 0}, {0, 0, -1, -1}}));
    ie.ItvlCoeffMat(0, 1, M);
    EXPECT_EQ(M.size(), 4u);

    PairProbe<mk_slct_DIE_A> dea(&p);
    dea.init(0);
    mk_slct_I* as_pair = &dea;
    as_pair->ItvlPairCoeffMat(0, 1, 4, M);
    EXPECT_EQ(M.size(), 4u);
    as_pair->ItvlCoeffMat(0, 1, M);
    EXPECT_EQ(M.size(), 8u);

    PairProbe<mk_slct_DIE_B> deb(&p);
    deb.init(0);
    as_pair = &deb;
    as_pair->ItvlPairCoeffMat(0, 1, 4, M);
    ASSERT_EQ(M.size(), 16u);
    EXPECT_EQ(M[0], (V{1, -1, 0, 0}));             // AA_L in E1
    EXPECT_EQ(M[1], (V{0, 0, -1, -1}));            // AA_L in E2
    EXPECT_EQ(M[14], (V{-.25, .25, 0, 0}));        // DD_R in E1
    EXPECT_EQ(M[15], (V{0, 0, -.25, .25}));        // DD_R in E2
    as_pair->ItvlCoeffMat(0, 1, M);
    EXPECT_EQ(M.size(), 8u);
}

TEST_F(PairTest, PlotBlockFollowsTheOneLocusBlock) {
    FakePopu p = ten_lines();
    PairProbe<mk_slct_I> s(&p);
    testing::internal::CaptureStdout();
    s.ScltMkItvl(0);
    s.SlctMkItvlPair();
    testing::internal::GetCapturedStdout();
    std::ostringstream os;
    s.output(0, os, 6);
    const std::vector<std::string> lines = testutil::lines_of(os.str());
    const long k = testutil::find_line(lines, "_plot_interval_interaction");
    ASSERT_EQ(k, 5);  // _plot_interval, critical value, intervals, F values, empty line
    EXPECT_EQ(lines[0], "_plot_interval");
    std::ostringstream crt;
    crt << std::fixed << std::setprecision(2) << "_critical_value " << s._F_crt_2D[0];
    EXPECT_EQ(lines[6], crt.str());
    ASSERT_EQ(lines.size(), 13u);  // five rows, then an empty line
    for (long r = 0; r < 5; ++r) {
        const std::vector<std::string> w = testutil::words(lines[7 + r]);
        ASSERT_EQ(w.size(), 6u) << lines[7 + r];
        EXPECT_EQ(w.back(), ";");
        for (long c = 0; c <= r; ++c) EXPECT_EQ(w[c], "0.00");
    }
    std::ostringstream cell;
    cell << std::fixed << std::setprecision(2) << s._F_2D[0][0][3];
    EXPECT_EQ(testutil::words(lines[7])[3], cell.str());
    EXPECT_EQ(lines[12], "");
}

// Three groups of 8 markers 10 cM apart (intervals 1-7, 9-15, 17-23), 20
// lines, y = 10 + 1.5 x2 x10 + noise of SD 0.5: the pair (2, 10) and seven
// filtered pairs of noise whose intervals, with it, cover 21 markers. With
// the loci of every filtered pair in the background (rank 20 with the mean)
// no pair could be tested; each is judged beside its own loci, those of the
// pairs in the model, their columns and the one-locus intervals. p of an
// independent script (exact least squares in fractions; with df1 = 2 the p
// value is (1 + 2F/df2)^(-df2/2)).
TEST_F(PairTest, ModelSelectionJudgesEachPairBesideItsOwnLoci) {
    const char* codes[] = {
        "+-++++-++++----+++--",
        "+--+++---++----+--++",
        "++++-+-+--++--+---+-",
        "++++++++-+--+-+++-++",
        "-----+---+-+-+-+-+-+",
        "++-+++--+----++--++-",
        "++------+--++-+++-++",
        "++-----++-++-+--++++",
        "+-+--+-++-+---+-+-++",
        "++++-++-++-++++++--+",
        "++---+--+-++-++-++-+",
        "++++---+++-++++-+--+",
        "-+---++++---++--++++",
        "+--++++++++--++---++",
        "------+-+-++--++-++-",
        "--+---+----+-+-+--+-",
        "+-++----+----+++++-+",
        "+++++-++-+++----+-++",
        "++-+-+--+---++---+--",
        "+++++-++++++--++-+-+",
        "+--+++-+--++++----+-",
        "-++--+-+++++-+---++-",
        "--+-++----+++-+++-+-",
        "-++--++-+++--++-----"};
    Mat A;
    for (const char* c : codes) {
        A.emplace_back();
        for (const char* k = c; *k; ++k) A.back().push_back(*k == '+' ? 1.0 : -1.0);
    }
    FakePopu p({std::vector<double>(7, 10.0), std::vector<double>(7, 10.0), std::vector<double>(7, 10.0)});
    p.set_trait({11.5, 8.18, 8.85, 11.85, 8.47, 11.64, 9.33, 12.16, 8.85, 11.19, 8.56, 7.5, 7.96, 8.52, 8.14, 12.1,
                 8.72, 10.76, 8.0, 11.4},
                A);
    PairProbe<mk_slct_I> s(&p);
    s.init(0);
    const Pairs filtered{{2, 4, 6, 17, 19, 1, 5, 13}, {10, 12, 14, 20, 22, 21, 23, 18}};
    // The one-locus list and the filtered pairs with their columns.
    auto start = [&](std::vector<long> one_locus) {
        std::sort(one_locus.begin(), one_locus.end());
        s._slct_itvl = {one_locus};
        s._itvl_X.assign(1, std::vector<Mat>(one_locus.size()));
        for (std::size_t k = 0; k < one_locus.size(); ++k) s.ItvlCoeffMat(0, one_locus[k], s._itvl_X[0][k]);
        s._slct_itvl_pair = {filtered};
        s._itvl_pair_X.assign(1, std::vector<Mat>(filtered[0].size()));
        for (std::size_t u = 0; u < filtered[0].size(); ++u)
            s.ItvlPairCoeffMat(0, filtered[0][u], filtered[1][u], s._itvl_pair_X[0][u]);
    };
    const std::vector<long> members{1, 2, 4, 5, 6, 10, 12, 13, 14, 17, 18, 19, 20, 21, 22, 23};

    // The selection keeps the planted pair; the one-locus list gets every
    // filtered pair's intervals.
    start({9});
    s.itvl_pair_mdl_slct();
    EXPECT_EQ(s._slct_itvl_pair[0], (Pairs{{2}, {10}}));
    std::vector<long> widened = members;
    widened.insert(std::lower_bound(widened.begin(), widened.end(), 9L), 9L);
    EXPECT_EQ(s._slct_itvl[0], widened);
    ASSERT_EQ(s._itvl_pair_X[0].size(), 1u);

    struct Case {
        long u;
        std::vector<long> others, one_locus;
        double p;
    } cases[] = {
        {0, {}, {}, 1.5187670132819867e-07},       // df 2, 13
        {1, {0}, {}, 0.7162744213882863},          // df 2, 7
        {0, {1, 3}, {}, 0.22662933685623074},      // df 2, 1
        {1, {0}, {9}, 0.7471902106482975},         // df 2, 6
        {6, {0}, {9}, 0.10666043579669311},        // df 2, 6
    };
    for (const Case& c : cases) {
        std::vector<long> list = members;  // as the selection leaves it
        list.insert(list.end(), c.one_locus.begin(), c.one_locus.end());
        start(list);
        // Shared markers make the model singular: the engine's generalised
        // inverse agrees to about 2e-7 relative there.
        EXPECT_NEAR(s.pair_model_p(0, c.u, c.others, c.one_locus), c.p, 1e-6 * c.p) << c.u;
    }
}

// An item that fails ends the loop with the message of the lowest failing
// item in work-list order, whatever the threads: with permutations the pairs
// go diagonal by diagonal (3-5 before 2-6).
template <class Base>
class FailingPairs : public PairProbe<Base> {
public:
    using PairProbe<Base>::PairProbe;
    void ItvlPairCoeffMat(long t, long i, long j, Mat& M) const override {
        if ((i == 2 && j == 6) || (i == 3 && j == 5) || (i == 5 && j == 6))
            throw "pair " + std::to_string(i) + "-" + std::to_string(j);
        Base::ItvlPairCoeffMat(t, i, j, M);
    }
};

TEST_F(PairTest, FailingItemEndsTheRunWithTheFirstMessage) {
    for (int threads : {1, 2, 7}) {
        g_Threads = threads;
        FakePopu p = ten_lines();
        FailingPairs<mk_slct_I> s(&p);
        testing::internal::CaptureStdout();
        s.ScltMkItvl(10);
        EXPECT_THROW_MSG(s.SlctMkItvlPair(), "pair 3-5") << threads;
        testing::internal::GetCapturedStdout();
    }
}

// DH, 120 lines, 3 chromosomes of 10 markers (intervals 1-9, 11-19, 21-29):
// a QTL in interval 16 and an additive-by-additive pair in intervals 4 and 25.
struct PairRun {
    std::vector<Mat> F;
    std::vector<std::vector<double>> max_F;
    double df1 = 0, df2 = 0, crt = 0;
    std::vector<Pairs> selected, candidates;
    std::vector<long> slct_1D;
    std::string console;
};

PairRun run_fixture(int threads) {
    GlobVarb::reset_defaults();
    g_Threads = threads;
    auto d = testdoubles::load_fixture("selection/dh_epi");
    PairProbe<mk_slct_I> s(d.get());
    PairRun r;
    s.ScltMkItvl(1000);
    testing::internal::CaptureStdout();
    s.SlctMkItvlPair();
    r.console = testing::internal::GetCapturedStdout();
    r.F = s._F_2D;
    r.max_F = s._max_F_2D;
    r.df1 = s._df1_2D[0];
    r.df2 = s._df2_2D[0];
    r.crt = s._F_crt_2D[0];
    r.selected = s._slct_itvl_pair;
    s.candi_itvl_pair(r.candidates);
    r.slct_1D = s._slct_itvl[0];
    return r;
}

TEST_F(PairTest, PlantedPairIsSelectedIdenticallyForAnyThreadCount) {
    const PairRun one = run_fixture(1);
    ASSERT_EQ(one.selected.size(), 1u);
    const Pairs& sel = one.selected[0];
    bool found = false;
    for (std::size_t u = 0; u < sel[0].size(); ++u)
        found = found || (std::labs(sel[0][u] - 4) <= 1 && std::labs(sel[1][u] - 25) <= 1);
    EXPECT_TRUE(found) << "selected " << testing::PrintToString(sel);
    EXPECT_LE(sel[0].size(), 2u);
    // The candidates hold the selected pairs; the 1D list their members.
    const Pairs& cand = one.candidates[0];
    for (std::size_t u = 0; u < sel[0].size(); ++u) {
        bool listed = false;
        for (std::size_t v = 0; v < cand[0].size(); ++v)
            listed = listed || (cand[0][v] == sel[0][u] && cand[1][v] == sel[1][u]);
        EXPECT_TRUE(listed);
        EXPECT_TRUE(std::count(one.slct_1D.begin(), one.slct_1D.end(), sel[0][u]) == 1);
        EXPECT_TRUE(std::count(one.slct_1D.begin(), one.slct_1D.end(), sel[1][u]) == 1);
    }
    ASSERT_EQ(one.max_F[0].size(), 1000u);
    EXPECT_TRUE(std::is_sorted(one.max_F[0].begin(), one.max_F[0].end()));
    EXPECT_DOUBLE_EQ(one.crt, 0.5 * (one.max_F[0][949] + one.max_F[0][950]));
    EXPECT_EQ(one.df1, 2.0);
    EXPECT_EQ(one.console, "Using 1 threads ......\n\n");

    for (int threads : {2, 7}) {
        const PairRun r = run_fixture(threads);
        EXPECT_EQ(r.F, one.F) << threads;
        EXPECT_EQ(r.max_F, one.max_F) << threads;
        EXPECT_EQ(r.df1, one.df1);
        EXPECT_EQ(r.df2, one.df2);
        EXPECT_EQ(r.selected, one.selected);
        EXPECT_EQ(r.candidates, one.candidates);
        EXPECT_EQ(r.console, "Using " + std::to_string(threads) + " threads ......\n\n");
    }
}

// Pair sets of 70 columns (founder-like widths): the two columns of each
// pair and 68 products of them with fixed patterns over the lines. Such sets
// take the selection's small groups, handed to threads as they free up.
template <class Base>
class WidePairs : public PairProbe<Base> {
public:
    using PairProbe<Base>::PairProbe;
    void ItvlPairCoeffMat(long t, long i, long j, Mat& M) const override {
        Base::ItvlPairCoeffMat(t, i, j, M);
        const std::size_t base = M.size(), n = M[0].size();
        for (std::size_t k = base; k < 70; ++k) {
            std::vector<double> c(n);
            for (std::size_t r = 0; r < n; ++r) c[r] = M[k % base][r] * std::cos(0.3 * static_cast<double>(k * r + i));
            M.push_back(std::move(c));
        }
    }
};

TEST_F(PairTest, WideSetsGiveTheSameTablesForAnyThreadCount) {
    struct Run {
        std::vector<Mat> F;
        std::vector<std::vector<double>> max_F;
        double df1 = 0, df2 = 0;
    };
    auto run = [](int threads) {
        GlobVarb::reset_defaults();
        g_Threads = threads;
        auto d = testdoubles::load_fixture("selection/dh_epi");
        WidePairs<mk_slct_I> s(d.get());
        s.ScltMkItvl(60);
        testing::internal::CaptureStdout();
        s.SlctMkItvlPair();
        testing::internal::GetCapturedStdout();
        return Run{s._F_2D, s._max_F_2D, s._df1_2D[0], s._df2_2D[0]};
    };
    const Run one = run(1);
    EXPECT_EQ(one.df1, 70.0);
    ASSERT_EQ(one.max_F[0].size(), 60u);
    for (int threads : {2, 7}) {
        const Run r = run(threads);
        EXPECT_EQ(r.F, one.F) << threads;
        EXPECT_EQ(r.max_F, one.max_F) << threads;
        EXPECT_EQ(r.df1, one.df1);
        EXPECT_EQ(r.df2, one.df2);
    }
}

}  // namespace
