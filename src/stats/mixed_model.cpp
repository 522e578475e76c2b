#include "stats/mixed_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <typeinfo>

#include "common/CommFunc.h"
#include "common/MatFunc.h"
#include "common/StatFunc.h"

namespace {

const long START_SEED = -5251949;
const long MAX_ITERATION = 200;

// Observations whose standard deviation lies in [2^-8, 2^8) are
// used as they are; others are divided by 2^k so that it lies in [1, 2).
const int SD_MIN_EXP = -8;
const int SD_MAX_EXP = 8;

}  // namespace

// Exponent k of the power of two that brings the spread of y into the
// working range (0 when it already is there, when y has no spread, or when
// the spread is not finite). The spread is taken of y / max|y|, so squares
// cannot overflow.
int mixed_model::scale_exponent(const vector& y) {
    double m = 0.0;
    for (double v : y) m = std::max(m, std::fabs(v));
    if (!(m > 0.0) || !std::isfinite(m)) return 0;
    const double n = static_cast<double>(y.size());
    double mean = 0.0;
    for (double v : y) mean += v / m;
    mean /= n;
    double ss = 0.0;
    for (double v : y) ss += (v / m - mean) * (v / m - mean);
    const double sd = std::sqrt(ss / n) * m;
    if (!(sd > 0.0) || !std::isfinite(sd)) return 0;
    int e = 0;
    std::frexp(sd, &e);  // sd = f 2^e, f in [0.5, 1)
    const int k = e - 1;  // sd / 2^k in [1, 2)
    return (k >= SD_MIN_EXP && k < SD_MAX_EXP) ? 0 : k;
}

namespace {

// Tolerance of the generalised inverse of the MINQUE coefficient matrix,
// loosened as the system grows.
double H_tolerance(long order) {
    if (order <= 99) return 1e-12;
    if (order <= 999) return 1e-10;
    return 1e-8;
}

}  // namespace

mixed_model::mixed_model()
    : _seed(START_SEED),
      _y_exp(0),
      _n(0),
      _X_c(0),
      _U_c(0),
      _r(0),
      _cross(0),
      _var_est_mtd(1),
      _fix_est_mtd(1),
      _rand_est_mtd(1) {}

mixed_model::~mixed_model() {}

// ---------------------------------------------------------------------------
// Set-up

void mixed_model::import_data(const vector& Y) {
    if (Y.empty()) throw "\"Y\" is a empty vector! mixed_model::import";
    // The tolerances of the estimators are absolute, so the observations
    // are carried in a unit where their spread is moderate; a power of two
    // keeps the division exact and the results are scaled back on output.
    _y_exp = scale_exponent(Y);
    _Y = Y;
    if (_y_exp != 0)
        for (double& v : _Y) v = std::ldexp(v, -_y_exp);
    _n = static_cast<long>(Y.size());
    _Uu_c.assign(1, _n);
    _r = 0;
}

void mixed_model::push_back_X(const vector& column) {
    if (static_cast<long>(column.size()) != _n) throw "The size of \"X_col\" and \"_n\" mismatch! mixed_model::push_back_X";
    _X.push_back(column);
    _X_c = static_cast<long>(_X.size());
}

void mixed_model::push_back_X(const matrix& columns) {
    if (columns.empty()) throw "\"X\" is empty! mixed_model::push_back_X";
    // Every column is checked, not only the first: a shorter one would be read
    // past its end by every product with X.
    for (const vector& c : columns)
        if (static_cast<long>(c.size()) != _n) throw "The size of \"X\" and \"_n\" mismatch! mixed_model::push_back_X";
    _X.insert(_X.end(), columns.begin(), columns.end());
    _X_c = static_cast<long>(_X.size());
}

void mixed_model::push_back_U(const matrix& Ui) {
    if (Ui.empty()) throw "Empty Ui! mixed_model::push_back_U";
    // Every column is checked: a longer one would index rows beyond the n x n
    // matrices that the sparse index addresses.
    for (const vector& c : Ui)
        if (static_cast<long>(c.size()) != _n) throw "The row number of \"Ui\" and \"_n\" mismatch! mixed_model::push_back_U";
    const long first = static_cast<long>(_U.size());
    _U.insert(_U.end(), Ui.begin(), Ui.end());
    _Uu_c.insert(_Uu_c.end() - 1, static_cast<long>(Ui.size()));
    _r = static_cast<long>(_Uu_c.size()) - 1;
    _U_c = 0;
    for (long i = 0; i < _r; ++i) _U_c += _Uu_c[i];
    index_columns(first);
}

namespace {

// Bit for bit: a NaN equals itself, +0 and -0 differ.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

template <class Rows>
bool same_rows(const Rows& a, const Rows& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same_bits(a[i], b[i])) return false;
    return true;
}

}  // namespace

