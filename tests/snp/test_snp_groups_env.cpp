// SNP mapping of trait groups in several environments: the test columns of a
// SNP and of a pair, where every trait's model puts and reads each effect,
// the rules that keep a row, the per-environment effect steps of the
// predictions, and whole runs on simulated populations with planted effects.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "doubles/population_files.h"
#include "engine/MCIM_creator.h"
#include "snp/MCIM_S_MV_E.h"
#include "snp/MCIM_S_MV_IE.h"
#include "snp_util.h"
#include "stats/BackgroundModel.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;
using LVec = MCIM_S::LVec;
using LMat = MCIM_S::LMat;
using Words = std::vector<std::string>;

class SnpGroupsEnv : public testutil::DefaultSettings {};

// Six DH lines, four SNPs, every line recorded in three environments (Wet,
// Dry, Cold, in this order). Traits 1 and 2 form a group with every record;
// trait 3, a group of its own, was not recorded in Dry. S2 is missing in G2
// and G4, S3 in G3 and G4.
const char* kGeno =
    "ind S1 S2 S3 S4\n"
    "G1 A A B A\n"
    "G2 B . B B\n"
    "G3 A B . A\n"
    "G4 B . . B\n"
    "G5 A A A B\n"
    "G6 B B A A\n";
const char* kEnvs[] = {"Wet", "Dry", "Cold"};

std::unique_ptr<data> three_envs() {
    g_QTLMapping = 1;
    std::string ph =
        "_Population DH\n_Genotypes 6\n_Observations 18\n_Chromosomes 1 Chr1\n_TotalMarker 4 4\n"
        "_TraitNumber 3 1+2 3\n_MarkerCode P1=A P2=B\n_Environments yes\n_Replications no\n*TraitBegin*\n"
        "env ind T1 T2 T3;\n";
    snptest::Lcg r(41);
    for (int e = 0; e < 3; ++e)
        for (int i = 0; i < 6; ++i) {
            ph += std::string(kEnvs[e]) + " G" + std::to_string(i + 1);
            for (int k = 0; k < 3; ++k)
                ph += k == 2 && e == 1 ? std::string(" .") : " " + std::to_string(10.0 + e + k + r.uniform());
            ph += ";\n";
        }
    ph += "*TraitEnd*\n";
    const std::string g = testutil::scratch_file("snp_groups_env.geno", kGeno);
    const std::string p = testutil::scratch_file("snp_groups_env.pheno", ph);
    return testdoubles::load_snp_population(g, p);
}

// The additive code of line i (0-based) at SNP s in the fixture.
double code_of(long i, long s) {
    static const char* rows[] = {"AABA", "B.BB", "AB.A", "B..B", "AAAB", "BBAA"};
    return snptest::code(rows[i][s]);
}

