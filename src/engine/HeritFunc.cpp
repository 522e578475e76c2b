/*
 * Computes the variance quantities behind heritabilities: genotype frequencies of a cross,
 * phenotypic variance components, and the variance of effects over records or genotype classes.
 * The functions share no state; results leave by return value or reference. Probabilities and
 * design columns are stored class first and record second, while by-environment values lie in one
 * flat vector with the environment outer. The class-based functions split an effect's variance
 * into what the class probabilities resolve and what they leave open, and the by-environment forms
 * cut the records down to one environment before calling them. Size checks throw string literals,
 * so a handler has to catch const char*.
 */
#include "engine/HeritFunc.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <string>

#include "common/MatFunc.h"
#include "data/data.h"
#include "stats/mixed_model.h"

namespace HeritFunc {

// Each path starts as pure heterozygote (H = 1) and its steps are applied in order, so the order
// of the codes matters. One selfing gives 1/4, 1/2, 1/4 and a second gives 3/8, 1/4, 3/8. The
// weights are used as given: the frequencies sum to 1 only if the weights do.
std::vector<double> cross_freq(const std::vector<std::vector<long>>& paths, const std::vector<double>& weights) {
    std::vector<double> freq(3, 0.0);
    for (std::size_t u = 0; u < paths.size(); ++u) {
        double A = 0, H = 1, B = 0;
        for (long c : paths[u]) {
            switch (c) {
                case 0: case -2: case -5:
                    // A and B take their shares from the old H, so H has to be halved last.
                    A += H / 4;
                    B += H / 4;
                    H = H / 2;
                    break;
                case -1:
                    A += H / 2;
                    B += H / 2;
                    H = 0;
                    break;
                case 1: case -3:
                    // Crossing to the first parent: heterozygotes give half QQ and half Qq, and qq
                    // gives Qq alone. B is therefore moved into H before it is cleared. From the
                    // F1 this yields A = 1/2, H = 1/2, B = 0.
                    A += H / 2;
                    H = H / 2 + B;
                    B = 0;
                    break;
                case 2: case -4:
                    B += H / 2;
                    H = H / 2 + A;
                    A = 0;
                    break;
                default:
                    throw "Invalid population type in data file! MCIM::CalcuCoeff";
            }
        }
        const double w = weights[u];
        freq[0] += w * A;
        freq[1] += w * H;
        freq[2] += w * B;
    }
    return freq;
}

// Selfed once, the frequencies 1/4, 1/2, 1/4 with x = 1 give 0.5; doubled haploids, 1/2, 0, 1/2,
// give 1.
double add_coeff(const std::vector<double>& freq, double x) {
    const double d = freq[0] - freq[2];
    return (1 - freq[1]) * x - x * x * d * d;
}

// The coefficient vanishes at x = 1 when there are no heterozygotes or nothing but heterozygotes
// (h = -1 or 1), since the code is then constant. At half heterozygotes h is 0 and the result is
// 0.25 x.
double domi_coeff(const std::vector<double>& freq, double x) {
    const double h = 2 * freq[1] - 1;
    return 0.25 * x * (1 - h * h * x);
}

// The components are read back by position, so the order in which the random groups are pushed is
// part of the result: replicates, environments, genotype, genotype by environment, with the
// residual last.
bool phen_var_comp(const data& d, long t, long rep_num, long env_num, double& VG, double& VGE, double& Ve) {
    using Mat = std::vector<std::vector<double>>;
    std::unique_ptr<mixed_model> mm(new mixed_model);
    std::vector<double> y;
    d.obs_origin(t, y);
    mm->import_data(y);

    std::vector<std::string> labels;
    d.Miu_origin(t, labels);
    Mat X;
    MatFunc::coeff_mat(labels, X);
    mm->push_back_X(X);

    Mat env;
    if (rep_num > 1) {
        Mat rep;
        MatFunc::coeff_mat(d.rep_data_origin(t), rep);
        mm->push_back_U(rep);
    }
    if (env_num > 1) {
        MatFunc::coeff_mat(d.env_data_origin(t), env);
        mm->push_back_U(env);
    }
    mm->set_method(5, 1, 1);
    Mat G;
    MatFunc::coeff_mat(d.indi_data_origin(t), G);
    // With one record per line the line variance cannot be told from the
    // residual: the records' variance is the residual alone and V(G) is not
    // estimable (NaN).
    if (G.size() >= y.size()) {
        mm->var_est();
        std::vector<double> c;
        mm->var_cmp(c);
        Ve = c.back();
        VGE = 0.0;
        VG = std::numeric_limits<double>::quiet_NaN();
        return false;
    }
    mm->push_back_U(G);
    const bool ge = rep_num > 1 && env_num > 1;
    if (ge) {
        Mat GE;
        // Only reached with several environments, so env has been filled above.
        MatFunc::inter_coeff(G, env, GE);
        mm->push_back_U(GE);
    }

    mm->var_est();
    std::vector<double> c;
    mm->var_cmp(c);
    // Counted from the end because the replicate and environment groups may be absent. With all
    // groups m = 5: residual c[4], VGE c[3], VG c[2]. Without the interaction VG is the entry just
    // before the residual.
    const std::size_t m = c.size();
    Ve = c[m - 1];
    VGE = ge ? c[m - 2] : 0.0;
    VG = ge ? c[m - 3] : c[m - 2];
    return ge;
}

// Builds each record's contribution first and takes the variance of that sum, so covariance
// between the columns is included. A column (0, 1) with effect 2 gives contributions 0 and 2, mean
// 1 and variance 1.
double fitted_variance(const std::vector<std::vector<double>>& X, const std::vector<double>& b) {
    if (X.size() != b.size()) throw "The effects do not match their design columns! HeritFunc::fitted_variance";
    if (X.empty() || X[0].empty()) return 0.0;
    const std::size_t n = X[0].size();
    std::vector<double> g(n, 0.0);
    for (std::size_t c = 0; c < X.size(); ++c) {
        if (X[c].size() != n) throw "Design columns of unequal length! HeritFunc::fitted_variance";
        // The length check comes before this skip, so a column of the wrong length is reported
        // even when its effect is 0.
        if (b[c] == 0.0) continue;
        for (std::size_t i = 0; i < n; ++i) g[i] += b[c] * X[c][i];
    }
    double mean = 0.0;
    for (double v : g) mean += v;
    mean /= static_cast<double>(n);
    double ss = 0.0;
    for (double v : g) ss += (v - mean) * (v - mean);
    return ss / static_cast<double>(n);
}

// Each environment's squared deviations are taken from its own mean but divided by all n records.
// With two environments of two records each and contributions 1 and 3 in one of them, s = 4, s2 =
// 10, w = 2, and that entry is (10 - 8) / 4 = 0.5.
void fitted_variance_by_env(const std::vector<std::vector<double>>& X, const std::vector<double>& be,
                            const std::vector<std::vector<double>>& env, std::vector<double>& out) {
    const std::size_t m = X.size(), E = env.size();
    out.assign(E, 0.0);
    if (m == 0 || E == 0) return;
    if (be.size() != m * E) throw "The by-environment effects do not match their design columns! HeritFunc::fitted_variance_by_env";
    const std::size_t n = X[0].size();
    for (std::size_t e = 0; e < E; ++e) {
        if (env[e].size() != n) throw "An environment column of another length! HeritFunc::fitted_variance_by_env";
        double s = 0.0, s2 = 0.0, w = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double in = env[e][i];
            if (in == 0.0) continue;
            double g = 0.0;
            for (std::size_t c = 0; c < m; ++c) g += X[c][i] * be[e * m + c];
            s += in * g;
            s2 += in * g * g;
            w += in;
        }
        // An environment without records keeps the 0 set above, which also avoids dividing by w =
        // 0.
        if (w > 0.0) out[e] = (s2 - s * s / w) / static_cast<double>(n);
    }
}

