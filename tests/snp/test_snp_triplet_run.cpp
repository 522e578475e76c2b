// The SNP triplet road end to end on simulated doubled-haploid lines
// (tests/data/snp/dh_triplet: 2 x 15 SNPs, QTL 1-13, AA pair 1-6 x 2-8, AAA
// triplet 1-6 x 2-8 x 2-13, all effects 1.0; "T 3D" on the population line;
// dh_triplet_env2: the same effects in two environments, "T").
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "snp_util.h"
#include "test_util.h"

namespace {

using snptest::timeless;

// Chromosome and SNP of a label "c-s".
void locus(const std::string& label, long& chr, long& snp) {
    // For "2-13" the dash is at index 1, so chr becomes 2 and snp 13. std::stol throws when a part
    // does not start with a number, so a malformed label ends the test with an exception.
    const std::size_t dash = label.find('-');
    chr = std::stol(label.substr(0, dash));
    snp = std::stol(label.substr(dash + 1));
}

// Rows of the "_3D_effects" table near the planted triplet; a row has
// `cells` words.
long planted_rows(const std::string& report, std::size_t cells = 9) {
    const std::vector<std::string> lines = testutil::lines_of(report);
    const long head = testutil::find_line(lines, "_3D_effects");
    // -1 keeps a missing table apart from a table with no row near the triplet, which gives 0. The
    // callers expect exactly 1, so both fail.
    if (head < 0) return -1;
    const long truth[3][2] = {{1, 6}, {2, 8}, {2, 13}};
    long found = 0;
    // The title and the column header take two lines, so rows start at head + 2. The table ends at
    // the first empty line or at the end of the report.
    for (long i = head + 2; i < static_cast<long>(lines.size()) && !lines[i].empty(); ++i) {
        const std::vector<std::string> w = testutil::words(lines[i]);
        // One row of another width voids the whole count, so a changed layout fails the test
        // instead of being read from the wrong columns.
        if (w.size() != cells) return -1;
        bool near = true;
        for (int m = 0; m < 3; ++m) {
            long c = 0, s = 0;
            // The three labels are words 0, 2 and 4; the word after each is skipped.
            locus(w[2 * m], c, s);
            // Loci are compared place by place, on the same chromosome and at most 2 SNPs away:
            // 2-6 to 2-10 pass for 2-8, but the same three loci in another order do not count.
            near = near && c == truth[m][0] && std::labs(s - truth[m][1]) <= 2;
        }
        if (near) ++found;
    }
    return found;
}

// The same with the six cells of two environments.
long planted_rows_env(const std::string& report) { return planted_rows(report, 15); }

TEST(SnpTripletRun, FindsThePlantedTripletOnAnyThreads) {
    const std::string stem = testutil::data_path("snp/dh_triplet");
    const testutil::VarnexRun r1 = testutil::run_varnex(
        {"--VNX", "1", "--map", stem + ".geno", "--txt", stem + ".pheno", "--threads", "1"}, "snp_tri1.pre");
    ASSERT_EQ(r1.status, 0) << r1.console;
    for (const char* line : {"3D genome scan for epistasis ......", "3D genome scan complete!"})
        EXPECT_NE(r1.console.find(line), std::string::npos) << line;
    // Exactly 1 also rules out a second row for the same triplet. Rows elsewhere in the genome are
    // not counted and do not fail the test.
    EXPECT_EQ(planted_rows(r1.report), 1) << r1.report;
    const std::vector<std::string> lines = testutil::lines_of(r1.report);
    EXPECT_GT(testutil::find_line(lines, "_3D_heritability"), testutil::find_line(lines, "_3D_effects"));
    const long vc = testutil::find_line(lines, "_variance_components");
    ASSERT_GE(vc, 0);
    EXPECT_EQ(testutil::words(lines[vc + 3]), (std::vector<std::string>{"h^2(A)", "h^2(I)", "h^2(A+AA)", "h^2(T)",
                                                                       "h^2(A+AA+AAA)"}));

    const testutil::VarnexRun r8 = testutil::run_varnex(
        {"--VNX", "1", "--map", stem + ".geno", "--txt", stem + ".pheno", "--threads", "8"}, "snp_tri8.pre");
    ASSERT_EQ(r8.status, 0) << r8.console;
    // The thread count must not change anything that timeless keeps of the report.
    EXPECT_EQ(timeless(r8.report), timeless(r1.report));

    // "T" alone: the triplet is found from the selected pair's intervals.
    std::string pheno = testutil::read_file(stem + ".pheno");
    const std::size_t at = pheno.find("\tT\t3D");
    // Stops here if the marker is absent, since replace at npos would throw.
    ASSERT_NE(at, std::string::npos);
    // The five characters are tab, T, tab, 3, D. Only the first occurrence is rewritten.
    pheno.replace(at, 5, "\tT");
    const std::string t_only = testutil::scratch_file("snp_tri_T.pheno", pheno);
    const testutil::VarnexRun rt =
        testutil::run_varnex({"--VNX", "1", "--map", stem + ".geno", "--txt", t_only}, "snp_triT.pre");
    ASSERT_EQ(rt.status, 0) << rt.console;
    EXPECT_EQ(planted_rows(rt.report), 1) << rt.report;
}

TEST(SnpTripletRun, TwoEnvironmentsShowTheInteractionColumns) {
    const std::string stem = testutil::data_path("snp/dh_triplet_env2");
    const testutil::VarnexRun r1 = testutil::run_varnex(
        {"--VNX", "1", "--map", stem + ".geno", "--txt", stem + ".pheno", "--threads", "1"}, "snp_trie1.pre");
    ASSERT_EQ(r1.status, 0) << r1.console;
    EXPECT_EQ(planted_rows_env(r1.report), 1) << r1.report;
    const std::vector<std::string> lines = testutil::lines_of(r1.report);
    const long head = testutil::find_line(lines, "_3D_effects");
    ASSERT_GT(head, 0);
    const std::vector<std::string> cells = testutil::words(lines[head + 1]);
    // Must hold before words 9 and 12 are read. The first nine columns are as wide as the table
    // without environments, and each environment adds three: 9 + 2 x 3 = 15.
    ASSERT_EQ(cells.size(), 15u);
    EXPECT_EQ(cells[9], "AAAE1");
    EXPECT_EQ(cells[12], "AAAE2");
    const long h2 = testutil::find_line(lines, "_3D_heritability");
    ASSERT_GT(h2, head);
    EXPECT_EQ(testutil::words(lines[h2 + 1]),
              (std::vector<std::string>{"SNP_i", "SNP_j", "SNP_k", "h^2(aaa)", "h^2(aaae)", "h^2(aaae1)", "h^2(aaae2)"}));
    const testutil::VarnexRun r8 = testutil::run_varnex(
        {"--VNX", "1", "--map", stem + ".geno", "--txt", stem + ".pheno", "--threads", "8"}, "snp_trie8.pre");
    ASSERT_EQ(r8.status, 0) << r8.console;
    EXPECT_EQ(timeless(r8.report), timeless(r1.report));
}

}  // namespace
