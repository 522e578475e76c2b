// Mapping runs of founder lines tried in two environments, on simulated
// files with planted effects (tools/make-founder-example.py --environments):
// the engine the factory picks, the founder-by-environment effects of a QTL,
// a clean null population, and a founder-by-founder pair whose cells change
// with the environment, the same on any thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "common/GlobVarb.h"
#include "doubles/engine_fixture.h"
#include "engine/MCIM_creator.h"
#include "models/multiparent/MCIM_MT_E.h"
#include "models/multiparent/MCIM_MT_IE.h"
#include "selection/mk_slct_MT_E.h"
#include "selection/mk_slct_MT_IE.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;

// One row of an effect table: its location words and every labelled effect
// with its p-value.
struct EffRow {
    std::vector<std::string> loc;
    std::map<std::string, std::pair<double, double>> eff;  // label -> (estimate, p)
};

// The head words and rows of the table after keyword ("_1D_effect" or
// "_2D_effect"); loc location cells lead each row.
std::vector<EffRow> table(const std::string& report, const std::string& keyword, std::size_t loc,
                          std::vector<std::string>* head_out = nullptr) {
    std::vector<EffRow> rows;
    const std::size_t at = report.find(keyword + "\n");
    if (at == std::string::npos) return rows;
    std::istringstream in(report.substr(at + keyword.size() + 1));
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> head = testutil::words(line);
    if (head_out) *head_out = head;
    while (std::getline(in, line) && !line.empty() && line[0] != '_') {
        const std::vector<std::string> w = testutil::words(line);
        EffRow r;
        r.loc.assign(w.begin(), w.begin() + static_cast<long>(loc));
        for (std::size_t k = loc; k + 2 < w.size() && k + 2 < head.size(); k += 3)
            r.eff[head[k]] = {std::stod(w[k]), std::stod(w[k + 2])};
        rows.push_back(r);
    }
    return rows;
}

std::string run(const std::string& map, const std::string& txt, const std::vector<std::string>& more) {
    std::vector<std::string> args = {"--map", map, "--txt", txt};
    args.insert(args.end(), more.begin(), more.end());
    const testutil::VarnexRun r = testutil::run_varnex(args, "mt_env.pre");
    EXPECT_EQ(r.status, 0) << r.console;
    return std::regex_replace(r.report, std::regex("Time used: [0-9:]+"), "");
}

std::string data_run(const std::string& stem, const std::vector<std::string>& more) {
    return run(testutil::data_path(stem + ".map"), testutil::data_path(stem + ".txt"), more);
}

// The report's V(P) (of its first trait).
double phen_var(const std::string& report) {
    const std::string key = "phenotypic variance: ";
    const std::size_t at = report.find(key);
    return at == std::string::npos ? std::nan("") : std::stod(report.substr(at + key.size()));
}

// The numbers of the heritability table after keyword ("_1D_heritability"
// or "_2D_heritability"): its first row's words after the n location words.
Vec h2_row(const std::string& report, const std::string& keyword, std::size_t n) {
    const std::size_t at = report.find(keyword + "\n");
    if (at == std::string::npos) return {};
    std::istringstream in(report.substr(at + keyword.size() + 1));
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    const std::vector<std::string> w = testutil::words(line);
    Vec out;
    for (std::size_t k = n; k < w.size(); ++k) out.push_back(w[k] == "---" ? std::nan("") : std::stod(w[k]));
    return out;
}

class FounderEnvRuns : public testutil::DefaultSettings {};

TEST_F(FounderEnvRuns, FactoryPicksTheEnvironmentEngines) {
    auto d = enginefix::read_population("multiparent/ri4_env2");
    ASSERT_EQ(d->env_num(), 2);
    struct Row {
        bool map_epi, scan_2D;
        const std::type_info& engine;
        const std::type_info& selector;
    };
    for (const Row& r : {Row{false, false, typeid(MCIM_MT_E), typeid(mk_slct_MT_E)},
                         Row{true, true, typeid(MCIM_MT_IE), typeid(mk_slct_MT_IE)},
                         Row{true, false, typeid(MCIM_MT_IE), typeid(mk_slct_MT_E)}}) {
        g_MapEpi = r.map_epi;
        g_2D_scan = r.scan_2D;
        std::unique_ptr<MCIM> e(MCIM_creator::maclloc_MCIM(d.get()));
        ASSERT_TRUE(e);
        EXPECT_TRUE(typeid(*e) == r.engine) << typeid(*e).name();
        EXPECT_TRUE(typeid(*e->_mk_slct) == r.selector) << typeid(*e->_mk_slct).name();
    }
}

