// Pair selector of trait groups with dominance, without high-order terms:
// intervals stand for their additive and dominance codes, pairs for their
// additive-by-additive products only (AA_L, AA_R).
#ifndef VARNEX_SELECTION_MK_SLCT_MV_DI_A_H
#define VARNEX_SELECTION_MK_SLCT_MV_DI_A_H

#include <vector>

#include "selection/mk_slct_MV_D.h"
#include "selection/mk_slct_MV_I.h"

class mk_slct_MV_DI_A : public mk_slct_MV_D, public mk_slct_MV_I {
public:
    explicit mk_slct_MV_DI_A(data* d);
    ~mk_slct_MV_DI_A() override;

protected:
    mk_slct_MV_DI_A();
};

#endif
