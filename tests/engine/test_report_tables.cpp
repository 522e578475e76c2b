// The headings, heritability tables and variance blocks that every engine
// with epistatic pairs writes, on tables filled by hand.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/RptFunc.h"
#include "engine/report_expect.h"
#include "test_util.h"

namespace {

using report_expect::L;
using K = EffKind;
using Vec = std::vector<double>;
using Mat = std::vector<Vec>;

// Checks the text that the RptFunc builders return for pair headings, heritability tables and
// variance blocks, using small inputs whose results can be worked out by hand. Expected strings
// are put together from left-aligned cells of stated width, so a wrong width, label or column
// order fails as surely as a wrong number. NaN here stands for a ratio that could not be formed
// and has to come out as dashes.
const double NaN = std::numeric_limits<double>::quiet_NaN();

class ReportTables : public testutil::DefaultSettings {};

// The locus cells of a pair heading, written out by hand.
std::string pair_loci(std::size_t loc) {
    // Only the interval columns follow loc; the others keep 10, 12 and 15. With loc 12 each locus
    // takes 49 characters.
    return L("QTL_i", 10) + L("interval_i", loc) + L("position_i", 12) + L("range_i", 15) + L("QTL_j", 10) +
           L("interval_j", loc) + L("position_j", 12) + L("range_j", 15);
}

// The cell width applies to the effect label alone.
std::string group(const std::string& label, std::size_t cell) { return L(label, cell) + L("SE", 12) + L("P-Value", 12); }

}  // namespace

TEST_F(ReportTables, PairHeadings) {
    // Defaults: locus width 12, cells 12.
    const std::string aa = RptFunc::item_head_line(2, {K::aa}, 0, 12, 12);
    // Two loci of 49 characters make 98, and one effect group of three 12-wide cells adds 36.
    EXPECT_EQ(aa.size(), 134u);
    EXPECT_EQ(aa, "QTL_i     interval_i  position_i  range_i        QTL_j     interval_j  position_j  range_j        "
                  "AA          SE          P-Value     ");
    // Marker names of 10 characters widen only the interval columns.
    EXPECT_EQ(RptFunc::item_head_line(2, {K::aa}, 0, 25, 12), pair_loci(25) + group("AA", 12));
    // Precision 6: effect labels 14 wide, "SE" and "P-Value" stay 12.
    EXPECT_EQ(RptFunc::item_head_line(2, {K::aa}, 0, 12, 14), pair_loci(12) + group("AA", 14));

    // groups lists the effect labels in printed order. An env of 0 or -1 gives no environment
    // columns.
    struct Case {
        EffKinds kinds;
        long env;
        std::vector<std::string> groups;
    };
    const Case cases[] = {
        {{K::aa}, 3, {"AA", "AAE1", "AAE2", "AAE3"}},
        {{K::aa}, 0, {"AA"}},
        {{K::aa}, -1, {"AA"}},
        {{K::aa, K::ad, K::da, K::dd}, 0, {"AA", "AD", "DA", "DD"}},
        // Environment runs kind by kind, not interleaved by environment.
        {{K::aa, K::ad, K::da, K::dd},
         2,
         {"AA", "AD", "DA", "DD", "AAE1", "AAE2", "ADE1", "ADE2", "DAE1", "DAE2", "DDE1", "DDE2"}},
    };
    for (const Case& c : cases) {
        // Widths 13 and 14 differ from each other and from the fixed 12, so mixing up the two
        // arguments would show.
        std::string want = pair_loci(13);
        for (const std::string& g : c.groups) want += group(g, 14);
        EXPECT_EQ(RptFunc::item_head_line(2, c.kinds, c.env, 13, 14), want) << c.env << " " << c.groups.size();
    }
    // One locus: the QTL table's heading.
    EXPECT_EQ(RptFunc::item_head_line(1, {K::a, K::d}, 2, 12, 12),
              L("QTL", 10) + L("interval", 12) + L("position", 12) + L("range", 15) + group("A", 12) + group("D", 12) +
                  group("AE1", 12) + group("AE2", 12) + group("DE1", 12) + group("DE2", 12));
}

