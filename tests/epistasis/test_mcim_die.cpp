// The dominance epistasis engines with environments: the pairs' 4E test
// columns, where the final models read every effect back, the row and
// heritability cells of a pair that interacts in one environment only, the
// heterosis per environment against values worked out by hand, and the
// default run end to end on an F2 in two environments with a planted pair.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "doubles/engine_fixture.h"
#include "doubles/env_popu.h"
#include "doubles/population_files.h"
#include "doubles/recorded_engine.h"
#include "engine/MCIM_creator.h"
#include "epistasis/pair_fixture.h"
#include "models/epistasis/MCIM_DIE_A.h"
#include "models/epistasis/MCIM_DIE_B.h"
#include "models/epistasis/MCIM_IE.h"
#include "selection/mk_slct_DE.h"
#include "selection/mk_slct_DIE_A.h"
#include "selection/mk_slct_DIE_B.h"
#include "stats/Hend3_Permu.h"
#include "test_util.h"

using testdoubles::RecordedByPlace;
using testdoubles::RecordingModel;

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;
using LVec = std::vector<long>;
using Words = std::vector<std::string>;

using testutil::pad;

// Eight F2 individuals' values, four in each of two environments.
EnvPopu f2_two_env() {
    EnvPopu p;
    p.path = {0};
    p.y = {1, 2, 3, 4, 5, 6, 7, 8};
    p.env = {"E1", "E2", "E1", "E2", "E2", "E1", "E1", "E2"};
    p.g = {1, 0, -1, 1, 0, -1, 1, 0};
    p.indi = {"a", "a", "b", "b", "c", "c", "d", "d"};
    return p;
}

// Two QTL (out of map order) and one pair, one cofactor.
template <class Engine>
void two_qtl_one_pair(RecordedByPlace<Engine>& e, const EnvPopu& p) {
    e.init(0);
    e._QTL_itvl = {{4, 1}};
    e._QTL_pos = {{5.0, 2.0}};
    e._QTL_range = {{{3.0, 0.5}, {8.0, 3.5}}};
    e._epi_itvl = {{{2}, {4}}};
    e._epi_pos = {{{3.0}, {1.0}}};
    e._epi_range = {{{3.0}, {5.0}, {1.0}, {4.0}}};
    e._U_C = {{p.cof[0]}};
}

class DomEpiEnv : public testutil::DefaultSettings {};

}  // namespace

// Column k E + e is pair column k (AA, AD, DA, DD) in environment e.
TEST_F(DomEpiEnv, TestColumnsAreEffectMajor) {
    EnvPopu p = f2_two_env();
    MCIM_DIE_B e(&p, nullptr);
    e.init(0);
    Vec ai, di, aj, dj;
    e.xA(ai, 0, 1, 3.0);
    e.xD(di, 0, 1, 3.0);
    e.xA(aj, 0, 4, 7.0);
    e.xD(dj, 0, 4, 7.0);
    Mat M(2, Vec(3, 9.0));
    e.constr_epi_mat(0, ai, di, aj, dj, M);
    ASSERT_EQ(M.size(), 8u);
    for (std::size_t u = 0; u < ai.size(); ++u) {
        const double kinds[4] = {ai[u] * aj[u], ai[u] * dj[u], aj[u] * di[u], di[u] * dj[u]};
        for (std::size_t k = 0; k < 4; ++k)
            for (std::size_t env = 0; env < 2; ++env) {
                const bool here = p.env[u] == (env == 0 ? "E1" : "E2");
                EXPECT_DOUBLE_EQ(M[k * 2 + env][u], here ? kinds[k] : 0.0) << k << " " << env << " " << u;
            }
    }
}

