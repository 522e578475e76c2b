// The SNP engines with dominance and environment effects end to end on
// simulated populations of 300 individuals (tests/data/snp/*.qtl: the planted
// SNP is SNP 25 of chromosome 2 in each).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "doubles/population_files.h"
#include "engine/MCIM_creator.h"
#include "snp/MCIM_S_D.h"
#include "snp/MCIM_S_DE.h"
#include "snp/MCIM_S_E.h"
#include "snp_util.h"
#include "test_util.h"

namespace {

using Words = std::vector<std::string>;

struct Report {
    std::vector<std::string> lines;
    Words head;                    // the effect table's heading
    std::vector<Words> rows;       // its rows
    long row_near(long chr, long snp) const {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const std::string& q = rows[i][0];
            const std::size_t dash = q.find('-');
            if (std::stol(q.substr(0, dash)) == chr && std::labs(std::stol(q.substr(dash + 1)) - snp) <= 2)
                return static_cast<long>(i);
        }
        return -1;
    }
    double cell(long row, const std::string& label) const {
        for (std::size_t c = 0; c < head.size(); ++c)
            if (head[c] == label) return std::stod(rows[row][c]);
        ADD_FAILURE() << "no column " << label;
        return NAN;
    }
};

Report run(const std::string& stem, const std::string& threads, std::string* text = nullptr, bool only_1D = true) {
    const std::string s = testutil::data_path("snp/" + stem);
    std::vector<std::string> args = {"--VNX", "1", "--map", s + ".geno", "--txt", s + ".pheno", "--threads", threads};
    if (only_1D) args.insert(args.end(), {"--only-1D", "1"});
    const testutil::VarnexRun r =
        testutil::run_varnex(args, "snp_" + stem + "_" + threads + (only_1D ? "" : "_2D") + ".pre");
    EXPECT_EQ(r.status, 0) << r.console;
    Report rep;
    rep.lines = testutil::lines_of(r.report);
    if (text) *text = r.report;
    const long h = testutil::find_line(rep.lines, "_1D_effect");
    EXPECT_GT(h, 0) << r.report;
    if (h <= 0) return rep;
    rep.head = testutil::words(rep.lines[h + 1]);
    for (long i = h + 2; i < static_cast<long>(rep.lines.size()) && !rep.lines[i].empty(); ++i)
        rep.rows.push_back(testutil::words(rep.lines[i]));
    return rep;
}

Words line_after(const Report& r, const std::string& key, long k) {
    const long at = testutil::find_line(r.lines, key);
    EXPECT_GE(at, 0) << key;
    return at >= 0 ? testutil::words(r.lines[at + k]) : Words();
}

// Least squares of the trait on the mean and the codes of one SNP (A: P1 1,
// P2 -1, F1 0; D: F1 1), from the data files themselves; the individuals
// not typed there are left out, as the engine leaves them out.
testutil::LeastSquares snp_least_squares(const std::string& stem, const std::string& snp) {
    const std::string s = testutil::data_path("snp/" + stem);
    std::ifstream geno(s + ".geno"), pheno(s + ".pheno");
    std::string line;
    std::getline(geno, line);
    const Words names = testutil::words(line);
    std::size_t col = 0;
    while (col < names.size() && names[col] != snp) ++col;
    EXPECT_LT(col, names.size()) << snp;
    std::map<std::string, std::string> code;
    while (std::getline(geno, line)) {
        const Words w = testutil::words(line);
        if (w.size() > col) code[w[0]] = w[col];
    }
    while (std::getline(pheno, line) && line.rfind("ind", 0) != 0) {
    }
    testutil::Matrix X(3);
    testutil::Vector y;
    while (std::getline(pheno, line)) {
        const Words w = testutil::words(line);
        if (w.size() < 2 || w[1][0] == '.' || code.count(w[0]) == 0) continue;
        const std::string& g = code[w[0]];
        if (g != "A" && g != "B" && g != "H") continue;
        X[0].push_back(1.0);
        X[1].push_back(g == "A" ? 1.0 : (g == "B" ? -1.0 : 0.0));
        X[2].push_back(g == "H" ? 1.0 : 0.0);
        y.push_back(std::stod(w[1]));
    }
    return testutil::least_squares(X, y);
}

