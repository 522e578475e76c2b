// Epistasis engine of trait groups analysed jointly, for designs without
// dominance in one environment. The pair engine's road runs with its trait
// index standing for a trait set: the 1D and 2D scans, thresholds and the
// QTL and pair selections test all traits of a set jointly (through the
// group engine's F-test objects). The final model then fits every trait of
// a set alone with the set's QTL (A) and pairs (AA), and the report is
// written per trait.
//
// Index conventions: t a trait set, j a trait of set t, k a pair of set t.
#ifndef VARNEX_MODELS_MULTITRAIT_MCIM_MV_I_H
#define VARNEX_MODELS_MULTITRAIT_MCIM_MV_I_H

#include <functional>
#include <ostream>
#include <vector>

#include "models/epistasis/MCIM_I.h"
#include "models/multitrait/MCIM_MV.h"

class MCIM_MV_I : public virtual MCIM_MV, public virtual MCIM_I {
public:
    MCIM_MV_I(data* d, mk_slct* partner);
    ~MCIM_MV_I() override;

    // Every trait of every set: the pair engine's final model of the trait,
    // its effect rows, heritabilities and texts; then the correlations.
    void full_mdl(long precision) override;
    // The heritability and variance texts are composed trait by trait in
    // full_mdl, while the trait's model is at hand: these keep them.
    void OutputRC(long precision, long width) override;
    void OutputVarComp(long precision, long width) override;
    void output(std::ostream& os, long precision, long width, bool show_selector, bool show_plot) override;

    // Trait j's hidden pairs: those of set t significant for another trait
    // of the set but not for trait j (indices into the set's pair list), and
    // their interval numbers (list 0 the first, list 1 the second intervals).
    void hidden_pairs(long t, long j, LVec& hidden, std::vector<LVec>& itvl) const;
    // The "_plot_epistasis" block of set t with the peaks of the listed
    // pairs cut down to the critical F: the rectangle of the runs above it
    // along both axes of the grid, never past a linkage group's end.
    void output_2D_F_val(long t, const LVec& hidden, std::ostream& os) const;
    using MCIM_I::output_2D_F_val;

protected:
    MCIM_MV_I();

    // Trait j of set t into the base engine's tables of entry t: its
    // observations, and its results, rows and heritabilities emptied.
    void load_trait(long t, long j);
    // The base engine's results of entry t into trait j's tables, then its
    // texts (trait_texts).
    void keep_trait(long t, long j, long precision);
    // The heritability and variance texts of entry t, kept as trait j's.
    virtual void trait_texts(long t, long j, long precision);
    // Every trait of every set through the pair engine's final model of the
    // kinds given (with env their environment interactions); keep(t, j),
    // when given, takes more of trait j's results while entry t holds them.
    void fit_set_traits(long precision, const EffKinds& kinds, bool env,
                        const std::function<void(long, long)>& keep);
};

#endif
