// The SNP pair engine's operations outside the mapping road: the quarter-step
// packing, the pair search among QTL, the relocation of selected pairs, the
// blocks of the candidate list and the pair test at walking positions.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/GenetFunc.h"
#include "common/GlobVarb.h"
#include "doubles/population_files.h"
#include "snp/MCIM_S_DI.h"
#include "snp/MCIM_S_I.h"
#include "snp/ftz_compress.h"
#include "snp_util.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using LVec = std::vector<long>;
using LMat = std::vector<LVec>;
using snptest::refused;
using snptest::rss;
using snptest::dh_map;
using snptest::x_at;

class SnpPairOps : public testutil::DefaultSettings {};

TEST_F(SnpPairOps, QuarterStepPacking) {
    EXPECT_EQ(ftz_compress(0.5f, -1.0f), 0x60);
    EXPECT_EQ(ftz_compress_(0.5f, -1.0f), 0x60);
    float a = 9, b = 9;
    ftz_uncompress_(a, b, 0x60);
    EXPECT_EQ(a, 0.5f);
    EXPECT_EQ(b, -1.0f);
    // Truncated toward zero: 0.3 as 0.25, -0.3 as -0.25, 2.9 as 2.75; the
    // ends of the range and every nibble in between round-trip.
    struct Case {
        float in, out;
    };
    for (const Case& c : std::vector<Case>{{0.3f, 0.25f}, {-0.3f, -0.25f}, {2.9f, 2.75f}, {-1.2f, -1.0f},
                                           {2.75f, 2.75f}, {-1.0f, -1.0f}, {0.0f, 0.0f}}) {
        const int p = ftz_compress(c.in, c.in);
        ASSERT_EQ(p & ~0xFF, 0) << c.in;
        ftz_uncompress_(a, b, static_cast<unsigned char>(p));
        EXPECT_EQ(a, c.out) << c.in;
        EXPECT_EQ(b, c.out) << c.in;
    }
    // A count outside its nibble is refused in either place, under both names.
    for (float bad : {3.0f, -1.25f, 100.0f, std::nanf("")}) {
        EXPECT_TRUE(refused([&] { ftz_compress(bad, 0.0f); }, "! ftz_compress")) << bad;
        EXPECT_TRUE(refused([&] { ftz_compress(0.0f, bad); }, "! ftz_compress")) << bad;
        EXPECT_TRUE(refused([&] { ftz_compress_(0.0f, bad); }, "! ftz_compress_")) << bad;
    }
}

// dh_pair: 200 DH lines, 80 SNPs; QTL at SNP 12, AA pair (5, 50).
std::unique_ptr<data> dh_pair() {
    g_QTLMapping = 1;
    const std::string stem = testutil::data_path("snp/dh_pair");
    std::unique_ptr<data> d(new data(0, 10, std::vector<long>{-1}));
    d->init("", stem + ".geno", stem + ".pheno");
    return d;
}

TEST_F(SnpPairOps, PairSearchAmongQTL) {
    auto d = dh_pair();
    MCIM_S_I e(d.get());
    e.init(0);
    e._snp_num = 80;

    // One QTL: nothing to pair.
    e._QTL_SNP = {{5}};
    e._QTL_CI = {{{4}, {6}}};
    e.ObtainMissIndi_1D();
    e.MIM();
    EXPECT_EQ(e._epi_SNP[0], LMat(2));
    EXPECT_EQ(e._epi_CI[0], LMat(4));

    // The planted pair's SNPs and a SNP far from both: of (5, 35), (5, 50)
    // and (35, 50) only the planted pair enters, appended after what is there, with the
    // support intervals of its two QTL.
    e._QTL_SNP = {{5, 35, 50}};
    e._QTL_CI = {{{3, 33, 49}, {7, 37, 52}}};
    e.ObtainMissIndi_1D();
    e._epi_SNP = {{{0}, {70}}};
    e._epi_CI = {{{0}, {1}, {69}, {71}}};
    e.MIM();
    EXPECT_EQ(e._epi_SNP[0], (LMat{{0, 5}, {70, 50}}));
    EXPECT_EQ(e._epi_CI[0], (LMat{{0, 3}, {1, 7}, {69, 49}, {71, 52}}));

    // QTL without their test columns, pairs without intervals: refused.
    e._X_QTL = {{}};
    EXPECT_TRUE(refused([&] { e.MIM(); }, "MIM"));
    e._epi_CI[0][3].pop_back();
    EXPECT_TRUE(refused([&] { e.AdjEpiPos(); }, "do not match"));
}

