// Peak windows, support walks and critical values of a scan grid's axis,
// with the two rules for the ends of its runs (gaps between adjacent points,
// or linkage groups), on axes counted by hand.
#include <gtest/gtest.h>

#include <vector>

#include "data/data.h"
#include "engine/ScanFunc.h"

namespace {

using Vec = std::vector<double>;
using LVec = std::vector<long>;

// Two linkage groups of 3 and 4 markers: SNPs 0-2 and 3-6.
void two_groups(data& d) {
    d._LG_num = 2;
    d._mk_num_per_LG = {3, 4};
}

TEST(ScanFunc, PeakWindowsStopAtTheEndsOfRuns) {
    data groups;
    two_groups(groups);
    const LVec gap{1, 2, 3, 7, 8, 9, 10};
    const LVec snps{0, 1, 2, 3, 4, 5, 6};
    struct Case {
        const char* what;
        const LVec& axis;
        const data* groups;
        long w;
        LVec lo, hi;
    } cases[] = {
        // Runs 0-2 and 3-6 (numbers 3 and 7 differ by more than 1).
        {"gap, 2 each way", gap, nullptr, 2, {0, 0, 0, 3, 3, 3, 4}, {2, 2, 2, 5, 6, 6, 6}},
        {"gap, 0 each way", gap, nullptr, 0, {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5, 6}},
        // Adjacent SNPs make one run; the groups split it after SNP 2.
        {"adjacent, 5 each way", snps, nullptr, 5, {0, 0, 0, 0, 0, 0, 1}, {5, 6, 6, 6, 6, 6, 6}},
        {"groups, 5 each way", snps, &groups, 5, {0, 0, 0, 3, 3, 3, 3}, {2, 2, 2, 6, 6, 6, 6}},
        {"groups, 1 each way", snps, &groups, 1, {0, 0, 1, 3, 3, 4, 5}, {1, 2, 2, 4, 5, 6, 6}},
    };
    LVec lo, hi;
    for (const Case& c : cases) {
        ScanFunc::peak_windows({c.axis, c.groups}, c.w, lo, hi);
        EXPECT_EQ(lo, c.lo) << c.what;
        EXPECT_EQ(hi, c.hi) << c.what;
    }
    ScanFunc::peak_windows({LVec{}}, 3, lo, hi);
    EXPECT_TRUE(lo.empty() && hi.empty());
}

TEST(ScanFunc, SupportWalkIncludesThePointBeyondTheLimit) {
    data groups;
    two_groups(groups);
    const LVec snps{0, 1, 2, 3, 4, 5, 6};
    const Vec p{0.5, 0.02, 0.001, 0.003, 0.004, 0.2, 0.3};
    const double limit = 10 * 0.001;
    auto beyond = [&](long q) { return p[q] > limit; };
    struct Case {
        const char* what;
        const data* groups;
        long start;
        std::pair<long, long> ends;
    } cases[] = {
        // Left: 0.02 is beyond at once; right: 0.003, 0.004, then 0.2.
        {"one run", nullptr, 2, {1, 5}},
        // The group of SNPs 0-2 ends the walk at SNP 2 before any p is read.
        {"group end", &groups, 2, {1, 2}},
        {"group start", &groups, 3, {3, 5}},
    };
    for (const Case& c : cases) EXPECT_EQ(ScanFunc::support_walk({snps, c.groups}, c.start, beyond), c.ends) << c.what;
    // A single point is its own interval.
    EXPECT_EQ(ScanFunc::support_walk({LVec{4}}, 0, beyond), (std::pair<long, long>{0, 0}));
}

// Peaks of pair and triplet grids (row-major) counted by hand: a cell is a
// peak when no cell of its window has a higher F (ties are all peaks) and the
// rule accepts it.
TEST(ScanFunc, GridPeaksOfPairAndTripletGrids) {
    // x\y:  5    1    0.5
    //       2    0.8  3
    //       0.2  4    4
    const Vec pair{5, 1, 0.5, 2, 0.8, 3, 0.2, 4, 4};
    const std::vector<LVec> lo1{{0, 0, 1}, {0, 0, 1}}, hi1{{1, 2, 2}, {1, 2, 2}};  // one point each way
    const std::vector<LVec> lo0{{0, 1, 2}, {0, 1, 2}}, hi0 = lo0;                    // the cell alone
    auto any = [](double, bool) { return true; };
    std::vector<LVec> cells;
    ScanFunc::grid_peaks(pair, lo1, hi1, any, cells);
    EXPECT_EQ(cells, (std::vector<LVec>{{0, 2, 2}, {0, 1, 2}}));
    ScanFunc::grid_peaks(pair, lo1, hi1, [](double F, bool) { return F >= 4.5; }, cells);
    EXPECT_EQ(cells, (std::vector<LVec>{{0}, {0}}));
    // The rule learns whether the window is the cell itself.
    ScanFunc::grid_peaks(pair, lo1, hi1, [](double, bool alone) { return alone; }, cells);
    EXPECT_EQ(cells, (std::vector<LVec>{{}, {}}));
    ScanFunc::grid_peaks(pair, lo0, hi0, [](double, bool alone) { return alone; }, cells);
    EXPECT_EQ(cells[0].size(), 9u);
    // A rule that sees the cell's points: the diagonal is never a peak, yet
    // (0, 0) at 5 still keeps (1, 0) from being one.
    auto off_diagonal = [](const long* at, double, bool) { return at[0] != at[1]; };
    ScanFunc::grid_peaks(pair, lo1, hi1, off_diagonal, cells);
    EXPECT_EQ(cells, (std::vector<LVec>{{2}, {1}}));
    // p-values compare through their negation: the smallest of a window wins,
    // 0.5 at (0, 2) and 0.2 at (2, 0).
    Vec negated;
    for (double v : pair) negated.push_back(-v);
    ScanFunc::grid_peaks(negated, lo1, hi1, off_diagonal, cells);
    EXPECT_EQ(cells, (std::vector<LVec>{{0, 2}, {2, 0}}));

    // 2 x 2 x 2, every window the whole grid: the highest cell, (1, 0, 1) at
    // (1 * 2 + 0) * 2 + 1 = 5; with the third axis split into runs of
    // one point, also (0, 1, 0) (index 2), the highest of its z = 0 plane.
    const Vec triplet{1, 2, 6, 3, 0.5, 7, 1.5, 2.5};
    const std::vector<LVec> lo{{0, 0}, {0, 0}, {0, 0}}, hi{{1, 1}, {1, 1}, {1, 1}};
    ScanFunc::grid_peaks(triplet, lo, hi, any, cells);
    EXPECT_EQ(cells, (std::vector<LVec>{{1}, {0}, {1}}));
    const std::vector<LVec> lo_z{{0, 0}, {0, 0}, {0, 1}}, hi_z{{1, 1}, {1, 1}, {0, 1}};
    ScanFunc::grid_peaks(triplet, lo_z, hi_z, any, cells);
    EXPECT_EQ(cells, (std::vector<LVec>{{0, 1}, {1, 0}, {0, 1}}));
}

// Of scan items with equal keys only the last writes its cells.
TEST(ScanFunc, LastWriterOfRepeatedItems) {
    std::vector<char> writes;
    ScanFunc::last_writers(std::vector<std::pair<long, long>>{{1, 2}, {3, 4}, {1, 2}, {5, 6}, {1, 2}}, writes);
    EXPECT_EQ(writes, (std::vector<char>{0, 1, 0, 1, 1}));
    ScanFunc::last_writers(std::vector<std::pair<long, long>>{}, writes);
    EXPECT_TRUE(writes.empty());
}

TEST(ScanFunc, CriticalValueOfATraitWithoutTests) {
    // Ten maxima 1..10 at level 0.2: k = 8, the mean of the 8th and 9th.
    Vec mx{10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    double F = -1, p = -1;
    ScanFunc::crt_from_max(mx, 0, 0, 0.2, false, F, p);
    EXPECT_DOUBLE_EQ(F, 8.5);
    EXPECT_EQ(p, 1.0);
    EXPECT_EQ(mx, (Vec{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));  // sorted in place
    // F(2, 10) upper tail at 8.5: (1 + 2 * 8.5 / 10)^-5.
    ScanFunc::crt_from_max(mx, 2, 10, 0.2, true, F, p);
    EXPECT_NEAR(p, 0.0069692, 1e-6);
    ScanFunc::crt_from_fdr(Vec{0.5, 0.9}, 0, 0, 0.05, false, F, p);
    EXPECT_EQ(F, 0.0);
}

}  // namespace
