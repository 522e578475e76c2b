// The SNP pair engines with dominance, with environments and with both: the
// test columns of a SNP and of a pair (double and float forms), where the
// full models put each effect and read it back, the pair report sections, a
// trait lacking an environment and the jackknife path.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "doubles/population_files.h"
#include "snp/MCIM_S_DE.h"
#include "snp/MCIM_S_DI.h"
#include "snp/MCIM_S_DIE.h"
#include "snp/MCIM_S_IE.h"
#include "snp/MCIM_S_env.h"
#include "snp_util.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;
using LVec = std::vector<long>;
using LMat = std::vector<LVec>;
using Words = std::vector<std::string>;

class SnpPairDomEnv : public testutil::DefaultSettings {};

// Six F2 individuals, four SNPs on one chromosome. G4 is heterozygous at S1
// and S2, G1 homozygous P1 at both; G2 is heterozygous at S1 and P2 at S2;
// S3 is missing in G4.
const char* kGeno =
    "ind S1 S2 S3 S4\n"
    "G1 A A A H\n"
    "G2 H B H A\n"
    "G3 B A B B\n"
    "G4 H H . H\n"
    "G5 A A H A\n"
    "G6 B B A B\n";

// The six individuals observed in env environments (E1 G1..G6, E2 G1..G6,
// ...); without_env2 leaves every value of environment E2 missing.
std::unique_ptr<data> small_f2(int env, bool without_env2 = false) {
    g_QTLMapping = 1;
    const int n = 6 * env;
    std::string t = "_Population F2\n_Genotypes 6\n_Observations " + std::to_string(n) +
                    "\n_Chromosomes 1 Chr1\n_TotalMarker 4 4\n_TraitNumber 1\n_MarkerCode P1=A P2=B F1=H\n"
                    "_Environments " + std::string(env > 1 ? "yes" : "no") + "\n_Replications no\n*TraitBegin*\n" +
                    (env > 1 ? "env ind y;\n" : "ind y;\n");
    const double y[] = {10.5, 12.0, 9.0, 11.5, 10.0, 8.5};
    for (int e = 0; e < env; ++e)
        for (int i = 0; i < 6; ++i) {
            const std::string v = without_env2 && e == 1 ? "." : std::to_string(y[i] + 2.0 * e + 0.25 * i * e);
            t += (env > 1 ? "E" + std::to_string(e + 1) + " " : "") + "G" + std::to_string(i + 1) + " " + v + ";\n";
        }
    t += "*TraitEnd*\n";
    const std::string tag = "snp_pde" + std::to_string(env) + (without_env2 ? "x" : "");
    const std::string ge = testutil::scratch_file(tag + ".geno", kGeno);
    const std::string ph = testutil::scratch_file(tag + ".pheno", t);
    return testdoubles::load_snp_population(ge, ph);
}

// Element-wise product.
Vec times(const Vec& a, const Vec& b) {
    Vec c(a.size());
    for (std::size_t k = 0; k < a.size(); ++k) c[k] = a[k] * b[k];
    return c;
}

template <class E>
LVec pair_cols(const E& e, long i, long j, Mat& X) {
    Vec ai, di, aj, dj;
    e.xA(ai, 0, i);
    e.xD(di, 0, i);
    e.xA(aj, 0, j);
    e.xD(dj, 0, j);
    return e.constr_twi_mat(0, i, j, ai, di, aj, dj, X);
}

