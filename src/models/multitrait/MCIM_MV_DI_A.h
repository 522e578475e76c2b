// Epistasis engine of trait groups of populations with three genotypes at a
// locus (F2, IF2, RIX) in one environment. The group pair engine's road runs
// with the group dominance engine's test columns (a QTL's A and D codes) and
// the pairs' AA products, tested jointly on the set. The final model of every
// trait of a set holds A and D of every QTL and AA of every pair, all fixed;
// each trait then gets the heterosis of its QTL, and the report adds the
// heterosis sections to every trait.
//
// Index conventions: t a trait set, j a trait of set t.
#ifndef VARNEX_MODELS_MULTITRAIT_MCIM_MV_DI_A_H
#define VARNEX_MODELS_MULTITRAIT_MCIM_MV_DI_A_H

#include <ostream>

#include "models/multitrait/MCIM_MV_D.h"
#include "models/multitrait/MCIM_MV_I.h"

class MCIM_MV_DI_A : public virtual MCIM_MV_D, public virtual MCIM_MV_I {
public:
    MCIM_MV_DI_A(data* d, mk_slct* partner);
    ~MCIM_MV_DI_A() override;

    // Every trait of every set: A, D of every QTL and the pairs' effects of
    // pair_kinds(), its rows, heritabilities, texts and heterosis; then the
    // correlations, the heritability and heterosis texts.
    void full_mdl(long precision) override;
    // The heading of the 2D table of the trait being fitted: the pair kinds'
    // cells.
    void O_EpiHeadLine(long t, long loc_width, long width) override;
    // The group pair engine's texts, then the group dominance engine's.
    void OutputRC(long precision, long width) override;
    // Composed trait by trait in full_mdl.
    void OutputVarComp(long precision, long width) override;
    // The group pair engine's report with the heterosis texts; the trait
    // lines are labelled with a tab.
    void output(std::ostream& os, long precision, long width, bool show_selector, bool show_plot) override;
    void SupGenPre() override;
    using MCIM_I::CalcuRC;

protected:
    MCIM_MV_DI_A();
    // The two-locus effects of the model: AA here.
    virtual EffKinds pair_kinds() const;
    // The texts of entry t, kept as trait j's.
    void trait_texts(long t, long j, long precision) override;
};

#endif
