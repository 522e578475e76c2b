// A test point's QTL-by-environment columns kept by their entries (ten
// environments, each an eighth or less of the records) against a plain dense
// least-squares fit written out here, and against the engine's dense road.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>

#include "doubles/env_popu.h"
#include "doubles/plain_fit.h"
#include "models/environment/MCIM_E.h"
#include "stats/Hend3_Permu.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;

using plainfit::basis;
using plainfit::dot;

// The partial F of test columns T beside background B for response e that
// is already off B (the residuals through an order), with the error sum of
// squares e'e less the test's: the statistic of a permutation test of the
// columns.
double partial_F(const Mat& B, const Mat& T, const Vec& e, double ssy, long n) {
    const Mat qb = basis(B);
    const Mat qt = basis(T, qb);
    double ssm = 0.0;
    for (const Vec& u : qt) ssm += dot(u, e) * dot(u, e);
    const double df1 = static_cast<double>(qt.size());
    const double df2 = static_cast<double>(n) - static_cast<double>(qb.size()) - df1;
    return (ssm / df1) / ((ssy - ssm) / df2);
}

class EnvSparseScan : public testutil::DefaultSettings {};

}  // namespace

TEST_F(EnvSparseScan, PointByEntriesEqualsDenseFitAndDenseRoad) {
    // Ten environments of twelve lines, the environments interleaved (not in
    // runs of records), an effect of the code that differs by environment.
    const long E = 10, lines = 12, n = E * lines, P = 40;
    EnvPopu p;
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (long i = 0; i < n; ++i) {
        const long env = (i * 7) % E;
        p.env.push_back("E" + std::to_string(env + 1));
        p.indi.push_back("L" + std::to_string(i / E));
        p.g.push_back((i * 5 + i / 3) % 2 == 0 ? 1.0 : -1.0);
        p.y.push_back(0.5 * static_cast<double>(env) + (0.3 + 0.1 * static_cast<double>(env % 3)) * p.g.back() +
                      noise(rng));
    }
    MCIM_E engine(&p, nullptr);
    engine.init(0);
    ASSERT_EQ(static_cast<long>(engine._X_env[0].size()), E);
    ASSERT_TRUE(engine.QTL_sets_by_entries(0, n));

    // Orders of the records, the observed one first.
    Hend3_ST::Orders orders(static_cast<std::size_t>(P), std::vector<long>(static_cast<std::size_t>(n)));
    for (std::vector<long>& o : orders) {
        std::iota(o.begin(), o.end(), 0L);
        std::shuffle(o.begin(), o.end(), rng);
    }
    const Mat& background = engine._X_env[0];
    Hend3_Permu H(P);
    H.PushBackY(p.y);
    H.Init();
    H.PushBackX(background);
    H.PrepareF_Test(orders);

    // The residuals off the environments, independently of the engine.
    const Mat qb = basis(background);
    Vec e = p.y;
    for (const Vec& u : qb) {
        const double c = dot(u, p.y);
        for (long i = 0; i < n; ++i) e[i] -= c * u[i];
    }
    const double ssy = dot(e, e);

    const struct {
        long itvl;
        double pos;
    } points[] = {{1, 0.0}, {1, 4.0}, {2, 9.0}, {4, 6.0}};
    Hend3_Permu::SparseSets sets;
    std::vector<Mat> dense;
    for (const auto& q : points) {
        ASSERT_TRUE(engine.sparse_QTL_set(0, q.itvl, q.pos, H, sets)) << q.itvl << " " << q.pos;
        dense.emplace_back();
        engine.constr_QTL_mat(0, q.itvl, q.pos, dense.back());
    }
    ASSERT_EQ(sets.count, 4);
    Mat Fs(4), Fd(4);
    H.F_TestSparseSets(sets, Fs);
    H.F_TestSets(4, dense, Fd);
    for (std::size_t k = 0; k < 4; ++k) {
        ASSERT_EQ(Fs[k].size(), static_cast<std::size_t>(P + 1));
        // The dense road of the scan: the same bits.
        for (long r = 0; r <= P; ++r) EXPECT_EQ(Fs[k][r], Fd[k][r]) << k << " " << r;
        // The plain fit: observed, and a few orders of the residuals.
        for (long r : {0L, 1L, 17L, P}) {
            Vec er(static_cast<std::size_t>(n));
            for (long i = 0; i < n; ++i) er[i] = r == 0 ? e[i] : e[orders[r - 1][i]];
            const double F = partial_F(background, dense[k], er, ssy, n);
            EXPECT_NEAR(Fs[k][r], F, 1e-9 * std::max(1.0, F)) << "point " << k << " order " << r;
        }
    }
}
