// Candidate selector of the dominance-environment models: additive and
// dominance codes of an interval, each tested separately in every environment.
#ifndef VARNEX_SELECTION_MK_SLCT_DE_H
#define VARNEX_SELECTION_MK_SLCT_DE_H

#include "selection/mk_slct_D.h"
#include "selection/mk_slct_E.h"

class mk_slct_DE : public mk_slct_D, public mk_slct_E {
public:
    explicit mk_slct_DE(data* d);
    ~mk_slct_DE() override;

    // M = the environment products of A_L, A_R, D_L, D_R, environments inner.
    void ItvlCoeffMat(long t, long i, std::vector<std::vector<double>>& M) const override;

protected:
    mk_slct_DE();
};

#endif