TEST_F(ReportTables, PairHeritabilityCells) {
    // Three pairs, the second not in the trait's table.
    const Vec aa_p{0.01, 0.01, 0.01}, aa_h2{0.001, 0.5, 0.25};  // 0.001: not above the floor
    // Entries are indexed by pair, like names. The third pair has p equal to 0, which counts as
    // significant, so its 0.0625 is printed.
    const Vec ad_p{0.05, 0.01, 0.0}, ad_h2{0.1, 0.1, 0.0625};   // 0.05: not below the level
    const std::vector<std::vector<std::string>> names{{"1-2", "3-4"}, {"1-1", "1-1"}, {"2-10", "3-1"}};
    // The second pair has values that would pass both limits, so its absence from the text can
    // only come from the 0 here.
    const std::vector<long> shown{1, 0, 1};
    const std::string text =
        RptFunc::rc_table("_2D_heritability", {"QTL_i", "QTL_j"}, true, names, shown,
                          {{K::aa, &aa_p, &aa_h2}, {K::ad, &ad_p, &ad_h2}}, 0, 4, 15, 0.05, 0.05);
    EXPECT_EQ(text, "_2D_heritability\n" + L("QTL_i", 10) + L("QTL_j", 10) + L("h^2(aa)", 15) + L("h^2(ad)", 15) +
                        "\n" + L("1-2", 10) + L("3-4", 10) + L("---", 15) + L("---", 15) + "\n" + L("2-10", 10) +
                        L("3-1", 10) + L("0.2500", 15) + L("0.0625", 15) + "\n");
    // A trait whose table holds only its heading: nothing at all.
    EXPECT_EQ(RptFunc::rc_table("_2D_heritability", {"QTL_i", "QTL_j"}, false, names, {0, 0, 0},
                                {{K::aa, &aa_p, &aa_h2}}, 0, 4, 15, 0.05, 0.05),
              "");
}

TEST_F(ReportTables, EnvironmentTotals) {
    // Two environments. The total prints without the floor once any
    // environment is below the level (strict); each environment cell keeps
    // the ordinary rule.
    struct Case {
        // p has one entry per environment, while h2 has the total first and then the environments,
        // so environment i pairs p[i - 1] with h2[i]. In the third case 0.3 is the total and 0.1
        // and 0.2 are the cells.
        Vec p;
        Vec h2;
        std::string total, e1, e2;
    };
    // In the first case p = 0.01 in environment 2 lets the total 0.0008 print, but the same 0.0008
    // in that environment's own cell is below the floor and gives dashes. In the second case 0.05
    // equals the level, so nothing prints.
    const Case cases[] = {
        {{0.2, 0.01}, {0.0008, 0.0, 0.0008}, "0.0008", "---", "---"},
        {{0.2, 0.05}, {0.3, 0.1, 0.2}, "---", "---", "---"},
        {{0.01, 0.04}, {0.3, 0.1, 0.2}, "0.3000", "0.1000", "0.2000"},
        {{0.01, 0.04}, {NaN, NaN, NaN}, "---", "---", "---"},  // V(P) was not positive
    };
    for (const Case& c : cases) {
        // The main effect is not significant, so its cell is dashes in every case and only the
        // environment cells vary.
        const Vec aa_p{0.5}, aa_h2{0.0};
        const Mat env_p{c.p}, env_h2{c.h2};
        const std::string text = RptFunc::rc_table("_2D_heritability", {"QTL_i", "QTL_j"}, true, {{"1-1", "2-1"}},
                                                   {1}, {{K::aa, &aa_p, &aa_h2, &env_p, &env_h2}}, 2, 4, 15, 0.05,
                                                   0.05);
        EXPECT_EQ(text, "_2D_heritability\n" + L("QTL_i", 10) + L("QTL_j", 10) + L("h^2(aa)", 15) +
                            L("h^2(aae)", 15) + L("h^2(aae1)", 15) + L("h^2(aae2)", 15) + "\n" + L("1-1", 10) +
                            L("2-1", 10) + L("---", 15) + L(c.total, 15) + L(c.e1, 15) + L(c.e2, 15) + "\n")
            << c.p[0] << " " << c.p[1];
    }
}

