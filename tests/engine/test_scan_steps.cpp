// Test-point grid, critical values, peak filter, support intervals, overlap
// removal and ordering of the interval engine, on hand-made profiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "engine/MCIM.h"
#include "engine/ScanFunc.h"
#include "doubles/fake_map.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using LVec = std::vector<long>;

class ScanSteps : public testutil::DefaultSettings {};

// Upper tail of F(2, df2): (1 + 2F/df2)^(-df2/2).
double p_F2(double df2, double F) { return std::pow(1.0 + 2.0 * F / df2, -df2 / 2.0); }

TEST_F(ScanSteps, GridOfOneInterval) {
    struct Case {
        double L, step;
        Vec expected;
    } cases[] = {
        {2.5, 1.0, {0, 1, 2}},
        {3.0, 1.0, {0, 1, 2}},  // the end marker itself is not tested
        {0.0, 1.0, {}},
        {0.5, 1.0, {0}},
        {1.0, 0.5, {0, 0.5}},
    };
    Vec pos;
    for (const auto& c : cases) {
        ScanFunc::grid_points(c.L, c.step, pos);
        EXPECT_EQ(pos, c.expected) << "L " << c.L << " step " << c.step;
    }
    // Ten additions of 0.1 stay below 1.0, so a 1 cM interval gets 11 points.
    ScanFunc::grid_points(1.0, 0.1, pos);
    ASSERT_EQ(pos.size(), 11u);
    EXPECT_LT(pos.back(), 1.0);
    EXPECT_NEAR(pos.back(), 1.0, 1e-12);

    // A vanishing step is refused instead of walking for ever; a fine but usable one is not.
    EXPECT_THROW_MSG(ScanFunc::grid_points(200.0, 1e-20, pos),
                     "Too many test points in a marker interval: the scan step is too small!");
    ScanFunc::grid_points(10.0, 0.001, pos);
    EXPECT_GE(pos.size(), 10000u);  // repeated addition may add one point just below the end
}

TEST_F(ScanSteps, TestPointListFollowsTheIntervals) {
    // Chromosome 1: intervals 1 (2.5 cM), 2 (0 cM), 3 (3.0 cM); chromosome 2: interval 5 (1 cM).
    FakeMap map({{0, 2.5, 0.0, 3.0}, {0, 1.0}});
    MCIM e(&map, nullptr);
    e._trait_num = 1;
    e._candi_itvl = {5, 1, 2, 3, 3};
    e._F_1D.assign(1, Vec());
    e._itvl_1D.assign(1, LVec());
    e._pos_1D.assign(1, Vec());
    g_wk_spd = 1.0;
    e.init_F_1D(0);
    EXPECT_EQ(e._itvl_1D[0], (LVec{1, 1, 1, 3, 3, 3, 5}));
    EXPECT_EQ(e._pos_1D[0], (Vec{0, 1, 2, 0, 1, 2, 0}));
    EXPECT_EQ(e._F_1D[0], Vec(7, 0.0));

    g_wk_spd = 0.1;
    e.init_F_1D(0);
    EXPECT_EQ(e._itvl_1D[0].size(), e._F_1D[0].size());
    EXPECT_EQ(e._pos_1D[0].size(), e._F_1D[0].size());
    EXPECT_EQ(std::count(e._itvl_1D[0].begin(), e._itvl_1D[0].end(), 5L), 11);
}

