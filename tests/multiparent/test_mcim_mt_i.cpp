// Founder-by-founder epistasis of multi-parent lines: the pair design and
// founder-pair codes, the pair selector (peaks on p, rectangles, threads),
// the 2D scan on the threads, the pair selection, the final model's layout
// read through a recording model, and the default run of a four-founder
// example with a planted pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "data/data.h"
#include "doubles/engine_fixture.h"
#include "doubles/fake_map.h"
#include "doubles/founder_models.h"
#include "doubles/founder_popu.h"
#include "engine/MCIM_creator.h"
#include "models/multiparent/MCIM_MT_I.h"
#include "selection/mk_slct.h"
#include "selection/mk_slct_MT_I.h"
#include "stats/Hend3_ST.h"
#include "stats/mixed_model_MT.h"
#include "test_util.h"

namespace {

using Mat = std::vector<std::vector<double>>;
using Vec = std::vector<double>;
using LVec = std::vector<long>;

using testdoubles::RecordingMT;

// The engine's pieces without a mapping run: trait t of n observations on
// FounderPopu, its full model fitted with RecordingMT.
class OpenEngine : public MCIM_MT_I {
public:
    explicit OpenEngine(data* d) {
        _data = d;
        _founders = d->cross_category();
    }
    mixed_model* init_MLM(long t) override {
        auto* m = new RecordingMT(log);
        m->import_data(_Y[t]);
        m->import_cross(_founders);
        m->push_back_X(_X_mean[t]);
        m->set_method(5, 1, 1);
        return m;
    }
    // The records are noise: what these tests look at is the layout of the
    // model and its tables, not whether a pair passes its own test.
    bool pair_supported(long, long) override { return supported; }
    bool supported = true;
    // One trait per entry of n, with QTL at intervals itvl (position 2.5)
    // and pairs of those QTL (a, b).
    void setup(const std::vector<long>& n, const std::vector<LVec>& itvl,
               const std::vector<std::vector<std::pair<long, long>>>& pairs, long cof) {
        const std::size_t T = n.size();
        _trait_num = static_cast<long>(T);
        _rep_num = _env_num = 1;
        _cof_num = cof;
        _Y.assign(T, Vec());
        _X_mean.assign(T, Mat());
        _U_C.assign(T, Mat());
        _QTL_itvl.assign(T, LVec());
        _QTL_pos.assign(T, Vec());
        _QTL_range.assign(T, std::vector<Vec>(2));
        _epi_itvl.assign(T, std::vector<LVec>(2));
        _epi_pos.assign(T, std::vector<Vec>(2));
        _epi_range.assign(T, std::vector<Vec>(4));
        for (std::size_t t = 0; t < T; ++t) {
            _Y[t].resize(static_cast<std::size_t>(n[t]));
            for (long i = 0; i < n[t]; ++i) _Y[t][i] = 20.0 + std::sin(1.0 + i);
            _X_mean[t] = {Vec(_Y[t].size(), 1.0)};
            for (long c = 0; c < cof; ++c) {
                _U_C[t].emplace_back(_Y[t].size());
                for (std::size_t i = 0; i < _Y[t].size(); ++i) _U_C[t][c][i] = std::cos(1.0 + c + 0.3 * i);
            }
            for (long k : itvl[t]) {
                _QTL_itvl[t].push_back(k);
                _QTL_pos[t].push_back(2.5);
                _QTL_range[t][0].push_back(1.0);
                _QTL_range[t][1].push_back(4.0);
            }
            for (const auto& ab : pairs[t]) {
                _epi_itvl[t][0].push_back(itvl[t][ab.first]);
                _epi_itvl[t][1].push_back(itvl[t][ab.second]);
                _epi_pos[t][0].push_back(2.5);
                _epi_pos[t][1].push_back(2.5);
                for (int s = 0; s < 4; ++s) _epi_range[t][s].push_back(s % 2 ? 4.0 : 1.0);
            }
        }
    }
    long test_nums(long t) const { return _test_nums[t]; }
    using MCIM_MT_I::select_pairs;
    double level() const { return pair_level(); }
    RecordingMT::Log log;
};

class FounderPairs : public testutil::DefaultSettings {};

TEST_F(FounderPairs, PairDesignAndFounderPairCodes) {
    FounderPopu pop({{0, 10, 10}}, 4, 2);
    OpenEngine e(&pop);
    // The plain products: column a |B| + b = A[a] .* B[b], the first design
    // outer.
    const Mat A = {{1, 2}, {3, 4}};
    const Mat B = {{5, 6}, {7, 8}, {9, 10}};
    Mat out = {{-1}};
    mk_slct_MT_I::design_products(A, B, out);
    out.resize(6);
    EXPECT_EQ(out, (Mat{{5, 12}, {7, 16}, {9, 20}, {15, 24}, {21, 32}, {27, 40}}));

    // Founder contrasts of RI lines (rows 1 .. 3 of the Hadamard matrix of
    // order 4 at each line's founder): two unlinked loci leave all 9
    // products open, each off the mean and both loci's columns, and the map
    // gives every column's value at each line's founder pair.
    const int H[4][4] = {{1, 1, 1, 1}, {1, -1, 1, -1}, {1, 1, -1, -1}, {1, -1, -1, 1}};
    const int n = 64;
    std::vector<int> f(n), g(n);
    Mat CA(3, Vec(n)), CB(3, Vec(n));
    for (int i = 0; i < n; ++i) {
        f[i] = i % 4;
        g[i] = (i / 4) % 4;
        for (int a = 0; a < 3; ++a) {
            CA[a][i] = H[a + 1][f[i]];
            CB[a][i] = H[a + 1][g[i]];
        }
    }
    Mat X, V;
    ASSERT_EQ(mk_slct_MT_I::estimable_pair(CA, CB, 4, X, &V), 9);
    for (const Vec& x : X) {
        double s1 = 0;
        for (double v : x) s1 += v;
        EXPECT_NEAR(s1, 0.0, 1e-9);
        for (const Mat* M : {&CA, &CB})
            for (const Vec& c : *M) {
                double d = 0;
                for (int i = 0; i < n; ++i) d += x[i] * c[i];
                EXPECT_NEAR(d, 0.0, 1e-9);
            }
    }
    for (int s = 0; s < 9; ++s)
        for (int i = 0; i < n; ++i) EXPECT_NEAR(V[f[i] * 4 + g[i]][s], X[s][i], 1e-9);
    // A locus with itself: every product restates a main effect or the mean.
    EXPECT_EQ(mk_slct_MT_I::estimable_pair(CA, CA, 4, X, &V), 0);
    EXPECT_TRUE(X.empty());
    // The engine's design is this part; the output may be one of the inputs.
    e.constr_epi_mat(0, CA, CB, out);
    ASSERT_EQ(out.size(), 9u);
    Mat Y = CA;
    e.constr_epi_mat(0, Y, CB, Y);
    EXPECT_EQ(Y, out);
    // An empty design throws before out is touched.
    Mat keep = {{42}};
    EXPECT_THROW_MSG(e.constr_epi_mat(0, Mat{}, B, keep), "Empty matrix! MCIM_MT_I::constr_epi_mat");
    EXPECT_THROW_MSG(e.constr_epi_mat(0, A, Mat{}, keep), "Empty matrix! MCIM_MT_I::constr_epi_mat");
    EXPECT_EQ(keep, (Mat{{42}}));
    EXPECT_THROW_MSG(e.constr_epi_mat(0, A, Mat{{1, 2, 3}}, keep), "Two vector mismatch! MatFunc::comp_product");

    std::vector<LVec> codes;
    e.cross_pdct({{0, 1}}, {{2}}, codes);
    EXPECT_EQ(codes, (std::vector<LVec>{{2, 6}}));
    e.cross_pdct({{1}}, {{0, 3}}, codes);
    EXPECT_EQ(codes, (std::vector<LVec>{{4, 7}}));
    e.cross_pdct({{0}, {3}}, {{1}, {}}, codes);
    EXPECT_EQ(codes, (std::vector<LVec>{{1}, {}, {13}, {}}));
    EXPECT_THROW_MSG(e.cross_pdct({{4}}, {{0}}, codes), "A founder outside the cross! MCIM_MT_I::cross_pdct");
}

// The products kept are those a plain Gram-Schmidt keeps (each product off
// the mean, both loci and the products kept before it, kept when more than
// PAIR_NEW_SHARE of its spread is new), and each kept column is the product
// off the mean and the loci, for free and linked loci of eight and four
// founders with lines of mixed founders; calls of every size in turn, so
// that a buffer sized by the last call is read at this one's size.
TEST_F(FounderPairs, KeptProductsAreThoseOfAPlainGramSchmidt) {
    const int n = 120;
    auto plain = [&](const Mat& A, const Mat& B, Mat& kept) {
        Mat Q{Vec(n, 1.0 / std::sqrt(static_cast<double>(n)))};
        auto off = [](Vec& v, const Mat& basis) {
            for (const Vec& q : basis) {
                double d = 0;
                for (std::size_t i = 0; i < v.size(); ++i) d += q[i] * v[i];
                for (std::size_t i = 0; i < v.size(); ++i) v[i] -= d * q[i];
            }
            double s = 0;
            for (double x : v) s += x * x;
            return s;
        };
        auto spread = [&](Vec v) { return off(v, Mat{Q[0]}); };
        for (const Mat* M : {&A, &B})
            for (const Vec& c : *M) {
                Vec v = c;
                double s0 = 0;
                for (double x : c) s0 += x * x;
                const double s = off(v, Q);
                if (s > 1e-10 * s0) {
                    for (double& x : v) x /= std::sqrt(s);
                    Q.push_back(v);
                }
            }
        Mat Qs;
        kept.clear();
        for (const Vec& a : A)
            for (const Vec& b : B) {
                Vec p(n);
                for (int i = 0; i < n; ++i) p[i] = a[i] * b[i];
                const double s0 = spread(p);
                if (!(s0 > 0.0)) continue;
                off(p, Q);
                Vec v = p;
                const double s = off(v, Qs);
                if (!(s > mk_slct_MT_I::PAIR_NEW_SHARE * s0)) continue;
                for (double& x : v) x /= std::sqrt(s);
                Qs.push_back(v);
                kept.push_back(p);
            }
    };
    unsigned r = 777u;
    auto draw = [&r](int m) {
        r = r * 1103515245u + 12345u;
        return static_cast<int>((r >> 16) % static_cast<unsigned>(m));
    };
    struct Case {
        const char* name;
        int F;
        int same;  // in 10: lines whose second founder is their first
    };
    for (const Case& k : {Case{"eight free", 8, 0}, Case{"four linked", 4, 9}, Case{"eight linked", 8, 8},
                          Case{"four free", 4, 0}, Case{"eight tight", 8, 9}}) {
        SCOPED_TRACE(k.name);
        const std::vector<std::vector<long>> H = MatFunc::generateHadamard(k.F);
        Mat A(static_cast<std::size_t>(k.F - 1), Vec(n)), B = A;
        for (int i = 0; i < n; ++i) {
            const int f = draw(k.F), g = draw(10) < k.same ? f : draw(k.F);
            const int h = draw(k.F);  // every fifteenth line half f, half h at the first locus
            for (int a = 0; a + 1 < k.F; ++a) {
                A[a][i] = i % 15 == 0 ? 0.5 * static_cast<double>(H[a + 1][f] + H[a + 1][h])
                                     : static_cast<double>(H[a + 1][f]);
                B[a][i] = static_cast<double>(H[a + 1][g]);
            }
        }
        Mat want, X;
        plain(A, B, want);
        ASSERT_EQ(mk_slct_MT_I::estimable_pair(A, B, k.F, X, nullptr), static_cast<long>(want.size()));
        if (k.same > 0) {
            EXPECT_LT(want.size(), static_cast<std::size_t>((k.F - 1) * (k.F - 1)));
        }
        ASSERT_EQ(X.size(), want.size());
        for (std::size_t s = 0; s < X.size(); ++s)
            for (int i = 0; i < n; ++i) ASSERT_NEAR(X[s][i], want[s][i], 1e-9) << "column " << s << ", line " << i;
    }
}

// Rows of weight one are plain rows, and the founder cells are a reading of
// the kept products, not a part of them: the weighted form with every weight
// one, with and without the cells, keeps the same columns and basis, bit for
// bit, as the plain form (eight founders: 49 products, four founders: 9,
// neither a multiple of the products taken together).
TEST_F(FounderPairs, UnitWeightsAndCellsLeaveTheKeptColumns) {
    const int n = 97;
    unsigned r = 4242u;
    auto draw = [&r](int m) {
        r = r * 1103515245u + 12345u;
        return static_cast<int>((r >> 16) % static_cast<unsigned>(m));
    };
    for (int F : {8, 4}) {
        SCOPED_TRACE(F);
        const std::vector<std::vector<long>> H = MatFunc::generateHadamard(F);
        Mat A(static_cast<std::size_t>(F - 1), Vec(n)), B = A;
        for (int i = 0; i < n; ++i) {
            const int f = draw(F), g = draw(10) < 6 ? f : draw(F);  // linked: some products drop
            for (int a = 0; a + 1 < F; ++a) {
                A[a][i] = static_cast<double>(H[a + 1][f]);
                B[a][i] = i % 11 == 0 ? 0.25 * static_cast<double>(H[a + 1][g] + 3 * H[a + 1][f])
                                     : static_cast<double>(H[a + 1][g]);
            }
        }
        const Vec ones(n, 1.0);
        Mat X0, U0, X1, U1, X2, U2, V;
        const long ns = mk_slct_MT_I::estimable_pair(A, B, F, X0, nullptr, &U0);
        ASSERT_GT(ns, 0);
        EXPECT_LT(ns, static_cast<long>((F - 1) * (F - 1)));
        EXPECT_EQ(mk_slct_MT_I::estimable_pair(A, B, F, X1, nullptr, &U1, ones.data()), ns);
        EXPECT_EQ(mk_slct_MT_I::estimable_pair(A, B, F, X2, &V, &U2, ones.data()), ns);
        EXPECT_EQ(V.size(), static_cast<std::size_t>(F * F));
        for (const Mat* X : {&X1, &X2}) EXPECT_EQ(*X, X0);
        for (const Mat* U : {&U1, &U2}) EXPECT_EQ(*U, U0);
    }
}

// The candidate pair test worked on classes of lines (lines with the same
// founder rows at both loci pooled, each class's row weighted by its size)
// is the plain test of the expanded columns: the same degrees of freedom,
// and F and p of the full F test (model and pair inverted together), for
// unlinked, linked (cells missing, products dropped) and identical loci,
// and one line whose founder row is a mixture in a class of its own.
TEST_F(FounderPairs, PooledLinesGiveThePlainPairTest) {
    const int H[4][4] = {{1, 1, 1, 1}, {1, -1, 1, -1}, {1, 1, -1, -1}, {1, -1, -1, 1}};
    const int n = 90;
    struct Case {
        const char* name;
        int same;  // in 10: lines whose second founder is their first
        long ns;   // columns of the pair's estimable part (one locus: only the mixed line's)
    };
    for (const Case& k : {Case{"unlinked", 0, 9}, Case{"linked", 8, -1}, Case{"one locus", 10, 1}}) {
        SCOPED_TRACE(k.name);
        Mat CA(3, Vec(n)), CB(3, Vec(n));
        std::vector<int> cls(n), keys(n);
        std::vector<long> rep;
        unsigned r = 12345u;
        for (int i = 0; i < n; ++i) {
            r = r * 1103515245u + 12345u;
            const int f = static_cast<int>((r >> 16) % 4);
            r = r * 1103515245u + 12345u;
            const int g = static_cast<int>((r >> 16) % 10) < k.same ? f : static_cast<int>((r >> 20) % 4);
            for (int a = 0; a < 3; ++a) {
                CA[a][i] = H[a + 1][f];
                CB[a][i] = H[a + 1][g];
            }
            if (i == n - 1)  // founders 0 and 1 at half each
                for (int a = 0; a < 3; ++a) CA[a][i] = 0.5 * (H[a + 1][0] + H[a + 1][1]);
            // The class: the founder pair, the mixed line alone.
            keys[i] = i == n - 1 ? 16 : f * 4 + g;
            long c = -1;
            for (std::size_t u = 0; u < rep.size(); ++u)
                if (keys[rep[u]] == keys[i]) c = static_cast<long>(u);
            if (c < 0) {
                c = static_cast<long>(rep.size());
                rep.push_back(i);
            }
            cls[i] = static_cast<int>(c);
        }
        if (k.same == 10) CB = CA;
        const long G = static_cast<long>(rep.size());
        Vec y(n), z(n);
        for (int i = 0; i < n; ++i) {
            y[i] = std::sin(0.7 * i) + 0.4 * CA[0][i] * CB[1][i] + 0.01 * i;
            z[i] = std::cos(0.3 * i);
        }
        Hend3_ST h;
        h.PushBackY(y);
        h.Init();
        // The engine keeps a pointer to its model columns: they must outlive it.
        const Mat model{Vec(n, 1.0), z};
        h.PushBackX(model);
        h.PrepareF_Test();
        h.PrepareOrthonormalTests();
        Mat X, basis;
        const long ns = mk_slct_MT_I::estimable_pair(CA, CB, 4, X, nullptr, &basis);
        if (k.ns >= 0) {
            EXPECT_EQ(ns, k.ns);
        }
        if (basis.empty()) basis.assign(1, Vec(n, 0.0));
        double F_full = 0.0, df1 = 0.0, df2 = 0.0;
        const double p_full = h.F_Test(basis, F_full, true);
        h.DF(df1, df2);

        Vec root(static_cast<std::size_t>(G), 0.0), scale(static_cast<std::size_t>(G)), sums;
        for (int i = 0; i < n; ++i) root[cls[i]] += 1.0;
        for (long c = 0; c < G; ++c) {
            root[c] = std::sqrt(root[c]);
            scale[c] = 1.0 / root[c];
        }
        Mat Ac(3, Vec(G)), Bc(3, Vec(G)), U;
        for (int a = 0; a < 3; ++a)
            for (long c = 0; c < G; ++c) {
                Ac[a][c] = CA[a][rep[c]];
                Bc[a][c] = CB[a][rep[c]];
            }
        EXPECT_EQ(mk_slct_MT_I::estimable_pair(Ac, Bc, 4, X, nullptr, &U, root.data()), ns);
        if (U.empty()) U.assign(1, Vec(G, 0.0));
        h.OrthonormalClassSums(cls.data(), G, scale.data(), sums);
        double F_pool = 0.0, pd1 = 0.0, pd2 = 0.0;
        const double p_pool = h.F_TestOrthonormalClasses(U, sums, F_pool, true);
        h.DF(pd1, pd2);
        EXPECT_EQ(pd1, df1);
        EXPECT_EQ(pd2, df2);
        EXPECT_NEAR(F_pool, F_full, 1e-7 * (1.0 + F_full));
        EXPECT_NEAR(p_pool, p_full, 1e-9);
        if (k.same == 0) {
            EXPECT_LT(p_full, 0.01);  // the planted product is tested
        }
    }
}

TEST_F(FounderPairs, TestCountsDegreesOfFreedomAndHeadLine) {
    // Four founders, three QTL, two pairs: (2 x 4 + 3) x 4 tests; the fixed
    // pairs need 9 + 18 = 27 degrees of freedom.
    EXPECT_EQ(MCIM_MT_I::pair_test_num(4, 3, 2), 44);
    EXPECT_TRUE(MCIM_MT_I::pairs_random(4, 3, 2, 0, 28));
    EXPECT_FALSE(MCIM_MT_I::pairs_random(4, 3, 2, 0, 29));
    EXPECT_TRUE(MCIM_MT_I::pairs_random(4, 3, 2, 2, 30));

    // Sixteen founders: 256 labelled triples, AA11 first, AA1016 inside.
    FounderPopu pop({{0, 10, 10}}, 16, 2);
    OpenEngine e(&pop);
    e._epi_rows = {{"row"}};
    e.O_EpiHeadLine(0, 12, 14);
    ASSERT_EQ(e._epi_rows[0].size(), 2u);
    std::istringstream head(e._epi_rows[0][0]);
    std::vector<std::string> cells{std::istream_iterator<std::string>(head), std::istream_iterator<std::string>()};
    ASSERT_EQ(cells.size(), 8u + 3 * 256);
    EXPECT_EQ(cells[8], "AA11");
    EXPECT_EQ(cells[8 + 3 * (9 * 16 + 15)], "AA1016");
    EXPECT_EQ(cells.back(), "P-Value");
    EXPECT_EQ(e._epi_rows[0][1], "row");
}

TEST_F(FounderPairs, FullModelLayoutFixedAndRandom) {
    // Trait 0: 29 observations, 3 QTL, 2 pairs and 2 covariates: needs 9 +
    // 2 + 18 = 29 >= 28, so the pairs are random; trait 1 with 60
    // observations fits them fixed. The QTL carry every founder pair, so
    // each pair keeps all 3 x 3 products.
    FounderLinesPopu pop({{0, 5, 5, 5, 5, 5, 5}}, 4, 29);
    FounderLinesPopu wide({{0, 5, 5, 5, 5, 5, 5}}, 4, 60);
    testing::internal::CaptureStdout();
    std::vector<RecordingMT::Log> logs;
    // Fit trait by trait to keep each log.
    for (long t = 0; t < 2; ++t) {
        OpenEngine one(t == 0 ? static_cast<data*>(&pop) : static_cast<data*>(&wide));
        one.setup({t == 0 ? 29L : 60L}, {{1, 3, 5}}, {t == 0 ? std::vector<std::pair<long, long>>{{0, 1}, {0, 2}}
                                                          : std::vector<std::pair<long, long>>{{0, 2}}},
                  2);
        one.full_mdl(4);
        logs.push_back(one.log);
    }
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("The degree freedom is not enough for analyzing epistasis as fiexed effect, so set "
                           "epistasis as random!"),
              std::string::npos);

