// Editing a set-up model (dropping columns, factors, observations), its
// likelihood, contrasts, outlier removal, a kernel density integral and the
// text dumps. Results leave in the units of the imported data, like the
// accessors' (the model works on y / 2^k).
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>

#include "common/CommFunc.h"
#include "common/MatFunc.h"
#include "common/StatFunc.h"
#include "stats/mixed_model.h"

namespace {

const double SQRT_2PI = 2.506628274631;
const long QSIMP_MIN_STAGE = 7;
const long QSIMP_MAX_STAGE = 20;
// 2^(stage - 2) new points per stage: far beyond any useful refinement, and
// the shift stays defined.
const long TRAPZD_MAX_STAGE = 40;

}  // namespace

// ---------------------------------------------------------------------------
// Editing

void mixed_model::clear_results() {
    // The fit belonged to the model before the edit: positions counted from
    // the last column would now answer for columns that are gone.
    _alpha.clear();
    _V.clear();
    _ViX.clear();
    _XtViX_inv.clear();
    _vi_kind = VI_NONE;
    _vi_w.clear();
    _vi_s = 1.0;
    _vi_low_rank = false;
    _vi_N.clear();
    _UtU.clear();
    _Q_A.clear();
    _Q_C.clear();
    _UtQy.clear();
    _H.clear();
    _q.clear();
    _var_comp.clear();
    _var_se.clear();
    _var_p.clear();
    _b.clear();
    _b_se.clear();
    _b_t.clear();
    _b_p.clear();
    _e.clear();
    _e_se.clear();
    _e_p.clear();
    _cov_spans.clear();
    _marg_spans.clear();
    _general.clear();
    forget_combinations();
}

void mixed_model::pop_back_X(long k) {
    if (k > _X_c) throw "\"size\" exceed the size of \"_X\"! mixed_model::pop_back_X";
    if (k < 1) return;
    _X.resize(static_cast<size_t>(_X_c - k));
    _X_c = static_cast<long>(_X.size());
    clear_results();
}

void mixed_model::pop_back_U(long k) {
    if (k > _r) throw "\"size\" exceed the size of \"_U\"! mixed_model::pop_back_U";
    if (k < 1) return;
    long cols = 0;
    for (long i = _r - k; i < _r; ++i) cols += _Uu_c[i];
    // The residual's count (n) stays last.
    _Uu_c.erase(_Uu_c.begin() + (_r - k), _Uu_c.begin() + _r);
    const size_t keep = _U.size() - static_cast<size_t>(cols);
    _U.resize(keep);
    _U_v.resize(keep);
    _U_p.resize(keep);
    _U_r.resize(keep);
    _r = static_cast<long>(_Uu_c.size()) - 1;
    _U_c = 0;
    for (long i = 0; i < _r; ++i) _U_c += _Uu_c[i];
    clear_results();
}

void mixed_model::RemoveOneObs(long j) {
    if (j < 0 || j >= _n) throw "\"j\" exceed the size of \"_Y\"! mixed_model::RemoveOneObs";
    _Y.erase(_Y.begin() + j);
    for (vector& x : _X) x.erase(x.begin() + j);
    for (vector& u : _U) u.erase(u.begin() + j);
    if (static_cast<long>(_line_of.size()) == _n) _line_of.erase(_line_of.begin() + j);
    --_n;
    _Uu_c.back() = _n;
    sparse_mat();
    clear_results();
}

// ---------------------------------------------------------------------------
// Likelihood

