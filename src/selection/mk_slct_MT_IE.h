// Pair selector of founder-line populations tried in two or more
// environments: the one-locus stage of mk_slct_MT_E, and an interval pair
// tested through its founder-pair columns in every environment apart.
#ifndef VARNEX_SELECTION_MK_SLCT_MT_IE_H
#define VARNEX_SELECTION_MK_SLCT_MT_IE_H

#include "selection/mk_slct_MT_E.h"
#include "selection/mk_slct_MT_I.h"

class mk_slct_MT_IE : public virtual mk_slct_MT_I, public virtual mk_slct_MT_E {
public:
    explicit mk_slct_MT_IE(data* d);
    ~mk_slct_MT_IE() override;

    using mk_slct_MT_E::ItvlCoeffMat;
    using mk_slct_MT_E::MkCoeffMat;
    // P = the founder-pair columns of mk_slct_MT_I; column e |P| + c =
    // P[c] times environment e (environment outer).
    void ItvlPairCoeffMat(long t, long k1, long k2, Mat& X) const override;

protected:
    mk_slct_MT_IE();
    // The columns by environment are not orthonormal.
    bool orthonormal_pairs() const override { return false; }
    const Mat* pair_environments(long t) const override;
};

#endif
