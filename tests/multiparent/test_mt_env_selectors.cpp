// The selectors of founder lines with environments or dominance: the design
// columns each hands to the F tests, in width and order, on hand-set marker
// designs.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "doubles/founder_popu.h"
#include "selection/mk_slct_MT_D.h"
#include "selection/mk_slct_MT_DE.h"
#include "selection/mk_slct_MT_DIE_A.h"
#include "selection/mk_slct_MT_DI_A.h"
#include "selection/mk_slct_MT_E.h"
#include "selection/mk_slct_MT_IE.h"
#include "test_util.h"

namespace {

using Mat = std::vector<std::vector<double>>;
using Vec = std::vector<double>;

// Two observations. Marker m's founder column c is (100 m + c + 1) in both,
// its dominance column d (100 m + 50 + d + 1); environment e's column is
// (1, 2) or (3, 5), so a product names its factors.
const Mat ENV = {{1, 2}, {3, 5}};
Vec founder_col(long m, long c) { return Vec(2, 100.0 * m + c + 1); }
Vec dom_col(long m, long d) { return Vec(2, 100.0 * m + 50 + d + 1); }
Vec times(const Vec& a, const Vec& b) { return {a[0] * b[0], a[1] * b[1]}; }

template <class S>
class Open : public S {
public:
    explicit Open(data* d, long F, long D, long markers) : mk_slct(d) {
        this->_pf_mat.assign(1, std::vector<Mat>());
        this->_X_mk_D_MT.assign(1, std::vector<Mat>());
        for (long m = 0; m < markers; ++m) {
            Mat A, Dm;
            for (long c = 0; c < F - 1; ++c) A.push_back(founder_col(m, c));
            for (long d = 0; d < D; ++d) Dm.push_back(dom_col(m, d));
            this->_pf_mat[0].push_back(A);
            this->_X_mk_D_MT[0].push_back(Dm);
        }
        this->_env_X.assign(1, ENV);
    }
    void clear_env() { this->_env_X.clear(); }
    void set_design(long m, const Mat& A) { this->_pf_mat[0][m] = A; }
    void set_env(const Mat& E) { this->_env_X.assign(1, E); }
};

// The founder then dominance columns of marker m.
Mat with_dom(long m, long F, long D) {
    Mat L;
    for (long c = 0; c < F - 1; ++c) L.push_back(founder_col(m, c));
    for (long d = 0; d < D; ++d) L.push_back(dom_col(m, d));
    return L;
}
// Column e |L| + c = L[c] E[e].
Mat env_outer(const Mat& L) {
    Mat X;
    for (const Vec& e : ENV)
        for (const Vec& c : L) X.push_back(times(c, e));
    return X;
}

class FounderSelectors : public testutil::DefaultSettings {};

TEST_F(FounderSelectors, MarkerAndIntervalColumns) {
    // Four founders (3 contrasts), 2 dominance columns, two environments.
    const long F = 4, D = 2;
    FounderPopu pop({{0, 5, 5, 5}}, F, 2);
    Mat A2 = with_dom(2, F, 0), AD2 = with_dom(2, F, D);
    // Interval 2 (markers 1 and 2) of the environment form: column c |E| + e
    // = L[c] E[e], the design column outer.
    Mat L = with_dom(1, F, 0);
    L.insert(L.end(), A2.begin(), A2.end());
    Mat itvl_E;
    for (const Vec& c : L)
        for (const Vec& e : ENV) itvl_E.push_back(times(c, e));

    struct Case {
        const char* name;
        std::unique_ptr<mk_slct_MT> s;
        Mat marker, interval;
    };
    std::vector<Case> cases;
    cases.push_back({"D", std::make_unique<Open<mk_slct_MT_D>>(&pop, F, D, 4), AD2, AD2});
    cases.push_back({"E", std::make_unique<Open<mk_slct_MT_E>>(&pop, F, D, 4), env_outer(A2), itvl_E});
    cases.push_back({"DE", std::make_unique<Open<mk_slct_MT_DE>>(&pop, F, D, 4), env_outer(AD2), env_outer(AD2)});
    cases.push_back({"IE", std::make_unique<Open<mk_slct_MT_IE>>(&pop, F, D, 4), env_outer(A2), itvl_E});
    cases.push_back({"DI_A", std::make_unique<Open<mk_slct_MT_DI_A>>(&pop, F, D, 4), AD2, AD2});
    cases.push_back(
        {"DIE_A", std::make_unique<Open<mk_slct_MT_DIE_A>>(&pop, F, D, 4), env_outer(AD2), env_outer(AD2)});
    for (Case& c : cases) {
        // Earlier content is discarded, storage reused.
        Mat X(40, Vec(2, -1.0));
        c.s->MkCoeffMat(0, 2, X);
        EXPECT_EQ(X, c.marker) << c.name;
        X.assign(3, Vec(7, -1.0));
        c.s->ItvlCoeffMat(0, 2, X);
        EXPECT_EQ(X, c.interval) << c.name;
    }
    // Widths: F x G per marker and 2 F x G per interval (E); (F + F_D) x G
    // for both (DE), with F = 3 contrasts here.
    EXPECT_EQ(cases[1].marker.size(), 6u);
    EXPECT_EQ(cases[1].interval.size(), 12u);
    EXPECT_EQ(cases[2].interval.size(), 10u);
}

TEST_F(FounderSelectors, PairColumns) {
    // Sixteen observations, four founders. Markers 0 and 2 carry every
    // founder pair once (founders i mod 4 and i / 4), so the part of their
    // products that the markers leave open is the whole product; marker 3
    // repeats marker 0's founders, so with it nothing is open. Environment 1
    // holds the first eight observations.
    const long F = 4, n = 16;
    const int H[4][4] = {{1, 1, 1, 1}, {1, -1, 1, -1}, {1, 1, -1, -1}, {1, -1, -1, 1}};
    auto contrasts = [&](auto founder) {
        Mat A(3, Vec(n));
        for (long i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) A[c][i] = H[c + 1][founder(i)];
        return A;
    };
    const Mat M0 = contrasts([](long i) { return i % 4; });
    const Mat M2 = contrasts([](long i) { return i / 4; });
    const Mat M1 = contrasts([](long i) { return (i % 4) ^ (i / 4); });
    const Mat M4 = contrasts([](long i) { return (i * 3 + 1) % 4; });
    Mat E(2, Vec(n, 0.0));
    for (long i = 0; i < n; ++i) E[i < 8 ? 0 : 1][i] = 1.0;
    FounderPopu pop({{0, 5, 5, 5, 5}}, F, n);
    Open<mk_slct_MT_I> plain(&pop, F, 2, 5);
    Open<mk_slct_MT_IE> ie(&pop, F, 2, 5);
    Open<mk_slct_MT_DI_A> di(&pop, F, 2, 5);
    Open<mk_slct_MT_DIE_A> die(&pop, F, 2, 5);
    auto set_all = [&](auto& s) {
        s.set_design(0, M0);
        s.set_design(1, M1);
        s.set_design(2, M2);
        s.set_design(3, M0);
        s.set_design(4, M4);
        s.set_env(E);
    };
    set_all(plain);
    set_all(ie);
    set_all(di);
    set_all(die);
    // Column e |L| + c = L[c] E[e].
    auto by_env = [&](const Mat& L) {
        Mat X;
        for (const Vec& e : E)
            for (const Vec& c : L) {
                X.emplace_back(n);
                for (long i = 0; i < n; ++i) X.back()[i] = c[i] * e[i];
            }
        return X;
    };
    // The pair of intervals 1 and 3 stands on their left markers 0 and 2:
    // 3 x 3 products, the first marker outer; the environment forms each
    // times every environment, environment outer; the dominance forms keep
    // the additive pairs. In this balanced design the products are
    // orthogonal to the mean, both loci and each other, so the forms tested
    // as an orthonormal basis give each product over its length (4).
    Mat Prod(9, Vec(n));
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            for (long i = 0; i < n; ++i) Prod[a * 3 + b][i] = M0[a][i] * M2[b][i];
    auto expect_columns = [&](const Mat& got, const Mat& want, double scale) {
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t c = 0; c < want.size(); ++c)
            for (long i = 0; i < n; ++i) EXPECT_NEAR(got[c][i], want[c][i] * scale, 1e-12) << c << " " << i;
    };
    Mat P;
    plain.ItvlPairCoeffMat(0, 1, 3, P);
    expect_columns(P, Prod, 0.25);
    Mat X;
    for (mk_slct_MT_I* s : std::vector<mk_slct_MT_I*>{&ie, &die}) {
        X.assign(50, Vec(1, 0.0));
        s->ItvlPairCoeffMat(0, 1, 3, X);
        expect_columns(X, by_env(Prod), 1.0);
    }
    di.ItvlPairCoeffMat(0, 1, 3, X);
    expect_columns(X, Prod, 0.25);
    // Intervals 1 and 4 (markers 0 and 3, the same founders): one column of
    // zeros, which tests nothing; in every environment.
    plain.ItvlPairCoeffMat(0, 1, 4, X);
    EXPECT_EQ(X, Mat(1, Vec(n, 0.0)));
    ie.ItvlPairCoeffMat(0, 1, 4, X);
    EXPECT_EQ(X, Mat(2, Vec(n, 0.0)));
    // The marker pairs are the plain products, in every form.
    Mat M;
    plain.MkPairCoeffMat(0, 1, 4, M);
    ASSERT_EQ(M.size(), 9u);
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            for (long i = 0; i < n; ++i) EXPECT_EQ(M[a * 3 + b][i], M1[a][i] * M4[b][i]) << a << b << i;
    for (mk_slct_MT_I* s : std::vector<mk_slct_MT_I*>{&ie, &di, &die}) {
        s->MkPairCoeffMat(0, 1, 4, X);
        EXPECT_EQ(X, M);
    }
    // Without environment columns the environment forms refuse.
    Open<mk_slct_MT_E> e(&pop, F, 0, 5);
    e.clear_env();
    EXPECT_THROW_MSG(e.MkCoeffMat(0, 1, X), "Empty matrix! MatFunc::interact_coeff");
}

}  // namespace
