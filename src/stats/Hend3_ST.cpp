#include "stats/Hend3_ST.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/CommFunc.h"
#include "common/MatFunc.h"
#include "common/StatFunc.h"
#include "stats/LaneDots.h"
#include "stats/PermuKernel.h"
#include "stats/RatioLanes.h"

namespace {
// All bits 0 is 0.0: the library's block fill, where a loop of stores
// would cost as much as the sums that follow.
void zero(std::vector<double>& v) {
    if (!v.empty()) std::memset(v.data(), 0, v.size() * sizeof(double));
}
}  // namespace

namespace {

#if VARNEX_RATIO_LANES
// The orders of FRatios eight at a time; returns the orders done.
__attribute__((target("avx512f"))) long RatiosAvx512(const double* ssm, long R, double ssy, double ssm_reduced,
                                                     double df1, double df2, double tol, double big, double* F) {
    const RatioLanes::Test t = RatioLanes::Of(ssy, ssm_reduced, df1, df2, tol, big);
    long r = 0;
    for (; r + 8 <= R; r += 8) _mm512_storeu_pd(F + r, RatioLanes::F(_mm512_loadu_pd(ssm + r), t));
    return r;
}
#endif

}  // namespace

namespace {

// Model columns from which the fitted tests absorb the model. Below, the
// whole inversion is as fast, and its figures are the ones reports were
// made with (the absorbed form moves the last bits, and where a fit is exact
// the noise F of some reports); from here on (hundreds of environments) it
// dominates the run.
constexpr long ABSORB_FROM = 64;

// Dot product over n values, summed in ascending order from 0.0.
inline double Dot(const double* a, const double* b, long n) {
    double s = 0.0;
    for (long i = 0; i < n; ++i) s += a[i] * b[i];
    return s;
}

}  // namespace

Hend3_ST::Hend3_ST()
    : _n(0),
      _x_col_num(0),
      _t_col_num(0),
      _SSY(0.0),
      _df_reduced(0.0),
      _SSM_reduced(0.0),
      _SS_test(0.0),
      _df_test(0.0),
      _SS_err(0.0),
      _df_err(0.0) {}

Hend3_ST::~Hend3_ST() = default;

Hend3_ST::Scratch& Hend3_ST::ThreadScratch() {
    thread_local Scratch s;
    return s;
}

// ---------------------------------------------------------------- feeding

void Hend3_ST::PushBackY(const Vec& y) {
    if (y.empty()) throw "Y is a empty vector! Hend3_ST::init";
    _n = static_cast<long>(y.size());
    _Y = y;
}

void Hend3_ST::PushBackY(const Mat&) {}

void Hend3_ST::Init() { _SSY = Dot(_Y.data(), _Y.data(), _n); }

void Hend3_ST::PushBackX(const Mat& group) {
    if (group.empty()) return;
    for (const Vec& c : group) {
        _X.push_back(c.data());
        _X_len.push_back(static_cast<long>(c.size()));
        _X_entries.push_back(nullptr);
    }
    _grp_size.push_back(static_cast<long>(group.size()));
}

void Hend3_ST::PushBackX(const Vec& column) {
    if (column.empty()) return;
    _X.push_back(column.data());
    _X_len.push_back(static_cast<long>(column.size()));
    _X_entries.push_back(nullptr);
    _grp_size.push_back(1);
}

void Hend3_ST::PushBackX(const std::vector<PermuKernel::SparseColumn>& group) {
    if (group.empty()) return;
    for (const PermuKernel::SparseColumn& c : group) {
        if (!c.sparse || c.pos.size() != c.val.size()) throw "A model column is not kept by its entries! Hend3_ST::PushBackX";
        _X.push_back(nullptr);
        // Checked against the observations when the model is read: the
        // column reaches past its last entry.
        _X_len.push_back(c.pos.empty() ? 0 : c.pos.back() + 1);
        _X_entries.push_back(&c);
        ++_x_entries;
    }
    _grp_size.push_back(static_cast<long>(group.size()));
}

void Hend3_ST::PopBackX(long g) {
    if (g > static_cast<long>(_grp_size.size())) throw "Illegal operation! Hend3_ST::PopBackX";
    for (long i = 0; i < g; ++i) {
        const long cols = _grp_size.back();
        _grp_size.pop_back();
        for (std::size_t j = _X.size() - cols; j < _X.size(); ++j) _x_entries -= _X_entries[j] != nullptr;
        _X.resize(_X.size() - cols);
        _X_len.resize(_X_len.size() - cols);
        _X_entries.resize(_X_entries.size() - cols);
    }
}

void Hend3_ST::ClearX() {
    _X.clear();
    _X_len.clear();
    _X_entries.clear();
    _x_entries = 0;
    _grp_size.clear();
}

namespace {

// Whether a model column is too short for n observations: a dense one
// shorter than n, one kept by its entries with an entry at n or past it.
bool ShortColumn(long len, const PermuKernel::SparseColumn* entries, long n) {
    return entries ? len > n : len < n;
}

}  // namespace

const double* Hend3_ST::WholeColumn(long j, Vec& buf) const {
    const PermuKernel::SparseColumn* c = _X_entries[static_cast<size_t>(j)];
    if (!c) return _X[static_cast<size_t>(j)];
    buf.resize(static_cast<size_t>(_n));
    PermuKernel::WriteOut(*c, _n, buf.data());
    return buf.data();
}

void Hend3_ST::PackModel() {
    const long k = static_cast<long>(_X.size());
    for (long j = 0; j < k; ++j)
        if (ShortColumn(_X_len[j], _X_entries[j], _n))
            throw "The model column is shorter than the observations! Hend3_ST::PrepareF_Test";
    _X_pack.resize(static_cast<size_t>(k * _n));
    for (long j = 0; j < k; ++j) {
        double* to = _X_pack.data() + j * _n;
        if (const PermuKernel::SparseColumn* c = _X_entries[j]) {
            PermuKernel::WriteOut(*c, _n, to);
        } else {
            std::copy(_X[j], _X[j] + _n, to);
        }
    }
    thread_local std::vector<const double*> cols;
    cols.resize(static_cast<size_t>(k));
    for (long j = 0; j < k; ++j) cols[j] = _X_pack.data() + j * _n;
    ModelProducts(cols.data(), k);
}

