// Pair selector of the epistasis models with environments: intervals and
// pairs are tested separately in every environment.
#ifndef VARNEX_SELECTION_MK_SLCT_IE_H
#define VARNEX_SELECTION_MK_SLCT_IE_H

#include "selection/mk_slct_E.h"
#include "selection/mk_slct_I.h"

class mk_slct_IE : public mk_slct_I, public mk_slct_E {
public:
    explicit mk_slct_IE(data* d);
    ~mk_slct_IE() override;

    // M = E1 x AA_L, ..., Em x AA_L, E1 x AA_R, ..., Em x AA_R.
    void ItvlPairCoeffMat(long t, long i, long j, std::vector<std::vector<double>>& M) const override;

protected:
    mk_slct_IE();
};

#endif
