// The paired host-pathogen population: joint numbering of the genome, the
// host's observations, and the check of the two trait blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include <omp.h>

#include "common/GlobVarb.h"
#include "data/data_creator.h"
#include "doubles/population_files.h"
#include "hostpathogen/data_HPI.h"
#include "selection/mk_slct.h"
#include "hp_fixture.h"

namespace {

using hptest::Row;

// Host: DH, 3 chromosomes of 14, 13 and 13 markers, 300 cM (36 intervals of
// 8 cM and one of 12). Pathogen: RI, 2 chromosomes of 10 markers, 120 cM
// (the first interval 9.5 cM, the others 6.5 cM).
struct Pair {
    std::string hmap, pmap, hdat, pdat;
    static constexpr long H_LINES = 12, P_LINES = 8, OBS = 24;
    static long host_line(long o) { return o % H_LINES + 1; }
    static long isolate(long o) { return (o * 5) % P_LINES + 1; }

    Pair() {
        std::vector<std::vector<double>> h = {std::vector<double>(13, 8.0), std::vector<double>(12, 8.0),
                                              std::vector<double>(12, 8.0)};
        h[0][0] = 12.0;
        std::vector<std::vector<double>> p = {std::vector<double>(9, 6.5), std::vector<double>(9, 6.5)};
        p[0][0] = 9.5;
        std::vector<Row> hr, pr;
        for (long o = 0; o < OBS; ++o) {
            const std::string v = std::to_string(10 + (o * 37) % 11) + "." + std::to_string(o % 10);
            hr.push_back({{"L" + std::to_string(host_line(o))}, {v}});
            pr.push_back({{"I" + std::to_string(isolate(o))}, {v}});
        }
        hmap = testutil::scratch_file("h.map", hptest::map_text(h));
        pmap = testutil::scratch_file("p.map", hptest::map_text(p));
        hdat = testutil::scratch_file(
            "h.txt", hptest::data_text("DH", "L", H_LINES, 40, {"ind"}, {"Trait1"}, hr, false, false, "H"));
        pdat = testutil::scratch_file(
            "p.txt", hptest::data_text("RI", "I", P_LINES, 20, {"ind"}, {"Trait1"}, pr, false, false, "P"));
    }
};

TEST(DataHPI, JointGenomeNumbersHostFirst) {
    Pair f;
    std::unique_ptr<data> d = testdoubles::load_host_pathogen(f.hmap, f.pmap, f.hdat, f.pdat);
    auto* pair = dynamic_cast<data_HPI*>(d.get());
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->LG_num_H(), 3);
    EXPECT_EQ(pair->ttl_mk_num_H(), 40);
    EXPECT_EQ(d->LG_num(), 5);
    EXPECT_EQ(d->ttl_mk_num(), 60);
    // Marker 41 is the pathogen's first: its chromosome 0 is joint chromosome 3.
    EXPECT_EQ(d->LG(41), 3);
    EXPECT_EQ(d->SN_to_mk(41), 0);
    EXPECT_EQ(d->LG(40), 2);
    EXPECT_EQ(d->SN_to_mk(40), 12);
    EXPECT_EQ(d->LG(60), 4);
    EXPECT_EQ(d->SN_to_mk(60), 9);
    EXPECT_TRUE(d->left_LG_edge(41));
    EXPECT_TRUE(d->right_LG_edge(40));
    EXPECT_FALSE(d->left_LG_edge(42));
    EXPECT_EQ(d->mk_name(41), "P1");
    EXPECT_EQ(d->mk_name(40), "H40");
    EXPECT_EQ(d->mk_name(4, 0), "P11");
    std::string left, right;
    d->mk_name(3, 1, left, right);
    EXPECT_EQ(left + "-" + right, "P2-P3");
    EXPECT_EQ(d->mk_num_per_LG(0), 14);
    EXPECT_EQ(d->mk_num_per_LG(3), 10);
    EXPECT_EQ(d->mk_itvl(3, "P4"), 4);
    EXPECT_EQ(d->mk_name().size(), 5u);
    EXPECT_DOUBLE_EQ(d->ttl_dst(), 420.0);
    EXPECT_DOUBLE_EQ(d->ave_dst(), 420.0 / (37 + 18));
    EXPECT_DOUBLE_EQ(d->M_dst(3, 1), 9.5);
    EXPECT_DOUBLE_EQ(d->M0_M_dst(3, 2), 16.0);
    EXPECT_DOUBLE_EQ(d->M_M_dst(0, 0, 2), 20.0);
    EXPECT_DOUBLE_EQ(d->M0_M_dst(42), 9.5);
    // The genome position adds the lengths of the chromosomes up to the
    // marker's: 300 cM of the host and 61.5 cM of pathogen chromosome 1.
    EXPECT_DOUBLE_EQ(d->M0_dst(42), 9.5 + 300.0 + 61.5);
    // DH with RI: the larger type; two founders, as the engines need.
    EXPECT_EQ(d->popu_type(), 1);
    EXPECT_EQ(d->cross_category(), 2);
}

