// Variance components of the mixed model: MINQUE with its prior weights,
// MIVQUE, REML and EM, each ending on the floor of the components.
#include <cmath>

#include "common/MatFunc.h"
#include "stats/mixed_model.h"

namespace {

// Bounds the rounds of both REML and EM. Reaching it raises no error: the estimates of the last
// round stand.
const long MAX_ITERATION = 200;

// Tolerance of the generalised inverse of the MINQUE coefficient matrix,
// loosened as the system grows.
double H_tolerance(long order) {
    // The order is the number of components, _r + 1, not of records: three random factors give
    // order 4 and 1e-12.
    if (order <= 99) return 1e-12;
    if (order <= 999) return 1e-10;
    return 1e-8;
}

}  // namespace

// Option 4 has no method, so it throws like any other unknown value.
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

// QU holds the columns Q u of factor i. As Q is symmetric, Y'(Q u) equals u'(Q Y), the value
// Qy_products gets from a single product with Q. _UtQy and _q must already have an entry i.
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

// Solves H s = q, which equates each quadratic form y'Q U_i U_i' Q y to its expectation. V^-1 must
// be set beforehand, and calcu_Q comes first because both q and H are built with Q. A solution may
// be negative, so the callers apply the floor afterwards.
void mixed_model::HR_equation() {
    calcu_Q();
    const long R = _r + 1;
    Qy_products(_UtQy, _q);
    H_matrix();
    // From here on _H holds its generalised inverse, no longer the coefficients.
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
    // First column of each factor in _U: factors with 3 and 2 levels start at 0 and 3.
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
        // The mirror waits until every column of factor i has been added; it also fills the
        // residual's row.
        for (long j = i; j <= _r; ++j) _H[j][i] = _H[i][j];
    }
    _H[_r][_r] = trace_QQ();
}

void mixed_model::floor_var_comp() {
    const double a = floor_scale();
    for (long i = 0; i <= _r; ++i) floor_component(_var_comp[i], a);
}

// Zero prior weight on the random factors makes V the identity, so no update of V^-1 is needed.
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

// MINQUE repeated with its own floored estimates as the next weights; the first round equals
// MINQUE_1. On convergence V^-1 and Q still belong to the weights of the last round, not to the
// final _var_comp.
void mixed_model::REML() {
    vector w(_r + 1, 1.0);
    const double threshold = 1e-8 * floor_scale();
    for (long it = 0; it < MAX_ITERATION; ++it) {
        MINQUE_alpha(w);
        bool converged = true;
        for (long i = 0; i <= _r; ++i) {
            // Components at or below the threshold are not tested, as a relative change means
            // little there. For the others, 2.0 to 2.03 (1.5%) asks for another round and 2.0 to
            // 2.01 does not.
            if (_var_comp[i] > threshold && std::fabs((_var_comp[i] - w[i]) / w[i]) > 0.01) {
                converged = false;
                break;
            }
        }
        if (converged) return;
        w = _var_comp;
    }
}

// Each round sets a component to (old^2 q_i + tr(old I - old^2 U_i' Vi U_i)) / c_i. The trace uses
// Vi rather than Q, so it takes no account of the fixed effects' degrees of freedom.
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
                    // With a single column of four ones and both variances 1, G = 4 and N = 0.2,
                    // so t = 4 - 3.2 = 0.8 and the term added is 0.2.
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
            // Written as a negated <= so that a NaN counts as not converged.
            if (!(std::fabs((_var_comp[i] - old[i]) / old[i]) <= 0.01)) {
                converged = false;
                break;
            }
        }
        if (converged) return;
        old = _var_comp;
    }
}
