// Triplet selector of the triplet models with environments: intervals, pairs
// and triplets are tested separately in every environment.
#ifndef VARNEX_SELECTION_MK_SLCT_TE_H
#define VARNEX_SELECTION_MK_SLCT_TE_H

#include "selection/mk_slct_E.h"
#include "selection/mk_slct_T.h"

class mk_slct_TE : public mk_slct_T, public mk_slct_E {
public:
    explicit mk_slct_TE(data* d);
    ~mk_slct_TE() override;

    using mk_slct_T::cofactor_mat;
    using mk_slct_T::output;

    // M = E1 x AA_L, ..., Em x AA_L, E1 x AA_R, ..., Em x AA_R.
    void ItvlPairCoeffMat(long t, long i, long j, std::vector<std::vector<double>>& M) const override;
    // M = E1 x AAA_L, ..., Em x AAA_L, E1 x AAA_R, ..., Em x AAA_R.
    void ItvlTripletCoeffMat(long t, long i, long j, long k, std::vector<std::vector<double>>& M) const override;

protected:
    mk_slct_TE();
};

#endif
