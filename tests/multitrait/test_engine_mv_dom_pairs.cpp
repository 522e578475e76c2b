// Trait sets of F2-type populations with epistatic pairs (the group engines
// with dominance): the terms and read-back places of every trait's final
// model, the pair designs of the scans, the heterosis of pairs worked out by
// hand, and planted QTL and pairs found in one and in two environments while
// a null population stays clean.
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
#include "doubles/population_files.h"
#include "doubles/predict_engines.h"
#include "engine/MCIM_creator.h"
#include "models/dominance/HetFunc.h"
#include "models/multitrait/MCIM_MV_DIE_A.h"
#include "models/multitrait/MCIM_MV_DIE_B.h"
#include "models/multitrait/MCIM_MV_DI_A.h"
#include "models/multitrait/MCIM_MV_DI_B.h"
#include "group_run.h"
#include "test_util.h"

using testdoubles::RecordedByPlace;
using testdoubles::RecordingModel;

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;
using LVec = std::vector<long>;
using Words = std::vector<std::string>;
using testutil::lines_of;
using testutil::words;

class GroupDomPairs : public testutil::DefaultSettings {};

// Two QTL and one pair of set 0, in intervals of both maps of the tests.
template <class E>
void two_QTL_one_pair(E& e) {
    e._QTL_itvl = {{3, 12}};
    e._QTL_pos = {{4.0, 2.0}};
    e._QTL_range = {{{1.0, 0.5}, {6.0, 4.0}}};
    e._epi_itvl = {{{4}, {22}}};
    e._epi_pos = {{{1.0}, {3.0}}};
    e._epi_range = {{{0.0}, {2.0}, {2.0}, {4.0}}};
}

Vec times(const Vec& x, const Vec& y) {
    Vec z(x.size());
    for (std::size_t k = 0; k < x.size(); ++k) z[k] = x[k] * y[k];
    return z;
}

Words tail(const Words& w, std::size_t n) { return Words(w.end() - static_cast<long>(n), w.end()); }

}  // namespace

