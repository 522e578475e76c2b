#include "selection/mk_slct_MT_I.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "common/CommFunc.h"
#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "common/MatFuncSort.h"
#include "common/OmpGuard.h"
#include "data/data.h"
#include "stats/Hend3_ST.h"
#include "stats/LaneDots.h"

mk_slct_MT_I::mk_slct_MT_I(data* d) : mk_slct(d) {}

mk_slct_MT_I::mk_slct_MT_I() = default;

mk_slct_MT_I::~mk_slct_MT_I() = default;

void mk_slct_MT_I::design_products(const Mat& A, const Mat& B, Mat& out, std::size_t from) {
    if (out.size() < from + A.size() * B.size()) out.resize(from + A.size() * B.size());
    for (std::size_t a = 0; a < A.size(); ++a)
        for (std::size_t b = 0; b < B.size(); ++b) MatFunc::com_pdct(A[a], B[b], out[from + a * B.size() + b]);
}

namespace {

// Takes v off the orthonormal columns R[0 .. k) in turn (d = R_m'v with the
// v of the step before, v -= d R_m), calling each(m, d); returns v'v after
// the last step. Each update and the next dot product share one pass over v.
template <class Each>
double project_off(double* v, const double* R, long k, std::size_t n, Each each) {
    if (k == 0) return LaneDots::Dot(v, v, n);
    double d = LaneDots::Dot(R, v, n);
    for (long m = 0; m < k; ++m) {
        each(m, d);
        const double* next = m + 1 < k ? R + static_cast<std::size_t>(m + 1) * n : v;
        d = LaneDots::SubtractDot(v, R + static_cast<std::size_t>(m) * n, d, next, n);
    }
    return d;
}

// Columns of at most this many values are taken off the loci's columns
// several at a time: four of them and the column they are taken off fit the
// first-level cache.
constexpr std::size_t SHORT_COLUMN = 512;

// project_off for w (at most four) vectors against the one R, calling
// each(j, m, d) for vector j: the bits of w calls, the vectors' passes side
// by side.
template <class Each>
void project_off_many(double* const* v, long w, const double* R, long k, std::size_t n, Each each) {
    if (w <= 0 || k == 0) return;
    double d[4];
    for (long j = 0; j < w; ++j) d[j] = LaneDots::Dot(R, v[j], n);
    for (long m = 0; m < k; ++m) {
        for (long j = 0; j < w; ++j) each(j, m, d[j]);
        const double* next = m + 1 < k ? R + static_cast<std::size_t>(m + 1) * n : nullptr;
        LaneDots::SubtractDots(v, static_cast<std::size_t>(w), R + static_cast<std::size_t>(m) * n, d, next, n, d);
    }
}

// sum over u < t of a[u] b[u] in four running sums (sum k takes the entries u
// = k mod 4 below the last multiple of four, the tail goes to sum 0), added
// as (0 + 1) + (2 + 3). The sums are the lanes of two vectors: each lane does
// the scalar form's multiplies and adds, so the bits are the scalar form's.
double dot_fours(const double* a, const double* b, long t) {
    typedef double v2d __attribute__((vector_size(16)));
    v2d lo = {0.0, 0.0}, hi = {0.0, 0.0};
    long u = 0;
    for (; u + 4 <= t; u += 4) {
        v2d a0, a1, b0, b1;
        std::memcpy(&a0, a + u, sizeof a0);
        std::memcpy(&a1, a + u + 2, sizeof a1);
        std::memcpy(&b0, b + u, sizeof b0);
        std::memcpy(&b1, b + u + 2, sizeof b1);
        lo += a0 * b0;
        hi += a1 * b1;
    }
    double d0 = lo[0];
    for (; u < t; ++u) d0 += a[u] * b[u];
    return (d0 + lo[1]) + (hi[0] + hi[1]);
}

// A thread's buffers for estimable_pair: the 2D scan calls it at every grid
// point.
struct PairBuffers {
    std::vector<double> Q, T, v, coef, Qs, gam, P, spread, coefs, gram, R, inv, left;
    std::vector<long> ka, kb;
    std::vector<std::size_t> kept;
};

PairBuffers& pair_buffers() {
    thread_local PairBuffers b;
    return b;
}

// The mean and both loci's columns (each scaled by root_w when given),
// orthonormalised into b.Q (one column per n values); with coefficients, each
// with its coefficients over those nz columns (b.T). Returns their number.
long orthonormal_loci(const MatFunc::Matrix& A, const MatFunc::Matrix& B, std::size_t n, const double* root_w,
                      bool coefficients, PairBuffers& b) {
    using Vec = std::vector<double>;
    const std::size_t nz = 1 + A.size() + B.size();
    Vec &Q = b.Q, &T = b.T, &v = b.v, &coef = b.coef;
    Q.clear();
    T.clear();
    long nq = 0;
    for (std::size_t c = 0; c < nz; ++c) {
        const Vec* src = c == 0 ? nullptr : c <= A.size() ? &A[c - 1] : &B[c - 1 - A.size()];
        if (src && src->size() != n) throw "Two vector mismatch! MatFunc::comp_product";
        v.assign(n, 1.0);
        if (src) v.assign(src->begin(), src->end());
        if (root_w)
            for (std::size_t i = 0; i < n; ++i) v[i] *= root_w[i];
        if (coefficients) {
            coef.assign(nz, 0.0);
            coef[c] = 1.0;
        }
        const double s0 = LaneDots::Dot(v.data(), v.data(), n);
        const double s = project_off(v.data(), Q.data(), nq, n, [&](long m, double d) {
            if (coefficients)
                for (std::size_t k = 0; k < nz; ++k) coef[k] -= d * T[m * nz + k];
        });
        if (!(s > 1e-10 * s0) || s <= 0.0) continue;  // tied founders: no new direction
        const double inv = 1.0 / std::sqrt(s);
        for (double& x : v) x *= inv;
        Q.insert(Q.end(), v.begin(), v.end());
        if (coefficients) {
            for (double& x : coef) x *= inv;
            T.insert(T.end(), coef.begin(), coef.end());
        }
        ++nq;
    }
    return nq;
}

// The factors and the place in b.P of products l0 .. l0 + 3 (product l = a nb
// + b is A[a] .* B[b]); past the last product, the last again. Returns how
// many are products.
std::size_t four_products(const MatFunc::Matrix& A, const MatFunc::Matrix& B, std::size_t n, std::size_t l0,
                          PairBuffers& b, const double** x, const double** y, double** o) {
    const std::size_t nb = B.size(), np = A.size() * nb;
    const std::size_t w = std::min<std::size_t>(4, np - l0);
    for (std::size_t j = 0; j < 4; ++j) {
        const std::size_t l = l0 + std::min(j, w - 1);
        x[j] = A[l / nb].data();
        y[j] = B[l % nb].data();
        o[j] = b.P.data() + l * n;
    }
    return w;
}

// Unweighted, the products of A's and B's columns (b.P, product a nb + b)
// and their spreads about their means (b.spread), four at a time (each sum
// still in the order of the rows: the same bits), the four sums in flight
// together instead of each add waiting on the last.
void product_spreads(const MatFunc::Matrix& A, const MatFunc::Matrix& B, std::size_t n, PairBuffers& b) {
    const std::size_t nb = B.size(), np = A.size() * nb;
    b.P.resize(np * n);
    b.spread.resize(np);
    for (std::size_t l0 = 0; l0 < np; l0 += 4) {
        const double* x[4];
        const double* y[4];
        double* o[4];
        const std::size_t w = four_products(A, B, n, l0, b, x, y, o);
        double m0 = 0.0, m1 = 0.0, m2 = 0.0, m3 = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            m0 += (o[0][i] = x[0][i] * y[0][i]);
            m1 += (o[1][i] = x[1][i] * y[1][i]);
            m2 += (o[2][i] = x[2][i] * y[2][i]);
            m3 += (o[3][i] = x[3][i] * y[3][i]);
        }
        const double dn = static_cast<double>(n);
        m0 /= dn;
        m1 /= dn;
        m2 /= dn;
        m3 /= dn;
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            s0 += (o[0][i] - m0) * (o[0][i] - m0);
            s1 += (o[1][i] - m1) * (o[1][i] - m1);
            s2 += (o[2][i] - m2) * (o[2][i] - m2);
            s3 += (o[3][i] - m3) * (o[3][i] - m3);
        }
        const double sv[4] = {s0, s1, s2, s3};
        for (std::size_t j = 0; j < w; ++j) b.spread[l0 + j] = sv[j];
    }
}

