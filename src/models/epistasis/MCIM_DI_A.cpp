/*
 * Joins the dominance engine and the pair engine for one environment. full_mdl goes through
 * dominance_full_mdl, which sizes the heterosis tables, fits each trait and then builds the texts
 * that output later places in the report. A derived engine changes the model by passing other
 * effect kinds and overriding the virtual steps.
 */
#include "models/epistasis/MCIM_DI_A.h"

#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "engine/RptFunc.h"

MCIM_DI_A::MCIM_DI_A(data* d, mk_slct* s) : MCIM(d, s), MCIM_D(), MCIM_I() {}

MCIM_DI_A::MCIM_DI_A() : MCIM() {}

MCIM_DI_A::~MCIM_DI_A() = default;

void MCIM_DI_A::full_mdl(long precision) { dominance_full_mdl(precision, {EffKind::a, EffKind::d, EffKind::aa}); }

void MCIM_DI_A::dominance_full_mdl(long precision, const EffKinds& kinds) {
    for (auto* v : {&_HMP_q, &_HBP_q, &_Hr_qq}) grow(*v, _trait_num);
    for (auto* v : {&_HMP, &_HBP, &_HMP_ttl, &_HBP_ttl, &_Hr_epi}) grow(*v, _trait_num);
    // The heterosis is computed by the virtual CalcuHR as each trait is fitted, so the tables
    // above must already have an entry per trait.
    pair_full_mdl(precision, kinds, [this](long t) { CalcuHR(t); });
    OutputRC(g_precision, 15);
    OutputVarComp(g_precision, 15);
    if (_cof_num > 0) OutputCofEff(g_precision, 15);
    OutputHR(g_precision, 15);
    OutputHeterosis(g_precision, 15);
}

void MCIM_DI_A::OutputRC(long precision, long width) {
    MCIM_I::OutputRC(precision, width);
    MCIM_D::OutputRC(precision, width);
}

void MCIM_DI_A::OutputVarComp(long precision, long width) { epi_var_comp(precision, width, true, false); }

void MCIM_DI_A::output(std::ostream& report, long precision, long, bool plot_blocks, bool F_values) {
    output_with_heterosis(report, precision, plot_blocks, F_values, _HR_txt, _QTL_HR_txt, _epi_HR_txt);
}

void MCIM_DI_A::output_resid(std::ostream& out, long precision) const { MCIM::output_resid(out, precision); }

void MCIM_DI_A::SupGenPre() { MCIM_D::SupGenPre(); }
