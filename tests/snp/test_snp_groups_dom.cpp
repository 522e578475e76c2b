// SNP mapping of trait groups in F2 populations: the A and D columns of a
// SNP and the dominance pair columns, the per-trait full models read back
// from chosen fits (places, heritabilities by hand, flags and rows), the
// heterosis of QTL and pairs, and the mapping command end to end on
// simulated F2 groups with planted effects and on a null population.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "common/GlobVarb.h"
#include "data/data_creator.h"
#include "engine/MCIM_creator.h"
#include "snp/MCIM_S_MV_D.h"
#include "snp/MCIM_S_MV_DI.h"
#include "snp/snp_util.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;
using LVec = MCIM_S::LVec;
using LMat = MCIM_S::LMat;

// An F2 of n individuals on two chromosomes of four SNPs, two traits grouped
// "1+2" (and a third alone with three traits); a few genotypes missing.
struct F2Groups {
    std::vector<std::string> codes;
    long k = 2;

    F2Groups(long n, long traits, unsigned long long seed) : k(traits) {
        snptest::Lcg r(seed);
        for (long i = 0; i < n; ++i) {
            std::string c;
            for (int s = 0; s < 8; ++s) {
                const double u = r.uniform();
                c += r.uniform() < 0.05 ? '.' : u < 0.25 ? 'A' : u < 0.75 ? 'H' : 'B';
            }
            codes.push_back(c);
        }
    }

    std::unique_ptr<data> read(const std::string& tag) const {
        g_QTLMapping = 1;
        const std::size_t n = codes.size();
        std::string ph = "_Population F2\n_Genotypes " + std::to_string(n) + "\n_Observations " +
                         std::to_string(n) + "\n_Chromosomes 2 Chr1 Chr2\n_TotalMarker 8 4 4\n_TraitNumber " +
                         std::to_string(k) + (k == 2 ? " 1+2" : " 1+2 3") +
                         "\n_MarkerCode P1=A P2=B F1=H\n_Environments no\n_Replications no\n*TraitBegin*\nind";
        for (long j = 0; j < k; ++j) ph += " T" + std::to_string(j + 1);
        ph += ";\n";
        snptest::Lcg r(99);
        for (std::size_t i = 0; i < n; ++i) {
            ph += "G" + std::to_string(i + 1);
            for (long j = 0; j < k; ++j) ph += " " + std::to_string(10.0 + j + r.uniform());
            ph += ";\n";
        }
        ph += "*TraitEnd*\n";
        std::string ge = "ind";
        for (int s = 1; s <= 8; ++s) ge += " S" + std::to_string(s);
        ge += "\n";
        for (std::size_t i = 0; i < n; ++i) {
            ge += "G" + std::to_string(i + 1);
            for (char c : codes[i]) ge += std::string(" ") + c;
            ge += "\n";
        }
        const std::string p = testutil::scratch_file("snp_groups_dom_" + tag + ".pheno", ph);
        const std::string g = testutil::scratch_file("snp_groups_dom_" + tag + ".geno", ge);
        return std::unique_ptr<data>(data_creator::malloc_data(0, "", g, p));
    }
};

double xa(char c) { return c == 'A' ? 1.0 : c == 'B' ? -1.0 : 0.0; }
double xd(char c) { return c == 'H' ? 1.0 : 0.0; }
// The dominance code as pair products take it in an F2: centred by P(Qq) = 1/2.
double zc(char c) { return xd(c) - 0.5; }

class SnpGroupsDom : public ::testing::Test {
protected:
    void SetUp() override {
        gibbs_ = g_GibbsSmplSize;
        high_ = g_MapHighOrderEpi;
        sl_effect_ = g_SL_effect;
        g_GibbsSmplSize = 100;
    }
    void TearDown() override {
        g_GibbsSmplSize = gibbs_;
        g_MapHighOrderEpi = high_;
        g_SL_effect = sl_effect_;
    }
    long gibbs_ = 0;
    bool high_ = true;
    double sl_effect_ = 0.05;
};

