// The default SNP mapping command with pairs in F2-type populations and in
// two environments, end to end on simulated populations of 200 individuals
// (tests/data/snp/*.qtl: QTL at 1-13, the pair 1-6 x 2-11 in each): f2_pair
// (AA 1.0, DD 1.5), dh_pair_env2 (AA 1.0 and 0.2 by environment),
// f2_pair_env2 (AA 1.0, DD 1.5 and 0.5 by environment).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "doubles/population_files.h"
#include "engine/MCIM_creator.h"
#include "snp/MCIM_S_DI.h"
#include "snp/MCIM_S_DIE.h"
#include "snp_util.h"
#include "test_util.h"

namespace {

using Words = std::vector<std::string>;

struct PairReport {
    std::string console, text;
    std::vector<std::string> lines;
    Words head;   // the "_2D_effect" heading
    Words row;    // the row of the planted pair (within two SNPs)
    double cell(const std::string& label) const {
        for (std::size_t c = 0; c < head.size() && c < row.size(); ++c)
            if (head[c] == label) return std::stod(row[c]);
        ADD_FAILURE() << "no cell " << label;
        return NAN;
    }
};

long snp_of(const std::string& label, long& chr) {
    const std::size_t dash = label.find('-');
    chr = std::stol(label.substr(0, dash));
    return std::stol(label.substr(dash + 1));
}

PairReport run(const std::string& stem, const std::string& threads) {
    const std::string s = testutil::data_path("snp/" + stem);
    const testutil::VarnexRun r = testutil::run_varnex(
        {"--VNX", "1", "--map", s + ".geno", "--txt", s + ".pheno", "--threads", threads},
        "snp_" + stem + "_" + threads + ".pre");
    EXPECT_EQ(r.status, 0) << r.console;
    PairReport p;
    p.console = r.console;
    p.text = r.report.substr(0, r.report.find("Time used:"));
    p.lines = testutil::lines_of(r.report);
    const long h = testutil::find_line(p.lines, "_2D_effect");
    EXPECT_GT(h, 0) << r.report;
    if (h <= 0) return p;
    p.head = testutil::words(p.lines[h + 1]);
    int found = 0;
    for (long i = h + 2; i < static_cast<long>(p.lines.size()) && !p.lines[i].empty(); ++i) {
        const Words w = testutil::words(p.lines[i]);
        long ci = 0, cj = 0;
        const long si = snp_of(w[0], ci), sj = snp_of(w[2], cj);
        if (ci == 1 && cj == 2 && std::labs(si - 6) <= 2 && std::labs(sj - 11) <= 2) {
            p.row = w;
            ++found;
        }
    }
    EXPECT_EQ(found, 1) << r.report;
    return p;
}

Words line_after(const PairReport& r, const std::string& key, long k) {
    const long at = testutil::find_line(r.lines, key);
    EXPECT_GE(at, 0) << key;
    return at >= 0 ? testutil::words(r.lines[at + k]) : Words();
}

Words head_of(const std::vector<std::string>& kinds, const std::vector<std::string>& env_kinds, int envs) {
    Words w = {"QTL_i", "SNPID_i", "QTL_j", "SNPID_j"};
    for (const std::string& k : kinds)
        for (const std::string& c : {k, std::string("SE"), std::string("P-Value")}) w.push_back(c);
    for (const std::string& k : env_kinds)
        for (int e = 1; e <= envs; ++e)
            for (const std::string& c : {k + std::to_string(e), std::string("SE"), std::string("P-Value")})
                w.push_back(c);
    return w;
}

TEST(SnpPairDomEnvRun, F2PairWithDominanceEpistasis) {
    const PairReport r = run("f2_pair", "2");
    EXPECT_EQ(r.head, head_of({"AA", "AD", "DA", "DD"}, {}, 1));
    ASSERT_EQ(r.row.size(), r.head.size()) << r.text;
    // Random effects, shrunk a little towards 0.
    EXPECT_NEAR(r.cell("AA"), 1.0, 0.35);
    EXPECT_NEAR(r.cell("DD"), 1.5, 0.45);
    EXPECT_EQ(r.row[r.row.size() - 9], "---");  // AD: none planted
    EXPECT_EQ(line_after(r, "_variance_components", 1), (Words{"h^2(A+D)", "h^2(I)", "V(e)/V(P)"}));
    EXPECT_EQ(line_after(r, "_2D_heritability", 1),
              (Words{"QTL_i", "QTL_j", "h^2(aa)", "h^2(ad)", "h^2(da)", "h^2(dd)"}));
    const long q = testutil::find_line(r.lines, "_1D_effect");
    ASSERT_GT(q, 0);
    EXPECT_EQ(testutil::words(r.lines[q + 1]), (Words{"QTL", "SNPID", "A", "SE", "P-Value", "D", "SE", "P-Value"}));
}

TEST(SnpPairDomEnvRun, DhPairInTwoEnvironments) {
    const PairReport r = run("dh_pair_env2", "2");
    EXPECT_EQ(r.head, head_of({"AA"}, {"AAE"}, 2));
    ASSERT_EQ(r.row.size(), r.head.size()) << r.text;
    // 1.0 in the first environment, 0.2 in the second: the first's sum of
    // the general effect and its interaction is the larger.
    const double e1 = r.cell("AA") + (r.row[7] == "---" ? 0.0 : r.cell("AAE1"));
    EXPECT_NEAR(e1, 1.0, 0.3);
    for (const char* line : {"Before MCM! Time elapsed ", " MCM! Time elapsed ", "after MCM! Time elapsed "})
        EXPECT_NE(r.console.find(line), std::string::npos) << line;
    EXPECT_EQ(line_after(r, "_2D_heritability", 1),
              (Words{"QTL_i", "QTL_j", "h^2(aa)", "h^2(aae)", "h^2(aae1)", "h^2(aae2)"}));
}

TEST(SnpPairDomEnvRun, F2PairInTwoEnvironmentsAnyThreads) {
    const PairReport r = run("f2_pair_env2", "1");
    EXPECT_EQ(r.head, head_of({"AA", "AD", "DA", "DD"}, {"AAE", "ADE", "DAE", "DDE"}, 2));
    ASSERT_EQ(r.row.size(), r.head.size()) << r.text;
    // Fixed main effects: DD 1.0, DDE +0.5 / -0.5.
    EXPECT_NEAR(r.cell("AA"), 1.0, 0.35);
    EXPECT_NEAR(r.cell("DD"), 1.0, 0.35);
    EXPECT_NEAR(r.cell("DDE1"), 0.5, 0.35);
    EXPECT_NEAR(r.cell("DDE2"), -0.5, 0.35);
    EXPECT_EQ(line_after(r, "_variance_components", 1),
              (Words{"h^2(A+D)", "h^2(AE+DE)", "h^2(I)", "h^2(IE)", "V(e)/V(P)"}));
    const PairReport r4 = run("f2_pair_env2", "4");
    EXPECT_EQ(r4.text, r.text);
}

class SnpPairDomEnvHybrid : public testutil::DefaultSettings {};

// The superior lines and hybrids take the pairs' AA, AD, DA and DD effects
// (and their environment forms) from the engines built by the factory.
TEST_F(SnpPairDomEnvHybrid, SuperiorGenotypesWithPairs) {
    const struct {
        const char* stem;
        const std::type_info& engine;
    } cases[] = {{"f2_pair", typeid(MCIM_S_DI)}, {"f2_pair_env2", typeid(MCIM_S_DIE)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        g_QTLMapping = 1;
        g_SupGenPre = true;
        g_GibbsSmplSize = 2000;
        const std::unique_ptr<data> d = snptest::example(c.stem);
        std::unique_ptr<MCIM_S> e(MCIM_creator::maclloc_MCIM_S(d.get()));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(typeid(*e), c.engine);
        snptest::quietly(*e);
        ASSERT_EQ(e->EpiNum(0), 1);
        ASSERT_EQ(e->_sup_gen_text.size(), 1u);
        EXPECT_NE(e->_sup_gen_text[0].find("SuperiorHybrid(+)"), std::string::npos);
        // The planted AA effect: the best line is one homozygote at both
        // SNPs (xA_i xA_j = 1), the worst a different one at each.
        const long i = e->_epi_SNP[0][0][0], j = e->_epi_SNP[0][1][0];
        long at_i = -1, at_j = -1;
        for (std::size_t k = 0; k < e->_gen_SNP[0].size(); ++k) {
            if (e->_gen_SNP[0][k] == i) at_i = static_cast<long>(k);
            if (e->_gen_SNP[0][k] == j) at_j = static_cast<long>(k);
        }
        ASSERT_GE(at_i, 0);
        ASSERT_GE(at_j, 0);
        EXPECT_EQ(e->_SL_plus_gen[0][at_i], e->_SL_plus_gen[0][at_j]);
        EXPECT_NE(e->_SL_minus_gen[0][at_i], e->_SL_minus_gen[0][at_j]);
    }
}

}  // namespace