TEST_F(SnpPairDomEnv, PairColumnsAndTheirOrder) {
    auto d = small_f2(1);
    MCIM_S_DI e(d.get());
    e.init(0);
    Mat X;
    ASSERT_TRUE(pair_cols(e, 0, 1, X).empty());
    ASSERT_EQ(X.size(), 4u);
    // Rows: AA, AD, DA, DD; in products the dominance code is centred for
    // the F2 (heterozygote +1/2, homozygote -1/2), so they carry no
    // dominance main effect. G4 (index 3) heterozygous at both: (0, 0, 0,
    // 1/4); G1 P1 at both: (1, -1/2, -1/2, 1/4). G2 (heterozygote at S1, P2
    // at S2): its -1/2 lies in DA, not AD.
    const Mat want = {{1, 0, -1, 0, 1, 1},
                      {-0.5, 0, 0.5, 0, -0.5, 0.5},
                      {-0.5, -0.5, -0.5, 0, -0.5, 0.5},
                      {0.25, -0.25, 0.25, 0.25, 0.25, 0.25}};
    EXPECT_EQ(X, want);
    pair_cols(e, 1, 0, X);  // the reversed pair: AD and DA swap
    EXPECT_EQ(X[1], want[2]);
    EXPECT_EQ(X[2], want[1]);
    EXPECT_EQ(pair_cols(e, 0, 2, X), (LVec{3}));
    g_MapHighOrderEpi = false;
    pair_cols(e, 0, 1, X);
    EXPECT_EQ(X, (Mat{want[0]}));
    // One SNP: [xA, xD].
    e.constr_indi_mat(0, 0, X);
    EXPECT_EQ(X, (Mat{{1, 0, -1, 0, 1, -1}, {0, 1, 0, 1, 0, 0}}));

    // Float rows of pair row 1: one row without high-order epistasis.
    const long n = 6;
    Vec ai, di, aj, dj;
    e.xA(ai, 0, 0);
    e.xD(di, 0, 0);
    e.xA(aj, 0, 1);
    e.xD(dj, 0, 1);
    std::vector<float> buf(8 * n, -9.0f);
    EXPECT_TRUE(e.constr_twi_mat_(0, 0, 1, ai, di, aj, dj, buf.data(), 1).empty());
    for (long k = 0; k < n; ++k) EXPECT_EQ(buf[n + k], static_cast<float>(want[0][k])) << k;
    EXPECT_EQ(buf[2 * n], -9.0f);
    // Four rows per pair with it: rows 4 .. 7 for pair row 1.
    g_MapHighOrderEpi = true;
    std::fill(buf.begin(), buf.end(), -9.0f);
    e.constr_twi_mat_(0, 0, 1, ai, di, aj, dj, buf.data(), 1);
    for (long c = 0; c < 4; ++c)
        for (long k = 0; k < n; ++k) EXPECT_EQ(buf[(4 + c) * n + k], static_cast<float>(want[c][k])) << c << k;
    EXPECT_EQ(buf[3 * n], -9.0f);
}

TEST_F(SnpPairDomEnv, EnvironmentExpansion) {
    auto d = small_f2(2);
    const Vec e1 = {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0};
    Vec e2(12);
    for (int r = 0; r < 12; ++r) e2[r] = 1 - e1[r];
    const Vec xA1 = {1, 0, -1, 0, 1, -1, 1, 0, -1, 0, 1, -1};
    const Vec xD1 = {0, 1, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0};

    // The shared routine: source columns outer, environments inner.
    Mat X;
    SnpEnv::expand({e1, e2}, {xA1, xD1}, X);
    EXPECT_EQ(X, (Mat{times(xA1, e1), times(xA1, e2), times(xD1, e1), times(xD1, e2)}));

    MCIM_S_DIE die(d.get());
    die.init(0);
    EXPECT_EQ(die.constr_indi_mat(0, 2, X), (LVec{3, 9}));
    die.constr_indi_mat(0, 0, X);
    EXPECT_EQ(X, (Mat{times(xA1, e1), times(xA1, e2), times(xD1, e1), times(xD1, e2)}));

    // Pair (S1, S2): AA x E1, AA x E2, AD x E1, ..., DD x E2.
    Mat P, one;
    {
        auto d1 = small_f2(1);
        MCIM_S_DI di(d1.get());
        di.init(0);
        pair_cols(di, 0, 1, one);
    }
    EXPECT_EQ(pair_cols(die, 0, 2, P), (LVec{3, 9}));
    pair_cols(die, 0, 1, P);
    ASSERT_EQ(P.size(), 8u);
    for (std::size_t c = 0; c < 4; ++c) {
        Vec twice(one[c]);
        twice.insert(twice.end(), one[c].begin(), one[c].end());
        EXPECT_EQ(P[2 * c], times(twice, e1)) << c;
        EXPECT_EQ(P[2 * c + 1], times(twice, e2)) << c;
    }
    // Float block 1 of C = 8 columns; the missing rows of the pair.
    const long n = 12;
    Vec ai, di, aj, dj;
    die.xA(ai, 0, 0);
    die.xD(di, 0, 0);
    die.xA(aj, 0, 2);
    die.xD(dj, 0, 2);
    Mat P2;
    pair_cols(die, 0, 2, P2);
    std::vector<float> buf(2 * 8 * n, -9.0f);
    EXPECT_EQ(die.constr_twi_mat_(0, 0, 2, ai, di, aj, dj, buf.data(), 1), (LVec{3, 9}));
    for (long c = 0; c < 8; ++c)
        for (long k = 0; k < n; ++k) EXPECT_EQ(buf[(8 + c) * n + k], static_cast<float>(P2[c][k])) << c << k;
    EXPECT_EQ(buf[8 * n - 1], -9.0f);
    g_MapHighOrderEpi = false;
    pair_cols(die, 0, 1, P);
    ASSERT_EQ(P.size(), 2u);

    // The additive engine: xA x E per SNP, (xA_i xA_j) x E per pair, the
    // dominance columns unused.
    MCIM_S_IE ie(d.get());
    ie.init(0);
    ie.constr_indi_mat(0, 0, X);
    EXPECT_EQ(X, (Mat{times(xA1, e1), times(xA1, e2)}));
    Vec junk(12, 7.0);
    die.xA(ai, 0, 0);
    die.xA(aj, 0, 1);
    ie.constr_twi_mat(0, 0, 1, ai, junk, aj, junk, X);
    EXPECT_EQ(X, (Mat{times(times(ai, aj), e1), times(times(ai, aj), e2)}));
    std::fill(buf.begin(), buf.end(), -9.0f);
    EXPECT_EQ(ie.constr_twi_mat_(0, 0, 2, ai, junk, aj, junk, buf.data(), 2), (LVec{3, 9}));
    for (long c = 0; c < 2; ++c)
        for (long k = 0; k < n; ++k) EXPECT_EQ(buf[(4 + c) * n + k], static_cast<float>(X[c][k])) << c << k;
}

