// Pieces shared by the pair engine tests: trait 0's pair lists of an engine
// double, the environment split of a test column, and the default mapping
// run whose report must not depend on the thread count.
#ifndef VARNEX_TESTS_EPISTASIS_PAIR_FIXTURE_H
#define VARNEX_TESTS_EPISTASIS_PAIR_FIXTURE_H

#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"

namespace epitest {

// One trait with no pairs.
template <class E>
void no_pairs(E& e) {
    e._epi_itvl.assign(1, {});
    e._epi_itvl[0].resize(2);
    e._epi_pos.assign(1, {});
    e._epi_pos[0].resize(2);
    e._epi_range.assign(1, {});
    e._epi_range[0].resize(4);
}

// Appends the pair of interval i at pi and interval j at pj, with the
// support ranges r (left and right of i, then of j), to trait 0.
template <class E>
void push_pair(E& e, long i, double pi, long j, double pj, const double (&r)[4]) {
    e._epi_itvl[0][0].push_back(i);
    e._epi_itvl[0][1].push_back(j);
    e._epi_pos[0][0].push_back(pi);
    e._epi_pos[0][1].push_back(pj);
    for (int u = 0; u < 4; ++u) e._epi_range[0][u].push_back(r[u]);
}

// M holds the column col restricted to each of two environments, numbered
// E2 then E1 (env: every observation's), and nothing else: the two add up
// to col.
inline void expect_split_by_env(const std::vector<std::vector<double>>& M, const std::vector<double>& col,
                                const std::vector<std::string>& env) {
    ASSERT_EQ(M.size(), 2u);
    for (std::size_t u = 0; u < col.size(); ++u) {
        EXPECT_DOUBLE_EQ(M[0][u] + M[1][u], col[u]) << u;
        EXPECT_DOUBLE_EQ(M[0][u], env[u] == "E2" ? col[u] : 0.0) << u;
        EXPECT_DOUBLE_EQ(M[1][u], env[u] == "E1" ? col[u] : 0.0) << u;
    }
}

// Everything but the "Time used" line.
inline std::string without_time(const std::string& report) {
    std::istringstream in(report);
    std::string out;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Time used", 0) != 0) out += line + "\n";
    return out;
}

// The default run on the population base (.map and .txt) with each thread
// count given: the report of the first, "Time used" dropped, after checking
// that the others write the same; empty when a run fails.
inline std::string same_report_any_threads(const std::string& base, const std::string& report_name,
                                           std::initializer_list<const char*> threads) {
    std::string first;
    for (const char* n : threads) {
        const testutil::VarnexRun r =
            testutil::run_varnex({"--map", base + ".map", "--txt", base + ".txt", "--threads", n}, report_name);
        EXPECT_EQ(r.status, 0) << r.console;
        if (r.status != 0) return "";
        if (first.empty())
            first = without_time(r.report);
        else
            EXPECT_EQ(without_time(r.report), first) << n << " threads";
    }
    return first;
}

}  // namespace epitest

#endif