// C = 1, Q = 2, P = 1. MCIM_DIE_A: fixed mean 0, A 1-2, D 3-4, AA 5,
// cofactor 6 (read at A 5, 4; D 3, 2; AA 1; cofactor 0); random groups
// environments 0, AE 1-2, DE 3-4, AAE 5 (read at AE 5, 4; DE 3, 2; AAE 1;
// environments 6).
TEST_F(DomEpiEnv, WithoutDominanceEpistasisEffectsAreReadByPlace) {
    EnvPopu p = f2_two_env();
    p.cof = {{0.1, 0.4, 0.2, 0.7, 0.3, 0.5, 0.9, 0.6}};
    RecordedByPlace<MCIM_DIE_A> e(&p);
    two_qtl_one_pair(e, p);
    e.fixed_p = {0.0, 0.01};
    e.full_mdl(4);
    ASSERT_EQ(e.seen.columns.size(), 7u);
    ASSERT_EQ(e.seen.groups.size(), 6u);
    Vec d1;
    e.xD(d1, 0, 1, 2.0);
    EXPECT_EQ(e.seen.columns[3], d1);
    EXPECT_EQ(e._a[0], (Vec{101, 102}));
    EXPECT_EQ(e._d[0], (Vec{103, 104}));
    EXPECT_EQ(e._aa[0], Vec{105});
    EXPECT_EQ(e._cof_eff[0], Vec{106});
    EXPECT_EQ(e._env_eff[0], (Vec{0, 1}));
    EXPECT_EQ(e._ae[0], (Mat{{10, 11}, {20, 21}}));
    EXPECT_EQ(e._de[0], (Mat{{30, 31}, {40, 41}}));
    EXPECT_EQ(e._aae[0], (Mat{{50, 51}}));
    EXPECT_TRUE(e._ad.empty() || e._ad[0].empty());
    // The 1D heading through DE2, and the variance block's five cells.
    const Words head = testutil::words(e._QTL_rows[0][0]);
    EXPECT_EQ(Words(head.begin() + 4, head.end()),
              (Words{"A", "SE", "P-Value", "D", "SE", "P-Value", "AE1", "SE", "P-Value", "AE2", "SE", "P-Value",
                     "DE1", "SE", "P-Value", "DE2", "SE", "P-Value"}));
    const std::string& vc = e._var_comp_txt[0];
    EXPECT_NE(vc.find(pad("h^2(A+D)", 15) + pad("h^2(AE+DE)", 15) + pad("h^2(I)", 15) + pad("h^2(IE)", 15) +
                      pad("V(e)/V(P)", 15) + "\n"),
              std::string::npos)
        << vc;
    EXPECT_NE(vc.find(pad("h^2(A)", 15) + pad("h^2(D)", 15) + pad("h^2(AE)", 15) + pad("h^2(DE)", 15) + "\n"),
              std::string::npos)
        << vc;
    EXPECT_EQ(e._epi_HR_txt.size(), 0u);
}

