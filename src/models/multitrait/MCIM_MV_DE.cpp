/*
 * Extends the dominance group engine to several environments by adding ae and de effects to each
 * trait's model. The fitting loop is still fit_dom_sets, now with interaction tables and
 * env_trait_mdl as the callback. Heterosis is computed first from the fixed effects and then per
 * environment, and hybrids are predicted once overall and once for each environment.
 */
#include "models/multitrait/MCIM_MV_DE.h"

#include "common/GlobVarb.h"
#include "models/dominance/HetFunc.h"

MCIM_MV_DE::MCIM_MV_DE(data* d, mk_slct* partner) : MCIM(d, partner), MCIM_MV(), MCIM_D(), MCIM_E(), MCIM_DE() {}

MCIM_MV_DE::MCIM_MV_DE() = default;

MCIM_MV_DE::~MCIM_MV_DE() = default;

void MCIM_MV_DE::full_mdl(long precision) {
    const EffKinds kinds{EffKind::a, EffKind::d};
    size_QTL_tables(kinds, true);
    fit_dom_sets(precision, kinds, true, [&](long t) { env_trait_mdl(t, precision, kinds, nullptr); });
}

void MCIM_MV_DE::OutputRC(long precision, long width) { dom_rc_texts(precision, width, true); }

void MCIM_MV_DE::OutputVarComp(long precision, long width) { MCIM_MV_D::OutputVarComp(precision, width); }

// ---------------------------------------------------------------------------
// Heterosis
// ---------------------------------------------------------------------------

void MCIM_MV_DE::CalcuRandHR(long t, long j) {
    const long n = _QTL_num[t];
    const std::size_t E = static_cast<std::size_t>(_env_num);
    Mat& mp = _HMP_qe[t][j];
    Mat& bp = _HBP_qe[t][j];
    mp.assign(static_cast<std::size_t>(n), Vec());
    bp.assign(static_cast<std::size_t>(n), Vec());
    for (long q = 0; q < n; ++q) {
        if (_QTL_sig[t][j][q] == 1) {
            HetFunc::qtl_heterosis(_AE_eff[t][j][q], _DE_eff[t][j][q], _env_num, mp[q], bp[q]);
        } else {
            // Dropped QTL get full-length zero vectors, not empty ones, because CalcuHR adds up
            // entry k of every QTL without checking.
            mp[q].assign(E, 0.0);
            bp[q].assign(E, 0.0);
        }
    }
}

void MCIM_MV_DE::CalcuHR(long t, long j) {
    // The QTL sums of the fixed effects (and the one-environment values,
    // which the report of environments does not show).
    MCIM_MV_D::CalcuHR(t, j);
    // Runs after the fixed part, whose QTL sums are added to each environment below.
    CalcuRandHR(t, j);
    const long n = _QTL_num[t];
    const std::size_t E = static_cast<std::size_t>(_env_num);
    Vec EM(E, 0.0), EB(E, 0.0);
    for (long q = 0; q < n; ++q)
        for (std::size_t k = 0; k < E; ++k) {
            EM[k] += _HMP_qe[t][j][q][k];
            EB[k] += _HBP_qe[t][j][q][k];
        }
    _QTL_HMP_env_sum[t][j] = EM;
    _QTL_HBP_env_sum[t][j] = EB;
    _env_HMP[t][j].assign(E, 0.0);
    _env_HBP[t][j].assign(E, 0.0);
    for (std::size_t k = 0; k < E; ++k) {
        // With QTL values of 0.5 and 0.25 in environment k and a fixed sum of 2, EM[k] is 0.75 and
        // the trait's total is 2.75.
        _env_HMP[t][j][k] = EM[k] + _QTL_HMP_sum[t][j];
        _env_HBP[t][j][k] = EB[k] + _QTL_HBP_sum[t][j];
    }
}

// ---------------------------------------------------------------------------
// Superior lines and hybrids
// ---------------------------------------------------------------------------

void MCIM_MV_DE::SupGenPre() {
    const std::size_t E = static_cast<std::size_t>(_env_num);
    // One entry per environment must exist before the callback below writes to index k.
    for (auto* v : {&_F1_env_val, &_SH_plus_env_val, &_SH_minus_env_val}) v->assign(E, {});
    for (auto* v : {&_GSH_plus_env, &_GSH_minus_env}) v->assign(E, {});
    // The hybrids of each set of tables grow out of its superior lines.
    EnvSupGenPreMV([this](const EffTablesMV& f, long k) {
        // A negative k marks the overall tables, whose results go to the members without an
        // environment index; otherwise k selects the environment.
        if (k < 0)
            HybridPreMV(f, MCIM_MV::_F1_val, _GSL_plus, _SH_plus_val, _GSH_plus, _GSL_minus, _SH_minus_val,
                        _GSH_minus);
        else
            HybridPreMV(f, _F1_env_val[k], _GSL_plus_env[k], _SH_plus_env_val[k], _GSH_plus_env[k],
                        _GSL_minus_env[k], _SH_minus_env_val[k], _GSH_minus_env[k]);
    });
}
