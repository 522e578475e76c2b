// Trait sets observed in two environments: the columns of the group
// selectors against their single-trait twins, the terms and read-back places
// of every trait's final model, per-environment predictions worked out by
// hand, and planted QTL found (with their interactions) in DH, RIL and
// backcross data while a null population stays clean.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "data/data.h"
#include "doubles/engine_fixture.h"
#include "doubles/recorded_engine.h"
#include "doubles/predict_engines.h"
#include "models/multitrait/MCIM_MV_E.h"
#include "models/multitrait/MCIM_MV_IE.h"
#include "selection/mk_slct_D.h"
#include "selection/mk_slct_DE.h"
#include "selection/mk_slct_DIE_A.h"
#include "selection/mk_slct_DIE_B.h"
#include "selection/mk_slct_DI_A.h"
#include "selection/mk_slct_DI_B.h"
#include "selection/mk_slct_E.h"
#include "selection/mk_slct_IE.h"
#include "selection/mk_slct_MV_DIE_B.h"
#include "selection/mk_slct_MV_DI_B.h"
#include "selection/mk_slct_MV_E.h"
#include "selection/mk_slct_MV_IE.h"
#include "group_run.h"
#include "test_util.h"

using testdoubles::RecordedByPlace;
using testdoubles::RecordingModel;

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;
using LVec = std::vector<long>;
using testutil::lines_of;
using testutil::words;

class GroupEnv : public testutil::DefaultSettings {};

// A selector of either kind with its coefficient builders in reach.
template <class S>
struct Cols : S {
    explicit Cols(data* d) : mk_slct(d), S(d) {}
    using S::ItvlCoeffMat;
    using S::_env_X;
};
template <class S>
struct PairCols : Cols<S> {
    // The most-derived class builds the shared selector part.
    explicit PairCols(data* d) : mk_slct(d), Cols<S>(d) {}
    using S::ItvlPairCoeffMat;
};

template <class S>
Mat itvl_cols(data* d, long i) {
    Cols<S> s(d);
    s.init(0);
    Mat M;
    s.ItvlCoeffMat(0, i, M);
    return M;
}

template <class S>
Mat pair_cols(data* d, long i, long j) {
    PairCols<S> s(d);
    s.init(0);
    Mat M;
    s.ItvlPairCoeffMat(0, i, j, M);
    return M;
}

// One QTL row of a trait's "_1D_effect" table: chromosome, position, A and
// the AE cells (NaN for "---").
struct Row {
    long chr = 0;
    double pos = 0, A = NAN, A_SE = NAN;
    Vec AE, AE_SE;
};
struct Trait {
    std::vector<Row> rows;
    double VP = NAN;
    std::vector<Vec> h2;  // per "_1D_heritability" line: h^2(a), h^2(ae), h^2(ae1), ...
};

double cell(const std::string& w) { return w == "---" ? NAN : std::stod(w); }

std::vector<Trait> traits_of(const std::string& report) {
    std::vector<Trait> out;
    bool in = false;
    for (const std::string& line : lines_of(report)) {
        const std::vector<std::string> w = words(line);
        if (!w.empty() && w[0] == "_trait") out.emplace_back();
        const std::size_t vp = line.find("phenotypic variance: ");
        if (vp != std::string::npos) out.back().VP = std::stod(line.substr(vp + 21));
        if (line == "_1D_effect" || line == "_1D_heritability") {
            in = true;
            out.back().h2.clear();
            continue;
        }
        if (w.empty()) in = false;
        if (!in || w[0] == "QTL") continue;
        if (w.size() < 8) {  // a heritability line
            Vec h;
            for (std::size_t k = 1; k < w.size(); ++k) h.push_back(cell(w[k]));
            out.back().h2.push_back(h);
            continue;
        }
        Row r;
        r.chr = std::stol(w[0].substr(0, w[0].find('-')));
        r.pos = std::stod(w[2]);
        r.A = cell(w[4]);
        r.A_SE = cell(w[5]);
        for (std::size_t k = 7; k + 1 < w.size(); k += 3) {
            r.AE.push_back(cell(w[k]));
            r.AE_SE.push_back(cell(w[k + 1]));
        }
        out.back().rows.push_back(r);
    }
    return out;
}

}  // namespace

