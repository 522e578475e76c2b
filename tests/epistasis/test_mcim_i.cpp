// The epistasis engine's mapping stage: work items and grid axes of the 2D
// scan, thresholds, 2D peaks, support intervals, position adjustment, merged
// loci and the selection of pairs, and the whole stage on a doubled-haploid
// population with a planted additive-by-additive pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "common/StatFunc.h"
#include "data/data.h"
#include "doubles/population_files.h"
#include "engine/ScanFunc.h"
#include "models/epistasis/MCIM_I.h"
#include "selection/mk_slct_I.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using LVec = std::vector<long>;
using Mat = std::vector<Vec>;

// DH, 120 lines, 3 chromosomes of 10 markers (intervals 1-9, 11-19, 21-29):
// a QTL at 42 cM of chromosome 2 (interval 16) and an additive-by-additive
// pair at 35 cM of chromosome 1 (interval 4) and 52 cM of chromosome 3
// (interval 25).
std::unique_ptr<data> dh_epi() {
    return testdoubles::load_fixture("selection/dh_epi");
}

class EpiTest : public testutil::DefaultSettings {
protected:
    void SetUp() override {
        DefaultSettings::SetUp();
        d = dh_epi();
        e.reset(new MCIM_I(d.get(), new mk_slct_I(d.get())));
    }
    std::unique_ptr<data> d;
    std::unique_ptr<MCIM_I> e;
};

TEST_F(EpiTest, BlocksAndWorkItems) {
    struct Case {
        std::vector<LVec> candidates;
        std::vector<std::pair<long, long>> items;
        long blocks;
    } cases[] = {
        {{{3, 4}, {10, 20}}, {{3, 10}, {3, 20}, {4, 10}, {4, 20}}, 1},
        {{{3, 6}, {10, 12}}, {{3, 10}, {6, 12}}, 2},                       // 6 - 3 exceeds 1
        {{{5, 4, 5}, {12, 20, 22}}, {{4, 12}, {4, 20}, {4, 22}, {5, 12}, {5, 20}, {5, 22}}, 1},
        {{{5}, {6}}, {}, 1},                                                // adjacent: no test
        {{{5, 5}, {7, 6}}, {{5, 7}}, 1},                                    // 6 shares marker 6 with 5
    };
    for (const Case& c : cases) {
        e->_candi_itvl_pair = {c.candidates};
        std::vector<MCIM_I::PairItem> items;
        e->scan_items_2D(0, items);
        std::vector<std::pair<long, long>> got;
        for (const auto& it : items) got.push_back({it.i, it.j});
        EXPECT_EQ(got, c.items) << testing::PrintToString(c.candidates);
        long p = 0, blocks = 0;
        std::vector<LVec> block;
        while (p < static_cast<long>(c.candidates[0].size())) {
            MCIM_I::scan_block(c.candidates, 2, p, block);
            ++blocks;
        }
        EXPECT_EQ(blocks, c.blocks);
    }
    Vec pts;
    ScanFunc::grid_points(2.5, 1.0, pts);
    EXPECT_EQ(pts, (Vec{0, 1, 2}));
    ScanFunc::grid_points(0.0, 1.0, pts);
    EXPECT_TRUE(pts.empty());
}

// A lone pair of adjacent intervals: the axes are built, nothing is tested,
// the trait gets no threshold and no pair.
TEST_F(EpiTest, LoneAdjacentPairHasAxesButNoTest) {
    e->init(0);
    e->_X_QTL.assign(1, {});
    e->_candi_itvl_pair = {{{5}, {6}}};
    testing::internal::CaptureStdout();
    e->scan_2D();
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(console, "Using the maximum threads ......\n\n");
    // Interval 5: 7.7 cM, interval 6: 12.3 cM, points every 1 cM.
    EXPECT_EQ(e->_itvl_2D[0][0], LVec(8, 5));
    EXPECT_EQ(e->_itvl_2D[0][1], LVec(13, 6));
    EXPECT_EQ(e->_F_2D[0], Vec(104, 0.0));
    EXPECT_EQ(e->_df1_2D[0], 0.0);
    e->calcu_crt_val_2D();
    EXPECT_EQ(e->_crt_F_2D[0], 0.0);
    e->flt_scan_rst_2D(e->_epi_idx, e->_epi_itvl, e->_epi_pos, true);
    EXPECT_TRUE(e->_epi_itvl[0][0].empty());
}

