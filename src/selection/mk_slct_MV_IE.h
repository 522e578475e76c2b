// Pair selector of trait groups observed in two or more environments: intervals
// and interval pairs are tested in every environment separately, jointly on
// the group.
#ifndef VARNEX_SELECTION_MK_SLCT_MV_IE_H
#define VARNEX_SELECTION_MK_SLCT_MV_IE_H

#include <vector>

#include "selection/mk_slct_MV_E.h"
#include "selection/mk_slct_MV_I.h"

class mk_slct_MV_IE : public mk_slct_MV_I, public mk_slct_MV_E {
public:
    explicit mk_slct_MV_IE(data* d);
    ~mk_slct_MV_IE() override;

    // M = E1 x AA_L, ..., Em x AA_L, E1 x AA_R, ..., Em x AA_R.
    void ItvlPairCoeffMat(long t, long i, long j, std::vector<std::vector<double>>& M) const override;

protected:
    mk_slct_MV_IE();
};

#endif
