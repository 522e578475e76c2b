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
// the genotype by environment component was fitted; VGE is 0 when not.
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
