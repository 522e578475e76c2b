// Every program within bounded resources: a thread count asked through the
// environment above what the runtime can start, and inputs that never end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace {

// OMP_NUM_THREADS far above the bound: the run is done with the bound and the
// report is the one of a single thread.
TEST(ProgramLimits, EnvironmentThreadCountIsBounded) {
    const std::vector<std::string> args = {"--map", testutil::data_path("report/bc_small.map"), "--txt",
                                           testutil::data_path("report/bc_small.txt"), "--only-1D", "1"};
    const std::string out = testutil::scratch_path("limits_many.pre"), one = testutil::scratch_path("limits_one.pre");
    std::vector<std::string> many_args = args, one_args = args;
    many_args.insert(many_args.end(), {"--out", out});
    one_args.insert(one_args.end(), {"--out", one, "--threads", "1"});
    const testutil::VarnexRun many = testutil::run_program("varnex", many_args, "OMP_NUM_THREADS=100000");
    ASSERT_EQ(many.status, 0) << many.console;
    EXPECT_NE(many.console.find("Warning: OMP_NUM_THREADS asks for 100000 threads; 1024 are used."), std::string::npos);
    ASSERT_EQ(testutil::run_program("varnex", one_args).status, 0);
    // All but the time the run took.
    const auto body = [](const std::string& path) {
        const std::string text = testutil::read_file(path);
        return text.substr(0, text.find("Time used:"));
    };
    EXPECT_EQ(body(out), body(one));
}

// An input that never ends is refused at its first line longer than the
// limit, while it is read (the memory limit would end a program that read it
// whole first).
TEST(ProgramLimits, EndlessInputsStopAtTheLineLimit) {
    const std::string txt = testutil::data_path("report/bc_small.txt");
    const std::string out = testutil::scratch_path("limits_out");
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string input, message;
    };
    const std::vector<Case> cases = {
        {"varnex", {"--map", "/dev/zero", "--txt", txt, "--out", out}, "", "map file \"/dev/zero\""},
        {"simu", {}, "/dev/zero\n0\n", "parameter setting file \"/dev/zero\""},
        {"strip_pre", {"/dev/zero"}, "", "report file \"/dev/zero\""},
        {"linkagemap", {"/dev/zero", out + ".map", out + ".txt"}, "", "data file \"/dev/zero\""},
        {"heterosis", {"T", testutil::data_path("report/bc_small.map"), "/dev/zero", out}, "",
         "data file \"/dev/zero\""},
    };
    // The sanitizers reserve more address space than any such bound.
#ifdef __SANITIZE_ADDRESS__
    const std::string bound;
#else
    const std::string bound = "ulimit -v 2000000;";
#endif
    for (const Case& c : cases) {
        const testutil::VarnexRun r = testutil::run_program(c.program, c.args, bound, c.input);
        EXPECT_EQ(r.status, 255) << c.program << ": " << r.console;
        EXPECT_NE(r.console.find("Line 1 of the " + c.message + " is longer than 1048576 characters!"),
                  std::string::npos)
            << c.program << ": " << r.console;
    }
}

}  // namespace