TEST_F(SnpGroupsDom, ColumnsOfASNPAndOfAPair) {
    F2Groups pop(30, 2, 3);
    pop.codes[0] = "HAB.HHAB";
    pop.codes[1] = "AHHBHABA";
    const std::unique_ptr<data> d = pop.read("cols");
    MCIM_S_MV_DI e(d.get());
    e.init(0);
    for (long s = 0; s < 8; ++s) {
        Mat X;
        const LVec miss = e.constr_indi_mat(0, s, X);
        ASSERT_EQ(X.size(), 2u);
        LVec want_miss;
        for (std::size_t i = 0; i < pop.codes.size(); ++i) {
            const char c = pop.codes[i][s];
            // Qq (0, 1), QQ (1, 0), qq (-1, 0), "." (0, 0) and listed.
            EXPECT_EQ(X[0][i], xa(c)) << s << " " << i;
            EXPECT_EQ(X[1][i], xd(c)) << s << " " << i;
            if (c == '.') want_miss.push_back(static_cast<long>(i));
        }
        EXPECT_EQ(miss, want_miss) << s;
    }
    // The group engine without pairs has the same columns.
    MCIM_S_MV_D one(d.get());
    one.init(0);
    Mat X, Y;
    one.constr_indi_mat(0, 5, X);
    e.constr_indi_mat(0, 5, Y);
    EXPECT_EQ(X, Y);

    // Pair (S1, S7) and (S5, S2): AA = xA_i xA_j, AD = xA_i z_j, DA = z_i xA_j,
    // DD = z_i z_j, z the centred dominance code (a Qq/Qq pair: 0, 0, 0, 1/4).
    for (const auto& ij : {std::pair<long, long>{0, 6}, {4, 1}}) {
        const long i = ij.first, j = ij.second;
        Vec ai, di, aj, dj;
        e.xA(ai, 0, i);
        e.xD(di, 0, i);
        e.xA(aj, 0, j);
        e.xD(dj, 0, j);
        Mat P;
        e.constr_twi_mat(0, i, j, ai, di, aj, dj, P);
        ASSERT_EQ(P.size(), 4u);
        for (std::size_t r = 0; r < pop.codes.size(); ++r) {
            const char ci = pop.codes[r][i], cj = pop.codes[r][j];
            if (ci == '.' || cj == '.') continue;
            EXPECT_EQ(P[0][r], xa(ci) * xa(cj));
            EXPECT_EQ(P[1][r], xa(ci) * zc(cj));
            EXPECT_EQ(P[2][r], zc(ci) * xa(cj));
            EXPECT_EQ(P[3][r], zc(ci) * zc(cj));
        }
        // The scan's float rows hold the same columns.
        const long n = static_cast<long>(pop.codes.size());
        std::vector<float> buf(static_cast<std::size_t>(8 * n), -9.0f);
        e.constr_twi_mat_(0, i, j, ai, di, aj, dj, buf.data(), 1);
        for (long f = 0; f < 4; ++f)
            for (long r = 0; r < n; ++r) ASSERT_EQ(buf[(4 + f) * n + r], static_cast<float>(P[f][r]));
    }
    // Individual 1 (0-based 0) is Qq at S1 and S5: its DD with S5 x S1 is 1/4.
    Vec a5, d5, a1, d1;
    e.xA(a5, 0, 4);
    e.xD(d5, 0, 4);
    e.xA(a1, 0, 0);
    e.xD(d1, 0, 0);
    Mat P;
    e.constr_twi_mat(0, 4, 0, a5, d5, a1, d1, P);
    EXPECT_EQ((Vec{P[0][0], P[1][0], P[2][0], P[3][0]}), (Vec{0, 0, 0, 0.25}));
    g_MapHighOrderEpi = false;
    e.constr_twi_mat(0, 4, 0, a5, d5, a1, d1, P);
    EXPECT_EQ(P.size(), 1u);
}

// The engine's full model fitted with chosen estimates, standard errors and
// p-values per fixed column (column 0 the mean) and chosen components; it
// records the fixed columns each trait's model saw.
template <class Engine>
struct Chosen : Engine {
    explicit Chosen(data* d) : MCIM_S(d), Engine(d) {}
    Vec est, se, p, comps;
    // What each trait's model saw, one log per model in the order made.
    std::deque<testdoubles::RecordingModel::Log> logs;

