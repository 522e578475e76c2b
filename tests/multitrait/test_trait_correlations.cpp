// Correlations between the traits of a set: the packing and printing of the
// blocks, and the variance-covariance model of a replicated trial in two
// environments against the single-trait model (MINQUE is linear in y y', so
// the covariance of two traits is half the variance of their sum less
// theirs), exact +-1 for a trait that is a linear function of another, and
// "---" where a variance is floored.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <omp.h>

#include "common/GlobVarb.h"
#include "common/MatFuncDesign.h"
#include "data/data.h"
#include "doubles/engine_fixture.h"
#include "doubles/fake_map.h"
#include "models/multitrait/MCIM_MV.h"
#include "selection/mk_slct_MV.h"
#include "stats/mixed_model.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;
using testutil::lines_of;

// The writer's pieces on a set of three named traits.
struct WriterProbe : MCIM_MV {
    explicit WriterProbe(data* d) {
        _data = d;
        _trait_num = 1;
        _obs_MV = {Mat(3, Vec(1, 0.0))};
        _set_trait_num = {3};
    }
};

class TraitCorrelations : public enginefix::Only1DSettings {};

// Engine on a population read from file, initialised for the set's designs.
struct Group {
    std::unique_ptr<data> d;
    std::unique_ptr<MCIM_MV> e;
};

void open_group(Group& g, const std::string& stem) {
    g.d = enginefix::read_population(stem);
    g.e.reset(new MCIM_MV(g.d.get(), new mk_slct_MV(g.d.get())));
    g.e->init(0);
    const std::size_t T = static_cast<std::size_t>(g.e->_trait_num);
    for (auto* v : {&g.e->_r_P, &g.e->_r_G, &g.e->_r_E}) v->assign(T, Vec());
}

// The single-trait model of y with the set's random factors (blocks,
// environments, lines, lines by environments), MINQUE(1).
Vec single_components(const data& d, const Vec& y) {
    mixed_model m;
    m.import_data(y);
    m.push_back_X(Vec(y.size(), 1.0));
    Mat rep, env, lines, ge;
    MatFunc::coeff_mat(d.rep_data_origin(0), rep);
    MatFunc::coeff_mat(d.env_data_origin(0), env);
    MatFunc::coeff_mat(d.indi_data_origin(0), lines);
    MatFunc::inter_coeff(lines, env, ge);
    for (const Mat* U : {&rep, &env, &lines, &ge}) m.push_back_U(*U);
    m.set_method(1, 1, 1);
    m.var_est();
    Vec v;
    m.var_cmp(v);
    return v;
}

}  // namespace

// Three traits X, Y, Z: the header names Y and Z, row X holds (X,Y) and
// (X,Z), row Y a blank cell and (Y,Z); a coefficient beyond +-1 prints its
// sign, exactly 1 prints 1.0000, an undefined one "---".
TEST(CorrelationBlocks, PackingAndPrinting) {
    FakeMap d({});
    d.add_trait(FakeMap::named("X,Y Z"));
    WriterProbe e(&d);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::string text;
    e.OutputSpecificCorrCoeff(text, 0, 4, 10, "_Genetic_effects", "Gene", {1.2, -1.3, nan});
    EXPECT_EQ(text,
              "_Genetic_effects_correlation_coefficient:\n"
              "Gene         Y         Z\n"
              "X    1.0000   -1.0000\n"
              "Y                 ---\n\n");
    e.OutputSpecificCorrCoeff(text, 0, 4, 10, "_Phenomenon", "Phen", {1.0, 0.25, -0.5});
    EXPECT_EQ(lines_of(text)[2], "X    1.0000    0.2500");
    EXPECT_EQ(lines_of(text)[3], "Y             -0.5000");

    // Components var X, Y, Z = 4, 9, 16, then cov (X,Y) = 3, (X,Z) = 2,
    // (Y,Z) = -6; a variance marked floored, or one that is not positive,
    // leaves its coefficients undefined.
    Vec r;
    e.CalcuCorrCoeff(0, {4, 9, 16, 3, 2, -6}, r, {true, true, true});
    ASSERT_EQ(r.size(), 3u);
    EXPECT_DOUBLE_EQ(r[0], 0.5);
    EXPECT_DOUBLE_EQ(r[1], 0.25);
    EXPECT_DOUBLE_EQ(r[2], -0.5);
    e.CalcuCorrCoeff(0, {4, 9, 16, 3, 2, -6}, r, {true, true, false});
    EXPECT_DOUBLE_EQ(r[0], 0.5);
    EXPECT_TRUE(std::isnan(r[1]) && std::isnan(r[2]));
    e.CalcuCorrCoeff(0, {4, 0, 16, 3, 2, -6}, r, {true, true, true});
    EXPECT_TRUE(std::isnan(r[0]) && std::isnan(r[2]));
    EXPECT_DOUBLE_EQ(r[1], 0.25);
}

