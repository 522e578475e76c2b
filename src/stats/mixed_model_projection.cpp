// The mixed model's V^-1 and Q applied to vectors, and the products of
// the random columns with Q that the variance and effect estimates use.
#include <algorithm>
#include <cmath>

#include "common/MatFunc.h"
#include "stats/mixed_model.h"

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
    // Over the entries of U'x that are not zero where N is finite (a zero
    // product adds nothing to a sum from +0): x often meets few of the
    // random columns.
    thread_local std::vector<long> nz;
    nz.clear();
    for (long d = 0; d < K; ++d)
        if (ux[d] != 0.0 || !_vi_N_finite) nz.push_back(d);
    for (long c = 0; c < K; ++c) {
        const double* row = _vi_N[c].data();
        double s = 0.0;
        for (long d : nz) s += row[d] * ux[d];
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
    _vi_N_finite = true;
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
    // The directions kept and their divisors, formed once; each sum runs over
    // the directions where phi[a] is not zero (a zero term adds a zero to a
    // sum from +0, which changes no bit), and serves both (a, b) and (b, a):
    // its terms are the same products. With many environments K is in the
    // thousands and the plain K^3 sums held the final model for minutes.
    vector den(K, 0.0);
    for (long k = 0; k < K; ++k) den[k] = wr * (lambda[k] + wr);
    bool finite = true;
    for (long a = 0; a < K && finite; ++a)
        for (long k = 0; k < K && finite; ++k) finite = std::isfinite(phi[a][k]);
    std::vector<long> nz;
    for (long a = 0; a < K; ++a) {
        const double* pa = phi[a].data();
        nz.clear();
        for (long k = 0; k < K; ++k)
            if (lambda[k] > drop && (!finite || pa[k] != 0.0)) nz.push_back(k);
        for (long b = a; b < K; ++b) {
            const double* pb = phi[b].data();
            double s = 0.0;
            for (long k : nz) s += pa[k] * pb[k] / den[k];
            _vi_N[a][b] = S[a] * s * S[b];
            _vi_N[b][a] = S[b] * s * S[a];
        }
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
        _vi_N_finite = N_finite();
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
    _vi_N_finite = N_finite();
}

bool mixed_model::N_finite() const {
    for (const vector& row : _vi_N)
        for (double v : row)
            if (!std::isfinite(v)) return false;
    return true;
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