namespace {

// Calls each(e, Pe, v, w) for every environment e with records: Pe the class
// probabilities of its records, v its values (ve[e * m .. e * m + m)), w its
// share of all n records.
template <class Each>
void each_environment(const std::vector<std::vector<double>>& P, const std::vector<double>& ve,
                      const std::vector<std::vector<double>>& env, const char* unmatched, const char* unequal,
                      Each each) {
    const std::size_t m = P.size(), E = env.size();
    // Empty values mean there is no interaction to report: nothing is called, and the callers'
    // zeroed output stands. This test has to come before the size check, which would throw for
    // them.
    if (m == 0 || E == 0 || ve.empty()) return;
    if (ve.size() != m * E) throw unmatched;
    const std::size_t n = P[0].size();
    std::vector<std::vector<double>> Pe(m);
    std::vector<double> v(m);
    for (std::size_t e = 0; e < E; ++e) {
        if (env[e].size() != n) throw unequal;
        // Pe and v are reused for the next environment, so a callback may read them only during
        // its call and must not keep references to them.
        for (std::vector<double>& col : Pe) col.clear();
        for (std::size_t i = 0; i < n; ++i) {
            if (env[e][i] == 0.0) continue;
            for (std::size_t c = 0; c < m; ++c) Pe[c].push_back(P[c][i]);
        }
        // Skipped environments leave their entry to the caller's initial value.
        if (Pe[0].empty()) continue;
        const double w = static_cast<double>(Pe[0].size()) / static_cast<double>(n);
        std::copy(ve.begin() + static_cast<std::ptrdiff_t>(e * m), ve.begin() + static_cast<std::ptrdiff_t>((e + 1) * m),
                  v.begin());
        each(e, Pe, v, w);
    }
}

}  // namespace

