// The final models of the dominance and heterosis QTL engines against a
// recording mixed model: the columns they push, the positions they read back,
// the effects, rows, heritabilities and heterosis they derive, and the report
// sections placed in the frame.
#include <cmath>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "doubles/engine_fixture.h"
#include "models/dominance/HetQTL.h"
#include "models/dominance/MCIM_D.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;
using LVec = std::vector<long>;

using enginefix::Recorded;

// The two-chromosome population on an F2 path; its columns name their
// interval: xA = 10 chr + mk, xD = 100 + 10 chr + mk.
class FakeF2 : public enginefix::TwoChromosomes {
public:
    FakeF2() { path = {0}; }
};

class FullModels : public enginefix::Only1DSettings {};

TEST_F(FullModels, DominanceEngineReadsEveryEffectFromItsColumn) {
    FakeF2 d;
    Recorded<MCIM_D> e(&d);
    e.setup(6);
    // Out of map order: the model sorts them to intervals 2, 3, 6.
    e.add_qtl(6, 2.0);
    e.add_qtl(2, 3.0);
    e.add_qtl(3, 4.0);
    e._cof_num = 1;
    e._U_C = {{Vec(6, 0.5)}};
    // Columns: mean, A(2), A(3), A(6), D(2), D(3), D(6), cofactor.
    // QTL 2-2: a and d significant; 1-3: only d; 2-2 (interval 6): neither.
    e.plan.est = {10, 1.1, 1.2, 1.3, 2.1, 2.2, 2.3, 0.7};
    e.plan.se = {0.1, 0.11, 0.12, 0.13, 0.21, 0.22, 0.23, 0.07};
    e.plan.p = {1e-9, 0.001, 0.2, 0.3, 0.002, 0.01, 0.5, 0.04};
    e.plan.Ve = 1.0825;
    e.full_mdl(4);

    const Mat& X = e.log.columns;
    ASSERT_EQ(X.size(), 8u);
    const double tags[] = {1, 1, 2, 11, 101, 102, 111, 0.5};
    for (std::size_t c = 1; c < 8; ++c) EXPECT_EQ(X[c], Vec(6, tags[c])) << "column " << c;
    EXPECT_EQ(e.log.gibbs_n, 20000);
    // Cofactor first, then per QTL its A and D position counted from the end.
    EXPECT_EQ(e.log.asked, (LVec{0, 6, 3, 5, 2, 4, 1}));
    EXPECT_EQ(e._a[0], (Vec{1.1, 1.2, 1.3}));
    EXPECT_EQ(e._d[0], (Vec{2.1, 2.2, 2.3}));
    EXPECT_EQ(e._a_p[0], (Vec{0.001, 0.2, 0.3}));
    EXPECT_EQ(e._d_p[0], (Vec{0.002, 0.01, 0.5}));
    EXPECT_EQ(e._cof_eff[0], (Vec{0.7}));
    EXPECT_EQ(e._miu[0], 10.0);
    EXPECT_EQ(e._QTL_shown[0], (LVec{1, 1, 0}));

    // The row of the QTL with only d significant: "---" for A, then D.
    ASSERT_EQ(e._QTL_rows[0].size(), 3u);
    const std::string& row = e._QTL_rows[0][2];
    EXPECT_NE(row.find("---         ---         ---         2.2000      0.2200      1.000e-02"),
              std::string::npos)
        << row;
    EXPECT_EQ(e._QTL_rows_copy[0][0], e._QTL_rows[0]);

    // F2: Ca = 0.5, Cd = 0.25. Significant contributions 1.1^2 Ca = 0.605,
    // 2.1^2 Cd = 1.1025, 2.2^2 Cd = 1.21; with V(e) 1.0825, V(P) = 4.
    EXPECT_NEAR(e._VP[0], 4.0, 1e-12);
    EXPECT_NEAR(e._a_h2[0][0], 0.15125, 1e-12);
    EXPECT_NEAR(e._d_h2[0][0], 0.275625, 1e-12);
    EXPECT_NEAR(e._d_h2[0][1], 0.3025, 1e-12);
    EXPECT_EQ(e._d_h2[0][2], 0.0);
    EXPECT_NEAR(e._h2_D[0], 0.578125, 1e-12);
    // HMP = d/2, HBP = d/2 - a over all three QTL, significant or not.
    EXPECT_NEAR(e._HMP_ttl[0], 1.05 + 1.1 + 1.15, 1e-12);
    EXPECT_NEAR(e._HBP_ttl[0], -0.05 - 0.1 - 0.15, 1e-12);

    EXPECT_EQ(e._QTL_RC_txt[0],
              "_1D_heritability\nQTL       h^2(a)         h^2(d)         \n"
              "1-2       0.1513         0.2756         \n"
              "1-3       ---            0.3025         \n");
    EXPECT_EQ(e._QTL_HR_txt[0],
              "_QTL_heterosis\nQTL       HMP(q)         HBP(q)         \n"
              "1-2       1.0500         -0.0500        \n"
              "1-3       1.1000         -0.1000        \n");
    EXPECT_NE(e._var_comp_txt[0].find("_Covariate_effect"), std::string::npos);

    std::ostringstream rep;
    e.output(rep, 4, 15, false, false);
    const std::string s = rep.str();
    const auto var = s.find("_variance_components"), het = s.find("_heterosis\n"), eff = s.find("_1D_effect"),
               rc = s.find("_1D_heritability"), qhet = s.find("_QTL_heterosis"), conf = s.find("_Configuration");
    ASSERT_NE(het, std::string::npos);
    EXPECT_LT(var, het);
    EXPECT_LT(het, eff);
    EXPECT_LT(rc, qhet);
    EXPECT_LT(qhet, conf);
    EXPECT_NE(s.find("better parent  -0.3000        \n\n_1D_effect"), std::string::npos) << s;
}