bool mixed_model::same_unfitted(const mixed_model& o) const {
    const auto unfitted = [](const mixed_model& m) {
        return m._var_comp.empty() && m._b.empty() && m._e.empty() && m._alpha.empty() && m._vi_kind == VI_NONE &&
               m._fit_p == 0 && m._cov_span_cov.empty() && m._marg_span_cov.empty();
    };
    return typeid(*this) == typeid(o) && unfitted(*this) && unfitted(o) && _seed == o._seed &&
           _y_exp == o._y_exp && _n == o._n && _X_c == o._X_c && _U_c == o._U_c && _r == o._r &&
           _cross == o._cross && _var_est_mtd == o._var_est_mtd && _fix_est_mtd == o._fix_est_mtd &&
           _rand_est_mtd == o._rand_est_mtd && _Uu_c == o._Uu_c && _U_r == o._U_r && _U_p == o._U_p &&
           _cov_spans == o._cov_spans && _marg_spans == o._marg_spans && _general == o._general &&
           same_bits(_Y, o._Y) && same_rows(_X, o._X) && same_rows(_U, o._U) && same_rows(_U_v, o._U_v);
}

void mixed_model::set_method(long var, long fixed, long random) {
    _var_est_mtd = var;
    _fix_est_mtd = fixed;
    _rand_est_mtd = random;
}

void mixed_model::index_columns(long first) {
    const long total = static_cast<long>(_U.size());
    _U_v.resize(total);
    _U_p.resize(total);
    _U_r.resize(total);
    for (long c = first; c < total; ++c) {
        const vector& col = _U[c];
        vector& v = _U_v[c];
        lvector& p = _U_p[c];
        v.clear();
        p.clear();
        const long rows = static_cast<long>(col.size());
        for (long j = 0; j < rows; ++j) {
            if (CommFunc::FloatNotEqual(col[j], 0.0)) {
                v.push_back(col[j]);
                p.push_back(j);
            }
        }
        _U_r[c] = static_cast<long>(p.size());
    }
}

void mixed_model::sparse_mat() {
    _U_v.clear();
    _U_p.clear();
    _U_r.clear();
    index_columns(0);
}

// ---------------------------------------------------------------------------
// Inverse covariance matrix and projection
//
// V^-1 is never stored: it is held as Vi = s I - U N U', with U the n x K
// random columns (sparse) and N a K x K matrix, and Q = Vi - A C A' with
// A = Vi X (n x p) and C = (X' Vi X)^-. Every use applies them to vectors,
// so memory grows as n (K + p), not n^2.

void mixed_model::gram_U() {
    const long K = static_cast<long>(_U.size());
    _UtU.assign(K, vector(K, 0.0));
    for (long a = 0; a < K; ++a) {
        const double* ua = _U[a].data();
        for (long b = a; b < K; ++b) {
            const double s = U_col_dot(b, ua);
            _UtU[a][b] = s;
            _UtU[b][a] = s;
        }
    }
}

void mixed_model::Ut_x(const double* x, double* out) const {
    const long K = static_cast<long>(_U.size());
    for (long c = 0; c < K; ++c) {
        out[c] = U_col_dot(c, x);
    }
}

double mixed_model::V_form(const double* t, double tt) const {
    double s = _var_comp[_r] * tt;
    long col = 0;
    for (long i = 0; i < _r; ++i) {
        for (long c = 0; c < _Uu_c[i]; ++c, ++col) {
            const double tu = U_col_dot(col, t);
            s += _var_comp[i] * tu * tu;
        }
    }
    return s;
}

void mixed_model::Vi_x(const double* x, double* out) const {
    const long K = static_cast<long>(_U.size());
    for (long a = 0; a < _n; ++a) out[a] = _vi_s * x[a];
    if (!_vi_low_rank) return;
    vector ux(K), nux(K, 0.0);
    Ut_x(x, ux.data());
    for (long c = 0; c < K; ++c) {
        const double* row = _vi_N[c].data();
        double s = 0.0;
        for (long d = 0; d < K; ++d) s += row[d] * ux[d];
        nux[c] = s;
    }
    for (long c = 0; c < K; ++c) {
        const double v = nux[c];
        for (long e = 0; e < _U_r[c]; ++e) out[_U_p[c][e]] -= _U_v[c][e] * v;
    }
}

void mixed_model::Q_x(const double* x, double* out) const {
    Vi_x(x, out);
    const long p = static_cast<long>(_Q_A.size());
    vector ax(p, 0.0);
    for (long k = 0; k < p; ++k) {
        const double* a = _Q_A[k].data();
        double s = 0.0;
        for (long j = 0; j < _n; ++j) s += a[j] * x[j];
        ax[k] = s;
    }
    for (long k = 0; k < p; ++k) {
        double g = 0.0;
        for (long l = 0; l < p; ++l) g += _Q_C[k][l] * ax[l];
        const double* a = _Q_A[k].data();
        for (long j = 0; j < _n; ++j) out[j] -= a[j] * g;
    }
}

void mixed_model::init_Vi() {
    _vi_kind = VI_IDENTITY;
    _vi_w.clear();
    _vi_s = 1.0;
    _vi_low_rank = false;
    const long K = static_cast<long>(_U.size());
    _vi_N.assign(K, vector(K, 0.0));
    gram_U();
}

