// The multi-parent Monte-Carlo evaluator: founder numbering and the offsets
// of every founder-level group in an engine row, true values through the
// founders' allele classes, the intake's cell rules, the summaries and the
// report against values worked by hand, and whole runs of simutest_mt.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "engine/Varnex.h"
#include "simu_fixture.h"
#include "simulation/SimuTest_MT.h"
#include "simulation/cross_simu_MT.h"

using testutil::DefaultSettings;

namespace {

class SimuTestMT : public DefaultSettings {};

using Rows = std::vector<std::vector<std::string>>;

// One engine table of trait 1: a head line and rows. Every row's cells are
// given whole; `cells` builds the head line of a founder-level table.
struct Table {
    std::vector<std::string> head;
    std::vector<std::vector<std::string>> rows;
    Rows text() const {
        auto join = [](const std::vector<std::string>& c) {
            std::string s;
            for (const std::string& x : c) s += x + " ";
            return s;
        };
        Rows t(1);
        t[0].push_back(join(head));
        for (const auto& r : rows) t[0].push_back(join(r));
        return t;
    }
};

// Head line of a QTL table (loci 1) or pair table (loci 2): the location
// cells, then every kind's groups, labels as the engines write them.
std::vector<std::string> head_of(long loci, const std::vector<std::vector<std::string>>& kinds) {
    std::vector<std::string> h = {"QTL", "interval", "position", "range"};
    if (loci == 2) h = {"QTL_i", "interval_i", "position_i", "range_i", "QTL_j", "interval_j", "position_j", "range_j"};
    for (const auto& labels : kinds) {
        for (const std::string& l : labels) {
            h.push_back(l);
            h.push_back("SE");
            h.push_back("P-Value");
        }
    }
    return h;
}

std::vector<std::string> labels(const char* stem, long n, long envs) {
    std::vector<std::string> out;
    const long m = SimuTest_MT::pair_count(n);
    for (long e = 0; e < std::max(envs, 1L); ++e) {
        const long env = envs > 0 ? e : -1;
        const std::string s = stem;
        const long count = s == "A" ? n : s == "D" ? m : n * n;
        for (long g = 0; g < count; ++g)
            out.push_back(s == "A" ? SimuTest_MT::label_A(g, env)
                          : s == "D" ? SimuTest_MT::label_D(g, n, env)
                                     : SimuTest_MT::label_AA(g, n, env));
    }
    return out;
}

// A row whose estimate cells hold their own cell index and whose P-values
// are `p`.
std::vector<std::string> row_of(long loci, std::size_t cells, const std::string& p) {
    std::vector<std::string> r = {"1-2", "M2-M3", "14.0", "12.0-16.0"};
    if (loci == 2) r.insert(r.end(), {"2-3", "M9-M10", "24.0", "20.0-26.0"});
    while (r.size() < cells) {
        r.push_back(std::to_string(r.size()));
        r.push_back("0.1");
        r.push_back(p);
    }
    return r;
}

// The words of the line of `text` that starts with `first`, without the
// "Est.(SD)" cells.
std::vector<std::string> heading(const std::string& text, const std::string& first, int which = 0) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, first.size(), first) != 0 || which-- > 0) continue;
        std::istringstream w(line);
        std::vector<std::string> out;
        for (std::string x; w >> x;) {
            if (x != "Est.(SD)") out.push_back(x);
        }
        return out;
    }
    return {};
}

}  // namespace

TEST_F(SimuTestMT, FounderPairsAndCombinationsAreNumberedOneWayForLabelsAndTruth) {
    EXPECT_EQ(SimuTest_MT::pair_count(4), 6);
    EXPECT_EQ(SimuTest_MT::pair_count(8), 28);
    const std::vector<std::string> four = {"D12", "D13", "D14", "D23", "D24", "D34"};
    for (long p = 0; p < 6; ++p) {
        EXPECT_EQ(SimuTest_MT::label_D(p, 4), four[p]);
        const auto ab = SimuTest_MT::founder_pair(p, 4);
        EXPECT_EQ(SimuTest_MT::pair_number(ab.first, ab.second, 4), p);
    }
    EXPECT_EQ(SimuTest_MT::label_D(27, 8), "D78");
    EXPECT_EQ(SimuTest_MT::label_D(7, 8, 1), "D23E2");
    EXPECT_EQ(SimuTest_MT::label_AA(1, 4), "AA12");
    EXPECT_EQ(SimuTest_MT::label_AA(4, 4), "AA21");
    EXPECT_EQ(SimuTest_MT::label_AA(63, 8, 0), "AA88E1");
    EXPECT_EQ(SimuTest_MT::label_A(3, 1), "A4E2");
}

