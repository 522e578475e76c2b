// Interval-triplet selection: pair runs, the triplet F tests, thresholds, the
// 3D peak filter, stepwise selection, support boxes, triplet cofactors, the
// environment columns and the plot block.
#include <gtest/gtest.h>

#include <algorithm>
#include <iomanip>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "common/GlobVarb.h"
#include "common/StatFunc.h"
#include "doubles/population_files.h"
#include "doubles/selection_popu.h"
#include "selection/mk_slct_T.h"
#include "selection/mk_slct_TE.h"
#include "test_util.h"

namespace {

using Lists = std::vector<std::vector<long>>;

// Opens the triplet tables to the tests, which drive the steps one by one.
template <class Base>
class TripletProbe : public Probe<Base> {
public:
    explicit TripletProbe(data* d) : Probe<Base>(d) {}
    using Base::_F_3D;
    using Base::_P_3D;
    using Base::_max_F_3D;
    using Base::_df1_3D;
    using Base::_df2_3D;
    using Base::_F_crt_3D;
    using Base::_P_crt_3D;
    using Base::_slct_itvl_triplet;
    using Base::_itvl_triplet_X;
    using Base::_itvl_axis;
    using Base::_candi_itvl_pair;
    using Base::_slct_itvl_pair;
    using Base::_itvl_pair_X;
    using Base::_df1_2D;
    using Base::_permu_times;
    using Base::_trait_num;
    using Base::cell;

