#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "common/GlobVarb.h"
#include "engine/HeritFunc.h"
#include "engine/RptFunc.h"
#include "engine/report_expect.h"
#include "test_util.h"

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

using report_expect::L;

std::ostringstream row_buffer() {
    std::ostringstream os;
    os << std::fixed << std::left;
    os.precision(4);
    return os;
}

class ReportCells : public testutil::DefaultSettings {};

}  // namespace

TEST_F(ReportCells, EffectCellsFollowTheSignificanceRule) {
    struct Case { double p; bool shown; const char* p_text; };
    const Case cases[] = {
        {0.05, false, ""},               // equal to the level: not significant
        {0.2, false, ""},
        {NaN, false, ""},
        {0.0, true, "1.000e-300"},       // floored
        {1e-320, true, "1.000e-300"},
        {1.23456e-5, true, "1.235e-05"},
        {0.0499, true, "4.990e-02"},
    };
    for (const Case& c : cases) {
        std::ostringstream os = row_buffer();
        const bool shown = RptFunc::fix_eff(os, -1.23456, 0.5, c.p, 4, 12);
        EXPECT_EQ(shown, c.shown) << c.p;
        const std::string expected = c.shown ? L("-1.2346", 12) + L("0.5000", 12) + L(c.p_text, 12)
                                             : L("---", 12) + L("---", 12) + L("---", 12);
        EXPECT_EQ(os.str(), expected) << c.p;
    }
}

TEST_F(ReportCells, NumbersFillingTheCellStaySeparated) {
    // Effects of traits in large units fill the 12-character cell: a blank keeps the cells apart.
    std::ostringstream os = row_buffer();
    RptFunc::fix_eff(os, -845833.95270, 12345.6, 1e-8, 4, 12);
    EXPECT_EQ(os.str(), "-845833.9527 12345.6000  " + L("1.000e-08", 12));
    std::ostringstream wide = row_buffer();
    RptFunc::ratio_cell(wide, 123456789.5, 15);
    EXPECT_EQ(wide.str(), "123456789.5000 ");  // 14 characters: padded as before
    std::ostringstream full = row_buffer();
    RptFunc::ratio_cell(full, 12345678901.5, 15);
    EXPECT_EQ(full.str(), "12345678901.5000 ");
}

TEST_F(ReportCells, HeritabilityCellNeedsSignificanceAndMoreThanTheFloor) {
    struct Case { double p; double h2; double level; const char* text; };
    const Case cases[] = {
        {0.01, 0.001, 0.05, "---"},      // exactly the floor
        {0.01, 0.0011, 0.05, "0.0011"},
        {0.05, 0.3, 0.05, "---"},        // p equal to the level
        {0.03, 0.3, 0.025, "---"},       // level divided by two tests
        {0.02, 0.3, 0.025, "0.3000"},
        {0.01, NaN, 0.05, "---"},        // phenotypic variance was not positive
        {NaN, 0.3, 0.05, "---"},
    };
    for (const Case& c : cases) {
        std::ostringstream os = row_buffer();
        RptFunc::one_rc(os, c.p, c.h2, 15, c.level);
        EXPECT_EQ(os.str(), L(c.text, 15)) << c.p << " " << c.h2;
    }
}

TEST_F(ReportCells, NamesAndHeading) {
    EXPECT_EQ(RptFunc::qtl_name(0, 0), "1-1");
    EXPECT_EQ(RptFunc::qtl_name(2, 10), "3-11");

    EXPECT_EQ(RptFunc::qtl_head_line(13, 12), L("QTL", 10) + L("interval", 13) + L("position", 12) + L("range", 15) +
                                                   L("A", 12) + L("SE", 12) + L("P-Value", 12));
}

TEST_F(ReportCells, VarianceComponentBlock) {
    EXPECT_EQ(RptFunc::var_comp_block(10.5, 2.0, 0.75, 0.25, 0.0, false, 4, 15),
              "_variance_components ( population mean: 10.5000\tphenotypic variance: 2.0000\t"
              "Total Heritability: 0.2500 )\n" +
                  L("h^2(A)", 15) + L("V(e)/V(P)", 15) + "\n" + L("0.2500", 15) + L("0.7500", 15) + "\n");
    EXPECT_EQ(RptFunc::var_comp_block(1.0, 4.0, 0.5, 0.375, 0.125, true, 2, 10),
              "_variance_components ( population mean: 1.00\tphenotypic variance: 4.00\t"
              "Total Heritability: 0.50 )\n" +
                  L("h^2(A)", 10) + L("h^2(AE)", 10) + L("V(e)/V(P)", 10) + "\n" + L("0.38", 10) + L("0.12", 10) +
                  L("0.50", 10) + "\n");
    // A non-positive phenotypic variance leaves the ratios undefined: "---", never inf or nan.
    EXPECT_EQ(RptFunc::var_comp_block(3.0, -0.5, NaN, NaN, NaN, false, 4, 15),
              "_variance_components ( population mean: 3.0000\tphenotypic variance: -0.5000\t"
              "Total Heritability: --- )\n" +
                  L("h^2(A)", 15) + L("V(e)/V(P)", 15) + "\n" + L("---", 15) + L("---", 15) + "\n");
}

