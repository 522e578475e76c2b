// SNP mapping of trait groups of F2 populations in several environments with
// SNP pairs: the test columns of a SNP and of a pair split by environment,
// where every trait's model puts and reads each effect and its environment
// group, the flags and rows, the pairs' heterosis per environment, the
// predictions per environment, and whole runs on simulated F2 groups with
// planted effects and on a null population.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "doubles/population_files.h"
#include "engine/MCIM_creator.h"
#include "snp/MCIM_S_MV_DIE.h"
#include "snp_util.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;
using LVec = MCIM_S::LVec;
using LMat = MCIM_S::LMat;
using Words = std::vector<std::string>;
using snptest::PlacedGroup;

class SnpGroupsDomPairEnv : public testutil::DefaultSettings {};

// Eight F2 individuals, five SNPs, every one recorded in each environment
// (Wet, Dry, in this order; E1 .. En for other counts); traits 1 and 2 form
// a group. Only S5 has missing genotypes (F6).
const char* kRows[] = {"AHBAA", "HABHB", "BHAHH", "AABBA", "HBHAB", "BAHH.", "HHABH", "ABHAA"};

std::unique_ptr<data> envs(int n = 2, bool third = false) {
    g_QTLMapping = 1;
    std::string ph = "_Population F2\n_Genotypes 8\n_Observations " + std::to_string(8 * n) +
                     "\n_Chromosomes 1 Chr1\n_TotalMarker 5 5\n_TraitNumber " + (third ? "3 1+2 3" : "2 1+2") +
                     "\n_MarkerCode P1=A P2=B F1=H\n_Environments yes\n_Replications no\n*TraitBegin*\nenv ind T1 T2" +
                     (third ? " T3" : "") + ";\n";
    snptest::Lcg r(43);
    for (int e = 0; e < n; ++e) {
        const std::string name = n == 2 ? (e == 0 ? "Wet" : "Dry") : "E" + std::to_string(e + 1);
        for (int i = 0; i < 8; ++i) {
            ph += name + " F" + std::to_string(i + 1) + " " + std::to_string(10.0 + e + r.uniform()) + " " +
                  std::to_string(12.0 + r.uniform());
            // The third trait, a group of its own, was not recorded in Dry.
            if (third) ph += e == 1 ? std::string(" .") : " " + std::to_string(8.0 + r.uniform());
            ph += ";\n";
        }
    }
    ph += "*TraitEnd*\n";
    std::string ge = "ind S1 S2 S3 S4 S5\n";
    for (int i = 0; i < 8; ++i) {
        ge += "F" + std::to_string(i + 1);
        for (char c : std::string(kRows[i])) ge += std::string(" ") + c;
        ge += "\n";
    }
    const std::string tag = "snp_groups_dom_pair_env" + std::to_string(n) + (third ? "_3" : "");
    const std::string g = testutil::scratch_file(tag + ".geno", ge);
    const std::string p = testutil::scratch_file(tag + ".pheno", ph);
    return testdoubles::load_snp_population(g, p);
}

// Codes of individual i (0-based) at SNP s worked from the letters: the
// additive code, the dominance code and the dominance code as pair products
// take it in an F2 (centred by P(Qq) = 1/2).
double xa(long i, long s) {
    const char c = kRows[i][s];
    return c == 'A' ? 1.0 : c == 'B' ? -1.0 : 0.0;
}
double xd(long i, long s) { return kRows[i][s] == 'H' ? 1.0 : 0.0; }
double zc(long i, long s) { return xd(i, s) - 0.5; }

