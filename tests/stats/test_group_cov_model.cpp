// The variance-covariance model of a trait group computed line by line,
// against MINQUE(1) on the dense n x n matrices of the same design (plain
// formulas in this file), on small replicated trials: balanced and unbalanced, one and two
// environments, with and without a covariate, two and three traits.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "common/MatFunc.h"
#include "stats/GroupCovModel.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;
using Factor = GroupCovModel::Factor;

struct Trial {
    Mat Y, X;
    std::vector<Factor> small;
    Factor lines, env;
    bool cells = false;
};

// Lines in envs environments with reps replications (rep labels shared by
// the environments, as in the sample files), records dropped at random when
// unbalanced; every trait has line, environment, block, line-by-environment
// and residual parts, correlated across the traits.
Trial make_trial(unsigned seed, long lines, long envs, long reps, bool unbalanced, long traits, bool covariate) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> z(0.0, 1.0);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Trial t;
    t.cells = reps >= 2 && envs > 1;
    Factor rep, env;
    rep.levels = reps;
    env.levels = envs;
    t.lines.levels = lines;
    Mat g(static_cast<std::size_t>(lines), Vec(traits)), ge(static_cast<std::size_t>(lines * envs), Vec(traits));
    Mat be(static_cast<std::size_t>(reps * envs + envs), Vec(traits));
    for (Mat* m : {&g, &ge, &be})
        for (Vec& v : *m) {
            const double c = z(rng);
            for (long a = 0; a < traits; ++a) v[a] = 0.8 * c + (0.4 + 0.3 * a) * z(rng);
        }
    t.Y.assign(static_cast<std::size_t>(traits), Vec());
    Vec x;
    for (long e = 0; e < envs; ++e)
        for (long r = 0; r < reps; ++r)
            for (long l = 0; l < lines; ++l) {
                if (unbalanced && u(rng) < 0.3 && !(e == 0 && r == 0)) continue;
                rep.level.push_back(r);
                env.level.push_back(e);
                t.lines.level.push_back(l);
                const double cov = u(rng) * 4.0;
                x.push_back(cov);
                const double c = z(rng);
                for (long a = 0; a < traits; ++a)
                    t.Y[a].push_back(10.0 * (a + 1) + 1.5 * g[l][a] + be[e][a] + 0.5 * be[envs + e * reps + r][a] +
                                     0.7 * ge[l * envs + e][a] + 0.3 * a * cov + 0.6 * c + 0.5 * z(rng));
            }
    const std::size_t n = t.Y[0].size();
    t.X.assign(1, Vec(n, 1.0));
    if (covariate) t.X.push_back(x);
    if (reps >= 2) t.small.push_back(rep);
    if (envs > 1) t.small.push_back(env);
    t.env = env;
    return t;
}

Mat incidence(const Factor& f) {
    Mat U(static_cast<std::size_t>(f.levels), Vec(f.level.size(), 0.0));
    for (std::size_t r = 0; r < f.level.size(); ++r) U[f.level[r]][r] = 1.0;
    return U;
}

Mat cell_incidence(const Trial& t) {
    Factor c;
    c.levels = t.lines.levels * t.env.levels;
    for (std::size_t r = 0; r < t.env.level.size(); ++r) c.level.push_back(t.lines.level[r] * t.env.levels + t.env.level[r]);
    return incidence(c);
}

std::vector<Mat> random_designs(const Trial& t) {
    std::vector<Mat> U;
    for (const Factor& f : t.small) U.push_back(incidence(f));
    U.push_back(incidence(t.lines));
    if (t.cells) U.push_back(cell_incidence(t));
    return U;
}

Mat mul(const Mat& a, const Mat& b) {
    const std::size_t n = a.size(), k = b.size(), m = b[0].size();
    Mat c(n, Vec(m, 0.0));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t l = 0; l < k; ++l)
            for (std::size_t j = 0; j < m; ++j) c[i][j] += a[i][l] * b[l][j];
    return c;
}

Mat transpose(const Mat& a) {
    Mat t(a[0].size(), Vec(a.size()));
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < a[0].size(); ++j) t[j][i] = a[i][j];
    return t;
}

