/*
 * Runs the dominance model of trait groups in one environment with AA pairs, mostly by choosing
 * arguments for the shared routines of the pair engine. The virtual pair_kinds() feeds the fit,
 * the table heading and the texts alike, so a derived engine changes all three by overriding it.
 */
#include "models/multitrait/MCIM_MV_DI_A.h"

#include "common/GlobVarb.h"

MCIM_MV_DI_A::MCIM_MV_DI_A(data* d, mk_slct* partner) : MCIM(d, partner), MCIM_MV(), MCIM_MV_D(), MCIM_I(), MCIM_MV_I() {}

MCIM_MV_DI_A::MCIM_MV_DI_A() = default;

MCIM_MV_DI_A::~MCIM_MV_DI_A() = default;

MCIM::EffKinds MCIM_MV_DI_A::pair_kinds() const { return {EffKind::aa}; }

void MCIM_MV_DI_A::full_mdl(long precision) {
    size_dom_tables(false);
    // CalcuHR runs once per trait, right after its results are kept; the second callback runs
    // once, after the correlations, when every trait has its heterosis.
    fit_dominance_traits(
        precision, pair_kinds(), false, [this](long t, long j) { CalcuHR(t, j); },
        [this] {
            OutputHR(g_precision, 15);
            OutputHeterosis(g_precision, 15);
        });
}

void MCIM_MV_DI_A::trait_texts(long t, long j, long precision) {
    dominance_trait_texts(t, j, precision, pair_kinds(), false);
}

void MCIM_MV_DI_A::O_EpiHeadLine(long t, long loc_width, long width) {
    epi_head_line(t, pair_kinds(), false, loc_width, width);
}

void MCIM_MV_DI_A::OutputRC(long precision, long width) {
    MCIM_MV_I::OutputRC(precision, width);
    MCIM_MV_D::OutputRC(precision, width);
}

// fit_dominance_traits still calls this after the last trait; the texts were already stored by
// trait_texts.
void MCIM_MV_DI_A::OutputVarComp(long, long) {}

void MCIM_MV_DI_A::SupGenPre() { MCIM_MV_D::SupGenPre(); }

void MCIM_MV_DI_A::output(std::ostream& os, long precision, long, bool show_selector, bool show_plot) {
    output_with_heterosis(os, precision, show_selector, show_plot, "_trait\t", _heterosis_text, _QTL_heterosis_text,
                          _epi_heterosis_text);
}
