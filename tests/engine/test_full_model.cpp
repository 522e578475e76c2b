// The full model of the additive engine against a recording mixed model: the
// columns it pushes, the positions it reads back, the rows, heritabilities
// and sections it composes and the report frame that prints them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "engine/MCIM.h"
#include "engine/report_expect.h"
#include "doubles/engine_fixture.h"
#include "stats/mixed_model.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;

using report_expect::L;

// Two chromosomes of four markers 10 cM apart, one trait of six
// observations in a backcross to the first parent; the additive column names
// its interval: chromosome * 10 + left marker, on every observation.
using FakeData = enginefix::TwoChromosomes;

// The recording engine with one trait of six observations (1, ..., 6).
class TestEngine : public enginefix::Recorded<MCIM> {
public:
    explicit TestEngine(data* d) : Recorded(d) { setup(6); }
    void add_cofactors(long k) {
        _cof_num = k;
        _U_C.assign(1, Mat());
        for (long u = 0; u < k; ++u) _U_C[0].push_back(Vec(6, 100.0 + u));
    }
};

class FullModel : public enginefix::Only1DSettings {
protected:
    FakeData d;
};

const std::string kHead = L("QTL", 10) + L("interval", 13) + L("position", 12) + L("range", 15) + L("A", 12) +
                          L("SE", 12) + L("P-Value", 12);

}  // namespace

TEST_F(FullModel, ReadsEveryEffectBackFromItsOwnColumn) {
    TestEngine e(&d);
    // Listed out of map order: the model is built after sorting along the genome.
    e.add_qtl(6, 3.0, 12.0, 26.0);  // chromosome 2, interval 2
    e.add_qtl(2, 5.0, 11.0, 18.5);  // chromosome 1, interval 2
    e.add_cofactors(2);
    // Columns in push order: mean, QTL 1-2, QTL 2-2, covariate 1, covariate 2.
    e.plan.est = {10.0, 1.0, -0.6, 0.5, -0.3};
    e.plan.se = {0.01, 0.1, 0.2, 0.3, 0.4};
    e.plan.p = {1e-9, 1e-5, 0.05, 0.2, 0.001};
    e.plan.Ve = 0.75;
    e.full_mdl(4);

    EXPECT_EQ(e.log.gibbs_n, 20000);
    ASSERT_EQ(e.log.columns.size(), 5u);
    EXPECT_EQ(e.log.columns[1][0], 1.0);   // chromosome 0, left marker 1
    EXPECT_EQ(e.log.columns[2][0], 11.0);  // chromosome 1, left marker 1
    EXPECT_EQ(e.log.columns[3][0], 100.0);
    EXPECT_EQ(e.log.columns[4][0], 101.0);
    // Covariates first (positions 1, 0), then the QTLs past them (3, 2).
    EXPECT_EQ(e.log.asked, (std::vector<long>{1, 0, 3, 2}));
    EXPECT_DOUBLE_EQ(e._miu[0], 10.0);
    EXPECT_EQ(e._cof_eff[0], (Vec{0.5, -0.3}));
    EXPECT_EQ(e._cof_se[0], (Vec{0.3, 0.4}));
    EXPECT_EQ(e._cof_p[0], (Vec{0.2, 0.001}));
    EXPECT_EQ(e._a[0], (Vec{1.0, -0.6}));
    EXPECT_EQ(e._a_p[0], (Vec{1e-5, 0.05}));

    // The second QTL's p equals the level: no row, no contribution.
    EXPECT_EQ(e._QTL_shown[0], (std::vector<long>{1, 0}));
    ASSERT_EQ(e._QTL_rows[0].size(), 2u);
    EXPECT_EQ(e._QTL_rows[0][0], kHead);
    EXPECT_EQ(e._QTL_rows[0][1], L("1-2", 10) + L("C1M2-C1M3", 13) + L("15.0", 12) + L("11.0-18.5", 15) +
                                     L("1.0000", 12) + L("0.1000", 12) + L("1.000e-05", 12));
    EXPECT_EQ(e._QTL_rows_copy[0][0], e._QTL_rows[0]);

    // Backcross: Ca = 1 - 0.5 - 0.25 = 0.25, so V(P) = 1.0^2 * 0.25 + 0.75 = 1.
    EXPECT_DOUBLE_EQ(e._VP[0], 1.0);
    EXPECT_DOUBLE_EQ(e._Ve_VP[0], 0.75);
    EXPECT_DOUBLE_EQ(e._a_h2[0][0], 0.25);
    EXPECT_DOUBLE_EQ(e._a_h2[0][1], 0.0);
    EXPECT_DOUBLE_EQ(e._h2_A[0], 0.25);
    EXPECT_EQ(e._coeff, (Vec{0.5, 0.5, 0.0}));

    EXPECT_EQ(e._QTL_RC_txt[0], "_1D_heritability\n" + L("QTL", 10) + L("h^2(a)", 15) + "\n" + L("1-2", 10) +
                                    L("0.2500", 15) + "\n");
    EXPECT_EQ(e._var_comp_txt[0],
              "_variance_components ( population mean: 10.0000\tphenotypic variance: 1.0000\t"
              "Total Heritability: 0.2500 )\n" +
                  L("h^2(A)", 15) + L("V(e)/V(P)", 15) + "\n" + L("0.2500", 15) + L("0.7500", 15) + "\n" +
                  "\n_Covariate_effect\n" + L("Covariate-num", 15) + L("Effect", 15) + L("SE", 15) +
                  L("P-value", 15) + "\n" + L("1", 15) + L("0.5000", 15) + L("0.3000", 15) + L("2.000e-01", 15) +
                  "\n" + L("2", 15) + L("-0.3000", 15) + L("0.4000", 15) + L("1.000e-03", 15) + "\n");

    // The report frame prints the sections in order.
    std::ostringstream report;
    e.output(report, 4, 15, false, false);
    const std::string text = report.str();
    const std::string expected_start = "// Result file of Varnex\n\n\n_trait 1 Yield\n\n" + e._var_comp_txt[0] +
                                       "\n_1D_effect\n" + kHead + "\n" + e._QTL_rows[0][1] + "\n\n" +
                                       e._QTL_RC_txt[0] + "\n_Configuration_setting_in_computation\n";
    EXPECT_EQ(text.substr(0, expected_start.size()), expected_start);
    // Precision and width of the call change nothing.
    std::ostringstream other;
    e.output(other, 9, 3, false, false);
    EXPECT_EQ(other.str(), text);
}

