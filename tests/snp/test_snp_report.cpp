// The SNP report: effect rows by significance, p-value cells and list, the
// frame of a trait without QTLs, the plot blocks, the configuration block
// and the residual tables.
#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "snp/MCIM_S.h"
#include "snp_util.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;

// Checks the text the SNP engine writes without running a scan: each test reads the same four-SNP
// population, fills the result tables of an MCIM_S by hand and compares the output with fixed
// strings. Where a test calls init, it does so before it fills the tables. Per-trait text is first
// built into members of the engine and then written to a stream by output, while the
// configuration, residual and plot writers take a stream directly. Padding is part of the expected
// strings, so a changed column width fails here.
class SnpReport : public testutil::DefaultSettings {};

snptest::Pop four_snps() {
    snptest::Pop p;
    p.per_chr = {3, 1};
    p.codes = {"AABA", "ABBB", "BAAA", "BBAB"};
    p.values = {"1.5", ".", "2.5", "4.0"};
    return p;
}

TEST_F(SnpReport, EffectRowsOnlyForSignificantEffects) {
    auto d = snptest::read(four_snps(), "ef");
    MCIM_S e(d.get());
    e.init(0);
    e._QTL_num = {4};
    e._QTL_out_num = {0};
    e._QTL_SNP = {{0, 1, 2, 3}};
    e._eff_A = {{1.0, 2.0, 3.25, -0.5}};
    e._se_A = {{0.1, 0.2, 0.3, 0.05}};
    // 0.05 and 0.06: neither below the level.
    e._p_A = {{0.05, 0.06, 1e-320, 0.01}};
    e._h2_A = {{0.0, 0.0, 0.4, 0.125}};
    e.output_indi_QTL(4, 15);
    EXPECT_EQ(e._QTL_out_flag[0], (std::vector<long>{0, 0, 1, 1}));
    EXPECT_EQ(e._QTL_out_num[0], 2);
    // Index 2 becomes 1-3 and index 3 becomes 2-1, both counted from 1 within the chromosome. The
    // p-value 1e-320 is printed as 1.000e-300, the floor of the report.
    const std::string want =
        "_1D_effect\n"
        "QTL       SNPID       A           SE          P-Value     \n"
        "1-3       S3          3.2500      0.3000      1.000e-300  \n"
        "2-1       S4          -0.5000     0.0500      1.000e-02   \n"
        "\n"
        "_1D_heritability\n"
        "QTL         h^2(a)         \n"
        "1-3         0.4000         \n"
        "2-1         0.1250         \n";
    EXPECT_EQ(e._QTL_eff_text[0], want);
}

TEST_F(SnpReport, PValueListAndATraitWithoutQTL) {
    auto d = snptest::read(four_snps(), "pv");
    MCIM_S e(d.get());
    e.init(0);
    e._snp_num = 4;
    // In fixed notation with 4 decimals 3e-9 prints as 0.0000 and 0.04321 as 0.0432.
    e._p_1D = {{3e-9, 0.5, 1.0, 0.04321}};
    e._F_1D = {{40.0, 0.5, 0.0, 4.5}};
    e._scan_SNP = {{0, 1, 2, 3}};
    e._crt_F_1D = {12.5};
    e._QTL_num = {0};
    e._QTL_out_num = {0};
    e._miu = {2.0};
    e._VP = {1.0};
    e._Ve_VP = {1.0};
    e._h2_A_ttl = {0.0};
    e.OutputQTL(4, 15);
    EXPECT_EQ(e._manhattan_text[0], "0.0000\n0.5000\n1.0000\n0.0432\n");
    EXPECT_EQ(e._QTL_eff_text[0], "");

    g_outconf = false;
    std::ostringstream plain;
    e.output(plain, 4, 15, false, false);
    EXPECT_EQ(plain.str(), "// Result file of Varnex\n\n\n_trait 1 y\n\nP-Value\n0.0000\n0.5000\n1.0000\n0.0432\n\n");

    std::ostringstream plots;
    e.output(plots, 4, 15, true, true);
    // The interval block is all zeros because no interval results were filled in; the QTL block
    // carries _F_1D and the threshold 12.5. Ending the string with the P-Value heading also pins
    // the plots directly before the list.
    const std::string blocks =
        "_plot_interval\n_critical_value 0\n_interval 0 1 2 3 ;\n0 0 0 0 ;\n\n"
        "_plot_QTL\n_critical_value 12.5\n_interval 0 1 2 3 ;\n_distance 0 0 0 0 ;\n40 0.5 0 4.5 ;\n\n"
        "P-Value\n";
    EXPECT_NE(plots.str().find(blocks), std::string::npos) << plots.str();
}