TEST_F(SnpGroupsEnv, TestColumnsSplitTheAdditiveAndPairColumnsByEnvironment) {
    auto d = three_envs();
    MCIM_S_MV_E e(d.get());
    e.init(0);
    ASSERT_EQ(e._env_num, 3);
    ASSERT_EQ(e._trait_num, 2);
    Mat X;
    // Records run Wet G1..G6, Dry G1..G6, Cold G1..G6.
    EXPECT_TRUE(e.constr_indi_mat(0, 0, X).empty());
    ASSERT_EQ(X.size(), 3u);
    for (long r = 0; r < 18; ++r) {
        const long env = r / 6;
        for (long c = 0; c < 3; ++c) EXPECT_EQ(X[c][r], c == env ? code_of(r % 6, 0) : 0.0) << r << " " << c;
    }
    EXPECT_EQ(e.constr_indi_mat(0, 1, X), (LVec{1, 3, 7, 9, 13, 15}));

    MCIM_S_MV_IE ie(d.get());
    ie.init(0);
    // The 1D scan of the pair engine tests the plain additive column.
    ie.constr_indi_mat(0, 3, X);
    ASSERT_EQ(X.size(), 1u);
    for (long r = 0; r < 18; ++r) EXPECT_EQ(X[0][r], code_of(r % 6, 3));
    // The pair S1 x S4: three columns adding up to the product of the codes,
    // each in its own environment.
    Vec a1, d1, a4, d4;
    ie.xA(a1, 0, 0);
    ie.xA(a4, 0, 3);
    EXPECT_TRUE(ie.constr_twi_mat(0, 0, 3, a1, d1, a4, d4, X).empty());
    ASSERT_EQ(X.size(), 3u);
    for (long r = 0; r < 18; ++r) {
        const double aa = code_of(r % 6, 0) * code_of(r % 6, 3);
        EXPECT_EQ(X[0][r] + X[1][r] + X[2][r], aa) << r;
        EXPECT_EQ(X[r / 6][r], aa) << r;
    }
    // S2 x S3: G4, missing at both, is listed once per environment.
    Vec a2, a3;
    ie.xA(a2, 0, 1);
    ie.xA(a3, 0, 2);
    EXPECT_EQ(ie.constr_twi_mat(0, 1, 2, a2, d1, a3, d4, X), (LVec{1, 2, 3, 7, 8, 9, 13, 14, 15}));
    // Trait 3's group was not recorded in Dry: two columns, Wet and Cold.
    EXPECT_EQ(e.constr_indi_mat(1, 0, X).size(), 0u);
    ASSERT_EQ(X.size(), 2u);
    for (long r = 0; r < 12; ++r) EXPECT_EQ(X[r / 6][r], code_of(r % 6, 0)) << r;
}

using snptest::PlacedGroup;

