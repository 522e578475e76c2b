/*
 * Estimates variance components for several traits at once, with a covariance for every pair of
 * traits. Each trait is first scaled by its own power of two; the components are solved on that
 * scale, and var_cmp brings them back to the units of the data. Rows of the result are components,
 * columns the variances of the traits followed by the covariances. Data must be imported before
 * estimation, and flooring acts on components already solved.
 */
#include "stats/mixed_model_MV.h"

#include <cmath>

#include "common/MatFunc.h"

mixed_model_MV::mixed_model_MV() = default;

mixed_model_MV::~mixed_model_MV() = default;

// All checks come before the first assignment, so rejected data leave the object as it was.
// Accepted data reset the model to the residual alone, with _n levels.
void mixed_model_MV::import_data(const matrix& Y) {
    if (Y.empty()) throw "\"Y\" is a empty vector! mixed_model::import";
    for (const vector& row : Y)
        if (row.size() != Y[0].size()) throw "The size of Y is mismatch! mixed_model_MV::import_data";
    if (Y[0].empty()) throw "\"Y\" is a empty vector! mixed_model::import";
    _trait_num = static_cast<long>(Y.size());
    _Ys = Y;
    _y_exps.assign(Y.size(), 0);
    for (std::size_t a = 0; a < Y.size(); ++a) {
        _y_exps[a] = scale_exponent(Y[a]);
        if (_y_exps[a] != 0)
            for (double& v : _Ys[a]) v = std::ldexp(v, -_y_exps[a]);
    }
    _n = static_cast<long>(Y[0].size());
    _Uu_c.assign(1, _n);
    _r = 0;
    _var_comps.clear();
}

void mixed_model_MV::var_est() {
    switch (_var_est_mtd) {
        case 0: MINQUE_0(); break;
        case 1: MINQUE_1(); break;
        default: throw "Illegal method option of variance estimation for multiple traits!";
    }
}

// Solves H s = q for every trait and pair. H does not depend on the trait, so one inversion serves
// all columns: with t = 3 there are 3 + 3 = 6.
void mixed_model_MV::HR_equation() {
    calcu_Q();
    H_matrix();
    // The tolerance does not grow with the order of H: the groups' models
    // have few factors.
    MatFunc::SVDInversion(_H, 1e-8);
    const long R = _r + 1;
    const long t = _trait_num;
    const long C = t + t * (t - 1) / 2;
    _UtQys.assign(static_cast<std::size_t>(t), matrix());
    _qs.assign(static_cast<std::size_t>(C), vector(static_cast<std::size_t>(R), 0.0));
    for (long a = 0; a < t; ++a) Qy_products(_Ys[a], _UtQys[a], _qs[a]);
    // A covariance takes the product of two traits' vectors where a variance takes a square, so
    // the products of all traits must be ready first.
    for (long a = 0; a < t; ++a)
        for (long b = a + 1; b < t; ++b) {
            vector& q = _qs[pair_column(a, b, t)];
            for (long i = 0; i < R; ++i) {
                const vector& u = _UtQys[a][i];
                const vector& v = _UtQys[b][i];
                double s = 0.0;
                for (std::size_t k = 0; k < u.size(); ++k) s += u[k] * v[k];
                q[i] = s;
            }
        }
    _var_comps.assign(static_cast<std::size_t>(R), vector(static_cast<std::size_t>(C), 0.0));
    for (long i = 0; i < R; ++i)
        for (long c = 0; c < C; ++c) {
            double s = 0.0;
            for (long j = 0; j < R; ++j) s += _H[i][j] * _qs[c][j];
            _var_comps[i][c] = s;
        }
}

void mixed_model_MV::floor_var_comp() {
    _floored.assign(_var_comps.size(), std::vector<char>(static_cast<std::size_t>(_trait_num), 0));
    for (long a = 0; a < _trait_num; ++a) {
        // The first non-zero observation sets the scale, as for one trait: a
        // first observation of 0 must not floor a variance to 0.
        const double w = floor_scale(_Ys[a]);
        // Just the variances are floored; a covariance may rightly be negative.
        for (std::size_t i = 0; i < _var_comps.size(); ++i) _floored[i][a] = floor_component(_var_comps[i][a], w);
    }
}

bool mixed_model_MV::floored(long i, long a) const {
    if (i < 0 || i >= static_cast<long>(_floored.size()) || a < 0 || a >= _trait_num) return false;
    return _floored[i][a] != 0;
}

void mixed_model_MV::var_cmp(matrix& out) const {
    if (_var_comps.empty()) throw "No variance found! mixed_model::var_cmp";
    out = _var_comps;
    const long t = _trait_num;
    for (vector& row : out) {
        // A variance scales with the square of its trait, a covariance with both traits: for
        // exponents 3 and 1, a variance of 0.5 in the first becomes 0.5 * 2^6 = 32 and a
        // covariance of 0.5 becomes 0.5 * 2^4 = 8.
        for (long a = 0; a < t; ++a) row[a] = std::ldexp(row[a], 2 * _y_exps[a]);
        for (long a = 0; a < t; ++a)
            for (long b = a + 1; b < t; ++b) {
                double& v = row[pair_column(a, b, t)];
                v = std::ldexp(v, _y_exps[a] + _y_exps[b]);
            }
    }
}