// Every group selector of the environment and dominance models builds the
// columns of its single-trait twin: the same lines and values, once as a
// trait group (f2_env_cols) and once as single traits (f2_env_cols1). With
// two environments: E1 x A_L, E2 x A_L, E1 x A_R, E2 x A_R for an interval,
// 16 columns for a pair of the full dominance form (AA_L in E1 and E2
// first, DD_R last), and AA_L, AA_R alone for the pairs of DI_A.
TEST_F(GroupEnv, SelectorColumnsAreTheTwins) {
    auto grouped = enginefix::read_population("multitrait/f2_env_cols");
    auto single = enginefix::read_population("multitrait/f2_env_cols1");
    ASSERT_TRUE(grouped->multiple_traits_analysis());
    ASSERT_FALSE(single->multiple_traits_analysis());
    data* g = grouped.get();
    data* s = single.get();
    const long i = 2, j = 7;

    const Mat E = itvl_cols<mk_slct_MV_E>(g, i);
    EXPECT_EQ(E, itvl_cols<mk_slct_E>(s, i));
    ASSERT_EQ(E.size(), 4u);
    const Mat A = itvl_cols<mk_slct_MV>(g, i);  // A_L, A_R
    Mat env;
    {
        Cols<mk_slct_MV_E> sel(g);
        sel.init(0);
        env = sel._env_X[0];
    }
    ASSERT_EQ(env.size(), 2u);
    for (std::size_t n = 0; n < A[0].size(); ++n) {
        EXPECT_EQ(E[0][n], env[0][n] * A[0][n]);
        EXPECT_EQ(E[1][n], env[1][n] * A[0][n]);
        EXPECT_EQ(E[2][n], env[0][n] * A[1][n]);
        EXPECT_EQ(E[3][n], env[1][n] * A[1][n]);
    }

    EXPECT_EQ(itvl_cols<mk_slct_MV_D>(g, i), itvl_cols<mk_slct_D>(s, i));
    EXPECT_EQ(itvl_cols<mk_slct_MV_DE>(g, i), itvl_cols<mk_slct_DE>(s, i));
    EXPECT_EQ(itvl_cols<mk_slct_MV_DE>(g, i).size(), 8u);
    EXPECT_EQ(itvl_cols<mk_slct_MV_IE>(g, i), E);
    EXPECT_EQ(itvl_cols<mk_slct_MV_DI_A>(g, i), itvl_cols<mk_slct_D>(s, i));
    EXPECT_EQ(itvl_cols<mk_slct_MV_DI_B>(g, i), itvl_cols<mk_slct_D>(s, i));
    EXPECT_EQ(itvl_cols<mk_slct_MV_DIE_A>(g, i), itvl_cols<mk_slct_DE>(s, i));
    EXPECT_EQ(itvl_cols<mk_slct_MV_DIE_B>(g, i), itvl_cols<mk_slct_DIE_B>(s, i));

    const Mat AA = pair_cols<mk_slct_MV_I>(g, i, j);
    ASSERT_EQ(AA.size(), 2u);
    EXPECT_EQ(pair_cols<mk_slct_MV_DI_A>(g, i, j), AA);
    EXPECT_EQ(pair_cols<mk_slct_MV_DI_A>(g, i, j), pair_cols<mk_slct_DI_A>(s, i, j));
    EXPECT_EQ(pair_cols<mk_slct_MV_IE>(g, i, j), pair_cols<mk_slct_IE>(s, i, j));
    EXPECT_EQ(pair_cols<mk_slct_MV_DIE_A>(g, i, j), pair_cols<mk_slct_DIE_A>(s, i, j));
    const Mat full = pair_cols<mk_slct_MV_DI_B>(g, i, j);
    EXPECT_EQ(full, pair_cols<mk_slct_DI_B>(s, i, j));
    ASSERT_EQ(full.size(), 8u);
    const Mat DIE_B = pair_cols<mk_slct_MV_DIE_B>(g, i, j);
    EXPECT_EQ(DIE_B, pair_cols<mk_slct_DIE_B>(s, i, j));
    ASSERT_EQ(DIE_B.size(), 16u);
    for (std::size_t n = 0; n < AA[0].size(); ++n) {
        EXPECT_EQ(DIE_B[0][n], env[0][n] * AA[0][n]);
        EXPECT_EQ(DIE_B[1][n], env[1][n] * AA[0][n]);
        EXPECT_EQ(DIE_B[15][n], env[1][n] * full[7][n]);
    }
}