// A and D are random effects here, shrunk a little towards 0. The dominance
// code is correlated with the mean: its SE is marginal over the mean and A,
// as least squares on the SNP has it (within 10%), not the smaller one given
// the mean.
TEST(SnpDomEnvRun, F2FindsAdditiveAndDominanceEffects) {
    const Report r = run("f2_dom", "2");
    EXPECT_EQ(r.head, (Words{"QTL", "SNPID", "A", "SE", "P-Value", "D", "SE", "P-Value"}));
    const long i = r.row_near(2, 25);
    ASSERT_GE(i, 0);
    EXPECT_NEAR(r.cell(i, "A"), 1.0, 0.3);
    EXPECT_NEAR(r.cell(i, "D"), 1.5, 0.45);
    const testutil::LeastSquares ls = snp_least_squares("f2_dom", r.rows[i][1]);
    EXPECT_NEAR(std::fabs(r.cell(i, "A")), std::fabs(ls.b[1]), ls.se[1]);
    EXPECT_NEAR(r.cell(i, "D"), ls.b[2], ls.se[2]);
    EXPECT_NEAR(r.cell(i, "SE"), ls.se[1], 0.1 * ls.se[1]);
    double d_se = NAN;
    for (std::size_t c = 0; c + 1 < r.head.size(); ++c)
        if (r.head[c] == "D") d_se = std::stod(r.rows[i][c + 1]);
    EXPECT_NEAR(d_se, ls.se[2], 0.1 * ls.se[2]);
    EXPECT_EQ(line_after(r, "_1D_heritability", 1), (Words{"QTL", "h^2(a)", "h^2(d)"}));
    EXPECT_EQ(line_after(r, "_variance_components", 1), (Words{"h^2(A+D)", "V(e)/V(P)"}));
    EXPECT_EQ(line_after(r, "_variance_components", 3), (Words{"h^2(A)", "h^2(D)"}));
}

TEST(SnpDomEnvRun, DhInTwoEnvironmentsFindsOppositeInteractions) {
    // 1.5 in the first environment and -0.5 in the second: A 0.5, AE +1, -1.
    const Report r = run("dh_env2", "2");
    EXPECT_EQ(r.head, (Words{"QTL", "SNPID", "A", "SE", "P-Value", "AE1", "SE", "P-Value", "AE2", "SE", "P-Value"}));
    const long i = r.row_near(2, 25);
    ASSERT_GE(i, 0);
    EXPECT_NEAR(r.cell(i, "A"), 0.5, 0.15);
    EXPECT_NEAR(r.cell(i, "AE1"), 1.0, 0.3);
    EXPECT_NEAR(r.cell(i, "AE2"), -1.0, 0.3);
    EXPECT_EQ(line_after(r, "_1D_heritability", 1), (Words{"QTL", "h^2(a)", "h^2(ae)", "h^2(ae1)", "h^2(ae2)"}));
}

// The default run fits every effect as a random group, the SNP's general
// group beside its by-environment group: their variances split the effect,
// leaving part of the general effect in each environment's cell (before, A
// was not shown and the cells read 1.46 and -0.47, each A + AE). The report
// shows the general effect as the mean over the environments and the cells
// as the deviations, as least squares on the SNP in each environment has
// them: the slopes' mean and half their difference, each with SE about
// sqrt(1 / 300) / sqrt(2) = 0.041.
TEST(SnpDomEnvRun, DefaultRunSplitsTheGeneralEffectFromItsEnvironmentCells) {
    const Report r = run("dh_env2", "2", nullptr, false);
    const long i = r.row_near(2, 25);
    ASSERT_GE(i, 0);
    const double a = r.cell(i, "A"), ae1 = r.cell(i, "AE1"), ae2 = r.cell(i, "AE2");
    EXPECT_NEAR(a, 0.5, 0.15);
    EXPECT_NEAR(ae1, 1.0, 0.3);
    EXPECT_NEAR(ae2, -1.0, 0.3);
    EXPECT_NEAR(ae1 + ae2, 0.0, 1e-3);
    const Report ls = run("dh_env2", "2");  // A fixed: the least-squares split
    const long j = ls.row_near(2, 25);
    ASSERT_GE(j, 0);
    EXPECT_NEAR(a, ls.cell(j, "A"), 0.05);
    EXPECT_NEAR(ae1, ls.cell(j, "AE1"), 0.05);
    double a_se = NAN;
    for (std::size_t c = 0; c + 1 < r.head.size(); ++c)
        if (r.head[c] == "A") a_se = std::stod(r.rows[i][c + 1]);
    EXPECT_NEAR(a_se, 0.041, 0.006);
}

