// The SNP pair engine after the scan: the selection of the peak pairs, the
// full model's columns and read-back places, the shares of V(P) and the
// pair report texts.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "snp/MCIM_S_I.h"
#include "snp_util.h"
#include "stats/BackgroundModel.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using LVec = std::vector<long>;
using LMat = std::vector<LVec>;
using Mat = std::vector<Vec>;
using snptest::code;

class SnpPairModel : public testutil::DefaultSettings {};

TEST_F(SnpPairModel, SelectionKeepsThePlantedPair) {
    // 1 - 0.95^(1/2), worked out by hand.
    EXPECT_NEAR(MCIM_S_I::entry_level(2), 0.0253206, 5e-8);
    EXPECT_EQ(MCIM_S_I::entry_level(0), 1.0);

    // 60 lines, 8 SNPs; y = 1.2 xA2 xA6 + noise. Peaks (2, 6) and (0, 5).
    snptest::Pop pop;
    pop.per_chr = {4, 4};
    snptest::Lcg rng(5);
    for (int i = 0; i < 60; ++i) {
        std::string c;
        for (int k = 0; k < 8; ++k) c += rng.uniform() < 0.5 ? 'A' : 'B';
        const double y = 10 + 1.2 * code(c[2]) * code(c[6]) + (rng.uniform() - 0.5);
        if (i % 17 == 3) c[5] = '.';
        pop.codes.push_back(c);
        pop.values.push_back(std::to_string(y));
    }
    auto d = snptest::read(pop, "pairsel");
    MCIM_S_I e(d.get());
    e.init(0);
    e._snp_num = 8;
    e._QTL_SNP = {{}};
    e.ObtainMissIndi_1D();
    e._epi_SNP = {{{0, 2}, {5, 6}}};
    testing::internal::CaptureStdout();
    e.slct_epi();
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("2 Candidate Epistasis Remained in Model Selection!"), std::string::npos);
    EXPECT_EQ(e._epi_SNP[0], (LMat{{2}, {6}}));
    e.ObtainMissIndi_2D();
    ASSERT_EQ(e._X_epi[0].size(), 1u);
    EXPECT_TRUE(e._miss_QTL[0].empty());  // line 3 is missing only at SNP 5, no longer selected
}

// Eight lines, two chromosomes of four SNPs. SNP 1 is SNP 0 but for line 7
// and is missing at line 3; SNP 2 repeats SNP 0; SNP 3 does not vary; SNP 5
// is SNP 4 but for line 7; SNP 6 is independent of SNP 4. r^2 by hand:
// (0, 1) over the seven lines typed at both, 9/16 (0.4545 with the missing
// genotype read as 0); (4, 5) 3/5; (0, 2) 1; (0, 3) and (4, 6) 0.
TEST_F(SnpPairModel, PeaksOfOnePairAreOnePair) {
    snptest::Pop pop;
    pop.per_chr = {4, 4};
    const std::vector<std::string> snps = {"AAAABBBB", "AAA.BBBA", "AAAABBBB", "AAAAAAAA",
                                           "ABABABAB", "ABABABAA", "AABBAABB", "ABBAABBA"};
    for (int i = 0; i < 8; ++i) {
        std::string c;
        for (const std::string& s : snps) c += s[static_cast<std::size_t>(i)];
        pop.codes.push_back(c);
        pop.values.push_back(std::to_string(10 + i % 3));
    }
    auto d = snptest::read(pop, "onepair");
    MCIM_S_I e(d.get());
    e.init(0);
    e._snp_num = 8;
    EXPECT_NEAR(e.snp_r2(0, 0, 1), 9.0 / 16.0, 1e-12);
    EXPECT_NEAR(e.snp_r2(0, 5, 4), 3.0 / 5.0, 1e-12);
    EXPECT_NEAR(e.snp_r2(0, 0, 2), 1.0, 1e-12);
    EXPECT_EQ(e.snp_r2(0, 0, 3), 0.0);
    EXPECT_NEAR(e.snp_r2(0, 4, 6), 0.0, 1e-12);
    EXPECT_EQ(MCIM_S_I::same_locus_r2(), 0.5);

    // Peaks in peak order: (1, 5) repeats (0, 4); (4, 2) repeats it
    // crosswise; (3, 4) and (0, 6) share one SNP with it only.
    const LMat peaks = {{0, 1, 3, 4, 0}, {4, 5, 4, 2, 6}};
    struct Case {
        Vec F;  // the peaks' F in the grid; empty: no cells, peak order
        LMat kept;
    };
    const std::vector<Case> cases = {
        {{}, {{0, 3, 0}, {4, 4, 6}}},
        // The stronger (1, 5) stands for the pair and stays in its place.
        {{20, 30, 5, 10, 8}, {{1, 3, 0}, {5, 4, 6}}},
        // A tie keeps the earlier peak.
        {{30, 30, 5, 10, 8}, {{0, 3, 0}, {4, 4, 6}}},
    };
    for (const Case& c : cases) {
        e._epi_SNP = {peaks};
        e._peak_2D.clear();
        e._F_2D.clear();
        if (!c.F.empty()) {
            e._peak_2D = {{{0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}}};
            e._F_2D = {Mat(5, Vec(5, 0.0))};
            for (long k = 0; k < 5; ++k) e._F_2D[0][k][k] = c.F[k];
        }
        e.drop_repeated_peaks(0);
        EXPECT_EQ(e._epi_SNP[0], c.kept) << "F given: " << !c.F.empty();
    }
}

