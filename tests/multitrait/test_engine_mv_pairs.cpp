// Epistatic pairs of trait groups: the joint pair test of the selector
// against Rao's F computed here from the definitions, the pair plot block's
// levelling on a hand-filled table, and planted pairs found by the default
// run in DH, RIL and backcross data (a null population stays clean).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "doubles/engine_fixture.h"
#include "engine/MCIM.h"
#include "engine/MCIM_creator.h"
#include "models/multitrait/MCIM_MV_I.h"
#include "selection/mk_slct_MV_I.h"
#include "group_run.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;
using testutil::lines_of;
using testutil::words;

class GroupPairs : public testutil::DefaultSettings {};

// ---- Rao's F from its definition (Wilks' lambda of residual SSCPs) ------

// Residuals of y on the columns of X (modified Gram-Schmidt; a column
// dependent on earlier ones is dropped). rank receives the columns kept.
Vec residuals(const Mat& X, const Vec& y, long& rank) {
    Mat Q;
    for (const Vec& x : X) {
        Vec q = x;
        for (const Vec& e : Q) {
            double d = 0;
            for (std::size_t i = 0; i < q.size(); ++i) d += q[i] * e[i];
            for (std::size_t i = 0; i < q.size(); ++i) q[i] -= d * e[i];
        }
        double norm = 0, orig = 0;
        for (std::size_t i = 0; i < q.size(); ++i) norm += q[i] * q[i], orig += x[i] * x[i];
        if (norm <= 1e-10 * orig) continue;
        norm = std::sqrt(norm);
        for (double& v : q) v /= norm;
        Q.push_back(q);
    }
    rank = static_cast<long>(Q.size());
    Vec r = y;
    for (const Vec& e : Q) {
        double d = 0;
        for (std::size_t i = 0; i < r.size(); ++i) d += r[i] * e[i];
        for (std::size_t i = 0; i < r.size(); ++i) r[i] -= d * e[i];
    }
    return r;
}

double det2or3(Mat M) {
    const std::size_t n = M.size();
    double d = 1;
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t piv = c;
        for (std::size_t i = c + 1; i < n; ++i)
            if (std::fabs(M[i][c]) > std::fabs(M[piv][c])) piv = i;
        if (piv != c) std::swap(M[c], M[piv]), d = -d;
        d *= M[c][c];
        for (std::size_t i = c + 1; i < n; ++i) {
            const double f = M[i][c] / M[c][c];
            for (std::size_t k = c; k < n; ++k) M[i][k] -= f * M[c][k];
        }
    }
    return std::fabs(d);
}

Mat sscp(const Mat& R) {
    Mat S(R.size(), Vec(R.size(), 0.0));
    for (std::size_t a = 0; a < R.size(); ++a)
        for (std::size_t b = 0; b < R.size(); ++b)
            for (std::size_t i = 0; i < R[a].size(); ++i) S[a][b] += R[a][i] * R[b][i];
    return S;
}

double rao_F(const Mat& Y, const Mat& background, const Mat& tests) {
    Mat all = background;
    all.insert(all.end(), tests.begin(), tests.end());
    Mat R0, R1;
    long r0 = 0, r1 = 0;
    for (const Vec& y : Y) {
        R0.push_back(residuals(background, y, r0));
        R1.push_back(residuals(all, y, r1));
    }
    const double n = static_cast<double>(Y[0].size()), t = static_cast<double>(Y.size());
    const double q = static_cast<double>(r1 - r0);
    const double dfE = n - r1;
    const double m = (dfE + q) - (q + t + 1) * 0.5;
    const double num = q * q * t * t - 4.0, den = q * q + t * t - 5.0;
    const double s = den > 0 ? std::sqrt(num / den) : 1.0;
    const double df2 = m * s - (t * q - 2.0) / 2.0;
    const double L = std::pow(det2or3(sscp(R1)) / det2or3(sscp(R0)), 1.0 / s);
    return (1.0 - L) / L * df2 / (t * q);
}