// A replicated trial in two environments: the genotype-by-environment block
// joins the phenotypic and genetic ones, and every coefficient is the one of
// the single-trait model's components, cov = (V(y0 + y1) - V(y0) - V(y1)) / 2
// per factor, with P = G + GE + E.
TEST_F(TraitCorrelations, ReplicatedEnvironmentsAgainstSingleTraitModel) {
    Group g;
    open_group(g, "multitrait/dh_env_reps");
    MCIM_MV& e = *g.e;
    ASSERT_EQ(e._set_trait_num[0], 2);
    e.CovComp(0);
    const Mat& Y = e._obs_origin_MV[0];
    Vec sum(Y[0].size());
    for (std::size_t i = 0; i < sum.size(); ++i) sum[i] = Y[0][i] + Y[1][i];
    const Vec v0 = single_components(*g.d, Y[0]), v1 = single_components(*g.d, Y[1]),
              vs = single_components(*g.d, sum);
    ASSERT_EQ(v0.size(), 5u);  // blocks, environments, lines, lines x environments, residual
    auto r_of = [&](std::initializer_list<int> parts) {
        double c = 0, a = 0, b = 0;
        for (int i : parts) {
            EXPECT_GT(v0[i], 1e-3) << i;  // no floored part: the identity holds
            EXPECT_GT(v1[i], 1e-3) << i;
            c += (vs[i] - v0[i] - v1[i]) / 2;
            a += v0[i];
            b += v1[i];
        }
        return c / std::sqrt(a * b);
    };
    ASSERT_EQ(e._r_GE.size(), 1u);
    EXPECT_NEAR(e._r_G[0][0], r_of({2}), 1e-8);
    EXPECT_NEAR(e._r_GE[0][0], r_of({3}), 1e-8);
    EXPECT_NEAR(e._r_E[0][0], r_of({4}), 1e-8);
    EXPECT_NEAR(e._r_P[0][0], r_of({2, 3, 4}), 1e-8);

    e.OutputCorrCoeff(4, 15);
    const std::vector<std::string> L = lines_of(e._Corr_text[0]);
    ASSERT_EQ(L.size(), 12u);
    EXPECT_EQ(L[0], "_Phenomenon_correlation_coefficient:");
    EXPECT_EQ(L[4], "_Genetic_effects_correlation_coefficient:");
    EXPECT_EQ(L[8], "_Gene_by_Environment_effects_correlation_coefficient:");
    EXPECT_EQ(L[9], "GE         Trait2");

    // Trait 2 a falling linear function of trait 1: every coefficient -1.
    Mat& obs = e._obs_origin_MV[0];
    for (std::size_t i = 0; i < obs[1].size(); ++i) obs[1][i] = 5.0 - 2.0 * obs[0][i];
    e.CovComp(0);
    for (const Vec* r : {&e._r_G[0], &e._r_GE[0], &e._r_E[0], &e._r_P[0]}) EXPECT_NEAR((*r)[0], -1.0, 1e-9);

    // Trait 2 a pure block effect: all its components but the blocks' are
    // floored, so no coefficient is defined.
    const std::vector<std::string> reps = g.d->rep_data_origin(0);
    for (std::size_t i = 0; i < obs[1].size(); ++i) obs[1][i] = reps[i] == reps[0] ? 6.0 : 4.0;
    e.CovComp(0);
    for (const Vec* r : {&e._r_G[0], &e._r_GE[0], &e._r_E[0], &e._r_P[0]}) EXPECT_TRUE(std::isnan((*r)[0]));
    e.OutputCorrCoeff(4, 15);
    for (const std::string& line : lines_of(e._Corr_text[0]))
        if (line.rfind("Trait1", 0) == 0) {
            EXPECT_EQ(line, "Trait1            ---");
        }
}

// With threads to spare the set's model is fitted beside the mapping and
// the trait models: the set-up starts it, the first full model keeps that
// job, and CovComp takes its fit, with the bits of its own; a fit that fails
// there fails in CovComp with its own message. On one thread nothing is
// started.
TEST_F(TraitCorrelations, FitBesideTheTraitModelsIsCovCompsOwn) {
    const int saved = omp_get_max_threads();
    omp_set_num_threads(8);
    Group g;
    open_group(g, "multitrait/dh_env_reps");
    MCIM_MV& e = *g.e;
    auto coefficients = [&e]() { return Mat{e._r_P[0], e._r_G[0], e._r_GE[0], e._r_E[0]}; };
    EXPECT_TRUE(e._corr_job.valid());
    omp_set_num_threads(1);
    e.StartCovComp();
    EXPECT_TRUE(e._corr_job.valid());
    e.CovComp(0);
    const Mat early = coefficients();
    e.StartCovComp();
    EXPECT_FALSE(e._corr_job.valid());
    e._r_P[0].clear();
    e.CovComp(0);
    const Mat own = coefficients();
    ASSERT_EQ(own[0].size(), 1u);
    EXPECT_EQ(early, own);
    omp_set_num_threads(8);
    e.StartCovComp();
    EXPECT_TRUE(e._corr_job.valid());
    e._r_P[0].clear();
    e.CovComp(0);
    EXPECT_EQ(coefficients(), own);

    // A job that CovComp did not take is dropped by the next start: trait 2
    // made a falling linear function of trait 1 in between.
    Mat& obs = e._obs_origin_MV[0];
    e.StartCovComp();
    for (std::size_t i = 0; i < obs[1].size(); ++i) obs[1][i] = 5.0 - 2.0 * obs[0][i];
    e.StartCovComp();
    e.CovComp(0);
    EXPECT_NEAR(e._r_P[0][0], -1.0, 1e-9);

    // Trait 2 one observation short: the model refuses it either way.
    obs[1].pop_back();
    omp_set_num_threads(1);
    const std::string refused = testutil::thrown_message([&] { e.CovComp(0); });
    EXPECT_FALSE(refused.empty());
    omp_set_num_threads(8);
    e.StartCovComp();
    EXPECT_THROW_MSG(e.CovComp(0), refused);
    omp_set_num_threads(saved);
}
