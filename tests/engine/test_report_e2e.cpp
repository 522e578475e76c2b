// The mapping command end to end on a simulated backcross with one known QTL
// (chromosome 2 at 27.5 cM between C2M4 and C2M5, additive effect +1.2,
// residual standard deviation 1; tests/data/report/bc_small.qtl).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/report_expect.h"
#include "test_util.h"

using testutil::find_line;
using testutil::lines_of;
using testutil::words;

// Runs the program on backcross data and checks the report it writes, first against the simulated
// effect and then against a second run. The first test walks down one report, looking for each
// table from the place where the previous one was found, so the order of the blocks is checked
// along with their content. Estimates are held to ranges around the true values, headings and
// settings to exact text. The second test demands that the scan profile be the only thing that an
// extra option adds.
TEST(MappingCommand, BackcrossWithOneKnownQTL) {
    const testutil::VarnexRun run =
        testutil::run_varnex({"--map", testutil::data_path("report/bc_small.map"), "--txt",
                              testutil::data_path("report/bc_small.txt"), "--only-1D", "1", "--threads", "2"},
                             "e2e_bc_small.pre");
    ASSERT_TRUE(run.exited);
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_NE(run.console.find("\nTime used: "), std::string::npos);

    const std::string& text = run.report;
    const std::vector<std::string> lines = lines_of(text);
    ASSERT_GE(lines.size(), 4u) << text;
    EXPECT_EQ(lines[0], "// Result file of Varnex");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "_trait 1 Trait1");

    const long vc = find_line(lines, "_variance_components ( population mean: ", 4);
    ASSERT_GT(vc, 3) << text;
    const long effect = find_line(lines, "_1D_effect", vc);
    ASSERT_GT(effect, vc) << text;
    // Marker names are 4 characters long: the name column is 13 wide.
    using report_expect::L;
    EXPECT_EQ(lines[effect + 1], L("QTL", 10) + L("interval", 13) + L("position", 12) + L("range", 15) +
                                     L("A", 12) + L("SE", 12) + L("P-Value", 12));
    // Stays -1 if the table has no chromosome 2 row. The loop leaves row on the empty line that
    // ends the table, where the search for the heritability table starts.
    long qtl_row = -1;
    long row = effect + 2;
    for (; row < static_cast<long>(lines.size()) && !lines[row].empty(); ++row)
        if (lines[row].compare(0, 2, "2-") == 0) qtl_row = row;
    ASSERT_GT(qtl_row, 0) << text;
    const std::vector<std::string> w = words(lines[qtl_row]);
    ASSERT_EQ(w.size(), 7u) << lines[qtl_row];
    int k = 0, left = 0, right = 0, used = 0;
    // %n stores the characters consumed and is not counted in the result, hence 1. For "2-4" k is
    // 4 and used is 3, the full length, so trailing characters would be noticed.
    ASSERT_EQ(std::sscanf(w[0].c_str(), "2-%d%n", &k, &used), 1) << w[0];
    EXPECT_EQ(used, static_cast<int>(w[0].size())) << w[0];
    ASSERT_EQ(std::sscanf(w[1].c_str(), "C2M%d-C2M%d%n", &left, &right, &used), 2) << w[1];
    EXPECT_EQ(used, static_cast<int>(w[1].size())) << w[1];
    // Interval k lies between markers k and k + 1: the true place gives 2-4 and C2M4-C2M5. A
    // neighbouring interval is accepted too, as long as name and markers agree and the position is
    // within 5 cM.
    EXPECT_EQ(left, k);
    EXPECT_EQ(right, k + 1);
    const double position = std::stod(w[2]);
    EXPECT_NEAR(position, 27.5, 5.0);
    double lo = 0, hi = 0;
    ASSERT_EQ(std::sscanf(w[3].c_str(), "%lf-%lf%n", &lo, &hi, &used), 2) << w[3];
    EXPECT_EQ(used, static_cast<int>(w[3].size())) << w[3];
    EXPECT_LE(lo, 27.5);
    EXPECT_GE(hi, 27.5);
    EXPECT_LE(lo, position);
    EXPECT_GE(hi, position);
    const double a = std::stod(w[4]);
    EXPECT_GT(a, 0.7);
    EXPECT_LT(a, 1.7);
    EXPECT_GT(std::stod(w[5]), 0.0);
    EXPECT_LT(std::stod(w[6]), 0.05);

    const long h2 = find_line(lines, "_1D_heritability", row);
    ASSERT_GT(h2, row) << text;
    EXPECT_EQ(lines[h2 + 1], L("QTL", 10) + L("h^2(a)", 15));
    // The space after the name keeps 2-1 from matching a row named 2-10.
    const long h2_row = find_line(lines, w[0] + " ", h2 + 2);
    ASSERT_GT(h2_row, h2) << text;
    // a^2 / 4 over V(P), about 0.36 / 1.36 for the true values.
    const double herit = std::stod(words(lines[h2_row])[1]);
    EXPECT_GT(herit, 0.1);
    EXPECT_LT(herit, 0.5);

    // The settings block byte for byte, then an empty line and the time.
    const std::size_t cfg = text.find("_Configuration_setting_in_computation\n");
    ASSERT_NE(cfg, std::string::npos);
    const std::string expected = report_expect::config(report_expect::kOnly1D, true, true);
    EXPECT_EQ(text.substr(cfg, expected.size()), expected);
    const std::string tail = text.substr(cfg + expected.size());
    int hours = -1, minutes = -1, seconds = -1;
    // An early mismatch leaves %n unwritten; without the reset the length of the range cell parsed
    // above would still be in used.
    used = 0;
    EXPECT_EQ(std::sscanf(tail.c_str(), "\nTime used: %d:%d:%d\n%n", &hours, &minutes, &seconds, &used), 3) << tail;
    EXPECT_EQ(used, static_cast<int>(tail.size())) << tail;
    // Needed besides the scan, because a newline in a sscanf format matches any run of white
    // space, even none.
    EXPECT_EQ(tail.compare(0, 12, "\nTime used: "), 0) << tail;
    EXPECT_GT(find_line(lines, "_Configuration_setting_in_computation", h2), h2);
}