// Weighted rows: the products of A's and B's columns scaled by the roots of
// the weights (b.P, product a nb + b) and their spreads over the rows they
// stand for (b.spread), four at a time: each product's sums in the order of
// the rows (the bits of one at a time), the four chains in flight together.
// The total weight is the same sum for every product: taken once.
void weighted_products(const MatFunc::Matrix& A, const MatFunc::Matrix& B, const double* root_w, std::size_t n,
                       PairBuffers& b) {
    const std::size_t nb = B.size(), np = A.size() * nb;
    b.P.resize(np * n);
    b.spread.resize(np);
    double W = 0.0;
    for (std::size_t i = 0; i < n; ++i) W += root_w[i] * root_w[i];
    for (std::size_t l0 = 0; l0 < np; l0 += 4) {
        const double* x[4];
        const double* y[4];
        double* o[4];
        const std::size_t w = four_products(A, B, n, l0, b, x, y, o);
        double m[4] = {0.0, 0.0, 0.0, 0.0};
        for (std::size_t i = 0; i < n; ++i) {
            const double wi = root_w[i] * root_w[i];
#pragma GCC unroll 4
            for (std::size_t j = 0; j < 4; ++j) m[j] += wi * (o[j][i] = x[j][i] * y[j][i]);
        }
        for (std::size_t j = 0; j < 4; ++j) m[j] /= W;
        double s[4] = {0.0, 0.0, 0.0, 0.0};
        for (std::size_t i = 0; i < n; ++i) {
            const double wi = root_w[i] * root_w[i];
#pragma GCC unroll 4
            for (std::size_t j = 0; j < 4; ++j) s[j] += wi * (o[j][i] - m[j]) * (o[j][i] - m[j]);
        }
        for (std::size_t j = 0; j < w; ++j) b.spread[l0 + j] = s[j];
        for (std::size_t j = 0; j < w; ++j)
            for (std::size_t i = 0; i < n; ++i) o[j][i] *= root_w[i];
    }
}

