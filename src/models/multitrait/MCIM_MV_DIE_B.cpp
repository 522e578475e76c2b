/*
 * Widens the environment engine of trait groups from AA pairs to all four two-locus effects and
 * adds their heterosis. pair_kinds() sets the effects the final model fits, and constr_epi_mat
 * builds test columns for the same effects. The heterosis overrides each run the one-locus version
 * first and then add the pairs' share to the trait's totals, so that order must stay.
 */
#include "models/multitrait/MCIM_MV_DIE_B.h"

#include "models/dominance/HetFunc.h"
#include "models/epistasis/MCIM_DIE_B.h"

MCIM_MV_DIE_B::MCIM_MV_DIE_B(data* d, mk_slct* partner)
    : MCIM(d, partner),
      MCIM_MV(),
      MCIM_E(),
      MCIM_MV_DE(),
      MCIM_I(),
      MCIM_MV_IE(),
      MCIM_MV_DIE_A() {}

MCIM_MV_DIE_B::MCIM_MV_DIE_B() = default;

MCIM_MV_DIE_B::~MCIM_MV_DIE_B() = default;

MCIM::EffKinds MCIM_MV_DIE_B::pair_kinds() const { return {EffKind::aa, EffKind::ad, EffKind::da, EffKind::dd}; }

void MCIM_MV_DIE_B::constr_epi_mat(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                                   Mat& M) const {
    MCIM_DIE_B::env_high_order_epi_columns(_X_env[t], xA_i, xD_i, xA_j, xD_j, M);
}

void MCIM_MV_DIE_B::CalcuFixHR(long t, long j) {
    MCIM_MV_D::CalcuFixHR(t, j);
    pair_heterosis(t, j, _Hr_qq[t][j]);
}

void MCIM_MV_DIE_B::CalcuRandHR(long t, long j) {
    MCIM_MV_DE::CalcuRandHR(t, j);
    pair_env_heterosis(t, j, _Hr_qqe[t][j]);
}

void MCIM_MV_DIE_B::CalcuHR(long t, long j) {
    MCIM_MV_DE::CalcuHR(t, j);
    const double pairs = HetFunc::first_sum(_Hr_qq[t][j], static_cast<long>(_Hr_qq[t][j].size()));
    _epi_Hr_sum[t][j] = pairs;
    _general_HMP[t][j] += pairs;
    _general_HBP[t][j] += pairs;
    Vec& env_sum = _epi_Hr_env_sum[t][j];
    env_sum.assign(static_cast<std::size_t>(_env_num), 0.0);
    // Sums the interaction heterosis over the pairs, environment by environment; a pair with an
    // empty row adds nothing.
    for (const Vec& Hr : _Hr_qqe[t][j])
        for (std::size_t e = 0; e < Hr.size() && e < env_sum.size(); ++e) env_sum[e] += Hr[e];
    // An environment's total takes the general pair sum and its own interaction sum: pairs = 2.0
    // and env_sum[e] = 0.5 raise both totals by 2.5.
    for (std::size_t e = 0; e < env_sum.size(); ++e) {
        _env_HMP[t][j][e] += pairs + env_sum[e];
        _env_HBP[t][j][e] += pairs + env_sum[e];
    }
}

void MCIM_MV_DIE_B::OutputHR(long precision, long width) {
    MCIM_MV_D::OutputHR(precision, width);
    pair_heterosis_texts(precision, width, _Hr_qq, &_Hr_qqe, _epi_heterosis_text);
}
