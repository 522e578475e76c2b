/*
 * Extends the environment engine to four effects per pair and carries the pairs into the
 * heterosis. The scan gets its columns from constr_epi_mat, and full_mdl passes six effect kinds
 * to the inherited driver. That driver calls CalcuHR for each trait and OutputHR once after the
 * last, so the text step reads finished tables.
 */
#include "models/epistasis/MCIM_DIE_B.h"

#include <string>

#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "models/dominance/HetFunc.h"
#include "models/epistasis/MCIM_DI_B.h"

MCIM_DIE_B::MCIM_DIE_B(data* d, mk_slct* s) : MCIM(d, s), MCIM_D(), MCIM_E(), MCIM_DE(), MCIM_IE(), MCIM_DIE_A() {}

MCIM_DIE_B::MCIM_DIE_B() = default;

MCIM_DIE_B::~MCIM_DIE_B() = default;

void MCIM_DIE_B::constr_epi_mat(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                                Mat& M) const {
    env_high_order_epi_columns(_X_env[t], xA_i, xD_i, xA_j, xD_j, M);
}

void MCIM_DIE_B::env_high_order_epi_columns(const Mat& env, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j,
                                            const Vec& xD_j, Mat& M) {
    // Called for every grid point of the parallel scan: each thread keeps its
    // own product columns.
    thread_local Mat K;
    // K receives the four products without environments, then inter_coeff spreads each over the E
    // columns of env. With E = 3, DA (k = 2) in the second environment (e = 1) is column 2 * 3 + 1
    // = 7 of M.
    MCIM_DI_B::high_order_epi_columns(xA_i, xD_i, xA_j, xD_j, K);
    MatFunc::inter_coeff(env, K, M);
}

void MCIM_DIE_B::full_mdl(long precision) {
    env_dominance_full_mdl(precision,
                           {EffKind::a, EffKind::d, EffKind::aa, EffKind::ad, EffKind::da, EffKind::dd});
}

void MCIM_DIE_B::O_EpiHeadLine(long t, long loc_width, long width) {
    epi_head_line(t, {EffKind::aa, EffKind::ad, EffKind::da, EffKind::dd}, true, loc_width, width);
}

void MCIM_DIE_B::OutputRC(long precision, long width) {
    MCIM_DE::OutputRC(precision, width);
    EnvEpiRC(precision, width, {EffKind::aa, EffKind::ad, EffKind::da, EffKind::dd});
}

void MCIM_DIE_B::CalcuFixHR(long t) {
    MCIM_D::CalcuFixHR(t);
    append_pair_heterosis(t, _Hr_qq[t]);
}

void MCIM_DIE_B::CalcuRandHR(long t) {
    MCIM_DE::CalcuRandHR(t);
    // Every pair of the model counts.
    const LVec all(static_cast<std::size_t>(EpiNum(t)), 1);
    // Only the AAE and DDE estimates are passed on; the ADE and DAE effects are fitted and
    // reported but are not handed to this step.
    HetFunc::pairs_env_heterosis(*_data, _epi_itvl[t][0], _epi_pos[t][0], _epi_itvl[t][1], _epi_pos[t][1], _aae[t],
                                 _dde[t], all, _Hr_qqe[t]);
}

void MCIM_DIE_B::CalcuHR(long t) {
    CalcuFixHR(t);
    CalcuRandHR(t);
    const long Q = _QTL_num[t], P = EpiNum(t);
    const std::size_t E = static_cast<std::size_t>(_env_num);
    // The sums restart from E zeros, so a repeated call does not add to old values, and a trait
    // without QTL or pairs keeps zero environment parts.
    for (auto* v : {&_HMP_env, &_HBP_env, &_Hr_epi_env, &_HMP_ttl_env, &_HBP_ttl_env}) (*v)[t].assign(E, 0.0);
    // The second bound in the inner loop lets a QTL with fewer than E interaction entries add
    // nothing for the environments it lacks.
    for (long i = 0; i < Q; ++i)
        for (std::size_t e = 0; e < E && e < _HMP_qe[t][i].size(); ++e) {
            _HMP_env[t][e] += _HMP_qe[t][i][e];
            _HBP_env[t][e] += _HBP_qe[t][i][e];
        }
    for (long k = 0; k < P; ++k)
        for (std::size_t e = 0; e < E && e < _Hr_qqe[t][k].size(); ++e) _Hr_epi_env[t][e] += _Hr_qqe[t][k][e];
    pair_HR_totals(t);
    // The overall totals must be ready here, hence pair_HR_totals first. The pairs' part enters
    // both measures alike: an overall mid-parent total of 5, a QTL part of 2 and a pair part of -1
    // give 6 for that environment.
    for (std::size_t e = 0; e < E; ++e) {
        _HMP_ttl_env[t][e] = _HMP_ttl[t] + _HMP_env[t][e] + _Hr_epi_env[t][e];
        _HBP_ttl_env[t][e] = _HBP_ttl[t] + _HBP_env[t][e] + _Hr_epi_env[t][e];
    }
}

void MCIM_DIE_B::OutputHR(long precision, long width) {
    MCIM_D::OutputHR(precision, width);
    _epi_HR_txt.assign(static_cast<std::size_t>(_trait_num), std::string());
    for (long t = 0; t < _trait_num; ++t) {
        std::string& s = _epi_HR_txt[t];
        // The heading needs at least two entries in _epi_rows[t]; otherwise the text starts empty.
        // Pairs not marked as shown get no line although CalcuHR counted them, so the printed
        // lines need not add up to the totals.
        if (t < static_cast<long>(_epi_rows.size()) && _epi_rows[t].size() >= 2)
            s = HetFunc::epi_het_head(_env_num, width);
        for (long k = 0; k < EpiNum(t); ++k)
            if (_epi_shown[t][k] == 1)
                s += HetFunc::epi_het_line(QTL_name(_epi_itvl[t][0][k]), QTL_name(_epi_itvl[t][1][k]), _Hr_qq[t][k],
                                           _Hr_qqe[t][k], precision, width);
    }
}
