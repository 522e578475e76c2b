/*
 * Checks the individual genotype values that the engine predicts, the text report made from them,
 * and the sorting and listing helpers behind that report. Most tests fill a fake population with
 * coefficients, give the engine its effects through one_trait, set the global share and run
 * IndiGenPre, then compare the stored numbers and the text with expected ones. The set-up has to
 * be complete before IndiGenPre runs, because the results are built in that call.
 * SortIndiGenValTrait and InitGenIndx are also called directly, so that their ordering rules are
 * checked apart from the report.
 */
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "doubles/predict_engines.h"
#include "engine/PredFunc.h"

using namespace predict;

namespace {

// Numbering starts at 1 and is padded to two digits: index 7 gives "I08", index 14 gives "I15".
std::string name(long i) {
    const std::string n = std::to_string(i + 1);
    return (n.size() < 2 ? "I0" : "I") + n;
}

// 25 individuals, one QTL "1-3" with effect 2 whose coefficient is
// ((7 i) mod 25 - 12) / 10, so the values 2 x are distinct: the highest are
// I08 (2.4) and I15 (2.2), the lowest I01 (-2.4) and I19 (-2.2).
struct TwentyFive {
    // The engine is given the address of this population, and members are built in the order of
    // declaration, so popu has to stay ahead of m.
    FakePopu popu;
    MCIM m{&popu, nullptr};
    // 7 and 25 share no factor, so (7 i) mod 25 takes each value from 0 to 24 once. For i = 7, 49
    // mod 25 is 24, x is 1.2 and the value 2.4; for i = 18, 126 mod 25 is 1, x is -1.1 and the
    // value -2.2.
    TwentyFive() {
        Vec x;
        for (long i = 0; i < 25; ++i) {
            popu.names().push_back(name(i));
            x.push_back(((7 * i) % 25 - 12) / 10.0);
        }
        popu.A[3] = x;
        one_trait(m, {3}, {2.0}, {0.01}, 25);
    }
};

// With a single QTL the total and the contribution of that QTL are the same number, so one value
// fills both columns.
std::string cells(const std::string& first, const std::string& value) { return first + L(value, 15) + L(value, 15); }

}  // namespace

TEST(SortIndiGenVal, GroupsOfEqualValuesKeepEachIndividualOnce) {
    struct Case {
        Vec val;
        std::vector<std::string> names;
        LVec order;    // sorted, duplicates removed
        LVec ordered;  // ascending groups, later data position first
    };
    // In the first case the value 1 belongs to indices 1 and 3, the value 2 to 0 and 2, and the
    // value 3 to 4. Index 2 repeats A within its group and is dropped, which leaves {1, 3, 0, 4};
    // turning each group round gives {3, 1}, {0}, {4}.
    const Case cases[] = {
        // A's two observations have equal values: the later one goes.
        {{2, 1, 2, 1, 3}, {"A", "B", "A", "C", "D"}, {1, 3, 0, 4}, {3, 1, 0, 4}},
        // one individual in three environments
        {{0.5, 0.5, 0.5}, {"A", "A", "A"}, {0}, {0}},
        // two individuals with equal values both stay, the later first
        {{1, 1}, {"A", "B"}, {0, 1}, {1, 0}},
        // equal names in different groups both stay
        {{1, 2}, {"A", "A"}, {0, 1}, {0, 1}},
        // values closer than the tolerance form one group; the lower one
        // comes first in the sorted list and stays
        {{std::nextafter(0.5, 1.0), 0.5}, {"A", "A"}, {1}, {1}},
        {{}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        Vec val = c.val;
        // The 99 stands for left-over content: it must be gone afterwards, even when there are no
        // observations.
        LVec order, ordered{99};
        for (std::size_t i = 0; i < val.size(); ++i) order.push_back(static_cast<long>(i));
        // The count goes in as the number of observations and must come back as the number kept.
        long count = static_cast<long>(val.size());
        PredFunc::SortIndiGenValTrait(val, order, ordered, count, c.names);
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(ordered, c.ordered);
        EXPECT_EQ(count, static_cast<long>(c.ordered.size()));
    }
}

TEST(SortIndiGenVal, LargeGroupOfEqualValuesIsSortedInLinearTime) {
    // 60000 observations of 30000 individuals, all with the same value: a
    // pairwise comparison within the group would take minutes.
    const long n = 60000;
    Vec val(n, 1.0);
    std::vector<std::string> names;
    LVec order;
    for (long i = 0; i < n; ++i) {
        // Names repeat after 30000, so observation 30000 has the name of observation 0. The
        // earlier of the two is kept: order runs from 0 to 29999, and ordered, being one reversed
        // group, from 29999 down to 0.
        names.push_back("ind" + std::to_string(i % (n / 2)));
        order.push_back(i);
    }
    LVec ordered;
    long count = n;
    const auto start = std::chrono::steady_clock::now();
    PredFunc::SortIndiGenValTrait(val, order, ordered, count, names);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 5.0);
    // A wrong size ends the test here, because front() and back() of an empty vector are
    // undefined.
    ASSERT_EQ(count, n / 2);
    ASSERT_EQ(order.size(), static_cast<std::size_t>(n / 2));
    EXPECT_EQ(order.front(), 0);
    EXPECT_EQ(order.back(), n / 2 - 1);
    EXPECT_EQ(ordered.front(), n / 2 - 1);
    EXPECT_EQ(ordered.back(), 0);
}