TEST_F(SnpPairOps, RelocationOfSelectedPairs) {
    // Two chromosomes of 10 SNPs (0-9, 10-19); only the layout is read.
    snptest::Pop pop;
    pop.per_chr = {10, 10};
    pop.codes = {std::string(20, 'A'), std::string(20, 'B')};
    pop.values = {"1", "2"};
    auto d = snptest::read(pop, "adjpos");
    struct Case {
        const char* what;
        LVec qtl;
        LMat qtl_ci;
        LMat pairs, ci;          // before
        LMat pairs_out, ci_out;  // after
    };
    const std::vector<Case> cases = {
        {"the first overlapping QTL in order wins, on the pair's own chromosome",
         {3, 4, 14},
         {{2, 1, 12}, {5, 6, 16}},
         {{2}, {15}},
         {{1}, {2}, {15}, {15}},
         {{3}, {14}},
         {{2}, {5}, {12}, {16}}},
        {"no overlap: the pair stays",
         {3},
         {{2}, {4}},
         {{7}, {15}},
         {{6}, {8}, {15}, {15}},
         {{7}, {15}},
         {{6}, {8}, {15}, {15}}},
        {"both SNPs on one QTL: the pair is removed with its intervals",
         {4},
         {{2}, {6}},
         {{3, 1}, {5, 12}},
         {{3, 1}, {3, 1}, {5, 12}, {5, 12}},
         {{1}, {12}},
         {{1}, {1}, {12}, {12}}},
        {"(a, b) and a later (b, a): the later stays",
         {},
         {{}, {}},
         {{2, 14}, {14, 2}},
         {{2, 14}, {2, 14}, {14, 2}, {14, 2}},
         {{14}, {2}},
         {{14}, {14}, {2}, {2}}},
        {"a pair SNP whose interval is not wider replaces: two pairs merge",
         {},
         {{}, {}},
         {{2, 3}, {14, 16}},
         {{1, 2}, {4, 3}, {13, 15}, {15, 18}},
         {{3}, {14}},
         {{2}, {3}, {13}, {15}}},
    };
    for (const Case& c : cases) {
        MCIM_S_I e(d.get());
        e._trait_num = 1;
        e._snp_num = 20;
        e._QTL_SNP = {c.qtl};
        e._QTL_CI = {c.qtl_ci};
        e._epi_SNP = {c.pairs};
        e._epi_CI = {c.ci};
        e.AdjEpiPos();
        EXPECT_EQ(e._epi_SNP[0], c.pairs_out) << c.what;
        EXPECT_EQ(e._epi_CI[0], c.ci_out) << c.what;
    }

    // Each test against the values taken so far: [1, 3] is taken from the
    // first pair, so the narrower [5, 6] (inside [0, 9], outside [1, 3]) is not.
    MCIM_S_I e(d.get());
    e._trait_num = 1;
    e._QTL_SNP = {{}};
    e._QTL_CI = {{{}, {}}};
    e._epi_SNP = {{{2, 5}, {12, 15}}};
    e._epi_CI = {{{1, 5}, {3, 6}, {12, 15}, {12, 15}}};
    long snp = 4, left = 0, right = 9;
    EXPECT_FALSE(e.AdjEpiPosByMQTL(0, snp, left, right));
    e.AdjEpiPosByEpi(0, snp, left, right);
    EXPECT_EQ((LVec{snp, left, right}), (LVec{2, 1, 3}));
}

