// Pair selector of the dominance epistasis models with environments, without
// high-order terms: per-environment additive and dominance interval columns,
// per-environment additive-by-additive pair columns.
#ifndef VARNEX_SELECTION_MK_SLCT_DIE_A_H
#define VARNEX_SELECTION_MK_SLCT_DIE_A_H

#include "selection/mk_slct_DE.h"
#include "selection/mk_slct_IE.h"

class mk_slct_DIE_A : public mk_slct_DE, public mk_slct_IE {
public:
    explicit mk_slct_DIE_A(data* d);
    ~mk_slct_DIE_A() override;

    // The columns of mk_slct_DE: both bases bring an environment form.
    void ItvlCoeffMat(long t, long i, std::vector<std::vector<double>>& M) const override;

protected:
    mk_slct_DIE_A();
};

#endif
