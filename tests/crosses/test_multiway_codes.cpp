// Founder codes of the multi-way crosses: the code list and pair classes of a
// _MarkerCode line, canonical genotype texts, class frequencies and pair
// centring weights merged by allele groups, founder-allele classes and the
// chromosome edges of 0-based marker numbers.
#include <gtest/gtest.h>

#include <cmath>

#include "crosses/data_EwayRI_sib.h"
#include "crosses/data_FwayIF2.h"
#include "crosses/data_FwayRI_sib.h"
#include "test_util.h"

namespace {

const std::vector<std::string> kFour = {"P1=A", "P2=B", "P3=C", "P4=D", "Conjunction=/"};

// A four-founder object with one chromosome of two markers; groups at marker 1.
template <class T>
T object(bool homo, const std::vector<std::vector<long>>& groups = {}) {
    T d(0, homo ? 1 : 6, {-1});
    d._homo = homo;
    d.make_mk_codon(kFour);
    d.init_mktype();
    d._LG_num = 1;
    d._mk_num_per_LG = {2};
    d._allele_group = {{{}, groups}};
    return d;
}

}  // namespace

TEST(MultiwayCodes, CodeListsPairClassesAndRefusals) {
    data_FwayIF2 d = object<data_FwayIF2>(false);
    EXPECT_EQ(d._geno_codes, (std::vector<std::string>{"A", "B", "C", "D", "AB", "AC", "AD", "BC", "BD", "CD"}));
    EXPECT_EQ(d._conjunction, "/");
    EXPECT_EQ(d._pair_index,
              (std::vector<std::vector<long>>{{0, 4, 5, 6}, {4, 1, 7, 8}, {5, 7, 2, 9}, {6, 8, 9, 3}}));
    EXPECT_EQ(object<data_FwayRI_sib>(true)._geno_codes.size(), 4u);

    // Eight founders: 8 codes for lines, 8 + 28 otherwise; no conjunction needed.
    const std::vector<std::string> eight = {"P1=a", "P2=b", "P3=c", "P4=d", "P5=e", "P6=f", "P7=g", "P8=h"};
    for (bool homo : {true, false}) {
        data_EwayRI_sib e(0, 1, {-1});
        e._homo = homo;
        e._cross_category = 8;
        e.make_mk_codon(eight);
        EXPECT_EQ(e._geno_codes.size(), homo ? 8u : 36u);
        EXPECT_TRUE(e._conjunction.empty());
        EXPECT_EQ(e.Mk_min("ca"), "a");  // one allele part: its lowest founder
    }

    // Sixteen founders: P1 .. P16, one code each.
    std::vector<std::string> sixteen;
    for (int f = 0; f < 16; ++f) sixteen.push_back("P" + std::to_string(f + 1) + "=" + std::string(1, 'a' + f));
    data_EwayRI_sib x(0, 1, {-1});
    x._homo = true;
    x._cross_category = 16;
    x.make_mk_codon(sixteen);
    ASSERT_EQ(x._geno_codes.size(), 16u);
    EXPECT_EQ(x._geno_codes[9], "j");
    EXPECT_EQ(x._geno_codes[15], "p");
    // Codes are read a character at a time: two founders may not share one.
    sixteen[9] = "P10=1";
    sixteen[0] = "P1=1";
    data_EwayRI_sib same(0, 1, {-1});
    same._homo = true;
    same._cross_category = 16;
    EXPECT_THROW_MSG(same.make_mk_codon(sixteen), "The founders P1 and P10 have the same marker code \"1\"!\n");

    data_FwayRI_sib bad(0, 1, {-1});
    EXPECT_THROW_MSG(bad.make_mk_codon({"P1=A", "P2=B", "P3=C", "P4=D", "P5=E"}),
                     "Invalid marker code in 5th one!\n");
    data_FwayRI_sib few(0, 1, {-1});
    EXPECT_THROW_MSG(few.make_mk_codon({"P1=A", "Other=Q", "P3=C"}), "2 marker code is absent!\n");
    EXPECT_TRUE(few._geno_codes.empty());
}