    mixed_model* init_MLM(long t, LVec missing, long j) override {
        BackgroundModel::Subset s;
        std::vector<Vec> y(static_cast<std::size_t>(this->_trait_num));
        y[t] = this->_Y_grp[t][j];
        BackgroundModel::subset({y, this->_X_mean, this->_X_cof, this->_X_block, this->_X_env, this->_cof_num,
                                 this->_rep_num, this->_env_num},
                                t, missing, s);
        logs.emplace_back();
        auto* m = new testdoubles::RecordingModel(snptest::chosen_plan(est, se, p, comps), logs.back());
        m->import_data(s.y);
        m->push_back_X(s.mean);
        m->set_method(5, 1, 1);
        return m;
    }

    // The full model of the QTL and pairs (first SNPs, second SNPs) given per
    // group, without a scan before; returns the report.
    std::string fit(const std::vector<LVec>& snps, const std::vector<LMat>& pairs = {}) {
        testing::internal::CaptureStdout();
        this->init(0);
        this->_snp_num = this->_data->ttl_mk_num();
        this->_QTL_SNP = snps;
        this->_QTL_CI.clear();
        for (const LVec& q : snps) this->_QTL_CI.push_back({q, q});
        this->_p_1D.assign(snps.size(), Vec(static_cast<std::size_t>(this->_snp_num), 0.25));
        this->ObtainMissIndi_1D();
        if constexpr (std::is_base_of<MCIM_S_I, Engine>::value) {
            this->_epi_SNP = pairs;
            this->ObtainMissIndi_2D();
        }
        logs.clear();
        this->full_mdl(4);
        std::ostringstream os;
        this->output(os, 4, 15, false, false);
        testing::internal::GetCapturedStdout();
        return os.str();
    }
};

// Code variances of an F2 (1:2:1): additive 1/2, dominance 1/4.
constexpr double cA = 0.5, cD = 0.25;

TEST_F(SnpGroupsDom, DominanceModelReadsAAndDAtTheirPlaces) {
    F2Groups pop(40, 3, 11);
    const std::unique_ptr<data> d = pop.read("mdl");
    Chosen<MCIM_S_MV_D> e(d.get());
    // mean, A(S2), A(S6), D(S2), D(S6): A at b(3), b(2), D at b(1), b(0).
    e.est = {10.0, 1.2, -0.7, 0.8, 0.4};
    e.se = {0.1, 0.11, 0.12, 0.13, 0.14};
    e.p = {0.0, 1e-4, 0.5, 0.01, g_SL_QTL};
    e.comps = {2.0};
    const std::string report = e.fit({{1, 5}, {}});
    for (long j = 0; j < 2; ++j) {
        EXPECT_EQ(e._A_eff[0][j], (Vec{1.2, -0.7}));
        EXPECT_EQ(e._D_eff[0][j], (Vec{0.8, 0.4}));
        EXPECT_EQ(e._D_se[0][j], (Vec{0.13, 0.14}));
        EXPECT_EQ(e._D_p[0][j], (Vec{0.01, g_SL_QTL}));
        // QTL 1: A (and D) significant; QTL 2: A at 0.5 and D at the level.
        EXPECT_EQ(e._QTL_flag[0][j][0], 1);
        EXPECT_EQ(e._QTL_flag[0][j][1], 0);
        // V(P) = 1.2^2 x 1/2 + 0.8^2 x 1/4 + V(e) 2 (the others not below
        // g_SL_effect add nothing).
        const double VP = 1.44 * cA + 0.64 * cD + 2.0;
        EXPECT_NEAR(e._VP_MV[0][j], VP, 1e-12);
        EXPECT_NEAR(e._A_rc[0][j][0], 1.44 * cA / VP, 1e-12);
        EXPECT_NEAR(e._D_rc[0][j][0], 0.64 * cD / VP, 1e-12);
        EXPECT_EQ(e._D_rc[0][j][1], 0.0);
        EXPECT_NEAR(e._h2_A_MV[0][j], 1.44 * cA / VP, 1e-12);
        EXPECT_NEAR(e._h2_D_MV[0][j], 0.64 * cD / VP, 1e-12);
        EXPECT_NEAR(e._Ve_VP_MV[0][j], 2.0 / VP, 1e-12);
    }
    EXPECT_EQ(e._QTL_not_sig[0], (LVec{1}));
    // The columns the first trait's model saw: mean, xA, xA, xD, xD on the
    // lines typed at both QTL.
    ASSERT_EQ(e.logs[0].columns.size(), 5u);
    for (std::size_t i = 0, r = 0; i < pop.codes.size(); ++i) {
        const char c1 = pop.codes[i][1], c5 = pop.codes[i][5];
        if (c1 == '.' || c5 == '.') continue;
        ASSERT_EQ(e.logs[0].columns[1][r], xa(c1));
        ASSERT_EQ(e.logs[0].columns[2][r], xa(c5));
        ASSERT_EQ(e.logs[0].columns[3][r], xd(c1));
        ASSERT_EQ(e.logs[0].columns[4][r++], xd(c5));
    }
    // Group "3" has no QTL: only the mean.
    EXPECT_EQ(e.logs[2].columns.size(), 1u);
    EXPECT_DOUBLE_EQ(e._VP_MV[1][0], 2.0);

    // The table, the heritabilities and the variance block.
    EXPECT_NE(report.find("QTL       SNPID       A           SE          P-Value     D           SE          "
                          "P-Value     \n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("1-2       S2          1.2000      0.1100      1.000e-04   0.8000      0.1300      "
                          "1.000e-02   \n"),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find("2-2       S6 "), std::string::npos) << report;
    EXPECT_NE(report.find("h^2(a)         h^2(d)"), std::string::npos);
    EXPECT_NE(report.find("h^2(A+D)       V(e)/V(P)"), std::string::npos);
    EXPECT_NE(report.find("h^2(A)         h^2(D)"), std::string::npos);
}