// The engine with a model that answers with chosen values.
using Chosen = snptest::Chosen<MCIM_S_I>;

// Ten lines, four SNPs on one chromosome; line 3 is missing at SNP 2.
snptest::Pop ten_lines() {
    snptest::Pop pop;
    pop.per_chr = {4};
    pop.codes = {"AABA", "ABBB", "BAAA", "AA.B", "BBBA", "ABAB", "BABA", "AAAA", "BBAB", "ABBA"};
    for (int i = 0; i < 10; ++i) pop.values.push_back(std::to_string(10 + i % 4));
    return pop;
}

TEST_F(SnpPairModel, FullModelReadBackAndShares) {
    const snptest::Pop pop = ten_lines();
    auto d = snptest::read(pop, "pairfm");
    Chosen e(d.get());
    e.init(0);
    e._snp_num = 4;
    e._QTL_SNP = {{0}};
    e._epi_SNP = {{{1, 1}, {2, 3}}};
    e.ObtainMissIndi_2D();
    EXPECT_EQ(e._miss_QTL[0], (LVec{3}));

    // Columns: 0 mean, 1 the QTL, 2 and 3 the pairs. The second pair's
    // p-value equals the effect level: it adds nothing.
    e.est = {20.0, 2.0, 1.0 / 3.0, 3.0};
    e.se = {0.1, 0.2, 0.1, 0.5};
    e.p = {0.0, 0.01, 1.23e-4, 0.05};
    e.comps = {4.0};
    e.full_mdl(4);

    EXPECT_EQ(e.missing_seen, (LVec{3}));
    EXPECT_EQ(e.n_seen, 9);
    ASSERT_EQ(e.X_seen.size(), 4u);
    Vec aa;
    for (int i = 0; i < 10; ++i)
        if (i != 3) aa.push_back(code(pop.codes[i][1]) * code(pop.codes[i][2]));
    EXPECT_EQ(e.X_seen[2], aa);
    EXPECT_EQ(e._eff_A[0], (Vec{2.0}));
    EXPECT_EQ(e._eff_AA[0], (Vec{1.0 / 3.0, 3.0}));
    EXPECT_EQ(e._p_AA[0], (Vec{1.23e-4, 0.05}));
    EXPECT_EQ(e._epi_num[0], 2);

    // V(P) = 2^2 + (1/3)^2 + 4 = 73/9.
    EXPECT_DOUBLE_EQ(e._VP[0], 73.0 / 9.0);
    EXPECT_DOUBLE_EQ(e._h2_A_ttl[0], 36.0 / 73.0);
    EXPECT_DOUBLE_EQ(e._h2_AA[0][0], 1.0 / 73.0);
    EXPECT_EQ(e._h2_AA[0][1], 0.0);
    EXPECT_DOUBLE_EQ(e._h2_I[0], 1.0 / 73.0);
    EXPECT_DOUBLE_EQ(e._h2_A_AA[0], 37.0 / 73.0);
    EXPECT_DOUBLE_EQ(e._Ve_VP[0], 36.0 / 73.0);

    // Report: the first pair's row only, its cells 12 wide.
    EXPECT_EQ(e._epi_out_flag[0], (LVec{1, 0}));
    EXPECT_EQ(e._epi_out_num[0], 1);
    const std::vector<std::string> lines = testutil::lines_of(e._epi_eff_text[0]);
    const long head = testutil::find_line(lines, "_2D_effect");
    ASSERT_EQ(head, 0);
    EXPECT_EQ(testutil::words(lines[1]),
              (std::vector<std::string>{"QTL_i", "SNPID_i", "QTL_j", "SNPID_j", "AA", "SE", "P-Value"}));
    EXPECT_NE(lines[2].find("S2  "), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("0.3333      0.1000      1.230e-04   "), std::string::npos) << lines[2];
    EXPECT_TRUE(lines[3].empty());
    const long h = testutil::find_line(lines, "_2D_heritability");
    ASSERT_GT(h, 0);
    EXPECT_EQ(testutil::words(lines[h + 1]), (std::vector<std::string>{"QTL_i", "QTL_j", "h^2(aa)"}));
    EXPECT_EQ(testutil::words(lines[h + 2]).back(), "0.0137");
    EXPECT_EQ(static_cast<long>(lines.size()), h + 3);

    const std::vector<std::string> vc = testutil::lines_of(e._var_comp_text[0]);
    ASSERT_GE(vc.size(), 5u);
    EXPECT_EQ(testutil::words(vc[1]), (std::vector<std::string>{"h^2(A)", "h^2(I)", "V(e)/V(P)"}));
    EXPECT_EQ(testutil::words(vc[3]), (std::vector<std::string>{"h^2(A)", "h^2(I)", "h^2(A+AA)"}));
    EXPECT_EQ(testutil::words(vc[4]), (std::vector<std::string>{"0.4932", "0.0137", "0.5068"}));

    std::ostringstream report;
    e.output(report, 4, 15, false, false);
    EXPECT_NE(report.str().find("_2D_effect"), std::string::npos);
    EXPECT_EQ(report.str().find("P-Value\n"), std::string::npos);
}