TEST(MultiwayCodes, CanonicalTexts) {
    const data_FwayIF2 d = object<data_FwayIF2>(false);
    const std::vector<std::pair<std::string, std::string>> cases = {{"C/A", "AC"}, {"B/B", "B"}, {"AB/C", "AC"},
                                                                    {"./A", "."},  {"A", "A"},   {"D/B", "BD"}};
    for (const auto& c : cases) EXPECT_EQ(d.Mk_min(c.first), c.second) << c.first;
    EXPECT_TRUE(d.split_mk_type("."));
    EXPECT_TRUE(d.split_mk_type("A/C"));
    EXPECT_FALSE(d.split_mk_type("A/Z"));
    std::vector<long> f;
    EXPECT_EQ(d.split_mk_type("C/A", f), 2);
    EXPECT_EQ(f, (std::vector<long>{0, 2}));
    EXPECT_EQ(d.split_mk_type(".", f), 1);
    EXPECT_EQ(f, (std::vector<long>{-1}));
}

TEST(MultiwayCodes, FrequenciesAndWeightsMergeByAlleleGroups) {
    data_FwayIF2 d = object<data_FwayIF2>(false, {{0, 1}});
    double q[10];
    d.calcu_qk_mk(0, -1, q);
    for (long k = 0; k < 10; ++k) EXPECT_DOUBLE_EQ(q[k], k < 4 ? 1.0 / 16 : 1.0 / 8) << k;
    // Group {0, 1} at marker 1: founder 1's classes go to founder 0's.
    d.calcu_qk(0, 1);
    const std::vector<double> merged = {0.25, 0, 1.0 / 16, 1.0 / 16, 0, 0.25, 0.25, 0, 0, 1.0 / 8};
    ASSERT_EQ(d._qk.size(), 10u);
    for (long k = 0; k < 10; ++k) EXPECT_DOUBLE_EQ(d._qk[k], merged[k]) << k;

    d.init_delta(0, -1);
    EXPECT_EQ(d._delta, std::vector<double>(6, -0.125));
    d.init_delta(0, 1);
    EXPECT_EQ(d._delta, (std::vector<double>{0, -0.25, -0.25, 0, 0, -0.125}));

    // Lines: 1/F per founder; group {1, 3}.
    data_FwayRI_sib h = object<data_FwayRI_sib>(true, {{1, 3}});
    h.calcu_qk(0, 1);
    EXPECT_EQ(h._qk, (std::vector<double>{0.25, 0.5, 0.25, 0, 0, 0, 0, 0, 0, 0}));

    data_EwayRI_sib e(0, 6, {-1});
    e._cross_category = 8;
    e.make_mk_codon({"P1=a", "P2=b", "P3=c", "P4=d", "P5=e", "P6=f", "P7=g", "P8=h"});
    e.init_mktype();
    e._LG_num = 1;
    e._mk_num_per_LG = {1};
    e._allele_group = {{{}}};
    e.calcu_qk(0, -1);
    ASSERT_EQ(e._qk.size(), 36u);
    for (long k = 0; k < 36; ++k) EXPECT_DOUBLE_EQ(e._qk[k], k < 8 ? 1.0 / 64 : 1.0 / 32);
}

TEST(MultiwayCodes, FounderAlleleClassesAndChromosomeEdges) {
    data_FwayIF2 d = object<data_FwayIF2>(false, {{0, 2}});
    std::vector<std::vector<long>> out;
    d.GetAEffHomo(out, 0, 1);
    EXPECT_EQ(out, (std::vector<std::vector<long>>{{0, 2}, {1}, {3}}));
    d.GetAEffHomo(out, 0, 0);  // appended, not cleared
    EXPECT_EQ(out.size(), 7u);

    d._LG_num = 2;
    d._mk_num_per_LG = {3, 4};
    for (long k = 0; k < 7; ++k) {
        EXPECT_EQ(d.left_LG_edge(k), k == 0 || k == 3) << k;
        EXPECT_EQ(d.right_LG_edge(k), k == 2 || k == 6) << k;
    }
    d._LG_num = 0;
    EXPECT_FALSE(d.left_LG_edge(0));
    EXPECT_FALSE(d.right_LG_edge(0));
}