TEST_F(SimuTestMT, EveryGroupIsReadAtItsOffsetForFourAndEightFounders) {
    struct Case {
        long n;
        long aae_env2_offset;
    };
    for (const Case c : {Case{4, 48}, Case{8, 192}}) {
        SCOPED_TRACE(c.n);
        SimuTest_MT mc(1);
        mc._founder_num = c.n;
        mc._env_num = 2;
        Table q;
        q.head = head_of(1, {labels("A", c.n, 0), labels("D", c.n, 0), labels("A", c.n, 2), labels("D", c.n, 2)});
        q.rows = {row_of(1, q.head.size(), "0.01")};
        Table e;
        e.head = head_of(2, {labels("AA", c.n, 0), labels("AA", c.n, 2)});
        e.rows = {row_of(2, e.head.size(), "0.01")};
        mc.init_QTL_rows(q.text());
        mc.init_epi_rows(e.text());
        mc.read_QTL_rows(0, q.text());
        mc.read_epi_rows(0, e.text());
        const long n = c.n, m = n * (n - 1) / 2;
        EXPECT_EQ(mc._col_D, 4 + 3 * n);
        EXPECT_EQ(mc._col_AE, mc._col_D + 3 * m);
        EXPECT_EQ(mc._col_DE, mc._col_AE + 3 * 2 * n);
        EXPECT_EQ(mc._col_AA, 8);
        EXPECT_EQ(mc._col_AAE, 8 + 3 * n * n);
        ASSERT_EQ(mc._rst_MT_A[0].size(), 1u);
        EXPECT_EQ(mc._rst_MT_A[0][0].size(), static_cast<std::size_t>(n));
        EXPECT_EQ(mc._rst_MT_A[0][0][n - 1], 4 + 3 * (n - 1));
        EXPECT_EQ(mc._rst_MT_D[0][0].size(), static_cast<std::size_t>(m));
        EXPECT_EQ(mc._rst_MT_D[0][0][m - 1], mc._col_D + 3 * (m - 1));
        // Environment 2 of AE and DE: after all founders (pairs) of environment 1.
        ASSERT_EQ(mc._rst_MT_AE[0].size(), 2u);
        EXPECT_EQ(mc._rst_MT_AE[0][1][0][0], mc._col_AE + 3 * n);
        EXPECT_EQ(mc._rst_MT_DE[0][1][0][1], mc._col_DE + 3 * (m + 1));
        EXPECT_EQ(mc._rst_MT_AA[0][0].size(), static_cast<std::size_t>(n * n));
        EXPECT_EQ(mc._rst_MT_AAE[0][1][0][0], mc._col_AAE + c.aae_env2_offset);
        EXPECT_EQ(mc._rst_epi_chs[1][0][0], 2);
        EXPECT_EQ(mc._rst_epi_pos[1][0][0], 24.0);
        EXPECT_EQ(mc._rst_epi_SI[3][0][0], 26.0);
        // Groups per row: 6 D, 8 AE, 12 DE, 16 AA, 32 AAE for four founders.
        if (n == 4) {
            EXPECT_EQ(mc._rst_MT_AE[0][0][0].size() + mc._rst_MT_AE[0][1][0].size(), 8u);
            EXPECT_EQ(mc._rst_MT_DE[0][0][0].size() + mc._rst_MT_DE[0][1][0].size(), 12u);
            EXPECT_EQ(mc._rst_MT_AAE[0][0][0].size() + mc._rst_MT_AAE[0][1][0].size(), 32u);
        }
    }
}

