// The two heterosis reports against golden files (a population of two
// chromosomes of three markers and two traits), and the report's file rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "common/GlobVarb.h"
#include "heterosis/MkHetT_Test.h"
#include "heterosis/het_fixture.h"
#include "heterosis/het_probe.h"

namespace {

class HetReports : public testutil::DefaultSettings {};

hetfix::Population two_by_three() {
    hetfix::Population p;
    p.gaps = {{12.0, 8.0}, {15.0, 6.0}};
    p.geno = {"AAAAAA", "AAHHHH", "HHHAAB", "HHHBBB", "BBBHHA", "BBHAAA",
              "AAABBH", "HHBBBB", "HHHHHH", "BBBAAA", "AHHHBB", "HHHABB"};
    p.trait_names = {"yield", "height"};
    // height: 10 for either homozygote at C1M1 and 14 for the heterozygote,
    // without spread: no t value at C1M1 (not an infinite one). One height is missing.
    const std::vector<std::string> yield = {"5.1", "6.3", "7.9", "6.6", "5.0", "4.8",
                                            "5.7", "7.2", "8.1", "4.9", "6.0", "7.4"};
    const std::vector<std::string> height = {"10", "10", "14", "14", "10", "10", "10", "14", "14", "10", "10", "."};
    for (std::size_t i = 0; i < yield.size(); ++i) p.traits.push_back({yield[i], height[i]});
    return p;
}

void expect_golden(const std::string& text, const std::string& name) {
    const std::string path = testutil::data_path("heterosis/" + name);
    if (std::getenv("VARNEX_WRITE_GOLDEN")) testutil::write_file(path, text);
    EXPECT_EQ(text, testutil::read_file(path)) << name;
}

TEST_F(HetReports, TTestReportIsGolden) {
    auto popu = hetfix::load(two_by_three(), "rep_t");
    MkHetT_Test T(popu.get());
    T.Implement();
    expect_golden(T.ReportText(), "t_report.golden");
    const std::string out = testutil::scratch_path("t_report.txt");
    T.Output(out);
    EXPECT_EQ(testutil::read_file(out), T.ReportText());
    // A write that fails is reported, not taken for success.
    if (std::ifstream("/dev/full")) {
        EXPECT_NE(testutil::thrown_message([&] { T.Output("/dev/full"); }), "");
    }
}

TEST_F(HetReports, FTestReportIsGolden) {
    auto popu = hetfix::load(two_by_three(), "rep_f");
    FProbe F(popu.get());
    F.record = true;  // effects 100 + column: the report shows which column each cell reads
    F.Implement(0);
    expect_golden(F.ReportText(), "f_report.golden");
}

TEST_F(HetReports, ReportFileRules) {
    const std::string bad = testutil::scratch_path("no_such_dir") + "/report.txt";
    MkHetT_Test T;
    MkHetF_Test F;
    const std::string missing = bad.substr(0, bad.rfind('/') + 1);
    for (const std::string& message : {testutil::thrown_message([&] { T.Output(bad); }),
                                       testutil::thrown_message([&] { F.Output(bad); })})
        EXPECT_EQ(message, "Can not open the file \"" + bad + "\" for output! The folder \"" + missing +
                               "\" does not exist.\n");
    // Objects that never ran write an empty report.
    const std::string empty = testutil::scratch_file("empty_report.txt", "old text");
    T.Output(empty);
    EXPECT_EQ(testutil::read_file(empty), "");
    testutil::write_file(empty, "old text");
    F.Output(empty);
    EXPECT_EQ(testutil::read_file(empty), "");
}

}  // namespace