TEST_F(SnpPairModel, NoSignificantPairOrNoPositiveVariance) {
    auto d = snptest::read(ten_lines(), "pairns");
    {
        // Pairs selected, none significant: no pair rows, no heading, and
        // with the QTL dropped too, not even the variance components.
        Chosen e(d.get());
        e.init(0);
        e._snp_num = 4;
        e._QTL_SNP = {{0}};
        e._epi_SNP = {{{1}, {2}}};
        e.ObtainMissIndi_2D();
        e.est = {20.0, 2.0, 1.0};
        e.se = {0.1, 0.2, 0.1};
        e.p = {0.0, 0.2, 0.06};
        e.comps = {4.0};
        e.full_mdl(4);
        EXPECT_EQ(e._epi_out_num[0], 0);
        EXPECT_EQ(e._epi_eff_text[0].find("_2D_heritability"), std::string::npos);
        std::ostringstream report;
        e.output(report, 4, 15, false, false);
        EXPECT_EQ(report.str().find("_2D_effect"), std::string::npos);
        EXPECT_EQ(report.str().find("_variance_components"), std::string::npos);
    }
    {
        // A residual estimate below -(sum of the effects) leaves V(P) < 0.
        Chosen e(d.get());
        e.init(0);
        e._snp_num = 4;
        e._QTL_SNP = {{}};
        e._epi_SNP = {{{1}, {2}}};
        e.ObtainMissIndi_2D();
        e.est = {20.0, 1.0};
        e.se = {0.1, 0.1};
        e.p = {0.0, 0.001};
        e.comps = {-3.0};
        testing::internal::CaptureStdout();
        e.full_mdl(4);
        const std::string console = testing::internal::GetCapturedStdout();
        EXPECT_NE(console.find("Warning: "), std::string::npos);
        EXPECT_NE(e._var_comp_text[0].find("---"), std::string::npos);
        EXPECT_EQ(e._var_comp_text[0].find("nan"), std::string::npos);
        EXPECT_NE(e._epi_eff_text[0].find("---"), std::string::npos);
        EXPECT_EQ(e._epi_eff_text[0].find("nan"), std::string::npos);
    }
}

}  // namespace
