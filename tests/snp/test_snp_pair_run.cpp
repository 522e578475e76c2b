// The default SNP mapping command end to end on simulated doubled-haploid
// lines (tests/data/snp/dh_pair: QTL at 1-13, A = 1.0; AA pair 1-6 x 2-11,
// AA = 1.0; dh_no_pair: the same lines with the QTL alone).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "snp_util.h"
#include "test_util.h"

namespace {

using snptest::timeless;

// Splits a "chromosome-SNP" label at its first dash: "2-11" sets chr to 2 and returns 11.
long snp_of(const std::string& label, long& chr) {
    const std::size_t dash = label.find('-');
    chr = std::stol(label.substr(0, dash));
    return std::stol(label.substr(dash + 1));
}

TEST(SnpPairRun, FindsThePlantedPairOnAnyThreads) {
    const std::string stem = testutil::data_path("snp/dh_pair");
    // The single-thread run is the reference: its report is parsed in detail here, then compared
    // whole with the one from eight threads.
    const testutil::VarnexRun r1 = testutil::run_varnex(
        {"--VNX", "1", "--map", stem + ".geno", "--txt", stem + ".pheno", "--threads", "1"}, "snp_pair1.pre");
    ASSERT_EQ(r1.status, 0) << r1.console;
    for (const char* line : {"2D genome scan for epistasis ......", "Model Selection Begin in Mapping Epistasis!",
                             "Model Selection Complete in Mapping Epistasis!", "2D genome scan complete!"})
        EXPECT_NE(r1.console.find(line), std::string::npos) << line;

    const std::vector<std::string> lines = testutil::lines_of(r1.report);
    const long head = testutil::find_line(lines, "_2D_effect");
    ASSERT_GT(head, 0) << r1.report;
    long found = 0;
    // Rows start two lines below the title, past the column heading, and a blank line ends the
    // table.
    for (long i = head + 2; i < static_cast<long>(lines.size()) && !lines[i].empty(); ++i) {
        const std::vector<std::string> w = testutil::words(lines[i]);
        // Fatal, because the words up to w[5] are indexed below.
        ASSERT_EQ(w.size(), 7u) << lines[i];
        long ci = 0, cj = 0;
        const long si = snp_of(w[0], ci), sj = snp_of(w[2], cj);
        // A peak may sit up to two SNPs off at either locus, so 1-4 to 1-8 with 2-9 to 2-13 counts
        // as the planted pair. Other rows are ignored.
        if (ci == 1 && cj == 2 && std::labs(si - 6) <= 2 && std::labs(sj - 11) <= 2) {
            ++found;
            // The estimate in w[4] must lie within three times w[5] of the simulated 1.0: with
            // w[5] at 0.1, between 0.7 and 1.3.
            EXPECT_LT(std::fabs(std::stod(w[4]) - 1.0), 3 * std::stod(w[5])) << lines[i];
        }
    }
    // Fails on a missed pair and equally on one reported twice through neighbouring SNPs.
    EXPECT_EQ(found, 1) << r1.report;
    EXPECT_GT(testutil::find_line(lines, "_2D_heritability"), head);
    const long vc = testutil::find_line(lines, "_variance_components");
    ASSERT_GE(vc, 0);
    EXPECT_EQ(testutil::words(lines[vc + 3]), (std::vector<std::string>{"h^2(A)", "h^2(I)", "h^2(A+AA)"}));

    const testutil::VarnexRun r8 = testutil::run_varnex(
        {"--VNX", "1", "--map", stem + ".geno", "--txt", stem + ".pheno", "--threads", "8"}, "snp_pair8.pre");
    ASSERT_EQ(r8.status, 0) << r8.console;
    // Compared as text, so a single differing printed digit between thread counts fails.
    EXPECT_EQ(timeless(r8.report), timeless(r1.report));

    const std::string none = testutil::data_path("snp/dh_no_pair");
    const testutil::VarnexRun r0 = testutil::run_varnex(
        {"--VNX", "1", "--map", none + ".geno", "--txt", none + ".pheno"}, "snp_no_pair.pre");
    ASSERT_EQ(r0.status, 0) << r0.console;
    EXPECT_EQ(r0.report.find("_2D_effect"), std::string::npos);
    // The QTL table must still appear, which shows that the missing pair table does not come from
    // an empty report.
    EXPECT_NE(r0.report.find("_1D_effect"), std::string::npos);
}

}  // namespace
