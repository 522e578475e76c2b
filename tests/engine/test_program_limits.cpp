// Every program within bounded resources: a thread count asked through the
// environment above what the runtime can start, and inputs that never end.
#include <gtest/gtest.h>

#include <filesystem>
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
        {"simu_multicross", {}, "/dev/zero\n", "parameter setting file \"/dev/zero\""},
        {"simutest_mt", {"/dev/zero", out + ".res", "1"}, "", "parameter setting file \"/dev/zero\""},
        {"strip_pre", {"/dev/zero"}, "", "report file \"/dev/zero\""},
        {"linkagemap", {"/dev/zero", out + ".map", out + ".txt"}, "", "data file \"/dev/zero\""},
        {"heterosis", {"T", testutil::data_path("report/bc_small.map"), "/dev/zero", out}, "",
         "data file \"/dev/zero\""},
    };
    // The sanitizers reserve more address space than any such bound.
#if defined(__SANITIZE_ADDRESS__) || defined(VARNEX_SANITIZED)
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

// A marker-row export of four strains and its trait file, for the converter.
const char* const GNK =
    "@mat:B\n@pat:D\n@het:H\n@unk:U\nChr\tLocus\tcM\tMb\tS1\tS2\tS3\tS4\n1\tA\t1.5\t0\tB\tD\tB\tU\n"
    "1\tE\t11\t0\tD\tD\tH\tU\n2\tF\t0\t0\tB\tB\tB\tB\n2\tG\t30.25\t0\tD\tB\tB\tB\n";

// The converter, the simulator and the linkage-map builder write their files
// as one set: an output that names an input (however spelled) or another
// output is refused before anything is written, and a set whose last file
// fails leaves every earlier file as it was.
TEST(ProgramLimits, OutputSetsAreCheckedAndWrittenWhole) {
    namespace fs = std::filesystem;
    const std::string dir = testutil::scratch_path("limits_sets");
    fs::create_directories(dir + "/sub");
    const std::string gnk = testutil::scratch_file("limits_sets/g.gnk", GNK);
    const std::string cross = testutil::scratch_file("limits_sets/c.txt", "1x2\n2x3\n");
    const std::string trait = testutil::scratch_file("limits_sets/t.txt", "Strain S1 S2 S3 S4\ny 1 2 . 4.5\n");
    const std::string old_map = testutil::scratch_file("limits_sets/old.map", "old map\n");
    const auto convert = [&](const std::string& kind, const std::string& map, const std::string& txt) {
        return testutil::run_program("datatransform", {}, "",
                                     "0\n" + kind + "\n" + gnk + (kind == "0" ? "\n" + cross : "") + "\n" + trait +
                                         "\n" + map + "\n" + txt + "\n");
    };
    // Crosses read no trait file, but one named is still an input.
    const testutil::VarnexRun rix = convert("0", old_map, trait);
    EXPECT_EQ(rix.status, 255);
    EXPECT_NE(rix.console.find("The output file \"" + trait + "\" is the input file \"" + trait + "\"!"),
              std::string::npos)
        << rix.console;
    EXPECT_EQ(testutil::read_file(trait), "Strain S1 S2 S3 S4\ny 1 2 . 4.5\n");
    // One new file spelled two ways.
    const testutil::VarnexRun twice = convert("1", dir + "/q.out", dir + "/sub/../q.out");
    EXPECT_EQ(twice.status, 255);
    EXPECT_NE(twice.console.find("The map file and the data file must be different files"), std::string::npos);
    const testutil::VarnexRun lk =
        testutil::run_program("linkagemap", {testutil::data_path("linkage/f2_rt.lk"), dir + "/z", dir + "/./z"});
    EXPECT_EQ(lk.status, 255);
    EXPECT_NE(lk.console.find("The map file and the data file must be different files"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir + "/z"));
    if (fs::exists("/dev/full")) {
        // The data file cannot be written: the map stays the old one.
        const testutil::VarnexRun full = convert("1", old_map, "/dev/full");
        EXPECT_EQ(full.status, 255);
        EXPECT_NE(full.console.find("Can not write file \"/dev/full\"!"), std::string::npos) << full.console;
        EXPECT_EQ(testutil::read_file(old_map), "old map\n");
        const std::string par = testutil::scratch_file(
            "limits_sets/s.par", testutil::read_file(std::string(VARNEX_SOURCE_DIR) + "/examples/f2_sim.par"));
        std::string text = testutil::read_file(par);
        text.replace(text.find("\"f2_sim.map\""), 12, "\"" + old_map + "\"");
        text.replace(text.find("\"f2_sim.txt\""), 12, "\"" + dir + "/s.txt\"");
        text.replace(text.find("\"f2_sim.qtl\""), 12, "\"/dev/full\"");
        testutil::write_file(par, text);
        const testutil::VarnexRun simu = testutil::run_program("simu", {}, "", par + "\n0\n");
        EXPECT_EQ(simu.status, 255) << simu.console;
        EXPECT_EQ(testutil::read_file(old_map), "old map\n");
        EXPECT_FALSE(fs::exists(dir + "/s.txt"));
    }
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().rfind(".varnex_tmp_", 0), std::string::npos) << entry.path();
}

// Counts declared far above what a file holds allocate nothing: the reader
// fails on the file, quickly and within a small memory bound.
TEST(ProgramLimits, DeclaredCountsAllocateNothingBeforeTheFileShowsThem) {
    std::string pheno = testutil::read_file(testutil::data_path("snp/dh_pair.pheno"));
    const std::size_t at = pheno.find("_Genotypes");
    pheno.replace(at, pheno.find('\n', at) - at, "_Genotypes\t2147483647");
    const std::string path = testutil::scratch_file("limits_count.pheno", pheno);
#if defined(__SANITIZE_ADDRESS__) || defined(VARNEX_SANITIZED)
    const std::string bound;
#else
    const std::string bound = "ulimit -v 2000000;";
#endif
    const testutil::VarnexRun r = testutil::run_program(
        "varnex", {"--VNX", "1", "--only-1D", "1", "--map", testutil::data_path("snp/dh_pair.geno"), "--txt", path,
                   "--out", testutil::scratch_path("limits_count.pre")},
        bound);
    EXPECT_EQ(r.status, 255) << r.console;
    EXPECT_NE(r.console.find("2147483447 line(s) of marker data absent in data file!"), std::string::npos)
        << r.console;
}

}  // namespace
