// Parts of the dominance engine that need no model fit: the QTL design of an
// F2 read from files, and the heterosis, heritability and variance-component
// texts composed from hand-set tables.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "doubles/population_files.h"
#include "models/dominance/MCIM_D.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;

std::unique_ptr<data> read_f2(const std::string& stem) {
    return testdoubles::load_fixture("dominance/" + stem);
}

TEST(MCIM_D_Parts, DesignColumnsOfAnF2Interval) {
    GlobVarb::reset_defaults();
    std::unique_ptr<data> f2 = read_f2("f2_coeff");
    MCIM_D e(f2.get(), nullptr);
    // Interval 1 is 20 cM (Haldane). Flanks of the four lines: A/A, A/H, H/H,
    // B/H. Expected: posterior QTL genotype probabilities from the F2 prior
    // (1/4, 1/2, 1/4) and the F2 transition matrices of both flanks, worked
    // out independently; xA = p(QQ) - p(qq), xD = (p(Qq) - p(QQ) - p(qq)) / 2.
    struct Case {
        double pos;
        Vec xA, xD;
    } cases[] = {
        {10.0, {0.980328, 0.490164, 0.0, -0.490164}, {-0.480521, 0.0, 0.462504, 0.0}},
        {5.0, {0.985234, 0.741372, 0.0, -0.741372}, {-0.485343, -0.245082, 0.471785, -0.245082}},
        {0.0, {1, 1, 0, -1}, {-0.5, -0.5, 0.5, -0.5}},  // at the left marker: its own genotype
    };
    Mat X{{7.0}, {7.0}, {7.0}};
    for (const Case& c : cases) {
        e.constr_QTL_mat(0, 1, c.pos, X);
        ASSERT_EQ(X.size(), 2u);
        ASSERT_EQ(X[0].size(), 4u);
        ASSERT_EQ(X[1].size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(X[0][i], c.xA[i], 5e-7) << "pos " << c.pos << " line " << i;
            EXPECT_NEAR(X[1][i], c.xD[i], 5e-7) << "pos " << c.pos << " line " << i;
        }
        Vec d;
        e.xD(d, 0, 1, c.pos);
        EXPECT_EQ(d, X[1]);
    }
}

// An engine with two traits and hand-set effect tables, as the full model
// leaves them.
struct Tables : MCIM_D {
    Tables() {
        _trait_num = 2;
        _env_num = 1;
        _QTL_num = {2, 0};
        _QTL_itvl = {{1, 12}, {}};
        _a = {{0.5, -0.5}, {}};
        _d = {{0.8, 0.8}, {}};
        _a_p = {{0.01, 0.2}, {}};
        _d_p = {{0.001, 0.003}, {}};
        _a_h2 = {{0.12345, 0.0}, {}};
        _d_h2 = {{0.2, 0.0005}, {}};
        _QTL_shown = {{1, 1}, {}};
        _QTL_rows = {{"head", "row1", "row2"}, {}};
        _miu = {10.5, 3.0};
        _VP = {2.0, 1.0};
        _Ve_VP = {0.25, 1.0};
        _h2_A = {0.12345, 0.0};
        _h2_D = {0.2, 0.0};
        _HMP_q.resize(2);
        _HBP_q.resize(2);
        _HMP.resize(2);
        _HBP.resize(2);
        _HMP_ttl.resize(2);
        _HBP_ttl.resize(2);
    }
};

struct FakeNames : data {
    long LG(long k) const override { return k < 10 ? 0 : 1; }
    long SN_to_mk(long k) const override { return k < 10 ? k - 1 : k - 10; }
};

TEST(MCIM_D_Parts, HeterosisTablesAndTexts) {
    GlobVarb::reset_defaults();
    FakeNames names;
    Tables e;
    e._data = &names;
    e.CalcuHR(0);
    e.CalcuHR(1);
    // (a, d) = (0.5, 0.8) and (-0.5, 0.8): HMP 0.4, 0.4; HBP -0.1, 0.9.
    ASSERT_EQ(e._HMP_q[0].size(), 2u);
    EXPECT_NEAR(e._HMP_q[0][0], 0.4, 1e-15);
    EXPECT_NEAR(e._HBP_q[0][0], -0.1, 1e-15);
    EXPECT_NEAR(e._HBP_q[0][1], 0.9, 1e-15);
    EXPECT_NEAR(e._HMP_ttl[0], 0.8, 1e-15);
    EXPECT_NEAR(e._HBP_ttl[0], 0.8, 1e-15);
    EXPECT_EQ(e._HMP[1], 0.0);
    EXPECT_EQ(e._HBP_ttl[1], 0.0);

    // A QTL that is not shown still enters the totals but has no line.
    e._QTL_shown[0][1] = 0;
    e.OutputHR(4, 15);
    e.OutputHeterosis(4, 15);
    EXPECT_EQ(e._QTL_HR_txt[0],
              "_QTL_heterosis\n"
              "QTL       HMP(q)         HBP(q)         \n"
              "1-1       0.4000         -0.1000        \n");
    EXPECT_EQ(e._QTL_HR_txt[1], "");
    EXPECT_EQ(e._HR_txt[0],
              "_heterosis\nHr             general        \nmid-parent     0.8000         \n"
              "better parent  0.8000         \n");
    // A trait without QTL still gets its section, with totals 0.
    EXPECT_EQ(e._HR_txt[1],
              "_heterosis\nHr             general        \nmid-parent     0.0000         \n"
              "better parent  0.0000         \n");
}

