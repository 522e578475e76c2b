// The mapping command never destroys a file: an output that is an input is
// refused, a failed write is reported, a failed run keeps the earlier report.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_util.h"

namespace fs = std::filesystem;
using testutil::read_file;
using testutil::run_varnex;
using testutil::VarnexRun;
using testutil::write_file;

namespace {

const std::string MAP = testutil::data_path("engine/bc_qtl.map");
const std::string TXT = testutil::data_path("engine/bc_qtl.txt");

class OutputSafety : public ::testing::Test {
protected:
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
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    VarnexRun r = run_varnex({"--map", map, "--txt", txt, "--out", "/dev/full", "--only-1D", "1"});
    EXPECT_EQ(r.status, 255);
    const std::string msg = "Can not write file \"/dev/full\"!\n";
    ASSERT_GE(r.console.size(), msg.size());
    EXPECT_EQ(r.console.substr(r.console.size() - msg.size()), msg);
}

}  // namespace
