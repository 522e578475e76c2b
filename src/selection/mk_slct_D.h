// Candidate selector of the dominance models: an interval stands for the
// additive and the dominance codes of its two flanking markers.
#ifndef VARNEX_SELECTION_MK_SLCT_D_H
#define VARNEX_SELECTION_MK_SLCT_D_H

#include "selection/mk_slct.h"

class mk_slct_D : virtual public mk_slct {
public:
    explicit mk_slct_D(data* d);
    ~mk_slct_D() override;

    // M = A_L, A_R, D_L, D_R.
    void ItvlCoeffMat(long t, long i, std::vector<std::vector<double>>& M) const override;

protected:
    bool dominance_rows() const override { return true; }
    mk_slct_D();
};

#endif
