// Correlations between the traits of a group: one multivariate mixed model
// of the group's observations as read (replication blocks, environments,
// lines and lines by environments random) and the phenotypic, genetic,
// genotype-by-environment and residual coefficients of every pair of
// traits, in the pair order (0,1), (0,2), ..., (k-2,k-1).
#ifndef VARNEX_MODELS_MULTITRAIT_TRAITCORR_H
#define VARNEX_MODELS_MULTITRAIT_TRAITCORR_H

#include <string>
#include <vector>

class data;

namespace TraitCorr {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;

struct Coeffs {
    Vec P, G, GE, E;  // GE stays empty without lines by environments
};

// Fits group t's variance-covariance model to Y (one row per trait, the
// observations as read; the covariates fixed, an observation without a
// covariate value left out) and returns its coefficients. An undefined
// coefficient (a variance floored or not positive, or lines that cannot be
// told from the residual) is NaN.
Coeffs fit(data& d, long t, const Mat& Y, long rep_num, long env_num, long cof_num);

// Coefficients of k traits from one packed component list (k variances,
// then the covariances in pair order); NaN where a variance is not usable.
Vec coeff(long k, const Vec& c, const std::vector<bool>& usable);

// One report block: label + "_correlation_coefficient:", the head row of
// short_label and the names of traits 2..k, one row per trait with the
// upper triangle (beyond +-1 printed as its sign, undefined as "---"), an
// empty line.
std::string block(const std::vector<std::string>& names, long precision, long width, const std::string& label,
                  const std::string& short_label, const Vec& r);

}  // namespace TraitCorr

#endif
