// Selection on a simulated doubled-haploid population with one strong QTL.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "common/GlobVarb.h"
#include "doubles/selection_popu.h"
#include "selection/mk_slct.h"

namespace {

// Three groups of 11 markers 10 cM apart (intervals 1-10, 12-21, 23-32); a QTL
// 5 cM right of marker 16 (interval 16) with effect 1 and residual sd 1, on
// 150 lines. Marker codes +1/-1, switching along a group with the Haldane
// recombination fraction. With twin_last the last marker repeats the codes of
// the one before it, so the last interval has one test column of full rank.
FakePopu simulated_dh(bool twin_last = false) {
    const long groups = 3, markers = 11, lines = 150;
    const long qtl_group = 1, qtl_left = 4;  // 0-based marker of its group
    FakePopu p(std::vector<std::vector<double>>(groups, std::vector<double>(markers - 1, 10.0)));
    std::mt19937 gen(20261212);
    auto unif = [&gen] { return (static_cast<double>(gen()) + 0.5) / 4294967296.0; };
    auto switches = [&](double cM) { return unif() < 0.5 * (1.0 - std::exp(-2.0 * cM / 100.0)); };
    Mat A(static_cast<std::size_t>(groups * markers), std::vector<double>(lines));
    std::vector<double> y(lines);
    for (long i = 0; i < lines; ++i) {
        double q = 0.0;
        for (long g = 0; g < groups; ++g) {
            double code = unif() < 0.5 ? 1.0 : -1.0;
            for (long m = 0; m < markers; ++m) {
                if (m > 0) {
                    if (g == qtl_group && m == qtl_left + 1) {
                        if (switches(5.0)) code = -code;  // marker -> QTL
                        q = code;
                        if (switches(5.0)) code = -code;  // QTL -> next marker
                    } else if (switches(10.0)) {
                        code = -code;
                    }
                }
                A[static_cast<std::size_t>(g * markers + m)][i] = code;
            }
        }
        // Box-Muller residual.
        const double e = std::sqrt(-2.0 * std::log(unif())) * std::cos(6.283185307179586 * unif());
        y[i] = 10.0 + q + e;
    }
    if (twin_last) A.back() = A[A.size() - 2];
    p.set_trait(y, A);
    return p;
}

TEST(SelectSimulated, StrongQtlIsFoundInItsIntervalOrANeighbour) {
    for (long P : {0L, 200L}) {
        GlobVarb::reset_defaults();
        FakePopu p = simulated_dh();
        Probe<mk_slct> s(&p);
        s.ScltMkItvl(P);
        const std::vector<long>& got = s._slct_itvl[0];
        ASSERT_FALSE(got.empty()) << "P=" << P;
        bool near = false;
        for (long itvl : got) near = near || (itvl >= 15 && itvl <= 17);
        EXPECT_TRUE(near) << "P=" << P << " first candidate " << got[0];
        EXPECT_LE(got.size(), 3u) << "P=" << P;
        EXPECT_GT(s._F_crt_1D[0], 0.0);
        // The candidate serves on other groups, not on its own interval.
        Mat M;
        EXPECT_TRUE(s.cofactor_mat(0, 2, M));
        EXPECT_EQ(M.size(), 2 * got.size());
    }
}

}  // namespace

// The interval tests of the selection share the permutation orders among
// threads: F values, per-permutation maxima and the threshold are the same
// bits for any thread count.
TEST(SelectSimulated, PermutationTablesIdenticalForAnyThreadCount) {
    FakePopu p = simulated_dh();
    struct Result {
        std::vector<std::vector<double>> F, max_F;
        std::vector<double> crt;
    };
    auto run = [&](int threads) {
        GlobVarb::reset_defaults();
        g_Threads = threads;
        Probe<mk_slct> s(&p);
        s.init(203);  // 204 orders: the last block of eight is partly filled
        s.plot_itvl();
        s.calcu_F_crt_1D();
        return Result{s._F_1D, s._max_F_1D, s._F_crt_1D};
    };
    const Result one = run(1);
    ASSERT_EQ(one.max_F[0].size(), 203u);
    for (int threads : {3, 8}) {
        const Result other = run(threads);
        EXPECT_EQ(other.F, one.F) << threads;
        EXPECT_EQ(other.max_F, one.max_F) << threads;
        EXPECT_EQ(other.crt, one.crt) << threads;
    }
    GlobVarb::reset_defaults();
}

// The groups of intervals finish in any order on several threads; the degrees
// of freedom of the threshold are still those of the last interval, as in a
// sequential run (here rank 1 where every other interval has rank 2).
TEST(SelectSimulated, DegreesOfFreedomOfTheLastIntervalForAnyThreadCount) {
    FakePopu p = simulated_dh(true);
    for (int threads : {1, 3, 8, 8, 8}) {
        GlobVarb::reset_defaults();
        g_Threads = threads;
        Probe<mk_slct> s(&p);
        s.init(50);
        s.plot_itvl();
        EXPECT_EQ(s._df1_1D[0], 1.0) << threads;
        EXPECT_EQ(s._df2_1D[0], 150.0 - 1.0 - 1.0) << threads;  // n less the mean's rank and the test's
        EXPECT_EQ(s._F_1D[0].back(), s._F_1D[0].back());  // a number, not a guard
    }
    GlobVarb::reset_defaults();
}
