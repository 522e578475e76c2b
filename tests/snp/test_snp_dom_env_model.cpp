// The SNP engines with dominance and environment effects: the test columns of
// a SNP, where the full models put each effect and where they read it back,
// and the effect, heritability and variance-component texts.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "doubles/population_files.h"
#include "snp/MCIM_S_D.h"
#include "snp/MCIM_S_DE.h"
#include "snp/MCIM_S_E.h"
#include "snp_util.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;

class SnpDomEnv : public testutil::DefaultSettings {};

// Six F2 individuals in two environments (observations E1 G1..G6, then E2
// G1..G6). S1 has heterozygotes, S2 is homozygous everywhere, S3 is missing in
// G4; S4 is a second QTL for the models with two.
const char* kGeno =
    "ind S1 S2 S3 S4\n"
    "G1 A A A H\n"
    "G2 H B H A\n"
    "G3 B A B B\n"
    "G4 H B . H\n"
    "G5 A A H A\n"
    "G6 B B A B\n";

std::string pheno(bool two_env) {
    std::string t = std::string("_Population F2\n_Genotypes 6\n_Observations ") + (two_env ? "12" : "6") +
                    "\n_Chromosomes 1 Chr1\n_TotalMarker 4 4\n_TraitNumber 1\n_MarkerCode P1=A P2=B F1=H\n"
                    "_Environments " + (two_env ? "yes" : "no") + "\n_Replications no\n*TraitBegin*\n" +
                    (two_env ? "env ind y;\n" : "ind y;\n");
    const char* y1[] = {"10.5", "12.0", "9.0", "11.5", "10.0", "8.5"};
    const char* y2[] = {"13.0", "14.5", "11.0", "14.0", "12.5", "11.0"};
    for (int i = 0; i < 6; ++i) t += std::string(two_env ? "E1 " : "") + "G" + std::to_string(i + 1) + " " + y1[i] + ";\n";
    if (two_env)
        for (int i = 0; i < 6; ++i) t += "E2 G" + std::to_string(i + 1) + " " + y2[i] + ";\n";
    return t + "*TraitEnd*\n";
}

std::unique_ptr<data> small_f2(bool two_env) {
    g_QTLMapping = 1;
    const std::string tag = two_env ? "snp_de2" : "snp_de1";
    const std::string ge = testutil::scratch_file(tag + ".geno", kGeno);
    const std::string ph = testutil::scratch_file(tag + ".pheno", pheno(two_env));
    return testdoubles::load_snp_population(ge, ph);
}

TEST_F(SnpDomEnv, TestColumnsOfOneSnp) {
    auto d1 = small_f2(false);
    MCIM_S_D dom(d1.get());
    dom.init(0);
    Mat X;
    // Additive 1 / 0 / -1 and dominance 1 for the heterozygote only.
    EXPECT_TRUE(dom.constr_indi_mat(0, 0, X).empty());
    EXPECT_EQ(X, (Mat{{1, 0, -1, 0, 1, -1}, {0, 1, 0, 1, 0, 0}}));
    // A homozygous SNP keeps its dominance column, all zero.
    dom.constr_indi_mat(0, 1, X);
    EXPECT_EQ(X, (Mat{{1, -1, 1, -1, 1, -1}, {0, 0, 0, 0, 0, 0}}));
    // A missing genotype gives zeros and is listed.
    EXPECT_EQ(dom.constr_indi_mat(0, 2, X), (std::vector<long>{3}));
    EXPECT_EQ(X, (Mat{{1, 0, -1, 0, 0, 1}, {0, 1, 0, 0, 1, 0}}));

    auto d2 = small_f2(true);
    MCIM_S_E env(d2.get());
    env.init(0);
    ASSERT_EQ(env._env_num, 2);
    const Vec xA1 = {1, 0, -1, 0, 1, -1, 1, 0, -1, 0, 1, -1};
    EXPECT_TRUE(env.constr_indi_mat(0, 0, X).empty());
    ASSERT_EQ(X.size(), 2u);
    for (std::size_t r = 0; r < xA1.size(); ++r) {
        EXPECT_EQ(X[0][r] + X[1][r], xA1[r]) << r;  // the columns add up to xA
        EXPECT_EQ(X[r < 6 ? 1 : 0][r], 0.0) << r;   // nothing outside the own environment
    }
    EXPECT_EQ(env.constr_indi_mat(0, 2, X), (std::vector<long>{3, 9}));
    EXPECT_EQ(X[0][3], 0.0);
    EXPECT_EQ(X[1][9], 0.0);

    MCIM_S_DE de(d2.get());
    de.init(0);
    de.constr_indi_mat(0, 0, X);
    const Vec e1 = {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0};
    const Vec xD1 = {0, 1, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0};
    ASSERT_EQ(X.size(), 4u);
    for (std::size_t r = 0; r < 12; ++r) {
        EXPECT_EQ(X[0][r], xA1[r] * e1[r]) << r;        // A x e1
        EXPECT_EQ(X[1][r], xA1[r] * (1 - e1[r])) << r;  // A x e2
        EXPECT_EQ(X[2][r], xD1[r] * e1[r]) << r;        // D x e1
        EXPECT_EQ(X[3][r], xD1[r] * (1 - e1[r])) << r;  // D x e2
    }
    de.constr_indi_mat(0, 1, X);
    for (int c : {2, 3}) EXPECT_EQ(X[c], Vec(12, 0.0));
    EXPECT_EQ(de.constr_indi_mat(0, 2, X), (std::vector<long>{3, 9}));
}