// The same with all four pair kinds: fixed mean 0, A 1-2, D 3-4, AA 5, AD 6,
// DA 7, DD 8, cofactor 9 (read at A 8, 7; D 6, 5; AA 4; AD 3; DA 2; DD 1;
// cofactor 0); random environments 0, AE 1-2, DE 3-4, AAE 5, ADE 6, DAE 7,
// DDE 8 (read at AE 8, 7; DE 6, 5; AAE 4 ... DDE 1; environments 9). The
// pair's only significant effect is AAE in environment 2: its row shows that
// triple alone, and its heritability line the AAE total and h^2(aae2).
TEST_F(DomEpiEnv, HighOrderEffectsRowsAndHeritabilities) {
    EnvPopu p = f2_two_env();
    p.cof = {{0.1, 0.4, 0.2, 0.7, 0.3, 0.5, 0.9, 0.6}};
    RecordedByPlace<MCIM_DIE_B> e(&p);
    two_qtl_one_pair(e, p);
    e.random_p = {{}, {}, {}, {}, {}, {0.5, 0.01}};
    e.full_mdl(4);

    ASSERT_EQ(e.seen.columns.size(), 10u);
    ASSERT_EQ(e.seen.groups.size(), 9u);
    Vec ai, di, aj, dj;
    e.xA(ai, 0, 2, 3.0);
    e.xD(di, 0, 2, 3.0);
    e.xA(aj, 0, 4, 1.0);
    e.xD(dj, 0, 4, 1.0);
    Vec ad(ai.size()), da(ai.size());
    for (std::size_t u = 0; u < ai.size(); ++u) {
        ad[u] = ai[u] * dj[u];
        da[u] = di[u] * aj[u];
    }
    EXPECT_EQ(e.seen.columns[6], ad);
    EXPECT_EQ(e.seen.columns[7], da);
    Mat U;
    MatFunc::inter_coeff(da, e._X_env[0], U);
    MatFunc::centre_within_env(U, e._X_env[0]);
    EXPECT_EQ(e.seen.groups[7], U);

    EXPECT_EQ(e._a[0], (Vec{101, 102}));
    EXPECT_EQ(e._d[0], (Vec{103, 104}));
    EXPECT_EQ(e._aa[0], Vec{105});
    EXPECT_EQ(e._ad[0], Vec{106});
    EXPECT_EQ(e._da[0], Vec{107});
    EXPECT_EQ(e._dd[0], Vec{108});
    EXPECT_EQ(e._cof_eff[0], Vec{109});
    EXPECT_EQ(e._env_eff[0], (Vec{0, 1}));
    EXPECT_EQ(e._ae[0], (Mat{{10, 11}, {20, 21}}));
    EXPECT_EQ(e._de[0], (Mat{{30, 31}, {40, 41}}));
    EXPECT_EQ(e._aae[0], (Mat{{50, 51}}));
    EXPECT_EQ(e._ade[0], (Mat{{60, 61}}));
    EXPECT_EQ(e._dae[0], (Mat{{70, 71}}));
    EXPECT_EQ(e._dde[0], (Mat{{80, 81}}));

    const std::string dash3 = pad("---", 12) + pad("---", 12) + pad("---", 12);
    ASSERT_EQ(e._epi_rows[0].size(), 2u);
    std::string cells;
    for (int k = 0; k < 5; ++k) cells += dash3;  // AA, AD, DA, DD, AAE1
    cells += pad("51.0000", 12) + pad("0.2000", 12) + pad("1.000e-02", 12);
    for (int k = 0; k < 6; ++k) cells += dash3;  // ADE, DAE, DDE
    EXPECT_EQ(e._epi_rows[0][1].substr(e._epi_rows[0][1].size() - cells.size()), cells);
    EXPECT_EQ(e._QTL_shown[0], (LVec{0, 0}));

    // F2 at sample ratio 0.5: the additive coefficient's variance is
    // 0.5 x 0.5 = 0.25, so AAE2 counts 51^2 x 0.25^2; V(e) is the last of the
    // ten components (1 .. 10) of the recording model.
    const double aae2 = 51.0 * 51.0 * 0.0625, VP = aae2 + 10.0;
    EXPECT_DOUBLE_EQ(e._VP[0], VP);
    EXPECT_DOUBLE_EQ(e._h2_IE[0], aae2 / VP);
    std::ostringstream h2;
    h2 << std::fixed << std::setprecision(4) << aae2 / VP;
    std::string line = pad("1-2", 10) + pad("2-1", 10);
    for (int k = 0; k < 4; ++k) line += pad("---", 15);
    line += pad(h2.str(), 15) + pad("---", 15) + pad(h2.str(), 15);
    for (int k = 0; k < 9; ++k) line += pad("---", 15);
    const std::string& rc = e._epi_RC_txt[0];
    ASSERT_NE(rc.find('\n'), std::string::npos);
    EXPECT_EQ(rc.substr(rc.rfind('\n', rc.size() - 2) + 1), line + "\n");
    EXPECT_EQ(testutil::words(rc.substr(rc.find('\n') + 1, rc.find('\n', rc.find('\n') + 1) - rc.find('\n') - 1)),
              (Words{"QTL_i", "QTL_j", "h^2(aa)", "h^2(ad)", "h^2(da)", "h^2(dd)", "h^2(aae)", "h^2(aae1)",
                     "h^2(aae2)", "h^2(ade)", "h^2(ade1)", "h^2(ade2)", "h^2(dae)", "h^2(dae1)", "h^2(dae2)",
                     "h^2(dde)", "h^2(dde1)", "h^2(dde2)"}));
}