// The cross products of the np columns of P (n values each) that are
// tried, the upper triangle (G[i np + j], j >= i), four rows a pass.
void product_gram(const PairBuffers& b, std::size_t np, std::size_t n, std::vector<double>& G) {
    thread_local std::vector<double> out;
    G.resize(np * np);
    out.resize(4 * np);
    for (std::size_t i0 = 0; i0 < np; i0 += 4) {
        const std::size_t w = std::min<std::size_t>(4, np - i0);
        const double* a[4];
        for (std::size_t r = 0; r < w; ++r) a[r] = b.P.data() + (i0 + r) * n;
        const std::size_t nb = np - i0;
        LaneDots::DotsMany(a, w, b.P.data() + i0 * n, n, nb, n, out.data());
        for (std::size_t r = 0; r < w; ++r)
            std::copy(out.begin() + static_cast<std::ptrdiff_t>(r * nb),
                      out.begin() + static_cast<std::ptrdiff_t>((r + 1) * nb), G.begin() + static_cast<std::ptrdiff_t>((i0 + r) * np + i0));
    }
}

// Cell (k, l) of the ns kept columns (V[k F + l]): the kept column's value
// for founder k at the first locus and l at the second, the founder
// contrasts being the rows of the Hadamard matrix.
void founder_cells(long F, long ns, std::size_t nz, const PairBuffers& b, MatFunc::Matrix& V) {
    using Vec = std::vector<double>;
    const std::vector<std::vector<long>> H = MatFunc::generateHadamard(F);
    const std::size_t G = static_cast<std::size_t>(F - 1);
    V.assign(static_cast<std::size_t>(F * F), Vec(static_cast<std::size_t>(ns), 0.0));
    for (long k = 0; k < F; ++k)
        for (long l = 0; l < F; ++l) {
            Vec& row = V[static_cast<std::size_t>(k * F + l)];
            for (long s = 0; s < ns; ++s) {
                const double* g = &b.gam[static_cast<std::size_t>(s) * nz];
                double fit = g[0];
                for (std::size_t c = 0; c < G; ++c)
                    fit += g[1 + c] * static_cast<double>(H[c + 1][k]) + g[1 + G + c] * static_cast<double>(H[c + 1][l]);
                row[s] = static_cast<double>(H[b.ka[s] + 1][k] * H[b.kb[s] + 1][l]) - fit;
            }
        }
}

}  // namespace

