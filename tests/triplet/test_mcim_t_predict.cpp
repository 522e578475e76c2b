// Genotype predictions of the triplet engine: the genotypic value with
// triplet terms against values worked out by hand, the prediction loci, the
// superior lines, the individual values with their triplet columns, and the
// mapping command end to end on the planted fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "doubles/predict_engines.h"
#include "models/environment/MCIM_E.h"
#include "models/triplet/MCIM_T.h"
#include "triplet/triplet_fixture.h"

using namespace predict;

namespace {

using LMat = std::vector<LVec>;

// One trait's empty list of interactions of the given number of loci: its
// count, intervals, positions, shown rows and effects with their p-values.
template <class Num, class Itvl, class Pos, class Shown, class Eff>
void no_interactions(std::size_t loci, Num& num, Itvl& itvl, Pos& pos, Shown& shown, Eff& eff, Eff& eff_p) {
    num = {0};
    itvl = {LMat(loci)};
    pos = {std::vector<Vec>(loci)};
    shown = {{}};
    eff = {{}};
    eff_p = {{}};
}

// The triplet engine on the hand-made population: one trait, one
// environment, no pairs and no triplets until a test adds them.
struct TripletState {
    FakePopu popu;
    MCIM_T e{&popu, nullptr};
    TripletState(const LVec& qtl, const Vec& a, const Vec& a_p, long obs = 0) {
        one_trait(e, qtl, a, a_p, obs);
        no_interactions(2, e._epi_num, e._epi_itvl, e._epi_pos, e._epi_shown, e._aa, e._aa_p);
        no_interactions(3, e._tri_num, e._tri_itvl, e._tri_pos, e._tri_shown, e._aaa, e._aaa_p);
    }
    void pair(long i, long j, double aa, double p) {
        e._epi_itvl[0][0].push_back(i);
        e._epi_itvl[0][1].push_back(j);
        e._epi_pos[0][0].push_back(0.0);
        e._epi_pos[0][1].push_back(0.0);
        e._aa[0].push_back(aa);
        e._aa_p[0].push_back(p);
        e._epi_shown[0].push_back(p < g_SL_effect ? 1 : 0);
        ++e._epi_num[0];
    }
    void triplet(const LVec& itvl, double aaa, double p, const Vec& pos = {0.0, 0.0, 0.0}) {
        for (int m = 0; m < 3; ++m) {
            e._tri_itvl[0][m].push_back(itvl[m]);
            e._tri_pos[0][m].push_back(pos[m]);
        }
        e._aaa[0].push_back(aaa);
        e._aaa_p[0].push_back(p);
        e._tri_shown[0].push_back(p < g_SL_effect ? 1 : 0);
        ++e._tri_num[0];
    }
};

class TripletPredict : public PredictTest {};

// x_A: QQ +1, qq -1, Qq 0; x_D: homozygotes -0.5, Qq +0.5; the tie code 3
// counts as QQ.
TEST(TripletGenotypeValue, TripletTermsByHand) {
    const Vec none;
    const LMat no_pairs;
    const LMat tri{{0, 2}, {1, 0}, {2, 1}};  // triplet 0 = loci (0, 1, 2), triplet 1 = (2, 0, 1)
    struct Case {
        LVec codes;
        Vec aaa, ddd;
        double expected;
    };
    const Case cases[] = {
        {{0, 0, 0}, {1.5}, {}, 1.5},
        {{1, 0, 1}, {1.5}, {}, 1.5},
        {{1, 0, 0}, {1.5}, {}, -1.5},
        {{2, 0, 1}, {1.5}, {}, 0.0},                  // a heterozygote cancels AAA
        {{2, 0, 1}, {1.5}, {2.0}, 2.0 * 0.5 * -0.5 * -0.5},
        {{3, 1, 0}, {1.5}, {}, -1.5},                 // QQ/qq as QQ
        {{1, 0, 1}, {1.5, 4.0}, {}, 1.5 + 4.0},
        {{2, 2, 2}, {1.5, 4.0}, {2.0, 3.0}, (2.0 + 3.0) * 0.125},
    };
    for (const Case& c : cases) {
        // The second triplet's loci are (2, 0, 1): the same product as the
        // first for any codes, so both add with the same sign.
        EXPECT_DOUBLE_EQ(MCIM::CalcuGenVal(c.codes, none, none, none, none, none, none, no_pairs, c.aaa, c.ddd, tri),
                         c.expected)
            << c.codes[0] << c.codes[1] << c.codes[2];
    }
    // With QTL and pair terms: a 2 at locus 0, aa 3 of loci (0, 2), aaa 1.5.
    const LMat pairs{{0}, {2}};
    EXPECT_DOUBLE_EQ(MCIM::CalcuGenVal({1, 0, 1}, {2.0}, none, {3.0}, none, none, none, pairs, {1.5}, none, tri),
                     -2.0 + 3.0 + 1.5);
}

// Prediction loci: the QTL first, then each further pair and triplet locus
// once; a locus at a QTL's place (within 2.220446e-16) reuses it.
TEST_F(TripletPredict, PredictionLociAndParents) {
    TripletState s({3, 11}, {1.0, 1.0}, {0.01, 0.01});
    s.e._QTL_pos = {{0.0, 2.5}};
    s.pair(3, 5, 1.0, 0.01);
    s.e._epi_pos[0][0][0] = 1e-16;  // the first QTL's place
    s.triplet({11, 5, 8}, 1.0, 0.01, {2.5 + 1e-15, 0.0, 0.0});  // not the second QTL's place
    s.e.InitGen();
    EXPECT_EQ(s.e._sg_QTL_itvl[0], (LVec{3, 11, 5, 11, 8}));
    EXPECT_EQ(s.e._sg_gen_4[0], (LMat{{0}, {2}}));
    EXPECT_EQ(s.e._sg_gen_5[0], (LMat{{3}, {2}, {4}}));
    EXPECT_EQ(s.e._sg_gen_1[0], LVec(5, 0));
    EXPECT_EQ(s.e._sg_gen_2[0], LVec(5, 1));
    EXPECT_EQ(s.e._sg_gen_3[0], LVec(5, 2));
    // A second run builds the same loci.
    s.e.InitGen();
    EXPECT_EQ(s.e._sg_gen_5[0], (LMat{{3}, {2}, {4}}));
    EXPECT_EQ(s.e._sg_QTL_itvl[0].size(), 5u);
}

// Superior lines: one QTL alone, and one triplet off a QTL whose effect is not
// significant (its locus is indifferent: "QQ/qq" both ways).
TEST_F(TripletPredict, SuperiorLines) {
    {
        TripletState s({3}, {2.0}, {0.01});
        s.e.SupGenPre();
        EXPECT_DOUBLE_EQ(s.e._P1_val[0], 2.0);
        EXPECT_DOUBLE_EQ(s.e._P2_val[0], -2.0);
        EXPECT_DOUBLE_EQ(s.e._SL_plus[0], 2.0);
        EXPECT_DOUBLE_EQ(s.e._SL_minus[0], -2.0);
        EXPECT_EQ(s.e._GSL_plus[0], (LVec{0}));
        EXPECT_EQ(s.e._GSL_minus[0], (LVec{1}));
    }
    TripletState s({3}, {0.7}, {0.2});
    s.triplet({5, 8, 11}, 1.5, 0.01);
    s.e.SupGenPre();
    EXPECT_DOUBLE_EQ(s.e._a[0][0], 0.0);  // not significant: predicts nothing
    EXPECT_EQ(s.e._sg_QTL_itvl[0], (LVec{3, 5, 8, 11}));
    EXPECT_DOUBLE_EQ(s.e._P1_val[0], 1.5);
    EXPECT_DOUBLE_EQ(s.e._P2_val[0], -1.5);
    EXPECT_DOUBLE_EQ(s.e._SL_plus[0], 1.5);
    EXPECT_DOUBLE_EQ(s.e._SL_minus[0], -1.5);
    EXPECT_EQ(s.e._GSL_plus[0], (LVec{3, 0, 0, 0}));
    EXPECT_EQ(s.e._GSL_minus[0], (LVec{3, 1, 0, 0}));
    const std::vector<std::string> lines = testutil::lines_of(s.e._sup_gen_txt[0]);
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "_genotype_value");
    EXPECT_EQ(lines[2], L("P1", 20) + L("1.5000", 15));
    EXPECT_EQ(lines[5], L("SuperiorLine(-)", 20) + L("-1.5000", 15));
    EXPECT_EQ(lines[7], "_superior_genotype");
    EXPECT_EQ(lines[9], L("1-3", 10) + L("QQ/qq", 10) + L("QQ/qq", 10));
    EXPECT_EQ(lines[10], L("1-5", 10) + L("QQ", 10) + L("qq", 10));
    EXPECT_EQ(lines[12], L("2-5", 10) + L("QQ", 10) + L("QQ", 10));
}

