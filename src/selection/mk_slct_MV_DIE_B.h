// Pair selector of trait groups with dominance and high-order terms in two or
// more environments: the eight pair products, each in every environment.
#ifndef VARNEX_SELECTION_MK_SLCT_MV_DIE_B_H
#define VARNEX_SELECTION_MK_SLCT_MV_DIE_B_H

#include <vector>

#include "selection/mk_slct_MV_DIE_A.h"

class mk_slct_MV_DIE_B : public mk_slct_MV_DIE_A {
public:
    explicit mk_slct_MV_DIE_B(data* d);
    ~mk_slct_MV_DIE_B() override;

    // M = the environment products of AA_L, AD_L, DA_L, DD_L, AA_R, AD_R, DA_R,
    // DD_R, environments inner.
    void ItvlPairCoeffMat(long t, long i, long j, std::vector<std::vector<double>>& M) const override;

protected:
    mk_slct_MV_DIE_B();
};

#endif
