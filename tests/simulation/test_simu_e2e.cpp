// Whole runs: the console tool on the sample parameter file, the files read
// back by the data factory, and the planted QTL found by the mapping command.
#include <cmath>
#include <memory>

#include "common/GlobVarb.h"
#include "doubles/population_files.h"
#include "simu_fixture.h"
#include "simulation/Simu_HPI.h"
#include "crosses/data_RI.h"
#include "crosses/data_RI_sib.h"

using testutil::DefaultSettings;

namespace {

const std::string sample_par = std::string(VARNEX_SOURCE_DIR) + "/examples/f2_sim.par";

// Runs the console tool in folder dir with the given answers; returns its status.
int run_simu(const std::string& dir, const std::string& answers) {
    const std::string cmd = "cd " + testutil::shell_quote(dir) + " && printf " + testutil::shell_quote(answers) +
                            " | " + testutil::shell_quote(std::string(VARNEX_BIN_DIR) + "/apps/simu") +
                            " > console.txt 2>&1";
    const int w = std::system(cmd.c_str());
    return WIFEXITED(w) ? WEXITSTATUS(w) : -1;
}

class SimuRun : public DefaultSettings {};

TEST_F(SimuRun, SampleFileGivesItsTrueEffectsAndTheSameBytesTwice) {
    const std::string a = simutest::scratch_dir("run_a"), b = simutest::scratch_dir("run_b");
    ASSERT_EQ(run_simu(a, sample_par + "\n0\n"), 0) << testutil::read_file(a + "console.txt");
    ASSERT_EQ(run_simu(b, sample_par + "\n0\n"), 0);
    for (const char* f : {"f2_sim.map", "f2_sim.txt", "f2_sim.qtl"}) {
        EXPECT_EQ(testutil::read_file(a + f), testutil::read_file(b + f)) << f;
    }
    // F2: cA 0.5, cD 0.25; Vg = 0.5 + 0.0625 + 0.32 + 0.09 = 0.9725, Vp 1.945.
    const std::vector<std::string> qtl = testutil::lines_of(testutil::read_file(a + "f2_sim.qtl"));
    const std::vector<std::vector<std::string>> rows = {
        {"1-3", "MK3-MK4", "25.00", "1.0000", "0.2571", "0.5000", "0.0321"},
        {"2-6", "MK17-MK18", "52.00", "-0.8000", "0.1645", "0.0000", "0.0000"},
        {"Q1", "Q2", "0.6000", "0.0463", "0.0000", "0.0000", "0.0000", "0.0000", "0.0000", "0.0000"}};
    for (const auto& row : rows) {
        const long at = testutil::find_line(qtl, row[0] + " ");
        ASSERT_GE(at, 0) << row[0];
        EXPECT_EQ(testutil::words(qtl[at]), row);
    }
    const std::vector<std::string> txt = testutil::lines_of(testutil::read_file(a + "f2_sim.txt"));
    EXPECT_EQ(txt[4], "_Organism\tplant");
    EXPECT_EQ(txt[12], "_TotalMarker\t22\tS");
    EXPECT_NE(testutil::read_file(a + "console.txt").find("Simulation complete!"), std::string::npos);

    // Read back by the data factory: the genotypes and trait values written.
    auto d = testdoubles::load_population(a + "f2_sim.map", a + "f2_sim.txt");
    EXPECT_EQ(d->ttl_mk_num(), 22);
    std::vector<double> y;
    d->obs(0, y);
    ASSERT_EQ(y.size(), 200u);
    const long first = testutil::find_line(txt, "*TraitBegin*") + 2;
    // The values less the trait's constant.
    EXPECT_DOUBLE_EQ(y[7] + d->trait_centre(0, 0), std::stod(testutil::words(txt[first + 7])[1]));
    std::vector<std::vector<double>> X;
    d->X_mk_A(0, X);
    const std::vector<std::string> mk1 = testutil::words(txt[testutil::find_line(txt, "MK1\t")]);
    for (std::size_t i = 0; i < 200; ++i) {
        const double code = mk1[i + 1] == "A" ? 1.0 : (mk1[i + 1] == "B" ? -1.0 : 0.0);
        EXPECT_EQ(X[0][i], code) << i;
    }
}

TEST_F(SimuRun, MappingFindsThePlantedQTL) {
    const std::string dir = simutest::scratch_dir("run_map");
    ASSERT_EQ(run_simu(dir, sample_par + "\n0\n"), 0);
    const testutil::VarnexRun r = testutil::run_varnex(
        {"--map", dir + "f2_sim.map", "--txt", dir + "f2_sim.txt", "--only-1D", "1", "--threads", "2"}, "sim.pre");
    ASSERT_EQ(r.status, 0) << r.console;
    std::vector<std::vector<std::string>> rows;
    ASSERT_TRUE(testutil::table_rows(r.report, "_1D_effect", rows)) << r.report;
    bool found[2] = {false, false};
    for (const std::vector<std::string>& w : rows) {
        const long chr = std::stol(w[0]);
        const double pos = std::stod(w[2]);
        if (chr == 1 && std::fabs(pos - 25.0) <= 10.0) found[0] = true;
        if (chr == 2 && std::fabs(pos - 52.0) <= 10.0) found[1] = true;
    }
    EXPECT_TRUE(found[0]) << r.report;
    EXPECT_TRUE(found[1]) << r.report;
}

TEST_F(SimuRun, DesignWithEnvironmentsAndBlocksIsReadBack) {
    // A DH in two environments and two replications: 4 observations per line.
    std::string text = simutest::par_text();
    text = simutest::replace(text, "_Environment_Number 1", "_Environment_Number 2");
    text = simutest::replace(text, "_Replication_Number 1", "_Replication_Number 2");
    text = simutest::replace(text, "_V(En)/Vp 0", "_V(En)/Vp 0.1");
    text = simutest::replace(text, "_V(Rp)/Vp 0", "_V(Rp)/Vp 0.1");
    text = simutest::replace(text, "_Cross_Information F", "_Cross_Information D");
    text = simutest::replace(text, "_D_Effect 0.5", "_AE_Variance 0.3");
    cross_simu s;
    s.implement(testutil::scratch_file("env.par", text), true, true);
    auto d = testdoubles::load_population(s._map_file, s._data_file);
    EXPECT_EQ(d->env_num(), 2);
    EXPECT_EQ(d->rep_num(), 2);
    // The records as read; the observations are the lines' means per
    // environment, adjusted for the blocks.
    std::vector<double> y;
    d->obs_origin(0, y);
    ASSERT_EQ(y.size(), 240u);
    const double centre = d->trait_centre(0, 0);  // taken off the values
    for (std::size_t o = 0; o < y.size(); ++o) EXPECT_NEAR(y[o] + centre, s._pheno[o], 5e-5) << o;
    d->obs(0, y);
    EXPECT_EQ(y.size(), 120u);
}

TEST_F(SimuRun, ConsoleAsksAgainAfterAnIllegalChoice) {
    const std::string par = testutil::scratch_file("console.par", simutest::par_text());
    std::istringstream in(par + "\n2\n-1\nx\n0\n");
    std::ostringstream out;
    Simu_HPI(in, out);
    const std::string again =
        "Illegal choice, please try again:\nChoose 0 for conventional QTL mappping\nChoose 1 for host-pathogen QTL "
        "interaction\n";
    const std::string text = out.str();
    const std::string banner = std::string(76, '*') + "\n                     Varnex-CL-Simu-2.0Beta\n\n" +
                               std::string(76, '*') + "\nPlease input the name of parameter setting file: \n";
    EXPECT_EQ(text.substr(0, banner.size()), banner);
    std::size_t n = 0;
    for (std::size_t at = text.find(again); at != std::string::npos; at = text.find(again, at + 1)) ++n;
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(text.substr(text.size() - 64), "Choose 1 for host-pathogen QTL interaction\nSimulation complete!\n");

    // Choice 1 reads the file as a host-pathogen experiment.
    std::istringstream hp(par + "\n1\n");
    EXPECT_THROW_MSG(Simu_HPI(hp, out), "Can not find the key word \"_host_map_file\"!");
}

TEST_F(SimuRun, ConsoleToolReportsAFailureWithStatus255) {
    const std::string dir = simutest::scratch_dir("run_bad");
    EXPECT_EQ(run_simu(dir, dir + "absent.par\n0\n"), 255);
    EXPECT_EQ(testutil::lines_of(testutil::read_file(dir + "console.txt")).back(),
              "Can not open the parameter setting file \"" + dir + "absent.par\"!");
}

TEST_F(SimuRun, SelfedLinesOfSCodesReadBackAsSelfed) {
    // Ten S steps breed by selfing: the data factory must take the lines for
    // selfed RI lines (expansion 2r / (1 + 2r)), not sib-mated ones.
    const std::string dir = simutest::scratch_dir("run_s10");
    const std::string text = simutest::files(dir) + simutest::design() +
                             "_Cross_Information S S S S S S S S S S\n_Progeny_Number 150 1 1 1 1 1 1 1 1 1\n" +
                             simutest::map_2x6() + simutest::qtl_two();
    cross_simu s;
    s.implement(testutil::scratch_file("s10.par", text), false, true);
    const std::vector<std::string> txt = testutil::lines_of(testutil::read_file(dir + "s.txt"));
    EXPECT_GE(testutil::find_line(txt, "_Organism\tplant"), 0);
    EXPECT_GE(testutil::find_line(txt, "_Population\tRI"), 0);
    auto d = testdoubles::load_population(dir + "s.map", dir + "s.txt");
    EXPECT_NE(dynamic_cast<data_RI*>(d.get()), nullptr);
    EXPECT_EQ(dynamic_cast<data_RI_sib*>(d.get()), nullptr);
    // And the lines are selfed ones: neighbouring markers 10 cM apart
    // (Haldane r 0.0906) differ in 2r / (1 + 2r) = 0.153 of the lines; sib
    // mating would give 4r / (1 + 6r) = 0.235.
    long differ = 0, pairs = 0;
    for (const auto& g : s._popu) {
        for (std::size_t c = 0; c < g.size(); ++c) {
            long last = -1;
            for (std::size_t l = 0; l < g[c][0].size(); ++l) {
                bool QTL = false;
                for (long q = 0; q < s._QTL_num; ++q) QTL = QTL || (s._QTL_chr[q] == static_cast<long>(c) + 1 &&
                                                                   s._QTL_locus[q] == static_cast<long>(l));
                if (QTL) continue;
                if (last >= 0) {
                    differ += g[c][0][l] != last;
                    ++pairs;
                }
                last = g[c][0][l];
            }
        }
    }
    const double r = 0.5 * (1.0 - std::exp(-0.2)), expect = 2 * r / (1 + 2 * r);
    const double se = std::sqrt(expect * (1 - expect) / static_cast<double>(pairs));
    EXPECT_NEAR(static_cast<double>(differ) / static_cast<double>(pairs), expect, 4 * se) << pairs;
}

}  // namespace