TEST_F(FounderEnvRuns, WithoutThe2DScanPairsAreSoughtAmongTheQTL) {
    // The pair engine with the one-locus selector: the pairs of the mapped
    // QTL are tested through their columns in every environment; the run
    // ends with the QTL table of founder and interaction cells.
    g_2D_scan = false;
    auto d = enginefix::read_population("multiparent/ri4_env2");
    testing::internal::CaptureStdout();
    std::unique_ptr<MCIM> e(MCIM_creator::maclloc_MCIM(d.get()));
    ASSERT_TRUE(typeid(*e) == typeid(MCIM_MT_IE));
    e->implement(100);
    testing::internal::GetCapturedStdout();
    ASSERT_GE(e->_QTL_rows[0].size(), 2u);
    EXPECT_EQ(testutil::words(e->_QTL_rows[0][0]).size(), 4u + 36u);
    ASSERT_FALSE(e->_ae[0].empty());
    EXPECT_EQ(e->_ae[0][0].size(), 8u);
    EXPECT_EQ(e->_epi_num[0], static_cast<long>(e->_epi_itvl[0][0].size()));
}

TEST_F(FounderEnvRuns, PlantedFounderByEnvironmentEffectsAndANullPopulation) {
    // Four founders, 200 RI lines in two environments: a QTL at 1:27 cM of
    // general effects (1, 0.5, -0.5, -1) and deviations (1, -0.5, 0.5, -1)
    // in environment 1, the opposite in environment 2.
    std::vector<std::string> head;
    const std::string rep = data_run("multiparent/ri4_env2", {"--only-1D", "1"});
    const std::vector<EffRow> rows = table(rep, "_1D_effect", 4, &head);
    ASSERT_EQ(head.size(), 4u + 36u) << rep;
    EXPECT_EQ(head[4 + 3 * 4], "A1E1");
    ASSERT_EQ(rows.size(), 1u) << rep;
    EXPECT_EQ(rows[0].loc[0].substr(0, 2), "1-");
    EXPECT_NEAR(std::stod(rows[0].loc[2]), 27.0, 5.0);
    const Vec general = {1, 0.5, -0.5, -1}, dev = {1, -0.5, 0.5, -1};
    for (int k = 0; k < 4; ++k) {
        const std::string f = std::to_string(k + 1);
        EXPECT_NEAR(rows[0].eff.at("A" + f).first, general[k], 0.3) << f;
        EXPECT_NEAR(rows[0].eff.at("A" + f + "E1").first, dev[k], 0.3) << f;
        EXPECT_NEAR(rows[0].eff.at("A" + f + "E2").first, -dev[k], 0.3) << f;
    }
    EXPECT_LT(rows[0].eff.at("A1E1").second, 1e-6);
    const std::size_t h = rep.find("_1D_heritability\nQTL       h^2(a)         h^2(ae)");
    ASSERT_NE(h, std::string::npos) << rep;
    const std::vector<std::string> cells = testutil::words(rep.substr(h).substr(0, rep.find("\n\n", h) - h));
    ASSERT_EQ(cells.size(), 7u);
    EXPECT_GT(std::stod(cells[5]), 0.1);
    EXPECT_GT(std::stod(cells[6]), 0.1);
    // Least squares of the records on the lines' true founders at the QTL
    // and those times each environment (a separate script): the records
    // vary by 2.237 within the environments, of which the founder effects
    // carry 0.259 and their interactions 0.289. V(P) is that variance, the
    // shares those the founders carry.
    EXPECT_NEAR(phen_var(rep) / 2.237, 1.0, 0.04) << rep;
    EXPECT_NEAR(std::stod(cells[5]), 0.259, 0.04);
    EXPECT_NEAR(std::stod(cells[6]), 0.289, 0.04);

    // The same lines without a QTL: no effect table.
    const std::string null_rep = data_run("multiparent/ri4_env2_null", {"--only-1D", "1"});
    EXPECT_EQ(null_rep.find("_1D_effect"), std::string::npos) << null_rep;
    EXPECT_NE(null_rep.find("_trait 1"), std::string::npos);
}