// The final model of every trait of a set, on the recording model: with two
// QTL and one covariate the fixed columns are mean, A(q0), A(q1), the
// covariate (q0's A read 2 and q1's 1 back from the last), the random
// groups environments, AE(q0), AE(q1) (q0's AE group 2 and q1's 1 back,
// environments 3). A QTL kept on one environment's AE alone shows "---" in
// its A and other AE cells; its h^2(ae) total is printed whatever its size.
// At precision 6 the effect headings are 14 wide, "SE" and "P-Value" 12.
TEST_F(GroupEnv, TraitModelsReadTheirEffectsBack) {
    auto d = enginefix::read_population("multitrait/dh_env_qtl");
    RecordedByPlace<MCIM_MV_E> e(d.get());
    e.init(0);
    grouptest::two_QTL_one_covariate(e, 12);
    e.fixed_p = {0.0, 0.5, 0.5, 0.5};
    e.random_p = {{}, {0.5, 0.001}, {0.5, 0.5}};
    e.full_mdl(6);

    ASSERT_EQ(e.seen.columns.size(), 4u);
    ASSERT_EQ(e.seen.groups.size(), 3u);
    EXPECT_EQ(e.seen.groups[0], e._X_env[0]);
    Vec x;
    Mat U;
    e.xA(x, 0, 3, 4.0);
    MatFunc::inter_coeff(x, e._X_env[0], U);
    MatFunc::centre_within_env(U, e._X_env[0]);
    EXPECT_EQ(e.seen.columns[1], x);
    EXPECT_EQ(e.seen.groups[1], U);
    e.xA(x, 0, 12, 2.0);
    EXPECT_EQ(e.seen.columns[2], x);
    EXPECT_EQ(e.seen.columns[3], e._U_C[0][0]);

    ASSERT_EQ(e._set_trait_num[0], 2);
    for (long j = 0; j < 2; ++j) {
        SCOPED_TRACE(j);
        // Estimates name their places: fixed column k 100 + k, level l of
        // random group g 10 g + l.
        EXPECT_EQ(e._A_eff[0][j], (Vec{101.0, 102.0}));
        EXPECT_EQ(e._AE_eff[0][j], (Mat{{10.0, 11.0}, {20.0, 21.0}}));
        EXPECT_EQ(e._AE_P[0][j][0], (Vec{0.5, 0.001}));
        EXPECT_EQ(e._env_eff_MV[0][j], (Vec{0.0, 1.0}));
        // The fitted mean and the trait's constant.
        EXPECT_DOUBLE_EQ(e._Miu_MV[0][j], 100.0 + d->trait_centre(0, j));
        EXPECT_EQ(e._QTL_sig[0][j], (LVec{1, 0}));
        const std::vector<std::string>& rows = e.MCIM_MV::_QTL_rows[0][j];
        ASSERT_EQ(rows.size(), 2u);
        const std::string head = rows[0];
        EXPECT_EQ(head.substr(head.find("A "), 14 + 12 + 12), predict::L("A", 14) + predict::L("SE", 12) +
                                                                   predict::L("P-Value", 12));
        EXPECT_NE(head.find(predict::L("AE1", 14) + predict::L("SE", 12) + predict::L("P-Value", 12) +
                            predict::L("AE2", 14)),
                  std::string::npos);
        const std::vector<std::string> w = words(rows[1]);
        ASSERT_EQ(w.size(), 13u);
        EXPECT_EQ((std::vector<std::string>(w.begin() + 4, w.begin() + 10)),
                  (std::vector<std::string>(6, "---")));
        EXPECT_EQ(w[10], "11.000000");
        EXPECT_EQ(w[12], "1.000e-03");
        // Heritability line of the kept QTL: h^2(a) "---", the total and
        // environment 2's share, environment 1 "---".
        const std::vector<std::string> rc = lines_of(e._RC_text[0][j]);
        ASSERT_GE(rc.size(), 3u);
        EXPECT_EQ(words(rc[1]), (std::vector<std::string>{"QTL", "h^2(a)", "h^2(ae)", "h^2(ae1)", "h^2(ae2)"}));
        const std::vector<std::string> h = words(rc[2]);
        ASSERT_EQ(h.size(), 5u);
        EXPECT_EQ(h[1], "---");
        EXPECT_NEAR(std::stod(h[2]), e._AE_h2[0][j][0][0], 1e-6);
        EXPECT_EQ(h[3], "---");
        EXPECT_NEAR(std::stod(h[4]), e._AE_h2[0][j][0][2], 1e-6);
        EXPECT_DOUBLE_EQ(e._AE_h2[0][j][0][0], e._AE_h2[0][j][0][2]);
    }
    EXPECT_EQ(e._QTL_never_sig[0], (LVec{1}));
}