void mixed_model::init_Vi(const vector& w) {
    if (static_cast<long>(w.size()) != _r + 1) throw "The size of weights and variance components mismatch! mixed_model::init_Vi";
    init_Vi();
    _vi_kind = VI_DIAGONAL;
    _vi_w = w;
    _vi_s = 1.0 / w[_r];
}

bool mixed_model::woodbury_Vi(const vector& w) {
    // V = w_r I + B B' with B = U S, S = diag(sqrt(w_i)) over the columns.
    // With S G S = sum_k lambda_k phi_k phi_k' (G = U'U),
    // V^-1 = I / w_r - sum_k B phi_k phi_k' B' / (w_r (lambda_k + w_r)),
    // so N = S Phi diag(1 / (w_r (lambda + w_r))) Phi' S. Directions with
    // lambda_k = 0 (columns that add up to others, as the levels of two
    // crossed factors do) are left out: B phi_k is 0 there, and keeping them
    // would only add rounding scaled by 1 / w_r.
    const double wr = w[_r];
    if (!(wr > 0.0) || !std::isfinite(wr)) return false;
    const long K = static_cast<long>(_U.size());
    vector S(K, 0.0);
    for (long i = 0, col = 0; i < _r; ++i) {
        if (!(w[i] >= 0.0) || !std::isfinite(w[i])) return false;
        for (long k = 0; k < _Uu_c[i]; ++k, ++col) S[col] = std::sqrt(w[i]);
    }
    matrix M(K, vector(K, 0.0));
    double trace = 0.0;
    for (long a = 0; a < K; ++a) {
        for (long b = 0; b < K; ++b) M[a][b] = S[a] * _UtU[a][b] * S[b];
        trace += M[a][a];
    }
    if (!(trace > 0.0) || !std::isfinite(trace)) return false;
    vector lambda(K, 0.0);
    matrix phi(K, vector(K, 0.0));
    MatFunc::SVDCMP(M, lambda, phi, 1e-15 * trace);
    const double drop = 1e-13 * trace;
    for (long a = 0; a < K; ++a)
        for (long b = 0; b < K; ++b) {
            double s = 0.0;
            for (long k = 0; k < K; ++k)
                if (lambda[k] > drop) s += phi[a][k] * phi[b][k] / (wr * (lambda[k] + wr));
            _vi_N[a][b] = S[a] * s * S[b];
        }
    return true;
}

void mixed_model::morrision_Vi(const vector& w) {
    init_Vi(w);
    _vi_kind = VI_MORRISON;
    bool any = false;
    for (long c = 0; c < static_cast<long>(_U.size()) && !any; ++c) any = _U_r[c] > 0;
    if (!any) return;
    if (woodbury_Vi(w)) {
        _vi_low_rank = true;
        return;
    }
    // A negative weight: the Sherman-Morrison updates (V + w_i u u')^-1 one
    // column at a time, kept in the K x K space. With Vi = s I - U N U',
    // Vi u_j = U z where z = s e_j - N G_j (G = U'U), u_j' Vi u_j = G_j' z,
    // and the update adds c z z' to N.
    const long K = static_cast<long>(_U.size());
    vector z(K);
    long col = 0;
    for (long i = 0; i < _r; ++i) {
        const double wi = w[i];
        for (long k = 0; k < _Uu_c[i]; ++k, ++col) {
            if (_U_r[col] == 0) continue;
            const double* g = _UtU[col].data();
            for (long c = 0; c < K; ++c) {
                const double* row = _vi_N[c].data();
                double s = 0.0;
                for (long d = 0; d < K; ++d) s += row[d] * g[d];
                z[c] = -s;
            }
            z[col] += _vi_s;
            double d = 0.0;
            for (long c = 0; c < K; ++c) d += g[c] * z[c];
            const double cc = wi / (1.0 + wi * d);
            for (long a = 0; a < K; ++a) {
                double* row = _vi_N[a].data();
                const double cza = cc * z[a];
                for (long b = 0; b < K; ++b) row[b] += cza * z[b];
            }
            _vi_low_rank = true;
        }
    }
}

void mixed_model::Xt_Vi_X_inverse(const matrix* C) {
    const long p = _X_c;
    // One column of n per effect: p blocks instead of n small rows, and the
    // storage of an earlier fit is reused.
    _ViX.resize(static_cast<std::size_t>(p));
    for (long k = 0; k < p; ++k) {
        _ViX[k].resize(static_cast<std::size_t>(_n));
        Vi_x(_X[k].data(), _ViX[k].data());
    }
    _XtViX_inv.assign(p, vector(p, 0.0));
    for (long k = 0; k < p; ++k) {
        const double* x = _X[k].data();
        for (long l = 0; l <= k; ++l) {
            const double* vx = _ViX[l].data();
            double s = 0.0;
            for (long j = 0; j < _n; ++j) s += x[j] * vx[j];
            _XtViX_inv[k][l] = s;
            _XtViX_inv[l][k] = s;
        }
    }
    // A constraint on the fixed effects is added before the inversion.
    if (C) {
        for (long k = 0; k < p && k < static_cast<long>(C->size()); ++k)
            for (long l = 0; l < p && l < static_cast<long>((*C)[k].size()); ++l) _XtViX_inv[k][l] += (*C)[k][l];
    }
    if (p > 0) MatFunc::SVDInversion(_XtViX_inv, 1e-8);
}

