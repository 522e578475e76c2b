// Genotype frequencies of a cross path and the variance coefficients that turn
// QTL effects into variance contributions and heritabilities.
#ifndef VARNEX_ENGINE_HERITFUNC_H
#define VARNEX_ENGINE_HERITFUNC_H

#include <limits>
#include <string>
#include <vector>

class data;

namespace HeritFunc {

// Phenotypic variance components of trait t before any QTL is fitted:
// replicates and environments as random groups, then genotype and, with
// both replicates and environments, genotype by environment. Returns whether
// the genotype by environment component was fitted; VGE is 0 when not. With
// one record per genotype the genotype is not fitted: VG is NaN and Ve the
// records' whole variance.
bool phen_var_comp(const data& d, long t, long rep_num, long env_num, double& VG, double& VGE, double& Ve);

// Frequencies {QQ, Qq, qq} after the generation steps of every path, starting
// from the F1 and weighted by weights[u]: 0, -2, -5 selfing; -1 doubled
// haploids; 1, -3 backcross to the first parent; 2, -4 to the second. Any
// other step code throws "Invalid population type in data file! MCIM::CalcuCoeff".
std::vector<double> cross_freq(const std::vector<std::vector<long>>& paths, const std::vector<double>& weights);

// Variance coefficient of an additive code with scale x:
// (1 - p1) x - x^2 (p0 - p2)^2.
double add_coeff(const std::vector<double>& freq, double x);

// Variance coefficient of a dominance code with scale x:
// 0.25 x (1 - (2 p1 - 1)^2 x).
double domi_coeff(const std::vector<double>& freq, double x);

// Variance over the records (divisor n) of the contribution sum_c X[c] b[c]
// of one effect: its effects times the design columns they were fitted on.
double fitted_variance(const std::vector<std::vector<double>>& X, const std::vector<double>& b);

// The same for by-environment effects be (environment outer, e * m + c for
// the m columns of X): out[e] = the sum over the records of environment e
// (indicator column env[e]) of the squared deviations of their contribution
// from its mean there, over all n records; the entries add up to the
// within-environment variance of the interaction contribution.
void fitted_variance_by_env(const std::vector<std::vector<double>>& X, const std::vector<double>& be,
                            const std::vector<std::vector<double>>& env, std::vector<double>& out);

// The class form of by-environment values ve (environment outer, e * m + c
// for the m classes of P; random values, no sampling noise taken off):
// out[e] = class_variance of environment e's values over the records of
// environment e (indicator column env[e]), times that environment's share of
// all n records; adds to `unresolved` unresolved_variance over the same
// records, weighted alike. The entries add up to the within-environment
// variance of the values as if every record's class were known.
void class_variance_by_env(const std::vector<std::vector<double>>& P, const std::vector<double>& ve,
                           const std::vector<std::vector<double>>& env, std::vector<double>& out,
                           double& unresolved);

// unresolved_variance of by-environment values ve (as for
// class_variance_by_env): out[e] = the open part over the records of
// environment e, times that environment's share of all n records.
void unresolved_variance_by_env(const std::vector<std::vector<double>>& P, const std::vector<double>& ve,
                                const std::vector<std::vector<double>>& env, std::vector<double>& out);

// Variance of an effect over the population's genotype classes: P holds,
// per class c, each record's probability of the class (the classes exclusive,
// their probabilities summing to 1), v the class values; the class
// frequencies are the mean probabilities f_c. With se (the sampling SEs of
// fixed values) each squared value is taken less its sampling variance, so
// the noise of estimated values adds nothing on average; never below 0.
double class_variance(const std::vector<std::vector<double>>& P, const std::vector<double>& v,
                      const std::vector<double>* se = nullptr);

// Mean over the records of the spread of an effect's value that each
// record's class probabilities leave open: sum_c P[c][i] v_c^2 -
// (sum_c P[c][i] v_c)^2 (P, v as for class_variance). Without se,
// class_variance is fitted_variance plus this, so a model fitted on the
// probabilities leaves this part of the genotypic variance in its residual.
// With se (sampling SEs of estimated values) the noise that the squares
// carry on average is taken off (sum_c P[c][i] (1 - P[c][i]) se_c^2 per
// record); the mean never below 0.
double unresolved_variance(const std::vector<std::vector<double>>& P, const std::vector<double>& v,
                           const std::vector<double>* se = nullptr);

// class_variance and unresolved_variance of estimated values with their
// full sampling covariance cov (row-major, v.size() squared): with weights w
// (the class frequencies, or one record's class probabilities) the noise
// adds sum_c w_c cov_cc - w' cov w to sum_c w_c v_c^2 - (sum_c w_c v_c)^2 on
// average, which is taken off; never below 0.
double class_variance_cov(const std::vector<std::vector<double>>& P, const std::vector<double>& v,
                          const std::vector<double>& cov);
double unresolved_variance_cov(const std::vector<std::vector<double>>& P, const std::vector<double>& v,
                               const std::vector<double>& cov);

// The part of an effect's unresolved_variance that stands beyond its
// noise. In the basis where the values' resolved form (the variance of
// sum_c P[c][i] v_c over the records) is the identity and their unresolved
// form is diagonal (weights lambda_k, the open variance each resolved unit
// of direction k carries), the values have coordinates z_k; a direction's
// open part lambda_k z_k^2 is counted only where z_k^2 exceeds
// OPEN_CHI2 times its noise variance, and then less that noise when the
// values carry sampling noise (take_off). The noise of z_k is
// floor (the residual mean square over the records: the noise of a
// resolved coordinate fitted alone), or more where cov (the values'
// sampling covariance, row-major) gives more. A badly resolved direction
// multiplies its noise by lambda_k: this keeps such noise out of a share.
// Directions that the records do not resolve at all count nothing.
double open_beyond_noise(const std::vector<std::vector<double>>& P, const std::vector<double>& v,
                         const std::vector<double>* cov, double floor, bool take_off);
// The part of an effect's open variance that the residuals of its fit bear
// out. Where the values v are real, record i, whose probabilities P leave
// v_i = sum_c P[c][i] v_c^2 - (sum_c P[c][i] v_c)^2 of them open, carries
// that much more residual variance: E[r_i^2] = (1 - h_i) s^2 + (1 - h_i)^2
// v_i (h_i its leverage). The slope b of r_i^2 / (1 - h_i) on
// (1 - h_i) v_i is 1 for a real open part and 0 for one that the fit made
// of noise; the slope is noisy (a few hundred squared residuals), so a
// real part whose slope fell short by chance keeps what one SE above it
// allows: max(0, b + SE(b)) times the mean of v_i. 0 where the v_i do not
// vary (nothing for the residuals to show).
double open_borne_out(const std::vector<std::vector<double>>& P, const std::vector<double>& v,
                      const std::vector<double>& resid, const std::vector<double>& leverage);
// The 5% point of a chi-square on one degree of freedom.
constexpr double OPEN_CHI2 = 3.841458820694124;

// A variance contribution as a share of the phenotypic variance; NaN when that
// variance is not positive, so no heritability is shown for it.
inline double share(double contribution, double VP) {
    return VP > 0 ? contribution / VP : std::numeric_limits<double>::quiet_NaN();
}

// Whether the phenotypic variance VP of the named trait is positive; when it
// is not, prints the warning that its heritabilities are not shown (a
// negative residual estimate can outweigh the QTL contributions).
bool check_VP(const std::string& trait, double VP);

}  // namespace HeritFunc

#endif