namespace {

// One set of one trait in two environments on the hand-made population:
// observations 0 and 2 in E1, 1 and 3 in E2, individual "a" observed in
// both. QTL 1-3: A 1.0 (p 0.001), AE 0.5 (p 0.001) and -0.5 (p equal to
// the level: kept); QTL 2-5: A 2.0 (p 0.5: zeroed), AE 0.3 (p 0.001) and
// 0.2 (p 0.6: zeroed).
struct EnvProbe : MCIM_MV_E {
    explicit EnvProbe(data* d) : MCIM(d, nullptr) {
        _trait_num = 1;
        _env_num = 2;
        _set_trait_num = {1};
        _obs_MV = {Mat(1, Vec(4, 0.0))};
        _obs_num = {4};
        _QTL_num = {2};
        _QTL_itvl = {{3, 11}};
        _QTL_pos = {{0.0, 0.0}};
        _A_eff = {{{1.0, 2.0}}};
        _A_P = {{{0.001, 0.5}}};
        _AE_eff = {{{{0.5, -0.5}, {0.3, 0.2}}}};
        _AE_P = {{{{0.001, 0.05}, {0.001, 0.6}}}};
        _QTL_sig = {{{1, 1}}};
        _Miu_MV = {{10.0}};
        _env_eff_MV = {{{0.25, -0.25}}};
    }
};

struct TwoEnvPopu : FakePopu {
    TwoEnvPopu() : FakePopu("Y") {
        names() = {"a", "a", "b", "b"};
        envs() = {"E1", "E2", "E1", "E2"};
        env_classes = {"E1", "E2"};
        A[3] = {1.0, -1.0, 0.5, 0.0};
        A[11] = {0.2, 0.4, -0.6, 1.0};
    }
};

}  // namespace