TEST_F(PredictTest, HighestAndLowestTenPercent) {
    TwentyFive f;
    // No share is set here, so the 10 % of the expected headings must already be in force. Ten
    // percent of 25 is 2.5, which gives two individual rows in each part.
    g_IndiGenPre = true;
    f.m.IndiGenPre();
    EXPECT_EQ(f.m._ig_val_0[0], 25);
    EXPECT_DOUBLE_EQ(f.m._ig_val_1[0][7], 2.4);
    // A parent's vector holds its total first and then its contribution for the QTL, here 2 * 1
    // for P1 and 2 * -1 for P2.
    EXPECT_EQ(f.m._ig_val_2[0], (Vec{2.0, 2.0}));
    EXPECT_EQ(f.m._ig_val_3[0], (Vec{-2.0, -2.0}));
    const std::string head = L("Entry", 12) + L("G", 15) + L("1-3", 15) + "\n";
    // The 25 values average 0, so the printed mean of 10.5 is not taken from them.
    const std::string expected = "_individual_genotype_value" + L("\n_general", 20) + "Mean: 10.5000" +
                                 "\n_for_10%_highest_value\n" + head + cells(L("P1", 12), "2.0000") + "\n" +
                                 cells("I08\t", "2.4000") + "\n" + cells("I15\t", "2.2000") + "\n" +
                                 "\n_for_10%_lowest_value\n" + head + cells(L("P2", 12), "-2.0000") + "\n" +
                                 cells("I01\t", "-2.4000") + "\n" + cells("I19\t", "-2.2000") + "\n";
    EXPECT_EQ(f.m._indi_gen_txt[0], expected);
}

TEST_F(PredictTest, ShareIsTruncatedToWholePercentAndRows) {
    TwentyFive f;
    // In double arithmetic 0.29 * 100 falls just short of 29, which is why the heading shows 28.
    g_IndiGenScale = 0.29;  // 28 %, 7.25 rows
    f.m.IndiGenPre();
    const std::string& txt = f.m._indi_gen_txt[0];
    const std::size_t high = txt.find("\n_for_28%_highest_value\n");
    const std::size_t low = txt.find("\n_for_28%_lowest_value\n");
    ASSERT_NE(high, std::string::npos);
    ASSERT_NE(low, std::string::npos);
    // Rows from the coefficients: residue r of 7 i mod 25 belongs to i = 18 r mod 25.
    std::string high_rows, low_rows;
    // 18 is the inverse of 7 modulo 25, as 7 * 18 = 126 = 5 * 25 + 1. Residue 24 gives 432 mod 25
    // = 7, which is I08, the highest. The seven residues 24 to 18 and the seven from 0 to 6 match
    // the seven rows of each part.
    for (long r = 24; r > 17; --r) high_rows += name((18 * r) % 25) + "\t";
    for (long r = 0; r < 7; ++r) low_rows += name((18 * r) % 25) + "\t";
    // Walks from one line end to the next and collects the text up to and including the first tab.
    // A line whose next tab lies beyond its own end has none and is skipped, so only individual
    // rows count.
    auto names_in = [&](std::size_t from, std::size_t to) {
        std::string s;
        for (std::size_t p = txt.find('\n', from + 1); p < to; p = txt.find('\n', p + 1)) {
            const std::size_t tab = txt.find('\t', p);
            if (tab < txt.find('\n', p + 1)) s += txt.substr(p + 1, tab - p);
        }
        return s;
    };
    EXPECT_EQ(names_in(high, low), high_rows);
    EXPECT_EQ(names_in(low, txt.size()), low_rows);
}

