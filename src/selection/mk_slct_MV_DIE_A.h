// Pair selector of trait groups with dominance in two or more environments,
// without high-order terms: per-environment additive and dominance interval
// columns, per-environment additive-by-additive pair columns.
#ifndef VARNEX_SELECTION_MK_SLCT_MV_DIE_A_H
#define VARNEX_SELECTION_MK_SLCT_MV_DIE_A_H

#include <vector>

#include "selection/mk_slct_MV_DE.h"
#include "selection/mk_slct_MV_IE.h"

class mk_slct_MV_DIE_A : public mk_slct_MV_DE, public mk_slct_MV_IE {
public:
    explicit mk_slct_MV_DIE_A(data* d);
    ~mk_slct_MV_DIE_A() override;

    // The columns of mk_slct_MV_DE: both bases bring an environment form.
    void ItvlCoeffMat(long t, long i, std::vector<std::vector<double>>& M) const override;

protected:
    mk_slct_MV_DIE_A();
};

#endif