TEST_F(EpiTest, PermutationThresholds) {
    e->_trait_num = 1;
    e->_candi_itvl_pair = {{{3}, {10}}};
    e->_df1_2D = {1.0};
    e->_df2_2D = {100.0};
    struct Case {
        long n;
        double level;
        double crt;
    } cases[] = {
        {1000, 0.05, 950.5},  // mean of sorted entries 949 and 950
        {20, 0.05, 19.5},     // k = 19: the two largest
        {20, 0.0, 19.5},      // k = 20 clamped to 19
        {20, 0.99, 1.5},      // k = 0 clamped to 1
        {1, 0.05, 1.0},       // a single maximum
    };
    for (const Case& c : cases) {
        g_SL_QTL = c.level;
        e->_permu_num = c.n;
        Vec mx(static_cast<std::size_t>(c.n));
        std::iota(mx.begin(), mx.end(), 1.0);
        std::reverse(mx.begin(), mx.end());
        e->_max_F_2D = {mx};
        e->calcu_crt_val_2D();
        EXPECT_DOUBLE_EQ(e->_crt_F_2D[0], c.crt) << c.n << " " << c.level;
        EXPECT_TRUE(std::is_sorted(e->_max_F_2D[0].begin(), e->_max_F_2D[0].end()));
        EXPECT_DOUBLE_EQ(e->_crt_p_2D[0], StatFunc::F_prob(1.0, 100.0, c.crt));
    }
    // No valid test: no threshold.
    e->_df1_2D = {0.0};
    e->calcu_crt_val_2D();
    EXPECT_EQ(e->_crt_F_2D[0], 0.0);
}

// Peaks of small grids set by hand (row-major, x axis by y axis).
TEST_F(EpiTest, PeaksOfTheGrid) {
    struct Case {
        const char* what;
        LVec xs, ys;
        Vec F;
        double flt_wnd;
        bool above;
        double crt;
        std::vector<std::pair<long, long>> peaks;
    } cases[] = {
        {"windows stop at runs (w 10)", {5, 5, 5, 6, 6, 9, 9}, {21}, {2, 3, 5, 4, 4.5, 3, 2}, 10, false, 0,
         {{2, 0}, {5, 0}}},
        {"windows of w 1", {5, 5, 5, 6, 6, 9, 9}, {21}, {2, 3, 5, 4, 4.5, 3, 2}, 1, false, 0,
         {{2, 0}, {4, 0}, {5, 0}}},
        {"plateau", {5, 5, 5}, {21, 21}, {1, 1, 1, 4, 4, 2}, 10, false, 0, {{1, 1}, {2, 0}}},
        {"F below 1 in a window of several cells", {5, 5}, {21}, {0.5, 0.4}, 10, false, 0, {}},
        {"F below 1 alone", {5}, {21}, {0.3}, 10, false, 0, {{0, 0}}},
        {"equal to the critical value passes", {5, 9}, {21}, {3.0, 2.999}, 10, true, 3.0, {{0, 0}}},
        {"F of 0 never passes", {5, 9}, {21}, {0.0, 0.0}, 10, true, 0.0, {}},
    };
    for (const Case& c : cases) {
        g_flt_wnd = c.flt_wnd;
        e->_trait_num = 1;
        e->_candi_itvl_pair = {{{3}, {10}}};
        e->_df1_2D = {1.0};
        e->_df2_2D = {100.0};
        e->_crt_F_2D = {c.crt};
        e->_itvl_2D = {{c.xs, c.ys}};
        e->_pos_2D = {{Vec(c.xs.size(), 0.0), Vec(c.ys.size(), 0.0)}};
        e->_F_2D = {c.F};
        e->flt_scan_rst_2D(e->_epi_idx, e->_epi_itvl, e->_epi_pos, c.above);
        std::vector<std::pair<long, long>> got;
        for (std::size_t k = 0; k < e->_epi_idx[0][0].size(); ++k)
            got.push_back({e->_epi_idx[0][0][k], e->_epi_idx[0][1][k]});
        EXPECT_EQ(got, c.peaks) << c.what;
    }
}