TEST(MappingCommand, ScanProfileIsInsertedAfterTheTraitLine) {
    const std::vector<std::string> base = {"--map", testutil::data_path("report/bc_small.map"), "--txt",
                                           testutil::data_path("report/bc_small.txt"), "--only-1D", "1"};
    auto with = [&base](std::vector<std::string> extra) {
        extra.insert(extra.begin(), base.begin(), base.end());
        return extra;
    };
    // The runs also differ in thread count, so the comparison below requires the same numbers from
    // one thread as from two.
    const testutil::VarnexRun run1 = testutil::run_varnex(with({"--threads", "2"}), "e2e_plain.pre");
    ASSERT_EQ(run1.status, 0) << run1.console;
    const testutil::VarnexRun run2 =
        testutil::run_varnex(with({"--threads", "1", "--output-1D", "0"}), "e2e_profile.pre");
    ASSERT_EQ(run2.status, 0) << run2.console;
    // Without the time line the two reports differ only by the profile block.
    auto untimed = [](const std::string& text) { return text.substr(0, text.rfind("\nTime used: ")); };
    const std::string plain = untimed(run1.report);
    const std::string profile = untimed(run2.report);
    const std::string head = "// Result file of Varnex\n\n\n_trait 1 Trait1\n\n";
    ASSERT_EQ(plain.compare(0, head.size(), head), 0);
    ASSERT_EQ(profile.compare(0, head.size(), head), 0);
    // The profile has no empty line inside, so the first one after the head ends it. Adding 2
    // keeps both newlines in the block, which can then be spliced into the plain report unchanged.
    const std::size_t block_end = profile.find("\n\n", head.size());
    ASSERT_NE(block_end, std::string::npos);
    const std::string block = profile.substr(head.size(), block_end + 2 - head.size());
    EXPECT_EQ(head + block + plain.substr(head.size()), profile);

    // Test points of 1 cM over the intervals 8.6, 7.2, 11.2, 6.6, 10.3 and
    // 8.9, 6.5, 10.1, 6.3, 9.5 cM long: 47 + 44 rows.
    const std::vector<std::string> lines = lines_of(block);
    // An interval gives one row per whole cM from its left marker, starting at 0: 8.6 cM gives 9
    // rows (0 to 8) and 7.2 gives 8. The other lines are the title, the critical value and the
    // closing empty line.
    ASSERT_EQ(lines.size(), 2u + 91u + 1u) << block;
    EXPECT_EQ(lines[0], "_plot_QTL");
    EXPECT_EQ(lines[1].compare(0, 16, "_critical_value "), 0);
    using report_expect::R;
    // 35 is 10 + 13 + 12, the three location columns; the F value after them is left out.
    EXPECT_EQ(lines[2].substr(0, 35), R("1-1", 10) + R("C1M1-C1M2", 13) + R("0.00", 12));
    // The first four intervals of chromosome 2 add up to 31.8 cM, and the last whole step within
    // 9.5 cM is 9, hence 40.80.
    EXPECT_EQ(lines[92].substr(0, 35), R("2-5", 10) + R("C2M5-C2M6", 13) + R("40.80", 12));
    EXPECT_EQ(lines[93], "");
    // The critical F and every F value in fixed notation with the 6 decimals
    // of the report stream (no plot block before the profile).
    auto six_decimals = [](const std::string& v) {
        const std::size_t dot = v.find('.');
        // The point and six digits make 7 characters.
        return dot != std::string::npos && v.size() - dot == 7 && v.find_first_of("eE") == std::string::npos;
    };
    EXPECT_TRUE(six_decimals(lines[1].substr(16))) << lines[1];
    for (std::size_t i = 2; i < 93; ++i) {
        const std::string F = lines[i].substr(lines[i].find_last_of(' ') + 1);
        EXPECT_TRUE(six_decimals(F)) << lines[i];
    }
}
