/*
 * Holds one trait's mixed model from set-up to results: observations, fixed columns and random
 * factors go in, and estimates come out in the trait's own units. import_data must come first,
 * since it sets the record count that every pushed column is checked against. The variance
 * components feed the fixed effects (GLS or OLS), while the random predictions start from U'Qy,
 * either computed afresh (BLUP) or kept from the MINQUE step (LUP, AUP). All fitted values stay in
 * working units, and the accessors at the end multiply the power of two back in.
 */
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

// Start value of the model's seed, and of the local seed that floor_component sets up anew on each
// call.
const long START_SEED = -5251949;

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
    // An empty or all-zero y leaves m at 0 and an infinite value makes it infinite; both end here,
    // before the divisions by m and n. A NaN is passed over by std::max and is caught by the test
    // on sd below.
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
    // The upper bound is exclusive: sd = 200 gives k = 7 and stays as it is, while sd = 300 gives
    // e = 9 and k = 8, so y is divided by 256 and its sd becomes about 1.17.
    return (k >= SD_MIN_EXP && k < SD_MAX_EXP) ? 0 : k;
}

// _Y is in working units, so the scale fits components that have not been converted back.
double mixed_model::floor_scale() const { return floor_scale(_Y); }

double mixed_model::floor_scale(const vector& y) {
    for (double v : y)
        if (v != 0.0) return std::fabs(v);
    return 1.0;
}

bool mixed_model::floor_component(double& v, double scale) {
    // The seed is a fresh local copy, so the draw does not depend on how many components were
    // floored before.
    long seed = START_SEED;
    // The comparison is false for a NaN, which is therefore left in v and reported as not floored.
    if (!(1e-8 * scale > v)) return false;
    v = 1e-5 * scale * StatFunc::UniformDev(0.0, 1.0, seed);
    return true;
}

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
    // With no factor pushed yet, the residual's n is the only entry; push_back_U inserts in front
    // of it.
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
    // The new factor goes in before the residual's entry. With n = 20, pushing factors of 3 and
    // then 5 columns gives {3, 5, 20}, hence _r = 2 and _U_c = 8.
    _Uu_c.insert(_Uu_c.end() - 1, static_cast<long>(Ui.size()));
    _r = static_cast<long>(_Uu_c.size()) - 1;
    _U_c = 0;
    for (long i = 0; i < _r; ++i) _U_c += _Uu_c[i];
    // Columns pushed earlier keep their index; only those from first on are scanned.
    index_columns(first);
}

namespace {

// Bit for bit: a NaN equals itself, +0 and -0 differ.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    // Sizes are compared first so that memcmp stays within both buffers, and the empty case
    // returns early because data() may then be null.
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
    // The dynamic types must match too, since a derived model can override steps of the fit and
    // reach other results from equal data.
    return typeid(*this) == typeid(o) && unfitted(*this) && unfitted(o) && _seed == o._seed &&
           _y_exp == o._y_exp && _n == o._n && _X_c == o._X_c && _U_c == o._U_c && _r == o._r &&
           _cross == o._cross && _var_est_mtd == o._var_est_mtd && _fix_est_mtd == o._fix_est_mtd &&
           _rand_est_mtd == o._rand_est_mtd && _Uu_c == o._Uu_c && _U_r == o._U_r && _U_p == o._U_p &&
           _cov_spans == o._cov_spans && _marg_spans == o._marg_spans && _general == o._general &&
           _line_of == o._line_of &&
           same_bits(_Y, o._Y) && same_rows(_X, o._X) && same_rows(_U, o._U) && same_rows(_U_v, o._U_v);
}

void mixed_model::set_method(long var, long fixed, long random) {
    _var_est_mtd = var;
    _fix_est_mtd = fixed;
    _rand_est_mtd = random;
}

void mixed_model::index_columns(long first) {
    const long total = static_cast<long>(_U.size());
    // Resizing keeps the entries before first, so a caller may index just what it appended. For
    // each column _U_v holds the values, _U_p their rows in ascending order and _U_r their number.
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
            // Values that FloatNotEqual does not tell from 0 are dropped, so products through the
            // index treat them as exact zeros.
            if (CommFunc::FloatNotEqual(col[j], 0.0)) {
                v.push_back(col[j]);
                p.push_back(j);
            }
        }
        _U_r[c] = static_cast<long>(p.size());
    }
}

void mixed_model::sparse_mat() {
    // Clearing all three lists before indexing from column 0 rebuilds the index from _U alone,
    // with nothing left over from earlier columns.
    _U_v.clear();
    _U_p.clear();
    _U_r.clear();
    index_columns(0);
}

// ---------------------------------------------------------------------------
// Fixed effects