TEST_F(FullModel, LocationCellsAndNames) {
    TestEngine e(&d);
    std::ostringstream row;
    row << std::fixed << std::left;
    // A marker-name cell longer than its field is written whole and shifts the row.
    e.output_QTL_loc(7, 2.3, 21.0, 27.5, row, 5, 12, true);
    EXPECT_EQ(row.str(), L("2-3", 10) + "C2M3-C2M4" + L("22.3", 12) + L("21.0-27.5", 15));
    std::ostringstream names;
    names << std::left;
    e.OutputQTLName(names, 6, 5);
    e.output_QTL_loc(4, names, 6);
    e.output_epi_loc(1, 8, names, 9);
    EXPECT_EQ(names.str(), L("2-1", 6) + L("1-4", 6) + L("1-1/2-4", 9));
}

TEST_F(FullModel, TraitWithoutQTL) {
    TestEngine e(&d);
    e.plan.est = {5.0};
    e.plan.se = {0.1};
    e.plan.p = {0.0};
    e.plan.Ve = 2.5;
    e.full_mdl(4);
    EXPECT_TRUE(e._QTL_rows[0].empty());
    EXPECT_EQ(e._QTL_num[0], 0);
    EXPECT_DOUBLE_EQ(e._VP[0], 2.5);
    EXPECT_DOUBLE_EQ(e._Ve_VP[0], 1.0);
    EXPECT_EQ(e._QTL_RC_txt[0], "");
    std::ostringstream report;
    g_outconf = false;
    e.output(report, 4, 15, false, false);
    EXPECT_EQ(report.str(), "// Result file of Varnex\n\n\n_trait 1 Yield\n\n\n\n");
}

TEST_F(FullModel, AllQTLFailTheEffectTestAndJackknifeRoad) {
    TestEngine e(&d);
    e.add_qtl(3, 2.0, 20.0, 25.0);
    g_GibbsSmplSize = 0;  // jackknife: no Gibbs sampling
    e.plan.est = {5.0, 0.2};
    e.plan.se = {0.1, 0.1};
    e.plan.p = {0.0, 0.5};
    e.plan.Ve = 1.0;
    e.full_mdl(4);
    EXPECT_EQ(e.log.gibbs_n, -1);
    EXPECT_DOUBLE_EQ(e._a[0][0], 0.2);  // the full-data estimate of the jackknife
    // The jackknife of identical refits gives t = 103.56 and a tiny p-value, so
    // the effect is shown: use a plan whose estimate is 0 instead for the failing case.
    TestEngine f(&d);
    f.add_qtl(3, 2.0, 20.0, 25.0);
    f.plan.est = {5.0, 0.0};
    f.plan.se = {0.1, 0.0};
    f.plan.p = {0.0, 1.0};
    f.full_mdl(4);
    ASSERT_EQ(f._QTL_rows[0].size(), 1u);  // heading alone
    EXPECT_EQ(f._QTL_shown[0], (std::vector<long>{0}));
    EXPECT_EQ(f._QTL_RC_txt[0], "");
    std::ostringstream report;
    g_outconf = false;
    f.output(report, 4, 15, false, false);
    EXPECT_EQ(report.str(), "// Result file of Varnex\n\n\n_trait 1 Yield\n\n" + f._var_comp_txt[0] + "\n\n\n");
}

