// The linkagemap command end to end on simulated F2 and BC1 populations of
// 500 individuals (tools/make-example.py --population F2|BC1 --individuals 500
// --chromosomes 3 --markers 6 --spacing 10 --qtl 2:25.0:1.0 --unlinked 1
// --seed 2 --linkage-file ...): the builder must recover the three
// chromosomes with their true orders and distances and leave out the
// unlinked marker, and the mapping command must find the QTL on the built map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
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
    // The numbers follow the lines on the markers left out.
    const auto console = lines_of(r.console);
    ASSERT_FALSE(console.empty());
    EXPECT_EQ(console[0].rfind("Segregation filter (chi-square test of each marker at the level 0.05): ", 0), 0u);
    for (const auto& w : words(console.back())) got.push_back(std::stol(w));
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

// Shuffled columns of simulated populations (tools/shuffledmarkers: ten
// chromosomes of 11 markers 10 cM apart, 300 individuals) in a backcross, an
// F2 and a RIL, each under ten column orders. The good markers (those whose
// segregation passes the chi-square filter at 0.05, counted here) all come
// back, each chromosome's in one group, and at least 95 of every design's 100
// chromosome orders are the true one or its reverse. Where the order is right
// the distances do not depend on the column order; in the backcross and the
// RIL they are the Kosambi distances of the recombinant shares counted here
// (BC1 r = R / n; RIL R = 2r / (1 + 2r), so r = R / (2 - 2R)).
namespace {

struct Named {
    int chr = 0, rank = 0;
};

Named parse_name(const std::string& name) {
    Named n;
    if (std::sscanf(name.c_str(), "C%dM%d", &n.chr, &n.rank) != 2) n.chr = n.rank = 0;
    return n;
}

// Columns of a marker file by name.
std::map<std::string, std::string> marker_columns(const std::string& path) {
    const auto lines = lines_of(read_file(path));
    const long head = testutil::find_line(lines, "*MarkerBegin*") + 1;
    std::string h = lines[head];
    h.pop_back();
    const auto names = words(h);
    std::map<std::string, std::string> cols;
    for (std::size_t i = head + 1; i < lines.size() && lines[i] != "*MarkerEnd*"; ++i) {
        std::string row = lines[i];
        row.pop_back();
        const auto w = words(row);
        for (std::size_t k = 2; k < w.size(); ++k) cols[names[k]] += w[k];
    }
    return cols;
}

// Pearson's statistic of a marker's A, H, B counts against 1:1 (BC1: A, H;
// RIL: A, B) or 1:2:1 (F2), and whether it stays within the 0.05 point.
double chi_square(const std::string& design, const std::string& col) {
    const double a = static_cast<double>(std::count(col.begin(), col.end(), 'A'));
    const double h = static_cast<double>(std::count(col.begin(), col.end(), 'H'));
    const double b = static_cast<double>(std::count(col.begin(), col.end(), 'B'));
    if (design == "F2") {
        const double n = a + h + b;
        return (a - n / 4) * (a - n / 4) / (n / 4) + (h - n / 2) * (h - n / 2) / (n / 2) +
               (b - n / 4) * (b - n / 4) / (n / 4);
    }
    const double x = a, y = design == "BC1" ? h : b, n = x + y;
    return (x - n / 2) * (x - n / 2) / (n / 2) + (y - n / 2) * (y - n / 2) / (n / 2);
}

bool segregates(const std::string& design, const std::string& col) {
    return chi_square(design, col) <= (design == "F2" ? 5.991 : 3.841);
}

double kosambi(double r) { return 25 * std::log((1 + 2 * r) / (1 - 2 * r)); }

}  // namespace

