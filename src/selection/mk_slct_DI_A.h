// Pair selector of the dominance epistasis models without high-order terms:
// intervals stand for their additive and dominance codes, pairs for their
// additive-by-additive products only.
#ifndef VARNEX_SELECTION_MK_SLCT_DI_A_H
#define VARNEX_SELECTION_MK_SLCT_DI_A_H

#include "selection/mk_slct_D.h"
#include "selection/mk_slct_I.h"

class mk_slct_DI_A : public mk_slct_D, public mk_slct_I {
public:
    explicit mk_slct_DI_A(data* d);
    ~mk_slct_DI_A() override;

protected:
    mk_slct_DI_A();
};

#endif