using snptest::Seen;

TEST_F(SnpDomEnv, DominanceModelReadsBothRandomGroups) {
    auto d = small_f2(false);
    Seen<MCIM_S_D> e(d.get());
    e.init(0);
    e.p_random = 0.001;
    e.fit({0, 3});
    // Only the mean is fixed; A and D are the two random groups.
    ASSERT_EQ(e.X.size(), 1u);
    ASSERT_EQ(e.U.size(), 2u);
    EXPECT_EQ(e.U[0], (Mat{{1, 0, -1, 0, 1, -1}, {0, 1, -1, 0, 1, -1}}));
    EXPECT_EQ(e.U[1], (Mat{{0, 1, 0, 1, 0, 0}, {1, 0, 0, 1, 0, 0}}));
    EXPECT_EQ(e._eff_A[0], (Vec{0, 1}));    // e(2)
    EXPECT_EQ(e._eff_D[0], (Vec{10, 11}));  // e(1)
    EXPECT_EQ(e._se_D[0], (Vec{0.5, 0.5}));
    EXPECT_DOUBLE_EQ(e._miu[0], 100.0 + d->trait_centre(0, 0));  // the fit's mean and the trait's constant
    // Each effect^2 times its code's variance in an F2 (additive 1/0/-1:
    // 1/2; dominance 1 for the heterozygote: 1/4):
    // V(P) = (0 + 1) / 2 + (100 + 121) / 4 + Ve 3 = 58.75.
    EXPECT_DOUBLE_EQ(e._VP[0], 58.75);
    EXPECT_DOUBLE_EQ(e._h2_A[0][1], 0.5 / 58.75);
    EXPECT_DOUBLE_EQ(e._h2_D[0][0], 25.0 / 58.75);
    EXPECT_DOUBLE_EQ(e._h2_D_ttl[0], 55.25 / 58.75);
    EXPECT_DOUBLE_EQ(e._Ve_VP[0], 3.0 / 58.75);
}

TEST_F(SnpDomEnv, EnvironmentModelPlaces) {
    auto d = small_f2(true);
    Seen<MCIM_S_E> e(d.get());
    e.init(0);
    // S3 is missing in G4 (observations 3 and 9): both leave the model.
    e.fit({0, 2});
    EXPECT_EQ(e._miss_QTL[0], (std::vector<long>{3, 9}));
    // Fixed: mean, A of S1, A of S3. Random: environment, AE of S1, AE of S3.
    ASSERT_EQ(e.X.size(), 3u);
    ASSERT_EQ(e.U.size(), 3u);
    EXPECT_EQ(e.X[1], (Vec{1, 0, -1, 1, -1, 1, 0, -1, 1, -1}));
    for (int j = 0; j < 2; ++j)
        for (std::size_t r = 0; r < 10; ++r) EXPECT_EQ(e.U[1 + j][0][r] + e.U[1 + j][1][r], e.X[1 + j][r]);
    EXPECT_EQ(e._eff_A[0], (Vec{101, 102}));            // b(n-1-j)
    EXPECT_EQ(e._eff_AE[0], (Mat{{10, 11}, {20, 21}}));  // e(n-j)
    EXPECT_EQ(e._env_eff[0], (Vec{0, 1}));               // e(n+1)

    // Without a QTL the environment group is the last.
    e.fit({});
    EXPECT_EQ(e._env_eff[0], (Vec{0, 1}));
    EXPECT_EQ(e._QTL_num[0], 0);
    EXPECT_TRUE(e._QTL_eff_text[0].empty());
}