// Recording engines (random group g, level l predicts 10 g + l; fixed column
// k estimates 100 + k) fitted on chosen QTL and pairs of trait 0.
template <class E>
struct Fit : snptest::Seen<E> {
    explicit Fit(data* d) : MCIM_S(d), snptest::Seen<E>(d) {}
    void fit_pairs(const LVec& qtl, const LMat& pairs) {
        this->_QTL_SNP = {qtl};
        this->_epi_SNP = {pairs};
        this->ObtainMissIndi_2D();
        this->_p_1D.assign(1, Vec());
        testing::internal::CaptureStdout();
        this->full_mdl(4);
        console = testing::internal::GetCapturedStdout();
    }
    std::string console;
};

TEST_F(SnpPairDomEnv, DominancePairModelPlaces) {
    auto d = small_f2(1);
    Fit<MCIM_S_DI> e(d.get());
    e.init(0);
    // nQ 2, nP 1, high order: random A, D, AA, AD, DA, DD (groups 0 .. 5).
    e.fit_pairs({0, 3}, {{1}, {0}});
    ASSERT_EQ(e.X.size(), 1u);  // the mean alone is fixed
    ASSERT_EQ(e.U.size(), 6u);
    EXPECT_EQ(e._eff_A[0], (Vec{0, 1}));
    EXPECT_EQ(e._eff_D[0], (Vec{10, 11}));
    EXPECT_EQ(e._eff_AA[0], (Vec{20}));
    EXPECT_EQ(e._eff_AD[0], (Vec{30}));
    EXPECT_EQ(e._eff_DA[0], (Vec{40}));
    EXPECT_EQ(e._eff_DD[0], (Vec{50}));
    // Pair (S2, S1): AD = xA(S2) (xD(S1) - 1/2), DD on both centred codes.
    EXPECT_EQ(e.U[3], (Mat{{-0.5, -0.5, -0.5, 0, -0.5, 0.5}}));
    EXPECT_EQ(e.U[5], (Mat{{0.25, -0.25, 0.25, 0.25, 0.25, 0.25}}));
    EXPECT_EQ(e._h2_AD[0].size(), 1u);

    // Without high order: A, D, AA at 3, 2, 1; AD, DA, DD unsized.
    g_MapHighOrderEpi = false;
    e.U.clear();
    e.fit_pairs({0, 3}, {{1}, {0}});
    ASSERT_EQ(e.U.size(), 3u);
    EXPECT_EQ(e._eff_A[0], (Vec{0, 1}));
    EXPECT_EQ(e._eff_AA[0], (Vec{20}));
    EXPECT_TRUE(e._eff_AD.empty());
    EXPECT_TRUE(e._h2_AD.empty());

    // Pairs only, and QTL only.
    g_MapHighOrderEpi = true;
    e.fit_pairs({}, {{0}, {1}});
    EXPECT_TRUE(e._eff_A[0].empty());
    EXPECT_EQ(e._eff_AA[0], (Vec{0}));
    EXPECT_EQ(e._eff_DD[0], (Vec{30}));
    e.fit_pairs({0}, {{}, {}});
    EXPECT_EQ(e._eff_A[0], (Vec{0}));
    EXPECT_EQ(e._eff_D[0], (Vec{10}));
    EXPECT_TRUE(e._eff_AD[0].empty());
}