TEST_F(ReportTables, VarianceBlocks) {
    RptFunc::EpiVarTotals v;
    v.miu = 10.0;
    v.VP = 2.0;
    // The total heritability in the title is 1 - 0.25 = 0.7500 in every case, with or without
    // dominance and environments. A sum of the printed shares would give 0.6250 for the additive
    // case.
    v.Ve_VP = 0.25;
    v.h2_A = 0.375;
    v.h2_D = 0.125;
    v.h2_AE = 0.0625;
    // Exactly halfway between two four-decimal values, as is the sum 0.0625 + 0.03125 = 0.09375.
    // Both round to the even last digit, giving 0.0312 and 0.0938 below.
    v.h2_DE = 0.03125;
    v.h2_I = 0.25;  // with AD, DA and DD in it
    v.h2_IE = 0.1;
    // Deliberately not h2_A + h2_I, which would be 0.625, so a block that added the two itself
    // would fail.
    v.h2_A_AA = 0.5;  // h^2(A) and the AA part of h^2(I) only
    v.h2_AE_AAE = 0.08;
    const std::string title = "_variance_components ( population mean: 10.0000\tphenotypic variance: 2.0000\t"
                              "Total Heritability: 0.7500 )\n";
    auto line = [](std::vector<std::string> cells) {
        std::string s;
        for (const std::string& c : cells) s += L(c, 15);
        return s + "\n";
    };
    // dom and env choose the columns of the first table, where A and D, and AE and DE, are merged.
    // rows_1D and rows_2D choose those of the second, where they stand apart.
    struct Case {
        bool dom, env, rows_1D, rows_2D;
        std::string body;
    };
    const std::string add = line({"h^2(A)", "h^2(I)", "V(e)/V(P)"}) + line({"0.3750", "0.2500", "0.2500"});
    const std::string add_env = line({"h^2(A)", "h^2(AE)", "h^2(I)", "h^2(IE)", "V(e)/V(P)"}) +
                                line({"0.3750", "0.0625", "0.2500", "0.1000", "0.2500"});
    const std::string dom = line({"h^2(A+D)", "h^2(I)", "V(e)/V(P)"}) + line({"0.5000", "0.2500", "0.2500"});
    const std::string dom_env = line({"h^2(A+D)", "h^2(AE+DE)", "h^2(I)", "h^2(IE)", "V(e)/V(P)"}) +
                                line({"0.5000", "0.0938", "0.2500", "0.1000", "0.2500"});
    // With neither kind of row the second table gives way to two empty lines, so the block keeps
    // its line count. With pair rows alone h^2(A) is left out of the second table, but h^2(A+AA)
    // stays.
    const Case cases[] = {
        {false, false, false, false, add + "\n\n"},
        {false, false, true, false, add + line({"h^2(A)"}) + line({"0.3750"})},
        {false, false, true, true, add + line({"h^2(A)", "h^2(I)", "h^2(A+AA)"}) + line({"0.3750", "0.2500", "0.5000"})},
        {false, false, false, true, add + line({"h^2(I)", "h^2(A+AA)"}) + line({"0.2500", "0.5000"})},
        {false, true, true, true,
         add_env + line({"h^2(A)", "h^2(I)", "h^2(A+AA)", "h^2(AE)", "h^2(IE)", "h^2(AE+AAE)"}) +
             line({"0.3750", "0.2500", "0.5000", "0.0625", "0.1000", "0.0800"})},
        {true, false, true, false, dom + line({"h^2(A)", "h^2(D)"}) + line({"0.3750", "0.1250"})},
        {true, false, true, true,
         dom + line({"h^2(A)", "h^2(D)", "h^2(I)", "h^2(A+AA)"}) + line({"0.3750", "0.1250", "0.2500", "0.5000"})},
        {true, true, true, true,
         dom_env +
             line({"h^2(A)", "h^2(D)", "h^2(I)", "h^2(A+AA)", "h^2(AE)", "h^2(DE)", "h^2(IE)", "h^2(AE+AAE)"}) +
             line({"0.3750", "0.1250", "0.2500", "0.5000", "0.0625", "0.0312", "0.1000", "0.0800"})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RptFunc::epi_var_comp_block(v, c.dom, c.env, c.rows_1D, c.rows_2D, 4, 15), title + c.body)
            << c.dom << c.env << c.rows_1D << c.rows_2D;

    // V(P) not above 0: the ratios are no numbers and print "---".
    RptFunc::EpiVarTotals z;
    z.miu = 1.0;
    z.VP = 0.0;
    // The total is derived from Ve_VP, so it turns into dashes as well, while the mean and the
    // zero variance still print as numbers.
    z.Ve_VP = z.h2_A = z.h2_I = NaN;
    EXPECT_EQ(RptFunc::epi_var_comp_block(z, false, false, false, false, 4, 15),
              "_variance_components ( population mean: 1.0000\tphenotypic variance: 0.0000\t"
              "Total Heritability: --- )\n" +
                  line({"h^2(A)", "h^2(I)", "V(e)/V(P)"}) + line({"---", "---", "---"}) + "\n\n");
}