    // Random pairs: mean, 2 covariates and 3 x 3 QTL columns fixed, one
    // random factor per pair; QTL q at nQ - 1 - q, pair e at nE - e.
    EXPECT_EQ(logs[0].sampler, "random");
    EXPECT_EQ(logs[0].fixed_cols, 1 + 2 + 9);
    EXPECT_EQ(logs[0].random_factors, 2);
    EXPECT_EQ(logs[0].fixed_asked, (LVec{2, 1, 0}));
    EXPECT_EQ(logs[0].random_asked, (LVec{2, 1}));
    EXPECT_EQ(logs[0].cof_asked, (LVec{0, 1}));
    // Fixed pairs: the pair's 9 columns join the fixed part; QTL q at
    // nE + nQ - 1 - q, pair e at nE - 1 - e.
    EXPECT_EQ(logs[1].sampler, "fixed");
    EXPECT_EQ(logs[1].fixed_cols, 1 + 2 + 9 + 9);
    EXPECT_EQ(logs[1].random_factors, 0);
    EXPECT_EQ(logs[1].fixed_asked, (LVec{3, 2, 1, 0}));
    EXPECT_TRUE(logs[1].random_asked.empty());
    EXPECT_EQ(logs[1].cof_asked, (LVec{0, 1}));
}