long mk_slct_MT_I::estimable_pair(const Mat& A, const Mat& B, long F, Mat& X, Mat* V, Mat* basis,
                                  const double* root_w) {
    if (A.empty() || B.empty()) throw "Empty matrix! MCIM_MT_I::constr_epi_mat";
    const std::size_t n = A[0].size();
    const std::size_t nz = 1 + A.size() + B.size();
    PairBuffers& b = pair_buffers();
    // The products' coefficients on the loci's columns serve the founder
    // cells alone.
    const bool cells = V != nullptr;
    const long nq = orthonormal_loci(A, B, n, root_w, cells, b);
    // Each product column off those, in place: kept when enough of it is
    // new, that is neither the two loci's founder effects nor the products
    // kept before it. What is new to the kept products is read from the
    // products' cross products (a triangular factor of them, column by
    // column), not from projecting each product off the kept ones: only the
    // choice rests on it, and at a share of 0.05 rounding cannot sway it.
    // X's columns keep their storage from call to call.
    std::vector<double> &G = b.gram, &R = b.R;
    b.gam.clear();
    b.ka.clear();
    b.kb.clear();
    long ns = 0;
    const std::size_t nb = B.size(), np = A.size() * nb;
    if (!root_w) {
        product_spreads(A, B, n, b);
    } else {
        weighted_products(A, B, root_w, n, b);
    }
    if (cells) b.coefs.resize(np * nz);
    // Short columns (a pair's classes): four products a pass over each of
    // the loci's columns, their chains of sums side by side. Long ones (a
    // product for every line) one at a time, so that the product stays in
    // the first-level cache through its passes.
    const long width = n <= SHORT_COLUMN ? 4 : 1;
    for (std::size_t l = 0; l < np;) {
        double* v[4];
        std::size_t at[4];
        long w = 0;
        for (; l < np && w < width; ++l) {
            if (!(b.spread[l] > 0.0)) continue;
            at[w] = l;
            v[w++] = b.P.data() + l * n;
            if (cells)
                std::fill(b.coefs.begin() + static_cast<std::ptrdiff_t>(l * nz),
                          b.coefs.begin() + static_cast<std::ptrdiff_t>((l + 1) * nz), 0.0);
        }
        project_off_many(v, w, b.Q.data(), nq, n, [&](long j, long m, double d) {
            if (!cells) return;
            double* c = b.coefs.data() + at[j] * nz;
            for (std::size_t k = 0; k < nz; ++k) c[k] += d * b.T[m * nz + k];
        });
    }
    product_gram(b, np, n, G);
    // R[j np + t]: product j's coefficient on the t-th kept direction (a
    // product's coefficients side by side); inv[t]: 1 / the t-th kept
    // product's own coefficient.
    R.resize(np * np);
    b.inv.resize(np);
    b.kept.clear();
    // Each kept product's direction is taken off every later product as soon
    // as it is kept (left[j]: what is still new of product j): the later
    // products' sums are independent chains, worked side by side, where row
    // by row each would wait on its own last add. Every entry takes the same
    // terms in the same order as row by row.
    std::vector<double>& left = b.left;
    left.resize(np);
    for (std::size_t j = 0; j < np; ++j) left[j] = G[j * np + j];
    for (std::size_t j = 0; j < np; ++j) {
        const double s0 = b.spread[j];
        if (!(s0 > 0.0)) continue;
        const double s = left[j];
        if (!(s > PAIR_NEW_SHARE * s0)) continue;
        double* rj = R.data() + j * np;
        rj[ns] = std::sqrt(s);
        b.inv[static_cast<std::size_t>(ns)] = 1.0 / rj[ns];
        for (std::size_t l = j + 1; l < np; ++l) {
            if (!(b.spread[l] > 0.0)) continue;
            double* rl = R.data() + l * np;
            const double r = (G[j * np + l] - dot_fours(rj, rl, ns)) * b.inv[static_cast<std::size_t>(ns)];
            rl[ns] = r;
            left[l] -= r * r;
        }
        b.kept.push_back(j);
        if (static_cast<long>(X.size()) <= ns) X.emplace_back();
        X[static_cast<std::size_t>(ns)].assign(b.P.begin() + static_cast<std::ptrdiff_t>(j * n),
                                               b.P.begin() + static_cast<std::ptrdiff_t>((j + 1) * n));
        ++ns;
        if (cells)
            b.gam.insert(b.gam.end(), b.coefs.begin() + static_cast<std::ptrdiff_t>(j * nz),
                         b.coefs.begin() + static_cast<std::ptrdiff_t>((j + 1) * nz));
        b.ka.push_back(static_cast<long>(j / nb));
        b.kb.push_back(static_cast<long>(j % nb));
    }
    X.resize(static_cast<std::size_t>(ns));
    if (basis) {
        // The kept products made orthonormal in turn; short ones two at a
        // time: both taken off the earlier ones side by side, then the first
        // finished and the second taken off it.
        std::vector<double>& Qs = b.Qs;
        Qs.resize(static_cast<std::size_t>(ns) * n);
        auto unit = [n](double* v, double s) {
            const double inv = 1.0 / std::sqrt(s);
            for (std::size_t i = 0; i < n; ++i) v[i] *= inv;
        };
        const long pair = n <= SHORT_COLUMN ? 2 : 1;
        for (long t = 0, w = 0; t < ns; t += w) {
            w = std::min(pair, ns - t);
            double* v[2] = {Qs.data() + static_cast<std::size_t>(t) * n, nullptr};
            if (w == 2) v[1] = v[0] + n;
            for (long j = 0; j < w; ++j)
                std::copy(X[static_cast<std::size_t>(t + j)].begin(), X[static_cast<std::size_t>(t + j)].end(), v[j]);
            double d[2] = {0.0, 0.0};
            if (t > 0) {
                for (long j = 0; j < w; ++j) d[j] = LaneDots::Dot(Qs.data(), v[j], n);
                for (long m = 0; m + 1 < t; ++m)
                    LaneDots::SubtractDots(v, static_cast<std::size_t>(w), Qs.data() + static_cast<std::size_t>(m) * n,
                                           d, Qs.data() + static_cast<std::size_t>(m + 1) * n, n, d);
            }
            const double* last = Qs.data() + static_cast<std::size_t>(t > 0 ? t - 1 : 0) * n;
            unit(v[0], t > 0 ? LaneDots::SubtractDot(v[0], last, d[0], v[0], n) : LaneDots::Dot(v[0], v[0], n));
            if (w < 2) continue;
            d[1] = t > 0 ? LaneDots::SubtractDot(v[1], last, d[1], v[0], n) : LaneDots::Dot(v[0], v[1], n);
            unit(v[1], LaneDots::SubtractDot(v[1], v[0], d[1], v[1], n));
        }
        basis->resize(static_cast<std::size_t>(ns));
        for (long s = 0; s < ns; ++s)
            (*basis)[static_cast<std::size_t>(s)].assign(Qs.begin() + static_cast<std::ptrdiff_t>(s * n),
                                                         Qs.begin() + static_cast<std::ptrdiff_t>((s + 1) * n));
    }
    if (V) {
        if (static_cast<long>(A.size()) != F - 1 || static_cast<long>(B.size()) != F - 1)
            throw "A pair needs the founder contrasts of both loci! mk_slct_MT_I::estimable_pair";
        founder_cells(F, ns, nz, b, *V);
    }
    return ns;
}

