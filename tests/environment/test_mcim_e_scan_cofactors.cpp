// The 1D scan of the QTL-by-environment engine with the selector's cofactors
// (two QTL planted, six environments) against a plain dense least-squares
// fit written out here: background = the mean, the environments and the
// cofactors' columns outside the test window; test columns = the point's
// additive code in each environment. The observed F of
// every point, and the largest F of every permuted order over the genome,
// at one and at several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "doubles/plain_fit.h"
#include "doubles/population_files.h"
#include "models/environment/MCIM_E.h"
#include "selection/mk_slct_E.h"
#include "test_util.h"

namespace {

using plainfit::basis;
using plainfit::dot;
using plainfit::Mat;
using plainfit::Vec;

// Partial F of the span qt (orthonormal, off the background of rank kb) for
// a response e already off the background.
double partial_F(const Mat& qt, const Vec& e, std::size_t kb) {
    double ssm = 0.0;
    for (const Vec& u : qt) ssm += dot(u, e) * dot(u, e);
    const double df1 = static_cast<double>(qt.size());
    const double df2 = static_cast<double>(e.size() - kb) - df1;
    return (ssm / df1) / ((dot(e, e) - ssm) / df2);
}

using EnvScanCofactors = testutil::DefaultSettings;

TEST_F(EnvScanCofactors, ScanFAndMaximaEqualThePlainFitBesideTheCofactors) {
    auto d = testdoubles::load_fixture("environment/dh_env6_cof");
    const long P = 20;
    Vec first_max, first_F;
    for (int threads : {1, 4}) {
        g_Threads = threads;
        MCIM_E e(d.get(), new mk_slct_E(d.get()));
        plainfit::select_and_scan_1D(e, P);
        ASSERT_EQ(e._X_env[0].size(), 6u);
        const Vec& y = e._Y[0];
        const long n = static_cast<long>(y.size());
        // The orders the selection drew, kept for the scan.
        const auto table = e._mk_slct->permu_table(0, P, n);
        ASSERT_TRUE(table);
        const PermuKernel::Table& order = *table;

        Vec max_F(static_cast<std::size_t>(P), 0.0);
        long with_cofactors = 0, points = 0;
        for (long itvl : e._candi_itvl) {
            Mat background = e._X_mean[0];
            background.insert(background.end(), e._X_env[0].begin(), e._X_env[0].end());
            Mat C;
            if (e._mk_slct->cofactor_mat(0, itvl, C) && !C.empty()) {
                background.insert(background.end(), C.begin(), C.end());
                ++with_cofactors;
            }
            const Mat qb = basis(background);
            Vec res = y;
            for (const Vec& u : qb) {
                const double c = dot(u, y);
                for (long i = 0; i < n; ++i) res[i] -= c * u[i];
            }
            Vec ep(static_cast<std::size_t>(n));
            for (std::size_t k = 0; k < e._itvl_1D[0].size(); ++k) {
                if (e._itvl_1D[0][k] != itvl) continue;
                Mat T;
                e.constr_QTL_mat(0, itvl, e._pos_1D[0][k], T);
                ASSERT_EQ(T.size(), 6u) << "the code in each environment";
                const Mat qt = basis(T, qb);
                const double F = partial_F(qt, res, qb.size());
                EXPECT_NEAR(e._F_1D[0][k], F, 1e-8 * std::max(1.0, F)) << "interval " << itvl << " point " << k;
                for (long r = 1; r <= P; ++r) {
                    for (long i = 0; i < n; ++i) ep[i] = res[order.At(r, i)];
                    max_F[r - 1] = std::max(max_F[r - 1], partial_F(qt, ep, qb.size()));
                }
                ++points;
            }
        }
        EXPECT_GT(points, 50);
        // Both QTL are kept: an interval far from both has them as cofactors.
        std::vector<const Mat*> designs;
        std::size_t most = 0;
        for (long itvl : e._candi_itvl) {
            e._mk_slct->cofactor_designs(0, itvl, designs);
            most = std::max(most, designs.size());
        }
        EXPECT_GE(most, 2u);
        EXPECT_GT(with_cofactors, 0);
        ASSERT_EQ(e._max_F_1D[0].size(), static_cast<std::size_t>(P));
        for (long r = 0; r < P; ++r)
            EXPECT_NEAR(e._max_F_1D[0][r], max_F[r], 1e-8 * std::max(1.0, max_F[r])) << "order " << r + 1;
        if (first_max.empty()) {
            first_max = e._max_F_1D[0];
            first_F = e._F_1D[0];
        }
        EXPECT_EQ(e._max_F_1D[0], first_max) << threads << " threads";
        EXPECT_EQ(e._F_1D[0], first_F) << threads << " threads";
    }
}

}  // namespace