void mixed_model::calcu_Q() {
    if (_X_c < 2) {
        // One column (taken as the mean) or none: the mean is fitted either way.
        _Q_A.assign(1, vector(_n, 0.0));
        const vector ones(_n, 1.0);
        Vi_x(ones.data(), _Q_A[0].data());
        double s = 0.0;
        for (long a = 0; a < _n; ++a) s += _Q_A[0][a];
        _Q_C.assign(1, vector(1, 1.0 / s));
        return;
    }
    Xt_Vi_X_inverse();
    _Q_A = _ViX;
    _Q_C = _XtViX_inv;
}

double mixed_model::trace_QQ() const {
    // Q = s I - W Z W' with W = [U A] and Z = diag(N, C):
    // tr(QQ) = n s^2 - 2 s tr(Z W'W) + tr((Z W'W)^2).
    const long K = _vi_low_rank ? static_cast<long>(_U.size()) : 0;
    const long p = static_cast<long>(_Q_A.size());
    const long m = K + p;
    matrix G(m, vector(m, 0.0));
    for (long a = 0; a < K; ++a)
        for (long b = 0; b < K; ++b) G[a][b] = _UtU[a][b];
    vector ua(p);
    for (long c = 0; c < K; ++c) {
        for (long k = 0; k < p; ++k) {
            double s = 0.0;
            for (long e = 0; e < _U_r[c]; ++e) s += _U_v[c][e] * _Q_A[k][_U_p[c][e]];
            G[c][K + k] = s;
            G[K + k][c] = s;
        }
    }
    for (long k = 0; k < p; ++k)
        for (long l = k; l < p; ++l) {
            double s = 0.0;
            for (long j = 0; j < _n; ++j) s += _Q_A[k][j] * _Q_A[l][j];
            G[K + k][K + l] = s;
            G[K + l][K + k] = s;
        }
    matrix ZG(m, vector(m, 0.0));
    for (long a = 0; a < m; ++a)
        for (long b = 0; b < m; ++b) {
            double s = 0.0;
            if (a < K) {
                for (long c = 0; c < K; ++c) s += _vi_N[a][c] * G[c][b];
            } else {
                for (long c = 0; c < p; ++c) s += _Q_C[a - K][c] * G[K + c][b];
            }
            ZG[a][b] = s;
        }
    double tr = 0.0, tr2 = 0.0;
    for (long a = 0; a < m; ++a) {
        tr += ZG[a][a];
        for (long b = 0; b < m; ++b) tr2 += ZG[a][b] * ZG[b][a];
    }
    return static_cast<double>(_n) * _vi_s * _vi_s - 2.0 * _vi_s * tr + tr2;
}

mixed_model::matrix mixed_model::Q() const {
    matrix out(_n, vector(_n, 0.0));
    if (_Q_A.empty()) return out;
    vector e(_n, 0.0), col(_n);
    for (long b = 0; b < _n; ++b) {
        e[b] = 1.0;
        Q_x(e.data(), col.data());
        e[b] = 0.0;
        for (long a = 0; a < _n; ++a) out[a][b] = col[a];
    }
    return out;
}

mixed_model::matrix mixed_model::Vi() const {
    matrix out;
    if (_vi_kind == VI_NONE) return out;
    out.assign(_n, vector(_n, 0.0));
    const double d = _vi_kind == VI_IDENTITY ? 1.0 : 1.0 / _vi_w[_r];
    for (long a = 0; a < _n; ++a) out[a][a] = d;
    if (_vi_kind != VI_MORRISON) return out;
    // The rank-one updates on the dense matrix, in the order of the estimator.
    vector t(_n);
    long col = 0;
    for (long i = 0; i < _r; ++i) {
        const double wi = _vi_w[i];
        for (long k = 0; k < _Uu_c[i]; ++k, ++col) {
            const vector& uv = _U_v[col];
            const lvector& up = _U_p[col];
            const long nnz = _U_r[col];
            if (nnz == 0) continue;
            std::fill(t.begin(), t.end(), 0.0);
            for (long e = 0; e < nnz; ++e) {
                const double* row = out[up[e]].data();
                for (long a = 0; a < _n; ++a) t[a] += row[a] * uv[e];
            }
            double dd = 0.0;
            for (long e = 0; e < nnz; ++e) dd += uv[e] * t[up[e]];
            const double c = wi / (1.0 + wi * dd);
            for (long a = 0; a < _n; ++a) {
                double* row = out[a].data();
                const double ta = t[a], cta = c * t[a];
                for (long b = 0; b < a; ++b) row[b] -= (c * t[b]) * ta;
                for (long b = a; b < _n; ++b) row[b] -= cta * t[b];
            }
        }
    }
    return out;
}