// Record r: environment r / 8, individual r % 8.
TEST_F(SnpGroupsDomPairEnv, ColumnsOfASNPAndOfAPairSplitByEnvironment) {
    auto d = envs();
    MCIM_S_MV_DIE e(d.get());
    e.init(0);
    ASSERT_EQ(e._env_num, 2);
    Mat X;
    // xA E1, xA E2, xD E1, xD E2.
    for (long s = 0; s < 4; ++s) {
        EXPECT_TRUE(e.constr_indi_mat(0, s, X).empty());
        ASSERT_EQ(X.size(), 4u);
        for (long r = 0; r < 16; ++r)
            for (long c = 0; c < 4; ++c) {
                const double code = c < 2 ? xa(r % 8, s) : xd(r % 8, s);
                EXPECT_EQ(X[c][r], c % 2 == r / 8 ? code : 0.0) << s << " " << r << " " << c;
            }
    }
    EXPECT_EQ(e.constr_indi_mat(0, 4, X), (LVec{5, 13}));

    // The pair S2 x S4: AA, AD, DA, DD, each in E1 then E2.
    Vec a2, d2, a4, d4;
    e.xA(a2, 0, 1);
    e.xD(d2, 0, 1);
    e.xA(a4, 0, 3);
    e.xD(d4, 0, 3);
    EXPECT_TRUE(e.constr_twi_mat(0, 1, 3, a2, d2, a4, d4, X).empty());
    ASSERT_EQ(X.size(), 8u);
    for (long r = 0; r < 16; ++r) {
        const long i = r % 8;
        const double kind[4] = {xa(i, 1) * xa(i, 3), xa(i, 1) * zc(i, 3), zc(i, 1) * xa(i, 3), zc(i, 1) * zc(i, 3)};
        for (long c = 0; c < 8; ++c) EXPECT_EQ(X[c][r], c % 2 == r / 8 ? kind[c / 2] : 0.0) << r << " " << c;
    }
    // The scan's float form holds the same columns.
    std::vector<float> buf(8 * 16, -9.0f);
    e.constr_twi_mat_(0, 1, 3, a2, d2, a4, d4, buf.data(), 0);
    for (long c = 0; c < 8; ++c)
        for (long r = 0; r < 16; ++r) EXPECT_EQ(buf[c * 16 + r], static_cast<float>(X[c][r])) << c << " " << r;
    // A pair with S5 lists the rows missing at it in both environments.
    Vec a5, d5;
    e.xA(a5, 0, 4);
    e.xD(d5, 0, 4);
    EXPECT_EQ(e.constr_twi_mat(0, 0, 4, a2, d2, a5, d5, X), (LVec{5, 13}));
    // Without the high-order kinds: AA in E1 and E2.
    g_MapHighOrderEpi = false;
    e.constr_twi_mat(0, 1, 3, a2, d2, a4, d4, X);
    ASSERT_EQ(X.size(), 2u);
    for (long r = 0; r < 16; ++r) EXPECT_EQ(X[r / 8][r], xa(r % 8, 1) * xa(r % 8, 3)) << r;
}

