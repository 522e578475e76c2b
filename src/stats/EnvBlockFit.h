// Least squares of models in which nearly every column lies in one
// environment. Each record belongs to one environment, so a column made of
// a locus's codes in one environment is zero outside that environment's
// records, and the model's cross products fall apart into one small block
// per environment, tied together only by the few columns that span several
// environments (the mean, covariates, blocks across environments). The sums
// of squares and ranks are those of the whole model's least squares; the
// work is n (w + g)^2 for w columns an environment and g spanning columns,
// where the whole cross-product matrix of k columns costs n k^2 and its
// inversion k^3 (k = E w + g: thousands at a thousand environments).
//
// Ranks: singular values at or below 1e-8 times the largest squared length
// of a model column (at least 1) are dropped, in every block and in the
// spanning columns' part alike. That length bounds the whole matrix's
// largest singular value from below, as the F-test engine's cut reads it.
#ifndef VARNEX_STATS_ENVBLOCKFIT_H
#define VARNEX_STATS_ENVBLOCKFIT_H

#include <vector>

class EnvBlockFit {
public:
    using Vec = std::vector<double>;
    using Mat = std::vector<Vec>;  // a list of columns

    // y: the n observations. rows[e]: the records of environment e,
    // ascending (those at n or beyond are ignored), vals[e] the values of
    // its indicator there. Records of no environment form a block of their
    // own. Ok() is false where a record lies in two environments.
    EnvBlockFit(const Vec& y, const std::vector<std::vector<long>>& rows, const std::vector<Vec>& vals);

    bool Ok() const { return _ok; }
    long Size() const { return _n; }
    // y'y.
    double SSY() const { return _ssy; }

    // A background column (its first n values): kept in its environment's
    // block where its values not zero all lie there, else as a spanning
    // column.
    void AddBackground(const Vec& x);
    // A candidate of columns x_b (first n values), each in the model once per
    // environment e as x_b times e's indicator. Returns its number (from 0).
    long AddCandidate(const Mat& X);

    // Model sum of squares (of the fitted values) and rank of the background
    // with the candidates listed.
    void Fit(const std::vector<long>& model, double& SSM, double& rank) const;

private:
    long _n = 0;
    bool _ok = true;
    double _ssy = 0.0;
    Vec _y;
    // The blocks: the environments, then the records of none.
    std::vector<std::vector<long>> _rows;
    std::vector<Vec> _vals;  // the indicator's value at each record of a block (1 in the last)
    // Background columns kept in a block: per block, their values at its records.
    std::vector<std::vector<Vec>> _local;
    // Spanning background columns (n values each).
    Mat _span;
    std::vector<Mat> _cands;
};

#endif
