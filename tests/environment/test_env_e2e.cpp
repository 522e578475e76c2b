// The mapping command end to end on simulated populations observed in several
// environments (tools/make-env-example.py; the true effects are in the .qtl
// notes next to the data):
//   dh_env3: DH, 120 lines, 3 environments; QTL on chromosome 2 at 35.0 cM
//            (C2M4-C2M5) with A 0.5 and AE 1, 0, -1;
//   f2_env2: F2, 150 individuals, 2 environments; QTL on chromosome 1 at
//            42.0 cM (C1M5-C1M6) with A 1, D 0.5, AE 0, 0 and DE 1, -1;
//   dh_env2_blocks: DH, 80 lines, 2 environments x 2 replications declared
//            as blocks (block sd 1.5, residual sd 1); QTL on chromosome 3 at
//            22.0 cM (C3M3-C3M4) with A 0.7 and AE 0.5, -0.5.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "common/GlobVarb.h"
#include "doubles/engine_fixture.h"
#include "models/environment/MCIM_DE.h"
#include "models/environment/MCIM_E.h"
#include "selection/mk_slct_DE.h"
#include "selection/mk_slct_E.h"
#include "test_util.h"

namespace {

using Words = std::vector<std::string>;

using testutil::find_line;
using testutil::read_file;
using testutil::words;

// The report lines of a run of the mapping command with --only-1D, on the
// fixture's data file or on the given one.
std::vector<std::string> run(const std::string& stem, const std::string& txt = "") {
    const testutil::VarnexRun r = testutil::run_varnex(
        {"--map", testutil::data_path("environment/" + stem + ".map"), "--txt",
         txt.empty() ? testutil::data_path("environment/" + stem + ".txt") : txt, "--only-1D", "1", "--threads", "2"},
        "env_" + stem + ".pre");
    EXPECT_TRUE(r.exited && r.status == 0) << r.console;
    return testutil::lines_of(r.report);
}

// The words of the head line and of the effect row whose name is qtl.
void effect_table(const std::vector<std::string>& lines, const std::string& qtl, Words& head, Words& row) {
    const long at = find_line(lines, "_1D_effect");
    ASSERT_GE(at, 0);
    head = words(lines[at + 1]);
    row.clear();
    for (long i = at + 2; i < static_cast<long>(lines.size()) && !lines[i].empty(); ++i)
        if (words(lines[i]).front() == qtl) row = words(lines[i]);
    ASSERT_FALSE(row.empty()) << "no row of QTL " << qtl;
}

// Estimate, SE and p of the effect group that starts at word k of a row.
struct Effect {
    bool shown;
    double est, se;
};
Effect effect_at(const Words& row, std::size_t k) {
    if (row.at(k) == "---") return {false, 0, 0};
    return {true, std::stod(row.at(k)), std::stod(row.at(k + 1))};
}

void expect_within(const Effect& e, double truth, double k_se, const char* what) {
    ASSERT_TRUE(e.shown) << what;
    EXPECT_NEAR(e.est, truth, k_se * e.se) << what;
}

Words labels(std::initializer_list<const char*> l) { return Words(l.begin(), l.end()); }

class EnvRun : public testutil::DefaultSettings {};

}  // namespace

TEST_F(EnvRun, FactoryBuildsTheEnvironmentEngines) {
    enginefix::expect_factory_builds({
        {"environment/dh_env3", typeid(MCIM_E), typeid(mk_slct_E)},
        {"environment/f2_env2", typeid(MCIM_DE), typeid(mk_slct_DE)},
    });
}

TEST_F(EnvRun, DoubledHaploidsInThreeEnvironments) {
    const std::vector<std::string> lines = run("dh_env3");
    ASSERT_GT(lines.size(), 4u);
    EXPECT_EQ(lines[3], "_trait 1 Trait1");
    const long vc = find_line(lines, "_variance_components ( population mean: ");
    ASSERT_GE(vc, 0);
    EXPECT_EQ(words(lines[vc + 1]), labels({"h^2(A)", "h^2(AE)", "V(e)/V(P)"}));

    Words head, row;
    effect_table(lines, "2-4", head, row);
    EXPECT_EQ(head, labels({"QTL", "interval", "position", "range", "A", "SE", "P-Value", "AE1", "SE", "P-Value",
                            "AE2", "SE", "P-Value", "AE3", "SE", "P-Value"}));
    ASSERT_EQ(row.size(), 16u);
    EXPECT_EQ(row[1], "C2M4-C2M5");
    const double pos = std::stod(row[2]);
    EXPECT_NEAR(pos, 35.0, 3.0);
    const std::size_t dash = row[3].find('-');
    EXPECT_LE(std::stod(row[3].substr(0, dash)), 35.0);
    EXPECT_GE(std::stod(row[3].substr(dash + 1)), 35.0);
    expect_within(effect_at(row, 4), 0.5, 3.0, "A");
    expect_within(effect_at(row, 7), 1.0, 3.0, "AE1");
    const Effect ae2 = effect_at(row, 10);
    if (ae2.shown) {
        EXPECT_NEAR(ae2.est, 0.0, 3.0 * ae2.se);
    }
    expect_within(effect_at(row, 13), -1.0, 3.0, "AE3");

    const long h = find_line(lines, "_1D_heritability");
    ASSERT_GT(h, 0);
    EXPECT_EQ(words(lines[h + 1]), labels({"QTL", "h^2(a)", "h^2(ae)", "h^2(ae1)", "h^2(ae2)", "h^2(ae3)"}));
    const Words rc = words(lines[h + 2]);
    ASSERT_EQ(rc.size(), 6u);
    EXPECT_EQ(rc[0], "2-4");
    // The total is the sum of the environments' shares that are shown.
    double sum = 0;
    for (std::size_t j = 3; j < 6; ++j)
        if (rc[j] != "---") sum += std::stod(rc[j]);
    EXPECT_NEAR(std::stod(rc[2]), sum, 2e-4);
}

