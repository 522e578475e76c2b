// The triplet engine's 3D scan: blocks and tested triplets, grid axes, F
// values against a regression done here, thread-count independence, an
// item's error, thresholds, 3D peaks, support intervals and the all-peaks
// block.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "common/StatFunc.h"
#include "data/data.h"
#include "doubles/fake_map.h"
#include "doubles/population_files.h"
#include "models/triplet/MCIM_T.h"
#include "selection/mk_slct_I.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using LVec = std::vector<long>;
using Mat = std::vector<Vec>;

// DH, 120 lines, 3 chromosomes of 10 markers (intervals 1-9, 11-19, 21-29).
std::unique_ptr<data> dh_epi() {
    return testdoubles::load_fixture("selection/dh_epi");
}

class TripletTest : public testutil::DefaultSettings {
protected:
    void SetUp() override {
        DefaultSettings::SetUp();
        d = dh_epi();
        e.reset(new MCIM_T(d.get(), new mk_slct_I(d.get())));
    }
    std::unique_ptr<data> d;
    std::unique_ptr<MCIM_T> e;
};

using Triplets = std::vector<std::array<long, 3>>;

TEST_F(TripletTest, BlocksAndTestedTriplets) {
    struct Case {
        const char* what;
        std::vector<LVec> candidates;
        Triplets items;
        long blocks;
    } cases[] = {
        {"one block of two candidates: eight triplets",
         {{2, 3}, {5, 7}, {9, 12}},
         {{2, 5, 9}, {2, 5, 12}, {2, 7, 9}, {2, 7, 12}, {3, 5, 9}, {3, 5, 12}, {3, 7, 9}, {3, 7, 12}},
         1},
        {"adjacent first and second interval: no test", {{4}, {5}, {9}}, {}, 1},
        {"adjacent second and third", {{2}, {5}, {6}}, {}, 1},
        {"the second candidate starts a block that takes the third",
         {{2, 6, 7}, {5, 10, 12}, {9, 14, 16}},
         {{2, 5, 9}, {6, 10, 14}, {6, 10, 16}, {6, 12, 14}, {6, 12, 16}, {7, 10, 14}, {7, 10, 16}, {7, 12, 14},
          {7, 12, 16}},
         2},
        {"a smaller first interval stays in the block", {{6, 3}, {9, 12}, {15, 15}},
         {{3, 9, 15}, {3, 12, 15}, {6, 9, 15}, {6, 12, 15}}, 1},
    };
    for (const Case& c : cases) {
        e->_candi_itvl_triplet = {c.candidates};
        std::vector<MCIM_T::TripletItem> items;
        e->scan_items_3D(0, items);
        Triplets got;
        for (const auto& it : items) got.push_back({it.i, it.j, it.k});
        EXPECT_EQ(got, c.items) << c.what;
        long p = 0, blocks = 0;
        std::vector<LVec> block;
        while (p < static_cast<long>(c.candidates[0].size())) {
            MCIM_T::scan_block(c.candidates, 3, p, block);
            ++blocks;
        }
        EXPECT_EQ(blocks, c.blocks) << c.what;
    }
}

// Three chromosomes of two 2.5 cM intervals (intervals 1-2, 4-5, 7-8) whose
// additive columns are smooth functions of the locus, twelve lines; the
// last chromosome can have a first interval of 0 cM.
class SmoothPopu : public FakeMap {
public:
    explicit SmoothPopu(double third) : FakeMap({{0, 2.5, 2.5}, {0, 2.5, 2.5}, {0, third, 2.5}}) {}
    using data::xA;
    void xA(Vec& x, long, long chr, long mk, double rL, double) const override {
        x.resize(12);
        for (long o = 0; o < 12; ++o) x[o] = std::sin(1.3 * o + 2.1 * chr + 0.7 * mk + 5.0 * rL);
    }
};