const double* const* Hend3_ST::ModelColumns() {
    const long k = static_cast<long>(_X.size());
    for (long j = 0; j < k; ++j)
        if (ShortColumn(_X_len[j], _X_entries[j], _n))
            throw "The model column is shorter than the observations! Hend3_ST::PrepareF_Test";
    _X_pack = Vec();
    thread_local std::vector<const double*> cols;
    cols.assign(_X.begin(), _X.end());
    ModelProducts(cols.data(), k);
    return cols.data();
}

void Hend3_ST::ModelProducts(const double* const* cols, long k) {
    _x_col_num = k;
    _absorbed.ready = false;
    _XtX.assign(static_cast<size_t>(k * k), 0.0);
    _Xty.assign(static_cast<size_t>(k), 0.0);
    // Packed columns are all whole; columns read in place may be kept by
    // their entries.
    const bool packed = !_X_pack.empty() || k == 0;
    PermuKernel::Gram(cols, k, _n, _Y.data(), _XtX.data(), _Xty.data(), packed ? nullptr : ModelEntries());
}

void Hend3_ST::PrepareF_Test() {
    PackModel();
    // An empty model reduces nothing; without this a model emptied since the
    // last preparation would keep that preparation's reduction.
    _SSM_reduced = 0.0;
    _df_reduced = 0.0;
    _df_absorbed = 0.0;  // the background is fitted, not absorbed
    const long k = _x_col_num;
    if (k < ABSORB_FROM) {
        CalcuSSM(_SSM_reduced, _df_reduced);
        return;
    }
    // The inversion of the whole matrix with no test columns, kept: the same
    // reduction, and every test then absorbs it.
    Absorbed& a = _absorbed;
    a.G = _XtX;
    a.top = 0.0;
    if (k > 0) {
        _df_reduced = MatFunc::SVDInversion_(a.G.data(), k, SVD_TOL, 1.0, &a.top);
        _SSM_reduced = MatFunc::At_B_A___(_Xty.data(), a.G.data(), 0, k);
    }
    a.beta.assign(static_cast<size_t>(k), 0.0);
    for (long i = 0; i < k; ++i) {
        double v = 0.0;
        for (long j = 0; j < k; ++j) v += a.G[i * k + j] * _Xty[j];
        a.beta[i] = v;
    }
    a.finite = std::all_of(a.G.begin(), a.G.end(), [](double v) { return std::isfinite(v); }) &&
               std::all_of(a.beta.begin(), a.beta.end(), [](double v) { return std::isfinite(v); });
    thread_local std::vector<const double*> cols;
    cols.resize(static_cast<size_t>(k));
    for (long j = 0; j < k; ++j) cols[j] = _X_pack.data() + j * _n;
    a.cross.Set(cols.data(), k, _n);
    a.ready = true;
}

void Hend3_ST::PrepareF_Test(const Orders&) {}

void Hend3_ST::PrepareF_Test(std::shared_ptr<const PermuKernel::Table>) {}

// ---------------------------------------------------------------- test columns

void Hend3_ST::CheckColumns(const Mat& T, const char* msg) const {
    for (const Vec& c : T)
        if (static_cast<long>(c.size()) < _n) throw msg;
}

void Hend3_ST::PushBackXtoTest(const Mat& T) {
    if (T.empty()) return;
    CheckColumns(T, "The test column is shorter than the observations! Hend3_ST::PushBackXtoTest");
    _T_pack.assign(T.size() * static_cast<size_t>(_n), 0.0);
    for (size_t c = 0; c < T.size(); ++c)
        for (long i = 0; i < _n; ++i) _T_pack[c * _n + i] = T[c][i];
    _t_col_num = static_cast<long>(T.size());
}

void Hend3_ST::PushBackXtoTest(const Vec& column) {
    if (column.empty()) return;
    if (static_cast<long>(column.size()) < _n)
        throw "The test column is shorter than the observations! Hend3_ST::PushBackXtoTest";
    _T_pack = column;
    _t_col_num = 1;
}

void Hend3_ST::PushBackXtoTest(const Mat& T, double* buffer) const {
    CheckColumns(T, "The test column is shorter than the observations! Hend3_ST::PushBackXtoTest");
    for (size_t c = 0; c < T.size(); ++c)
        for (long i = 0; i < _n; ++i) buffer[c * _n + i] = T[c][i];
}

// The buffer's storage is kept for the next test columns.
void Hend3_ST::PopBackXtoTest() {
    _T_pack.clear();
    _t_col_num = 0;
}

void Hend3_ST::PopBackXtoTestX(double* buffer) const { delete[] buffer; }

// ---------------------------------------------------------------- sums of squares

