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

#include "test_util.h"

namespace {

using Words = std::vector<std::string>;

// One trait's section of a report: the blocks of its variance components
// (label -> value, "Total" the total heritability) and, per heritability
// column (h^2(a), h^2(ae), h^2(aa), ...), the sum and count of its shown
// cells; the rows of its effect tables (their location words).
struct TraitShares {
    std::string name;
    std::map<std::string, double> block;
    std::map<std::string, double> sum;
    std::map<std::string, int> cells;
    bool line_split = false;  // V(G) from the lines' component (replications)
    std::vector<Words> QTL_rows;
};

bool number(const std::string& w, double& v) {
    char* end = nullptr;
    v = std::strtod(w.c_str(), &end);
    return end && *end == '\0' && !w.empty();
}

std::vector<TraitShares> shares(const std::string& report) {
    std::vector<TraitShares> out;
    std::istringstream in(report);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l.rfind("_trait", 0) == 0) {
            out.emplace_back();
            out.back().name = l;
            continue;
        }
        if (out.empty()) continue;
        TraitShares& t = out.back();
        const std::size_t total = l.find("Total Heritability: ");
        double v = 0.0;
        if (total != std::string::npos) {
            const Words w = testutil::words(l.substr(total + 20));
            if (!w.empty() && number(w[0], v)) t.block["Total"] = v;
        }
        if (l.find("V(GE)/V(P)") != std::string::npos) t.line_split = true;
        const Words head = testutil::words(l);
        if (!head.empty() && head[0].rfind("h^2(", 0) == 0 && std::isupper(static_cast<unsigned char>(head[0][4])) &&
            i + 1 < lines.size()) {
            const Words vals = testutil::words(lines[i + 1]);
            for (std::size_t k = 0; k < head.size() && k < vals.size(); ++k)
                if (number(vals[k], v)) t.block[head[k]] = v;
        }
        const bool one = l == "_1D_heritability", two = l == "_2D_heritability";
        if ((one || two) && i + 1 < lines.size()) {
            const Words cols = testutil::words(lines[i + 1]);
            const std::size_t names = two ? 2 : 1;
            for (std::size_t j = i + 2; j < lines.size() && !lines[j].empty() && lines[j][0] != '_'; ++j) {
                const Words w = testutil::words(lines[j]);
                for (std::size_t k = names; k < cols.size() && k < w.size(); ++k) {
                    t.cells[cols[k]] += 0;
                    if (number(w[k], v)) {
                        t.sum[cols[k]] += v;
                        ++t.cells[cols[k]];
                    }
                }
            }
        }
        if (l == "_1D_effect")
            for (std::size_t j = i + 2; j < lines.size() && !lines[j].empty() && lines[j][0] != '_'; ++j) {
                const Words w = testutil::words(lines[j]);
                t.QTL_rows.emplace_back(w.begin(), w.begin() + std::min<std::size_t>(4, w.size()));
            }
    }
    return out;
}

// Every block equals the sum of its column's shown cells and the total the
// sum of the blocks, to the printed digits (each printed value within half
// a unit of its fourth decimal).
void expect_blocks_are_sums(const std::string& report, const std::string& what) {
    const std::vector<TraitShares> traits = shares(report);
    ASSERT_FALSE(traits.empty()) << what;
    const std::pair<const char*, const char*> kinds[] = {{"h^2(A)", "h^2(a)"},   {"h^2(D)", "h^2(d)"},
                                                         {"h^2(I)", "h^2(aa)"},  {"h^2(AE)", "h^2(ae)"},
                                                         {"h^2(DE)", "h^2(de)"}, {"h^2(IE)", "h^2(aae)"}};
    for (const TraitShares& t : traits) {
        double blocks = 0.0;
        int n_blocks = 0;
        for (const auto& k : kinds) {
            const auto b = t.block.find(k.first);
            if (b == t.block.end()) continue;
            const int n = t.cells.count(k.second) ? t.cells.at(k.second) : 0;
            const double s = t.sum.count(k.second) ? t.sum.at(k.second) : 0.0;
            EXPECT_NEAR(b->second, s, 5e-5 * (n + 1) + 1e-9) << what << " " << t.name << " " << k.first << "\n" << report;
            blocks += b->second;
            ++n_blocks;
        }
        // With replications V(G) is the lines' component, not the effects'
        // sum: the total is 1 - V(e)/V(P) of that split.
        if (t.line_split || !t.block.count("Total") || n_blocks == 0) continue;
        EXPECT_NEAR(t.block.at("Total"), blocks, 5e-5 * (n_blocks + 1) + 1e-9) << what << " " << t.name << "\n" << report;
    }
}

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