// The place model: fixed column k (0 the mean) answers 100 + k, level l of
// random group g (0 the environments) answers 10 g + l, variance component
// g is 1 + g (the residual last). F2 code variances: A 1/2, D 1/4, so AA
// 1/4, AD and DA 1/8, DD 1/16.
TEST_F(SnpGroupsDomPairEnv, EveryEffectAndItsEnvironmentGroupReadFromItsPlace) {
    g_GibbsSmplSize = 100;
    auto d = envs();
    PlacedGroup<MCIM_S_MV_DIE> e(d.get());
    // QTL at S1 and S2, the pair S3 x S4.
    e.fit({{0, 1}}, {{{2}, {3}}});
    ASSERT_EQ(e.X_seen.size(), 2u);
    // Fixed: mean, A S1, A S2, D S1, D S2, AA, AD, DA, DD; random: the
    // environments, AE S1, AE S2, DE S1, DE S2, AAE, ADE, DAE, DDE.
    ASSERT_EQ(e.X_seen[0].size(), 9u);
    ASSERT_EQ(e.U_seen[0].size(), 9u);
    for (long r = 0; r < 16; ++r) {
        const long i = r % 8, env = r / 8;
        const double fixed[8] = {xa(i, 0), xa(i, 1), xd(i, 0), xd(i, 1), xa(i, 2) * xa(i, 3), xa(i, 2) * zc(i, 3),
                                 zc(i, 2) * xa(i, 3), zc(i, 2) * zc(i, 3)};
        for (long k = 0; k < 8; ++k) {
            EXPECT_EQ(e.X_seen[0][k + 1][r], fixed[k]) << k << " " << r;
            for (long c = 0; c < 2; ++c) EXPECT_EQ(e.U_seen[0][k + 1][c][r], c == env ? fixed[k] : 0.0) << k << " " << r;
        }
    }
    const double VE = 10.0;  // the last of 10 components
    for (long j = 0; j < 2; ++j) {
        SCOPED_TRACE("trait " + std::to_string(j + 1));
        // Fixed A 7, 6, D 5, 4, AA 3, AD 2, DA 1, DD 0 from the last; random
        // AE 8, 7, DE 6, 5, AAE 4, ADE 3, DAE 2, DDE 1, environments 9.
        EXPECT_EQ(e._A_eff[0][j], (Vec{101, 102}));
        EXPECT_EQ(e._D_eff[0][j], (Vec{103, 104}));
        EXPECT_EQ(e._AA_eff[0][j], (Vec{105}));
        EXPECT_EQ(e._AD_eff[0][j], (Vec{106}));
        EXPECT_EQ(e._DA_eff[0][j], (Vec{107}));
        EXPECT_EQ(e._DD_eff[0][j], (Vec{108}));
        EXPECT_EQ(e._AE_eff[0][j], (Mat{{10, 11}, {20, 21}}));
        EXPECT_EQ(e._DE_eff[0][j], (Mat{{30, 31}, {40, 41}}));
        EXPECT_EQ(e._AAE_eff[0][j], (Mat{{50, 51}}));
        EXPECT_EQ(e._ADE_eff[0][j], (Mat{{60, 61}}));
        EXPECT_EQ(e._DAE_eff[0][j], (Mat{{70, 71}}));
        EXPECT_EQ(e._DDE_eff[0][j], (Mat{{80, 81}}));
        EXPECT_EQ(e._DDE_se[0][j], (Mat{{0.5, 0.5}}));
        EXPECT_EQ(e._EnvEff[0][j], (Vec{0, 1}));
        EXPECT_EQ(e._QTL_flag[0][j][0], 1);
        EXPECT_EQ(e._epi_flag[0][j][0], 1);
        // Heritabilities by hand: effect^2 x code variance, an environment
        // group's part the mean over the environments.
        auto mean2 = [](double a, double b) { return (a * a + b * b) / 2.0; };
        const double fixed_qtl = (101.0 * 101 + 102.0 * 102) / 2 + (103.0 * 103 + 104.0 * 104) / 4;
        const double fixed_pair = 105.0 * 105 / 4 + 106.0 * 106 / 8 + 107.0 * 107 / 8 + 108.0 * 108 / 16;
        const double env_qtl = (mean2(10, 11) + mean2(20, 21)) / 2 + (mean2(30, 31) + mean2(40, 41)) / 4;
        const double env_pair = mean2(50, 51) / 4 + mean2(60, 61) / 8 + mean2(70, 71) / 8 + mean2(80, 81) / 16;
        const double VP = fixed_qtl + fixed_pair + env_qtl + env_pair + VE;
        EXPECT_NEAR(e._VP_MV[0][j], VP, 1e-9 * VP);
        EXPECT_NEAR(e._h2_I_MV[0][j], fixed_pair / VP, 1e-12);
        EXPECT_NEAR(e._h2_IE_MV[0][j], env_pair / VP, 1e-12);
        EXPECT_NEAR(e._DDE_rc[0][j][0][2], 81.0 * 81 / 16 / VP, 1e-12);
        EXPECT_NEAR(e._ADE_rc[0][j][0][0], mean2(60, 61) / 8 / VP, 1e-12);
    }

    // Without the high-order kinds: A 4, 3, D 2, 1, AA 0; AE 5, 4, DE 3, 2,
    // AAE 1, environments 6.
    g_MapHighOrderEpi = false;
    PlacedGroup<MCIM_S_MV_DIE> low(d.get());
    low.fit({{0, 1}}, {{{2}, {3}}});
    ASSERT_EQ(low.X_seen[0].size(), 6u);
    ASSERT_EQ(low.U_seen[0].size(), 6u);
    EXPECT_EQ(low._A_eff[0][0], (Vec{101, 102}));
    EXPECT_EQ(low._D_eff[0][0], (Vec{103, 104}));
    EXPECT_EQ(low._AA_eff[0][0], (Vec{105}));
    EXPECT_EQ(low._DE_eff[0][0], (Mat{{30, 31}, {40, 41}}));
    EXPECT_EQ(low._AAE_eff[0][0], (Mat{{50, 51}}));
    EXPECT_TRUE(low._DDE_eff.empty());
    EXPECT_EQ(low._EnvEff[0][0], (Vec{0, 1}));

    // No QTL: the environments at e(4 nP + 1), the pair's kinds after them.
    g_MapHighOrderEpi = true;
    PlacedGroup<MCIM_S_MV_DIE> pairs(d.get());
    pairs.fit({{}}, {{{2}, {3}}});
    EXPECT_EQ(pairs._EnvEff[0][1], (Vec{0, 1}));
    EXPECT_EQ(pairs._AA_eff[0][1], (Vec{101}));
    EXPECT_EQ(pairs._DD_eff[0][1], (Vec{104}));
    EXPECT_EQ(pairs._AAE_eff[0][1], (Mat{{10, 11}}));
    EXPECT_EQ(pairs._DDE_eff[0][1], (Mat{{40, 41}}));
}