// With two QTL, one pair and no covariate the fixed columns are the mean,
// A(q0), A(q1), D(q0), D(q1) and the pair's AA (A of q0 read 4 back from the
// last, D 2, AA 0); with the dominance-related epistasis AA, AD, DA, DD follow
// (A 7, D 5, AA 3, DD 0), DA being D of the first locus times A of the
// second. Estimates name their places (fixed column k: 100 + k).
TEST_F(GroupDomPairs, TraitModelsReadTheirEffectsBack) {
    auto d = enginefix::read_population("multitrait/f2_pair");
    {
        RecordedByPlace<MCIM_MV_DI_A> e(d.get());
        e.init(0);
        two_QTL_one_pair(e);
        e.fixed_p = {0.0, 0.001, 0.5, 0.5, 0.5, 0.001};
        e.full_mdl(4);
        ASSERT_EQ(e.seen.columns.size(), 6u);
        Vec xA0, xD0, xA1, xD1, xi, xj;
        e.xA(xA0, 0, 3, 4.0);
        e.xD(xD0, 0, 3, 4.0);
        e.xD(xD1, 0, 12, 2.0);
        EXPECT_EQ(e.seen.columns[1], xA0);
        EXPECT_EQ(e.seen.columns[3], xD0);
        EXPECT_EQ(e.seen.columns[4], xD1);
        e.xA_inter(xi, 0, 4, 1.0);
        e.xA_inter(xj, 0, 22, 3.0);
        EXPECT_EQ(e.seen.columns[5], times(xi, xj));
        ASSERT_EQ(e._set_trait_num[0], 2);
        for (long j = 0; j < 2; ++j) {
            SCOPED_TRACE(j);
            EXPECT_EQ(e._A_eff[0][j], (Vec{101.0, 102.0}));
            EXPECT_EQ(e._D_eff[0][j], (Vec{103.0, 104.0}));
            EXPECT_EQ(e._AA_eff[0][j], (Vec{105.0}));
            EXPECT_EQ(e._QTL_sig[0][j], (LVec{1, 0}));
            EXPECT_EQ(e._epi_sig[0][j], (LVec{1}));
            // The 1D heritabilities show D; the 2D ones AA alone.
            EXPECT_EQ(words(lines_of(e._RC_text[0][j])[1]), (Words{"QTL", "h^2(a)", "h^2(d)"}));
            EXPECT_EQ(words(lines_of(e._RC_2D_text[0][j])[1]), (Words{"QTL_i", "QTL_j", "h^2(aa)"}));
            EXPECT_EQ(tail(words(e.MCIM_MV::_epi_rows[0][j][0]), 3), (Words{"AA", "SE", "P-Value"}));
            EXPECT_EQ(tail(words(e.MCIM_MV::_QTL_rows[0][j][0]), 6),
                      (Words{"A", "SE", "P-Value", "D", "SE", "P-Value"}));
            // No pair heterosis: the trait's totals are its QTL's.
            EXPECT_DOUBLE_EQ(e._general_HMP[0][j], 0.5 * 103.0);
        }
        EXPECT_EQ(e._QTL_never_sig[0], (LVec{1}));
    }
    {
        RecordedByPlace<MCIM_MV_DI_B> e(d.get());
        e.init(0);
        two_QTL_one_pair(e);
        // The pair is kept on its DD alone.
        e.fixed_p = {0.0, 0.001, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.001};
        e.full_mdl(4);
        ASSERT_EQ(e.seen.columns.size(), 9u);
        Vec xi, xj, Di, Dj;
        e.xA_inter(xi, 0, 4, 1.0);
        e.xA_inter(xj, 0, 22, 3.0);
        e.xD(Di, 0, 4, 1.0);
        e.xD(Dj, 0, 22, 3.0);
        EXPECT_EQ(e.seen.columns[5], times(xi, xj));
        EXPECT_EQ(e.seen.columns[6], times(xi, Dj));
        EXPECT_EQ(e.seen.columns[7], times(Di, xj));
        EXPECT_EQ(e.seen.columns[8], times(Di, Dj));
        for (long j = 0; j < 2; ++j) {
            SCOPED_TRACE(j);
            EXPECT_EQ(e._A_eff[0][j], (Vec{101.0, 102.0}));
            EXPECT_EQ(e._D_eff[0][j], (Vec{103.0, 104.0}));
            EXPECT_EQ(e._AA_eff[0][j], (Vec{105.0}));
            EXPECT_EQ(e._AD_eff[0][j], (Vec{106.0}));
            EXPECT_EQ(e._DA_eff[0][j], (Vec{107.0}));
            EXPECT_EQ(e._DD_eff[0][j], (Vec{108.0}));
            EXPECT_EQ(e._DD_P[0][j], (Vec{0.001}));
            const std::vector<std::string>& pairs = e.MCIM_MV::_epi_rows[0][j];
            ASSERT_EQ(pairs.size(), 2u);
            EXPECT_EQ(tail(words(pairs[0]), 12), (Words{"AA", "SE", "P-Value", "AD", "SE", "P-Value", "DA", "SE",
                                                         "P-Value", "DD", "SE", "P-Value"}));
            EXPECT_EQ(tail(words(pairs[1]), 12), (Words{"---", "---", "---", "---", "---", "---", "---", "---",
                                                         "---", "108.0000", "8.5000", "1.000e-03"}));
            EXPECT_EQ(words(lines_of(e._RC_2D_text[0][j])[1]),
                      (Words{"QTL_i", "QTL_j", "h^2(aa)", "h^2(ad)", "h^2(da)", "h^2(dd)"}));
            // The pair's heterosis enters the trait's totals.
            EXPECT_DOUBLE_EQ(e._epi_Hr_sum[0][j], e._Hr_qq[0][j][0]);
            EXPECT_DOUBLE_EQ(e._general_HMP[0][j], 0.5 * 103.0 + e._Hr_qq[0][j][0]);
        }
    }
}

