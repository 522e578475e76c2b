// Heterosis QTL engine: searches the genome for loci that act through
// dominance alone. It is the dominance engine with a one-column QTL design
// (the dominance code), a final model of the d effects only and a
// "_QTL_heritability" section.
#ifndef VARNEX_MODELS_DOMINANCE_HETQTL_H
#define VARNEX_MODELS_DOMINANCE_HETQTL_H

#include "models/dominance/MCIM_D.h"

class HetQTL : public MCIM_D {
public:
    HetQTL(data* d, mk_slct* s);
    HetQTL();
    ~HetQTL() override;

    void constr_QTL_mat(long t, long itvl, double pos, Mat& X) const override;
    void full_mdl(long precision) override;
    void OutputRC(long precision, long width) override;
    void O_QTLHeadLine(long t, long name_width, long cell_width) override;
};

#endif
