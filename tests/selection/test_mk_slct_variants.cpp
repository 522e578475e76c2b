// Interval columns of the dominance and environment selectors, and that the
// selection stores and hands out the variant's columns.
#include <gtest/gtest.h>

#include "common/GlobVarb.h"
#include "doubles/selection_popu.h"
#include "selection/mk_slct_D.h"
#include "selection/mk_slct_DE.h"
#include "selection/mk_slct_E.h"
#include "test_util.h"

namespace {

// Six lines in three environments (first appearance E2, E1, E3 is not the
// label order: columns follow appearance). Group of 3 markers, group of 2.
FakePopu env_popu() {
    FakePopu p({{10, 10}, {10}});
    const Mat A{{1, -1, 1, 1, -1, -1}, {1, 1, -1, 1, -1, 1}, {-1, -1, 1, 1, 1, -1}, {1, 1, 1, -1, -1, -1},
                {-1, 1, -1, 1, -1, 1}};
    const Mat D{{-.5, -.5, .5, -.5, .5, -.5}, {.5, -.5, -.5, .5, -.5, -.5}, {-.5, .5, .5, -.5, -.5, .5},
                {.5, .5, -.5, -.5, .5, -.5}, {-.5, -.5, -.5, .5, .5, .5}};
    p.set_trait({3.1, 2.2, 4.5, 3.9, 1.7, 2.8}, A, D, {"E2", "E2", "E1", "E1", "E3", "E3"});
    return p;
}

TEST(SelectVariants, ColumnLayouts) {
    GlobVarb::reset_defaults();
    FakePopu p = env_popu();
    // Interval 2: left marker 2, right marker 3.
    const std::vector<double> AL{1, 1, -1, 1, -1, 1}, AR{-1, -1, 1, 1, 1, -1};
    const std::vector<double> DL{.5, -.5, -.5, .5, -.5, -.5}, DR{-.5, .5, .5, -.5, -.5, .5};

    Probe<mk_slct> base(&p);
    base.init(0);
    Mat M{{9}, {9}, {9}, {9}, {9}};
    base.ItvlCoeffMat(0, 2, M);
    EXPECT_EQ(M, (Mat{AL, AR}));
    // The additive selector builds no dominance rows: asking for them fails
    // instead of reading rows that are not there.
    EXPECT_THROW_MSG(base.flank_coeff(0, 2, true, M),
                     "No dominance rows of the markers in this selector! mk_slct::flank_coeff");

    Probe<mk_slct_D> d(&p);
    d.init(0);
    d.ItvlCoeffMat(0, 2, M);
    EXPECT_EQ(M, (Mat{AL, AR, DL, DR}));

    // Environment indicators in order of appearance: E2, E1, E3.
    Probe<mk_slct_E> e(&p);
    e.init(0);
    e.ItvlCoeffMat(0, 2, M);
    ASSERT_EQ(M.size(), 6u);
    EXPECT_EQ(M[0], (std::vector<double>{1, 1, 0, 0, 0, 0}));    // env 1 x A_L
    EXPECT_EQ(M[2], (std::vector<double>{0, 0, 0, 0, -1, 1}));   // env 3 x A_L
    EXPECT_EQ(M[4], (std::vector<double>{0, 0, 1, 1, 0, 0}));    // env 2 x A_R
    EXPECT_EQ(M[5], (std::vector<double>{0, 0, 0, 0, 1, -1}));   // env 3 x A_R

    Probe<mk_slct_DE> de(&p);
    de.init(0);
    de.ItvlCoeffMat(0, 2, M);
    ASSERT_EQ(M.size(), 12u);
    EXPECT_EQ(M[1], (std::vector<double>{0, 0, -1, 1, 0, 0}));      // env 2 x A_L
    EXPECT_EQ(M[4], (std::vector<double>{0, 0, 1, 1, 0, 0}));       // env 2 x A_R
    EXPECT_EQ(M[7], (std::vector<double>{0, 0, -.5, .5, 0, 0}));    // env 2 x D_L
    EXPECT_EQ(M[9], (std::vector<double>{-.5, .5, 0, 0, 0, 0}));    // env 1 x D_R
    EXPECT_EQ(M[11], (std::vector<double>{0, 0, 0, 0, -.5, .5}));   // env 3 x D_R

    // Through the base's pointer the variant's columns are the ones used.
    mk_slct* as_base = &de;
    as_base->ItvlCoeffMat(0, 4, M);
    EXPECT_EQ(M.size(), 12u);
}

TEST(SelectVariants, EnvironmentFormNeedsEnvironments) {
    GlobVarb::reset_defaults();
    FakePopu p(std::vector<std::vector<double>>{{10.0}});
    p.set_trait({1, 2, 3}, {{1, -1, 1}, {1, 1, -1}});
    Probe<mk_slct_E> e(&p);
    e.init(0);
    Mat M;
    EXPECT_THROW_MSG(e.ItvlCoeffMat(0, 1, M), "Empty matrix! MatFunc::interact_coeff");
}

// The peak filter stores each candidate's variant columns, so a cofactor of
// an environment selector costs two columns per environment.
TEST(SelectVariants, SelectionStoresAndHandsOutTheVariantColumns) {
    GlobVarb::reset_defaults();
    FakePopu p = env_popu();
    Probe<mk_slct_E> e(&p);
    e.init(0);
    e._F_1D = {{5.0, 1.0, 1.0}};
    e._F_crt_1D = {2.0};
    e._df1_1D = {6.0};
    e._df2_1D = {10.0};
    e.flt_itvl();
    ASSERT_EQ(e._slct_itvl[0], (std::vector<long>{1}));
    Mat M;
    ASSERT_TRUE(e.cofactor_mat(0, 4, M));
    Mat expect;
    e.ItvlCoeffMat(0, 1, expect);
    EXPECT_EQ(M.size(), 6u);
    EXPECT_EQ(M, expect);
}

// 18 lines in three environments of six; F2-like codes (D = 0.5 for the
// heterozygote code 0, else -0.5). Every selector tests against the mean and
// the environments; F, df and p of intervals 1 and 2 from numpy and scipy
// (least squares of the full and reduced designs).
template <class S>
void expect_tests(const char* name, const std::vector<double>& F, double df1, double df2,
                  const std::vector<double>& p) {
    const Mat A{{1, 1, 1, 0, 1, 1, 1, -1, 0, 0, -1, 0, 0, 1, 0, -1, 1, 1},
                {-1, 0, 0, 1, -1, 0, 1, 0, -1, 1, 1, 1, 1, 0, 1, 1, 0, 1},
                {0, -1, 0, 0, -1, 1, 0, 1, -1, 0, -1, -1, 0, 0, 0, 0, 1, 0}};
    Mat D = A;
    for (auto& row : D)
        for (double& v : row) v = v == 0.0 ? 0.5 : -0.5;
    std::vector<std::string> env;
    for (const char* e : {"E1", "E2", "E3"}) env.insert(env.end(), 6, e);
    FakePopu pop(std::vector<std::vector<double>>{{10.0, 10.0}});
    pop.set_trait({8.31, 10.78, 7.88, 10.46, 9.41, 8.52, 11.79, 10.18, 10.21, 11.76, 9.82, 10.0, 10.6, 10.75, 11.65,
                   10.09, 9.39, 10.0},
                  A, D, env);
    Probe<S> s(&pop);
    s.init(0);
    s.plot_itvl();
    for (std::size_t k = 0; k < 2; ++k) {
        // The singular value decomposition stops at an absolute 1e-8, which
        // leaves the F of these rank-deficient designs about 2e-8 off.
        EXPECT_NEAR(s._F_1D[0][k], F[k], 1e-7 * F[k]) << name << " interval " << k + 1;
        EXPECT_NEAR(s._P_1D[0][k], p[k], 1e-8) << name << " interval " << k + 1;
    }
    EXPECT_DOUBLE_EQ(s._df1_1D[0], df1) << name;
    EXPECT_DOUBLE_EQ(s._df2_1D[0], df2) << name;
}

TEST(SelectVariants, IntervalTestsAgainstMeanAndEnvironments) {
    GlobVarb::reset_defaults();
    expect_tests<mk_slct>("base", {1.2817589686526512, 1.5139913496833872}, 2, 13,
                          {0.31040683913282585, 0.25640067702845937});
    expect_tests<mk_slct_D>("D", {1.005084201422482, 0.8217801446617452}, 4, 11,
                            {0.44564851256111054, 0.5377890935274052});
    expect_tests<mk_slct_E>("E", {0.6989829251247198, 1.561668492448353}, 6, 9,
                            {0.6581873790030884, 0.2627303813190975});
    expect_tests<mk_slct_DE>("DE", {0.47572304995588266, 3.041667484188898}, 9, 6,
                             {0.8478503223360765, 0.09451461729775879});
}

}  // namespace