TEST_F(FounderPairs, HeritabilitiesAndEveryTraitsOwnTestCount) {
    FounderLinesPopu pop({{0, 5, 5, 5, 5, 5, 5}}, 4, 40);
    OpenEngine e(&pop);
    // Trait 0: one QTL and one pair, (4 + 1) x 4 = 20 tests; trait 1: three
    // QTL and two pairs, 44 tests.
    e.setup({40, 40}, {{1}, {1, 3, 5}}, {{}, {{0, 1}, {0, 2}}}, 0);
    e._epi_itvl[0] = {{1}, {5}};
    e._epi_pos[0] = {{2.5}, {2.5}};
    e._epi_range[0] = {{1}, {4}, {1}, {4}};
    testing::internal::CaptureStdout();
    e.full_mdl(4);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(e.test_nums(0), 20);
    EXPECT_EQ(e.test_nums(1), 44);
    // Founder effects all 1, cells all 0.5: every line gains the same from
    // each QTL and pair (its founders are known), so nothing varies and V(P)
    // is V(e) = 1.
    EXPECT_DOUBLE_EQ(e._VP[1], 1.0);
    EXPECT_NEAR(e._h2_QTL_A[1][0], 0.0, 1e-15);
    EXPECT_NEAR(e._h2_epi[1][1], 0.0, 1e-15);
    EXPECT_NEAR(e._h2_I[1], 0.0, 1e-15);
    EXPECT_NEAR(e._h2_I2[1], 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(e._Ve_VP[1], 1.0);
    EXPECT_NE(e._epi_RC_txt[1].find("_2D_heritability"), std::string::npos);

    // The cells at p = 0.05 / 30 pass trait 0's 20 tests, not trait 1's 44.
    const double p = g_SL_effect / 30;
    for (Vec& v : e._AA_eff_P[0]) v.assign(16, p);
    for (Vec& v : e._AA_eff_P[1]) v.assign(16, p);
    // A pair share of 0.25 / 2.25 in both traits.
    e._h2_epi[0][0] = 0.25 / 2.25;
    for (double& h : e._h2_epi[1]) h = 0.25 / 2.25;
    e.OutputRC(4, 15);
    EXPECT_NE(e._epi_RC_txt[0].find("1-1       1-5       0.1111"), std::string::npos) << e._epi_RC_txt[0];
    EXPECT_NE(e._epi_RC_txt[1].find("1-1       1-3       ---"), std::string::npos) << e._epi_RC_txt[1];
}

TEST_F(FounderPairs, APairItsOwnTestDoesNotCarryLeavesTheModel) {
    // Two QTL and their pair: kept while its own test against the QTL
    // passes, whatever its cells; else it is noise on the QTL's columns and
    // leaves, and the refit holds the QTL alone with no pair share.
    FounderLinesPopu pop({{0, 5, 5, 5, 5, 5, 5}}, 4, 40);
    for (const bool supported : {true, false}) {
        SCOPED_TRACE(supported);
        OpenEngine e(&pop);
        e.setup({40}, {{1, 5}}, {{{0, 1}}}, 0);
        e.supported = supported;
        testing::internal::CaptureStdout();
        e.full_mdl(4);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(e._QTL_num[0], 2);
        EXPECT_EQ(e._epi_num[0], supported ? 1 : 0);
        EXPECT_EQ(e._AA_eff[0].size(), supported ? 1u : 0u);
        EXPECT_EQ(e.log.fixed_cols, 1 + 6 + (supported ? 9 : 0));
        if (!supported) {
            EXPECT_EQ(e._h2_I[0], 0.0);
        }
    }
}

TEST_F(FounderPairs, SelectionAmongCandidatePairs) {
    // Three QTL 10 cM apart and no 2D scan: the pairs (0, 1), (0, 2), (1, 2)
    // are the candidates of one selection, each on its estimable design (all
    // 3 x 3 products here: the QTL carry every founder pair).
    FounderLinesPopu pop({{0, 5, 5, 5, 5, 5, 5}}, 4, 40);
    struct Probe : public OpenEngine {
        using OpenEngine::OpenEngine;
        std::vector<std::vector<Mat>> seen;
        LVec keep;
        LVec select_pairs(long, const std::vector<Mat>& X) override {
            seen.push_back(X);
            return keep;
        }
    } e(&pop);
    e.setup({40}, {{1, 3, 5}}, {{}}, 0);
    e._QTL_range[0] = {{1, 2, 3}, {4, 5, 6}};
    e.keep = {1};
    e.MIM();
    ASSERT_EQ(e.seen.size(), 1u);
    ASSERT_EQ(e.seen[0].size(), 3u);
    // The candidate (0, 2): the products of the QTL's founder contrasts off
    // the mean and both QTL's contrasts. The 40 lines hold every founder
    // pair of the two QTL twice and the first eight lines a third time, so
    // the products are not orthogonal to the loci: the kept columns are
    // checked against that projection, done here apart.
    Mat A, B, X;
    e.MCIM_MT::xA(A, 0, 1, 2.5);
    e.MCIM_MT::xA(B, 0, 5, 2.5);
    e.constr_epi_mat(0, A, B, X);
    ASSERT_EQ(X.size(), 9u);
    EXPECT_EQ(e.seen[0][1], X);
    const std::size_t n = 40;
    Mat Z(1, Vec(n, 1.0));  // the mean and both loci's columns
    Z.insert(Z.end(), A.begin(), A.end());
    Z.insert(Z.end(), B.begin(), B.end());
    for (std::size_t a = 0; a < 3; ++a)
        for (std::size_t b = 0; b < 3; ++b) {
            // Least squares of the product on Z by the normal equations,
            // solved by Gauss-Jordan elimination: its residual is the column.
            Vec prod(n);
            for (std::size_t i = 0; i < n; ++i) prod[i] = A[a][i] * B[b][i];
            const std::size_t m = Z.size();
            Mat G(m, Vec(m + 1, 0.0));
            for (std::size_t r = 0; r < m; ++r) {
                for (std::size_t c = 0; c < m; ++c)
                    for (std::size_t i = 0; i < n; ++i) G[r][c] += Z[r][i] * Z[c][i];
                for (std::size_t i = 0; i < n; ++i) G[r][m] += Z[r][i] * prod[i];
            }
            for (std::size_t c = 0; c < m; ++c) {
                std::size_t piv = c;
                for (std::size_t r = c + 1; r < m; ++r)
                    if (std::fabs(G[r][c]) > std::fabs(G[piv][c])) piv = r;
                std::swap(G[c], G[piv]);
                for (std::size_t r = 0; r < m; ++r)
                    if (r != c) {
                        const double f = G[r][c] / G[c][c];
                        for (std::size_t k = c; k <= m; ++k) G[r][k] -= f * G[c][k];
                    }
            }
            for (std::size_t i = 0; i < n; ++i) {
                double fit = 0.0;
                for (std::size_t r = 0; r < m; ++r) fit += G[r][m] / G[r][r] * Z[r][i];
                EXPECT_NEAR(X[a * 3 + b][i], prod[i] - fit, 1e-9) << a << b << i;
            }
        }
    // The kept pair (0, 2) takes the QTL's positions and ranges.
    EXPECT_EQ(e._epi_itvl[0], (std::vector<LVec>{{1}, {5}}));
    EXPECT_EQ(e._epi_range[0], (std::vector<Vec>{{1}, {4}, {3}, {6}}));
    // Fewer than two QTL: no candidates, no pairs.
    e.setup({40}, {{3}}, {{}}, 0);
    e.seen.clear();
    e.MIM();
    EXPECT_TRUE(e.seen.empty());
    EXPECT_TRUE(e._epi_itvl[0][0].empty());
    // Two QTL within the test window of each other are one QTL: no
    // candidate pair.
    e.setup({40}, {{1, 2}}, {{}}, 0);
    e.MIM();
    EXPECT_TRUE(e.seen.empty());

    // The 2D peaks: a single one is tested too, and stays only when the
    // selection keeps it.
    e.setup({40}, {{1, 3, 5}}, {{{0, 2}}}, 0);
    e.keep = {};
    e.slct_epi();
    ASSERT_EQ(e.seen.size(), 1u);
    ASSERT_EQ(e.seen[0].size(), 1u);
    EXPECT_EQ(e.seen[0][0], X);
    EXPECT_TRUE(e._epi_itvl[0][0].empty());
    e.seen.clear();
    e.setup({40}, {{1, 3, 5}}, {{{0, 2}}}, 0);
    e.keep = {0};
    e.slct_epi();
    EXPECT_EQ(e._epi_itvl[0], (std::vector<LVec>{{1}, {5}}));
    ASSERT_EQ(e._X_epi[0].size(), 1u);
    EXPECT_EQ(e._X_epi[0][0], X);
    // Of two, the selection decides; a peak whose loci lie within the test
    // window of each other is no pair and never reaches it.
    e.seen.clear();
    e.setup({40}, {{1, 2, 3, 5}}, {{{0, 3}, {0, 1}, {0, 2}}}, 0);
    e.keep = {1};
    e.slct_epi();
    ASSERT_EQ(e.seen.size(), 1u);
    EXPECT_EQ(e.seen[0].size(), 2u);
    EXPECT_EQ(e._epi_itvl[0], (std::vector<LVec>{{1}, {3}}));
    EXPECT_EQ(e._X_epi[0].size(), 1u);
}

// The pair selection played by hand: it records the candidates' designs and
// keeps those whose design is one of `pass`.
struct PassingSelection : public OpenEngine {
    using OpenEngine::OpenEngine;
    std::vector<std::vector<Mat>> seen;
    std::vector<Mat> pass;
    LVec select_pairs(long, const std::vector<Mat>& X) override {
        seen.push_back(X);
        LVec kept;
        for (std::size_t k = 0; k < X.size(); ++k)
            if (std::find(pass.begin(), pass.end(), X[k]) != pass.end()) kept.push_back(static_cast<long>(k));
        return kept;
    }
};

TEST_F(FounderPairs, PairMovesOntoTheQTLOnlyWhereItsTestStillPasses) {
    // QTL at intervals 1 and 5; the 2D peak pairs interval 3 (its support
    // interval overlaps the first QTL's) with interval 5. The selection is
    // played by hand: it keeps the candidates whose design is one of `pass`.
    FounderLinesPopu pop({{0, 5, 5, 5, 5, 5, 5}}, 4, 40);
    PassingSelection e(&pop);
    Mat A, B, at_peak, on_QTL;
    e.MCIM_MT::xA(B, 0, 5, 2.5);
    e.MCIM_MT::xA(A, 0, 3, 2.5);
    e.constr_epi_mat(0, A, B, at_peak);
    e.MCIM_MT::xA(A, 0, 1, 2.5);
    e.constr_epi_mat(0, A, B, on_QTL);
    ASSERT_FALSE(at_peak.empty());
    ASSERT_FALSE(on_QTL.empty());
    ASSERT_NE(at_peak, on_QTL);
    auto peak = [&e] {
        e.setup({40}, {{1, 5}}, {{{0, 1}}}, 0);
        e._QTL_range[0] = {{1.0, 21.0}, {4.0, 24.0}};
        e._epi_itvl[0][0] = {3};
        e._epi_range[0] = {{3.0}, {14.0}, {21.0}, {24.0}};
        e.seen.clear();
    };
    struct Case {
        std::vector<Mat> pass;
        LVec itvl;         // the kept pair's intervals (none: lost)
        double left;       // its first locus's support interval's left end
        Mat first, joint;  // what the test alone and the selection saw
    };
    const Case cases[] = {
        // Strong on the QTL too: it moves there, as it always did.
        {{on_QTL, at_peak}, {1, 5}, 1.0, on_QTL, on_QTL},
        // Strong at its peak only: it stays there and is kept. Moved onto
        // the QTL first, it was lost.
        {{at_peak}, {3, 5}, 3.0, on_QTL, at_peak},
        // Strong nowhere: lost.
        {{}, {}, 0.0, on_QTL, at_peak},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.itvl.size());
        peak();
        e.pass = c.pass;
        // The order of the mapping run.
        e.AdjEpiPos();
        e.slct_epi();
        ASSERT_EQ(e.seen.size(), 2u);
        EXPECT_EQ(e.seen[0], std::vector<Mat>{c.first});
        EXPECT_EQ(e.seen[1], std::vector<Mat>{c.joint});
        if (c.itvl.empty()) {
            EXPECT_TRUE(e._epi_itvl[0][0].empty());
            continue;
        }
        EXPECT_EQ(e._epi_itvl[0], (std::vector<LVec>{{c.itvl[0]}, {c.itvl[1]}}));
        EXPECT_EQ(e._epi_range[0][0], Vec{c.left});
        EXPECT_EQ(e._X_epi[0], std::vector<Mat>{c.joint});
    }
}