TEST_F(SimuTestMT, TrueValuesGoThroughTheFoundersAlleleClasses) {
    SimuTest_MT mc(1);
    mc._founder_num = 4;
    // Founders 1 and 2 in class 0, founder 3 in class 1, founder 4 in class 2.
    mc._par_MT_founder_cat = {{0, 0, 1, 2}};
    mc._par_MT_D_cat = {{{0, 1, 2}, {1, 0, 3}, {2, 3, 0}}};
    mc._par_MT_A = {{1.0, 3.0, -1.0}};
    mc._par_MT_D = {{0.0, 10.0, 20.0, 30.0}};
    mc._par_MT_AE = {{{0.1, 0.2}, {0.3, 0.4}, {0.5, 0.6}}};
    mc._par_MT_DE = {{{0, 0}, {1, 2}, {3, 4}, {5, 6}}};
    // Founders' A 1, 1, 3, -1 centred over the founders (mean 1), as the
    // engine codes its estimates; dominance as it is.
    const std::vector<double> A = {0, 0, 2, -2};
    const std::vector<double> D = {0, 10, 20, 10, 20, 30};  // indices 0, 1, 2, 1, 2, 3
    for (long k = 0; k < 4; ++k) EXPECT_EQ(mc.true_A(0, k), A[k]);
    for (long p = 0; p < 6; ++p) EXPECT_EQ(mc.true_D(0, p), D[p]) << p;
    EXPECT_DOUBLE_EQ(mc.true_AE(0, 1, 1), 0.2 - 0.35);  // 0.2, 0.2, 0.4, 0.6
    EXPECT_DOUBLE_EQ(mc.true_AE(0, 3, 0), 0.5 - 0.25);  // 0.1, 0.1, 0.3, 0.5
    EXPECT_EQ(mc.true_DE(0, 5, 1), 6.0);
    EXPECT_EQ(mc.true_DE(0, 0, 1), 0.0);
    // AA class of founder a at QTL i with b at QTL j.
    mc._par_MT_AA_cat = {{{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}, {0, 1, 2, 3}}};
    mc._par_MT_AA = {{0.6, 0, 0, -0.6, 0, 0.4, -0.4, 0, -0.6, 0, 0, 0.6}};
    mc._par_MT_AAE = {std::vector<std::vector<double>>(12, {0.5, -0.5})};
    // The 4 x 4 table of founder combinations (rows: founder at QTL i) is
    // 0.6 0 0 -0.6 / 0 0.4 -0.4 0 / -0.6 0 0 0.6 / 0.6 0 0 -0.6; its rows,
    // columns and whole have mean 0 except the columns 1 and 4 (0.15 and
    // -0.15), which the double centring takes off.
    EXPECT_DOUBLE_EQ(mc.true_AA(0, 0), 0.6 - 0.15);
    EXPECT_DOUBLE_EQ(mc.true_AA(0, 4 * 3 + 3), -0.6 + 0.15);
    EXPECT_DOUBLE_EQ(mc.true_AA(0, 4 * 1 + 2), -0.4 + 0.1);
    // A constant AAE table is no effect of any combination.
    EXPECT_DOUBLE_EQ(mc.true_AAE(0, 5, 1), 0.0);
    // Beyond the tables: 0.
    EXPECT_EQ(mc.true_A(3, 0), 0.0);
    EXPECT_EQ(mc.true_AA(2, 0), 0.0);
}