// Overwrites out but only adds to unresolved, so the caller must set unresolved to a starting
// value and can gather several effects in it.
void class_variance_by_env(const std::vector<std::vector<double>>& P, const std::vector<double>& ve,
                           const std::vector<std::vector<double>>& env, std::vector<double>& out,
                           double& unresolved) {
    using Mat = std::vector<std::vector<double>>;
    out.assign(env.size(), 0.0);
    each_environment(P, ve, env,
                     "The by-environment values do not match their genotype classes! HeritFunc::class_variance_by_env",
                     "An environment column of another length! HeritFunc::class_variance_by_env",
                     [&](std::size_t e, const Mat& Pe, const std::vector<double>& v, double w) {
                         // The weight turns a mean over the environment's records into a share of
                         // all records: a variance of 2 in an environment holding 25 of 100
                         // records enters as 0.5.
                         out[e] = w * class_variance(Pe, v);
                         unresolved += w * unresolved_variance(Pe, v);
                     });
}

void unresolved_variance_by_env(const std::vector<std::vector<double>>& P, const std::vector<double>& ve,
                                const std::vector<std::vector<double>>& env, std::vector<double>& out) {
    using Mat = std::vector<std::vector<double>>;
    out.assign(env.size(), 0.0);
    each_environment(
        P, ve, env,
        "The by-environment values do not match their genotype classes! HeritFunc::unresolved_variance_by_env",
        "An environment column of another length! HeritFunc::unresolved_variance_by_env",
        [&](std::size_t e, const Mat& Pe, const std::vector<double>& v, double w) {
            out[e] = w * unresolved_variance(Pe, v);
        });
}

// Two classes of frequency 1/2 with values 1 and -1 give m1 = 0, m2 = 1 and a variance of 1; with
// SEs of 0.5 each square loses 0.25 and the result is 0.75. Without se the clamp only catches
// rounding, but with it large SEs can push the difference below 0.
double class_variance(const std::vector<std::vector<double>>& P, const std::vector<double>& v,
                      const std::vector<double>* se) {
    if (P.size() != v.size() || (se && se->size() != v.size()))
        throw "The values do not match their genotype classes! HeritFunc::class_variance";
    double m1 = 0.0, m2 = 0.0;
    for (std::size_t c = 0; c < P.size(); ++c) {
        // A class without records has no frequency; skipping it avoids 0 / 0.
        if (P[c].empty()) continue;
        double f = 0.0;
        for (double p : P[c]) f += p;
        f /= static_cast<double>(P[c].size());
        m1 += f * v[c];
        m2 += f * (v[c] * v[c] - (se ? (*se)[c] * (*se)[c] : 0.0));
    }
    return std::max(0.0, m2 - m1 * m1);
}