void mk_slct_MT_I::MkPairCoeffMat(long t, long m1, long m2, Mat& X) const {
    const Mat& A = marker_design(t, m1);
    const Mat& B = marker_design(t, m2);
    design_products(A, B, X);
    X.resize(A.size() * B.size());
}

void mk_slct_MT_I::ItvlPairCoeffMat(long t, long k1, long k2, Mat& X) const {
    // The left markers stand for the pair (the right ones are the left ones
    // of the next pair); only what their founder effects leave open.
    const Mat& L1 = marker_design(t, k1 - 1);
    const Mat& L2 = marker_design(t, k2 - 1);
    // The orthonormal form of the test takes a basis of their space.
    thread_local Mat products;
    if (orthonormal_pairs())
        estimable_pair(L1, L2, _data->cross_category(), products, nullptr, &X);
    else
        estimable_pair(L1, L2, _data->cross_category(), X, nullptr);
    if (X.empty()) X.assign(1, std::vector<double>(L1.empty() ? 0 : L1[0].size(), 0.0));  // tests nothing
}

long mk_slct_MT_I::pair_permu_times() const { return 0; }

double mk_slct_MT_I::pair_F_test(Hend3_ST& test, const Mat& X, double& F) const {
    return orthonormal_pairs() ? test.F_TestOrthonormal(X, F, true) : test.F_Test(X, F, true);
}

void mk_slct_MT_I::plot_itvl_pair() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    const long P = pair_permu_times();
    const bool permu = P >= 1;
    const long C = _itvl_num;
    _F_2D.assign(T, Mat());
    _P_pair.assign(T, Mat());
    _P_2D.assign(T, std::vector<double>());
    _df1_2D.assign(T, 0.0);
    _df2_2D.assign(T, 0.0);
    if (permu) _min_p_2D.assign(T, std::vector<double>(static_cast<std::size_t>(P), 1.0));
    std::vector<double> p_item, none;
    for (long t = 0; t < _trait_num; ++t) {
        _P_pair[t].assign(static_cast<std::size_t>(C), std::vector<double>(static_cast<std::size_t>(C), 1.0));
        _F_2D[t].assign(static_cast<std::size_t>(C), std::vector<double>(static_cast<std::size_t>(C), 0.0));
        std::unique_ptr<Hend3_ST> E(init_Hend3(t, P));
        for (const Mat& X : _itvl_X[t]) E->PushBackX(X);
        if (!permu) {
            E->PrepareF_Test();
            if (orthonormal_pairs() || pair_environments(t)) E->PrepareOrthonormalTests();
        } else
            prepare_permu(*E, t, P);
        announce_pair_threads();
        // The orthonormal test depends only on the pair's space: it can be
        // worked on classes of lines (the selectors of this design only; one
        // with columns of its own keeps the plain form).
        if (!permu && (orthonormal_pairs() || pair_environments(t))) {
            marker_classes(t, E->Get_n());
            class_pair_tests(t, *E, _F_2D[t], _P_pair[t], p_item);
        } else {
            pair_tests(t, *E, _F_2D[t], &_P_pair[t], permu ? _min_p_2D[t] : none, p_item);
        }
        if (!permu) _P_2D[t] = p_item;
    }
}

void mk_slct_MT_I::marker_classes(long t, long n) {
    const long M = t < static_cast<long>(_pf_mat.size()) ? static_cast<long>(_pf_mat[t].size()) : 0;
    _mk_cls.assign(static_cast<std::size_t>(M), std::vector<int>());
    _mk_cls_num.assign(static_cast<std::size_t>(M), n + 1);
    // Markers are classed apart from one another, each writing only its own
    // entries: on the threads, the same classes for any count. (Serial, the
    // sorts of the markers were the largest part of the pair stage that the
    // threads did not share.)
    OmpGuard guard;
#pragma omp parallel if (M > 1)
    {
        // The thread's orders and run heads, reused from marker to marker.
        std::vector<long> order(static_cast<std::size_t>(n)), first(static_cast<std::size_t>(n));
#pragma omp for schedule(dynamic, 1)
        for (long m = 0; m < M; ++m)
            guard.run(m, [&] { class_marker(t, m, n, order, first); });
    }
    guard.rethrow();
}

