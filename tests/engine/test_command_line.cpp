// The mapping command's command-line grammar, read in process.
#include <gtest/gtest.h>

#include <initializer_list>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "engine/VarnexCMD.h"

namespace {

// Feeds argument lists to the command-line reader and checks the status, the printed text and the
// global settings left behind. read() resets those globals before it parses, so a test can look at
// them right after the call without meeting an earlier test's values. base() supplies the three
// required paths, to which a test adds the options it is about. The last test goes one level up,
// to main_entry, and hands it a run function that throws or returns. The usage text is compared
// whole, final newline included.
const char* const USAGE =
    "Usage: varnex --map <map_file> --txt <data_file> --out <output_file> [--threads <num_threads>] [--VNX]\n";

struct CmdResult {
    int status;
    std::string text;
};

// Takes the list by value because it adds the program name and lends out writable pointers into
// the strings.
CmdResult read(std::vector<std::string> args) {
    GlobVarb::reset_defaults();
    args.insert(args.begin(), "varnex");
    std::vector<char*> argv;
    // The pointers are taken only after the insert above, which may move the strings; args must
    // then stay unchanged until the call returns.
    for (auto& a : args) argv.push_back(a.data());
    std::ostringstream out;
    int status = VarnexCMD::read_command_line(static_cast<int>(argv.size()), argv.data(), out);
    return {status, out.str()};
}

std::vector<std::string> base(std::initializer_list<std::string> extra = {}) {
    std::vector<std::string> a = {"--map", "m.map", "--txt", "d.txt", "--out", "r.pre"};
    a.insert(a.end(), extra);
    return a;
}

TEST(CommandLine, RefusedLinesPrintTheirMessageAndExitOne) {
    std::string long_path(1023, 'p');
    // The program name counts as an argument: five strings make the "six arguments" row, and
    // base() with 13 extras makes 6 + 13 + 1 = 20. The "no --out" row has an accepted count of 7,
    // so it is the missing path that refuses it. 4294967297 is 2^32 + 1, which would pass as 1 if
    // it were cut to 32 bits. In the last row the bad window comes first on the line, yet the
    // threads message is expected.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string text;
    } cases[] = {
        {"six arguments", {"--map", "m", "--txt", "d", "--out"}, USAGE},
        {"twenty arguments", base({"--threads", "1", "--threads", "1", "--threads", "1", "--threads", "1",
                                   "--threads", "1", "--threads", "1", "--VNX"}),
         USAGE},
        {"option without value", base({"--threads"}), USAGE},
        {"no --out", {"--map", "m", "--txt", "d", "--map", "m"}, USAGE},
        {"empty --map", {"--map", "", "--txt", "d", "--out", "r"}, USAGE},
        {"path over the limit", {"--map", long_path, "--txt", "d", "--out", "r"}, USAGE},
        {"capital M", {"--Map", "m", "--txt", "d", "--out", "r"}, "Unknown option: --Map\n"},
        {"threads 0", base({"--threads", "0"}), "Error: Invalid number of threads.\n"},
        {"threads -3", base({"--threads", "-3"}), "Error: Invalid number of threads.\n"},
        {"threads abc", base({"--threads", "abc"}), "Error: Invalid number of threads.\n"},
        {"threads beyond 32 bits", base({"--threads", "4294967297"}), "Error: Invalid number of threads.\n"},
        {"window -1", base({"--test-window", "-1"}), "Error: Invalid test window.\n"},
        {"step 0", base({"--scan-step", "0"}), "Error: Invalid test window.\n"},
        // Not finite: the report would print "inf" as its test window.
        {"window inf", base({"--test-window", "inf"}), "Error: Invalid test window.\n"},
        {"window 1e999", base({"--test-window", "1e999"}), "Error: Invalid test window.\n"},
        {"step nan", base({"--scan-step", "nan"}), "Error: Invalid test window.\n"},
        {"threads checked before window", base({"--test-window", "0", "--threads", "0"}),
         "Error: Invalid number of threads.\n"},
    };
    for (const auto& c : cases) {
        CmdResult r = read(c.args);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.text, c.text) << c.what;
    }
}