// F of the column c in y = mean + c b + e, by the textbook formula.
double regression_F(const Vec& y, const Vec& c) {
    const double n = static_cast<double>(y.size());
    const double my = std::accumulate(y.begin(), y.end(), 0.0) / n;
    const double mc = std::accumulate(c.begin(), c.end(), 0.0) / n;
    double sxy = 0, sxx = 0, syy = 0;
    for (std::size_t o = 0; o < y.size(); ++o) {
        sxy += (c[o] - mc) * (y[o] - my);
        sxx += (c[o] - mc) * (c[o] - mc);
        syy += (y[o] - my) * (y[o] - my);
    }
    const double ssr = sxy * sxy / sxx;
    return ssr / ((syy - ssr) / (n - 2));
}

void one_trait(MCIM_T& e, const Vec& y) {
    e._trait_num = 1;
    e._rep_num = 1;
    e._env_num = 1;
    e._cof_num = 0;
    e._Y = {y};
    e._X_mean = {{Vec(y.size(), 1.0)}};
    e._U_C = {Mat()};
    e._X_rep = {Mat()};
    e._X_env = {Mat()};
}

TEST(TripletGrid, TwentySevenPointsWithTheirFValues) {
    GlobVarb::reset_defaults();
    SmoothPopu popu(2.5);
    MCIM_T e(&popu, nullptr);
    Vec y(12);
    for (long o = 0; o < 12; ++o) y[o] = std::cos(0.9 * o) + 0.1 * o;
    one_trait(e, y);
    e._permu_num = 0;
    e._candi_itvl_triplet = {{{1}, {4}, {7}}};
    e.scan_3D();
    for (int a = 0; a < 3; ++a) EXPECT_EQ(e._pos_3D[0][a], (Vec{0, 1, 2}));
    EXPECT_EQ(e._itvl_3D[0][2], (LVec{7, 7, 7}));
    ASSERT_EQ(e._F_3D[0].size(), 27u);
    ASSERT_EQ(e._p_3D[0].size(), 27u);
    EXPECT_TRUE(e._max_F_3D[0].empty());
    EXPECT_EQ(e._df1_3D[0], 1.0);
    EXPECT_EQ(e._df2_3D[0], 10.0);
    Vec xi, xj, xk, c(12);
    for (long x = 0; x < 3; ++x)
        for (long yy = 0; yy < 3; ++yy)
            for (long z = 0; z < 3; ++z) {
                e.xA(xi, 0, 1, x);
                e.xA(xj, 0, 4, yy);
                e.xA(xk, 0, 7, z);
                for (long o = 0; o < 12; ++o) c[o] = xi[o] * xj[o] * xk[o];
                const double F = regression_F(y, c);
                EXPECT_NEAR(e.F_3D(0, x, yy, z), F, 1e-9 * F) << x << yy << z;
                // P-values in test order: x, then y, then z.
                EXPECT_NEAR(e._p_3D[0][(x * 3 + yy) * 3 + z], StatFunc::F_prob(1, 10, F), 1e-12);
            }

    // A negative permutation count means none: the same plain tests.
    const std::vector<Vec> F0 = e._F_3D, p0 = e._p_3D;
    e._permu_num = -3;
    e.scan_3D();
    EXPECT_EQ(e._F_3D, F0);
    EXPECT_EQ(e._p_3D, p0);
    EXPECT_TRUE(e._max_F_3D[0].empty());

    // An interval of 0 cM has no test point: the triplet is never tested.
    SmoothPopu flat(0.0);
    MCIM_T f(&flat, nullptr);
    one_trait(f, y);
    f._candi_itvl_triplet = {{{1}, {4}, {7}}};
    f.scan_3D();
    EXPECT_TRUE(f._itvl_3D[0][2].empty());
    EXPECT_TRUE(f._F_3D[0].empty());
    EXPECT_TRUE(f._p_3D[0].empty());
    f.calcu_crt_val_3D();
    EXPECT_EQ(f._crt_F_3D[0], 0.0);  // no test, no threshold
}