double mixed_model::calcu_lnV() const {
    if (_n == 0) return 0.0;
    if (_vi_kind == VI_NONE) throw "No V^-1 found! mixed_model::calcu_lnV";
    // Vi = s I - U N U', so |Vi| = s^n |I - N U'U / s| (a K x K determinant).
    double ln = static_cast<double>(_n) * std::log(std::fabs(_vi_s));
    if (_vi_low_rank) {
        const long K = static_cast<long>(_U.size());
        matrix M(K, vector(K, 0.0));
        for (long a = 0; a < K; ++a) {
            for (long b = 0; b < K; ++b) {
                double s = 0.0;
                for (long c = 0; c < K; ++c) s += _vi_N[a][c] * _UtU[c][b];
                M[a][b] = (a == b ? 1.0 : 0.0) - s / _vi_s;
            }
        }
        std::vector<long> indx;
        double d = 1.0;
        MatFunc::ludcmp(M, indx, d);
        for (long a = 0; a < K; ++a) ln += std::log(std::fabs(M[a][a]));
    }
    // V of the data is 4^k times the working one.
    return ln - 2.0 * static_cast<double>(_y_exp) * static_cast<double>(_n) * std::log(2.0);
}

double mixed_model::calcu_L() {
    var_est();
    fixed_eff_est(true);
    vector res(_Y);
    for (long k = 0; k < _X_c; ++k) {
        const double bk = _b[k];
        const double* x = _X[k].data();
        for (long j = 0; j < _n; ++j) res[j] -= x[j] * bk;
    }
    vector vr(_n);
    Vi_x(res.data(), vr.data());
    double s = 0.0;
    for (long j = 0; j < _n; ++j) s += res[j] * vr[j];
    // r'V^-1 r has no units; ln|V^-1| is scaled back inside calcu_lnV.
    return calcu_lnV() - s;
}

// ---------------------------------------------------------------------------
// Contrast

void mixed_model::contrast(const vector& L, double& est, double& se, double& pValue) const {
    if (static_cast<long>(L.size()) != _n) throw "The size of \"L\" and \"_n\" mismatch! mixed_model::contrast";
    if (static_cast<long>(_var_comp.size()) <= _r) throw "No variance found! mixed_model::contrast";
    double e = 0.0, ll = 0.0;
    for (long j = 0; j < _n; ++j) {
        e += _Y[j] * L[j];
        ll += L[j] * L[j];
    }
    const double lvl = V_form(L.data(), ll);
    est = to_y_units(e);
    se = to_y_units(std::sqrt(std::fabs(lvl)));
    const double df = static_cast<double>(_n - _X_c);
    if (df < 1.0) {
        // No residual degree of freedom: nothing can be tested.
        pValue = 1.0;
    } else if (CommFunc::FloatEqual(e, 0.0)) {
        pValue = StatFunc::t_prob(df, 0.0, true);
    } else {
        const double t = CommFunc::FloatEqual(se, 0.0) ? T_OF_ZERO_SE : std::fabs(est / se);
        pValue = StatFunc::t_prob(df, t, true);
    }
}

// ---------------------------------------------------------------------------
// Outliers

void mixed_model::diag_Q(vector& out) const {
    // Q_jj = s - u_j'N u_j - a_j'C a_j with u_j, a_j the rows j of U and A.
    out.assign(_n, _vi_s);
    if (_vi_low_rank) {
        const long K = static_cast<long>(_U.size());
        std::vector<lvector> cols(_n);
        std::vector<vector> vals(_n);
        for (long c = 0; c < K; ++c)
            for (long t = 0; t < _U_r[c]; ++t) {
                cols[_U_p[c][t]].push_back(c);
                vals[_U_p[c][t]].push_back(_U_v[c][t]);
            }
        for (long j = 0; j < _n; ++j) {
            const long m = static_cast<long>(cols[j].size());
            double s = 0.0;
            for (long a = 0; a < m; ++a)
                for (long b = 0; b < m; ++b) s += vals[j][a] * _vi_N[cols[j][a]][cols[j][b]] * vals[j][b];
            out[j] -= s;
        }
    }
    const long p = static_cast<long>(_Q_A.size());
    for (long j = 0; j < _n; ++j) {
        double s = 0.0;
        for (long k = 0; k < p; ++k)
            for (long l = 0; l < p; ++l) s += _Q_A[k][j] * _Q_C[k][l] * _Q_A[l][j];
        out[j] -= s;
    }
}

