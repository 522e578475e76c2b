/*
 * Joins the dominance and environment engines by running their steps in turn or by passing a step
 * of one into a loop of the other. full_mdl lets the trait loop of the environment engine call
 * CalcuHR after each fit, and SupGenPre hands it the hybrid prediction in the same way. Both
 * parents work on one shared MCIM part, and the tables that a callback writes have to be sized
 * before its loop starts.
 */
#include "models/environment/MCIM_DE.h"

#include <iomanip>
#include <sstream>

#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "models/dominance/HetFunc.h"

MCIM_DE::MCIM_DE(data* d, mk_slct* s) : MCIM(d, s), MCIM_D(), MCIM_E() {}

MCIM_DE::MCIM_DE() {}

MCIM_DE::~MCIM_DE() {}

void MCIM_DE::constr_QTL_mat(long t, long itvl, double pos, Mat& X) const {
    // Called for every test point of the parallel scan: each thread keeps its
    // own coefficient buffers.
    thread_local Mat Q(2);
    // The order in Q fixes the column order of X: with three environments, columns 0 to 2 come
    // from xA and 3 to 5 from xD.
    xA(Q[0], t, itvl, pos);
    xD(Q[1], t, itvl, pos);
    MatFunc::inter_coeff(_X_env[t], Q, X);
}

void MCIM_DE::full_mdl(long prec) {
    const long T = _trait_num;
    for (auto* v : {&_HMP, &_HBP}) grow(*v, T);
    // The one-environment totals are not used by this engine, but the
    // heterosis text reads them for every trait.
    for (auto* v : {&_HMP_ttl, &_HBP_ttl}) grow(*v, T);
    for (auto* v : {&_HMP_q, &_HBP_q, &_HMP_env, &_HBP_env, &_HMP_ttl_env, &_HBP_ttl_env}) grow(*v, T);
    for (auto* v : {&_HMP_qe, &_HBP_qe}) grow(*v, T);
    EnvFullModel(prec, {EffKind::a, EffKind::d}, [this](long t) { CalcuHR(t); });
    OutputHR(g_precision, 15);
    OutputHeterosis(g_precision, 15);
}

void MCIM_DE::O_QTLHeadLine(long t, long loc_w, long width) {
    // The dominance engine puts the heading at the front of the rows and AppendEnvHeadCells then
    // extends that front row, so the two calls cannot be swapped.
    MCIM_D::O_QTLHeadLine(t, loc_w, width);
    AppendEnvHeadCells(t, width, {EffKind::a, EffKind::d});
}

void MCIM_DE::OutputRC(long precision, long width) { heritability_1D(precision, width, {EffKind::a, EffKind::d}, true); }

void MCIM_DE::output_resid(std::ostream& out, long precision) const { MCIM_E::output_resid(out, precision); }

// ---------------------------------------------------------------------------
// Heterosis
// ---------------------------------------------------------------------------

void MCIM_DE::CalcuRandHR(long t) {
    const long n = _QTL_num[t];
    _HMP_qe[t].assign(static_cast<std::size_t>(n), Vec());
    _HBP_qe[t].assign(static_cast<std::size_t>(n), Vec());
    for (long k = 0; k < n; ++k)
        HetFunc::qtl_heterosis(_ae[t][k], _de[t][k], static_cast<long>(_de[t][k].size()), _HMP_qe[t][k],
                               _HBP_qe[t][k]);
}

void MCIM_DE::CalcuHR(long t) {
    CalcuFixHR(t);
    CalcuRandHR(t);
    const long n = _QTL_num[t];
    const std::size_t E = static_cast<std::size_t>(_env_num);
    Vec EM(E, 0.0), EB(E, 0.0);
    for (long k = 0; k < n; ++k)
        for (std::size_t e = 0; e < E && e < _HMP_qe[t][k].size(); ++e) {
            // _HBP_qe is read under the bound of _HMP_qe, so the two must be equally long. An
            // environment past their end adds nothing to the sums.
            EM[e] += _HMP_qe[t][k][e];
            EB[e] += _HBP_qe[t][k][e];
        }
    const double SM = HetFunc::first_sum(_HMP_q[t], n);
    const double SB = HetFunc::first_sum(_HBP_q[t], n);
    _HMP[t] = SM;
    _HBP[t] = SB;
    _HMP_env[t] = EM;
    _HBP_env[t] = EB;
    _HMP_ttl_env[t].assign(E, 0.0);
    _HBP_ttl_env[t].assign(E, 0.0);
    for (std::size_t e = 0; e < E; ++e) {
        // The total of an environment is its interaction sum plus the sum of the fixed effects:
        // _HMP_q of 1.0 and 0.5 with interactions 0.2 and -0.1 gives 0.1 + 1.5 = 1.6.
        _HMP_ttl_env[t][e] = EM[e] + SM;
        _HBP_ttl_env[t][e] = EB[e] + SB;
    }
}

// ---------------------------------------------------------------------------
// Superior lines and hybrids
// ---------------------------------------------------------------------------

void MCIM_DE::SupGenPre() {
    const std::size_t E = static_cast<std::size_t>(_env_num);
    for (auto* v : {&_F1_val_env, &_SH_plus_env, &_SH_minus_env}) v->resize(E);
    for (auto* v : {&_GSH_plus_env, &_GSH_minus_env}) v->resize(E);
    // The hybrids of each set of tables grow out of its superior lines.
    EnvSupGenPre([this](const EffTables& f, long e) {
        // The environment number -1 marks the call with the general effects; from 0 on it indexes
        // the tables sized above.
        if (e < 0)
            HybridPre(f, _F1_val, _GSL_plus, _SH_plus, _GSH_plus, _GSL_minus, _SH_minus, _GSH_minus);
        else
            HybridPre(f, _F1_val_env[e], _GSL_plus_env[e], _SH_plus_env[e], _GSH_plus_env[e], _GSL_minus_env[e],
                      _SH_minus_env[e], _GSH_minus_env[e]);
    });
}