TEST_F(ScanSteps, CriticalValueFromSortedMaxima) {
    Vec m(1000);
    std::iota(m.begin(), m.end(), 1.0);  // entry i holds i + 1
    // (1 - 0.05) 1000 = 950: mean of entries 949 and 950.
    EXPECT_DOUBLE_EQ(ScanFunc::crt_from_sorted_max(m, 0.05), 950.5);
    EXPECT_DOUBLE_EQ(ScanFunc::crt_from_sorted_max(m, 0.01), 990.5);
    // Index outside 1..n-1 is clamped; a single maximum is used as it is.
    EXPECT_DOUBLE_EQ(ScanFunc::crt_from_sorted_max(m, 0.0), 999.5);
    EXPECT_DOUBLE_EQ(ScanFunc::crt_from_sorted_max(Vec{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.99), 1.5);
    EXPECT_DOUBLE_EQ(ScanFunc::crt_from_sorted_max(Vec{4.25}, 0.05), 4.25);
}

// Two scans on the same orders: thresholds at a shared top q, so that no
// more orders (of 100) pass either scan than one scan alone may pass at 5%.
TEST_F(ScanSteps, SharedTopHoldsOneLevelOverScans) {
    Vec a(100), b(100), c(100);
    for (long k = 0; k < 100; ++k) {
        a[k] = static_cast<double>(k);
        b[k] = static_cast<double>(99 - k);  // its largest maxima on a's smallest
    }
    EXPECT_DOUBLE_EQ(ScanFunc::crt_of_top(a, 5), ScanFunc::crt_from_sorted_max(a, 0.05));
    EXPECT_DOUBLE_EQ(ScanFunc::crt_of_top(a, 2), 97.5);  // mean of entries 97 and 98
    EXPECT_EQ(ScanFunc::shared_top({&a}, 0.05), 5);
    // The same maxima: the union of the tops is one top.
    EXPECT_EQ(ScanFunc::shared_top({&a, &a}, 0.05), 5);
    // Opposite maxima: 2 q orders pass, so q = 2 (4 of 100).
    EXPECT_EQ(ScanFunc::shared_top({&a, &b}, 0.05), 2);
    // Half the tops shared: b's top 4 are a's top 2 and two of a's lowest.
    c = a;
    c[0] = 1000.0;
    c[1] = 1001.0;
    // q = 3: a's {97, 98, 99}, c's {0, 1, 99}: 5 orders; q = 4 adds 96 and 98: 6.
    EXPECT_EQ(ScanFunc::shared_top({&a, &c}, 0.05), 3);
    // Never below 1, whatever the level.
    EXPECT_EQ(ScanFunc::shared_top({&a, &b}, 0.001), 1);
}

TEST_F(ScanSteps, CriticalValuePerTrait) {
    MCIM e(nullptr, nullptr);
    e._trait_num = 1;
    e._permu_num = 1000;
    Vec m(1000);
    for (long i = 0; i < 1000; ++i) m[i] = static_cast<double>((i * 389) % 1000 + 1) / 100.0;  // 0.01 .. 10.00 shuffled
    e._max_F_1D = {m};
    e._df1_1D = {2};
    e._df2_1D = {100};
    e.calcu_crt_val_1D();
    EXPECT_DOUBLE_EQ(e._crt_F_1D[0], 9.505);
    EXPECT_NEAR(e._crt_p_1D[0], p_F2(100, 9.505), 1e-12);
    EXPECT_TRUE(std::is_sorted(e._max_F_1D[0].begin(), e._max_F_1D[0].end()));
}

TEST_F(ScanSteps, CriticalValueWithoutPermutations) {
    // Trait 0: 40 p-values, four of them tiny; the false-discovery threshold
    // is turned into F through the F(2, 100) tail, F = 50 (p^(-1/50) - 1).
    // Trait 1 had no test at all (degrees of freedom 0): no F to convert.
    MCIM e(nullptr, nullptr);
    e._trait_num = 2;
    e._permu_num = 0;
    Vec p;
    for (long i = 0; i < 36; ++i) p.push_back(0.05 + 0.025 * static_cast<double>(i));
    for (double tiny : {1e-8, 2e-7, 5e-6, 1e-5}) p.push_back(tiny);
    e._p_1D = {p, {}};
    e._df1_1D = {2, 0};
    e._df2_1D = {100, 0};
    e.calcu_crt_val_1D();
    const double crt_p = e._crt_p_1D[0];
    ASSERT_GT(crt_p, 1e-5);  // the four tiny p-values lie below the threshold
    ASSERT_LT(crt_p, 0.05);
    EXPECT_NEAR(e._crt_F_1D[0], 50.0 * (std::pow(crt_p, -1.0 / 50.0) - 1.0), 1e-6);
    EXPECT_NEAR(p_F2(100, e._crt_F_1D[0]), crt_p, 1e-9);
    EXPECT_EQ(e._p_1D[0], p);  // the threshold works on a copy
    EXPECT_EQ(e._crt_F_1D[1], 0.0);
}

struct PeakCase {
    const char* what;
    LVec itvl;
    Vec F;
    double crt;
    double flt_wnd;
    bool above;
    LVec peaks;
};

TEST_F(ScanSteps, PeakFilter) {
    const PeakCase cases[] = {
        {"equal neighbours are both peaks", {1, 1, 1, 1}, {1, 3, 3, 1}, 0, 10, true, {1, 2}},
        {"below the critical value", {1, 1, 1, 1}, {1, 3, 3, 1}, 3.5, 10, true, {}},
        {"critical value ignored", {1, 1, 1, 1}, {1, 3, 3, 1}, 3.5, 10, false, {1, 2}},
        {"window smaller than the step", {1, 1, 1}, {0.5, 0.2, 0.7}, 0, 0.5, true, {0, 1, 2}},
        {"F below 1 is no peak among others", {1, 1, 1}, {0.5, 0.2, 0.7}, 0, 10, true, {}},
        {"one-point chromosome", {1, 1, 1, 4, 6, 6}, {2, 3, 2, 0.4, 1, 1}, 0.3, 10, true, {1, 3, 4, 5}},
        {"zero-length interval ends a run", {1, 1, 3, 3}, {1, 2, 5, 1}, 0, 10, true, {1, 2}},
        {"window of two points", {1, 1, 1, 1, 1, 1, 1}, {5, 1, 1, 4, 1, 1, 6}, 0, 2, true, {0, 3, 6}},
        {"neighbouring intervals are one run", {1, 1, 2, 2}, {1, 2, 5, 1}, 0, 10, true, {2}},
    };
    for (const auto& c : cases) {
        MCIM e(nullptr, nullptr);
        e._trait_num = 1;
        e._F_1D = {c.F};
        e._itvl_1D = {c.itvl};
        e._pos_1D = {Vec(c.F.size(), 0.5)};
        e._crt_F_1D = {c.crt};
        g_flt_wnd = c.flt_wnd;
        std::vector<LVec> idx, itvl;
        std::vector<Vec> pos;
        e.flt_scan_rst_1D(idx, itvl, pos, c.above);
        ASSERT_EQ(idx.size(), 1u);
        EXPECT_EQ(idx[0], c.peaks) << c.what;
        EXPECT_EQ(itvl[0].size(), c.peaks.size()) << c.what;
        EXPECT_EQ(pos[0], Vec(c.peaks.size(), 0.5)) << c.what;
    }
}

TEST_F(ScanSteps, SupportIntervalEnds) {
    // Chromosome 1: intervals 1 and 2 of 3 cM each; chromosome 2: interval 4 of 3 cM.
    FakeMap map({{0, 3, 3}, {0, 3}});
    MCIM e(&map, nullptr);
    e._trait_num = 1;
    // F 25 is outside ten times the peak p-value of F 30, F 28 inside
    // ((1.6/1.5)^50 = 25.3, (1.6/1.56)^50 = 3.55).
    e._itvl_1D = {{1, 1, 1, 2, 2, 2, 4, 4, 4}};
    e._pos_1D = {{0, 1, 2, 0, 1, 2, 0, 1, 2}};
    e._F_1D = {{5, 25, 28, 30, 29, 28.5, 30, 28, 5}};
    e._df1_1D = {2};
    e._df2_1D = {100};
    ASSERT_GT(p_F2(100, 25), 10 * p_F2(100, 30));
    ASSERT_LT(p_F2(100, 28), 10 * p_F2(100, 30));
    e._QTL_idx = {{3, 6}};
    e.calcu_QTL_CI();
    ASSERT_EQ(e._QTL_range.size(), 1u);
    // QTL 1: left end is the first point beyond the limit (interval 1 at
    // 1 cM); right end the last point before the gap to chromosome 2.
    // QTL 2: left end the run's first point; right end the point with F 5.
    EXPECT_EQ(e._QTL_range[0][0], (Vec{1.0, 0.0}));
    EXPECT_EQ(e._QTL_range[0][1], (Vec{5.0, 2.0}));
}

TEST_F(ScanSteps, SupportIntervalWherePUnderflows) {
    // F(2, 1000) has ln p = -500 ln(1 + F/500): every F here has p below any
    // double, yet ten times the peak's p reaches only down to F 2983.9. The
    // interval follows the profile, not the whole chromosome.
    FakeMap map({{0, 3, 3}});
    MCIM e(&map, nullptr);
    e._trait_num = 1;
    e._itvl_1D = {{1, 1, 1, 1, 2, 2, 2, 2}};
    e._pos_1D = {{0, 1, 2, 2.5, 0, 1, 2, 2.5}};
    e._F_1D = {{2000, 2983, 2990, 3000, 2995, 2984, 2950, 2000}};
    e._df1_1D = {2};
    e._df2_1D = {1000};
    e._QTL_idx = {{3}};
    e.calcu_QTL_CI();
    EXPECT_EQ(e._QTL_range[0][0], (Vec{1.0}));
    EXPECT_EQ(e._QTL_range[0][1], (Vec{5.0}));
}

struct QtlSet {
    LVec idx, itvl;
    Vec pos, left, right;
};

QtlSet adjust(const FakeMap& map, const Vec& F, QtlSet q) {
    MCIM e(const_cast<FakeMap*>(&map), nullptr);
    e._trait_num = 1;
    e._F_1D = {F};
    e._QTL_idx = {q.idx};
    e._QTL_itvl = {q.itvl};
    e._QTL_pos = {q.pos};
    e._QTL_range = {{q.left, q.right}};
    e._X_QTL = {std::vector<MCIM::Mat>(q.idx.size())};
    e.AdjQTLPos();
    EXPECT_EQ(e._X_QTL[0].size(), e._QTL_idx[0].size());
    return {e._QTL_idx[0], e._QTL_itvl[0], e._QTL_pos[0], e._QTL_range[0][0], e._QTL_range[0][1]};
}

TEST_F(ScanSteps, OverlappingQtlAreRemoved) {
    FakeMap map({{0, 10, 10, 10, 10}, {0, 10, 10}});  // intervals 1-4 on chromosome 1, 6-7 on 2
    const Vec F = {9, 7, 7, 8, 3};
    // Support intervals [10, 20] and [20, 35] share an end: the smaller peak F goes.
    QtlSet r = adjust(map, F, {{1, 3}, {2, 3}, {0, 5}, {10, 20}, {20, 35}});
    EXPECT_EQ(r.idx, (LVec{3}));
    EXPECT_EQ(r.left, (Vec{20}));
    // Equal peak F: the first is removed.
    r = adjust(map, F, {{1, 2}, {2, 3}, {0, 5}, {10, 15}, {20, 35}});
    EXPECT_EQ(r.idx, (LVec{2}));
    // Disjoint intervals and other chromosomes stay.
    r = adjust(map, F, {{1, 3, 4}, {1, 3, 6}, {0, 0, 0}, {0, 21, 0}, {20, 35, 40}});
    EXPECT_EQ(r.idx, (LVec{1, 3, 4}));
    // After the first QTL goes, the one moved into its place is compared
    // with the rest afresh: [0,12] F 7, [10,30] F 8, [25,40] F 9.
    r = adjust(map, F, {{1, 3, 0}, {1, 2, 3}, {0, 0, 0}, {0, 10, 25}, {12, 30, 40}});
    EXPECT_EQ(r.idx, (LVec{0}));
    EXPECT_EQ(r.pos.size(), 1u);
    EXPECT_EQ(r.right, (Vec{40}));
}

TEST_F(ScanSteps, QtlSortedByMapPosition) {
    FakeMap map({{0, 0.2, 0.3}});  // total length under 1 cM
    MCIM e(&map, nullptr);
    e._trait_num = 1;
    e._QTL_num = {4};
    e._QTL_idx = {{10, 11, 12, 13}};
    e._QTL_itvl = {{2, 1, 2, 1}};
    e._QTL_pos = {{0.1, 0.15, 0.0, 0.15}};
    e._QTL_range = {{{1, 2, 3, 4}, {5, 6, 7, 8}}};
    e.RearrangeQTL(0);
    EXPECT_EQ(e._QTL_itvl[0], (LVec{1, 1, 2, 2}));
    EXPECT_EQ(e._QTL_pos[0], (Vec{0.15, 0.15, 0.0, 0.1}));
    EXPECT_EQ(e._QTL_range[0][0], (Vec{2, 4, 3, 1}));  // the tie keeps its order
    EXPECT_EQ(e._QTL_range[0][1], (Vec{6, 8, 7, 5}));
    EXPECT_EQ(e._QTL_idx[0], (LVec{10, 11, 12, 13}));
}

TEST_F(ScanSteps, PeakListText) {
    FakeMap map({{0, 10, 10}});
    MCIM e(&map, nullptr);
    e._trait_num = 2;
    e._F_1D = {{1.0, 12.345}, {}};
    e._crt_F_1D = {7.891, 3.0};
    e._all_peak_idx_1D = {{1}, {}};
    e._all_peak_itvl_1D = {{2}, {}};
    e._all_peak_pos_1D = {{3.0}, {}};
    e.Output1DPeaks(4);
    ASSERT_EQ(e._all_peaks_txt_1D.size(), 2u);
    // Location column: max(2 * 4 + 5, 12) = 13 wide; F cell 12 wide in the heading.
    EXPECT_EQ(e._all_peaks_txt_1D[0],
              "_all_peaks_1D\n_critical_value 7.89\n"
              "QTL       interval     position    F           \n"
              "1-2       c1m2-c1m3    13.0        12.35     \n\n");
    EXPECT_EQ(e._all_peaks_txt_1D[1], "");
}

}  // namespace