TEST_F(SnpGroupsDom, RowsOfTheEffectsShownAndFlags) {
    F2Groups pop(40, 2, 5);
    const std::unique_ptr<data> d = pop.read("rows");
    Chosen<MCIM_S_MV_DI> e(d.get());
    // nQ 2, nP 1: mean, A 1 2, D 3 4, AA 5, AD 6, DA 7, DD 8. QTL 1: only D
    // significant; QTL 2: A at g_SL_QTL, D not; the pair: only DD.
    e.est = {10, 1, 2, 3, 4, 5, 6, 7, 8};
    e.se = Vec(9, 0.5);
    e.p = {0, 0.5, g_SL_QTL, 0.001, 0.3, 0.2, 0.4, 0.6, 0.002};
    e.comps = {1.0};
    const std::string report = e.fit({{1, 5}}, {{{0}, {6}}});
    for (long j = 0; j < 2; ++j) {
        EXPECT_EQ(e._A_eff[0][j], (Vec{1, 2}));
        EXPECT_EQ(e._D_eff[0][j], (Vec{3, 4}));
        EXPECT_EQ(e._AA_eff[0][j], (Vec{5}));
        EXPECT_EQ(e._AD_eff[0][j], (Vec{6}));
        EXPECT_EQ(e._DA_eff[0][j], (Vec{7}));
        EXPECT_EQ(e._DD_eff[0][j], (Vec{8}));
        EXPECT_EQ(e._QTL_flag[0][j][0], 1);
        EXPECT_EQ(e._QTL_flag[0][j][1], 0);
        EXPECT_EQ(e._epi_flag[0][j][0], 1);
    }
    EXPECT_EQ(e._QTL_not_sig[0], (LVec{1}));
    EXPECT_TRUE(e._epi_not_sig[0].empty());
    // The QTL row with "---" for A; no row of QTL 2; the pair row with "---"
    // for AA, AD and DA.
    EXPECT_NE(report.find("1-2       S2          ---         ---         ---         3.0000      0.5000      "
                          "1.000e-03   \n"),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find("2-2       S6  "), std::string::npos);
    const std::string dashes = "---         ---         ---         ";
    EXPECT_NE(report.find("1-1       S1          2-3       S7          " + dashes + dashes + dashes +
                          "8.0000      0.5000      2.000e-03   \n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("AA          SE          P-Value     AD          SE          P-Value     DA          "
                          "SE          P-Value     DD          SE          P-Value     \n"),
              std::string::npos);
    // Heritabilities: V(P) = 3^2 x 1/4 + 8^2 x 1/16 + 1; h^2(d) and h^2(dd)
    // shown, h^2(a), h^2(aa) "---"; the variance block is the pair engine's.
    const double VP = 9 * cD + 64 * cD * cD + 1.0;
    EXPECT_NEAR(e._VP_MV[0][0], VP, 1e-12);
    EXPECT_NEAR(e._D_rc[0][0][0], 9 * cD / VP, 1e-12);
    EXPECT_NEAR(e._DD_rc[0][0][0], 64 * cD * cD / VP, 1e-12);
    EXPECT_NEAR(e._h2_I_MV[0][0], 64 * cD * cD / VP, 1e-12);
    EXPECT_NEAR(e._h2_A_AA_MV[0][0], 0.0, 1e-12);
    EXPECT_NE(report.find("h^2(aa)        h^2(ad)        h^2(da)        h^2(dd)"), std::string::npos);
    EXPECT_NE(report.find("h^2(A)         h^2(I)         V(e)/V(P)"), std::string::npos);

    // The DD column the model saw: the centred dominance codes' product.
    const Mat& X = e.logs[0].columns;
    ASSERT_EQ(X.size(), 9u);
    for (std::size_t i = 0, r = 0; i < pop.codes.size(); ++i) {
        const std::string& c = pop.codes[i];
        if (c[1] == '.' || c[5] == '.' || c[0] == '.' || c[6] == '.') continue;
        ASSERT_EQ(X[5][r], xa(c[0]) * xa(c[6]));
        ASSERT_EQ(X[6][r], xa(c[0]) * zc(c[6]));
        ASSERT_EQ(X[8][r++], zc(c[0]) * zc(c[6]));
    }

    // Without the high-order kinds: A 4, 3, D 2, 1, AA 0.
    g_MapHighOrderEpi = false;
    e.est = {10, 1, 2, 3, 4, 5};
    e.p = {0, 0.01, 0.01, 0.01, 0.01, 0.01};
    const std::string aa = e.fit({{1, 5}}, {{{0}, {6}}});
    EXPECT_EQ(e._A_eff[0][1], (Vec{1, 2}));
    EXPECT_EQ(e._D_eff[0][1], (Vec{3, 4}));
    EXPECT_EQ(e._AA_eff[0][1], (Vec{5}));
    EXPECT_TRUE(e._DD_eff.empty());
    EXPECT_EQ(e.logs[0].columns.size(), 6u);
    EXPECT_EQ(aa.find("AD "), std::string::npos);
    EXPECT_EQ(aa.find("h^2(dd)"), std::string::npos);
}