// ---------------------------------------------------------------------------
// The scan on a real population with any thread count
// ---------------------------------------------------------------------------

struct ScanRun {
    std::vector<Vec> F, max_F, p;
    std::vector<std::vector<LVec>> itvl;
    Vec df1, df2;
    std::string console;
};

ScanRun run_scan(int threads, long P) {
    GlobVarb::reset_defaults();
    g_Threads = threads;
    g_wk_spd = 2.0;
    std::unique_ptr<data> d = dh_epi();
    MCIM_T e(d.get(), new mk_slct_I(d.get()));
    e.init(P);
    // A QTL and a pair as background, two traits' worth of candidates: the
    // second trait has none.
    e._X_QTL.assign(1, std::vector<Mat>(1));
    e.constr_QTL_mat(0, 16, 3.0, e._X_QTL[0][0]);
    e._X_epi.assign(1, std::vector<Mat>(1, Mat(1)));
    Vec a, b;
    e.xA(a, 0, 4, 5.0);
    e.xA(b, 0, 25, 2.0);
    e._X_epi[0][0][0].resize(a.size());
    for (std::size_t o = 0; o < a.size(); ++o) e._X_epi[0][0][0][o] = a[o] * b[o];
    e._candi_itvl_triplet = {{{3, 4}, {14, 16}, {24, 26}}};
    ScanRun r;
    testing::internal::CaptureStdout();
    e.scan_3D();
    r.console = testing::internal::GetCapturedStdout();
    r.F = e._F_3D;
    r.max_F = e._max_F_3D;
    r.p = e._p_3D;
    r.itvl = e._itvl_3D;
    r.df1 = e._df1_3D;
    r.df2 = e._df2_3D;
    GlobVarb::reset_defaults();
    return r;
}

TEST_F(TripletTest, ResultsDoNotDependOnTheThreadCount) {
    for (long P : {0L, 20L}) {
        const ScanRun one = run_scan(1, P);
        EXPECT_EQ(one.console, "");  // the 3D scan prints no thread line
        ASSERT_EQ(one.F.size(), 1u);
        // Every cell of the eight triplets is tested (the axes hold nothing else).
        EXPECT_EQ(std::count(one.F[0].begin(), one.F[0].end(), 0.0), 0) << P;
        EXPECT_EQ(one.df1[0], 1.0);
        if (P > 0) {
            ASSERT_EQ(one.max_F[0].size(), 20u);
            EXPECT_TRUE(one.p[0].empty());
            // Each permutation's maximum is at least as large as the permuted
            // F of any one point, so the observed maximum is no proof; but
            // none of them is 0.
            EXPECT_EQ(std::count(one.max_F[0].begin(), one.max_F[0].end(), 0.0), 0);
        } else {
            EXPECT_EQ(one.p[0].size(), one.F[0].size());
            EXPECT_TRUE(one.max_F[0].empty());
        }
        for (int threads : {2, 7}) {
            const ScanRun r = run_scan(threads, P);
            EXPECT_EQ(r.F, one.F) << threads << " threads, P " << P;
            EXPECT_EQ(r.max_F, one.max_F) << threads;
            EXPECT_EQ(r.p, one.p) << threads;
            EXPECT_EQ(r.df1, one.df1);
            EXPECT_EQ(r.df2, one.df2);
            EXPECT_EQ(r.itvl, one.itvl);
        }
    }
}

// An item's error ends the scan with its text: that of the first failing
// item in item order, whatever the threads.
class FailingScan : public MCIM_T {
public:
    FailingScan(data* d, mk_slct* s) : MCIM(d, s), MCIM_T(d, s) {}

protected:
    void scan_triplet_item(long t, const TripletItem& it, const std::vector<LVec>& orders, const AxisColumns& cols,
                           ScanItem& item, bool write_cells) override {
        if (it.k == 26 && (it.j == 16 || it.i == 4))
            throw "triplet " + std::to_string(it.i) + "-" + std::to_string(it.j) + "-" + std::to_string(it.k);
        MCIM_T::scan_triplet_item(t, it, orders, cols, item, write_cells);
    }
};