TEST_F(SnpPairDomEnv, EnvironmentPairModelPlaces) {
    auto d = small_f2(2);
    Fit<MCIM_S_IE> e(d.get());
    e.init(0);
    // Pairs only (m = 2): environment g0, AAE of the pairs g1 g2, AA g3.
    e.fit_pairs({}, {{0, 1}, {1, 3}});
    ASSERT_EQ(e.X.size(), 1u);  // every genetic effect is random
    ASSERT_EQ(e.U.size(), 4u);
    // Read as AA (30, 31) at position 1 and AAE (10, 11), (20, 21) at
    // m + 1 - p, shown centred over the environments: each pair's mean
    // interaction (10.5, 20.5) moves into its AA.
    EXPECT_EQ(e._eff_AA[0], (Vec{40.5, 51.5}));
    EXPECT_EQ(e._eff_AAE[0], (Mat{{-0.5, 0.5}, {-0.5, 0.5}}));
    EXPECT_EQ(e._env_eff[0], (Vec{0, 1}));                 // m + 2
    EXPECT_TRUE(e._eff_A[0].empty());
    for (const char* line : {"Before MCM! Time elapsed ", " MCM! Time elapsed ", "after MCM! Time elapsed "})
        EXPECT_NE(e.console.find(line), std::string::npos) << line;
    // The AAE columns of a pair add up to its AA column.
    for (std::size_t r = 0; r < 12; ++r) EXPECT_EQ(e.U[1][0][r] + e.U[1][1][r], e.U[3][0][r]);

    // QTL only (n = 2): environment g0, AE g1 g2, A g3.
    e.U.clear();
    e.fit_pairs({0, 3}, {{}, {}});
    EXPECT_EQ(e._eff_A[0], (Vec{40.5, 51.5}));
    EXPECT_EQ(e._eff_AE[0], (Mat{{-0.5, 0.5}, {-0.5, 0.5}}));
    EXPECT_EQ(e._env_eff[0], (Vec{0, 1}));
    EXPECT_TRUE(e._eff_AA[0].empty());

    // Both: environment, AE, A, AAE, AA.
    e.U.clear();
    e.fit_pairs({0}, {{1}, {3}});
    EXPECT_EQ(e._eff_AE[0], (Mat{{-0.5, 0.5}}));
    EXPECT_EQ(e._eff_A[0], (Vec{30.5}));  // 20 + 10.5
    EXPECT_EQ(e._eff_AAE[0], (Mat{{-0.5, 0.5}}));
    EXPECT_EQ(e._eff_AA[0], (Vec{70.5}));  // 40 + 30.5
}

