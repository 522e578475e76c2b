// Whole Monte-Carlo runs: the driver's arguments, the result file, planted
// QTL found in every two-parent design, a null population kept clean, the
// evaluator's detections against the mapping command's report on the same
// simulated files, and the joint loop over several populations.
#include <omp.h>

#include <cmath>
#include <functional>
#include <iomanip>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "doubles/population_files.h"
#include "engine/MCIM.h"
#include "engine/MCIM_creator.h"
#include "simu_fixture.h"
#include "simulation/SimuTest.h"
#include "simulation/SimuTest_MT.h"
#include "simulation/SimuTest_MV.h"
#include "simulation/SimuTest_slct.h"
#include "simulation/cross_simu.h"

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

    // A replicate count must be a whole number from 1: anything else stops
    // the run before a result file is written.
    for (const char* bad : {"none", "0", "-3", "2x", "1.5", ""}) {
        EXPECT_THROW_MSG(run_driver({"simutest", par, dir + "mc.txt", bad}),
                         std::string("Invalid number of replicates \"") + bad + "\": give a whole number from 1!");
    }
    // The other evaluators read their count the same way.
    const std::string result = dir + "mc.txt";
    for (const auto& run : std::vector<std::function<void(int, char**)>>{RunSimuTest_MT, RunSimuTest_slct}) {
        std::vector<std::string> w = {"x", par, result, "-3"};
        std::vector<char*> argv = args_of(w);
        EXPECT_THROW_MSG(run(static_cast<int>(argv.size()), argv.data()),
                         "Invalid number of replicates \"-3\": give a whole number from 1!");
    }
    std::vector<std::string> mv = {"x", par, par, result, "2x"};
    std::vector<char*> mv_argv = args_of(mv);
    EXPECT_THROW_MSG(RunSimuTest_MV(static_cast<int>(mv_argv.size()), mv_argv.data()),
                     "Invalid number of replicates \"2x\": give a whole number from 1!");
    EXPECT_FALSE(std::filesystem::exists(dir + "mc.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir + "s.txt"));

    // A result file that is the parameter file, or one that cannot be
    // created, stops the run before the first replicate.
    const std::string before = testutil::read_file(par);
    EXPECT_THROW_MSG(run_driver({"simutest", par, par, "2"}),
                     "The result file \"" + par + "\" is the parameter-setting file \"" + par + "\"!");
    EXPECT_EQ(testutil::read_file(par), before);
    EXPECT_THROW_MSG(run_driver({"simutest", par, dir + "absent/mc.txt", "2"}),
                     "Can not open the result file \"" + dir + "absent/mc.txt\"! The folder \"" + dir +
                         "absent/\" does not exist.");
    EXPECT_FALSE(std::filesystem::exists(dir + "s.txt"));
    EXPECT_THROW_MSG(run_driver({"simutest", par, dir + "s.map", "1"}),
                     "The result file \"" + dir + "s.map\" is the file \"" + dir +
                         "s.map\" of the parameter-setting file \"" + par + "\"!");
}

TEST_F(SimuTestRun, PlantedQTLFoundInEveryDesignAndANullPopulationStaysClean) {
    for (const simutest::PlantedCase& c : simutest::planted_cases()) {
        SCOPED_TRACE(std::string(c.cross) + (c.planted ? " planted" : " null"));
        // The planted populations map single QTL only (the pair scan adds
        // time and nothing they look at); the null one maps pairs too, whose
        // count it checks.
        g_MapEpi = g_2D_scan = !c.planted;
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

TEST_F(SimuTestRun, ResultFilesAreTheSameForOneTwoAndEightThreads) {
    // Replicates mapped side by side (pairs too) give the bytes of the
    // one-thread run, with one population and with two.
    const std::string dir = simutest::scratch_dir("mc_threads");
    const std::string par = testutil::scratch_file("mc_threads.par", par_with(dir, "F", simutest::qtl_two()));
    const std::string par2 =
        testutil::scratch_file("mc_threads2.par", par_text(simutest::scratch_dir("mc_threads2"), "D", "_A_Effect 1\n"));
    std::string one, one_joint;
    const int kept = omp_get_max_threads();
    for (int threads : {1, 2, 8}) {
        omp_set_num_threads(threads);
        testing::internal::CaptureStdout();
        run_driver({"simutest", par, dir + "mc.txt", "5"});
        run_driver({"simutest", par, par2, dir + "joint.txt", "3"});
        testing::internal::GetCapturedStdout();
        if (threads == 1) {
            one = testutil::read_file(dir + "mc.txt");
            one_joint = testutil::read_file(dir + "joint.txt");
            EXPECT_NE(one.find("with 5 times"), std::string::npos);
            continue;
        }
        EXPECT_EQ(testutil::read_file(dir + "mc.txt"), one) << threads;
        EXPECT_EQ(testutil::read_file(dir + "joint.txt"), one_joint) << threads;
    }
    omp_set_num_threads(kept);
}

TEST_F(SimuTestRun, EveryPopulationOfEveryReplicateDrawsItsOwnStream) {
    // Two files of the same design and seed: replicate 0 of the first is what
    // the simulator gives alone; every other population is a stream of its
    // own, in every replicate.
    const std::string a = simutest::scratch_dir("mc_pop_a"), b = simutest::scratch_dir("mc_pop_b");
    const std::string lone = simutest::scratch_dir("mc_pop_lone");
    const std::string effects = "_A_Effect 1.0\n";
    const std::string par_a = testutil::scratch_file("pop_a.par", par_text(a, "D", effects, "11"));
    const std::string par_b = testutil::scratch_file("pop_b.par", par_text(b, "D", effects, "11"));
    cross_simu alone;
    alone.implement(testutil::scratch_file("pop_lone.par", par_text(lone, "D", effects, "11")), false, true);
    const std::string result = a + "mc.txt";
    testing::internal::CaptureStdout();
    run_driver({"simutest", par_a, par_b, result, "1"});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testutil::read_file(a + "s.txt"), testutil::read_file(lone + "s.txt"));
    EXPECT_NE(testutil::read_file(a + "s.txt"), testutil::read_file(b + "s.txt"));
    testing::internal::CaptureStdout();
    run_driver({"simutest", par_a, par_b, result, "2"});
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(testutil::read_file(a + "s.txt"), testutil::read_file(b + "s.txt"));
    EXPECT_NE(testutil::read_file(a + "s.txt"), testutil::read_file(lone + "s.txt"));
    EXPECT_NE(console.find("The 2th object cleaning complele!\n"), std::string::npos);
    const std::string report = testutil::read_file(result);
    EXPECT_NE(report.find("with 2 times"), std::string::npos);
}

TEST_F(SimuTestRun, NullSimulationReportsItsFalsePositiveRate) {
    // Every effect zero: the phenotypic variance is taken as 1, so the
    // residual variance is V(Er)/Vp itself, and the evaluation counts what
    // the mapping finds in pure noise. At the experiment-wise level 0.05
    // the false QTL average about 0.05 a replicate.
    g_MapEpi = g_2D_scan = false;
    const std::string dir = simutest::scratch_dir("mc_null");
    const std::string par = testutil::scratch_file("mc_null.par", par_text(dir, "D", "_A_Effect 0\n"));
    const long R = 12;
    SimuTest t(R);
    testing::internal::CaptureStdout();
    t.Run(par, dir + "mc.txt");
    testing::internal::GetCapturedStdout();
    const std::string report = testutil::read_file(dir + "mc.txt");
    EXPECT_EQ(t._par_QTL_num, 0);
    EXPECT_EQ(t._QTL_false, t._QTL_detected);
    // Poisson(12 x 0.05 = 0.6): more than 4 false QTL has probability 0.0004.
    EXPECT_LE(t._QTL_false, 4) << report;
    std::ostringstream line;
    line << std::fixed << std::setprecision(6) << "Averaged False discovery QTL number per simulation replication: "
         << static_cast<double>(t._QTL_false) / R << "\n";
    EXPECT_NE(report.find(line.str()), std::string::npos) << report;
    // The residuals have the variance asked for.
    auto d = testdoubles::load_population(dir + "s.map", dir + "s.txt");
    std::vector<double> y;
    d->obs(0, y);
    double m = 0.0, v = 0.0;
    for (double x : y) m += x;
    m /= static_cast<double>(y.size());
    for (double x : y) v += (x - m) * (x - m);
    EXPECT_NEAR(v / static_cast<double>(y.size() - 1), 0.4, 1e-4);  // values written with 4 decimals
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