TEST_F(TripletTest, FailingItemEndsTheScanWithItsText) {
    g_wk_spd = 4.0;
    for (int threads : {1, 2, 7}) {
        g_Threads = threads;
        FailingScan f(d.get(), new mk_slct_I(d.get()));
        f.init(0);
        // Items in order: (3,14,24) (3,14,26) (3,16,24) (3,16,26) (4,14,24) ...
        f._candi_itvl_triplet = {{{3, 4}, {14, 16}, {24, 26}}};
        EXPECT_THROW_MSG(f.scan_3D(), "triplet 3-16-26") << threads;
    }
}

// ---------------------------------------------------------------------------
// Thresholds, peaks, support intervals
// ---------------------------------------------------------------------------

TEST_F(TripletTest, PermutationThresholds) {
    e->_trait_num = 1;
    e->_candi_itvl_triplet = {{{3}, {10}, {20}}};
    e->_df1_3D = {1.0};
    e->_df2_3D = {100.0};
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
        e->_max_F_3D = {mx};
        e->calcu_crt_val_3D();
        EXPECT_DOUBLE_EQ(e->_crt_F_3D[0], c.crt) << c.n << " " << c.level;
        EXPECT_TRUE(std::is_sorted(e->_max_F_3D[0].begin(), e->_max_F_3D[0].end()));
        EXPECT_DOUBLE_EQ(e->_crt_p_3D[0], StatFunc::F_prob(1.0, 100.0, c.crt));
    }
    // Without permutations (also a negative count): false-discovery control
    // over the P-values, 20 tests of which two are tiny.
    g_SL_QTL = 0.05;
    for (long P : {0L, -5L}) {
        e->_permu_num = P;
        Vec p(20, 0.5);
        p[3] = 1e-6;
        p[11] = 2e-6;
        e->_p_3D = {p};
        e->calcu_crt_val_3D();
        Vec copy(p), q;
        double rate = 0;
        const double crt_p = StatFunc::ControlFDR_Storey(copy, q, 0.05, rate);
        EXPECT_DOUBLE_EQ(e->_crt_p_3D[0], crt_p);
        EXPECT_DOUBLE_EQ(e->_crt_F_3D[0], StatFunc::F_val(1.0, 100.0, crt_p));
    }
    // No valid test (df1 = 0): no threshold, and no peaks from its grid.
    e->_permu_num = 20;
    e->_max_F_3D = {Vec(20, 0.0)};
    e->_df1_3D = {0.0};
    e->calcu_crt_val_3D();
    EXPECT_EQ(e->_crt_F_3D[0], 0.0);
    EXPECT_EQ(e->_crt_p_3D[0], 0.0);
    e->_itvl_3D = {{LVec{3}, LVec{10}, LVec{20}}};
    e->_pos_3D = {{Vec{0}, Vec{0}, Vec{0}}};
    e->_F_3D = {Vec{5.0}};
    e->flt_scan_rst_3D(e->_tri_idx, e->_tri_itvl, e->_tri_pos, true);
    EXPECT_TRUE(e->_tri_idx[0][0].empty());
}