    // Candidate pairs given by the test instead of the pair selection.
    std::vector<Lists> pairs;
    void candi_itvl_pair(std::vector<Lists>& out) override {
        if (pairs.empty())
            Base::candi_itvl_pair(out);
        else
            out = pairs;
    }
};

class TripletTest : public testutil::DefaultSettings {};

using Cell = std::tuple<long, long, long>;

// 40 lines with random codes and values on one linkage group of 32 markers
// 5 cM apart (intervals 1-31).
FakePopu random_line_group(unsigned seed) {
    FakePopu p({std::vector<double>(31, 5.0)});
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(10.0, 1.0);
    std::vector<double> y(40);
    for (double& v : y) v = noise(gen);
    Mat A(32, std::vector<double>(40));
    for (auto& row : A)
        for (double& v : row) v = (gen() & 1u) ? 1.0 : -1.0;
    p.set_trait(y, A);
    return p;
}

// The tested cells of the grid (F not 0), as interval numbers (x, y, z).
std::set<Cell> tested_cells(TripletProbe<mk_slct_T>& s) {
    std::set<Cell> out;
    const Lists& ax = s._itvl_axis[0];
    for (std::size_t a = 0; a < ax[0].size(); ++a)
        for (std::size_t b = 0; b < ax[1].size(); ++b)
            for (long k = 0; k < s._itvl_num; ++k)
                if (s.F_3D(0, static_cast<long>(a), static_cast<long>(b), k) != 0.0)
                    out.insert({ax[0][a], ax[1][b], s._itvl[k]});
    return out;
}

// Every (x, y) of the runs with y - x > 1 and every third interval of 1-31
// that is more than one interval number away from both.
std::set<Cell> expected_cells(const std::vector<std::pair<std::vector<long>, std::vector<long>>>& runs) {
    std::set<Cell> out;
    for (const auto& run : runs)
        for (long x : run.first)
            for (long y : run.second)
                for (long z = 1; z <= 31; ++z)
                    if (y - x > 1 && std::labs(z - x) > 1 && std::labs(z - y) > 1) out.insert({x, y, z});
    return out;
}

TEST_F(TripletTest, PairRunsGiveTheFirstBySecondIntervalsOfNeighbouringPairs) {
    FakePopu p = random_line_group(3);
    TripletProbe<mk_slct_T> s(&p);
    s.init(0);
    s._slct_itvl = {{}};
    s._itvl_X = {{}};
    s._itvl_pair_X = {{}};

    // (3,10) (3,11) (4,10) climb by at most one; (6,20) starts a new run;
    // (9,30) is a last isolated pair.
    s._candi_itvl_pair = {Lists{{3, 3, 4, 6, 9}, {10, 11, 10, 20, 30}}};
    std::vector<long> first, second;
    long pos = 0;
    s.get_scan_buf_2D(0, pos, first, second);
    EXPECT_EQ(pos, 3);
    EXPECT_EQ(first, (std::vector<long>{3, 4}));
    EXPECT_EQ(second, (std::vector<long>{10, 11}));
    s.get_scan_buf_2D(0, pos, first, second);
    EXPECT_EQ(pos, 4);
    EXPECT_EQ(first, (std::vector<long>{6}));
    EXPECT_EQ(second, (std::vector<long>{20}));
    s.get_scan_buf_2D(0, pos, first, second);
    EXPECT_EQ(pos, 5);
    EXPECT_EQ(first, (std::vector<long>{9}));

    struct Case {
        Lists pairs;
        std::vector<std::pair<std::vector<long>, std::vector<long>>> runs;
        std::size_t tests;
    } cases[] = {
        // Four first-second combinations, (4, 11) not a candidate itself;
        // 25 third intervals each.
        {{{3, 3, 4, 6, 9}, {10, 11, 10, 20, 30}}, {{{3, 4}, {10, 11}}, {{6}, {20}}, {{9}, {30}}}, 150},
        // (5, 6) is tested with nothing; with (5, 9) the thirds 4, 5, 6, 8,
        // 9 and 10 are left out.
        {{{5, 5}, {6, 9}}, {{{5}, {9}}}, 25},
    };
    for (const Case& c : cases) {
        s.pairs = {c.pairs};
        s._itvl_axis.clear();
        s._F_3D.clear();
        s._P_3D.clear();
        s.plot_itvl_triplet();
        const std::set<Cell> got = tested_cells(s);
        EXPECT_EQ(got, expected_cells(c.runs));
        EXPECT_EQ(got.size(), c.tests);
        EXPECT_EQ(s._P_3D[0].size(), c.tests);  // every cell tested once
        EXPECT_EQ(s._df1_3D[0], 2.0);
    }
    const std::set<Cell> got = tested_cells(s);
    for (long z : {4, 5, 6, 8, 9, 10}) EXPECT_EQ(got.count({5, 9, z}), 0u) << z;
    EXPECT_EQ(got.count({5, 9, 7}), 1u);
}

// Twelve lines on one group of 8 markers (intervals 1-7). The F values were
// computed outside this code by exact least squares
// (tests/data/triplet/triplet_f_reference.py).
TEST_F(TripletTest, TripletFTestsAgainstTheSelectedIntervalsAndPairs) {
    FakePopu p({std::vector<double>(7, 10.0)});
    p.set_trait({4.1, 5.3, 3.8, 6.2, 5.9, 4.4, 6.8, 5.0, 3.3, 5.7, 4.9, 6.1},
                {{1, 1, -1, 1, -1, -1, 1, -1, 1, -1, 1, 1},
                 {1, -1, -1, 1, -1, 1, 1, -1, 1, 1, -1, 1},
                 {1, -1, 1, 1, -1, 1, -1, -1, -1, 1, 1, -1},
                 {-1, 1, 1, 1, -1, -1, 1, 1, -1, -1, 1, -1},
                 {1, 1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1},
                 {-1, 1, -1, -1, 1, 1, -1, 1, 1, -1, 1, 1},
                 {1, -1, 1, -1, 1, -1, -1, 1, 1, 1, -1, -1},
                 {-1, -1, 1, 1, 1, -1, 1, -1, -1, 1, 1, 1}});
    // (1,4,6) (1,4,7) (2,4,6) (2,4,7), in test order: the partial F against
    // the background, with or without permutations (df2 = n - 7).
    const double f[4] = {1.21906984366865, 0.794074896860813, 0.176690491156689, 0.536407929286204};
    for (long P : {0L, 3L}) {
        // Three identity orders: every permuted F is the observed one.
        p.orders.assign(3, std::vector<long>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
        TripletProbe<mk_slct_T> s(&p);
        s.init(P);
        s._slct_itvl = {{2}};
        s._itvl_X = {{Mat()}};
        s.ItvlCoeffMat(0, 2, s._itvl_X[0][0]);
        s._itvl_pair_X = {{Mat()}};
        s.ItvlPairCoeffMat(0, 2, 6, s._itvl_pair_X[0][0]);
        s.pairs = {Lists{{1, 2}, {4, 4}}};
        s.plot_itvl_triplet();
        ASSERT_EQ(s._itvl_axis[0], (Lists{{1, 2}, {4}}));
        const long k6 = 5, k7 = 6;  // interval indices of 6 and 7
        // The engine's sums of squares agree to about 1e-8 relative.
        EXPECT_NEAR(s.F_3D(0, 0, 0, k6), f[0], 1e-7) << P;
        EXPECT_NEAR(s.F_3D(0, 0, 0, k7), f[1], 1e-7) << P;
        EXPECT_NEAR(s.F_3D(0, 1, 0, k6), f[2], 1e-7) << P;
        EXPECT_NEAR(s.F_3D(0, 1, 0, k7), f[3], 1e-7) << P;
        EXPECT_EQ(s._df1_3D[0], 2.0);
        EXPECT_EQ(s._df2_3D[0], 5.0);
        if (P == 0) {
            ASSERT_EQ(s._P_3D[0].size(), 4u);
            for (int u = 0; u < 4; ++u)  // df1 = 2: p = (1 + 2F/df2)^(-df2/2)
                EXPECT_NEAR(s._P_3D[0][u], std::pow(1.0 + 2.0 * f[u] / 5.0, -2.5), 1e-8) << u;
        } else {
            ASSERT_EQ(s._max_F_3D[0].size(), 3u);
            for (double m : s._max_F_3D[0]) EXPECT_NEAR(m, f[0], 1e-7);
        }
    }
}

TEST_F(TripletTest, PermutationThresholdClampsAndTraitsWithoutAnAdmissibleTriplet) {
    FakePopu p = random_line_group(4);
    TripletProbe<mk_slct_T> s(&p);
    s.init(0);
    s._trait_num = 1;
    s._permu_times = 1000;
    s._df1_3D = {2.0};
    s._df2_3D = {5.0};
    std::vector<double> mx(1000);
    for (std::size_t q = 0; q < mx.size(); ++q) mx[q] = 1000.0 - static_cast<double>(q);
    struct Case {
        double level;
        std::vector<double> maxima;
        double crt;
    } cases[] = {
        {0.05, mx, 0.5 * (950.0 + 951.0)},  // sorted entries 949 and 950
        {0.9999, mx, 1.5},                  // k = 0 read as 1
        {0.0, mx, 999.5},                   // k = P read as P - 1
        {-0.5, mx, 999.5},
        {0.05, {7.0}, 7.0},                 // one permutation: its one maximum
    };
    for (const Case& c : cases) {
        g_SL_mk = c.level;
        s._max_F_3D = {c.maxima};
        s.calcu_F_crt_3D();
        EXPECT_DOUBLE_EQ(s._F_crt_3D[0], c.crt) << "level " << c.level;
        EXPECT_NEAR(s._P_crt_3D[0], std::pow(1.0 + 2.0 * c.crt / 5.0, -2.5), 1e-15);
    }
    EXPECT_EQ(s._max_F_3D[0].front(), 7.0);
    g_SL_mk = 0.05;

    // Candidate pairs (5, 6) and (9, 10) (two runs) admit no triplet: no
    // test, no threshold, nothing kept, no cofactor.
    for (long P : {0L, 10L}) {
        TripletProbe<mk_slct_T> t(&p);
        t.init(P);
        t._slct_itvl = {{}};
        t._itvl_X = {{}};
        t._itvl_pair_X = {{}};
        t.pairs = {Lists{{5, 9}, {6, 10}}};
        t.SlctMkItvlTriplet();
        EXPECT_EQ(t._df1_3D[0], 0.0);
        EXPECT_EQ(t._df2_3D[0], 0.0);
        EXPECT_EQ(t._F_crt_3D[0], 0.0);
        EXPECT_EQ(t._slct_itvl_triplet[0], Lists(3));
        Mat M{{1.0}};
        EXPECT_FALSE(t.cofactor_mat(0, 1, 10, 20, M));
        EXPECT_TRUE(M.empty());
        std::vector<Lists> out;
        t.candi_itvl_triplet(out);
        EXPECT_EQ(out, std::vector<Lists>{Lists(3)});
    }
}

// Groups of 8 markers: intervals 1-7 (indices 0-6) and 9-15 (indices 7-13).
// Axis 0 = 1, 2, 3, 5 (a gap after 3), axis 1 = 9, 10, 11, 12.
TEST_F(TripletTest, PeakFilterWindowsStopAtGroupEdgesAndGapsAndKeepTies) {
    FakePopu p({std::vector<double>(7, 10.0), std::vector<double>(7, 10.0)});
    p.set_trait(std::vector<double>(4, 1.0), Mat(16, std::vector<double>(4, 1.0)));
    TripletProbe<mk_slct_T> s(&p);
    s.init(0);
    s._itvl_axis = {Lists{{1, 2, 3, 5}, {9, 10, 11, 12}}};
    s._F_3D = {std::vector<double>(4 * 4 * 14, 0.0)};
    s._df1_3D = {2.0};
    s._df2_3D = {50.0};
    s._F_crt_3D = {3.0};
    auto idx = [&](long itvl) { return std::find(s._itvl.begin(), s._itvl.end(), itvl) - s._itvl.begin(); };
    auto set = [&](long a, long b, long z, double F) { s._F_3D[0][s.cell(0, a, b, idx(z))] = F; };
    set(0, 0, 3, 3.0);    // (1, 9, 3): F equal to the critical F passes
    set(1, 0, 5, 2.9);    // below it
    set(0, 2, 6, 8.0);    // (1, 11, 6) and (1, 12, 6): equal neighbours, both peaks
    set(0, 3, 6, 8.0);
    set(1, 2, 6, 7.0);    // (2, 11, 6) lies in their windows
    set(2, 0, 13, 10.0);  // (3, 9, 13): the larger neighbour 5 lies past the gap
    set(3, 0, 13, 12.0);  // (5, 9, 13)
    set(3, 1, 7, 9.0);    // (5, 10, 7): last interval of group 1 ...
    set(3, 1, 9, 20.0);   // ... beside the first of group 2; (5, 10, 9) adjacent: not kept
    set(3, 3, 15, 15.0);  // (5, 12, 15): three steps from b = 0, outside its window
    s.flt_itvl_triplet();
    EXPECT_EQ(s._slct_itvl_triplet[0],
              (Lists{{1, 1, 1, 3, 5, 5, 5}, {9, 11, 12, 9, 9, 10, 12}, {3, 6, 6, 13, 13, 7, 15}}));
    ASSERT_EQ(s._itvl_triplet_X[0].size(), 7u);
    EXPECT_EQ(s._itvl_triplet_X[0][0].size(), 2u);

    // Untested cells (F 0.0) never pass, not even a critical F of 0.
    s._F_3D = {std::vector<double>(4 * 4 * 14, 0.0)};
    s._F_crt_3D = {0.0};
    s.flt_itvl_triplet();
    EXPECT_EQ(s._slct_itvl_triplet[0], Lists(3));
}

// y = 5 + 2 x1 + c x2 + noise on 20 lines. Partial p of x2 given x1 (numpy,
// scipy): 0.0353 for c = 0.31, 0.0186 for c = 0.35; x3 given x1 is 0.16 and
// 0.18. Here x1 is a selected pair (background), the triplets carry x2, x3.
TEST_F(TripletTest, StepwiseSelectionOfTripletsAtTheSidakLevel) {
    const std::vector<double> x1{1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1};
    const std::vector<double> x2{1, 1, -1, -1, 1, 1, -1, -1, 1, 1, -1, -1, 1, 1, -1, -1, 1, 1, -1, -1};
    const std::vector<double> x3{1, 1, 1, 1, 1, -1, -1, -1, -1, -1, 1, -1, -1, 1, 1, -1, 1, -1, -1, 1};
    const std::vector<double> y31{7.61, 2.81, 7.49, 2.49, 7.41, 3.91, 5.79, 3.09, 7.01, 4.01,
                                  6.09, 2.89, 7.81, 2.51, 6.69, 3.59, 6.91, 3.21, 7.04, 2.24};
    const std::vector<double> y35{7.65, 2.85, 7.45, 2.45, 7.45, 3.95, 5.75, 3.05, 7.05, 4.05,
                                  6.05, 2.85, 7.85, 2.55, 6.65, 3.55, 6.95, 3.25, 7.0, 2.2};
    const std::vector<double>* cols[] = {&x1, &x2, &x3};
    struct Case {
        const std::vector<double>* y;
        std::vector<long> triplets;  // columns 1 = x1, 2 = x2, 3 = x3
        std::vector<long> kept;
    } cases[] = {
        {&y35, {2, 3}, {2}},     // 0.0186 < 0.025321 (m = 2)
        {&y31, {2, 3}, {}},      // 0.0353 > 0.025321
        {&y35, {2, 3, 1}, {}},   // 0.0186 > 0.016952 (m = 3); x1 adds nothing
        {&y31, {3}, {3}},        // one triplet: kept without a test
    };
    for (const Case& c : cases) {
        FakePopu p({{10, 10, 10}});
        p.set_trait(*c.y, Mat(4, x1));
        TripletProbe<mk_slct_T> s(&p);
        s.init(0);
        s._itvl_X = {{}};
        s._itvl_pair_X = {{Mat{x1}}};
        s._slct_itvl_triplet = {Lists(3)};
        s._itvl_triplet_X = {{}};
        for (long u : c.triplets) {
            // Interval numbers stand for the column: (u, u + 10, u + 20).
            for (long q = 0; q < 3; ++q) s._slct_itvl_triplet[0][q].push_back(u + 10 * q);
            s._itvl_triplet_X[0].push_back({*cols[u - 1]});
        }
        s.itvl_triplet_mdl_slct();
        Lists want(3);
        for (long u : c.kept)
            for (long q = 0; q < 3; ++q) want[q].push_back(u + 10 * q);
        EXPECT_EQ(s._slct_itvl_triplet[0], want) << c.triplets.size() << " triplets";
        ASSERT_EQ(s._itvl_triplet_X[0].size(), c.kept.size());
        for (std::size_t u = 0; u < c.kept.size(); ++u) EXPECT_EQ(s._itvl_triplet_X[0][u][0], *cols[c.kept[u] - 1]);
    }
}

// Three groups of 12 markers: intervals 1-11, 13-23, 25-35. Group 1 has its
// markers at 0, 12, 24, 36, 45.5, 55.5, 67.5, ... cM (interval 5 lies 9.5 cM
// from 4 and exactly 10.0 cM from 6); groups 2 and 3 are spaced 12 cM.
// Axis 0 = 3..7, axis 1 = 15..19.
class BoxTest : public TripletTest {
protected:
    void SetUp() override {
        TripletTest::SetUp();
        p.set_trait({1, 2}, Mat(36, std::vector<double>(2, 1.0)));
        s.init(0);
        s._itvl_axis = {Lists{{3, 4, 5, 6, 7}, {15, 16, 17, 18, 19}}};
        s._F_3D = {std::vector<double>(5 * 5 * 33, 0.0)};
        s._df1_3D = {2.0};
        s._df2_3D = {100.0};
    }
    void set(long x, long y, long z, double F) {
        const long k = std::find(s._itvl.begin(), s._itvl.end(), z) - s._itvl.begin();
        s._F_3D[0][s.cell(0, x - 3, y - 15, k)] = F;
    }
    // Every cell of the boxes, each triplet's numbers ascending.
    static std::set<Cell> boxes(const std::vector<std::vector<std::vector<long>>>& list) {
        std::set<Cell> out;
        for (const auto& box : list)
            for (long x : box[0])
                for (long y : box[1])
                    for (long z : box[2]) {
                        long v[3] = {x, y, z};
                        std::sort(v, v + 3);
                        out.insert({v[0], v[1], v[2]});
                    }
        return out;
    }
    static Lists as_lists(const std::set<Cell>& cells) {
        Lists l(3);
        for (const Cell& c : cells) {
            l[0].push_back(std::get<0>(c));
            l[1].push_back(std::get<1>(c));
            l[2].push_back(std::get<2>(c));
        }
        return l;
    }
    FakePopu p{{{12, 12, 12, 9.5, 10, 12, 12, 12, 12, 12, 12}, std::vector<double>(11, 12.0),
                std::vector<double>(11, 12.0)}};
    TripletProbe<mk_slct_T> s{&p};
};

TEST_F(BoxTest, LoneTripletAwayFromEdgesGivesTwentySevenCells) {
    set(6, 17, 30, 20.0);  // neighbours 12 cM away on every axis, all p = 1
    s._slct_itvl_triplet = {Lists{{6}, {17}, {30}}};
    std::vector<Lists> out;
    s.candi_itvl_triplet(out);
    ASSERT_EQ(out.size(), 1u);
    const Lists want = as_lists(boxes({{{5, 6, 7}, {16, 17, 18}, {29, 30, 31}}}));
    EXPECT_EQ(want[0].size(), 27u);
    EXPECT_EQ(out[0], want);
}

TEST_F(BoxTest, BoxesGrowThroughTheZoneAndStrongSlicesAndStopAtEdges) {
    const double p0 = StatFunc::F_prob(2, 100, 20);
    // T1 (5, 17, 29): axis 0 takes 4 (9.5 cM, in the zone), then 3 (the
    // first slice outside it, failing) and 6 (exactly 10.0 cM: outside,
    // failing), not 7. Axis 1: slice 18 holds a p below 10 x p0, so 19 is
    // taken too; slice 16 holds one just above it and ends that side.
    set(5, 17, 29, 20.0);
    set(5, 18, 29, StatFunc::F_val(2, 100, 9.9 * p0));
    set(5, 16, 29, StatFunc::F_val(2, 100, 10.1 * p0));
    // T2 (6, 16, 1) and T3 (7, 16, 1): equal, neighbouring and with one box:
    // interval 1 starts the map and 7 ends axis 0; the cells sort to
    // (1, x, y).
    set(6, 16, 1, 20.0);
    set(7, 16, 1, 20.0);
    s._slct_itvl_triplet = {Lists{{5, 6, 7}, {17, 16, 16}, {29, 1, 1}}};
    std::vector<Lists> out;
    s.candi_itvl_triplet(out);
    const std::set<Cell> want =
        boxes({{{3, 4, 5, 6}, {16, 17, 18, 19}, {28, 29, 30}}, {{5, 6, 7}, {15, 16, 17}, {1, 2}}});
    EXPECT_EQ(want.size(), 48u + 18u);
    EXPECT_EQ(out[0], as_lists(want));

    // The limit follows g_drop_off: at 5 the strong slice 18 no longer is.
    g_drop_off = 5;
    s._slct_itvl_triplet = {Lists{{5}, {17}, {29}}};
    s.candi_itvl_triplet(out);
    EXPECT_EQ(out[0], as_lists(boxes({{{3, 4, 5, 6}, {16, 17, 18}, {28, 29, 30}}})));
}

TEST_F(BoxTest, TraitWithoutCandidatePairsGetsEmptyListsAndTheNextIsServed) {
    FakePopu two{{{12, 12, 12, 9.5, 10, 12, 12, 12, 12, 12, 12}, std::vector<double>(11, 12.0),
                  std::vector<double>(11, 12.0)}};
    two.set_trait({1, 2}, Mat(36, std::vector<double>(2, 1.0)));
    two.set_trait({1, 2}, Mat(36, std::vector<double>(2, 1.0)));
    TripletProbe<mk_slct_T> s(&two);
    s.init(0);
    ASSERT_EQ(s._itvl_num, 33);
    s._itvl_axis = {Lists(), Lists{{3, 4, 5, 6, 7}, {15, 16, 17, 18, 19}}};
    s._F_3D = {std::vector<double>(), std::vector<double>(5 * 5 * 33, 0.0)};
    s._df1_3D = {0.0, 2.0};
    s._df2_3D = {0.0, 100.0};
    s._F_3D[1][s.cell(1, 3, 2, 27)] = 20.0;  // (6, 17, 30)
    s._slct_itvl_triplet = {Lists(3), Lists{{6}, {17}, {30}}};
    std::vector<Lists> out;
    s.candi_itvl_triplet(out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], Lists(3));
    EXPECT_EQ(out[1][0].size(), 27u);
}

// Three groups of 6 markers 10 cM apart: intervals 1-5, 7-11, 13-17. Kept
// triplets (2, 8, 14) and (1, 4, 9), columns tagged by their number.
TEST_F(TripletTest, TripletCofactorsOutsideTheTestWindow) {
    FakePopu p({std::vector<double>(5, 10.0), std::vector<double>(5, 10.0), std::vector<double>(5, 10.0)});
    p.set_trait({1, 2}, Mat(18, std::vector<double>(2, 1.0)));
    TripletProbe<mk_slct_T> s(&p);
    s.init(0);
    s._slct_itvl_triplet = {Lists{{2, 1}, {8, 4}, {14, 9}}};
    s._itvl_triplet_X = {{Mat{{10, 10}, {11, 11}}, Mat{{20, 20}, {21, 21}}}};
    auto tags = [](const Mat& M) {
        std::vector<long> t;
        for (std::size_t c = 0; c < M.size(); c += 2) t.push_back(static_cast<long>(M[c][0]) / 10);
        return t;
    };
    struct Case {
        double wnd;
        long i, j, k;
        std::vector<long> cofactors;
    } cases[] = {
        {10.0, 2, 8, 14, {2}},      // the first itself; (1, 4, 9) lies on other groups
        {10.0, 2, 8, 16, {1, 2}},   // third position clear and exactly 10 cM or more off
        {10.5, 2, 8, 16, {2}},      // now within the window
        {10.0, 3, 9, 15, {2}},      // every position shares a marker
        {10.0, 3, 10, 15, {1, 2}},  // only the second position is clear and far
        {10.0, 1, 3, 10, {1}},      // (1, 4, 9) on the same groups, sharing markers everywhere
        {10.0, 1, 2, 11, {1, 2}},   // (1, 4, 9): second 10 cM off, third 10 cM off
    };
    Mat M(9, std::vector<double>(2, -1.0));  // one matrix reused over the calls
    for (const Case& c : cases) {
        g_test_wnd = c.wnd;
        EXPECT_TRUE(s.cofactor_mat(0, c.i, c.j, c.k, M));
        EXPECT_EQ(tags(M), c.cofactors) << "window " << c.wnd << " triplet " << c.i << "," << c.j << "," << c.k;
    }
}

// Six lines in three environments; one group of 6 markers (intervals 1-5).
TEST_F(TripletTest, TripletColumnsAndTheirEnvironmentForms) {
    FakePopu p({std::vector<double>(5, 10.0)});
    const Mat A{{1, -1, 1, -1, 1, 1},  {1, 1, -1, -1, 1, -1}, {-1, 1, 1, -1, -1, 1},
                {1, 1, -1, 1, -1, -1}, {-1, 1, 1, 1, 1, -1},  {1, -1, -1, 1, 1, 1}};
    p.set_trait({1, 2, 3, 4, 5, 6}, A, Mat(), {"E1", "E1", "E2", "E2", "E3", "E3"});
    using V = std::vector<double>;
    // Triplet (1, 3, 5): markers 1, 3, 5 (left) and 2, 4, 6 (right).
    const V L{1, -1, 1, 1, -1, -1}, R{1, -1, -1, -1, -1, 1};
    TripletProbe<mk_slct_T> t(&p);
    t.init(0);
    Mat M{{7}, {7}, {7}};
    t.ItvlTripletCoeffMat(0, 1, 3, 5, M);
    EXPECT_EQ(M, (Mat{L, R}));

    TripletProbe<mk_slct_TE> te(&p);
    te.init(0);
    mk_slct_T* as_triplet = &te;
    as_triplet->ItvlTripletCoeffMat(0, 1, 3, 5, M);
    ASSERT_EQ(M.size(), 6u);
    const std::vector<std::string> env{"E1", "E1", "E2", "E2", "E3", "E3"};
    for (int e = 0; e < 3; ++e) {
        for (std::size_t r = 0; r < 6; ++r) {
            const bool own = env[r] == "E" + std::to_string(e + 1);
            EXPECT_EQ(M[e][r], own ? L[r] : 0.0) << "column " << e << " row " << r;
            EXPECT_EQ(M[3 + e][r], own ? R[r] : 0.0) << "column " << 3 + e << " row " << r;
        }
    }
    // Pair (1, 4): left markers 1, 4, right 2, 5.
    const V AA_L{1, -1, -1, -1, -1, -1}, AA_R{-1, 1, -1, -1, 1, 1};
    as_triplet->ItvlPairCoeffMat(0, 1, 4, M);
    EXPECT_EQ(M, (Mat{{1, -1, 0, 0, 0, 0}, {0, 0, -1, -1, 0, 0}, {0, 0, 0, 0, -1, -1},
                      {-1, 1, 0, 0, 0, 0}, {0, 0, -1, -1, 0, 0}, {0, 0, 0, 0, 1, 1}}));
    as_triplet->ItvlCoeffMat(0, 1, M);
    EXPECT_EQ(M.size(), 6u);
}

// Random data in three environments: the whole selection runs with six
// columns per pair and triplet test.
TEST_F(TripletTest, SelectionWithEnvironmentsTestsSixColumns) {
    FakePopu base = random_line_group(5);
    FakePopu p({std::vector<double>(31, 5.0)});
    std::vector<std::string> env;
    for (int r = 0; r < 40; ++r) env.push_back("E" + std::to_string(r % 3 + 1));
    p.set_trait(base.traits[0].y, base.traits[0].A, Mat(), env);
    TripletProbe<mk_slct_TE> s(&p);
    s.pairs = {Lists{{3, 4}, {10, 12}}};
    testing::internal::CaptureStdout();
    s.ScltMkItvl(0);
    s.SlctMkItvlPair();
    s.SlctMkItvlTriplet();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(s._df1_3D[0], 6.0);
    EXPECT_EQ(s._df1_2D[0], 6.0);
    EXPECT_EQ(s._P_3D[0].size(), 4u * 25u);  // one run {3, 4} x {10, 12}
}

TEST_F(TripletTest, PlotBlockListsEveryCellWithTheThirdIntervalFastest) {
    FakePopu p = random_line_group(6);
    TripletProbe<mk_slct_T> s(&p);
    s.pairs = {Lists{{3, 4}, {10, 10}}};
    testing::internal::CaptureStdout();
    s.ScltMkItvl(0);
    s.SlctMkItvlPair();
    s.SlctMkItvlTriplet();
    testing::internal::GetCapturedStdout();
    std::ostringstream os;
    s.output(0, os, 6);
    const std::vector<std::string> lines = testutil::lines_of(os.str());
    const long k = testutil::find_line(lines, "_plot_interval_triplet_interaction");
    ASSERT_GT(k, 0);
    EXPECT_EQ(testutil::find_line(lines, "_plot_interval_interaction"), 5);
    std::ostringstream crt;
    crt << std::fixed << std::setprecision(2) << "_critical_value " << s._F_crt_3D[0];
    EXPECT_EQ(lines[k + 1], crt.str());
    const std::size_t n = 2 * 1 * 31;  // axis 0 {3, 4} x axis 1 {10} x 31 intervals
    const char* heads[] = {"_interval_x", "_interval_y", "_interval_z", nullptr};
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < 4; ++r) {
        std::vector<std::string> w = testutil::words(lines[k + 2 + r]);
        if (heads[r]) {
            ASSERT_EQ(w.front(), heads[r]);
            w.erase(w.begin());
        }
        ASSERT_EQ(w.back(), ";");
        w.pop_back();
        ASSERT_EQ(w.size(), n) << r;
        rows.push_back(w);
    }
    for (std::size_t e = 0; e < n; ++e) {
        EXPECT_EQ(rows[0][e], std::to_string(e % 31 + 1));      // the third interval
        EXPECT_EQ(rows[1][e], "10");                            // the second
        EXPECT_EQ(rows[2][e], e < 31 ? "3" : "4");              // the first
    }
    std::ostringstream cell;
    cell << std::fixed << std::setprecision(2) << s.F_3D(0, 1, 0, 19);  // (4, 10, 20)
    EXPECT_EQ(rows[3][31 + 19], cell.str());
    EXPECT_EQ(rows[3][1], "0.00");  // (3, 10, 2): not tested
    EXPECT_EQ(lines[k + 6], "");

