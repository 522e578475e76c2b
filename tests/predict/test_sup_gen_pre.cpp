/*
 * Checks the prediction of superior genotypes from QTL effects, from the significance filter
 * through the line search to the printed block. The fixture tests load a trait with one_trait, run
 * one or more MCIM steps and read the members those steps fill, while the GenotypeValue tests call
 * the static functions directly. An effect whose p-value fails the level in g_SL_effect counts as
 * zero in the parents' values, the superior lines and the text alike. Genotype codes link the
 * stages: 0 is QQ, 1 is qq, 2 is Qq, and 3 to 6 are ties between genotypes.
 */
#include <cmath>
#include <limits>
#include <string>

#include "doubles/predict_engines.h"
#include "test_util.h"

using namespace predict;

namespace {

// Serves as the p-value of an untested effect. Every ordered comparison with NaN is false, so the
// filter has to treat it on purpose as not significant.
const double NaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// Effects of opposite sign separate the parents from the superior lines: the parents partly cancel
// to -1 and 1, while the best line takes the favourable homozygote at each locus, 1 + 2 = 3.
TEST_F(PredictTest, TwoAdditiveQtlGiveParentsAndSuperiorLines) {
    FakePopu popu;
    MCIM m(&popu, nullptr);
    one_trait(m, {3, 11}, {1.0, -2.0}, {0.01, 0.001});
    m.SupGenPre();

    // P1 = 1 - 2, P2 = -1 + 2; line (+) QQ at the first QTL, qq at the second.
    EXPECT_DOUBLE_EQ(m._P1_val[0], -1.0);
    EXPECT_DOUBLE_EQ(m._P2_val[0], 1.0);
    EXPECT_DOUBLE_EQ(m._SL_plus[0], 3.0);
    EXPECT_DOUBLE_EQ(m._SL_minus[0], -3.0);
    EXPECT_EQ(m._GSL_plus[0], (LVec{0, 1}));
    EXPECT_EQ(m._GSL_minus[0], (LVec{1, 0}));
    // The whole block is compared, so trailing padding and the blank line between the two tables
    // count too. By default values take 15 columns with four decimals, entry names 20 and
    // genotypes 10.
    const std::string expected = "_genotype_value\n" + L("Entry", 20) + L("G", 15) + "\n" + L("P1", 20) +
                                 L("-1.0000", 15) + "\n" + L("P2", 20) + L("1.0000", 15) + "\n" +
                                 L("SuperiorLine(+)", 20) + L("3.0000", 15) + "\n" + L("SuperiorLine(-)", 20) +
                                 L("-3.0000", 15) + "\n\n_superior_genotype\n" + L("QTL", 10) + L("GSL(+)", 10) +
                                 L("GSL(-)", 10) + "\n" + L("1-3", 10) + L("QQ", 10) + L("qq", 10) + "\n" +
                                 L("2-5", 10) + L("qq", 10) + L("QQ", 10) + "\n";
    EXPECT_EQ(m._sup_gen_txt[0], expected);
}

TEST_F(PredictTest, ZeroedEffectsTieBothHomozygotes) {
    FakePopu popu;
    MCIM m(&popu, nullptr);
    // The second QTL fails the test: its effect is set to zero and either
    // homozygote serves. With every effect zeroed all values are 0.
    one_trait(m, {3, 11}, {1.5, 4.0}, {0.01, 0.2});
    m.SupGenPre();
    EXPECT_DOUBLE_EQ(m._P1_val[0], 1.5);
    EXPECT_DOUBLE_EQ(m._SL_plus[0], 1.5);
    EXPECT_DOUBLE_EQ(m._SL_minus[0], -1.5);
    // Code 3 is the tie QQ/qq. Only the second locus gets it, since the first still has an effect
    // of 1.5 and a clear best homozygote.
    EXPECT_EQ(m._GSL_plus[0], (LVec{0, 3}));
    EXPECT_EQ(m._GSL_minus[0], (LVec{1, 3}));

    MCIM z(&popu, nullptr);
    one_trait(z, {3, 11}, {1.5, 4.0}, {0.3, 0.2});
    z.SupGenPre();
    const std::string& txt = z._sup_gen_txt[0];
    EXPECT_NE(txt.find(L("P1", 20) + L("0.0000", 15) + "\n"), std::string::npos);
    // The minus line must print a plain 0.0000. A negative zero, which -1 times a zeroed effect
    // yields, would show a minus sign and fail here.
    EXPECT_NE(txt.find(L("SuperiorLine(-)", 20) + L("0.0000", 15) + "\n"), std::string::npos);
    EXPECT_NE(txt.find(L("2-5", 10) + L("QQ/qq", 10) + L("QQ/qq", 10) + "\n"), std::string::npos);
    EXPECT_NE(txt.find(L("1-3", 10) + L("QQ/qq", 10) + L("QQ/qq", 10) + "\n"), std::string::npos);
}

// A trait without QTL still keeps its place in the per-trait results: an empty string and a parent
// value of 0, so indexing by trait stays valid.
TEST_F(PredictTest, TraitWithoutQtlHasNoBlock) {
    FakePopu popu;
    MCIM m(&popu, nullptr);
    one_trait(m, {}, {}, {});
    m.SupGenPre();
    ASSERT_EQ(m._sup_gen_txt.size(), 1u);
    EXPECT_EQ(m._sup_gen_txt[0], "");
    EXPECT_DOUBLE_EQ(m._P1_val[0], 0.0);
}

TEST_F(PredictTest, EffectsAboveTheLevelAreZeroed) {
    FakePopu popu;
    MCIM m(&popu, nullptr);
    one_trait(m, {3, 3, 3, 3, 3}, {1, 2, 3, 4, 5}, {0.06, 0.05, 0.01, NaN, 1.0});
    m._d = {{7.0, 8.0}};
    m._d_p = {{0.5, 0.0}};
    m._aa = {{1.0}};
    m._aa_p = {{0.051}};
    m._ad = {{1.0}};
    m._ad_p = {{0.049}};
    m._da = {{1.0}};
    m._da_p = {{0.9}};
    m._dd = {{1.0}};
    m._dd_p = {{0.05}};
    // Each effect is judged by the p-value at the same position of its own table and is
    // overwritten in place. At the level of 0.05, the aa effect with p 0.051 goes and the ad
    // effect with 0.049 stays.
    m.AdjFixEff();
    // Equal to the level stays; above it and NaN (untested) become 0.
    EXPECT_EQ(m._a[0], (Vec{0, 2, 3, 0, 0}));
    EXPECT_EQ(m._d[0], (Vec{0, 8}));
    EXPECT_EQ(m._aa[0], (Vec{0}));
    EXPECT_EQ(m._ad[0], (Vec{1}));
    EXPECT_EQ(m._da[0], (Vec{0}));
    EXPECT_EQ(m._dd[0], (Vec{1}));

    // The level is read at each call, so a second pass can tighten the result: the effect 2 with p
    // 0.05 now goes, while 3 with p 0.01 equals the new level and stays. Values zeroed earlier do
    // not come back.
    g_SL_effect = 0.01;
    m.AdjFixEff();
    EXPECT_EQ(m._a[0], (Vec{0, 0, 3, 0, 0}));
}

TEST_F(PredictTest, InitFixEffFillsOnlyEmptyTables) {
    FakePopu popu;
    MCIM m(&popu, nullptr);
    one_trait(m, {3}, {1}, {0.01});
    m._trait_num = 2;
    // This table already has its two trait rows, one of them empty. It must come through
    // unchanged, whereas tables with no rows at all get one empty row per trait.
    m._aa = {{1.0}, {}};
    m.InitFixEff();
    EXPECT_EQ(m._d.size(), 2u);
    EXPECT_TRUE(m._d[0].empty() && m._d[1].empty());
    EXPECT_EQ(m._aa, (std::vector<Vec>{{1.0}, {}}));
    EXPECT_EQ(m._sg_gen_4.size(), 2u);
    EXPECT_EQ(m._epi_shown.size(), 2u);
}

// A tie code takes the coefficients of the genotype the locus held when the
// tie arose, whatever locus comes before it.
TEST(GenotypeValue, TieCodesTakeTheirGenotypesCoefficients) {
    // The loci have different effects so that a mix-up shows in the sum. For codes {2, 3} the
    // additive part is 0 x 1 + 1 x 2 = 2, and dominance adds 0.5 x 0.25 - 0.5 x 0.5 = -0.125.
    const Vec a{1.0, 2.0};
    const Vec d{0.25, 0.5};
    const Vec none;
    struct Case { LVec codes; double additive; double with_dominance; };
    // x: QQ +1, qq -1, Qq 0; z: homozygotes -0.5, Qq +0.5.
    const Case cases[] = {
        {{0, 0}, 3.0, 3.0 - 0.125 - 0.25},
        {{1, 2}, -1.0, -1.0 - 0.125 + 0.25},
        {{3, 0}, 3.0, 3.0 - 0.125 - 0.25},   // QQ/qq first: as QQ
        {{2, 3}, 2.0, 2.0 + 0.125 - 0.25},   // after a heterozygote: still QQ
        {{1, 3}, 1.0, 1.0 - 0.125 - 0.25},
        {{4, 2}, -1.0, -1.0 - 0.125 + 0.25}, // Qq/qq as qq
        {{2, 5}, 2.0, 2.0 + 0.125 - 0.25},   // QQ/Qq as QQ
        {{6, 1}, -1.0, -1.0 - 0.125 - 0.25}, // ALL as QQ
    };
    const std::vector<LVec> no_pairs;
    for (const Case& c : cases) {
        // An empty effect vector switches that kind of effect off, so the same codes can be valued
        // with additive effects alone and then with dominance added.
        EXPECT_DOUBLE_EQ(MCIM::CalcuGenVal(c.codes, a, none, none, none, none, none, no_pairs, none, none, no_pairs), c.additive)
            << c.codes[0] << c.codes[1];
        EXPECT_DOUBLE_EQ(MCIM::CalcuGenVal(c.codes, a, d, none, none, none, none, no_pairs, none, none, no_pairs), c.with_dominance)
            << c.codes[0] << c.codes[1];
    }
}

TEST(GenotypeValue, PairEffectsUseBothMembersCoefficients) {
    // Loci 0, 1, 2; pair 0 = (0, 2), pair 1 = (1, 0).
    const LVec codes{1, 2, 0};
    // Pairs are stored as two parallel lists, first members and then second members, not as one
    // entry per pair. Pair 1 is therefore (1, 0), and its reversed order makes a swap of ad and da
    // change the sum.
    const std::vector<LVec> pairs{{0, 1}, {2, 0}};
    const Vec none;
    // x = (-1, 0, +1), z = (-0.5, +0.5, -0.5)
    const Vec aa{2.0, 3.0}, ad{5.0, 7.0}, da{11.0, 13.0}, dd{17.0, 19.0};
    // The four kinds add -2, 2.5, -12 and -0.5, giving -12.
    const double expected = 2.0 * (-1 * 1) + 3.0 * (0 * -1)              // aa: x0 x1
                            + 5.0 * (-1 * -0.5) + 7.0 * (0 * -0.5)       // ad: x0 z1
                            + 11.0 * (-0.5 * 1) + 13.0 * (0.5 * -1)      // da: z0 x1
                            + 17.0 * (-0.5 * -0.5) + 19.0 * (0.5 * -0.5);  // dd: z0 z1
    EXPECT_DOUBLE_EQ(MCIM::CalcuGenVal(codes, none, none, aa, ad, da, dd, pairs, none, none, {}), expected);
    // Kinds are independent: aa alone.
    EXPECT_DOUBLE_EQ(MCIM::CalcuGenVal(codes, none, none, aa, none, none, none, pairs, none, none, {}), -2.0);
}

// The function compares the value found with the code in hand against the best so far, and larger
// sets the direction. It returns the code to keep and updates best. Equal values give the tie code
// 3.
TEST(GenotypeValue, SuperiorLineDecisionPerLocus) {
    struct Case { long code; double val; double best; bool larger; long result; double best_after; };
    const Case cases[] = {
        {0, 1.0, 1.0, true, 3, 1.0},   // equal: tie
        {0, 1.0, 2.0, true, 1, 2.0},   // best stays higher: other homozygote
        {1, 3.0, 2.0, true, 1, 3.0},   // the new value is better: keep the code
        {1, 3.0, 2.0, false, 0, 2.0},
        {0, 1.0, 2.0, false, 0, 1.0},
        {3, 1.0, 2.0, true, 0, 2.0},   // a tie code flips to QQ
    };
    for (const Case& c : cases) {
        // The function changes best through its argument, so each case works on a fresh copy.
        double best = c.best;
        EXPECT_EQ(MCIM::DetermQTLGenSL(c.code, c.val, best, c.larger), c.result) << c.code << " " << c.val;
        EXPECT_EQ(best, c.best_after);
    }
}

TEST_F(PredictTest, SuperiorLineSearchWithAPair) {
    FakePopu popu;
    MCIM m(&popu, nullptr);
    one_trait(m, {3, 11}, {1.0, 1.0}, {0.01, 0.01});
    m._sg_gen_1 = {{0, 0}};
    // value = x0 + x1 + 3 x0 x1: QQ,QQ 5; QQ,qq -3; qq,QQ -3; qq,qq 1.
    const std::vector<Vec> a{{1.0, 1.0}}, none{{}}, aa{{3.0}};
    // Indexed by trait, then by member: the single pair joins locus 0, from the first list, with
    // locus 1, from the second.
    const std::vector<std::vector<LVec>> pairs{{{0}, {1}}};
    const MCIM::EffTables eff{a, none, aa, none, none, none, none, none};
    Vec val;
    std::vector<LVec> gen;
    m.SupLinePre(m._sg_gen_1, eff, pairs, {{}}, val, gen, true);
    EXPECT_DOUBLE_EQ(val[0], 5.0);
    EXPECT_EQ(gen[0], (LVec{0, 0}));
    // Two lines share the minimum of -3. The expected {1, 0} is the one reached from QQ,QQ by
    // changing the first locus first; changing the second as well would raise the value to 1.
    m.SupLinePre(m._sg_gen_1, eff, pairs, {{}}, val, gen, false);
    EXPECT_DOUBLE_EQ(val[0], -3.0);
    EXPECT_EQ(gen[0], (LVec{1, 0}));
}

TEST_F(PredictTest, EnvironmentColumnsOfTheBlock) {
    FakePopu popu;
    MCIM m(&popu, nullptr);
    one_trait(m, {3}, {1.0}, {0.01});
    m._env_num = 3;
    m._sg_QTL_itvl = {{3}};
    m._sg_gen_1 = {{0}};
    m._P1_val = {1.0};
    m._P2_val = {-1.0};
    m._SL_plus = {1.0};
    m._SL_minus = {-1.0};
    m._GSL_plus = {{0}};
    m._GSL_minus = {{1}};
    // Environment tables are indexed by environment first and trait second. Only the second
    // environment gets qq for the plus line, so a shifted SL(+) column would show.
    for (int e = 0; e < 3; ++e) {
        m._P1_val_env.push_back({1.0 + e});
        m._P2_val_env.push_back({-1.0 - e});
        m._SL_plus_env.push_back({2.0 + e});
        m._SL_minus_env.push_back({-2.0 - e});
        m._GSL_plus_env.push_back({{e == 1 ? 1L : 0L}});
        m._GSL_minus_env.push_back({{1}});
    }
    // The arguments set two decimals and a value width of 8; the name and genotype columns keep
    // their widths. Environment values are printed as stored, already totals: P1 shows 1.00 under
    // G+GE1, not 1.00 plus the general value.
    m.OutputSupGen(2, 8);
    const std::string expected = "_genotype_value\n" + L("Entry", 20) + L("G", 8) + L("G+GE1", 8) + L("G+GE2", 8) +
                                 L("G+GE3", 8) + "\n" + L("P1", 20) + "1.00    1.00    2.00    3.00    \n" +
                                 L("P2", 20) + "-1.00   -1.00   -2.00   -3.00   \n" + L("SuperiorLine(+)", 20) +
                                 "1.00    2.00    3.00    4.00    \n" + L("SuperiorLine(-)", 20) +
                                 "-1.00   -2.00   -3.00   -4.00   \n\n_superior_genotype\n" + L("QTL", 10) +
                                 L("GSL(+)", 10) + L("GSL(-)", 10) + L("SL(+)1", 10) + L("SL(+)2", 10) +
                                 L("SL(+)3", 10) + L("SL(-)1", 10) + L("SL(-)2", 10) + L("SL(-)3", 10) + "\n" +
                                 L("1-3", 10) + L("QQ", 10) + L("qq", 10) + L("QQ", 10) + L("qq", 10) + L("QQ", 10) +
                                 L("qq", 10) + L("qq", 10) + L("qq", 10) + "\n";
    EXPECT_EQ(m._sup_gen_txt[0], expected);
}

// Both entry points must stop with the same message when a table's length disagrees with the QTL
// list or with its p-values. The cases are no effects at all, one effect for two QTL, one p-value
// for two effects, and a dominance effect for which the test sets no p-value.
TEST_F(PredictTest, EffectTablesThatDoNotFitAreRefused) {
    FakePopu popu;
    const char* const misfit = "Effect tables do not fit the QTL lists! MCIM::AdjFixEff";
    MCIM m(&popu, nullptr);
    one_trait(m, {3, 11}, {1.0, 2.0}, {0.01, 0.01});
    m._a.clear();  // no full model
    EXPECT_THROW_MSG(m.SupGenPre(), misfit);
    one_trait(m, {3, 11}, {1.0}, {0.01});
    EXPECT_THROW_MSG(m.SupGenPre(), misfit);
    one_trait(m, {3, 11}, {1.0, 2.0}, {0.01});
    EXPECT_THROW_MSG(m.SupGenPre(), misfit);
    one_trait(m, {3}, {1.0}, {0.01}, 1);
    m._d = {{1.0}};
    EXPECT_THROW_MSG(m.IndiGenPre(), misfit);
}