// A record whose class is certain adds v^2 - v^2 = 0, while one split evenly between values 1 and
// -1 adds 1. Single records may go negative once noise is taken off; only the mean is clamped, so
// that negative and positive errors can cancel.
double unresolved_variance(const std::vector<std::vector<double>>& P, const std::vector<double>& v,
                           const std::vector<double>* se) {
    if (P.size() != v.size() || (se && se->size() != v.size()))
        throw "The values do not match their genotype classes! HeritFunc::unresolved_variance";
    if (P.empty() || P[0].empty()) return 0.0;
    const std::size_t n = P[0].size();
    for (const std::vector<double>& col : P)
        if (col.size() != n) throw "Genotype classes of unequal length! HeritFunc::unresolved_variance";
    double s = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        double m1 = 0.0, m2 = 0.0, noise = 0.0;
        for (std::size_t c = 0; c < P.size(); ++c) {
            const double p = P[c][i];
            m1 += p * v[c];
            m2 += p * v[c] * v[c];
            // For independent values the noise of the squares, p se^2, is partly cancelled by that
            // of the squared mean, p^2 se^2, which leaves p (1 - p) se^2.
            if (se) noise += p * (1.0 - p) * (*se)[c] * (*se)[c];
        }
        s += m2 - m1 * m1 - noise;
    }
    return std::max(0.0, s / static_cast<double>(n));
}

namespace {

// sum_c w_c v_c^2 - (sum_c w_c v_c)^2 less its noise sum_c w_c C_cc - w'Cw.
double spread_less_noise(const std::vector<double>& w, const std::vector<double>& v, const std::vector<double>& C) {
    // May return a negative number; the callers clamp after their own averaging. With w = (0.5,
    // 0.5) and C diagonal with 0.04, Cw is 0.02 in each row and the noise is 0.5 * 0.02 twice, or
    // 0.02.
    const std::size_t k = v.size();
    double m1 = 0.0, m2 = 0.0, noise = 0.0;
    for (std::size_t a = 0; a < k; ++a) {
        m1 += w[a] * v[a];
        m2 += w[a] * v[a] * v[a];
        double Cw = 0.0;
        for (std::size_t c = 0; c < k; ++c) Cw += C[a * k + c] * w[c];
        noise += w[a] * (C[a * k + a] - Cw);
    }
    return m2 - m1 * m1 - noise;
}

// P[0] is read only inside the loop over P, so an empty P with empty v and cov passes and the
// callers then return 0.
void check_cov(const std::vector<std::vector<double>>& P, const std::vector<double>& v,
               const std::vector<double>& cov, const char* fault) {
    if (P.size() != v.size() || cov.size() != v.size() * v.size()) throw fault;
    for (const std::vector<double>& col : P)
        if (col.size() != P[0].size()) throw fault;
}

}  // namespace

double class_variance_cov(const std::vector<std::vector<double>>& P, const std::vector<double>& v,
                          const std::vector<double>& cov) {
    check_cov(P, v, cov, "The values do not match their genotype classes! HeritFunc::class_variance_cov");
    if (P.empty() || P[0].empty()) return 0.0;
    std::vector<double> f(P.size(), 0.0);
    for (std::size_t c = 0; c < P.size(); ++c) {
        for (double p : P[c]) f[c] += p;
        f[c] /= static_cast<double>(P[c].size());
    }
    return std::max(0.0, spread_less_noise(f, v, cov));
}

// Applies the noise correction record by record, with the record's own probabilities as weights,
// and clamps only the mean. The double loop over classes runs for each record, so the cost grows
// with n times the square of the class count.
double unresolved_variance_cov(const std::vector<std::vector<double>>& P, const std::vector<double>& v,
                               const std::vector<double>& cov) {
    check_cov(P, v, cov, "The values do not match their genotype classes! HeritFunc::unresolved_variance_cov");
    if (P.empty() || P[0].empty()) return 0.0;
    const std::size_t n = P[0].size();
    std::vector<double> w(P.size());
    double s = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t c = 0; c < P.size(); ++c) w[c] = P[c][i];
        s += spread_less_noise(w, v, cov);
    }
    return std::max(0.0, s / static_cast<double>(n));
}