TEST_F(SimuTestMT, EveryEffectEntryDecidesWhetherAQTLOrPairEnters) {
    cross_simu_MT s;
    s._founder_num = 4;
    s._env_num = 1;
    s._QTL_num = 3;
    s._QTL_name = {"Q1", "Q2", "Q3"};
    s._QTL_chr = {1, 2, 3};
    s._QTL_pos = {10, 20, 30};
    s._founder_cat = {{0, 1, 2, 3}, {0, 0, 1, 2}, {0, 0, 1, 1}};
    s._D_cat = {{}, {{0, 1, 2}, {1, 0, 3}, {2, 3, 0}}, {{0, 1}, {1, 0}}};
    s._A_value = {{0, 0, 0, 0}, {0, 1, -1}, {0, 0}};  // Q2's class 0 carries no effect
    s._D_value = {{0}, {0, 0, 0, 0}, {0, 0.5}};       // Q3 dominance only
    s._QTL_AE = {{}, {}, {}};
    s._QTL_DE = {{}, {}, {}};
    s._epi_num = 2;
    s._epi_name = {"E1", "E2"};
    s._epi_QTL_i = {"Q1", "Q2"};
    s._epi_QTL_j = {"Q2", "Q3"};
    s._epi_AA_cat.assign(2, std::vector<std::vector<long>>(4, std::vector<long>(4, 0)));
    s._epi_AA_value = {{0, 0.3}, {0, 0}};  // E2 has no effect
    s._epi_AAE = {{}, {}};
    SimuTest_MT mc(1);
    mc.GetParInfo(&s);
    EXPECT_EQ(mc._founder_num, 4);
    EXPECT_EQ(mc._env_num, 0);
    EXPECT_EQ(mc._par_QTL_chs, (SimuTest::LVec{2, 3}));
    EXPECT_EQ(mc._par_MT_A.size(), 2u);
    EXPECT_EQ(mc._par_MT_D.size(), 2u);
    EXPECT_EQ(mc._par_MT_founder_cat[1], (SimuTest::LVec{0, 0, 1, 1}));
    // The pair of the left-out Q1 still stands at Q1.
    ASSERT_EQ(mc._par_epi_chs[0].size(), 1u);
    EXPECT_EQ(mc._par_epi_chs[0][0], 1);
    EXPECT_EQ(mc._par_epi_pos[1][0], 20.0);
    EXPECT_EQ(mc._par_MT_AA[0][1], 0.3);
}

TEST_F(SimuTestMT, IntakeKeepsSignificantRowsAndReadsCellsAsNumbers) {
    g_SL_effect = 0.05;
    SimuTest_MT mc(2);
    mc._founder_num = 4;
    mc._env_num = 0;  // one environment: x-environment labels are not read
    Table q;
    q.head = head_of(1, {labels("A", 4, 0), labels("A", 4, 2)});
    std::vector<std::string> dashes = row_of(1, q.head.size(), "---");
    std::vector<std::string> weak = row_of(1, q.head.size(), "0.2");
    std::vector<std::string> one = row_of(1, q.head.size(), "0.3");
    one[4] = "0.5000(2)";
    one[6 + 3 * 2] = "0.0100";  // founder 3's P-value
    weak[7 * 3 + 4 + 2] = "0.001";  // a significant AE cell of a one-environment run does not count
    q.rows = {dashes, weak, one};
    mc.init_QTL_rows(q.text());
    mc.read_QTL_rows(0, q.text());
    ASSERT_EQ(mc._rst_QTL_chs[0].size(), 1u);
    EXPECT_EQ(mc._rst_MT_A[0][0][0], 0.5);
    EXPECT_EQ(mc._rst_MT_A_p[0][0][2], 0.01);
    EXPECT_EQ(mc._rst_QTL_SI[1][0][0], 16.0);
    EXPECT_TRUE(mc._rst_MT_AE[0].empty());

    // A pair row whose P cells read "---" counts as significant.
    Table e;
    e.head = head_of(2, {labels("AA", 4, 0)});
    e.rows = {row_of(2, e.head.size(), "0.9")};
    e.rows[0][8 + 3 * 5 + 2] = "---";
    mc.init_epi_rows(e.text());
    mc.read_epi_rows(1, e.text());
    ASSERT_EQ(mc._rst_epi_chs[0][1].size(), 1u);
    EXPECT_EQ(mc._rst_MT_AA_p[1][0][5], 0.0);

    // A row shorter than the groups its head line announces stops the run.
    Table s = q;
    s.rows = {row_of(1, 10, "0.01"), row_of(1, 12, "0.01")};
    s.rows[0] = one;
    EXPECT_THROW_MSG(mc.read_QTL_rows(1, s.text()),
                     "Row 2 of the 1D effect table of replicate 2 has 13 cells where its head line needs 16!");
    // A table without founder effects (a two-parent engine's) is refused.
    Table two;
    two.head = {"QTL", "interval", "position", "range", "A", "SE", "P-Value"};
    SimuTest_MT fresh(1);
    fresh._founder_num = 4;
    EXPECT_THROW_MSG(fresh.init_QTL_rows(two.text()),
                     "The head line of the 1D effect table of replicate 1 has no founder effect \"A1\" at its fifth "
                     "cell!");
}