// A triplet effect (and a DDD effect) above the effect level is zeroed; one
// equal to it is kept. A NaN p-value counts as not significant.
TEST_F(TripletPredict, NonSignificantTripletEffectsAreZeroed) {
    TripletState s({3}, {1.0}, {0.01});
    s.e._aaa = {{1.0, 2.0, 3.0}};
    s.e._aaa_p = {{0.05, 0.0500001, std::numeric_limits<double>::quiet_NaN()}};
    s.e._ddd = {{4.0, 5.0, 6.0}};
    s.e._ddd_p = {{0.2, 0.05, 0.0}};
    s.e.InitFixEff();
    s.e.AdjFixEff();
    EXPECT_EQ(s.e._aaa[0], (Vec{1.0, 0.0, 0.0}));
    EXPECT_EQ(s.e._ddd[0], (Vec{0.0, 5.0, 6.0}));
}

std::string entry_name(long i) { return "L" + std::to_string(100 + i); }

// 25 entries, a QTL at 1-3 (a 1), a pair 1-5 x 2-2 (aa 0.5), a reported
// triplet 1-3/1-5/2-5 (aaa 2) and an unreported one 1-5/2-2/2-5 (aaa 0.7, p
// 0.2). Entry i's coefficients are smooth non-integer functions of i, so
// every value differs.
struct TwentyFiveEntries : TripletState {
    std::vector<double> x3, x5, x8, x11;
    TwentyFiveEntries() : TripletState({3}, {1.0}, {0.01}, 25) {
        for (long i = 0; i < 25; ++i) {
            popu.names().push_back(entry_name(i));
            x3.push_back(std::sin(1.3 * i + 0.2));
            x5.push_back(std::cos(0.7 * i + 0.1));
            x8.push_back(std::sin(0.4 * i + 1.0));
            x11.push_back(std::cos(1.9 * i + 0.5));
        }
        popu.A = {{3, x3}, {5, x5}, {8, x8}, {11, x11}};
        pair(5, 8, 0.5, 0.01);
        triplet({3, 5, 11}, 2.0, 0.01);
        triplet({5, 8, 11}, 0.7, 0.2);
    }
    // Worked out from the coefficients: the unreported triplet adds nothing.
    double G(long i) const { return x3[i] + 0.5 * x5[i] * x8[i] + 2.0 * x3[i] * x5[i] * x11[i]; }
};