TEST_F(SnpGroupsDom, HeterosisOfQTLAndPairs) {
    F2Groups pop(40, 2, 7);
    const std::unique_ptr<data> d = pop.read("het");
    Chosen<MCIM_S_MV_DI> e(d.get());
    // QTL (a 2, d 1), (a -2, d 1), (a 5, d 3) unflagged; pairs (aa 0.3,
    // dd 0.8) and an unflagged one.
    e.est = {10, 2, -2, 5, 1, 1, 3, 0.3, 9, 0, 0, 0, 0, 0.8, 9};
    e.se = Vec(15, 0.1);
    e.p = {0, 0.01, 0.01, 0.5, 0.01, 0.01, 0.5, 0.01, 0.5, 0.5, 0.5, 0.5, 0.5, 0.01, 0.5};
    e.comps = {1.0};
    const std::string report = e.fit({{0, 2, 4}}, {{{1, 3}, {5, 7}}});
    for (long j = 0; j < 2; ++j) {
        ASSERT_EQ(e._D_eff[0][j], (Vec{1, 1, 3}));
        ASSERT_EQ(e._AA_eff[0][j], (Vec{0.3, 9}));
        // HMP = d/2, HBP = d/2 - a; Hr(qq) = dd/4 - aa; unflagged 0.
        EXPECT_EQ(e._HMP_q[0][j], (Vec{0.5, 0.5, 0.0}));
        EXPECT_EQ(e._HBP_q[0][j], (Vec{-1.5, 2.5, 0.0}));
        EXPECT_NEAR(e._Hr_qq[0][j][0], -0.1, 1e-12);
        EXPECT_EQ(e._Hr_qq[0][j][1], 0.0);
        EXPECT_NEAR(e._Het_MP[0][j], 1.0 - 0.1, 1e-12);
        EXPECT_NEAR(e._Het_BP[0][j], 1.0 - 0.1, 1e-12);
    }
    // Printed: "_heterosis" after the variance block, "_QTL_heterosis" after
    // the 1D tables, "_epistasis_heterosis" after the 2D ones.
    const std::size_t var = report.find("_variance_components"), het = report.find("_heterosis\n");
    const std::size_t h1 = report.find("_1D_heritability"), qh = report.find("_QTL_heterosis");
    const std::size_t h2 = report.find("_2D_heritability"), eh = report.find("_epistasis_heterosis");
    ASSERT_NE(eh, std::string::npos) << report;
    EXPECT_LT(var, het);
    EXPECT_LT(het, report.find("_1D_effect"));
    EXPECT_LT(h1, qh);
    EXPECT_LT(qh, report.find("_2D_effect"));
    EXPECT_LT(h2, eh);
    EXPECT_NE(report.find("mid-parent     0.9000"), std::string::npos) << report;
    EXPECT_NE(report.find("1-1       0.5000         -1.5000        \n1-3       0.5000         2.5000         \n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("1-2       2-2       -0.1000        \n"), std::string::npos) << report;
}

// The F1 and the superior hybrids of groups, against values worked by hand
// (value = sum of a x + d z, x = 1, -1, 0 and z = 0, 0, 1 for QQ, qq, Qq).
TEST_F(SnpGroupsDom, HybridsOfAGroupWorkedByHand) {
    F2Groups pop(30, 2, 17);
    const std::unique_ptr<data> d = pop.read("hyb");
    Chosen<MCIM_S_MV_D> e(d.get());
    e.est = {10, 1, 1};
    e.se = {0.1, 0.1, 0.1};
    e.p = {0, 1e-6, 1e-6};
    e.comps = {1.0};
    e.fit({{3}});
    // Sets trait j's a and d of the one QTL (both significant) and predicts.
    auto predict = [&](const Vec& a, const Vec& dom) {
        for (long j = 0; j < 2; ++j) {
            e._A_eff[0][j] = {a[j]};
            e._D_eff[0][j] = {dom[j]};
            e._A_p[0][j] = e._D_p[0][j] = {1e-6};
        }
        e.SupGenPre();
    };
    // a 1, d 2 in both traits: line (+) QQ 1, hybrid (+) Qq 2, F1 2; line (-)
    // qq -1 and the heterozygote not lower: hybrid (-) qq -1.
    predict({1, 1}, {2, 2});
    EXPECT_EQ(e._GenVal_SupLine_plus[0], (Vec{1, 1}));
    EXPECT_EQ(e._SL_plus_gen[0], (LVec{0}));
    EXPECT_EQ(e._GenVal_F1[0], (Vec{2, 2}));
    EXPECT_EQ(e._GenVal_SupHybrid_plus[0], (Vec{2, 2}));
    EXPECT_EQ(e._SH_plus_gen[0], (LVec{2}));
    EXPECT_EQ(e._GenVal_SupHybrid_minus[0], (Vec{-1, -1}));
    EXPECT_EQ(e._SH_minus_gen[0], (LVec{1}));
    const std::string& text = e._sup_gen_str[0][0];
    for (const char* row : {"F1", "SuperiorHybrid(+)", "SuperiorHybrid(-)", "GSH(+)"})
        EXPECT_NE(text.find(row), std::string::npos) << row << "\n" << text;
    // d 1: the heterozygote ties with QQ: "QQ/Qq", value 1.
    predict({1, 1}, {1, 1});
    EXPECT_EQ(e._SH_plus_gen[0], (LVec{5}));
    EXPECT_EQ(e._GenVal_SupHybrid_plus[0], (Vec{1, 1}));
    EXPECT_NE(e._sup_gen_str[0][1].find("QQ/Qq"), std::string::npos) << e._sup_gen_str[0][1];
    // Two traits: trait 2 (a -1, d 0.5) turns the line (+) to qq (value 1
    // for both: trait 1 kept QQ at 1); the hybrid search of trait 1 starts
    // from qq (-1), takes Qq (0); trait 2 keeps it (0.5). Both traits show
    // the codes the second trait's search left.
    predict({1, -1}, {0, 0.5});
    EXPECT_EQ(e._SL_plus_gen[0], (LVec{1}));
    EXPECT_EQ(e._GenVal_SupLine_plus[0], (Vec{1, 1}));
    EXPECT_EQ(e._SH_plus_gen[0], (LVec{2}));
    EXPECT_EQ(e._GenVal_SupHybrid_plus[0], (Vec{0, 0.5}));
    EXPECT_EQ(e._GenVal_F1[0], (Vec{0, 0.5}));

    // The pair engine: a 1, d 3 gives code 2 and value 3; a pair (aa 0.5, dd
    // 2 on centred codes, its QTL's effects 0) adds its terms.
    Chosen<MCIM_S_MV_DI> di(d.get());
    di.est = {10, 1, 3, 0, 0, 0, 0};
    di.se = Vec(7, 0.1);
    di.p = {0, 1e-6, 1e-6, 0.5, 0.5, 0.5, 0.5};
    di.comps = {1.0};
    di.fit({{3}}, {{{0}, {6}}});
    di.SupGenPre();
    EXPECT_EQ(di._SH_plus_gen[0][0], 2);
    EXPECT_EQ(di._GenVal_SupHybrid_plus[0][0], 3.0);
    EXPECT_EQ(di._GenVal_F1[0][0], 3.0);
}

// The mapping command on the simulated F2 groups of tests/data/snp
// (f2_groups.qtl: QTL 2-20 with A 1.0 / 0.5 and D 1.5 / -0.8, the pair 1-15 x
// 3-30 with AA 1.0 / 0 and DD 1.5 / 1.0; f2_groups_null: no effect).
struct GroupRun {
    std::string report;
    std::vector<std::string> lines;
    // The words of the line after the first line starting with key in the
    // section of trait number `trait` (from 1), and of the heading before.
    std::vector<std::string> row(long trait, const std::string& key, const std::string& label,
                                 std::vector<std::string>& head) const {
        long seen = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].rfind("_trait ", 0) == 0) ++seen;
            if (seen != trait || lines[i] != key) continue;
            head = words(lines[i + 1]);
            for (std::size_t r = i + 2; r < lines.size() && !lines[r].empty(); ++r)
                if (lines[r].rfind(label, 0) == 0) return words(lines[r]);
        }
        return {};
    }
    static std::vector<std::string> words(const std::string& l) {
        std::istringstream is(l);
        std::vector<std::string> w;
        for (std::string x; is >> x;) w.push_back(x);
        return w;
    }
    // The cell under heading word `label`, counted `nth` from 0 when the
    // heading repeats it.
    static double cell(const std::vector<std::string>& head, const std::vector<std::string>& row,
                       const std::string& label, int nth = 0) {
        for (std::size_t c = 0; c < head.size() && c < row.size(); ++c)
            if (head[c] == label && nth-- == 0) return row[c] == "---" ? NAN : std::stod(row[c]);
        ADD_FAILURE() << "no cell " << label;
        return NAN;
    }
};