void mk_slct_MT_I::class_marker(long t, long m, long n, std::vector<long>& order, std::vector<long>& first) {
    const Mat& D = marker_design(t, m);
    bool usable = !D.empty();
    for (const std::vector<double>& col : D) {
        if (static_cast<long>(col.size()) != n) usable = false;  // not the test's lines
        for (std::size_t i = 0; usable && i < col.size(); ++i)
            if (!std::isfinite(col[i])) usable = false;
    }
    if (!usable) return;
    // Equal rows next to each other; classes numbered in order of first line.
    for (long i = 0; i < n; ++i) order[i] = i;
    const auto row_less = [&D](long i, long j) {
        for (const std::vector<double>& col : D)
            if (col[i] != col[j]) return col[i] < col[j];
        return i < j;
    };
    std::sort(order.begin(), order.end(), row_less);
    std::vector<int>& cls = _mk_cls[m];
    cls.assign(static_cast<std::size_t>(n), -1);
    const auto same_row = [&D](long i, long j) {
        for (const std::vector<double>& col : D)
            if (col[i] != col[j]) return false;
        return true;
    };
    // A run of equal rows takes the class of its first line.
    for (long r = 0; r < n; ++r)
        first[order[r]] = r > 0 && same_row(order[r], order[r - 1]) ? first[order[r - 1]] : order[r];
    int count = 0;
    for (long i = 0; i < n; ++i) cls[i] = first[i] == i ? count++ : cls[first[i]];
    _mk_cls_num[m] = count;
}

const mk_slct_MT_I::Mat* mk_slct_MT_I::pair_environments(long) const { return nullptr; }

namespace {

// The pair's columns times each environment: disjoint runs of classes, each
// made orthonormal on its own (a column that its environment leaves without
// new spread tests nothing there). The classes of environment e are the run
// from cls_first[e] on.
void environment_runs(const std::vector<std::vector<double>>& products, const std::vector<long>& cls_first, long E,
                      std::vector<double>& runs, std::vector<long>& run_first, std::vector<long>& run_size) {
    thread_local std::vector<double> v;
    runs.clear();
    run_first.clear();
    run_size.clear();
    long kept0 = 0;
    for (long e = 0; e < E; ++e) {
        const long first = cls_first[e], Ge = cls_first[e + 1] - first;
        const std::size_t m = static_cast<std::size_t>(Ge);
        const std::size_t base = runs.size();
        // Every line once in each environment, in the same order: the
        // environment's values are the first one's, bit for bit, and so
        // is its orthonormal basis.
        if (e > 0 && Ge == cls_first[1]) {
            bool same = true;
            for (std::size_t j = 0; same && j < products.size(); ++j)
                same = std::memcmp(products[j].data(), products[j].data() + first, m * sizeof(double)) == 0;
            if (same) {
                runs.resize(base + static_cast<std::size_t>(kept0) * m);
                std::copy(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(kept0 * Ge),
                          runs.begin() + static_cast<std::ptrdiff_t>(base));
                run_first.insert(run_first.end(), static_cast<std::size_t>(kept0), first);
                run_size.insert(run_size.end(), static_cast<std::size_t>(kept0), Ge);
                continue;
            }
        }
        long kept = 0;
        for (const std::vector<double>& col : products) {
            v.assign(col.begin() + first, col.begin() + first + Ge);
            const double s0 = LaneDots::Dot(v.data(), v.data(), m);
            if (!(s0 > 0.0)) continue;
            const double s1 = project_off(v.data(), runs.data() + base, kept, m, [](long, double) {});
            if (!(s1 > 1e-10 * s0)) continue;
            const double inv = 1.0 / std::sqrt(s1);
            for (double& x : v) x *= inv;
            runs.insert(runs.end(), v.begin(), v.end());
            run_first.push_back(first);
            run_size.push_back(Ge);
            ++kept;
        }
        if (e == 0) kept0 = kept;
    }
}

}  // namespace

