// Pair selector of the dominance epistasis models with environments and
// high-order terms: the eight pair products, each in every environment.
#ifndef VARNEX_SELECTION_MK_SLCT_DIE_B_H
#define VARNEX_SELECTION_MK_SLCT_DIE_B_H

#include "selection/mk_slct_DIE_A.h"

class mk_slct_DIE_B : public mk_slct_DIE_A {
public:
    explicit mk_slct_DIE_B(data* d);
    ~mk_slct_DIE_B() override;

    // M = E1..Em x AA_L, then AD_L, DA_L, DD_L, AA_R, AD_R, DA_R, DD_R.
    void ItvlPairCoeffMat(long t, long i, long j, std::vector<std::vector<double>>& M) const override;

protected:
    mk_slct_DIE_B();
};

#endif
