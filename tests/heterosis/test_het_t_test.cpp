// Heterosis t tests: the test of one, two and three markers against values
// computed by hand (tests/data/heterosis/reference_values.py), their guards,
// and the peak selections.
#include <gtest/gtest.h>

#include <cmath>

#include "common/GlobVarb.h"
#include "heterosis/MkHetT_Test.h"
#include "heterosis/het_fixture.h"

namespace {

class TProbe : public MkHetT_Test {
public:
    using MkHetT_Test::MkHetT_Test;
    using MkHetT_Test::_log_p;
    using MkHetT_Test::_log_p_2;
    using MkHetT_Test::_mk_num;
    using MkHetT_Test::_thr_FDR;
    using MkHetT_Test::_thr_FDR_2;
    using MkHetT_Test::_trait_num;
};

struct Expect {
    std::vector<long> markers;
    double t, p;
};

void test_set(const MkHetT_Test& T, long trait, const std::vector<long>& m, double& t, double& p) {
    if (m.size() == 1) T.CalcuT_Mk(trait, m[0], t, p);
    if (m.size() == 2) T.CalcuT_Mk_2(trait, m[0], m[1], t, p);
    if (m.size() == 3) T.CalcuT_Mk_3(trait, m[0], m[1], m[2], t, p);
}

TEST(HetTTest, OneTwoThreeMarkersMatchHandValues) {
    auto popu = hetfix::load(hetfix::twelve_lines(), "t12");
    MkHetT_Test T(popu.get());
    T.Init();
    ASSERT_EQ(T.y()[0].size(), 12u);
    // reference_values.py; a class of two fails the pair and triplet guard.
    const std::vector<Expect> cases = {
        {{0}, 7.212489168102785, 5.0150347925437266e-05},
        {{2}, 2.1665251252790205, 0.05844327228214752},
        {{0, 1}, 10.606601717798213, 4.135921325421066e-05},
        {{1, 2}, 0.0, 1.0},
        {{0, 1, 3}, 10.606601717798213, 4.135921325421066e-05},
        {{0, 1, 2}, 0.0, 1.0},
    };
    for (const Expect& e : cases) {
        double t = -9, p = -9;
        test_set(T, 0, e.markers, t, p);
        SCOPED_TRACE(::testing::PrintToString(e.markers));
        EXPECT_NEAR(t, e.t, 1e-12 * std::fabs(e.t) + 1e-15);
        EXPECT_NEAR(p, e.p, 1e-7 * e.p);
    }
}

TEST(HetTTest, GuardsOfEmptyClassesAndZeroSpread) {
    hetfix::Population p;
    p.gaps = {{10.0, 10.0, 10.0}};
    // M1..M3 alike; M4 has no second-parent homozygote.
    p.geno = {"AAAA", "AAAA", "AAAH", "HHHH", "HHHA", "HHHH", "BBBA", "BBBH", "BBBA"};
    p.trait_names = {"step", "flat"};
    for (double v : {1, 1, 1, 3, 3, 3, 1, 1, 1}) p.traits.push_back({std::to_string(v), "5"});
    auto popu = hetfix::load(p, "tguard");
    MkHetT_Test T(popu.get());
    T.Init();
    struct Case {
        long trait;
        std::vector<long> markers;
        double t, p;
    };
    const std::vector<Case> cases = {
        {0, {0}, 0.0, 1.0},        // no spread, heterozygotes apart: no t, not an infinite one
        {0, {0, 1}, 0.0, 1.0},
        {0, {0, 1, 2}, 0.0, 1.0},  // the triplet test answers 0 for a zero error
        {1, {0}, 0.0, 1.0},        // 0 / 0
        {1, {0, 1}, 0.0, 1.0},
        {1, {0, 1, 2}, 0.0, 1.0},
        {0, {3}, 0.0, 1.0},        // an empty class
    };
    for (const Case& c : cases) {
        double t = -9, pv = -9;
        test_set(T, c.trait, c.markers, t, pv);
        SCOPED_TRACE(::testing::PrintToString(c.markers) + " trait " + std::to_string(c.trait));
        EXPECT_EQ(t, c.t);
        EXPECT_EQ(pv, c.p);
    }
}

TEST(HetTTest, OneMarkerWithoutDegreesOfFreedom) {
    hetfix::Population p;
    p.gaps = {{10.0}};
    p.geno = {"AA", "HH", "BB"};
    p.trait_names = {"y"};
    p.traits = hetfix::column({1, 4, 2});
    auto popu = hetfix::load(p, "tdf0");
    MkHetT_Test T(popu.get());
    T.Init();
    double t = -9, pv = -9;
    T.CalcuT_Mk(0, 0, t, pv);
    EXPECT_EQ(t, 0.0);
    EXPECT_EQ(pv, 1.0);
}

TEST(HetTTest, ScansStoreNegativeZeroAndThresholds) {
    GlobVarb::reset_defaults();
    auto popu = hetfix::load(hetfix::twelve_lines(), "tscan");
    MkHetT_Test T(popu.get());
    T.Init();
    T.OneLocusHet();
    T.TwoLocusHet();
    T.ThreeLocusHet();
    // Pair (M2, M3) fails the class guard: P 1 stores -0.
    EXPECT_EQ(T.p_val_2()[0].at(1, 2), 1.0);
    EXPECT_TRUE(std::signbit(T.log_p_2()[0].at(1, 2)));
    EXPECT_TRUE(std::signbit(T.val_3()[0].log_p(0, 1, 2)));
    // Three pairs of four markers, four triplets; the one-marker list is
    // every marker.
    EXPECT_EQ(T.p_val_2()[0].size(), 6);
    EXPECT_EQ(T.val_3()[0].p_values().size(), 4u);
    // Four markers hold no triplet without two consecutive markers.
    EXPECT_TRUE(T.slct_tri()[0][0].empty());
    // M1 (P 5.0e-5) and its copy M4 tie: both are peaks.
    EXPECT_EQ(T.slct_mk()[0], (std::vector<long>{0, 3}));
    EXPECT_EQ(T.slct_mk_FDR()[0], (std::vector<long>{0, 3}));
}

TEST(HetTTest, PeakSelectionWindowsTiesAndThreshold) {
    GlobVarb::reset_defaults();
    // Chromosomes of 6 and 5 markers and one of a single marker.
    FakePopu popu = hetfix::fake_popu({{5, 5, 5, 5, 5}, {5, 5, 5, 5}, {}});
    TProbe T(&popu);
    T._mk_num = 12;
    T._trait_num = 1;
    T._thr_FDR = {1e-3};
    const double at = -std::log10(0.05);
    // index:        0    1    2    3    4    5    6    7    8    9   10   11
    T._log_p = {{4.0, 4.0, 0.1, 0.2, 0.3, 9.0, 2.0, 0.1, 0.1, 5.0, at, 1.4}};
    std::vector<std::vector<long>> plain, fdr;
    T.FltMk(plain, false);
    T.FltMk(fdr, true);
    // 0 and 1 tie; 5 ends chromosome 1, out of their windows; 6
    // starts chromosome 2 and meets only 7, 8, 9 (9 is higher); 10 is exactly
    // at the threshold and 9 lies in its window; 11 is alone on its chromosome.
    EXPECT_EQ(plain[0], (std::vector<long>{0, 1, 5, 9, 11}));
    EXPECT_EQ(fdr[0], (std::vector<long>{0, 1, 5, 9}));

    T._log_p[0][9] = 0.0;  // now 10 at the threshold is the peak of its window
    T._log_p[0][6] = 0.0;
    T.FltMk(plain, false);
    EXPECT_EQ(plain[0], (std::vector<long>{0, 1, 5, 10, 11}));
}

TEST(HetTTest, PairPeaksNeverConsecutive) {
    GlobVarb::reset_defaults();
    FakePopu popu = hetfix::fake_popu({{5, 5, 5, 5, 5}, {5, 5, 5, 5, 5}});
    TProbe T(&popu);
    T._mk_num = 12;
    T._trait_num = 1;
    T._thr_FDR_2 = {1e-30};  // a level no pair reaches
    T._log_p_2.assign(1, PairTable());
    T._log_p_2[0].assign(12);
    T._log_p_2[0].cell(5, 6) = 9.0;   // last of chromosome 1, first of chromosome 2
    T._log_p_2[0].cell(0, 11) = 3.0;  // out of the windows of (5, 6): a peak
    T._log_p_2[0].cell(4, 7) = 4.0;   // (5, 6) lies in its windows: not a peak
    std::vector<std::array<std::vector<long>, 2>> plain, fdr;
    T.FltMk_2(plain, false);
    T.FltMk_2(fdr, true);
    EXPECT_EQ(plain[0][0], std::vector<long>{0});
    EXPECT_EQ(plain[0][1], std::vector<long>{11});
    EXPECT_TRUE(fdr[0][0].empty());
}

}  // namespace

namespace {

TEST(HetTTest, FdrThresholdWhenNothingQualifiesIsTheFirstRanksLevel) {
    const double a = 0.05;
    struct Case {
        std::vector<double> p;
        double expect;
    };
    const std::vector<Case> cases = {
        {{0.2, 0.5, 0.9}, a / 3},               // no P at or below k a / n: the level of the smallest
        {{0.9, 0.001, 0.5}, (1 * a) / 3},       // the first
        {{0.04, 0.01, 0.02}, (1 * a) / 3},      // the first k whose next P is above k a / n
        {{0.045, 0.05, 0.04}, (3.0 * a) / 3.0},  // only the last: n a / n, the level itself
        {{}, a},                                // no test
    };
    for (const Case& c : cases) EXPECT_EQ(MkHetT_Test::FdrCritP(c.p, a), c.expect) << ::testing::PrintToString(c.p);
}

}  // namespace