// A QTL at S1 and the pair S3 x S4: fixed 1 A, 2 D, 3 AA, 4 AD, 5 DA, 6 DD;
// random 0 environments, 1 AE, 2 DE, 3 AAE, 4 ADE, 5 DAE, 6 DDE. g_SL_QTL
// 0.05, g_SL_effect 0.01; every p-value not given is 0.5.
TEST_F(SnpGroupsDomPairEnv, FlagsByTheFixedEffectsRowsByAnyEffect) {
    g_GibbsSmplSize = 100;
    g_SL_QTL = 0.05;
    g_SL_effect = 0.01;
    auto d = envs();
    struct Case {
        const char* what;
        Vec fixed_p;
        std::vector<Vec> random_p;
        long qtl_flag, pair_flag;
        long qtl_rows, pair_rows;  // rows written per trait
    };
    const Case cases[] = {
        {"DE1 alone", {}, {{}, {}, {0.001, 0.5}}, 0, 0, 1, 0},
        {"DDE1 alone", {}, {{}, {}, {}, {}, {}, {}, {0.001, 0.5}}, 0, 0, 0, 1},
        {"DE1 at the level", {}, {{}, {}, {0.01, 0.5}}, 0, 0, 0, 0},
        {"D alone", {0.5, 0.5, 0.03}, {}, 1, 0, 1, 0},
        {"DD alone", {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.03}, {}, 0, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlacedGroup<MCIM_S_MV_DIE> e(d.get());
        testdoubles::RecordingModel::Places places = snptest::snp_places(0.5, 0.5);
        places.fixed_p = c.fixed_p;
        places.random_p = c.random_p;
        e.places = &places;
        const std::string report = e.fit({{0}}, {{{2}, {3}}});
        for (long j = 0; j < 2; ++j) {
            EXPECT_EQ(e._QTL_flag[0][j][0], c.qtl_flag);
            EXPECT_EQ(e._epi_flag[0][j][0], c.pair_flag);
            // Every QTL keeps its text, flagged or not.
            EXPECT_EQ(e._QTL_str_base[0][j].size(), 1u);
        }
        EXPECT_EQ(e._QTL_not_sig[0], c.qtl_flag ? LVec{} : LVec{0});
        EXPECT_EQ(e._epi_not_sig[0], c.pair_flag ? LVec{} : LVec{0});
        // Rows: the QTL's 2 + 6 x 3 words, the pair's 4 + 12 x 3.
        long qtl_rows = 0, pair_rows = 0;
        for (const std::string& l : testutil::lines_of(report)) {
            if (l.rfind("1-1 ", 0) != 0 && l.rfind("1-3 ", 0) != 0) continue;
            const Words w = testutil::words(l);
            if (w.size() == 20u) {
                ++qtl_rows;
                // Only a significant cell shows its number.
                const bool de1 = std::string(c.what) == "DE1 alone";
                EXPECT_EQ(w[14] != "---", de1) << l;
                EXPECT_EQ(w[17], "---") << l;
            } else if (w.size() == 40u) {
                ++pair_rows;
                EXPECT_EQ(w[34] != "---", std::string(c.what) == "DDE1 alone") << l;
            }
        }
        EXPECT_EQ(qtl_rows, 2 * c.qtl_rows) << report;
        EXPECT_EQ(pair_rows, 2 * c.pair_rows) << report;
    }
}

// One QTL with a 0.1, d 0.4, ae (0.2, -0.1), de (0.6, -0.2) and one pair with
// aa 0.3, dd 0.8, aae (0.1, 0.05), dde (0.4, -0.4), both flagged:
// HMP(q) 0.2, HBP(q) 0.1, HMP(qe) (0.3, -0.1), HBP(qe) (0.1, 0), Hr(qq) -0.1,
// Hr(qqe) (0, -0.15); mid-parent 0.1 + (0.3, -0.1) + (0, -0.15), better
// parent 0 + (0.1, 0) + (0, -0.15); without the pair 0.2 + (0.3, -0.1) and
// 0.1 + (0.1, 0).
TEST_F(SnpGroupsDomPairEnv, HeterosisOfQTLAndPairsPerEnvironmentByHand) {
    g_GibbsSmplSize = 100;
    auto d = envs();
    PlacedGroup<MCIM_S_MV_DIE> e(d.get());
    e.fit({{0}}, {{{2}, {3}}});
    e._A_eff[0][0] = {0.1};
    e._D_eff[0][0] = {0.4};
    e._AE_eff[0][0] = {{0.2, -0.1}};
    e._DE_eff[0][0] = {{0.6, -0.2}};
    e._AA_eff[0][0] = {0.3};
    e._DD_eff[0][0] = {0.8};
    e._AAE_eff[0][0] = {{0.1, 0.05}};
    e._DDE_eff[0][0] = {{0.4, -0.4}};
    e.CalcuHR(0, 0);
    auto near = [](const Vec& got, const Vec& want, const char* what) {
        ASSERT_EQ(got.size(), want.size()) << what;
        for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-12) << what << " " << k;
    };
    near(e._HMP_q[0][0], {0.2}, "HMP(q)");
    near(e._HBP_q[0][0], {0.1}, "HBP(q)");
    near(e._HMPE_q[0][0][0], {0.3, -0.1}, "HMP(qe)");
    near(e._HBPE_q[0][0][0], {0.1, 0.0}, "HBP(qe)");
    near(e._Hr_qq[0][0], {-0.1}, "Hr(qq)");
    near(e._HrE_qq[0][0][0], {0.0, -0.15}, "Hr(qqe)");
    near(e._HrE_sum[0][0], {0.0, -0.15}, "Hr(qqe) sums");
    EXPECT_NEAR(e._Het_MP[0][0], 0.1, 1e-12);
    EXPECT_NEAR(e._Het_BP[0][0], 0.0, 1e-12);
    near(e._Het_MPE[0][0], {0.4, -0.15}, "mid-parent per environment");
    near(e._Het_BPE[0][0], {0.1, -0.15}, "better parent per environment");
    // The pair unflagged: no pair part anywhere.
    e._epi_flag[0][0][0] = 0;
    e.CalcuHR(0, 0);
    near(e._HrE_qq[0][0][0], {0.0, 0.0}, "Hr(qqe) unflagged");
    near(e._Het_MPE[0][0], {0.5, 0.1}, "mid-parent, QTL alone");
    near(e._Het_BPE[0][0], {0.2, 0.1}, "better parent, QTL alone");
}