// A null model (every effect 0) has no phenotypic variance to take shares
// of: its ratios are the variances themselves, 1 and above included. A
// model with effects still takes them as shares below 1, and its refusal
// leaves the files at its output paths as they were.
TEST_F(SimuRun, NullModelTakesItsRatiosAsVariances) {
    const std::string null_qtl = "_QTL_Number 1\n_QTL q1\n_In_Chromosome 1\n_Marker_Interval 2\n_Distance 4\n"
                                 "_A_Effect 0\n_QTL_End\n_Epistasis_Number 0\n";
    for (const char* variance : {"1", "4"}) {
        SCOPED_TRACE(variance);
        const std::string dir = simutest::scratch_dir(std::string("null_") + variance);
        std::string text = simutest::files(dir) + simutest::design() + simutest::cross_F2() + simutest::map_2x6();
        text = simutest::replace(text, "_V(Er)/Vp 0.5", std::string("_V(Er)/Vp ") + variance) + null_qtl;
        testutil::write_file(dir + "n.par", text);
        ASSERT_EQ(run_simu(dir, dir + "n.par\n0\n"), 0) << testutil::read_file(dir + "console.txt");
        // The residuals are drawn to the exact variance: the values' sample
        // variance (divisor n - 1) is the ratio, to the 4 decimals written.
        const std::vector<std::string> lines = testutil::lines_of(testutil::read_file(dir + "s.txt"));
        const long begin = testutil::find_line(lines, "*TraitBegin*");
        ASSERT_GE(begin, 0);
        std::vector<double> y;
        for (long i = begin + 2; i < static_cast<long>(lines.size()) && lines[i] != "*TraitEnd*"; ++i)
            y.push_back(std::stod(testutil::words(lines[i])[1]));
        ASSERT_EQ(y.size(), 60u);
        double mean = 0.0, ss = 0.0;
        for (double v : y) mean += v / 60.0;
        for (double v : y) ss += (v - mean) * (v - mean);
        EXPECT_NEAR(ss / 59.0, std::stod(variance), 1e-3 * std::stod(variance));
    }

    const std::string dir = simutest::scratch_dir("share_1");
    const std::string text = simutest::files(dir) + simutest::design() + simutest::cross_F2() +
                             simutest::map_2x6() + simutest::qtl_two();
    testutil::write_file(dir + "q.par", simutest::replace(text, "_V(Er)/Vp 0.5", "_V(Er)/Vp 1"));
    for (const char* name : {"s.map", "s.txt", "s.qtl"}) testutil::write_file(dir + name, std::string("earlier ") + name);
    EXPECT_EQ(run_simu(dir, dir + "q.par\n0\n"), 255);
    EXPECT_EQ(testutil::lines_of(testutil::read_file(dir + "console.txt")).back(), "Invalid value of \"_V(Er)/Vp\"!");
    for (const char* name : {"s.map", "s.txt", "s.qtl"})
        EXPECT_EQ(testutil::read_file(dir + name), std::string("earlier ") + name) << name;
}
