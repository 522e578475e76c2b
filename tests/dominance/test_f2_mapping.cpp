// The mapping command end to end on a simulated F2 with one known QTL
// (chromosome 1 at 33.0 cM between C1M4 and C1M5, additive effect +1.0,
// dominance effect +1.5, residual standard deviation 1, 160 individuals;
// tests/data/dominance/f2_one_qtl.qtl), with the dominance engine and, on
// request in the data file, the heterosis QTL engine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

using Lines = std::vector<std::string>;

using testutil::find_line;
using testutil::lines_of;
using testutil::read_file;
using testutil::words;

// The fixture's data file with extra keyword lines after "_Genotypes" (and
// the display share on that line when given), written to a scratch file.
std::string variant(const std::string& name, const std::string& genotypes_line, const std::string& extra) {
    std::string text = read_file(testutil::data_path("dominance/f2_one_qtl.txt"));
    const std::string key = "_Genotypes\t160\n";
    const std::size_t at = text.find(key);
    EXPECT_NE(at, std::string::npos);
    text.replace(at, key.size(), genotypes_line + "\n" + extra);
    return testutil::scratch_file(name, text);
}

// Runs the mapping command with --only-1D; returns the report's text.
std::string run(const std::string& txt, const std::string& stem) {
    const testutil::VarnexRun r = testutil::run_varnex(
        {"--map", testutil::data_path("dominance/f2_one_qtl.map"), "--txt", txt, "--only-1D", "1"}, stem + ".pre");
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.console;
    return r.report;
}

// The one effect row of the table under "_1D_effect"; checks that it is the
// only row and names an interval of chromosome 1 whose support interval holds
// the true position.
std::vector<std::string> only_qtl_row(const Lines& lines, std::size_t cells) {
    const long eff = find_line(lines, "_1D_effect");
    EXPECT_GT(eff, 0);
    if (eff < 0) return {};
    EXPECT_TRUE(lines[eff + 3].empty()) << "more than one QTL: " << lines[eff + 3];
    const std::vector<std::string> w = words(lines[eff + 2]);
    EXPECT_EQ(w.size(), cells) << lines[eff + 2];
    if (w.size() != cells) return {};
    EXPECT_EQ(w[0].compare(0, 2, "1-"), 0) << w[0];
    double lo = 0, hi = 0;
    EXPECT_EQ(std::sscanf(w[3].c_str(), "%lf-%lf", &lo, &hi), 2) << w[3];
    EXPECT_LE(lo, 33.0);
    EXPECT_GE(hi, 33.0);
    return w;
}

TEST(F2Mapping, DominanceEngineFindsTheQtlWithItsEffectsAndHeterosis) {
    const Lines lines = lines_of(run(testutil::data_path("dominance/f2_one_qtl.txt"), "f2_dominance"));
    const std::vector<std::string> w = only_qtl_row(lines, 10);
    ASSERT_EQ(w.size(), 10u);
    const double a = std::stod(w[4]), se_a = std::stod(w[5]), d = std::stod(w[7]), se_d = std::stod(w[8]);
    // True a = 1.0 and d = 1.5, each within one standard error.
    EXPECT_LE(std::fabs(a - 1.0), se_a) << "a " << a << " SE " << se_a;
    EXPECT_LE(std::fabs(d - 1.5), se_d) << "d " << d << " SE " << se_d;
    EXPECT_LT(std::stod(w[6]), 1e-6);
    EXPECT_LT(std::stod(w[9]), 1e-6);

    // One QTL: HMP = d/2 and HBP = d/2 - a, per QTL and for the trait.
    const long qh = find_line(lines, "_QTL_heterosis");
    ASSERT_GT(qh, 0);
    const std::vector<std::string> q = words(lines[qh + 2]);
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0], w[0]);
    EXPECT_NEAR(std::stod(q[1]), d / 2, 1e-4);
    EXPECT_NEAR(std::stod(q[2]), d / 2 - a, 2e-4);
    const long het = find_line(lines, "_heterosis");
    ASSERT_GT(het, 0);
    EXPECT_LT(het, find_line(lines, "_1D_effect"));
    EXPECT_EQ(words(lines[het + 1]), (std::vector<std::string>{"Hr", "general"}));
    EXPECT_EQ(lines[het + 2].substr(0, 15), "mid-parent     ");
    EXPECT_EQ(words(lines[het + 2]).at(1), q[1]);
    EXPECT_EQ(lines[het + 3].substr(0, 15), "better parent  ");
    EXPECT_EQ(words(lines[het + 3]).at(2), q[2]);

    // F2 heritabilities: Ca = 1/2 and Cd = 1/4 of the squared effects over V(P).
    const long vc = find_line(lines, "_variance_components ( population mean: ");
    ASSERT_GE(vc, 0);
    const std::size_t at = lines[vc].find("phenotypic variance: ");
    const double VP = std::stod(lines[vc].substr(at + 21));
    const long h2 = find_line(lines, "_1D_heritability");
    ASSERT_GT(h2, 0);
    const std::vector<std::string> hw = words(lines[h2 + 2]);
    ASSERT_EQ(hw.size(), 3u);
    EXPECT_NEAR(std::stod(hw[1]), 0.5 * a * a / VP, 2e-4);
    EXPECT_NEAR(std::stod(hw[2]), 0.25 * d * d / VP, 2e-4);
}