void Hend3_ST::ModelSSM(const double* const* cols, long t, double& SSM, double& df) const {
    const long k = _x_col_num;
    const long p = k + t;
    if (p == 0) return;
    if (_absorbed.ready) {
        AbsorbedSSM(cols, t, SSM, df);
        return;
    }
    Scratch& s = ThreadScratch();
    s.A.resize(static_cast<size_t>(p * p));
    s.b.resize(static_cast<size_t>(p));
    double* A = s.A.data();
    double* b = s.b.data();
    // Model block from the preparation; the dot products are the ones a fresh
    // computation would form, in the same order.
    for (long i = 0; i < k; ++i) {
        b[i] = _Xty[i];
        for (long j = 0; j < k; ++j) A[i * p + j] = _XtX[i * k + j];
    }
    // Test column c against y, the model columns and test columns c .. t-1,
    // the sums side by side.
    thread_local std::vector<const double*> with;
    thread_local Vec dots;
    with.resize(static_cast<size_t>(1 + k + t));
    dots.resize(with.size());
    for (long c = 0; c < t; ++c) {
        const long r = k + c;
        with[0] = _Y.data();
        for (long j = 0; j < k; ++j) with[1 + j] = _X_pack.data() + j * _n;
        for (long d = c; d < t; ++d) with[1 + k + d - c] = cols[d];
        PermuKernel::Dots(cols[c], with.data(), 1 + k + t - c, _n, dots.data());
        b[r] = dots[0];
        for (long j = 0; j < k; ++j) A[r * p + j] = A[j * p + r] = dots[1 + j];
        for (long d = c; d < t; ++d) A[r * p + k + d] = A[(k + d) * p + r] = dots[1 + k + d - c];
    }
    df = MatFunc::SVDInversion_(A, p, SVD_TOL);
    SSM = MatFunc::At_B_A___(b, A, 0, p);
}

void Hend3_ST::AbsorbedSSM(const double* const* cols, long t, double& SSM, double& df) const {
    const long k = _x_col_num;
    const Absorbed& a = _absorbed;
    SSM = _SSM_reduced;
    df = _df_reduced;
    if (t <= 0) return;
    // Per column c: X'T_c (XT, k a column), T_c'y and T_c'T_d for d >= c.
    thread_local Vec XT, W, S, r;
    thread_local std::vector<const double*> with;
    thread_local Vec dots;
    XT.resize(static_cast<size_t>(k * t));
    W.resize(static_cast<size_t>(k * t));
    S.resize(static_cast<size_t>(t * t));
    r.resize(static_cast<size_t>(t));
    with.resize(static_cast<size_t>(1 + t));
    dots.resize(with.size());
    double longest = 0.0;  // the largest diagonal entry of T'T
    // A test column mostly of zeros (a locus's code in one environment of
    // many) takes its cross products over its entries: where every value is
    // finite, the plain sums but for zero products, the same bits. At 1,000
    // environments the dense T'T is 1,000^2 / 2 sums over every record.
    thread_local std::vector<PermuKernel::SparseColumn> sparse;
    sparse.resize(static_cast<size_t>(t));
    bool finite = true;
    for (long i = 0; i < _n && finite; ++i) finite = std::isfinite(_Y[i]);
    for (long c = 0; c < t && finite; ++c)
        for (long i = 0; i < _n && finite; ++i) finite = std::isfinite(cols[c][i]);
    for (long c = 0; c < t; ++c)
        if (!finite || !PermuKernel::SparseOf(cols[c], _n, sparse[static_cast<size_t>(c)]))
            sparse[static_cast<size_t>(c)].sparse = false;
    for (long c = 0; c < t; ++c) {
        a.cross.Dots(cols[c], XT.data() + c * k);
        with[0] = _Y.data();
        for (long d = c; d < t; ++d) with[1 + d - c] = cols[d];
        const PermuKernel::SparseColumn& sc = sparse[static_cast<size_t>(c)];
        if (sc.sparse) {
            for (long j = 0; j < 1 + t - c; ++j) dots[j] = PermuKernel::SparseDot(sc, with[j]);
        } else {
            PermuKernel::Dots(cols[c], with.data(), 1 + t - c, _n, dots.data());
        }
        r[c] = dots[0];
        for (long d = c; d < t; ++d) S[c * t + d] = S[d * t + c] = dots[1 + d - c];
        longest = std::max(longest, dots[1]);
    }
    // W = G X'T; then T'My = T'y - (X'T)' beta and T'MT = T'T - (X'T)' W.
    // Where every value is finite, the sums over X'T_c run over its entries
    // that are not zero (a column in one environment meets the model's
    // columns of that environment alone): the same terms in the same order
    // but for zero products, the same bits.
    thread_local std::vector<long> nz, nz_start;
    nz.clear();
    nz_start.assign(static_cast<size_t>(t + 1), 0);
    bool skip = a.finite;
    for (long c = 0; c < t && skip; ++c) {
        const double* x = XT.data() + c * k;
        for (long j = 0; j < k && skip; ++j) {
            skip = std::isfinite(x[j]);
            if (x[j] != 0.0) nz.push_back(j);
        }
        nz_start[c + 1] = static_cast<long>(nz.size());
    }
    for (long c = 0; c < t; ++c) {
        const double* x = XT.data() + c * k;
        double* w = W.data() + c * k;
        if (skip) {
            const long* j0 = nz.data() + nz_start[c];
            const long m = nz_start[c + 1] - nz_start[c];
            for (long i = 0; i < k; ++i) {
                const double* g = a.G.data() + i * k;
                double v = 0.0;
                for (long e = 0; e < m; ++e) v += g[j0[e]] * x[j0[e]];
                w[i] = v;
            }
            double v = 0.0;
            for (long e = 0; e < m; ++e) v += x[j0[e]] * a.beta[j0[e]];
            r[c] -= v;
            continue;
        }
        for (long i = 0; i < k; ++i) {
            const double* g = a.G.data() + i * k;
            double v = 0.0;
            for (long j = 0; j < k; ++j) v += g[j] * x[j];
            w[i] = v;
        }
        double v = 0.0;
        for (long j = 0; j < k; ++j) v += x[j] * a.beta[j];
        r[c] -= v;
    }
    for (long c = 0; c < t; ++c)
        for (long d = c; d < t; ++d) {
            const double* x = XT.data() + c * k;
            const double* w = W.data() + d * k;
            double v = 0.0;
            if (skip) {
                for (long e = nz_start[c]; e < nz_start[c + 1]; ++e) v += x[nz[e]] * w[nz[e]];
            } else {
                for (long j = 0; j < k; ++j) v += x[j] * w[j];
            }
            S[c * t + d] -= v;
            if (d != c) S[d * t + c] = S[c * t + d];
        }
    // The whole matrix's cut is SVD_TOL times its largest singular value (at
    // least 1), which is at least that of X'X, of T'MT and T'T's largest
    // diagonal entry (and at most their sum over t): the floor of T'MT's.
    const double floor = std::max(1.0, std::max(a.top, longest));
    const double rank = MatFunc::SVDInversion_(S.data(), t, SVD_TOL, floor, nullptr);
    SSM = _SSM_reduced + MatFunc::At_B_A___(r.data(), S.data(), 0, t);
    df = _df_reduced + rank;
}

