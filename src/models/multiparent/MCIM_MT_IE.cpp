#include "models/multiparent/MCIM_MT_IE.h"

#include <algorithm>
#include <iomanip>
#include <memory>
#include <sstream>

#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "engine/HeritFunc.h"
#include "engine/RptFunc.h"
#include "stats/mixed_model_MT.h"

MCIM_MT_IE::MCIM_MT_IE(data* d, mk_slct* partner) : MCIM(d, partner) { init_founders(); }

MCIM_MT_IE::MCIM_MT_IE() = default;

MCIM_MT_IE::~MCIM_MT_IE() = default;

void MCIM_MT_IE::constr_epi_mat(long t, const Mat& A, const Mat& B, Mat& out) const {
    // Kept per thread: the 2D scan calls this at every grid point.
    thread_local Mat C;
    MCIM_MT_I::constr_epi_mat(t, A, B, C);
    // Nothing open beyond the loci's founder effects: nothing in any
    // environment either.
    if (C.empty()) {
        if (_X_env[t].empty()) throw "Empty matrix! MatFunc::interact_coeff";
        out.clear();
        return;
    }
    MatFunc::inter_coeff(C, _X_env[t], out);
}

bool MCIM_MT_IE::env_pairs_random(long F, long nQTL, long nEpi, long cof, long n) {
    const long needed = F * nQTL + cof + ((F - 1) * (F - 1) + 1) * nEpi;
    return needed >= n - 1;
}

// --------------------------------------------------------------- full model

void MCIM_MT_IE::full_mdl(long precision) {
    const long w = QTL_name_width();
    const long cw = precision + 12;
    const long F = _founders;
    size_founder_tables({EffKind::a, EffKind::aa}, true);
    size_pair_tables();
    _pairs_random.assign(static_cast<std::size_t>(_trait_num), 0);
    Vec se;
    each_trait_model([&](long t) {
        std::unique_ptr<mixed_model> mm;
        check_env_columns(t);
        fit_shown_pairs(
            t, [&](long nQ, long nP) { return env_pair_test_num(F, _env_num, nQ, nP); },
            [&](long nQ, long nP) { return env_pairs_random(F, nQ, nP, _cof_num, static_cast<long>(_Y[t].size())); },
            [&](long nQ, long nP, bool random) {
                // Fixed: the mean, covariates, QTL founder groups, fixed pairs;
                // random: blocks, environments, every QTL's interaction group, the
                // random pairs, every pair's interaction group.
                mm.reset(init_MLM(t));
                mixed_model_MT& mt = static_cast<mixed_model_MT&>(*mm);
                push_QTL_groups(t, mt, true);
                push_founder_pairs(t, mt, random, true);
                fit_founder_model(t, mt, nQ, nP, random);
                // Random factors counted back from the last: the pairs' interaction
                // groups, the random pairs, the QTL's interaction groups, the
                // environments.
                const long pairs_back = random ? 2 * nP : nP;
                mm->e(nQ + pairs_back + 1, _env_eff[t]);

                size_trait_effects(t, {EffKind::a}, nQ, true);
                founder_QTL_rows(t, mt, random ? 0 : nP, precision, w, cw, [&](long q, std::ostream& row) {
                    mm->e(_ae[t][q], se, _ae_p[t][q], nQ + pairs_back - q);
                    return OutputRandEff(_ae[t][q], se, _ae_p[t][q], row, precision, cw);
                });
                size_trait_effects(t, {EffKind::aa}, nP, true);
                founder_pair_rows(t, *mm, random, nP, precision, w, cw, [&](long p, std::ostream& row) {
                    mm->e(_aae[t][p], se, _aae_p[t][p], nP - p);
                    centre_pair_env_cells(t, _aae[t][p], se, _aae_p[t][p]);
                    return OutputRandEff(_aae[t][p], se, _aae_p[t][p], row, precision, cw);
                });
            });
        Vec vc;
        mm->var_cmp(vc);
        CalcuRC(t, vc);
        settle_shown_shares(t);
    });
}

void MCIM_MT_IE::centre_pair_env_cells(long t, Vec& cells, Vec& se, Vec& p) const {
    const long E = _env_num;
    const std::size_t m = static_cast<std::size_t>(_founders * _founders);
    if (E < 1 || cells.size() != m * static_cast<std::size_t>(E)) return;
    // The F x F cells' columns add up to 1 in every record: a constant on
    // one environment's cells is that environment's mean, which the fit
    // cannot tell from them. Centred over the cells within each
    // environment, each cell tests the interaction alone.
    const Vec weight(m, 1.0 / static_cast<double>(m));
    const Vec raw = cells, raw_se = se;
    centre_within_env(weight, raw, raw_se, cells, se, p, E, static_cast<double>(_Y[t].size()) - 1.0, nullptr, false);
}

