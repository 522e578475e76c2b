// The mapping command never destroys a file: an output that is an input is
// refused, a failed write is reported, a failed run keeps the earlier report.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "test_util.h"

namespace fs = std::filesystem;
using testutil::read_file;
using testutil::run_varnex;
using testutil::VarnexRun;
using testutil::write_file;

namespace {

// Each test runs the mapping program through run_varnex on its own copies of one map and one data
// file, then compares exit status, console text and file contents. SetUp rebuilds the scratch
// folder before each test, so a test may alter the copies freely while MAP and TXT are only read.
// with_traits derives faulty data files from TXT for runs that must fail. The expected status
// differs by case: 1 when the output is an input, 255 for a failed write or a failed run.
const std::string MAP = testutil::data_path("engine/bc_qtl.map");
const std::string TXT = testutil::data_path("engine/bc_qtl.txt");

class OutputSafety : public ::testing::Test {
protected:
    // The folder must start empty: fs::copy_file without options throws when its target exists,
    // and FailedRunKeepsThePreviousReport counts the folder's entries.
    void SetUp() override {
        dir = testutil::scratch_path("outsafe");
        fs::remove_all(dir);
        fs::create_directory(dir);
        map = at("in.map");
        txt = at("in.txt");
        fs::copy_file(MAP, map);
        fs::copy_file(TXT, txt);
    }
    std::string at(const std::string& name) const { return dir + "/" + name; }
    std::string dir, map, txt;
};

TEST_F(OutputSafety, OutputThatIsAnInputIsRefusedAndTheInputKept) {
    fs::create_symlink(txt, at("link.pre"));
    // A hard link has no target path to resolve, so comparing names, even canonical ones, cannot
    // show that hard.pre is in.map; only the identity of the file can.
    fs::create_hard_link(map, at("hard.pre"));
    struct Case {
        std::string out, input;
    } cases[] = {
        {txt, txt},
        {map, map},
        {dir + "/./in.txt", txt},
        {at("link.pre"), txt},
        {at("hard.pre"), map},
    };
    const std::string map_text = read_file(map), txt_text = read_file(txt);
    for (const Case& c : cases) {
        VarnexRun r = run_varnex({"--map", map, "--txt", txt, "--out", c.out, "--only-1D", "1"});
        EXPECT_EQ(r.status, 1) << c.out;
        EXPECT_EQ(r.console, "Error: The output file \"" + c.out + "\" is the input file \"" + c.input + "\".\n");
        EXPECT_EQ(read_file(map), map_text);
        EXPECT_EQ(read_file(txt), txt_text);
    }
}

TEST_F(OutputSafety, FailedWriteEndsWith255) {
    // On Linux /dev/full opens normally and fails on writing with "no space left", so this reaches
    // the write error rather than the open error.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    VarnexRun r = run_varnex({"--map", map, "--txt", txt, "--out", "/dev/full", "--only-1D", "1"});
    EXPECT_EQ(r.status, 255);
    const std::string msg = "Can not write file \"/dev/full\"! No space left on device.\n";
    // Without this stop a shorter console would make the unsigned subtraction below wrap, and
    // substr would throw instead of reporting a failed check.
    ASSERT_GE(r.console.size(), msg.size());
    EXPECT_EQ(r.console.substr(r.console.size() - msg.size()), msg);
}

// The data file with its trait block rewritten: rows(line name, value) gives
// the new rows; header and env are the new trait header row and
// "_Environments" value, count the new "_Observations".
std::string with_traits(const std::string& header, const std::string& env, long count,
                        const std::function<std::string(const std::string&, const std::string&)>& rows) {
    std::string text = read_file(TXT);
    const std::size_t begin = text.find("*TraitBegin*");
    std::string block = "*TraitBegin*\n" + header + ";\n";
    for (const std::string& line : testutil::lines_of(text.substr(begin))) {
        const std::vector<std::string> w = testutil::words(line);
        // Trait rows are the two-word lines that start with 'L'. The last character of the value
        // is its closing semicolon, so "L7 12.5;" calls rows("L7", "12.5").
        if (w.size() == 2 && w[0][0] == 'L') block += rows(w[0], w[1].substr(0, w[1].size() - 1));
    }
    text = text.substr(0, begin) + block + "*TraitEnd*\n";
    // The lengths must match the searched texts: "_Environments" and the tab make 14 characters,
    // plus 2 for "no" gives 16; the next line has 14 + 3 = 17.
    text.replace(text.find("_Environments\tno"), 16, "_Environments\t" + env);
    text.replace(text.find("_Observations\t200"), 17, "_Observations\t" + std::to_string(count));
    return text;
}

TEST_F(OutputSafety, FailedRunKeepsThePreviousReport) {
    std::string rib1 = read_file(TXT);
    rib1.replace(rib1.find("BC1"), 3, "RIB1");
    const std::string empty_trait = with_traits("ind y", "no", 200, [](auto& l, auto&) { return l + " .;\n"; });
    // Each line becomes two rows, so 200 lines give the 400 observations declared. E1 keeps the
    // values and E2 gets only ".", which leaves E2 alone without a value.
    const std::string empty_env = with_traits("env ind y", "yes", 400, [](auto& l, auto& v) {
        return "E1 " + l + " " + v + ";\nE2 " + l + " .;\n";
    });
    struct Case {
        std::string data;  // empty: the plain data file
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {rib1, {}, "No interval mapping method is available for such data (population type 7, 2 founders, 1 environment)!"},
        {empty_trait, {}, "The trait \"y\" has no observation with a value in the data file \"@\"!"},
        {empty_env, {}, "The trait \"y\" has no observation with a value in environment \"E2\" in the data file \"@\"!"},
        {"", {"--scan-step", "1e-9"}, "Too many test points in a marker interval: the scan step is too small!"},
    };
    const std::string pre = at("run.pre");
    const std::string previous = "an earlier report\nof two lines\n";
    for (const Case& c : cases) {
        write_file(pre, previous);
        if (!c.data.empty()) write_file(txt, c.data);
        std::vector<std::string> args = {"--map", map, "--txt", txt, "--out", pre, "--only-1D", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        VarnexRun r = run_varnex(args);
        std::string message = c.message;
        // '@' marks where the path of the data file belongs, as that path is known only once the
        // test runs.
        if (message.find('@') != std::string::npos) message.replace(message.find('@'), 1, txt);
        EXPECT_EQ(r.status, 255) << message;
        EXPECT_EQ(r.console, message + "\n");
        EXPECT_EQ(read_file(pre), previous);
        // The three entries are in.map, in.txt and run.pre.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);  // no temporary left
        // Puts the plain data back, since the next case may have empty data and then uses in.txt
        // as it finds it.
        fs::copy_file(TXT, txt, fs::copy_options::overwrite_existing);
    }
}

}  // namespace