TEST(LinkageOrders, ShuffledColumnsGiveTheTrueOrdersAndTheSameDistances) {
    const std::string tool = std::string(VARNEX_BIN_DIR) + "/tools/shuffledmarkers";
    const std::string lk = scratch_path("orders.lk"), map = scratch_path("orders.map"), txt = scratch_path("orders.txt");
    for (const std::string design : {"BC1", "F2", "RIL"}) {
        SCOPED_TRACE(design);
        const std::string popu_seed = design == "BC1" ? "11" : design == "F2" ? "12" : "13";
        int right = 0;
        // Per chromosome: the markers and gaps of a right order, from the low rank on.
        std::map<int, std::vector<std::pair<std::string, double>>> seen;
        for (int seed = 1; seed <= 10; ++seed) {
            const std::string cmd = shell_quote(tool) + " " + design + " 300 10 11 10 " + popu_seed + " " +
                                    std::to_string(seed) + " " + shell_quote(lk);
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
            const CmdRun r = linkagemap({lk, map, txt});
            ASSERT_EQ(r.status, 0) << r.console;
            const auto columns = marker_columns(lk);
            std::map<int, int> good;  // per chromosome
            for (const auto& [name, col] : columns) good[parse_name(name).chr] += segregates(design, col);

            const auto groups = built_map(map, txt);
            std::set<int> chromosomes;
            for (const auto& g : groups) {
                const int chr = parse_name(g[0].first).chr;
                EXPECT_TRUE(chromosomes.insert(chr).second) << "chromosome " << chr << " split, seed " << seed;
                EXPECT_EQ(static_cast<int>(g.size()), good[chr]) << "chromosome " << chr << " seed " << seed;
                std::vector<int> ranks;
                for (const auto& m : g) {
                    EXPECT_EQ(parse_name(m.first).chr, chr) << m.first << " seed " << seed;
                    EXPECT_TRUE(segregates(design, columns.at(m.first))) << m.first;
                    ranks.push_back(parse_name(m.first).rank);
                }
                const bool up = std::is_sorted(ranks.begin(), ranks.end());
                if (!up && !std::is_sorted(ranks.rbegin(), ranks.rend())) continue;
                ++right;
                std::vector<std::pair<std::string, double>> line;  // from the low rank on
                for (std::size_t k = 0; k < g.size(); ++k) {
                    const std::size_t at = up ? k : g.size() - 1 - k;
                    line.emplace_back(g[at].first, k == 0 ? 0.0 : g[up ? at : at + 1].second);
                }
                const auto before = seen.find(chr);
                if (before == seen.end())
                    seen[chr] = line;
                else
                    EXPECT_EQ(line, before->second) << "chromosome " << chr << " seed " << seed;
                if (design == "F2") continue;
                for (std::size_t k = 1; k < line.size(); ++k) {
                    const std::string& a = columns.at(line[k - 1].first);
                    const std::string& b = columns.at(line[k].first);
                    double rec = 0, n = 0;
                    for (std::size_t i = 0; i < a.size(); ++i) {
                        if (a[i] == '.' || b[i] == '.') continue;
                        n += 1;
                        rec += a[i] != b[i];
                    }
                    const double R = rec / n, rf = design == "BC1" ? R : R / (2 - 2 * R);
                    EXPECT_NEAR(line[k].second, kosambi(rf), 0.15) << line[k].first;
                }
            }
            EXPECT_EQ(chromosomes.size(), 10u) << "seed " << seed;
        }
        EXPECT_GE(right, 95);
    }
}