TEST_F(SnpPairOps, SupportIntervalsOfEveryPairOfTheGrid) {
    // Six SNPs: chromosome 1 holds 0-3, chromosome 2 holds 4 and 5. The grid
    // of all pairs: rows SNPs 0-4, columns SNPs 1-5.
    snptest::Pop pop;
    pop.per_chr = {4, 2};
    pop.codes = {"AAAAAA", "BBBBBB"};
    pop.values = {"1", "2"};
    auto d = snptest::read(pop, "epici");
    for (long permu : {0L, 10L}) {
        MCIM_S_I e(d.get());
        e._trait_num = 1;
        e._snp_num = 6;
        e._permu_num = permu;
        e.candi_itvl_pair(e._candi_pair);
        e._scan_pair.resize(1);
        e._F_2D.resize(1);
        e._p_2D.resize(1);
        e.init_F_2D(0);
        e._p_2D[0].assign(5, Vec(5, 1.0));  // read only without permutations
        e._df1_2D = {1};
        e._df2_2D = {100};
        // p 1e-3 everywhere (F 19.5 of F(1, 100): about 3e-5); the pairs
        // below have p0 1e-3 (F 20: about 2e-5), so g_drop_off 10 stops a
        // walk at p 0.05 or 0.02 (F 5: about 0.03), that cell included.
        for (long r = 0; r < 5; ++r)
            for (long c = 0; c < 5; ++c) {
                e._p_2D[0][r][c] = 1e-3;
                e._F_2D[0][r][c] = 19.5;
            }
        e._F_2D[0][1][1] = e._F_2D[0][0][3] = 20.0;
        e._p_2D[0][2][1] = 0.05;
        e._p_2D[0][2][3] = 0.02;
        e._F_2D[0][2][1] = e._F_2D[0][2][3] = 5.0;
        e._epi_SNP = {{{3}, {4}}};
        e.calcu_epi_CI();

        const LMat& P = e._epi_SNP[0];
        ASSERT_EQ(P[0].size(), 15u);
        ASSERT_EQ(e._epi_CI[0][3].size(), 15u);
        long k = 0, k12 = -1, k04 = -1;
        for (long i = 0; i < 6; ++i)
            for (long j = i + 1; j < 6; ++j, ++k) {
                EXPECT_EQ((LVec{P[0][k], P[1][k]}), (LVec{i, j}));
                EXPECT_EQ((LVec{e._peak_2D[0][0][k], e._peak_2D[0][1][k]}), (LVec{i, j - 1}));
                if (i == 1 && j == 2) k12 = k;
                if (i == 0 && j == 4) k04 = k;
            }
        auto ci = [&](long k) {
            LVec v;
            for (const LVec& l : e._epi_CI[0]) v.push_back(l[k]);
            return v;
        };
        // (1, 2): rows down to the grid's first row, up to row 2 where p
        // jumps; columns down to the first, up to SNP 3, the end of
        // chromosome 1 (p stays low beyond it).
        EXPECT_EQ(ci(k12), (LVec{0, 2, 1, 3})) << permu;
        // (0, 4): rows to the jump at row 2; columns from SNP 4, the start of
        // chromosome 2, to the last SNP.
        EXPECT_EQ(ci(k04), (LVec{0, 2, 4, 5})) << permu;
        // (4, 5): row SNP 4 starts chromosome 2 and is the last row; the
        // column walk runs back to SNP 4, the start of the chromosome.
        EXPECT_EQ(ci(k - 1), (LVec{4, 4, 4, 5})) << permu;

        // Only the grid of all pairs has pair (i, j) at cell (i, j - 1).
        e._scan_pair[0][0].pop_back();
        EXPECT_TRUE(refused([&] { e.calcu_epi_CI(); }, "grid of all pairs"));
    }
}

TEST_F(SnpPairOps, BlocksOfTheCandidateList) {
    MCIM_S_I e(nullptr);
    e._trait_num = 1;
    e._snp_num = 5;
    e.candi_itvl_pair(e._candi_pair);
    LVec A, B;
    long pos = 0;
    e.get_scan_buf_2D(0, pos, A, B);
    EXPECT_EQ(pos, 10);
    EXPECT_EQ(A, (LVec{0, 1, 2, 3}));
    EXPECT_EQ(B, (LVec{1, 2, 3, 4}));

    // A jump above 1 ends a block; a smaller first SNP goes on with it.
    e._candi_pair = {{{0, 1, 1, 3, 2, 6}, {4, 2, 4, 5, 5, 7}}};
    pos = 0;
    e.get_scan_buf_2D(0, pos, A, B);
    EXPECT_EQ(pos, 3);
    EXPECT_EQ(A, (LVec{0, 1}));
    EXPECT_EQ(B, (LVec{2, 4}));
    e.get_scan_buf_2D(0, pos, A, B);
    EXPECT_EQ(pos, 5);
    EXPECT_EQ(A, (LVec{2, 3}));
    EXPECT_EQ(B, (LVec{5}));
    e.get_scan_buf_2D(0, pos, A, B);
    EXPECT_EQ(pos, 6);
    EXPECT_EQ(A, (LVec{6}));
    EXPECT_TRUE(refused([&] { e.get_scan_buf_2D(0, pos, A, B); }, "get_scan_buf_2D"));
}