TEST_F(FounderPairs, PairKeptAtItsPeakOnlyNearTheQTLOfItsChromosome) {
    // QTL at 12.5 cM of chromosome 1 (support 10-15) and 32.5 cM of
    // chromosome 2 (30-35). The 2D peak pairs chromosome 1 at 7.5 cM
    // (support 5-11: it moves onto the first QTL, where its test fails) with
    // a locus of chromosome 2 that overlaps no QTL. The selection passes the
    // peak's design only.
    FounderLinesPopu pop({{0, 5, 5, 5, 5}, {0, 5, 5, 5, 5, 5, 5, 5, 5}}, 4, 40);
    PassingSelection e(&pop);
    struct Case {
        long itvl;
        double pos, left, right;  // the second locus
        bool kept;
    };
    const Case cases[] = {
        // 12.5 cM, 20 cM from the QTL of its chromosome: the first QTL's
        // pair seen through linkage; it is judged on the QTL, where it
        // fails, and lost.
        {8, 2.5, 10.0, 15.0, false},
        // 29 cM, within the test window (10 cM) of that QTL: the QTL
        // itself, so the pair stays at its peak.
        {11, 4.0, 26.0, 29.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.itvl);
        Mat A, B, at_peak, on_QTL;
        e.MCIM_MT::xA(B, 0, c.itvl, c.pos);
        e.MCIM_MT::xA(A, 0, 2, 2.5);
        e.constr_epi_mat(0, A, B, at_peak);
        e.MCIM_MT::xA(A, 0, 3, 2.5);
        e.constr_epi_mat(0, A, B, on_QTL);
        ASSERT_FALSE(at_peak.empty());
        ASSERT_FALSE(on_QTL.empty());
        ASSERT_NE(at_peak, on_QTL);
        e.setup({40}, {{3, 12}}, {{{0, 1}}}, 0);
        e._QTL_range[0] = {{10.0, 30.0}, {15.0, 35.0}};
        e._epi_itvl[0] = {{2}, {c.itvl}};
        e._epi_pos[0] = {{2.5}, {c.pos}};
        e._epi_range[0] = {{5.0}, {11.0}, {c.left}, {c.right}};
        e.seen.clear();
        e.pass = {at_peak};
        // The order of the mapping run.
        e.AdjEpiPos();
        e.slct_epi();
        ASSERT_GE(e.seen.size(), 1u);
        EXPECT_EQ(e.seen[0], std::vector<Mat>{on_QTL});
        if (!c.kept) {
            EXPECT_EQ(e.seen.size(), 1u);
            EXPECT_TRUE(e._epi_itvl[0][0].empty());
            continue;
        }
        ASSERT_EQ(e.seen.size(), 2u);
        EXPECT_EQ(e.seen[1], std::vector<Mat>{at_peak});
        EXPECT_EQ(e._epi_itvl[0], (std::vector<LVec>{{2}, {c.itvl}}));
        EXPECT_EQ(e._epi_range[0], (std::vector<Vec>{{5.0}, {11.0}, {c.left}, {c.right}}));
    }
}

