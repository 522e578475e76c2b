// The variance shares of multi-parent reports belong to the effects the
// report shows: every block (h^2(A), h^2(AE), h^2(I), h^2(IE), ...) is the sum
// of its table's shown cells and the total heritability the sum of the
// blocks. Eight-founder RI traits whose QTL once stayed in the model without a
// row (a null trait, a planted QTL, a planted QTL beside a planted pair):
// every QTL kept is shown, and the default run keeps the QTL of the 1D run.
// The study over every multi-parent report of examples/ and tests/data runs
// under the "null_study" label.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "doubles/founder_shares.h"
#include "test_util.h"

namespace {

using founder_shares::expect_blocks_are_sums;
using founder_shares::shares;
using founder_shares::TraitShares;
using Words = std::vector<std::string>;

std::string run(const std::string& stem, bool only_1D) {
    std::vector<std::string> args = {"--map", stem + ".map", "--txt", stem + ".txt", "--threads", "4"};
    if (only_1D) args.insert(args.end(), {"--only-1D", "1"});
    const testutil::VarnexRun r = testutil::run_varnex(args, "shown_shares.pre");
    EXPECT_EQ(r.status, 0) << r.console;
    return r.report;
}

// Whether rows hold a QTL on chromosome chr within 10 cM of pos.
bool has_QTL(const std::vector<Words>& rows, const std::string& chr, double pos) {
    for (const Words& w : rows)
        if (w.size() >= 3 && w[0].substr(0, w[0].find('-')) == chr && std::fabs(std::stod(w[2]) - pos) <= 10.0)
            return true;
    return false;
}

class FounderShownShares : public testutil::DefaultSettings {};

TEST_F(FounderShownShares, EveryQTLKeptIsShownAndItsShareCountedOnce) {
    // 400 RI lines of eight founders. ri8_null: no QTL planted; its 1D run
    // once counted a QTL without a row in h^2(A) (0.1062 against 0.0610
    // shown). ri8_qtl: a QTL planted at 1:37, whose profile passes the
    // critical value: its row was missing, its share counted.
    for (const char* stem : {"ri8_null", "ri8_qtl"}) {
        SCOPED_TRACE(stem);
        const std::string rep = run(testutil::data_path(std::string("multiparent/") + stem), true);
        expect_blocks_are_sums(rep, stem);
    }
    const std::string rep = run(testutil::data_path("multiparent/ri8_qtl"), true);
    ASSERT_EQ(shares(rep).size(), 1u);
    EXPECT_TRUE(has_QTL(shares(rep)[0].QTL_rows, "1", 37.0)) << rep;
}

TEST_F(FounderShownShares, TheDefaultRunKeepsTheQTLOfThe1DRunBesideAPair) {
    // A planted founder pair of chromosomes 2 and 5 beside a planted QTL at
    // 1:37. Once, the default run kept the QTL in the model (h^2(A) 0.0599
    // of a total 0.4402) with no row at all: every founder effect missed the
    // level of the pair model's many tests.
    for (const char* stem : {"ri8_pair_qtl", "ri8_pair_qtl2"}) {
        SCOPED_TRACE(stem);
        const std::string path = testutil::data_path(std::string("multiparent/") + stem);
        const std::string one = run(path, true), full = run(path, false);
        expect_blocks_are_sums(one, std::string(stem) + " 1D");
        expect_blocks_are_sums(full, std::string(stem) + " default");
        const std::vector<TraitShares> a = shares(one), b = shares(full);
        ASSERT_EQ(a.size(), 1u);
        ASSERT_EQ(b.size(), 1u);
        EXPECT_NE(full.find("_2D_effect"), std::string::npos) << full;
        EXPECT_TRUE(has_QTL(b[0].QTL_rows, "1", 37.0)) << full;
        for (const Words& q : a[0].QTL_rows)
            EXPECT_TRUE(has_QTL(b[0].QTL_rows, q[0].substr(0, q[0].find('-')), std::stod(q[2])))
                << q[0] << " of the 1D run\n"
                << full;
    }
}

TEST_F(FounderShownShares, AFalsePairKeepsNoMoreOpenShareThanTheResidualsBearOut) {
    // 400 RI lines of eight founders, four QTL planted and no pair. The
    // default run keeps a pair of 1:2 and 3:20 whose 49 estimable cells pass
    // their test (F about 2.7); least squares at the true founders gives its
    // cells and loci about 0.09, all effects 0.35. Its share was 0.3728 (a
    // total of 0.7080): the part its founder probabilities leave open, in
    // directions the cells resolve badly, counted though the residuals
    // showed none of it. Its QTL keep no more than the 1D run gives them.
    const std::string path = testutil::data_path("multiparent/ri8_false_pair");
    const std::string one = run(path, true), full = run(path, false);
    expect_blocks_are_sums(full, "ri8_false_pair");
    const std::vector<TraitShares> a = shares(one), b = shares(full);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    ASSERT_TRUE(b[0].block.count("h^2(I)")) << full;
    EXPECT_LT(b[0].block.at("h^2(I)"), 0.2) << full;
    EXPECT_LE(b[0].block.at("h^2(A)"), a[0].block.at("h^2(A)")) << one << full;
}

// Some minutes: run by the "null_study" test (VARNEX_NULL_STUDY set).
TEST_F(FounderShownShares, EveryMultiParentReportOfTheExamplesAndTestData) {
    if (!std::getenv("VARNEX_NULL_STUDY")) GTEST_SKIP() << "the study runs under the null_study label";
    const std::string ex = std::string(VARNEX_SOURCE_DIR) + "/examples/";
    std::vector<std::string> stems;
    for (const char* s : {"founder4_dom", "founder4_dom_env", "founder4_dom_pair", "founder4_dom_pair_env",
                          "founder4_pair", "founder4_pair_env", "founder8_env", "founder8_ri"})
        stems.push_back(ex + s);
    for (const char* s : {"dh16_400", "if2_dom", "if2_env2", "if2_env2_null", "if2_env2_pair", "if2_env2_reps",
                          "if2_null", "if2_pair", "if2_pair_open", "mt4_shared", "ri4_env2", "ri4_env2_null",
                          "ri4_env2_pair", "ri4_pair", "rix_dom", "rix_env2"})
        stems.push_back(testutil::data_path(std::string("multiparent/") + s));
    for (const std::string& s : stems)
        for (bool only_1D : {true, false}) expect_blocks_are_sums(run(s, only_1D), s + (only_1D ? " 1D" : " default"));
}

}  // namespace