TEST(SnpDomEnvRun, F2InTwoEnvironmentsAnyThreads) {
    std::string one, eight;
    const Report r = run("f2_env2", "1", &one);
    run("f2_env2", "8", &eight);
    const Words want{"QTL", "SNPID", "A",  "SE", "P-Value", "D",  "SE", "P-Value", "AE1", "SE", "P-Value",
                     "AE2", "SE",    "P-Value", "DE1", "SE", "P-Value", "DE2", "SE", "P-Value"};
    EXPECT_EQ(r.head, want);
    const long i = r.row_near(2, 25);
    ASSERT_GE(i, 0);
    // Planted: A 1, AE +0.5 / -0.5, D 1.5, DE -0.5 / +0.5.
    EXPECT_NEAR(r.cell(i, "A"), 1.0, 0.3);
    EXPECT_NEAR(r.cell(i, "D"), 1.5, 0.45);
    EXPECT_GT(r.cell(i, "AE1"), 0.0);
    EXPECT_LT(r.cell(i, "AE2"), 0.0);
    EXPECT_LT(r.cell(i, "DE1"), 0.0);
    EXPECT_GT(r.cell(i, "DE2"), 0.0);
    EXPECT_EQ(line_after(r, "_variance_components", 3), (Words{"h^2(A)", "h^2(D)", "h^2(AE)", "h^2(DE)"}));
    // The same report but for the time used.
    auto strip = [](const std::string& s) { return s.substr(0, s.find("Time used:")); };
    EXPECT_EQ(strip(one), strip(eight));
}

class SnpDomEnvJackknife : public testutil::DefaultSettings {};

// Without Gibbs sampling the three engines read their QTL effects from random
// groups tested by the jackknife.
TEST_F(SnpDomEnvJackknife, AllThreeEnginesCompleteWithPValues) {
    const struct {
        const char* stem;
        const std::type_info& engine;
    } cases[] = {{"f2_dom", typeid(MCIM_S_D)}, {"dh_env2", typeid(MCIM_S_E)}, {"f2_env2", typeid(MCIM_S_DE)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        g_QTLMapping = 1;
        g_MapEpi = false;
        g_GibbsSmplSize = 0;
        const std::unique_ptr<data> d = snptest::example(c.stem);
        std::unique_ptr<MCIM_S> e(MCIM_creator::maclloc_MCIM_S(d.get()));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(typeid(*e), c.engine);
        snptest::quietly(*e);
        ASSERT_GE(e->_QTL_num[0], 1);
        bool found = false;
        for (long j = 0; j < e->_QTL_num[0]; ++j) {
            if (e->_QTL_SNP[0][j] != 40 + 24) continue;  // chromosome 2, SNP 25
            found = true;
            const double p_main = c.engine == typeid(MCIM_S_E) ? e->_p_A[0][j] : e->_p_D[0][j];
            EXPECT_LT(p_main, 1e-4);
            // The interaction effects are tested too (their power with two
            // levels is the jackknife's own matter).
            if (c.engine != typeid(MCIM_S_D)) {
                ASSERT_EQ(e->_p_AE[0][j].size(), 2u);
                for (double p : e->_p_AE[0][j]) EXPECT_TRUE(p >= 0.0 && p < 1.0) << p;
                EXPECT_EQ(e->_env_eff[0].size(), 2u);
            }
        }
        EXPECT_TRUE(found);
        EXPECT_FALSE(e->_QTL_eff_text[0].empty());
    }
}

}  // namespace