TEST_F(SimuTestMT, SummariesAndReportAgainstHandWorkedValues) {
    SimuTest_MT mc(1);
    mc._founder_num = 4;
    mc._env_num = 2;
    mc._par_QTL_chs = {1};
    mc._par_QTL_pos = {35.0};
    mc._par_MT_founder_cat = {{0, 0, 1, 2}};
    mc._par_MT_D_cat = {{{0, 1, 2}, {1, 0, 3}, {2, 3, 0}}};
    mc._par_MT_A = {{1.0, 1.0, -1.0}};
    mc._par_MT_D = {{0.0, 0.2, 0.4, 0.6}};
    mc._par_MT_AE = {{{0.1, -0.1}, {0.3, -0.3}, {0.0, 0.0}}};
    mc._par_MT_DE = {std::vector<std::vector<double>>(4, {0.0, 0.0})};
    // Two detections of replicate 1 fall on the one true QTL; a third lies
    // on chromosome 2.
    Table q;
    q.head = head_of(1, {labels("A", 4, 0), labels("D", 4, 0), labels("A", 4, 2), labels("D", 4, 2)});
    std::vector<std::string> a = row_of(1, q.head.size(), "0.01");
    std::vector<std::string> b = a, c = a;
    a[2] = "34.0";
    b[2] = "37.0";
    a[4] = "1.5";   // founder 1: true 1
    b[4] = "0.5";
    a[7] = "2.0";   // founder 2: true 1
    b[7] = "0.0";
    c[0] = "2-3";
    q.rows = {a, b, c};
    mc.init_QTL_rows(q.text());
    mc.read_QTL_rows(0, q.text());
    mc.CalcuQTLSummStat();
    EXPECT_EQ(mc._QTL_detected, 3);
    EXPECT_EQ(mc._QTL_false, 1);
    EXPECT_EQ(mc._QTL_power[0], 2.0);  // two matches in one replicate
    EXPECT_DOUBLE_EQ(mc._QTL_pos_mean[0], 35.5);
    EXPECT_DOUBLE_EQ(mc._QTL_pos_sd[0], std::sqrt((1.0 + 4.0) / 2.0));
    // True A of founders 1 and 2: 1 less the founders' mean 0.5.
    EXPECT_DOUBLE_EQ(mc._MT_QTL_A_mean[0][0], 1.0);
    EXPECT_DOUBLE_EQ(mc._MT_QTL_A_sd[0][0], std::sqrt(0.5));          // (1 + 0) / 2 under the root
    EXPECT_DOUBLE_EQ(mc._MT_QTL_A_sd[0][1], std::sqrt(2.5 / 2.0));    // (2.25 + 0.25) / 2
    ASSERT_EQ(mc._MT_QTL_AE_mean[0].size(), 4u);
    EXPECT_EQ(mc._MT_QTL_AE_mean[0][0].size(), 2u);

    std::ostringstream out;
    mc.output(out);
    const std::string r = out.str();
    EXPECT_EQ(heading(r, "QTL"), (std::vector<std::string>{"QTL", "In.Chs.", "Pos.", "SI", "A1", "A2", "A3", "A4",
                                                             "D12", "D13", "D14", "D23", "D24", "D34", "Power"}));
    std::vector<std::string> env = {"QTL", "In.Chs.", "Pos.", "SI"};
    for (const char* l : {"A1E1", "A2E1", "A3E1", "A4E1", "A1E2", "A2E2", "A3E2", "A4E2", "D12E1", "D13E1", "D14E1",
                          "D23E1", "D24E1", "D34E1", "D12E2", "D13E2", "D14E2", "D23E2", "D24E2", "D34E2"})
        env.push_back(l);
    env.push_back("Power");
    EXPECT_EQ(heading(r, "QTL", 1), env);
    // Row 1: true position, mean(sd) of the two matches, the D of founder
    // pair (1,3) through dominance index 1, power 200%.
    EXPECT_NE(r.find("1         1         35.000000 35.50(1.58)         "), std::string::npos) << r;
    EXPECT_NE(r.find("0.500000  1.00(0.71)          0.500000  1.00(1.12)          "), std::string::npos) << r;
    EXPECT_NE(r.find("0.200000  "), std::string::npos);
    EXPECT_NE(r.find("200.0     \n"), std::string::npos);
    // No pair table: the report ends after the QTL tables.
    EXPECT_EQ(r.find("epistasis"), std::string::npos);

    // With a pair table the pair heading runs AA11, AA12 ... AA44.
    Table e;
    e.head = head_of(2, {labels("AA", 4, 0)});
    mc.init_epi_rows(e.text());
    mc._par_epi_chs = {{1}, {2}};
    mc._par_epi_pos = {{35.0}, {53.0}};
    mc.CalcuEpiSummStat();
    std::ostringstream out2;
    mc.output(out2);
    std::vector<std::string> pair = {"Epi", "In.Chs.i", "Pos.i", "In.Chs.j", "Pos.j"};
    for (long c2 = 0; c2 < 16; ++c2) pair.push_back(SimuTest_MT::label_AA(c2, 4));
    pair.push_back("Power");
    EXPECT_EQ(heading(out2.str(), "Epi"), pair);
    EXPECT_EQ(pair[5], "AA11");
    EXPECT_EQ(pair[9], "AA21");
    EXPECT_NE(out2.str().find("False discovery rate of epistasis: nan\n"), std::string::npos);

    // No replicate ran: headings without founder groups and no rows.
    SimuTest_MT none(0);
    std::ostringstream out3;
    none.output(out3);
    EXPECT_EQ(heading(out3.str(), "QTL"), (std::vector<std::string>{"QTL", "In.Chs.", "Pos.", "SI", "Power"}));
    EXPECT_EQ(out3.str().find("\n1    "), std::string::npos);
}