void mixed_model::calcu_Q_U(matrix& out, long i, long& col) const {
    out.clear();
    if (i >= _r) {
        out = Q();
        return;
    }
    const long c = _Uu_c[i];
    out.assign(c, vector(_n, 0.0));
    for (long k = 0; k < c; ++k) Q_x(_U[col + k].data(), out[k].data());
    col += c;
}

void mixed_model::Ut_M_U(const matrix& M, matrix& out, long i, long start) const {
    const long c = _Uu_c[i];
    // T = M U_i, column by column; M is symmetric so it is read along rows.
    matrix T(c, vector(_n, 0.0));
    for (long k = 0; k < c; ++k) {
        const long u = start + k;
        double* t = T[k].data();
        for (long e = 0; e < _U_r[u]; ++e) {
            const double val = _U_v[u][e];
            const double* row = M[_U_p[u][e]].data();
            for (long a = 0; a < _n; ++a) t[a] += row[a] * val;
        }
    }
    out.assign(c, vector(c, 0.0));
    for (long a = 0; a < c; ++a) {
        const long u = start + a;
        for (long b = a; b < c; ++b) {
            double s = 0.0;
            for (long e = 0; e < _U_r[u]; ++e) s += _U_v[u][e] * T[b][_U_p[u][e]];
            out[a][b] = s;
            out[b][a] = s;
        }
    }
}

void mixed_model::calcu_V(matrix& V, const vector& w) const {
    if (static_cast<long>(w.size()) != _r + 1) throw "The size of weights and variance components mismatch! mixed_model::calcu_V";
    if (static_cast<long>(V.size()) != _n) {
        V.assign(_n, vector(_n, 0.0));
    } else {
        for (long a = 0; a < _n; ++a) V[a].assign(_n, 0.0);
    }
    long col = 0;
    for (long i = 0; i < _r; ++i) {
        const double wi = w[i];
        for (long k = 0; k < _Uu_c[i]; ++k, ++col) {
            const vector& u = _U[col];
            const lvector& up = _U_p[col];
            // Only rows and columns where u is nonzero receive anything.
            for (long ea = 0; ea < _U_r[col]; ++ea) {
                const long a = up[ea];
                for (long eb = 0; eb <= ea; ++eb) V[a][up[eb]] += wi * u[a] * u[up[eb]];
            }
        }
    }
    for (long a = 0; a < _n; ++a) {
        V[a][a] += w[_r];
        for (long b = 0; b < a; ++b) V[b][a] = V[a][b];
    }
}

void mixed_model::calcu_V() { calcu_V(_V, _var_comp); }

void mixed_model::Qy_products(matrix& UtQy, vector& q_out) const { Qy_products(_Y, UtQy, q_out); }

void mixed_model::Qy_products(const vector& y, matrix& UtQy, vector& q_out) const {
    const long R = _r + 1;
    UtQy.assign(R, vector());
    q_out.assign(R, 0.0);
    vector qy(_n);
    Q_x(y.data(), qy.data());
    long col = 0;
    for (long i = 0; i < _r; ++i) {
        const long ci = _Uu_c[i];
        vector& utqy = UtQy[i];
        utqy.assign(ci, 0.0);
        double q = 0.0;
        for (long k = 0; k < ci; ++k, ++col) {
            const double s = U_col_dot(col, qy.data());
            utqy[k] = s;
            q += s * s;
        }
        q_out[i] = q;
    }
    double q = 0.0;
    for (long j = 0; j < _n; ++j) q += qy[j] * qy[j];
    q_out[_r] = q;
    UtQy[_r].swap(qy);
}

// ---------------------------------------------------------------------------
// Variance components

void mixed_model::var_est() {
    switch (_var_est_mtd) {
        case 0: MINQUE_0(); break;
        case 1: MINQUE_1(); break;
        case 2: REML(); break;
        case 3: EM(); break;
        case 5: MIVQUE(); break;
        default: throw "Illegal method option of variance estimation!";
    }
}

void mixed_model::calcu_q(const matrix& QU, long i) {
    const long c = _Uu_c[i];
    vector& utqy = _UtQy[i];
    utqy.assign(c, 0.0);
    double q = 0.0;
    for (long k = 0; k < c; ++k) {
        const double* col = QU[k].data();
        double s = 0.0;
        for (long j = 0; j < _n; ++j) s += _Y[j] * col[j];
        utqy[k] = s;
        q += s * s;
    }
    _q[i] = q;
}

void mixed_model::HR_equation() {
    calcu_Q();
    const long R = _r + 1;
    Qy_products(_UtQy, _q);
    H_matrix();
    MatFunc::SVDInversion(_H, H_tolerance(R));
    _var_comp.assign(R, 0.0);
    for (long i = 0; i < R; ++i) {
        double s = 0.0;
        for (long j = 0; j < R; ++j) s += _H[i][j] * _q[j];
        _var_comp[i] = s;
    }
}