// Hand-filled tables of one trait in two environments: QTL heterosis
// HMP(q) = d/2, HBP(q) = d/2 - a (per environment from de and ae); a pair on
// two chromosomes gives Hr(qq) = 0.25 DD - AA and Hr(qqe) = 0.25 DDE - AAE;
// a pair on one chromosome 9 cM apart (Haldane) uses f = 1 - 2r = e^-0.18.
// The environment totals are the trait's plus the sums of HMP(qe) and Hr(qqe);
// the pair left out of the table still counts.
TEST_F(DomEpiEnv, HeterosisPerEnvironmentByHand) {
    EnvPopu p = f2_two_env();
    p._M_dst = {{0, 10, 10}, {0, 12}};  // the fake map's distances, for the pairs' linkage
    MCIM_DIE_B e(&p, nullptr);
    e.init(0);
    e._QTL_num = {2};
    e._a = {{1.0, -0.5}};
    e._d = {{0.8, 0.4}};
    e._ae = {{{0.2, -0.2}, {0.1, -0.1}}};
    e._de = {{{0.3, -0.3}, {0.0, 0.6}}};
    e._epi_num = {2};
    // Pair 0: intervals 1 (chromosome 1) and 4 (chromosome 2); pair 1:
    // intervals 1 and 2 of chromosome 1, at 4 and 3 cM: 10 - 4 + 3 = 9 cM.
    e._epi_itvl = {{{1, 1}, {4, 2}}};
    e._epi_pos = {{{2.0, 4.0}, {6.0, 3.0}}};
    e._aa = {{2.0, 1.0}};
    e._dd = {{1.2, -0.8}};
    e._aae = {{{0.5, -0.5}, {0.2, 0.1}}};
    e._dde = {{{0.4, -0.4}, {-0.3, 0.3}}};
    e._epi_shown = {{0, 1}};
    e._epi_rows = {{"head", "row"}};
    e._QTL_rows = {{}};
    e._QTL_shown = {{0, 0}};
    for (auto* v : {&e._HMP, &e._HBP, &e._HMP_ttl, &e._HBP_ttl, &e._Hr_epi}) v->assign(1, 0.0);
    for (auto* v : {&e._HMP_q, &e._HBP_q, &e._Hr_qq, &e._HMP_env, &e._HBP_env, &e._HMP_ttl_env, &e._HBP_ttl_env,
                    &e._Hr_epi_env})
        v->assign(1, Vec());
    for (auto* v : {&e._HMP_qe, &e._HBP_qe, &e._Hr_qqe}) v->assign(1, Mat());
    e.CalcuHR(0);

    const double f = std::exp(-0.18), caa = 0.5 * f - 1.0, cdd = 0.25 * (1.0 + f * f);
    const Vec hr{0.25 * 1.2 - 2.0, caa * 1.0 + cdd * -0.8};
    const Mat hre{{0.25 * 0.4 - 0.5, 0.25 * -0.4 + 0.5}, {caa * 0.2 + cdd * -0.3, caa * 0.1 + cdd * 0.3}};
    ASSERT_EQ(e._Hr_qq[0].size(), 2u);
    ASSERT_EQ(e._Hr_qqe[0].size(), 2u);
    for (int k = 0; k < 2; ++k) {
        EXPECT_NEAR(e._Hr_qq[0][k], hr[k], 1e-12) << k;
        for (int env = 0; env < 2; ++env) EXPECT_NEAR(e._Hr_qqe[0][k][env], hre[k][env], 1e-12) << k << env;
    }
    EXPECT_NEAR(e._HMP_q[0][0], 0.4, 1e-12);
    EXPECT_NEAR(e._HBP_q[0][1], 0.2 + 0.5, 1e-12);
    const double mp = 0.4 + 0.2 + hr[0] + hr[1], bp = (0.4 - 1.0) + (0.2 + 0.5) + hr[0] + hr[1];
    EXPECT_NEAR(e._HMP_ttl[0], mp, 1e-12);
    EXPECT_NEAR(e._HBP_ttl[0], bp, 1e-12);
    const Vec hmpe{0.15 + 0.0, -0.15 + 0.3}, hbpe{(0.15 - 0.2) + (0.0 - 0.1), (-0.15 + 0.2) + (0.3 + 0.1)};
    for (int env = 0; env < 2; ++env) {
        const double hr_env = hre[0][env] + hre[1][env];
        EXPECT_NEAR(e._HMP_ttl_env[0][env], mp + hmpe[env] + hr_env, 1e-12) << env;
        EXPECT_NEAR(e._HBP_ttl_env[0][env], bp + hbpe[env] + hr_env, 1e-12) << env;
    }

    // Only the reported pair is printed, every value with the precision.
    e.OutputHR(4, 15);
    std::ostringstream v;
    v << std::fixed << std::setprecision(4);
    auto cell = [&](double x) {
        v.str("");
        v << x;
        return pad(v.str(), 15);
    };
    EXPECT_EQ(e._epi_HR_txt[0], "_epistasis_heterosis\n" + pad("QTL_i", 10) + pad("QTL_j", 10) + pad("Hr(qq)", 15) +
                                    pad("Hr(qqe1)", 15) + pad("Hr(qqe2)", 15) + "\n" + pad("1-1", 10) +
                                    pad("1-2", 10) + cell(hr[1]) + cell(hre[1][0]) + cell(hre[1][1]) + "\n");
}