// The all-peaks block: one lone cell (interval 4 at 0.5 cM, interval 25 at
// 1 cM) is a peak without the critical filter.
TEST_F(EpiTest, AllPeaksBlock) {
    e->_trait_num = 1;
    e->_candi_itvl_pair = {{{4}, {25}}};
    e->_crt_F_2D = {0.0};
    e->_itvl_2D = {{LVec{4}, LVec{25}}};
    e->_pos_2D = {{Vec{0.5}, Vec{1.0}}};
    e->_F_2D = {Vec{12.345}};
    e->flt_scan_rst_2D(e->_all_peak_idx_2D, e->_all_peak_itvl_2D, e->_all_peak_pos_2D, false);
    e->Output2DPeaks(4);
    ASSERT_EQ(e->_all_peaks_txt_2D.size(), 1u);
    // Name cells of 2 x 5 + 5 = 15 (the longest marker name has 5 letters);
    // positions 7.3 + 11.5 + 11.1 + 0.5 and 14.0 + 11.9 + 13.0 + 10.9 + 1.0.
    EXPECT_EQ(e->_all_peaks_txt_2D[0],
              "_all_peaks_2D\n"
              "_critical_value 0.00\n"
              "QTL_i     interval_i     position_i  QTL_j     interval_j     position_j  \n"
              "1-4       C1M4-C1M5      30.4        3-5       C3M5-C3M6      50.8        12.35     \n"
              "\n");
    // A trait without peaks gets an empty text.
    e->_all_peak_itvl_2D = {{LVec(), LVec()}};
    e->Output2DPeaks(4);
    EXPECT_EQ(e->_all_peaks_txt_2D[1], "");
}

// Support intervals: the walk ends at a run's edge or at the first point
// whose p exceeds 10 x p0, which is kept. The second scale has p-values
// that all underflow a double: F(2, 1000) at 3000 has p about 1e-423, and
// ten times it reaches down to F 2983.9.
TEST_F(EpiTest, SupportIntervalWalk) {
    const double p0 = StatFunc::F_prob(1, 100, 30);
    struct Scale {
        double df1, df2, peak, strong, weak;
    } scales[] = {
        {1, 100, 30, StatFunc::F_val(1, 100, 5 * p0), StatFunc::F_val(1, 100, 20 * p0)},
        {2, 1000, 3000, 2990, 2983},
    };
    for (const Scale& sc : scales) {
        e->_trait_num = 1;
        e->_df1_2D = {sc.df1};
        e->_df2_2D = {sc.df2};
        const double strong = sc.strong, weak = sc.weak;
        // Rows: interval 5 at 0..5 cM; columns: interval 21 at 0, 1, 2 cM.
        e->_itvl_2D = {{LVec(6, 5), LVec(3, 21)}};
        e->_pos_2D = {{Vec{0, 1, 2, 3, 4, 5}, Vec{0, 1, 2}}};
        Vec F(18, 0.0);
        auto cell = [&](long x, long y) -> double& { return F[x * 3 + y]; };
        cell(3, 1) = sc.peak;
        cell(2, 1) = strong;
        cell(1, 1) = weak;    // left end of locus i, kept
        cell(0, 1) = strong;  // never reached
        cell(4, 1) = strong;
        cell(5, 1) = strong;  // right end: the run's last point
        cell(3, 0) = weak;
        cell(3, 2) = strong;
        e->_F_2D = {F};
        e->_epi_idx = {{LVec{3}, LVec{1}}};
        e->calcu_epi_CI();
        const double x0 = d->M0_M_dst(5);  // 7.3 + 11.5 + 11.1 + 9.8
        EXPECT_NEAR(x0, 39.7, 1e-9);
        ASSERT_EQ(e->_epi_range[0].size(), 4u);
        EXPECT_NEAR(e->_epi_range[0][0][0], x0 + 1, 1e-9);
        EXPECT_NEAR(e->_epi_range[0][1][0], x0 + 5, 1e-9);
        EXPECT_NEAR(e->_epi_range[0][2][0], 0.0, 1e-9);
        EXPECT_NEAR(e->_epi_range[0][3][0], 2.0, 1e-9);
    }
}

