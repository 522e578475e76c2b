// Pairwise recombination fractions and the linkage test: the tabulated,
// threaded route against the per-evaluation route, and both against values
// worked out by hand.
#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "linkage_fixture.h"

#include "../doubles/counting_new.h"

namespace {

using Rows = std::vector<std::vector<char>>;

// A small generator of our own, so the population is the same everywhere.
struct Lcg {
    unsigned long long s;
    double next() {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(s >> 11) / 9007199254740992.0;
    }
};

// An F2 along one chromosome, markers 8 cM apart (Haldane); every third
// marker recoded as dominant F1P1 (D for A and H), every third as dominant
// F1P2 (C for B and H); a few codes missing; the last row all missing.
Rows f2_rows(int markers, int individuals, unsigned long long seed) {
    Lcg g{seed};
    const double r = 0.5 * (1 - std::exp(-2 * 8.0 / 100));
    Rows rows(static_cast<std::size_t>(markers), std::vector<char>(static_cast<std::size_t>(individuals)));
    for (int i = 0; i < individuals; ++i) {
        int a = g.next() < 0.5, b = g.next() < 0.5;
        for (int m = 0; m < markers; ++m) {
            if (m > 0 && g.next() < r) a = 1 - a;
            if (m > 0 && g.next() < r) b = 1 - b;
            const int count = a + b;
            char c = "BHA"[count];
            if (m % 3 == 1 && count >= 1) c = 'D';
            if (m % 3 == 2 && count <= 1) c = 'C';
            if (g.next() < 0.05) c = '.';
            rows[static_cast<std::size_t>(m)][static_cast<std::size_t>(i)] = c;
        }
    }
    for (char& c : rows.back()) c = '.';
    return rows;
}

void setup(Open<CrossElse>& lk, const Rows& rows) {
    lk.defaults(3, {{1, 1}});
    lk._mk_genotype = rows;
    lk._mk_num = static_cast<int>(rows.size());
    lk._mk_name.assign(rows.size(), "m");
    lk.DetectMarType();
    lk._linked.assign(rows.size(), std::vector<int>(rows.size(), 0));
}

TEST(Pairs, TablesGiveTheSameBitsAsEveryEvaluationForAnyThreadCount) {
    const Rows rows = f2_rows(16, 100, 11);
    Open<CrossElse> direct;
    setup(direct, rows);
    std::vector<int> classes = direct._mk_class;
    EXPECT_EQ(classes[0], 1);
    EXPECT_EQ(classes[1], 2);
    EXPECT_EQ(classes[2], 3);
    Rows g = rows;
    direct.MLAlgrithmDirect(g);
    const int saved = omp_get_max_threads();
    for (int threads : {1, 3, 8}) {
        omp_set_num_threads(threads);
        Open<CrossElse> tab;
        setup(tab, rows);
        tab.MLAlgrithm(g);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            for (std::size_t j = 0; j < rows.size(); ++j) {
                // Bit for bit: the same double, not a near one.
                EXPECT_EQ(tab._rf[i][j], direct._rf[i][j]) << i << " " << j << " threads " << threads;
                EXPECT_EQ(tab._linked[i][j], direct._linked[i][j]) << i << " " << j;
            }
        }
    }
    omp_set_num_threads(saved);
    // Codominant markers 24 cM apart are linked and estimated near their
    // true 0.19; the
    // all-missing row gets the right end of the search and no linkage.
    EXPECT_NEAR(direct._rf[0][3], 0.19, 0.05);
    EXPECT_EQ(direct._linked[0][3], 1);
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        EXPECT_EQ(direct._rf[i][rows.size() - 1], 1023.0 / 2048.0);
        EXPECT_EQ(direct._linked[i][rows.size() - 1], 0);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(direct._rf[i][i], 0.0);
}

TEST(Pairs, OtherDesignsAndTheDistanceCriterionAgreeToo) {
    Rows rows = f2_rows(9, 60, 5);
    // Homozygous lines: heterozygous and dominant codes become missing.
    for (auto& row : rows) {
        for (char& c : row) c = (c == 'A' || c == 'B') ? c : '.';
    }
    Open<CrossRI> a, b;
    for (Open<CrossRI>* lk : {&a, &b}) {
        lk->defaults(2);
        lk->_group_crit = 1;
        lk->_mk_genotype = rows;
        lk->DetectMarType();
    }
    a.MLAlgrithmDirect(rows);
    b.MLAlgrithm(rows);
    EXPECT_EQ(a._rf, b._rf);
    EXPECT_TRUE(b._linked.empty());  // not written under the distance criterion
}

