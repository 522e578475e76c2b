#include "models/epistasis/MCIM_IE.h"

#include <iomanip>
#include <memory>
#include <sstream>
#include <string>

#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "engine/RptFunc.h"
#include "stats/mixed_model.h"

MCIM_IE::MCIM_IE(data* d, mk_slct* s) : MCIM(d, s), MCIM_E(), MCIM_I() {}

MCIM_IE::MCIM_IE() = default;

MCIM_IE::~MCIM_IE() = default;

void MCIM_IE::constr_epi_mat(long t, const Vec& xA_i, const Vec&, const Vec& xA_j, const Vec&, Mat& M) const {
    // Called for every grid point of the parallel scan: each thread keeps its
    // own product column.
    thread_local Vec aa;
    MatFunc::com_pdct(xA_i, xA_j, aa);
    MatFunc::inter_coeff(aa, _X_env[t], M);
}

void MCIM_IE::full_mdl(long precision) { EnvEpiFullModel(precision, {EffKind::a, EffKind::aa}, nullptr); }

void MCIM_IE::EnvEpiFullModel(long prec, const EffKinds& kinds, const std::function<void(long)>& after_trait) {
    const long w = QTL_name_width();
    const long cw = prec + 8;
    const long T = _trait_num;
    EffKinds qtl_kinds, pair_kinds;
    for (EffKind k : kinds) (loci_of(k) == 1 ? qtl_kinds : pair_kinds).push_back(k);

    size_QTL_tables(kinds, true);
    size_pair_tables();
    for (auto* v : {&_h2_IE, &_h2_I2E}) grow(*v, T);

    std::ostringstream row;
    row << std::fixed << std::left << std::setprecision(static_cast<int>(prec));
    Vec se_e;
    for (long t = 0; t < T; ++t) {
        ready_pair_trait(t);
        const long Q = _QTL_num[t];
        const long P = _epi_num[t];

        // Fixed: each kind's columns in order, cofactors; random: the
        // background groups (environments last), then every effect's
        // interaction group right after its column.
        const EffLayout layout(kinds, Q, P, 0, _cof_num, true);
        std::unique_ptr<mixed_model> mm(init_MLM(t));
        layout.push(
            *mm, [&](EffKind k, long i, Vec& x) { effect_column(k, t, i, x); }, _X_env[t]);
        push_cof(t, *mm);
        fit_env_model(*mm);

        _miu[t] = mm->Miu();
        mm->e(layout.env_group_pos(), _env_eff[t]);
        read_cof_eff(t, *mm);

        if (Q > 0) O_QTLHeadLine(t, w, cw);
        size_trait_effects(t, qtl_kinds, Q, true);
        QTL_effect_rows(t, prec, w, cw, [&](long i, std::ostream& os) {
            const bool fixed = fixed_effect_cells(*mm, layout, 1, t, i, os, prec, cw);
            return env_effect_cells(*mm, layout, qtl_kinds, t, i, os, prec, cw, se_e) || fixed;
        });

        if (P > 0) O_EpiHeadLine(t, w, cw);
        size_trait_effects(t, pair_kinds, P, true);
        for (long k = 0; k < P; ++k) {
            output_QTL_loc(_epi_itvl[t][0][k], _epi_pos[t][0][k], _epi_range[t][0][k], _epi_range[t][1][k], row, w,
                           cw, true);
            output_QTL_loc(_epi_itvl[t][1][k], _epi_pos[t][1][k], _epi_range[t][2][k], _epi_range[t][3][k], row, w,
                           cw, true);
            const bool fixed = fixed_effect_cells(*mm, layout, 2, t, k, row, prec, cw);
            const bool shown = env_effect_cells(*mm, layout, pair_kinds, t, k, row, prec, cw, se_e) || fixed;
            if (shown) _epi_rows[t].push_back(row.str());
            _epi_shown[t].push_back(shown ? 1 : 0);
            row.str("");
        }
        _epi_rows_copy[0][t] = _epi_rows[t];

        Vec var_comp;
        mm->var_cmp(var_comp);
        CalcuRC(t, var_comp);
        if (after_trait) after_trait(t);
    }

    OutputRC(g_precision, 15);
    OutputVarComp(g_precision, 15);
    if (_cof_num > 0) OutputCofEff(g_precision, 15);
}

void MCIM_IE::O_EpiHeadLine(long t, long loc_width, long width) {
    MCIM_I::O_EpiHeadLine(t, loc_width, width);
    AppendEpiEnvHeadCells(t, width, {EffKind::aa});
}

void MCIM_IE::AppendEpiEnvHeadCells(long t, long width, const EffKinds& pair_kinds) {
    std::ostringstream os;
    os << std::left << _epi_rows[t].front();
    for (EffKind k : pair_kinds) EnvHeadCells(os, (kind_label(k, true) + "E").c_str(), width);
    _epi_rows[t].front() = os.str();
}

void MCIM_IE::OutputRC(long precision, long width) {
    MCIM_E::OutputRC(precision, width);
    heritability_2D(precision, width, {EffKind::aa});
}

void MCIM_IE::heritability_2D(long precision, long width, const EffKinds& pair_kinds) {
    _epi_RC_txt.assign(static_cast<std::size_t>(_trait_num), std::string());
    const int w = static_cast<int>(width);
    for (long t = 0; t < _trait_num; ++t) {
        const long P = EpiNum(t);
        std::ostringstream os;
        os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
        if (P > 0 && t < static_cast<long>(_epi_rows.size()) && _epi_rows[t].size() >= 2) {
            os << "_2D_heritability\n" << std::setw(10) << "QTL_i" << std::setw(10) << "QTL_j";
            for (EffKind k : pair_kinds) os << std::setw(w) << ("h^2(" + kind_label(k, false) + ")");
            for (EffKind k : pair_kinds) EnvRCHeader(os, (kind_label(k, false) + "e").c_str(), width);
            os << "\n";
        }
        for (long k = 0; k < P; ++k) {
            if (_epi_shown[t][k] != 1) continue;
            OutputQTLName(os, 10, _epi_itvl[t][0][k]);
            OutputQTLName(os, 10, _epi_itvl[t][1][k]);
            for (EffKind kind : pair_kinds) {
                const KindTables tab = tables_of(kind);
                OutputOneRC((*tab.p)[t][k], (*tab.h2)[t][k], os, width);
            }
            for (EffKind kind : pair_kinds) {
                const KindTables tab = tables_of(kind);
                OutputEnvRC((*tab.env_p)[t][k], (*tab.env_h2)[t][k], os, width);
            }
            os << "\n";
        }
        _epi_RC_txt[t] = os.str();
    }
}
