// The mapping command run as a process: messages, exit statuses, the report
// file and the elapsed-time line.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/Varnex.h"
#include "test_util.h"

namespace {

// The usage text expected below begins with this path, so the command has to be started under the
// same name.
const std::string& EXE = testutil::varnex_exe();

using testutil::read_file;
using testutil::run_varnex;
using testutil::VarnexRun;

// The prefix sets the scratch files of these tests apart from those of other tests.
std::string scratch(const std::string& name) { return testutil::scratch_path("cmd_" + name); }

// True when text ends with lead + "Time used: " + h:m:s + "\n", each a
// plain integer.
bool ends_with_time_used(const std::string& text, const std::string& lead) {
    const std::string key = lead + "Time used: ";
    // Searches from the end, so an earlier match does not matter; anything printed after the time
    // would land in hms and be rejected.
    const std::size_t at = text.rfind(key);
    if (at == std::string::npos || text.empty() || text.back() != '\n') return false;
    // Drops the final newline. For "\nTime used: 0:0:2\n" with lead "\n", at is 0, the key has 12
    // characters and the text 18, which leaves 5: "0:0:2". The length cannot underflow, because
    // the key ends in a space and the text in a newline that follows it.
    const std::string hms = text.substr(at + key.size(), text.size() - 1 - at - key.size());
    int colons = 0;
    bool digit_before = false;
    for (char c : hms) {
        if (c == ':') {
            // Refuses an empty field, as in "1::5" or ":2:5".
            if (!digit_before) return false;
            ++colons;
            digit_before = false;
        } else if (c >= '0' && c <= '9') {
            digit_before = true;
        } else {
            return false;
        }
    }
    // digit_before is false after a trailing colon, so "1:2:" fails although it has two colons.
    return colons == 2 && digit_before;
}

const std::string MAP = testutil::data_path("engine/bc_qtl.map");
const std::string TXT = testutil::data_path("engine/bc_qtl.txt");

// Status 1 is kept for errors found while reading the command line; the failures in the tests
// after this one end with 255. The whole console text is compared, so nothing else may be printed.
TEST(VarnexCommand, CommandLineErrorsExitOne) {
    const std::string usage =
        "Usage: " + EXE + " --map <map_file> --txt <data_file> --out <output_file> [--threads <num_threads>] [--VNX]\n";
    // 6 + 12 + 1 = 19 arguments, or twenty with the program name. The options are known ones, so
    // the usage message comes from their number.
    std::vector<std::string> twenty = {"--map", "m", "--txt", "d", "--out", "r"};
    for (int i = 0; i < 6; ++i) twenty.insert(twenty.end(), {"--threads", "1"});
    twenty.push_back("--VNX");
    // The thread counts probe the borders: 1025 is the first above the limit, and 2147483647 still
    // fits a 32-bit int and gets the limit message. 4294967297 is 2^32 + 1 and would turn into a
    // valid 1 if cut to 32 bits, so it must be refused as invalid.
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--map", "m", "--txt", "d", "--out"}, usage},
        {twenty, usage},
        {{"--Map", "m", "--txt", "d", "--out", "r"}, "Unknown option: --Map\n"},
        {{"--map", "m", "--txt", "d", "--out", "r", "--threads", "0"}, "Error: Invalid number of threads.\n"},
        {{"--map", "m", "--txt", "d", "--out", "r", "--threads", "-3"}, "Error: Invalid number of threads.\n"},
        {{"--map", "m", "--txt", "d", "--out", "r", "--threads", "-1"}, "Error: Invalid number of threads.\n"},
        {{"--map", "m", "--txt", "d", "--out", "r", "--threads", "1025"},
         "Error: Invalid number of threads: at most 1024 can be used.\n" + usage},
        {{"--map", "m", "--txt", "d", "--out", "r", "--threads", "2147483647"},
         "Error: Invalid number of threads: at most 1024 can be used.\n" + usage},
        {{"--map", "m", "--txt", "d", "--out", "r", "--threads", "4294967297"}, "Error: Invalid number of threads.\n"},
        {{"--map", "m", "--txt", "d", "--out", "r", "--threads", "abc"}, "Error: Invalid number of threads.\n"},
        {{"--map", "m", "--txt", "d", "--out", "r", "--scan-step", "0"}, "Error: Invalid test window.\n"},
    };
    for (const auto& c : cases) {
        VarnexRun r = run_varnex(c.args);
        EXPECT_EQ(r.status, 1) << c.out;
        EXPECT_EQ(r.console, c.out);
    }
}

