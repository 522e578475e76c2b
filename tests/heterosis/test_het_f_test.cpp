// Heterosis F tests: scan values against least squares by hand
// (tests/data/heterosis/reference_values.py), windows, support intervals,
// thresholds, filters and the read-back of the final model.
#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <utility>

#include "common/GlobVarb.h"
#include "heterosis/het_fixture.h"
#include "heterosis/het_probe.h"
#include "stats/Hend3_ST.h"

namespace {

using LVec = std::vector<long>;
using Pairs = std::array<LVec, 2>;

class HetFTest : public testutil::DefaultSettings {};

TEST_F(HetFTest, ScanValuesMatchLeastSquares) {
    auto popu = hetfix::load(hetfix::twelve_lines(), "f12");
    FProbe H(popu.get());
    H.Init(0);
    H.PlotMk();
    // reference_values.py: F of [A, D] over the mean; 2 and 9 degrees of freedom.
    EXPECT_NEAR(H.F_val_pre()[0][0], 29.64, 1e-10);
    EXPECT_NEAR(H.p_val_pre()[0][0], 1.0958988885759144e-04, 1e-12);
    EXPECT_NEAR(H.F_val_pre()[0][2], 2.36829399141631, 1e-10);
    EXPECT_NEAR(H.p_val_pre()[0][2], 0.14915450247457213, 1e-10);

    // Without cofactors the conditional scan repeats the preliminary one.
    H._slct_mk_pre.assign(1, LVec());
    H.CondPlotMk();
    for (long m = 0; m < 4; ++m) {
        EXPECT_EQ(H.F_val()[0][m], H.F_val_pre()[0][m]);
        EXPECT_EQ(H.p_val()[0][m], H.p_val_pre()[0][m]);
    }

    // Pair scan: [AA, DD] of M1 and M3 over the mean, then over the mean and [A, D] of M2.
    H._slct_mk.assign(1, LVec());
    H.PlotMk_2();
    EXPECT_NEAR(H.F_val_2()[0].at(0, 2), 2.7595897264843234, 1e-10);
    EXPECT_NEAR(H.p_val_2()[0].at(0, 2), 0.11623902642431519, 1e-10);
    EXPECT_EQ(H.F_val_2()[0].at(2, 0), 0.0);  // below the diagonal
    // Exactly 159/326; the F-test engine's sums of squares carry about 1e-8 of
    // rounding here.
    H._slct_mk.assign(1, LVec{1});
    H.PlotMk_2();
    EXPECT_NEAR(H.F_val_2()[0].at(0, 2), 159.0 / 326.0, 1e-8);
    EXPECT_NEAR(H.p_val_2()[0].at(0, 2), 0.633429116370421, 1e-8);
    EXPECT_EQ(H.p_val_2()[0].size(), 6);
}

// With permutations the pair scan keeps, for every order, the smallest
// p-value over all pairs, computing p only for the pairs whose F can hold it.
// Against the engine's p-value of every pair and order (the p-values the
// minima were taken from before): the minima, each pair's p-value and
// the threshold equal bit for bit, on one and three threads; and the same
// of the markers' scan. Sixty lines,
// eleven markers; marker 3 is H in every line and marker 8 A in every line,
// so their pairs test one column (and the two together none): three kinds
// of degrees of freedom. Marker 5 is a cofactor.
TEST_F(HetFTest, PairMinimaOfEveryOrderAreThoseOfEveryPair) {
    std::mt19937 g(11);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    hetfix::Population pop;
    pop.gaps = {{5, 5, 5, 5, 5}, {8, 8, 8, 8}};
    pop.trait_names = {"y"};
    for (int i = 0; i < 60; ++i) {
        std::string geno;
        for (int m = 0; m < 11; ++m) {
            const double r = u(g);
            geno += m == 3 ? 'H' : (m == 8 ? 'A' : (r < 0.25 ? 'A' : (r < 0.75 ? 'H' : 'B')));
        }
        pop.geno.push_back(geno);
        const double aa = (geno[1] == 'A') == (geno[6] == 'A') ? 0.6 : -0.6;
        pop.traits.push_back({std::to_string(10.0 + aa + 2.0 * u(g))});
    }
    auto popu = hetfix::load(pop, "fminp");
    const long P = 200;
    const int saved = omp_get_max_threads();
    for (int threads : {1, 3}) {
        omp_set_num_threads(threads);
        FProbe H(popu.get());
        H.Init(P);
        H._slct_mk.assign(1, LVec{5});
        H.PlotMk_2();

        // The reference: every pair tested alone, with its p-value of every order.
        std::unique_ptr<Hend3_ST> E(H.InitHend3(0, P));
        MkHetF_Test::Mat q;
        H.MkCoeffMat_Q(0, 5, q);
        E->PushBackX(q);
        H.prepare_permu(*E, 0);
        std::vector<double> mins(P, 1.0);
        std::vector<MkHetF_Test::Mat> set(1);
        MkHetF_Test::Mat F(1), p(1);
        std::set<std::pair<double, double>> kinds;
        for (long i = 0; i < 11; ++i)
            for (long j = i + 1; j < 11; ++j) {
                H.MkCoeffMat_QQ(0, i, j, set[0]);
                E->F_TestSets(1, set, F, true, &p);
                double df1 = 0, df2 = 0;
                E->DF(df1, df2);
                kinds.insert({df1, df2});
                EXPECT_EQ(H.p_val_2()[0].at(i, j), p[0][0]) << i << " " << j;
                for (long k = 0; k < P; ++k) mins[k] = std::min(mins[k], p[0][k + 1]);
            }
        // Two columns, one (a pair with marker 3 or 8) and none (3 with 8).
        EXPECT_EQ(kinds.size(), 3u);
        // The threshold sorts the minima in place.
        EXPECT_EQ(H.thr_permu_2()[0], MkHetF_Test::PermuCritP(mins, g_SL_mk)) << threads;
        EXPECT_EQ(H.min_p_permu_2()[0], mins) << threads;

        // The markers' scan without cofactors likewise (markers 3 and 8 test
        // one column).
        H._slct_mk_pre.assign(1, LVec());
        H.CondPlotMk();
        std::unique_ptr<Hend3_ST> M(H.InitHend3(0, P));
        H.prepare_permu(*M, 0);
        std::vector<double> Fm, pm;
        mins.assign(P, 1.0);
        for (long m = 0; m < 11; ++m) {
            H.MkCoeffMat_Q(0, m, q);
            M->F_Test(q, Fm, pm);
            EXPECT_EQ(H.p_val()[0][m], pm[0]) << m;
            for (long k = 0; k < P; ++k) mins[k] = std::min(mins[k], pm[k + 1]);
        }
        EXPECT_EQ(H.thr_permu()[0], MkHetF_Test::PermuCritP(mins, g_SL_mk)) << threads;
        EXPECT_EQ(H.min_p_permu()[0], mins) << threads;
    }
    omp_set_num_threads(saved);
}

// Chromosome 1: markers at 0, 4, 10, 15 and 30 cM; chromosome 2: one marker;
// chromosome 3: markers at 0 and 25 cM.
FakePopu window_map() {
    FakePopu p = hetfix::fake_popu({{4, 6, 5, 15}, {}, {25}});
    const std::vector<double> y = {1, 2, 3, 4};
    FakePopu::Mat A(8, std::vector<double>{1, -1, 0, 1}), D(8, std::vector<double>{-0.5, -0.5, 0.5, -0.5});
    p.add_trait({"y", y, A, D, {}, {}, {}});
    return p;
}

TEST_F(HetFTest, WindowsStopAtTheFirstMarkerBeyondTheWidth) {
    auto popu = window_map();
    g_flt_wnd = 10.0;
    g_test_wnd = 5.0;
    MkHetF_Test H(&popu);
    H.Init(0);
    using R = std::array<long, 2>;
    // A marker exactly at the width is inside and the walk goes on; the first
    // beyond it closes the window; a marker alone on its chromosome is [m, m].
    const std::vector<R> flt = {{0, 3}, {0, 3}, {0, 4}, {1, 4}, {3, 4}, {5, 5}, {6, 7}, {6, 7}};
    const std::vector<R> test = {{0, 2}, {0, 2}, {1, 4}, {1, 4}, {3, 4}, {5, 5}, {6, 7}, {6, 7}};
    EXPECT_EQ(H.flt_range(), flt);
    EXPECT_EQ(H.test_range(), test);
}

TEST_F(HetFTest, SupportIntervalsOfMarkersAndPairs) {
    auto popu = window_map();
    FProbe H(&popu);
    H.Init(0);
    H._p_val = {{0.5, 0.02, 0.001, 0.009, 0.2, 0.3, 0.001, 0.005}};
    H._slct_mk = {{2, 5, 6}};
    H._p_sorted = {{0.001, 0.001, 0.005, 0.009, 0.02, 0.2, 0.3, 0.5}};
    H._q_val = {{0.01, 0.02, 0.03, 0.04, 0.05, 0.06, 0.07, 0.08}};
    H.CalcuCI();
    // Bounds: the first marker above 10 x the peak's P, or the chromosome end.
    EXPECT_EQ(H.mk_SI()[0][0], (LVec{1, 5, 6}));
    EXPECT_EQ(H.mk_SI()[0][1], (LVec{4, 5, 7}));
    // q of the first sorted P equal to the marker's.
    EXPECT_EQ(H.q_mk()[0], (std::vector<double>{0.01, 0.07, 0.01}));

    H._p_val_2.assign(1, PairTable());
    PairTable& P2 = H._p_val_2[0];
    P2.assign(8, 0.9);
    // Pair (0, 3) on one chromosome: the right walk of 0 reaches 3 and, with
    // nothing above the diagonal to stop it, the chromosome end.
    P2.cell(0, 3) = 0.001;
    P2.cell(1, 3) = 0.002;
    P2.cell(2, 3) = 0.003;
    P2.cell(0, 2) = 0.05;  // stops the left walk of 3
    P2.cell(0, 4) = 0.004;
    // Pair (2, 6) across chromosomes: each walk stays on its own chromosome.
    P2.cell(2, 6) = 0.001;
    P2.cell(1, 6) = 0.02;
    P2.cell(3, 6) = 0.005;
    P2.cell(4, 6) = 0.5;
    P2.cell(2, 7) = 0.002;
    H._slct_pair = {Pairs{LVec{0, 2}, LVec{3, 6}}};
    H._permu_num = 1;  // no q-values
    H.CalcuEpiCI();
    const std::array<LVec, 4> si = {LVec{0, 1}, LVec{4, 4}, LVec{2, 6}, LVec{4, 7}};
    EXPECT_EQ(H.pair_SI()[0], si);
    EXPECT_TRUE(H.q_pair()[0].empty());
}

TEST_F(HetFTest, SupportIntervalsWherePUnderflows) {
    // Every p on chromosome 1 is 0 in a double; -log10 p tells them apart.
    // Ten times the peak's p (-log10 p 500) reaches down to 499: marker 3
    // (499.5) lies inside, markers 1 (450) and 4 (480) are the first beyond.
    auto popu = window_map();
    FProbe H(&popu);
    H.Init(0);
    H._p_val = {{0, 0, 0, 0, 0, 0.3, 0.001, 0.005}};
    H._log_p = {{400, 450, 500, 499.5, 480, 0.52, 3, 2.3}};
    H._slct_mk = {{2}};
    H._p_sorted = {{0, 0, 0, 0, 0, 0.001, 0.005, 0.3}};
    H._q_val = {std::vector<double>(8, 0.01)};
    H.CalcuCI();
    EXPECT_EQ(H.mk_SI()[0][0], (LVec{1}));
    EXPECT_EQ(H.mk_SI()[0][1], (LVec{4}));

    // The pair (2, 6) along its first marker, the same profile in the pair
    // cells (i, 6); the other cells have p 1e-10.
    H._p_val_2.assign(1, PairTable());
    H._log_p_2.assign(1, PairTable());
    H._p_val_2[0].assign(8, 1e-10);
    H._log_p_2[0].assign(8, 10);
    const double L[] = {400, 450, 500, 499.5, 480};
    for (long i = 0; i < 5; ++i) {
        H._p_val_2[0].cell(i, 6) = 0.0;
        H._log_p_2[0].cell(i, 6) = L[i];
    }
    H._slct_pair = {Pairs{LVec{2}, LVec{6}}};
    H._permu_num = 1;
    H.CalcuEpiCI();
    EXPECT_EQ(H.pair_SI()[0][0], (LVec{1}));
    EXPECT_EQ(H.pair_SI()[0][1], (LVec{4}));
}

TEST_F(HetFTest, PermutationThresholdReadsInsideTheMinima) {
    std::vector<double> v(1000);
    std::iota(v.begin(), v.end(), 1.0);
    std::shuffle(v.begin(), v.end(), std::mt19937(7));
    struct Case {
        long P;
        double sl, expect;
    };
    // Values 1 .. P: k = P sl truncated, kept in 1 .. P - 1, mean of the k-th and
    // (k+1)-th smallest.
    const std::vector<Case> cases = {
        {1000, 0.05, 50.5}, {10, 0.05, 1.5}, {20, 0.05, 1.5}, {10, 1.0, 9.5}, {1, 0.05, 1.0}, {0, 0.05, 0.0}};
    for (const Case& c : cases) {
        std::vector<double> m(c.P);
        std::iota(m.begin(), m.end(), 1.0);
        if (c.P == 1000) m = v;
        std::shuffle(m.begin(), m.end(), std::mt19937(3));
        EXPECT_EQ(MkHetF_Test::PermuCritP(m, c.sl), c.expect) << "P " << c.P;
    }
}

TEST_F(HetFTest, FdrThresholdIsZeroWhenNoQValueQualifies) {
    // Twenty P values without signal: every q-value is above 0.05, and the
    // smallest P, which the control would return, must not pass a filter.
    std::vector<double> p, q;
    for (int k = 1; k <= 20; ++k) p.push_back(0.05 * k - 0.04);
    std::vector<double> sorted = p;
    EXPECT_EQ(MkHetF_Test::FdrCritP(sorted, q, 0.05), 0.0);
    EXPECT_GT(q.front(), 0.05);
    // Two strong signals: the control's own threshold, above both.
    p[3] = 1e-6;
    p[11] = 2e-6;
    sorted = p;
    const double crit = MkHetF_Test::FdrCritP(sorted, q, 0.05);
    EXPECT_GE(crit, 2e-6);
    EXPECT_LT(crit, 0.05);
    EXPECT_EQ(sorted.front(), 1e-6);  // sorted in place
}

TEST_F(HetFTest, FiltersKeepTiesAndValuesAtTheThreshold) {
    auto popu = window_map();
    FProbe H(&popu);
    H.Init(0);
    const double L = -std::log10(0.01);
    // Markers 0 and 1 tie inside each other's windows; 3 is exactly at the
    // threshold but 2 is higher in its window; 5, alone on its chromosome, is
    // exactly at the threshold; 6 is below it.
    H._log_p = {{3.0, 3.0, 2.5, L, 0.1, L, 1.0, 0.5}};
    std::vector<LVec> peaks;
    H.FltMk(peaks, H._log_p, {0.01});
    EXPECT_EQ(peaks[0], (LVec{0, 1, 5}));
    H._log_p[0][1] = 0.5;  // 3's window is markers 1 to 4
    H._log_p[0][2] = 0.0;
    H.FltMk(peaks, H._log_p, {0.01});
    EXPECT_EQ(peaks[0], (LVec{0, 3, 5}));
}

TEST_F(HetFTest, PairFilterSkipsNeighbouringIndices) {
    auto popu = window_map();
    FProbe H(&popu);
    H.Init(0);
    H._log_p_2.assign(1, PairTable());
    H._log_p_2[0].assign(8);
    H._log_p_2[0].cell(4, 5) = 9.0;  // neighbouring indices on two chromosomes
    H._log_p_2[0].cell(3, 5) = 4.0;  // (4, 5) is in its windows: no peak
    H._log_p_2[0].cell(0, 6) = 3.0;
    H._log_p_2[0].cell(1, 6) = 3.0;  // tie with (0, 6)
    std::vector<Pairs> pairs;
    H.FltMk_2(pairs, {0.01});
    EXPECT_EQ(pairs[0][0], (LVec{0, 1}));
    EXPECT_EQ(pairs[0][1], (LVec{6, 6}));
}

TEST_F(HetFTest, FinalModelReadsEffectsBackByPosition) {
    auto popu = hetfix::load(hetfix::twelve_lines(), "ffull");
    FProbe H(popu.get());
    H.record = true;
    H.Init(0);
    H._slct_mk = {{0, 2}};
    H._slct_pair = {Pairs{LVec{1}, LVec{3}}};
    H.FullMdl();
    ASSERT_EQ(H.seen.size(), 1u);
    const RecordingModel::Log& M = H.seen[0];
    EXPECT_EQ(M.gibbs_n, g_GibbsSmplSize);
    EXPECT_FALSE(M.sampled);
    // m 2, q 1: A at 5, 4; D at 3, 2; AA at 1; DD at 0.
    EXPECT_EQ(M.asked, (LVec{5, 3, 4, 2, 1, 0}));
    EXPECT_EQ(H.eff_A()[0], (std::vector<double>{101, 102}));
    EXPECT_EQ(H.eff_D()[0], (std::vector<double>{103, 104}));
    EXPECT_EQ(H.eff_AA()[0], (std::vector<double>{105}));
    EXPECT_EQ(H.eff_DD()[0], (std::vector<double>{106}));
    EXPECT_EQ(H.p_D()[0], (std::vector<double>{0.03, 0.04}));
    // Columns: mean, A of 0 and 2, D of 0 and 2, A1 x A3, D1 x D3.
    ASSERT_EQ(M.columns.size(), 7u);
    EXPECT_EQ(M.columns[1], H._X_A[0][0]);
    EXPECT_EQ(M.columns[4], H._X_D[0][2]);
    for (std::size_t o = 0; o < 12; ++o) {
        EXPECT_EQ(M.columns[5][o], H._X_A[0][1][o] * H._X_A[0][3][o]);
        EXPECT_EQ(M.columns[6][o], H._X_D[0][1][o] * H._X_D[0][3][o]);
    }

    // No marker and no pair: the mean alone, empty results.
    H.seen.clear();
    H._slct_mk = {{}};
    H._slct_pair = {Pairs{}};
    H.FullMdl();
    ASSERT_EQ(H.seen.size(), 1u);
    EXPECT_EQ(H.seen[0].columns.size(), 1u);
    EXPECT_TRUE(H.eff_A()[0].empty());
    EXPECT_TRUE(H.eff_DD()[0].empty());
}

}  // namespace
