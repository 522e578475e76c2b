// Founder dominance: the groups of equal founder effects of the multi-parent
// mixed model (read-back, merges, serials, correlations) worked by hand, the
// pooling of founder and founder-pair columns, the read-back of the engine's
// cells, and whole runs of IF2RI and RIX files with planted founder and pair
// effects beside a population without QTL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "common/StatFunc.h"
#include "doubles/engine_fixture.h"
#include "doubles/founder_models.h"
#include "doubles/founder_popu.h"
#include "engine/HeritFunc.h"
#include "engine/MCIM_creator.h"
#include "engine/RptFunc.h"
#include "models/multiparent/MCIM_MT_D.h"
#include "stats/mixed_model_MT.h"
#include "test_util.h"

namespace {

using Mat = std::vector<std::vector<double>>;
using Vec = std::vector<double>;
using LVec = std::vector<long>;
using Groups = mixed_model::groups;

using testdoubles::HandMT;

class FounderGroups : public testutil::DefaultSettings {};

TEST_F(FounderGroups, EqualTestMergesSetsThatDoNotDiffer) {
    // Fixed layout: the mean, then one column per set. Group 0: {0}, {1},
    // {2, 3} with effects 1.0, 1.1, 3.0 (SE 1, n 4: Welch t 0.14 and 2.83 on
    // 6 df, p 0.89 and 0.030); group 1: four single founders, the second's p
    // above the level, the first and third equal.
    HandMT mm;
    mm.import_cross(4);
    mm.import_exp_des(1, 1);
    const Groups A = {{{0}, {1}, {2, 3}}, {{0}, {1}, {2}, {3}}};
    // D sets of group 0: the heterozygotes of each pair of its A sets.
    const Groups D = {{{4}, {5, 6}, {7, 8}}, {{4}, {5}, {6}, {7}, {8}, {9}}};
    mm.push_back_HomoEffects(A, 2, 0);
    mm.push_back_HomoEffects(D, 2, 1);
    Vec b = {20, 1.0, 1.1, 3.0, 1.0, 1.0, 1.0, 5.0};
    Vec p = {0, 1e-3, 1e-3, 1e-3, 1e-3, 0.2, 1e-3, 1e-3};
    b.resize(b.size() + 9, 0.5);
    p.resize(b.size(), 0.5);
    mm.set_b(b, Vec(b.size(), 1.0), p);
    mm.equal_test(4.0);
    EXPECT_EQ(mm.homo_A()[0][0], (LVec{0, 1}));
    EXPECT_EQ(mm.homo_A()[0][1].front(), -1);
    EXPECT_EQ(mm.homo_A()[0][2], (LVec{2, 3}));
    EXPECT_EQ(mm.grp_sn(0)[0], (LVec{1, 1, 3, 3}));
    // The p above the level is never compared; a merged set is no more.
    EXPECT_EQ(mm.grp_sn(0)[1], (LVec{1, 2, 1, 4}));
    // Founders 0 and 1 merged: heterozygote (0,1) goes, (1,2) and (1,3)
    // join (0,2) and (0,3).
    EXPECT_EQ(mm.grp_sn(1)[0], (LVec{-1, 2, 2, 2, 2, -1}));
    EXPECT_EQ(mm.homo_D()[0][1], (LVec{5, 6, 7, 8}));
}

TEST_F(FounderGroups, RandomGroupsReadAfterCovariatesAndUnblockedReplications) {
    // Two replications not taken as blocks: no block factor; a covariate
    // follows the mean. The groups' factors are read whole: a pooled
    // column carries the whole effect of each founder of its set.
    HandMT mm;
    const long n = 8;
    mm.import_data(Vec{1, 2, 3, 4, 5, 6, 7, 8});
    mm.import_cross(4);
    mm.import_exp_des(2, 1);
    mm.push_back_X(Vec(n, 1.0));
    mm.push_back_X(Vec{0, 1, 0, 1, 0, 1, 0, 1});
    const Mat U3 = {{1, 0, 0, 1, 0, 0, 1, 0}, {0, 1, 0, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 0, 1, 0, 0}};
    mm.push_back_U(U3);
    mm.push_back_U(U3);
    mm.push_back_HomoEffects({{{0}, {1}, {2, 3}}}, 1, 0);
    mm.push_back_HomoEffects({{{4}, {5, 6}, {7, 8}}}, 1, 1);
    mm.set_b({9, 8}, {1, 1}, {0.01, 0.01});
    mm.set_e({{1, 2, 3}, {4, 5, 6}, Vec(n, 0.0)}, {{0.1, 0.2, 0.3}, {0.4, 0.5, 0.6}}, {{1e-3, 2e-3, 3e-3}, {0.1, 0.2, 0.3}});
    mm.DivideEff();
    mm.number_sets();
    Vec e, se, p;
    mm.GroupEffect(e, se, p, 0, 0);
    const double s = mm.y_units(1.0);
    EXPECT_EQ(e, (Vec{1 * s, 2 * s, 3 * s}));
    EXPECT_EQ(se, (Vec{0.1 * s, 0.2 * s, 0.3 * s}));
    EXPECT_EQ(p, (Vec{1e-3, 2e-3, 3e-3}));
    mm.GroupEffect(e, se, p, 0, 1);
    EXPECT_EQ(e, (Vec{4 * s, 5 * s, 6 * s}));
    EXPECT_EQ(mm.grp_sn(0)[0], (LVec{1, 2, 3, 3}));
    EXPECT_EQ(mm.grp_sn(1)[0], (LVec{1, 2, 2, 3, 3, -1}));
    // One environment: no by-environment lists.
    EXPECT_ANY_THROW(mm.RandEffect(e, se, p, 0, 0));
}

// The prediction error of a random founder group in one environment: the
// posterior mean of the variance of its contribution over the records is
// the variance of the fitted contribution plus tr(S C), S the covariance of
// its columns over the records (divisor n) and C their covariance given the
// data alone: sigma_e^2 times their block of the inverse of the whole
// mixed-model equations (the mean and the other group integrated out),
// here inverted by hand.
TEST_F(FounderGroups, PredictionErrorOfARandomGroupIsItsMarginalSpreadOverTheRecords) {
    const long n = 24;
    Mat UA(3, Vec(n, 0.0)), UD(3, Vec(n, 0.0));
    Vec y;
    long seed = -29;
    const double a[3] = {1.2, -0.4, -0.8}, d[3] = {0.9, -0.9, 0.0};
    for (long i = 0; i < n; ++i) {
        UA[i % 3][i] = 1.0;
        // Mostly the A set's own level: correlated with it, not aliased.
        const long dl = i % 4 != 0 ? i % 3 : (i + 1) % 3;
        UD[dl][i] = 1.0;
        y.push_back(10.0 + a[i % 3] + d[dl] + 0.5 * StatFunc::gasdev(seed));
    }
    HandMT mm;
    mm.import_data(y);
    mm.import_cross(4);
    mm.import_exp_des(1, 1);
    mm.push_back_X(Vec(n, 1.0));
    mm.push_back_U(UA);
    mm.push_back_U(UD);
    mm.push_back_HomoEffects({{{0}, {1}, {2, 3}}}, 1, 0);
    mm.push_back_HomoEffects({{{4}, {5, 6}, {7, 8}}}, 1, 1);
    mm.set_method(5, 1, 1);
    mm.keep_group_spread();
    mm.MCMC(false, 200);
    Vec v;
    mm.var_cmp(v);
    ASSERT_EQ(v.size(), 3u);
    ASSERT_GT(v[0], 0.0);
    ASSERT_GT(v[1], 0.0);
    // The mixed-model equations [1 UA UD]'[1 UA UD] + diag(0, lambda_A, lambda_D).
    Mat W;
    W.push_back(Vec(n, 1.0));
    for (const Vec& c : UA) W.push_back(c);
    for (const Vec& c : UD) W.push_back(c);
    const std::size_t m = W.size();
    Mat M(m, Vec(2 * m, 0.0));
    for (std::size_t i = 0; i < m; ++i) {
        for (std::size_t j = 0; j < m; ++j)
            for (long k = 0; k < n; ++k) M[i][j] += W[i][k] * W[j][k];
        if (i >= 1) M[i][i] += v[2] / v[i <= 3 ? 0 : 1];
        M[i][m + i] = 1.0;
    }
    // Gauss-Jordan with partial pivoting.
    for (std::size_t c = 0; c < m; ++c) {
        std::size_t piv = c;
        for (std::size_t r = c + 1; r < m; ++r)
            if (std::fabs(M[r][c]) > std::fabs(M[piv][c])) piv = r;
        std::swap(M[c], M[piv]);
        const double x = M[c][c];
        for (double& e : M[c]) e /= x;
        for (std::size_t r = 0; r < m; ++r) {
            if (r == c) continue;
            const double f = M[r][c];
            for (std::size_t k = 0; k < 2 * m; ++k) M[r][k] -= f * M[c][k];
        }
    }
    auto trace = [&](const Mat& U, std::size_t off) {
        double tr = 0.0;
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = 0; j < 3; ++j) {
                double s = 0.0, mi = 0.0, mj = 0.0;
                for (long k = 0; k < n; ++k) {
                    s += U[i][k] * U[j][k];
                    mi += U[i][k];
                    mj += U[j][k];
                }
                const double S = s / n - (mi / n) * (mj / n);
                tr += S * v[2] * M[off + j][m + off + i];
            }
        return tr;
    };
    const double peA = trace(UA, 1), peD = trace(UD, 4);
    EXPECT_NEAR(mm.GroupPredictionError(0, 0), peA, 1e-9 * peA);
    EXPECT_NEAR(mm.GroupPredictionError(0, 1), peD, 1e-9 * peD);
    // Given the other effects alone, the group's spread is smaller.
    double condA = 0.0;
    {
        const double lam = v[2] / v[0];
        // UA'UA = 8 I: the conditional covariance is sigma_e^2 / (8 + lambda) I.
        for (std::size_t i = 0; i < 3; ++i) condA += (1.0 / 3 - 1.0 / 9) * v[2] / (8 + lam);
    }
    EXPECT_GT(peA, condA * 1.1) << condA << " lambda " << v[2] / v[0];
    // No such group, or no fit: 0.
    EXPECT_EQ(mm.GroupPredictionError(1, 0), 0.0);
    EXPECT_EQ(mm.GroupPredictionError(0, 2), 0.0);
}