namespace {

// A four-founder funnel bred to RI lines by sib mating, one environment, two
// chromosomes; Q1 (founders 1 and 2 share a class) and an AA pair with Q2.
std::string mt_par(const std::string& dir, long founders = 4) {
    std::string text = "_Map_File \"" + dir + "m.map\"\n_Data_File \"" + dir + "m.txt\"\n_QTL_Effect_File \"" +
                       dir + "m.qtl\"\n" +
                       "_Seed 24680\n_Environment_Number 1\n_Replication_Number 1\n_V(En)/Vp 0\n_V(Rp)/Vp 0\n"
                       "_V(Er)/Vp 0.2\n_Trait_Mean 50\n" +
                       "_Multiway_Cross " + std::to_string(founders) +
                       "\n_Initial_By_Intercross no\n_Cross_Information S S S S S S S S S S\n"
                       "_Progeny_Number 200 1 1 1 1 1 1 1 1 1\n" +
                       "_Existed_Linkage_Map no\n_Chromosome_Number 2\n_Marker_Number 8 8\n_Interval_Distance 10 10\n"
                       "_Distance_Variance 0 0\n_Marker_Informative 1\n";
    if (founders == 2) return text + "_QTL_Number 1\n_QTL Q1\n_In_Chromosome 1\n_Marker_Interval 3\n_Distance 5\n"
                                     "_A_Effect 1 -1\n_QTL_End\n_Epistasis_Number 0\n";
    return text +
           "_QTL_Number 2\n"
           "_QTL Q1\n_In_Chromosome 1\n_Marker_Interval 3\n_Distance 5\n_A_Effect_Amount 3\n"
           "_A_Effect_Category 12 3 4\n_A_Effect 2 1 -1\n_QTL_End\n"
           "_QTL Q2\n_In_Chromosome 2\n_Marker_Interval 5\n_Distance 3\n_A_Effect 1 0.5 -0.5 -1\n_QTL_End\n"
           "_Epistasis_Number 1\n_Epistasis E1\n_QTL_i Q1\n_QTL_j Q2\n"
           "_AA_Effect 2 0 0 -2  0 1.5 -1.5 0  -2 0 0 2\n_Epistasis_End\n";
}

}  // namespace

