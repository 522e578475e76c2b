#include "models/multitrait/TraitCorr.h"

#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>

#include "common/MatFunc.h"
#include "data/data.h"
#include "stats/mixed_model_MV.h"

namespace TraitCorr {

Coeffs fit(data& d, long t, const Mat& Y, long rep_num, long env_num) {
    const long k = static_cast<long>(Y.size());
    const bool with_GE = rep_num >= 2 && env_num > 1;
    mixed_model_MV mm;
    mm.import_data(Y);
    std::vector<std::string> labels;
    d.Miu_origin(t, labels);
    Mat X;
    MatFunc::coeff_mat(labels, X);
    mm.push_back_X(X);
    // Blocks enter whenever there are replications: the lines' component
    // must not absorb them.
    if (rep_num >= 2) {
        MatFunc::coeff_mat(d.rep_data_origin(t), X);
        mm.push_back_U(X);
    }
    Mat env;
    if (env_num > 1) {
        MatFunc::coeff_mat(d.env_data_origin(t), env);
        mm.push_back_U(env);
    }
    mm.set_method(1, 1, 1);
    Mat lines;
    MatFunc::coeff_mat(d.indi_data_origin(t), lines);
    mm.push_back_U(lines);
    if (with_GE) {
        MatFunc::inter_coeff(lines, env, X);
        mm.push_back_U(X);
    }
    mm.var_est();
    Mat comps;
    mm.var_cmp(comps);

    const long n = static_cast<long>(comps.size());
    const long iG = with_GE ? n - 3 : n - 2, iGE = n - 2, iE = n - 1;
    const Vec& G = comps[iG];
    const Vec& E = comps[iE];
    const Vec GE = with_GE ? comps[iGE] : Vec(G.size(), 0.0);
    Vec P;
    MatFunc::vec_plus_vec(G, GE, P);
    MatFunc::vec_plus_vec(E, Vec(P), P);
    // Lines observed once each cannot be told from the residual: neither the
    // genetic nor the residual coefficients are defined, their sum is.
    const bool confounded = !with_GE && !Y.empty() && lines.size() == Y[0].size();
    const std::size_t K = static_cast<std::size_t>(k);
    std::vector<bool> uG(K), uGE(K), uE(K), uP(K);
    for (long a = 0; a < k; ++a) {
        uG[a] = !mm.floored(iG, a);
        uGE[a] = with_GE && !mm.floored(iGE, a);
        uE[a] = !mm.floored(iE, a);
        uP[a] = uG[a] || uGE[a] || uE[a];
        if (confounded) uG[a] = uE[a] = false;
    }
    Coeffs r;
    r.G = coeff(k, G, uG);
    if (with_GE) r.GE = coeff(k, GE, uGE);
    r.E = coeff(k, E, uE);
    r.P = coeff(k, P, uP);
    return r;
}

Vec coeff(long k, const Vec& c, const std::vector<bool>& usable) {
    Vec r(static_cast<std::size_t>(k * (k - 1) / 2), 0.0);
    long p = k;
    for (long a = 0; a < k; ++a)
        for (long b = a + 1; b < k; ++b, ++p) {
            const double vv = c[a] * c[b];
            if (!usable[a] || !usable[b] || !(c[a] > 0.0) || !(c[b] > 0.0) || !std::isfinite(vv)) {
                r[p - k] = std::numeric_limits<double>::quiet_NaN();
                continue;
            }
            const long double root = std::sqrt(std::fabs(static_cast<long double>(vv)));
            r[p - k] = static_cast<double>(static_cast<long double>(c[p]) / root);
        }
    return r;
}

std::string block(const std::vector<std::string>& names, long precision, long width, const std::string& label,
                  const std::string& short_label, const Vec& r) {
    const long k = static_cast<long>(names.size());
    const int W = static_cast<int>(width);
    std::ostringstream os;
    os << std::fixed << std::setprecision(static_cast<int>(precision));
    os << label << "_correlation_coefficient:\n" << short_label;
    for (long b = 1; b < k; ++b) os << std::setw(W) << names[b];
    os << "\n";
    std::size_t p = 0;
    for (long a = 0; a + 1 < k; ++a) {
        os << names[a];
        for (long b = 0; b < a; ++b) os << std::setw(W) << " ";
        for (long b = a + 1; b < k; ++b, ++p) {
            const double v = p < r.size() ? r[p] : std::numeric_limits<double>::quiet_NaN();
            if (!std::isfinite(v))
                os << std::setw(W) << "---";
            else
                os << std::setw(W) << (std::fabs(v) > 1.0 ? (v > 0 ? 1.0 : -1.0) : v);
        }
        os << "\n";
    }
    os << "\n";
    return os.str();
}

}  // namespace TraitCorr
