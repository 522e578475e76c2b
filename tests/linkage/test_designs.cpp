// Expected shares and two-locus tables of the crossed designs, checked
// against the genetics worked out independently: the F2's ten phase-known
// states in closed form, the RI limit of many selfing generations, and the
// sums that every probability table must reach.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "linkage_fixture.h"

namespace {

using Path = std::vector<std::vector<int>>;

// Closed-form F2 two-locus state probabilities from a coupling F1: gametes
// AB and ab with (1 - r)/2 each, Ab and aB with r/2 each.
std::vector<double> f2_states(double r) {
    // At r = 0.2, n is 0.4 and c is 0.1, so the list becomes 0.16, 0.08, 0.01, 0.08, 0.32, 0.02,
    // 0.08, 0.01, 0.08, 0.16. It sums to one because 2n + 2c = 1. The factor 2 belongs to states
    // of two unlike gametes, which can come from either parent.
    const double n = (1 - r) / 2, c = r / 2;
    return {n * n, 2 * n * c, c * c, 2 * n * c, 2 * n * n, 2 * c * c, 2 * n * c, c * c, 2 * n * c, n * n};
}

// The states of each class of each pair type (class index order).
const std::vector<std::vector<std::vector<int>>> CLASS_STATES = {
    {{0}, {1}, {2}, {3}, {4, 5}, {6}, {7}, {8}, {9}},
    {{0, 1}, {2}, {3, 4, 5}, {6}, {7, 8}, {9}},
    {{1, 2}, {0}, {4, 5, 6}, {3}, {8, 9}, {7}},
    {{0, 1, 3, 4, 5}, {2, 6}, {7, 8}, {9}},
    {{4, 5, 6, 8, 9}, {3, 7}, {1, 2}, {0}},
    {{1, 2, 4, 5, 6}, {0, 3}, {8, 9}, {7}},
    {{3, 4, 5, 7, 8}, {6, 9}, {0, 1}, {2}},
};
// Recombinant gametes of each state (of its two).
const int RECOMBINANTS[10] = {0, 1, 2, 1, 0, 2, 1, 2, 1, 0};

// A path entry is a cross code and its number of generations in a row, counted from the F1: 1
// selfs, 2 backcrosses to P1, 3 backcrosses to P2. No data file is read, so the caller must pass a
// type and path that agree.
std::unique_ptr<Open<CrossElse>> else_design(int type, Path path) {
    std::unique_ptr<Open<CrossElse>> lk(new Open<CrossElse>());
    lk->defaults(type, path);
    return lk;
}

TEST(Designs, EveryProbabilityTableSumsToOne) {
    const std::vector<std::pair<int, Path>> paths = {
        {3, {{1, 1}}}, {4, {{2, 1}}}, {5, {{3, 1}}}, {6, {{2, 1}, {1, 1}}}, {6, {{1, 1}, {2, 1}}},
        {6, {{3, 2}, {1, 3}}}, {6, {}}, {6, {{1, 6}}},
    };
    for (double r : {0.0, 0.001, 0.1, 0.25, 0.4, 0.4995, 0.5}) {
        std::vector<Linkage*> designs;
        Open<CrossDH> dh;
        dh.defaults(1);
        Open<CrossRI> ri;
        ri.defaults(2);
        designs.push_back(&dh);
        designs.push_back(&ri);
        std::vector<std::unique_ptr<Open<CrossElse>>> others;
        // The list holds its designs by pointer, so their addresses do not move while it grows,
        // and the raw pointers taken next stay valid until the end of the pass.
        for (const auto& p : paths) others.push_back(else_design(p.first, p.second));
        for (auto& o : others) designs.push_back(o.get());
        for (std::size_t d = 0; d < designs.size(); ++d) {
            designs[d]->ProRem(r);
            designs[d]->Pro();
            // The opened field cannot be reached through a Linkage pointer, so the table is taken
            // from the typed object. Positions 0 and 1 are dh and ri, hence the d - 2.
            const auto& prob = d == 0 ? dh._pair_prob : d == 1 ? ri._pair_prob : others[d - 2]->_pair_prob;
            ASSERT_EQ(prob.size(), 7u);
            for (int t = 0; t < 7; ++t) {
                ASSERT_EQ(prob[t].size(), static_cast<std::size_t>(Linkage::PAIR_CLASSES[t]));
                double s = 0;
                for (double p : prob[t]) {
                    EXPECT_GE(p, 0.0);
                    s += p;
                }
                EXPECT_NEAR(s, 1.0, 1e-12) << "design " << d << " type " << t << " r " << r;
            }
        }
    }
}

TEST(Designs, F2TablesMatchTheClosedFormStates) {
    for (double r : {0.0, 0.05, 0.2, 0.37, 0.5}) {
        auto lk = else_design(3, {{1, 1}});
        lk->ProRem(r);
        const std::vector<double> s = f2_states(r);
        for (int t = 0; t < 7; ++t) {
            for (std::size_t k = 0; k < CLASS_STATES[t].size(); ++k) {
                double p = 0, rec = 0;
                for (int st : CLASS_STATES[t][k]) {
                    p += s[st];
                    // An F2 plant carries two informative gametes, so a state's recombinant share
                    // is its count over 2. For the double heterozygote at r = 0.2, p = 0.32 + 0.02
                    // = 0.34 and rec = 0.02, a share of about 0.059.
                    rec += s[st] * RECOMBINANTS[st] / 2.0;
                }
                EXPECT_NEAR(lk->_pair_prob[t][k], p, 1e-14) << t << " " << k << " r " << r;
                // The recombinant share is undefined for a class that cannot occur.
                if (p > 1e-12) {
                    EXPECT_NEAR(lk->_pair_rec[t][k], rec / p, 1e-12) << t << " " << k << " r " << r;
                }
            }
        }
    }
    auto lk = else_design(3, {{1, 1}});
    lk->ProRem(0.5);
    // At r = 0.5 the loci are independent, so the table is the product of (1/4, 1/2, 1/4) with
    // itself.
    const std::vector<double> at_half = {1 / 16., 1 / 8., 1 / 16., 1 / 8., 1 / 4., 1 / 8., 1 / 16., 1 / 8., 1 / 16.};
    for (int k = 0; k < 9; ++k) EXPECT_DOUBLE_EQ(lk->_pair_prob[0][k], at_half[k]);
}

TEST(Designs, SingleLocusShares) {
    struct Case {
        int type;
        Path path;
        std::vector<double> cod, dom1, dom2;
    };
    // The cod shares run A, H, B. The dom1 pair is {A + H, B} and the dom2 pair is {H + B, A}. In
    // the last case the backcross gives 0.5, 0.5, 0; selfing then halves H to 0.25 and adds 0.125
    // to each homozygote, which makes 0.625, 0.25, 0.125.
    const std::vector<Case> cases = {
        {3, {{1, 1}}, {0.25, 0.5, 0.25}, {0.75, 0.25}, {0.75, 0.25}},
        {4, {{2, 1}}, {0.5, 0.5, 0}, {1, 0}, {0.5, 0.5}},
        {5, {{3, 1}}, {0, 0.5, 0.5}, {0.5, 0.5}, {1, 0}},
        {6, {}, {0, 1, 0}, {1, 0}, {1, 0}},
        {6, {{2, 1}, {1, 1}}, {0.625, 0.25, 0.125}, {0.875, 0.125}, {0.375, 0.625}},
    };
    for (const Case& c : cases) {
        auto lk = else_design(c.type, c.path);
        lk->Pro();
        for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(lk->_exp_cod[k], c.cod[k]) << c.type;
        for (int k = 0; k < 2; ++k) {
            EXPECT_DOUBLE_EQ(lk->_exp_dom1[k], c.dom1[k]) << c.type;
            EXPECT_DOUBLE_EQ(lk->_exp_dom2[k], c.dom2[k]) << c.type;
        }
    }
    Open<CrossDH> dh;
    dh.defaults(1);
    dh.Pro();
    EXPECT_EQ(dh._exp_cod, (std::vector<double>{0.5, 0, 0.5}));
    EXPECT_EQ(dh._exp_dom1, (std::vector<double>{0.5, 0.5}));
}

TEST(Designs, BackcrossAndEmptyPathRows) {
    const double r = 0.3, n = 0.35, c = 0.15;
    auto bc = else_design(4, {{2, 1}});
    bc->ProRem(r);
    // P1 always gives the gamete AB, so the F1 gamete alone decides the class: AB, Ab, aB and ab
    // lead to classes 0, 1, 3 and 4.
    const std::vector<double> want = {n, c, 0, c, n, 0, 0, 0, 0};
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(bc->_pair_prob[0][k], want[k], 1e-15);
    auto f1 = else_design(6, {});
    f1->ProRem(r);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(f1->_pair_prob[0][k], k == 4 ? 1.0 : 0.0);
}

TEST(Designs, ManySelfingGenerationsReachTheRecombinantInbredTable) {
    // Selfed to near homozygosity, a line is recombinant with 2r / (1 + 2r).
    for (double r : {0.02, 0.1, 0.3}) {
        // Forty selfings leave a locus heterozygous with 2^-40, about 1e-12, which is far below
        // the 1e-9 allowed in the comparison.
        auto self = else_design(6, {{1, 40}});
        self->ProRem(r);
        Open<CrossRI> ri;
        ri.defaults(2);
        ri.ProRem(r);
        // For r = 0.1, R is 1/6, so the classes 0 and 2 checked next hold 5/12 and 1/12.
        const double R = 2 * r / (1 + 2 * r);
        EXPECT_NEAR(ri._pair_prob[0][0], (1 - R) / 2, 1e-15);
        EXPECT_NEAR(ri._pair_prob[0][2], R / 2, 1e-15);
        for (int t = 0; t < 7; ++t) {
            for (std::size_t k = 0; k < ri._pair_prob[t].size(); ++k) {
                EXPECT_NEAR(self->_pair_prob[t][k], ri._pair_prob[t][k], 1e-9) << t << " " << k << " r " << r;
            }
        }
    }
}

TEST(Designs, HomozygousLinesAtTheEnds) {
    Open<CrossDH> dh;
    dh.defaults(1);
    dh.ProRem(0.0);
    EXPECT_EQ(dh._pair_prob[0], (std::vector<double>{0.5, 0, 0, 0, 0, 0, 0, 0, 0.5}));
    dh.ProRem(0.2);
    // Only the states 0, 2, 7 and 9 are homozygous at both loci, with 0.4, 0.1, 0.1 and 0.4 here.
    // Type 5 puts them in classes 1, 0, 3 and 2.
    EXPECT_EQ(dh._pair_prob[5], (std::vector<double>{0.1, 0.4, 0.4, 0.1}));
    EXPECT_EQ(dh._pair_rec[0], (std::vector<double>{0, 0, 1, 0, 0, 0, 1, 0, 0}));
    Open<CrossRI> ri;
    ri.defaults(2);
    ri.ProRem(0.5);
    // R reaches 0.5 here, so the four homozygous states have 0.25 each, and in every pair type
    // they fall into four different classes.
    for (int t = 0; t < 7; ++t) {
        for (double p : ri._pair_prob[t]) EXPECT_TRUE(p == 0.0 || p == 0.25);
    }
}

TEST(Designs, MatrixMultiplyIsRowVectorTimesMatrix) {
    Open<CrossDH> lk;
    std::vector<std::vector<double>> M = {{0.5, 0.5}, {0, 1}};
    EXPECT_EQ(lk.MatrixMultiply({1, 0}, M), (std::vector<double>{0.5, 0.5}));
    // The order of the factors shows here: the row vector gives 0.1 and 0.1 + 0.8, while the
    // matrix times a column would give 0.5 and 0.8.
    EXPECT_EQ(lk.MatrixMultiply({0.2, 0.8}, M), (std::vector<double>{0.1, 0.9}));
    EXPECT_TRUE(lk.MatrixMultiply({}, M).empty());
}

}  // namespace