TEST(MCIM_D_Parts, HeritabilityAndVarianceTexts) {
    GlobVarb::reset_defaults();
    FakeNames names;
    Tables e;
    e._data = &names;
    // Second QTL: a not significant, d significant but h^2(d) under the floor.
    e.OutputRC(4, 15);
    EXPECT_EQ(e._QTL_RC_txt[0],
              "_1D_heritability\n"
              "QTL       h^2(a)         h^2(d)         \n"
              "1-1       0.1235         0.2000         \n"
              "2-3       ---            ---            \n");
    EXPECT_EQ(e._QTL_RC_txt[1], "");

    e.OutputVarComp(4, 15);
    EXPECT_EQ(e._var_comp_txt[0],
              "_variance_components ( population mean: 10.5000\tphenotypic variance: 2.0000\t"
              "Total Heritability: 0.7500 )\n"
              "h^2(A+D)       V(e)/V(P)      \n"
              "0.3235         0.2500         \n"
              "h^2(A)         h^2(D)         \n"
              "0.1235         0.2000         \n");
    // Without effect rows only the first three lines.
    EXPECT_EQ(e._var_comp_txt[1],
              "_variance_components ( population mean: 3.0000\tphenotypic variance: 1.0000\t"
              "Total Heritability: 0.0000 )\n"
              "h^2(A+D)       V(e)/V(P)      \n"
              "0.0000         1.0000         \n");

    e._QTL_rows[0].clear();
    e.O_QTLHeadLine(0, 12, 12);
    EXPECT_EQ(e._QTL_rows[0][0],
              "QTL       interval    position    range          A           SE          P-Value     "
              "D           SE          P-Value     ");
}

// One trait with one QTL: the parents, the F1, the superior lines and the
// superior hybrids of the whole prediction run.
TEST(MCIM_D_Parts, SuperiorHybridsOfOneQtl) {
    // Values: QQ = a - d/2, qq = -a - d/2, Qq = d/2 (no mean added).
    struct Case {
        double a, d, p;
        double P1, P2, F1, SLp, SLm, SHp, SHm;
        long GSLp, GSLm, GSHp, GSHm;
    } cases[] = {
        {1, 3, 0.001, -0.5, -2.5, 1.5, -0.5, -2.5, 1.5, -2.5, 0, 1, 2, 1},
        {1, 1, 0.001, 0.5, -1.5, 0.5, 0.5, -1.5, 0.5, -1.5, 0, 1, 5, 1},
        {2, 0, 0.001, 2, -2, 0, 2, -2, 2, -2, 0, 1, 0, 1},
        {1, 3, 0.5, 0, 0, 0, 0, 0, 0, 0, 3, 3, 6, 6},  // effects zeroed: ties everywhere
    };
    for (const Case& c : cases) {
        GlobVarb::reset_defaults();
        FakeNames names;
        MCIM_D e;
        e._data = &names;
        e._trait_num = 1;
        e._env_num = 1;
        e._QTL_num = {1};
        e._QTL_itvl = {{2}};
        e._a = {{c.a}};
        e._a_p = {{c.p}};
        e._d = {{c.d}};
        e._d_p = {{c.p}};
        e.SupGenPre();
        const std::string label = "a " + std::to_string(c.a) + " d " + std::to_string(c.d);
        EXPECT_DOUBLE_EQ(e._P1_val[0], c.P1) << label;
        EXPECT_DOUBLE_EQ(e._P2_val[0], c.P2) << label;
        EXPECT_DOUBLE_EQ(e._F1_val[0], c.F1) << label;
        EXPECT_DOUBLE_EQ(e._SL_plus[0], c.SLp) << label;
        EXPECT_DOUBLE_EQ(e._SL_minus[0], c.SLm) << label;
        EXPECT_DOUBLE_EQ(e._SH_plus[0], c.SHp) << label;
        EXPECT_DOUBLE_EQ(e._SH_minus[0], c.SHm) << label;
        EXPECT_EQ(e._GSL_plus[0], (std::vector<long>{c.GSLp})) << label;
        EXPECT_EQ(e._GSL_minus[0], (std::vector<long>{c.GSLm})) << label;
        EXPECT_EQ(e._GSH_plus[0], (std::vector<long>{c.GSHp})) << label;
        EXPECT_EQ(e._GSH_minus[0], (std::vector<long>{c.GSHm})) << label;
        // The block carries the hybrid rows and columns.
        const std::string& txt = e._sup_gen_txt[0];
        EXPECT_NE(txt.find("F1                  "), std::string::npos) << txt;
        EXPECT_NE(txt.find("SuperiorHybrid(-)   "), std::string::npos) << txt;
        EXPECT_NE(txt.find("GSH(+)    GSH(-)    "), std::string::npos) << txt;
    }
}

}  // namespace
