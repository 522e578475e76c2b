// Interval engine for populations with three genotypes at a locus (F2, IF2,
// RIX) in one environment, with epistasis: single-locus QTL with additive (A)
// and dominance (D) effects from the dominance engine, epistatic pairs with
// an additive-by-additive (AA) effect from the pair engine, and the heterosis
// that the QTL imply. The mapping road is the pair engine's; the final model,
// the variance block and the report join both.
#ifndef VARNEX_MODELS_EPISTASIS_MCIM_DI_A_H
#define VARNEX_MODELS_EPISTASIS_MCIM_DI_A_H

#include <ostream>

#include "models/dominance/MCIM_D.h"
#include "models/epistasis/MCIM_I.h"

class MCIM_DI_A : virtual public MCIM_D, virtual public MCIM_I {
public:
    MCIM_DI_A(data* d, mk_slct* s);
    ~MCIM_DI_A() override;

    // One mixed model per trait: every QTL's A, then every QTL's D, then
    // every pair's AA column, then the cofactors; heritabilities, heterosis
    // and the texts after the last trait.
    void full_mdl(long precision) override;
    // The pair engine's texts, then the dominance engine's 1D text over its
    // additive-only one.
    void OutputRC(long precision, long width) override;
    void OutputVarComp(long precision, long width) override;
    // The pair engine's report with the heterosis texts of every trait.
    void output(std::ostream& report, long precision, long width, bool plot_blocks, bool F_values) override;
    void output_resid(std::ostream& out, long precision) const override;
    void SupGenPre() override;

protected:
    MCIM_DI_A();
    // The final model with the effect kinds given (QTL kinds, then pair
    // kinds); the heterosis of every trait follows its heritabilities.
    void dominance_full_mdl(long precision, const EffKinds& kinds);
};

#endif
