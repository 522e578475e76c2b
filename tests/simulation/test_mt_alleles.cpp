// Loci of the multi-parent simulator and the founders' alleles: the
// recombination fractions around QTL, the informativeness codes and the
// allele classes of the QTL.
#include "mt_fixture.h"

using mttest::codes_at;
using mttest::haldane;
using mttest::par_text;
using mttest::read_par;
using simutest::replace;

namespace {

class MultiParentAlleles : public testutil::DefaultSettings {
protected:
    // Each test starts where a fresh process would.
    void SetUp() override {
        testutil::DefaultSettings::SetUp();
        cross_simu_MT::reset_code2_toggle_for_test();
    }
};

// A map of two chromosomes of five markers, one QTL on the first, read with
// the given informativeness and parent lines.
void founders(cross_simu_MT& s, const std::string& informative, const std::string& lines = "") {
    std::string text = par_text("_Existed_Linkage_Map no\n_Chromosome_Number 2\n_Marker_Number 5 5\n"
                                "_Interval_Distance 10 10\n_Distance_Variance 0 0\n",
                                "_QTL_Number 1\n_QTL q1\n_In_Chromosome 1\n_Marker_Interval 2\n_Distance 4\n"
                                "_QTL_End\n",
                                mttest::no_epi());
    read_par(s, replace(text, "_Marker_Informative 1", lines + "_Marker_Informative " + informative));
    s.init_cross();
}

// The marker loci in map order over the whole genome (the QTL locus left out).
std::vector<std::pair<long, long>> marker_loci(const cross_simu_MT& s) {
    std::vector<std::pair<long, long>> out;
    for (long c = 0; c < s._chr_num; ++c) {
        for (long l = 0; l <= static_cast<long>(s._locus_r[c].size()); ++l) {
            bool qtl = false;
            for (long q = 0; q < s._QTL_num; ++q) qtl = qtl || (s._QTL_chr[q] == c + 1 && s._QTL_locus[q] == l);
            if (!qtl) out.emplace_back(c, l);
        }
    }
    return out;
}

TEST_F(MultiParentAlleles, FractionsAroundTwoQTLOfOneInterval) {
    cross_simu_MT s;
    read_par(s, par_text(mttest::map_2x6(),
                         "_QTL_Number 3\n_QTL a\n_In_Chromosome 1\n_Marker_Interval 2\n_Distance 2\n_QTL_End\n"
                         "_QTL b\n_In_Chromosome 1\n_Marker_Interval 2\n_Distance 5\n_QTL_End\n"
                         "_QTL c\n_In_Chromosome 2\n_Marker_Interval 1\n_Distance 0\n_QTL_End\n",
                         mttest::no_epi()));
    s.init_cross();
    ASSERT_EQ(s._locus_r[0].size(), 7u);
    const double want0[] = {haldane(10), haldane(2), haldane(3), haldane(5), haldane(10), haldane(10), haldane(10)};
    for (std::size_t k = 0; k < 7; ++k) EXPECT_NEAR(s._locus_r[0][k], want0[k], 1e-12) << k;
    EXPECT_EQ(s._QTL_locus, (std::vector<long>{2, 3, 1}));
    // A QTL on the left marker: fraction 0 to that marker.
    EXPECT_EQ(s._locus_r[1][0], 0.0);
    EXPECT_NEAR(s._locus_r[1][1], haldane(10), 1e-12);
}

TEST_F(MultiParentAlleles, CodeOneGivesEveryFounderItsLine) {
    cross_simu_MT s;
    founders(s, "1");
    for (const auto& [c, l] : marker_loci(s)) {
        for (long f = 0; f < 4; ++f) {
            EXPECT_EQ(s._founder_geno[f][c][0][l], f + 1);
            EXPECT_EQ(s._founder_geno[f][c][1][l], f + 1);
        }
        EXPECT_EQ(s._F1_geno[0][c][0][l], 1);
        EXPECT_EQ(s._F1_geno[0][c][1][l], 2);
        EXPECT_EQ(s._F1_geno[1][c][0][l], 3);
        EXPECT_EQ(s._F1_geno[1][c][1][l], 4);
    }
}

TEST_F(MultiParentAlleles, CodeTwoSharesAnAlleleAtEveryOtherMarker) {
    for (const std::string lines : {"", "_Parent_Lines 1 1 2 3\n"}) {
        cross_simu_MT::reset_code2_toggle_for_test();
        cross_simu_MT s;
        founders(s, "2", lines);
        const long L = s._line_num;
        std::size_t k = 0;
        // Ten markers over two chromosomes of five: the turn runs on across them.
        for (const auto& [c, l] : marker_loci(s)) {
            const std::set<long> codes = codes_at(s, c, l);
            if (k++ % 2 == 1) {
                EXPECT_EQ(static_cast<long>(codes.size()), L) << lines << c << l;
                continue;
            }
            ASSERT_EQ(static_cast<long>(codes.size()), L - 1) << lines << c << l;
            // The shared code is two different lines, smaller founder first.
            long shared = 0;
            for (long x : codes) shared = std::max(shared, x);
            const long a = shared / 10, b = shared % 10;
            EXPECT_NE(a, b);
            EXPECT_TRUE(a >= 1 && a <= L && b >= 1 && b <= L) << shared;
            for (long f = 0; f < 4; ++f) {
                const long line = s._parent_line[f];
                EXPECT_EQ(s._founder_geno[f][c][0][l], line == a || line == b ? shared : line);
            }
        }
        EXPECT_EQ(k, 10u);
    }
}

TEST_F(MultiParentAlleles, CodesThreeAndFourSplitTheLinesIntoGroups) {
    for (const char* code : {"3", "4"}) {
        cross_simu_MT s;
        founders(s, code);
        for (const auto& [c, l] : marker_loci(s)) {
            const std::set<long> codes = codes_at(s, c, l);
            if (std::string(code) == "3") {
                EXPECT_TRUE(codes.size() == 2 || codes.size() == 3) << codes.size();
            } else {
                EXPECT_EQ(codes.size(), 2u);
            }
            // Every line in exactly one group: the digits of the codes are 1 to 4 once each.
            std::multiset<long> digits;
            for (long x : codes) {
                for (; x > 0; x /= 10) digits.insert(x % 10);
            }
            EXPECT_EQ(digits, (std::multiset<long>{1, 2, 3, 4}));
            // A founder carries the group of its own line.
            for (long f = 0; f < 4; ++f) {
                const std::string g = std::to_string(s._founder_geno[f][c][0][l]);
                EXPECT_NE(g.find(std::to_string(f + 1)), std::string::npos);
            }
        }
    }
}

TEST_F(MultiParentAlleles, QTLFoundersFollowTheirClasses) {
    cross_simu_MT s;
    read_par(s, par_text());
    s.init_cross();
    // Q2 has the classes 12, 3, 4 at locus 3 of chromosome 2.
    ASSERT_EQ(s._QTL_locus[1], 3);
    EXPECT_EQ(s._founder_cat[1], (std::vector<long>{0, 0, 1, 2}));
    const long want[] = {12, 12, 3, 4};
    for (long f = 0; f < 4; ++f) EXPECT_EQ(s._founder_geno[f][1][0][3], want[f]);
    EXPECT_EQ(s._F1_geno[0][1][0][3], 12);
    EXPECT_EQ(s._F1_geno[1][1][1][3], 4);
    // Q1 keeps one class per founder.
    EXPECT_EQ(s._founder_cat[0], (std::vector<long>{0, 1, 2, 3}));
    // Dominance indices of the class pairs: 1 2 / 3 for three classes, 0 on the diagonal.
    s.init_DomiMktype();
    EXPECT_EQ(s._D_cat[1], (cross_simu_MT::lmatrix{{0, 1, 2}, {1, 0, 3}, {2, 3, 0}}));
}

}  // namespace