TEST_F(FullModels, DominanceEngineTraitWithoutQtl) {
    FakeF2 d;
    Recorded<MCIM_D> e(&d);
    e.setup(6);
    e.plan.est = {5};
    e.plan.se = {0.1};
    e.plan.p = {1e-9};
    e.plan.Ve = 2.0;
    g_GibbsSmplSize = 50;
    Recorded<MCIM_D>& f = e;
    f.full_mdl(4);
    EXPECT_EQ(f.log.gibbs_n, 50);
    EXPECT_TRUE(f._QTL_rows[0].empty());
    EXPECT_EQ(f._QTL_RC_txt[0], "");
    EXPECT_EQ(f._QTL_HR_txt[0], "");
    EXPECT_EQ(f._HMP_ttl[0], 0.0);
    EXPECT_NEAR(f._Ve_VP[0], 1.0, 1e-15);
    std::ostringstream rep;
    f.output(rep, 4, 15, false, false);
    EXPECT_EQ(rep.str().find("_heterosis"), std::string::npos);
}

TEST_F(FullModels, DominanceEngineRefusesAMissingCofactorTable) {
    FakeF2 d;
    Recorded<MCIM_D> e(&d);
    e.setup(6);
    e.add_qtl(2, 3.0);
    e._cof_num = 2;
    e.plan.est = {10, 1, 2, 3, 4};
    e.plan.se = e.plan.p = {1, 1, 1, 1, 1};
    EXPECT_THROW_MSG(e.full_mdl(4), "Error cof_num!=_U_C.size()");  // no table at all
    e._U_C = {{Vec(6, 1.0)}};
    EXPECT_THROW_MSG(e.full_mdl(4), "Error cof_num!=_U_C.size()");  // one column short
    EXPECT_TRUE(e.log.columns.empty());  // refused before any fit
}