TEST_F(SnpGroupsEnv, EveryTraitsModelPutsAndReadsEachEffectInItsPlace) {
    g_GibbsSmplSize = 100;
    auto d = three_envs();
    PlacedGroup<MCIM_S_MV_E> e(d.get());
    // Group 0: QTL at S1 and S4 (no missing genotype); group 1 (trait 3,
    // no Dry records): none.
    const std::string report = e.fit({{0, 3}, {}});
    ASSERT_EQ(e.U_seen.size(), 3u);
    // Fixed: mean, A of S1, A of S4; random: environments, AE of S1, AE of S4.
    ASSERT_EQ(e.X_seen[0].size(), 3u);
    ASSERT_EQ(e.U_seen[0].size(), 3u);
    for (long r = 0; r < 18; ++r) {
        EXPECT_EQ(e.X_seen[0][1][r], code_of(r % 6, 0));
        EXPECT_EQ(e.X_seen[0][2][r], code_of(r % 6, 3));
        for (long c = 0; c < 3; ++c) {
            EXPECT_EQ(e.U_seen[0][0][c][r], c == r / 6 ? 1.0 : 0.0);
            EXPECT_EQ(e.U_seen[0][1][c][r], c == r / 6 ? code_of(r % 6, 0) : 0.0);
            EXPECT_EQ(e.U_seen[0][2][c][r], c == r / 6 ? code_of(r % 6, 3) : 0.0);
        }
    }
    for (long j = 0; j < 2; ++j) {
        // A at b(1), b(0); AE at e(2), e(1); the environments at e(3).
        EXPECT_DOUBLE_EQ(e._A_eff[0][j][0], 101.0);
        EXPECT_DOUBLE_EQ(e._A_eff[0][j][1], 102.0);
        EXPECT_EQ(e._AE_eff[0][j][0], (Vec{10, 11, 12}));
        EXPECT_EQ(e._AE_eff[0][j][1], (Vec{20, 21, 22}));
        EXPECT_EQ(e._EnvEff[0][j], (Vec{0, 1, 2}));
        EXPECT_EQ(e._QTL_flag[0][j][0], 1);
        // V(P) = A^2 (code variance 1) + the mean over the environments of
        // AE^2, for both QTL, + V(e), the last of the 4 components (4).
        const double ae0 = (100.0 + 121.0 + 144.0) / 3.0, ae1 = (400.0 + 441.0 + 484.0) / 3.0;
        const double VP = 101.0 * 101.0 + 102.0 * 102.0 + ae0 + ae1 + 4.0;
        EXPECT_NEAR(e._VP_MV[0][j], VP, 1e-9);
        EXPECT_NEAR(e._h2_AE_MV[0][j], (ae0 + ae1) / VP, 1e-12);
        EXPECT_NEAR(e._AE_rc[0][j][1][3], 484.0 / VP, 1e-12);
        EXPECT_NEAR(e._h2_A_MV[0][j], (101.0 * 101.0 + 102.0 * 102.0) / VP, 1e-12);
    }
    // A group with neither QTL nor pairs: the environments are read with
    // e(1), under the data's environments (no Dry: its effect 0).
    EXPECT_EQ(e._EnvEff[1][0], (Vec{0, 0, 1}));
    EXPECT_NE(report.find("QTL       SNPID       A           SE          P-Value     AE1         SE          "
                          "P-Value     AE2         SE          P-Value     AE3         SE          P-Value     "),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("h^2(A)         h^2(AE)        V(e)/V(P)"), std::string::npos);

    PlacedGroup<MCIM_S_MV_IE> ie(d.get());
    // Group 0: QTL S1, S4 and the pair S1 x S4; group 1: the QTL S1 alone.
    const std::string pairs = ie.fit({{0, 3}, {0}}, {{{0}, {3}}, {{}, {}}});
    ASSERT_EQ(ie.X_seen[0].size(), 4u);
    ASSERT_EQ(ie.U_seen[0].size(), 4u);
    for (long r = 0; r < 18; ++r) {
        const double aa = code_of(r % 6, 0) * code_of(r % 6, 3);
        EXPECT_EQ(ie.X_seen[0][3][r], aa);
        EXPECT_EQ(ie.U_seen[0][3][r / 6][r], aa);
    }
    for (long j = 0; j < 2; ++j) {
        // A at b(2), b(1); AA at b(0); AE at e(3), e(2); AAE at e(1);
        // environments at e(4).
        EXPECT_DOUBLE_EQ(ie._A_eff[0][j][0], 101.0);
        EXPECT_DOUBLE_EQ(ie._A_eff[0][j][1], 102.0);
        EXPECT_DOUBLE_EQ(ie._AA_eff[0][j][0], 103.0);
        EXPECT_EQ(ie._AE_eff[0][j][0], (Vec{10, 11, 12}));
        EXPECT_EQ(ie._AE_eff[0][j][1], (Vec{20, 21, 22}));
        EXPECT_EQ(ie._AAE_eff[0][j][0], (Vec{30, 31, 32}));
        EXPECT_EQ(ie._EnvEff[0][j], (Vec{0, 1, 2}));
        EXPECT_EQ(ie._epi_flag[0][j][0], 1);
        const double aae = (900.0 + 961.0 + 1024.0) / 3.0;
        EXPECT_NEAR(ie._h2_IE_MV[0][j], aae / ie._VP_MV[0][j], 1e-12);
        // h^2(AE+AAE): the QTL's mean AE parts and the pair's mean AAE part.
        const double ae = (100.0 + 121.0 + 144.0 + 400.0 + 441.0 + 484.0) / 3.0;
        EXPECT_NEAR(ie._h2_AE_AAE_MV[0][j], (ae + aae) / ie._VP_MV[0][j], 1e-12);
    }
    // The five-line variance block adds the environment entries after the
    // totals of the rows: h^2(AE), h^2(IE) and h^2(AE+AAE).
    ie.OutputVarcomp(4, 15);
    const std::vector<std::string> block = testutil::lines_of(ie._var_comp_str[0][1]);
    ASSERT_GE(block.size(), 2u);
    EXPECT_EQ(testutil::words(block[block.size() - 2]),
              (Words{"h^2(A)", "h^2(I)", "h^2(A+AA)", "h^2(AE)", "h^2(IE)", "h^2(AE+AAE)"}));
    const Words values = testutil::words(block.back());
    ASSERT_EQ(values.size(), 6u);
    const double want[] = {ie._h2_A_MV[0][1], ie._h2_I_MV[0][1], ie._h2_A_AA_MV[0][1], ie._h2_AE_MV[0][1],
                           ie._h2_IE_MV[0][1], ie._h2_AE_AAE_MV[0][1]};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(std::stod(values[k]), want[k], 5e-5) << k;
    EXPECT_NEAR(std::stod(values[5]), std::stod(values[3]) + std::stod(values[4]), 1.5e-4);
    // Trait 3 (Wet and Cold only): its AE of S1 under Wet and Cold, Dry
    // untested (effect 0, p 1); its environments likewise.
    EXPECT_EQ(ie._AE_eff[1][0][0], (Vec{10, 0, 11}));
    EXPECT_EQ(ie._AE_p[1][0][0][1], 1.0);
    EXPECT_EQ(ie._EnvEff[1][0], (Vec{0, 0, 1}));
    // Its row: A, AE1 and AE3 shown, AE2 "---".
    const std::vector<std::string> lines = testutil::lines_of(pairs.substr(pairs.find("_trait 3 T3")));
    const long row = testutil::find_line(lines, "1-1 ");
    ASSERT_GT(row, 0) << pairs;
    const std::vector<std::string> w = testutil::words(lines[row]);
    ASSERT_EQ(w.size(), 14u) << lines[row];
    EXPECT_EQ(std::stod(w[2]), 101.0);
    EXPECT_EQ(std::stod(w[5]), 10.0);
    EXPECT_EQ(Words(w.begin() + 8, w.begin() + 11), (Words{"---", "---", "---"}));
    EXPECT_EQ(std::stod(w[11]), 11.0);
}

