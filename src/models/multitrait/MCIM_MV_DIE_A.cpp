/*
 * Combines the group engine of dominance and environments with the epistatic one, mostly by
 * choosing which base's version of a step runs, and limits pair effects to aa.
 */
#include "models/multitrait/MCIM_MV_DIE_A.h"

#include "common/GlobVarb.h"

MCIM_MV_DIE_A::MCIM_MV_DIE_A(data* d, mk_slct* partner)
    : MCIM(d, partner), MCIM_MV(), MCIM_E(), MCIM_MV_DE(), MCIM_I(), MCIM_MV_IE() {}

MCIM_MV_DIE_A::MCIM_MV_DIE_A() = default;

MCIM_MV_DIE_A::~MCIM_MV_DIE_A() = default;

// The fit, the trait texts and the pair head line all take their kinds from here, so they stay in
// agreement.
MCIM::EffKinds MCIM_MV_DIE_A::pair_kinds() const { return {EffKind::aa}; }

void MCIM_MV_DIE_A::init(long nperm) { MCIM_MV_IE::init(nperm); }

void MCIM_MV_DIE_A::full_mdl(long precision) {
    // Must come first: the per-trait callback CalcuHR writes into these tables by [t][j].
    size_dom_tables(true);
    fit_dominance_traits(
        precision, pair_kinds(), true, [this](long t, long j) { CalcuHR(t, j); },
        [this] {
            OutputHR(g_precision, 15);
            OutputHeterosis(g_precision, 15);
        });
}

void MCIM_MV_DIE_A::trait_texts(long t, long j, long precision) {
    dominance_trait_texts(t, j, precision, pair_kinds(), true);
}

void MCIM_MV_DIE_A::O_EpiHeadLine(long t, long loc_width, long width) {
    epi_head_line(t, pair_kinds(), true, loc_width, width);
}

void MCIM_MV_DIE_A::OutputRC(long precision, long width) {
    MCIM_MV_IE::OutputRC(precision, width);
    MCIM_MV_DE::OutputRC(precision, width);
}

void MCIM_MV_DIE_A::OutputVarComp(long, long) {}

// This and the three forwards below take the MCIM_MV_DE version, so predictions follow its overall
// and per-environment steps.
void MCIM_MV_DIE_A::SupGenPre() { MCIM_MV_DE::SupGenPre(); }

void MCIM_MV_DIE_A::IndiGenPre() { MCIM_MV_DE::IndiGenPre(); }

void MCIM_MV_DIE_A::InitRandEff() { MCIM_MV_DE::InitRandEff(); }

void MCIM_MV_DIE_A::AdjRandEff() { MCIM_MV_DE::AdjRandEff(); }

void MCIM_MV_DIE_A::output(std::ostream& os, long precision, long, bool show_selector, bool show_plot) {
    output_with_heterosis(os, precision, show_selector, show_plot, "_trait ", _heterosis_text, _QTL_heterosis_text,
                          _epi_heterosis_text);
}