const double* const* Hend3_ST::PendingColumns() const {
    std::vector<const double*>& cols = ThreadScratch().cols;
    cols.resize(static_cast<size_t>(_t_col_num));
    for (long c = 0; c < _t_col_num; ++c) cols[c] = _T_pack.data() + c * _n;
    return cols.data();
}

void Hend3_ST::CalcuSSM(double& SSM, double& df) const { ModelSSM(PendingColumns(), _t_col_num, SSM, df); }

double Hend3_ST::SSX(double& SSM, double& SSE) const {
    double df = 0.0;
    CalcuSSM(SSM, df);
    SSE = _SSY - SSM;
    return df;
}

double Hend3_ST::SSX(Mat&, Mat&) { return 0.0; }

// ---------------------------------------------------------------- tests

void Hend3_ST::RecordTest(double ss_test, double df_test, double ss_err, double df_err) {
    std::lock_guard<std::mutex> lock(_result_mutex);
    _SS_test = ss_test;
    _df_test = df_test;
    _SS_err = ss_err;
    _df_err = df_err;
}

double Hend3_ST::F_Test(const Mat& T, double& F, bool wantP) {
    double ssm_full = 0.0, df_full = 0.0;
    if (!T.empty()) {
        // Concurrent form: the caller's columns are read in place.
        CheckColumns(T, "The test column is shorter than the observations! Hend3_ST::F_Test");
        Scratch& s = ThreadScratch();
        s.cols.resize(T.size());
        for (size_t c = 0; c < T.size(); ++c) s.cols[c] = T[c].data();
        ModelSSM(s.cols.data(), static_cast<long>(T.size()), ssm_full, df_full);
    } else {
        CalcuSSM(ssm_full, df_full);
        PopBackXtoTest();
    }
    return FullModelTest(ssm_full, df_full, F, wantP);
}

double Hend3_ST::FullModelTest(double ssm_full, double df_full, double& F, bool wantP) {
    double sse = std::fabs(_SSY - ssm_full);
    double ss = std::fabs(ssm_full - _SSM_reduced);
    const double df2 = static_cast<double>(_n) - _df_absorbed - df_full;
    const double df1 = std::fabs(df_full - _df_reduced);
    const FGuard g = FRatio(ss, df1, sse, df2, F);
    RecordTest(ss, df1, sse, df2);
    if (!wantP) return 0.0;
    if (g == F_GUARD_DF) return 1.0;
    return StatFunc::F_prob(df1, df2, F);
}

void Hend3_ST::PrepareOrthonormalTests() {
    const std::size_t n = static_cast<std::size_t>(_n);
    // Modified Gram-Schmidt: a column with no more than 1e-10 of its length
    // off the columns before it adds no direction.
    auto off_basis = [&](double* v) {
        for (long m = 0; m < _q_bg; ++m) {
            const double* q = _Q_bg.data() + static_cast<std::size_t>(m) * n;
            const double d = LaneDots::Dot(q, v, n);
            for (std::size_t i = 0; i < n; ++i) v[i] -= d * q[i];
        }
    };
    _Q_bg.clear();
    _q_bg = 0;
    Vec v;
    for (long j = 0; j < _x_col_num; ++j) {
        v.assign(_X_pack.begin() + static_cast<std::ptrdiff_t>(j * _n),
                 _X_pack.begin() + static_cast<std::ptrdiff_t>((j + 1) * _n));
        const double s0 = LaneDots::Dot(v.data(), v.data(), n);
        off_basis(v.data());
        const double s = LaneDots::Dot(v.data(), v.data(), n);
        if (!(s > 1e-10 * s0)) continue;
        const double inv = 1.0 / std::sqrt(s);
        for (double& x : v) x *= inv;
        _Q_bg.insert(_Q_bg.end(), v.begin(), v.end());
        ++_q_bg;
    }
    _e_bg.assign(_Y.begin(), _Y.begin() + _n);
    off_basis(_e_bg.data());
    _qe_width = (static_cast<std::size_t>(_q_bg) + 1 + 7) / 8 * 8;
    _QE_rows.assign(n * _qe_width, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        double* row = _QE_rows.data() + i * _qe_width;
        row[0] = _e_bg[i];
        for (long b = 0; b < _q_bg; ++b) row[b + 1] = _Q_bg[static_cast<std::size_t>(b) * n + i];
    }
}

void Hend3_ST::ResidualsAndLeverages(Vec& e, Vec& leverage) const {
    const std::size_t n = static_cast<std::size_t>(_n);
    e = _e_bg;
    leverage.assign(n, 0.0);
    for (long b = 0; b < _q_bg; ++b) {
        const double* q = _Q_bg.data() + static_cast<std::size_t>(b) * n;
        for (std::size_t i = 0; i < n; ++i) leverage[i] += q[i] * q[i];
    }
}