TEST_F(FounderPairs, PairLevelCountsTheMapNotTheScanStep) {
    // 30 cM: 30 points 1 cM apart, 435 pairs of them, at any walk.
    FounderLinesPopu pop({{0, 5, 5, 5, 5, 5, 5}}, 4, 40);
    pop.calcu_ttl_dst();
    OpenEngine e(&pop);
    ASSERT_DOUBLE_EQ(pop.ttl_dst(), 30.0);
    const double want = 1.0 - std::pow(1.0 - g_SL_QTL, 1.0 / 435.0);
    const double walk = g_wk_spd;
    for (double w : {1.0, 2.0, 0.5, 5.0}) {
        g_wk_spd = w;
        EXPECT_NEAR(e.level(), want, 1e-15 * want) << w;
    }
    g_wk_spd = walk;
}

// The pair selector's filter, rectangles and block on tables set by hand.
class OpenPairSelector : public mk_slct_MT_I {
public:
    explicit OpenPairSelector(data* d) : mk_slct(d) {}
    // Intervals itvl, every pair p 1 but the cells given, threshold crt.
    void set(const LVec& itvl, long markers, const std::vector<std::pair<std::pair<long, long>, double>>& cells,
             double crt) {
        _itvl = itvl;
        _itvl_num = static_cast<long>(itvl.size());
        _trait_num = 1;
        _ttl_mk_num = markers;
        const std::size_t C = itvl.size();
        _P_pair.assign(1, Mat(C, Vec(C, 1.0)));
        for (const auto& c : cells) _P_pair[0][c.first.first][c.first.second] = c.second;
        _P_crt_2D = {crt};
        _F_crt_2D = {3.0};
        _df1_2D = {9};
        _df2_2D = {100};
        _pf_mat.assign(1, std::vector<Mat>(static_cast<std::size_t>(markers), Mat(1, Vec(2, 1.0))));
        _slct_itvl_pair.clear();
    }
    std::vector<std::vector<Mat>>& designs() { return _pf_mat; }
};