// Both loci of a pair in one interval, locus j left of locus i (7 and 2 cM):
// their distance is |7 - 2| = 5 cM, not -5, so f = e^-0.1 (Haldane) in the
// pair's heterosis and in every environment's.
TEST_F(DomEpiEnv, PairInOneIntervalTakesTheDistanceOfItsLoci) {
    EnvPopu p = f2_two_env();
    p._M_dst = {{0, 10, 10}, {0, 12}};
    MCIM_DIE_B e(&p, nullptr);
    e.init(0);
    e._QTL_num = {0};
    e._a = {{}};
    e._d = {{}};
    e._ae = {{}};
    e._de = {{}};
    e._epi_num = {1};
    e._epi_itvl = {{{1}, {1}}};
    e._epi_pos = {{{7.0}, {2.0}}};
    e._aa = {{1.0}};
    e._dd = {{2.0}};
    e._aae = {{{0.4, -0.4}}};
    e._dde = {{{0.2, 0.6}}};
    for (auto* v : {&e._HMP, &e._HBP, &e._HMP_ttl, &e._HBP_ttl, &e._Hr_epi}) v->assign(1, 0.0);
    for (auto* v : {&e._HMP_q, &e._HBP_q, &e._Hr_qq, &e._HMP_env, &e._HBP_env, &e._HMP_ttl_env, &e._HBP_ttl_env,
                    &e._Hr_epi_env})
        v->assign(1, Vec());
    for (auto* v : {&e._HMP_qe, &e._HBP_qe, &e._Hr_qqe}) v->assign(1, Mat());
    ASSERT_NO_THROW(e.CalcuHR(0));
    const double f = std::exp(-0.1), caa = 0.5 * f - 1.0, cdd = 0.25 * (1.0 + f * f);
    EXPECT_NEAR(e._Hr_qq[0][0], caa * 1.0 + cdd * 2.0, 1e-12);
    EXPECT_NEAR(e._Hr_qqe[0][0][0], caa * 0.4 + cdd * 0.2, 1e-12);
    EXPECT_NEAR(e._Hr_qqe[0][0][1], caa * -0.4 + cdd * 0.6, 1e-12);
    EXPECT_NEAR(e._HMP_ttl_env[0][1], e._Hr_qq[0][0] + e._Hr_qqe[0][0][1], 1e-12);
}

