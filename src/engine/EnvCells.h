// The general effects and by-environment cells of a final model in several
// environments, as the report shows them: each effect's cells centred over
// the environments, their mean moved into the general effect. Shared by the
// founder and SNP engines, whose random general groups and random
// by-environment groups split an effect by their variances.
#ifndef VARNEX_ENGINE_ENVCELLS_H
#define VARNEX_ENGINE_ENVCELLS_H

#include <functional>
#include <vector>

namespace EnvCells {

using Vec = std::vector<double>;

// SE and p of a combination sum_j h[j] theta_j of (general effects, then
// interactions, environment outer) whose value is `full`; false when the fit
// kept no covariance for it.
using Combination = std::function<bool(const Vec& h, double full, double& se, double& p)>;

// p of a combined value without the fit's covariance: its parts taken as
// independent, t = |est / se| on df (1 for an estimate of 0).
double independent_parts_p(double est, double se, double df);

// Moves the mean over the E environments of every set's interaction effects
// (ge[e m + k], m sets) into the set's general effect g[k], so that each
// set's interactions sum to 0 over the environments, as the general effect
// is the mean over them. The fitted values stay the same. A centred value
// sums correlated parts: `combined` gives its SE and p from the weights h
// over (g, ge), when the fit kept their covariance; otherwise the parts are
// taken as independent (independent_parts_p).
void centre_over_env(Vec& g, Vec& g_se, Vec& g_p, Vec& ge, Vec& ge_se, Vec& ge_p, long E, double df,
                     const Combination& combined = nullptr);

}  // namespace EnvCells

#endif