TEST_F(FounderGroups, CorrelationInversesOfTheRandomFactors) {
    HandMT mm;
    mm.import_data(Vec{1, 2, 3, 5});
    mm.push_back_X(Vec(4, 1.0));
    mm.push_back_U(Mat{{1, 0, 0, 1}, {0, 1, 1, 0}});
    std::vector<Mat> R;
    mm.CalcuR(R);
    ASSERT_EQ(R.size(), 1u);  // one factor: the identity only
    EXPECT_EQ(R[0], (Mat{{1, 0}, {0, 1}}));
    // Columns (1,2,3,4) and (2,1,4,3) correlate 0.6: the inverse is
    // (1, -0.6; -0.6, 1) / 0.64. A constant column stands apart.
    mm.push_back_U(Mat{{1, 2, 3, 4}, {2, 1, 4, 3}, {1, 1, 1, 1}});
    mm.CalcuR(R);
    ASSERT_EQ(R.size(), 2u);
    const Mat want = {{1.5625, -0.9375, 0}, {-0.9375, 1.5625, 0}, {0, 0, 1}};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) EXPECT_NEAR(R[1][a][b], want[a][b], 1e-9) << a << b;
}

// The engine's pooling and report pieces without a population.
class OpenD : public MCIM_MT_D {
public:
    explicit OpenD(long F) {
        _founders = F;
        init_mktype();
        _trait_num = 1;
    }
    void use(data* d) { _data = d; }
    using MCIM_MT::Locus;
    using MCIM_MT::locus_of;
    Vec& VP() { return _VP; }
    using MCIM_MT_D::group_cells;
    LMat& geno_idx() { return _geno_idx; }
};

