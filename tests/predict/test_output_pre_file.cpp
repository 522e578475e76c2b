/*
 * Checks the tool that copies a report without its plotting blocks, from the inside outwards: the
 * naming of the copy, the filter on streams, the function working on files, and the command-line
 * program. The file tests take the output of the stream filter as their expected text, so they
 * depend on the filter tests for its correctness. Files are made in a separate directory for each
 * test, and the error tests also check that existing files survive a refused run.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/OutputPreFile.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

// Runs the filter on strings, so block rules can be tested without files.
std::string strip(const std::string& text) {
    std::istringstream in(text);
    std::ostringstream out;
    StripPlotBlocks(in, out);
    return out.str();
}

using testutil::read_file;
using testutil::write_file;

// A fresh directory per test, removed afterwards.
class StripFiles : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = testutil::scratch_path("strip_" + std::string(info->name()));
        // A run that was cut short never reached TearDown, so its remains are cleared before the
        // directory is made.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string at(const std::string& name) const { return (dir / name).string(); }
};

// A small report with one block of every kind between kept lines.
const char* const kReport =
    "// Result file of Varnex\n"
    "\n"
    "_trait 1 yield\n"
    "_plot_interval 1\n"
    "1 2 3\n"
    "\n"
    "  indented line, kept as it is\t\n"
    "_plot_interval_interaction\n"
    "a b\n"
    "\n"
    "_plot_QTL\n"
    "_critical_value 9.87\n"
    "1-1     m1-m2  0.0   1.5\n"
    "\n"
    "_plot_epistasis\n"
    "\n"
    "_plot_interval_triplet_interaction x\n"
    "\n"
    "_plot_triplet\n"
    "1 2\n"
    "\n"
    "3 4\n"
    "\n"
    "\n"
    "The keyword _plot_QTL inside a sentence is kept\n"
    "\r\n"
    "_1D_effect\n"
    "_F_plot_for_R\n"
    "9.9\t\n"
    "_residuals_in_computation\n"
    "\n"
    "_Configuration_setting_in_computation\n";

}  // namespace

// The extension starts at the last "." of the final path component, so "a.b.c" keeps "a.b". A name
// ending in ".pre" maps to itself, the case OutputPreFile has to refuse.
TEST(PreFileName, StemOfTheFileNameFollowedByPre) {
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"result.txt", "result.pre"},
        {"a.b.c", "a.b.pre"},
        {"report.", "report.pre"},
        {".", ".pre"},
        {"x.y", "x.pre"},
        // no stem: ".pre" is appended
        {"report", "report.pre"},
        {"a", "a.pre"},
        {".hidden", ".hidden.pre"},
        {"./report", "./report.pre"},
        // a "." in a directory name starts no extension
        {"../out/report", "../out/report.pre"},
        {"runs/v1.2/report.txt", "runs/v1.2/report.pre"},
        {"dir/.hidden", "dir/.hidden.pre"},
        {"report.pre", "report.pre"},
    };
    for (const Case& c : cases) EXPECT_EQ(PreFileName(c.in), c.out) << c.in;
    // Long names need no fixed buffer.
    const std::string long_stem(3000, 'n');
    EXPECT_EQ(PreFileName(long_stem + ".txt"), long_stem + ".pre");
}

// An ordinary block goes from its keyword line up to and including the next empty line, so
// neighbouring blocks leave no gaps. The keyword counts only as the first word of a line.
TEST(StripPlotBlocks, LeavesOutEveryPlotBlockAndCopiesTheRest) {
    const std::string expected =
        "// Result file of Varnex\n"
        "\n"
        "_trait 1 yield\n"
        "  indented line, kept as it is\t\n"
        "The keyword _plot_QTL inside a sentence is kept\n"
        "\n"                       // the line holding a carriage return only
        "_1D_effect\n"
        // the plotting data has no closing empty line: the residual heading
        // goes with it
        "_Configuration_setting_in_computation\n";
    EXPECT_EQ(strip(kReport), expected);
}

// A line with text starts the count of empty lines afresh. In the first case the empty line after
// 1 does not close the block, because 2 follows; the two after 2 do, and B is copied.
TEST(StripPlotBlocks, TripletBlockEndsAtTwoEmptyLinesInARow) {
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"A\n_plot_triplet\n1\n\n2\n\n\nB\n", "A\nB\n"},
        {"A\n_plot_triplet\n\n\n\nB\n", "A\n\nB\n"},       // the third empty line is copied
        {"A\n_plot_triplet\n1\n\n2\n\nB\n", "A\n"},         // never two in a row: runs to the end
        {"A\n_plot_QTL\n1\n", "A\n"},                        // an unclosed block swallows the rest
        {"A\n , _plot_QTL x\n1\n\nB\n", "A\nB\n"},           // first word after separators
        {"A\nB", "A\nB\n"},                                  // a last line without newline
    };
    for (const Case& c : cases) EXPECT_EQ(strip(c.in), c.out) << c.in;
}

TEST_F(StripFiles, WritesTheCopyNextToTheInput) {
    write_file(at("run.b.c"), kReport);
    OutputPreFile(at("run.b.c").c_str());
    EXPECT_EQ(read_file(at("run.b.pre")), strip(kReport));
    EXPECT_EQ(read_file(at("run.b.c")), kReport);
}

TEST_F(StripFiles, RefusesAnInputThatWouldBeItsOwnOutput) {
    // Opening the output would empty the input before it was read, so the refusal must come first;
    // the unchanged content shows that it does.
    write_file(at("run.pre"), kReport);
    EXPECT_THROW_MSG(OutputPreFile(at("run.pre").c_str()),
                     "Can not open file \"" + at("run.pre") + "\" for output: it is the input file!");
    EXPECT_EQ(read_file(at("run.pre")), kReport);

    // The same file under another name.
    fs::create_symlink(at("run.pre"), at("run.txt"));
    EXPECT_THROW_MSG(OutputPreFile(at("run.txt").c_str()),
                     "Can not open file \"" + at("run.pre") + "\" for output: it is the input file!");
    EXPECT_EQ(read_file(at("run.pre")), kReport);
}

TEST_F(StripFiles, MissingInputLeavesAnExistingCopyAlone) {
    // The older copy survives only if the input is opened before the output is created or emptied.
    write_file(at("run.pre"), "earlier copy\n");
    EXPECT_THROW_MSG(OutputPreFile(at("run.txt").c_str()), "Can not open file \"" + at("run.txt") + "\"!");
    EXPECT_EQ(read_file(at("run.pre")), "earlier copy\n");
    EXPECT_THROW_MSG(OutputPreFile(""), "Can not open file \"\"!");
}

TEST_F(StripFiles, OutputErrorsAreReported) {
    write_file(at("run.txt"), kReport);
    // This fails for every user, root included, which a test based on file permissions would not.
    fs::create_directory(at("run.pre"));  // a directory cannot be opened for writing
    EXPECT_THROW_MSG(OutputPreFile(at("run.txt").c_str()),
                     "Can not open file \"" + at("run.pre") + "\"! Is a directory.");
    if (fs::exists("/dev/full")) {
        // /dev/full can be opened, but writing to it fails for lack of space, so this reaches the
        // write error rather than the open error. The message names the link, not its target.
        write_file(at("big.txt"), std::string(1 << 20, 'x') + "\n");
        fs::create_symlink("/dev/full", at("big.pre"));
        EXPECT_THROW_MSG(OutputPreFile(at("big.txt").c_str()),
                         "Can not write file \"" + at("big.pre") + "\"! No space left on device.");
    }
}

TEST_F(StripFiles, CommandLineTool) {
    const std::string tool = std::string(VARNEX_BIN_DIR) + "/apps/strip_pre";
    write_file(at("run.txt"), kReport);
    const std::string log = at("log");
    auto run = [&](const std::string& args) {
        // The shell splits the unquoted command, so the paths must hold no blanks or special
        // characters. Only standard output goes to the log, which is overwritten by each run.
        const int rc = std::system((tool + " " + args + " > " + log).c_str());
        // A program ended by a signal has no exit code and gives -1, which no expected value
        // matches.
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    };
    EXPECT_EQ(run(at("run.txt")), 0);
    EXPECT_EQ(read_file(at("run.pre")), strip(kReport));
    // An exit status keeps only eight bits, so a program returning -1 is also seen as 255.
    EXPECT_EQ(run(at("none.txt")), 255);
    EXPECT_EQ(read_file(log), "Can not open file \"" + at("none.txt") + "\"!\n");
    // Without an argument the program prints its usage and ends with 1, distinct from the 255 of a
    // failed run.
    EXPECT_EQ(run(""), 1);
    EXPECT_EQ(read_file(log), "Usage: " + tool + " <report_file>\n");
}