    // A trait without candidate pairs ends with the pair block.
    TripletProbe<mk_slct_T> none(&p);
    none.pairs = {Lists(2)};
    testing::internal::CaptureStdout();
    none.ScltMkItvl(0);
    none.SlctMkItvlPair();
    none.SlctMkItvlTriplet();
    testing::internal::GetCapturedStdout();
    std::ostringstream os2;
    none.output(0, os2, 2);
    EXPECT_EQ(os2.str().find("_plot_interval_triplet_interaction"), std::string::npos);
    EXPECT_EQ(none._F_crt_3D[0], 0.0);
}

// DH, 200 lines, 3 groups of 10 markers (intervals 1-9, 11-19, 21-29): a QTL
// in interval 25, a pair in intervals 3 and 16 and the AAA interaction of
// the three (tools/README.md).
struct TripletRun {
    std::vector<Lists> kept, candidates;
    std::vector<std::vector<double>> F;
    double crt = 0;
};

TripletRun run_fixture(int threads) {
    GlobVarb::reset_defaults();
    g_Threads = threads;
    auto d = testdoubles::load_fixture("triplet/dh_triplet");
    TripletProbe<mk_slct_T> s(d.get());
    TripletRun r;
    testing::internal::CaptureStdout();
    s.ScltMkItvl(100);
    s.SlctMkItvlPair();
    s.SlctMkItvlTriplet();
    testing::internal::GetCapturedStdout();
    r.kept = s._slct_itvl_triplet;
    r.F = s._F_3D;
    r.crt = s._F_crt_3D[0];
    s.candi_itvl_triplet(r.candidates);
    return r;
}