double Hend3_ST::F_TestOrthonormal(const Mat& T, double& F, bool wantP) {
    CheckColumns(T, "The test column is shorter than the observations! Hend3_ST::F_TestOrthonormal");
    const std::size_t n = static_cast<std::size_t>(_n);
    const long t = static_cast<long>(T.size());
    const long k = _q_bg;
    // Per column j: C[j] = its cross products with the model basis, g[j] with
    // the observations off the model.
    thread_local Vec C, g, len;
    C.resize(static_cast<std::size_t>(t * k));
    g.resize(static_cast<std::size_t>(t));
    len.resize(static_cast<std::size_t>(t));
    for (long j = 0; j < t; ++j) {
        const double* u = T[j].data();
        len[j] = LaneDots::Dot(u, u, n);
        g[j] = LaneDots::Dot(u, _e_bg.data(), n);
        for (long b = 0; b < k; ++b) C[j * k + b] = LaneDots::Dot(u, _Q_bg.data() + static_cast<std::size_t>(b) * n, n);
    }
    return OrthonormalFactorTest(t, len.data(), g.data(), C.data(), F, wantP);
}

void Hend3_ST::OrthonormalClassSums(const int* cls, long G, const double* scale, Vec& sums) const {
    const std::size_t g = static_cast<std::size_t>(G);
    const std::size_t w = _qe_width;
    const std::size_t cols = static_cast<std::size_t>(_q_bg) + 1;
    // Four running sums a class, line i adding to sum i mod 4: neighbouring
    // lines of one class do not wait on each other's addition. Eight columns
    // a pass, line by line, so that the sums stay in the nearest cache.
    thread_local Vec acc;
    sums.resize(cols * g);
    for (std::size_t b0 = 0; b0 < cols; b0 += 8) {
        acc.resize(4 * g * 8);
        zero(acc);
        LaneDots::ClassRowSums8(_QE_rows.data() + b0, w, cls, static_cast<std::size_t>(_n), g, acc.data());
        const double* a0 = acc.data();
        const double* a1 = a0 + g * 8;
        const double* a2 = a1 + g * 8;
        const double* a3 = a2 + g * 8;
        for (std::size_t b = b0; b < std::min(cols, b0 + 8); ++b) {
            double* s = sums.data() + b * g;
            for (std::size_t c = 0; c < g; ++c) {
                const std::size_t at = c * 8 + (b - b0);
                s[c] = ((a0[at] + a1[at]) + (a2[at] + a3[at])) * scale[c];
            }
        }
    }
}

double Hend3_ST::F_TestOrthonormalClasses(const Mat& U, const Vec& sums, double& F, bool wantP) {
    const long t = static_cast<long>(U.size());
    const long G = t > 0 ? static_cast<long>(U[0].size()) : 0;
    thread_local std::vector<const double*> cols;
    thread_local std::vector<long> first, size;
    cols.resize(static_cast<std::size_t>(t));
    first.assign(static_cast<std::size_t>(t), 0);
    size.assign(static_cast<std::size_t>(t), G);
    for (long j = 0; j < t; ++j) cols[j] = U[j].data();
    return F_TestOrthonormalClassRuns(t, cols.data(), first.data(), size.data(), sums, G, F, wantP);
}

double Hend3_ST::F_TestOrthonormalClassRuns(long t, const double* const* cols, const long* first, const long* size,
                                            const Vec& sums, long G, double& F, bool wantP) {
    const long k = _q_bg;
    const std::size_t g_all = static_cast<std::size_t>(G);
    if (sums.size() != static_cast<std::size_t>(k + 1) * g_all)
        throw "The class sums don't match the columns! Hend3_ST::F_TestOrthonormalClasses";
    thread_local Vec C, g, len, gC;
    C.resize(static_cast<std::size_t>(t * k));
    g.resize(static_cast<std::size_t>(t));
    len.resize(static_cast<std::size_t>(t));
    const std::size_t k1 = static_cast<std::size_t>(k) + 1;
    gC.resize(static_cast<std::size_t>(t) * k1);
    // Columns of one run of classes together: their products with the
    // observations' and the basis columns' sums (gC row j: g[j], then C[j]).
    for (long j0 = 0; j0 < t;) {
        long j1 = j0 + 1;
        while (j1 < t && first[j1] == first[j0] && size[j1] == size[j0]) ++j1;
        if (first[j0] < 0 || size[j0] < 0 || first[j0] + size[j0] > G)
            throw "A test column runs past the classes! Hend3_ST::F_TestOrthonormalClassRuns";
        const std::size_t m = static_cast<std::size_t>(size[j0]);
        LaneDots::DotsMany(cols + j0, static_cast<std::size_t>(j1 - j0), sums.data() + first[j0], g_all, k1, m,
                           gC.data() + static_cast<std::size_t>(j0) * k1);
        for (long j = j0; j < j1; ++j) len[j] = LaneDots::Dot(cols[j], cols[j], m);
        j0 = j1;
    }
    for (long j = 0; j < t; ++j) {
        const double* row = gC.data() + static_cast<std::size_t>(j) * k1;
        g[j] = row[0];
        std::copy(row + 1, row + k1, C.data() + static_cast<std::size_t>(j * k));
    }
    return OrthonormalFactorTest(t, len.data(), g.data(), C.data(), F, wantP);
}