void mixed_model::H_matrix() {
    const long R = _r + 1;
    _H.assign(R, vector(R, 0.0));
    lvector start(R, 0);
    for (long i = 1; i < R; ++i) start[i] = start[i - 1] + _Uu_c[i - 1];
    // One column Q u of a factor at a time: H_ij = sum (u_j' Q u_i)^2 over
    // the columns of both, H_ir = sum |Q u_i|^2, H_rr = tr(QQ).
    vector qk(_r > 0 ? _n : 0);
    for (long i = 0; i < _r; ++i) {
        for (long k = 0; k < _Uu_c[i]; ++k) {
            Q_x(_U[start[i] + k].data(), qk.data());
            for (long j = i; j < _r; ++j) {
                double s = 0.0;
                for (long u = start[j]; u < start[j] + _Uu_c[j]; ++u) {
                    const double* uv = _U_v[u].data();
                    const long* up = _U_p[u].data();
                    double d = 0.0;
                    for (long e = 0; e < _U_r[u]; ++e) d += uv[e] * qk[up[e]];
                    s += d * d;
                }
                _H[i][j] += s;
            }
            double s = 0.0;
            for (long j = 0; j < _n; ++j) s += qk[j] * qk[j];
            _H[i][_r] += s;
        }
        for (long j = i; j <= _r; ++j) _H[j][i] = _H[i][j];
    }
    _H[_r][_r] = trace_QQ();
}

double mixed_model::floor_scale() const { return floor_scale(_Y); }

double mixed_model::floor_scale(const vector& y) {
    for (double v : y)
        if (v != 0.0) return std::fabs(v);
    return 1.0;
}

bool mixed_model::floor_component(double& v, double scale) {
    long seed = START_SEED;
    if (!(1e-8 * scale > v)) return false;
    v = 1e-5 * scale * StatFunc::UniformDev(0.0, 1.0, seed);
    return true;
}

void mixed_model::floor_var_comp() {
    const double a = floor_scale();
    for (long i = 0; i <= _r; ++i) floor_component(_var_comp[i], a);
}

void mixed_model::MINQUE_0() {
    _alpha.assign(_r + 1, 0.0);
    _alpha[_r] = 1.0;
    init_Vi();
    HR_equation();
    floor_var_comp();
}

void mixed_model::MINQUE_1() {
    _alpha.assign(_r + 1, 1.0);
    morrision_Vi(_alpha);
    HR_equation();
    floor_var_comp();
}

void mixed_model::MINQUE_alpha(const vector& w) {
    _alpha = w;
    morrision_Vi(_alpha);
    HR_equation();
    floor_var_comp();
}

void mixed_model::MIVQUE() {
    MINQUE_1();
    const vector w = _var_comp;
    MINQUE_alpha(w);
}

void mixed_model::REML() {
    vector w(_r + 1, 1.0);
    const double threshold = 1e-8 * floor_scale();
    for (long it = 0; it < MAX_ITERATION; ++it) {
        MINQUE_alpha(w);
        bool converged = true;
        for (long i = 0; i <= _r; ++i) {
            if (_var_comp[i] > threshold && std::fabs((_var_comp[i] - w[i]) / w[i]) > 0.01) {
                converged = false;
                break;
            }
        }
        if (converged) return;
        w = _var_comp;
    }
}

void mixed_model::EM() {
    const long R = _r + 1;
    vector old(R, 1.0);
    _UtQy.assign(R, vector());
    _q.assign(R, 0.0);
    _var_comp.assign(R, 0.0);
    const long K = static_cast<long>(_U.size());
    for (long it = 0; it < MAX_ITERATION; ++it) {
        morrision_Vi(old);
        calcu_Q();
        Qy_products(_UtQy, _q);
        long col = 0;
        for (long i = 0; i < R; ++i) {
            const long ci = _Uu_c[i];
            double trace_term = 0.0;
            if (i < _r) {
                // Diagonal of U_i' Vi U_i: s G_kk - G_k' N G_k.
                for (long k = 0; k < ci; ++k, ++col) {
                    const double* g = _UtU[col].data();
                    double gng = 0.0;
                    if (_vi_low_rank) {
                        for (long a = 0; a < K; ++a) {
                            double s = 0.0;
                            for (long b = 0; b < K; ++b) s += _vi_N[a][b] * g[b];
                            gng += g[a] * s;
                        }
                    }
                    const double t = _vi_s * g[col] - gng;
                    trace_term += (1.0 - t * old[i]) * old[i];
                }
            } else {
                // Diagonal of Vi: s - U_k N U_k' over the rows of U.
                for (long k = 0; k < ci; ++k) {
                    double unu = 0.0;
                    if (_vi_low_rank) {
                        for (long a = 0; a < K; ++a) {
                            const double ua = _U[a][k];
                            if (ua == 0.0) continue;
                            double s = 0.0;
                            for (long b = 0; b < K; ++b) s += _vi_N[a][b] * _U[b][k];
                            unu += ua * s;
                        }
                    }
                    trace_term += (1.0 - (_vi_s - unu) * old[i]) * old[i];
                }
            }
            _var_comp[i] = (old[i] * old[i] * _q[i] + trace_term) / static_cast<double>(ci);
        }
        bool converged = true;
        for (long i = 0; i < R; ++i) {
            if (!(std::fabs((_var_comp[i] - old[i]) / old[i]) <= 0.01)) {
                converged = false;
                break;
            }
        }
        if (converged) return;
        old = _var_comp;
    }
}