void mixed_model::fixed_eff_est(bool test) {
    // Only 0 selects OLS. Any other value runs GLS and is stored as 1, so the option reads back as
    // the method actually used.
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
    // The degrees of freedom count the fixed columns as pushed, not the rank of X.
    const double df = static_cast<double>(_n - _X_c);
    for (long k = 0; k < p; ++k) {
        if (CommFunc::FloatNotEqual(_b[k], 0.0)) {
            // A negative or NaN variance counts as 0, and the estimate then gets the fixed t of
            // T_OF_ZERO_SE, positive whatever its sign. Otherwise b = 2 with v = 0.25 gives se =
            // 0.5 and t = 4.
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
    // With variance methods 2 and 3 the inverse already held is used as it stands; for the others
    // it is formed here from the current components. It must be in place before Xt_Vi_X_inverse,
    // which builds on it.
    if (_var_est_mtd != 2 && _var_est_mtd != 3) morrision_Vi(_var_comp);
    Xt_Vi_X_inverse();
    GLS_solve(test);
}

void mixed_model::GLS_solve(bool test) {
    const long p = _X_c;
    _b.assign(p, 0.0);
    // g is entry j of row k of (X'V^-1X)^- X'V^-1, formed on the fly, so that b_k = sum_j g y_j
    // needs no further p x n matrix. Both _XtViX_inv and _ViX must belong to the current V^-1.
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
        // The diagonal of the inverse serves directly as the variances of b, because V^-1 was
        // built from estimated components.
        for (long k = 0; k < p; ++k) v[k] = _XtViX_inv[k][k];
        test_b(v);
    }
}

void mixed_model::OLS(bool test) {
    matrix A;
    MatFunc::At_A(_X, A);
    // The cutoff of 1e-8 is passed for X'X, whose entries grow with the number of records and the
    // coding of X, not with the scale of y.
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
    // The estimates ignore V but their variances do not: each is t'Vt for a row t of T, so the
    // variance components must be estimated before a test is asked for.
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
    // Variance methods 2 and 3 skip this and rely on the V^-1 and Q already held. In the other
    // case Q comes second, as it is built on V^-1.
    if (_var_est_mtd != 2 && _var_est_mtd != 3) {
        morrision_Vi(_var_comp);
        calcu_Q();
    }
    // e_i = sigma_i^2 U_i' Q y (the residual's design is I).
    matrix utqy;
    vector q;
    Qy_products(utqy, q);
    // One more than the pushed factors: the last entry is the residual, predicted by the same
    // rule.
    const long R = _r + 1;
    _e.assign(R, vector());
    for (long i = 0; i < R; ++i) {
        _e[i].swap(utqy[i]);
        for (double& v : _e[i]) v *= _var_comp[i];
    }
}

void mixed_model::LUP() {
    const long R = _r + 1;
    // LUP computes no projection itself. It needs the weights and the U'Qy of a MINQUE step, one
    // entry per factor and one for the residual.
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
        // The weight makes the squares of a factor's predictions sum to (levels - 1) times its
        // variance component. With 5 levels, component 2 and s = 32 the ratio is 8 / 32 = 0.25, so
        // each prediction is 0.5 u and the squares sum to 8. Dividing by alpha cancels the factor
        // that LUP puts in, and a factor with one level comes out as 0.
        const double ratio = (static_cast<double>(_Uu_c[i]) - 1.0) * _var_comp[i] / s;
        // A factor without a defined scale (U'Qy all 0, a negative component
        // or a zero prior weight) is predicted as 0.
        const double wi = std::sqrt(ratio) / _alpha[i];
        w[i] = (ratio >= 0.0 && std::isfinite(wi)) ? wi : 0.0;
    }
    // LUP fills _e with alpha_i U_i'Qy first; the loop after it rescales those values in place.
    LUP();
    for (long i = 0; i < R; ++i)
        for (double& v : _e[i]) v *= w[i];
}

void mixed_model::update_wii(vector& out, const vector& in, const vector& w) const {
    // Positions run over the fixed columns first and then factor by factor, so the entries of out
    // before _X_c are left untouched. Each level of factor i gets the variance ratio added: w_r =
    // 2 and w_i = 0.5 add 4.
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
    // The first fixed column is reported, so it has to be the mean for this result to be one.
    return to_y_units(_b[0]);
}

double mixed_model::Ve() const {
    // The residual's component sits at index _r, behind those of the pushed factors, so a shorter
    // list has none.
    if (static_cast<long>(_var_comp.size()) <= _r) throw "No variance found! mixed_model::Ve";
    return to_y2_units(_var_comp[_r]);
}

void mixed_model::b(double& estimate, double& se, double& p, long pos) const {
    // pos counts back from the last fixed column: with 4 columns, pos 0 reads index 3 and pos 1
    // reads index 2. The checks also cover the SEs and p values, which are empty when the effects
    // were estimated without a test.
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
    // Probabilities have no unit and are copied as they are; only the estimates are scaled.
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
    // Index _r is the residual, so pos 0 gives the residuals and pos 1 the factor pushed last.
    const long idx = _r - pos;
    if (pos < 0 || idx < 0 || idx >= static_cast<long>(_e.size()))
        throw "r is too large, no random effect in this position! mixed_model::e";
    out = to_y_units(_e[idx]);
}

void mixed_model::e(vector& effects, vector& se, vector& p, long pos) const {
    // The outputs are emptied before the position is checked, so after a throw the caller holds
    // empty vectors and no values of an earlier call.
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
    // Variances carry the square of the unit, hence twice the exponent: with _y_exp = 3 a working
    // variance of 2 becomes 2 x 64 = 128, while an effect of 2 becomes 16.
    if (_y_exp != 0)
        for (double& x : out) x = std::ldexp(x, 2 * _y_exp);
    return out;
}

mixed_model::matrix mixed_model::to_y_units(const matrix& m) const {
    matrix out;
    out.reserve(m.size());
    // Rows are converted one by one, since factors differ in their number of levels.
    for (const vector& v : m) out.push_back(to_y_units(v));
    return out;
}
