// The SNP triplet engine's operations outside the mapping road: the blocks of
// the candidate list and the triplet test at walking positions.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/GenetFunc.h"
#include "common/GlobVarb.h"
#include "doubles/population_files.h"
#include "snp/MCIM_S_T.h"
#include "snp_util.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using LVec = std::vector<long>;
using LMat = std::vector<LVec>;
using snptest::refused;
using snptest::basis;
using snptest::residual;
using snptest::ss;
using snptest::dh_map;
using snptest::x_at;

// Candidates: every triplet of SNPs.
class SnpTripletOps : public testutil::DefaultSettings {
protected:
    void SetUp() override {
        DefaultSettings::SetUp();
        g_3D_scan = true;
    }
};

TEST_F(SnpTripletOps, BlocksOfTheCandidateList) {
    MCIM_S_T e(nullptr);
    e._trait_num = 1;
    e._snp_num = 5;
    e.candi_itvl_triplet(e._candi_tri);
    LVec A, B, C;
    long pos = 0;
    e.get_scan_buf_3D(0, pos, A, B, C);
    EXPECT_EQ(pos, 10);
    EXPECT_EQ(A, (LVec{0, 1, 2}));
    EXPECT_EQ(B, (LVec{1, 2, 3}));
    EXPECT_EQ(C, (LVec{2, 3, 4}));

    // A jump above 1 ends a block; a smaller first SNP goes on with it.
    e._candi_tri = {{{0, 1, 3, 2, 7}, {2, 2, 4, 4, 8}, {5, 6, 6, 5, 9}}};
    pos = 0;
    e.get_scan_buf_3D(0, pos, A, B, C);
    EXPECT_EQ(pos, 2);
    EXPECT_EQ(A, (LVec{0, 1}));
    EXPECT_EQ(B, (LVec{2}));
    EXPECT_EQ(C, (LVec{5, 6}));
    e.get_scan_buf_3D(0, pos, A, B, C);
    EXPECT_EQ(pos, 4);
    EXPECT_EQ(A, (LVec{2, 3}));
    EXPECT_EQ(B, (LVec{4}));
    EXPECT_EQ(C, (LVec{5, 6}));
    e.get_scan_buf_3D(0, pos, A, B, C);
    EXPECT_EQ(pos, 5);
    EXPECT_EQ(A, (LVec{7}));
    EXPECT_TRUE(refused([&] { e.get_scan_buf_3D(0, pos, A, B, C); }, "get_scan_buf_3D"));
}