// ---------------------------------------------------------------------------
// Fixed effects

void mixed_model::fixed_eff_est(bool test) {
    if (_fix_est_mtd == 0) {
        OLS(test);
    } else {
        _fix_est_mtd = 1;
        GLS(test);
    }
}

void mixed_model::test_b(const vector& v) {
    const long p = static_cast<long>(_b.size());
    _b_se.assign(p, 0.0);
    _b_t.assign(p, 0.0);
    _b_p.assign(p, 0.0);
    const double df = static_cast<double>(_n - _X_c);
    for (long k = 0; k < p; ++k) {
        if (CommFunc::FloatNotEqual(_b[k], 0.0)) {
            const double se = v[k] >= 0.0 ? std::sqrt(v[k]) : 0.0;
            const double t = CommFunc::FloatEqual(se, 0.0) ? T_OF_ZERO_SE : _b[k] / se;
            _b_se[k] = se;
            _b_t[k] = t;
            _b_p[k] = StatFunc::t_prob(df, t, true);
        } else {
            _b_se[k] = 0.0;
            _b_t[k] = 0.0;
            _b_p[k] = 1.0;
        }
    }
}

void mixed_model::GLS(bool test) {
    if (_var_est_mtd != 2 && _var_est_mtd != 3) morrision_Vi(_var_comp);
    Xt_Vi_X_inverse();
    GLS_solve(test);
}

void mixed_model::GLS_solve(bool test) {
    const long p = _X_c;
    _b.assign(p, 0.0);
    for (long k = 0; k < p; ++k) {
        const double* c = _XtViX_inv[k].data();
        double s = 0.0;
        for (long j = 0; j < _n; ++j) {
            double g = 0.0;
            for (long l = 0; l < p; ++l) g += c[l] * _ViX[l][j];
            s += g * _Y[j];
        }
        _b[k] = s;
    }
    if (test) {
        vector v(p);
        for (long k = 0; k < p; ++k) v[k] = _XtViX_inv[k][k];
        test_b(v);
    }
}

void mixed_model::OLS(bool test) {
    matrix A;
    MatFunc::At_A(_X, A);
    MatFunc::SVDInversion(A, 1e-8);
    const long p = _X_c;
    // T = (X'X)^- X', one row of n per effect.
    matrix T(p, vector(_n, 0.0));
    for (long k = 0; k < p; ++k) {
        double* t = T[k].data();
        for (long l = 0; l < p; ++l) {
            const double a = A[k][l];
            const double* x = _X[l].data();
            for (long j = 0; j < _n; ++j) t[j] += a * x[j];
        }
    }
    _b.assign(p, 0.0);
    for (long k = 0; k < p; ++k) {
        double s = 0.0;
        for (long j = 0; j < _n; ++j) s += T[k][j] * _Y[j];
        _b[k] = s;
    }
    if (test) {
        // Diagonal of T V T' with V = w_r I + sum_i w_i U_i U_i'.
        vector v(p, 0.0);
        for (long k = 0; k < p; ++k) {
            const double* t = T[k].data();
            double tt = 0.0;
            for (long j = 0; j < _n; ++j) tt += t[j] * t[j];
            v[k] = V_form(t, tt);
        }
        test_b(v);
    }
}

// ---------------------------------------------------------------------------
// Random effects

void mixed_model::random_eff_pre() {
    switch (_rand_est_mtd) {
        case 0: BLUP(); break;
        case 1: LUP(); break;
        case 2: AUP(); break;
        default: throw "Illegal method option for random prediction!";
    }
}

void mixed_model::BLUP() {
    if (_var_est_mtd != 2 && _var_est_mtd != 3) {
        morrision_Vi(_var_comp);
        calcu_Q();
    }
    // e_i = sigma_i^2 U_i' Q y (the residual's design is I).
    matrix utqy;
    vector q;
    Qy_products(utqy, q);
    const long R = _r + 1;
    _e.assign(R, vector());
    for (long i = 0; i < R; ++i) {
        _e[i].swap(utqy[i]);
        for (double& v : _e[i]) v *= _var_comp[i];
    }
}

void mixed_model::LUP() {
    const long R = _r + 1;
    if (static_cast<long>(_alpha.size()) != R || static_cast<long>(_UtQy.size()) != R)
        throw "No MINQUE weights found! mixed_model::LUP";
    _e.assign(R, vector());
    for (long i = 0; i < R; ++i) {
        const long ci = static_cast<long>(_UtQy[i].size());
        _e[i].assign(ci, 0.0);
        for (long k = 0; k < ci; ++k) _e[i][k] = _alpha[i] * _UtQy[i][k];
    }
}