bool mk_slct_MT_I::class_pair_test(long t, long k1, long k2, Hend3_ST& test, double& F, double& p) const {
    const long m1 = k1 - 1, m2 = k2 - 1;
    const long n = test.Get_n();
    if (m1 < 0 || m2 < 0 || m1 >= static_cast<long>(_mk_cls.size()) || m2 >= static_cast<long>(_mk_cls.size()))
        return false;
    const Mat* envs = pair_environments(t);
    const long E = envs ? static_cast<long>(envs->size()) : 1;
    const long U1 = _mk_cls_num[m1], U2 = _mk_cls_num[m2];
    if (E < 1 || U1 > n || U2 > n || U1 * U2 * E > (1L << 16)) return false;
    // Buffers of the thread, reused from pair to pair.
    thread_local std::vector<int> slot, cls, env_of;
    thread_local std::vector<long> rep, env_count, cls_first, run_first, run_size;
    thread_local std::vector<double> root, scale, sums, runs;
    thread_local std::vector<const double*> run_cols;
    thread_local Mat Ac, Bc, products, basis;
    const std::vector<int>& c1 = _mk_cls[m1];
    const std::vector<int>& c2 = _mk_cls[m2];
    env_of.assign(static_cast<std::size_t>(n), 0);
    if (envs) {
        for (long i = 0; i < n; ++i) {
            int in = -1;
            for (long e = 0; e < E; ++e)
                if ((*envs)[e].size() == static_cast<std::size_t>(n) && (*envs)[e][i] != 0.0) in = in < 0 ? static_cast<int>(e) : -2;
            // A record of no environment or of several: the plain test.
            if (in < 0) return false;
            env_of[i] = in;
        }
    }
    // Classes numbered environment by environment (in order of first line
    // within each): the classes of environment e are the run from cls_first[e]
    // on, where a column of that environment alone lives.
    slot.assign(static_cast<std::size_t>(U1 * U2 * E), -1);
    cls.resize(static_cast<std::size_t>(n));
    env_count.assign(static_cast<std::size_t>(E), 0);
    for (long i = 0; i < n; ++i) {
        int& s = slot[(static_cast<std::size_t>(env_of[i]) * static_cast<std::size_t>(U1) + static_cast<std::size_t>(c1[i])) *
                          static_cast<std::size_t>(U2) +
                      static_cast<std::size_t>(c2[i])];
        if (s < 0) s = env_count[env_of[i]]++;
        cls[i] = s;
    }
    cls_first.assign(static_cast<std::size_t>(E) + 1, 0);
    for (long e = 0; e < E; ++e) cls_first[e + 1] = cls_first[e] + env_count[e];
    const long G = cls_first[E];
    if (2 * G > n) return false;
    rep.assign(static_cast<std::size_t>(G), 0);
    for (long i = n - 1; i >= 0; --i) {
        cls[i] += cls_first[env_of[i]];
        rep[cls[i]] = i;  // the class's first line
    }
    root.assign(static_cast<std::size_t>(G), 0.0);
    for (long i = 0; i < n; ++i) root[cls[i]] += 1.0;
    scale.resize(static_cast<std::size_t>(G));
    for (long g = 0; g < G; ++g) {
        root[g] = std::sqrt(root[g]);
        scale[g] = 1.0 / root[g];
    }
    const Mat& L1 = marker_design(t, m1);
    const Mat& L2 = marker_design(t, m2);
    const auto pick = [&](const Mat& L, Mat& out) {
        out.resize(L.size());
        for (std::size_t c = 0; c < L.size(); ++c) {
            out[c].resize(static_cast<std::size_t>(G));
            for (long g = 0; g < G; ++g) out[c][g] = L[c][rep[g]];
        }
    };
    pick(L1, Ac);
    pick(L2, Bc);
    estimable_pair(Ac, Bc, _data->cross_category(), products, nullptr, &basis, root.data());
    if (envs) {
        environment_runs(products, cls_first, E, runs, run_first, run_size);
        if (!run_first.empty()) {
            test.OrthonormalClassSums(cls.data(), G, scale.data(), sums);
            run_cols.resize(run_first.size());
            for (std::size_t j = 0, at = 0; j < run_first.size(); at += static_cast<std::size_t>(run_size[j]), ++j)
                run_cols[j] = runs.data() + at;
            p = test.F_TestOrthonormalClassRuns(static_cast<long>(run_cols.size()), run_cols.data(), run_first.data(),
                                                run_size.data(), sums, G, F, true);
            return true;
        }
        basis.clear();
    }
    if (basis.empty()) basis.assign(1, std::vector<double>(static_cast<std::size_t>(G), 0.0));  // tests nothing
    test.OrthonormalClassSums(cls.data(), G, scale.data(), sums);
    p = test.F_TestOrthonormalClasses(basis, sums, F, true);
    return true;
}