TEST_F(SnpPairDomEnv, DominanceEnvironmentPairModelPlaces) {
    auto d = small_f2(2);
    Fit<MCIM_S_DIE> e(d.get());
    e.init(0);
    // nQ 2, nP 1: fixed mean, A A, D D, AA, AD, DA, DD; random environment,
    // AE AE, DE DE, AAE, ADE, DAE, DDE.
    e.fit_pairs({0, 3}, {{1}, {0}});
    ASSERT_EQ(e.X.size(), 9u);
    ASSERT_EQ(e.U.size(), 9u);
    EXPECT_EQ(e._eff_A[0], (Vec{101, 102}));
    EXPECT_EQ(e._eff_D[0], (Vec{103, 104}));
    EXPECT_EQ(e._eff_AA[0], (Vec{105}));
    EXPECT_EQ(e._eff_AD[0], (Vec{106}));
    EXPECT_EQ(e._eff_DA[0], (Vec{107}));
    EXPECT_EQ(e._eff_DD[0], (Vec{108}));
    EXPECT_EQ(e._eff_AE[0], (Mat{{10, 11}, {20, 21}}));
    EXPECT_EQ(e._eff_DE[0], (Mat{{30, 31}, {40, 41}}));
    EXPECT_EQ(e._eff_AAE[0], (Mat{{50, 51}}));
    EXPECT_EQ(e._eff_ADE[0], (Mat{{60, 61}}));
    EXPECT_EQ(e._eff_DAE[0], (Mat{{70, 71}}));
    EXPECT_EQ(e._eff_DDE[0], (Mat{{80, 81}}));
    EXPECT_EQ(e._env_eff[0], (Vec{0, 1}));
    // The AD group of the pair (S2, S1) splits xA(S2) (xD(S1) - 1/2) by
    // environment.
    for (std::size_t r = 0; r < 12; ++r) EXPECT_EQ(e.U[6][0][r] + e.U[6][1][r], e.X[6][r]);
    EXPECT_EQ(e.X[6][1], -0.5);
    EXPECT_EQ(e.X[6][3], 0.0);

    // A missing genotype at a pair SNP leaves its rows out of the whole model.
    e.fit_pairs({0}, {{2}, {1}});
    EXPECT_EQ(e._miss_QTL[0], (LVec{3, 9}));
    EXPECT_EQ(e.X[0].size(), 10u);
}

// Sets one pair's tables of trait 0 and writes the pair sections.
struct PairTexts : MCIM_S_DIE {
    explicit PairTexts(data* d) : MCIM_S(d) {}
    // p: AA, AD, DA, DD; pe: their environment p-values (every environment).
    void set(long envs, Vec p, Vec pe) {
        _trait_num = 1;
        _env_num = envs;
        _epi_num = {1};
        _epi_out_num = {0};
        _epi_out_flag = {LVec()};
        _epi_SNP = {{{0}, {3}}};
        std::vector<Vec>* eff[] = {&_eff_AA, &_eff_AD, &_eff_DA, &_eff_DD};
        std::vector<Vec>* se[] = {&_se_AA, &_se_AD, &_se_DA, &_se_DD};
        std::vector<Vec>* pv[] = {&_p_AA, &_p_AD, &_p_DA, &_p_DD};
        std::vector<Vec>* h2[] = {&_h2_AA, &_h2_AD, &_h2_DA, &_h2_DD};
        std::vector<Mat>* eff_e[] = {&_eff_AAE, &_eff_ADE, &_eff_DAE, &_eff_DDE};
        std::vector<Mat>* se_e[] = {&_se_AAE, &_se_ADE, &_se_DAE, &_se_DDE};
        std::vector<Mat>* p_e[] = {&_p_AAE, &_p_ADE, &_p_DAE, &_p_DDE};
        std::vector<Mat>* h2_e[] = {&_h2_AAE, &_h2_ADE, &_h2_DAE, &_h2_DDE};
        for (int f = 0; f < 4; ++f) {
            *eff[f] = {{0.5 + f}};
            *se[f] = {{0.125}};
            *pv[f] = {{p[f]}};
            *h2[f] = {{0.25}};
            *eff_e[f] = {{Vec(static_cast<std::size_t>(envs), -0.5)}};
            *se_e[f] = {{Vec(static_cast<std::size_t>(envs), 0.125)}};
            *p_e[f] = {{Vec(static_cast<std::size_t>(envs), pe[f])}};
            *h2_e[f] = {{Vec(static_cast<std::size_t>(envs + 1), 0.0625)}};
        }
        std::ostringstream os;
        os << std::fixed << std::left;
        os.precision(4);
        output_twi_effect(os, 0, 4, 15);
        os << "\n";
        output_twi_RC(os, 0, 4, 15);
        text = os.str();
    }
    std::string text;
};