TEST_F(FounderPairs, PairSelectorPeaksAndRectangles) {
    // Two chromosomes of eight markers 5 cM apart: intervals 1-7 (indices
    // 0-6) and 9-15 (indices 7-13), interval k's left marker at 5 (k - 1) cM
    // from its chromosome's start (9: 0 cM).
    const std::vector<double> chr(8, 5.0);
    std::vector<std::vector<double>> dst{chr, chr};
    dst[0][0] = dst[1][0] = 0;
    FounderPopu pop(dst, 4, 2);
    OpenPairSelector s(&pop);
    const LVec itvl = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15};
    // (3, 11) is the smallest p of its windows; (1, 11) and (5, 11) are
    // within them (not peaks) and beyond its 10 cM zone; (7, 15) sits at
    // both chromosome ends; the adjacent (1, 2) never pairs.
    s.set(itvl, 16, {{{2, 9}, 1e-6}, {{0, 9}, 5e-6}, {{4, 9}, 5e-6}, {{6, 13}, 1e-4}, {{0, 1}, 1e-9}}, 1e-3);
    s.flt_itvl_pair();
    EXPECT_EQ(s.selected_pairs(0), (std::vector<LVec>{{3, 7}, {11, 15}}));

    std::vector<std::vector<LVec>> out;
    s.candi_itvl_pair(out);
    ASSERT_EQ(out.size(), 1u);
    std::vector<std::pair<long, long>> got;
    for (std::size_t u = 0; u < out[0][0].size(); ++u) got.emplace_back(out[0][0][u], out[0][1][u]);
    // (3, 11): rows 2-4 and columns 10-12 lie within 10 cM; row 1 and row
    // 5 pass on the drop-off (p < 10 x 1e-6), row 6 is examined and closes;
    // columns 9 and 13 are examined and close. (7, 15): rows 5-7 and
    // columns 13-15, the right ends closed at once. The overlap (5, 13),
    // (6, 13) occurs once.
    std::vector<std::pair<long, long>> want;
    for (long r = 1; r <= 6; ++r)
        for (long c = 9; c <= 13; ++c) want.emplace_back(r, c);
    for (long r = 5; r <= 7; ++r)
        for (long c = 13; c <= 15; ++c) want.emplace_back(r, c);
    std::sort(want.begin(), want.end());
    want.erase(std::unique(want.begin(), want.end()), want.end());
    EXPECT_EQ(want.size(), 37u);
    EXPECT_EQ(got, want);

    // Ties do not disqualify: two equal minima within each other's windows
    // are both peaks; a cell above the threshold is none.
    s.set(itvl, 16, {{{2, 9}, 1e-6}, {{3, 10}, 1e-6}, {{5, 12}, 2e-3}}, 1e-3);
    s.flt_itvl_pair();
    EXPECT_EQ(s.selected_pairs(0), (std::vector<LVec>{{3, 4}, {11, 12}}));

    // The block: the one-locus block, then the threshold and every cell as
    // -log10 p, two decimals whatever the precision asked.
    std::ostringstream os;
    s.output(0, os, 6);
    const std::string block = os.str();
    const std::size_t at = block.find("_plot_marker_interaction\n_critical_value 3.00\n");
    ASSERT_NE(at, std::string::npos) << block;
    EXPECT_NE(block.find("0.00 0.00 6.00 0.00 "), std::string::npos);

    // Flanking markers of different widths: each block sized by its own
    // designs, left products then right products.
    std::vector<Mat>& d = s.designs()[0];
    d[0] = {{1, 2}, {3, 4}};      // L1: marker 1 (interval 1's left)
    d[1] = {{5, 6}};              // R1: marker 2
    d[8] = {{1, 1}, {2, 2}, {0, 1}};  // L2: marker 9 (interval 9's left)
    d[9] = {{7, 8}, {1, 0}};      // R2: marker 10
    // Two observations: the mean and the left markers' columns fill them,
    // nothing of the products is left: one column of zeros, which tests
    // nothing.
    Mat X;
    s.ItvlPairCoeffMat(0, 1, 9, X);
    ASSERT_EQ(X.size(), 1u);
    EXPECT_EQ(X[0], (Vec{0, 0}));
}