double Hend3_ST::OrthonormalFactorTest(long t, const double* len, const double* g, const double* C, double& F,
                                       bool wantP) {
    const long k = _q_bg;
    // M T (T off the model) has the cross products S = T'T - C C'. S is
    // factored in column order (Cholesky, L row by row), a column whose part
    // off the model and the columns before it is within SVD_TOL of its
    // length adding nothing; each kept column adds the square of its
    // whitened g to the test's sum of squares.
    thread_local Vec L, LT, z, CT, SC;
    thread_local std::vector<char> kept;
    const std::size_t tt = static_cast<std::size_t>(t);
    L.resize(tt * tt);
    LT.resize(tt * tt);  // L by columns: LT[m t + l] = L[l][m]
    zero(L);
    zero(LT);
    z.assign(tt, 0.0);
    kept.assign(tt, 0);
    // C column by column (CT[b tp + l] = C[l k + b]), so that a row's cross
    // products with every column before it are one sweep over l per b: each
    // sum still takes its terms in the order of b. Rows padded to whole
    // lanes of eight: a sweep runs past j into entries nothing reads.
    const std::size_t tp = (tt + 7) / 8 * 8;
    CT.resize(tp * static_cast<std::size_t>(k));
    zero(CT);
    for (long l = 0; l < t; ++l)
        for (long b = 0; b < k; ++b) CT[static_cast<std::size_t>(b) * tp + static_cast<std::size_t>(l)] = C[l * k + b];
    // Row j of SC: S[j][l] for l < j less nothing yet (the columns' own
    // cross products are 0). Rows are independent: four at a time.
    SC.resize(tt * tp);
    zero(SC);
    for (std::size_t j0 = 0; j0 < tt; j0 += 4) {
        const std::size_t rows = std::min<std::size_t>(4, tt - j0);
        const std::size_t upto = (j0 + rows - 1 + 7) / 8 * 8;  // l < the block's last row, whole lanes
        LaneDots::SubtractRowsMany(SC.data() + j0 * tp, tp, C + j0 * static_cast<std::size_t>(k),
                                   static_cast<std::size_t>(k), rows, CT.data(), tp, static_cast<std::size_t>(k), upto);
    }
    double ss = 0.0;
    long rank = 0;
    for (long j = 0; j < t; ++j) {
        const double* cj = C + j * k;
        double* Lj = L.data() + j * t;
        double* sc = SC.data() + static_cast<std::size_t>(j) * tp;
        // Forward substitution a column at a time: entry l takes L[j][m]
        // L[l][m] off in the order of m, as a sum over m < l would, and an
        // unkept column m (its L[j][m] 0) takes nothing off.
        for (long m = 0; m < j; ++m) {
            if (!kept[m]) continue;
            Lj[m] = sc[m] / L[m * t + m];
            if (m + 1 < j) LaneDots::Subtract(sc + m + 1, LT.data() + m * t + m + 1, Lj[m], static_cast<std::size_t>(j - m - 1));
        }
        double d = len[j];
        for (long b = 0; b < k; ++b) d -= cj[b] * cj[b];
        for (long l = 0; l < j; ++l) d -= Lj[l] * Lj[l];
        if (!(d > SVD_TOL * len[j])) {
            std::fill(Lj, Lj + j, 0.0);  // read as 0 by the columns after it
            continue;
        }
        Lj[j] = std::sqrt(d);
        for (long m = 0; m <= j; ++m) LT[m * t + j] = Lj[m];
        double r = g[j];
        for (long l = 0; l < j; ++l) r -= Lj[l] * z[l];
        z[j] = r / Lj[j];
        ss += z[j] * z[j];
        kept[j] = 1;
        ++rank;
    }
    return FullModelTest(_SSM_reduced + ss, _df_reduced + static_cast<double>(rank), F, wantP);
}

void Hend3_ST::F_Test(const Mat&, Vec&) {}
void Hend3_ST::F_Test(const Mat&, Vec&, bool) {}
void Hend3_ST::F_Test(const Mat&, Vec&, int) {}
void Hend3_ST::F_Test(const Mat&, Vec&, bool, int) {}
void Hend3_ST::F_Test_(long, const std::vector<Mat>&, Mat&) {}
void Hend3_ST::F_Test_omp(long, long, const std::vector<Mat>&, Mat&) {}
void Hend3_ST::get_Y(float*) const {}
void Hend3_ST::F_Test(const Mat&, Vec&, Vec&) {}
void Hend3_ST::F_TestSets(long, const std::vector<Mat>&, Mat&, bool, Mat*) {}

void Hend3_ST::F_TestSetsInPlace(long count, std::vector<Mat>& sets, Mat& F, bool record, Mat* p) {
    F_TestSets(count, sets, F, record, p);
}

long Hend3_ST::ScanSets(long, long, const std::function<void(long, Mat&)>&, const std::function<void(long, double)>&,
                        double*, bool, std::exception_ptr&) {
    throw "This test engine has no permutation scan! Hend3_ST::ScanSets";
}

long Hend3_ST::ScanColumnSets(long, long, long, const std::function<long(long, const double**)>&,
                              const std::function<void(long, double)>&, double*, bool, std::exception_ptr&) {
    throw "This test engine has no permutation scan! Hend3_ST::ScanColumnSets";
}

double* const* Hend3_ST::OwnColumns(long count, std::vector<Mat>& sets) {
    std::vector<double*>& own = ThreadScratch().own;
    own.clear();
    for (long k = 0; k < count && k < static_cast<long>(sets.size()); ++k)
        for (Vec& col : sets[k]) own.push_back(col.data());
    return own.data();
}

void Hend3_ST::DF(double& df1, double& df2) const {
    std::lock_guard<std::mutex> lock(_result_mutex);
    df1 = _df_test;
    df2 = _df_err;
}

void Hend3_ST::MSX(double& ms1, double& ms2) const {
    std::lock_guard<std::mutex> lock(_result_mutex);
    ms1 = _SS_test;
    ms2 = _SS_err;
}

// ---------------------------------------------------------------- residuals

void Hend3_ST::EstResidue(const double* y, double* e) const {
    const long k = _x_col_num;
    // This thread's working storage: a refilled engine prepared again
    // allocates nothing here.
    Scratch& w = ThreadScratch();
    w.A.assign(static_cast<size_t>(k * k), 0.0);
    double* A = w.A.data();
    for (long a = 0; a < k; ++a)
        for (long b = a; b < k; ++b)
            A[a * k + b] = A[b * k + a] = Dot(_X_pack.data() + a * _n, _X_pack.data() + b * _n, _n);
    MatFunc::SVDInversion_(A, k, SVD_TOL);  // k = 0 is refused here
    EstResidue(y, A, e);
}