// A repeated option takes its last value, so 4 replaces 2. " 4x" shows that a leading blank and
// trailing letters are tolerated in a thread count, while "abc" in the table above is refused.
TEST(CommandLine, ValuesReachTheSettings) {
    CmdResult r = read(base({"--threads", "2", "--threads", " 4x", "--test-window", "2.5e0", "--scan-step",
                             "0.5", "--output-1D", "0", "--only-1D", "no"}));
    ASSERT_EQ(r.status, VarnexCMD::CMD_OK);
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(g_Threads, 4);
    EXPECT_DOUBLE_EQ(g_test_wnd, 2.5);
    EXPECT_DOUBLE_EQ(g_wk_spd, 0.5);
    // The option was given with "0" and still switches the output on. Likewise "--only-1D no"
    // switches epistasis and the 2D scan off: these values do not negate the option.
    EXPECT_TRUE(g_ShowAll_1D);
    EXPECT_FALSE(g_MapEpi);
    EXPECT_FALSE(g_2D_scan);
    EXPECT_STREQ(mapPath, "m.map");
    EXPECT_STREQ(txtPath, "d.txt");
    EXPECT_STREQ(prePath, "r.pre");
    EXPECT_EQ(g_QTLMapping, 0);
    EXPECT_EQ(srcType, 0);
    EXPECT_STREQ(gnoPath, "");
}

TEST(CommandLine, DefaultsStayWithoutOptions) {
    CmdResult r = read(base());
    ASSERT_EQ(r.status, VarnexCMD::CMD_OK);
    // "--threads 0" is refused on the command line, so 0 here can only mean that no count was
    // given.
    EXPECT_EQ(g_Threads, 0);
    EXPECT_DOUBLE_EQ(g_test_wnd, 10.0);
    EXPECT_DOUBLE_EQ(g_wk_spd, 1.0);
    EXPECT_FALSE(g_ShowAll_1D);
    EXPECT_TRUE(g_MapEpi);
    EXPECT_TRUE(g_2D_scan);
}

// With --VNX 1 the same --map and --txt arguments land in gnoPath and pnoPath instead of mapPath
// and txtPath.
TEST(CommandLine, SnpAlgorithmTakesGenotypeAndPhenotypeFiles) {
    CmdResult r = read(base({"--VNX", "1"}));
    ASSERT_EQ(r.status, VarnexCMD::CMD_OK);
    EXPECT_EQ(g_QTLMapping, 1);
    EXPECT_EQ(srcType, 1);
    EXPECT_STREQ(gnoPath, "m.map");
    EXPECT_STREQ(pnoPath, "d.txt");

    // Any other value passes the command line; the run refuses it.
    r = read(base({"--VNX", "2"}));
    ASSERT_EQ(r.status, VarnexCMD::CMD_OK);
    EXPECT_EQ(g_QTLMapping, 2);
}

// Together with the refused path of 1023 characters above, this pins the limit: 1022 is the
// longest length accepted, and it must arrive uncut.
TEST(CommandLine, LongestPathFits) {
    std::string path(1022, 'p');
    CmdResult r = read({"--map", path, "--txt", "d", "--out", "r"});
    ASSERT_EQ(r.status, VarnexCMD::CMD_OK);
    EXPECT_EQ(std::string(mapPath), path);
}

// The entry point maps every kind of thrown error to exit status 255 (-1).
void throw_string() { throw std::string("from a string"); }
void throw_cstring() { throw "from a C string"; }
void throw_bad_alloc() { throw std::bad_alloc(); }
void run_nothing() {}

// The argument line is a valid one, so that the run function is reached and the result comes from
// what it throws.
TEST(CommandLine, EntryPointMapsThrownErrorsToMinusOne) {
    std::vector<std::string> args = {"varnex", "--map", "m", "--txt", "d", "--out", "r"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    int argc = static_cast<int>(argv.size());
    const struct {
        void (*run)();
        std::string printed;
    } cases[] = {{throw_string, "from a string\n"},
                 {throw_cstring, "from a C string\n"},
                 {throw_bad_alloc, "Out of memory!\n"}};
    for (const auto& c : cases) {
        GlobVarb::reset_defaults();
        // Each capture has to be ended by GetCapturedStdout before the next turn starts another,
        // as GoogleTest allows one stdout capture at a time.
        testing::internal::CaptureStdout();
        EXPECT_EQ(VarnexCMD::main_entry(argc, argv.data(), c.run), -1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    }
    GlobVarb::reset_defaults();
    EXPECT_EQ(VarnexCMD::main_entry(argc, argv.data(), run_nothing), 0);
    // Leaves the defaults behind for whatever test runs next in this process.
    GlobVarb::reset_defaults();
}

}  // namespace
