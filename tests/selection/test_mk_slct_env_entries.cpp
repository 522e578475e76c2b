// Selector tests in many environments, where each interval's (and pair's)
// columns in each environment are mostly zeros and are tested by their
// entries: their F against plain least squares of the dense designs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "common/MemoryBudget.h"
#include "common/StatFunc.h"
#include "doubles/selection_popu.h"
#include "selection/mk_slct_E.h"
#include "selection/mk_slct_IE.h"
#include "selection/mk_slct_TE.h"
#include "selection/SetsPerPass.h"
#include "stats/EnvBlockFit.h"
#include "stats/PermuKernel.h"
#include "test_util.h"

namespace {

template <class Base>
class EnvProbe : public Probe<Base> {
public:
    explicit EnvProbe(data* d) : Probe<Base>(d) {}
    using Base::_F_2D;
    using Base::_df1_2D;
    using Base::_df2_2D;
    using Base::_max_F_2D;
    using Base::_itvl_flanks;
    using Base::_itvl_entries;
    using Base::_env_rows;
    using Base::_env_vals;
    using Base::_slct_itvl_pair;
    using Base::_itvl_pair_X;
};

// The pair selector's probe: its models' tests.
class PairProbe : public EnvProbe<mk_slct_IE> {
public:
    explicit PairProbe(data* d) : EnvProbe<mk_slct_IE>(d) {}
    using mk_slct_IE::_itvl_pair_entries;
    using mk_slct_IE::_itvl_pair_flanks;
    using mk_slct_IE::_pair_blocks;
    using mk_slct_IE::hold_pair_designs;
    using mk_slct_IE::pair_model_p;
    using mk_slct_IE::prepare_pair_blocks;
};

// The triplet selector's probe: it reads the intervals' designs after the
// pairs.
class TripletEnvProbe : public EnvProbe<mk_slct_TE> {
public:
    explicit TripletEnvProbe(data* d) : EnvProbe<mk_slct_TE>(d) {}
    using mk_slct_TE::_itvl_pair_flanks;
    using mk_slct_TE::hold_pair_designs;
};

// Ten environments of four lines each (each environment an eighth of the
// 40 records at most, so its columns are kept by their entries), lines
// coded +-1 at markers 1-3 (group 1) and 4-6 (group 2), a trait with an
// effect of marker 2 that differs between environments. Fixed draws: with
// four lines an environment, some intervals' columns are dependent there,
// which the tests' ranks must find as well.
// With L lines an environment, and boost the additive effect of markers 2
// and 5 in every environment.
FakePopu ten_env_popu(long L = 4, double boost = 0.0) {
    const long E = 10, n = E * L;
    std::uint64_t s = 88172645463325252ULL;
    auto next = [&s] {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<double>(s % 100000) / 100000.0;
    };
    Mat A(6, std::vector<double>(n));
    for (auto& row : A)
        for (double& v : row) v = next() < 0.5 ? -1.0 : 1.0;
    std::vector<double> y(n);
    std::vector<std::string> env(n);
    for (long i = 0; i < n; ++i) {
        const long e = i / L;
        env[i] = "E" + std::to_string(e + 1);
        y[i] = 10.0 + 0.3 * static_cast<double>(e) + (0.2 + 0.1 * static_cast<double>(e % 3)) * A[1][i] +
               0.4 * A[0][i] * A[4][i] + boost * (A[1][i] + A[4][i]) + next();
    }
    FakePopu p({{10, 10}, {10, 10}});
    p.set_trait(y, A, Mat(), env);
    return p;
}

// The environment indicators of the population's 40 records.
Mat env_columns(long L = 4) {
    Mat X(10, std::vector<double>(10 * L, 0.0));
    for (long i = 0; i < 10 * L; ++i) X[i / L][i] = 1.0;
    return X;
}

// x less its mean in each environment.
std::vector<double> off_env(std::vector<double> x) {
    for (long e = 0; e < 10; ++e) {
        double m = 0.0;
        for (long i = 4 * e; i < 4 * e + 4; ++i) m += x[i] / 4.0;
        for (long i = 4 * e; i < 4 * e + 4; ++i) x[i] -= m;
    }
    return x;
}

// The program's singular value decompositions stop at an absolute 1e-8,
// which leaves F of dependent columns about 1e-9 off: the tests allow 1e-8.

// Least squares by modified Gram-Schmidt: the columns of X made orthonormal
// one by one (a column that nothing is left of is dependent and dropped);
// the residual sum of squares of y and the rank.
double rss(const Mat& X, const std::vector<double>& y, long* rank = nullptr) {
    Mat Q;
    for (std::vector<double> q : X) {
        double s0 = 0.0;
        for (double v : q) s0 += v * v;
        for (const auto& o : Q) {
            double d = 0.0;
            for (std::size_t i = 0; i < q.size(); ++i) d += o[i] * q[i];
            for (std::size_t i = 0; i < q.size(); ++i) q[i] -= d * o[i];
        }
        double s = 0.0;
        for (double v : q) s += v * v;
        if (!(s > 1e-12 * s0)) continue;
        for (double& v : q) v /= std::sqrt(s);
        Q.push_back(std::move(q));
    }
    std::vector<double> r = y;
    for (const auto& o : Q) {
        double d = 0.0;
        for (std::size_t i = 0; i < r.size(); ++i) d += o[i] * r[i];
        for (std::size_t i = 0; i < r.size(); ++i) r[i] -= d * o[i];
    }
    double ss = 0.0;
    for (double v : r) ss += v * v;
    if (rank) *rank = static_cast<long>(Q.size());
    return ss;
}

// The partial F of the test columns T against the environments.
double plain_F(const Mat& T, const std::vector<double>& y, long* df1 = nullptr) {
    const Mat R = env_columns();
    Mat F = R;
    F.insert(F.end(), T.begin(), T.end());
    long k0 = 0, k1 = 0;
    const double r0 = rss(R, y, &k0), r1 = rss(F, y, &k1);
    if (df1) *df1 = k1 - k0;
    return (r0 - r1) / static_cast<double>(k1 - k0) / (r1 / static_cast<double>(40 - k1));
}

TEST(SelectEnvironmentEntries, IntervalAndPairFAgainstLeastSquares) {
    GlobVarb::reset_defaults();
    FakePopu p = ten_env_popu();
    const std::vector<double> y = p.traits[0].y;

    EnvProbe<mk_slct_E> e(&p);
    e.init(20);
    // The intervals' columns are held by their entries, no dense design.
    {
        std::unique_ptr<Hend3_ST> H(e.init_Hend3(0, 20));
        e.prepare_permu(*H, 0, 20);
        Hend3_Permu::SparseSets held;
        Mat M{{1.0}};
        EXPECT_TRUE(e.env_design(0, dynamic_cast<Hend3_Permu&>(*H), held, M,
                                 [&](Mat& X) { e.ItvlCoeffMat(0, e._itvl[0], X); }));
        EXPECT_TRUE(M.empty());
        EXPECT_EQ(held.count, 1);
    }
    e.plot_itvl();
    ASSERT_EQ(e._itvl_num, 4);
    for (long k = 0; k < 4; ++k) {
        Mat M;
        e.ItvlCoeffMat(0, e._itvl[k], M);  // the dense design: 2 x 10 columns
        ASSERT_EQ(M.size(), 20u);
        const double F = plain_F(M, y);
        EXPECT_NEAR(e._F_1D[0][k], F, 1e-8 * F) << "interval " << e._itvl[k];
    }
    // The degrees of freedom recorded are the last interval's.
    long df1 = 0;
    Mat last;
    e.ItvlCoeffMat(0, e._itvl[3], last);
    plain_F(last, y, &df1);
    EXPECT_DOUBLE_EQ(e._df1_1D[0], static_cast<double>(df1));
    EXPECT_DOUBLE_EQ(e._df2_1D[0], static_cast<double>(30 - df1));
    // Order r's largest F over the intervals: the residuals off the
    // environments read through the order, tested against each interval's
    // columns off the environments, the error that of the residuals.
    const std::shared_ptr<const PermuKernel::Table> orders = p.PermuTable(0, 20, 40);
    ASSERT_TRUE(orders);
    ASSERT_EQ(e._max_F_1D[0].size(), 20u);
    const std::vector<double> res = off_env(y);
    double ssy = 0.0;
    for (double v : res) ssy += v * v;
    for (long r = 1; r <= 20; ++r) {
        std::vector<double> yr(40);
        for (long i = 0; i < 40; ++i) yr[i] = res[orders->At(r, i)];
        double top = 0.0;
        for (long k = 0; k < 4; ++k) {
            Mat M;
            e.ItvlCoeffMat(0, e._itvl[k], M);
            for (auto& c : M) c = off_env(c);
            double yy = 0.0;
            for (double v : yr) yy += v * v;
            long rank = 0;
            const double ssm = yy - rss(M, yr, &rank);
            top = std::max(top, ssm / static_cast<double>(rank) / ((ssy - ssm) / static_cast<double>(30 - rank)));
        }
        EXPECT_NEAR(e._max_F_1D[0][r - 1], top, 1e-8 * top) << "order " << r;
    }

    EnvProbe<mk_slct_IE> ie(&p);
    ie.init(20);
    ie._slct_itvl.assign(1, {});  // no one-locus candidate in the background
    ie._itvl_X.assign(1, {});
    testing::internal::CaptureStdout();
    ie.plot_itvl_pair();
    testing::internal::GetCapturedStdout();
    for (long a = 0; a < 4; ++a)
        for (long b = a + 1; b < 4; ++b) {
            Mat M;
            ie.ItvlPairCoeffMat(0, ie._itvl[a], ie._itvl[b], M);
            ASSERT_EQ(M.size(), 20u);
            const double F = plain_F(M, y);
            EXPECT_NEAR(ie._F_2D[0][a][b], F, 1e-8 * F) << "pair " << ie._itvl[a] << ", " << ie._itvl[b];
        }
    // The degrees of freedom recorded are the last pair's.
    Mat last_pair;
    ie.ItvlPairCoeffMat(0, ie._itvl[2], ie._itvl[3], last_pair);
    long df1_pair = 0;
    plain_F(last_pair, y, &df1_pair);
    EXPECT_DOUBLE_EQ(ie._df1_2D[0], static_cast<double>(df1_pair));
    EXPECT_DOUBLE_EQ(ie._df2_2D[0], static_cast<double>(30 - df1_pair));
}

// The dense columns of a candidate in every environment: x_b times
// environment e's indicator, column b x 10 + e.
Mat by_env(const Mat& X) {
    const Mat R = env_columns();
    Mat out;
    for (const auto& x : X)
        for (const auto& r : R) {
            std::vector<double> c(r.size());
            for (std::size_t i = 0; i < c.size(); ++i) c[i] = x[i] * r[i];
            out.push_back(c);
        }
    return out;
}

TEST(SelectEnvironmentEntries, BlockFitsAgainstLeastSquares) {
    // Sums of squares and ranks of models fitted by environment blocks
    // against plain least squares of their dense designs: a mean and a
    // covariate that span the environments, the environments, and the
    // flanking codes of each interval in each environment (with four
    // records an environment some are dependent there, and the mean lies
    // in the environments' span).
    FakePopu p = ten_env_popu();
    const std::vector<double> y = p.traits[0].y;
    EnvProbe<mk_slct_E> e(&p);
    e.init(0);
    ASSERT_TRUE(e.env_blocks(0));
    EnvBlockFit fit(y, e._env_rows[0], e._env_vals[0]);
    ASSERT_TRUE(fit.Ok());
    Mat background{std::vector<double>(40, 1.0), std::vector<double>(40)};
    for (long i = 0; i < 40; ++i) background[1][i] = std::sin(0.7 * static_cast<double>(i));
    for (const auto& r : env_columns()) background.push_back(r);
    for (const auto& x : background) fit.AddBackground(x);
    std::vector<Mat> flanks(4);
    for (long k = 0; k < 4; ++k) {
        Mat M;
        ASSERT_TRUE(mk_slct::env_held_design(M, flanks[k], [&](Mat& X) { e.ItvlCoeffMat(0, e._itvl[k], X); }));
        EXPECT_TRUE(M.empty());
        ASSERT_EQ(flanks[k].size(), 2u);
        EXPECT_EQ(fit.AddCandidate(flanks[k]), k);
    }
    double yy = 0.0;
    for (double v : y) yy += v * v;
    EXPECT_DOUBLE_EQ(fit.SSY(), yy);
    const std::vector<std::vector<long>> models{{}, {0}, {2}, {1, 3}, {3, 0, 2}, {0, 1, 2, 3}};
    for (const auto& model : models) {
        Mat X = background;
        for (long c : model)
            for (auto& col : by_env(flanks[c])) X.push_back(col);
        long rank = 0;
        const double want = yy - rss(X, y, &rank);
        double ssm = 0.0, df = 0.0;
        fit.Fit(model, ssm, df);
        EXPECT_NEAR(ssm, want, 1e-9 * yy) << model.size();
        EXPECT_EQ(df, static_cast<double>(rank)) << model.size();
    }
    // Environments that share a record are not blocks.
    std::vector<std::vector<long>> rows = e._env_rows[0];
    rows[1].insert(rows[1].begin(), rows[0].back());
    EXPECT_FALSE(EnvBlockFit(y, rows, e._env_vals[0]).Ok());
}

TEST(SelectEnvironmentEntries, StepwiseByBlocksKeepsWhatDenseDesignsKeep) {
    // Every interval a candidate, selected once from designs held by their
    // flanking codes and once from the dense designs, at levels from
    // keeping all to keeping none: the same intervals and designs are kept.
    // Twelve lines an environment, markers 2 and 5 with effects.
    FakePopu p = ten_env_popu(12, 1.0);
    // The dense selection keeps 3, 2, 2 and 0 of them.
    const struct {
        double level;
        std::size_t kept;
    } rows[] = {{0.9, 3}, {0.05, 2}, {1e-8, 2}, {1e-20, 0}};
    for (const auto& r : rows) {
        const double level = r.level;
        GlobVarb::reset_defaults();
        g_SL_mk = level;
        EnvProbe<mk_slct_E> held(&p), dense(&p);
        for (auto* s : {&held, &dense}) {
            s->init(0);
            s->_slct_itvl.assign(1, s->_itvl);
            s->_itvl_X.assign(1, std::vector<Mat>(4));
            s->_itvl_flanks.assign(1, {});
        }
        held._itvl_flanks[0].resize(4);
        for (long k = 0; k < 4; ++k) {
            ASSERT_TRUE(mk_slct::env_held_design(held._itvl_X[0][k], held._itvl_flanks[0][k],
                                                 [&](Mat& X) { held.ItvlCoeffMat(0, held._itvl[k], X); }));
            dense.ItvlCoeffMat(0, dense._itvl[k], dense._itvl_X[0][k]);
        }
        held.itvl_mdl_slct();
        dense.itvl_mdl_slct();
        EXPECT_EQ(held._slct_itvl[0], dense._slct_itvl[0]) << level;
        // The kept designs, read by the scans as cofactors, are kept by their
        // entries: those SparseOf keeps of the dense ones, and written out
        // (cofactor_mat) the dense ones.
        ASSERT_EQ(held._itvl_X[0].size(), dense._itvl_X[0].size()) << level;
        ASSERT_EQ(held._itvl_entries[0].size(), dense._itvl_X[0].size()) << level;
        for (std::size_t u = 0; u < dense._itvl_X[0].size(); ++u) {
            EXPECT_TRUE(held._itvl_X[0][u].empty()) << level;
            const Mat& D = dense._itvl_X[0][u];
            ASSERT_EQ(held._itvl_entries[0][u].size(), D.size()) << level;
            for (std::size_t c = 0; c < D.size(); ++c) {
                PermuKernel::SparseColumn want;
                ASSERT_TRUE(PermuKernel::SparseOf(D[c].data(), static_cast<long>(D[c].size()), want));
                EXPECT_EQ(held._itvl_entries[0][u][c].pos, want.pos) << level << ' ' << u << ' ' << c;
                EXPECT_EQ(held._itvl_entries[0][u][c].val, want.val) << level << ' ' << u << ' ' << c;
            }
        }
        std::size_t written = 0;
        for (long i : held._itvl) {
            Mat from_held, from_dense;
            EXPECT_EQ(held.cofactor_mat(0, i, from_held), dense.cofactor_mat(0, i, from_dense));
            EXPECT_EQ(from_held, from_dense) << level << ' ' << i;
            written += from_held.size();
        }
        if (r.kept > 0) {
            EXPECT_GT(written, 0u) << level;
        }
        EXPECT_TRUE(held._itvl_flanks[0].empty());
        EXPECT_EQ(dense._slct_itvl[0].size(), r.kept) << level;
    }
    GlobVarb::reset_defaults();
}

TEST(SelectEnvironmentEntries, OneCandidateKeptByItsEntries) {
    // A single candidate is built dense by the filter (nothing to select by
    // blocks); the selection keeps its design by its entries all the same,
    // and writes it out as the dense one.
    FakePopu p = ten_env_popu(12, 1.0);
    GlobVarb::reset_defaults();
    EnvProbe<mk_slct_E> s(&p);
    s.init(0);
    s._slct_itvl.assign(1, {s._itvl[1]});
    s._itvl_X.assign(1, std::vector<Mat>(1));
    s._itvl_flanks.assign(1, {});
    s.ItvlCoeffMat(0, s._itvl[1], s._itvl_X[0][0]);
    const Mat D = s._itvl_X[0][0];
    ASSERT_FALSE(D.empty());
    s.itvl_mdl_slct();
    ASSERT_EQ(s._slct_itvl[0], std::vector<long>{s._itvl[1]});
    EXPECT_TRUE(s._itvl_X[0][0].empty());
    ASSERT_EQ(s._itvl_entries.size(), 1u);
    ASSERT_EQ(s._itvl_entries[0].size(), 1u);
    ASSERT_EQ(s._itvl_entries[0][0].size(), D.size());
    for (std::size_t c = 0; c < D.size(); ++c) {
        PermuKernel::SparseColumn want;
        ASSERT_TRUE(PermuKernel::SparseOf(D[c].data(), static_cast<long>(D[c].size()), want));
        EXPECT_EQ(s._itvl_entries[0][0][c].pos, want.pos) << c;
        EXPECT_EQ(s._itvl_entries[0][0][c].val, want.val) << c;
    }
    // Written out for a scan at another interval, the cofactor is the dense design.
    Mat out;
    ASSERT_TRUE(s.cofactor_mat(0, s._itvl[3], out));
    EXPECT_EQ(out, D);
    GlobVarb::reset_defaults();
}

// Intervals 0, 1 on group 1, 2, 3 on group 2: the four pairs across made
// q's filtered pairs of trait 0, their designs built with dense (else left
// empty), none held.
template <class P>
void cross_pairs(P& q, bool dense) {
    q.init(0);
    ASSERT_EQ(q._itvl_num, 4);
    const std::vector<long>& J = q._itvl;
    q._slct_itvl_pair.assign(1, {{J[0], J[1], J[0], J[1]}, {J[2], J[3], J[3], J[2]}});
    q._itvl_pair_X.assign(1, std::vector<Mat>(4));
    q._itvl_pair_flanks.assign(1, {});
    if (!dense) return;
    for (long u = 0; u < 4; ++u)
        q.ItvlPairCoeffMat(0, q._slct_itvl_pair[0][0][u], q._slct_itvl_pair[0][1][u], q._itvl_pair_X[0][u]);
}

TEST(SelectEnvironmentEntries, PairModelsByBlocksAgainstLeastSquares) {
    // The p of a filtered pair beside the one-locus intervals, its own loci
    // and the pairs in the model, fitted by environment blocks, against the
    // partial F of plain least squares of the dense designs (the
    // environments, the intervals' and the pairs' columns in every
    // environment). Twelve lines an environment, markers 2 and 5 with
    // effects and an epistasis of markers 1 and 5.
    GlobVarb::reset_defaults();
    FakePopu p = ten_env_popu(12, 1.0);
    const std::vector<double> y = p.traits[0].y;
    PairProbe s(&p), d(&p);
    for (PairProbe* q : {&s, &d}) {
        ASSERT_NO_FATAL_FAILURE(cross_pairs(*q, true));
        const std::vector<long>& J = q->_itvl;
        q->_slct_itvl.assign(1, J);
        q->_itvl_X.assign(1, std::vector<Mat>(4));
        for (long k = 0; k < 4; ++k) q->ItvlCoeffMat(0, J[k], q->_itvl_X[0][k]);
    }
    const std::vector<long>& I = s._itvl;
    s.prepare_pair_blocks(0);
    ASSERT_TRUE(s._pair_blocks);
    const long n = 120;
    const struct {
        long u;
        std::vector<long> others;
        std::vector<long> one_locus;  // interval places
        double tol;                   // relative, of p
    } cases[] = {{0, {}, {}, 1e-6},
                 {0, {}, {1}, 1e-6},
                 {1, {0}, {0}, 1e-6},
                 {3, {0, 1}, {2}, 1e-6},
                 // Sixteen columns an environment of twelve records: dependent
                 // there, and the dense engine's p is itself 2e-6 off.
                 {2, {3, 1, 0}, {0, 1, 2, 3}, 1e-5}};
    for (const auto& c : cases) {
        std::vector<long> one;
        for (long k : c.one_locus) one.push_back(I[k]);
        const double got = s.pair_model_p(0, c.u, c.others, one);
        // The reduced model: environments, the one-locus intervals, the
        // intervals of every pair in it, the other pairs.
        std::vector<long> loci = c.one_locus;
        auto add = [&](long i) {
            const long k = static_cast<long>(std::find(I.begin(), I.end(), i) - I.begin());
            if (std::find(loci.begin(), loci.end(), k) == loci.end()) loci.push_back(k);
        };
        Mat X = env_columns(12);
        for (long v : c.others) {
            add(s._slct_itvl_pair[0][0][v]);
            add(s._slct_itvl_pair[0][1][v]);
            for (const auto& col : s._itvl_pair_X[0][v]) X.push_back(col);
        }
        add(s._slct_itvl_pair[0][0][c.u]);
        add(s._slct_itvl_pair[0][1][c.u]);
        for (long k : loci)
            for (const auto& col : s._itvl_X[0][k]) X.push_back(col);
        long k0 = 0, k1 = 0;
        const double r0 = rss(X, y, &k0);
        for (const auto& col : s._itvl_pair_X[0][c.u]) X.push_back(col);
        const double r1 = rss(X, y, &k1);
        ASSERT_GT(k1, k0);
        const double df1 = static_cast<double>(k1 - k0), df2 = static_cast<double>(n - k1);
        const double want = StatFunc::F_prob(df1, df2, (r0 - r1) / df1 / (r1 / df2));
        EXPECT_NEAR(got, want, c.tol * want) << "pair " << c.u << " beside " << c.others.size();
        // The dense engine's test of the same model (no blocks prepared).
        EXPECT_NEAR(d.pair_model_p(0, c.u, c.others, one), want, c.tol * want) << c.u;
    }
    // Without environments (one) the models are fitted whole.
    FakePopu one = ten_env_popu(12, 1.0);
    one.traits[0].env.assign(120, "E1");
    PairProbe whole(&one);
    whole.init(0);
    whole._slct_itvl.assign(1, whole._itvl);
    whole._slct_itvl_pair.assign(1, {{whole._itvl[0]}, {whole._itvl[2]}});
    whole.prepare_pair_blocks(0);
    EXPECT_FALSE(whole._pair_blocks);
}

namespace {

// Pair u's design of a held selection kept by its entries for the scan: no
// dense columns, and each column's entries those SparseOf keeps of the dense
// design.
void ExpectEntriesOf(const PairProbe& held, long u, const Mat& dense, double level) {
    ASSERT_GT(held._itvl_pair_entries.size(), 0u);
    ASSERT_GT(held._itvl_pair_entries[0].size(), static_cast<std::size_t>(u));
    EXPECT_TRUE(held._itvl_pair_X[0][static_cast<std::size_t>(u)].empty()) << level;
    const std::vector<PermuKernel::SparseColumn>& kept = held._itvl_pair_entries[0][static_cast<std::size_t>(u)];
    ASSERT_EQ(kept.size(), dense.size()) << level;
    for (std::size_t c = 0; c < dense.size(); ++c) {
        PermuKernel::SparseColumn want;
        ASSERT_TRUE(PermuKernel::SparseOf(dense[c].data(), static_cast<long>(dense[c].size()), want)) << c;
        EXPECT_TRUE(kept[c].sparse);
        EXPECT_EQ(kept[c].pos, want.pos) << u << ' ' << c << ' ' << level;
        EXPECT_EQ(kept[c].val, want.val) << u << ' ' << c << ' ' << level;
    }
}

}  // namespace

TEST(SelectEnvironmentEntries, PairSelectionOfHeldDesignsKeepsWhatDenseDesignsKeep) {
    // The four pairs across the groups selected once with their designs held
    // by the columns they multiply by the environments (built after the
    // selection) and once from the dense designs, at levels from keeping all
    // to keeping none: the same pairs, intervals and designs are kept (the
    // intervals' designs where a triplet selection reads them after, else
    // none).
    FakePopu p = ten_env_popu(12, 1.0);
    auto one_locus = [](auto& q) {
        // The one-locus model: interval 1, its design built.
        q._slct_itvl.assign(1, {q._itvl[1]});
        q._itvl_X.assign(1, std::vector<Mat>(1));
        q.ItvlCoeffMat(0, q._itvl[1], q._itvl_X[0][0]);
    };
    for (double level : {0.9, 0.05, 1e-20}) {
        GlobVarb::reset_defaults();
        g_SL_mk = level;
        PairProbe held(&p), dense(&p);
        TripletEnvProbe tri(&p);
        for (PairProbe* q : {&held, &dense}) {
            ASSERT_NO_FATAL_FAILURE(cross_pairs(*q, q == &dense));
            one_locus(*q);
        }
        ASSERT_NO_FATAL_FAILURE(cross_pairs(tri, false));
        one_locus(tri);
        ASSERT_TRUE(held.hold_pair_designs(0, 4));
        ASSERT_TRUE(tri.hold_pair_designs(0, 4));
        for (const Mat& X : held._itvl_pair_X[0]) EXPECT_TRUE(X.empty());
        held.itvl_pair_mdl_slct();
        dense.itvl_pair_mdl_slct();
        tri.itvl_pair_mdl_slct();
        EXPECT_EQ(held._slct_itvl_pair[0], dense._slct_itvl_pair[0]) << level;
        // The scan reads the held pairs' designs by their entries; written
        // out (cofactor_mat) they are the dense ones.
        ASSERT_EQ(held._itvl_pair_X[0].size(), dense._itvl_pair_X[0].size()) << level;
        for (std::size_t u = 0; u < dense._itvl_pair_X[0].size(); ++u)
            ExpectEntriesOf(held, static_cast<long>(u), dense._itvl_pair_X[0][u], level);
        const std::vector<long>& I = dense._itvl;
        std::size_t written = 0;
        for (std::size_t a = 0; a < I.size(); ++a)
            for (std::size_t b = a + 1; b < I.size(); ++b) {
                const long i = I[a], j = I[b];
                Mat from_held, from_dense;
                EXPECT_EQ(held.cofactor_mat(0, i, j, from_held), dense.cofactor_mat(0, i, j, from_dense));
                EXPECT_EQ(from_held, from_dense) << level << ' ' << i << ' ' << j;
                written += from_held.size();
            }
        if (level == 0.9) {
            EXPECT_GT(written, 0u);
        }
        EXPECT_EQ(held._slct_itvl[0], dense._slct_itvl[0]) << level;
        ASSERT_EQ(held._itvl_X[0].size(), dense._itvl_X[0].size()) << level;
        for (const Mat& X : held._itvl_X[0]) EXPECT_TRUE(X.empty());
        EXPECT_EQ(tri._slct_itvl_pair[0], dense._slct_itvl_pair[0]) << level;
        EXPECT_EQ(tri._itvl_pair_X[0], dense._itvl_pair_X[0]) << level;
        EXPECT_EQ(tri._slct_itvl[0], dense._slct_itvl[0]) << level;
        EXPECT_EQ(tri._itvl_X[0], dense._itvl_X[0]) << level;
        EXPECT_TRUE(held._itvl_pair_flanks[0].empty());
        EXPECT_TRUE(tri._itvl_pair_flanks[0].empty());
        const std::size_t kept = dense._slct_itvl_pair[0][0].size();
        if (level == 0.9) {
            EXPECT_GE(kept, 2u);
        }
        if (level == 1e-20) {
            EXPECT_EQ(kept, 0u);
        }
        for (const auto& X : held._itvl_pair_entries[0]) EXPECT_EQ(X.size(), 20u);
    }
    // Held pairs of which one is left by the filter: no selection, its
    // design built.
    GlobVarb::reset_defaults();
    PairProbe one(&p);
    one.init(0);
    const std::vector<long>& J = one._itvl;
    one._slct_itvl_pair.assign(1, {{J[0], J[1]}, {J[2], J[3]}});
    one._itvl_pair_X.assign(1, std::vector<Mat>(2));
    one._itvl_pair_flanks.assign(1, {});
    one._slct_itvl.assign(1, {});
    one._itvl_X.assign(1, {});
    ASSERT_TRUE(one.hold_pair_designs(0, 2));
    for (auto* v : {&one._slct_itvl_pair[0][0], &one._slct_itvl_pair[0][1]}) v->pop_back();
    one._itvl_pair_X[0].pop_back();
    one._itvl_pair_flanks[0].pop_back();
    one.itvl_pair_mdl_slct();
    Mat want;
    one.ItvlPairCoeffMat(0, J[0], J[2], want);
    ASSERT_EQ(one._itvl_pair_X[0].size(), 1u);
    ExpectEntriesOf(one, 0, want, 0.0);
    EXPECT_EQ(one._slct_itvl[0], (std::vector<long>{J[0], J[2]}));
    ASSERT_EQ(one._itvl_X[0].size(), 2u);
    // One environment: nothing held.
    FakePopu whole_p = ten_env_popu(12, 1.0);
    whole_p.traits[0].env.assign(120, "E1");
    PairProbe whole(&whole_p);
    whole.init(0);
    whole._slct_itvl_pair.assign(1, {{whole._itvl[0], whole._itvl[1]}, {whole._itvl[2], whole._itvl[3]}});
    whole._itvl_pair_X.assign(1, std::vector<Mat>(2));
    whole._itvl_pair_flanks.assign(1, {});
    EXPECT_FALSE(whole.hold_pair_designs(0, 2));
    EXPECT_TRUE(whole._itvl_pair_flanks[0].empty());
}

}  // namespace

// A pass over the orders takes many sets only where each pass projects the
// residuals through every order again (too many to hold projected).
TEST(SelectEnvironmentEntries, SetsPerPass) {
    constexpr double MB = 1024.0 * 1024.0;
    if (MemoryBudget::available() < 8.0 * 256.0 * MB) GTEST_SKIP() << "less memory than the cases assume";
    struct Case {
        double each;
        long count, n, orders, want;
    } cases[] = {
        {10.0 * MB, 300, 150000, 1000, 25},  // 1.2 GB of projected residuals: 256 MB a pass
        {10.0 * MB, 10, 150000, 1000, 10},   // all of them
        {1.0 * MB, 300, 15000, 1000, 16},    // 120 MB held projected: 16 MB a pass
        {10.0 * MB, 300, 15000, 1000, 1},    // one at least
        {1.0 * MB, 300, 34000, 1000, 256},   // 272 MB: past the hold
    };
    for (const Case& c : cases)
        EXPECT_EQ(SetsPerPass(c.each, c.count, c.n, c.orders), c.want)
            << c.each / MB << " MB x " << c.count << ", n " << c.n;
}
