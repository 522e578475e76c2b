#include "models/multiparent/MCIM_MT_DI_A.h"

#include <algorithm>
#include <iomanip>
#include <memory>
#include <sstream>

#include "common/GlobVarb.h"
#include "engine/RptFunc.h"
#include "stats/mixed_model_MT.h"

MCIM_MT_DI_A::MCIM_MT_DI_A(data* d, mk_slct* partner) : MCIM(d, partner) { init_dominance(); }

MCIM_MT_DI_A::MCIM_MT_DI_A() = default;

MCIM_MT_DI_A::~MCIM_MT_DI_A() = default;

void MCIM_MT_DI_A::constr_QTL_mat(long t, long k, double pos, Mat& X) const {
    MCIM_MT_D::constr_QTL_mat(t, k, pos, X);
}

void MCIM_MT_DI_A::push_AA_pairs(long t, mixed_model_MT& mt) {
    const long nP = _epi_num[t];
    _AA_grp.clear();
    Mat X1, X2, XAA, scratch;
    std::vector<LVec> g1, g2, gAA;
    for (long e = 0; e < nP; ++e) {
        const long i1 = _epi_itvl[t][0][e], i2 = _epi_itvl[t][1][e];
        const double p1 = _epi_pos[t][0][e], p2 = _epi_pos[t][1][e];
        xA_founders(X1, t, i1, p1);
        AddCoeff_fixed_effect(X1, g1, i1, p1);
        xA_founders(X2, t, i2, p2);
        AddCoeff_fixed_effect(X2, g2, i2, p2);
        cross_pdct(g1, g2, gAA);
        _AA_grp.push_back(gAA);
        constr_epi_mat(t, X1, X2, XAA);
        push_back_X(scratch, XAA);
        mt.push_back_U(XAA);
    }
    mt.push_back_HomoEffects(_AA_grp, nP, 2);
}

void MCIM_MT_DI_A::full_mdl(long precision) {
    const long w = QTL_name_width();
    const long cw = precision + 12;
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    size_dominance_tables();
    size_QTL_tables({EffKind::aa}, false);
    size_pair_tables();
    for (auto* v : {&_AA_eff, &_AA_eff_P, &_AA_eff_3}) v->assign(T, Mat());
    _h2_epi.assign(T, Vec());
    std::ostringstream row;
    row << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
    for (long t = 0; t < _trait_num; ++t) {
        ready_pair_trait(t);
        const long nP = _epi_num[t];
        _epi_rows[t].clear();
        _epi_shown[t].clear();
        std::unique_ptr<mixed_model> mm(init_MLM(t));
        mixed_model_MT& mt = static_cast<mixed_model_MT&>(*mm);
        push_dominance_QTL(t, mt);
        push_AA_pairs(t, mt);
        push_cof(t, mt);
        fit_dominance_model(t, mt);
        dominance_QTL_rows(t, mt, precision, w, cw);

        if (nP > 0) O_EpiHeadLine(t, w, cw);
        _AA_eff[t].assign(static_cast<std::size_t>(nP), Vec());
        _AA_eff_P[t].assign(static_cast<std::size_t>(nP), Vec());
        _AA_eff_3[t].assign(static_cast<std::size_t>(nP), Vec());
        size_trait_effects(t, {EffKind::aa}, nP, false);
        for (long e = 0; e < nP; ++e) {
            output_QTL_loc(_epi_itvl[t][0][e], _epi_pos[t][0][e], _epi_range[t][0][e], _epi_range[t][1][e], row, w,
                           cw, true);
            output_QTL_loc(_epi_itvl[t][1][e], _epi_pos[t][1][e], _epi_range[t][2][e], _epi_range[t][3][e], row, w,
                           cw, true);
            const bool shown = group_cells(mt, 2, t, e, row, precision, cw);
            const Vec& p = _AA_eff_P[t][e];
            _aa_p[t][e] = p.empty() ? 1.0 : *std::min_element(p.begin(), p.end());
            if (shown) _epi_rows[t].push_back(row.str());
            _epi_shown[t].push_back(shown ? 1 : 0);
            row.str("");
        }
        _epi_rows_copy[0][t] = _epi_rows[t];
        CalcuRC(t);
    }
    OutputRC(g_precision, 15);
    OutputVarComp(g_precision, 15);
    if (_cof_num > 0) OutputCofEff(g_precision, 15);
}

void MCIM_MT_DI_A::OutputRC(long precision, long width) {
    MCIM_MT_I::OutputRC(precision, width);
    MCIM_MT_D::OutputRC(precision, width);
}

void MCIM_MT_DI_A::OutputVarComp(long precision, long width) {
    _var_comp_txt.assign(static_cast<std::size_t>(_trait_num), std::string());
    const int w = static_cast<int>(width);
    for (long t = 0; t < _trait_num; ++t) {
        std::ostringstream os;
        os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
        RptFunc::var_comp_title(os, _miu[t], _VP[t], _Ve_VP[t]);
        os << std::setw(w) << "V(G)/V(P)" << std::setw(w) << "V(e)/V(P)" << "\n";
        os << std::setw(w) << _VG_VP[t] << std::setw(w) << _Ve_VP[t] << "\n";
        const bool qtl = _QTL_rows[t].size() >= 2;
        const bool pairs = t < static_cast<long>(_epi_rows.size()) && _epi_rows[t].size() >= 2;
        if (qtl) os << std::setw(w) << "h^2(A)" << std::setw(w) << "h^2(D)";
        if (pairs) os << std::setw(w) << "h^2(I)" << std::setw(w) << "h^2(A+AA)";
        os << "\n";
        if (qtl) os << std::setw(w) << _h2_A[t] << std::setw(w) << _h2_D[t];
        if (pairs) {
            const double aa = t < static_cast<long>(_h2_A_AA.size()) ? _h2_A_AA[t] : 0.0;
            os << std::setw(w) << _h2_I[t] << std::setw(w) << aa;
        }
        os << "\n";
        _var_comp_txt[t] = os.str();
    }
}
