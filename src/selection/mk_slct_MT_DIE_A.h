// Pair selector of founder-line populations with dominance tried in two or
// more environments: the one-locus stage of mk_slct_MT_DE and the additive
// founder-pair designs in every environment of mk_slct_MT_IE.
#ifndef VARNEX_SELECTION_MK_SLCT_MT_DIE_A_H
#define VARNEX_SELECTION_MK_SLCT_MT_DIE_A_H

#include "selection/mk_slct_MT_DE.h"
#include "selection/mk_slct_MT_IE.h"

class mk_slct_MT_DIE_A : public virtual mk_slct_MT_DE, public virtual mk_slct_MT_IE {
public:
    explicit mk_slct_MT_DIE_A(data* d);
    ~mk_slct_MT_DIE_A() override;

    void MkCoeffMat(long t, long mk, Mat& X) const override;
    void ItvlCoeffMat(long t, long k, Mat& X) const override;
    void MkPairCoeffMat(long t, long m1, long m2, Mat& X) const override;

protected:
    mk_slct_MT_DIE_A();
};

#endif