void MCIM_MT_IE::CalcuRC(long t, Vec& vc) {
    if (vc.empty()) throw "No variance found! MCIM_MT_IE::CalcuRC";
    for (auto* v : {&_VP, &_Ve_VP, &_h2_A, &_h2_AE, &_h2_I, &_h2_IE, &_h2_I2, &_h2_I2E}) grow(*v, t + 1);
    for (auto* v : {&_h2_QTL_A, &_a_h2, &_h2_epi, &_aa_h2}) grow(*v, t + 1);
    for (auto* v : {&_ae_h2, &_aae_h2}) grow(*v, t + 1);
    Vec va, vaa;
    Mat vae, vaae;
    double VG = 0.0, unresolved = 0.0, residual = 0.0;
    founder_env_variances(t, va, vae, VG, unresolved, residual);
    // With pairs in the model a QTL keeps no more than its fit before them.
    const bool pairs = t < static_cast<long>(_AA_eff.size()) && !_AA_eff[t].empty();
    for (std::size_t q = 0; pairs && q < va.size(); ++q) {
        double open = 0.0;
        const double v = QTL_variance(t, static_cast<long>(q), open);
        double kept = 0.0;
        va[q] = fitted_QTL_variance(t, static_cast<long>(q), kept, residual);
        VG -= v - va[q];
        unresolved -= open - kept;
    }
    // A pair's variance over the founder pairs of its loci and its
    // by-environment cells' alike (random cells: no noise to take off).
    const long nP = t < static_cast<long>(_AA_eff.size()) ? static_cast<long>(_AA_eff[t].size()) : 0;
    vaa.assign(static_cast<std::size_t>(nP), 0.0);
    vaae.assign(static_cast<std::size_t>(nP), Vec(static_cast<std::size_t>(_env_num), 0.0));
    Mat cells;
    // A pair's interaction share is shown at the trait's own test count
    // (OutputRC); one left out stays with the residual.
    const double level = pair_env_level(t);
    for (long p = 0; p < nP; ++p) {
        vaa[p] = fitted_pair_variance(t, p, unresolved, residual);
        VG += vaa[p];
        const Vec& g = item_of(_aae, t, p);
        if (g.empty()) continue;
        pair_cell_design(t, p, cells);
        double open = 0.0;
        HeritFunc::class_variance_by_env(cells, g, _X_env[t], vaae[p], open);
        count_env_share(item_of(_aae_p, t, p), level, vaae[p], open, VG, unresolved, residual);
    }
    _VP[t] = VG;
    add_residual_VP(t, vc, unresolved, residual);
    table_h2(t, va, vae, _h2_QTL_A, _a_h2, _ae_h2, _h2_A[t], _h2_AE[t]);
    table_h2(t, vaa, vaae, _h2_epi, _aa_h2, _aae_h2, _h2_I[t], _h2_IE[t]);
    _h2_I2[t] = _h2_A[t] + _h2_I[t];
    _h2_I2E[t] = _h2_AE[t] + _h2_IE[t];
}

// ------------------------------------------------------------------- report

void MCIM_MT_IE::O_EpiHeadLine(long t, long loc_width, long width) {
    MCIM_MT_I::O_EpiHeadLine(t, loc_width, width);
    std::ostringstream os;
    os << std::left << _epi_rows[t].front();
    RptFunc::founder_env_head_cells(os, pair_labels(_founders), _env_num, width);
    _epi_rows[t].front() = os.str();
}

void MCIM_MT_IE::OutputRC(long precision, long width) {
    QTL_env_RC(precision, width);
    _epi_RC_txt.assign(static_cast<std::size_t>(_trait_num), std::string());
    const long keep = _test_num;
    const int W = static_cast<int>(width);
    for (long t = 0; t < _trait_num; ++t) {
        std::ostringstream os;
        os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
        // Every trait is judged at its own number of tests, the interaction
        // totals included.
        _test_num = t < static_cast<long>(_test_nums.size()) ? _test_nums[t] : 1;
        const double level = g_SL_effect / static_cast<double>(_test_num);
        const long nP = EpiNum(t);
        if (nP > 0 && t < static_cast<long>(_epi_rows.size()) && _epi_rows[t].size() >= 2) {
            os << "_2D_heritability\n" << std::setw(10) << "QTL_i" << std::setw(10) << "QTL_j" << std::setw(W) << "h^2(aa)";
            RptFunc::env_rc_head(os, "aae", _env_num, width);
            os << "\n";
        }
        for (long p = 0; p < nP && p < static_cast<long>(_epi_shown[t].size()); ++p) {
            if (_epi_shown[t][p] != 1) continue;
            OutputQTLName(os, 10, _epi_itvl[t][0][p]);
            OutputQTLName(os, 10, _epi_itvl[t][1][p]);
            OutputOneRC(pair_rc_p(t, p), _h2_epi[t][p], os, width);
            // Each environment's smallest p stands for its cells (F^2 cells,
            // or a dominance engine's groups, per environment).
            const Vec& pe = _aae_p[t][p];
            Vec pmin(static_cast<std::size_t>(_env_num), 1.0);
            const std::size_t per = std::max<std::size_t>(1, pe.size() / static_cast<std::size_t>(_env_num));
            for (std::size_t i = 0; i < pe.size(); ++i) {
                const std::size_t e = i / per;
                if (e < pmin.size()) pmin[e] = std::min(pmin[e], pe[i]);
            }
            RptFunc::env_rc(os, pmin, _aae_h2[t][p], width, level, level);
            os << "\n";
        }
        _epi_RC_txt[t] = os.str();
    }
    _test_num = keep;
}
