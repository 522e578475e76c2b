// Support intervals of SNP pairs walked in the pair grid: the drop-off bound,
// the run ends of rows and columns, and the p-values read from the F values
// with permutations.
#include <gtest/gtest.h>

#include <vector>

#include "common/GlobVarb.h"
#include "snp/MCIM_S_I.h"
#include "snp_util.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using LVec = std::vector<long>;
using LMat = std::vector<LVec>;

class SnpPairCI : public testutil::DefaultSettings {};

// Two chromosomes of four SNPs (0-3, 4-7); the grid of the full scan.
struct Grid {
    std::unique_ptr<data> d;
    std::unique_ptr<MCIM_S_I> e;
    explicit Grid(long permu) {
        d = snptest::four_lines("pairci");
        e.reset(new MCIM_S_I(d.get()));
        e->_trait_num = 1;
        e->_snp_num = 8;
        e->_permu_num = permu;
        e->_candi_pair = {{{0}, {1}}};
        e->_scan_pair = {{{0, 1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6, 7}}};
        e->_F_2D = {std::vector<Vec>(7, Vec(7, 0.0))};
        e->_p_2D = {std::vector<Vec>(7, Vec(7, 1.0))};
        e->_df1_2D = {1};
        e->_df2_2D = {100};
    }
};

TEST_F(SnpPairCI, WalkStopsBeyondTheDropOffOrAtTheGroupEdge) {
    Grid g(0);
    MCIM_S_I& e = *g.e;
    // Pair (2, 5): row 2, column 4.
    std::vector<Vec>& P = e._p_2D[0];
    P[2][4] = 1e-6;
    P[1][4] = 1e-4;  // beyond 10 x 1e-6: the bound, included
    P[3][4] = 2e-6;  // within; SNP 3 ends chromosome 1
    P[2][3] = 1e-6;  // SNP 4 starts chromosome 2
    P[2][5] = 1.0;   // never tested: beyond the limit
    long li, ri, lj, rj;
    e.pair_CI_walk(0, 2, 4, li, ri, lj, rj);
    EXPECT_EQ((LVec{li, ri, lj, rj}), (LVec{1, 3, 4, 6}));

    // The selected pairs get their intervals; the pairs stay as they are.
    e._epi_SNP = {{{2, 0}, {5, 7}}};
    e.calcu_slct_epi_CI();
    EXPECT_EQ(e._epi_SNP[0], (LMat{{2, 0}, {5, 7}}));
    // Pair (0, 7): row 0 and the last column are run ends; p 1 everywhere
    // around its p of 1 stays within 10.
    EXPECT_EQ(e._epi_CI[0], (LMat{{1, 0}, {3, 3}, {4, 4}, {6, 7}}));
}

TEST_F(SnpPairCI, PermutationsReadThePFromTheF) {
    Grid g(1000);
    MCIM_S_I& e = *g.e;
    // Without the full scan the rows run over the chromosome edge (SNP
    // indices follow one another); the columns still stop at it.
    g_2D_scan = false;
    std::vector<Vec>& F = e._F_2D[0];
    F[2][4] = 30.0;
    F[3][4] = 29.0;   // p just above the peak's
    F[4][4] = 10.0;   // p about 2e-3: beyond
    F[1][4] = 29.0;
    F[0][4] = 29.0;
    F[2][3] = 10.0;
    F[2][5] = 29.0;
    F[2][6] = 29.0;
    long li, ri, lj, rj;
    e.pair_CI_walk(0, 2, 4, li, ri, lj, rj);
    EXPECT_EQ((LVec{li, ri, lj, rj}), (LVec{0, 4, 4, 7}));
    // A scan without degrees of freedom reads each cell's own test: that
    // needs a population (SnpPairKernelScan's walk test).
}

TEST_F(SnpPairCI, WalkWherePUnderflows) {
    // Pair (2, 5) of the first walk with F(2, 1000) values whose p-values
    // are all 0 in a double: ten times the peak's p (F 3000) reaches down
    // to F 2983.9, so rows 1 and columns 5 are the first beyond it.
    Grid g(0);
    MCIM_S_I& e = *g.e;
    e._df1_2D = {2};
    e._df2_2D = {1000};
    std::vector<Vec>& F = e._F_2D[0];
    const struct { long r, c; double F; } cells[] = {
        {2, 4, 3000}, {1, 4, 2983}, {0, 4, 2990}, {3, 4, 2990}, {2, 3, 2995}, {2, 5, 2950}, {2, 6, 2990},
    };
    for (const auto& x : cells) {
        F[x.r][x.c] = x.F;
        e._p_2D[0][x.r][x.c] = 0.0;
    }
    long li, ri, lj, rj;
    e.pair_CI_walk(0, 2, 4, li, ri, lj, rj);
    EXPECT_EQ((LVec{li, ri, lj, rj}), (LVec{1, 3, 4, 6}));
}

}  // namespace