TEST_F(SnpPairDomEnv, PairSectionsWithThreeEnvironments) {
    auto d = small_f2(3);
    PairTexts e(d.get());
    const double hi = 0.5, lo = 1e-4;
    e.set(3, {hi, hi, hi, lo}, {hi, hi, hi, hi});
    std::vector<std::string> L = testutil::lines_of(e.text);
    ASSERT_GE(L.size(), 6u) << e.text;
    EXPECT_EQ(L[0], "_2D_effect");
    Words head = {"QTL_i", "SNPID_i", "QTL_j", "SNPID_j"};
    for (const char* k : {"AA", "AD", "DA", "DD"})
        for (const char* w : {k, "SE", "P-Value"}) head.push_back(w);
    for (const char* k : {"AAE", "ADE", "DAE", "DDE"})
        for (int n = 1; n <= 3; ++n)
            for (const std::string& w : {std::string(k) + std::to_string(n), std::string("SE"), std::string("P-Value")})
                head.push_back(w);
    EXPECT_EQ(testutil::words(L[1]), head);
    // Significant only in DD: "---" in AA, AD and DA and every environment.
    Words row = {"1-1", "S1", "1-4", "S4"};
    for (int k = 0; k < 9; ++k) row.push_back("---");
    for (const char* w : {"3.5000", "0.1250", "1.000e-04"}) row.push_back(w);
    for (int k = 0; k < 36; ++k) row.push_back("---");
    EXPECT_EQ(testutil::words(L[2]), row);
    EXPECT_EQ(L[4], "_2D_heritability");
    Words rc = {"QTL_i", "QTL_j", "h^2(aa)", "h^2(ad)", "h^2(da)", "h^2(dd)"};
    for (const char* k : {"aae", "ade", "dae", "dde"}) {
        rc.push_back(std::string("h^2(") + k + ")");
        for (int n = 1; n <= 3; ++n) rc.push_back(std::string("h^2(") + k + std::to_string(n) + ")");
    }
    EXPECT_EQ(testutil::words(L[5]), rc);
    Words rcrow = {"1-1", "1-4", "---", "---", "---", "0.2500"};
    for (int k = 0; k < 16; ++k) rcrow.push_back("---");
    EXPECT_EQ(testutil::words(L[6]), rcrow);

    // Only an environment effect significant: the row is shown; nothing
    // significant: the heading stands alone and there is no heritability.
    e.set(3, {hi, hi, hi, hi}, {hi, lo, hi, hi});
    EXPECT_EQ(e._epi_out_flag[0], (LVec{1}));
    e.set(3, {hi, hi, hi, hi}, {hi, hi, hi, hi});
    EXPECT_EQ(e._epi_out_flag[0], (LVec{0}));
    EXPECT_EQ(e.text.find("_2D_heritability"), std::string::npos);
    EXPECT_EQ(testutil::lines_of(e.text).size(), 3u);

    // Without high order: AA alone, in the heading and the heritabilities.
    g_MapHighOrderEpi = false;
    e.set(1, {lo, hi, hi, hi}, {hi, hi, hi, hi});
    L = testutil::lines_of(e.text);
    EXPECT_EQ(testutil::words(L[1]), (Words{"QTL_i", "SNPID_i", "QTL_j", "SNPID_j", "AA", "SE", "P-Value"}));
    EXPECT_EQ(testutil::words(L[5]), (Words{"QTL_i", "QTL_j", "h^2(aa)"}));
}