// F of the columns x added to the columns base.
double f_added(const Vec& y, const std::vector<Vec>& base, const std::vector<Vec>& x) {
    std::vector<Vec> full(base);
    full.insert(full.end(), x.begin(), x.end());
    long r0 = 0, r1 = 0;
    const double s0 = rss(y, base, r0), s1 = rss(y, full, r1);
    return r1 > r0 ? (s0 - s1) / static_cast<double>(r1 - r0) / (s1 / static_cast<double>(y.size() - r1)) : 0.0;
}

TEST_F(SnpPairOps, WalkingPairTest) {
    auto d = dh_map();
    // SNP 1: 11.5 cM to the next marker, 12 positions; SNP 12 (chromosome 2,
    // third marker): 9.0 cM, 9 positions.
    ASSERT_EQ(d->M_dst(0, 2), 11.5);
    ASSERT_EQ(d->M_dst(1, 3), 9.0);
    for (long permu : {0L, 5L}) {
        MCIM_S_I e(d.get());
        e.init(permu);
        e._snp_num = 30;
        e._QTL_SNP = {{24}};
        e.ObtainMissIndi_1D();
        e.candi_itvl_pair(e._candi_pair);
        e._scan_pair.resize(1);
        e._F_2D.resize(1);
        e._p_2D.resize(1);
        e.init_F_2D(0);  // rows SNPs 0-28, columns 1-29
        MCIM_S::Orders orders;
        if (permu) d->GenertPermuSeq(0, orders, permu);
        e.scan_itvl_pair_M(0, 1, 12, orders);

        const Vec& y = e._Y[0];
        const std::vector<Vec> base = {Vec(y.size(), 1.0), e._X_QTL[0][0][0]};
        for (long r = 0; r < 29; ++r)
            for (long c = 0; c < 29; ++c) {
                const bool walked = r >= 1 && r < 13 && c >= 11 && c < 20;
                double want = 0.0, p_want = 1.0;
                if (walked) {
                    const Vec xi = x_at(*d, 1, static_cast<double>(r - 1));
                    const Vec xj = x_at(*d, 12, static_cast<double>(c - 11));
                    Vec x(xi.size());
                    for (std::size_t k = 0; k < x.size(); ++k) x[k] = xi[k] * xj[k];
                    // Both engines give the partial F of the product.
                    want = f_added(y, base, {x});
                }
                // The fixed-model engine works from total sums of squares:
                // its F agrees to about 1e-7.
                EXPECT_NEAR(e._F_2D[0][r][c], want, (permu ? 1e-9 : 2e-6) * (1 + want))
                    << permu << ": " << r << "," << c;
                if (!permu && !walked) {
                    EXPECT_EQ(e._p_2D[0][r][c], p_want);
                }
            }
        EXPECT_GT(e._F_2D[0][12][19], 0.0);
        EXPECT_EQ(e._df1_2D[0], 1.0);
        // The mean, the QTL and the product.
        const double n = static_cast<double>(y.size());
        EXPECT_EQ(e._df2_2D[0], n - 3.0);
        if (!permu) {
            EXPECT_GT(e._p_2D[0][1][11], 0.0);
            EXPECT_LT(e._p_2D[0][1][11], 1.0);
        }

        // Refused: a step that does not advance, a grid too small for the
        // walk (SNP 27: 10 positions from column 26 of 29), the last marker
        // of a group (no interval), a pair off the axes.
        g_wk_spd = 0.0;
        EXPECT_TRUE(refused([&] { e.scan_itvl_pair_M(0, 1, 12, orders); }, "step"));
        g_wk_spd = 1.0;
        EXPECT_TRUE(refused([&] { e.scan_itvl_pair_M(0, 1, 27, orders); }, "fewer cells"));
        EXPECT_TRUE(refused([&] { e.scan_itvl_pair_M(0, 9, 12, orders); }, "last marker"));
        EXPECT_TRUE(refused([&] { e.scan_itvl_pair_M(0, 1, 0, orders); }, "not on the axes"));
    }

    // A SNP population has no map distances to walk.
    snptest::Pop pop;
    pop.per_chr = {3};
    pop.codes = {"AAB", "BBA", "ABA"};
    pop.values = {"1", "2", "3"};
    auto s = snptest::read(pop, "walksnp");
    MCIM_S_I f(s.get());
    f.init(0);
    f._snp_num = 3;
    f._QTL_SNP = {{}};
    f._X_QTL = {{}};
    f.candi_itvl_pair(f._candi_pair);
    f._scan_pair.resize(1);
    f._F_2D.resize(1);
    f._p_2D.resize(1);
    f.init_F_2D(0);
    EXPECT_TRUE(refused([&] { f.scan_itvl_pair_M(0, 0, 1, {}); }, "No map distances"));
}

