// Heterosis of QTL effects, its report texts and the superior-hybrid search,
// checked against values worked by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/PredFunc.h"
#include "models/dominance/HetFunc.h"

namespace {

using Vec = std::vector<double>;
using LVec = std::vector<long>;

TEST(HetFunc, HeterosisOfOneQtlKeepsTheSignOfA) {
    // HMP = d/2; HBP = d/2 - a.
    struct Case {
        double a, d, hmp, hbp;
    } cases[] = {
        {0.5, 0.8, 0.4, -0.1},
        {-0.5, 0.8, 0.4, 0.9},
        {0.0, -1.2, -0.6, -0.6},
    };
    for (const Case& c : cases) {
        Vec hmp, hbp;
        HetFunc::qtl_heterosis({c.a}, {c.d}, 1, hmp, hbp);
        ASSERT_EQ(hmp.size(), 1u);
        EXPECT_NEAR(hmp[0], c.hmp, 1e-15) << "a " << c.a << " d " << c.d;
        EXPECT_NEAR(hbp[0], c.hbp, 1e-15) << "a " << c.a << " d " << c.d;
    }
}

TEST(HetFunc, PerQtlListsAreAppendedAndTotalsSumThem) {
    // Two QTL (a, d) = (0.5, 0.8) and (-1, 2): HMP 0.4 + 1 = 1.4; HBP -0.1 + 2 = 1.9.
    Vec hmp{9.0}, hbp{9.0};  // earlier entries stay
    HetFunc::qtl_heterosis({0.5, -1.0, 7.0}, {0.8, 2.0, 7.0}, 2, hmp, hbp);
    EXPECT_EQ(hmp.size(), 3u);
    EXPECT_NEAR(HetFunc::first_sum(Vec(hmp.begin() + 1, hmp.end()), 2), 1.4, 1e-15);
    EXPECT_NEAR(HetFunc::first_sum(Vec(hbp.begin() + 1, hbp.end()), 2), 1.9, 1e-15);
    EXPECT_EQ(HetFunc::first_sum({}, 0), 0.0);
}

TEST(HetFunc, TraitSectionOneEnvironment) {
    const std::string s = HetFunc::trait_het_text(0.4, -0.1, {}, {}, 1, 4, 15);
    EXPECT_EQ(s,
              "_heterosis\n"
              "Hr             general        \n"
              "mid-parent     0.4000         \n"
              "better parent  -0.1000        \n");
}

TEST(HetFunc, TraitSectionThreeEnvironments) {
    const std::string s = HetFunc::trait_het_text(0, 0, {1, 2, 3}, {-1, -2, -3}, 3, 2, 8);
    EXPECT_EQ(s,
              "_heterosis\n"
              "Hr      e1      e2      e3      \n"
              "mid-parent1.00    2.00    3.00    \n"
              "better parent-1.00   -2.00   -3.00   \n");
}

TEST(HetFunc, QtlSectionHeaderAndLines) {
    EXPECT_EQ(HetFunc::qtl_het_head(1, 15), "_QTL_heterosis\nQTL       HMP(q)         HBP(q)         \n");
    // Three environments: seven value cells per QTL.
    EXPECT_EQ(HetFunc::qtl_het_head(3, 9),
              "_QTL_heterosis\nQTL       HMP(q)   HMP(qe1) HMP(qe2) HMP(qe3) HBP(q)   HBP(qe1) HBP(qe2) HBP(qe3) \n");
    EXPECT_EQ(HetFunc::qtl_het_line("1-3", 0.4, {}, 0.9, {}, 1, 4, 15),
              "1-3       0.4000         0.9000         \n");
    EXPECT_EQ(HetFunc::qtl_het_line("2-10", 0.5, {0.1, 0.2}, -1, {1, 2}, 2, 1, 6),
              "2-10      0.5   0.1   0.2   -1.0  1.0   2.0   \n");
}

// Genotypic value a x(c) + d z(c) summed over loci; tie codes count as the
// first genotype they name.
double geno_value(const LVec& c, const Vec& a, const Vec& d) {
    double v = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const long g = c[i] == 3 || c[i] == 5 || c[i] == 6 ? 0 : c[i] == 4 ? 2 : c[i];
        const double x = g == 0 ? 1.0 : g == 1 ? -1.0 : 0.0;
        const double z = g == 2 ? 0.5 : -0.5;
        v += a[i] * x + d[i] * z;
    }
    return v;
}

TEST(HetFunc, HybridSearchOneLocus) {
    // Start from the superior line of each direction; expected code and value
    // worked by hand (QQ = a - d/2, qq = -a - d/2, Qq = d/2).
    struct Case {
        double a, d;
        long start;
        bool larger;
        long code;
        double value;
    } cases[] = {
        {1, 3, 0, true, 2, 1.5},     // line (+) QQ -0.5, hybrid Qq 1.5
        {1, 3, 1, false, 1, -2.5},   // line (-) qq -2.5 stays
        {1, 1, 0, true, 5, 0.5},     // QQ and Qq both 0.5: QQ/Qq
        {2, 0, 0, true, 0, 2.0},     // Qq halfway: line kept
        {2, 0, 1, false, 1, -2.0},
        {-1, -4, 0, false, 2, -2.0}, // heterozygote lowest: Qq in (-)
        {0, 0, 3, true, 6, 0.0},     // zeroed effects: QQ/qq becomes ALL
        {0, 0, 3, false, 6, 0.0},
    };
    for (const Case& c : cases) {
        LVec codes{c.start};
        const Vec a{c.a}, d{c.d};
        const double v =
            PredFunc::hybrid_search(codes, 1, c.larger, [&](const LVec& g) { return geno_value(g, a, d); });
        EXPECT_EQ(codes[0], c.code) << "a " << c.a << " d " << c.d << " larger " << c.larger;
        EXPECT_DOUBLE_EQ(v, c.value) << "a " << c.a << " d " << c.d << " larger " << c.larger;
    }
}

TEST(HetFunc, HybridSearchTwoLoci) {
    // Locus 1: a 1, d 3 (Qq 1.5 beats QQ -0.5); locus 2: a -2, d 0.5 (qq 1.75
    // beats Qq 0.25). From the superior line (QQ, qq): (Qq, qq), 3.25.
    const Vec a{1, -2}, d{3, 0.5};
    LVec codes{0, 1, 99};  // entries past the loci are not touched
    const double v = PredFunc::hybrid_search(codes, 2, true, [&](const LVec& g) { return geno_value(g, a, d); });
    EXPECT_EQ(codes, (LVec{2, 1, 99}));
    EXPECT_DOUBLE_EQ(v, 3.25);
    LVec none;
    EXPECT_EQ(PredFunc::hybrid_search(none, 0, true, [](const LVec&) { return 7.0; }), 0.0);
}

}  // namespace
