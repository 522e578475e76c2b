// The variance shares of a multi-parent report against the cells its
// tables show: the blocks of every trait's variance components, the sums of
// its heritability columns, the location words of its QTL rows; and the
// check that every block is the sum of its shown cells and the total
// heritability the sum of the blocks.
#ifndef VARNEX_TESTS_DOUBLES_FOUNDER_SHARES_H
#define VARNEX_TESTS_DOUBLES_FOUNDER_SHARES_H

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"

namespace founder_shares {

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

inline bool number(const std::string& w, double& v) {
    char* end = nullptr;
    v = std::strtod(w.c_str(), &end);
    return end && *end == '\0' && !w.empty();
}

inline std::vector<TraitShares> shares(const std::string& report) {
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
inline void expect_blocks_are_sums(const std::string& report, const std::string& what) {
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

}  // namespace founder_shares

#endif