// Predictions per environment. The place model's effects (a QTL at S1, the
// pair S3 x S4) with every fixed p 0.001.
TEST_F(SnpGroupsDomPairEnv, PredictionsPerEnvironment) {
    g_GibbsSmplSize = 100;
    g_SL_effect = 0.05;
    auto d = envs();
    // Every environment effect insignificant: each environment's parents,
    // F1, lines and hybrids, and every record's value, are the general ones.
    PlacedGroup<MCIM_S_MV_DIE> e(d.get());
    e.p_random = 0.5;
    e.fit({{0}}, {{{2}, {3}}});
    e.SupGenPre();
    ASSERT_EQ(e._GEVal_F1.size(), 2u);
    ASSERT_EQ(e._GEVal_SupHybrid_plus.size(), 2u);
    for (long env = 0; env < 2; ++env) {
        SCOPED_TRACE("environment " + std::to_string(env + 1));
        EXPECT_EQ(e._GEVal_P1[env], e._GenVal_P1);
        EXPECT_EQ(e._GEVal_P2[env], e._GenVal_P2);
        EXPECT_EQ(e._GEVal_F1[env], e._GenVal_F1);
        EXPECT_EQ(e._GEVal_SupLine_plus[env], e._GenVal_SupLine_plus);
        EXPECT_EQ(e._GEVal_SupLine_minus[env], e._GenVal_SupLine_minus);
        EXPECT_EQ(e._GEVal_SupHybrid_plus[env], e._GenVal_SupHybrid_plus);
        EXPECT_EQ(e._GEVal_SupHybrid_minus[env], e._GenVal_SupHybrid_minus);
        EXPECT_EQ(e._SL_plus_gen_env[env], e._SL_plus_gen);
    }
    e.IndiGenPre();
    for (long j = 0; j < 2; ++j) EXPECT_EQ(e._indi_gen_val_env[0][j], e._indi_gen_val[0][j]) << j;

    // Only DE and DDE of the first environment significant (DE p exactly at
    // the level: kept). Pair terms stand on centred dominance codes (1/2 for
    // Qq, -1/2 for a homozygote): in Wet the F1 gains DE1 (20) and DDE1 (60)
    // x 1/4, the first parent (QQ at every locus) DDE1 x 1/4 alone.
    PlacedGroup<MCIM_S_MV_DIE> one(d.get());
    testdoubles::RecordingModel::Places places = snptest::snp_places(0.001, 0.5);
    places.random_p = {{}, {}, {0.05, 0.5}, {}, {}, {}, {0.001, 0.5}};
    one.places = &places;
    one.fit({{0}}, {{{2}, {3}}});
    one.SupGenPre();
    for (long j = 0; j < 2; ++j) {
        EXPECT_NEAR(one._GEVal_F1[0][0][j], one._GenVal_F1[0][j] + 20.0 + 15.0, 1e-9) << j;
        EXPECT_NEAR(one._GEVal_F1[1][0][j], one._GenVal_F1[0][j], 1e-9) << j;
        EXPECT_NEAR(one._GEVal_P1[0][0][j], one._GenVal_P1[0][j] + 15.0, 1e-9) << j;
        EXPECT_NEAR(one._GEVal_P1[1][0][j], one._GenVal_P1[0][j], 1e-9) << j;
    }
    // Every record valued with its own environment's effects: Wet records
    // gain xD(S1) x 20 + zD(S3) zD(S4) x 60, Dry records nothing.
    one.IndiGenPre();
    for (long i = 0; i < 8; ++i) {
        const double gain = xd(i, 0) * 20.0 + zc(i, 2) * zc(i, 3) * 60.0;
        EXPECT_NEAR(one._indi_gen_val_env[0][0][i] - one._indi_gen_val[0][0][i], gain, 1e-9) << i;
        EXPECT_NEAR(one._indi_gen_val_env[0][0][8 + i], one._indi_gen_val[0][0][8 + i], 1e-9) << i;
    }
}