// In two environments the random groups are the environments, AE(q0),
// AE(q1), DE(q0), DE(q1), then AAE of the pair (AE of q0 5 back from the
// residual, DE 3, AAE 1, environments 6); with AAE, ADE, DAE and DDE the
// environments stand 9 back. Level l of group g predicts 10 g + l. A pair
// kept on the DDE of one environment shows "---" in every other cell.
TEST_F(GroupDomPairs, EnvironmentModelsReadTheirEffectsBack) {
    auto d = enginefix::read_population("multitrait/f2_env_pair");
    {
        RecordedByPlace<MCIM_MV_DIE_A> e(d.get());
        e.init(0);
        two_QTL_one_pair(e);
        e.fixed_p = {0.0, 0.001};
        e.full_mdl(4);
        ASSERT_EQ(e.seen.groups.size(), 6u);
        EXPECT_EQ(e.seen.groups[0], e._X_env[0]);
        Vec x;
        Mat U;
        e.xD(x, 0, 3, 4.0);
        MatFunc::inter_coeff(x, e._X_env[0], U);
        MatFunc::centre_within_env(U, e._X_env[0]);
        EXPECT_EQ(e.seen.groups[3], U);
        for (long j = 0; j < 2; ++j) {
            SCOPED_TRACE(j);
            EXPECT_EQ(e._AE_eff[0][j], (Mat{{10.0, 11.0}, {20.0, 21.0}}));
            EXPECT_EQ(e._DE_eff[0][j], (Mat{{30.0, 31.0}, {40.0, 41.0}}));
            EXPECT_EQ(e._AAE_eff[0][j], (Mat{{50.0, 51.0}}));
            EXPECT_EQ(e._env_eff_MV[0][j], (Vec{0.0, 1.0}));
            EXPECT_EQ(e._D_eff[0][j], (Vec{103.0, 104.0}));
            EXPECT_EQ(tail(words(e.MCIM_MV::_QTL_rows[0][j][0]), 3), (Words{"DE2", "SE", "P-Value"}));
        }
    }
    {
        RecordedByPlace<MCIM_MV_DIE_B> e(d.get());
        e.init(0);
        two_QTL_one_pair(e);
        e.fixed_p = {0.0, 0.001};
        e.random_p.assign(9, Vec());
        e.random_p[8] = {0.5, 0.001};
        e.full_mdl(4);
        ASSERT_EQ(e.seen.groups.size(), 9u);
        ASSERT_EQ(e.seen.columns.size(), 9u);
        for (long j = 0; j < 2; ++j) {
            SCOPED_TRACE(j);
            EXPECT_EQ(e._AAE_eff[0][j], (Mat{{50.0, 51.0}}));
            EXPECT_EQ(e._ADE_eff[0][j], (Mat{{60.0, 61.0}}));
            EXPECT_EQ(e._DAE_eff[0][j], (Mat{{70.0, 71.0}}));
            EXPECT_EQ(e._DDE_eff[0][j], (Mat{{80.0, 81.0}}));
            EXPECT_EQ(e._DDE_P[0][j][0], (Vec{0.5, 0.001}));
            EXPECT_EQ(e._env_eff_MV[0][j], (Vec{0.0, 1.0}));
            EXPECT_EQ(e._epi_sig[0][j], (LVec{1}));
            const std::vector<std::string>& pairs = e.MCIM_MV::_epi_rows[0][j];
            ASSERT_EQ(pairs.size(), 2u);
            EXPECT_EQ(tail(words(pairs[0]), 6), (Words{"DDE1", "SE", "P-Value", "DDE2", "SE", "P-Value"}));
            Words want(12 + 21, "---");
            want.insert(want.end(), {"81.0000", "0.2000", "1.000e-03"});
            EXPECT_EQ(tail(words(pairs[1]), want.size()), want);
            const Words rc = words(lines_of(e._RC_2D_text[0][j])[1]);
            EXPECT_EQ(tail(rc, 3), (Words{"h^2(dde)", "h^2(dde1)", "h^2(dde2)"}));
        }
    }
}

