// Permutation orders of lines observed in several environments: one shuffle
// of the lines applied in every environment, so that a line's records move
// together and no value leaves its environment. A polygenic line effect
// shared by a line's records in every environment is no QTL: shuffles of
// each environment apart broke that sharing, their maxima came out too
// small and the scan called the line effect a QTL in many null sets.
#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "common/MatFuncSort.h"
#include "common/StatFunc.h"
#include "data/data.h"
#include "doubles/engine_fixture.h"
#include "doubles/null_sets.h"
#include "doubles/population_files.h"
#include "engine/MCIM.h"
#include "engine/MCIM_creator.h"
#include "test_util.h"

namespace {

using VL = std::vector<long>;

class EnvLineOrders : public enginefix::Only1DSettings {};

// Three lines A, B, C in two environments, the second listing them as C, A,
// B (places 3, 4, 5): every copy's first environment is a shuffle pi of the
// lines (the plain shuffle of three entries, same draws), the second takes
// the same pi. With B missing from the second environment (A and C at
// places 3 and 4), its two lines swap exactly for the pi in which A and C
// meet along a cycle without a stop: pi = (A C), (A B C) and (A C B),
// worked out by hand.
TEST(LineGridOrders, ThreeLinesTwoEnvironmentsByHand) {
    const long n = 600;
    MatFunc::LineGrid full;
    full.base = {0, 1, 2, 3, 4, 5};
    full.lines = 3;
    full.cols = 2;
    full.at = {0, 1, 2,   // env 1: A, B, C
               4, 5, 3};  // env 2
    std::vector<VL> orders, plain;
    MatFunc::ShuffleVec(full, n, orders);
    MatFunc::ShuffleVec(VL{0, 1, 2}, n, plain);
    ASSERT_EQ(orders.size(), static_cast<std::size_t>(n));
    // Line of place p (both environments) and the place of line l in env 2.
    const long line_of[6] = {0, 1, 2, 2, 0, 1};
    const long env2_at[3] = {4, 5, 3};
    std::map<VL, long> seen;
    for (long c = 0; c < n; ++c) {
        const VL& o = orders[c];
        EXPECT_EQ(VL(o.begin(), o.begin() + 3), plain[c]) << "copy " << c;
        for (long l = 0; l < 3; ++l) {
            const long pi = line_of[o[l]];
            EXPECT_LT(o[l], 3);                    // env 1's values stay there
            EXPECT_EQ(o[env2_at[l]], env2_at[pi]);  // and env 2 takes the same pi
        }
        ++seen[VL(o.begin(), o.begin() + 3)];
    }
    EXPECT_EQ(seen.size(), 6u);  // every order of the lines drawn
    for (const auto& s : seen) EXPECT_GT(s.second, 60) << "an order of 6 in " << n;

    // B missing from environment 2: A at 3, C at 4.
    MatFunc::LineGrid gap;
    gap.base = {0, 1, 2, 3, 4};
    gap.lines = 3;
    gap.cols = 2;
    gap.at = {0, 1, 2, 3, -1, 4};
    MatFunc::ShuffleVec(gap, n, orders);
    // pi as env 1's entries (pi(A), pi(B), pi(C)) -> env 2's entries.
    const std::map<VL, VL> by_hand = {
        {{0, 1, 2}, {3, 4}},  // identity
        {{1, 0, 2}, {3, 4}},  // (A B): A -> B, skipped, -> A
        {{2, 1, 0}, {4, 3}},  // (A C)
        {{0, 2, 1}, {3, 4}},  // (B C): C -> B, skipped, -> C
        {{1, 2, 0}, {4, 3}},  // A -> B -> C -> A: A takes C, C takes A
        {{2, 0, 1}, {4, 3}},  // A -> C -> B -> A: A takes C, C takes A
    };
    long swapped = 0;
    for (long c = 0; c < n; ++c) {
        const VL& o = orders[c];
        EXPECT_EQ(VL(o.begin(), o.begin() + 3), plain[c]) << "copy " << c;
        const auto it = by_hand.find(VL(o.begin(), o.begin() + 3));
        ASSERT_NE(it, by_hand.end());
        EXPECT_EQ(VL(o.begin() + 3, o.end()), it->second) << "copy " << c;
        swapped += o[3] == 4;
    }
    // Each of env 2's two orders half the time (binomial SD 12 of 300).
    EXPECT_GT(swapped, 240);
    EXPECT_LT(swapped, 360);

    // The table drawn straight is the packed lists, in either row form.
    for (bool wide : {false, true}) {
        const bool before = PermuKernel::ForceWideRows(wide);
        auto table = PermuKernel::Draw(gap, n, 5);
        PermuKernel::ForceWideRows(before);
        ASSERT_TRUE(table);
        EXPECT_TRUE(table->SameOrders(*PermuKernel::Pack(orders, n, 5)));
    }
    gap.at[3] = 5;  // a place outside the row
    EXPECT_FALSE(PermuKernel::Draw(gap, n, 5));
}

// A grid big enough for a team (300 lines in 4 environments, a tenth of the
// records missing, places interleaved): the same orders on 1 and 8 threads,
// drawn after a run ahead or not, as lists or as table rows, and the
// generator left as by the plain shuffle of the 300 lines (the same draws).
// Each order keeps every environment's values within it and, for lines
// present in two environments, gives them the values of one line.
TEST(LineGridOrders, SameOrdersOnAnyThreadsAndAhead) {
    const long L = 300, C = 4, P = 400;
    std::mt19937_64 r(5);
    MatFunc::LineGrid grid;
    grid.lines = L;
    grid.cols = C;
    grid.at.assign(L * C, -1);
    VL env_of, line_of;
    for (long l = 0; l < L; ++l)
        for (long c = 0; c < C; ++c)
            if (r() % 10 != 0) {
                grid.at[c * L + l] = static_cast<long>(grid.base.size());
                grid.base.push_back(static_cast<long>(grid.base.size()));
                env_of.push_back(c);
                line_of.push_back(l);
            }
    const long n = static_cast<long>(grid.base.size());
    VL lines(L);
    for (long l = 0; l < L; ++l) lines[l] = l;
    std::vector<VL> plain, want;
    MatFunc::ShuffleVec(lines, P, plain);
    long u = 977;
    const double after = StatFunc::ran1(u);
    const int saved = omp_get_max_threads();
    for (int threads : {1, 8})
        for (bool ahead : {false, true}) {
            omp_set_num_threads(threads);
            if (ahead) MatFunc::ShuffleAhead(grid, P);
            std::vector<VL> got;
            MatFunc::ShuffleVec(grid, P, got);
            long v = 977;
            EXPECT_EQ(StatFunc::ran1(v), after) << threads << " threads";
            if (want.empty()) want = got;
            EXPECT_EQ(got, want) << threads << " threads, ahead " << ahead;
            auto table = PermuKernel::Draw(grid, P, n);
            ASSERT_TRUE(table);
            EXPECT_TRUE(table->SameOrders(*PermuKernel::Pack(want, P, n)));
        }
    omp_set_num_threads(saved);
    for (long c = 0; c < P; ++c) {
        std::vector<long> from(L * C, -1);  // line whose value line l takes in env e
        for (long k = 0; k < n; ++k) {
            ASSERT_EQ(env_of[want[c][k]], env_of[k]);
            from[env_of[k] * L + line_of[k]] = line_of[want[c][k]];
        }
        // A line in every environment takes pi of the plain shuffle there.
        for (long l = 0; l < L; ++l) {
            bool all = true;
            for (long e = 0; e < C; ++e) all = all && grid.at[e * L + l] >= 0;
            const long pi = plain[c][l];
            bool pi_all = true;
            for (long e = 0; e < C; ++e) pi_all = pi_all && grid.at[e * L + pi] >= 0;
            if (!all || !pi_all) continue;
            for (long e = 0; e < C; ++e) EXPECT_EQ(from[e * L + l], pi) << "copy " << c << " line " << l;
        }
    }
}

// A DH population file: `lines` lines on one chromosome of 3 markers, trait
// rows "env ind T1 [T2]" as given.
std::string tiny_population(long lines, const std::vector<std::string>& rows, bool two_traits) {
    std::string t = "_Population DH\n_Genotypes " + std::to_string(lines) + "\n_Observations " +
                    std::to_string(rows.size()) + "\n_TotalMarker 3\n_TraitNumber " +
                    (two_traits ? "2 1+2" : "1") +
                    "\n_MarkerCode P1=A P2=B\n_Environments yes\n_Replications no\n*MarkerBegin*\n#ind M1 M2 M3;\n";
    const char* codes[] = {"A A B", "B B A", "A B B", "B A A", "A A A", "B B B"};
    for (long i = 0; i < lines; ++i) t += "L" + std::to_string(i + 1) + " " + codes[i % 6] + ";\n";
    t += std::string("*MarkerEnd*\n*TraitBegin*\nenv ind T1") + (two_traits ? " T2" : "") + ";\n";
    // Rows carry both traits' values; one trait takes the first.
    for (const std::string& r : rows) t += (two_traits ? r : r.substr(0, r.rfind(' '))) + ";\n";
    return t + "*TraitEnd*\n";
}

const char* kMap = "_MapFunction H\n_DistanceUnit cM\n_Chromosomes 1\n_MarkerNumbers 3\n*MapBegin*\nMarker# Ch1\n"
                   "1 0.0\n2 10.0\n3 10.0\n*MapEnd*\n";

// The population's orders of its records: environments keep their values,
// lines present in both environments keep their records together, and the
// table drawn straight is the packed lists (plain and grouped traits; a line
// missing in one environment, another whose value is missing there, lines
// listed in another order in the second environment).
TEST_F(EnvLineOrders, PopulationOrdersMoveLinesWithinEnvironments) {
    // Records: E1 of L1..L6, E2 of L6..L2 (L1 not observed, L4's value
    // missing).
    const std::vector<std::string> rows = {"E1 L1 1.0 2",  "E1 L2 2.0 1",  "E1 L3 3.5 0", "E1 L4 0.5 4",
                                           "E1 L5 2.5 3",  "E1 L6 1.5 5",  "E2 L6 4.0 1", "E2 L5 3.0 2",
                                           "E2 L4 . 3",    "E2 L3 5.0 4",  "E2 L2 4.5 5"};
    for (bool grouped : {false, true}) {
        SCOPED_TRACE(grouped ? "grouped traits" : "one trait");
        const std::string map = testutil::scratch_file("line_orders.map", kMap);
        const std::string txt = testutil::scratch_file("line_orders.txt", tiny_population(6, rows, grouped));
        std::unique_ptr<data> d;
        try {
            d = testdoubles::load_population(map, txt);
        } catch (const char* m) {
            FAIL() << m;
        } catch (const std::string& m) {
            FAIL() << m;
        }
        ASSERT_TRUE(d);
        const long P = 300;
        const std::vector<VL> orders = testdoubles::expect_table_of_orders(*d, 0, P);
        // Positions of the kept records: E1's L1..L6 (0..5), E2's L6, L5,
        // L3, L2 (6..9).
        const VL line = {1, 2, 3, 4, 5, 6, 6, 5, 3, 2};
        ASSERT_EQ(orders.size(), static_cast<std::size_t>(P));
        long moved = 0;
        for (const VL& o : orders) {
            ASSERT_EQ(o.size(), line.size());
            for (long k = 0; k < 10; ++k) EXPECT_EQ(o[k] < 6, k < 6) << "a value left its environment";
            // L2, L3, L5, L6 are in both: where line l takes line m's value
            // in E1 and m is in E2, l takes m's value there too.
            for (long k = 6; k < 10; ++k) {
                long e1 = 0;
                while (line[e1] != line[k]) ++e1;
                const long from = line[o[e1]];
                if (from == 1 || from == 4) continue;  // m not in E2: skipped there
                EXPECT_EQ(line[o[k]], from);
            }
            moved += o[0] != 0;
        }
        EXPECT_GT(moved, P / 2);  // the orders do move lines
        // Drawn after a run ahead, the orders are the same.
        d->PermuAhead(0, P);
        std::vector<VL> again;
        d->GenertPermuSeq(0, again, P);
        EXPECT_EQ(again, orders);
    }
}

// ---- the null study ----

constexpr int kChromosomes = 5, kMarkers = 11;  // 10 cM apart
constexpr long kLines = 150;

using testdoubles::normal;

std::string map_text() { return testdoubles::even_map_text(kChromosomes, kMarkers); }

// One null set: kLines DH lines in `envs` environments (means 0, 0.5, ...),
// a polygenic line effect of SD `line_sd` (unlinked to the markers) shared
// by a line's records, residual SD 1, 3% of the records missing.
std::string null_set(std::mt19937_64& r, long envs, double line_sd) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double rec = 0.5 * (1.0 - std::exp(-0.2));  // Haldane, 10 cM
    std::string markers = testdoubles::marker_block_head(kChromosomes, kMarkers);
    std::vector<double> g(kLines);
    for (long i = 0; i < kLines; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "L%03ld", i + 1);
        markers += name;
        for (int c = 1; c <= kChromosomes; ++c) {
            bool allele = u(r) < 0.5;
            for (int k = 1; k <= kMarkers; ++k) {
                if (k > 1 && u(r) < rec) allele = !allele;
                markers += allele ? " A" : " B";
            }
        }
        markers += ";\n";
        g[i] = line_sd * normal(r);
    }
    markers += "*MarkerEnd*\n";
    std::string traits = "*TraitBegin*\nenv ind T1;\n";
    for (long e = 0; e < envs; ++e)
        for (long i = 0; i < kLines; ++i) {
            char row[64];
            const double y = 10.0 + 0.5 * static_cast<double>(e) + g[i] + normal(r);
            if (u(r) < 0.03)
                std::snprintf(row, sizeof row, "E%ld L%03ld .;\n", e + 1, i + 1);
            else
                std::snprintf(row, sizeof row, "E%ld L%03ld %.4f;\n", e + 1, i + 1, y);
            traits += row;
        }
    traits += "*TraitEnd*\n";
    return "_Population DH\n_Genotypes " + std::to_string(kLines) + "\n_Observations " +
           std::to_string(envs * kLines) + "\n_TotalMarker " + std::to_string(kChromosomes * kMarkers) +
           "\n_TraitNumber 1\n_MarkerCode P1=A P2=B\n_Environments yes\n_Replications no\n" + markers + traits;
}