// The pair state kept aside: saved only for a trait that is not fixed, put
// back whole after the tables changed; a second save keeps the first copy.
TEST_F(FounderPairs, PairStateIsSavedAndPutBack) {
    const std::vector<double> chr(8, 5.0);
    std::vector<std::vector<double>> dst{chr, chr};
    dst[0][0] = dst[1][0] = 0;
    FounderPopu pop(dst, 4, 2);
    OpenPairSelector s(&pop);
    const LVec itvl = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15};
    s.set(itvl, 16, {{{2, 9}, 1e-6}}, 1e-3);
    s.flt_itvl_pair();
    const Mat first = s.pair_p(0);
    const std::vector<LVec> first_pairs = s.selected_pairs(0);
    ASSERT_EQ(first_pairs, (std::vector<LVec>{{3}, {11}}));

    s.init_parameter();
    s.backup_parameter(false);  // fixed: nothing saved
    s.set(itvl, 16, {{{4, 12}, 1e-5}}, 2e-3);
    s.flt_itvl_pair();
    s.backup_parameter(true);  // nothing saved: the live state stays
    EXPECT_EQ(s.selected_pairs(0), (std::vector<LVec>{{5}, {14}}));
    EXPECT_EQ(s.critical_p_2D(0), 2e-3);

    s.fix_parameter(0, false);
    s.backup_parameter(false);
    const Mat second = s.pair_p(0);
    s.set(itvl, 16, {{{2, 9}, 1e-6}}, 1e-3);
    s.flt_itvl_pair();
    s.backup_parameter(false);  // already saved: the copy stays the second state
    s.backup_parameter(true);
    EXPECT_EQ(s.pair_p(0), second);
    EXPECT_EQ(s.selected_pairs(0), (std::vector<LVec>{{5}, {14}}));
    EXPECT_EQ(s.critical_p_2D(0), 2e-3);
    EXPECT_NE(second, first);
}

// An engine of the population with the selection run on `threads` threads
// with P permutations.
std::unique_ptr<MCIM> pair_engine(data* d, long threads, long P) {
    g_Threads = threads;
    std::unique_ptr<MCIM> e(MCIM_creator::maclloc_MCIM(d));
    e->init(P);
    e->_mk_slct->ScltMkItvl(P);
    return e;
}

TEST_F(FounderPairs, PairTestsAreTheSameOnAnyThreadCount) {
    auto d = enginefix::read_population("multiparent/ri4_pair");
    for (long P : {0L, 30L}) {
        testing::internal::CaptureStdout();
        auto ref = pair_engine(d.get(), 1, P);
        ref->_mk_slct->SlctMkItvlPair();
        const auto& r = dynamic_cast<const mk_slct_MT_I&>(*ref->_mk_slct);
        for (long th : {2L, 7L}) {
            auto e = pair_engine(d.get(), th, P);
            e->_mk_slct->SlctMkItvlPair();
            const auto& s = dynamic_cast<const mk_slct_MT_I&>(*e->_mk_slct);
            EXPECT_EQ(s.pair_p(0), r.pair_p(0)) << th;
            EXPECT_EQ(s.critical_p_2D(0), r.critical_p_2D(0)) << th;
            EXPECT_EQ(s.selected_pairs(0), r.selected_pairs(0)) << th;
        }
        testing::internal::GetCapturedStdout();
        // The planted pair (intervals 2 and 12 or their neighbours) is found.
        const std::vector<LVec>& sel = r.selected_pairs(0);
        ASSERT_FALSE(sel[0].empty()) << P;
        bool near = false;
        for (std::size_t u = 0; u < sel[0].size(); ++u)
            near = near || (std::abs(sel[0][u] - 2) <= 2 && std::abs(sel[1][u] - 12) <= 2);
        EXPECT_TRUE(near) << P;
    }
}

// Solves the normal equations of [1, X] for y by Gaussian elimination with
// partial pivoting; returns the residual sum of squares.
double rss_of(const Mat& X, const Vec& y) {
    const std::size_t n = y.size(), k = X.size() + 1;
    auto col = [&](std::size_t c, std::size_t i) { return c == 0 ? 1.0 : X[c - 1][i]; };
    Mat A(k, Vec(k + 1, 0.0));
    for (std::size_t a = 0; a < k; ++a) {
        for (std::size_t b = 0; b < k; ++b)
            for (std::size_t i = 0; i < n; ++i) A[a][b] += col(a, i) * col(b, i);
        for (std::size_t i = 0; i < n; ++i) A[a][k] += col(a, i) * y[i];
    }
    for (std::size_t c = 0; c < k; ++c) {
        std::size_t piv = c;
        for (std::size_t r = c + 1; r < k; ++r)
            if (std::fabs(A[r][c]) > std::fabs(A[piv][c])) piv = r;
        std::swap(A[c], A[piv]);
        for (std::size_t r = 0; r < k; ++r) {
            if (r == c) continue;
            const double f = A[r][c] / A[c][c];
            for (std::size_t q = c; q <= k; ++q) A[r][q] -= f * A[c][q];
        }
    }
    double rss = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        double fit = 0.0;
        for (std::size_t c = 0; c < k; ++c) fit += col(c, i) * A[c][k] / A[c][c];
        rss += (y[i] - fit) * (y[i] - fit);
    }
    return rss;
}

TEST_F(FounderPairs, ScanIsTheSameOnAnyThreadCount) {
    auto d = enginefix::read_population("multiparent/ri4_pair");
    for (long P : {0L, 30L}) {
        testing::internal::CaptureStdout();
        std::vector<std::unique_ptr<MCIM>> runs;
        for (long th : {1L, 2L, 7L}) {
            runs.push_back(pair_engine(d.get(), th, P));
            MCIM& e = *runs.back();
            e._candi_itvl_pair = {{{1, 1, 2, 2}, {10, 12, 10, 12}}};
            e._X_QTL.assign(1, std::vector<MCIM::Mat>());
            dynamic_cast<MCIM_MT_I&>(e).scan_2D();
        }
        testing::internal::GetCapturedStdout();
        const MCIM& r = *runs[0];
        for (std::size_t k = 1; k < runs.size(); ++k) {
            EXPECT_EQ(runs[k]->_F_2D, r._F_2D) << k;
            EXPECT_EQ(runs[k]->_df1_2D, r._df1_2D) << k;
            EXPECT_EQ(runs[k]->_df2_2D, r._df2_2D) << k;
            if (P > 0)
                EXPECT_EQ(runs[k]->_max_F_2D, r._max_F_2D) << k;
            else
                EXPECT_EQ(runs[k]->_p_2D, r._p_2D) << k;
        }
        // One test per cell, every cell tested.
        const std::size_t cells = r._itvl_2D[0][0].size() * r._itvl_2D[0][1].size();
        EXPECT_EQ(r._F_2D[0].size(), cells);
        if (P == 0) {
            EXPECT_EQ(r._p_2D[0].size(), cells);
        }
        // At most nine columns against the mean of the 150 lines (the last
        // item's last point may tell fewer founder pairs apart).
        EXPECT_LE(r._df1_2D[0], 9.0);
        EXPECT_GE(r._df1_2D[0], 1.0);
        if (P == 0) {
            EXPECT_EQ(r._df1_2D[0] + r._df2_2D[0], 150.0 - 1.0);
        }
        if (P > 0) {
            ASSERT_EQ(r._max_F_2D[0].size(), 30u);
            for (double m : r._max_F_2D[0]) EXPECT_GT(m, 0.0);
        }
    }

    // The F of the first cell (both loci on their left markers) against an
    // independent least-squares fit of the marker designs' products.
    auto e = pair_engine(d.get(), 1, 0);
    const auto& sel = dynamic_cast<const mk_slct_MT&>(*e->_mk_slct);
    auto& mt = dynamic_cast<MCIM_MT_I&>(*e);
    Mat X;
    mt.constr_epi_mat(0, sel.marker_design(0, 0), sel.marker_design(0, 9), X);
    const Vec& y = e->_Y[0];
    const double rss1 = rss_of(X, y);
    const double rss0 = rss_of({}, y);
    const double F = ((rss0 - rss1) / 9.0) / (rss1 / (static_cast<double>(y.size()) - 10.0));
    testing::internal::CaptureStdout();
    e->_candi_itvl_pair = {{{1}, {10}}};
    e->_X_QTL.assign(1, std::vector<MCIM::Mat>());
    mt.scan_2D();
    testing::internal::GetCapturedStdout();
    EXPECT_NEAR(e->_F_2D[0][0], F, 1e-9 * F);
}