TEST_F(FullModels, HeterosisEngineFitsDominanceOnly) {
    std::unique_ptr<data> f2 = enginefix::read_population("dominance/f2_one_qtl");
    Recorded<HetQTL> e(f2.get());
    e.init(0);
    e._QTL_itvl.assign(1, LVec());
    e._QTL_pos.assign(1, Vec());
    e._QTL_range.assign(1, std::vector<Vec>(2));
    // Interval 10 (C2M2-C2M3) then 4 (C1M4-C1M5): kept in selection order.
    e.add_qtl(10, 3.0);
    e.add_qtl(4, 2.0);
    e.plan.est = {20, -0.4, 1.4};
    e.plan.se = {0.1, 0.2, 0.3};
    e.plan.p = {1e-9, 0.3, 1e-5};
    e.full_mdl(4);

    const Mat& X = e.log.columns;
    ASSERT_EQ(X.size(), 3u);  // mean and one dominance column per QTL
    Vec xd;
    e.xD(xd, 0, 10, 3.0);
    EXPECT_EQ(X[1], xd);
    e.xD(xd, 0, 4, 2.0);
    EXPECT_EQ(X[2], xd);
    EXPECT_EQ(e.log.asked, (LVec{1, 0}));
    EXPECT_EQ(e._QTL_itvl[0], (LVec{10, 4}));
    EXPECT_EQ(e._d[0], (Vec{-0.4, 1.4}));
    EXPECT_EQ(e._QTL_shown[0], (LVec{0, 1}));
    // No additive effects: 0 and never significant, one per QTL.
    EXPECT_EQ(e._a[0], (Vec{0, 0}));
    EXPECT_EQ(e._a_p[0], (Vec{1, 1}));
    ASSERT_EQ(e._QTL_rows[0].size(), 2u);
    EXPECT_EQ(e._QTL_rows[0][0].substr(0, 10), "QTL       ");
    EXPECT_NE(e._QTL_rows[0][0].find("range          D           SE          P-Value     "), std::string::npos);
    // The effect labels stay 12 wide whatever the cell width.
    e.O_QTLHeadLine(0, 13, 14);
    EXPECT_EQ(e._QTL_rows[0][0], e._QTL_rows[0][1]);

    // h^2(d) = Cd d^2 / V(P) with Cd = 0.25 for an F2; V(P) from the
    // genotypic decomposition of the raw data.
    ASSERT_GT(e._VP[0], 0.0);
    EXPECT_EQ(e._d_h2[0][0], 0.0);
    EXPECT_NEAR(e._d_h2[0][1], 0.25 * 1.4 * 1.4 / e._VP[0], 1e-12);
    EXPECT_NEAR(e._h2_D[0], e._d_h2[0][1], 1e-15);
    EXPECT_EQ(e._h2_A[0], 0.0);
    // One record per individual: the individuals' variance is not told from
    // the residual, so neither share is estimated.
    EXPECT_TRUE(std::isnan(e._VG_VP[0]));
    EXPECT_TRUE(std::isnan(e._Ve_VP[0]));

    std::ostringstream h2;
    h2.setf(std::ios::fixed);
    h2.precision(4);
    h2 << e._d_h2[0][1];
    EXPECT_EQ(e._QTL_RC_txt[0], "_QTL_heritability\nQTL       h^2(d)         \n2-2       0.0000         \n1-4       " +
                                    h2.str() + std::string(15 - h2.str().size(), ' ') + "\n");
    EXPECT_TRUE(e._HR_txt[0].empty());
    EXPECT_TRUE(e._QTL_HR_txt[0].empty());
    EXPECT_TRUE(e._HMP_q.empty() || e._HMP_q[0].empty());

    // The hybrid prediction runs on these tables. d = -0.4 is not
    // significant and is zeroed, a is 0: the parents are both -1.4/2, the F1
    // +1.4/2; lines tie at every locus (QQ/qq), the hybrid (+) turns the
    // second locus heterozygous, the hybrid (-) keeps the line.
    e.SupGenPre();
    EXPECT_DOUBLE_EQ(e._P1_val[0], -0.7);
    EXPECT_DOUBLE_EQ(e._P2_val[0], -0.7);
    EXPECT_DOUBLE_EQ(e._F1_val[0], 0.7);
    EXPECT_EQ(e._GSL_plus[0], (LVec{3, 3}));
    EXPECT_EQ(e._GSH_plus[0], (LVec{6, 2}));
    EXPECT_DOUBLE_EQ(e._SH_plus[0], 0.7);
    EXPECT_EQ(e._GSH_minus[0], (LVec{6, 3}));
    EXPECT_DOUBLE_EQ(e._SH_minus[0], -0.7);
}

}  // namespace
