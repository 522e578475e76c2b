/*
 * Joins the dominance-and-environment and the pair-and-environment engines, mostly by naming which
 * parent answers an operation. full_mdl hands its effect kinds to env_dominance_full_mdl, which
 * sizes the heterosis tables, fits trait by trait and then builds the texts. output puts those
 * texts into the report, so it has to follow full_mdl.
 */
#include "models/epistasis/MCIM_DIE_A.h"

#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "engine/RptFunc.h"

MCIM_DIE_A::MCIM_DIE_A(data* d, mk_slct* s) : MCIM(d, s), MCIM_D(), MCIM_E(), MCIM_DE(), MCIM_IE() {}

MCIM_DIE_A::MCIM_DIE_A() = default;

MCIM_DIE_A::~MCIM_DIE_A() = default;

void MCIM_DIE_A::constr_QTL_mat(long t, long itvl, double pos, Mat& X) const {
    MCIM_DE::constr_QTL_mat(t, itvl, pos, X);
}

void MCIM_DIE_A::full_mdl(long precision) {
    env_dominance_full_mdl(precision, {EffKind::a, EffKind::d, EffKind::aa});
}

void MCIM_DIE_A::env_dominance_full_mdl(long precision, const EffKinds& kinds) {
    const long T = _trait_num;
    // CalcuHR writes into these tables by trait number while the models are being fitted, so they
    // need their size before pair_full_mdl starts.
    for (auto* v : {&_HMP, &_HBP, &_HMP_ttl, &_HBP_ttl, &_Hr_epi}) grow(*v, T);
    for (auto* v : {&_HMP_q, &_HBP_q, &_Hr_qq, &_HMP_env, &_HBP_env, &_HMP_ttl_env, &_HBP_ttl_env, &_Hr_epi_env})
        grow(*v, T);
    for (auto* v : {&_HMP_qe, &_HBP_qe, &_Hr_qqe}) grow(*v, T);
    // CalcuHR is virtual: for an MCIM_DIE_B object this runs its version, which adds the pairs'
    // heterosis. The OutputRC and OutputHR calls below are dispatched the same way.
    pair_full_mdl(precision, kinds, [this](long t) { CalcuHR(t); }, nullptr, true);
    OutputRC(g_precision, 15);
    OutputVarComp(g_precision, 15);
    if (_cof_num > 0) OutputCofEff(g_precision, 15);
    OutputHR(g_precision, 15);
    OutputHeterosis(g_precision, 15);
}

void MCIM_DIE_A::O_QTLHeadLine(long t, long loc_width, long width) { MCIM_DE::O_QTLHeadLine(t, loc_width, width); }

void MCIM_DIE_A::OutputRC(long precision, long width) {
    MCIM_IE::OutputRC(precision, width);
    MCIM_DE::OutputRC(precision, width);
}

void MCIM_DIE_A::SupGenPre() { MCIM_DE::SupGenPre(); }

void MCIM_DIE_A::IndiGenPre() { MCIM_E::IndiGenPre(); }

void MCIM_DIE_A::output_resid(std::ostream& out, long precision) const { MCIM_DE::output_resid(out, precision); }

void MCIM_DIE_A::OutputVarComp(long precision, long width) { epi_var_comp(precision, width, true, true); }

void MCIM_DIE_A::output(std::ostream& report, long precision, long, bool plot_blocks, bool F_values) {
    output_with_heterosis(report, precision, plot_blocks, F_values, _HR_txt, _QTL_HR_txt, _epi_HR_txt);
}
