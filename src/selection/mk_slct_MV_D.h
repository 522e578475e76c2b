// Selector of trait groups with dominance: an interval stands for the additive
// and dominance codes of its flanking markers, tested jointly on the group.
#ifndef VARNEX_SELECTION_MK_SLCT_MV_D_H
#define VARNEX_SELECTION_MK_SLCT_MV_D_H

#include <vector>

#include "selection/mk_slct_MV.h"

class mk_slct_MV_D : public virtual mk_slct_MV {
public:
    explicit mk_slct_MV_D(data* d);
    ~mk_slct_MV_D() override;

    // M = A_L, A_R, D_L, D_R.
    void ItvlCoeffMat(long t, long i, std::vector<std::vector<double>>& M) const override;

protected:
    bool dominance_rows() const override { return true; }
    mk_slct_MV_D();
};

#endif
