// Multi-parent mapping in several environments: the founder-by-environment
// and pair-by-environment designs, test counts, the final models' layouts
// read through a recording model, the heritabilities on hand-filled tables
// and the report heads and heritability cells.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "common/MatFuncSort.h"
#include "doubles/founder_models.h"
#include "doubles/founder_popu.h"
#include "engine/HeritFunc.h"
#include "models/multiparent/MCIM_MT_E.h"
#include "models/multiparent/MCIM_MT_IE.h"
#include "stats/mixed_model_MT.h"
#include "test_util.h"

namespace {

using Mat = std::vector<std::vector<double>>;
using Vec = std::vector<double>;
using LVec = std::vector<long>;

using testdoubles::RecordingEnvMT;

// An engine's pieces without a mapping run: one trait of n observations in E
// environments (observation i in environment i mod E), QTL at the intervals
// given (position 2.5), pairs of those QTL, fitted with RecordingEnvMT.
template <class Base>
class OpenEnv : public Base {
public:
    explicit OpenEnv(data* d, long E) {
        this->_data = d;
        this->_founders = d->cross_category();
        this->_env_num = E;
    }
    mixed_model* init_MLM(long t) override {
        auto* m = new RecordingEnvMT(log);
        m->import_data(this->_Y[t]);
        m->import_cross(this->_founders);
        m->import_exp_des(1, this->_env_num);
        m->push_back_X(this->_X_mean[t]);
        m->push_back_U(this->_X_env[t]);
        m->set_method(5, 1, 1);
        return m;
    }
    void setup(long n, const LVec& itvl, const std::vector<std::pair<long, long>>& pairs, long cof) {
        this->_trait_num = 1;
        this->_rep_num = 1;
        this->_cof_num = cof;
        const long E = this->_env_num;
        this->_Y.assign(1, Vec(static_cast<std::size_t>(n)));
        for (long i = 0; i < n; ++i) this->_Y[0][i] = 20.0 + std::sin(1.0 + i);
        this->_X_mean = {{Vec(static_cast<std::size_t>(n), 1.0)}};
        this->_X_env.assign(1, Mat(static_cast<std::size_t>(E), Vec(static_cast<std::size_t>(n), 0.0)));
        for (long i = 0; i < n; ++i) this->_X_env[0][i % E][i] = 1.0;
        this->_U_C.assign(1, Mat());
        for (long c = 0; c < cof; ++c) {
            this->_U_C[0].emplace_back(static_cast<std::size_t>(n));
            for (long i = 0; i < n; ++i) this->_U_C[0][c][i] = std::cos(1.0 + c + 0.3 * i);
        }
        this->_QTL_itvl = {itvl};
        this->_QTL_pos = {Vec(itvl.size(), 2.5)};
        this->_QTL_range = {{Vec(itvl.size(), 1.0), Vec(itvl.size(), 4.0)}};
        this->_epi_itvl.assign(1, std::vector<LVec>(2));
        this->_epi_pos.assign(1, std::vector<Vec>(2));
        this->_epi_range.assign(1, std::vector<Vec>(4));
        for (const auto& ab : pairs) {
            this->_epi_itvl[0][0].push_back(itvl[ab.first]);
            this->_epi_itvl[0][1].push_back(itvl[ab.second]);
            this->_epi_pos[0][0].push_back(2.5);
            this->_epi_pos[0][1].push_back(2.5);
            for (int s = 0; s < 4; ++s) this->_epi_range[0][s].push_back(s % 2 ? 4.0 : 1.0);
        }
    }
    // The records are noise: what these tests look at is the layout of the
    // model and its tables, not whether a pair passes its own test.
    bool pair_supported(long, long) override { return true; }
    long test_nums(long t) const { return this->_test_nums[t]; }
    void set_test_nums(const LVec& n) { this->_test_nums = n; }
    RecordingEnvMT::Log log;
};

using OpenE = OpenEnv<MCIM_MT_E>;
using OpenIE = OpenEnv<MCIM_MT_IE>;

std::vector<std::string> words(const std::string& s) {
    std::istringstream in(s);
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

void expect_near(const Vec& got, const Vec& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << i;
}

class FounderEnv : public testutil::DefaultSettings {};

TEST_F(FounderEnv, DesignsInEveryEnvironment) {
    // Six observations, environment 1 the first three. Interval 1 (left
    // marker 0) at 2.5 cM: founder contrast k of observation i is 0.1 (k + 1)
    // + 0.01 i.
    FounderPopu pop({{0, 5, 5}}, 4, 6);
    OpenE e(&pop, 2);
    e.setup(6, {1}, {}, 0);
    e._X_env[0] = {{1, 1, 1, 0, 0, 0}, {0, 0, 0, 1, 1, 1}};
    Mat X;
    e.constr_QTL_mat(0, 1, 2.5, X);
    ASSERT_EQ(X.size(), 6u);
    // Column e x 3 + k: contrast k in environment e, 0 elsewhere.
    expect_near(X[0], {0.1, 0.11, 0.12, 0, 0, 0});
    expect_near(X[2], {0.3, 0.31, 0.32, 0, 0, 0});
    expect_near(X[4], {0, 0, 0, 0.23, 0.24, 0.25});

    // Pairs: column e |A||B| + a |B| + b = A[a] .* B[b] .* E[e], of the
    // products' part that the loci leave open. Sixteen observations carry
    // every founder pair of the two loci once, so that part is the whole
    // product; environment 1 the first eight.
    const int H[4][4] = {{1, 1, 1, 1}, {1, -1, 1, -1}, {1, 1, -1, -1}, {1, -1, -1, 1}};
    const int n = 16;
    Mat A(3, Vec(n)), B(3, Vec(n));
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) {
            A[c][i] = H[c + 1][i % 4];
            B[c][i] = H[c + 1][i / 4];
        }
    OpenIE ie(&pop, 2);
    ie.setup(n, {1}, {}, 0);
    for (int i = 0; i < n; ++i) {
        ie._X_env[0][0][i] = i < 8 ? 1.0 : 0.0;
        ie._X_env[0][1][i] = i < 8 ? 0.0 : 1.0;
    }
    Mat out = {{-1}};
    ie.constr_epi_mat(0, A, B, out);
    ASSERT_EQ(out.size(), 18u);
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            for (int i = 0; i < n; ++i) {
                const double ab = A[a][i] * B[b][i];
                EXPECT_NEAR(out[(i < 8 ? 0 : 9) + a * 3 + b][i], ab, 1e-12) << a << b << i;
                EXPECT_EQ(out[(i < 8 ? 9 : 0) + a * 3 + b][i], 0.0) << a << b << i;
            }
    // A locus with itself leaves nothing open: no column in any environment.
    ie.constr_epi_mat(0, A, A, out);
    EXPECT_TRUE(out.empty());
    EXPECT_THROW_MSG(ie.constr_epi_mat(0, Mat{}, B, out), "Empty matrix! MCIM_MT_I::constr_epi_mat");
    ie._X_env[0].clear();
    EXPECT_THROW_MSG(ie.constr_epi_mat(0, A, B, out), "Empty matrix! MatFunc::interact_coeff");
}

TEST_F(FounderEnv, TestCountsAndFixedOrRandomPairs) {
    // (E + 1) n per QTL: 3 x 4 x 3; pairs n (E + 1) (QTL + n pairs).
    EXPECT_EQ(MCIM_MT_E::env_test_num(4, 2, 3), 36);
    EXPECT_EQ(MCIM_MT_IE::env_pair_test_num(8, 2, 2, 1), 240);
    EXPECT_EQ(MCIM_MT_IE::env_pair_test_num(4, 2, 0, 0), 0);
    // Eight founders, one QTL, one pair: 8 + 49 + 1 = 58 degrees of freedom.
    EXPECT_FALSE(MCIM_MT_IE::env_pairs_random(8, 1, 1, 0, 70));
    EXPECT_FALSE(MCIM_MT_IE::env_pairs_random(8, 1, 1, 0, 60));
    EXPECT_TRUE(MCIM_MT_IE::env_pairs_random(8, 1, 1, 0, 59));
    EXPECT_TRUE(MCIM_MT_IE::env_pairs_random(8, 1, 1, 2, 61));
}

TEST_F(FounderEnv, QTLModelLayout) {
    // Three QTL, one covariate, two environments, four founders.
    FounderPopu pop({{0, 5, 5, 5, 5, 5, 5}}, 4, 40);
    pop._sample_ratio = {{0.5, 0.5}};
    OpenE e(&pop, 2);
    e.setup(40, {1, 3, 5}, {}, 1);
    e.full_mdl(4);
    const RecordingEnvMT::Log& log = e.log;
    EXPECT_EQ(log.sampler, "fixed");
    EXPECT_EQ(log.nQ, 3);
    EXPECT_EQ(log.nE, 0);
    // Mean, covariate, 3 x 3 contrasts fixed; the environments, then one
    // interaction group of 2 x 3 contrasts per QTL.
    EXPECT_EQ(log.fixed_cols, 1 + 1 + 9);
    EXPECT_EQ(log.factor_cols, (LVec{2, 6, 6, 6}));
    EXPECT_EQ(log.cof_asked, (LVec{0}));
    EXPECT_EQ(log.fixed_asked, (LVec{2, 1, 0}));
    EXPECT_EQ(log.random_asked, (LVec{3, 2, 1}));
    // The environment effects are factor 0's.
    EXPECT_EQ(e._env_eff[0], (Vec{0, 1}));
    EXPECT_EQ(e.test_nums(0), 36);
    ASSERT_EQ(e._ae[0].size(), 3u);
    EXPECT_EQ(e._ae[0][2].size(), 8u);
    // Every effect is significant: the head line and three rows of 4 + 3 x 12
    // cells.
    ASSERT_EQ(e._QTL_rows[0].size(), 4u);
    EXPECT_EQ(words(e._QTL_rows[0][0]).size(), 4u + 36u);
    EXPECT_EQ(words(e._QTL_rows[0][3]).size(), 4u + 36u);
}

TEST_F(FounderEnv, PairModelLayoutFixedAndRandom) {
    // Two QTL and one pair of four founders in two environments: 8 + 10 = 18
    // degrees of freedom, fixed with 20 observations, random with 19. The
    // two QTL carry every founder pair: the pair keeps all 3 x 3 products.
    FounderLinesPopu pop({{0, 5, 5, 5, 5}}, 4, 20);
    FounderLinesPopu few({{0, 5, 5, 5, 5}}, 4, 19);
    pop._sample_ratio = few._sample_ratio = {{0.5, 0.5}};
    OpenIE fixed(&pop, 2);
    fixed.setup(20, {1, 3}, {{0, 1}}, 0);
    OpenIE random(&few, 2);
    random.setup(19, {1, 3}, {{0, 1}}, 0);
    testing::internal::CaptureStdout();
    fixed.full_mdl(4);
    const std::string quiet = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    random.full_mdl(4);
    const std::string warned = testing::internal::GetCapturedStdout();
    EXPECT_EQ(quiet.find("fiexed"), std::string::npos);
    EXPECT_NE(warned.find("The degree freedom is not enough for analyzing epistasis as fiexed effect, so set "
                          "epistasis as random!"),
              std::string::npos);

    // Fixed pairs: their 9 contrasts follow the QTL groups; random: the
    // environments, each QTL's interaction group, each pair's. QTL q at
    // nP + nQ - 1 - q, pair p at nP - 1 - p; interactions of QTL q at
    // nQ + nP - q, of pair p at nP - p.
    EXPECT_EQ(fixed.log.sampler, "fixed");
    EXPECT_EQ(fixed.log.fixed_cols, 1 + 6 + 9);
    EXPECT_EQ(fixed.log.factor_cols, (LVec{2, 6, 6, 18}));
    EXPECT_EQ(fixed.log.fixed_asked, (LVec{2, 1, 0}));
    EXPECT_EQ(fixed.log.random_asked, (LVec{3, 2, 1}));
    EXPECT_EQ(fixed._env_eff[0], (Vec{0, 1}));
    // Random pairs: a factor of 9 contrasts each, between the QTL's and the
    // pairs' interaction groups; QTL q at nQ - 1 - q; interactions of QTL q
    // at nQ + 2 nP - q, the pair at 2 nP - p, its interactions at nP - p.
    EXPECT_EQ(random.log.sampler, "random");
    EXPECT_EQ(random.log.fixed_cols, 1 + 6);
    EXPECT_EQ(random.log.factor_cols, (LVec{2, 6, 6, 9, 18}));
    EXPECT_EQ(random.log.fixed_asked, (LVec{1, 0}));
    EXPECT_EQ(random.log.random_asked, (LVec{4, 3, 2, 1}));
    EXPECT_EQ(random._env_eff[0], (Vec{0, 1}));

    for (const OpenIE* e : {&fixed, &random}) {
        EXPECT_EQ(e->test_nums(0), 4 * 3 * (2 + 4));
        ASSERT_EQ(e->_AA_eff[0].size(), 1u);
        EXPECT_EQ(e->_AA_eff[0][0], Vec(16, 0.5));
        // A constant on one environment's pair cells is that environment's
        // mean: centred within each environment, nothing is left.
        EXPECT_EQ(e->_aae[0][0], Vec(32, 0.0));
        EXPECT_EQ(e->_ae[0][1], Vec(8, 0.25));
        // The pair row: 8 location cells and 3 x (16 + 32) effect cells.
        ASSERT_EQ(e->_epi_rows[0].size(), 2u);
        EXPECT_EQ(words(e->_epi_rows[0][1]).size(), 8u + 144u);
    }
}

TEST_F(FounderEnv, JackknifeTestsTheInteractionGroups) {
    // With a Gibbs size of 0 the jackknife tests the random groups too and
    // the interaction contrasts come back as founder effects per
    // environment; a data set whose QTL effect differs between environments
    // shows it.
    g_GibbsSmplSize = 0;
    FounderPopu pop({{0, 5, 5}}, 4, 120);
    pop._sample_ratio = {{0.5, 0.5}};
    struct Fit : public MCIM_MT_E {
        explicit Fit(data* d) {
            _data = d;
            _founders = 4;
            _env_num = 2;
        }
        using MCIM_MT::fit_founder_model;
        using MCIM_MT::push_QTL_groups;
    } e(&pop);
    const long n = 120;
    e._trait_num = 1;
    e._rep_num = 1;
    e._X_mean = {{Vec(n, 1.0)}};
    e._X_env = {{Vec(n, 0.0), Vec(n, 0.0)}};
    e._U_C.assign(1, Mat());
    // Founder probabilities of line i: founder i mod 4 at the QTL. Its
    // effect is +1 for founder 1 and -1 for founder 4 in environment 1,
    // the reverse in environment 2, 0 on average.
    Mat X(3, Vec(n));
    const std::vector<LVec> H = MatFunc::generateHadamard(4);
    e._Y.assign(1, Vec(n));
    for (long i = 0; i < n; ++i) {
        const long f = (i / 2) % 4, env = i % 2;
        e._X_env[0][env][i] = 1.0;
        for (int j = 1; j < 4; ++j) X[j - 1][i] = static_cast<double>(H[f][j]);
        const double g = f == 0 ? 1.0 : f == 3 ? -1.0 : 0.0;
        e._Y[0][i] = 10.0 + (env == 0 ? g : -g) + 0.05 * std::sin(3.0 * i);
    }
    std::unique_ptr<mixed_model> mm(e.MCIM_MT::init_MLM(0));
    mixed_model_MT& mt = static_cast<mixed_model_MT&>(*mm);
    mt.push_back_X(X);
    Mat XE;
    MatFunc::inter_coeff(X, e._X_env[0], XE);
    mt.push_back_U(XE);
    e._miu.assign(1, 0.0);
    e.fit_founder_model(0, mt, 1, 0, false);
    Vec eff, se, p;
    mt.e(eff, se, p, 1);
    ASSERT_EQ(eff.size(), 8u);
    ASSERT_EQ(p.size(), 8u);
    EXPECT_GT(eff[0], 0.5);
    EXPECT_LT(eff[3], -0.5);
    EXPECT_LT(eff[4], -0.5);
    EXPECT_GT(eff[7], 0.5);
    // Tested: the planted cells stand apart from the founders without an
    // interaction. Jackknife SEs of predictions are wide: each refit
    // re-estimates the variances and so the shrinkage of every cell.
    for (int k : {0, 3, 4, 7}) EXPECT_LT(p[k], 0.5) << k;
    for (int k : {1, 2, 5, 6}) EXPECT_GT(p[k], 0.9) << k;
    // The interaction effects of an environment sum to 0 over the founders.
    EXPECT_NEAR(eff[0] + eff[1] + eff[2] + eff[3], 0.0, 1e-9);
}

TEST(HeritFunc, ClassVariancesWithinEnvironments) {
    // Three classes over four records: records 0, 1 in environment 1, 2, 3
    // in environment 2, none in environment 3.
    const Mat P{{0.5, 0, 1, 0}, {0, 0.5, 0, 0}, {0.5, 0.5, 0, 1}};
    const Mat env{{1, 1, 0, 0}, {0, 0, 1, 1}, {0, 0, 0, 0}};
    const Vec ve{2, 0, -1, 1, 1, -3, 5, 5, 5};
    Vec out, fitted;
    double open = 0.25;
    HeritFunc::class_variance_by_env(P, ve, env, out, open);
    // Environment 1: frequencies 0.25, 0.25, 0.5 of values 2, 0, -1:
    // variance 1.5; record 0 leaves 2.25 open, record 1 0.25. Environment 2:
    // classes 1 and 3 (values 1, -3) half each: variance 4, nothing open.
    // Each environment holds half the records.
    expect_near(out, {0.75, 2.0, 0.0});
    EXPECT_DOUBLE_EQ(open, 0.25 + 0.625);
    // The records' fitted values within each environment and what their
    // probabilities leave open make up the classes' variance.
    HeritFunc::fitted_variance_by_env(P, ve, env, fitted);
    EXPECT_DOUBLE_EQ(fitted[0] + 0.625, out[0]);
    EXPECT_DOUBLE_EQ(fitted[1], out[1]);
    EXPECT_THROW(HeritFunc::class_variance_by_env(P, Vec(6, 1.0), env, out, open), const char*);
}

// Founder probabilities of the QTL set by hand (F columns over the records).
class HandIE : public OpenIE {
public:
    using OpenIE::OpenIE;
    void QTL_effect_designs(long, long, Mat& A, Mat& D) const override {
        A = P;
        D.clear();
    }
    // The fits that bound the shares, set by hand: by default far above
    // every share.
    JointFit QTL_main_fit(long, long) override { return QTL_fit; }
    JointFit pair_main_fit(long, long) override { return pair_fit; }
    Mat P;
    JointFit QTL_fit{1e9, 1.0, 0.0, 1.0, 1.0}, pair_fit{1e9, 1.0, 0.0, 1.0, 1.0};
};

TEST_F(FounderEnv, HeritabilitiesAreVariancesOverTheFoundersWithinEnvironments) {
    // Four founders, eight records (record i in environment i mod 2); every
    // record's founder known but record 6's (founder 3 or 4, even odds).
    FounderPopu pop({{0, 5, 5}}, 4, 8);
    // The environments' sample ratios weigh nothing: the records do.
    pop._sample_ratio = {{0.25, 0.75}};
    HandIE e(&pop, 2);
    e.setup(8, {1}, {}, 0);
    const long founder[8] = {0, 0, 1, 1, 2, 2, 2, 3};
    e.P.assign(4, Vec(8, 0.0));
    for (long i = 0; i < 8; ++i) e.P[founder[i]][i] = 1.0;
    e.P[2][6] = e.P[3][6] = 0.5;
    e._A_eff = {{{1, -1, 2, -2}}};
    e._ae = {{{1, -1, 1, -1, 2, 0, 0, -2}}};
    // QTL over the founder frequencies (2, 2, 2.5, 1.5) / 8: mean 0.25, mean
    // square 2.5, so 2.4375; record 6 leaves 4 open, 0.5 over the records.
    // Environment 1 (frequencies (1, 1, 1.5, 0.5) / 4): mean 0.25, mean
    // square 1, so 0.9375, half the records: 0.46875; record 6 leaves 1
    // open, 1 / 4 of the environment, half the records: 0.125. Environment
    // 2 (each founder once): 2, half the records: 1. V(e) 1.71875 less the
    // 0.625 left open: V(P) = 3.90625 + 1.09375 = 5.
    Vec vc = {9.0, 1.71875};
    e.MCIM_MT_E::CalcuRC(0, vc);
    EXPECT_DOUBLE_EQ(e._VP[0], 5.0);
    EXPECT_DOUBLE_EQ(e._h2_QTL_A[0][0], 0.4875);
    EXPECT_DOUBLE_EQ(e._ae_h2[0][0][1], 0.09375);
    EXPECT_DOUBLE_EQ(e._ae_h2[0][0][2], 0.2);
    EXPECT_DOUBLE_EQ(e._ae_h2[0][0][0], 0.29375);
    EXPECT_DOUBLE_EQ(e._h2_AE[0], 0.29375);
    EXPECT_DOUBLE_EQ(e._Ve_VP[0], 0.21875);

    // Interaction effects none of which passes the level: their share is
    // not shown, so it is not counted either. What they fit (0.46875 - 0.125
    // in environment 1, 1 in environment 2) stays with the residual, and
    // what they leave open is not taken off it: V(P) is still 5, V(e)
    // 1.71875 + 1.34375 - 0.5.
    e._ae_p = {{Vec(8, 0.2)}};
    vc = {9.0, 1.71875};
    e.MCIM_MT_E::CalcuRC(0, vc);
    EXPECT_DOUBLE_EQ(e._VP[0], 5.0);
    EXPECT_DOUBLE_EQ(e._h2_QTL_A[0][0], 0.4875);
    EXPECT_EQ(e._ae_h2[0][0], Vec(3, 0.0));
    EXPECT_DOUBLE_EQ(e._h2_AE[0], 0.0);
    EXPECT_DOUBLE_EQ(e._Ve_VP[0], 2.5625 / 5.0);
    // One effect below the level shows the share and counts it.
    e._ae_p[0][0][5] = 0.01;
    e.MCIM_MT_E::CalcuRC(0, vc);
    EXPECT_DOUBLE_EQ(e._h2_AE[0], 0.29375);
    e._ae_p = {{}};

    // A pair (both loci at the QTL) whose cells are all 1, and whose
    // environment-1 cells are all 0.5: every record gains the same (the
    // founder probabilities sum to 1), so neither adds variance nor leaves
    // any open, however large the cells' mean square: V(P) = 3.90625 +
    // 1.03125.
    e._epi_itvl[0] = {{1}, {1}};
    e._epi_pos[0] = {{2.5}, {2.5}};
    e._AA_eff = {{Vec(16, 1.0)}};
    Vec aae(32, 0.0);
    std::fill(aae.begin(), aae.begin() + 16, 0.5);
    e._aae = {{aae}};
    vc = {1.65625};
    e.CalcuRC(0, vc);
    const double VP = 4.9375;
    EXPECT_NEAR(e._VP[0], VP, 1e-14);
    EXPECT_NEAR(e._h2_epi[0][0], 0.0, 1e-15);
    EXPECT_NEAR(e._aae_h2[0][0][1], 0.0, 1e-15);
    EXPECT_NEAR(e._aae_h2[0][0][0], 0.0, 1e-15);
    EXPECT_NEAR(e._h2_I[0], 0.0, 1e-15);
    EXPECT_NEAR(e._h2_I2[0], 2.4375 / VP, 1e-14);
    EXPECT_NEAR(e._h2_I2E[0], 1.46875 / VP, 1e-14);

    // With a pair in the model the QTL keeps no more than its founder
    // columns explain beyond noise before the pair: a fit of mean squares 1
    // (1 df) and 0.0625 over 1 record explains 0.9375, where the QTL's
    // effects resolve 2.4375 - 0.5 = 1.9375. Its variance and what it leaves
    // open shrink by 0.9375 / 1.9375; the 1 taken off goes to V(e), and so
    // does the open part no longer taken off it: V(P) stays.
    const double Ve_before = e._Ve_VP[0];
    e.QTL_fit = {1.0, 1.0, 0.0625, 1.0, 1.0};
    vc = {1.65625};
    e.CalcuRC(0, vc);
    EXPECT_NEAR(e._VP[0], VP, 1e-14);
    EXPECT_NEAR(e._h2_QTL_A[0][0], 2.4375 * 0.9375 / 1.9375 / VP, 1e-14);
    EXPECT_NEAR(e._Ve_VP[0], Ve_before + (1.0 + 0.5 * (1.0 - 0.9375 / 1.9375)) / VP, 1e-14);
    e.QTL_fit = {1e9, 1.0, 0.0, 1.0, 1.0};

    // Founder pair (1, 1)'s cell in environment 1 alone: an interaction
    // share. Shown (a cell's p below 0.05 / 20) it counts in h^2(IE); not
    // shown, what it fits stays with the residual and what it leaves open is
    // not taken off, so V(P) does not move and V(e) gains all of it.
    e.set_test_nums({20});
    std::fill(aae.begin(), aae.end(), 0.0);
    aae[0] = 2.0;
    e._aae = {{aae}};
    e._aae_p = {{Vec(32, 0.5)}};
    e._aae_p[0][0][0] = 0.001;
    vc = {1.65625};
    e.CalcuRC(0, vc);
    const double VP_shown = e._VP[0], IE = e._h2_IE[0], Ve_shown = e._Ve_VP[0];
    EXPECT_GT(IE, 0.01);
    EXPECT_NEAR(e._aae_h2[0][0][0], IE, 1e-15);
    e._aae_p[0][0][0] = 0.01;
    e.CalcuRC(0, vc);
    EXPECT_NEAR(e._VP[0], VP_shown, 1e-14);
    EXPECT_EQ(e._aae_h2[0][0], Vec(3, 0.0));
    EXPECT_DOUBLE_EQ(e._h2_IE[0], 0.0);
    EXPECT_NEAR(e._Ve_VP[0], Ve_shown + IE, 1e-14);
    EXPECT_NEAR(e._h2_I2E[0], e._h2_AE[0], 1e-15);
    e._aae_p = {{}};

    // No QTL and no pair: V(P) is V(e).
    e._A_eff = {{}};
    e._AA_eff = {{}};
    vc = {2.0};
    e.CalcuRC(0, vc);
    EXPECT_DOUBLE_EQ(e._VP[0], 2.0);
    EXPECT_DOUBLE_EQ(e._Ve_VP[0], 1.0);
    EXPECT_DOUBLE_EQ(e._h2_A[0] + e._h2_AE[0] + e._h2_I[0] + e._h2_IE[0], 0.0);
}

TEST_F(FounderEnv, InteractionHeritabilitiesAreTheirContributionsWithinEnvironments) {
    // Four founders, two environments (records i even in the first, odd in
    // the second), V(P) 2; one QTL in interval 1 at 2.5 cM, where the
    // double's contrasts are x_c = 0.1 (c + 1) + 0.01 i + const.
    FounderPopu pop({{0, 5, 5}}, 4, 8);
    OpenIE e(&pop, 2);
    e.setup(8, {1, 2}, {}, 0);
    e._VP = {2.0};
    e._A_eff = {{{1, 1, 1, 1}, {}}};
    // Environment 1: all founders 1, the same for every record. Environment
    // 2: founders 1 and 4, p_1 + p_4 = (2 + 2 x_3) / 4 = 0.005 i + const
    // over i = 1, 3, 5, 7: squares 0.000025 x (9 + 1 + 1 + 9) over the 8
    // records. The second QTL has no effects: a row of zeros.
    e._ae = {{{1, 1, 1, 1, 1, 0, 0, 1}, {}}};
    e._epi_num = {0};
    e.CalcuRandRC(0);
    const double v2 = 0.0005 / 8 / 2;
    ASSERT_EQ(e._ae_h2[0].size(), 2u);
    EXPECT_NEAR(e._ae_h2[0][0][1], 0.0, 1e-15);
    EXPECT_NEAR(e._ae_h2[0][0][2], v2, 1e-15);
    EXPECT_NEAR(e._ae_h2[0][0][0], v2, 1e-15);
    EXPECT_EQ(e._ae_h2[0][1], Vec(3, 0.0));
    EXPECT_NEAR(e._h2_AE[0], v2, 1e-15);
}

TEST_F(FounderEnv, HeadLinesAndHeritabilityCells) {
    // Eight founders, three environments: 4 location labels and 3 x 4 x 8
    // effect labels, the last A8E3.
    FounderPopu pop8({{0, 5, 5}}, 8, 4);
    OpenE e8(&pop8, 3);
    e8._QTL_rows = {{"row"}};
    e8.O_QTLHeadLine(0, 12, 16);
    const std::vector<std::string> head = words(e8._QTL_rows[0][0]);
    ASSERT_EQ(head.size(), 4u + 96u);
    EXPECT_EQ(head[4], "A1");
    EXPECT_EQ(head[4 + 3 * 8], "A1E1");
    EXPECT_EQ(head[head.size() - 3], "A8E3");
    EXPECT_EQ(head.back(), "P-Value");
    EXPECT_EQ(e8._QTL_rows[0][1], "row");
    // Every cell is 16 wide (precision 4).
    EXPECT_EQ(e8._QTL_rows[0][0].size(), 10u + 12 + 12 + 15 + 96 * 16);

    // Sixteen founders, two environments: AA1616E2 closes the pair head.
    FounderPopu pop16({{0, 5, 5}}, 16, 4);
    OpenIE e16(&pop16, 2);
    e16._epi_rows = {{}};
    e16.O_EpiHeadLine(0, 12, 16);
    const std::vector<std::string> pair = words(e16._epi_rows[0][0]);
    ASSERT_EQ(pair.size(), 8u + 3 * 256 * 3);
    EXPECT_EQ(pair[8 + 3 * 256], "AA11E1");
    EXPECT_EQ(pair[pair.size() - 3], "AA1616E2");

    // Two QTL rows kept (test count 100): the founder cells at p 1e-3 are not
    // significant, yet h^2(ae) shows its total for one p of 0.04 whatever
    // the count; without such a p it shows "---".
    FounderPopu pop({{0, 5, 5, 5}}, 4, 4);
    OpenE e(&pop, 2);
    e.setup(4, {1, 2}, {}, 0);
    e._QTL_num = {2};
    e._QTL_rows = {{"head", "row1", "row2"}};
    e._QTL_shown = {{1, 1}};
    e.set_test_nums({100});
    e._A_eff_P = {{Vec(4, 1e-3), Vec(4, 1e-3)}};
    e._h2_QTL_A = {{0.2, 0.2}};
    Vec p(8, 0.5);
    p[5] = 0.04;
    e._ae_p = {{p, Vec(8, 0.5)}};
    e._ae_h2 = {{{0.0004, 0.0001, 0.0003}, {0.3, 0.1, 0.2}}};
    e.OutputRC(4, 15);
    EXPECT_NE(e._QTL_RC_txt[0].find("_1D_heritability\nQTL       h^2(a)         h^2(ae)        \n"),
              std::string::npos)
        << e._QTL_RC_txt[0];
    EXPECT_NE(e._QTL_RC_txt[0].find("1-1       ---            0.0004         \n"), std::string::npos)
        << e._QTL_RC_txt[0];
    EXPECT_NE(e._QTL_RC_txt[0].find("1-2       ---            ---            \n"), std::string::npos);
    // At a test count of 10 the founder cells pass: h^2(a) is shown.
    e.set_test_nums({10});
    e.OutputRC(4, 15);
    EXPECT_NE(e._QTL_RC_txt[0].find("1-1       0.2000         0.0004"), std::string::npos) << e._QTL_RC_txt[0];
    // No kept row: no heading at all.
    e._QTL_rows = {{"head"}};
    e._QTL_shown = {{0, 0}};
    e.OutputRC(4, 15);
    EXPECT_EQ(e._QTL_RC_txt[0], "");

    // A pair whose only significant interaction cells lie in environment 2:
    // its total, "---" for environment 1, the value for environment 2.
    OpenIE ie(&pop, 2);
    ie.setup(4, {1, 2}, {{0, 1}}, 0);
    ie._QTL_num = {2};
    ie._epi_num = {1};
    ie._QTL_rows = {{"head"}};
    ie._QTL_shown = {{0, 0}};
    ie._epi_rows = {{"head", "row"}};
    ie._epi_shown = {{1}};
    ie.set_test_nums({MCIM_MT_IE::env_pair_test_num(4, 2, 2, 1)});  // 72
    ie._AA_eff_P = {{Vec(16, 0.5)}};
    ie._h2_epi = {{0.3}};
    Vec pe(32, 0.5);
    pe[20] = 1e-4;
    ie._aae_p = {{pe}};
    ie._aae_h2 = {{{0.0009, 0.0004, 0.0005}}};
    ie.OutputRC(4, 15);
    EXPECT_NE(ie._epi_RC_txt[0].find("_2D_heritability\nQTL_i     QTL_j     h^2(aa)        h^2(aae)       "
                                     "h^2(aae1)      h^2(aae2)      \n"),
              std::string::npos)
        << ie._epi_RC_txt[0];
    // The total shows whatever its size; environment 2's 0.0005 is below
    // the floor of 0.001.
    EXPECT_NE(ie._epi_RC_txt[0].find("1-1       1-2       ---            0.0009         ---            ---"),
              std::string::npos)
        << ie._epi_RC_txt[0];
    ie._aae_h2 = {{{0.05, 0.02, 0.03}}};
    ie.OutputRC(4, 15);
    EXPECT_NE(ie._epi_RC_txt[0].find("1-1       1-2       ---            0.0500         ---            0.0300"),
              std::string::npos)
        << ie._epi_RC_txt[0];
    EXPECT_EQ(ie._QTL_RC_txt[0], "");
}

TEST_F(FounderEnv, BlocksAreTheSumsOfTheSharesTheTablesShow) {
    // Three QTL and a pair at 10 tests (effect level 0.005). QTL 1: shown,
    // h^2(a) 0.2 and its interaction total 0.05 (p 0.01 below 0.05) shown.
    // QTL 2: shown, but h^2(a) 0.0008 is below the floor and its
    // interactions (p 0.2) miss the level: both "---". QTL 3: no row. The
    // pair: h^2(aa) 0.1 shown (p 1e-4), its interactions (p 0.006 at 0.005)
    // not. What the tables leave out goes to V(e)/V(P).
    FounderPopu pop({{0, 5, 5, 5}}, 4, 8);
    OpenIE e(&pop, 2);
    e.setup(8, {1, 2, 3}, {{0, 1}}, 0);
    e._QTL_num = {3};
    e._QTL_shown = {{1, 1, 0}};
    e._epi_shown = {{1}};
    e._test_num = 10;
    e._A_eff_P = {{{0.001, 0.5, 0.5, 0.5}, {0.001, 0.5, 0.5, 0.5}, {1e-6, 0.5, 0.5, 0.5}}};
    e._h2_QTL_A = {{0.2, 0.0008, 0.07}};
    e._a_h2 = e._h2_QTL_A;
    e._ae_p = {{Vec(8, 0.5), Vec(8, 0.2), Vec(8, 1e-6)}};
    e._ae_p[0][0][3] = 0.01;
    e._ae_h2 = {{{0.05, 0.02, 0.03}, {0.04, 0.04, 0.0}, {0.01, 0.005, 0.005}}};
    e._AA_eff_P = {{Vec(16, 0.5)}};
    e._AA_eff_P[0][0][5] = 1e-4;
    e._h2_epi = {{0.1}};
    e._aa_h2 = {{0.1}};
    e._aae_p = {{Vec(32, 0.5)}};
    e._aae_p[0][0][7] = 0.006;
    e._aae_h2 = {{{0.06, 0.03, 0.03}}};
    for (auto* v : {&e._h2_A, &e._h2_AE, &e._h2_I, &e._h2_IE, &e._h2_I2, &e._h2_I2E}) v->assign(1, 9.0);
    e._Ve_VP = {0.5};
    e.settle_shown_shares(0);
    EXPECT_DOUBLE_EQ(e._h2_A[0], 0.2);
    EXPECT_DOUBLE_EQ(e._h2_AE[0], 0.05);
    EXPECT_DOUBLE_EQ(e._h2_I[0], 0.1);
    EXPECT_DOUBLE_EQ(e._h2_IE[0], 0.0);
    EXPECT_DOUBLE_EQ(e._h2_I2[0], 0.3);
    EXPECT_DOUBLE_EQ(e._h2_I2E[0], 0.05);
    EXPECT_DOUBLE_EQ(e._Ve_VP[0], 0.5 + 0.0008 + 0.07 + 0.04 + 0.01 + 0.06);
    EXPECT_EQ(e._h2_QTL_A[0], (Vec{0.2, 0.0, 0.0}));
    EXPECT_EQ(e._a_h2[0], e._h2_QTL_A[0]);
    EXPECT_EQ(e._ae_h2[0][1], Vec(3, 0.0));
    EXPECT_EQ(e._aae_h2[0][0], Vec(3, 0.0));
    EXPECT_EQ(e._ae_h2[0][0], (Vec{0.05, 0.02, 0.03}));
}

TEST_F(FounderEnv, PairCellsCentredWithinEachEnvironment) {
    // Two cells per environment, weights 1/2, SE 1 each, independent:
    // environment 1 (3, 1) becomes (1, -1), environment 2 (0, 4) becomes
    // (-2, 2); a cell is (x_k - x_j) / 2, SE sqrt(1/4 + 1/4).
    const Vec raw = {3, 1, 0, 4};
    Vec ge = raw, se(4, 1.0), p(4, 1.0);
    MCIM_MT::centre_within_env({0.5, 0.5}, raw, Vec(4, 1.0), ge, se, p, 2, 1e6, nullptr, false);
    EXPECT_EQ(ge, (Vec{1, -1, -2, 2}));
    for (double s : se) EXPECT_DOUBLE_EQ(s, std::sqrt(0.5));
    EXPECT_NEAR(p[2], std::erfc(2.0 / std::sqrt(0.5) / std::sqrt(2.0)), 1e-6);
}

}  // namespace