TEST_F(SnpDomEnv, DominanceEnvironmentModelPlaces) {
    auto d = small_f2(true);
    Seen<MCIM_S_DE> e(d.get());
    e.init(0);
    e.fit({0});
    // n = 1: fixed mean, A, D; random environment, AE, DE.
    ASSERT_EQ(e.X.size(), 3u);
    ASSERT_EQ(e.U.size(), 3u);
    EXPECT_EQ(e._eff_A[0], (Vec{101}));          // b(1)
    EXPECT_EQ(e._eff_D[0], (Vec{102}));          // b(0)
    EXPECT_EQ(e._eff_AE[0], (Mat{{10, 11}}));     // e(2)
    EXPECT_EQ(e._eff_DE[0], (Mat{{20, 21}}));     // e(1)
    EXPECT_EQ(e._env_eff[0], (Vec{0, 1}));        // e(3)
    EXPECT_EQ(e.X[2], (Vec{0, 1, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0}));

    // n = 2: A and D of QTL j at 2n-1-j and n-1-j, AE and DE at 2n-j and n-j.
    e.fit({0, 3});
    EXPECT_EQ(e._eff_A[0], (Vec{101, 102}));
    EXPECT_EQ(e._eff_D[0], (Vec{103, 104}));
    EXPECT_EQ(e._eff_AE[0], (Mat{{10, 11}, {20, 21}}));
    EXPECT_EQ(e._eff_DE[0], (Mat{{30, 31}, {40, 41}}));
    EXPECT_EQ(e._env_eff[0], (Vec{0, 1}));
}

// The texts of the dominance writers from set tables.
struct Texts : MCIM_S_D {
    explicit Texts(data* d) : MCIM_S(d) {}
    void set(long env_num, Vec pA, Vec pD, Mat pAE, Mat pDE) {
        _trait_num = 1;
        _env_num = env_num;
        const std::size_t n = pA.size();
        _QTL_SNP = {{0, 3}};
        _p_1D.assign(1, Vec());
        _QTL_num = {static_cast<long>(n)};
        _QTL_out_num = {0};
        _miu = {20};
        _VP = {4};
        _Ve_VP = {0.25};
        _eff_A = {Vec(n, 1.0)};
        _se_A = _eff_A;
        _p_A = {pA};
        _eff_D = {Vec(n, -0.5)};
        _se_D = _eff_D;
        _p_D = {pD};
        _h2_A = {Vec(n, 0.25)};
        _h2_D = {Vec(n, 0.125)};
        _h2_A_ttl = {0.5};
        _h2_D_ttl = {0.25};
        if (env_num > 1) {
            _eff_AE = {Mat(n, Vec{0.5, -0.5})};
            _se_AE = _eff_AE;
            _p_AE = {pAE};
            _eff_DE = _eff_AE;
            _se_DE = _eff_AE;
            _p_DE = {pDE};
            _h2_AE = {Mat(n, Vec{0.04, 0.02, 0.06})};
            _h2_DE = {Mat(n, Vec{0.01, 0.01, 0.01})};
            _h2_AE_ttl = {0.08};
            _h2_DE_ttl = {0.02};
        }
        OutputQTL(4, 15);
    }
};