// Example: two records with probabilities (0.9, 0.1) and (0.1, 0.9) and values 1 and -1. The
// fitted values are 0.8 and -0.8, so z^2 = 0.64, and each record leaves 1 - 0.64 = 0.36 open, so
// lambda = 0.36 / 0.64 = 0.5625. With a noise of 0.1 the direction passes, as 0.64 > 0.384, and
// adds 0.36, or 0.5625 * 0.54 = 0.30375 with take_off.
double open_beyond_noise(const std::vector<std::vector<double>>& P, const std::vector<double>& v,
                         const std::vector<double>* cov, double floor, bool take_off) {
    using Mat = std::vector<std::vector<double>>;
    const std::size_t m = P.size();
    if (m != v.size() || (cov && cov->size() != m * m))
        throw "The values do not match their genotype classes! HeritFunc::open_beyond_noise";
    if (m == 0 || P[0].empty()) return 0.0;
    const std::size_t n = P[0].size();
    for (const std::vector<double>& col : P)
        if (col.size() != n) throw "Genotype classes of unequal length! HeritFunc::open_beyond_noise";
    const double N = static_cast<double>(n);
    std::vector<double> f(m, 0.0);
    for (std::size_t c = 0; c < m; ++c) {
        for (double p : P[c]) f[c] += p;
        f[c] /= N;
    }
    // The resolved form is Pc'Pc / n (Pc the centred probabilities): from
    // the SVD Pc = U S V', the resolved coordinates are y = S V' v / sqrt(n).
    Mat a(n, std::vector<double>(m));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t c = 0; c < m; ++c) a[i][c] = P[c][i] - f[c];
    std::vector<double> s;
    Mat V;
    MatFunc::SVDCMP(a, s, V, 1e-12);
    const double top = *std::max_element(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(m));
    std::vector<std::size_t> kept;
    // Probabilities that sum to 1 make the centred columns sum to 0, so a common shift of all
    // values is never resolved and its singular value is 0 up to rounding. The relative cut drops
    // it, because W divides by s; the second test covers top = 0.
    for (std::size_t j = 0; j < m; ++j)
        if (s[j] > 1e-7 * top && s[j] > 0.0) kept.push_back(j);
    const std::size_t r = kept.size();
    // All records have the same class probabilities, so no contrast between values can be
    // resolved.
    if (r == 0) return 0.0;
    // G (r x m): y = G v; the unresolved form diag(f) - P'P / n read in y.
    Mat G(r, std::vector<double>(m));
    for (std::size_t j = 0; j < r; ++j)
        for (std::size_t c = 0; c < m; ++c) G[j][c] = s[kept[j]] / std::sqrt(N) * V[c][kept[j]];
    Mat open(m, std::vector<double>(m, 0.0));
    for (std::size_t c = 0; c < m; ++c) {
        // The diagonal starts at f[c] before the inner loop takes off the product term at d = c;
        // the other entries start at 0 and are mirrored from the lower triangle. v' open v then
        // equals unresolved_variance without se.
        open[c][c] = f[c];
        for (std::size_t d = 0; d <= c; ++d) {
            double pp = 0.0;
            for (std::size_t i = 0; i < n; ++i) pp += P[c][i] * P[d][i];
            open[c][d] -= pp / N;
            if (d != c) open[d][c] = open[c][d];
        }
    }
    // W = V S^-1 sqrt(n) maps y back to values; M = W' open W.
    Mat W(m, std::vector<double>(r));
    // On the kept directions G W is the identity, since the columns of V are orthonormal. Dividing
    // by a small singular value is what makes the open weight of a badly resolved direction large.
    for (std::size_t c = 0; c < m; ++c)
        for (std::size_t j = 0; j < r; ++j) W[c][j] = V[c][kept[j]] * std::sqrt(N) / s[kept[j]];
    Mat OW(m, std::vector<double>(r, 0.0)), M(r, std::vector<double>(r, 0.0));
    for (std::size_t c = 0; c < m; ++c)
        for (std::size_t d = 0; d < m; ++d) {
            if (open[c][d] == 0.0) continue;
            for (std::size_t j = 0; j < r; ++j) OW[c][j] += open[c][d] * W[d][j];
        }
    for (std::size_t j = 0; j < r; ++j)
        for (std::size_t k = 0; k < r; ++k)
            for (std::size_t c = 0; c < m; ++c) M[j][k] += W[c][j] * OW[c][k];
    // M is symmetric and not negative: its singular vectors are its
    // eigenvectors, the directions of the basis.
    Mat R = M;
    std::vector<double> lam;
    Mat Rv;
    MatFunc::SVDCMP(R, lam, Rv, 1e-12);
    std::vector<double> y(r, 0.0);
    for (std::size_t j = 0; j < r; ++j)
        for (std::size_t c = 0; c < m; ++c) y[j] += G[j][c] * v[c];
    double out = 0.0;
    std::vector<double> h(m);
    for (std::size_t k = 0; k < r; ++k) {
        // The direction's weight from its own quadratic form: no sign lost.
        double weight = 0.0, z = 0.0;
        for (std::size_t j = 0; j < r; ++j) {
            z += Rv[j][k] * y[j];
            for (std::size_t l = 0; l < r; ++l) weight += Rv[j][k] * M[j][l] * Rv[l][k];
        }
        // Written as a negation so that a NaN weight is skipped along with zero and negative ones.
        if (!(weight > 0.0)) continue;
        double noise = floor;
        if (cov) {
            // z = h'v with h = G' r_k: its variance h' cov h.
            for (std::size_t c = 0; c < m; ++c) {
                h[c] = 0.0;
                for (std::size_t j = 0; j < r; ++j) h[c] += G[j][c] * Rv[j][k];
            }
            double q = 0.0;
            for (std::size_t c = 0; c < m; ++c) {
                double x = 0.0;
                for (std::size_t d = 0; d < m; ++d) x += (*cov)[c * m + d] * h[d];
                q += h[c] * x;
            }
            // The larger of the two noises counts, so a covariance can raise the bar for a
            // direction but never lower it beneath floor.
            noise = std::max(noise, q);
        }
        if (!(z * z > OPEN_CHI2 * noise)) continue;
        // Past the test z^2 is above 3.84 times the noise, so the term stays positive after the
        // noise is taken off and the sum needs no clamp.
        out += weight * (z * z - (take_off ? noise : 0.0));
    }
    return out;
}

