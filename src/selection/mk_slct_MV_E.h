// Selector of trait groups observed in two or more environments: an interval's
// additive codes are tested in every environment separately, jointly on the
// group (the environment main effects are in the background model).
#ifndef VARNEX_SELECTION_MK_SLCT_MV_E_H
#define VARNEX_SELECTION_MK_SLCT_MV_E_H

#include <vector>

#include "selection/mk_slct_MV.h"

class mk_slct_MV_E : public virtual mk_slct_MV {
public:
    explicit mk_slct_MV_E(data* d);
    ~mk_slct_MV_E() override;

    // M = E1 x A_L, ..., Em x A_L, E1 x A_R, ..., Em x A_R.
    void ItvlCoeffMat(long t, long i, std::vector<std::vector<double>>& M) const override;

protected:
    mk_slct_MV_E();
};

#endif