// MINQUE(1) on n x n matrices: V = I + sum U_i U_i', Q = V^-1 - V^-1 X
// (X'V^-1X)^- X'V^-1, H_ij = tr(Q V_i Q V_j) (V_r = I), q_i = y'Q V_i Q y,
// unfloored, in the units of the observations.
Mat dense_minque(const Trial& t) {
    const std::size_t n = t.Y[0].size();
    std::vector<Mat> Vs;
    for (const Mat& U : random_designs(t)) Vs.push_back(mul(transpose(U), U));
    Mat I(n, Vec(n, 0.0));
    for (std::size_t a = 0; a < n; ++a) I[a][a] = 1.0;
    Vs.push_back(I);
    Mat Vi = I;
    for (const Mat& V : Vs)
        for (std::size_t a = 0; a < n; ++a)
            for (std::size_t b = 0; b < n; ++b) Vi[a][b] += V[a][b];
    for (std::size_t a = 0; a < n; ++a) Vi[a][a] -= 1.0;  // the residual's I counted once
    MatFunc::SVDInversion(Vi, 1e-12);
    const Mat Xt = t.X;  // p x n
    const Mat ViX = mul(Vi, transpose(Xt));
    Mat XtViX = mul(Xt, ViX);
    MatFunc::SVDInversion(XtViX, 1e-10);
    const Mat corr = mul(mul(ViX, XtViX), transpose(ViX));
    Mat Q = Vi;
    for (std::size_t a = 0; a < n; ++a)
        for (std::size_t b = 0; b < n; ++b) Q[a][b] -= corr[a][b];
    const std::size_t R = Vs.size();
    std::vector<Mat> QV;
    for (const Mat& V : Vs) QV.push_back(mul(Q, V));
    Mat H(R, Vec(R, 0.0));
    for (std::size_t i = 0; i < R; ++i)
        for (std::size_t j = 0; j < R; ++j)
            for (std::size_t a = 0; a < n; ++a)
                for (std::size_t b = 0; b < n; ++b) H[i][j] += QV[i][a][b] * QV[j][b][a];
    MatFunc::SVDInversion(H, 1e-10);
    const std::size_t T = t.Y.size();
    Mat Qy;
    for (const Vec& y : t.Y) {
        Vec v(n, 0.0);
        for (std::size_t a = 0; a < n; ++a)
            for (std::size_t b = 0; b < n; ++b) v[a] += Q[a][b] * y[b];
        Qy.push_back(v);
    }
    std::vector<std::pair<std::size_t, std::size_t>> cols;
    for (std::size_t a = 0; a < T; ++a) cols.push_back({a, a});
    for (std::size_t a = 0; a < T; ++a)
        for (std::size_t b = a + 1; b < T; ++b) cols.push_back({a, b});
    Mat q(cols.size(), Vec(R, 0.0));
    for (std::size_t c = 0; c < cols.size(); ++c)
        for (std::size_t i = 0; i < R; ++i)
            for (std::size_t a = 0; a < n; ++a)
                for (std::size_t b = 0; b < n; ++b) q[c][i] += Qy[cols[c].first][a] * Vs[i][a][b] * Qy[cols[c].second][b];
    Mat out(R, Vec(cols.size(), 0.0));
    for (std::size_t i = 0; i < R; ++i)
        for (std::size_t c = 0; c < cols.size(); ++c)
            for (std::size_t j = 0; j < R; ++j) out[i][c] += H[i][j] * q[c][j];
    return out;
}

}  // namespace

TEST(GroupCovModel, EqualsDenseMinqueOnReplicatedTrials) {
    struct Case {
        long lines, envs, reps;
        bool unbalanced, covariate;
        long traits;
    } cases[] = {
        {12, 1, 3, false, false, 2}, {12, 1, 3, true, false, 2}, {10, 2, 2, false, false, 2},
        {10, 2, 2, true, true, 3},   {9, 2, 3, true, false, 2},  {15, 2, 1, true, false, 2},
        {20, 1, 1, false, true, 2},  {8, 3, 2, true, true, 2},
    };
    unsigned seed = 11;
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.lines << " lines, " << k.envs << " env, " << k.reps << " reps, "
                                        << (k.unbalanced ? "unbalanced" : "balanced"));
        const Trial t = make_trial(seed++, k.lines, k.envs, k.reps, k.unbalanced, k.traits, k.covariate);
        GroupCovModel model;
        model.fit(t.Y, t.X, t.small, t.lines, t.cells ? &t.env : nullptr);
        const Mat& got = model.components();
        const Mat want = dense_minque(t);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            for (std::size_t c = 0; c < got[i].size(); ++c) {
                const bool var = c < static_cast<std::size_t>(k.traits);
                // A floored variance is compared by its flag, the others by value.
                if (var && model.floored(static_cast<long>(i), static_cast<long>(c))) {
                    EXPECT_LT(want[i][c], 1e-8 * std::fabs(t.Y[c][0]));
                    continue;
                }
                const double tol = 1e-8 * std::max(1.0, std::fabs(want[i][c]));
                EXPECT_NEAR(got[i][c], want[i][c], tol) << i << " " << c;
            }
    }
}

// Lines observed once each: the lines and the residual are one component,
// split evenly by the generalised inverse, as in the dense form; their sum
// is the variance of the records about the fitted blocks.
TEST(GroupCovModel, LinesObservedOnceSplitTheirSum) {
    const Trial t = make_trial(5, 30, 1, 1, false, 2, false);
    GroupCovModel model;
    model.fit(t.Y, t.X, t.small, t.lines, nullptr);
    const Mat want = dense_minque(t);
    const Mat& got = model.components();
    for (std::size_t i = 0; i < got.size(); ++i)
        for (std::size_t c = 0; c < got[i].size(); ++c)
            EXPECT_NEAR(got[i][c], want[i][c], 1e-8 * std::max(1.0, std::fabs(want[i][c])));
    const std::size_t L = got.size() - 2, R = got.size() - 1;
    EXPECT_NEAR(got[L][2], got[R][2], 1e-9 * std::fabs(got[R][2]));
}

TEST(GroupCovModel, Refusals) {
    GroupCovModel m;
    Factor lines;
    lines.levels = 2;
    lines.level = {0, 1, 1};
    EXPECT_THROW_MSG(m.fit(Mat{}, Mat{}, {}, lines, nullptr), "No trait or no record to fit! GroupCovModel::fit");
    EXPECT_THROW_MSG(m.fit(Mat{{1, 2, 3}, {1, 2}}, Mat{}, {}, lines, nullptr),
                     "Traits of different record counts! GroupCovModel::fit");
    EXPECT_THROW_MSG(m.fit(Mat{{1, 2, 3}}, Mat{{1, 1, 1}, {0, 1}}, {}, lines, nullptr),
                     "A fixed column's record count differs from the traits'! GroupCovModel::fit");
    lines.level = {0, 1};
    EXPECT_THROW_MSG(m.fit(Mat{{1, 2, 3}}, Mat{}, {}, lines, nullptr),
                     "A factor's record count differs from the traits'! GroupCovModel::fit");
}
