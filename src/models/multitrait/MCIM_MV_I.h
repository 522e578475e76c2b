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
#include <string>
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

    // The parts of a trait's report section: the plot blocks of its QTL and
    // pairs, and its pair effects and heritabilities after the 1D ones.
    TraitParts pair_trait_parts(bool show_selector, bool show_plot);

    // ---- the engines with environments and dominance ----------------------
    // The environment effects and the AE and AAE tables of every trait,
    // sized; entry t's into trait j's.
    void size_env_results();
    void keep_env_results(long t, long j);
    // Every trait of every set with A and D of every QTL and the pair kinds
    // given (with env each with its interaction group); the tables of every
    // kind are kept, then heterosis(t, j) runs for trait j while entry t
    // holds it. Then the correlations, the heritability and variance texts
    // and heterosis_texts().
    void fit_dominance_traits(long precision, const EffKinds& pair_kinds, bool env,
                              const std::function<void(long, long)>& heterosis,
                              const std::function<void()>& heterosis_texts);
    // The texts of entry t as trait j's: the 1D heritabilities with D (and
    // DE), the 2D ones of the pair kinds, the variance block with h^2(A+D).
    void dominance_trait_texts(long t, long j, long precision, const EffKinds& pair_kinds, bool env);
    // Hr(qq) of every pair of set t for trait j from its AA and DD effects,
    // 0 for a pair without a row for the trait.
    void pair_heterosis(long t, long j, Vec& Hr) const;
    // Hr(qqe) of those pairs in every environment from their AAE and DDE
    // effects (an empty row for a pair without a row).
    void pair_env_heterosis(long t, long j, Mat& Hr) const;
    // The "_epistasis_heterosis" texts [t][j]: the heading when the trait has
    // pair rows, then a line per pair with a row: Hr[t][j][k] and, with
    // Hr_e, its environments' values.
    void pair_heterosis_texts(long precision, long width, const std::vector<Mat>& Hr,
                              const std::vector<std::vector<Mat>>* Hr_e,
                              std::vector<std::vector<std::string>>& out) const;
    // The report with the heterosis texts [t][j] of the dominance engines:
    // the trait totals after the variance block, the QTL heterosis after the
    // 1D heritabilities, the pair heterosis (when kept) after the 2D ones.
    void output_with_heterosis(std::ostream& os, long precision, bool show_selector, bool show_plot, const char* label,
                               const std::vector<std::vector<std::string>>& HR,
                               const std::vector<std::vector<std::string>>& QTL_HR,
                               const std::vector<std::vector<std::string>>& epi_HR);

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
    // Starts the final models of set t's traits after the first (fit_ahead),
    // built as pair_trait_mdl builds them.
    void fit_later_traits_ahead(long t, const EffKinds& kinds, bool env);
};

#endif