TEST(DataHPI, ObservationsAreTheHostsAndMarkerRowsHostFirst) {
    Pair f;
    std::unique_ptr<data> d = testdoubles::load_host_pathogen(f.hmap, f.pmap, f.hdat, f.pdat);
    const auto* pair = static_cast<data_HPI*>(d.get());
    EXPECT_EQ(d->trait_num(), 1);
    EXPECT_EQ(d->trait_name(0), "Trait1");
    std::vector<double> y;
    d->obs(0, y);
    ASSERT_EQ(static_cast<long>(y.size()), Pair::OBS);
    // The values less the trait's constant, which the mean adds back.
    EXPECT_DOUBLE_EQ(y[0] + d->trait_centre(0, 0), 10.0);
    EXPECT_DOUBLE_EQ(y[1] + d->trait_centre(0, 0), 14.1);
    EXPECT_EQ(d->indi_data(0)[1], "L2");
    EXPECT_EQ(d->rep_num(), pair->_host->rep_num());
    EXPECT_EQ(d->env_num(), 1);

    // One row per joint marker; row k-1 is marker k. A DH or RI marker of the
    // first parent's code has the coefficient 1, the second's -1.
    std::vector<std::vector<double>> X;
    d->X_mk_A(0, X);
    ASSERT_EQ(X.size(), 60u);
    for (long o = 0; o < Pair::OBS; ++o) {
        const double h = hptest::code(Pair::host_line(o), 0) == 'A' ? 1.0 : -1.0;
        const double p5 = hptest::code(Pair::isolate(o), 4) == 'A' ? 1.0 : -1.0;
        EXPECT_DOUBLE_EQ(X[0][o], h) << o;
        EXPECT_DOUBLE_EQ(X[44][o], p5) << o;
    }
    // The interval coefficients of a pathogen chromosome are the pathogen's.
    std::vector<double> joint, own;
    d->xA(joint, 0, 4, 2, 0.01, 0.05);
    pair->_pathogen->xA(own, 0, 1, 2, 0.01, 0.05);
    EXPECT_EQ(joint, own);
}

// Checks that every order moves whole lines: the positions of line l in
// environment e take, in some arrangement, all positions of one line l' in
// e, where l' has as many observations as l in every environment. Counts
// how often a line takes another line's values and how often a block is
// rearranged.
struct LineMoves {
    long foreign = 0, rearranged = 0;
};
LineMoves check_line_orders(const std::vector<std::string>& line_of, const std::vector<std::string>& env_of,
                            const std::vector<std::vector<long>>& orders) {
    const std::size_t m = line_of.size();
    auto env = [&](std::size_t q) { return env_of.empty() ? std::string() : env_of[q]; };
    std::map<std::string, std::map<std::string, std::vector<long>>> blocks;  // line -> env -> positions
    for (std::size_t q = 0; q < m; ++q) blocks[line_of[q]][env(q)].push_back(static_cast<long>(q));
    auto profile = [&](const std::string& l) {
        std::map<std::string, std::size_t> counts;
        for (const auto& [e, pos] : blocks[l]) counts[e] = pos.size();
        return counts;
    };
    LineMoves moves;
    for (const std::vector<long>& order : orders) {
        std::vector<long> sorted(order);
        std::sort(sorted.begin(), sorted.end());
        std::vector<long> all(m);
        for (std::size_t q = 0; q < m; ++q) all[q] = static_cast<long>(q);
        EXPECT_EQ(sorted, all);  // a permutation of the positions
        for (const auto& [l, by_env] : blocks) {
            const std::string from = line_of[order[by_env.begin()->second[0]]];
            EXPECT_EQ(profile(from), profile(l)) << l << " takes " << from;
            if (from != l) ++moves.foreign;
            for (const auto& [e, pos] : by_env) {
                std::vector<long> got;
                for (long q : pos) got.push_back(order[q]);
                if (got != blocks[from][e]) ++moves.rearranged;
                std::sort(got.begin(), got.end());
                EXPECT_EQ(got, blocks[from][e]) << l << " in " << e;
            }
        }
    }
    return moves;
}