TEST_F(SnpGroupsEnv, RowsKeptByTheAdditiveLevelOrAnEnvironmentsEffect) {
    g_GibbsSmplSize = 100;
    g_SL_QTL = 0.05;
    g_SL_effect = 0.01;
    auto d = three_envs();
    struct Case {
        double p_fixed, p_random;
        long flag;
        bool A_cells, AE_cells;
    };
    // A p below g_SL_QTL, not below g_SL_effect: kept, its cells "---". A p
    // at g_SL_QTL and AE p at g_SL_effect: dropped. AE alone: kept.
    const Case cases[] = {{0.03, 0.5, 1, false, false}, {0.05, 0.01, 0, false, false}, {0.5, 0.001, 1, false, true},
                          {0.001, 0.5, 1, true, false}};
    for (const Case& c : cases) {
        PlacedGroup<MCIM_S_MV_IE> e(d.get());
        e.p_fixed = c.p_fixed;
        e.p_random = c.p_random;
        const std::string report = e.fit({{0}, {}}, {{{1}, {2}}, {{}, {}}});
        const std::string at = "p " + std::to_string(c.p_fixed) + "/" + std::to_string(c.p_random);
        const std::vector<std::string> lines = testutil::lines_of(report);
        for (long j = 0; j < 2; ++j) {
            EXPECT_EQ(e._QTL_flag[0][j][0], c.flag) << at;
            EXPECT_EQ(e._epi_flag[0][j][0], c.flag) << at;
        }
        EXPECT_EQ(e._QTL_not_sig[0].size(), c.flag ? 0u : 1u) << at;
        EXPECT_EQ(e._epi_not_sig[0].size(), c.flag ? 0u : 1u) << at;
        long rows = 0;
        for (const std::string& l : lines) {
            if (l.rfind("1-1 ", 0) != 0) continue;
            const std::vector<std::string> w = testutil::words(l);
            if (w.size() == 2 + 3 + 3 * 3) {  // the QTL row
                ++rows;
                EXPECT_EQ(w[2] != "---", c.A_cells) << at << ": " << l;
                for (long k = 5; k < 14; ++k) EXPECT_EQ(w[k] != "---", c.AE_cells) << at << ": " << l;
            }
        }
        EXPECT_EQ(rows, 2 * c.flag) << at << "\n" << report;
    }
}