void mk_slct_MT_I::class_pair_tests(long t, Hend3_ST& test, Mat& F2, Mat& P2, std::vector<double>& p_item) {
    const long C = _itvl_num;
    p_item.assign(static_cast<std::size_t>(C > 1 ? C * (C - 1) / 2 : 0), 1.0);
    Mat X_last;
    OmpGuard guard;
    // Rows of pairs go to the threads as they free up; each pair writes its
    // own cells, so any assignment gives the same bits.
#pragma omp parallel
    {
        Mat X;
#pragma omp for schedule(dynamic)
        for (long a = 0; a < C - 1; ++a)
            guard.run(a, [&] {
                long w = a * (2 * C - a - 1) / 2;  // the first item of row a
                for (long b = a + 1; b < C; ++b, ++w) {
                    double F = 0.0, pv = 1.0;
                    if (!class_pair_test(t, _itvl[a], _itvl[b], test, F, pv)) {
                        ItvlPairCoeffMat(t, _itvl[a], _itvl[b], X);
                        pv = pair_F_test(test, X, F);
                    }
                    p_item[static_cast<std::size_t>(w)] = pv;
                    F2[a][b] = F;
                    P2[a][b] = pv;
                }
            });
    }
    guard.rethrow();
    if (C < 2) return;
    // The degrees of freedom of the pair tests: those of the last pair's
    // full test, as the plain sweep records them, or of the pair before it
    // where that one tests nothing (adjacent intervals with no recombinant).
    for (long a = C - 2; a >= 0; --a)
        for (long b = C - 1; b > a; --b) {
            ItvlPairCoeffMat(t, _itvl[a], _itvl[b], X_last);
            double F = 0.0;
            test.F_Test(X_last, F, false);
            test.DF(_df1_2D[t], _df2_2D[t]);
            if (!CommFunc::FloatEqual(_df1_2D[t], 0.0) && !CommFunc::FloatEqual(_df2_2D[t], 0.0)) return;
        }
}

void mk_slct_MT_I::calcu_F_crt_2D() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _P_crt_2D.assign(T, 0.0);
    _F_crt_2D.assign(T, 0.0);
    for (long t = 0; t < _trait_num; ++t) {
        // No valid pair test: nothing passes.
        if (!has_threshold_2D(t)) continue;
        _P_crt_2D[t] = p_threshold(_P_2D[t], _min_p_2D, t, pair_permu_times());
        // The plot block prints the threshold on its scale, -log10 p.
        _F_crt_2D[t] = 0.0 - std::log10(std::max(_P_crt_2D[t], 1e-300));
    }
}

void mk_slct_MT_I::flt_itvl_pair() {
    keep_pair_peaks([this](long t) { return has_threshold_2D(t) && t < static_cast<long>(_P_pair.size()); },
                    [this](long t) -> const Mat& { return _P_pair[t]; }, _P_crt_2D, true);
}

void mk_slct_MT_I::candi_itvl_pair(std::vector<std::vector<std::vector<long>>>& out) {
    out.assign(static_cast<std::size_t>(_trait_num), std::vector<std::vector<long>>(2));
    for (long t = 0; t < _trait_num && t < static_cast<long>(_P_pair.size()); ++t) {
        const Mat& p = _P_pair[t];
        // Only the p-values are kept: their logs cannot tell apart cells
        // whose p underflows.
        pair_rectangles(
            t, [&](long a, long b) { return p[a][b]; }, [&](long a, long b) { return std::log(p[a][b]); }, out[t]);
    }
}

void mk_slct_MT_I::init_parameter() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _fixed.assign(T, true);
    _saved.assign(T, false);
    _backup.assign(T, PairState());
}

void mk_slct_MT_I::backup_parameter(bool restore) {
    // The live tables of a trait, grown to hold it where a stage has not run.
    const auto entry = [](auto& v, std::size_t t) -> auto& {
        if (v.size() <= t) v.resize(t + 1);
        return v[t];
    };
    for (std::size_t t = 0; t < _backup.size(); ++t) {
        PairState& s = _backup[t];
        if (restore) {
            if (!_saved[t]) continue;
            entry(_P_pair, t) = s.P_pair;
            entry(_P_2D, t) = s.P_list;
            entry(_df1_2D, t) = s.df1;
            entry(_df2_2D, t) = s.df2;
            entry(_P_crt_2D, t) = s.P_crt;
            entry(_F_crt_2D, t) = s.F_crt;
            entry(_slct_itvl_pair, t) = s.pairs;
            entry(_itvl_pair_X, t) = s.X;
        } else if (!_fixed[t] && !_saved[t]) {
            s.P_pair = entry(_P_pair, t);
            s.P_list = entry(_P_2D, t);
            s.df1 = entry(_df1_2D, t);
            s.df2 = entry(_df2_2D, t);
            s.P_crt = entry(_P_crt_2D, t);
            s.F_crt = entry(_F_crt_2D, t);
            s.pairs = entry(_slct_itvl_pair, t);
            s.X = entry(_itvl_pair_X, t);
            _saved[t] = true;
        }
    }
}

void mk_slct_MT_I::output(long t, std::ostream& os, long prec) const {
    (void)prec;  // the plot blocks always carry two decimals
    mk_slct_MT::output(t, os, 2);
    os << "_plot_marker_interaction\n";
    os << "_critical_value " << (t < static_cast<long>(_F_crt_2D.size()) ? _F_crt_2D[t] : 0.0) << '\n';
    if (t < static_cast<long>(_P_pair.size()))
        for (const std::vector<double>& row : _P_pair[t]) {
            for (double p : row) os << 0.0 - std::log10(std::max(p, 1e-300)) << ' ';  // 1 shows 0.00, not -0.00
            os << ";\n";
        }
    os << '\n';
}