// Two lines of two observations, interleaved: line X at 0 and 2, line Y at
// 1 and 3. By hand, the orders that keep lines whole are the 2 x 2 x 2
// below (which line gives its values, then each block's arrangement); a
// uniform shuffle draws each about 1/8 of the time.
// One population of the pair mapped alone (the evaluators' options 1 and 2)
// is read as a user would map it: one value per line, the mean of its
// combinations, so that its tests count lines; the pair keeps every row.
TEST(DataHPI, AloneEachLineIsItsMeanOverItsCombinations) {
    Pair f;
    g_QTLMapping = 0;
    std::unique_ptr<data> host(data_creator::malloc_data(0, f.hmap, "", f.hdat, true, true));
    std::unique_ptr<data> isolates(data_creator::malloc_data(0, f.pmap, "", f.pdat, true, true));
    std::unique_ptr<data> rows(data_creator::malloc_data(0, f.hmap, "", f.hdat, true));
    EXPECT_EQ(rows->_obs_num, Pair::OBS);
    const struct {
        const data& d;
        long lines;
        long (*of)(long);
        const char* prefix;
    } sides[] = {{*host, Pair::H_LINES, Pair::host_line, "L"}, {*isolates, Pair::P_LINES, Pair::isolate, "I"}};
    for (const auto& side : sides) {
        ASSERT_EQ(side.d._obs_num, side.lines) << side.prefix;
        std::vector<double> y;
        side.d.obs(0, y);
        const double centre = side.d.trait_centre(0, 0);  // taken off the values
        const std::vector<std::string> names = side.d.indi_data(0);
        ASSERT_EQ(y.size(), static_cast<std::size_t>(side.lines));
        for (long l = 1; l <= side.lines; ++l) {
            // The mean of the values as the fixture writes them.
            double sum = 0;
            long n = 0;
            for (long o = 0; o < Pair::OBS; ++o)
                if (side.of(o) == l) {
                    sum += 10 + (o * 37) % 11 + 0.1 * (o % 10);
                    ++n;
                }
            const std::string name = side.prefix + std::to_string(l);
            const auto at = std::find(names.begin(), names.end(), name) - names.begin();
            ASSERT_LT(at, side.lines) << name;
            EXPECT_NEAR(y[static_cast<std::size_t>(at)] + centre, sum / n, 1e-4) << name;
        }
    }
}

TEST(DataHPI, PermutationOrdersOfTwoLinesByHand) {
    const std::set<std::vector<long>> allowed = {{0, 1, 2, 3}, {2, 1, 0, 3}, {0, 3, 2, 1}, {2, 3, 0, 1},
                                                 {1, 0, 3, 2}, {3, 0, 1, 2}, {1, 2, 3, 0}, {3, 2, 1, 0}};
    const long n = 4000;
    std::vector<std::vector<long>> orders;
    data_HPI::line_orders({"X", "Y", "X", "Y"}, {}, n, orders);
    ASSERT_EQ(orders.size(), static_cast<std::size_t>(n));
    std::map<std::vector<long>, long> seen;
    for (const auto& o : orders) ++seen[o];
    ASSERT_EQ(seen.size(), allowed.size());
    // Binomial(4000, 1/8): mean 500, sd 20.9; 5 sd either side.
    for (const auto& [o, count] : seen) {
        EXPECT_EQ(allowed.count(o), 1u);
        EXPECT_NEAR(static_cast<double>(count), 500.0, 105.0);
    }
}

