// Mixed linear model of a group of traits observed on the same individuals
// with one fixed and random design: the variance components of every trait
// and the covariance components of every pair of traits, all by MINQUE with
// one set of prior weights. The design and the weights are common, so V^-1,
// Q and the MINQUE coefficient matrix H are built once for the group; each
// trait adds only its U_i'Qy products, and each pair their dot products.
//
// Results: one row per random factor in push order and the residual last;
// column a < t is the variance component of trait a, column t + p the
// covariance component of the p-th pair (0,1), (0,2), ..., (0,t-1), (1,2),
// ..., (t-2,t-1).
//
// Each trait is held in its own working scale (as the single-trait model
// holds its one trait), so a group of traits in very different units is
// estimated on one footing; `var_cmp` undoes the factors exactly, a
// covariance by the factors of both its traits.
//
// Only variances are floored (as in the single-trait model): a covariance
// keeps its sign. Not thread-safe: the floor restarts the process-wide
// generator.
#ifndef VARNEX_STATS_MIXED_MODEL_MV_H
#define VARNEX_STATS_MIXED_MODEL_MV_H

#include <vector>

#include "stats/mixed_model.h"

class mixed_model_MV : public virtual mixed_model {
public:
    mixed_model_MV();
    ~mixed_model_MV() override;

    using mixed_model::import_data;
    // One row of n observations per trait.
    void import_data(const matrix& Y) override;
    // MINQUE(0) (method 0) or MINQUE(1) (method 1); other methods refused.
    // (The base's MINQUE(0) and MINQUE(1) steps reach the group's equations
    // and floor through the overrides below.)
    void var_est() override;
    void HR_equation() override;
    using mixed_model::var_cmp;
    // The table of components in the units of the observations.
    void var_cmp(matrix& out) const override;

    long trait_num() const { return _trait_num; }
    // Whether the variance of trait a in component i was floored (its
    // estimate was below the floor, a negative one included).
    bool floored(long i, long a) const;
    // Column of the pair (a, b), a < b, of t traits.
    static long pair_column(long a, long b, long t) { return t + a * (2 * t - a - 1) / 2 + (b - a - 1); }

protected:
    long _trait_num = 0;
    matrix _qs;         // [column][factor]
    matrix _Ys;         // [trait][observation], in working units
    matrix _var_comps;  // [factor][column], in working units
    std::vector<matrix> _UtQys;  // [trait][factor]
    std::vector<int> _y_exps;    // working scale 2^k of every trait
    std::vector<std::vector<char>> _floored;  // [factor][trait]

    // Floors the variance columns (the covariances keep their sign).
    void floor_var_comp() override;
};

#endif