TEST_F(ReportCells, CovariateBlockHasNoSignificanceRule) {
    EXPECT_EQ(RptFunc::cof_eff_block({1.5, -0.25}, {0.1, 0.05}, {0.0, 0.5}, 4, 15),
              "\n_Covariate_effect\n" + L("Covariate-num", 15) + L("Effect", 15) + L("SE", 15) + L("P-value", 15) +
                  "\n" + L("1", 15) + L("1.5000", 15) + L("0.1000", 15) + L("0.000e+00", 15) + "\n" + L("2", 15) +
                  L("-0.2500", 15) + L("0.0500", 15) + L("5.000e-01", 15) + "\n");
}

namespace {

std::string config_text() {
    std::ostringstream os;
    RptFunc::config_block(os, 2);
    return os.str();
}

}  // namespace

TEST_F(ReportCells, ConfigurationBlockByteForByte) {
    using report_expect::config;
    const std::string& only_1D = report_expect::kOnly1D;
    g_MapEpi = false;
    g_2D_scan = false;
    EXPECT_EQ(config_text(), config(only_1D, true, true));

    g_PermuTimes = 0;  // false-discovery thresholds: no permutation line
    EXPECT_EQ(config_text(), config(only_1D, false, true));
    g_PermuTimes = 1000;
    g_GibbsSmplSize = 0;  // jackknife: no Gibbs line
    EXPECT_EQ(config_text(), config(only_1D, true, false));

    GlobVarb::reset_defaults();
    EXPECT_EQ(config_text(),
              config("This process performed putative QTLs mapping and their effects estimation,\n"
                              " as well as epistatic QTLs detection and high-order epistasis effects estimation"
                              " by 2D genomic scan.",
                              true, true));
}

TEST_F(ReportCells, ConfigurationBlockAfterAPlotBlockIsFixedAndLeft) {
    g_MapEpi = false;
    g_MapHighOrderEpi = false;
    g_2D_scan = false;
    std::ostringstream os;
    os << std::fixed << std::left;  // the state a selector's plot block leaves behind
    RptFunc::config_block(os, 2);
    const std::string text = os.str();
    EXPECT_NE(text.find(L("_General", 10) + "This process performed putative QTLs mapping and their effects "
                                             "estimation.\n"),
              std::string::npos);
    EXPECT_NE(text.find(L("Permutation times", 50) + L("1000", 10) + "\n"), std::string::npos);
    EXPECT_NE(text.find(L("QTL Effects (to present significant QTL effects)", 50) + L("0.05", 10) + "\n"),
              std::string::npos);
    EXPECT_NE(text.find(L("Walk Speed", 50) + L("1.00", 10) + "\n"), std::string::npos);
    EXPECT_NE(text.find(L("Testing Window", 50) + L("10.00", 10) + "\n"), std::string::npos);
}