// A pair cell kept by its entries (the product in each of many
// environments) is the additive engine's cell alone: the dominance engine
// derived from it makes its own cells (AA, AD, DA and DD in each
// environment) and never takes that form, or its grid would test AA only.
TEST_F(DomEpiEnv, OnlyTheAdditiveCellIsKeptByItsEntries) {
    EnvPopu p = f2_two_env();
    // One record of each environment not zero: each column at most an
    // eighth not zero.
    const Vec a = {1, -1, 0, 0, 0, 0, 0, 0}, d(8, 0.5);
    Hend3_Permu permu(1);
    const Mat mean = {Vec(8, 1.0)};
    permu.PushBackY(p.y);
    permu.Init();
    permu.PushBackX(mean);
    permu.PrepareF_Test(Hend3_ST::Orders{{7, 6, 5, 4, 3, 2, 1, 0}});
    MCIM_IE additive(&p, nullptr);
    MCIM_DIE_A dominance(&p, nullptr);
    for (MCIM_IE* e : {&additive, static_cast<MCIM_IE*>(&dominance)}) {
        e->init(0);
        Hend3_Permu::SparseSets sets;
        const bool kept = e->sparse_epi_set(0, a, d, a, d, permu, sets);
        if (e == &dominance) {
            EXPECT_FALSE(kept);
            EXPECT_EQ(sets.count, 0);
            continue;
        }
        ASSERT_TRUE(kept);
        ASSERT_EQ(sets.count, 1);
        Mat M;
        e->constr_epi_mat(0, a, d, a, d, M);
        ASSERT_EQ(sets.Columns(), static_cast<long>(M.size()));
        for (std::size_t c = 0; c < M.size(); ++c) {
            PermuKernel::SparseColumn want;
            ASSERT_TRUE(PermuKernel::SparseOf(M[c].data(), 8, want));
            EXPECT_EQ(sets.cols[c].pos, want.pos) << c;
            EXPECT_EQ(sets.cols[c].val, want.val) << c;
        }
    }
}

namespace {

const std::string kF2 = "epistasis/f2_pair_env2";

}  // namespace

TEST_F(DomEpiEnv, FactoryBuildsTheEnginesWithTheirSelectors) {
    auto d = enginefix::read_population(kF2);
    struct Case {
        bool high, scan;
        const std::type_info& engine;
        const std::type_info& selector;
    } cases[] = {{true, true, typeid(MCIM_DIE_B), typeid(mk_slct_DIE_B)},
                 {false, true, typeid(MCIM_DIE_A), typeid(mk_slct_DIE_A)},
                 {true, false, typeid(MCIM_DIE_B), typeid(mk_slct_DE)}};
    for (const Case& c : cases) {
        g_MapHighOrderEpi = c.high;
        g_2D_scan = c.scan;
        std::unique_ptr<MCIM> e(MCIM_creator::maclloc_MCIM(d.get()));
        ASSERT_TRUE(e);
        EXPECT_TRUE(typeid(*e) == c.engine) << typeid(*e).name();
        ASSERT_NE(e->_mk_slct, nullptr);
        EXPECT_TRUE(typeid(*e->_mk_slct) == c.selector) << typeid(*e->_mk_slct).name();
    }
}