// Fits a least-squares line with intercept; the intercept takes up the ordinary residual variance,
// and only the slope speaks for the open part. With b = 0.6 and SE = 0.2 the result is 0.8 times
// the mean open variance, while b = -0.3 with SE = 0.1 gives 0.
double open_borne_out(const std::vector<std::vector<double>>& P, const std::vector<double>& v,
                      const std::vector<double>& resid, const std::vector<double>& leverage) {
    const std::size_t n = resid.size();
    if (P.size() != v.size() || leverage.size() != n)
        throw "The values do not match their genotype classes! HeritFunc::open_borne_out";
    for (const std::vector<double>& col : P)
        if (col.size() != n) throw "Genotype classes of unequal length! HeritFunc::open_borne_out";
    // Sums for the slope of u = r^2 / (1 - h) on w = (1 - h) v_i; records
    // that the fit holds whole (h near 1) tell nothing.
    double sw = 0.0, su = 0.0, sww = 0.0, swu = 0.0, suu = 0.0, open = 0.0, used = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double rest = 1.0 - leverage[i];
        // Also keeps the division by rest below from blowing up. Skipped records count neither in
        // the slope nor in the mean of v_i.
        if (!(rest > 1e-6)) continue;
        double m1 = 0.0, m2 = 0.0;
        for (std::size_t c = 0; c < P.size(); ++c) {
            m1 += P[c][i] * v[c];
            m2 += P[c][i] * v[c] * v[c];
        }
        const double vi = std::max(0.0, m2 - m1 * m1);
        const double w = rest * vi, u = resid[i] * resid[i] / rest;
        sw += w;
        su += u;
        sww += w * w;
        swu += w * u;
        suu += u * u;
        open += vi;
        used += 1.0;
    }
    if (!(used > 1.0)) return 0.0;
    const double sxx = sww - sw * sw / used, sxy = swu - sw * su / used;
    // The threshold is relative to sww, so it does not depend on the scale of the values; it
    // catches a constant w, whose centred sum is only rounding error, and w = 0 throughout.
    if (!(sxx > 1e-12 * sww)) return 0.0;
    const double b = sxy / sxx;
    const double syy = suu - su * su / used;
    // Two records fit the line exactly and leave no degrees of freedom, so the SE is set to 0
    // instead of dividing by 0.
    const double se = used > 2.0 ? std::sqrt(std::max(0.0, syy - b * sxy) / (used - 2.0) / sxx) : 0.0;
    return std::max(0.0, b + se) * open / used;
}

bool check_VP(const std::string& trait, double VP) {
    // A NaN fails this comparison too and so leads to the warning.
    if (VP > 0) return true;
    std::cout << "Warning: the phenotypic variance of trait \"" << trait << "\" is not positive (V(P) = " << VP
              << "), so its heritabilities are not shown." << std::endl;
    return false;
}

}  // namespace HeritFunc