TEST_F(SnpGroupsEnv, TheJackknifeTestsTheEnvironmentGroups) {
    g_GibbsSmplSize = 0;
    const std::string s = testutil::data_path("snp/dh_groups_env2");
    g_QTLMapping = 1;
    std::unique_ptr<data> d = testdoubles::load_snp_population(s + ".geno", s + ".pheno");
    PlacedGroup<MCIM_S_MV_IE> e(d.get());
    e.own_model = true;
    // The planted QTL (1-10) and pair (1-4 x 2-12).
    ASSERT_EQ(testutil::thrown_message([&] { e.fit({{9}}, {{{3}, {31}}}); }), "");
    // The AE and AAE predictions come with standard errors and p-values in
    // both environments.
    for (long j = 0; j < 2; ++j)
        for (long k = 0; k < 2; ++k) {
            EXPECT_TRUE(std::isfinite(e._AE_se[0][j][0][k]) && e._AE_se[0][j][0][k] > 0.0) << j << " " << k;
            EXPECT_TRUE(std::isfinite(e._AAE_se[0][j][0][k]) && e._AAE_se[0][j][0][k] > 0.0) << j << " " << k;
            EXPECT_TRUE(e._AE_p[0][j][0][k] >= 0.0 && e._AE_p[0][j][0][k] <= 1.0);
        }
    EXPECT_GT(e._AE_eff[0][0][0][0], 0.0);
    EXPECT_LT(e._AE_eff[0][0][0][1], 0.0);
}

TEST_F(SnpGroupsEnv, EnvironmentEffectsOfThePredictions) {
    g_GibbsSmplSize = 100;
    g_SL_effect = 0.05;
    auto d = three_envs();
    PlacedGroup<MCIM_S_MV_E> e(d.get());
    e.fit({{0}, {0}});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // AE of group 0, trait 0: p at the level, just above it, not a number.
    e._AE_eff[0][0][0] = {0.4, -0.3, 0.2};
    e._AE_p[0][0][0] = {0.05, 0.0500001, nan};
    // Trait 1: every AE above the level.
    e._AE_eff[0][1][0] = {0.4, -0.3, 0.2};
    e._AE_p[0][1][0] = {0.2, 0.6, 0.051};
    e.InitRandEff();
    const auto de = e._DE_eff;
    e.InitRandEff();
    EXPECT_EQ(e._DE_eff, de);
    ASSERT_EQ(e._DE_eff.size(), 2u);
    EXPECT_EQ(e._DE_eff[0].size(), 2u);
    EXPECT_TRUE(e._DE_eff[0][0].empty());
    e.AdjRandEff();
    EXPECT_EQ(e._AE_eff[0][0][0], (Vec{0.4, 0.0, 0.2}));
    EXPECT_EQ(e._AE_eff[0][1][0], (Vec{0.0, 0.0, 0.0}));

    const MCIM_S_MV::Tab3 A = {{{1.0}, {2.0}}, {{3.0}}};
    MCIM_S_MV::Tab3 out;
    for (long env = 0; env < 3; ++env) {
        e.GetFixPlusRandEff(env, A, e._AE_eff, out);
        const double own = env == 1 ? 0.0 : (env == 0 ? 0.4 : 0.2);
        EXPECT_DOUBLE_EQ(out[0][0][0], 1.0 + own) << env;
        // No AE significant: the overall value in every environment.
        EXPECT_DOUBLE_EQ(out[0][1][0], 2.0) << env;
        // Trait 3 was not recorded in Dry: the fixed effect alone there.
        if (env == 1) {
            EXPECT_DOUBLE_EQ(out[1][0][0], 3.0);
        }
    }
    // A kind without environment effects gives the fixed table back.
    e.GetFixPlusRandEff(2, A, e._DE_eff, out);
    EXPECT_EQ(out, A);
    // One environment's values gathered in the order of its list.
    const std::vector<std::vector<LMat>> order = {{{{2, 0}}, {{1}}}, {{{0}}}};
    e.SplitIndiGenVal({{{5, 6, 7}, {8, 9}}, {{4}}}, order, out);
    EXPECT_EQ(out, (MCIM_S_MV::Tab3{{{7, 5}, {9}}, {{4}}}));
}