// Whether the --only-1D run of one set reports a QTL.
bool finds_QTL(const std::string& map, const std::string& txt) {
    return testdoubles::only_1D_report(map, txt).find("_1D_effect") != std::string::npos;
}

// Sets with a QTL among `sets` null sets of 6 to 10 environments.
long sets_with_QTL(double line_sd, long sets, unsigned long long seed) {
    std::mt19937_64 r(seed);
    const std::string map = testutil::scratch_file("env_lines_null.map", map_text());
    long found = 0;
    for (long k = 0; k < sets; ++k) {
        const std::string txt = testutil::scratch_file("env_lines_null.txt", null_set(r, 6 + k % 5, line_sd));
        found += finds_QTL(map, txt);
    }
    return found;
}

bool studies_run() { return std::getenv("VARNEX_NULL_STUDY") != nullptr; }

}  // namespace

// 400 null sets each (seeds fixed in advance; a set runs in a tenth of a
// second): with a line effect of SD 0.7 across the environments at most 7%
// of the sets with a QTL (28: the 5% level with room for the binomial
// spread, P(X > 28) = 0.03 at p = 0.05; 100 sets left a tenth of the runs
// of a sound scan over 7), and without one as well. Orders that shuffled
// each environment apart found a QTL in 37 of 100 sets with a line effect.
TEST_F(EnvLineOrders, NullLineEffectAcrossEnvironmentsIsNoQTL) {
    if (!studies_run()) GTEST_SKIP() << "the null study runs under the null_study label";
    const long with_line = sets_with_QTL(0.7, 400, 31ULL);
    const long without = sets_with_QTL(0.0, 400, 32ULL);
    std::printf("environments null: %ld of 400 sets with a line effect, %ld of 400 without, with a QTL\n",
                with_line, without);
    EXPECT_LE(with_line, 28);
    EXPECT_LE(without, 28);
}
