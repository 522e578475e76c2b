// The linkagemap command end to end on simulated F2 and BC1 populations of
// 500 individuals (tools/make-example.py --population F2|BC1 --individuals 500
// --chromosomes 3 --markers 6 --spacing 10 --qtl 2:25.0:1.0 --unlinked 1
// --seed 2 --linkage-file ...): the builder must recover the three
// chromosomes with their true orders and distances and leave out the
// unlinked marker, and the mapping command must find the QTL on the built map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "linkage_fixture.h"

namespace {

using testutil::lines_of;
using testutil::read_file;
using testutil::scratch_path;
using testutil::shell_quote;
using testutil::words;

struct CmdRun {
    int status = -1;
    std::string console;
};

CmdRun linkagemap(const std::vector<std::string>& args) {
    const std::string console = scratch_path("lm_console.txt");
    std::string cmd = shell_quote(std::string(VARNEX_BIN_DIR) + "/apps/linkagemap");
    for (const auto& a : args) cmd += " " + shell_quote(a);
    cmd += " > " + shell_quote(console) + " 2>&1 < /dev/null";
    const int w = std::system(cmd.c_str());
    CmdRun r;
    r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
    r.console = read_file(console);
    return r;
}

// A map file as groups of (marker name, distance from the previous marker),
// names from the data file's header line.
std::vector<std::vector<std::pair<std::string, double>>> built_map(const std::string& map, const std::string& txt) {
    const auto ml = lines_of(read_file(map));
    const auto dl = lines_of(read_file(txt));
    const long numbers = testutil::find_line(ml, "_Markernumbers");
    const long header = testutil::find_line(dl, "ind#");
    std::vector<std::vector<std::pair<std::string, double>>> groups;
    if (numbers < 0 || header < 0) return groups;
    const auto counts = words(ml[numbers]);
    std::string names_line = dl[header];
    names_line.pop_back();  // the ";"
    const auto names = words(names_line);
    const long begin = testutil::find_line(ml, "*MapBegin*");
    std::size_t next = names.size() > 1 && names[1] == "Sex" ? 2 : 1;
    for (std::size_t c = 1; c < counts.size(); ++c) {
        std::vector<std::pair<std::string, double>> g;
        const long n = std::stol(counts[c]);
        for (long k = 0; k < n; ++k) {
            const auto row = words(ml[begin + 2 + k]);
            // Rows list the groups' cells left to right; a short group leaves blanks.
            std::size_t col = 1;
            for (std::size_t cc = 1; cc < c; ++cc) col += std::stol(counts[cc]) > k ? 1 : 0;
            g.emplace_back(names[next++], std::stod(row[col]));
        }
        groups.push_back(g);
    }
    return groups;
}

// True gaps of the simulated map (Haldane, cM): C<c>M<k> to C<c>M<k+1>.
std::vector<std::vector<double>> true_gaps(const std::string& map) {
    const auto lines = lines_of(read_file(map));
    const long begin = testutil::find_line(lines, "*MapBegin*");
    std::vector<std::vector<double>> gaps(3);
    for (long k = begin + 3; k < begin + 8; ++k) {
        const auto w = words(lines[k]);
        for (int c = 0; c < 3; ++c) gaps[c].push_back(std::stod(w[c + 1]));
    }
    return gaps;
}

class RoundTrip : public ::testing::TestWithParam<std::string> {};

TEST_P(RoundTrip, BuiltMapMatchesTheSimulatedOneAndMapsTheQtl) {
    const std::string stem = testutil::data_path("linkage/" + GetParam() + "_rt");
    const std::string map = scratch_path(GetParam() + "_built.map");
    const std::string txt = scratch_path(GetParam() + "_built.txt");
    const CmdRun r = linkagemap({stem + ".lk", map, txt});
    ASSERT_EQ(r.status, 0) << r.console;

    const auto groups = built_map(map, txt);
    ASSERT_EQ(groups.size(), 3u);
    const auto gaps = true_gaps(stem + ".map");
    double abs_err = 0;
    int intervals = 0;
    std::map<int, int> seen;
    for (const auto& g : groups) {
        // Every marker of the simulated map passed the filter (the seed was
        // chosen so); the unlinked marker is gone.
        ASSERT_EQ(g.size(), 6u);
        const int chr = g[0].first[1] - '0';
        ++seen[chr];
        const bool forward = g[0].first == "C" + std::to_string(chr) + "M1";
        for (int k = 0; k < 6; ++k) {
            const int rank = forward ? k + 1 : 6 - k;
            EXPECT_EQ(g[k].first, "C" + std::to_string(chr) + "M" + std::to_string(rank));
            if (k == 0) {
                EXPECT_EQ(g[k].second, 0.0);
                continue;
            }
            // The true gap's Haldane fraction, as a Kosambi distance.
            const double d = gaps[chr - 1][forward ? k - 1 : 5 - k];
            const double rf = 0.5 * (1 - std::exp(-2 * d / 100));
            const double want = 25 * std::log((1 + 2 * rf) / (1 - 2 * rf));
            EXPECT_NEAR(g[k].second, want, 5.0) << g[k].first;
            abs_err += std::fabs(g[k].second - want);
            ++intervals;
        }
    }
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_LT(abs_err / intervals, 2.0);

    // Mapping on the built map: the builder's data file with the mapping
    // reader's keys and the simulated trait.
    const std::string sim = read_file(stem + ".txt");
    const std::string traits = sim.substr(sim.find("*TraitBegin*"));
    const std::string full = testutil::scratch_file(
        GetParam() + "_full.txt", "_Population\t" + std::string(GetParam() == "f2" ? "F2" : "BC1") +
                                      "\n_Observations\t500\n_TraitNumber\t1\n_Environments\tno\n_Replications\tno\n" +
                                      read_file(txt) + "\n" + traits);
    const testutil::VarnexRun v = testutil::run_varnex({"--map", map, "--txt", full, "--only-1D", "1"}, GetParam() + "_rt.pre");
    ASSERT_EQ(v.status, 0) << v.console;
    const auto lines = lines_of(v.report);
    const long eff = testutil::find_line(lines, "_1D_effect");
    ASSERT_GT(eff, 0);
    const auto row = words(lines[eff + 2]);
    ASSERT_GE(row.size(), 2u);
    // The true QTL lies between C2M3 and C2M4 (interval 3 from M1).
    const std::string cell = row[1];
    const std::string left = cell.substr(0, cell.find('-')), right = cell.substr(cell.find('-') + 1);
    ASSERT_EQ(left.substr(0, 2), "C2") << cell;
    ASSERT_EQ(right.substr(0, 2), "C2") << cell;
    const int a = std::stoi(left.substr(3)), b = std::stoi(right.substr(3));
    EXPECT_EQ(std::abs(a - b), 1) << cell;
    EXPECT_LE(std::abs(std::min(a, b) - 3), 1) << cell;
}

INSTANTIATE_TEST_SUITE_P(Populations, RoundTrip, ::testing::Values("f2", "bc1"));

TEST(LinkagemapCommand, UsageFaultsAndOutputsThatAreInputs) {
    const std::string lk = testutil::data_path("linkage/f2_rt.lk");
    const std::string map = scratch_path("cmd.map");
    CmdRun r = linkagemap({lk, map});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.console.find("Usage: "), std::string::npos);
    r = linkagemap({lk, lk, map});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.console, "The map file \"" + lk + "\" is the marker data file!\n");
    r = linkagemap({lk, map, map});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.console.find("must be different files"), std::string::npos);
    r = linkagemap({"/nonexistent/m.lk", map, map + ".txt"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.console, "Can not open the data file \"/nonexistent/m.lk\" !\n");
}


