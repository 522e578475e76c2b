/*
 * Turns fitted general and per-environment effects into centred ones in place, one set k at a
 * time. The mean interaction and its variance are gathered first, because the later steps
 * overwrite the very values and SEs they come from. With E = 2, g = 1 and ge = (3, 1), the result
 * is g = 3 and ge = (1, -1).
 */
#include "engine/EnvCells.h"

#include <algorithm>
#include <cmath>

#include "common/CommFunc.h"
#include "common/StatFunc.h"
#include "stats/mixed_model.h"

namespace EnvCells {

double independent_parts_p(double est, double se, double df) {
    // An estimate of 0 returns before the division, so 0 / 0 never arises.
    if (!CommFunc::FloatNotEqual(est, 0.0)) return 1.0;
    const double t = CommFunc::FloatEqual(se, 0.0) ? mixed_model::T_OF_ZERO_SE : std::fabs(est / se);
    return StatFunc::t_prob(df, t, true);
}

void centre_over_env(Vec& g, Vec& g_se, Vec& g_p, Vec& ge, Vec& ge_se, Vec& ge_p, long E, double df,
                     const Combination& combined) {
    const std::size_t m = g.size();
    const double dE = static_cast<double>(E);
    // h: the weights of a centred value over the general effects, then the
    // interactions (environment outer).
    Vec h(m * static_cast<std::size_t>(E + 1), 0.0);
    auto spread = [&](double est, double approx_se, double& se, double& p) {
        if (combined && combined(h, est, se, p)) return;
        se = approx_se;
        p = independent_parts_p(est, se, df);
    };
    for (std::size_t k = 0; k < m; ++k) {
        double mean = 0.0, v = 0.0;
        for (long e = 0; e < E; ++e) {
            const std::size_t i = static_cast<std::size_t>(e) * m + k;
            mean += ge[i] / dE;
            v += ge_se[i] * ge_se[i] / (dE * dE);
        }
        // The general effect: g + the mean interaction.
        std::fill(h.begin(), h.end(), 0.0);
        h[k] = 1.0;
        for (long e = 0; e < E; ++e) h[m + static_cast<std::size_t>(e) * m + k] = 1.0 / dE;
        g[k] += mean;
        spread(g[k], std::sqrt(g_se[k] * g_se[k] + v), g_se[k], g_p[k]);
        // Each interaction less the mean interaction.
        h[k] = 0.0;
        // Weights shared by the whole set; the loop adds 1 for the current environment and takes
        // it back before the next.
        for (long e = 0; e < E; ++e) h[m + static_cast<std::size_t>(e) * m + k] = -1.0 / dE;
        for (long e = 0; e < E; ++e) {
            const std::size_t i = static_cast<std::size_t>(e) * m + k;
            h[m + i] += 1.0;
            ge[i] -= mean;
            // With independent parts, (1 - 1/E)^2 s_i^2 plus the other s^2 / E^2 equals s_i^2 (1 -
            // 2/E) + v; max absorbs rounding below 0 when E = 1.
            spread(ge[i], std::sqrt(std::max(0.0, ge_se[i] * ge_se[i] * (1.0 - 2.0 / dE) + v)), ge_se[i], ge_p[i]);
            h[m + i] -= 1.0;
        }
    }
}

}  // namespace EnvCells