// No marker is left out without a word. An F2 of 110 markers without
// distortion (the population of the report that found 13 markers dropped
// silently, 7 of them on one chromosome): the console gives the filter's
// level and count, and names every marker whose statistic (counted here)
// passes the 0.05 point of 2 df with that statistic, and no other; the map
// holds the rest.
TEST(LinkageOrders, EveryMarkerTheFilterDropsIsNamedWithItsStatistic) {
    const std::string tool = std::string(VARNEX_BIN_DIR) + "/tools/shuffledmarkers";
    const std::string lk = scratch_path("named.lk"), map = scratch_path("named.map"), txt = scratch_path("named.txt");
    const std::string cmd = shell_quote(tool) + " F2 300 10 11 10 1 2 " + shell_quote(lk);
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const CmdRun r = linkagemap({lk, map, txt});
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_NE(r.console.find("Segregation filter (chi-square test of each marker at the level 0.05): 13 of 110 "
                             "markers dropped\n"),
              std::string::npos)
        << r.console;
    std::set<std::string> kept;
    int dropped = 0;
    for (const auto& [name, col] : marker_columns(lk)) {
        const double chi = chi_square("F2", col);
        if (chi <= 5.991) {
            kept.insert(name);
            EXPECT_EQ(r.console.find("Marker " + name + " "), std::string::npos) << name;
            continue;
        }
        ++dropped;
        char line[160];
        std::snprintf(line, sizeof line, "Marker %s dropped: chi-square %.3f with 2 df above 5.991 (level 0.05)\n",
                      name.c_str(), chi);
        EXPECT_NE(r.console.find(line), std::string::npos) << line << r.console;
    }
    EXPECT_EQ(dropped, 13);
    std::set<std::string> mapped;
    for (const auto& g : built_map(map, txt))
        for (const auto& m : g) mapped.insert(m.first);
    EXPECT_EQ(mapped, kept);
}

// Markers in groups too small to map are named too: the two unlinked
// markers of the sample F2 form groups of one.
TEST(LinkageOrders, MarkersOfSmallGroupsAreNamed) {
    const std::string map = scratch_path("small.map"), txt = scratch_path("small.txt");
    const CmdRun r = linkagemap({std::string(VARNEX_SOURCE_DIR) + "/examples/linkage_example.lk", map, txt});
    ASSERT_EQ(r.status, 0) << r.console;
    std::set<std::string> mapped;
    for (const auto& g : built_map(map, txt))
        for (const auto& m : g) mapped.insert(m.first);
    std::vector<std::string> left_out;
    for (const std::string& line : lines_of(r.console)) {
        const std::string tail = " left out: its group has 1 marker, fewer than 3";
        if (line.rfind("Marker ", 0) == 0 && line.size() > tail.size() &&
            line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
            left_out.push_back(line.substr(7, line.size() - 7 - tail.size()));
    }
    ASSERT_EQ(left_out.size(), 2u) << r.console;
    for (const std::string& name : left_out) EXPECT_EQ(mapped.count(name), 0u) << name;
}

// The tool writes its file whole or not at all: with the file size limited
// (a full disk) an earlier file at the path stays byte-identical, the
// failure is named, and no temporary is left beside it.
TEST(ShuffledMarkers, AFailedWriteLeavesTheEarlierFile) {
    const std::string dir = scratch_path("shuffled_full");
    std::filesystem::create_directories(dir);
    const std::string lk = dir + "/out.lk", console = dir + "/../" + "shuffled_full_console.txt";
    const std::string earlier = "_Population\tBC1\nan earlier file\n";
    testutil::write_file(lk, earlier);
    const std::string tool = std::string(VARNEX_BIN_DIR) + "/tools/shuffledmarkers";
    // A signal for the oversized write would end the run at once; ignored,
    // the write fails as on a full disk.
    const std::string cmd = "trap '' XFSZ; ulimit -f 16; exec " + shell_quote(tool) + " F2 300 10 11 10 1 2 " +
                            shell_quote(lk) + " > " + shell_quote(console) + " 2>&1";
    const int w = std::system(("sh -c " + shell_quote(cmd)).c_str());
    ASSERT_TRUE(WIFEXITED(w));
    EXPECT_EQ(WEXITSTATUS(w), 255);
    // The system's reason follows the message.
    EXPECT_EQ(read_file(console), "Can not write file \"" + lk + "\"! File too large.\n");
    std::remove(console.c_str());
    EXPECT_EQ(read_file(lk), earlier);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"out.lk"});
    // Without the limit the file is replaced whole.
    ASSERT_EQ(std::system((shell_quote(tool) + " F2 300 10 11 10 1 2 " + shell_quote(lk)).c_str()), 0);
    const std::string text = read_file(lk);
    EXPECT_EQ(text.rfind("_Population\tF2\n", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 12), "*MarkerEnd*\n");
}
