// The heterosis command end to end on the F2 sample with a heterotic QTL next
// to C2M5 (additive 0.3, dominance 1.2): what it must find, its report forms,
// thread counts, arguments and errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "heterosis/het_fixture.h"
#include "test_util.h"

namespace {

// Drives the built heterosis program as a child process through the shell and judges it by exit
// status, console text and the report file it writes. A test names a scratch file for the report,
// passes it among the arguments to heterosis(), and then reads the report back as lines, from
// which block() cuts the rows of one table. All runs share one console file that each run
// overwrites, so its text is copied into the result before the next run starts.
struct HetRun {
    // Stays -1 unless the child exits normally, so a run ended by a signal can't match an expected
    // status.
    int status = -1;
    std::string console, report;
};

// Runs the heterosis command; env is put before it (for example a thread count).
HetRun heterosis(const std::vector<std::string>& args, const std::string& env = "") {
    const std::string exe = std::string(VARNEX_BIN_DIR) + "/apps/heterosis";
    const std::string console = testutil::scratch_path("het_console.txt");
    // env stays unquoted because the shell must see it as a variable assignment before the
    // command; quoted, it would be taken for the program name. The arguments are quoted so that
    // each arrives as one word.
    std::string cmd = env + " " + testutil::shell_quote(exe);
    for (const auto& a : args) cmd += " " + testutil::shell_quote(a);
    // Standard error joins the same file, and the empty input gives end of file to a read from the
    // console instead of letting the test hang.
    cmd += " > " + testutil::shell_quote(console) + " 2>&1 < /dev/null";
    const int w = std::system(cmd.c_str());
    HetRun r;
    // std::system returns a wait status, not the exit code. An exit code keeps only its low eight
    // bits, so exit(-1) reads as 255.
    r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
    r.console = testutil::read_file(console);
    return r;
}

const std::string MAP = hetfix::examples_path("f2_het_example.map");
const std::string TXT = hetfix::examples_path("f2_het_example.txt");

// Rows of a block: the lines after its keyword and heading, up to an empty line.
std::vector<std::vector<std::string>> block(const std::vector<std::string>& lines, const std::string& key) {
    std::vector<std::vector<std::string>> rows;
    // A missing keyword gives no rows, so callers must check for a row or a count: a bare loop
    // over the result would pass without testing anything.
    long i = testutil::find_line(lines, key);
    if (i < 0) return rows;
    // Starting two lines on skips keyword and heading. A line beginning with '_' also ends the
    // block, as it is the next keyword.
    for (i += 2; i < static_cast<long>(lines.size()) && !lines[i].empty() && lines[i][0] != '_'; ++i)
        rows.push_back(testutil::words(lines[i]));
    return rows;
}

TEST(HetCommand, FTestFindsTheHeteroticQtl) {
    const std::string out = testutil::scratch_path("het_f.txt");
    const HetRun r = heterosis({"F", MAP, TXT, out, "0"});
    ASSERT_EQ(r.status, 0) << r.console;
    const auto lines = testutil::lines_of(testutil::read_file(out));
    ASSERT_GE(testutil::find_line(lines, "_Select_Markers_FDR"), 0);
    ASSERT_GE(testutil::find_line(lines, "_Critical_P (FDR=0.05): "), 0);
    // SN Marker SI F P -log(P) Q A Prob(A) D Prob(D)
    bool found = false;
    for (const auto& w : block(lines, "_Critical_P (FDR=")) {
        if (w[1] != "C2M5") continue;
        found = true;
        // Column 9 is D, counting SN as 0; the bound is half the simulated dominance of 1.2, which
        // leaves room for sampling error.
        EXPECT_GT(std::stod(w[9]), 0.6);
        EXPECT_LT(std::stod(w[10]), 0.05);
        // The support interval is written as two marker names joined by '|'; both ends must lie on
        // chromosome 2.
        EXPECT_EQ(w[2].substr(0, 2), "C2");
        EXPECT_EQ(w[2].substr(w[2].find('|') + 1, 2), "C2");
    }
    EXPECT_TRUE(found);
    // One row per marker and one per unordered pair: 33 markers give 33 x 32 / 2 = 528 pairs.
    EXPECT_EQ(block(lines, "_Total_List_One_Marker").size(), 33u);
    EXPECT_EQ(block(lines, "_Total_List_Two_Markers").size(), 528u);
}

TEST(HetCommand, PermutationRunsHaveNoFdrForms) {
    const std::string out = testutil::scratch_path("het_fp.txt");
    const HetRun r = heterosis({"F", MAP, TXT, out, "100"});
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.console.find("Warning"), std::string::npos) << r.console;
    // Fewer than 20 permutations can not reach the 5% level: said, and run.
    for (const char* few : {"1", "19"}) {
        // These runs write to a file of their own, so the report of the 100 permutations is still
        // intact when it is read below.
        const HetRun w = heterosis({"F", MAP, TXT, testutil::scratch_path("het_few.txt"), few});
        ASSERT_EQ(w.status, 0) << w.console;
        EXPECT_NE(w.console.find(std::string("Warning: ") + few +
                                 " permutation(s) can not estimate the critical P at the significance level 0.05: "
                                 "at least 20 are needed"),
                  std::string::npos)
            << w.console;
    }
    const std::string text = testutil::read_file(out);
    EXPECT_NE(text.find("_Select_Markers_Permu\n_Critical_P by Permutation (SL=0.05): "), std::string::npos);
    EXPECT_NE(text.find("_Critical_P by permuation (SL=0.05): "), std::string::npos);
    EXPECT_EQ(text.find("FDR"), std::string::npos);
    EXPECT_EQ(text.find("Q-Val"), std::string::npos);
    const auto lines = testutil::lines_of(text);
    // The capital P picks the marker table; the pair table's heading spells the word differently.
    const auto rows = block(lines, "_Critical_P by Permutation");
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0][1], "C2M5");
}