void Hend3_ST::EstResidue(const double* y, const double* inverse, double* e) const {
    thread_local std::vector<const double*> cols;
    cols.resize(static_cast<size_t>(std::max(_x_col_num, 0L)));
    for (long j = 0; j < _x_col_num; ++j) cols[j] = _X_pack.data() + j * _n;
    EstResidue(cols.data(), y, inverse, e);
}

void Hend3_ST::EstResidue(const double* const* cols, const double* y, const double* inverse, double* e,
                          const PermuKernel::SparseColumn* const* entries) const {
    const long k = _x_col_num, n = _n;
    // An empty model is refused, as the inversion of its cross products is.
    if (k <= 0) throw "Can not inverse this matrix! mat_function::inverse_svdcmp";
    Scratch& w = ThreadScratch();
    w.b.resize(static_cast<size_t>(k));
    w.w.resize(static_cast<size_t>(k));
    double* xty = w.b.data();
    double* beta = w.w.data();
    // A column kept by its entries (all finite) is summed over them: the
    // products skipped are zeros, which change no sum from +0 while y and
    // the coefficients are finite; otherwise it is written out.
    bool finite = true;
    if (entries)
        for (long i = 0; i < n && finite; ++i) finite = std::isfinite(y[i]);
    thread_local Vec whole;
    auto column = [&](long j) {
        whole.resize(static_cast<size_t>(n));
        PermuKernel::WriteOut(*entries[j], n, whole.data());
        return whole.data();
    };
    for (long j = 0; j < k; ++j) {
        if (!entries || !entries[j])
            xty[j] = Dot(cols[j], y, n);
        else
            xty[j] = finite ? PermuKernel::SparseDot(*entries[j], y) : Dot(column(j), y, n);
    }
    for (long j = 0; j < k; ++j) {
        double s = 0.0;
        for (long l = 0; l < k; ++l) s += inverse[j * k + l] * xty[l];
        beta[j] = s;
    }
    // The fitted values summed column after column (each entry still in
    // ascending j from 0.0), reading the model along its columns. e may be y.
    thread_local Vec fit;
    fit.assign(static_cast<size_t>(n), 0.0);
    for (long j = 0; j < k; ++j) {
        const double b = beta[j];
        if (entries && entries[j] && std::isfinite(b)) {
            const PermuKernel::SparseColumn& c = *entries[j];
            for (size_t u = 0; u < c.pos.size(); ++u) fit[static_cast<size_t>(c.pos[u])] += c.val[u] * b;
            continue;
        }
        const double* x = entries && entries[j] ? column(j) : cols[j];
        for (long i = 0; i < n; ++i) fit[i] += x[i] * b;
    }
    for (long i = 0; i < n; ++i) e[i] = y[i] - fit[i];
}

// Residuals of the mixed model y = mean + sum_j x_j u_j + e with the first
// model column fixed and the others random at variance ratio 1:
// y <- (M - M11'M / 1'M1) y with M = (I + sum_j x_j x_j')^-1, built by
// Sherman-Morrison updates with the full product M x_j.
void Hend3_ST::EstResidue() {
    const long n = _n;
    if (n == 0) return;
    Mat M(static_cast<size_t>(n), Vec(static_cast<size_t>(n), 0.0));
    for (long i = 0; i < n; ++i) M[i][i] = 1.0;
    Vec u(static_cast<size_t>(n));
    for (long j = 1; j < _x_col_num; ++j) {
        const double* x = _X_pack.data() + j * n;
        for (long i = 0; i < n; ++i) u[i] = Dot(M[i].data(), x, n);
        const double d = 1.0 + Dot(x, u.data(), n);
        for (long i = 0; i < n; ++i)
            for (long l = 0; l < n; ++l) M[i][l] -= u[i] * u[l] / d;
    }
    Vec r(static_cast<size_t>(n), 0.0);
    double s = 0.0;
    for (long i = 0; i < n; ++i) {
        for (long l = 0; l < n; ++l) r[i] += M[i][l];
        s += r[i];
    }
    Vec out(static_cast<size_t>(n), 0.0);
    for (long i = 0; i < n; ++i) {
        double v = 0.0;
        for (long l = 0; l < n; ++l) v += (M[i][l] - r[i] * r[l] / s) * _Y[l];
        out[i] = v;
    }
    _Y.swap(out);
}

// ---------------------------------------------------------------- dump

void Hend3_ST::WriteModel(std::ostream& os, const char* n_label, const char* grp_label,
                          const char* data_label) const {
    for (size_t j = 0; j < _X.size(); ++j)
        if (ShortColumn(_X_len[j], _X_entries[j], _n))
            throw "The model column is shorter than the observations! Hend3_ST::Output";
    os << n_label << _n << std::endl;
    os << grp_label << std::endl;
    for (long g : _grp_size) os << g << " ";
    os << std::endl;
    os << data_label << std::endl;
    // Columns kept by their entries are written out first.
    std::vector<Vec> whole(_X.size());
    std::vector<const double*> cols(_X.size());
    for (size_t j = 0; j < _X.size(); ++j) cols[j] = WholeColumn(static_cast<long>(j), whole[j]);
    for (long i = 0; i < _n; ++i) {
        os << _Y[i] << " ";
        for (const double* x : cols) os << x[i] << " ";
        os << std::endl;
    }
}

void Hend3_ST::Output(std::ostream& os) const { WriteModel(os, "_n = ", "Factor level number: ", "Data lines: "); }

// ---------------------------------------------------------------- selection

std::vector<long> Hend3_ST::ModelSlct(const std::vector<Mat>& candidates, double entry, double stay, long method,
                                      bool fdr) {
    switch (method) {
        case 0:
            return Forward(candidates, entry, fdr);
        case 1:
            return Backward(candidates, stay, fdr);
        case 2:
            return Stepwise(candidates, entry, stay, fdr);
        default:
            throw "Illegal method Option! Hend3_ST::ModelSlct";
    }
}