TEST_F(SnpReport, ConfigurationBlock) {
    auto d = snptest::read(four_snps(), "cf");
    MCIM_S e(d.get());
    std::ostringstream with;
    e.Out_Config(with, 2);
    EXPECT_NE(with.str().find("Permutation times                                 1000      \n"), std::string::npos);
    EXPECT_NE(with.str().find("Gibbs Sampling Size                               20000     \n"), std::string::npos);
    EXPECT_NE(with.str().find("Testing Window                                    10.00     \n"), std::string::npos);
    // A count of 0 drops its line from the block instead of printing 0; the other lines stay.
    g_PermuTimes = 0;
    g_GibbsSmplSize = 0;
    std::ostringstream without;
    e.Out_Config(without, 2);
    EXPECT_EQ(without.str().find("Permutation times"), std::string::npos);
    EXPECT_EQ(without.str().find("Gibbs Sampling Size"), std::string::npos);
    EXPECT_NE(without.str().find("Superior Genotype Prediction"), std::string::npos);
}

TEST_F(SnpReport, ResidualsSubtractTheValueOfTheDataRow) {
    auto d = snptest::read(four_snps(), "rs");
    MCIM_S e(d.get());
    e.init(0);
    // One value per data row; line 2 has no trait value.
    // The report stream as the configuration block leaves it.
    std::ostringstream os;
    os << std::fixed << std::left << std::setprecision(4);
    // The 100.0 belongs to the row without a value and must be passed over: G3 gives 2.5 - 0.25 =
    // 2.25. Counting observations instead of rows would subtract 100 there.
    e.output_resid_value(os, 0, {0.5, 100.0, 0.25, 1.0});
    EXPECT_EQ(os.str(),
              "#PN       y           ;\n"
              "G1        1.0000    ;\n"
              "G2        .           ;\n"
              "G3        2.2500    ;\n"
              "G4        3.0000    ;\n");
    // Two values for four data rows must be refused with a message.
    EXPECT_NE(testutil::thrown_message([&] {
                  std::ostringstream o;
                  e.output_resid_value(o, 0, {0.5, 1.0});
              }),
              "");
}

}  // namespace

namespace {

TEST_F(SnpReport, ASnpPopulationHasNoMapDistances) {
    // No map is read with SNP files: every distance is 0 cM.
    auto d = snptest::read(four_snps(), "dst");
    MCIM_S e(d.get());
    e.init(0);
    std::ostringstream loc;
    loc << std::left;
    e.output_QTL_loc(1, 0, 3, loc, 12, 0, true);
    EXPECT_EQ(loc.str(), "1-2       S2          0.0-0.0        ");
    e._F_1D = {{1.5, 2.5, 0.5, 4.0}};
    e._scan_SNP = {{0, 1, 2, 3}};
    e._crt_F_1D = {3.0};
    std::ostringstream r;
    e.OutF_ValForR(r, 4);
    // Without distances no group ends before another: one group, at 0.
    EXPECT_EQ(r.str(), "_F_plot_for_R\n3\t\n0 \n0 0 0 0 \n0 0 0 0 \ny \n1.5 2.5 0.5 4 \n");
}

}  // namespace