TEST_F(SnpPairDomEnv, VarianceBlockOfTheDominancePairEngine) {
    auto d = small_f2(2);
    MCIM_S_DIE e(d.get());
    e._trait_num = 1;
    e._env_num = 2;
    e._miu = {20};
    e._VP = {4};
    e._Ve_VP = {0.25};
    e._h2_A_ttl = {0.25};
    e._h2_D_ttl = {0.125};
    e._h2_AE_ttl = {0.0625};
    e._h2_DE_ttl = {0.0625};
    e._h2_I = {0.125};
    e._h2_IE = {0.03125};
    e._h2_A_AA = {0.3125};
    e._h2_AE_AAE = {0.09375};
    e._QTL_out_num = {1};
    e._epi_out_num = {1};
    e.OutputVarComp(4, 15);
    const std::vector<std::string> V = testutil::lines_of(e._var_comp_text[0]);
    ASSERT_EQ(V.size(), 5u);
    EXPECT_EQ(V[0], "_variance_components ( population mean: 20.0000\tphenotypic variance: 4.0000\t"
                    "Total Heritability: 0.7500 )");
    EXPECT_EQ(testutil::words(V[1]), (Words{"h^2(A+D)", "h^2(AE+DE)", "h^2(I)", "h^2(IE)", "V(e)/V(P)"}));
    EXPECT_EQ(testutil::words(V[2]), (Words{"0.3750", "0.1250", "0.1250", "0.0312", "0.2500"}));
    EXPECT_EQ(testutil::words(V[3]), (Words{"h^2(A)", "h^2(D)", "h^2(I)", "h^2(A+AA)", "h^2(AE)", "h^2(DE)",
                                            "h^2(IE)", "h^2(AE+AAE)"}));
    EXPECT_EQ(testutil::words(V[4]),
              (Words{"0.2500", "0.1250", "0.1250", "0.3125", "0.0625", "0.0625", "0.0312", "0.0938"}));
    // No rows shown: the last two lines hold only their line ends.
    e._QTL_out_num = {0};
    e._epi_out_num = {0};
    e.OutputVarComp(4, 15);
    EXPECT_EQ(e._var_comp_text[0].substr(e._var_comp_text[0].size() - 2), "\n\n");
}

TEST_F(SnpPairDomEnv, TraitLackingAnEnvironment) {
    // Three environments declared, the trait observed in E1 and E3 only.
    auto d = small_f2(3, true);
    Fit<MCIM_S_DIE> e(d.get());
    e.init(0);
    ASSERT_EQ(e._env_num, 3);
    ASSERT_EQ(e._X_env[0].size(), 2u);
    EXPECT_EQ(SnpEnv::slots(e, 0), (LVec{0, 2}));
    e.p_random = 1e-4;
    e.p_fixed = 0.5;
    e.fit_pairs({0}, {{1}, {0}});
    // Every environment table has one entry per declared environment; E2's
    // is empty of estimates.
    EXPECT_EQ(e._eff_AE[0], (Mat{{10, 0, 11}}));
    EXPECT_EQ(e._p_AE[0][0][1], 1.0);
    EXPECT_EQ(e._eff_DDE[0], (Mat{{60, 0, 61}}));  // nQ 1: DDE is group 6
    EXPECT_EQ(e._env_eff[0], (Vec{0, 0, 1}));
    const std::vector<std::string> L1 = testutil::lines_of(e._QTL_eff_text[0]);
    ASSERT_GE(L1.size(), 3u);
    const Words r1 = testutil::words(L1[2]);
    ASSERT_EQ(r1.size(), 2u + 6u + 18u);
    // AE1 shown, AE2 "---", AE3 shown.
    EXPECT_NE(r1[8], "---");
    EXPECT_EQ(r1[11], "---");
    EXPECT_NE(r1[14], "---");
    const std::vector<std::string> L2 = testutil::lines_of(e._epi_eff_text[0]);
    const Words r2 = testutil::words(L2[2]);
    ASSERT_EQ(r2.size(), 4u + 12u + 36u);
    for (int f = 0; f < 4; ++f) {
        EXPECT_NE(r2[16 + 9 * f], "---") << f;
        EXPECT_EQ(r2[16 + 9 * f + 3], "---") << f;
        EXPECT_NE(r2[16 + 9 * f + 6], "---") << f;
    }

    // The one-locus dominance engine with environments alike.
    snptest::Seen<MCIM_S_DE> one(d.get());
    one.init(0);
    one.p_random = 1e-4;
    one.fit({0});
    EXPECT_EQ(one._eff_DE[0], (Mat{{20, 0, 21}}));
    EXPECT_EQ(one._env_eff[0], (Vec{0, 0, 1}));
    EXPECT_EQ(testutil::words(testutil::lines_of(one._QTL_eff_text[0])[2])[11], "---");

    // The additive engine alike.
    Fit<MCIM_S_IE> a(d.get());
    a.init(0);
    a.p_random = 1e-4;
    a.fit_pairs({0}, {{1}, {3}});
    // Centred over the two environments the trait has: (30, 31) less 30.5.
    EXPECT_EQ(a._eff_AAE[0], (Mat{{-0.5, 0, 0.5}}));
    EXPECT_EQ(a._eff_AA[0], (Vec{70.5}));
    const Words r3 = testutil::words(testutil::lines_of(a._epi_eff_text[0])[2]);
    ASSERT_EQ(r3.size(), 4u + 3u + 9u);
    EXPECT_EQ(r3[10], "---");
}