TEST(Pairs, AllocationsDoNotGrowWithThePairs) {
    long per_size[2];
    const int sizes[2] = {20, 80};
    for (int s = 0; s < 2; ++s) {
        Rows rows = f2_rows(sizes[s], 50, 3);
        Open<CrossElse> lk;
        setup(lk, rows);
        lk.MLAlgrithm(rows);  // the thread team exists from here on
        g_allocs = 0;
        g_count_allocs = true;
        lk.MLAlgrithm(rows);
        g_count_allocs = false;
        per_size[s] = g_allocs.load();
    }
    // The matrices' rows and the tables (built once, whatever the pairs);
    // nothing per pair: 190 pairs at 20 markers, 3160 at 80.
    EXPECT_LE(per_size[1] - per_size[0], 3 * (80 - 20));
}

TEST(Pairs, MaximiserOnHandCountedDesigns) {
    Open<CrossDH> lk;
    lk.defaults(1);
    // DH: 80 parental and 20 recombinant lines, the estimate R/N = 0.2 to
    // the grid's resolution.
    std::vector<double> counts(9, 0.0);
    counts[0] = 50, counts[8] = 30, counts[2] = 12, counts[6] = 8;
    const double r = lk.maxf(0, 0.5, 0, counts);
    EXPECT_LE(std::fabs(r - 0.2), 1.0 / 2048);
    EXPECT_EQ(std::fmod(r * 2048, 2.0), 1.0);  // one of the midpoints (2k + 1)/2048
    // No individual counted: every comparison ties and goes right.
    EXPECT_EQ(lk.maxf(0, 0.5, 0, std::vector<double>(9, 0.0)), 1023.0 / 2048);
    // No recombinant at all: the left end of the grid.
    counts[2] = counts[6] = 0;
    EXPECT_EQ(lk.maxf(0, 0.5, 0, counts), 1.0 / 2048);
    EXPECT_EQ(lk.EmAlgrithm(std::vector<double>(9, 0.0), 0), 0.5 - 1e-6);
    counts[2] = 12, counts[6] = 8;
    EXPECT_NEAR(lk.EmAlgrithm(counts, 0), 0.2, 1e-6);
}

TEST(Pairs, LinkageTestAtTheCriticalLod) {
    // DH, 30 parental lines and no recombinant: LOD(r) = 30 log10(2(1 - r)).
    Open<CrossDH> lk;
    lk.defaults(1);
    lk._sl_group = 0.01;
    std::vector<double> counts(9, 0.0);
    counts[0] = 30;
    auto r_at = [](double lod) { return 1 - std::pow(10.0, lod / 30) / 2; };
    EXPECT_FALSE(lk.MarLink(counts, 0, r_at(6.6)));
    EXPECT_TRUE(lk.MarLink(counts, 0, r_at(6.7)));
    lk._sl_group = 0.05;
    EXPECT_TRUE(lk.MarLink(counts, 0, r_at(3.9)));
    EXPECT_FALSE(lk.MarLink(counts, 0, r_at(3.8)));
    lk._sl_group = 0.005;
    EXPECT_FALSE(lk.MarLink(counts, 0, r_at(7.8)));
    EXPECT_TRUE(lk.MarLink(counts, 0, r_at(7.9)));
    EXPECT_FALSE(lk.MarLink(std::vector<double>(9, 0.0), 0, 0.01));
}

TEST(Pairs, MixedPairsCountTheCodominantMarkerFirst) {
    Open<CrossElse> lk;
    lk.defaults(3, {{1, 1}});
    const Rows rows = {{'A', 'H', 'B', 'A', '.'}, {'D', 'D', 'B', 'B', 'D'}};
    lk._mk_genotype = rows;
    lk.DetectMarType();
    std::vector<double> ij, ji;
    EXPECT_EQ(Open<CrossElse>::pair_type(1, 2), 1);
    EXPECT_EQ(Open<CrossElse>::pair_type(2, 1), 1);
    EXPECT_EQ(Open<CrossElse>::pair_type(3, 2), 6);
    lk.pair_counts(rows, 0, 1, 1, ij);
    const Rows swapped = {rows[1], rows[0]};
    lk._mk_genotype = swapped;
    lk._mk_class = {2, 1};
    lk.pair_counts(swapped, 0, 1, 1, ji);
    // P1&F1P1, P1&P2, F1&F1P1, F1&P2, P2&F1P1, P2&P2
    EXPECT_EQ(ij, (std::vector<double>{1, 1, 1, 0, 0, 1}));
    EXPECT_EQ(ji, ij);
}

}  // namespace