// Pairs set by hand: loci (interval, position, left, right).
class AdjustTest : public EpiTest {
protected:
    struct Locus {
        long itvl;
        double pos, left, right;
    };
    void set_pairs(const std::vector<std::pair<Locus, Locus>>& pairs) {
        e->_trait_num = 1;
        e->_epi_itvl = {{LVec(), LVec()}};
        e->_epi_pos = {{Vec(), Vec()}};
        e->_epi_range = {std::vector<Vec>(4)};
        for (const auto& pr : pairs) {
            const Locus* l[2] = {&pr.first, &pr.second};
            for (int k = 0; k < 2; ++k) {
                e->_epi_itvl[0][k].push_back(l[k]->itvl);
                e->_epi_pos[0][k].push_back(l[k]->pos);
                e->_epi_range[0][2 * k].push_back(l[k]->left);
                e->_epi_range[0][2 * k + 1].push_back(l[k]->right);
            }
        }
    }
    void set_QTL(const std::vector<Locus>& qtl) {
        e->_QTL_itvl = {LVec()};
        e->_QTL_pos = {Vec()};
        e->_QTL_range = {std::vector<Vec>(2)};
        for (const Locus& q : qtl) {
            e->_QTL_itvl[0].push_back(q.itvl);
            e->_QTL_pos[0].push_back(q.pos);
            e->_QTL_range[0][0].push_back(q.left);
            e->_QTL_range[0][1].push_back(q.right);
        }
    }
};

TEST_F(AdjustTest, LociMoveOntoQTLAndDuplicatePairsLeave) {
    // Two QTL on chromosome 1: interval 2 over 10-20 cM, interval 4 over 30-40 cM.
    set_QTL({{2, 1.0, 10, 20}, {4, 2.0, 30, 40}});
    set_pairs({
        {{3, 0.5, 20, 25}, {23, 1.5, 5, 15}},   // touches the first QTL at 20 cM
        {{5, 1.0, 15, 35}, {23, 1.5, 5, 15}},   // overlaps both: the first in the list
        {{22, 0.5, 0, 4}, {7, 3.0, 50, 60}},
        {{7, 3.0, 50, 60}, {22, 0.5, 0, 4}},    // the same pair crosswise
    });
    e->AdjEpiPos();
    // Pairs 0 and 1 became one pair, as did 2 and 3: the later ones stay.
    EXPECT_EQ(e->_epi_itvl[0][0], (LVec{2, 7}));
    EXPECT_EQ(e->_epi_itvl[0][1], (LVec{23, 22}));
    EXPECT_EQ(e->_epi_pos[0][0], (Vec{1.0, 3.0}));
    EXPECT_EQ(e->_epi_range[0][0], (Vec{10, 50}));
    EXPECT_EQ(e->_epi_range[0][1], (Vec{20, 60}));
    EXPECT_EQ(e->_epi_range[0][2], (Vec{5, 0}));

    // With a single pair nothing is compared among pairs.
    set_QTL({});
    set_pairs({{{3, 0.5, 20, 25}, {4, 1.0, 22, 24}}});
    e->AdjEpiPos();
    EXPECT_EQ(e->_epi_itvl[0][0], (LVec{3}));
}

TEST_F(AdjustTest, MovesAmongPairLociAccumulateOntoNoWiderRanges) {
    set_QTL({});
    // Chromosome 2 loci.
    set_pairs({
        {{12, 1.0, 5, 30}, {14, 2.0, 20, 50}},  // 25 wide: taken; then 30 wide: too wide
        {{13, 3.0, 25, 35}, {15, 1.0, 31, 40}}, // 10 wide, then 9 wide
        {{16, 0.0, 0, 4}, {17, 0.0, 45, 46}},   // no overlap with 31-40
    });
    long itvl = 11;
    double pos = 0.0, left = 0.0, right = 40.0;
    e->AdjEpiPosByEpi(0, itvl, pos, left, right);
    EXPECT_EQ(itvl, 15);
    EXPECT_EQ(pos, 1.0);
    EXPECT_EQ(left, 31.0);
    EXPECT_EQ(right, 40.0);
    // Equally wide ranges: the later one.
    set_pairs({{{12, 1.0, 5, 15}, {13, 2.0, 10, 20}}});
    itvl = 11, pos = 0.0, left = 0.0, right = 40.0;
    e->AdjEpiPosByEpi(0, itvl, pos, left, right);
    EXPECT_EQ(itvl, 13);
}