// The cells of the first pair row of a report: both positions, then the F x
// F effects; and the pair's h^2(aa).
struct PairRow {
    double pos_i = 0, pos_j = 0, h2 = -1;
    Vec eff;
};

PairRow first_pair(const std::string& report, long F) {
    PairRow row;
    std::istringstream in(report);
    std::string line, name, itvl, range;
    while (std::getline(in, line) && line != "_2D_effect") {
    }
    std::getline(in, line);  // head line
    std::getline(in, line);
    std::istringstream cells(line);
    cells >> name >> itvl >> row.pos_i >> range >> name >> itvl >> row.pos_j >> range;
    for (long k = 0; k < F * F; ++k) {
        double a, se, p;
        cells >> a >> se >> p;
        row.eff.push_back(a);
    }
    while (std::getline(in, line) && line != "_2D_heritability") {
    }
    std::getline(in, line);
    std::getline(in, line);
    std::istringstream h(line);
    h >> name >> itvl >> row.h2;
    return row;
}

TEST_F(FounderPairs, FourFounderExampleFindsThePlantedPair) {
    std::string reports[3];
    const char* threads[] = {"1", "2", "8"};
    for (int i = 0; i < 3; ++i) {
        const testutil::VarnexRun r = testutil::run_varnex(
            {"--map", std::string(VARNEX_SOURCE_DIR) + "/examples/founder4_pair.map", "--txt",
             std::string(VARNEX_SOURCE_DIR) + "/examples/founder4_pair.txt", "--threads", threads[i]},
            "f4pair.pre");
        ASSERT_EQ(r.status, 0) << r.console;
        reports[i] = std::regex_replace(r.report, std::regex("Time used: [0-9:]+"), "");
    }
    EXPECT_EQ(reports[1], reports[0]);
    EXPECT_EQ(reports[2], reports[0]);
    const std::string& rep = reports[0];
    const std::size_t at = rep.find("_2D_effect\n");
    ASSERT_NE(at, std::string::npos) << rep;
    std::istringstream head(rep.substr(at + 11, rep.find('\n', at + 11) - at - 11));
    std::vector<std::string> cells{std::istream_iterator<std::string>(head), std::istream_iterator<std::string>()};
    ASSERT_EQ(cells.size(), 8u + 48u);
    EXPECT_EQ(cells[8], "AA11");
    EXPECT_EQ(cells[8 + 3 * 15], "AA44");

    // Planted at 1:32 and 3:62 (cM from the chromosome starts), founder pair
    // (k, l) gains +1 or -1 as below; h^2(aa) = 1 / (1 + 0.5 + 1) = 0.4.
    const PairRow row = first_pair(rep, 4);
    EXPECT_NEAR(row.pos_i, 32.0, 10.0);
    EXPECT_NEAR(row.pos_j, 62.0, 10.0);
    const Vec planted = {1, 1, -1, -1, -1, -1, 1, 1, 1, 1, -1, -1, -1, -1, 1, 1};
    double size = 0;
    for (int k = 0; k < 16; ++k) {
        EXPECT_GT(row.eff[k] * planted[k], 0.0) << k;
        size += std::fabs(row.eff[k]) / 16;
    }
    EXPECT_NEAR(size, 1.0, 0.3);
    // Least squares of the trait on the lines' true founders (the .qtl note)
    // gives the pair 0.41 of this sample's variance; over 30 populations of
    // this design the report's share less that one had mean -0.01, SD 0.06.
    EXPECT_NEAR(row.h2, 0.41, 0.09);

    // The QTL of chromosome 2 (planted 1, 0, 0, -1 at 40 cM).
    const std::size_t q = rep.find("_1D_effect\n");
    ASSERT_NE(q, std::string::npos);
    std::istringstream rows(rep.substr(q));
    std::string line, name, itvl, range;
    std::getline(rows, line);
    std::getline(rows, line);
    bool found = false;
    while (std::getline(rows, line) && !line.empty()) {
        std::istringstream c(line);
        double pos = 0, a[4], se, p;
        c >> name >> itvl >> pos >> range;
        for (double& v : a) c >> v >> se >> p;
        if (name.rfind("2-", 0) != 0) continue;
        found = true;
        EXPECT_GT(a[0], 0.0);
        EXPECT_LT(a[3], 0.0);
    }
    EXPECT_TRUE(found) << rep;
}

TEST_F(FounderPairs, JackknifeRoadGivesFounderPairCells) {
    // With a Gibbs size of 0 the fixed pairs' cells come from the jackknifed
    // estimable columns, mapped back to the F x F cells: each cell is the
    // pair's value beyond its loci's founder effects, taken off over the
    // lines' founder pairs (not over the cells, so a row of cells need not
    // sum to 0). Their interaction part (rows and columns centred over the
    // cells) carries the planted pattern, itself centred.
    auto d = enginefix::read_population("multiparent/ri4_pair");
    g_GibbsSmplSize = 0;
    testing::internal::CaptureStdout();
    std::unique_ptr<MCIM> e(MCIM_creator::maclloc_MCIM(d.get()));
    e->implement(50);
    testing::internal::GetCapturedStdout();
    auto* mt = dynamic_cast<MCIM_MT_I*>(e.get());
    ASSERT_NE(mt, nullptr);
    ASSERT_FALSE(mt->_AA_eff[0].empty());
    const Vec& aa = mt->_AA_eff[0][0];
    ASSERT_EQ(aa.size(), 16u);
    Vec row(4, 0.0), col(4, 0.0);
    double all = 0;
    for (int k = 0; k < 4; ++k)
        for (int l = 0; l < 4; ++l) {
            row[k] += aa[k * 4 + l] / 4;
            col[l] += aa[k * 4 + l] / 4;
            all += aa[k * 4 + l] / 16;
        }
    const Vec planted = {1, 1, -1, -1, -1, -1, 1, 1, 1, 1, -1, -1, -1, -1, 1, 1};
    long agree = 0;
    for (int k = 0; k < 4; ++k)
        for (int l = 0; l < 4; ++l) {
            const double c = aa[k * 4 + l] - row[k] - col[l] + all;
            agree += c * planted[k * 4 + l] > 0 ? 1 : 0;
        }
    EXPECT_GE(agree, 14);
    ASSERT_EQ(mt->_AA_eff_P[0][0].size(), 16u);
}

}  // namespace