void mixed_model::OutlierAnalysis(double q) {
    vector dq, p;
    while (_n > 0) {
        std::vector<const vector*> W;
        matrix WtW;
        const long m = CalcuWtW(W, WtW);
        const long k = m > 0 ? static_cast<long>(MatFunc::SVDInversion(WtW, 1e-8)) : 0;
        // Without a residual degree of freedom no residual can be tested.
        if (_n - k < 1) return;
        set_method(5, 1, 0);
        var_est();
        random_eff_pre();
        diag_Q(dq);
        const double df = static_cast<double>(_n - k);
        p.assign(_n, 1.0);
        for (long j = 0; j < _n; ++j) {
            // A residual fixed at 0 by the columns (Q_jj = 0) is no outlier.
            if (!(dq[j] > 0.0) || !(_var_comp[_r] > 0.0)) continue;
            const double t = _e[_r][j] / (_var_comp[_r] * std::sqrt(dq[j]));
            if (std::isfinite(t)) p[j] = StatFunc::t_prob(df, t, true);
        }
        const double threshold = StatFunc::ControlFDR(p, q, false);
        if (threshold < 0.0) return;
        // The smallest p-value, the first on ties; the rule of one p-value
        // returns q whatever it is, so the value itself is checked too.
        const long j = static_cast<long>(std::min_element(p.begin(), p.end()) - p.begin());
        if (p[j] > threshold) return;
        RemoveOneObs(j);
    }
}

// ---------------------------------------------------------------------------
// Kernel density and its integral

double mixed_model::kernel_func(double x, long m, const vector& d, double h) const {
    if (m > static_cast<long>(d.size())) throw "\"m\" exceed the size of \"d\"! mixed_model::kernel_func";
    if (!(h > 0.0)) throw "\"h\" is not positive! mixed_model::kernel_func";
    double s = 0.0;
    const double c = static_cast<double>(m) * h * SQRT_2PI;
    for (long k = 0; k < m; ++k) {
        const double z = (x - d[k]) / h;
        s += std::exp(-0.5 * z * z) / c;
    }
    return s;
}

double mixed_model::trapzd(double a, double b, long stage, long m, const vector& d, double h) {
    if (stage < 1 || stage > TRAPZD_MAX_STAGE) throw "\"stage\" out of range! mixed_model::trapzd";
    if (stage == 1) {
        _trapzd_s = 0.5 * (b - a) * (kernel_func(a, m, d, h) + kernel_func(b, m, d, h));
        return _trapzd_s;
    }
    const long i = 1L << (stage - 2);
    const double del = (b - a) / static_cast<double>(i);
    double sum = 0.0;
    for (long j = 0; j < i; ++j) sum += kernel_func(a + (static_cast<double>(j) + 0.5) * del, m, d, h);
    _trapzd_s = 0.5 * (_trapzd_s + (b - a) * sum / static_cast<double>(i));
    return _trapzd_s;
}

double mixed_model::qsimp(double a, double b, long m, const vector& d, double h) {
    double st_prev = trapzd(a, b, 1, m, d, h);
    double os = 4.0 * st_prev / 3.0;
    for (long t = 2; t <= QSIMP_MAX_STAGE; ++t) {
        const double st = trapzd(a, b, t, m, d, h);
        const double s = (4.0 * st - st_prev) / 3.0;
        if (t >= QSIMP_MIN_STAGE && (std::fabs(s - os) < 1e-8 * std::fabs(os) || (s == 0.0 && os == 0.0))) return s;
        os = s;
        st_prev = st;
    }
    throw "Too many steps in routine qsimp!";
}

// ---------------------------------------------------------------------------
// Text output

