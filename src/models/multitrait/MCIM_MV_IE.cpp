/*
 * Fits each trait alone after joint testing, with environment interactions beside the A and AA
 * effects. A fitted trait occupies entry t of the base tables for a while, so full_mdl sizes the
 * environment tables first and copies results into [t][j] as it goes.
 */
#include "models/multitrait/MCIM_MV_IE.h"

#include "common/GlobVarb.h"

MCIM_MV_IE::MCIM_MV_IE(data* d, mk_slct* partner) : MCIM(d, partner), MCIM_MV(), MCIM_I(), MCIM_E() {}

MCIM_MV_IE::MCIM_MV_IE() = default;

MCIM_MV_IE::~MCIM_MV_IE() = default;

void MCIM_MV_IE::constr_epi_mat(long t, const Vec& xA_i, const Vec&, const Vec& xA_j, const Vec&, Mat& M) const {
    env_product_columns(t, xA_i, xA_j, nullptr, M);
}

void MCIM_MV_IE::O_EpiHeadLine(long t, long loc_width, long width) {
    epi_head_line(t, {EffKind::aa}, true, loc_width, width);
}

void MCIM_MV_IE::full_mdl(long precision) {
    StartCovComp();
    size_env_results();
    fit_set_traits(precision, {EffKind::a, EffKind::aa}, true, [this](long t, long j) { keep_env_results(t, j); });
    // A correlation needs two traits, so single-trait sets are skipped.
    for (long t = 0; t < _trait_num; ++t)
        if (_set_trait_num[t] >= 2) CovComp(t);
    OutputCorrCoeff(g_precision, 15);
}

void MCIM_MV_IE::trait_texts(long t, long j, long precision) {
    MCIM_E::OutputRC(precision, 15);
    EnvEpiRC(precision, 15, {EffKind::aa});
    MCIM_I::OutputVarComp(precision, 15);
    _RC_text[t][j] = _QTL_RC_txt[t];
    _RC_2D_text[t][j] = _epi_RC_txt[t];
    _VarComp_text[t][j] = _var_comp_txt[t];
}

// Empty because trait_texts has already composed these texts per trait.
void MCIM_MV_IE::OutputRC(long, long) {}

void MCIM_MV_IE::OutputVarComp(long, long) {}