// Environment k's effect of a QTL is its fixed effect plus its own AE
// (after the zeroing): 1-3 is 1.5 in E1 and 0.5 in E2 (the AE whose p
// equals the level is kept), 2-5 is 0.3 in E1 and 0 in E2. Parents and
// superior lines follow; every observation is valued with the effects of
// its own environment only (a: 1.5 + 0.06 in E1, -0.5 in E2).
TEST_F(GroupEnv, PredictionsPerEnvironment) {
    TwoEnvPopu d;
    g_SupGenPre = true;
    g_IndiGenPre = true;
    g_IndiGenScale = 1.0;
    EnvProbe e(&d);
    e.SupGenPre();
    EXPECT_EQ(e._AE_eff[0][0], (Mat{{0.5, -0.5}, {0.3, 0.0}}));
    EXPECT_EQ(e._A_eff[0][0], (Vec{1.0, 0.0}));
    ASSERT_EQ(e._P1_env_val.size(), 2u);
    EXPECT_NEAR(e._P1_val[0][0], 1.0, 1e-12);
    EXPECT_NEAR(e._P1_env_val[0][0][0], 1.8, 1e-12);
    EXPECT_NEAR(e._P1_env_val[1][0][0], 0.5, 1e-12);
    EXPECT_NEAR(e._P2_env_val[0][0][0], -1.8, 1e-12);
    EXPECT_NEAR(e._SL_plus_env_val[0][0][0], 1.8, 1e-12);
    EXPECT_NEAR(e._SL_minus_env_val[1][0][0], -0.5, 1e-12);

    // The zeroing again changes nothing more.
    e.IndiGenPre();
    EXPECT_EQ(e._AE_eff[0][0], (Mat{{0.5, -0.5}, {0.3, 0.0}}));
    ASSERT_EQ(e._indi_val_env[0][0].size(), 4u);
    const Vec want{1.5 * 1.0 + 0.3 * 0.2, 0.5 * -1.0, 1.5 * 0.5 + 0.3 * -0.6, 0.0};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(e._indi_val_env[0][0][i], want[i], 1e-12) << i;
    EXPECT_NEAR(e._indi_QTL_val_env[0][0][1][0], 0.06, 1e-12);
    EXPECT_NEAR(e._indi_QTL_val_env[0][0][1][1], 0.0, 1e-12);
    // Scale 1: no sorting, each environment's observations in data order.
    EXPECT_EQ(e._indi_gen_indx_env[0][0][0][0], (LVec{0, 2}));
    EXPECT_EQ(e._indi_gen_indx_env[1][0][0][0], (LVec{1, 3}));
    EXPECT_TRUE(e._indi_gen_indx_env[0][0][0][1].empty());

    const std::vector<std::string> L = lines_of(e._IndiGen_text[0][0]);
    std::vector<std::vector<std::string>> rest;
    for (std::size_t m = 0; m < L.size(); ++m)
        if (!words(L[m]).empty()) rest.push_back(words(L[m]));
    const std::vector<std::vector<std::string>> want_text = {
        {"_individual_genotype_value"},
        {"_general", "Mean:", "10.0000"},
        {"Entry", "G", "1-3", "2-5"},
        {"P1", "1.0000", "1.0000", "0.0000"},
        {"P2", "-1.0000", "-1.0000", "0.0000"},
        {"a", "1.0000", "1.0000", "0.0000"},
        {"a", "-1.0000", "-1.0000", "0.0000"},
        {"b", "0.5000", "0.5000", "0.0000"},
        {"b", "0.0000", "0.0000", "0.0000"},
        {"_environment_1", "Mean:", "10.2500"},
        {"Entry", "G+GE1", "1-3", "2-5"},
        {"P1", "1.8000", "1.5000", "0.3000"},
        {"P2", "-1.8000", "-1.5000", "-0.3000"},
        {"a", "1.5600", "1.5000", "0.0600"},
        {"b", "0.5700", "0.7500", "-0.1800"},
        {"_environment_2", "Mean:", "9.7500"},
        {"Entry", "G+GE2", "1-3", "2-5"},
        {"P1", "0.5000", "0.5000", "0.0000"},
        {"P2", "-0.5000", "-0.5000", "0.0000"},
        {"a", "-0.5000", "-0.5000", "0.0000"},
        {"b", "0.0000", "0.0000", "0.0000"}};
    EXPECT_EQ(rest, want_text);
}

// With a share of 0.5 each environment's two observations are ordered by
// their own environment's values (E1: b 0.57 below a 1.56; E2: a -0.5 below
// b 0), and each block lists one entry.
TEST_F(GroupEnv, PredictionsOrderedPerEnvironment) {
    TwoEnvPopu d;
    g_IndiGenPre = true;
    g_IndiGenScale = 0.5;
    EnvProbe e(&d);
    e.IndiGenPre();
    EXPECT_EQ(e._indi_gen_indx_env[0][0][0][0], (LVec{2, 0}));
    EXPECT_EQ(e._indi_gen_indx_env[1][0][0][0], (LVec{1, 3}));
    EXPECT_EQ(e._indi_num_env[0][0][0], 2);
    const std::vector<std::string> L = lines_of(e._IndiGen_text[0][0]);
    std::vector<std::string> firsts;
    bool env = false;
    for (const std::string& line : L) {
        const std::vector<std::string> w = words(line);
        if (w.empty()) continue;
        if (w[0] == "_environment_1") env = true;
        if (env && (w[0] == "a" || w[0] == "b")) firsts.push_back(w[0] + " " + w[1]);
    }
    EXPECT_EQ(firsts, (std::vector<std::string>{"a 1.5600", "b 0.5700", "b 0.0000", "a -0.5000"}));
}