TEST_F(EnvRun, F2InTwoEnvironments) {
    const std::vector<std::string> lines = run("f2_env2");
    Words head, row;
    effect_table(lines, "1-5", head, row);
    EXPECT_EQ(head, labels({"QTL", "interval", "position", "range", "A", "SE", "P-Value", "D", "SE", "P-Value",
                            "AE1", "SE", "P-Value", "AE2", "SE", "P-Value", "DE1", "SE", "P-Value", "DE2", "SE",
                            "P-Value"}));
    ASSERT_EQ(row.size(), 22u);
    EXPECT_EQ(row[1], "C1M5-C1M6");
    EXPECT_NEAR(std::stod(row[2]), 42.0, 3.0);
    expect_within(effect_at(row, 4), 1.0, 3.0, "A");
    expect_within(effect_at(row, 7), 0.5, 3.0, "D");
    expect_within(effect_at(row, 16), 1.0, 3.0, "DE1");
    expect_within(effect_at(row, 19), -1.0, 3.0, "DE2");

    const long h = find_line(lines, "_1D_heritability");
    ASSERT_GT(h, 0);
    EXPECT_EQ(words(lines[h + 1]), labels({"QTL", "h^2(a)", "h^2(d)", "h^2(ae)", "h^2(ae1)", "h^2(ae2)", "h^2(de)",
                                           "h^2(de1)", "h^2(de2)"}));
    const long het = find_line(lines, "_heterosis");
    ASSERT_GT(het, 0);
    EXPECT_EQ(words(lines[het + 1]), labels({"Hr", "e1", "e2"}));
    const long qhet = find_line(lines, "_QTL_heterosis");
    ASSERT_GT(qhet, 0);
    EXPECT_EQ(words(lines[qhet + 1]),
              labels({"QTL", "HMP(q)", "HMP(qe1)", "HMP(qe2)", "HBP(q)", "HBP(qe1)", "HBP(qe2)"}));
}

// Replications declared as blocks give each line its mean adjusted for the
// blocks (sd 1.5 in the simulation): the residual variance is that of a
// mean of two records (0.5), neither that of one record (1.0) nor one
// swollen by the blocks.
TEST_F(EnvRun, ReplicationsAsBlocks) {
    const std::vector<std::string> lines = run("dh_env2_blocks");
    const long cfg = find_line(lines, "_Configuration_setting_in_computation");
    ASSERT_GT(cfg, 0);
    EXPECT_EQ(words(lines[cfg + 2]), labels({"Replication", "is", "considered", "as", "block", "yes"}));

    Words head, row;
    effect_table(lines, "3-3", head, row);
    ASSERT_EQ(row.size(), 13u);
    EXPECT_EQ(row[1], "C3M3-C3M4");
    expect_within(effect_at(row, 4), 0.7, 3.0, "A");
    expect_within(effect_at(row, 7), 0.5, 3.0, "AE1");
    expect_within(effect_at(row, 10), -0.5, 3.0, "AE2");

    const long vc = find_line(lines, "_variance_components ( population mean: ");
    ASSERT_GE(vc, 0);
    const std::string& l = lines[vc];
    const double VP = std::stod(l.substr(l.find("phenotypic variance: ") + 21));
    const double Ve_VP = std::stod(words(lines[vc + 2]).back());
    EXPECT_NEAR(VP * Ve_VP, 0.5, 0.15);
}