// A group not recorded in Dry (trait 3): its one environment column is
// Wet's, its effects there read from their places; Dry's entries are 0 with
// p 1 ("---"), add no heterosis and leave the fixed effects in Dry's
// predictions.
TEST_F(SnpGroupsDomPairEnv, AGroupLackingAnEnvironment) {
    g_GibbsSmplSize = 100;
    auto d = envs(2, true);
    PlacedGroup<MCIM_S_MV_DIE> e(d.get());
    const std::string report = e.fit({{0}, {0}}, {{{2}, {3}}, {{2}, {3}}});
    Mat X;
    e.constr_indi_mat(1, 0, X);
    ASSERT_EQ(X.size(), 2u);
    for (long r = 0; r < 8; ++r) EXPECT_EQ(X[1][r], xd(r, 0)) << r;
    // Groups: 0 environments, 1 AE, 2 DE, 3 AAE, 4 ADE, 5 DAE, 6 DDE.
    EXPECT_EQ(e._DE_eff[1][0], (Mat{{20, 0}}));
    EXPECT_EQ(e._DDE_eff[1][0], (Mat{{60, 0}}));
    EXPECT_EQ(e._DDE_p[1][0][0][1], 1.0);
    EXPECT_EQ(e._EnvEff[1][0], (Vec{0, 0}));
    EXPECT_NEAR(e._HrE_qq[1][0][0][0], 0.25 * 60 - 30, 1e-12);
    EXPECT_EQ(e._HrE_qq[1][0][0][1], 0.0);
    EXPECT_NEAR(e._Het_MPE[1][0][1], e._Het_MP[1][0], 1e-12);
    // Its pair row: DDE1 shown, DDE2 "---".
    const std::vector<std::string> lines = testutil::lines_of(report.substr(report.find("_trait 3 T3")));
    const long row = testutil::find_line(lines, "1-3 ");
    ASSERT_GT(row, 0) << report;
    const Words w = testutil::words(lines[row]);
    ASSERT_EQ(w.size(), 40u) << lines[row];
    EXPECT_EQ(std::stod(w[34]), 60.0);
    EXPECT_EQ(Words(w.begin() + 37, w.end()), (Words{"---", "---", "---"}));
    e.SupGenPre();
    EXPECT_NEAR(e._GEVal_F1[1][1][0], e._GenVal_F1[1][0], 1e-9);
}