TEST(VarnexCommand, AlgorithmRefusedBeforeAnyFileIsRead) {
    const std::string pre = scratch("vnx2.pre");
    // Removes a leftover report, so that the last check shows that this run created none.
    std::remove(pre.c_str());
    // Neither input file exists, so a message about the algorithm instead of a file proves the
    // order of the checks.
    VarnexRun r =
        run_varnex({"--map", "/nonexistent/m.map", "--txt", "/nonexistent/d.txt", "--out", pre, "--VNX", "2"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.console, "Invalid algorithm type! You must choose between 0(VNM) or 1(VNS).\n");
    EXPECT_FALSE(std::ifstream(pre).good());
}

TEST(VarnexCommand, UnreadableDataFileEndsWith255) {
    const std::string pre = scratch("nodata.pre");
    // The map is a real one, which leaves the data file as the only cause of failure.
    VarnexRun r = run_varnex({"--map", MAP, "--txt", "/nonexistent/d.txt", "--out", pre});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.console, "Can not open the data file \"/nonexistent/d.txt\" !\n");
}

TEST(VarnexCommand, ReportInMissingDirectoryFailsAfterTheData) {
    const std::string pre = "/nonexistent_dir_of_varnex/r.pre";
    const std::string msg = "Can not open report(*.pre) file \"" + pre +
                            "\". The folder \"/nonexistent_dir_of_varnex/\" does not exist.\n";
    VarnexRun r = run_varnex({"--map", MAP, "--txt", TXT, "--out", pre});
    EXPECT_EQ(r.status, 255);
    // Guards the subtraction below, which would wrap around if the console text were shorter than
    // the message. Only the end is compared, as other output may come before it.
    ASSERT_GE(r.console.size(), msg.size());
    EXPECT_EQ(r.console.substr(r.console.size() - msg.size()), msg);
    // The data come first: a bad data file is named instead.
    r = run_varnex({"--map", MAP, "--txt", "/nonexistent/d.txt", "--out", pre});
    EXPECT_EQ(r.console, "Can not open the data file \"/nonexistent/d.txt\" !\n");
}

TEST(VarnexCommand, DefaultRunMapsEpistasisAndReplacesTheReport) {
    const std::string pre = scratch("epi.pre");
    testutil::write_file(pre, "old report\n");
    // Leaves out --only-1D, which the two tests below pass; the phrase searched for in the report
    // shows that epistasis was included.
    VarnexRun r = run_varnex({"--map", MAP, "--txt", TXT, "--out", pre});  // epistasis on by default
    EXPECT_EQ(r.status, 0) << r.console;
    const std::string report = read_file(pre);
    EXPECT_NE(report.find("as well as epistatic QTLs detection"), std::string::npos) << report;
    std::remove(pre.c_str());
}

TEST(VarnexCommand, DesignWithoutEngineIsRefused) {
    // The backcross relabelled as an RI backcross, for which no interval engine exists.
    const std::string txt = scratch("rib1.txt");
    {
        std::string text = read_file(TXT);
        // Replaces only the first BC1, the population type. If the fixture lost that label, find
        // would return npos and replace would throw, ending the test instead of running on
        // unchanged data.
        text.replace(text.find("BC1"), 3, "RIB1");
        testutil::write_file(txt, text);
    }
    const std::string pre = scratch("rib1.pre");
    VarnexRun r = run_varnex({"--map", MAP, "--txt", txt, "--out", pre, "--only-1D", "1"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.console, "No interval mapping method is available for such data (population type 7, 2 founders, 1 environment)!\n");
    // The refusal must come before the report is created, or the file must be removed again.
    EXPECT_FALSE(std::ifstream(pre).good());  // no report is left behind
    std::remove(txt.c_str());
    std::remove(pre.c_str());
}

TEST(VarnexCommand, CompleteRunEndsWithTheTimeUsed) {
    const std::string pre = scratch("run.pre");
    testutil::write_file(pre, "old report\n");
    // "4x" counts as 4 because the leading digits are used, whereas "abc" above has none and is
    // refused.
    VarnexRun r = run_varnex({"--map", MAP, "--txt", TXT, "--out", pre, "--only-1D", "no", "--threads", "4x"});
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_NE(r.console.find("Using 4 threads ......\n\n"), std::string::npos) << r.console;
    EXPECT_NE(r.console.find("Computation complete, have fun!\n"), std::string::npos);
    // The console has an empty line before the time, the report only a line break, hence the
    // different leads.
    EXPECT_TRUE(ends_with_time_used(r.console, "\n\n")) << r.console;
    const std::string report = read_file(pre);
    // The old text must be gone: the report is overwritten, not appended to.
    EXPECT_EQ(report.find("old report"), std::string::npos);
    EXPECT_TRUE(ends_with_time_used(report, "\n")) << report;
    std::remove(pre.c_str());
}

TEST(VarnexCommand, TimeUsedFormat) {
    // 3725 = 1 * 3600 + 2 * 60 + 5. Fields are not padded with zeros, and hours do not roll over
    // into days: 90061 = 25 * 3600 + 60 + 1 gives 25:1:1.
    EXPECT_EQ(Varnex::time_used(3725), "1:2:5");
    EXPECT_EQ(Varnex::time_used(0), "0:0:0");
    EXPECT_EQ(Varnex::time_used(3600), "1:0:0");
    EXPECT_EQ(Varnex::time_used(90061), "25:1:1");
}

}  // namespace