TEST_F(PredictTest, FullShareListsEveryObservationInDataOrder) {
    TwentyFive f;
    f.popu.names()[3] = f.popu.names()[2];  // a repeated individual stays listed twice
    g_IndiGenScale = 1.0;
    f.m.IndiGenPre();
    EXPECT_EQ(f.m._ig_val_0[0], 25);
    // At full share the list in data order is used and the sorted one stays empty, so no repeated
    // name is dropped.
    EXPECT_EQ(f.m._ig_gen_1[0][0].size(), 25u);
    EXPECT_TRUE(f.m._ig_gen_1[0][1].empty());
    std::string expected = "_individual_genotype_value" + L("\n_general", 20) + "Mean: 10.5000" + L("\nEntry", 12) +
                           L("G", 15) + L("1-3", 15) + "\n" + cells(L("P1", 12), "2.0000") + "\n" +
                           cells(L("P2", 12), "-2.0000") + "\n";
    char value[32];
    for (long i = 0; i < 25; ++i) {
        // Same arithmetic as in the fixture: i = 3 gives 21 - 12 = 9, so x is 0.9 and the row
        // shows 1.8000.
        std::snprintf(value, sizeof value, "%.4f", 2.0 * (((7 * i) % 25 - 12) / 10.0));
        expected += cells(f.popu.names()[i] + "\t", value) + "\n";
    }
    EXPECT_EQ(f.m._indi_gen_txt[0], expected);
}

TEST_F(PredictTest, EqualParentsShowP2InBothParts) {
    TwentyFive f;
    f.popu.A[11] = Vec(25, 0.0);
    // The totals are 2 - 2 = 0 for P1 and -2 + 2 = 0 for P2, a tie.
    one_trait(f.m, {3, 11}, {2.0, -2.0}, {0.01, 0.01}, 25);
    g_IndiGenScale = 0.0;  // no individual rows
    f.m.IndiGenPre();
    const std::string head = L("Entry", 12) + L("G", 15) + L("1-3", 15) + L("2-5", 15) + "\n";
    const std::string parent = L("P2", 12) + L("0.0000", 15) + L("-2.0000", 15) + L("2.0000", 15) + "\n";
    EXPECT_EQ(f.m._indi_gen_txt[0], "_individual_genotype_value" + L("\n_general", 20) + "Mean: 10.5000" +
                                        "\n_for_0%_highest_value\n" + head + parent + "\n_for_0%_lowest_value\n" +
                                        head + parent);
}

TEST_F(PredictTest, DominanceValuesParentsAndResiduals) {
    FakePopu popu;
    popu.names() = {"a", "b", "c", "d"};
    popu.A[3] = {1, -1, 0, 0.5};
    popu.D[3] = {-0.5, -0.5, 0.5, 0};
    DomEngine m(&popu);
    one_trait(m, {3}, {2.0}, {0.01}, 4);
    m._d = {{1.0}};
    m._d_p = {{0.01}};
    g_outresid = true;
    // A share of 1 would leave the sorted list checked at the end empty.
    g_IndiGenScale = 0.5;
    m.IndiGenPre();
    // 2 x + z per observation; parents 2 - 0.5 and -2 - 0.5.
    const Vec values{1.5, -2.5, 0.5, 1.0};
    EXPECT_EQ(m._ig_val_1[0], values);
    EXPECT_EQ(m._ig_env_1[0], (std::vector<Vec>{values}));
    // The QTL entry joins the additive and dominance parts; the dominance part is -0.5 for both
    // parents.
    EXPECT_EQ(m._ig_val_2[0], (Vec{1.5, 1.5}));
    EXPECT_EQ(m._ig_val_3[0], (Vec{-2.5, -2.5}));
    EXPECT_EQ(m._resid[0], values);
    EXPECT_EQ(m._resid_QTL[0], (std::vector<Vec>{values}));
    // The ascending values -2.5, 0.5, 1.0 and 1.5 belong to b, c, d and a.
    EXPECT_EQ(m._ig_gen_1[0][1], (LVec{1, 2, 3, 0}));
}