struct PairProbe : mk_slct_MV_I {
    explicit PairProbe(data* d) : mk_slct(d), mk_slct_MV(), mk_slct_I(), mk_slct_MV_I(d) {}
    using mk_slct::_F_1D;
    using mk_slct::_F_2D;
    using mk_slct::_F_crt_2D;
    using mk_slct::_itvl;
    using mk_slct::_itvl_X;
    using mk_slct::_miu_X;
    using mk_slct_MV::_grp_Y;
    Mat grid(const std::vector<std::vector<long>>& pairs) const {
        std::ostringstream os;
        output(0, pairs, os, 2);
        const std::vector<std::string> ls = lines_of(os.str());
        Mat out;
        for (std::size_t k = 2; k < ls.size(); ++k) {
            std::vector<std::string> w = words(ls[k]);
            if (w.empty()) continue;
            w.pop_back();  // ";"
            Vec row;
            for (const std::string& s : w) row.push_back(std::stod(s));
            out.push_back(row);
        }
        return out;
    }
};

// ---- the report ------------------------------------------------------------

using PairRun = grouptest::GroupRun;
using grouptest::map;  // the default run: 1000 permutations

struct PairRow {
    long c1, c2;
    double p1, p2, AA, SE;
};

// Per trait: its pair rows, the h^2(aa) of each, the variance-block values.
struct Trait {
    std::vector<PairRow> pairs;
    Vec h2_aa;
    double VP = NAN, total = NAN, h2_A = NAN, h2_I = NAN, ratio = NAN, h2_A_AA = NAN;
    std::vector<std::string> plot;  // the "_plot_epistasis" block
};

std::vector<Trait> traits_of(const std::string& report) {
    std::vector<Trait> out;
    enum { NONE, PAIRS, H2, VAR1, VAR2, VAR3, VAR4, PLOT } in = NONE;
    std::vector<std::string> labels;
    for (const std::string& line : lines_of(report)) {
        const std::vector<std::string> w = words(line);
        if (line.rfind("_trait ", 0) == 0) {
            out.emplace_back();
            in = NONE;
            continue;
        }
        if (out.empty() || line.rfind("_Configuration", 0) == 0) {
            in = NONE;
            continue;
        }
        Trait& t = out.back();
        if (line == "_plot_epistasis") {
            in = PLOT;
        } else if (in == PLOT) {
            if (w.empty()) in = NONE;
            else t.plot.push_back(line);
        } else if (line.rfind("_variance_components", 0) == 0) {
            t.VP = std::stod(w[7]);
            t.total = std::stod(w[10]);
            in = VAR1;
        } else if (in == VAR1) {
            in = VAR2;
        } else if (in == VAR2) {
            t.h2_A = std::stod(w[0]);
            t.h2_I = std::stod(w[1]);
            t.ratio = std::stod(w[2]);
            in = VAR3;
        } else if (in == VAR3) {
            // The kinds of the trait's rows: h^2(I) and h^2(A+AA) with pairs.
            labels = w;
            in = VAR4;
        } else if (in == VAR4) {
            EXPECT_EQ(labels.size() == 3, !t.pairs.empty() || labels.size() == 3);
            for (std::size_t k = 0; k < labels.size() && k < w.size(); ++k)
                if (labels[k] == "h^2(A+AA)") t.h2_A_AA = std::stod(w[k]);
            in = NONE;
        } else if (line == "_2D_effect") {
            in = PAIRS;
        } else if (line == "_2D_heritability") {
            in = H2;
        } else if (w.empty()) {
            in = NONE;
        } else if (in == PAIRS && w[0] != "QTL_i") {
            t.pairs.push_back({std::stol(w[0]), std::stol(w[4]), std::stod(w[2]), std::stod(w[6]), std::stod(w[8]),
                               std::stod(w[9])});
        } else if (in == H2 && w[0] != "QTL_i") {
            t.h2_aa.push_back(std::stod(w[2]));
        }
    }
    return out;
}

}  // namespace

