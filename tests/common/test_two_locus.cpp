#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "common/TwoLocus.h"

namespace {

// Haplotypes: AB 0, Ab 1, aB 2, ab 3 (bit 1: a at the first locus, bit 0: b).
// The state of an unordered pair of haplotypes, in the order of the table.
int state_of(int h1, int h2) {
    static const int idx[4][4] = {{0, 1, 3, 4}, {1, 2, 5, 6}, {3, 5, 7, 8}, {4, 6, 8, 9}};
    return idx[h1][h2];
}

// The gametes of a pair of haplotypes at recombination fraction r, by
// meiosis: a crossing-over between the loci (probability r) swaps the
// second locus of the two haplotypes.
std::array<double, 4> gametes(int h1, int h2, double r) {
    std::array<double, 4> g{};
    const int s1 = (h1 & 2) | (h2 & 1), s2 = (h2 & 2) | (h1 & 1);
    g[h1] += (1 - r) / 2;
    g[h2] += (1 - r) / 2;
    g[s1] += r / 2;
    g[s2] += r / 2;
    return g;
}

}  // namespace

// Every step against the offspring distribution worked out by meiosis from
// every parent state: selfing unites two independent gametes, a backcross
// one gamete with AB (to P1) or ab (to P2), a doubled haploid doubles one.
TEST(TwoLocus, StepsAgreeWithMeiosis) {
    const int pairs[10][2] = {{0, 0}, {0, 1}, {1, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 2}, {2, 3}, {3, 3}};
    for (double r : {0.0, 0.013, 0.1, 0.25, 0.37, 0.5}) {
        for (long code : {TwoLocus::kSelf, TwoLocus::kBackcross1, TwoLocus::kBackcross2, TwoLocus::kDoubledHaploid}) {
            TwoLocus::Step M;
            TwoLocus::step_matrix(code, r, M);
            for (int s = 0; s < 10; ++s) {
                const std::array<double, 4> g = gametes(pairs[s][0], pairs[s][1], r);
                TwoLocus::State want{};
                for (int a = 0; a < 4; ++a) {
                    if (code == TwoLocus::kSelf) {
                        const std::array<double, 4> g2 = g;
                        for (int b = 0; b < 4; ++b) want[state_of(a, b)] += g[a] * g2[b];
                    } else if (code == TwoLocus::kBackcross1) {
                        want[state_of(a, 0)] += g[a];
                    } else if (code == TwoLocus::kBackcross2) {
                        want[state_of(a, 3)] += g[a];
                    } else {
                        want[state_of(a, a)] += g[a];
                    }
                }
                for (int o = 0; o < 10; ++o) {
                    EXPECT_NEAR(M[s][o], want[o], 1e-15) << "code " << code << " r " << r << " from " << s << " to " << o;
                }
            }
        }
    }
    // A code that is no step leaves nothing.
    TwoLocus::Step M;
    TwoLocus::step_matrix(7, 0.2, M);
    for (const auto& row : M) {
        for (double v : row) EXPECT_EQ(v, 0.0);
    }
}

// Two selfings of the F1 (an F3) at r = 0.2, by hand through the F2: the
// recombinant homozygote Ab/Ab of the F3 comes from the F2's Ab/Ab (all),
// AB/Ab and Ab/ab (a quarter each), AB/ab (r^2 / 4) and Ab/aB (q^2 / 4).
TEST(TwoLocus, AdvanceCarriesTheF1ThroughAPath) {
    const double r = 0.2, q = 1 - r;
    TwoLocus::State x{};
    x[4] = 1.0;
    TwoLocus::Step self;
    TwoLocus::step_matrix(TwoLocus::kSelf, r, self);
    TwoLocus::advance(x, self);
    // The F2: AB/ab and Ab/aB of the F1's parental and recombinant gametes.
    EXPECT_NEAR(x[0], q * q / 4, 1e-15);
    EXPECT_NEAR(x[4], q * q / 2, 1e-15);
    EXPECT_NEAR(x[5], r * r / 2, 1e-15);
    EXPECT_NEAR(x[1], q * r / 2, 1e-15);
    const double f2_Ab_Ab = r * r / 4, f2_AB_Ab = q * r / 2, f2_Ab_ab = q * r / 2, f2_AB_ab = q * q / 2,
                 f2_Ab_aB = r * r / 2;
    TwoLocus::advance(x, self);
    EXPECT_NEAR(x[2], f2_Ab_Ab + f2_AB_Ab / 4 + f2_Ab_ab / 4 + f2_AB_ab * r * r / 4 + f2_Ab_aB * q * q / 4, 1e-15);
    double total = 0.0;
    for (double v : x) total += v;
    EXPECT_NEAR(total, 1.0, 1e-15);
}
