// Candidate selector of the environment models: an interval's additive codes
// are tested separately in every environment (the environment main effects
// are in the background model).
#ifndef VARNEX_SELECTION_MK_SLCT_E_H
#define VARNEX_SELECTION_MK_SLCT_E_H

#include "selection/mk_slct.h"

class mk_slct_E : virtual public mk_slct {
public:
    explicit mk_slct_E(data* d);
    ~mk_slct_E() override;

    // M = E1 x A_L, ..., Em x A_L, E1 x A_R, ..., Em x A_R. Needs two or more
    // environments (an empty environment design is refused).
    void ItvlCoeffMat(long t, long i, std::vector<std::vector<double>>& M) const override;

protected:
    mk_slct_E();
};

#endif
