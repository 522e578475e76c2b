// Candidate selector of the heterosis QTL model: the dominance selector whose
// interval columns are the dominance codes of the two flanking markers alone,
// so every selection test carries dominance information only.
#ifndef VARNEX_MODELS_DOMINANCE_HETMKSLCT_H
#define VARNEX_MODELS_DOMINANCE_HETMKSLCT_H

#include "selection/mk_slct_D.h"

class HetMkSlct : public mk_slct_D {
public:
    explicit HetMkSlct(data* d);
    ~HetMkSlct() override;

    // M = D_L, D_R of interval number i.
    void ItvlCoeffMat(long t, long i, std::vector<std::vector<double>>& M) const override;

protected:
    HetMkSlct();
};

#endif
