// SNP mapping of trait groups in F2 populations observed in several
// environments: the test columns of a SNP, where every trait's model puts
// and reads A, D, AE and DE, the flags, the heterosis per environment, the
// per-environment hybrids, and the mapping command end to end on a
// simulated F2 group with planted environment effects and on a null one.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "doubles/population_files.h"
#include "engine/MCIM_creator.h"
#include "engine/RptFunc.h"
#include "snp/MCIM_S_MV_DE.h"
#include "snp/MCIM_S_MV_E.h"
#include "snp_util.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;
using LVec = MCIM_S::LVec;
using Words = std::vector<std::string>;
using Places = testdoubles::RecordingModel::Places;

class SnpGroupsDomEnv : public testutil::DefaultSettings {};

// Six F2 individuals, three SNPs, every individual recorded in two
// environments (Wet, then Dry); traits 1 and 2 form one group. S2 is
// missing in G3.
const char* kCodes[] = {"AHB", "HHA", "B.H", "AAH", "HBB", "BHA"};

std::unique_ptr<data> two_envs() {
    g_QTLMapping = 1;
    std::string ge = "ind S1 S2 S3\n";
    for (int i = 0; i < 6; ++i) {
        ge += "G" + std::to_string(i + 1);
        for (const char* c = kCodes[i]; *c; ++c) ge += std::string(" ") + *c;
        ge += "\n";
    }
    std::string ph =
        "_Population F2\n_Genotypes 6\n_Observations 12\n_Chromosomes 1 Chr1\n_TotalMarker 3 3\n"
        "_TraitNumber 2 1+2\n_MarkerCode P1=A P2=B F1=H\n_Environments yes\n_Replications no\n*TraitBegin*\n"
        "env ind T1 T2;\n";
    snptest::Lcg r(43);
    for (const char* env : {"Wet", "Dry"})
        for (int i = 0; i < 6; ++i)
            ph += std::string(env) + " G" + std::to_string(i + 1) + " " + std::to_string(10.0 + r.uniform()) + " " +
                  std::to_string(12.0 + r.uniform()) + ";\n";
    ph += "*TraitEnd*\n";
    const std::string g = testutil::scratch_file("snp_groups_dom_env.geno", ge);
    const std::string p = testutil::scratch_file("snp_groups_dom_env.pheno", ph);
    return testdoubles::load_snp_population(g, p);
}

// The F2 codes: additive +1, -1, 0 and dominance 0, 0, 1 for A, B, H; a
// missing genotype 0 in both.
double xa(char c) { return c == 'A' ? 1.0 : c == 'B' ? -1.0 : 0.0; }
double xd(char c) { return c == 'H' ? 1.0 : 0.0; }

TEST_F(SnpGroupsDomEnv, ColumnsSplitTheAdditiveAndDominanceColumnsByEnvironment) {
    auto d = two_envs();
    MCIM_S_MV_DE e(d.get());
    e.init(0);
    ASSERT_EQ(e._env_num, 2);
    Mat X;
    for (long s = 0; s < 3; ++s) {
        const LVec miss = e.constr_indi_mat(0, s, X);
        // xA Wet, xA Dry, xD Wet, xD Dry; records run Wet G1..G6, Dry G1..G6.
        ASSERT_EQ(X.size(), 4u);
        for (long r = 0; r < 12; ++r) {
            const char c = kCodes[r % 6][s];
            const long env = r / 6;
            for (long k = 0; k < 2; ++k) {
                EXPECT_EQ(X[k][r], k == env ? xa(c) : 0.0) << s << " " << r << " " << k;
                EXPECT_EQ(X[2 + k][r], k == env ? xd(c) : 0.0) << s << " " << r << " " << k;
            }
        }
        EXPECT_EQ(miss, s == 1 ? (LVec{2, 8}) : LVec()) << s;
    }
}