namespace {
// Tests on an engine: the model's candidates pushed onto its background
// (pushed counts the groups now on it; the caller pops them).
Hend3_ST::StepTests EngineTests(Hend3_ST& h, const std::vector<Hend3_ST::Mat>& candidates, long& pushed) {
    Hend3_ST::StepTests tests;
    tests.prepare = [&h, &candidates, &pushed](const std::vector<long>& model) {
        h.PopBackX(pushed);
        pushed = 0;
        for (long c : model) {
            if (candidates[c].empty()) continue;
            h.PushBackX(candidates[c]);
            ++pushed;
        }
        h.PrepareF_Test();
    };
    tests.p = [&h, &candidates](long c) {
        double F = 0.0;
        return h.F_Test(candidates[c], F, true);
    };
    return tests;
}
}  // namespace

bool Hend3_ST::SlctEntry(const std::vector<Mat>& candidates, std::vector<long>& selected,
                         std::vector<long>& remaining, double level, bool fdr) {
    long pushed = 0;
    const bool entered = SlctEntry(EngineTests(*this, candidates, pushed), selected, remaining, level, fdr);
    PopBackX(pushed);
    return entered;
}

bool Hend3_ST::SlctStay(const std::vector<Mat>& candidates, std::vector<long>& selected, std::vector<long>& removed,
                        double level, bool fdr) {
    long pushed = 0;
    const bool left = SlctStay(EngineTests(*this, candidates, pushed), selected, removed, level, fdr);
    PopBackX(pushed);
    return left;
}

bool Hend3_ST::SlctEntry(const StepTests& tests, std::vector<long>& selected, std::vector<long>& remaining,
                         double level, bool fdr) {
    if (remaining.empty()) return false;
    tests.prepare(selected);
    Vec p(remaining.size());
    for (size_t r = 0; r < remaining.size(); ++r) p[r] = tests.p(remaining[r]);
    if (fdr) level = StatFunc::ControlFDR(p, level, true);
    size_t best = 0;
    for (size_t r = 1; r < p.size(); ++r)
        if (p[r] < p[best]) best = r;
    if (!(p[best] < level)) return false;
    selected.push_back(remaining[best]);
    remaining.erase(remaining.begin() + static_cast<long>(best));
    return true;
}

bool Hend3_ST::SlctStay(const StepTests& tests, std::vector<long>& selected, std::vector<long>& removed,
                        double level, bool fdr) {
    if (selected.empty()) return false;
    Vec p(selected.size());
    std::vector<long> others;
    for (size_t i = 0; i < selected.size(); ++i) {
        others.clear();
        for (size_t j = 0; j < selected.size(); ++j)
            if (j != i) others.push_back(selected[j]);
        tests.prepare(others);
        p[i] = tests.p(selected[i]);
    }
    if (fdr) level = StatFunc::ControlFDR(p, level, true);
    size_t worst = 0;
    for (size_t i = 1; i < p.size(); ++i)
        if (p[i] > p[worst]) worst = i;
    if (!(p[worst] >= level)) return false;
    removed.push_back(selected[worst]);
    selected.erase(selected.begin() + static_cast<long>(worst));
    return true;
}

std::vector<long> Hend3_ST::Forward(const std::vector<Mat>& candidates, double level, bool fdr) {
    std::vector<long> selected, remaining;
    for (size_t c = 0; c < candidates.size(); ++c) remaining.push_back(static_cast<long>(c));
    while (!remaining.empty() && SlctEntry(candidates, selected, remaining, level, fdr)) {
    }
    return selected;
}

std::vector<long> Hend3_ST::Backward(const std::vector<Mat>& candidates, double level, bool fdr) {
    std::vector<long> selected, removed;
    for (size_t c = 0; c < candidates.size(); ++c) selected.push_back(static_cast<long>(c));
    while (!selected.empty() && SlctStay(candidates, selected, removed, level, fdr)) {
    }
    return selected;
}

std::vector<long> Hend3_ST::Stepwise(const std::vector<Mat>& candidates, double entry, double stay, bool fdr) {
    long pushed = 0;
    const std::vector<long> selected =
        Stepwise(static_cast<long>(candidates.size()), EngineTests(*this, candidates, pushed), entry, stay, fdr);
    PopBackX(pushed);
    return selected;
}

std::vector<long> Hend3_ST::Stepwise(long count, const StepTests& tests, double entry, double stay, bool fdr) {
    constexpr int MAX_CYCLES = 50;
    std::vector<long> selected, remaining;
    std::vector<std::vector<long>> history;
    for (long c = 0; c < count; ++c) remaining.push_back(c);
    for (int cycle = 0; cycle < MAX_CYCLES; ++cycle) {
        if (!SlctEntry(tests, selected, remaining, entry, fdr)) break;
        bool seen = false;
        for (const auto& h : history)
            if (h == selected) seen = true;
        if (seen) break;
        history.push_back(selected);
        for (int s = 0; s < MAX_CYCLES; ++s)
            if (!SlctStay(tests, selected, remaining, stay, fdr)) break;
        if (remaining.empty()) break;
    }
    return selected;
}

void Hend3_ST::FRatios(const double* ssm, long R, double ssy, double ssm_reduced, double df1, double df2, double* F) {
    if (DFGuard(df1, df2)) {
        std::fill(F, F + R, 0.0);
        return;
    }
    long r = 0;
#if VARNEX_RATIO_LANES
    if (PermuKernel::CurrentPath() == PermuKernel::Path::AVX512)
        r = RatiosAvx512(ssm, R, ssy, ssm_reduced, df1, df2, static_cast<double>(CommFunc::FLOAT_TOL), UNUSABLE_ABOVE,
                         F);
#endif
    for (; r < R; ++r) {
        double sse = std::fabs(ssy - ssm[r]);
        double ss = std::fabs(ssm[r] - ssm_reduced);
        FRatio(ss, df1, sse, df2, F[r]);
    }
}