std::string cell(double v) {
    std::ostringstream os;
    os << std::fixed;
    os.precision(4);
    os << v;
    return os.str();
}

// An entry row: name, tab, G, then the QTL, pair and reported triplet parts.
std::string entry_row(const TwentyFiveEntries& f, long i) {
    return entry_name(i) + "\t" + L(cell(f.G(i)), 15) + L(cell(f.x3[i]), 15) + L(cell(0.5 * f.x5[i] * f.x8[i]), 15) +
           L(cell(2.0 * f.x3[i] * f.x5[i] * f.x11[i]), 15);
}

TEST_F(TripletPredict, IndividualValuesWithTripletColumns) {
    TwentyFiveEntries f;
    g_IndiGenPre = true;
    g_IndiGenScale = 0.1;
    f.e.IndiGenPre();
    for (long i = 0; i < 25; ++i) {
        EXPECT_NEAR(f.e._ig_val_1[0][i], f.G(i), 1e-12) << i;
        EXPECT_NEAR(f.e._ig_env_3[0][0][i], 2.0 * f.x3[i] * f.x5[i] * f.x11[i], 1e-12) << i;
        EXPECT_EQ(f.e._ig_env_3[0][1][i], 0.0) << i;
    }
    // Parents' slots: total, QTL, pair, triplet 0, triplet 1.
    EXPECT_EQ(f.e._ig_val_2[0], (Vec{3.5, 1.0, 0.5, 2.0, 0.0}));
    EXPECT_EQ(f.e._ig_val_3[0], (Vec{-2.5, -1.0, 0.5, -2.0, 0.0}));

    LVec order(25);
    std::iota(order.begin(), order.end(), 0L);
    std::sort(order.begin(), order.end(), [&](long a, long b) { return f.G(a) < f.G(b); });
    const std::string head = L("Entry", 12) + L("G", 15) + L("1-3", 15) + L("1-5/2-2", 15) + L("1-3/1-5/2-5", 15);
    const std::vector<std::string> lines = testutil::lines_of(f.e._indi_gen_txt[0]);
    const long hi = testutil::find_line(lines, "_for_10%_highest_value");
    const long lo = testutil::find_line(lines, "_for_10%_lowest_value");
    ASSERT_GE(hi, 0);
    ASSERT_GT(lo, hi);
    EXPECT_EQ(lines[hi + 1], head);
    EXPECT_EQ(lines[hi + 2], L("P1", 12) + L("3.5000", 15) + L("1.0000", 15) + L("0.5000", 15) + L("2.0000", 15));
    EXPECT_EQ(lines[hi + 3], entry_row(f, order[24]));
    EXPECT_EQ(lines[hi + 4], entry_row(f, order[23]));
    EXPECT_EQ(lines[hi + 5], "");
    EXPECT_EQ(lines[lo + 1], head);
    EXPECT_EQ(lines[lo + 2], L("P2", 12) + L("-2.5000", 15) + L("-1.0000", 15) + L("0.5000", 15) + L("-2.0000", 15));
    EXPECT_EQ(lines[lo + 3], entry_row(f, order[0]));
    EXPECT_EQ(lines[lo + 4], entry_row(f, order[1]));
    EXPECT_EQ(static_cast<long>(lines.size()), lo + 5);

    // Scale 1: both parents, then every entry in data order.
    g_IndiGenScale = 1.0;
    TwentyFiveEntries all;
    all.e.IndiGenPre();
    const std::vector<std::string> full = testutil::lines_of(all.e._indi_gen_txt[0]);
    const long h = testutil::find_line(full, "Entry");
    ASSERT_GE(h, 0);
    // The full listing's heading cell holds the line break too.
    EXPECT_EQ(full[h], L("Entry", 11) + head.substr(12));
    EXPECT_EQ(testutil::words(full[h + 1])[0], "P1");
    EXPECT_EQ(testutil::words(full[h + 2])[0], "P2");
    for (long i = 0; i < 25; ++i) EXPECT_EQ(full[h + 3 + i], entry_row(all, i));
    EXPECT_EQ(all.e._indi_gen_txt[0].find("_for_"), std::string::npos);
}

