#include "models/dominance/HetQTL.h"

#include <iomanip>
#include <memory>
#include <sstream>

#include "common/GlobVarb.h"
#include "engine/HeritFunc.h"
#include "engine/RptFunc.h"
#include "stats/mixed_model.h"

HetQTL::HetQTL(data* d, mk_slct* s) : MCIM(d, s), MCIM_D() {}

HetQTL::HetQTL() : MCIM(), MCIM_D() {}

HetQTL::~HetQTL() = default;

void HetQTL::constr_QTL_mat(long t, long itvl, double pos, Mat& X) const {
    X.resize(1);
    xD(X[0], t, itvl, pos);
}

void HetQTL::full_mdl(long precision) {
    const long nw = QTL_name_width();
    const long cw = precision + 8;
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _QTL_num.resize(T);
    _miu.resize(T);
    _VP.resize(T);
    _VG_VP.resize(T);
    _VGE_VP.resize(T);
    _VGEe_VP.resize(T);
    _Ve_VP.resize(T);
    _d.resize(T);
    _d_p.resize(T);
    _d_h2.resize(T);
    _h2_A.resize(T);
    _h2_D.resize(T);
    if (_env_num > 1) {
        _h2_AE.resize(T);
        _h2_DE.resize(T);
        _env_eff.resize(T);
    }
    _QTL_rows.resize(T);
    _HR_txt.resize(T);
    _QTL_HR_txt.resize(T);
    // The predictions read the additive tables and the shown flags: the model
    // has no additive effects, so they are 0 and never significant.
    _a.resize(T);
    _a_p.resize(T);
    _a_h2.resize(T);
    _QTL_shown.resize(T);

    // Dominance variance coefficient of the cross.
    CalcuCoeff();
    const double Cd = HeritFunc::domi_coeff(_coeff, 1.0);

    Vec col;
    for (long t = 0; t < _trait_num; ++t) {
        const long n = static_cast<long>(_QTL_itvl[t].size());
        const std::size_t N = static_cast<std::size_t>(n);
        _QTL_num[t] = n;
        std::unique_ptr<mixed_model> mm(init_MLM(t));
        for (long k = 0; k < n; ++k) {
            xD(col, t, _QTL_itvl[t][k], _QTL_pos[t][k]);
            mm->push_back_X(col);
        }
        fit_fixed(*mm);
        _miu[t] = mm->Miu();
        // The environment group is the last random group of the model: the
        // environment means of the individual predictions read it.
        if (_env_num > 1) mm->e(1, _env_eff[t]);
        VarComp(t);

        if (n > 0) O_QTLHeadLine(t, nw, cw);
        _d[t].resize(N);
        _d_p[t].resize(N);
        _d_h2[t].assign(N, 0.0);
        _a[t].assign(N, 0.0);
        _a_p[t].assign(N, 1.0);
        _a_h2[t].assign(N, 0.0);
        _QTL_shown[t].assign(N, 0);
        for (long k = 0; k < n; ++k) {
            std::ostringstream row;
            row << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
            output_QTL_loc(_QTL_itvl[t][k], _QTL_pos[t][k], _QTL_range[t][0][k], _QTL_range[t][1][k], row, nw, cw,
                           true);
            double se = 0.0;
            mm->b(_d[t][k], se, _d_p[t][k], n - 1 - k);
            if (RptFunc::fix_eff(row, _d[t][k], se, _d_p[t][k], precision, cw)) {
                _QTL_rows[t].push_back(row.str());
                _QTL_shown[t][k] = 1;
                // As in the dominance engine: a significant d contributes
                // Cd d^2, taken as a share of the trait's V(P).
                _d_h2[t][k] = HeritFunc::share(Cd * _d[t][k] * _d[t][k], _VP[t]);
                _h2_D[t] += _d_h2[t][k];
            }
        }
    }

    OutputRC(g_precision, 15);
    OutputVarComp(g_precision, 15);
}

void HetQTL::O_QTLHeadLine(long t, long name_width, long) {
    std::ostringstream os;
    os << std::left << std::setw(10) << "QTL" << std::setw(static_cast<int>(name_width)) << "interval"
       << std::setw(12) << "position" << std::setw(15) << "range" << std::setw(12) << "D" << std::setw(12) << "SE"
       << std::setw(12) << "P-Value";
    _QTL_rows[t].insert(_QTL_rows[t].begin(), os.str());
}

void HetQTL::OutputRC(long precision, long width) {
    _QTL_RC_txt.assign(static_cast<std::size_t>(_trait_num), std::string());
    const int w = static_cast<int>(width);
    for (long t = 0; t < _trait_num; ++t) {
        if (_QTL_num[t] == 0) continue;
        std::ostringstream os;
        os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
        os << "_QTL_heritability\n" << std::setw(10) << "QTL" << std::setw(w) << "h^2(d)" << "\n";
        for (long k = 0; k < _QTL_num[t]; ++k) {
            os << std::setw(10) << qtl_name(_QTL_itvl[t][k]);
            RptFunc::ratio_cell(os, _d_h2[t][k], width);
            os << "\n";
        }
        _QTL_RC_txt[t] = os.str();
    }
}