// Peaks of grids that vary along one axis only; every case runs with the
// profile on the x, the y and the z axis.
TEST_F(TripletTest, PeaksOfTheGrid) {
    struct Case {
        const char* what;
        LVec axis;
        Vec F;
        bool above;
        double crt;
        LVec peaks;
    } cases[] = {
        {"windows stop at runs", {5, 5, 5, 6, 6, 9, 9}, {2, 3, 5, 4, 4.5, 3, 2}, false, 0, {2, 5}},
        {"plateau", {5, 5, 5, 5}, {1, 4, 4, 2}, false, 0, {1, 2}},
        {"F 0.9 never, not even alone", {5, 9}, {0.9, 0.9}, false, 0, {}},
        {"equal to the critical value passes", {5, 9}, {3.0, 2.999}, true, 3.0, {0}},
        {"F of 1 passes, below does not", {5, 9}, {1.0, 0.999}, false, 0, {0}},
    };
    // A run of 30 points over intervals 1-3 (10 points each).
    LVec run30;
    for (long i = 1; i <= 3; ++i) run30.insert(run30.end(), 10, i);
    Vec far(30, 0.0), near(30, 0.0), end(30, 0.0);
    far[25] = 5, far[14] = 9;   // 14 lies outside the window 15-29 of 25
    near[25] = 5, near[15] = 9; // 15 lies inside it
    end[25] = 5, end[29] = 6;
    struct Long {
        const char* what;
        Vec F;
        LVec peaks;
    } longs[] = {{"outside the window", far, {14, 25}}, {"window edge below", near, {15}}, {"window edge above", end, {29}}};

    auto run = [&](const char* what, const LVec& axis, const Vec& F, bool above, double crt, const LVec& peaks) {
        for (int a = 0; a < 3; ++a) {
            e->_trait_num = 1;
            e->_candi_itvl_triplet = {{{3}, {10}, {20}}};
            e->_df1_3D = {1.0};
            e->_df2_3D = {100.0};
            e->_crt_F_3D = {crt};
            e->_itvl_3D = {{LVec{3}, LVec{12}, LVec{23}}};
            e->_pos_3D = {{Vec{0}, Vec{0}, Vec{0}}};
            e->_itvl_3D[0][a] = axis;
            e->_pos_3D[0][a] = Vec(axis.size(), 0.0);
            e->_F_3D = {F};  // one point on the other two axes: the flat grid is the profile
            e->flt_scan_rst_3D(e->_tri_idx, e->_tri_itvl, e->_tri_pos, above);
            EXPECT_EQ(e->_tri_idx[0][a], peaks) << what << ", axis " << a;
            for (int b = 0; b < 3; ++b) {
                if (b == a) continue;
                EXPECT_EQ(e->_tri_idx[0][b], LVec(peaks.size(), 0)) << what;
            }
        }
    };
    for (const Case& c : cases) run(c.what, c.axis, c.F, c.above, c.crt, c.peaks);
    for (const Long& c : longs) run(c.what, run30, c.F, false, 0, c.peaks);
}