TEST_F(SimuTestMT, DriverArgumentsAndTwoFounderFilesAreRefused) {
    const std::string dir = simutest::scratch_dir("mtmc_args");
    const std::string par = testutil::scratch_file("mtmc.par", mt_par(dir));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{par, dir + "r.txt"}, std::vector<std::string>{par, par, dir + "r.txt", "2"}}) {
        const testutil::VarnexRun run = testutil::run_program("simutest_mt", args);
        EXPECT_EQ(run.status, 255);
        EXPECT_NE(run.console.find("More command-line parameters required!"), std::string::npos) << run.console;
    }
    const std::string two = testutil::scratch_file("mtmc2.par", mt_par(dir, 2));
    const testutil::VarnexRun run = testutil::run_program("simutest_mt", {two, dir + "r.txt", "2"});
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.console.find("simulates 2 founders: the multi-parent evaluation needs four or eight"),
              std::string::npos)
        << run.console;
    EXPECT_FALSE(std::filesystem::exists(dir + "r.txt"));
    // The time line's form.
    EXPECT_EQ(Varnex::time_used(3725), "1:2:5");
    EXPECT_EQ(Varnex::time_used(0), "0:0:0");
}

TEST_F(SimuTestMT, PlantedFounderEffectsAndPairAreFoundAndRunsRepeatByteForByte) {
    const std::string dir = simutest::scratch_dir("mtmc_run");
    const std::string par = testutil::scratch_file("mtmc_run.par", mt_par(dir));
    // 20 replicates: the rates below are judged over all of them.
    const testutil::VarnexRun run = testutil::run_program("simutest_mt", {par, dir + "r1.txt", "20"});
    ASSERT_EQ(run.status, 0) << run.console;
    for (const char* line : {"The 1th data generation complete!\n", "The 20th computation complete!\n",
                             "The 20th result reading complete!\n", "Replicate 20 of 20 done, time used "})
        EXPECT_NE(run.console.find(line), std::string::npos) << line;
    const std::string r = testutil::read_file(dir + "r1.txt");
    // Q1's founders 1 and 2 share class 12, whose effect 2 is shared out: A
    // of 1 each, founder 3 1 and founder 4 -1; centred over the founders
    // (mean 0.5) as the engine codes them: 0.5, 0.5, 0.5, -1.5.
    const std::string q1 = "1         1         25.000000 ";
    const std::size_t at = r.find(q1);
    ASSERT_NE(at, std::string::npos) << r;
    const std::string row = r.substr(at, r.find('\n', at) - at);
    EXPECT_NE(row.find("0.500000  "), std::string::npos) << row;
    EXPECT_NE(row.find("-1.500000 "), std::string::npos) << row;
    EXPECT_NE(row.substr(row.size() - 10), "0.0       ") << row;
    const std::size_t at2 = r.find("2         2         43.000000 ");
    ASSERT_NE(at2, std::string::npos) << r;
    EXPECT_EQ(r.substr(r.find('\n', at2) - 10, 10), "100.0     ") << r;
    // The pair; AA11 is class (12, 1), whose effect 2 is shared out over
    // the two founder combinations in it (the founder table's row 1 and
    // column 1 have mean 0: centring keeps 1). Its power over runs of 60
    // replicates of two other seeds was 58% (10 sib generations) and 72%
    // (20); at least 5 of 20 (25%) fails a sound run with probability below
    // 0.002, and an idle pair scan always. At most one false pair.
    const std::size_t p = r.find("\n1         1         25.000000 ", r.find("Epi "));
    ASSERT_NE(p, std::string::npos) << r;
    const std::string pair = r.substr(p + 1, r.find('\n', p + 1) - p - 1);
    EXPECT_GE(std::atof(testutil::words(pair).back().c_str()), 25.0) << r;
    EXPECT_EQ(pair.substr(90, 10), "1.000000  ") << pair;
    const std::size_t false_pairs = r.find("False discovery epistasis number: ");
    ASSERT_NE(false_pairs, std::string::npos) << r;
    EXPECT_LE(std::atoi(r.c_str() + false_pairs + 34), 1) << r;

    // Two replicates, on the default, 1 and 8 threads (the replicates mapped
    // side by side): the same bytes.
    std::string two;
    for (const char* threads : {"", "1", "8"}) {
        const testutil::VarnexRun again = testutil::run_program(
            "simutest_mt", {par, dir + "r2.txt", "2"}, *threads ? std::string("OMP_NUM_THREADS=") + threads : "");
        ASSERT_EQ(again.status, 0);
        if (two.empty()) two = testutil::read_file(dir + "r2.txt");
        EXPECT_EQ(testutil::read_file(dir + "r2.txt"), two) << threads;
    }
}