TEST_F(PredictTest, PairContributionsAndPairColumn) {
    FakePopu popu;
    popu.names() = {"a", "b"};
    popu.A[3] = {1, -1};
    popu.A[11] = {1, 1};
    PairEngine m(&popu);
    one_trait(m, {3, 11}, {0.5, 0.25}, {0.01, 0.01}, 2);
    m._epi_num = {1};
    m._epi_itvl = {{{3}, {11}}};
    m._epi_pos = {{{0.0}, {0.0}}};
    m._epi_shown = {{1}};
    m._aa = {{2.0}};
    m._aa_p = {{0.01}};
    m._sg_gen_4 = {{{0}, {1}}};
    g_IndiGenScale = 1.0;
    // a gives 0.5 + 0.25 + 2 = 2.75, and b gives -0.5 + 0.25 - 2 = -2.25.
    m.IndiGenPre();
    // a: 0.5 x0 + 0.25 x1, aa: 2 x0 x1
    EXPECT_EQ(m._ig_val_1[0], (Vec{2.75, -2.25}));
    EXPECT_EQ(m._ig_env_2[0], (std::vector<Vec>{{2.0, -2.0}}));
    EXPECT_EQ(m._ig_val_2[0], (Vec{2.75, 0.5, 0.25, 2.0}));
    // Both coefficients of P2 are -1, so the single effects change sign but their product does
    // not: -0.5 - 0.25 + 2 = 1.25.
    EXPECT_EQ(m._ig_val_3[0], (Vec{1.25, -0.5, -0.25, 2.0}));
    EXPECT_NE(m._indi_gen_txt[0].find(L("\nEntry", 12) + L("G", 15) + L("1-3", 15) + L("2-5", 15) +
                                      L("1-3/2-5", 15) + "\n"),
              std::string::npos);
}

TEST_F(PredictTest, ObservationListsPerEnvironment) {
    FakePopu popu;
    popu.names() = {"a", "b", "a", "b", "c"};
    popu.envs() = {"E1", "E2", "E1", "E2", "E1"};
    popu.env_classes = {"E1", "E2", "E3"};
    popu.A[3] = {1, 1, 1, 1, -1};
    MCIM m(&popu, nullptr);
    one_trait(m, {3}, {1.0}, {0.01}, 5);
    struct Case { long env; LVec list; };
    // Environment -1 selects every observation; other numbers index env_classes. E3 has no
    // observation and gives an empty list. Repeated individuals stay, such as a at 0 and 2 in E1.
    const Case cases[] = {{-1, {0, 1, 2, 3, 4}}, {0, {0, 2, 4}}, {1, {1, 3}}, {2, {}}};
    for (const Case& c : cases) {
        LVec out{7};
        long count = -1;
        m.InitGenIndx(0, c.env, out, count);
        EXPECT_EQ(out, c.list) << c.env;
        EXPECT_EQ(count, static_cast<long>(c.list.size()));
    }

    // Two environments: each gets its own part after the general one.
    m._env_num = 2;
    // These effects shift the mean of 10.5 to the 11 and 10 expected in the two headings.
    m._env_eff = {{0.5, -0.5}};
    g_IndiGenScale = 1.0;
    m.IndiGenPre();
    EXPECT_EQ(m._ig_idx, (std::vector<LVec>{{3}, {2}}));
    const std::string& txt = m._indi_gen_txt[0];
    const std::size_t e1 = txt.find("\n\n\n" + L("_environment_1", 20) + "Mean: 11.0000" + L("\nEntry", 12) +
                                    L("G+GE1", 15) + L("1-3", 15) + "\n");
    const std::size_t e2 = txt.find("\n\n\n" + L("_environment_2", 20) + "Mean: 10.0000" + L("\nEntry", 12) +
                                    L("G+GE2", 15) + L("1-3", 15) + "\n");
    EXPECT_NE(e1, std::string::npos);
    EXPECT_NE(e2, std::string::npos);
    EXPECT_LT(e1, e2);

    // Ordered environment lists that the engine left empty give no rows.
    g_IndiGenScale = 0.5;
    // A share below 1 reads the ordered lists instead of those in data order; the environment
    // heading must still appear.
    m.IndiGenPre();
    EXPECT_NE(m._indi_gen_txt[0].find(L("_environment_2", 20)), std::string::npos);
}