TEST(F2Mapping, HeterosisQtlEngineOnRequest) {
    const std::string txt = variant("f2_het.txt", "_Genotypes\t160", "_HeterosisQTL\tYES\n");
    const std::string text = run(txt, "f2_het");
    const Lines lines = lines_of(text);
    const long eff = find_line(lines, "_1D_effect");
    ASSERT_GT(eff, 0) << text;
    EXPECT_EQ(words(lines[eff + 1]),
              (std::vector<std::string>{"QTL", "interval", "position", "range", "D", "SE", "P-Value"}));
    const std::vector<std::string> w = only_qtl_row(lines, 7);
    ASSERT_EQ(w.size(), 7u);
    EXPECT_GT(std::stod(w[4]), 0.0);
    EXPECT_LT(std::stod(w[6]), 1e-6);
    const long h2 = find_line(lines, "_QTL_heritability");
    ASSERT_GT(h2, eff);
    const std::vector<std::string> hw = words(lines[h2 + 2]);
    ASSERT_EQ(hw.size(), 2u);
    EXPECT_EQ(hw[0], w[0]);
    EXPECT_GT(std::stod(hw[1]), 0.05);  // Cd d^2 / V(P), not 0
    EXPECT_EQ(text.find("_heterosis"), std::string::npos);
    EXPECT_EQ(text.find("_1D_heritability"), std::string::npos);
}

TEST(F2Mapping, IndividualGenotypeValuesWithBothEngines) {
    const std::string dom = variant("f2_geno.txt", "_Genotypes\t160\t0.1", "");
    const std::string het = variant("f2_het_geno.txt", "_Genotypes\t160\t0.1", "_HeterosisQTL\tYES\n");
    for (const std::string& txt : {dom, het}) {
        const std::string text = run(txt, "f2_geno");
        const Lines lines = lines_of(text);
        const long block = find_line(lines, "_individual_genotype_value");
        ASSERT_GT(block, 0) << txt << "\n" << text;
        // 10 % of 159 observations: 15 rows under each heading.
        const long hi = find_line(lines, "_for_10%_highest_value", block);
        ASSERT_GT(hi, block);
        EXPECT_EQ(lines[hi + 2].compare(0, 1, "P"), 0) << lines[hi + 2];
        EXPECT_EQ(lines[hi + 3 + 14].compare(0, 1, "L"), 0) << txt;
        EXPECT_TRUE(lines[hi + 3 + 15].empty()) << txt;
    }
}

}  // namespace

namespace {

// The rows (name and value) under the heading of a highest or lowest part
// that starts at line at: the parental row and the individuals up to the
// next empty line.
std::vector<std::vector<std::string>> part_rows(const Lines& lines, long at) {
    std::vector<std::vector<std::string>> rows;
    for (long i = at + 2; i < static_cast<long>(lines.size()) && !lines[i].empty(); ++i) {
        const std::vector<std::string> w = words(lines[i]);
        rows.push_back({w[0], w[1]});
    }
    return rows;
}

}  // namespace

// The heterosis QTL engine has no interaction effects, so on data from two
// environments each environment part of the individual block repeats the
// general values; the environment means (population mean plus predicted
// environment effect) lie near the phenotype means of the two environments,
// 19.9803 and 23.9289 (computed from the data file), since 150 observations
// an environment leave little shrinkage.
TEST(F2Mapping, HeterosisQtlEngineIndividualValuesInTwoEnvironments) {
    std::string text = read_file(testutil::data_path("environment/f2_env2.txt"));
    const std::string key = "_Genotypes\t150\n";
    const std::size_t at = text.find(key);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, key.size(), "_Genotypes\t150\t0.1\n_HeterosisQTL\tYES\n");
    const std::string txt = testutil::scratch_file("f2_env2_het_geno.txt", text);
    const testutil::VarnexRun run =
        testutil::run_varnex({"--map", testutil::data_path("environment/f2_env2.map"), "--txt", txt, "--only-1D", "1"},
                             "f2_env2_het_geno.pre");
    ASSERT_TRUE(run.exited && run.status == 0) << run.console;
    const Lines lines = lines_of(run.report);
    const long block = find_line(lines, "_individual_genotype_value");
    ASSERT_GT(block, 0);
    const long general_hi = find_line(lines, "_for_10%_highest_value", block);
    const long general_lo = find_line(lines, "_for_10%_lowest_value", block);
    ASSERT_GT(general_lo, general_hi);
    // 150 individuals, each observed once per environment: 15 rows a part.
    const auto hi_rows = part_rows(lines, general_hi);
    const auto lo_rows = part_rows(lines, general_lo);
    ASSERT_EQ(hi_rows.size(), 16u);
    ASSERT_EQ(lo_rows.size(), 16u);
    const double phenotype_mean[] = {19.9803, 23.9289};
    for (int e = 1; e <= 2; ++e) {
        const long env = find_line(lines, "_environment_" + std::to_string(e), block);
        ASSERT_GT(env, general_lo);
        const std::vector<std::string> head = words(lines[env]);
        ASSERT_EQ(head.size(), 3u);
        EXPECT_NEAR(std::stod(head[2]), phenotype_mean[e - 1], 0.05) << e;
        const long hi = find_line(lines, "_for_10%_highest_value", env);
        const long lo = find_line(lines, "_for_10%_lowest_value", env);
        ASSERT_GT(lo, hi);
        EXPECT_EQ(words(lines[hi + 1])[1], "G+GE" + std::to_string(e));
        EXPECT_EQ(part_rows(lines, hi), hi_rows) << e;
        EXPECT_EQ(part_rows(lines, lo), lo_rows) << e;
    }
}