TEST_F(TripletTest, PlantedTripletIsSelectedAndBoxedForAnyThreadCount) {
    const TripletRun one = run_fixture(1);
    ASSERT_EQ(one.kept.size(), 1u);
    const Lists& kept = one.kept[0];
    ASSERT_FALSE(kept[0].empty());
    EXPECT_LE(kept[0].size(), 2u);
    bool found = false;
    for (std::size_t u = 0; u < kept[0].size(); ++u)
        found = found || (std::labs(kept[0][u] - 3) <= 1 && std::labs(kept[1][u] - 16) <= 1 &&
                          std::labs(kept[2][u] - 25) <= 1);
    EXPECT_TRUE(found) << testing::PrintToString(kept);
    EXPECT_GT(one.crt, 0.0);
    const Lists& cand = one.candidates[0];
    bool boxed = false;
    for (std::size_t u = 0; u < cand[0].size(); ++u)
        boxed = boxed || (cand[0][u] == 3 && cand[1][u] == 16 && cand[2][u] == 25);
    EXPECT_TRUE(boxed);

    const TripletRun three = run_fixture(3);
    EXPECT_EQ(three.F, one.F);
    EXPECT_EQ(three.kept, one.kept);
    EXPECT_EQ(three.candidates, one.candidates);
}

}  // namespace