TEST_F(SnpDomEnv, RowRuleAndBlocks) {
    auto d = small_f2(false);
    Texts e(d.get());
    const double hi = 0.5, lo = 1e-4;
    // A row is shown when only D is significant, dropped when A and D are
    // both at or above the level.
    g_SL_QTL = 0.05;
    e.set(1, {hi, 0.05}, {lo, 0.05}, {}, {});
    EXPECT_EQ(e._QTL_out_flag[0], (std::vector<long>{1, 0}));
    std::vector<std::string> L = testutil::lines_of(e._QTL_eff_text[0]);
    ASSERT_GE(L.size(), 6u);
    EXPECT_EQ(L[0], "_1D_effect");
    EXPECT_EQ(testutil::words(L[1]), (std::vector<std::string>{"QTL", "SNPID", "A", "SE", "P-Value", "D", "SE", "P-Value"}));
    EXPECT_EQ(testutil::words(L[2]), (std::vector<std::string>{"1-1", "S1", "---", "---", "---", "-0.5000", "-0.5000", "1.000e-04"}));
    EXPECT_TRUE(L[3].empty());
    EXPECT_EQ(L[4], "_1D_heritability");
    EXPECT_EQ(testutil::words(L[5]), (std::vector<std::string>{"QTL", "h^2(a)", "h^2(d)"}));
    EXPECT_EQ(testutil::words(L[6]), (std::vector<std::string>{"1-1", "---", "0.1250"}));
    std::vector<std::string> V = testutil::lines_of(e._var_comp_text[0]);
    ASSERT_EQ(V.size(), 5u);
    EXPECT_EQ(V[0], "_variance_components ( population mean: 20.0000\tphenotypic variance: 4.0000\tTotal Heritability: 0.7500 )");
    EXPECT_EQ(testutil::words(V[1]), (std::vector<std::string>{"h^2(A+D)", "V(e)/V(P)"}));
    EXPECT_EQ(testutil::words(V[2]), (std::vector<std::string>{"0.7500", "0.2500"}));
    EXPECT_EQ(testutil::words(V[3]), (std::vector<std::string>{"h^2(A)", "h^2(D)"}));
    EXPECT_EQ(testutil::words(V[4]), (std::vector<std::string>{"0.5000", "0.2500"}));

    // No row shown: no heritability table, the variance block keeps three lines.
    e.set(1, {hi, hi}, {hi, hi}, {}, {});
    EXPECT_EQ(e._QTL_out_num[0], 0);
    EXPECT_EQ(e._QTL_eff_text[0].find("_1D_heritability"), std::string::npos);
    EXPECT_EQ(testutil::lines_of(e._var_comp_text[0]).size(), 3u);

    // Two environments: a row with only one AE significant is shown.
    e.set(2, {hi, hi}, {hi, hi}, {{hi, lo}, {hi, hi}}, {{hi, hi}, {hi, hi}});
    EXPECT_EQ(e._QTL_out_flag[0], (std::vector<long>{1, 0}));
    L = testutil::lines_of(e._QTL_eff_text[0]);
    EXPECT_EQ(testutil::words(L[1]),
              (std::vector<std::string>{"QTL", "SNPID", "A", "SE", "P-Value", "D", "SE", "P-Value", "AE1", "SE",
                                        "P-Value", "AE2", "SE", "P-Value", "DE1", "SE", "P-Value", "DE2", "SE",
                                        "P-Value"}));
    EXPECT_EQ(testutil::words(L[2]).size(), 20u);
    EXPECT_EQ(testutil::words(L[5]),
              (std::vector<std::string>{"QTL", "h^2(a)", "h^2(d)", "h^2(ae)", "h^2(ae1)", "h^2(ae2)", "h^2(de)",
                                        "h^2(de1)", "h^2(de2)"}));
    EXPECT_EQ(testutil::words(L[6]),
              (std::vector<std::string>{"1-1", "---", "---", "0.0400", "---", "0.0600", "---", "---", "---"}));
    V = testutil::lines_of(e._var_comp_text[0]);
    ASSERT_EQ(V.size(), 5u);
    EXPECT_EQ(testutil::words(V[1]), (std::vector<std::string>{"h^2(A+D)", "h^2(AE+DE)", "V(e)/V(P)"}));
    EXPECT_EQ(testutil::words(V[2]), (std::vector<std::string>{"0.7500", "0.1000", "0.2500"}));
    EXPECT_EQ(testutil::words(V[3]), (std::vector<std::string>{"h^2(A)", "h^2(D)", "h^2(AE)", "h^2(DE)"}));
    EXPECT_EQ(testutil::words(V[4]), (std::vector<std::string>{"0.5000", "0.2500", "0.0800", "0.0200"}));
}

}  // namespace