// Planted QTL (tests/data/multitrait/make_fixtures.sh): at 1:25 for both
// traits, with interactions of trait 2 (A 0.5, AE +-0.4 in DH and RIL;
// 0.6, +-0.5 in the backcross), and at 2:40 for trait 2 alone (0.7; 0.9 in
// the backcross). Each is found within 10 cM, its A and AE within 3 SE of
// the planted values; trait 1 shows no QTL at 2:40. A population without
// effects has no effect table.
TEST_F(GroupEnv, PlantedQTLInEveryDesign) {
    enginefix::only_1D();
    struct Case {
        const char* stem;
        double A1[2], AE2, A2;
    };
    for (const Case& c : {Case{"multitrait/dh_env_qtl", {1.0, 0.5}, 0.4, 0.7},
                          Case{"multitrait/ril_env_qtl", {1.0, 0.5}, 0.4, 0.7},
                          Case{"multitrait/bc_env_qtl", {1.2, 0.6}, 0.5, 0.9}}) {
        SCOPED_TRACE(c.stem);
        grouptest::GroupRun r;
        grouptest::map(r, c.stem, 2, 200);
        EXPECT_TRUE(typeid(*r.e) == typeid(MCIM_MV_E));
        EXPECT_TRUE(typeid(*r.e->_mk_slct) == typeid(mk_slct_MV_E));
        const std::vector<Trait> ts = traits_of(r.report);
        ASSERT_EQ(ts.size(), 2u);
        for (long j = 0; j < 2; ++j) {
            SCOPED_TRACE(j);
            const Row* q1 = nullptr;
            const Row* q2 = nullptr;
            for (const Row& row : ts[j].rows) {
                if (row.chr == 1 && std::fabs(row.pos - 25) <= 10) q1 = &row;
                if (row.chr == 2 && std::fabs(row.pos - 40) <= 10) q2 = &row;
            }
            ASSERT_NE(q1, nullptr);
            ASSERT_EQ(q1->AE.size(), 2u);
            EXPECT_LE(std::fabs(q1->A - c.A1[j]), 3 * q1->A_SE);
            if (j == 1) {
                EXPECT_LE(std::fabs(q1->AE[0] - c.AE2), 3 * q1->AE_SE[0]);
                EXPECT_LE(std::fabs(q1->AE[1] + c.AE2), 3 * q1->AE_SE[1]);
                ASSERT_NE(q2, nullptr);
                EXPECT_LE(std::fabs(q2->A - c.A2), 3 * q2->A_SE);
                // DH and RIL codes are +-1 with equal frequencies and each
                // environment holds half the observations: h^2(a) = A^2 /
                // V(P), h^2(ae_e) = AE_e^2 / 2 / V(P), h^2(ae) their sum.
                if (c.A1[0] == 1.0) {
                    ASSERT_EQ(ts[j].h2.size(), ts[j].rows.size());
                    const Vec& h = ts[j].h2[q1 - ts[j].rows.data()];
                    ASSERT_EQ(h.size(), 4u);
                    const double VP = ts[j].VP;
                    EXPECT_NEAR(h[0], q1->A * q1->A / VP, 2e-4);
                    EXPECT_NEAR(h[2], q1->AE[0] * q1->AE[0] / 2 / VP, 2e-4);
                    EXPECT_NEAR(h[3], q1->AE[1] * q1->AE[1] / 2 / VP, 2e-4);
                    EXPECT_NEAR(h[1], h[2] + h[3], 2e-4);
                }
            } else {
                EXPECT_EQ(q2, nullptr);
            }
        }
    }
    grouptest::GroupRun null;
    grouptest::map(null, "multitrait/dh_env_null", 2, 200);
    EXPECT_EQ(null.report.find("_1D_effect"), std::string::npos);
}

