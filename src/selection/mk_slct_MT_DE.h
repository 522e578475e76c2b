// Candidate selector of founder-line populations with dominance tried in two
// or more environments: the founder and dominance columns of a marker (of an
// interval's right flanking marker) in every environment apart.
#ifndef VARNEX_SELECTION_MK_SLCT_MT_DE_H
#define VARNEX_SELECTION_MK_SLCT_MT_DE_H

#include "selection/mk_slct_MT_D.h"
#include "selection/mk_slct_MT_E.h"

class mk_slct_MT_DE : public virtual mk_slct_MT_D, public virtual mk_slct_MT_E {
public:
    explicit mk_slct_MT_DE(data* d);
    ~mk_slct_MT_DE() override;

    // L = founder then dominance columns of marker mk; column e |L| + c =
    // L[c] times environment e (environment outer).
    void MkCoeffMat(long t, long mk, Mat& X) const override;
    // MkCoeffMat of marker k.
    void ItvlCoeffMat(long t, long k, Mat& X) const override;

protected:
    mk_slct_MT_DE();
};

#endif
