// Epistasis engine for F2-type populations (F2, IF2, RIX) observed in two or
// more environments, without the dominance terms of pairs: every QTL carries
// fixed A and D effects with their random interactions AE and DE (the
// dominance-and-environment engine), every pair a fixed AA effect with its
// random AAE interaction (the epistasis engine with environments). Both
// parents hold the environment engine as a virtual base, so there is one
// environment part, and every operation that both parents answer is answered
// here once.
#ifndef VARNEX_MODELS_EPISTASIS_MCIM_DIE_A_H
#define VARNEX_MODELS_EPISTASIS_MCIM_DIE_A_H

#include <ostream>

#include "models/environment/MCIM_DE.h"
#include "models/epistasis/MCIM_IE.h"

class MCIM_DIE_A : virtual public MCIM_DE, virtual public MCIM_IE {
public:
    MCIM_DIE_A(data* d, mk_slct* s);
    ~MCIM_DIE_A() override;

    // A and D times each environment column (2E columns).
    void constr_QTL_mat(long t, long itvl, double pos, Mat& X) const override;
    // One mixed model per trait: A and D of every QTL, AA of every pair, each
    // with its environment group, the cofactors; heritabilities, heterosis
    // and the texts after the last trait.
    void full_mdl(long precision) override;
    void O_QTLHeadLine(long t, long loc_width, long width) override;
    // The pair texts with environments, then the 1D texts with D and DE.
    void OutputRC(long precision, long width) override;
    void SupGenPre() override;
    void IndiGenPre() override;
    void output_resid(std::ostream& out, long precision) const override;
    // Line 2 always holds h^2(A+D), h^2(AE+DE), h^2(I), h^2(IE), V(e)/V(P).
    void OutputVarComp(long precision, long width) override;
    // The pair engine's report with the heterosis texts of every trait.
    void output(std::ostream& report, long precision, long width, bool plot_blocks, bool F_values) override;

protected:
    // For MCIM_DIE_B: the most-derived class builds the shared bases.
    MCIM_DIE_A();
    // The final model with the effect kinds given (QTL kinds, then pair
    // kinds); each trait's heterosis follows its heritabilities, the
    // heterosis texts follow the other texts.
    void env_dominance_full_mdl(long precision, const EffKinds& kinds);
};

#endif
