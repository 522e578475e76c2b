// Pair selector of founder-line populations with dominance: the one-locus
// stage of mk_slct_MT_D (founder and dominance columns) and the additive
// founder-pair designs of mk_slct_MT_I (no dominance columns in pairs).
#ifndef VARNEX_SELECTION_MK_SLCT_MT_DI_A_H
#define VARNEX_SELECTION_MK_SLCT_MT_DI_A_H

#include "selection/mk_slct_MT_D.h"
#include "selection/mk_slct_MT_I.h"

class mk_slct_MT_DI_A : public virtual mk_slct_MT_D, public virtual mk_slct_MT_I {
public:
    explicit mk_slct_MT_DI_A(data* d);
    ~mk_slct_MT_DI_A() override;

    void MkCoeffMat(long t, long mk, Mat& X) const override;
    void ItvlCoeffMat(long t, long k, Mat& X) const override;
    void MkPairCoeffMat(long t, long m1, long m2, Mat& X) const override;

protected:
    mk_slct_MT_DI_A();
};

#endif
