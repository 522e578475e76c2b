/*
 * Estimates how strongly the traits of one group are correlated and prints the estimates as text
 * tables. fit turns labels and covariates into designs, fits one GroupCovModel to all traits
 * jointly and hands its components to coeff as packed lists. coeff divides each covariance by the
 * root of its two variances, and block lays the result out as an upper triangle. All three rely on
 * the same pair order, so a change to it must be made in each.
 */
#include "models/multitrait/TraitCorr.h"

#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <limits>
#include <map>
#include <sstream>

#include "common/MatFunc.h"
#include "data/data.h"
#include "stats/GroupCovModel.h"

namespace TraitCorr {

Coeffs fit(data& d, long t, const Mat& Y_in, long rep_num, long env_num, long cof_num) {
    const long k = static_cast<long>(Y_in.size());
    const bool with_GE = rep_num >= 2 && env_num > 1;
    Mat Y = Y_in;
    std::vector<std::string> mean_labels, reps, envs, indis;
    d.Miu_origin(t, mean_labels);
    if (rep_num >= 2) reps = d.rep_data_origin(t);
    if (env_num > 1) envs = d.env_data_origin(t);
    indis = d.indi_data_origin(t);
    // The covariates are fixed, as in every trait's model: left out, their
    // effects would pass for correlation between the traits. An observation
    // without a covariate value leaves the model.
    const std::size_t obs = Y.empty() ? 0 : Y[0].size();
    Mat cof;
    std::vector<char> keep(obs, 1);
    bool dropped = false;
    if (cof_num > 0) {
        const std::vector<std::vector<std::string>> text = d.cof_data_origin(t);
        cof.assign(text.size(), Vec(obs, 0.0));
        for (std::size_t c = 0; c < text.size(); ++c)
            for (std::size_t i = 0; i < obs && i < text[c].size(); ++i) {
                char* end = nullptr;
                const double v = std::strtod(text[c][i].c_str(), &end);
                // A text that strtod cannot convert, such as "NA", and a value that is not finite
                // both drop the observation. One bad covariate is enough.
                if (end == text[c][i].c_str() || !std::isfinite(v)) {
                    keep[i] = 0;
                    dropped = true;
                }
                cof[c][i] = v;
            }
    }
    if (dropped) {
        // Compacts in place: w never runs ahead of i, so no value is overwritten before it is
        // read. With keep 1, 0, 1 the values 5, 6, 7 become 5, 7. Responses, covariates and labels
        // all pass through it, since index i must mean the same observation in each.
        auto filter = [&keep](auto& v) {
            std::size_t w = 0;
            for (std::size_t i = 0; i < v.size(); ++i)
                if (keep[i]) v[w++] = v[i];
            v.resize(w);
        };
        for (Vec& row : Y) filter(row);
        for (Vec& col : cof) filter(col);
        for (auto* v : {&mean_labels, &reps, &envs, &indis}) filter(*v);
    }
    if (Y.empty() || Y[0].empty())
        throw "No observation of trait group \"" + d.trait_name(t) + "\" with covariate values!";

    // Blocks enter whenever there are replications: the lines' component
    // must not absorb them. The designs go in as the level of every record.
    auto factor = [](const std::vector<std::string>& labels) {
        GroupCovModel::Factor f;
        std::map<std::string, long> seen;
        f.level.reserve(labels.size());
        // seen.size() is taken before the insertion, and emplace leaves a known label alone, so
        // levels count from 0 in order of first appearance: B, A, B gives 0, 1, 0 and two levels.
        for (const std::string& s : labels) f.level.push_back(seen.emplace(s, static_cast<long>(seen.size())).first->second);
        f.levels = static_cast<long>(seen.size());
        return f;
    };
    std::vector<GroupCovModel::Factor> small;
    if (rep_num >= 2) small.push_back(factor(reps));
    GroupCovModel::Factor env;
    if (env_num > 1) {
        env = factor(envs);
        small.push_back(env);
    }
    const GroupCovModel::Factor lines = factor(indis);
    Mat X;
    MatFunc::coeff_mat(mean_labels, X);
    X.insert(X.end(), cof.begin(), cof.end());
    GroupCovModel mm;
    mm.fit(Y, X, small, lines, with_GE ? &env : nullptr);
    const Mat& comps = mm.components();

    const long n = static_cast<long>(comps.size());
    // Addressed from the end, because the number of block and environment components in front
    // varies. With both of them and GE, n is 5 and G, GE, E are 2, 3, 4. Without GE, iGE equals iG
    // and must not be used.
    const long iG = with_GE ? n - 3 : n - 2, iGE = n - 2, iE = n - 1;
    const Vec& G = comps[iG];
    const Vec& E = comps[iE];
    const Vec GE = with_GE ? comps[iGE] : Vec(G.size(), 0.0);
    Vec P;
    MatFunc::vec_plus_vec(G, GE, P);
    MatFunc::vec_plus_vec(E, Vec(P), P);
    // Lines observed once each cannot be told from the residual: neither the
    // genetic nor the residual coefficients are defined, their sum is.
    const bool confounded = !with_GE && lines.levels == static_cast<long>(Y[0].size());
    const std::size_t K = static_cast<std::size_t>(k);
    std::vector<bool> uG(K), uGE(K), uE(K), uP(K);
    for (long a = 0; a < k; ++a) {
        uG[a] = !mm.floored(iG, a);
        uGE[a] = with_GE && !mm.floored(iGE, a);
        uE[a] = !mm.floored(iE, a);
        // Taken before the confounded case clears uG and uE, so that the phenotypic coefficient
        // survives it. One component that is not floored is enough.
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
    // The covariances follow the k variances, so p starts at k and p - k is the pair's place in r.
    // For k = 3 the pair (0,2) has p = 4: variances 4 and 9 with covariance 3 give r[1] = 3 / 6 =
    // 0.5.
    long p = k;
    for (long a = 0; a < k; ++a)
        for (long b = a + 1; b < k; ++b, ++p) {
            const double vv = c[a] * c[b];
            // The form !(x > 0.0) also refuses a NaN variance, and the product is checked because
            // two large finite variances can overflow.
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
            // A list shorter than the number of pairs, such as an empty GE, prints as undefined
            // instead of being read past its end.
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