class FounderDominance : public testutil::DefaultSettings {};

TEST_F(FounderDominance, GenotypeCodesAndHeadCells) {
    OpenD e(4);
    EXPECT_EQ(e.geno_idx(), (MCIM::LMat{{0, 4, 5, 6}, {4, 1, 7, 8}, {5, 7, 2, 9}, {6, 8, 9, 3}}));
    struct Case {
        long F;
        std::size_t pairs;
        const char *first, *last;
    };
    for (const Case& c : {Case{4, 6, "D12", "D34"}, Case{8, 28, "D12", "D78"}, Case{16, 120, "D12", "D1516"}}) {
        std::istringstream in(RptFunc::founder_head_line(12, 16, c.F) + MCIM_MT_D::pair_head_cells(c.F, 16));
        const std::vector<std::string> cells{std::istream_iterator<std::string>(in), {}};
        ASSERT_EQ(cells.size(), 4 + 3 * (c.F + c.pairs)) << c.F;
        EXPECT_EQ(cells[4 + 3 * c.F], c.first);
        EXPECT_EQ(cells[cells.size() - 3], c.last);
    }
}

TEST_F(FounderDominance, PairColumnsPoolByTheirPairs) {
    OpenD e(4);
    const Vec u = {1, 0, 2, 0, 1}, v = {0, 1, 0, 3, 1};
    auto col = [](double k) { return Vec{k, k + 1, 2 * k, 0, k * k}; };
    struct Case {
        const char* name;
        Mat D;
        LVec pairs;
        LVec kept;
        Vec first;
    };
    const Case cases[] = {
        // (0,1) = (0,2): (0,2) is added in and dropped with (1,2).
        {"two alike", {u, u, col(1), col(2), col(3), col(4)}, {0, 1, 2, 3, 4, 5}, {0, 2, 4, 5}, {2, 0, 4, 0, 2}},
        // (0,1) = (0,2) = (0,3): one column, their sum.
        {"three alike", {u, u, u, col(2), col(3), v}, {0, 1, 2, 3, 4, 5}, {0}, {3, 0, 6, 0, 3}},
        // Pair (1,3) left out by the population: the columns are read by
        // their pairs, not by their places.
        {"a pair missing", {u, u, col(1), col(3), v}, {0, 1, 2, 3, 5}, {0, 2, 5}, {2, 0, 4, 0, 2}},
    };
    for (const Case& c : cases) {
        Mat D = c.D;
        LVec pairs = c.pairs;
        e.flt_DomiCoeff(D, pairs);
        EXPECT_EQ(pairs, c.kept) << c.name;
        ASSERT_EQ(D.size(), c.kept.size()) << c.name;
        EXPECT_EQ(D[0], c.first) << c.name;
    }
}

