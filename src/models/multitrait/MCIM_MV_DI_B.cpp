/*
 * Extends the one-environment dominance engine from AA pairs to AA, AD, DA and DD. Test columns
 * and fitted kinds are widened together, and the heterosis steps add the pairs' contribution on
 * top of the one-locus results.
 */
#include "models/multitrait/MCIM_MV_DI_B.h"

#include "models/dominance/HetFunc.h"
#include "models/epistasis/MCIM_DI_B.h"

MCIM_MV_DI_B::MCIM_MV_DI_B(data* d, mk_slct* partner)
    : MCIM(d, partner), MCIM_MV(), MCIM_MV_D(), MCIM_I(), MCIM_MV_I(), MCIM_MV_DI_A() {}

MCIM_MV_DI_B::MCIM_MV_DI_B() = default;

MCIM_MV_DI_B::~MCIM_MV_DI_B() = default;

MCIM::EffKinds MCIM_MV_DI_B::pair_kinds() const { return {EffKind::aa, EffKind::ad, EffKind::da, EffKind::dd}; }

void MCIM_MV_DI_B::constr_epi_mat(long, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                                  Mat& M) const {
    MCIM_DI_B::high_order_epi_columns(xA_i, xD_i, xA_j, xD_j, M);
}

void MCIM_MV_DI_B::CalcuFixHR(long t, long j) {
    MCIM_MV_D::CalcuFixHR(t, j);
    pair_heterosis(t, j, _Hr_qq[t][j]);
}

void MCIM_MV_DI_B::CalcuHR(long t, long j) {
    MCIM_MV_D::CalcuHR(t, j);
    const double pairs = HetFunc::first_sum(_Hr_qq[t][j], static_cast<long>(_Hr_qq[t][j].size()));
    _epi_Hr_sum[t][j] = pairs;
    _general_HMP[t][j] += pairs;
    _general_HBP[t][j] += pairs;
}

void MCIM_MV_DI_B::OutputHR(long precision, long width) {
    MCIM_MV_D::OutputHR(precision, width);
    pair_heterosis_texts(precision, width, _Hr_qq, nullptr, _epi_heterosis_text);
}