// The pair engine of sets in environments, on the recording model: two QTL
// and one pair give the fixed columns mean, A(q0), A(q1), AA (A read 2 and 1
// back, AA 0) and the random groups environments, AE(q0), AE(q1), AAE (AE
// 3 and 2 back, AAE 1, environments 4). The pair's row is kept on one
// environment's AAE alone; its heading ends with the AAE cells.
TEST_F(GroupEnv, PairModelsReadTheirEffectsBack) {
    auto d = enginefix::read_population("multitrait/dh_env_pair");
    RecordedByPlace<MCIM_MV_IE> e(d.get());
    e.init(0);
    e._QTL_itvl = {{3, 12}};
    e._QTL_pos = {{4.0, 2.0}};
    e._QTL_range = {{{1.0, 0.5}, {6.0, 4.0}}};
    e._epi_itvl = {{{4}, {19}}};
    e._epi_pos = {{{1.0}, {3.0}}};
    e._epi_range = {{{0.0}, {2.0}, {2.0}, {4.0}}};
    e.fixed_p = {0.0, 0.001, 0.5, 0.5};
    e.random_p = {{}, {0.5, 0.5}, {0.5, 0.5}, {0.001, 0.5}};
    e.full_mdl(4);

    ASSERT_EQ(e.seen.columns.size(), 4u);
    ASSERT_EQ(e.seen.groups.size(), 4u);
    EXPECT_EQ(e.seen.groups[0], e._X_env[0]);
    Vec xi, xj, aa;
    Mat U;
    e.xA_inter(xi, 0, 4, 1.0);
    e.xA_inter(xj, 0, 19, 3.0);
    e.inter_product(xi, xj, nullptr, aa);
    MatFunc::inter_coeff(aa, e._X_env[0], U);
    MatFunc::centre_within_env(U, e._X_env[0]);
    EXPECT_EQ(e.seen.columns[3], aa);
    EXPECT_EQ(e.seen.groups[3], U);
    for (long j = 0; j < 2; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(e._A_eff[0][j], (Vec{101.0, 102.0}));
        EXPECT_EQ(e._AA_eff[0][j], (Vec{103.0}));
        EXPECT_EQ(e._AE_eff[0][j], (Mat{{10.0, 11.0}, {20.0, 21.0}}));
        EXPECT_EQ(e._AAE_eff[0][j], (Mat{{30.0, 31.0}}));
        EXPECT_EQ(e._AAE_P[0][j][0], (Vec{0.001, 0.5}));
        EXPECT_EQ(e._env_eff_MV[0][j], (Vec{0.0, 1.0}));
        EXPECT_EQ(e._QTL_sig[0][j], (LVec{1, 0}));
        EXPECT_EQ(e._epi_sig[0][j], (LVec{1}));
        const std::vector<std::string>& pairs = e.MCIM_MV::_epi_rows[0][j];
        ASSERT_EQ(pairs.size(), 2u);
        const std::vector<std::string> head = words(pairs[0]);
        EXPECT_EQ((std::vector<std::string>(head.end() - 9, head.end())),
                  (std::vector<std::string>{"AA", "SE", "P-Value", "AAE1", "SE", "P-Value", "AAE2", "SE", "P-Value"}));
        const std::vector<std::string> w = words(pairs[1]);
        ASSERT_EQ(w.size(), 17u);
        EXPECT_EQ((std::vector<std::string>(w.begin() + 8, w.end())),
                  (std::vector<std::string>{"---", "---", "---", "30.0000", "0.1000", "1.000e-03", "---", "---", "---"}));
        const std::vector<std::string> rc = lines_of(e._RC_2D_text[0][j]);
        ASSERT_GE(rc.size(), 3u);
        EXPECT_EQ(words(rc[1]),
                  (std::vector<std::string>{"QTL_i", "QTL_j", "h^2(aa)", "h^2(aae)", "h^2(aae1)", "h^2(aae2)"}));
        EXPECT_EQ(words(lines_of(e._RC_text[0][j])[1]),
                  (std::vector<std::string>{"QTL", "h^2(a)", "h^2(ae)", "h^2(ae1)", "h^2(ae2)"}));
    }
    EXPECT_EQ(e._QTL_never_sig[0], (LVec{1}));
    EXPECT_TRUE(e._epi_never_sig[0].empty());
}

