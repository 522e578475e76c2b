// Candidate selector of founder-line populations tried in two or more
// environments: a marker or interval is tested through its founder columns
// in every environment apart (the environment main effects are in the
// background model), so a QTL whose founder effects change with the
// environment is found as well as one whose effects stay.
#ifndef VARNEX_SELECTION_MK_SLCT_MT_E_H
#define VARNEX_SELECTION_MK_SLCT_MT_E_H

#include "selection/mk_slct_MT.h"

class mk_slct_MT_E : public virtual mk_slct_MT {
public:
    explicit mk_slct_MT_E(data* d);
    ~mk_slct_MT_E() override;

    // Column e |A| + a = founder column a of marker mk times environment e.
    void MkCoeffMat(long t, long mk, Mat& X) const override;
    // L = the designs of markers k - 1 and k; column c |E| + e = L[c] times
    // environment e (design column outer).
    void ItvlCoeffMat(long t, long k, Mat& X) const override;

    // X from column `from` on: column e |D| + c = D[c] .* E[e] (environment
    // outer); reuses the storage of X's columns and leaves the columns
    // before `from` (and any surplus after) alone. Throws on an empty E.
    static void env_outer(const Mat& D, const Mat& E, Mat& X, std::size_t from = 0);

protected:
    mk_slct_MT_E();
    // The environment columns of trait t; refuses a trait without them.
    const Mat& env_design(long t) const;
};

#endif
