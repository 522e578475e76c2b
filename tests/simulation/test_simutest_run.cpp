// Whole Monte-Carlo runs: the driver's arguments, the result file, planted
// QTL found in every two-parent design, a null population kept clean, the
// evaluator's detections against the mapping command's report on the same
// simulated files, and the joint loop over several populations.
#include <omp.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "engine/MCIM.h"
#include "engine/MCIM_creator.h"
#include "simu_fixture.h"
#include "simulation/SimuTest.h"

using testutil::DefaultSettings;

namespace {

class SimuTestRun : public DefaultSettings {};

// A parameter file of one population: 120 individuals on two chromosomes of
// six markers 10 cM apart and the given QTL section.
std::string par_with(const std::string& dir, const std::string& cross, const std::string& qtl_section,
                     const std::string& seed = "12345") {
    std::string text = simutest::files(dir) + simutest::design() + "_Cross_Information " + cross +
                       "\n_Progeny_Number 120\n" + simutest::map_2x6() + qtl_section;
    text = simutest::replace(text, "_V(Er)/Vp 0.5", "_V(Er)/Vp 0.4");
    return simutest::replace(text, "_Seed 12345", "_Seed " + seed);
}

// The same with one QTL at 14 cM of chromosome 1.
std::string par_text(const std::string& dir, const std::string& cross, const std::string& qtl_effects,
                     const std::string& seed = "12345") {
    return par_with(dir, cross,
                    "_QTL_Number 1\n_QTL q1\n_In_Chromosome 1\n_Marker_Interval 2\n_Distance 4\n" + qtl_effects +
                        "_QTL_End\n",
                    seed);
}

std::vector<char*> args_of(std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    return argv;
}

void run_driver(std::vector<std::string> words) {
    std::vector<char*> argv = args_of(words);
    RunSimuTest(static_cast<int>(argv.size()), argv.data());
}

}  // namespace

TEST_F(SimuTestRun, DriverArgumentsAndTheResultFile) {
    const std::string dir = simutest::scratch_dir("mc_args");
    const std::string par = testutil::scratch_file("mc_args.par", par_text(dir, "F", "_A_Effect 1.0\n"));
    EXPECT_THROW_MSG(run_driver({"simutest", par, dir + "mc.txt"}), "More command-line parameters required!");

    // No replicate (a count that is no number reads 0): nothing is simulated
    // and the report is still written.
    run_driver({"simutest", par, dir + "mc.txt", "none"});
    const std::string report = testutil::read_file(dir + "mc.txt");
    const std::string title = "Summry statistic of Monte Carlo simulation of QTL mapping with 0 times \n\n\nTotal";
    EXPECT_EQ(report.substr(0, title.size()), title);
    EXPECT_NE(report.find("Averaged False discovery QTL number per simulation replication: nan\n"), std::string::npos);
    EXPECT_NE(report.find("QTL       In.Chs.   Pos.      Est.(SD)"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir + "s.txt"));

    // A result file that is the parameter file, or one that cannot be
    // created, stops the run before the first replicate.
    const std::string before = testutil::read_file(par);
    EXPECT_THROW_MSG(run_driver({"simutest", par, par, "2"}),
                     "The result file \"" + par + "\" is the parameter-setting file \"" + par + "\"!");
    EXPECT_EQ(testutil::read_file(par), before);
    EXPECT_THROW_MSG(run_driver({"simutest", par, dir + "absent/mc.txt", "2"}),
                     "Can not open the result file \"" + dir + "absent/mc.txt\"!");
    EXPECT_FALSE(std::filesystem::exists(dir + "s.txt"));
    // Every effect zero: no variance, refused as the mapping command refuses
    // it, and no result file.
    const std::string zero = testutil::scratch_file("mc_zero.par", par_text(dir, "D", "_A_Effect 0\n"));
    testing::internal::CaptureStdout();
    EXPECT_THROW_MSG(run_driver({"simutest", zero, dir + "zero.txt", "2"}),
                     "The trait \"SimTrait\" has the same value at every observation in the data file \"" + dir +
                         "s.txt\": there is no variance to map!");
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(std::filesystem::exists(dir + "zero.txt"));
    EXPECT_THROW_MSG(run_driver({"simutest", par, dir + "s.map", "1"}),
                     "The result file \"" + dir + "s.map\" is the file \"" + dir +
                         "s.map\" of the parameter-setting file \"" + par + "\"!");
}