// Ten environments: the labels take two digits, still one cell wide.
TEST_F(SnpGroupsDomPairEnv, TenEnvironmentsNumberTheirColumnsInTwoDigits) {
    g_GibbsSmplSize = 100;
    auto d = envs(10);
    PlacedGroup<MCIM_S_MV_DIE> e(d.get());
    const std::string report = e.fit({{0}}, {{{2}, {3}}});
    for (const char* cells : {"AE9         SE          P-Value     AE10        SE          P-Value     DE1         SE",
                              "DE10        SE          P-Value", "AAE10       SE          P-Value     ADE1        SE",
                              "DDE10       SE          P-Value"})
        EXPECT_NE(report.find(cells), std::string::npos) << cells << "\n" << report;
    // Rows: A, D and 2 x 10 environment triples; AA .. DD and 4 x 10.
    const std::vector<std::string> lines = testutil::lines_of(report);
    const long q = testutil::find_line(lines, "1-1 ");
    const long p = testutil::find_line(lines, "1-3 ");
    ASSERT_GT(q, 0) << report;
    ASSERT_GT(p, 0) << report;
    EXPECT_EQ(testutil::words(lines[q]).size(), 2u + 3u * 22u);
    EXPECT_EQ(testutil::words(lines[p]).size(), 4u + 3u * 44u);
}

TEST_F(SnpGroupsDomPairEnv, FactoryBuildsTheEngineForF2GroupsInSeveralEnvironments) {
    auto d = envs();
    g_MapEpi = true;
    std::unique_ptr<MCIM_S> e(MCIM_creator::maclloc_MCIM_S(d.get()));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(typeid(*e), typeid(MCIM_S_MV_DIE));
}

// ---------------------------------------------------------------- whole runs

using snptest::near_planted;
using snptest::Report;
using snptest::row_near;

// F2, 200 individuals, two environments, traits "1+2"
// (tests/data/snp/f2_groups_pair_env2.qtl): a QTL at 1-10 (trait 1 A 1.0, D 0.9
// with DE +-0.7; trait 2 A 0.8, D 0.5) and the pair 1-4 x 2-12 (trait 1 AA
// 0.8 and DD 1.5 with DDE +-1.0; trait 2 AA 0.6).
TEST(SnpGroupsDomPairEnvRun, PlantedEffectsOfBothTraitsAreFound) {
    const Report r = snptest::run_report("f2_groups_pair_env2", true, "1");
    EXPECT_NE(r.text.find("DDE1        SE          P-Value     DDE2        SE          P-Value"), std::string::npos)
        << r.text;
    const Words q1 = row_near(r, "_trait 1", "_1D_effect", 1, 10);
    ASSERT_EQ(q1.size(), 20u) << r.text;
    near_planted(q1, 14, 0.7, "trait 1 DE1");
    near_planted(q1, 17, -0.7, "trait 1 DE2");
    const Words p1 = row_near(r, "_trait 1", "_2D_effect", 1, 4, 2, 12);
    ASSERT_EQ(p1.size(), 40u) << r.text;
    near_planted(p1, 34, 1.0, "trait 1 DDE1");
    near_planted(p1, 37, -1.0, "trait 1 DDE2");
    const Words p2 = row_near(r, "_trait 2", "_2D_effect", 1, 4, 2, 12);
    ASSERT_EQ(p2.size(), 40u) << r.text;
    near_planted(p2, 4, 0.6, "trait 2 AA");
    // The same report for any thread count.
    EXPECT_EQ(snptest::run_report("f2_groups_pair_env2", true, "3").text, r.text);
}

TEST(SnpGroupsDomPairEnvRun, NullPopulationShowsNoEffect) {
    const Report r = snptest::run_report("f2_groups_pair_env2_null", true);
    EXPECT_EQ(r.text.find("_1D_effect"), std::string::npos) << r.text;
    EXPECT_EQ(r.text.find("_2D_effect"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("_trait 2 Trait2"), std::string::npos);
}

}  // namespace