// One QTL (S1) with A = 1 in every trait. Trait 1's AE (Wet, Dry, Cold):
// 0.4 (p 0.01), -0.3 (p 0.5: zeroed), 0.2 (p exactly 0.05: kept); trait 2's
// all above the level; trait 3 (not recorded in Dry) 0.5 and -0.5. P1
// carries S1's QQ (x = +1), P2 its qq (x = -1).
TEST_F(SnpGroupsEnv, PredictionsPerEnvironmentWorkedByHand) {
    g_GibbsSmplSize = 100;
    g_SL_effect = 0.05;
    auto d = three_envs();
    PlacedGroup<MCIM_S_MV_E> e(d.get());
    e.fit({{0}, {0}});
    for (long t = 0; t < 2; ++t)
        for (std::size_t j = 0; j < e._A_eff[t].size(); ++j) {
            e._A_eff[t][j] = {1.0};
            e._A_p[t][j] = {0.001};
        }
    e._AE_eff[0][0][0] = {0.4, -0.3, 0.2};
    e._AE_p[0][0][0] = {0.01, 0.5, 0.05};
    e._AE_eff[0][1][0] = {0.4, -0.3, 0.2};
    e._AE_p[0][1][0] = {0.2, 0.6, 0.051};
    e._AE_eff[1][0][0] = {0.5, 0.0, -0.5};
    e._AE_p[1][0][0] = {0.01, 1.0, 0.01};
    // Effect of S1 per trait (0, 1 of group 0; 2: group 1) and environment.
    const double eff[3][3] = {{1.4, 1.0, 1.2}, {1.0, 1.0, 1.0}, {1.5, 1.0, 0.5}};
    e.SupGenPre();
    ASSERT_EQ(e._GEVal_P1.size(), 3u);
    for (long env = 0; env < 3; ++env)
        for (long k = 0; k < 3; ++k) {
            const long t = k < 2 ? 0 : 1, j = k < 2 ? k : 0;
            SCOPED_TRACE("environment " + std::to_string(env) + " trait " + std::to_string(k + 1));
            EXPECT_NEAR(e._GEVal_P1[env][t][j], eff[k][env], 1e-12);
            EXPECT_NEAR(e._GEVal_P2[env][t][j], -eff[k][env], 1e-12);
            EXPECT_NEAR(e._GEVal_SupLine_plus[env][t][j], eff[k][env], 1e-12);
            EXPECT_NEAR(e._GEVal_SupLine_minus[env][t][j], -eff[k][env], 1e-12);
        }
    // Over all environments: A alone.
    EXPECT_EQ(e._GenVal_P1[0], (Vec{1.0, 1.0}));
    // The insignificant interaction is zeroed in the tables (the report,
    // composed before, keeps it).
    EXPECT_EQ(e._AE_eff[0][0][0], (Vec{0.4, 0.0, 0.2}));

    // Every record valued with the effects of its own environment.
    e.IndiGenPre();
    for (long k = 0; k < 3; ++k) {
        const long t = k < 2 ? 0 : 1, j = k < 2 ? k : 0;
        // Group 1's records: Wet G1..G6, then Cold G1..G6.
        const long n = t == 0 ? 18 : 12;
        ASSERT_EQ(static_cast<long>(e._indi_gen_val_env[t][j].size()), n);
        for (long r = 0; r < n; ++r) {
            const long env = t == 0 ? r / 6 : (r < 6 ? 0 : 2);
            EXPECT_NEAR(e._indi_gen_val_env[t][j][r], code_of(r % 6, 0) * eff[k][env], 1e-12) << k << " " << r;
            EXPECT_NEAR(e._indi_gen_val[t][j][r], code_of(r % 6, 0), 1e-12) << k << " " << r;
        }
        // The parents in every environment (trait 3 in Dry: A alone).
        for (long env = 0; env < 3; ++env)
            EXPECT_NEAR(e._indi_gen_val_P1_env[env][t][j][0], eff[k][env], 1e-12) << k << " " << env;
    }
    // Each environment lists its own records; Dry has none of trait 3's.
    EXPECT_EQ(e._indi_gen_num_env[1][0][0], 6);
    EXPECT_EQ(e._indi_gen_num_env[1][1][0], 0);
    EXPECT_EQ(e._indi_gen_num_env[2][1][0], 6);
    EXPECT_NE(e._indi_gen_str[0][0].find("_environment_3"), std::string::npos) << e._indi_gen_str[0][0];
}