TEST_F(FounderDominance, FoundersThatCannotBeToldApartShareOneGroup) {
    OpenD e(4);
    // Founders 0 and 1 have one column (non-zero in every row): founder 1
    // joins 0, pair (0,1) goes, and the pairs of 1 with 2 and 3 add into
    // those of 0.
    const Vec a0 = {0.5, 1, 0.25, 0.5}, a2 = {0.5, 0, 0.25, 0}, a3 = {0, 0, 0.5, 0.5};
    Mat A = {a0, a0, a2, a3};
    Mat D = {{1, 1, 1, 1}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {1, 0, 1, 0}};
    LVec pairs = {0, 1, 2, 3, 4, 5};
    std::vector<LVec> Ga, Gd;
    e.DomiCoeff_fixed_effect(A, D, pairs, Ga, Gd, 1, 2.5);
    EXPECT_EQ(Ga, (std::vector<LVec>{{0, 1}, {2}, {3}}));
    EXPECT_EQ(Gd, (std::vector<LVec>{{5, 7}, {6, 8}, {9}}));
    EXPECT_EQ(pairs, (LVec{1, 2, 5}));
    ASSERT_EQ(A.size(), 3u);
    EXPECT_EQ(A[0], (Vec{1, 2, 0.5, 1}));
    EXPECT_EQ(D, (Mat{{1, 0, 1, 0}, {0, 1, 0, 1}, {1, 0, 1, 0}}));
    // All four alike: one group and no pair block, which the model refuses.
    A = {a0, a0, a0, a0};
    D = Mat(6, Vec{1, 1, 1, 1});
    pairs = {0, 1, 2, 3, 4, 5};
    e.DomiCoeff_fixed_effect(A, D, pairs, Ga, Gd, 1, 2.5);
    EXPECT_EQ(Ga, (std::vector<LVec>{{0, 1, 2, 3}}));
    EXPECT_TRUE(D.empty());
    EXPECT_TRUE(Gd.empty());
    Mat scratch;
    try {
        e.push_back_X(scratch, D);
        FAIL() << "an empty block was taken";
    } catch (const char* m) {
        EXPECT_STREQ(m, "\"X\" is empty! MCIM_MT::push_back_X");
    }
}