TEST_F(AdjustTest, MergedLociSortAsTextAndASinglePairStaysUntested) {
    e->init(0);
    set_QTL({{12, 1.0, 60, 75}, {3, 2.0, 20, 25}});
    // Locus i agrees with QTL 3 to six significant digits.
    set_pairs({{{3, 2.0000001, 20, 25}, {25, 1.0, 40, 45}}});
    EXPECT_EQ(MCIM_I::locus_key(3, 2.0000001, 20, 25), "3+2+20+25");
    EXPECT_EQ(MCIM_I::locus_key(12, 0.25, 1e-7, 123456789.0), "12+0.25+1e-07+1.23457e+08");
    e->slct_epi();
    EXPECT_EQ(e->_QTL_itvl[0], (LVec{12, 25, 3}));
    EXPECT_EQ(e->_QTL_pos[0], (Vec{1.0, 1.0, 2.0}));
    EXPECT_EQ(e->_QTL_range[0][0], (Vec{60, 40, 20}));
    ASSERT_EQ(e->_X_QTL[0].size(), 3u);
    EXPECT_EQ(e->_epi_itvl[0][0], (LVec{3}));  // kept without a test
    // Two or more pairs are tested at the Sidak level of their number.
    EXPECT_NEAR(mk_slct::sidak_level(0.05, 2), 0.0253206, 1e-7);
    ASSERT_EQ(e->_X_epi[0].size(), 1u);
    ASSERT_EQ(e->_X_epi[0][0].size(), 1u);
    // The column is xA_i .* xA_j.
    Vec xi, xj;
    e->xA(xi, 0, 3, 2.0000001);
    e->xA(xj, 0, 25, 1.0);
    for (std::size_t k = 0; k < xi.size(); ++k) EXPECT_DOUBLE_EQ(e->_X_epi[0][0][0][k], xi[k] * xj[k]);
}

// ---------------------------------------------------------------------------
// The whole stage
// ---------------------------------------------------------------------------

struct StageRun {
    std::vector<Vec> F, max_F, p;
    std::vector<std::vector<LVec>> itvl_2D, epi_itvl, epi_idx;
    std::vector<std::vector<Vec>> epi_pos, epi_range;
    Vec df1, df2, crt;
    std::string console;
};

// Every cell, maximum per order, p value, degree of freedom and pair of two runs.
void expect_same_stage(const StageRun& r, const StageRun& ref) {
    EXPECT_EQ(r.F, ref.F);
    EXPECT_EQ(r.max_F, ref.max_F);
    EXPECT_EQ(r.p, ref.p);
    EXPECT_EQ(r.df1, ref.df1);
    EXPECT_EQ(r.df2, ref.df2);
    EXPECT_EQ(r.itvl_2D, ref.itvl_2D);
    EXPECT_EQ(r.epi_itvl, ref.epi_itvl);
    EXPECT_EQ(r.epi_pos, ref.epi_pos);
    EXPECT_EQ(r.epi_range, ref.epi_range);
}

// The engine with the items of its 2D scan handed out row by row.
class RowPieces : public MCIM_I {
public:
    RowPieces(data* d, mk_slct* s) : MCIM(d, s), MCIM_I(d, s) {}

protected:
    bool pair_rows_apart() const override { return true; }
};

StageRun run_stage(int threads, long permutations, bool rows_apart = false) {
    GlobVarb::reset_defaults();
    g_Threads = threads;
    std::unique_ptr<data> d = dh_epi();
    std::unique_ptr<MCIM_I> engine(rows_apart ? new RowPieces(d.get(), new mk_slct_I(d.get()))
                                              : new MCIM_I(d.get(), new mk_slct_I(d.get())));
    MCIM_I& e = *engine;
    StageRun r;
    testing::internal::CaptureStdout();
    e.init(permutations);
    e.Mapping();
    r.console = testing::internal::GetCapturedStdout();
    r.F = e._F_2D;
    r.max_F = e._max_F_2D;
    r.p = e._p_2D;
    r.itvl_2D = e._itvl_2D;
    r.epi_itvl = e._epi_itvl;
    r.epi_idx = e._epi_idx;
    r.epi_pos = e._epi_pos;
    r.epi_range = e._epi_range;
    r.df1 = e._df1_2D;
    r.df2 = e._df2_2D;
    r.crt = e._crt_F_2D;
    GlobVarb::reset_defaults();
    return r;
}