// F2, 200 individuals in two environments; QTL on chromosome 2 at 42 cM
// (A 1, D 0.5), a pair at 35 cM of chromosome 1 and 52 cM of chromosome 3
// with AA 2.0 in environment 1 and 0.4 in environment 2 (AA 1.2, AAE 0.8 and
// -0.8) and DD 1 (tests/data/epistasis/f2_pair_env2.qtl). The default run
// finds the pair within 10 cM, writes the same report with 1 and 8 threads
// and reports the pair's heterosis per environment, Hr(qq) = 0.25 DD - AA for
// loci on two chromosomes; with "_Genotypes 200 0.1" it adds the individual
// block.
TEST(DomEpiEnvDefaultRun, FindsThePairAndItsHeterosis) {
    const std::string base = testutil::data_path(kF2);
    const std::string first = epitest::same_report_any_threads(base, "die_env.pre", {"1", "8"});
    ASSERT_FALSE(first.empty());
    const std::vector<std::string> lines = testutil::lines_of(first);
    const long at = testutil::find_line(lines, "_2D_effect");
    ASSERT_GT(at, 0) << first;
    const Words head = testutil::words(lines[at + 1]);
    ASSERT_EQ(head.size(), 8u + 12u + 24u);
    EXPECT_EQ(Words(head.begin() + 8, head.begin() + 11), (Words{"AA", "SE", "P-Value"}));
    EXPECT_EQ(head[20], "AAE1");
    EXPECT_EQ(Words(head.end() - 6, head.end()), (Words{"DDE1", "SE", "P-Value", "DDE2", "SE", "P-Value"}));
    const Words row = testutil::words(lines[at + 2]);
    ASSERT_EQ(row.size(), 44u) << lines[at + 2];
    EXPECT_EQ(row[0].substr(0, 2), "1-");
    EXPECT_EQ(row[4].substr(0, 2), "3-");
    EXPECT_LE(std::abs(std::stod(row[2]) - 35.0), 10.0);
    EXPECT_LE(std::abs(std::stod(row[6]) - 52.0), 10.0);
    ASSERT_NE(row[8], "---");
    ASSERT_NE(row[17], "---");  // DD
    const double aa = std::stod(row[8]), dd = std::stod(row[17]);

    const long h = testutil::find_line(lines, "_epistasis_heterosis");
    ASSERT_GT(h, at) << first;
    EXPECT_EQ(testutil::words(lines[h + 1]), (Words{"QTL_i", "QTL_j", "Hr(qq)", "Hr(qqe1)", "Hr(qqe2)"}));
    const Words het = testutil::words(lines[h + 2]);
    ASSERT_EQ(het.size(), 5u);
    EXPECT_NEAR(std::stod(het[2]), 0.25 * dd - aa, 2e-4);
    EXPECT_GT(testutil::find_line(lines, "_heterosis"), 0);

    const std::string txt = testdoubles::with_genotype_scale(base + ".txt", 200, "0.1", "die_env_indi.txt");
    ASSERT_FALSE(txt.empty());
    const testutil::VarnexRun r =
        testutil::run_varnex({"--map", base + ".map", "--txt", txt, "--threads", "8"}, "die_env_indi.pre");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::size_t eh = r.report.find("_epistasis_heterosis");
    ASSERT_NE(eh, std::string::npos);
    EXPECT_NE(r.report.find("_individual_genotype_value", eh), std::string::npos) << r.report;
}

// With the high-order terms cleared the same data run through MCIM_DIE_A:
// the pairs carry AA and AAE only, and there is no pair heterosis.
TEST_F(DomEpiEnv, WithoutHighOrderTermsTheRunTakesTheAdditivePairEngine) {
    g_MapHighOrderEpi = false;
    auto d = enginefix::read_population(kF2);
    std::unique_ptr<MCIM> e(MCIM_creator::maclloc_MCIM(d.get()));
    ASSERT_TRUE(e);
    ASSERT_TRUE(typeid(*e) == typeid(MCIM_DIE_A));
    e->implement(g_PermuTimes);
    std::ostringstream report;
    e->output(report, g_precision, 15, false, false);
    const std::vector<std::string> lines = testutil::lines_of(report.str());
    const long at = testutil::find_line(lines, "_2D_effect");
    ASSERT_GT(at, 0) << report.str();
    const Words head = testutil::words(lines[at + 1]);
    EXPECT_EQ(Words(head.begin() + 8, head.end()),
              (Words{"AA", "SE", "P-Value", "AAE1", "SE", "P-Value", "AAE2", "SE", "P-Value"}));
    EXPECT_GT(testutil::find_line(lines, "_heterosis"), 0);
    EXPECT_GT(testutil::find_line(lines, "_QTL_heterosis"), 0);
    EXPECT_LT(testutil::find_line(lines, "_epistasis_heterosis"), 0);
}