// The pair design of one pair of test positions: AA, AD, DA, DD (DA the
// dominance code of the first locus times the additive code of the second);
// in two environments each of them times every environment column, column
// g m + e for product g and environment e.
TEST_F(GroupDomPairs, PairDesigns) {
    auto d = enginefix::read_population("multitrait/f2_env_pair");
    const Vec Ai{1, 0, -1, 1}, Di{-0.5, 0.5, -0.5, -0.5}, Aj{1, -1, 0, -1}, Dj{-0.5, -0.5, 0.5, -0.5};
    const Mat want{{1, 0, 0, -1}, {-0.5, 0, -0.5, -0.5}, {-0.5, -0.5, 0, 0.5}, {0.25, -0.25, -0.25, 0.25}};
    RecordedByPlace<MCIM_MV_DI_B> b(d.get());
    Mat M{{9.0}};
    b.constr_epi_mat(0, Ai, Di, Aj, Dj, M);
    EXPECT_EQ(M, want);

    RecordedByPlace<MCIM_MV_DIE_B> e(d.get());
    e._X_env = {{{1, 0, 1, 0}, {0, 1, 0, 1}}};
    e.constr_epi_mat(0, Ai, Di, Aj, Dj, M);
    ASSERT_EQ(M.size(), 8u);
    for (std::size_t g = 0; g < 4; ++g)
        for (std::size_t env = 0; env < 2; ++env)
            for (std::size_t n = 0; n < 4; ++n)
                EXPECT_EQ(M[g * 2 + env][n], e._X_env[0][env][n] * want[g][n]) << g << " " << env << " " << n;
}

namespace {

// One trait of one set, in two environments, with its effects set by hand on
// the map of f2_pair (chromosome 1: markers 0, 8.2, 16.6, 23.4, 36.5 cM;
// Haldane; interval k of chromosome 1 has the number k, of chromosome 3 the
// number 20 + k). QTL: (a 1.2, d 0.8), (a -1.2, d 0.8), and one without a
// row. Pairs, with their loci and AA, DD: two chromosomes (0.4, 0.8); 1-2 at
// 1.0 x 1-3 at 5.7 cM, 12.7 cM apart (1, 1); one interval, 1-4 at 9.0 and
// 2.5 cM (1, -1); and one without a row.
template <class E>
struct HetProbe : E {
    explicit HetProbe(data* d) : MCIM(d, nullptr) {
        this->_trait_num = 1;
        this->_env_num = 2;
        this->_obs_MV = {Mat(2)};
        this->_QTL_num = {3};
        this->_epi_num = {4};
        this->size_dom_tables(true);
        this->_set_trait_num = {1};
        this->_QTL_itvl = {{1, 2, 3}};
        this->_A_eff = {{{1.2, -1.2, 5.0}}};
        this->_D_eff = {{{0.8, 0.8, 5.0}}};
        this->_QTL_sig = {{{1, 1, 0}}};
        this->_AE_eff = {{{{0.1, -0.1}, {0.0, 0.0}, {1.0, 1.0}}}};
        this->_DE_eff = {{{{0.4, -0.4}, {0.2, -0.2}, {1.0, 1.0}}}};
        this->_epi_itvl = {{{1, 2, 4, 1}, {22, 3, 4, 22}}};
        this->_epi_pos = {{{1.0, 1.0, 9.0, 1.0}, {1.0, 5.7, 2.5, 1.0}}};
        this->_AA_eff = {{{0.4, 1.0, 1.0, 7.0}}};
        this->_DD_eff = {{{0.8, 1.0, -1.0, 7.0}}};
        this->_epi_sig = {{{1, 1, 1, 0}}};
        this->_AAE_eff = {{{{0.2, -0.2}, {0.0, 0.0}, {0.0, 0.0}, {5.0, 5.0}}}};
        this->_DDE_eff = {{{{0.4, -0.4}, {0.0, 0.0}, {0.0, 0.0}, {5.0, 5.0}}}};
        this->MCIM_MV::_QTL_rows = {{{"head", "row"}}};
        this->MCIM_MV::_epi_rows = {{{"head", "row"}}};
    }
};

}  // namespace