TEST(HeritFunc, CrossPathFrequenciesAndCoefficients) {
    struct Case { const char* name; std::vector<long> path; double A, H, B, Ca, Cd; };
    const Case cases[] = {
        {"F2", {0}, 0.25, 0.5, 0.25, 0.5, 0.25},
        {"DH", {-1}, 0.5, 0.0, 0.5, 1.0, 0.0},
        {"BC1", {1}, 0.5, 0.5, 0.0, 0.25, 0.25},
        {"BC to P2", {2}, 0.0, 0.5, 0.5, 0.25, 0.25},
        {"IF2 code", {-2}, 0.25, 0.5, 0.25, 0.5, 0.25},
        {"RI backcross code", {-3}, 0.5, 0.5, 0.0, 0.25, 0.25},
        // BC1 then selfing: A 1/2 + 1/8, H 1/4, B 1/8.
        {"BC1F1", {1, 0}, 0.625, 0.25, 0.125, 0.75 - 0.25, 0.25 * (1 - 0.25)},
        // Two backcrosses to P1: 3/4 homozygous.
        {"BC2", {1, 1}, 0.75, 0.25, 0.0, 0.75 - 0.5625, 0.25 * (1 - 0.25)},
        {"no step", {}, 0.0, 1.0, 0.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        const std::vector<double> f = HeritFunc::cross_freq({c.path}, {1.0});
        ASSERT_EQ(f.size(), 3u);
        EXPECT_DOUBLE_EQ(f[0], c.A) << c.name;
        EXPECT_DOUBLE_EQ(f[1], c.H) << c.name;
        EXPECT_DOUBLE_EQ(f[2], c.B) << c.name;
        EXPECT_DOUBLE_EQ(HeritFunc::add_coeff(f, 1.0), c.Ca) << c.name;
        EXPECT_DOUBLE_EQ(HeritFunc::domi_coeff(f, 1.0), c.Cd) << c.name;
    }
    // n selfings from the F1: heterozygotes 2^-n, the rest split evenly.
    for (long n = 1; n <= 8; ++n) {
        const std::vector<double> f = HeritFunc::cross_freq({std::vector<long>(n, 0)}, {1.0});
        const double h = std::ldexp(1.0, -static_cast<int>(n));
        EXPECT_DOUBLE_EQ(f[1], h) << n;
        EXPECT_DOUBLE_EQ(f[0], (1 - h) / 2) << n;
        EXPECT_DOUBLE_EQ(f[2], (1 - h) / 2) << n;
    }
    // Weighted paths add up.
    const std::vector<double> mix = HeritFunc::cross_freq({{-1}, {0}, {}}, {0.5, 0.25, 0.25});
    EXPECT_DOUBLE_EQ(mix[0], 0.25 + 0.0625);
    EXPECT_DOUBLE_EQ(mix[1], 0.125 + 0.25);
    EXPECT_DOUBLE_EQ(mix[2], 0.25 + 0.0625);
}

TEST(HeritFunc, CoefficientsAtAScaleAndBadSteps) {
    const std::vector<double> bc1{0.5, 0.5, 0.0}, dh{0.5, 0.0, 0.5};
    EXPECT_DOUBLE_EQ(HeritFunc::add_coeff(bc1, 0.3), 0.5 * 0.3 - 0.09 * 0.25);
    EXPECT_DOUBLE_EQ(HeritFunc::domi_coeff(dh, 0.3), 0.25 * 0.3 * (1 - 0.3));
    for (long bad : {3L, 4L, -6L, 5L})
        EXPECT_THROW_MSG(HeritFunc::cross_freq({{0, bad}}, {1.0}),
                         "Invalid population type in data file! MCIM::CalcuCoeff");
    EXPECT_DOUBLE_EQ(HeritFunc::share(0.5, 2.0), 0.25);
    EXPECT_TRUE(std::isnan(HeritFunc::share(0.5, 0.0)));
    EXPECT_TRUE(std::isnan(HeritFunc::share(0.5, -1.0)));
}

TEST(HeritFunc, VariancesOfFittedContributions) {
    // Two columns over four records; effects (1, -2): contributions 1 - 0,
    // 0 - 2, 1 - 2, 0 - 0 = (1, -2, -1, 0), mean -0.5, squares 2.25 + 2.25
    // + 0.25 + 0.25 over 4.
    const std::vector<std::vector<double>> X{{1, 0, 1, 0}, {0, 1, 1, 0}};
    EXPECT_DOUBLE_EQ(HeritFunc::fitted_variance(X, {1, -2}), 1.25);
    EXPECT_DOUBLE_EQ(HeritFunc::fitted_variance(X, {0, 0}), 0.0);
    EXPECT_THROW(HeritFunc::fitted_variance(X, {1}), const char*);
    // Records 0, 1 in environment 1, 2, 3 in environment 2; effects (1, -2)
    // in the first, (3, 3) in the second: (1, -2) around -0.5 gives 4.5,
    // (6, 0) around 3 gives 18, each over the 4 records.
    const std::vector<std::vector<double>> env{{1, 1, 0, 0}, {0, 0, 1, 1}};
    std::vector<double> out;
    HeritFunc::fitted_variance_by_env(X, {1, -2, 3, 3}, env, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_DOUBLE_EQ(out[0], 4.5 / 4);
    EXPECT_DOUBLE_EQ(out[1], 18.0 / 4);
    // Classes of frequencies 0.25, 0.25, 0.5 (mean probabilities over two
    // records) and values 2, 0, -1: mean 0, variance 0.25 x 4 + 0.5 x 1.
    const std::vector<std::vector<double>> P{{0.5, 0.0}, {0.0, 0.5}, {0.5, 0.5}};
    EXPECT_DOUBLE_EQ(HeritFunc::class_variance(P, {2, 0, -1}), 1.5);
    // Less the sampling variances 0.25 x 1 + 0.5 x 0.25; never below 0.
    const std::vector<double> se{1, 0, 0.5};
    EXPECT_DOUBLE_EQ(HeritFunc::class_variance(P, {2, 0, -1}, &se), 1.5 - 0.375);
    const std::vector<double> wide{10, 10, 10};
    EXPECT_DOUBLE_EQ(HeritFunc::class_variance(P, {2, 0, -1}, &wide), 0.0);
    // What each record's probabilities leave open: record 0 is 2 or -1 with
    // 0.5 each (2.5 - 0.5^2 = 2.25), record 1 is 0 or -1 (0.5 - 0.25); mean
    // 1.25. With the spread of the records' expected values (0.5, -0.5:
    // 0.25) it makes up the classes' variance.
    EXPECT_DOUBLE_EQ(HeritFunc::unresolved_variance(P, {2, 0, -1}), 1.25);
    EXPECT_DOUBLE_EQ(HeritFunc::fitted_variance(P, {2, 0, -1}) + HeritFunc::unresolved_variance(P, {2, 0, -1}),
                     HeritFunc::class_variance(P, {2, 0, -1}));
    // Known classes (probabilities 0 or 1) leave nothing open.
    EXPECT_DOUBLE_EQ(HeritFunc::unresolved_variance({{1, 0}, {0, 1}}, {3, -1}), 0.0);
    EXPECT_THROW(HeritFunc::unresolved_variance(P, {1}), const char*);
    // By environment: records 0, 1 in the first (values 2, 0), 2, 3 in the
    // second (3, -1). Record 0 is 2 or 0 (spread 1), record 3 is 3 or -1
    // (spread 4), the others known: (1 + 0) / 2 and (0 + 4) / 2, each times
    // its environment's share of the records, 1/2.
    const std::vector<std::vector<double>> Q{{0.5, 0, 1, 0.5}, {0.5, 1, 0, 0.5}};
    const std::vector<std::vector<double>> two{{1, 1, 0, 0}, {0, 0, 1, 1}};
    HeritFunc::unresolved_variance_by_env(Q, {2, 0, 3, -1}, two, out);
    EXPECT_EQ(out, (std::vector<double>{0.25, 1.0}));
    double open = 0.0;
    HeritFunc::class_variance_by_env(Q, {2, 0, 3, -1}, two, out, open);
    EXPECT_DOUBLE_EQ(open, 1.25);
    EXPECT_THROW(HeritFunc::unresolved_variance_by_env(Q, {2, 0, 3}, two, out), const char*);
}

TEST(HeritFunc, NoiseOfEstimatedValuesTakenOffWithTheirCovariance) {
    // Record 0 is class 0, record 1 class 1 or 2 with 0.5 each: frequencies
    // f = (0.5, 0.25, 0.25), values (2, 1, -1): mean 1, mean square 2.5,
    // spread 1.5. The noise of estimates of covariance C adds
    // sum_c f_c C_cc - f'Cf = 0.175 - 0.055 on average.
    const std::vector<std::vector<double>> P{{1, 0}, {0, 0.5}, {0, 0.5}};
    const std::vector<double> v{2, 1, -1};
    const std::vector<double> C{0.1, 0.02, 0.0, 0.02, 0.2, -0.05, 0.0, -0.05, 0.3};
    EXPECT_NEAR(HeritFunc::class_variance_cov(P, v, C), 1.5 - 0.12, 1e-14);
    // Record 0 leaves nothing open, record 1 a spread of 1 whose noise is
    // 0.5 x 0.2 + 0.5 x 0.3 - (0.25 x 0.2 + 0.25 x 0.3 - 2 x 0.25 x 0.05)
    // = 0.15: (0 + 0.85) / 2.
    EXPECT_NEAR(HeritFunc::unresolved_variance_cov(P, v, C), 0.425, 1e-14);
    // With C diagonal the class noise is sum_c f_c (1 - f_c) se_c^2, and
    // noise wider than the spread gives 0.
    const std::vector<double> D{0.1, 0, 0, 0, 0.2, 0, 0, 0, 0.3};
    EXPECT_NEAR(HeritFunc::class_variance_cov(P, v, D), 1.5 - (0.025 + 0.0375 + 0.05625), 1e-14);
    const std::vector<double> wide{10, 0, 0, 0, 10, 0, 0, 0, 10};
    EXPECT_EQ(HeritFunc::class_variance_cov(P, v, wide), 0.0);
    EXPECT_EQ(HeritFunc::unresolved_variance_cov(P, v, wide), 0.0);
    EXPECT_THROW(HeritFunc::class_variance_cov(P, v, {1.0}), const char*);
    EXPECT_THROW(HeritFunc::unresolved_variance_cov(P, {1, 2}, C), const char*);
}

TEST(HeritFunc, OpenPartCountsOnlyDirectionsBeyondNoise) {
    // Five records over three classes: classes 0, 1 and 2 known, then
    // (1/2, 1/2, 0) and (1/3, 1/3, 1/3). Swapping classes 0 and 1 changes
    // nothing, so the directions are d = (1, -1, 0) and s = (1, 1, 0) (a
    // constant counts nothing). Along a d: record values a, -a, 0, 0, 0,
    // resolved 2a^2/5; open a^2 (record 3) + 2a^2/3 (record 4) over 5 =
    // a^2/3, weight 5/6 per resolved unit. Along b s: values b, b, 0, b,
    // 2b/3, resolved 34b^2/225; open 2b^2/9 (record 4) over 5 = 2b^2/45,
    // weight 5/17.
    const std::vector<std::vector<double>> P{
        {1, 0, 0, 0.5, 1.0 / 3}, {0, 1, 0, 0.5, 1.0 / 3}, {0, 0, 1, 0, 1.0 / 3}};
    auto values = [](double a, double b) { return std::vector<double>{a + b, b - a, 0.0}; };
    // No noise: every direction counts, the whole open part.
    EXPECT_NEAR(HeritFunc::unresolved_variance(P, values(1, 1)), 1.0 / 3 + 2.0 / 45, 1e-12);
    EXPECT_NEAR(HeritFunc::open_beyond_noise(P, values(1, 1), nullptr, 0.0, false), 1.0 / 3 + 2.0 / 45, 1e-12);
    // Noise 0.1 per resolved coordinate, level 3.84 x 0.1: a = 1 gives
    // z^2 = 0.4 (counted), b = 1 gives 34/225 = 0.151 (not).
    EXPECT_NEAR(HeritFunc::open_beyond_noise(P, values(1, 1), nullptr, 0.1, false), 1.0 / 3, 1e-12);
    // Less its noise: 5/6 x (0.4 - 0.1).
    EXPECT_NEAR(HeritFunc::open_beyond_noise(P, values(1, 1), nullptr, 0.1, true), 0.25, 1e-12);
    // a = 1/2 (z^2 0.1, not), b = 2 (z^2 0.604, counted): 2 x 4 / 45.
    EXPECT_NEAR(HeritFunc::open_beyond_noise(P, values(0.5, 2), nullptr, 0.1, false), 8.0 / 45, 1e-12);
    // With the values' covariance diag(2.5, 2.5, 0): z_d = u'S v with
    // S (1, -1, 0)' = (1, -1, 0)/5 and u = (1, -1, 0)/sqrt(2/5), so its noise
    // is (2.5 + 2.5) / 25 / (2/5) = 0.5, above the floor: a = 1 (0.4) no
    // longer counts, a = 3 (3.6 > 1.92) does: 9/3, or 5/6 x (3.6 - 0.5).
    const std::vector<double> C{2.5, 0, 0, 0, 2.5, 0, 0, 0, 0};
    EXPECT_NEAR(HeritFunc::open_beyond_noise(P, values(1, 0), &C, 0.1, false), 0.0, 1e-12);
    EXPECT_NEAR(HeritFunc::open_beyond_noise(P, values(3, 0), &C, 0.1, false), 3.0, 1e-12);
    EXPECT_NEAR(HeritFunc::open_beyond_noise(P, values(3, 0), &C, 0.1, true), 5.0 / 6 * 3.1, 1e-12);
    EXPECT_THROW(HeritFunc::open_beyond_noise(P, {1, 2}, nullptr, 0.1, false), const char*);
}

TEST(HeritFunc, OpenPartCountsAsFarAsTheResidualsBearItOut) {
    // Four records over two classes, values (1, -1): records 1 and 2 leave
    // v_i = 1 open, records 0 and 3 none; the mean open part is 1/2. The
    // slope b of u = r^2 / (1 - h) on w = (1 - h) v_i, taken one SE up.
    const std::vector<std::vector<double>> P{{1, 0.5, 0.5, 0}, {0, 0.5, 0.5, 1}};
    const std::vector<double> v{1, -1};
    const std::vector<double> none(4, 0.0);
    const double r2 = std::sqrt(2.0);
    // u (1, 2, 2, 1) on w (0, 1, 1, 0): b 1 exactly, SE 0: the whole 1/2.
    EXPECT_NEAR(HeritFunc::open_borne_out(P, v, {1, r2, -r2, 1}, none), 0.5, 1e-12);
    // u (1, 4, 0, 1): sxy 1, sxx 1, b 1; syy 18 - 9, residual 9 - 1 over
    // 2 df, SE sqrt(4 / 1) = 2: (1 + 2) / 2.
    EXPECT_NEAR(HeritFunc::open_borne_out(P, v, {1, 2, 0, 1}, none), 1.5, 1e-12);
    // Leverage 1/2 on record 1: u (1, 8, 0, 1), w (0, 1/2, 1, 0): sxy
    // 4 - 15/4 = 1/4, sxx 5/4 - 9/16 = 11/16, b 4/11; syy 66 - 25 = 41,
    // residual 41 - 1/11 = 450/11 over 2 df, SE sqrt(225/11 x 16/11) =
    // 60/11: (64/11) / 2.
    EXPECT_NEAR(HeritFunc::open_borne_out(P, v, {1, 2, 0, 1}, {0, 0.5, 0, 0}), 32.0 / 11, 1e-12);
    // Less residual where more is open: u (4, 0, 0, 4), b -4, SE 0: nothing.
    EXPECT_EQ(HeritFunc::open_borne_out(P, v, {2, 0, 0, 2}, none), 0.0);
    // Equal values leave nothing open, nothing for the residuals to show.
    EXPECT_EQ(HeritFunc::open_borne_out(P, {1, 1}, {1, 2, 0, 1}, none), 0.0);
    EXPECT_THROW(HeritFunc::open_borne_out(P, v, {1, 2, 0}, none), const char*);
    EXPECT_THROW(HeritFunc::open_borne_out(P, {1}, {1, 2, 0, 1}, none), const char*);
}

TEST(HeritFunc, OpenPartOfResidualsDrawnWithAndWithoutIt) {
    // 50,000 records over three classes at random probabilities, values
    // (1, -1, 1/2). Residuals of variance 1 + v_i (a real open part, the
    // leverages 0) bear out about the mean of v_i; residuals of variance
    // 1 - h_i with leverages largest where least is open (a fit's
    // residuals, no open part) bear out nearly nothing, though their raw
    // squares grow with v_i. The SE of either figure (and the one SE it is
    // taken up by) is about 0.02, the mean of v_i about 0.54.
    const std::size_t n = 50000;
    std::mt19937_64 rng(118);
    std::uniform_real_distribution<double> unif(0.0, 1.0);
    std::normal_distribution<double> z(0.0, 1.0);
    std::vector<std::vector<double>> P(3, std::vector<double>(n));
    const std::vector<double> v{1, -1, 0.5};
    std::vector<double> vi(n), real(n), fitted(n), h(n), none(n, 0.0);
    double mean = 0.0, top = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        double s = 0.0;
        for (auto& c : P) s += (c[i] = -std::log(unif(rng) + 1e-300));
        double m1 = 0.0, m2 = 0.0;
        for (std::size_t c = 0; c < 3; ++c) {
            P[c][i] /= s;
            m1 += P[c][i] * v[c];
            m2 += P[c][i] * v[c] * v[c];
        }
        vi[i] = m2 - m1 * m1;
        mean += vi[i] / static_cast<double>(n);
        top = std::max(top, vi[i]);
    }
    for (std::size_t i = 0; i < n; ++i) {
        h[i] = 0.5 * (1.0 - vi[i] / top);
        real[i] = std::sqrt(1.0 + vi[i]) * z(rng);
        fitted[i] = std::sqrt(1.0 - h[i]) * z(rng);
    }
    EXPECT_NEAR(HeritFunc::open_borne_out(P, v, real, none), mean, 0.08);
    EXPECT_LT(HeritFunc::open_borne_out(P, v, fitted, h), 0.06);
    EXPECT_GT(mean, 0.3);
}