// The dominance-epistasis engine walks an F2: at every walked cell its
// columns are the interval codes' products AA, AD, DA and DD with the
// dominance code centred (P(Qq) - 1/2, as in the interval engines), and its
// F is the least-squares F of the four columns over the mean.
TEST_F(SnpPairOps, WalkingDominancePairTestOfAnF2) {
    const std::string base = testutil::data_path("epistasis/f2_pair");
    std::unique_ptr<data> d = testdoubles::load_population(base + ".map", base + ".txt");
    MCIM_S_DI e(d.get());
    e.init(0);
    e._snp_num = 30;
    e._QTL_SNP = {{}};
    e.ObtainMissIndi_1D();
    e.candi_itvl_pair(e._candi_pair);
    e._scan_pair.resize(1);
    e._F_2D.resize(1);
    e._p_2D.resize(1);
    e.init_F_2D(0);  // rows SNPs 0-28, columns 1-29
    // SNP 2 (third marker of chromosome 1) and SNP 13 (fourth of chromosome 2).
    const long si = 2, sj = 13;
    e.scan_itvl_pair_M(0, si, sj, {});
    auto codes = [&](long s, double pos, Vec& a, Vec& dom) {
        const long g = d->LG(s + 1), k = d->SN_to_mk(s + 1);
        const double len = d->M_dst(g, k + 1);
        d->xA(a, 0, g, k, GenetFunc::r(pos), GenetFunc::r(len - pos));
        d->xD(dom, 0, g, k, GenetFunc::r(pos), GenetFunc::r(len - pos));
    };
    const Vec& y = e._Y[0];
    // Positions 0, 1, ... cM short of the next marker (13.1 and 6.2 cM away).
    ASSERT_EQ(g_wk_spd, 1.0);
    const long ni = 14, nj = 7;
    ASSERT_EQ(d->M_dst(0, 3), 13.1);
    ASSERT_EQ(d->M_dst(1, 4), 6.2);
    Vec ai, di, aj, dj;
    for (long u = 0; u < ni; ++u)
        for (long v = 0; v < nj; ++v) {
            codes(si, static_cast<double>(u), ai, di);
            codes(sj, static_cast<double>(v), aj, dj);
            std::vector<Vec> x(4, Vec(y.size()));
            for (std::size_t k = 0; k < y.size(); ++k) {
                x[0][k] = ai[k] * aj[k];
                x[1][k] = ai[k] * dj[k];
                x[2][k] = di[k] * aj[k];
                x[3][k] = di[k] * dj[k];
            }
            const double want = f_added(y, {Vec(y.size(), 1.0)}, x);
            EXPECT_NEAR(e._F_2D[0][si + u][sj - 1 + v], want, 2e-6 * (1 + want)) << u << "," << v;
        }
    EXPECT_EQ(e._df1_2D[0], 4.0);
}


}  // namespace