TEST_F(FounderEnvRuns, EightFounderExample) {
    // examples/founder8_env: 300 RI lines of eight founders in two
    // environments, a QTL at 1:51.25 with effects 3,1,0,0,0,0,-1,-3 in
    // environment 1 and 1,1,0,0,0,0,-1,-1 in environment 2.
    const std::string dir = std::string(VARNEX_SOURCE_DIR) + "/examples/founder8_env";
    std::vector<std::string> head;
    const std::string rep = run(dir + ".map", dir + ".txt", {"--only-1D", "1"});
    const std::vector<EffRow> rows = table(rep, "_1D_effect", 4, &head);
    ASSERT_EQ(head.size(), 4u + 72u) << rep;
    EXPECT_EQ(head.back(), "P-Value");
    EXPECT_EQ(head[head.size() - 3], "A8E2");
    ASSERT_GE(rows.size(), 1u) << rep;
    const EffRow& q = rows[0];
    EXPECT_NEAR(std::stod(q.loc[2]), 51.25, 5.0);
    const Vec general = {2, 1, 0, 0, 0, 0, -1, -2};
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(q.eff.at("A" + std::to_string(k + 1)).first, general[k], 0.6) << k;
    EXPECT_GT(q.eff.at("A1E1").first, 0.0);
    EXPECT_LT(q.eff.at("A1E2").first, 0.0);
    EXPECT_LT(q.eff.at("A8E1").first, 0.0);
    EXPECT_GT(q.eff.at("A8E2").first, 0.0);
    // Least squares on the true founders (a separate script): within the
    // environments the records vary by 2.302, the founder effects carry
    // 0.477 of it and their interactions 0.084 (planted 0.50 and 0.10).
    const Vec h2 = h2_row(rep, "_1D_heritability", 1);
    ASSERT_EQ(h2.size(), 2u) << rep;
    EXPECT_NEAR(phen_var(rep) / 2.302, 1.0, 0.04) << rep;
    EXPECT_NEAR(h2[0], 0.477, 0.04);
    EXPECT_NEAR(h2[1], 0.084, 0.03);
}

TEST_F(FounderEnvRuns, PlantedPairInEnvironmentsSameOnAnyThreadCount) {
    // Four founders, 300 RI lines: a pair of 1:10 and 2:30 cM whose cells
    // are twice the pattern below in environment 1 and 0 in environment 2
    // (general = the pattern, deviations +-1 x the pattern).
    const std::string one = data_run("multiparent/ri4_env2_pair", {"--threads", "1"});
    const std::string eight = data_run("multiparent/ri4_env2_pair", {"--threads", "8"});
    EXPECT_EQ(eight, one);
    std::vector<std::string> head;
    const std::vector<EffRow> pairs = table(one, "_2D_effect", 8, &head);
    ASSERT_EQ(head.size(), 8u + 3 * 48) << one;
    EXPECT_EQ(head[8], "AA11");
    EXPECT_EQ(head[8 + 3 * 16], "AA11E1");
    EXPECT_EQ(head[8 + 3 * 47], "AA44E2");
    ASSERT_GE(pairs.size(), 1u) << one;
    const EffRow& p = pairs[0];
    EXPECT_EQ(p.loc[0].substr(0, 2), "1-");
    EXPECT_EQ(p.loc[4].substr(0, 2), "2-");
    EXPECT_NEAR(std::stod(p.loc[2]), 10.0, 10.0);
    EXPECT_NEAR(std::stod(p.loc[6]), 30.0, 10.0);
    const Vec pattern = {1, 1, -1, -1, -1, -1, 1, 1, 1, 1, -1, -1, -1, -1, 1, 1};
    int general = 0, env1 = 0, env2 = 0;
    double sum1 = 0.0, sum2 = 0.0;
    for (int k = 0; k < 4; ++k)
        for (int l = 0; l < 4; ++l) {
            const std::string c = "AA" + std::to_string(k + 1) + std::to_string(l + 1);
            const double v = pattern[k * 4 + l];
            general += p.eff.at(c).first * v > 0 ? 1 : 0;
            env1 += p.eff.at(c + "E1").first * v > 0 ? 1 : 0;
            env2 += p.eff.at(c + "E2").first * v < 0 ? 1 : 0;
            sum1 += p.eff.at(c + "E1").first;
            sum2 += p.eff.at(c + "E2").first;
        }
    // Each environment's cells are centred within it (16 cells of 4
    // printed decimals): no environment mean rides on them.
    EXPECT_NEAR(sum1, 0.0, 1e-3);
    EXPECT_NEAR(sum2, 0.0, 1e-3);
    EXPECT_GE(general, 14);
    EXPECT_GE(env1, 14);
    EXPECT_GE(env2, 14);
    EXPECT_NE(one.find("_2D_heritability\nQTL_i     QTL_j     h^2(aa)        h^2(aae)       h^2(aae1)      h^2(aae2)"),
              std::string::npos)
        << one;
    EXPECT_NE(one.find("h^2(IE)"), std::string::npos);
    // Least squares on the true founders at both loci, their cells and
    // those times each environment (a separate script): within the
    // environments the records vary by 3.322, of which the pair's cells
    // carry 0.247 and their interactions 0.291.
    EXPECT_NEAR(phen_var(one) / 3.322, 1.0, 0.04) << one;
    const Vec h2 = h2_row(one, "_2D_heritability", 2);
    ASSERT_EQ(h2.size(), 4u) << one;
    EXPECT_NEAR(h2[0], 0.247, 0.05);
    EXPECT_NEAR(h2[1], 0.291, 0.05);
}

}  // namespace