TEST_F(SnpTripletOps, WalkingTripletTest) {
    auto d = dh_map();
    // SNP 1: 11.5 cM to the next marker; SNP 12: 9.0 cM; SNP 15: 12.4 cM.
    // Positions are whole cM: a step of 2.5 walks 0, 2, 4, ...
    struct Case {
        double step;
        long permu;
        long step_cm;  // the distance between positions
        long n[3];     // positions of each interval
    };
    for (const Case& c : {Case{1.0, 0, 1, {12, 9, 13}}, Case{2.5, 5, 2, {6, 5, 7}}}) {
        g_wk_spd = c.step;
        MCIM_S_T e(d.get());
        e.init(c.permu);
        e._snp_num = 30;
        e._QTL_SNP = {{24}};
        e.ObtainMissIndi_1D();
        e._epi_SNP = {{{20}, {26}}};
        e.ObtainMissIndi_2D();  // a pair in the background too
        e.candi_itvl_triplet(e._candi_tri);
        e._scan_tri.resize(1);
        e._F_3D.resize(1);
        e._p_3D.resize(1);
        e.init_F_3D(0);  // axes SNPs 0-27, 1-28, 2-29
        e._p_3D_list = {{}};
        MCIM_S::Orders orders;
        if (c.permu) d->GenertPermuSeq(0, orders, c.permu);
        e.scan_itvl_triplet_M(0, 1, 12, 15, orders);

        const Vec& y = e._Y[0];
        const double n = static_cast<double>(y.size());
        const std::vector<Vec> base = {Vec(y.size(), 1.0), e._X_QTL[0][0][0], e._X_epi[0][0][0]};
        const Vec ey = residual(y, base);
        const long a0 = 1, b0 = 11, c0 = 13;  // the start cell
        long walked = 0;
        for (long a = 0; a < 28; ++a)
            for (long b = 0; b < 28; ++b)
                for (long z = 0; z < 28; ++z) {
                    const long s[3] = {a - a0, b - b0, z - c0};
                    const bool in = s[0] >= 0 && s[0] < c.n[0] && s[1] >= 0 && s[1] < c.n[1] && s[2] >= 0 &&
                                    s[2] < c.n[2];
                    if (!in) {
                        ASSERT_EQ(e._F_3D[0][a][b][z], 0.0) << a << "," << b << "," << z;
                        if (!c.permu) {
                            ASSERT_EQ(e._p_3D[0][a][b][z], 1.0);
                        }
                        continue;
                    }
                    ++walked;
                    const Vec xi = x_at(*d, 1, static_cast<double>(s[0] * c.step_cm));
                    const Vec xj = x_at(*d, 12, static_cast<double>(s[1] * c.step_cm));
                    const Vec xk = x_at(*d, 15, static_cast<double>(s[2] * c.step_cm));
                    Vec x(xi.size());
                    for (std::size_t r = 0; r < x.size(); ++r) x[r] = xi[r] * xj[r] * xk[r];
                    // Both engines give the partial F of the product given
                    // the mean, the QTL and the pair.
                    std::vector<Vec> full(base);
                    full.push_back(x);
                    const double s0 = ss(ey), s1 = ss(residual(y, full));
                    const double F = (s0 - s1) / (s1 / (n - 4));
                    // The fixed-model engine works from total sums of squares.
                    ASSERT_NEAR(e._F_3D[0][a][b][z], F, (c.permu ? 1e-9 : 2e-6) * (1 + F)) << a << "," << b << "," << z;
                }
        EXPECT_EQ(walked, c.n[0] * c.n[1] * c.n[2]);
        EXPECT_EQ(e._df1_3D[0], 1.0);
        EXPECT_EQ(e._df2_3D[0], n - 4);
        if (c.permu) {
            // Every permutation's maximum is at least that order's F of a cell.
            ASSERT_EQ(e._max_F_3D[0].size(), 5u);
            for (double m : e._max_F_3D[0]) EXPECT_GT(m, 0.0);
        } else {
            EXPECT_EQ(static_cast<long>(e._p_3D_list[0].size()), walked);
            EXPECT_EQ(e._p_3D_list[0].front(), e._p_3D[0][a0][b0][c0]);
            EXPECT_EQ(e._p_3D_list[0].back(), e._p_3D[0][a0 + 11][b0 + 8][c0 + 12]);
        }

        // Refused: a step below 1 (positions are truncated and would not
        // move), a grid too small for the walk (SNP 22: 13 positions from
        // place 20 of 28), the last marker of a group.
        g_wk_spd = 0.5;
        EXPECT_TRUE(refused([&] { e.scan_itvl_triplet_M(0, 1, 12, 15, orders); }, "step"));
        g_wk_spd = 1.0;
        EXPECT_TRUE(refused([&] { e.scan_itvl_triplet_M(0, 1, 12, 22, orders); }, "fewer cells"));
        EXPECT_TRUE(refused([&] { e.scan_itvl_triplet_M(0, 1, 9, 15, orders); }, "last marker"));
    }

    // A SNP population has no map distances to walk.
    snptest::Pop pop;
    pop.per_chr = {4};
    pop.codes = {"AABA", "BBAB", "ABAA"};
    pop.values = {"1", "2", "3"};
    auto s = snptest::read(pop, "walktri");
    MCIM_S_T f(s.get());
    f.init(0);
    f._snp_num = 4;
    f.candi_itvl_triplet(f._candi_tri);
    f._scan_tri.resize(1);
    f._F_3D.resize(1);
    f._p_3D.resize(1);
    f.init_F_3D(0);
    EXPECT_TRUE(refused([&] { f.scan_itvl_triplet_M(0, 0, 1, 2, {}); }, "No map distances"));
}

}  // namespace