TEST_F(SimuTestRun, PlantedQTLFoundInEveryDesignAndANullPopulationStaysClean) {
    // Single QTL only: the pair scan adds minutes and nothing this test looks at.
    g_MapEpi = false;
    g_2D_scan = false;
    for (const simutest::PlantedCase& c : simutest::planted_cases()) {
        SCOPED_TRACE(std::string(c.cross) + (c.planted ? " planted" : " null"));
        const std::string dir = simutest::scratch_dir(std::string("mc_") + c.cross);
        std::string text = par_text(dir, c.cross, c.effects);
        // Null: the residual takes (almost) the whole variance, since the
        // simulator sizes it from the genetic variance (without any genetic
        // variance every trait value would be the same).
        if (!c.planted) text = simutest::replace(text, "_V(Er)/Vp 0.4", "_V(Er)/Vp 0.99999999");
        const std::string par = testutil::scratch_file("mc.par", text);
        SimuTest t(3);
        testing::internal::CaptureStdout();
        t.Run(par, dir + "mc.txt");
        const std::string console = testing::internal::GetCapturedStdout();
        EXPECT_NE(console.find("The 3th data generation complete!\n"), std::string::npos);
        EXPECT_NE(console.find("Replicate 3 of 3 done, time used "), std::string::npos);
        const std::string report = testutil::read_file(dir + "mc.txt");
        if (!c.planted) {
            EXPECT_LE(t._QTL_detected, 1) << report;
            EXPECT_LE(t._epi_detected, 1) << report;
            continue;
        }
        ASSERT_EQ(t._par_QTL_num, 1) << report;
        EXPECT_DOUBLE_EQ(t._par_QTL_pos[0], 14.0);
        EXPECT_EQ(t._QTL_power[0], 1.0) << report;
        EXPECT_LE(t._QTL_false, 1) << report;
        EXPECT_NEAR(t._QTL_pos_mean[0], 14.0, 5.0) << report;
        EXPECT_NEAR(t._QTL_A_mean[0], 1.0, 0.3) << report;
        if (std::string(c.cross) == "F") {
            EXPECT_GT(t._col_D, 0);
            EXPECT_NEAR(t._QTL_D_mean[0], 0.5, 0.4) << report;
        }
    }
}

TEST_F(SimuTestRun, DetectionsAreTheMappingCommandsOnTheSameFilesAndRunsRepeatByteForByte) {
    const std::string dir = simutest::scratch_dir("mc_same");
    const std::string par = testutil::scratch_file(
        "mc_same.par", par_with(dir, "F", simutest::qtl_two()));
    SimuTest t(1);
    testing::internal::CaptureStdout();
    t.Run(par, dir + "mc.txt");
    testing::internal::GetCapturedStdout();
    const std::string first = testutil::read_file(dir + "mc.txt");

    // The mapping command on the files of replicate 0 (left in place).
    const testutil::VarnexRun r =
        testutil::run_varnex({"--map", dir + "s.map", "--txt", dir + "s.txt", "--threads", "2"}, "same.pre");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::vector<std::string> lines = testutil::lines_of(r.report);
    const long head = testutil::find_line(lines, "_1D_effect");
    ASSERT_GE(head, 0);
    std::size_t n = 0;
    for (long i = head + 2; i < static_cast<long>(lines.size()) && !lines[i].empty(); ++i, ++n) {
        const std::vector<std::string> w = testutil::words(lines[i]);
        ASSERT_LT(n, t._rst_QTL_chs[0].size()) << r.report;
        EXPECT_EQ(t._rst_QTL_chs[0][n], std::stol(w[0]));
        EXPECT_NEAR(t._rst_QTL_pos[0][n], std::stod(w[2]), 1e-9);
        EXPECT_NEAR(t._rst_A[0][n], std::stod(w[4]), 5e-5);
    }
    EXPECT_EQ(n, t._rst_QTL_chs[0].size());
    EXPECT_GE(n, 2u) << r.report;

    // A rerun, and one on three threads, write the same bytes.
    for (int threads : {1, 3}) {
        omp_set_num_threads(threads);
        SimuTest again(1);
        testing::internal::CaptureStdout();
        again.Run(par, dir + "mc.txt");
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(testutil::read_file(dir + "mc.txt"), first) << threads;
    }
}