TEST_F(SnpGroupsEnv, FactoryBuildsTheEnvironmentEnginesOfGroups) {
    auto d = three_envs();
    g_MapEpi = true;
    std::unique_ptr<MCIM_S> e(MCIM_creator::maclloc_MCIM_S(d.get()));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(typeid(*e), typeid(MCIM_S_MV_IE));
    g_MapEpi = false;
    e.reset(MCIM_creator::maclloc_MCIM_S(d.get()));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(typeid(*e), typeid(MCIM_S_MV_E));
}

// ---------------------------------------------------------------- whole runs

using snptest::near_planted;
using snptest::Report;
using snptest::row_near;

Report run(const std::string& stem, bool pairs, const std::string& threads = "2") {
    return snptest::run_report(stem, pairs, threads);
}

// Both sets: DH (160 lines) and backcross (200), two environments, traits
// "1+2": a QTL at 1-10 (trait 1 A 0.6 with AE +-0.4, trait 2 A 0.8 in both
// environments) and the pair 1-4 x 2-12 (trait 1 AA 0.7 with AAE +-0.3,
// trait 2 AA 0.6), tests/data/snp/*_groups_env2.qtl.
TEST(SnpGroupsEnvRun, PlantedEffectsOfBothTraitsAreFoundInDHAndBackcross) {
    for (const std::string stem : {"dh_groups_env2", "bc_groups_env2"}) {
        const Report one = run(stem, false);
        // Trait 1: AE1 > 0 > AE2 near +-0.4; trait 2: A near 0.8.
        const Words q1 = row_near(one, "_trait 1", "_1D_effect", 1, 10);
        ASSERT_EQ(q1.size(), 2u + 9u) << stem << "\n" << one.text;
        near_planted(q1, 5, 0.4, stem + " trait 1 AE1");
        near_planted(q1, 8, -0.4, stem + " trait 1 AE2");
        const Words q2 = row_near(one, "_trait 2", "_1D_effect", 1, 10);
        ASSERT_EQ(q2.size(), 2u + 9u) << stem << "\n" << one.text;
        near_planted(q2, 2, 0.8, stem + " trait 2 A");
        EXPECT_EQ(q2[5], "---") << stem;
        EXPECT_NE(one.text.find("h^2(A)         h^2(AE)        V(e)/V(P)"), std::string::npos) << stem;

        const Report two = run(stem, true);
        const Words p1 = row_near(two, "_trait 1", "_2D_effect", 1, 4, 2, 12);
        ASSERT_EQ(p1.size(), 4u + 9u) << stem << "\n" << two.text;
        near_planted(p1, 7, 0.3, stem + " trait 1 AAE1");
        near_planted(p1, 10, -0.3, stem + " trait 1 AAE2");
        const Words p2 = row_near(two, "_trait 2", "_2D_effect", 1, 4, 2, 12);
        ASSERT_EQ(p2.size(), 4u + 9u) << stem << "\n" << two.text;
        near_planted(p2, 4, 0.6, stem + " trait 2 AA");
        const Words q = row_near(two, "_trait 2", "_1D_effect", 1, 10);
        ASSERT_FALSE(q.empty()) << stem << "\n" << two.text;
        near_planted(q, 2, 0.8, stem + " trait 2 A beside the pair");
        EXPECT_NE(two.text.find("h^2(A)         h^2(AE)        h^2(I)         h^2(IE)        V(e)/V(P)"),
                  std::string::npos)
            << stem;
    }
    // The same report for any thread count.
    EXPECT_EQ(run("dh_groups_env2", true, "1").text, run("dh_groups_env2", true, "3").text);
}

TEST(SnpGroupsEnvRun, NullPopulationShowsNoEffect) {
    for (bool pairs : {false, true}) {
        const Report r = run("dh_groups_env2_null", pairs);
        EXPECT_EQ(r.text.find("_1D_effect"), std::string::npos) << r.text;
        EXPECT_EQ(r.text.find("_2D_effect"), std::string::npos) << r.text;
        EXPECT_NE(r.text.find("_trait 2 Trait2"), std::string::npos);
    }
}

}  // namespace