// The full model of the QTL S1 and S3 with the place model: fixed column k
// answers 100 + k, level l of random group g answers 10 g + l.
TEST_F(SnpGroupsDomEnv, EveryTraitsModelPutsAndReadsAAndDAndTheirEnvironmentEffects) {
    g_GibbsSmplSize = 100;
    auto d = two_envs();
    snptest::PlacedGroup<MCIM_S_MV_DE> e(d.get());
    const std::string report = e.fit({{0, 2}});
    ASSERT_EQ(e.X_seen.size(), 2u);
    // Fixed: mean, A of S1, S3, D of S1, S3; random: environments, AE of
    // S1, S3, DE of S1, S3, each its code times each environment.
    ASSERT_EQ(e.X_seen[0].size(), 5u);
    ASSERT_EQ(e.U_seen[0].size(), 5u);
    for (long r = 0; r < 12; ++r) {
        const long env = r / 6;
        const char* g = kCodes[r % 6];
        EXPECT_EQ(e.X_seen[0][1][r], xa(g[0]));
        EXPECT_EQ(e.X_seen[0][2][r], xa(g[2]));
        EXPECT_EQ(e.X_seen[0][3][r], xd(g[0]));
        EXPECT_EQ(e.X_seen[0][4][r], xd(g[2]));
        for (long c = 0; c < 2; ++c) {
            const double on = c == env ? 1.0 : 0.0;
            EXPECT_EQ(e.U_seen[0][0][c][r], on);
            EXPECT_EQ(e.U_seen[0][1][c][r], on * xa(g[0]));
            EXPECT_EQ(e.U_seen[0][2][c][r], on * xa(g[2]));
            EXPECT_EQ(e.U_seen[0][3][c][r], on * xd(g[0]));
            EXPECT_EQ(e.U_seen[0][4][c][r], on * xd(g[2]));
        }
    }
    // F2 code variances: additive 1/2, dominance 1/4.
    const double A2 = 0.5 * (101.0 * 101.0 + 102.0 * 102.0), D2 = 0.25 * (103.0 * 103.0 + 104.0 * 104.0);
    const double AE = 0.5 * ((100.0 + 121.0) / 2 + (400.0 + 441.0) / 2);
    const double DE = 0.25 * ((900.0 + 961.0) / 2 + (1600.0 + 1681.0) / 2);
    // Six components (environments, four interaction groups, residual):
    // the residual is the last, 6.
    const double VP = A2 + D2 + AE + DE + 6.0;
    for (long j = 0; j < 2; ++j) {
        // A b(3), b(2); D b(1), b(0); AE e(4), e(3); DE e(2), e(1);
        // environments e(5).
        EXPECT_EQ(e._A_eff[0][j], (Vec{101, 102}));
        EXPECT_EQ(e._D_eff[0][j], (Vec{103, 104}));
        EXPECT_EQ(e._AE_eff[0][j], (Mat{{10, 11}, {20, 21}}));
        EXPECT_EQ(e._DE_eff[0][j], (Mat{{30, 31}, {40, 41}}));
        EXPECT_EQ(e._DE_se[0][j][1], (Vec{0.5, 0.5}));
        EXPECT_EQ(e._EnvEff[0][j], (Vec{0, 1}));
        EXPECT_EQ(e._QTL_flag[0][j][0], 1);
        EXPECT_NEAR(e._VP_MV[0][j], VP, 1e-9);
        EXPECT_NEAR(e._h2_D_MV[0][j], D2 / VP, 1e-12);
        EXPECT_NEAR(e._h2_AE_MV[0][j], AE / VP, 1e-12);
        EXPECT_NEAR(e._h2_DE_MV[0][j], DE / VP, 1e-12);
        EXPECT_NEAR(e._DE_rc[0][j][1][2], 0.25 * 1681.0 / VP, 1e-12);
        // The full model's text of every QTL holds its A, D, AE and DE cells.
        ASSERT_EQ(e._QTL_str_base[0][j].size(), 2u);
        EXPECT_EQ(testutil::words(e._QTL_str_base[0][j][1]).size(), 18u);
    }
    // The heading: A, D, AE1, AE2, DE1, DE2, each with its SE and p-value.
    EXPECT_NE(report.find("QTL       SNPID       A           SE          P-Value     D           SE          "
                          "P-Value     AE1         SE          P-Value     AE2         SE          P-Value     "
                          "DE1         SE          P-Value     DE2         SE          P-Value     \n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("h^2(A+D)       h^2(AE+DE)     V(e)/V(P)"), std::string::npos);
    EXPECT_NE(report.find("h^2(de)        h^2(de1)       h^2(de2)"), std::string::npos);
    // Ten environments: two-digit labels in the same cells.
    std::ostringstream ten;
    ten << std::left;
    RptFunc::env_head_cells(ten, "DE", 10, 12);
    EXPECT_NE(ten.str().find("DE9         SE          P-Value     DE10        SE          P-Value     "),
              std::string::npos);
}

// Heterosis per QTL and environment from the place model's answers: HMP(q)
// = d/2, HBP(q) = d/2 - a, HMP(qe) = de/2, HBP(qe) = de/2 - ae.
TEST_F(SnpGroupsDomEnv, HeterosisPerEnvironmentWorkedByHand) {
    g_GibbsSmplSize = 100;
    auto d = two_envs();
    snptest::PlacedGroup<MCIM_S_MV_DE> e(d.get());
    const std::string report = e.fit({{0, 2}});
    for (long j = 0; j < 2; ++j) {
        EXPECT_EQ(e._HMP_q[0][j], (Vec{51.5, 52}));
        EXPECT_EQ(e._HBP_q[0][j], (Vec{-49.5, -50}));
        EXPECT_EQ(e._HMPE_q[0][j], (Mat{{15, 15.5}, {20, 20.5}}));
        EXPECT_EQ(e._HBPE_q[0][j], (Mat{{5, 4.5}, {0, -0.5}}));
        EXPECT_EQ(e._HMPE_sum[0][j], (Vec{35, 36}));
        EXPECT_EQ(e._HBPE_sum[0][j], (Vec{5, 4}));
        // The general sums plus each environment's.
        EXPECT_EQ(e._Het_MPE[0][j], (Vec{138.5, 139.5}));
        EXPECT_EQ(e._Het_BPE[0][j], (Vec{-94.5, -95.5}));
    }
    EXPECT_NE(report.find("QTL       HMP(q)         HMP(qe1)       HMP(qe2)       HBP(q)         HBP(qe1)       "
                          "HBP(qe2)       \n1-1       51.5000        15.0000        15.5000        -49.5000       "
                          "5.0000         4.5000         \n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("_heterosis\nHr             e1             e2             \nmid-parent     138.5000       "
                          "139.5000       \nbetter parent  -94.5000       -95.5000       \n"),
              std::string::npos)
        << report;

    // A group without QTL: the environments are the last random group, the
    // heterosis of every environment 0, no effect table.
    snptest::PlacedGroup<MCIM_S_MV_DE> none(d.get());
    const std::string empty = none.fit({{}});
    for (long j = 0; j < 2; ++j) {
        EXPECT_EQ(none._EnvEff[0][j], (Vec{0, 1}));
        EXPECT_EQ(none._Het_MPE[0][j], (Vec{0, 0}));
        EXPECT_EQ(none._Het_BPE[0][j], (Vec{0, 0}));
    }
    EXPECT_EQ(empty.find("_1D_effect"), std::string::npos) << empty;
}

// Which answers flag a QTL and show its row: one random group per QTL effect
// (environments g0, AE g1, DE g2), fixed columns mean, A, D.
TEST_F(SnpGroupsDomEnv, AnyOfADAEOrDEFlagsTheQTL) {
    g_GibbsSmplSize = 100;
    g_SL_QTL = 0.001;
    g_SL_effect = 0.05;
    auto d = two_envs();
    struct Case {
        const char* what;
        Vec fixed_p;
        std::vector<Vec> random_p;
        long flag;
        bool row;
    };
    const Case cases[] = {
        {"DE1 alone", {1, 0.5, 0.5}, {{}, {0.5, 0.5}, {0.01, 0.5}}, 1, true},
        {"DE1 at the level", {1, 0.5, 0.5}, {{}, {0.5, 0.5}, {0.05, 0.5}}, 0, false},
        {"AE2 alone", {1, 0.5, 0.5}, {{}, {0.5, 0.01}, {0.5, 0.5}}, 1, true},
        // Not below g_SL_QTL, below g_SL_effect: flagged, its cells "---".
        {"A at g_SL_effect's side", {1, 0.01, 0.5}, {{}, {0.5, 0.5}, {0.5, 0.5}}, 1, false},
        {"D below g_SL_QTL", {1, 0.5, 0.0001}, {{}, {0.5, 0.5}, {0.5, 0.5}}, 1, true},
        {"nothing", {1, 0.5, 0.5}, {{}, {0.5, 0.5}, {0.5, 0.5}}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Places places;
        places.fixed_p = c.fixed_p;
        places.random_p = c.random_p;
        places.fixed_variances = false;
        snptest::PlacedGroup<MCIM_S_MV_DE> e(d.get());
        e.places = &places;
        const std::string report = e.fit({{0}});
        for (long j = 0; j < 2; ++j) {
            EXPECT_EQ(e._QTL_flag[0][j][0], c.flag);
            // Flagged: its fixed and environment heterosis count (d 102, de
            // 20 and 21); not flagged: nothing.
            EXPECT_EQ(e._Het_MPE[0][j], c.flag ? (Vec{61, 61.5}) : (Vec{0, 0}));
        }
        EXPECT_EQ(e._QTL_not_sig[0], c.flag ? LVec() : (LVec{0}));
        const std::vector<std::string> lines = testutil::lines_of(report);
        long rows = 0;
        for (const std::string& l : lines)
            if (l.rfind("1-1 ", 0) == 0 && testutil::words(l).size() == 20) ++rows;
        EXPECT_EQ(rows, c.row ? 2 : 0) << report;
    }
}

// The predictions per environment, one QTL worked by hand: a genotype's value
// is a x + d z (x = 1, -1, 0 and z = 0, 0, 1 for QQ, qq, Qq) with the
// environment's a + ae and d + de.
TEST_F(SnpGroupsDomEnv, HybridsOfEveryEnvironmentGrowFromItsOwnLines) {
    g_GibbsSmplSize = 100;
    g_SL_effect = 0.05;
    auto d = two_envs();
    snptest::PlacedGroup<MCIM_S_MV_DE> e(d.get());
    e.fit({{0}});
    auto predict = [&](const Vec& ae, const Vec& de, const Vec& p) {
        for (long j = 0; j < 2; ++j) {
            e._A_eff[0][j] = {1.0};
            e._D_eff[0][j] = {2.0};
            e._A_p[0][j] = e._D_p[0][j] = {1e-6};
            e._AE_eff[0][j] = {ae};
            e._DE_eff[0][j] = {de};
            e._AE_p[0][j] = e._DE_p[0][j] = {p};
        }
        e.SupGenPre();
    };
    // Wet: a 1.5, d -0.5: line (+) QQ 1.5 and the heterozygote lower: hybrid
    // (+) QQ 1.5; F1 -0.5; line (-) qq -1.5, hybrid (-) qq. Dry: a 0.5, d 2:
    // line (+) QQ 0.5, hybrid (+) Qq 2, F1 2. The general ones: line 1,
    // hybrid Qq 2.
    predict({0.5, -0.5}, {-2.5, 0.0}, {0.01, 0.05});
    EXPECT_EQ(e._GenVal_SupHybrid_plus[0], (Vec{2, 2}));
    EXPECT_EQ(e._GEVal_P1[0][0], (Vec{1.5, 1.5}));
    EXPECT_EQ(e._GEVal_P1[1][0], (Vec{0.5, 0.5}));
    EXPECT_EQ(e._GEVal_F1[0][0], (Vec{-0.5, -0.5}));
    EXPECT_EQ(e._GEVal_F1[1][0], (Vec{2, 2}));
    EXPECT_EQ(e._GEVal_SupHybrid_plus[0][0], (Vec{1.5, 1.5}));
    EXPECT_EQ(e._SH_plus_gen_env[0][0], (LVec{0}));
    EXPECT_EQ(e._GEVal_SupHybrid_plus[1][0], (Vec{2, 2}));
    EXPECT_EQ(e._SH_plus_gen_env[1][0], (LVec{2}));
    EXPECT_EQ(e._GEVal_SupHybrid_minus[0][0], (Vec{-1.5, -1.5}));
    EXPECT_EQ(e._SH_minus_gen_env[0][0], (LVec{1}));
    const std::string& text = e._sup_gen_str[0][0];
    for (const char* cell : {"G+GE1", "G+GE2", "SH(+)", "SH(-)"}) EXPECT_NE(text.find(cell), std::string::npos) << text;

    // Every environment effect above the level: every environment's values
    // and codes are the general ones.
    predict({0.5, -0.5}, {-2.5, 0.7}, {0.2, 0.051});
    for (long env = 0; env < 2; ++env) {
        EXPECT_EQ(e._GEVal_P1[env][0], e._GenVal_P1[0]);
        EXPECT_EQ(e._GEVal_P2[env][0], e._GenVal_P2[0]);
        EXPECT_EQ(e._GEVal_F1[env][0], e._GenVal_F1[0]);
        EXPECT_EQ(e._GEVal_SupLine_plus[env][0], e._GenVal_SupLine_plus[0]);
        EXPECT_EQ(e._GEVal_SupLine_minus[env][0], e._GenVal_SupLine_minus[0]);
        EXPECT_EQ(e._GEVal_SupHybrid_plus[env][0], e._GenVal_SupHybrid_plus[0]);
        EXPECT_EQ(e._GEVal_SupHybrid_minus[env][0], e._GenVal_SupHybrid_minus[0]);
        EXPECT_EQ(e._SH_plus_gen_env[env], e._SH_plus_gen);
        EXPECT_EQ(e._SH_minus_gen_env[env], e._SH_minus_gen);
    }
}

// With g_GibbsSmplSize 0 the environment groups are tested by the jackknife
// on the engines' own mixed models: their predictions must keep their size
// (an interaction of 0.4 used to come back as 0.001, never significant).
// dh_groups_env2: trait 1's QTL 1-10 has AE +-0.4, trait 2's none;
// f2_groups_env2: trait 1's QTL 1-10 has AE +-0.4, trait 2's DE +-0.5.
TEST_F(SnpGroupsDomEnv, TheJackknifePredictsTheEnvironmentGroupsAtTheirSize) {
    g_GibbsSmplSize = 0;
    g_QTLMapping = 1;
    // Within 3 SE of the planted +-v, p below 0.001, in both environments.
    auto planted = [](const Mat& eff, const Mat& se, const Mat& p, double v, const std::string& what) {
        for (long k = 0; k < 2; ++k) {
            const double want = k == 0 ? v : -v;
            EXPECT_LT(std::fabs(eff[0][k] - want), 3.0 * se[0][k]) << what << k << ": " << eff[0][k];
            EXPECT_LT(p[0][k], 0.001) << what << k;
        }
    };
    const auto dh = snptest::example("dh_groups_env2");
    snptest::PlacedGroup<MCIM_S_MV_E> e(dh.get());
    e.own_model = true;
    e.fit({{9}});
    planted(e._AE_eff[0][0], e._AE_se[0][0], e._AE_p[0][0], 0.4, "DH AE");
    // The environments: means 20 and 22.
    EXPECT_NEAR(e._EnvEff[0][0][1] - e._EnvEff[0][0][0], 2.0, 0.3);

    const auto f2 = snptest::example("f2_groups_env2");
    snptest::PlacedGroup<MCIM_S_MV_DE> de(f2.get());
    de.own_model = true;
    de.fit({{9}});
    planted(de._AE_eff[0][0], de._AE_se[0][0], de._AE_p[0][0], 0.4, "F2 trait 1 AE");
    planted(de._DE_eff[0][1], de._DE_se[0][1], de._DE_p[0][1], 0.5, "F2 trait 2 DE");
}

// The mapping command (--only-1D 1) on tests/data/snp/f2_groups_env2
// (QTL 1-10: trait 1 A 0.6 with AE +-0.4 and D 0.5, trait 2 A 0.8 with D 0.5
// and DE +-0.5) and on a null F2 group of the same design.
TEST_F(SnpGroupsDomEnv, MappingFindsThePlantedEnvironmentEffectsAndNothingInANullGroup) {
    {
        const std::unique_ptr<data> d = snptest::example("f2_groups_env2");
        g_MapEpi = false;
        std::unique_ptr<MCIM_S> e(MCIM_creator::maclloc_MCIM_S(d.get()));
        EXPECT_EQ(typeid(*e), typeid(MCIM_S_MV_DE));
        GlobVarb::reset_defaults();
    }
    const snptest::Report r = snptest::run_report("f2_groups_env2", false, "1");
    EXPECT_EQ(snptest::run_report("f2_groups_env2", false, "3").text, r.text);
    // Cells after the label and SNP: A 2, D 5, AE1 8, AE2 11, DE1 14, DE2 17
    // (each estimate followed by its SE).
    const Words t1 = snptest::row_near(r, "_trait 1 ", "_1D_effect", 1, 10);
    ASSERT_EQ(t1.size(), 20u) << r.text;
    snptest::near_planted(t1, 5, 0.5, "trait 1 D");
    snptest::near_planted(t1, 8, 0.4, "trait 1 AE1");
    snptest::near_planted(t1, 11, -0.4, "trait 1 AE2");
    const Words t2 = snptest::row_near(r, "_trait 2 ", "_1D_effect", 1, 10);
    ASSERT_EQ(t2.size(), 20u) << r.text;
    snptest::near_planted(t2, 2, 0.8, "trait 2 A");
    snptest::near_planted(t2, 14, 0.5, "trait 2 DE1");
    snptest::near_planted(t2, 17, -0.5, "trait 2 DE2");
    for (const char* k : {"h^2(AE+DE)", "HMP(qe1)", "HBP(qe2)", "h^2(de2)"})
        EXPECT_NE(r.text.find(k), std::string::npos) << k;

    const snptest::Report null = snptest::run_report("f2_groups_env2_null", false, "2");
    EXPECT_EQ(null.text.find("_1D_effect"), std::string::npos) << null.text;
    EXPECT_EQ(null.text.find("_heterosis"), std::string::npos) << null.text;
}

}  // namespace