TEST(DataHPI, PermutationsMoveWholeHostLines) {
    // Through the pair: host lines as named in the host file, line L5's
    // second observation missing in both files, so L5 (one value) stays
    // put and the other lines (two values each) trade blocks.
    Pair f;
    std::vector<Row> hr, pr;
    for (long o = 0; o < Pair::OBS; ++o) {
        const std::string v = o == 16 ? "." : std::to_string(o);
        hr.push_back({{"L" + std::to_string(Pair::host_line(o))}, {v}});
        pr.push_back({{"I" + std::to_string(Pair::isolate(o))}, {v}});
    }
    const std::string hdat = testutil::scratch_file(
        "hm.txt", hptest::data_text("DH", "L", Pair::H_LINES, 40, {"ind"}, {"Trait1"}, hr, false, false, "H"));
    const std::string pdat = testutil::scratch_file(
        "pm.txt", hptest::data_text("RI", "I", Pair::P_LINES, 20, {"ind"}, {"Trait1"}, pr, false, false, "P"));
    std::unique_ptr<data> d = testdoubles::load_host_pathogen(f.hmap, f.pmap, hdat, pdat);
    const std::vector<std::string> lines = d->indi_data(0);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(Pair::OBS - 1));
    std::vector<std::vector<long>> orders = testdoubles::expect_table_of_orders(*d, 0, 300), again;
    ASSERT_EQ(orders.size(), 300u);
    const LineMoves moves = check_line_orders(lines, {}, orders);
    EXPECT_GT(moves.foreign, 300 * 9);  // 11 lines trade, each keeps its own 1/11 of the time
    EXPECT_GT(moves.rearranged, 300 * 4);
    for (const auto& o : orders) EXPECT_EQ(o[4], 4) << "line L5 has no partner";  // L5 is observation 4
    // Seeded the same way on every call and for every thread count.
    const int saved = omp_get_max_threads();
    for (int threads : {1, 4}) {
        omp_set_num_threads(threads);
        d->GenertPermuSeq(0, again, 300);
        EXPECT_EQ(again, orders) << threads << " threads";
    }
    omp_set_num_threads(saved);

    // With environments a line moves only to a line of the same counts in
    // each, and its values stay in their environment: A and B (one in each),
    // C and D (two in E1), E alone (one in E2).
    const std::vector<std::string> line_of = {"A", "C", "B", "A", "D", "C", "E", "D", "B"};
    const std::vector<std::string> env_of = {"E1", "E1", "E2", "E2", "E1", "E1", "E2", "E1", "E1"};
    data_HPI::line_orders(line_of, env_of, 500, orders);
    const LineMoves env_moves = check_line_orders(line_of, env_of, orders);
    EXPECT_GT(env_moves.foreign, 500);
    for (const auto& o : orders) EXPECT_EQ(o[6], 6);
}

// Tests of pathogen loci read their own orders, which move whole isolates
// (isolate I_k at the observations o with 5 o mod 8 = k - 1, three each);
// tests of host loci keep the host-line orders. Every other design has one
// side and no second table.
TEST(DataHPI, PathogenLociHaveIsolateOrders) {
    Pair f;
    std::unique_ptr<data> d = testdoubles::load_host_pathogen(f.hmap, f.pmap, f.hdat, f.pdat);
    auto* pair = dynamic_cast<data_HPI*>(d.get());
    ASSERT_NE(pair, nullptr);
    for (const auto& [k, side] : std::vector<std::pair<long, long>>{{1, 0}, {40, 0}, {41, 1}, {60, 1}})
        EXPECT_EQ(d->locus_side(k), side) << k;
    const long P = 300;
    auto table = d->SidePermuTable(0, P, Pair::OBS);
    ASSERT_TRUE(table);
    EXPECT_FALSE(d->SidePermuTable(0, P, Pair::OBS + 1));
    std::vector<std::vector<long>> orders(static_cast<std::size_t>(P));
    for (long r = 1; r <= P; ++r)
        for (long i = 0; i < Pair::OBS; ++i) orders[r - 1].push_back(table->At(r, i));
    const std::vector<std::string> isolates = pair->_pathogen->indi_data(0);
    EXPECT_EQ(isolates[1], "I6");
    const LineMoves moves = check_line_orders(isolates, {}, orders);
    EXPECT_GT(moves.foreign, P * 6);  // 8 isolates trade, each keeps its own 1/8 of the time
    EXPECT_GT(moves.rearranged, P * 6);
    // The host-line orders are not the isolates'.
    std::vector<std::vector<long>> host;
    d->GenertPermuSeq(0, host, P);
    EXPECT_NE(host, orders);

    std::unique_ptr<data> one = testdoubles::load_fixture("epistasis/dh_pair");
    EXPECT_EQ(one->locus_side(one->ttl_mk_num()), 0);
    std::vector<double> y;
    one->obs(0, y);
    EXPECT_FALSE(one->SidePermuTable(0, P, static_cast<long>(y.size())));
}