void mixed_model::output(std::ostream& os) const {
    const std::ios::fmtflags flags = os.flags();
    const std::streamsize prec = os.precision();
    os << "_n: " << _n << std::endl;
    os << "_r: " << _r << std::endl;
    os << "_Y: ";
    for (long j = 0; j < _n; ++j) os << to_y_units(_Y[j]) << ' ';
    os << std::endl;
    os << "_X_c: " << _X_c << std::endl;
    os << "_X" << std::endl;
    if (!_X.empty()) MatFunc::output(_X, os, 2);
    os << "_r: " << _r << std::endl;
    os << "_U: " << std::endl;
    if (!_U.empty()) MatFunc::output(_U, os, 2);
    os << "_U_v: " << std::endl;
    if (!_U_v.empty()) MatFunc::output(_U_v, os, 2);
    os << "_U_p: " << std::endl;
    if (!_U_p.empty()) MatFunc::output(_U_p, os, 2);
    os << "_U_r: " << std::endl;
    for (long c : _U_r) os << c << ' ';
    os << std::endl;
    os << "_Uu_c: " << std::endl;
    for (long c : _Uu_c) os << c << ' ';
    os << std::endl;
    os << "_U_c: " << _U_c << std::endl;
    os << "_var_est_mtd: " << _var_est_mtd << std::endl;
    os << "_fix_est_mtd: " << _fix_est_mtd << std::endl;
    os << "_rand_est_mtd: " << _rand_est_mtd << std::endl;
    os.flags(flags);
    os.precision(prec);
}

void mixed_model::output_var_comp(std::ostream& os, long pos, long precision, long width, bool showSE) const {
    if (pos > _r || pos < 0) throw "\"pos\" exceed the size of \"_var_comp\"! mixed_model::output_var_comp";
    const long idx = _r - pos;
    if (idx >= static_cast<long>(_var_comp.size())) throw "No variance found! mixed_model::output_var_comp";
    const int w = static_cast<int>(width);
    os.precision(precision);
    // Compared in the working units, on the scale of the floor of the
    // components, so that a floored component prints as 0 whatever the units.
    if (_var_comp[idx] > 1e-5 * floor_scale()) {
        if (idx >= static_cast<long>(_var_p.size()) || (showSE && idx >= static_cast<long>(_var_se.size())))
            throw "No variance probability found! mixed_model::output_var_comp";
        os << std::setw(w) << to_y2_units(_var_comp[idx]);
        if (showSE) os << std::setw(w) << to_y2_units(_var_se[idx]);
        os.precision(6);
        os << std::setw(w) << _var_p[idx];
    } else {
        os << std::setw(w) << 0.0;
        if (showSE) os << std::setw(w) << 0.0;
        os.precision(6);
        os << std::setw(w) << 1.0;
    }
    os.precision(precision);
}

void mixed_model::output_b(std::ostream& os, long pos, long precision, long width, bool showSE, bool showT) const {
    double est = 0.0, se = 0.0, p = 0.0;
    b(est, se, p, pos);  // refuses a position outside the fitted effects
    const long idx = _X_c - 1 - pos;
    if (showT && idx >= static_cast<long>(_b_t.size())) throw "\"pos\" exceed the size of \"_b\"! mixed_model::output_b";
    const int w = static_cast<int>(width);
    os.precision(precision);
    os << std::setw(w) << est;
    if (showSE) os << std::setw(w) << se;
    if (showT) os << std::setw(w) << _b_t[idx];
    os.precision(6);
    os << std::setw(w) << p;
    os.precision(precision);
}

void mixed_model::output_e(std::ostream& os, long pos, long precision, long width, bool showSE) const {
    vector eff, se, p;
    e(eff, se, p, pos);  // refuses a position outside the predicted factors
    const int w = static_cast<int>(width);
    for (size_t l = 0; l < eff.size(); ++l) {
        os.precision(precision);
        os << std::setw(w) << eff[l];
        if (showSE) os << std::setw(w) << (l < se.size() ? se[l] : 0.0);
        os.precision(6);
        os << std::setw(w) << (l < p.size() ? p[l] : 1.0);
        os.precision(precision);
    }
}
