// Pieces shared by the triplet engine tests: trait 0's loci lists of an
// engine double, and the mapping run on a planted fixture with its checks.
#ifndef VARNEX_TESTS_TRIPLET_TRIPLET_FIXTURE_H
#define VARNEX_TESTS_TRIPLET_TRIPLET_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "models/triplet/MCIM_T.h"
#include "test_util.h"

namespace tritest {

// One trait with no QTL, pairs or triplets.
inline void no_loci(MCIM_T& e) {
    e._QTL_itvl = {{}};
    e._QTL_pos = {{}};
    e._QTL_range = {{{}, {}}};
    e._epi_itvl.assign(1, std::vector<std::vector<long>>(2));
    e._epi_pos.assign(1, std::vector<std::vector<double>>(2));
    e._epi_range.assign(1, std::vector<std::vector<double>>(4));
    e._tri_itvl.assign(1, std::vector<std::vector<long>>(3));
    e._tri_pos.assign(1, std::vector<std::vector<double>>(3));
    e._tri_range.assign(1, std::vector<std::vector<double>>(6));
}

// Appends to trait 0 the triplet of the intervals and positions given, each
// locus with the support interval pos -+ 0.5.
inline void add_triplet(MCIM_T& e, const std::vector<long>& itvl, const std::vector<double>& pos) {
    for (int m = 0; m < 3; ++m) {
        e._tri_itvl[0][m].push_back(itvl[m]);
        e._tri_pos[0][m].push_back(pos[m]);
        e._tri_range[0][2 * m].push_back(pos[m] - 0.5);
        e._tri_range[0][2 * m + 1].push_back(pos[m] + 0.5);
    }
}

// The mapping command on the planted fixture triplet/<stem> asking for the
// highest and lowest tenth of the individual values ("_Genotypes 200 0.1").
inline testutil::VarnexRun run_asking_tenths(const std::string& stem) {
    const std::string base = testutil::data_path("triplet/" + stem);
    std::string text = testutil::read_file(base + ".txt");
    const std::string asked = "_Genotypes\t200\n";
    EXPECT_NE(text.find(asked), std::string::npos) << base;
    if (text.find(asked) != std::string::npos) text.replace(text.find(asked), asked.size(), "_Genotypes\t200\t0.1\n");
    const std::string data = testutil::scratch_file(stem + "_geno.txt", text);
    return testutil::run_varnex({"--map", base + ".map", "--txt", data, "--threads", "4"}, stem + "_geno.pre");
}

// The values G of a part of the individual values run highest first in the
// "highest" part and lowest first in the other.
inline void expect_part_ordered(const std::vector<double>& G, const std::string& part, const std::string& label = "") {
    if (part.find("highest") != std::string::npos)
        EXPECT_TRUE(std::is_sorted(G.rbegin(), G.rend())) << label;
    else
        EXPECT_TRUE(std::is_sorted(G.begin(), G.end())) << label;
}

// The three loci of a triplet row w (words of line) are numbered 1-, 2-, 3-
// and each support interval reaches within slack cM of the planted position.
inline void expect_triplet_loci_near(const std::vector<std::string>& w, const std::string& line,
                                     const double (&planted)[3], double slack) {
    for (int m = 0; m < 3; ++m) {
        EXPECT_EQ(w[4 * m].substr(0, 2), std::to_string(m + 1) + "-") << line;
        const std::string range = w[4 * m + 3];
        const double lo = std::stod(range.substr(0, range.find('-')));
        const double hi = std::stod(range.substr(range.find('-') + 1));
        EXPECT_LE(lo, planted[m] + slack) << range;
        EXPECT_GE(hi, planted[m] - slack) << range;
    }
}

}  // namespace tritest

#endif