GroupRun map_groups(const std::string& stem, bool only_1D, const std::string& threads) {
    const std::string s = testutil::data_path("snp/" + stem);
    std::vector<std::string> args = {"--VNX", "1", "--map", s + ".geno", "--txt", s + ".pheno", "--threads", threads};
    if (only_1D) args.insert(args.end(), {"--only-1D", "1"});
    const testutil::VarnexRun r =
        testutil::run_varnex(args, "snp_" + stem + (only_1D ? "_1d_" : "_") + threads + ".pre");
    EXPECT_EQ(r.status, 0) << r.console;
    GroupRun g;
    g.report = snptest::timeless(r.report);
    g.lines = testutil::lines_of(g.report);
    return g;
}

TEST_F(SnpGroupsDom, MappingFindsThePlantedEffectsOfAnF2GroupAndNothingInANullOne) {
    // The factory's engines for grouped F2 data.
    {
        const std::unique_ptr<data> d = snptest::example("f2_groups");
        const bool epi = g_MapEpi;
        std::unique_ptr<MCIM_S> e(MCIM_creator::maclloc_MCIM_S(d.get()));
        EXPECT_EQ(typeid(*e), typeid(MCIM_S_MV_DI));
        g_MapEpi = false;
        e.reset(MCIM_creator::maclloc_MCIM_S(d.get()));
        EXPECT_EQ(typeid(*e), typeid(MCIM_S_MV_D));
        g_MapEpi = epi;
    }
    const double A[] = {1.0, 0.5}, D[] = {1.5, -0.8}, AA[] = {1.0, 0.0}, DD[] = {1.5, 1.0};
    for (const bool only_1D : {true, false}) {
        const GroupRun g = map_groups("f2_groups", only_1D, "1");
        for (long t = 1; t <= 2; ++t) {
            SCOPED_TRACE(std::string(only_1D ? "--only-1D, trait " : "pairs, trait ") + std::to_string(t));
            std::vector<std::string> head;
            const std::vector<std::string> q = g.row(t, "_1D_effect", "2-20 ", head);
            ASSERT_FALSE(q.empty()) << g.report;
            EXPECT_EQ(head, (std::vector<std::string>{"QTL", "SNPID", "A", "SE", "P-Value", "D", "SE", "P-Value"}));
            const double a = GroupRun::cell(head, q, "A"), d = GroupRun::cell(head, q, "D");
            EXPECT_LT(std::fabs(a - A[t - 1]), 3 * GroupRun::cell(head, q, "SE", 0));
            EXPECT_LT(std::fabs(d - D[t - 1]), 3 * GroupRun::cell(head, q, "SE", 1));
            // Heterosis of the QTL from its estimates, near d/2 and d/2 - a
            // of the planted effects.
            const std::vector<std::string> h = g.row(t, "_QTL_heterosis", "2-20 ", head);
            ASSERT_EQ(h.size(), 3u);
            EXPECT_NEAR(std::stod(h[1]), 0.5 * d, 1e-4);
            EXPECT_NEAR(std::stod(h[2]), 0.5 * d - a, 1e-4);
            EXPECT_NEAR(std::stod(h[1]), 0.5 * D[t - 1], 0.3);
            EXPECT_NEAR(std::stod(h[2]), 0.5 * D[t - 1] - A[t - 1], 0.3);
            if (only_1D) {
                EXPECT_NE(g.report.find("h^2(A+D)"), std::string::npos);
                EXPECT_EQ(g.report.find("_2D_effect"), std::string::npos);
                continue;
            }
            // The pair within two SNPs of 1-15 x 3-30, DD within 3 SE; AA
            // shown for the first trait only.
            std::vector<std::string> p;
            for (long k = 13; k <= 17 && p.empty(); ++k) p = g.row(t, "_2D_effect", "1-" + std::to_string(k) + " ", head);
            ASSERT_FALSE(p.empty()) << g.report;
            EXPECT_EQ(head.back(), "P-Value");
            EXPECT_EQ(head[head.size() - 3], "DD");
            EXPECT_EQ(p[2].substr(0, 2), "3-");
            EXPECT_NEAR(std::stol(p[2].substr(2)), 30, 2);
            const double dd = GroupRun::cell(head, p, "DD");
            EXPECT_LT(std::fabs(dd - DD[t - 1]), 3 * GroupRun::cell(head, p, "SE", 3));
            const double aa = GroupRun::cell(head, p, "AA");
            if (t == 1) {
                EXPECT_LT(std::fabs(aa - AA[0]), 3 * GroupRun::cell(head, p, "SE", 0));
            }
            const std::vector<std::string> hr = g.row(t, "_epistasis_heterosis", p[0] + " ", head);
            ASSERT_EQ(hr.size(), 3u);
            EXPECT_NEAR(std::stod(hr[2]), 0.25 * DD[t - 1] - AA[t - 1], 0.3);
        }
    }
    // Any thread count gives the same report.
    EXPECT_EQ(map_groups("f2_groups", false, "1").report, map_groups("f2_groups", false, "4").report);
    // A population without effects: no QTL, no pair, no heterosis.
    for (const bool only_1D : {true, false}) {
        const GroupRun g = map_groups("f2_groups_null", only_1D, "2");
        EXPECT_NE(g.report.find("_trait 2 Trait2"), std::string::npos) << g.report;
        for (const char* key : {"_1D_effect", "_2D_effect", "heterosis"})
            EXPECT_EQ(g.report.find(key), std::string::npos) << key << "\n" << g.report;
    }
}

}  // namespace
