// Variance and covariance components of a group of traits by MINQUE(1)
// (all prior weights 1) under the design of a field trial: fixed columns,
// a few random factors with few levels (replication blocks, environments),
// and lines with, optionally, line-by-environment cells. The estimates are
// those of mixed_model_MV fed with the same design, but nothing of order
// n x n or lines x lines is formed: V^-1 is block diagonal by line up to a
// low-rank part of the few-level factors and the fixed columns, and within
// one line it depends only on the environment cells of its records, so the
// MINQUE equations reduce to sums over lines of matrices of the size of a
// line's cells. Time and memory grow linearly with the records.
//
// Results are laid out as those of mixed_model_MV: one row per random
// factor (the few-level factors in the order given, lines, the cells when
// present) and the residual last; columns the variances of the traits, then
// the covariances of the pairs (0,1), (0,2), ..., (t-2,t-1). Variances are
// floored as in mixed_model_MV (the process-wide generator is restarted:
// not thread-safe); covariances keep their sign.
#ifndef VARNEX_STATS_GROUPCOVMODEL_H
#define VARNEX_STATS_GROUPCOVMODEL_H

#include <vector>

class GroupCovModel {
public:
    using Vec = std::vector<double>;
    using Mat = std::vector<Vec>;
    using Codes = std::vector<long>;

    // A random factor given by the level of every record (0 .. levels - 1).
    struct Factor {
        Codes level;
        long levels = 0;
    };

    // Y: one row of n observations per trait; X: fixed columns of n each
    // (fewer than two: the mean alone); small: factors of few levels; lines:
    // the line of every record; env: the environment of every record, which
    // makes line-by-environment cells a random factor when given (nullptr:
    // none).
    void fit(const Mat& Y, const Mat& X, const std::vector<Factor>& small, const Factor& lines, const Factor* env);

    // The components in the units of the observations.
    const Mat& components() const { return _comps; }
    // Whether the variance of trait a in factor i was floored.
    bool floored(long i, long a) const;

private:
    Mat _comps;
    std::vector<std::vector<char>> _floored;  // [factor][trait]
};

#endif