void mixed_model::AUP() {
    const long R = _r + 1;
    if (static_cast<long>(_alpha.size()) != R || static_cast<long>(_UtQy.size()) != R)
        throw "No MINQUE weights found! mixed_model::LUP";
    vector w(R, 0.0);
    for (long i = 0; i < R; ++i) {
        double s = 0.0;
        for (double u : _UtQy[i]) s += u * u;
        const double ratio = (static_cast<double>(_Uu_c[i]) - 1.0) * _var_comp[i] / s;
        // A factor without a defined scale (U'Qy all 0, a negative component
        // or a zero prior weight) is predicted as 0.
        const double wi = std::sqrt(ratio) / _alpha[i];
        w[i] = (ratio >= 0.0 && std::isfinite(wi)) ? wi : 0.0;
    }
    LUP();
    for (long i = 0; i < R; ++i)
        for (double& v : _e[i]) v *= w[i];
}

void mixed_model::update_wii(vector& out, const vector& in, const vector& w) const {
    long pos = _X_c;
    for (long i = 0; i < _r; ++i) {
        const double add = w[_r] / w[i];
        for (long k = 0; k < _Uu_c[i]; ++k, ++pos) out[pos] = in[pos] + add;
    }
}

// ---------------------------------------------------------------------------
// Results

double mixed_model::Miu() const {
    if (_b.empty()) throw "No b found! mixed_model::Miu";
    return to_y_units(_b[0]);
}

double mixed_model::Ve() const {
    if (static_cast<long>(_var_comp.size()) <= _r) throw "No variance found! mixed_model::Ve";
    return to_y2_units(_var_comp[_r]);
}

void mixed_model::b(double& estimate, double& se, double& p, long pos) const {
    const long idx = _X_c - 1 - pos;
    if (pos < 0 || idx < 0 || idx >= static_cast<long>(_b.size()) || idx >= static_cast<long>(_b_se.size()) ||
        idx >= static_cast<long>(_b_p.size()))
        throw "\"pos\" exceed the size of \"_b\"! mixed_model::output_b";
    estimate = to_y_units(_b[idx]);
    se = to_y_units(_b_se[idx]);
    p = _b_p[idx];
}

void mixed_model::b(vector& out) const {
    if (_b.empty()) throw "No b found! mixed_model::b";
    out = to_y_units(_b);
}

void mixed_model::b(vector& out, vector& p) const {
    if (_b.empty()) throw "No b found! mixed_model::b";
    if (_b_p.empty()) throw "No b probability found! mixed_model::b";
    out = to_y_units(_b);
    p = _b_p;
}

void mixed_model::var_cmp(vector& v) const {
    if (_var_comp.empty()) throw "No variance found! mixed_model::var_cmp";
    v = to_y2_units(_var_comp);
}

void mixed_model::var_cmp(vector& v, vector& p) const {
    if (_var_comp.empty()) throw "No variance found! mixed_model::var_cmp";
    if (_var_p.empty()) throw "No variance probability found! mixed_model::var_cmp";
    v = to_y2_units(_var_comp);
    p = _var_p;
}

void mixed_model::e(long pos, vector& out) const {
    const long idx = _r - pos;
    if (pos < 0 || idx < 0 || idx >= static_cast<long>(_e.size()))
        throw "r is too large, no random effect in this position! mixed_model::e";
    out = to_y_units(_e[idx]);
}

void mixed_model::e(vector& effects, vector& se, vector& p, long pos) const {
    effects.clear();
    se.clear();
    p.clear();
    const long idx = _r - pos;
    if (pos < 0 || idx < 0 || idx >= static_cast<long>(_e.size()) || idx >= static_cast<long>(_e_se.size()) ||
        idx >= static_cast<long>(_e_p.size()))
        throw "pos exceed the size of _e! mixed_model::output_e";
    effects = to_y_units(_e[idx]);
    se = to_y_units(_e_se[idx]);
    p = _e_p[idx];
}

void mixed_model::e(matrix& out) const {
    if (_e.empty()) throw "No e found! mixed_model::e";
    out = to_y_units(_e);
}

void mixed_model::e(matrix& effects, matrix& p) const {
    if (_e.empty()) throw "No e found! mixed_model::e";
    if (_e_p.empty()) throw "No e probability found! mixed_model::e";
    effects = to_y_units(_e);
    p = _e_p;
}

mixed_model::vector mixed_model::to_y_units(const vector& v) const {
    vector out(v);
    if (_y_exp != 0)
        for (double& x : out) x = std::ldexp(x, _y_exp);
    return out;
}

mixed_model::vector mixed_model::to_y2_units(const vector& v) const {
    vector out(v);
    if (_y_exp != 0)
        for (double& x : out) x = std::ldexp(x, 2 * _y_exp);
    return out;
}

mixed_model::matrix mixed_model::to_y_units(const matrix& m) const {
    matrix out;
    out.reserve(m.size());
    for (const vector& v : m) out.push_back(to_y_units(v));
    return out;
}
