// Selector of trait groups with dominance in two or more environments: the
// additive and dominance codes of an interval, each in every environment.
#ifndef VARNEX_SELECTION_MK_SLCT_MV_DE_H
#define VARNEX_SELECTION_MK_SLCT_MV_DE_H

#include <vector>

#include "selection/mk_slct_MV_D.h"
#include "selection/mk_slct_MV_E.h"

class mk_slct_MV_DE : public mk_slct_MV_D, public mk_slct_MV_E {
public:
    explicit mk_slct_MV_DE(data* d);
    ~mk_slct_MV_DE() override;

    // M = the environment products of A_L, A_R, D_L, D_R, environments inner.
    void ItvlCoeffMat(long t, long i, std::vector<std::vector<double>>& M) const override;

protected:
    mk_slct_MV_DE();
};

#endif
