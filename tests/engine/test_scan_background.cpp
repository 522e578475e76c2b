// The 1D scan with the selector's background columns, against the statistic
// worked out independently: residuals of the observations on the mean and the
// background by our own least squares, then the test column, projected off
// the same columns (a backcross code is not centred), regressed on them in the
// observed and in every permuted order. The permutation maxima must be
// the largest permuted F over the whole genome, whatever the thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "doubles/plain_fit.h"
#include "doubles/population_files.h"
#include "engine/MCIM.h"
#include "selection/mk_slct.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;

using plainfit::dot;

// Orthonormal basis of the span of the columns (a column that adds no new
// direction is dropped).
Mat basis_of(const Mat& columns) { return plainfit::basis(columns, {}, 1e-9); }

// y minus its projection on the span of the columns.
Vec residuals(const Vec& y, const Mat& columns) {
    Vec e(y);
    for (const Vec& b : basis_of(columns)) {
        const double c = dot(e, b);
        for (std::size_t i = 0; i < e.size(); ++i) e[i] -= c * b[i];
    }
    return e;
}

// F of one test column against residuals e of a background of rank k:
// SSR / ((sum e^2 - SSR) / (n - k - 1)) with SSR = (x'e)^2 / x'x (x already
// projected off the background), the partial F of x.
double column_F(const Vec& x, const Vec& e, std::size_t k) {
    const double xe = dot(x, e), ssr = xe * xe / dot(x, x);
    return ssr / ((dot(e, e) - ssr) / static_cast<double>(e.size() - k - 1));
}

using ScanBackground = testutil::DefaultSettings;

TEST_F(ScanBackground, ObservedFAndPermutationMaximaMatchTheResidualForm) {
    auto d = testdoubles::load_fixture("engine/bc_qtl");
    const long P = 7;
    Vec first_max;
    for (int threads : {1, 3}) {
        g_Threads = threads;
        MCIM e(d.get(), new mk_slct(d.get()));
        plainfit::select_and_scan_1D(e, P);

        std::vector<std::vector<long>> orders;
        d->GenertPermuSeq(0, orders, P);
        const Vec& y = e._Y[0];
        Vec max_F(P, 0.0);
        long with_background = 0;
        Vec x, ep(y.size());
        for (long itvl : e._candi_itvl) {
            Mat background = e._X_mean[0];
            Mat C;
            if (e._mk_slct->cofactor_mat(0, itvl, C)) {
                background.insert(background.end(), C.begin(), C.end());
                ++with_background;
            }
            const Vec res = residuals(y, background);
            const std::size_t k_bg = basis_of(background).size();
            for (std::size_t k = 0; k < e._itvl_1D[0].size(); ++k) {
                if (e._itvl_1D[0][k] != itvl) continue;
                e.xA(x, 0, itvl, e._pos_1D[0][k]);
                // A backcross code is not centred: the test column is
                // projected off the background too (the partial F).
                x = residuals(x, background);
                const double F = column_F(x, res, k_bg);
                EXPECT_NEAR(e._F_1D[0][k], F, 1e-8 * std::max(1.0, F)) << "interval " << itvl << " point " << k;
                for (long j = 0; j < P; ++j) {
                    for (std::size_t i = 0; i < y.size(); ++i) ep[i] = res[orders[j][i]];
                    max_F[j] = std::max(max_F[j], column_F(x, ep, k_bg));
                }
            }
        }
        EXPECT_GT(with_background, 0) << "the fixture must test intervals with background columns";
        ASSERT_EQ(e._max_F_1D[0].size(), static_cast<std::size_t>(P));
        for (long j = 0; j < P; ++j)
            EXPECT_NEAR(e._max_F_1D[0][j], max_F[j], 1e-8 * std::max(1.0, max_F[j])) << "permutation " << j;
        if (first_max.empty()) first_max = e._max_F_1D[0];
        EXPECT_EQ(e._max_F_1D[0], first_max) << threads << " threads";

        // Critical F: (1 - 0.05) 7 = 6.65, index 6: mean of the two largest.
        std::sort(max_F.begin(), max_F.end());
        e.calcu_crt_val_1D();
        EXPECT_NEAR(e._crt_F_1D[0], 0.5 * (max_F[5] + max_F[6]), 1e-8 * max_F[6]);
    }
}

TEST_F(ScanBackground, PlainFIsTheExtraSumOfSquaresF) {
    // Without permutations: F = (RSS(background) - RSS(background + x)) /
    // (RSS(background + x) / (n - rank)), rank counting the mean, the
    // background columns and x.
    auto d = testdoubles::load_fixture("engine/bc_qtl");
    g_Threads = 2;
    MCIM e(d.get(), new mk_slct(d.get()));
    plainfit::select_and_scan_1D(e, 0);
    const Vec& y = e._Y[0];
    const double n = static_cast<double>(y.size());
    Vec x;
    long checked = 0;
    for (long itvl : e._candi_itvl) {
        Mat background = e._X_mean[0];
        Mat C;
        if (e._mk_slct->cofactor_mat(0, itvl, C)) background.insert(background.end(), C.begin(), C.end());
        const Vec r0 = residuals(y, background);
        Mat full = background;
        for (std::size_t k = 0; k < e._itvl_1D[0].size(); ++k) {
            if (e._itvl_1D[0][k] != itvl) continue;
            e.xA(x, 0, itvl, e._pos_1D[0][k]);
            full.resize(background.size());
            full.push_back(x);
            const double rank = static_cast<double>(basis_of(full).size());
            const Vec r1 = residuals(y, full);
            const double rss0 = dot(r0, r0), rss1 = dot(r1, r1);
            const double F = (rss0 - rss1) / (rss1 / (n - rank));
            // The F-test engine forms normal equations of uncentred columns,
            // which costs a few digits where x is nearly collinear with the
            // background (up to about 1e-6 of F on this fixture).
            EXPECT_NEAR(e._F_1D[0][k], F, 1e-5 * std::max(1.0, F)) << "interval " << itvl << " point " << k;
            ++checked;
        }
    }
    EXPECT_GT(checked, 100);
    EXPECT_EQ(e._p_1D[0].size(), e._F_1D[0].size());
    EXPECT_TRUE(e._max_F_1D.empty());
}

}  // namespace