// An F2 of 60 individuals in one or two environments, y = 1.5 xA(S1)
// + 1.0 xD(S1) + 1.2 xA(S2) xA(S3) + noise.
std::unique_ptr<data> random_f2(int env, const std::string& tag) {
    g_QTLMapping = 1;
    snptest::Lcg rng(11);
    const int n = 60;
    std::vector<std::string> codes(n);
    std::string geno = "ind S1 S2 S3 S4\n";
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < 4; ++k) {
            const double u = rng.uniform();
            codes[i] += u < 0.25 ? 'A' : u < 0.75 ? 'H' : 'B';
        }
        geno += "G" + std::to_string(i + 1);
        for (char c : codes[i]) geno += std::string(" ") + c;
        geno += "\n";
    }
    auto xa = [](char c) { return c == 'A' ? 1.0 : c == 'B' ? -1.0 : 0.0; };
    std::string ph = "_Population F2\n_Genotypes " + std::to_string(n) + "\n_Observations " +
                     std::to_string(n * env) +
                     "\n_Chromosomes 1 Chr1\n_TotalMarker 4 4\n_TraitNumber 1\n_MarkerCode P1=A P2=B F1=H\n"
                     "_Environments " + std::string(env > 1 ? "yes" : "no") +
                     "\n_Replications no\n*TraitBegin*\n" + (env > 1 ? "env ind y;\n" : "ind y;\n");
    for (int e = 0; e < env; ++e)
        for (int i = 0; i < n; ++i) {
            const std::string& c = codes[i];
            const double y = 10 + 2 * e + 1.5 * xa(c[0]) + (c[0] == 'H' ? 1.0 : 0.0) + 1.2 * xa(c[1]) * xa(c[2]) +
                             (rng.uniform() - 0.5);
            ph += (env > 1 ? "E" + std::to_string(e + 1) + " " : "") + "G" + std::to_string(i + 1) + " " +
                  std::to_string(y) + ";\n";
        }
    ph += "*TraitEnd*\n";
    const std::string ge = testutil::scratch_file(tag + ".geno", geno);
    const std::string pf = testutil::scratch_file(tag + ".pheno", ph);
    return testdoubles::load_snp_population(ge, pf);
}

// Fits the real model of the given QTL and pairs on the jackknife path.
template <class E>
void jackknife_fit(E& e) {
    e.init(0);
    e._QTL_SNP = {{0}};
    e._epi_SNP = {{{1}, {2}}};
    e.ObtainMissIndi_2D();
    e._p_1D.assign(1, Vec());
    testing::internal::CaptureStdout();
    e.full_mdl(4);
    testing::internal::GetCapturedStdout();
}

TEST_F(SnpPairDomEnv, JackknifeFillsTheRandomEffects) {
    g_GibbsSmplSize = 0;
    auto d1 = random_f2(1, "snp_pde_jk1");
    MCIM_S_DI di(d1.get());
    jackknife_fit(di);
    // Every effect is a random prediction here; each must be there with an SE.
    for (const std::vector<Vec>* v : {&di._eff_A, &di._eff_D, &di._eff_AA, &di._eff_AD, &di._eff_DA, &di._eff_DD})
        ASSERT_EQ((*v)[0].size(), 1u);
    for (const std::vector<Vec>* v : {&di._se_A, &di._se_D, &di._se_AA}) EXPECT_GT((*v)[0][0], 0.0);
    EXPECT_LT(di._p_A[0][0], 0.05);
    EXPECT_LT(di._p_AA[0][0], 0.05);
    EXPECT_NEAR(di._eff_AA[0][0], 1.2, 0.4);

    auto d2 = random_f2(2, "snp_pde_jk2");
    MCIM_S_IE ie(d2.get());
    jackknife_fit(ie);
    ASSERT_EQ(ie._eff_AAE[0].size(), 1u);
    EXPECT_EQ(ie._eff_AAE[0][0].size(), 2u);
    EXPECT_GT(ie._se_AA[0][0], 0.0);
    EXPECT_GT(ie._se_AAE[0][0][0], 0.0);
}

}  // namespace