// The mapping command on the planted fixture (QTL, pair and triplet all
// reported) asking for the highest and lowest tenth: of its 198 lines with a
// trait value (L010 and L137 have none) 19 in each part, highest first and
// lowest first, with a column for the triplet; every G is the sum of its
// columns.
TEST_F(TripletPredict, EndToEndIndividualValuesOnThePlantedFixture) {
    const testutil::VarnexRun r = tritest::run_asking_tenths("dh_triplet");
    ASSERT_TRUE(r.exited && r.status == 0) << r.console;
    const std::vector<std::string> lines = testutil::lines_of(r.report);
    const long iv = testutil::find_line(lines, "_individual_genotype_value");
    ASSERT_GE(iv, 0) << r.report;
    EXPECT_GT(iv, testutil::find_line(lines, "_3D_heritability"));
    for (const char* part : {"_for_10%_highest_value", "_for_10%_lowest_value"}) {
        const long at = testutil::find_line(lines, part, iv);
        ASSERT_GT(at, iv) << part;
        const std::vector<std::string> head = testutil::words(lines[at + 1]);
        ASSERT_EQ(head.size(), 5u) << lines[at + 1];  // Entry, G, the QTL, the pair, the triplet
        EXPECT_EQ(std::count(head[4].begin(), head[4].end(), '/'), 2) << head[4];
        const std::string parent = testutil::words(lines[at + 2])[0];
        EXPECT_TRUE(parent == "P1" || parent == "P2") << lines[at + 2];
        Vec G;
        for (long r = at + 3; r < at + 22; ++r) {
            const std::vector<std::string> w = testutil::words(lines[r]);
            ASSERT_EQ(w.size(), 5u) << lines[r];
            const double g = std::stod(w[1]);
            EXPECT_NEAR(g, std::stod(w[2]) + std::stod(w[3]) + std::stod(w[4]), 2e-4) << lines[r];
            G.push_back(g);
        }
        EXPECT_EQ(lines[at + 22], "");
        tritest::expect_part_ordered(G, part);
    }
}

// Environment tables with triplets: a triplet's AAAE of environment 2 with
// p 0.2 is zeroed, so environment 2 keeps the AAA main effect alone, while
// environment 1 adds its significant AAAE; a DDDE equal to the level stays.
TEST_F(TripletPredict, EnvironmentTablesWithTriplets) {
    FakePopu popu;
    MCIM_E e(&popu, nullptr);
    e._trait_num = 1;
    e._env_num = 2;
    e._aaa = {{1.5}};
    e._aaae = {{{0.3, 0.4}}};
    e._aaae_p = {{{0.01, 0.2}}};
    e._ddd = {{2.0}};
    e._ddde = {{{0.25, -0.5}}};
    e._ddde_p = {{{0.05, std::numeric_limits<double>::quiet_NaN()}}};
    e.InitFixEff();
    e.InitRandEff();
    e.AdjRandEff();
    EXPECT_EQ(e._aaae[0][0], (Vec{0.3, 0.0}));
    EXPECT_EQ(e._ddde[0][0], (Vec{0.25, 0.0}));
    MCIM::EffTables env;
    e.EnvEffTables(0, env);
    EXPECT_EQ(env.aaa[0], Vec{1.8});
    EXPECT_EQ(env.ddd[0], Vec{2.25});
    e.EnvEffTables(1, env);
    EXPECT_EQ(env.aaa[0], Vec{1.5});
    EXPECT_EQ(env.ddd[0], Vec{2.0});
    // Running it again changes nothing more.
    e.AdjRandEff();
    EXPECT_EQ(e._aaae[0][0], (Vec{0.3, 0.0}));
}

}  // namespace
