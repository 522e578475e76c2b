// Founder dominance in several environments: the head lines and scan columns,
// the read-back of every group and its groups in every environment through a
// recording model (push order into the three tables), the centring of the
// interaction effects and the by-environment heritabilities worked by hand,
// the report texts on hand-set tables, and whole runs of IF2RI and RIX files
// with planted founder, pair and environment effects beside a population
// without QTL.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/GenetFunc.h"
#include "common/GlobVarb.h"
#include "doubles/engine_fixture.h"
#include "doubles/founder_models.h"
#include "engine/MCIM_creator.h"
#include "models/multiparent/MCIM_MT_DE.h"
#include "models/multiparent/MCIM_MT_DIE_A.h"
#include "selection/mk_slct_MT_DE.h"
#include "selection/mk_slct_MT_DIE_A.h"
#include "stats/mixed_model_MT.h"
#include "test_util.h"

namespace {

using Mat = std::vector<std::vector<double>>;
using Vec = std::vector<double>;
using LVec = std::vector<long>;
using Words = std::vector<std::string>;

Words words(const std::string& s) {
    std::istringstream in(s);
    return Words{std::istream_iterator<std::string>(in), {}};
}

// Every label of a head line: the words before each "SE".
Words labels(const std::string& head) {
    const Words w = words(head);
    Words out;
    for (std::size_t i = 1; i < w.size(); ++i)
        if (w[i] == "SE") out.push_back(w[i - 1]);
    return out;
}

using testdoubles::NamingMT;

// An engine on a population read from a file whose final model is NamingMT.
template <class Engine, class Selector>
class Named : public Engine {
public:
    explicit Named(data* d) : MCIM(d, new Selector(d)) { this->init_dominance(); }
    LVec widths;
    mixed_model* init_MLM(long t) override {
        auto* m = new NamingMT(widths);
        m->import_data(this->_Y[t]);
        m->import_cross(this->_founders);
        m->import_exp_des(this->_rep_num, this->_env_num);
        m->push_back_X(this->_X_mean[t]);
        m->push_back_U(this->_X_env[t]);
        m->set_method(5, 1, 1);
        return m;
    }
    long tests(long t) const { return this->test_num(t); }
};

using NamedDE = Named<MCIM_MT_DE, mk_slct_MT_DE>;
using NamedDIE = Named<MCIM_MT_DIE_A, mk_slct_MT_DIE_A>;

// The cells of a row after its location: the estimates of every label.
Vec row_estimates(const std::string& row, std::size_t location_words) {
    const Words w = words(row);
    Vec out;
    for (std::size_t i = location_words; i + 2 < w.size(); i += 3) out.push_back(std::stod(w[i]));
    return out;
}

Vec concat(std::initializer_list<Vec> parts) {
    Vec out;
    for (const Vec& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Vec series(double from, long n, double sign = 1.0) {
    Vec out;
    for (long k = 0; k < n; ++k) out.push_back(sign * (from + static_cast<double>(k)));
    return out;
}

class FounderDominanceEnv : public testutil::DefaultSettings {};

TEST_F(FounderDominanceEnv, HeadLinesOfTheThreeTables) {
    auto d = enginefix::read_population("multiparent/if2_env2");
    NamedDE e(d.get());
    e.init(0);
    e._QTL_rows.assign(1, {});
    e.O_QTLHeadLine(0, 14, 16);
    const Words founders = {"A1", "A2", "A3", "A4", "D12", "D13", "D14", "D23", "D24", "D34"};
    const Words env = {"A1E1",  "A2E1",  "A3E1",  "A4E1",  "A1E2",  "A2E2",  "A3E2",  "A4E2",  "D12E1", "D13E1",
                       "D14E1", "D23E1", "D24E1", "D34E1", "D12E2", "D13E2", "D14E2", "D23E2", "D24E2", "D34E2"};
    Words both = founders;
    both.insert(both.end(), env.begin(), env.end());
    EXPECT_EQ(labels(e._eff_lbl_1[0][0]), founders);
    EXPECT_EQ(labels(e._eff_lbl_2[0][0]), env);
    EXPECT_EQ(labels(e._QTL_rows[0][0]), both);
    for (const std::string* h : {&e._eff_lbl_1[0][0], &e._eff_lbl_2[0][0], &e._QTL_rows[0][0]}) {
        const Words w = words(*h);
        EXPECT_EQ(Words(w.begin(), w.begin() + 4), (Words{"QTL", "interval", "position", "range"}));
        // Location 10 + 14 + 12 + 15, then cells of 16.
        EXPECT_EQ(h->size(), 51u + 16u * (w.size() - 4));
    }
}

TEST_F(FounderDominanceEnv, ScanColumnsAreTheDominanceColumnsInEveryEnvironment) {
    auto d = enginefix::read_population("multiparent/if2_env2");
    NamedDE e(d.get());
    e.init(0);
    const Mat& E = e._X_env[0];
    ASSERT_EQ(E.size(), 2u);
    // On a marker and between markers: column e |Q| + c is column c of the
    // one-environment engine's columns Q on the records of environment e.
    for (double pos : {0.0, 2.5}) {
        SCOPED_TRACE(pos);
        Mat Q, X;
        e.MCIM_MT_D::constr_QTL_mat(0, 7, pos, Q);
        e.constr_QTL_mat(0, 7, pos, X);
        ASSERT_EQ(X.size(), 2 * Q.size());
        for (std::size_t k = 0; k < 2; ++k)
            for (std::size_t c = 0; c < Q.size(); ++c)
                for (std::size_t i = 0; i < Q[c].size(); ++i)
                    ASSERT_EQ(X[k * Q.size() + c][i], Q[c][i] * E[k][i]) << k << " " << c << " " << i;
    }
    // A marker whose four founders carry four alleles, every pair present:
    // ten columns per environment (A1 .. A4, the six pairs).
    Mat X;
    e.constr_QTL_mat(0, 7, 0.0, X);
    EXPECT_EQ(X.size(), 20u);
}

TEST_F(FounderDominanceEnv, EveryGroupReadBackInPushOrderIntoTheThreeTables) {
    // One QTL (founder groups {1}..{4}, six pair groups) and one pair: the
    // model holds, after the environments, A1, AE1, D1, DE1, AA1, AAE1.
    auto d = enginefix::read_population("multiparent/if2_env2_pair");
    NamedDIE e(d.get());
    e.init(0);
    e._QTL_itvl = {{7}};
    e._QTL_pos = {{2.5}};
    e._QTL_range = {{{30}, {34}}};
    e._epi_itvl = {{{15}, {28}}};
    e._epi_pos = {{{2.0}, {1.0}}};
    e._epi_range = {{{18}, {22}, {30}, {34}}};
    e.full_mdl(4);
    EXPECT_EQ(e.widths, (LVec{2, 4, 8, 6, 12, 16, 32}));
    // The general founder effects come back centred over the founders (11
    // ... 14 less 12.5), the founder-by-founder ones over the 16 founder
    // pairs (51 ... 66 less 58.5), the founder-pair ones as they are.
    const Vec general_a = {-1.5, -0.5, 0.5, 1.5};
    Vec general_aa = series(51, 16);
    for (double& v : general_aa) v -= 58.5;
    EXPECT_EQ(e._A_eff[0][0], general_a);
    // The founder interactions come back centred over the founders of each
    // environment (21 ... 24 less 22.5), the founder-by-founder ones over
    // the 16 founder pairs (61 ... 76 less 68.5), the founder-pair
    // (dominance) ones as they are.
    const Vec ae = {-1.5, -0.5, 0.5, 1.5, 1.5, 0.5, -0.5, -1.5};
    Vec aae = concat({series(61, 16), series(61, 16, -1)});
    for (std::size_t i = 0; i < aae.size(); ++i) aae[i] += i < 16 ? -68.5 : 68.5;
    EXPECT_EQ(e._ae[0][0], ae);
    EXPECT_EQ(e._D_eff[0][0], series(31, 6));
    EXPECT_EQ(e._de[0][0], concat({series(41, 6), series(41, 6, -1)}));
    EXPECT_EQ(e._AA_eff[0][0], general_aa);
    EXPECT_EQ(e._aae[0][0], aae);
    // Centring over two environments with every SE 0.5: a general effect's
    // SE becomes sqrt(0.25 + 0.5 / 4); a founder interaction, centred over
    // the four founders too, has the weights ([j = k] - 1/4) ([f = e] - 1/2)
    // over the eight as fitted: 0.25 x 2 (9/16 + 3/16) / 4.
    EXPECT_NEAR(e._A_eff_3[0][0][2], std::sqrt(0.375), 1e-12);
    EXPECT_NEAR(e._A_eff_4[0][0][5], std::sqrt(0.09375), 1e-12);
    // The cells: the founder table A, D; the environment table AE, DE
    // (environment outer); the one-locus table both; the pair row AA, AAE.
    ASSERT_EQ(e._eff_lbl_1[0].size(), 2u);
    ASSERT_EQ(e._eff_lbl_2[0].size(), 2u);
    ASSERT_EQ(e._QTL_rows[0].size(), 2u);
    ASSERT_EQ(e._epi_rows[0].size(), 2u);
    const Vec founder = concat({general_a, series(31, 6)});
    const Vec env = concat({ae, series(41, 6), series(41, 6, -1)});
    EXPECT_EQ(row_estimates(e._eff_lbl_1[0][1], 4), founder);
    EXPECT_EQ(row_estimates(e._eff_lbl_2[0][1], 4), env);
    EXPECT_EQ(row_estimates(e._QTL_rows[0][1], 4), concat({founder, env}));
    EXPECT_EQ(row_estimates(e._epi_rows[0][1], 8), concat({general_aa, aae}));
    EXPECT_EQ(words(e._eff_lbl_1[0][1])[4], "-1.5000(1)");
    // The pair heritabilities are judged at F (E + 1) (QTL + F pairs) tests.
    EXPECT_EQ(e.tests(0), 4 * 3 * (1 + 4));
    EXPECT_NE(e._var_comp_txt[0].find("h^2(IE)"), std::string::npos) << e._var_comp_txt[0];
}

TEST_F(FounderDominanceEnv, CovariatesAndATraitWithoutQTL) {
    // No QTL: the trait is fitted with its background and two covariates;
    // no head line, no effect table, no heritability heading; the
    // covariates are read as their own and their block ends the variance
    // text, which the report does not print without effect rows.
    auto d = enginefix::read_population("multiparent/if2_env2");
    NamedDE e(d.get());
    e.init(0);
    const std::size_t n = e._Y[0].size();
    e._cof_num = 2;
    e._U_C = {{Vec(n, 1.0), Vec(n, 2.0)}};
    for (std::size_t i = 0; i < n; ++i) e._U_C[0][1][i] = std::cos(static_cast<double>(i));
    e._QTL_itvl = {{}};
    e._QTL_pos = {{}};
    e.full_mdl(4);
    EXPECT_EQ(e.widths, (LVec{2}));
    EXPECT_EQ(e._cof_eff[0], (Vec{0.25, 1.25}));
    EXPECT_EQ(e._cof_se[0], (Vec{0.125, 0.125}));
    EXPECT_EQ(e._cof_p[0], (Vec{0.001, 0.002}));
    EXPECT_TRUE(e._eff_lbl_1[0].empty());
    EXPECT_TRUE(e._QTL_rows[0].empty());
    EXPECT_DOUBLE_EQ(e._h2_AE[0], 0.0);
    EXPECT_NE(e._var_comp_txt[0].find("_Covariate_effect"), std::string::npos) << e._var_comp_txt[0];
    std::ostringstream rep;
    e.output(rep, 4, 15, false, false);
    EXPECT_EQ(rep.str().find("_variance_components"), std::string::npos) << rep.str();
    EXPECT_EQ(rep.str().find("_1D_effect"), std::string::npos);
    EXPECT_EQ(rep.str().find("_1D_heritability"), std::string::npos);
    EXPECT_NE(rep.str().find("_trait 1 Trait1\n\n\n\n"), std::string::npos) << rep.str();
}

// The report texts of the engines on tables set by hand.
class OpenDIE : public MCIM_MT_DIE_A {
public:
    explicit OpenDIE(data* d) {
        _data = d;
        _founders = 4;
        init_mktype();
        _trait_num = 1;
        _env_num = 2;
        _rep_num = 1;
        _miu = {20};
        _VP = {4};
        _VG_VP = {0.5};
        _VGE_VP = {0.125};
        _Ve_VP = {0.375};
        _h2_A = {0.25};
        _h2_D = {0.125};
        _h2_I = {0.0625};
        _h2_A_AA = {0.3125};
        _h2_AE = {0.03125};
        _h2_DE = {0.015625};
        _h2_IE = {0.5};
        _h2_I2E = {0.53125};
        _QTL_rows = {{"head"}};
        _epi_rows = {{"head"}};
    }
    using MCIM_MT_E::CalcuRandRC;
    void set_rep(long r) { _rep_num = r; }
};

TEST_F(FounderDominanceEnv, VarianceLinesByReplicationsAndRows) {
    auto d = enginefix::read_population("multiparent/if2_env2");
    OpenDIE e(d.get());
    struct Case {
        long reps;
        bool qtl, pairs;
        std::string lines;
    };
    const std::string one = "V(G)/V(P)      V(GE+e)/V(P)   \n0.5000         0.3750         \n";
    const Case cases[] = {
        // Without rows the two heritability lines stay, empty.
        {1, false, false, one + "\n\n"},
        {2, false, false,
         "V(G)/V(P)      V(GE)/V(P)     V(e)/V(P)      \n0.5000         0.1250         0.3750         \n\n\n"},
        {1, true, false,
         one + "h^2(A)         h^2(D)         h^2(AE)        h^2(DE)        \n"
               "0.2500         0.1250         0.0312         0.0156         \n"},
        {1, true, true,
         one + "h^2(A)         h^2(D)         h^2(I)         h^2(A+AA)      h^2(AE)        h^2(DE)        "
               "h^2(IE)        h^2(AE+AAE)    \n0.2500         0.1250         0.0625         0.3125         "
               "0.0312         0.0156         0.5000         0.5312         \n"},
    };
    for (const Case& c : cases) {
        e.set_rep(c.reps);
        e._QTL_rows[0] = c.qtl ? Words{"head", "row"} : Words{"head"};
        e._epi_rows[0] = c.pairs ? Words{"head", "row"} : Words{"head"};
        e.OutputVarComp(4, 15);
        const std::string& vc = e._var_comp_txt[0];
        ASSERT_EQ(vc.find("_variance_components ( population mean: 20.0000"), 0u) << vc;
        EXPECT_EQ(vc.substr(vc.find('\n') + 1), c.lines) << c.reps << c.qtl << c.pairs;
    }
}

TEST_F(FounderDominanceEnv, InteractionHeritabilitiesAndTheirTotals) {
    // Two QTL on markers (their founder and pair columns as the final model
    // fits them), V(P) 2, two environments. QTL 1's founder interactions
    // (1, 0, 0, -1 | -1, 0, 0, 1) move the lines apart within each
    // environment; QTL 2's are the same for every founder within an
    // environment, so the same for every line there: no share. No pair
    // interaction: no share either.
    auto d = enginefix::read_population("multiparent/if2_env2");
    OpenDIE e(d.get());
    // The records' environment columns.
    e.init(0);
    ASSERT_EQ(e._X_env[0].size(), 2u);
    e._QTL_itvl = {{3, 9}};
    e._QTL_pos = {{0.0, 0.0}};
    e._VP = {2};
    Mat A, D;
    e.QTL_effect_designs(0, 0, A, D);
    ASSERT_EQ(A.size(), 4u);
    ASSERT_EQ(D.size(), 6u);
    e._A_eff = {{Vec(4, 1.0), Vec(4, 1.0)}};
    e._D_eff = {{Vec(6, 1.0), Vec(6, 1.0)}};
    e._ae = {{{1, 0, 0, -1, -1, 0, 0, 1}, {0.5, 0.5, 0.5, 0.5, -0.5, -0.5, -0.5, -0.5}}};
    e._de = {{Vec(12, 0.0), Vec(12, 0.0)}};
    e._epi_num = {0};
    e._h2_AE = {0};
    e._h2_DE = {0};
    e.CalcuRandRC(0);
    const double tol = 1e-12;
    EXPECT_GT(e._ae_h2[0][0][1], 0.01);
    EXPECT_GT(e._ae_h2[0][0][2], 0.01);
    EXPECT_NEAR(e._ae_h2[0][0][0], e._ae_h2[0][0][1] + e._ae_h2[0][0][2], tol);
    // A homozygote carries founder columns summing to 1, a heterozygote too.
    EXPECT_NEAR(e._ae_h2[0][1][0], 0.0, tol);
    EXPECT_NEAR(e._de_h2[0][0][0], 0.0, tol);
    EXPECT_NEAR(e._h2_AE[0], e._ae_h2[0][0][0], tol);
    EXPECT_NEAR(e._h2_DE[0], 0.0, tol);
}

TEST_F(FounderDominanceEnv, InteractionSharesCountWhatTheProbabilitiesLeaveOpen) {
    // A QTL halfway between two markers: each environment's ae and de
    // shares gain the spread that each record's genotype probabilities
    // (the class walk, read here apart from the engine's columns) leave of
    // that environment's values, over all records, over V(P).
    auto d = enginefix::read_population("multiparent/if2_env2");
    OpenDIE e(d.get());
    e.init(0);
    const Mat& env = e._X_env[0];
    ASSERT_EQ(env.size(), 2u);
    const long k = 6;
    const double pos = 0.5 * d->M_dst(d->LG(k), d->SN_to_mk(k) + 1);
    e._QTL_itvl = {{k}};
    e._QTL_pos = {{pos}};
    e._VP = {2};
    Mat A, D;
    e.QTL_effect_designs(0, 0, A, D);
    ASSERT_EQ(A.size(), 4u);
    ASSERT_EQ(D.size(), 6u);
    const Vec ae = {1, 0, 0, -1, -1, 0, 0, 1}, de = {1, 0, 0, 0, 0, -1, -1, 0, 0, 0, 0, 1};
    e._A_eff = {{Vec(4, 0.0)}};
    e._D_eff = {{Vec(6, 0.0)}};
    e._ae = {{ae}};
    e._de = {{de}};
    e._epi_num = {0};
    e._h2_AE = {0};
    e._h2_DE = {0};
    e.CalcuRandRC(0);
    const Vec fitted_ae = e._ae_h2[0][0], fitted_de = e._de_h2[0][0];
    e.open_env_shares(0);
    const LVec& lines = d->_geno_idx[0];
    const std::size_t n = lines.size();
    ASSERT_EQ(env[0].size(), n);
    const long chr = d->LG(k), mk = d->SN_to_mk(k);
    const double L = d->M_dst(chr, mk + 1);
    const std::vector<std::pair<long, long>> classes = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {0, 1},
                                                        {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    Vec open_a(2, 0.0), open_d(2, 0.0);
    for (std::size_t r = 0; r < n; ++r) {
        const std::size_t x = env[0][r] != 0.0 ? 0 : 1;
        Vec p;
        d->calcu_pk(p, lines[r], chr, mk, mk + 1, GenetFunc::r(pos), GenetFunc::r(L - pos), -1L);
        ASSERT_EQ(p.size(), 10u);
        double m1 = 0, m2 = 0, n1 = 0, n2 = 0;
        for (std::size_t c = 0; c < 10; ++c) {
            const double va = 0.5 * (ae[4 * x + classes[c].first] + ae[4 * x + classes[c].second]);
            const double vd = c < 4 ? 0.0 : de[6 * x + c - 4];
            m1 += p[c] * va, m2 += p[c] * va * va, n1 += p[c] * vd, n2 += p[c] * vd * vd;
        }
        open_a[x] += (m2 - m1 * m1) / static_cast<double>(n) / 2.0;
        open_d[x] += (n2 - n1 * n1) / static_cast<double>(n) / 2.0;
    }
    const double tol = 1e-12;
    for (std::size_t x = 0; x < 2; ++x) {
        EXPECT_GT(open_a[x], 0.001);
        EXPECT_NEAR(e._ae_h2[0][0][x + 1] - fitted_ae[x + 1], open_a[x], tol) << x;
        EXPECT_NEAR(e._de_h2[0][0][x + 1] - fitted_de[x + 1], open_d[x], tol) << x;
    }
    EXPECT_NEAR(e._ae_h2[0][0][0], e._ae_h2[0][0][1] + e._ae_h2[0][0][2], tol);
    EXPECT_NEAR(e._h2_AE[0], e._ae_h2[0][0][0], tol);
    EXPECT_NEAR(e._h2_DE[0], e._de_h2[0][0][0], tol);
}

TEST_F(FounderDominanceEnv, CentringKeepsEveryEnvironmentsTotal) {
    // Two sets in three environments: set 0 has general 1 and interactions
    // (2, 1, 0), mean 1: general 2, interactions (1, 0, -1). Set 1 zero
    // throughout stays so, with p 1. SEs: general sqrt(0.04 + 3 x 0.09 / 9),
    // interaction sqrt(0.09 (1 - 2/3) + 0.03).
    Vec g = {1, 0}, gs = {0.2, 0.2}, gp = {0, 0};
    Vec ge = {2, 0, 1, 0, 0, 0}, es(6, 0.3), ep(6, 0.0);
    MCIM_MT::centre_env(g, gs, gp, ge, es, ep, 3, 1e6);
    EXPECT_EQ(g, (Vec{2, 0}));
    EXPECT_EQ(ge, (Vec{1, 0, 0, 0, -1, 0}));
    EXPECT_NEAR(gs[0], std::sqrt(0.07), 1e-12);
    EXPECT_NEAR(es[0], std::sqrt(0.06), 1e-12);
    EXPECT_EQ(gp[1], 1.0);
    EXPECT_EQ(ep[2], 1.0);  // interaction 0 of set 0 in environment 2
    // t 2 / sqrt(0.07) on a million df: p of the normal, 3.9e-14.
    EXPECT_NEAR(gp[0] / std::erfc(2.0 / std::sqrt(0.07) / std::sqrt(2.0)), 1.0, 1e-3);
    EXPECT_NEAR(ep[0] / std::erfc(1.0 / std::sqrt(0.06) / std::sqrt(2.0)), 1.0, 1e-3);
}

TEST_F(FounderDominanceEnv, CentredSEsComeFromTheCovarianceOfTheParts) {
    // One set in two environments: general 1, interactions (2, 0), whose
    // covariance S over (g, ge1, ge2) the fit gives. The general effect 2 is
    // g + (ge1 + ge2) / 2, variance h'Sh = 0.35; the interactions +-1 are
    // +-(ge1 - ge2) / 2, variance 0.15 each (worked separately); the
    // independent form would give 0.7 and 0.45.
    const double S[3][3] = {{0.5, -0.2, -0.2}, {-0.2, 0.4, 0.1}, {-0.2, 0.1, 0.4}};
    Vec g = {1}, gs = {std::sqrt(0.5)}, gp = {0};
    Vec ge = {2, 0}, es = {std::sqrt(0.4), std::sqrt(0.4)}, ep = {0, 0};
    Vec fulls;
    auto combined = [&](const Vec& h, double full, double& se, double& p) {
        if (h.size() != 3) return false;
        double v = 0.0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) v += h[i] * S[i][j] * h[j];
        se = std::sqrt(v);
        p = 0.5;
        fulls.push_back(full);
        return true;
    };
    MCIM_MT::centre_env(g, gs, gp, ge, es, ep, 2, 1e6, combined);
    EXPECT_EQ(g, (Vec{2}));
    EXPECT_EQ(ge, (Vec{1, -1}));
    EXPECT_EQ(fulls, (Vec{2, 1, -1}));
    EXPECT_NEAR(gs[0], std::sqrt(0.35), 1e-12);
    EXPECT_NEAR(es[0], std::sqrt(0.15), 1e-12);
    EXPECT_NEAR(es[1], std::sqrt(0.15), 1e-12);
    EXPECT_EQ(gp[0], 0.5);
    EXPECT_EQ(ep[1], 0.5);
}

TEST_F(FounderDominanceEnv, GeneralEffectsCentredOverTheFounders) {
    // Three sets (weights 1/2, 1/4, 1/4), general effects (3, 1, -3) after
    // centre_env: their weighted mean 1 comes off, (2, 0, -4). With the fit's
    // covariance, set 1 in two environments is tested through the weights
    // ([j = 1] - w_j) on the general effects and half of them on each
    // environment's interactions (as fitted); without it the SE stays and p
    // is that of t = estimate / SE.
    const Vec w = {0.5, 0.25, 0.25};
    Vec g = {3, 1, -3}, gs(3, 0.5), gp(3, 0.0);
    std::vector<Vec> hs;
    auto combined = [&](const Vec& h, double, double& se, double& p) {
        hs.push_back(h);
        se = 0.4;
        p = 0.125;
        return true;
    };
    MCIM_MT::centre_general(w, g, gs, gp, 2, 1e6, combined);
    EXPECT_EQ(g, (Vec{2, 0, -4}));
    ASSERT_EQ(hs.size(), 3u);
    const Vec h1 = {-0.5, 0.75, -0.25, -0.25, 0.375, -0.125, -0.25, 0.375, -0.125};
    ASSERT_EQ(hs[1].size(), h1.size());
    for (std::size_t i = 0; i < h1.size(); ++i) EXPECT_NEAR(hs[1][i], h1[i], 1e-12) << i;
    EXPECT_EQ(gs, Vec(3, 0.4));
    EXPECT_EQ(gp, Vec(3, 0.125));

    g = {3, 1, -3};
    gs.assign(3, 0.5);
    MCIM_MT::centre_general(w, g, gs, gp, 2, 1e6);
    EXPECT_EQ(gs, Vec(3, 0.5));
    EXPECT_EQ(gp[1], 1.0);  // an estimate of 0
    EXPECT_NEAR(gp[0] / std::erfc(2.0 / 0.5 / std::sqrt(2.0)), 1.0, 1e-3);
    EXPECT_ANY_THROW(MCIM_MT::centre_general(Vec{1.0}, g, gs, gp, 2, 1e6));
}

TEST_F(FounderDominanceEnv, InteractionsCentredOverTheFoundersOfEachEnvironment) {
    // Three sets, the first of two founders (weights 1/2, 1/4, 1/4), two
    // environments, interactions as fitted (2, 0, -2) and (-2, 0, 2): the
    // environments' weighted means 0.5 and -0.5 come off. SE of cell (set 0,
    // environment 1) without the covariance, all raw SEs 2: the weights
    // (1/2, -1/4, -1/4) x (1/2, -1/2) give 4 x 2 (1/16 + 1/64 + 1/64).
    const Vec w = {0.5, 0.25, 0.25}, raw = {2, 0, -2, -2, 0, 2}, raw_se(6, 2.0);
    Vec g = {0, 0, 0}, gs(3, 0.1), gp(3, 1.0);
    Vec ge = raw, es = raw_se, ep(6, 0.0);
    MCIM_MT::centre_env(g, gs, gp, ge, es, ep, 2, 1e6);
    MCIM_MT::centre_within_env(w, raw, raw_se, ge, es, ep, 2, 1e6);
    const Vec want = {1.5, -0.5, -2.5, -1.5, 0.5, 2.5};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(ge[i], want[i], 1e-12) << i;
    EXPECT_EQ(g, (Vec{0, 0, 0}));
    EXPECT_NEAR(es[0], std::sqrt(0.75), 1e-12);
    EXPECT_NEAR(ep[0] / std::erfc(1.5 / std::sqrt(0.75) / std::sqrt(2.0)), 1.0, 1e-3);
    // With the fit's covariance the test sees the weights of both centrings
    // over (general, interactions as fitted): for set 2 in environment 2,
    // (w_j - [j = 2]) (1/2) in environment 1 and the negative in 2.
    std::vector<Vec> hs;
    auto combined = [&](const Vec& h, double, double& se, double& p) {
        hs.push_back(h);
        se = 1.0;
        p = 0.25;
        return true;
    };
    ge = raw;
    es = raw_se;
    MCIM_MT::centre_env(g, gs, gp, ge, es, ep, 2, 1e6);
    MCIM_MT::centre_within_env(w, raw, raw_se, ge, es, ep, 2, 1e6, combined);
    ASSERT_EQ(hs.size(), 6u);
    const Vec h5 = {0, 0, 0, 0.25, 0.125, -0.375, -0.25, -0.125, 0.375};
    for (std::size_t i = 0; i < h5.size(); ++i) EXPECT_NEAR(hs[5][i], h5[i], 1e-12) << i;
    EXPECT_EQ(es[5], 1.0);
    EXPECT_EQ(ep[5], 0.25);
}

TEST_F(FounderDominanceEnv, ReportPrintsTheEnvironmentTableUnderItsOwnHeading) {
    // A founder table without rows but an environment table with one: the
    // environment table gets the "_1D_effect" heading.
    auto d = enginefix::read_population("multiparent/if2_env2");
    NamedDE e(d.get());
    e._trait_num = 1;
    e._QTL_rows = {{"all-head", "all-row"}};
    e._eff_lbl_1 = {{"founder-head"}};
    e._eff_lbl_2 = {{"env-head", "env-row"}};
    e._var_comp_txt = {"VC\n"};
    e._QTL_RC_txt = {"RC\n"};
    std::ostringstream rep;
    e.output(rep, 4, 15, false, false);
    const std::string body = rep.str().substr(rep.str().find("_trait 1"));
    EXPECT_EQ(body.substr(0, body.find("_Configuration")).substr(0, body.find("RC\n") + 3),
              "_trait 1 Trait1\n\nVC\n\n\n_1D_effect\nenv-head\nenv-row\n\nRC\n");
    e._eff_lbl_1 = {{"founder-head", "founder-row"}};
    std::ostringstream both;
    e.output(both, 4, 15, false, false);
    EXPECT_NE(both.str().find("_1D_effect\nfounder-head\nfounder-row\n\nenv-head\nenv-row\n\nRC\n"), std::string::npos)
        << both.str();
}

// The first QTL row of an environment report: position and the estimates of
// the founder table (4 + 6 cells) and of the environment table (20 cells).
struct EnvRows {
    double position = 0;
    Vec founder, env, env_se;
};

EnvRows env_rows(const std::string& rep) {
    EnvRows r;
    const std::size_t at = rep.find("_1D_effect\n");
    if (at == std::string::npos) return r;
    std::istringstream in(rep.substr(at));
    std::string line;
    std::getline(in, line);
    // Each table: its head, its rows, an empty line.
    std::vector<std::string> first_rows;
    for (int table = 0; table < 2; ++table) {
        std::getline(in, line);
        std::string row;
        std::getline(in, row);
        first_rows.push_back(row);
        while (!row.empty() && std::getline(in, row)) {
        }
    }
    r.position = std::stod(words(first_rows[0])[2]);
    r.founder = row_estimates(first_rows[0], 4);
    r.env = row_estimates(first_rows[1], 4);
    const Words w = words(first_rows[1]);
    for (std::size_t i = 5; i + 1 < w.size(); i += 3) r.env_se.push_back(std::stod(w[i]));
    return r;
}

class FounderDominanceEnvRuns : public enginefix::Only1DSettings {};

// The --only-1D run of the map and data file of a path prefix.
testutil::VarnexRun run_only_1d(const std::string& stem, const char* report) {
    return testutil::run_varnex({"--map", stem + ".map", "--txt", stem + ".txt", "--only-1D", "1"}, report);
}

TEST_F(FounderDominanceEnvRuns, PlantedEffectsComeBackInIF2RIAndRIXAndANullStaysClean) {
    struct Case {
        const char* stem;
        double position;
        Vec a, d;      // general founder and pair effects
        Vec ae1, de1;  // environment 1's deviations (environment 2: negated)
        double a_tol;
        // h^2(A) and h^2(D) of least squares at the lines' true founders
        // (the .qtl file; founder dosages and heterozygote indicators within
        // each environment, the general effect their mean), by a separate
        // script; negative: not asked. Then h^2(AE) and h^2(DE) of the same
        // fit (each environment's deviations from the general effects).
        double ls_A, ls_D, ls_AE, ls_DE;
    };
    const Case cases[] = {
        {"if2_env2", 32.0, {1, 0.5, -0.5, -1}, {1, 0, -1, -1, 0, 1}, {1, 0, 0, -1}, {1, 0, 0, 0, 0, -1}, 0.3, 0.1149,
         0.2205, 0.1080, 0.0974},
        // 40 strains: the founders' effects are seen through few lines, so
        // only the signs of the large ones are asked for.
        {"rix_env2", 41.0, {-1.5, 1.5, 0.5, -0.5}, {0, 1.2, 0, 0, -1.2, 0}, {-1, 0, 0, 1}, Vec(6, 0.0), 0.0, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        const std::string stem = testutil::data_path(std::string("multiparent/") + c.stem);
        const testutil::VarnexRun r = run_only_1d(stem, "de.pre");
        ASSERT_EQ(r.status, 0) << r.console;
        const EnvRows row = env_rows(r.report);
        ASSERT_EQ(row.founder.size(), 10u) << r.report;
        ASSERT_EQ(row.env.size(), 20u) << r.report;
        EXPECT_NEAR(row.position, c.position, 5.0);
        for (int k = 0; k < 4; ++k) {
            if (c.a_tol > 0) {
                EXPECT_NEAR(row.founder[k], c.a[k], c.a_tol) << k;
            }
            if (std::fabs(c.a[k]) >= 1) {
                EXPECT_GT(row.founder[k] * c.a[k], 0.5) << "A " << k;
            }
        }
        for (int k = 0; k < 6; ++k)
            if (std::fabs(c.d[k]) >= 1) {
                EXPECT_GT(row.founder[4 + k] * c.d[k], 0.4) << "D " << k;
            }
        // Planted interactions of +-1 come back beyond 0.5 with their signs
        // in both environments; each set's interactions sum to 0.
        for (int k = 0; k < 4; ++k) {
            if (c.ae1[k] != 0) {
                EXPECT_GT(row.env[k] * c.ae1[k], 0.5) << "AE " << k;
            }
            EXPECT_NEAR(row.env[k] + row.env[4 + k], 0.0, 1e-3) << k;
        }
        for (int k = 0; k < 6; ++k) {
            if (c.de1[k] != 0) {
                EXPECT_GT(row.env[8 + k] * c.de1[k], 0.5) << "DE " << k;
            }
            EXPECT_NEAR(row.env[8 + k] + row.env[14 + k], 0.0, 1e-3) << k;
        }
        // One record per line in each environment: the split of V(P) into
        // V(G) and V(GE+e) as the shares measure them is not estimable.
        const std::size_t g = r.report.find("V(G)/V(P)      V(GE+e)/V(P)");
        ASSERT_NE(g, std::string::npos) << r.report;
        EXPECT_EQ(words(r.report.substr(r.report.find('\n', g) + 1, 30)), Words({"---", "---"}));
        EXPECT_NE(r.report.find("Total Heritability: --- )"), std::string::npos);
        const std::size_t h = r.report.find("h^2(AE)");
        ASSERT_NE(h, std::string::npos);
        const Words vc = words(r.report.substr(r.report.find('\n', h) + 1, 60));
        EXPECT_GT(std::stod(vc[2]), 0.01) << "h^2(AE)";
        // The shares count what the lines' genotype probabilities leave
        // open as well as what their fitted values show.
        if (c.ls_A > 0) {
            EXPECT_NEAR(std::stod(vc[0]), c.ls_A, 0.035) << "h^2(A)";
            EXPECT_NEAR(std::stod(vc[1]), c.ls_D, 0.035) << "h^2(D)";
        }
        // Within each environment as well (each environment's spread left
        // open counted).
        if (c.ls_AE > 0) {
            EXPECT_NEAR(std::stod(vc[2]), c.ls_AE, 0.012) << "h^2(AE)";
            EXPECT_NEAR(std::stod(vc[3]), c.ls_DE, 0.012) << "h^2(DE)";
        }
        EXPECT_NE(r.report.find("h^2(de2)"), std::string::npos);
    }
    // No QTL planted: no effect table.
    const std::string stem = testutil::data_path("multiparent/if2_env2_null");
    const testutil::VarnexRun r = run_only_1d(stem, "null.pre");
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.report.find("_1D_effect"), std::string::npos) << r.report;
}

TEST_F(FounderDominanceEnvRuns, InteractionCellsAreThoseOfLeastSquaresWithFounderEffectsSummingToZero) {
    // Least squares (a separate script) at the genotypes of the marker next
    // to the reported position: founder dosages, heterozygote indicators,
    // both within each environment; founder effects summing to 0 over the
    // founders in each environment and over the environments. Environment
    // 1's founder interactions and their SEs. Without planted pair
    // interactions (rix_env2, founder4_dom_env) the fit leaves them out, as
    // the report's random pair groups shrink them to about 0; if2_env2 has
    // them planted and fitted. The fitted interactions used to carry a
    // constant per environment (-0.63, -0.70, -0.94 in environment 1), which
    // the environment means cannot be told from.
    //
    // The general effects of rix_env2 (A1 .. A4 centred, D12 .. D34):
    // least squares gives -1.146, 0.680, 0.851, -0.385 and 0.321, 0.983,
    // 0.030, 0.377, -0.648, -0.103; the report's groups are random, and the
    // same script's best linear unbiased predictions (founder, pair and
    // founder-by-environment groups random, variances 0.86, 0.26, 0.42 by
    // moments from least squares, residual 1.04; general effect the founder
    // group plus its mean interaction) give the values below: the pair
    // effects shrink by about 11% and the founder effects move with them.
    // Over founder variances from 0.3 to 2 those move by at most 0.03.
    struct Case {
        const char* path;
        Vec ae1, se1;
        double tol;  // the report's groups are random and shrink a little
        double se_tol;
        Vec a_blup, d_blup;
    };
    const Case cases[] = {
        {"tests/data/multiparent/rix_env2", {-0.9169, 0.0912, -0.0963, 0.9221}, {0.1055, 0.1127, 0.0938, 0.1046},
         0.05, 0.05, {-1.0616, 0.6369, 0.8558, -0.4311}, {0.2600, 0.8766, -0.0074, 0.3580, -0.5849, -0.0967}},
        {"examples/founder4_dom_env", {0.9383, 0.0289, 0.0310, -0.9982}, {0.0874, 0.0931, 0.0909, 0.0964}, 0.05,
         0.05, {}, {}},
        // The pair interactions' shrinkage moves the founder ones more here,
        // and the random groups' SEs are below those of least squares.
        {"tests/data/multiparent/if2_env2", {1.0506, 0.0417, -0.0668, -1.0255}, {}, 0.12, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string stem = std::string(VARNEX_SOURCE_DIR) + "/" + c.path;
        const testutil::VarnexRun r = run_only_1d(stem, "ls.pre");
        ASSERT_EQ(r.status, 0) << r.console;
        const EnvRows row = env_rows(r.report);
        ASSERT_EQ(row.env.size(), 20u) << r.report;
        ASSERT_EQ(row.env_se.size(), 20u) << r.report;
        double sum1 = 0.0, sum2 = 0.0;
        for (int k = 0; k < 4; ++k) {
            sum1 += row.env[k];
            sum2 += row.env[4 + k];
            EXPECT_NEAR(row.env[k], c.ae1[k], c.tol) << "A" << k + 1 << "E1";
            if (!c.se1.empty()) {
                EXPECT_NEAR(row.env_se[k] / c.se1[k], 1.0, c.se_tol) << "SE of A" << k + 1 << "E1";
            }
        }
        EXPECT_NEAR(sum1, 0.0, 2e-4);
        EXPECT_NEAR(sum2, 0.0, 2e-4);
        if (c.a_blup.empty()) continue;
        ASSERT_EQ(row.founder.size(), 10u);
        const double mean = (row.founder[0] + row.founder[1] + row.founder[2] + row.founder[3]) / 4.0;
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(row.founder[k] - mean, c.a_blup[k], 0.03) << "A" << k + 1;
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(row.founder[4 + k], c.d_blup[k], 0.03) << "D " << k;
    }
}

TEST_F(FounderDominanceEnvRuns, ReplicationsSplitTheLinesFromTheirInteractionsInTheSharesTerms) {
    // 150 IF2RI lines, two environments, two replications. A separate
    // script's balanced ANOVA (E[MS_L] = s2e + r s2GE + r E s2G,
    // E[MS_LE] = s2e + r s2GE) gives s2G .578, s2GE .613, s2e .998; the
    // shares measure the general effect as a line's mean over the
    // environments, so V(G) = s2G + s2GE / E and V(GE) = s2GE (1 - 1/E):
    // .4042, .1401, .4557 of V(P) (the components as fitted: .2642, .2801).
    const std::string stem = testutil::data_path("multiparent/if2_env2_reps");
    const testutil::VarnexRun r =
        testutil::run_varnex({"--map", stem + ".map", "--txt", stem + ".txt", "--only-1D", "1"}, "reps.pre");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::size_t g = r.report.find("V(G)/V(P)      V(GE)/V(P)     V(e)/V(P)");
    ASSERT_NE(g, std::string::npos) << r.report;
    const Words v = words(r.report.substr(r.report.find('\n', g) + 1, 45));
    ASSERT_EQ(v.size(), 3u) << r.report;
    EXPECT_NEAR(std::stod(v[0]), 0.4042, 0.01);
    EXPECT_NEAR(std::stod(v[1]), 0.1401, 0.01);
    EXPECT_NEAR(std::stod(v[2]), 0.4557, 0.01);
    // The total is the same either way.
    const std::size_t t = r.report.find("Total Heritability: ");
    ASSERT_NE(t, std::string::npos);
    EXPECT_NEAR(std::stod(r.report.substr(t + 20, 8)), 1.0 - std::stod(v[2]), 1e-4);
}

TEST_F(FounderDominanceEnvRuns, JackknifeRoadTestsTheInteractionGroups) {
    // With a Gibbs size of 0 every group, the interaction groups included,
    // is tested by the jackknife.
    auto d = enginefix::read_population("multiparent/if2_env2");
    g_GibbsSmplSize = 0;
    std::unique_ptr<MCIM> e(MCIM_creator::maclloc_MCIM(d.get()));
    auto* de = dynamic_cast<MCIM_MT_DE*>(e.get());
    ASSERT_NE(de, nullptr);
    e->implement(100);
    ASSERT_FALSE(de->_ae[0].empty());
    const Vec& ae = de->_ae[0][0];
    const Vec& p = de->_ae_p[0][0];
    ASSERT_EQ(ae.size(), 8u);
    EXPECT_GT(ae[0], 0.5);
    EXPECT_LT(ae[3], -0.5);
    EXPECT_LT(p[0], 0.05);
    EXPECT_LT(p[3], 0.05);
    EXPECT_GT(de->_h2_AE[0], 0.0);
}

class FounderDominanceEnvPairs : public testutil::DefaultSettings {};

TEST_F(FounderDominanceEnvPairs, DefaultRunFindsThePairAndItsInteractionsOnAnyThreadCount) {
    // Planted: pair 2:20 x 3:32, founders 1 and 2 against 3 and 4 at each
    // locus, cells +-2.5 in environment 1 and +-0.5 in environment 2
    // (general +-1.5, interactions +-1).
    const std::string stem = testutil::data_path("multiparent/if2_env2_pair");
    const std::regex time("Time used: [0-9:]+");
    std::string reports[2];
    const char* threads[] = {"1", "8"};
    for (int i = 0; i < 2; ++i) {
        const testutil::VarnexRun r = testutil::run_varnex(
            {"--map", stem + ".map", "--txt", stem + ".txt", "--threads", threads[i]}, "diepair.pre");
        ASSERT_EQ(r.status, 0) << r.console;
        reports[i] = std::regex_replace(r.report, time, "");
    }
    EXPECT_EQ(reports[1], reports[0]);
    const std::string& rep = reports[0];
    const std::size_t at = rep.find("_2D_effect\n");
    ASSERT_NE(at, std::string::npos) << rep;
    std::istringstream in(rep.substr(at));
    std::string line, head, row;
    std::getline(in, line);
    std::getline(in, head);
    std::getline(in, row);
    const Words labs = labels(head);
    ASSERT_EQ(labs.size(), 48u);
    EXPECT_EQ(labs[16], "AA11E1");
    EXPECT_EQ(labs[47], "AA44E2");
    const Words w = words(row);
    EXPECT_NEAR(std::stod(w[2]), 20.0, 5.0);
    EXPECT_NEAR(std::stod(w[6]), 32.0, 5.0);
    const Vec cells = row_estimates(row, 8);
    ASSERT_EQ(cells.size(), 48u);
    const Vec planted = {1, 1, -1, -1, 1, 1, -1, -1, -1, -1, 1, 1, -1, -1, 1, 1};
    int general = 0, env1 = 0;
    double sum1 = 0.0, sum2 = 0.0;
    for (int c = 0; c < 16; ++c) {
        general += cells[c] * planted[c] > 0;
        env1 += cells[16 + c] * planted[c] > 0;
        EXPECT_NEAR(cells[16 + c] + cells[32 + c], 0.0, 1e-3);
        sum1 += cells[16 + c];
        sum2 += cells[32 + c];
    }
    // No constant per environment: the cells of each are interactions alone
    // (16 cells of 4 printed decimals).
    EXPECT_NEAR(sum1, 0.0, 1e-3);
    EXPECT_NEAR(sum2, 0.0, 1e-3);
    EXPECT_GE(general, 15);
    EXPECT_GE(env1, 13);
    EXPECT_NE(rep.find("h^2(aae1)      h^2(aae2)"), std::string::npos) << rep;
    EXPECT_NE(rep.find("h^2(IE)        h^2(AE+AAE)"), std::string::npos) << rep;
}

}  // namespace