TEST_F(SimuTestRun, PopulationsOfOneReplicateStartAtOneSeed) {
    const std::string a = simutest::scratch_dir("mc_pop_a"), b = simutest::scratch_dir("mc_pop_b");
    const std::string effects = "_A_Effect 1.0\n";
    const std::string par_a = testutil::scratch_file("pop_a.par", par_text(a, "D", effects, "11"));
    const std::string par_b = testutil::scratch_file("pop_b.par", par_text(b, "D", effects, "22"));
    const std::string result = a + "mc.txt";
    testing::internal::CaptureStdout();
    run_driver({"simutest", par_a, par_b, result, "1"});
    testing::internal::GetCapturedStdout();
    // Replicate 0: each file's own seed, so the populations differ.
    EXPECT_NE(testutil::read_file(a + "s.txt"), testutil::read_file(b + "s.txt"));
    testing::internal::CaptureStdout();
    run_driver({"simutest", par_a, par_b, result, "2"});
    const std::string console = testing::internal::GetCapturedStdout();
    // Replicate 1: both from the seed the replicate began with.
    EXPECT_EQ(testutil::read_file(a + "s.txt"), testutil::read_file(b + "s.txt"));
    EXPECT_NE(console.find("The 2th object cleaning complele!\n"), std::string::npos);
    const std::string report = testutil::read_file(result);
    EXPECT_NE(report.find("with 2 times"), std::string::npos);
}

TEST_F(SimuTestRun, SNPAlgorithmMatchesByDistanceWithoutSupportIntervals) {
    g_QTLMapping = 1;
    const std::string dir = simutest::scratch_dir("mc_snp");
    const std::string par = testutil::scratch_file("mc_snp.par", par_with(dir, "F", simutest::qtl_two()));
    SimuTest t(2);
    testing::internal::CaptureStdout();
    t.Run(par, dir + "mc.txt");
    testing::internal::GetCapturedStdout();
    const std::string report = testutil::read_file(dir + "mc.txt");
    EXPECT_TRUE(t._rst_QTL_SI.empty());
    ASSERT_EQ(t._par_QTL_num, 2) << report;
    EXPECT_EQ(t._QTL_power, (SimuTest::Vec{1.0, 1.0})) << report;
    EXPECT_NEAR(t._QTL_A_mean[0], 1.0, 0.3) << report;
    EXPECT_NEAR(t._QTL_A_mean[1], -0.8, 0.3) << report;
    // SNPs are placed on the simulated map (two chromosomes of markers at 0,
    // 10, ..., 50 cM), not on the SNP reader's single placeholder chromosome.
    for (std::size_t r = 0; r < 2; ++r) {
        for (std::size_t i = 0; i < t._rst_QTL_pos[r].size(); ++i) {
            EXPECT_DOUBLE_EQ(std::fmod(t._rst_QTL_pos[r][i], 10.0), 0.0);
            EXPECT_LE(t._rst_QTL_pos[r][i], 50.0);
        }
    }
    EXPECT_EQ(report.find(" SI "), std::string::npos);
}