// Every line scored with the same isolates (3 lines x 3 isolates, in a
// different order within each line): the values of a line move as one block
// and each keeps its isolate, so the isolates' effects stay where they are.
// Drop one combination and the lines of two combinations no longer share
// their isolates: their values are shuffled within the block as before.
TEST(DataHPI, PermutationsKeepEachValueWithItsPartnerInCrossedDesigns) {
    const std::vector<std::string> line_of = {"A", "A", "A", "B", "B", "B", "C", "C", "C"};
    const std::vector<std::string> iso_of = {"i1", "i2", "i3", "i3", "i1", "i2", "i2", "i3", "i1"};
    std::vector<std::vector<long>> orders;
    data_HPI::line_orders(line_of, {}, 600, orders, iso_of);
    const LineMoves moves = check_line_orders(line_of, {}, orders);
    EXPECT_GT(moves.foreign, 600);  // 3 lines trade, each keeps its own 1/3 of the time
    for (const auto& o : orders)
        for (std::size_t q = 0; q < o.size(); ++q) ASSERT_EQ(iso_of[o[q]], iso_of[q]) << q;

    // B without isolate i2 and C without i1: B and C share their counts but
    // not their isolates, so their blocks are rearranged as they trade.
    const std::vector<std::string> line2 = {"A", "A", "A", "B", "B", "C", "C"};
    const std::vector<std::string> iso2 = {"i1", "i2", "i3", "i3", "i1", "i2", "i3"};
    data_HPI::line_orders(line2, {}, 600, orders, iso2);
    const LineMoves mixed = check_line_orders(line2, {}, orders);
    EXPECT_GT(mixed.foreign, 200);  // B and C trade half the time
    EXPECT_GT(mixed.rearranged, 200);
}