TEST_F(FounderDominance, OpenSharesUseThePairProbabilitiesOfThePopulation) {
    // Every line carries A/B at the first marker, so every line may carry
    // the pair AB halfway to the second: no column reaches its centring constant. The
    // classes must be the population's own genotype probabilities (the
    // class walk, read here independently of the pair columns), and the
    // open parts the spread that those leave of the planted values.
    auto d = enginefix::read_population("multiparent/if2_pair_open");
    OpenD e(4);
    e.use(d.get());
    // Halfway between the first two markers (10 cM apart).
    const long k = 1;
    const double pos = 0.5 * d->M_dst(d->LG(k), d->SN_to_mk(k) + 1);
    e._QTL_itvl = {{k}};
    e._QTL_pos = {{pos}};
    const Vec a = {1.5, 0.5, -0.5, -1.5}, dd = {1, 0, -1, -1, 0, 2};
    e._A_eff = {{a}};
    e._D_eff = {{dd}};
    const OpenD::Locus l = e.locus_of(k, pos);
    ASSERT_EQ(l.mk, 0);
    const LVec& lines = d->_geno_idx[0];
    ASSERT_EQ(lines.size(), 8u);
    Mat P;
    LVec g, h;
    std::vector<LVec> Ga;
    e.locus_classes(0, k, pos, P, g, h, Ga);
    ASSERT_EQ(Ga.size(), 4u);
    ASSERT_EQ(P.size(), 10u);
    // Homozygote k of class k, pair (i, j) of class 4 + row-major number.
    const std::vector<std::pair<long, long>> classes = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {0, 1},
                                                        {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    double va = 0.0, vd = 0.0, lowest_ab = 1.0;
    for (std::size_t r = 0; r < lines.size(); ++r) {
        Vec p;
        d->calcu_pk(p, lines[r], l.chr, l.mk, l.mk + 1, l.rL, l.rR, -1L);
        ASSERT_EQ(p.size(), 10u);
        lowest_ab = std::min(lowest_ab, p[4]);
        double m1 = 0, m2 = 0, n1 = 0, n2 = 0;
        for (std::size_t c = 0; c < 10; ++c) {
            EXPECT_EQ(g[c], classes[c].first);
            EXPECT_EQ(h[c], classes[c].second);
            EXPECT_NEAR(P[c][r], p[c], 1e-12) << r << " " << c;
            const double x = 0.5 * (a[classes[c].first] + a[classes[c].second]);
            const double y = c < 4 ? 0.0 : dd[c - 4];
            m1 += p[c] * x, m2 += p[c] * x * x, n1 += p[c] * y, n2 += p[c] * y * y;
        }
        va += (m2 - m1 * m1) / 8.0;
        vd += (n2 - n1 * n1) / 8.0;
    }
    EXPECT_GT(lowest_ab, 0.05);
    double oa = 0, od = 0;
    e.open_QTL_variances(0, 0, oa, od);
    EXPECT_NEAR(oa, va, 1e-12);
    EXPECT_NEAR(od, vd, 1e-12);
}

TEST_F(FounderDominance, PairClassesAreTheLociClassesWithTheMeanOfTheirFourCells) {
    // A pair of the two intervals of the same population: each class is a
    // class of each locus (probabilities multiplied, as the pair's design
    // takes them), its value the mean of the cells of its four founder
    // combinations.
    auto d = enginefix::read_population("multiparent/if2_pair_open");
    OpenD e(4);
    e.use(d.get());
    const long k1 = 1, k2 = 2;
    const double p1 = 0.5 * d->M_dst(d->LG(k1), d->SN_to_mk(k1) + 1);
    const double p2 = 0.3 * d->M_dst(d->LG(k2), d->SN_to_mk(k2) + 1);
    e._epi_itvl = {{{k1}, {k2}}};
    e._epi_pos = {{{p1}, {p2}}};
    Vec aa(16);
    for (int c = 0; c < 16; ++c) aa[c] = 0.25 * c * c - c;
    e._AA_eff = {{aa}};
    Mat P;
    Vec v;
    ASSERT_TRUE(e.pair_class_values(0, 0, false, P, v));
    ASSERT_EQ(P.size(), 100u);
    ASSERT_EQ(v.size(), 100u);
    const std::vector<std::pair<int, int>> classes = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {0, 1},
                                                      {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    const OpenD::Locus l1 = e.locus_of(k1, p1), l2 = e.locus_of(k2, p2);
    const LVec& lines = d->_geno_idx[0];
    double open = 0.0;
    for (std::size_t r = 0; r < lines.size(); ++r) {
        Vec q1, q2;
        d->calcu_pk(q1, lines[r], l1.chr, l1.mk, l1.mk + 1, l1.rL, l1.rR, -1L);
        d->calcu_pk(q2, lines[r], l2.chr, l2.mk, l2.mk + 1, l2.rL, l2.rR, -1L);
        double m1 = 0, m2 = 0;
        for (int c1 = 0; c1 < 10; ++c1)
            for (int c2 = 0; c2 < 10; ++c2) {
                const auto [x1, y1] = classes[c1];
                const auto [x2, y2] = classes[c2];
                const double want = 0.25 * (aa[4 * x1 + x2] + aa[4 * x1 + y2] + aa[4 * y1 + x2] + aa[4 * y1 + y2]);
                EXPECT_NEAR(P[10 * c1 + c2][r], q1[c1] * q2[c2], 1e-12) << r << " " << c1 << " " << c2;
                if (r == 0) {
                    EXPECT_DOUBLE_EQ(v[10 * c1 + c2], want) << c1 << " " << c2;
                }
                const double w = q1[c1] * q2[c2];
                m1 += w * want, m2 += w * want * want;
            }
        open += (m2 - m1 * m1) / static_cast<double>(lines.size());
    }
    EXPECT_GT(open, 0.1);
    EXPECT_NEAR(HeritFunc::unresolved_variance(P, v), open, 1e-10);
    // Cells that do not match the pair's founder columns: no classes.
    e._AA_eff = {{Vec(9, 1.0)}};
    EXPECT_FALSE(e.pair_class_values(0, 0, false, P, v));
}

TEST_F(FounderDominance, GroupEffectsReadBackIntoTablesLabelsAndCells) {
    // A QTL of founder groups {0}, {1}, {2, 3} and pair groups of the three
    // pairs of groups, read from random factors into the tables; a code of
    // no surviving set shows "---".
    OpenD e(4);
    HandMT mm;
    mm.import_data(Vec{0.5, 1, 1.5, 2, 2.5, 3});
    mm.import_cross(4);
    mm.import_exp_des(1, 1);
    mm.push_back_X(Vec(6, 1.0));
    const Mat U = {{1, 0, 0, 1, 0, 0}, {0, 1, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 1}};
    mm.push_back_U(U);
    mm.push_back_U(U);
    e._A_grp = {{{0}, {1}, {2, 3}}};
    e._D_grp = {{{4}, {5, 6}, {7, 8}}};
    mm.push_back_HomoEffects(e._A_grp, 1, 0);
    mm.push_back_HomoEffects(e._D_grp, 1, 1);
    mm.set_b({1}, {0}, {1});
    const double s = 1.0 / mm.y_units(1.0);
    mm.set_e({{1.5 * s, -0.25 * s, -0.6 * s}, {0.75 * s, 0, -0.5 * s}, Vec(6, 0.0)},
             {{0.1 * s, 0.1 * s, 0.1 * s}, {0.2 * s, 0, 0.2 * s}}, {{1e-5, 0.3, 2e-4}, {0.01, 1, 0.6}});
    mm.DivideEff();
    mm.number_sets();
    e._A_eff = e._A_eff_P = e._A_eff_3 = e._D_eff = e._D_eff_P = e._D_eff_3 = std::vector<Mat>(1, Mat(1));
    std::ostringstream row;
    row << std::left;
    EXPECT_TRUE(e.group_cells(mm, EffKind::a, 0, 0, row, 2, 10));
    EXPECT_EQ(e._A_eff[0][0], (Vec{1.5, -0.25, -0.6}));
    EXPECT_EQ(e._A_eff_P[0][0], (Vec{1e-5, 0.3, 2e-4}));
    EXPECT_EQ(e._A_lbl[0], (LVec{1, 2, 3, 3}));
    EXPECT_EQ(row.str(), "1.50(1)   0.10      1.000e-05 -0.25(2)  0.10      3.000e-01 -0.60(3)  0.10      2.000e-04 "
                         "-0.60(3)  0.10      2.000e-04 ");
    row.str("");
    EXPECT_TRUE(e.group_cells(mm, EffKind::d, 0, 0, row, 2, 10));
    EXPECT_EQ(e._D_lbl[0], (LVec{1, 2, 2, 3, 3, -1}));
    std::istringstream in(row.str());
    const std::vector<std::string> cells{std::istream_iterator<std::string>(in), {}};
    ASSERT_EQ(cells.size(), 18u);
    EXPECT_EQ(cells[0], "0.75(1)");
    EXPECT_EQ(cells[3], "0.00(2)");
    EXPECT_EQ(cells[9], "-0.50(3)");
    EXPECT_EQ(cells[15], "---");
}

// The first QTL row of a founder dominance report: position and the
// estimates of the F founder and F(F-1)/2 pair cells.
struct DomRow {
    double position = 0;
    Vec a, d;
    double h2a = 0, h2d = 0;
};

DomRow first_row(const std::string& rep, long F) {
    DomRow r;
    const std::size_t at = rep.find("_1D_effect\n");
    if (at == std::string::npos) return r;
    std::istringstream in(rep.substr(at));
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    std::getline(in, line);
    std::istringstream row(line);
    std::string name, itvl, range, cell, se, p;
    row >> name >> itvl >> r.position >> range;
    for (long k = 0; k < F + F * (F - 1) / 2; ++k) {
        row >> cell >> se >> p;
        (k < F ? r.a : r.d).push_back(std::stod(cell));
    }
    const std::size_t h = rep.find("h^2(d)", at);
    if (h != std::string::npos) {
        std::istringstream hin(rep.substr(rep.find('\n', h) + 1));
        hin >> name >> r.h2a >> r.h2d;
    }
    return r;
}

class FounderDominanceRuns : public enginefix::Only1DSettings {};

TEST_F(FounderDominanceRuns, PlantedFounderAndPairEffectsComeBackInIF2RIAndRIX) {
    struct Case {
        const char* stem;
        double position;
        Vec a, d;
        // The planted shares, from each line's founders at the QTL in the
        // .qtl note (variance over the lines of (a_i + a_j) / 2 and of d_ij,
        // over the trait's variance; computed apart from the program), and
        // the trait's variance.
        double h2a, h2d, var_y;
    };
    const Case cases[] = {
        {"if2_dom", 32.0, {1.5, 0.5, -0.5, -1.5}, {1, 0, -1, -1, 0, 1}, 0.2835, 0.2324, 2.2340},
        {"rix_dom", 41.0, {-1.5, 1.5, 0.5, -0.5}, {0, 1.2, 0, 0, -1.2, 0}, 0.3162, 0.2436, 1.5780},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        const std::string stem = testutil::data_path(std::string("multiparent/") + c.stem);
        const testutil::VarnexRun r =
            testutil::run_varnex({"--map", stem + ".map", "--txt", stem + ".txt", "--only-1D", "1"}, "dom.pre");
        ASSERT_EQ(r.status, 0) << r.console;
        EXPECT_NE(r.report.find("D12"), std::string::npos);
        const DomRow row = first_row(r.report, 4);
        ASSERT_EQ(row.a.size(), 4u) << r.report;
        EXPECT_NEAR(row.position, c.position, 5.0);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(row.a[k], c.a[k], 0.5) << k;
        // Planted deviations of +-1 and more keep their signs beyond 0.4.
        for (int k = 0; k < 6; ++k) {
            if (c.d[k] >= 1) {
                EXPECT_GT(row.d[k], 0.4) << k;
            } else if (c.d[k] <= -1) {
                EXPECT_LT(row.d[k], -0.4) << k;
            }
        }
        EXPECT_NEAR(row.h2a, c.h2a, 0.1);
        EXPECT_NEAR(row.h2d, c.h2d, 0.1);
        // One record per line: the lines' variance is not told from the
        // residual, V(P) is the trait's.
        EXPECT_NE(r.report.find("Total Heritability: --- )"), std::string::npos) << r.report;
        const std::size_t vp = r.report.find("phenotypic variance: ");
        ASSERT_NE(vp, std::string::npos);
        const double VP = std::stod(r.report.substr(vp + 21));
        EXPECT_NEAR(VP, c.var_y, 0.02 * c.var_y);
        if (c.d[0] == 1) {
            // The scan's threads change nothing but the time line.
            const testutil::VarnexRun r8 = testutil::run_varnex(
                {"--map", stem + ".map", "--txt", stem + ".txt", "--only-1D", "1", "--threads", "8"}, "dom8.pre");
            ASSERT_EQ(r8.status, 0) << r8.console;
            const std::regex time("Time used: [0-9:]+");
            EXPECT_EQ(std::regex_replace(r8.report, time, ""), std::regex_replace(r.report, time, ""));
        }
    }
    // No QTL planted: no effect table.
    const std::string stem = testutil::data_path("multiparent/if2_null");
    const testutil::VarnexRun r =
        testutil::run_varnex({"--map", stem + ".map", "--txt", stem + ".txt", "--only-1D", "1"}, "null.pre");
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.report.find("_1D_effect"), std::string::npos) << r.report;
}

// At a fully informative marker every individual's founders are known, so
// the founder and founder-pair cells of the fit are those of least squares
// there: y on the mean, the founder doses (half an allele each, the effects
// summing to 0) and one indicator per heterozygous pair, solved here by the
// normal equations. With 240 individuals and a residual SD of 0.5 the
// random groups shrink the cells by a few hundredths of themselves. The shares:
// the variance over the individuals of each part of those values, over the
// trait's variance.
TEST_F(FounderDominanceRuns, CellsAtAKnownLocusAreTheLeastSquaresFit) {
    const std::string stem = testutil::data_path("multiparent/if2_dom_ls");
    std::istringstream in(testutil::read_file(stem + ".txt"));
    std::map<std::string, std::string> at_qtl;  // the QTL's marker C1M4
    std::map<std::string, double> value;
    std::string block;
    long column = -1;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == ';') line.pop_back();
        const std::vector<std::string> w = testutil::words(line);
        if (w.empty()) continue;
        if (w[0][0] == '*') block = w[0];
        if (w[0] == "#ind") column = std::find(w.begin(), w.end(), "C1M4") - w.begin();
        if (w[0][0] != 'L' || w.size() < 2) continue;
        if (block == "*MarkerBegin*") at_qtl[w[0]] = w[static_cast<std::size_t>(column)];
        if (block == "*TraitBegin*") value[w[0]] = std::stod(w[1]);
    }
    ASSERT_EQ(value.size(), 240u);
    const int pair_of[4][4] = {{-1, 0, 1, 2}, {0, -1, 3, 4}, {1, 3, -1, 5}, {2, 4, 5, -1}};
    // Columns: mean, founders 1-3 less founder 4 (their effects summing to
    // 0), the six pairs.
    testutil::Matrix X;
    Vec y;
    for (const auto& [id, code] : at_qtl) {
        ASSERT_TRUE(code.size() == 1 || code.size() == 2) << id << " " << code;
        Vec dose(4, 0.0), row(10, 0.0);
        for (char c : code) dose[c - 'A'] += 1.0 / static_cast<double>(code.size());
        row[0] = 1.0;
        for (int k = 0; k < 3; ++k) row[1 + k] = dose[k] - dose[3];
        if (code.size() == 2) row[4 + pair_of[code[0] - 'A'][code[1] - 'A']] = 1.0;
        X.push_back(row);
        y.push_back(value.at(id));
    }
    const std::size_t n = y.size(), m = X[0].size();
    testutil::Matrix XtX(m, Vec(m, 0.0));
    Vec Xty(m, 0.0), b(m, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < m; ++j) {
            Xty[j] += X[i][j] * y[i];
            for (std::size_t k = 0; k < m; ++k) XtX[j][k] += X[i][j] * X[i][k];
        }
    const testutil::Matrix inv = testutil::gauss_jordan_inverse(XtX);
    for (std::size_t j = 0; j < m; ++j)
        for (std::size_t k = 0; k < m; ++k) b[j] += inv[j][k] * Xty[k];
    const Vec a = {b[1], b[2], b[3], -(b[1] + b[2] + b[3])};
    const Vec d(b.begin() + 4, b.end());
    // The additive and pair parts of each individual's value.
    Vec ga, gd;
    double my = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        ga.push_back(b[1] * X[i][1] + b[2] * X[i][2] + b[3] * X[i][3]);
        double s = 0.0;
        for (int p = 0; p < 6; ++p) s += d[p] * X[i][4 + p];
        gd.push_back(s);
        my += y[i] / static_cast<double>(n);
    }
    auto variance = [](const Vec& v) {
        double s = 0.0, s2 = 0.0;
        for (double x : v) {
            s += x;
            s2 += x * x;
        }
        const double k = static_cast<double>(v.size());
        return s2 / k - (s / k) * (s / k);
    };
    Vec dev;
    for (double v : y) dev.push_back(v - my);
    const double vy = variance(dev);

    const testutil::VarnexRun r =
        testutil::run_varnex({"--map", stem + ".map", "--txt", stem + ".txt", "--only-1D", "1"}, "dom_ls.pre");
    ASSERT_EQ(r.status, 0) << r.console;
    const DomRow row = first_row(r.report, 4);
    ASSERT_EQ(row.a.size(), 4u) << r.report;
    ASSERT_EQ(row.d.size(), 6u) << r.report;
    EXPECT_NEAR(row.position, 26.0, 1e-9) << "the marker of the QTL";
    // Random groups: each cell shrunk towards 0 by a few hundredths of
    // itself; a cell read back into another's place or off its centre
    // misses by tenths.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(row.a[k], a[k], 0.01 + 0.05 * std::fabs(a[k])) << "A" << k + 1;
    for (int p = 0; p < 6; ++p) EXPECT_NEAR(row.d[p], d[p], 0.01 + 0.05 * std::fabs(d[p])) << "D cell " << p;
    const std::size_t vp = r.report.find("phenotypic variance: ");
    ASSERT_NE(vp, std::string::npos);
    const double VP = std::stod(r.report.substr(vp + 21));
    EXPECT_NEAR(VP, vy, 0.01 * vy);
    // The shares shrink with the squares of the cells.
    EXPECT_NEAR(row.h2a, variance(ga) / vy, 0.005 + 0.05 * variance(ga) / vy);
    EXPECT_NEAR(row.h2d, variance(gd) / vy, 0.005 + 0.05 * variance(gd) / vy);
}

TEST_F(FounderDominanceRuns, JackknifeRoadTestsTheGroups) {
    // With a Gibbs size of 0 the jackknife tests the random groups, so the
    // planted founders and pairs still come back with p-values.
    auto d = enginefix::read_population("multiparent/if2_dom");
    g_GibbsSmplSize = 0;
    std::unique_ptr<MCIM> e(MCIM_creator::maclloc_MCIM(d.get()));
    auto* md = dynamic_cast<MCIM_MT_D*>(e.get());
    ASSERT_NE(md, nullptr);
    e->implement(100);
    ASSERT_FALSE(md->_A_eff[0].empty());
    const Vec& a = md->_A_eff[0][0];
    const Vec& pa = md->_A_eff_P[0][0];
    ASSERT_EQ(a.size(), 4u);
    EXPECT_GT(a[0], 1.0);
    EXPECT_LT(a[3], -1.0);
    EXPECT_LT(pa[0], 0.05);
    const Vec& dd = md->_D_eff[0][0];
    ASSERT_EQ(dd.size(), 6u);
    EXPECT_GT(dd[5], 0.4);
    EXPECT_LT(dd[2], -0.4);
    EXPECT_LT(md->_D_eff_P[0][0][5], 0.05);
}

}  // namespace