// Every pair the selector tests is the joint test of the group: its F equals
// Rao's F of both traits on the pair's two columns against the mean and the
// selected intervals, computed here from residual SSCP determinants.
TEST_F(GroupPairs, JointPairFIsRaosF) {
    // With permutations the observed F of a backcross comes from the
    // permutation engine, which projects the columns (codes not centred)
    // off the background: the exact joint F too.
    for (const auto& [file, perm] : {std::pair<const char*, long>{"multitrait/dh_pair", 0}, {"multitrait/bc_pair", 0},
                                     {"multitrait/bc_pair", 20}}) {
        SCOPED_TRACE(std::string(file) + " " + std::to_string(perm));
        auto d = enginefix::read_population(file);
        PairProbe s(d.get());
        testing::internal::CaptureStdout();
        s.ScltMkItvl(perm);
        // Every interval's joint test against the mean.
        for (long i : {2L, 10L, 19L}) {
            Mat T;
            s.ItvlCoeffMat(0, s._itvl[i], T);
            const double want = rao_F(s._grp_Y[0], s._miu_X[0], T);
            EXPECT_NEAR(s._F_1D[0][i], want, 1e-6 * std::max(1.0, want)) << i;
        }
        // The pair scan's background: the mean and the intervals of the 1D road.
        Mat bg = s._miu_X[0];
        for (const Mat& X : s._itvl_X[0]) bg.insert(bg.end(), X.begin(), X.end());
        s.SlctMkItvlPair();
        testing::internal::GetCapturedStdout();
        const long n = static_cast<long>(s._itvl.size());
        // The planted pair's intervals (1:35 in C1M4-C1M5, index 3; 3:52 in
        // C3M6-C3M7, index 19), a pair of one chromosome, a pair without
        // effect.
        for (const auto& [a, b] : {std::pair<long, long>{3, 19}, {0, 6}, {8, 12}}) {
            ASSERT_LT(b, n);
            Mat T;
            s.ItvlPairCoeffMat(0, s._itvl[a], s._itvl[b], T);
            const double want = rao_F(s._grp_Y[0], bg, T);
            EXPECT_NEAR(s._F_2D[0][a][b], want, 1e-6 * std::max(1.0, want)) << a << "," << b;
        }
        EXPECT_GT(s._F_2D[0][3][19], s._F_crt_2D[0]);
    }
}

// The pair plot block on a hand-filled table of 3 x 8 markers (interval
// indices 0-6, 7-13, 14-20 on the three chromosomes).
TEST_F(GroupPairs, PairPlotLevelsRectangles) {
    auto d = enginefix::read_population("multitrait/bc_sets");
    PairProbe s(d.get());
    s._itvl.clear();
    for (long m = 1; m <= d->ttl_mk_num(); ++m)
        if (!d->right_LG_edge(m)) s._itvl.push_back(m);
    ASSERT_EQ(s._itvl.size(), 21u);
    Mat F(21, Vec(21, 1.0));
    // Around (8, 10): the column run 5..8 crosses the start of chromosome 2
    // at index 7; the row run is 9..11.
    F[5][10] = 6, F[6][10] = 7, F[7][10] = 8, F[8][10] = 9;
    F[8][9] = 6, F[8][11] = 6;
    F[15][18] = 5, F[15][19] = 7;  // at the critical F, a neighbour above it
    F[2][3] = 4.9, F[2][4] = 9;    // below the critical F
    s._F_2D = {F};
    s._F_crt_2D = {5.0};
    const long i8 = s._itvl[8], i10 = s._itvl[10];

    EXPECT_EQ(s.grid({}), F);
    Mat want = F;
    for (long x = 7; x <= 8; ++x)
        for (long y = 9; y <= 11; ++y) want[x][y] = 5.0;  // [7][9], [7][11] were 1: diagonal cells
    EXPECT_EQ(s.grid({{i8}, {i10}}), want);
    // Equal to the critical F: levelled, with its neighbour above it.
    Mat eq = F;
    eq[15][19] = 5.0;
    EXPECT_EQ(s.grid({{s._itvl[15]}, {s._itvl[18]}}), eq);
    // Below the critical F, an interval number not in the list, a second
    // list longer than the first: nothing changes.
    EXPECT_EQ(s.grid({{s._itvl[2], 8}, {s._itvl[3], i10, i10}}), F);
}