// The pathogen files of each case differ from the host's in one respect.
TEST(DataHPI, CheckOfTheTwoTraitBlocks) {
    const std::string hmap = testutil::scratch_file("c.map", hptest::map_text({std::vector<double>(9, 10.0)}));
    struct Case {
        const char* what;
        std::vector<std::string> host_traits, path_traits;
        long host_rows, path_rows;
        bool envs;
        bool reps;
        // Changes a pathogen row (index o) before it is written.
        void (*edit)(long o, Row& r);
        std::string message;  // empty: the pair is accepted
    };
    auto none = [](long, Row&) {};
    const std::vector<Case> cases = {
        {"trait count", {"T1"}, {"T1", "T2"}, 6, 6, false, false, none,
         "Trait number mismatched in host and pathogen data file!"},
        {"name case", {"Yield"}, {"yield"}, 6, 6, false, false, none,
         "The 1th trait name mismatched in the host and pathogen data file!"},
        {"line count", {"T1"}, {"T1"}, 6, 5, false, false, none,
         "Observation number mismatched in host and pathogen data file!"},
        {"5 against 5.0", {"T1"}, {"T1"}, 6, 6, false, false,
         [](long o, Row& r) {
             if (o == 2) r.values[0] += ".0";
         },
         "The observation value of trait 1 in line 3 mismatched in the host and pathogen data file!"},
        {"missing against a value", {"T1"}, {"T1"}, 6, 6, false, false,
         [](long o, Row& r) {
             if (o == 4) r.values[0] = ".";
         },
         "The observation value of trait 1 in line 5 mismatched in the host and pathogen data file!"},
        {"environment name", {"T1"}, {"T1"}, 6, 6, true, false,
         [](long o, Row& r) {
             if (o == 1) r.lead[0] = r.lead[0] == "E1" ? "E2" : "E1";
         },
         "The environment data in line 2 mismatched in the host and pathogen data file!"},
        {"one environment: replication names not compared", {"T1"}, {"T1"}, 6, 6, false, true,
         [](long, Row& r) { r.lead[0] = r.lead[0] == "R1" ? "R2" : "R1"; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto rows = [&c](long n, const std::vector<std::string>& traits, bool pathogen) {
            std::vector<Row> out;
            for (long o = 0; o < n; ++o) {
                Row r;
                if (c.envs) r.lead.push_back(o % 2 ? "E2" : "E1");
                if (c.reps) r.lead.push_back(o % 3 ? "R2" : "R1");
                r.lead.push_back((pathogen ? "I" : "L") + std::to_string(o % 4 + 1));
                for (std::size_t t = 0; t < traits.size(); ++t) r.values.push_back(std::to_string(o * 3 % 7 + t));
                if (pathogen) c.edit(o, r);
                out.push_back(r);
            }
            return out;
        };
        std::vector<std::string> heads;
        if (c.envs) heads.push_back("env");
        if (c.reps) heads.push_back("rep");
        heads.push_back("ind");
        const std::string hdat = testutil::scratch_file(
            "ch.txt", hptest::data_text("DH", "L", 4, 10, heads, c.host_traits, rows(c.host_rows, c.host_traits, false),
                                        c.envs, c.reps));
        const std::string pdat = testutil::scratch_file(
            "cp.txt", hptest::data_text("DH", "I", 4, 10, heads, c.path_traits, rows(c.path_rows, c.path_traits, true),
                                        c.envs, c.reps));
        const std::string thrown = testutil::thrown_message([&] {
            std::unique_ptr<data> d = testdoubles::load_host_pathogen(hmap, hmap, hdat, pdat);
        });
        EXPECT_EQ(thrown, c.message);
    }
}

}  // namespace

namespace {

// Trait blocks without lines (which the file readers refuse) compare no
// environment count; with a line they do.
TEST(DataHPI, EnvironmentCountsComparedOnlyWithLines) {
    auto member = [](long lines, long envs) {
        data* d = new data(0, 0, {-1});
        d->_trait_num = 1;
        d->_trait_name = {"T"};
        d->_obs_num_origin = lines;
        d->_env_num = envs;
        d->_rep_num = 1;
        d->_obs_origin.assign(1, std::vector<std::string>(static_cast<std::size_t>(lines), "1"));
        d->_env_data_origin.assign(static_cast<std::size_t>(lines), "E1");
        return d;
    };
    data_HPI empty;
    EXPECT_EQ(testutil::thrown_message([&] { empty.init(member(0, 1), member(0, 2)); }), "");
    data_HPI one;
    EXPECT_EQ(testutil::thrown_message([&] { one.init(member(1, 1), member(1, 2)); }),
              "The number of environments mismatched in the host and pathogen files!");
}

}  // namespace

namespace {

// Every one of 6 lines scored with every one of 4 isolates, the isolates in
// a different order within each line (values differ by combination).
struct Crossed {
    std::string hmap, pmap, hdat, pdat;
    static constexpr long LINES = 6, ISOLATES = 4, OBS = LINES * ISOLATES;
    static long isolate(long o) { return (o % ISOLATES + o / ISOLATES) % ISOLATES + 1; }

    // Without the last `missing` combinations (an incomplete cross).
    explicit Crossed(long missing = 0) {
        std::vector<Row> hr, pr;
        for (long o = 0; o < OBS - missing; ++o) {
            const std::string v = std::to_string(10 + o) + ".5";
            hr.push_back({{"L" + std::to_string(o / ISOLATES + 1)}, {v}});
            pr.push_back({{"I" + std::to_string(isolate(o))}, {v}});
        }
        const std::vector<std::vector<double>> h = {std::vector<double>(4, 10.0)}, p = {std::vector<double>(3, 10.0)};
        hmap = testutil::scratch_file("xh.map", hptest::map_text(h));
        pmap = testutil::scratch_file("xp.map", hptest::map_text(p));
        hdat = testutil::scratch_file("xh.txt", hptest::data_text("DH", "L", LINES, 5, {"ind"}, {"T"}, hr, false, false, "H"));
        pdat = testutil::scratch_file("xp.txt", hptest::data_text("DH", "I", ISOLATES, 4, {"ind"}, {"T"}, pr, false, false, "P"));
    }
};

}  // namespace

// The orders of a test within lines and isolates move both at once: in each
// order one permutation of the lines and one of the isolates carry every
// combination (line, isolate) to the value of (line', isolate'), so the
// table factors into a line and an isolate map, each a permutation, and
// over the orders lines and isolates both change. The line part is that
// order's line order and the isolate part its isolate order.
TEST(DataHPI, CrossedOrdersMoveLinesAndIsolatesTogether) {
    Crossed f;
    std::unique_ptr<data> d = testdoubles::load_host_pathogen(f.hmap, f.pmap, f.hdat, f.pdat);
    mk_slct s(d.get());
    const long P = 200, n = Crossed::OBS;
    s.init(P);
    ASSERT_EQ(s.crossed_X(0).size(), static_cast<std::size_t>(Crossed::LINES + Crossed::ISOLATES));
    const auto cross = s.cross_table(0, P, n);
    const auto lines = s.permu_table(0, P, n), isolates = s.side_table(0, P, n);
    ASSERT_TRUE(cross && lines && isolates);
    EXPECT_FALSE(s.cross_orders_own(0));
    const std::vector<std::string> L = dynamic_cast<data_HPI*>(d.get())->_host->indi_data(0);
    const std::vector<std::string> I = dynamic_cast<data_HPI*>(d.get())->_pathogen->indi_data(0);
    long lines_moved = 0, isolates_moved = 0;
    for (long r = 1; r <= P; ++r) {
        std::map<std::string, std::string> line_to, iso_to;
        std::set<long> sources;
        for (long k = 0; k < n; ++k) {
            const long from = cross->At(r, k);
            ASSERT_GE(from, 0);
            ASSERT_LT(from, n);
            sources.insert(from);
            // One image per line and per isolate, whatever the partner.
            ASSERT_EQ(line_to.emplace(L[k], L[from]).first->second, L[from]) << r << " " << k;
            ASSERT_EQ(iso_to.emplace(I[k], I[from]).first->second, I[from]) << r << " " << k;
            EXPECT_EQ(from, isolates->At(r, lines->At(r, k)));
        }
        EXPECT_EQ(static_cast<long>(sources.size()), n);
        for (const auto& [a, b] : line_to) lines_moved += a != b ? 1 : 0;
        for (const auto& [a, b] : iso_to) isolates_moved += a != b ? 1 : 0;
    }
    // A line keeps its place 1/6 of the time, an isolate 1/4.
    EXPECT_GT(lines_moved, P * Crossed::LINES / 2);
    EXPECT_GT(isolates_moved, P * Crossed::ISOLATES / 2);
}

// Without one combination no pair of line and isolate orders keeps both
// factors: a line's records hold other isolates than the line it takes the
// values of. The test within lines and isolates then reads orders of single
// records (each a permutation), which part every line's records among other
// lines, and takes each order's error off the lines and isolates.
TEST(DataHPI, IncompleteCrossOrdersMoveSingleRecords) {
    Crossed f(1);
    std::unique_ptr<data> d = testdoubles::load_host_pathogen(f.hmap, f.pmap, f.hdat, f.pdat);
    mk_slct s(d.get());
    const long P = 200, n = Crossed::OBS - 1;
    s.init(P);
    const auto cross = s.cross_table(0, P, n);
    ASSERT_TRUE(cross);
    EXPECT_TRUE(s.cross_orders_own(0));
    const std::vector<std::string> L = dynamic_cast<data_HPI*>(d.get())->_host->indi_data(0);
    long parted = 0;
    for (long r = 1; r <= P; ++r) {
        std::set<long> sources;
        std::map<std::string, std::set<std::string>> line_to;
        for (long k = 0; k < n; ++k) {
            const long from = cross->At(r, k);
            ASSERT_GE(from, 0);
            ASSERT_LT(from, n);
            sources.insert(from);
            line_to[L[k]].insert(L[from]);
        }
        EXPECT_EQ(static_cast<long>(sources.size()), n);
        for (const auto& [line, to] : line_to) parted += to.size() > 1 ? 1 : 0;
    }
    EXPECT_GT(parted, P * (Crossed::LINES - 1));
}
