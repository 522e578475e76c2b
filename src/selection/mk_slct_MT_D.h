// Candidate selector of multi-parent populations with heterozygous
// individuals (IF2RI, RIX): a marker's design is its founder design followed
// by its founder-pair (dominance) design, and an interval is tested through
// its right flanking marker alone.
#ifndef VARNEX_SELECTION_MK_SLCT_MT_D_H
#define VARNEX_SELECTION_MK_SLCT_MT_D_H

#include "selection/mk_slct_MT.h"

class mk_slct_MT_D : public virtual mk_slct_MT {
public:
    explicit mk_slct_MT_D(data* d);
    ~mk_slct_MT_D() override;

    void MkCoeffMat(long t, long mk, Mat& X) const override;
    void ItvlCoeffMat(long t, long k, Mat& X) const override;

protected:
    mk_slct_MT_D();
};

#endif