// Default run: DH (a pair for trait 1 alone), RIL and backcross (a pair for
// both traits) find the planted pair 1:35 x 3:52 within 10 cM with AA within
// 3 SE (a trait without the pair shows none or an AA within 3 SE of 0);
// h^2(aa) = AA^2 / V(P) (centred codes of variance 1), h^2(A+AA) = h^2(A) +
// h^2(I) and the total heritability is 1 - V(e)/V(P). The null population
// gets no pair.
TEST_F(GroupPairs, PlantedPairsInEveryDesign) {
    struct Case {
        const char* stem;
        double AA[2];
    };
    for (const Case& c : {Case{"multitrait/dh_pair", {0.8, 0.0}}, Case{"multitrait/ril_pair", {0.8, 0.6}},
                          Case{"multitrait/bc_pair", {1.2, 1.0}}}) {
        SCOPED_TRACE(c.stem);
        PairRun r;
        map(r, c.stem, 2);
        EXPECT_TRUE(typeid(*r.e) == typeid(MCIM_MV_I));
        EXPECT_TRUE(typeid(*r.e->_mk_slct) == typeid(mk_slct_MV_I));
        const std::vector<Trait> ts = traits_of(r.report);
        ASSERT_EQ(ts.size(), 2u);
        // Each trait line is followed by one empty line.
        EXPECT_NE(r.report.find("_trait 1 Trait1\n\n_variance_components"), std::string::npos);
        EXPECT_NE(r.report.find("_trait 2 Trait2\n\n_variance_components"), std::string::npos);
        for (long j = 0; j < 2; ++j) {
            SCOPED_TRACE(j);
            const Trait& t = ts[j];
            const PairRow* found = nullptr;
            for (const PairRow& p : t.pairs)
                if (p.c1 == 1 && p.c2 == 3 && std::fabs(p.p1 - 35) <= 10 && std::fabs(p.p2 - 52) <= 10) found = &p;
            if (c.AA[j] == 0.0) {
                if (found) {
                    EXPECT_LE(std::fabs(found->AA), 3 * found->SE);
                }
            } else {
                ASSERT_NE(found, nullptr);
                EXPECT_LE(std::fabs(found->AA - c.AA[j]), 3 * found->SE);
            }
            ASSERT_EQ(t.h2_aa.size(), t.pairs.size());
            double sum = 0;
            for (std::size_t k = 0; k < t.pairs.size(); ++k) {
                EXPECT_NEAR(t.h2_aa[k], t.pairs[k].AA * t.pairs[k].AA / t.VP, 5e-4);
                sum += t.h2_aa[k];
            }
            if (!t.pairs.empty()) {
                EXPECT_NEAR(t.h2_I, sum, 2e-4);
                EXPECT_FALSE(std::isnan(t.h2_A_AA));
                EXPECT_NEAR(t.h2_A_AA, t.h2_A + t.h2_I, 2e-4);
                EXPECT_NEAR(t.total, 1 - t.ratio, 2e-4);
            }
        }
    }
    PairRun null;
    map(null, "multitrait/dh_null", 2);
    EXPECT_EQ(null.report.find("_2D_effect"), std::string::npos);
}

// With F values shown, trait 2 of dh_pair (no pair effect) sees the pair's
// peak of the joint scan cut down to the critical F in its "_plot_epistasis"
// block, where trait 1 keeps it; the reports and grids are the same at 1, 2
// and 7 threads.
TEST_F(GroupPairs, HiddenPairLevelledAndThreadsAgree) {
    g_ShowF_val = true;
    PairRun one;
    map(one, "multitrait/dh_pair", 1);
    const std::vector<Trait> ts = traits_of(one.report);
    ASSERT_EQ(ts.size(), 2u);
    ASSERT_FALSE(ts[0].pairs.empty());
    ASSERT_TRUE(ts[1].pairs.empty());
    ASSERT_EQ(ts[0].plot.size(), ts[1].plot.size());
    ASSERT_GT(ts[0].plot.size(), 6u);
    const double crit = std::stod(words(ts[0].plot[0])[1]);
    long changed = 0;
    for (std::size_t k = 0; k < ts[0].plot.size(); ++k) {
        if (k < 5) {
            EXPECT_EQ(ts[0].plot[k], ts[1].plot[k]);
            continue;
        }
        const std::vector<std::string> a = words(ts[0].plot[k]), b = words(ts[1].plot[k]);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t u = 0; u + 1 < a.size(); ++u) {
            if (a[u] == b[u]) continue;
            ++changed;
            EXPECT_GT(std::stod(a[u]), crit);
            EXPECT_NEAR(std::stod(b[u]), crit, 0.01);
        }
    }
    EXPECT_GT(changed, 0);

    for (long threads : {2L, 7L}) {
        PairRun other;
        map(other, "multitrait/dh_pair", threads);
        EXPECT_EQ(other.report, one.report) << threads;
        EXPECT_EQ(other.e->_F_2D, one.e->_F_2D) << threads;
        EXPECT_EQ(other.e->_max_F_2D, one.e->_max_F_2D) << threads;
    }
}