namespace {

// One "_2D_effect" row of a trait: loci, AA and the AAE cells.
struct PairRow {
    long c1 = 0, c2 = 0;
    double p1 = 0, p2 = 0, AA = NAN, SE = NAN;
    Vec AAE, AAE_SE;
};

std::vector<std::vector<PairRow>> pairs_of(const std::string& report) {
    std::vector<std::vector<PairRow>> out;
    bool in = false;
    for (const std::string& line : lines_of(report)) {
        const std::vector<std::string> w = words(line);
        if (!w.empty() && w[0] == "_trait") out.emplace_back();
        if (line == "_2D_effect") {
            in = true;
            continue;
        }
        if (w.empty()) in = false;
        if (!in || w[0] == "QTL_i") continue;
        PairRow r;
        r.c1 = std::stol(w[0].substr(0, w[0].find('-')));
        r.p1 = std::stod(w[2]);
        r.c2 = std::stol(w[4].substr(0, w[4].find('-')));
        r.p2 = std::stod(w[6]);
        r.AA = cell(w[8]);
        r.SE = cell(w[9]);
        for (std::size_t k = 11; k + 1 < w.size(); k += 3) {
            r.AAE.push_back(cell(w[k]));
            r.AAE_SE.push_back(cell(w[k + 1]));
        }
        out.back().push_back(r);
    }
    return out;
}

}  // namespace

// Planted pairs 1:35 x 3:52 (make_fixtures.sh) found by the default run of
// sets in two environments: within 10 cM, AA within 3 SE of the mean over
// the environments (trait 1: 1, 1.2 in the backcross; trait 2: 0.6, 0.8),
// trait 2's AAE within 3 SE of +-0.3 (+-0.4). A population without effects
// has no effect table. The report is the same at 1 and 3 threads.
TEST_F(GroupEnv, PlantedPairsInEveryDesign) {
    struct Case {
        const char* stem;
        double AA[2], AAE2;
    };
    std::string first;
    for (const Case& c : {Case{"multitrait/dh_env_pair", {1.0, 0.6}, 0.3},
                          Case{"multitrait/ril_env_pair", {1.0, 0.6}, 0.3},
                          Case{"multitrait/bc_env_pair", {1.2, 0.8}, 0.4}}) {
        SCOPED_TRACE(c.stem);
        grouptest::GroupRun r;
        grouptest::map(r, c.stem, 3, 200);
        EXPECT_TRUE(typeid(*r.e) == typeid(MCIM_MV_IE));
        EXPECT_TRUE(typeid(*r.e->_mk_slct) == typeid(mk_slct_MV_IE));
        const std::vector<std::vector<PairRow>> ts = pairs_of(r.report);
        ASSERT_EQ(ts.size(), 2u);
        for (long j = 0; j < 2; ++j) {
            SCOPED_TRACE(j);
            const PairRow* found = nullptr;
            for (const PairRow& p : ts[j])
                if (p.c1 == 1 && p.c2 == 3 && std::fabs(p.p1 - 35) <= 10 && std::fabs(p.p2 - 52) <= 10) found = &p;
            ASSERT_NE(found, nullptr);
            EXPECT_LE(std::fabs(found->AA - c.AA[j]), 3 * found->SE);
            ASSERT_EQ(found->AAE.size(), 2u);
            if (j == 1) {
                EXPECT_LE(std::fabs(found->AAE[0] - c.AAE2), 3 * found->AAE_SE[0]);
                EXPECT_LE(std::fabs(found->AAE[1] + c.AAE2), 3 * found->AAE_SE[1]);
            }
        }
        if (first.empty()) first = r.report;
    }
    grouptest::GroupRun one;
    grouptest::map(one, "multitrait/dh_env_pair", 1, 200);
    EXPECT_EQ(one.report, first);

    grouptest::GroupRun null;
    grouptest::map(null, "multitrait/dh_env_null", 2, 200);
    EXPECT_TRUE(typeid(*null.e) == typeid(MCIM_MV_IE));
    EXPECT_EQ(null.report.find("_1D_effect"), std::string::npos);
    EXPECT_EQ(null.report.find("_2D_effect"), std::string::npos);
}