// HMP(q) = d/2, HBP(q) = HMP(q) - a; Hr(qq) = (c/2 - 1) aa + (1 + c^2)/4 dd
// with c = 1 - 2r = exp(-2 d / 100) under Haldane's function, d in whole cM
// (12.7 cM counts as 12; two loci of one interval |9.0 - 2.5| = 6.5 -> 6),
// c = 0 for two chromosomes. Items without a row add nothing.
TEST_F(GroupDomPairs, PairHeterosisByHand) {
    double c_aa = 0, c_dd = 0;
    HetFunc::pair_het_coeff(0.1, c_aa, c_dd);
    EXPECT_NEAR(c_aa + c_dd, -0.19, 1e-12);

    auto d = enginefix::read_population("multitrait/f2_pair");
    ASSERT_EQ(d->LG(2), d->LG(3));
    ASSERT_DOUBLE_EQ(d->M_M_dst(d->LG(2), d->SN_to_mk(2), d->SN_to_mk(3)), 8.4);
    auto Hr = [](double cM, double aa, double dd) {
        const double c = std::exp(-2.0 * cM / 100.0);
        return (c / 2 - 1) * aa + (1 + c * c) / 4 * dd;
    };
    const Vec pairs{-0.4 + 0.2, Hr(12, 1, 1), Hr(6, 1, -1), 0.0};
    const double HMP = 0.4 + 0.4, HBP = (0.4 - 1.2) + (0.4 + 1.2);
    const double sum = pairs[0] + pairs[1] + pairs[2];

    HetProbe<MCIM_MV_DI_B> b(d.get());
    b._env_num = 1;
    b.CalcuHR(0, 0);
    ASSERT_EQ(b._Hr_qq[0][0].size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(b._Hr_qq[0][0][k], pairs[k], 1e-12) << k;
    EXPECT_NEAR(b._HBP_q[0][0][1], 1.6, 1e-12);
    EXPECT_NEAR(b._epi_Hr_sum[0][0], sum, 1e-12);
    EXPECT_NEAR(b._general_HMP[0][0], HMP + sum, 1e-12);
    EXPECT_NEAR(b._general_HBP[0][0], HBP + sum, 1e-12);

    HetProbe<MCIM_MV_DIE_B> e(d.get());
    e.CalcuHR(0, 0);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(e._Hr_qq[0][0][k], pairs[k], 1e-12) << k;
    ASSERT_EQ(e._Hr_qqe[0][0].size(), 4u);
    EXPECT_NEAR(e._Hr_qqe[0][0][0][0], -0.2 + 0.1, 1e-12);
    EXPECT_NEAR(e._Hr_qqe[0][0][0][1], 0.2 - 0.1, 1e-12);
    EXPECT_TRUE(e._Hr_qqe[0][0][3].empty());
    // Per environment: the general value, the QTL's HMP(qe) = de/2 (or
    // HBP(qe) = de/2 - ae) and the pairs' Hr(qqe).
    const Vec hmp_e{0.2 + 0.1, -0.2 - 0.1}, hbp_e{0.2 - 0.1 + 0.1, -0.2 + 0.1 - 0.1}, hr_e{-0.1, 0.1};
    for (std::size_t env = 0; env < 2; ++env) {
        EXPECT_NEAR(e._env_HMP[0][0][env], HMP + sum + hmp_e[env] + hr_e[env], 1e-12) << env;
        EXPECT_NEAR(e._env_HBP[0][0][env], HBP + sum + hbp_e[env] + hr_e[env], 1e-12) << env;
    }
    e.OutputHR(4, 15);
    const std::vector<std::string> text = lines_of(e._epi_heterosis_text[0][0]);
    ASSERT_EQ(text.size(), 5u);
    EXPECT_EQ(text[0], "_epistasis_heterosis");
    EXPECT_EQ(words(text[1]), (Words{"QTL_i", "QTL_j", "Hr(qq)", "Hr(qqe1)", "Hr(qqe2)"}));
    EXPECT_EQ(words(text[2]), (Words{"1-1", "3-2", "-0.2000", "-0.1000", "0.1000"}));
    EXPECT_EQ(words(text[4])[0], "1-4");
}

namespace {

// One "_2D_effect" row of a trait: its loci and the cells after them
// (NaN for "---").
struct PairRow {
    long c1 = 0, c2 = 0;
    double p1 = 0, p2 = 0;
    Vec cells;
};
struct TraitReport {
    Vec A, A_SE, D, D_SE, QTL_pos;
    std::vector<PairRow> pairs;
    Words pair_head;
    // Hr(qq) and, in two environments, Hr(qqe1); HMP(q) and HMP(qe1).
    Vec Hr, Hr_e1, HMP_q, HMP_qe1;
    double mid_parent = NAN;  // its first column: general, or environment 1
};

double cell(const std::string& w) { return w == "---" ? NAN : std::stod(w); }

std::vector<TraitReport> read_report(const std::string& report) {
    std::vector<TraitReport> out;
    std::string in;
    for (const std::string& line : lines_of(report)) {
        const Words w = words(line);
        if (!w.empty() && w[0] == "_trait") out.emplace_back();
        if (w.empty()) {
            in.clear();
            continue;
        }
        if (w.size() == 1 && w[0][0] == '_') {
            in = w[0];
            continue;
        }
        if (out.empty()) continue;
        TraitReport& t = out.back();
        if (in == "_heterosis" && w[0] == "mid-parent") t.mid_parent = std::stod(w[1]);
        if (in == "_1D_effect" && w[0] != "QTL") {
            t.QTL_pos.push_back(std::stod(w[2]));
            t.A.push_back(cell(w[4]));
            t.A_SE.push_back(cell(w[5]));
            t.D.push_back(cell(w[7]));
            t.D_SE.push_back(cell(w[8]));
        }
        if (in == "_QTL_heterosis" && w[0] != "QTL") {
            t.HMP_q.push_back(std::stod(w[1]));
            if (w.size() > 3) t.HMP_qe1.push_back(std::stod(w[2]));
        }
        if (in == "_2D_effect" && w[0] == "QTL_i") t.pair_head = w;
        if (in == "_2D_effect" && w[0] != "QTL_i") {
            PairRow r;
            r.c1 = std::stol(w[0].substr(0, w[0].find('-')));
            r.p1 = std::stod(w[2]);
            r.c2 = std::stol(w[4].substr(0, w[4].find('-')));
            r.p2 = std::stod(w[6]);
            for (std::size_t k = 8; k < w.size(); ++k) r.cells.push_back(cell(w[k]));
            t.pairs.push_back(r);
        }
        if (in == "_epistasis_heterosis" && w[0] != "QTL_i") {
            t.Hr.push_back(std::stod(w[2]));
            if (w.size() > 3) t.Hr_e1.push_back(std::stod(w[3]));
        }
    }
    return out;
}

// Planted: a QTL at 2:42 (A 1 and 0.6, D 1 and 0.6) and the pair 1:35 x 3:52
// (AA 1 and 0.6, DD 2 and 1.2) of the two traits. A trait's AA may show
// "---" where its interactions are strong.
void expect_planted(const std::vector<TraitReport>& traits, bool high_order) {
    const double A[] = {1.0, 0.6}, AA[] = {1.0, 0.6}, DD[] = {2.0, 1.2};
    ASSERT_EQ(traits.size(), 2u);
    for (std::size_t j = 0; j < 2; ++j) {
        SCOPED_TRACE(j);
        const TraitReport& t = traits[j];
        ASSERT_EQ(t.QTL_pos.size(), 1u);
        EXPECT_NEAR(t.QTL_pos[0], 42.0, 10.0);
        EXPECT_NEAR(t.A[0], A[j], 3 * t.A_SE[0]);
        EXPECT_NEAR(t.D[0], A[j], 3 * t.D_SE[0]);
        std::size_t k = 0;
        while (k < t.pairs.size() && !(t.pairs[k].c1 == 1 && t.pairs[k].c2 == 3 &&
                                       std::fabs(t.pairs[k].p1 - 35.0) <= 10.0 &&
                                       std::fabs(t.pairs[k].p2 - 52.0) <= 10.0))
            ++k;
        ASSERT_LT(k, t.pairs.size()) << "no pair near 1:35 x 3:52";
        const PairRow& p = t.pairs[k];
        if (!std::isnan(p.cells[0])) {
            EXPECT_NEAR(p.cells[0], AA[j], 3 * p.cells[1]);
        }
        if (!high_order) continue;
        // AA, AD, DA, DD: DD at cells 9 to 11.
        ASSERT_GE(p.cells.size(), 12u);
        EXPECT_NEAR(p.cells[9], DD[j], 3 * p.cells[10]);
        // Unlinked loci: Hr(qq) = -AA + DD/4 of the printed estimates; the
        // trait's mid-parent heterosis (in environment 1 with its
        // environment values) adds the pairs' to its QTL's.
        ASSERT_EQ(t.Hr.size(), t.pairs.size());
        const double aa = std::isnan(p.cells[0]) ? 0.0 : p.cells[0];
        EXPECT_NEAR(t.Hr[k], -aa + 0.25 * p.cells[9], 2e-4);
        ASSERT_EQ(t.HMP_q.size(), 1u);
        double mid = t.HMP_q[0];
        for (double h : t.Hr) mid += h;
        if (!t.Hr_e1.empty()) {
            mid += t.HMP_qe1[0];
            for (double h : t.Hr_e1) mid += h;
        }
        EXPECT_NEAR(t.mid_parent, mid, 5e-4);
    }
}

}  // namespace

// The default run of trait sets of an F2 (MCIM_MV_DI_B), in one and in two
// environments (MCIM_MV_DIE_B), and the same without the dominance-related
// epistasis (the _A engines): the planted QTL and pair of both traits are
// found, with their heterosis; the report does not depend on the threads. A
// RIX set and a null F2 set show no pair.
TEST_F(GroupDomPairs, PlantedPairs) {
    struct Case {
        const char* stem;
        bool high_order;
        const std::type_info& engine;
        Words head_end;
    };
    const Case cases[] = {
        {"multitrait/f2_pair", true, typeid(MCIM_MV_DI_B), {"DD", "SE", "P-Value"}},
        {"multitrait/f2_pair", false, typeid(MCIM_MV_DI_A), {"AA", "SE", "P-Value"}},
        {"multitrait/f2_env_pair", true, typeid(MCIM_MV_DIE_B), {"DDE2", "SE", "P-Value"}},
        {"multitrait/f2_env_pair", false, typeid(MCIM_MV_DIE_A), {"AAE2", "SE", "P-Value"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stem) + (c.high_order ? " high order" : " AA only"));
        g_MapHighOrderEpi = c.high_order;
        grouptest::GroupRun r;
        grouptest::map(r, c.stem, 3, 200);
        ASSERT_TRUE(typeid(*r.e) == c.engine) << typeid(*r.e).name();
        const std::vector<TraitReport> traits = read_report(r.report);
        expect_planted(traits, c.high_order);
        for (const TraitReport& t : traits) EXPECT_EQ(tail(t.pair_head, 3), c.head_end);
        const bool env = std::string(c.stem).find("env") != std::string::npos;
        EXPECT_EQ(r.report.find("_trait\t") != std::string::npos, !env);
        EXPECT_EQ(r.report.find("_epistasis_heterosis") != std::string::npos, c.high_order);
        EXPECT_EQ(r.report.find("Hr(qqe2)") != std::string::npos, c.high_order && env);
        if (c.high_order && !env) {
            grouptest::GroupRun one;
            grouptest::map(one, c.stem, 1, 200);
            EXPECT_EQ(one.report, r.report);
        }
    }
    g_MapHighOrderEpi = true;
    // The grouped RIX set (a QTL at 2:40 of both traits, no pair) runs the
    // same engine and shows no pair.
    {
        g_Threads = 2;
        auto rix = testdoubles::load_population(testutil::data_path("crosses/rix_qtl.map"),
                                                testutil::data_path("crosses/rix_groups.txt"));
        std::unique_ptr<MCIM> e(MCIM_creator::maclloc_MCIM(rix.get()));
        ASSERT_TRUE(e && typeid(*e) == typeid(MCIM_MV_DI_B));
        testing::internal::CaptureStdout();
        e->implement(200);
        std::ostringstream os;
        e->output(os, g_precision, 15, false, false);
        testing::internal::GetCapturedStdout();
        const std::vector<TraitReport> traits = read_report(os.str());
        ASSERT_EQ(traits.size(), 2u);
        for (const TraitReport& t : traits) {
            ASSERT_EQ(t.QTL_pos.size(), 1u);
            EXPECT_NEAR(t.QTL_pos[0], 40.0, 10.0);
            EXPECT_TRUE(t.pairs.empty());
        }
    }
    grouptest::GroupRun null;
    grouptest::map(null, "multitrait/f2_dom_null", 2, 200);
    ASSERT_TRUE(typeid(*null.e) == typeid(MCIM_MV_DI_B));
    EXPECT_EQ(null.report.find("_1D_effect"), std::string::npos);
    EXPECT_EQ(null.report.find("_2D_effect"), std::string::npos);
}
