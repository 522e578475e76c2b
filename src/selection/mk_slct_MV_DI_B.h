// Pair selector of trait groups with dominance and high-order terms: pairs
// stand for their AA, AD, DA and DD products.
#ifndef VARNEX_SELECTION_MK_SLCT_MV_DI_B_H
#define VARNEX_SELECTION_MK_SLCT_MV_DI_B_H

#include <vector>

#include "selection/mk_slct_MV_DI_A.h"

class mk_slct_MV_DI_B : public mk_slct_MV_DI_A {
public:
    explicit mk_slct_MV_DI_B(data* d);
    ~mk_slct_MV_DI_B() override;

    // M = AA_L, AD_L, DA_L, DD_L, AA_R, AD_R, DA_R, DD_R.
    void ItvlPairCoeffMat(long t, long i, long j, std::vector<std::vector<double>>& M) const override;

protected:
    mk_slct_MV_DI_B();
};

#endif