TEST_F(EpiTest, PlantedPairIsMappedWithinTenCentimorgans) {
    const StageRun r = run_stage(1, 1000);
    ASSERT_EQ(r.epi_itvl.size(), 1u);
    const std::vector<LVec>& pairs = r.epi_itvl[0];
    bool found = false;
    for (std::size_t k = 0; k < pairs[0].size(); ++k) {
        const double pi = d->M0_M_dst(pairs[0][k]) + r.epi_pos[0][0][k];
        const double pj = d->M0_M_dst(pairs[1][k]) + r.epi_pos[0][1][k];
        found = found || (d->LG(pairs[0][k]) == 0 && std::fabs(pi - 35.0) <= 10.0 && d->LG(pairs[1][k]) == 2 &&
                          std::fabs(pj - 52.0) <= 10.0);
    }
    EXPECT_TRUE(found) << testing::PrintToString(pairs);
    ASSERT_EQ(r.max_F[0].size(), 1000u);
    EXPECT_TRUE(std::is_sorted(r.max_F[0].begin(), r.max_F[0].end()));
    EXPECT_DOUBLE_EQ(r.crt[0], 0.5 * (r.max_F[0][949] + r.max_F[0][950]));
    EXPECT_EQ(r.df1[0], 1.0);

    // Console lines of the epistasis stage, after the single-locus stage.
    std::vector<std::string> lines = testutil::lines_of(r.console);
    const long from = testutil::find_line(lines, "1D genome scan complete!");
    ASSERT_GE(from, 0);
    std::vector<std::string> stage;
    for (std::size_t k = static_cast<std::size_t>(from) + 1; k < lines.size(); ++k)
        if (!lines[k].empty()) stage.push_back(lines[k]);
    EXPECT_EQ(stage, (std::vector<std::string>{"Marker interval interaction analysis ......", "Using 1 threads ......",
                                               "Marker interval interaction analysis complete!",
                                               "Partial 2D genome scan for epistasis ......", "Using 1 threads ......",
                                               "Partial 2D genome scan complete!"}));
}

TEST_F(EpiTest, ResultsDoNotDependOnTheThreadCount) {
    for (long P : {0L, 40L}) {
        const StageRun one = run_stage(1, P);
        for (int threads : {2, 7}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(P) + " orders");
            expect_same_stage(run_stage(threads, P), one);
        }
    }
}

// Items scanned as one piece per row: every cell, maximum per order, p
// value (in item order) and degree of freedom of the items scanned whole.
TEST_F(EpiTest, RowPiecesGiveTheResultsOfWholeItems) {
    for (long P : {0L, 40L}) {
        const StageRun whole = run_stage(1, P);
        ASSERT_FALSE(whole.F[0].empty());
        for (int threads : {1, 3}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(P) + " orders");
            expect_same_stage(run_stage(threads, P, true), whole);
        }
    }
}

// An item's error ends the scan with its text: that of the first failing
// item in item order, whatever the threads.
class FailingScan : public MCIM_I {
public:
    // The most-derived class builds the shared engine base.
    FailingScan(data* d, mk_slct* s) : MCIM(d, s), MCIM_I(d, s) {}

protected:
    void scan_pair_item(long t, long i, long j, std::vector<LVec>& orders, Hend3_ST*& test, ScanItem& item,
                        bool write_cells, std::size_t first_row, std::size_t end_row) override {
        if (j == 24 || j == 27) throw "pair " + std::to_string(i) + "-" + std::to_string(j);
        MCIM_I::scan_pair_item(t, i, j, orders, test, item, write_cells, first_row, end_row);
    }
};

TEST_F(EpiTest, FailingItemEndsTheScanWithItsText) {
    for (int threads : {1, 2, 7}) {
        g_Threads = threads;
        FailingScan f(d.get(), new mk_slct_I(d.get()));
        f.init(0);
        f._X_QTL.assign(1, {});
        f._candi_itvl_pair = {{{3, 4, 4, 5}, {12, 22, 24, 27}}};  // items (3,12) (3,22) (3,24) (3,27) ...
        testing::internal::CaptureStdout();
        EXPECT_THROW_MSG(f.scan_2D(), "pair 3-24") << threads;
        testing::internal::GetCapturedStdout();
    }
}

}  // namespace