TEST_F(FullModel, NonPositivePhenotypicVarianceWarnsAndHidesHeritabilities) {
    TestEngine e(&d);
    e.add_qtl(2, 5.0, 11.0, 18.5);
    e.plan.est = {10.0, 1.0};
    e.plan.se = {0.01, 0.1};
    e.plan.p = {1e-9, 1e-5};
    e.plan.Ve = -0.5;  // V(P) = 0.25 - 0.5 < 0
    testing::internal::CaptureStdout();
    e.full_mdl(4);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("Warning: the phenotypic variance of trait \"Yield\" is not positive"), std::string::npos)
        << console;
    EXPECT_DOUBLE_EQ(e._VP[0], -0.25);
    EXPECT_EQ(e._QTL_RC_txt[0], "_1D_heritability\n" + L("QTL", 10) + L("h^2(a)", 15) + "\n" + L("1-2", 10) +
                                    L("---", 15) + "\n");
    EXPECT_EQ(e._var_comp_txt[0],
              "_variance_components ( population mean: 10.0000\tphenotypic variance: -0.2500\t"
              "Total Heritability: --- )\n" +
                  L("h^2(A)", 15) + L("V(e)/V(P)", 15) + "\n" + L("---", 15) + L("---", 15) + "\n");
    std::ostringstream report;
    g_outconf = false;
    e.output(report, 4, 15, false, false);
    EXPECT_EQ(report.str().find("nan"), std::string::npos);
    EXPECT_EQ(report.str().find("inf"), std::string::npos);
}

TEST_F(FullModel, CovariateTableOfTheWrongSizeAndBadCrossPath) {
    TestEngine e(&d);
    e.add_cofactors(1);
    e._cof_num = 2;
    e.plan.est = {1, 2, 3};
    e.plan.se = {1, 1, 1};
    e.plan.p = {0, 0, 0};
    EXPECT_THROW_MSG(e.full_mdl(4), "Error cof_num!=_U_C.size()");

    TestEngine f(&d);
    f.plan.est = {1};
    f.plan.se = {1};
    f.plan.p = {0};
    d.path = {0, 3};
    EXPECT_THROW_MSG(f.full_mdl(4), "Invalid population type in data file! MCIM::CalcuCoeff");
}

namespace {

// Three genotypes with two replications each, as read (no environments).
class RepData : public FakeData {
public:
    void obs_origin(long, std::vector<double>& y) const override { y = {10, 12, 14, 15, 9, 12}; }
    void Miu_origin(long, std::vector<std::string>& out) const override { out.assign(6, "BC1"); }
    std::vector<std::string> rep_data_origin(long) const override { return {"R1", "R2", "R1", "R2", "R1", "R2"}; }
    std::vector<std::string> indi_data_origin(long) const override { return {"G1", "G1", "G2", "G2", "G3", "G3"}; }
};

}  // namespace

TEST_F(FullModel, GeneticVarianceDecompositionOfBalancedReplications) {
    RepData rd;
    TestEngine e(&rd);
    e._rep_num = 2;
    e._VGE_VP = {0.125};  // no genotype-by-environment design: kept, and counted in V(P)
    e.VarComp(0);
    // Balanced two-way layout, by analysis of variance: MS(G) = 19 / 2,
    // MS(R) = 6, MS(e) = 1 / 2, so V(G) = (9.5 - 0.5) / 2 = 4.5, V(e) = 0.5.
    const double VP = 4.5 + 0.125 + 0.5;
    EXPECT_NEAR(e._VP[0], VP, 1e-9);
    EXPECT_NEAR(e._VG_VP[0], 4.5 / VP, 1e-9);
    EXPECT_NEAR(e._VGE_VP[0], 0.125 / VP, 1e-9);
    EXPECT_NEAR(e._Ve_VP[0], 0.5 / VP, 1e-9);
}