// Replications averaged (no blocks) order the observations by individual and
// environment; with the first line's value in E1 missing the trait meets E2
// first. The interaction effects must still be reported under their own
// environments: AE1 positive, AE2 negative.
TEST_F(EnvRun, MissingFirstValueKeepsTheEnvironmentLabels) {
    std::istringstream in(read_file(testutil::data_path("environment/dh_env2_blocks.txt")));
    std::ostringstream out;
    for (std::string l; std::getline(in, l);) {
        if (l == "_Replications\tyes\tB") l = "_Replications\tyes";
        if (l.rfind("E1\tR1\tL001\t", 0) == 0 || l.rfind("E1\tR2\tL001\t", 0) == 0) l = l.substr(0, 10) + "\t.;";
        out << l << "\n";
    }
    const std::string txt = testutil::scratch_file("env_missing_first.txt", out.str());
    const std::vector<std::string> lines = run("dh_env2_blocks", txt);
    Words head, row;
    effect_table(lines, "3-3", head, row);
    ASSERT_EQ(row.size(), 13u);
    expect_within(effect_at(row, 7), 0.5, 3.0, "AE1");
    expect_within(effect_at(row, 10), -0.5, 3.0, "AE2");
}

namespace {

// A copy of a fixture's data file in which the _Genotypes line asks for the
// individual values with the share 0.1.
std::string with_individual_values(const std::string& stem) {
    std::istringstream in(read_file(testutil::data_path("environment/" + stem + ".txt")));
    std::ostringstream out;
    for (std::string l; std::getline(in, l);) {
        if (l.rfind("_Genotypes\t", 0) == 0) l += "\t0.1";
        out << l << "\n";
    }
    return testutil::scratch_file("env_indi_" + stem + ".txt", out.str());
}

// The parental rows of the highest and the lowest part that follow the line
// starting with section: {label, value} of each.
void parent_rows(const std::vector<std::string>& lines, const std::string& section, Words& best, Words& worst) {
    const long at = find_line(lines, section);
    ASSERT_GE(at, 0) << section;
    const long hi = find_line(lines, "_for_10%_highest_value", at);
    const long lo = find_line(lines, "_for_10%_lowest_value", at);
    ASSERT_GT(hi, at);
    ASSERT_GT(lo, hi);
    best = words(lines[hi + 2]);
    worst = words(lines[lo + 2]);
}

// The better and the worse parent by value: P2 on equal values.
void expect_parents(const Words& best, const Words& worst, double P1, double P2, const std::string& where) {
    ASSERT_GE(best.size(), 2u);
    ASSERT_GE(worst.size(), 2u);
    EXPECT_EQ(best[0], P1 > P2 ? "P1" : "P2") << where;
    EXPECT_NEAR(std::stod(best[1]), P1 > P2 ? P1 : P2, 2e-3) << where;
    EXPECT_EQ(worst[0], P1 < P2 ? "P1" : "P2") << where;
    EXPECT_NEAR(std::stod(worst[1]), P1 < P2 ? P1 : P2, 2e-3) << where;
}

double shown(const Words& row, std::size_t k) { return row.at(k) == "---" ? 0.0 : std::stod(row.at(k)); }

}  // namespace

// The parental values of every part of the individual block, checked against
// the effects printed in the effect table (effects shown as "---" count 0):
// DH: P1 = a + ae(j), P2 = -P1; F2: P1 = a + ae(j) - (d + de(j))/2,
// P2 = -(a + ae(j)) - (d + de(j))/2.
TEST_F(EnvRun, IndividualValuesPerEnvironment) {
    {
        const std::vector<std::string> lines = run("dh_env3", with_individual_values("dh_env3"));
        Words head, row, best, worst;
        effect_table(lines, "2-4", head, row);
        const double a = shown(row, 4);
        parent_rows(lines, "_general", best, worst);
        expect_parents(best, worst, a, -a, "general");
        for (int j = 0; j < 3; ++j) {
            const double v = a + shown(row, 7 + 3 * j);
            parent_rows(lines, "_environment_" + std::to_string(j + 1), best, worst);
            expect_parents(best, worst, v, -v, "environment " + std::to_string(j + 1));
        }
    }
    {
        const std::vector<std::string> lines = run("f2_env2", with_individual_values("f2_env2"));
        Words head, row, best, worst;
        effect_table(lines, "1-5", head, row);
        const double a = shown(row, 4), d = shown(row, 7);
        parent_rows(lines, "_general", best, worst);
        expect_parents(best, worst, a - d / 2, -a - d / 2, "general");
        for (int j = 0; j < 2; ++j) {
            const double aj = a + shown(row, 10 + 3 * j), dj = d + shown(row, 16 + 3 * j);
            parent_rows(lines, "_environment_" + std::to_string(j + 1), best, worst);
            expect_parents(best, worst, aj - dj / 2, -aj - dj / 2, "environment " + std::to_string(j + 1));
        }
    }
}