// The same with one parent that never recombines and five markers of a sex
// chromosome (tools/make-example.py --population F2 --individuals 500
// --chromosomes 3 --markers 6 --spacing 10 --qtl 2:25.0:1.0 --sex-linked 5
// --seed 2 --linkage-file ...): the five are found, printed by number and
// written as the last chromosome in true order or reversed.
TEST(RoundTripSexLinked, SexChromosomeFoundAndMappedLast) {
    const std::string stem = testutil::data_path("linkage/f2sex_rt");
    const std::string map = scratch_path("f2sex_built.map");
    const std::string txt = scratch_path("f2sex_built.txt");
    const CmdRun r = linkagemap({stem + ".lk", map, txt});
    ASSERT_EQ(r.status, 0) << r.console;

    // The numbers printed are the columns of the sex chromosome's markers
    // (every marker passes, so they keep their file positions).
    const auto lk = lines_of(read_file(stem + ".lk"));
    std::string head = lk[static_cast<std::size_t>(testutil::find_line(lk, "*MarkerBegin*") + 1)];
    head.pop_back();
    const auto cols = words(head);
    std::vector<long> want, got;
    for (std::size_t k = 2; k < cols.size(); ++k) {
        if (cols[k].compare(0, 2, "C4") == 0) want.push_back(static_cast<long>(k) - 2);
    }
    for (const auto& w : words(r.console)) got.push_back(std::stol(w));
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);

    const auto groups = built_map(map, txt);
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[3].size(), 5u);
    EXPECT_EQ(groups[3][0].first.substr(0, 2), "C4");
    EXPECT_NE(read_file(txt).find("\nind#\tSex\t"), std::string::npos);
    const auto ml = lines_of(read_file(stem + ".map"));
    const long begin = testutil::find_line(ml, "*MapBegin*");
    double abs_err = 0;
    int intervals = 0;
    for (const auto& g : groups) {
        const int chr = g[0].first[1] - '0';
        const int n = static_cast<int>(g.size());
        ASSERT_EQ(n, chr == 4 ? 5 : 6);
        const bool forward = g[0].first == "C" + std::to_string(chr) + "M1";
        for (int k = 0; k < n; ++k) {
            const int rank = forward ? k + 1 : n - k;
            EXPECT_EQ(g[k].first, "C" + std::to_string(chr) + "M" + std::to_string(rank));
            if (k == 0) continue;
            // True gap between ranks (row of the larger rank, column of the chromosome).
            const int upper = forward ? rank : rank + 1;
            const auto row = words(ml[static_cast<std::size_t>(begin + 1 + upper)]);
            const double d = std::stod(row[static_cast<std::size_t>(chr)]);
            const double rf = 0.5 * (1 - std::exp(-2 * d / 100));
            const double kos = 25 * std::log((1 + 2 * rf) / (1 - 2 * rf));
            EXPECT_NEAR(g[k].second, kos, 5.0) << g[k].first;
            abs_err += std::fabs(g[k].second - kos);
            ++intervals;
        }
    }
    EXPECT_LT(abs_err / intervals, 2.0);
}

}  // namespace
