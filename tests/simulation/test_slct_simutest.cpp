// Monte-Carlo evaluation of populations bred under selection: the driver's
// arguments, the replicate loop's lines and report, planted QTL found in
// selected backcross, DH and F2 populations, and a null population kept clean.
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "simu_fixture.h"
#include "simulation/SimuTest_slct.h"

using testutil::DefaultSettings;

namespace {

class SlctSimuTest : public DefaultSettings {};

// One QTL at 14 cM of chromosome 1; 240 individuals of which both tails of
// the given ratio are kept.
std::string slct_par(const std::string& dir, const std::string& cross, const std::string& effects,
                     const std::string& ratio = "0.5", const std::string& residual = "0.4") {
    std::string text = simutest::files(dir) + simutest::design() + "_Select_Style 1\n_Cross_Information " + cross +
                       "\n_Progeny_Number 240\n_Select_Ratio " + ratio + "\n" + simutest::map_2x6() +
                       "_QTL_Number 1\n_QTL q1\n_In_Chromosome 1\n_Marker_Interval 2\n_Distance 4\n" + effects +
                       "_QTL_End\n";
    return simutest::replace(text, "_V(Er)/Vp 0.5", "_V(Er)/Vp " + residual);
}

void run_driver(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    RunSimuTest_slct(static_cast<int>(argv.size()), argv.data());
}

TEST_F(SlctSimuTest, DriverSelectsWithOneFileAndNotWithSeveral) {
    g_MapEpi = false;
    g_2D_scan = false;
    const std::string dir = simutest::scratch_dir("slct_mc_args");
    const std::string par = testutil::scratch_file("slct_mc.par", slct_par(dir, "D", "_A_Effect 1.0\n"));
    EXPECT_THROW_MSG(run_driver({"simutest_slct", par, dir + "mc.txt"}), "More command-line parameters required!");

    // No replicate is no evaluation: refused before anything is written.
    EXPECT_THROW_MSG(run_driver({"simutest_slct", par, dir + "mc.txt", "0"}),
                     "Invalid number of replicates \"0\": give a whole number from 1!");
    EXPECT_FALSE(std::filesystem::exists(dir + "mc.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir + "s.txt"));

    // One file: selected (both tails of 240 at ratio 0.5: 120 written); a
    // triplet section in it is not read. Three lines per replicate.
    const std::string with_tri = testutil::scratch_file(
        "slct_mc_tri.par", testutil::read_file(par) +
                               "_Triplet_Number 1\n_Triplet t1\n_QTL_i q1\n_QTL_j q1\n_QTL_k q1\n_AAA_Effect 0.5\n"
                               "_Triplet_End\n");
    testing::internal::CaptureStdout();
    run_driver({"simutest_slct", with_tri, dir + "mc.txt", "2"});
    const std::string console = testing::internal::GetCapturedStdout();
    const std::vector<std::string> s = testutil::lines_of(testutil::read_file(dir + "s.txt"));
    EXPECT_EQ(s[testutil::find_line(s, "_Genotypes")], "_Genotypes\t120");
    for (const char* line : {"The 1th data generation complete!\n", "The 1th computation complete!\n",
                             "The 1th result reading complete!\n", "The 2th data generation complete!\n",
                             "The 2th computation complete!\n", "The 2th result reading complete!\n",
                             "Replicate 2 of 2 done, time used "}) {
        EXPECT_NE(console.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(console.find("The 3th"), std::string::npos);
    EXPECT_EQ(console.find("is ok!"), std::string::npos);
    const std::string report = testutil::read_file(dir + "mc.txt");
    EXPECT_NE(report.find("with 2 times"), std::string::npos);
    EXPECT_EQ(report.find("riplet"), std::string::npos) << report;

    // Two files: populations mapped jointly, simulated without selection.
    const std::string dir2 = simutest::scratch_dir("slct_mc_args2");
    const std::string par2 = testutil::scratch_file("slct_mc2.par", slct_par(dir2, "D", "_A_Effect 1.0\n"));
    testing::internal::CaptureStdout();
    run_driver({"simutest_slct", par, par2, dir + "mc2.txt", "1"});
    testing::internal::GetCapturedStdout();
    const std::vector<std::string> all = testutil::lines_of(testutil::read_file(dir2 + "s.txt"));
    EXPECT_EQ(all[testutil::find_line(all, "_Genotypes")], "_Genotypes\t240");
}

TEST_F(SlctSimuTest, PlantedQTLFoundUnderSelectionAndANullPopulationStaysClean) {
    g_MapEpi = false;
    g_2D_scan = false;
    for (const simutest::PlantedCase& c : simutest::planted_cases()) {
        SCOPED_TRACE(std::string(c.cross) + (c.planted ? " planted" : " null"));
        const std::string dir = simutest::scratch_dir(std::string("slct_mc_") + c.cross);
        // Null: the residual takes (almost) the whole variance.
        const std::string par = testutil::scratch_file(
            "slct_mc.par", slct_par(dir, c.cross, c.effects, "0.5", c.planted ? "0.4" : "0.99999999"));
        SimuTest_slct t(3);
        testing::internal::CaptureStdout();
        t.Run(par, dir + "mc.txt");
        testing::internal::GetCapturedStdout();
        const std::string report = testutil::read_file(dir + "mc.txt");
        if (!c.planted) {
            EXPECT_LE(t._QTL_detected, 1) << report;
            continue;
        }
        ASSERT_EQ(t._par_QTL_num, 1) << report;
        EXPECT_EQ(t._QTL_power[0], 1.0) << report;
        EXPECT_LE(t._QTL_false, 1) << report;
        EXPECT_NEAR(t._QTL_pos_mean[0], 14.0, 5.0) << report;
        EXPECT_NEAR(t._QTL_A_mean[0], 1.0, 0.35) << report;
    }
}

}  // namespace
