// Epistasis engine of trait groups of F2-type populations (F2, IF2, RIX)
// observed in two or more environments, without the dominance terms of
// pairs. It joins the group engine with dominance in environments (a QTL's
// A and D codes in every environment tested on the set; A, D fixed with
// their AE, DE groups random; heterosis per environment) and the group pair
// engine in environments (a pair's AA product in every environment; AA fixed
// with its AAE group random). Both parents hold the environment group engine
// as a base of their own, so every operation that the two answer is answered
// here once.
//
// Index conventions: t a trait set, j a trait of set t.
#ifndef VARNEX_MODELS_MULTITRAIT_MCIM_MV_DIE_A_H
#define VARNEX_MODELS_MULTITRAIT_MCIM_MV_DIE_A_H

#include <ostream>

#include "models/multitrait/MCIM_MV_DE.h"
#include "models/multitrait/MCIM_MV_IE.h"

class MCIM_MV_DIE_A : public virtual MCIM_MV_DE, public virtual MCIM_MV_IE {
public:
    MCIM_MV_DIE_A(data* d, mk_slct* partner);
    ~MCIM_MV_DIE_A() override;

    // The group frame's preparation with the environment columns by class.
    void init(long nperm) override;
    // Every trait of every set: A, D of every QTL and the pairs' effects of
    // pair_kinds(), each with its environment group; rows, heritabilities,
    // texts and heterosis; then the correlations and the closing texts.
    void full_mdl(long precision) override;
    // The pair heading of the trait being fitted: the pair kinds and their
    // environment cells.
    void O_EpiHeadLine(long t, long loc_width, long width) override;
    // The group pair engine's texts, then the group dominance engine's.
    void OutputRC(long precision, long width) override;
    // Composed trait by trait in full_mdl.
    void OutputVarComp(long precision, long width) override;
    void output(std::ostream& os, long precision, long width, bool show_selector, bool show_plot) override;
    void SupGenPre() override;
    void IndiGenPre() override;
    void InitRandEff() override;
    void AdjRandEff() override;
    using MCIM_I::CalcuRC;

protected:
    MCIM_MV_DIE_A();
    // The two-locus effects of the model: AA here.
    virtual EffKinds pair_kinds() const;
    // The texts of entry t, kept as trait j's.
    void trait_texts(long t, long j, long precision) override;
};

#endif