TEST(HetCommand, TTestFindsTheHeteroticQtl) {
    const std::string out = testutil::scratch_path("het_t.txt");
    const HetRun r = heterosis({"T", MAP, TXT, out});
    ASSERT_EQ(r.status, 0) << r.console;
    const auto lines = testutil::lines_of(testutil::read_file(out));
    // 1.30103 is -log10(0.05).
    EXPECT_GE(testutil::find_line(lines, "_Threshold 1.30103"), 0);
    for (const char* key : {"_Select_Markers", "_Select_Markers_FDR", "_Select_Marker_Pairs",
                            "_Select_Marker_Pairs_FDR", "_Select_Marker_3", "_Select_Marker_FDR_3"})
        EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(key)), 1) << key;
    for (const char* key : {"_Threshold 1.30103", "_Threshold_FDR "}) {
        const auto rows = block(lines, key);  // the first: the one-marker selection
        bool c2m5 = false;
        for (const auto& w : rows) c2m5 = c2m5 || (w[1] == "C2M5" && std::stod(w[2]) > 0);
        EXPECT_TRUE(c2m5) << key;
    }
    EXPECT_EQ(block(lines, "_Total_List_One_Marker").size(), 33u);
    EXPECT_EQ(block(lines, "_Total_List_Two_Markers").size(), 528u);
}

TEST(HetCommand, ReportsAreTheSameForEveryThreadCount) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"F", MAP, TXT, "", "30"}, std::vector<std::string>{"T", MAP, TXT, ""}}) {
        // Slot 3 is the report path in both argument lists; separate files keep the second run
        // from overwriting the first.
        std::vector<std::string> a1 = args, a3 = args;
        a1[3] = testutil::scratch_path("het_1thread.txt");
        a3[3] = testutil::scratch_path("het_3threads.txt");
        // The thread count goes through the environment because the child's OpenMP runtime reads
        // it at start-up; omp_set_num_threads here would not reach another process.
        ASSERT_EQ(heterosis(a1, "OMP_NUM_THREADS=1").status, 0);
        ASSERT_EQ(heterosis(a3, "OMP_NUM_THREADS=3").status, 0);
        EXPECT_EQ(testutil::read_file(a1[3]), testutil::read_file(a3[3])) << args[0];
    }
}

TEST(HetCommand, ArgumentsAndErrors) {
    const std::string out = testutil::scratch_path("het_err.txt");
    // Bad arguments: the usage text and status 1.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"F", MAP, TXT, out}, {"F", MAP, TXT, out, "-5"}, {"F", MAP, TXT, out, "1e3"},
          {"T", MAP, TXT}, {"T", MAP, TXT, out, "0"}, {"X", MAP, TXT, out}}) {
        const HetRun r = heterosis(args);
        EXPECT_EQ(r.status, 1) << ::testing::PrintToString(args);
        EXPECT_NE(r.console.find("Usage: "), std::string::npos);
    }
    // Errors: the message and status 255.
    const HetRun missing = heterosis({"T", MAP, "/no/such/data.txt", out});
    EXPECT_EQ(missing.status, 255);
    EXPECT_NE(missing.console.find("/no/such/data.txt"), std::string::npos) << missing.console;

    // A report that is an input is refused before anything is read or written.
    const std::string copy = testutil::scratch_file("het_copy.txt", testutil::read_file(TXT));
    const HetRun same = heterosis({"F", MAP, copy, copy, "0"});
    EXPECT_EQ(same.status, 1);
    EXPECT_NE(same.console.find("Error: The output file \"" + copy + "\" is the input file \"" + copy + "\"."),
              std::string::npos)
        << same.console;
    EXPECT_EQ(testutil::read_file(copy), testutil::read_file(TXT));

    // A backcross has no second-parent homozygotes: nothing to compare.
    const HetRun bc =
        heterosis({"F", testutil::data_path("engine/bc_qtl.map"), testutil::data_path("engine/bc_qtl.txt"), out, "0"});
    EXPECT_EQ(bc.status, 255);
    EXPECT_NE(bc.console.find("bc_qtl.txt\" has no second parent's homozygote (P2) genotype at any marker"),
              std::string::npos)
        << bc.console;

    // The directory is not created here, and both inputs are valid, which leaves the output path
    // as the only cause of failure.
    const std::string bad_dir = testutil::scratch_path("het_none") + "/r.txt";
    const HetRun unopenable = heterosis({"T", MAP, TXT, bad_dir});
    EXPECT_EQ(unopenable.status, 255);
    EXPECT_NE(unopenable.console.find("Can not open the file \"" + bad_dir + "\" for output!"), std::string::npos);
}

}  // namespace