// Support intervals: each walk ends at a run's edge or at the first point
// whose p exceeds 10 x p0, which is kept.
TEST_F(TripletTest, SupportIntervalWalks) {
    e->_trait_num = 1;
    e->_df1_3D = {1.0};
    e->_df2_3D = {100.0};
    const double p0 = StatFunc::F_prob(1, 100, 30);
    const double strong = StatFunc::F_val(1, 100, 5 * p0), weak = StatFunc::F_val(1, 100, 20 * p0);
    // x: interval 5 at 0..5 cM; y: interval 14 at 0..2 then interval 16
    // (a run of its own); z: interval 25 at 0..3.
    e->_itvl_3D = {{LVec(6, 5), LVec{14, 14, 14, 16}, LVec(4, 25)}};
    e->_pos_3D = {{Vec{0, 1, 2, 3, 4, 5}, Vec{0, 1, 2, 0}, Vec{0, 1, 2, 3}}};
    Vec F(6 * 4 * 4, 0.0);
    auto cell = [&](long x, long y, long z) -> double& { return F[(x * 4 + y) * 4 + z]; };
    cell(3, 1, 2) = 30;
    cell(2, 1, 2) = strong;
    cell(1, 1, 2) = weak;    // left end of locus i, kept
    cell(0, 1, 2) = strong;  // never reached
    cell(4, 1, 2) = strong;
    cell(5, 1, 2) = strong;  // right end: the run's last point
    cell(3, 0, 2) = strong;  // y: the walk reaches both ends of its run,
    cell(3, 2, 2) = strong;  //    not the next run's point
    cell(3, 3, 2) = 50;
    cell(3, 1, 1) = weak;    // z: left end 1
    cell(3, 1, 3) = weak;    //    right end 3
    e->_F_3D = {F};
    e->_tri_itvl = {{LVec{5}, LVec{14}, LVec{25}}};
    e->_tri_pos = {{Vec{3}, Vec{1}, Vec{2}}};
    e->_tri_idx = {{LVec{3}, LVec{1}, LVec{2}}};
    e->calcu_tri_CI();
    const double x0 = d->M0_M_dst(5), y0 = d->M0_M_dst(14), z0 = d->M0_M_dst(25);
    EXPECT_NEAR(x0, 39.7, 1e-9);  // 7.3 + 11.5 + 11.1 + 9.8
    EXPECT_NEAR(y0, 22.9, 1e-9);  // 7.9 + 6.0 + 9.0
    EXPECT_NEAR(z0, 49.8, 1e-9);  // 14.0 + 11.9 + 13.0 + 10.9
    ASSERT_EQ(e->_tri_range[0].size(), 6u);
    const Vec want[6] = {{x0 + 1}, {x0 + 5}, {y0 + 0}, {y0 + 2}, {z0 + 1}, {z0 + 3}};
    for (int r = 0; r < 6; ++r) {
        ASSERT_EQ(e->_tri_range[0][r].size(), 1u) << r;
        EXPECT_NEAR(e->_tri_range[0][r][0], want[r][0], 1e-9) << r;
    }
    EXPECT_TRUE(e->_tri_idx[0][0].empty());  // the cells are gone
}

// The all-peaks block: one lone cell (interval 4 at 0.5 cM, 16 at 1 cM, 25
// at 2 cM) is a peak without the critical filter; a second trait without
// peaks gets an empty text.
TEST_F(TripletTest, AllPeaksBlock) {
    e->_trait_num = 2;
    e->_candi_itvl_triplet = {{{4}, {16}, {25}}, {{4}, {16}, {25}}};
    e->_crt_F_3D = {0.0, 0.0};
    e->_itvl_3D = {{LVec{4}, LVec{16}, LVec{25}}, {LVec{4}, LVec{16}, LVec{25}}};
    e->_pos_3D = {{Vec{0.5}, Vec{1.0}, Vec{2.0}}, {Vec{0.5}, Vec{1.0}, Vec{2.0}}};
    e->_F_3D = {Vec{12.345}, Vec{0.5}};
    e->_all_peaks_txt_2D = {"untouched"};
    e->flt_scan_rst_3D(e->_all_peak_idx_3D, e->_all_peak_itvl_3D, e->_all_peak_pos_3D, false);
    e->Output3DPeaks(4);
    ASSERT_EQ(e->_all_peaks_txt_3D.size(), 2u);
    // Name cells of 2 x 5 + 5 = 15; positions 29.9 + 0.5, 40.2 + 1.0, 49.8 + 2.0.
    EXPECT_EQ(e->_all_peaks_txt_3D[0],
              "_all_peaks_3D\n"
              "_critical_value 0.00\n"
              "QTL_i     interval_i     position_i  QTL_j     interval_j     position_j  "
              "QTL_k     interval_k     position_k  \n"
              "1-4       C1M4-C1M5      30.4        2-6       C2M6-C2M7      41.2        "
              "3-5       C3M5-C3M6      51.8        12.35     \n"
              "\n");
    EXPECT_EQ(e->_all_peaks_txt_3D[1], "");
    EXPECT_EQ(e->_all_peaks_txt_2D, std::vector<std::string>{"untouched"});
}

}  // namespace
