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
    const EffKinds kinds{EffKind::d};
    const bool env = _env_num > 1;
    size_QTL_tables(kinds, env);
    grow(_HR_txt, _trait_num);
    grow(_QTL_HR_txt, _trait_num);

    // Dominance variance coefficient of the cross.
    CalcuCoeff();
    const double Cd = HeritFunc::domi_coeff(_coeff, 1.0);

    for (long t = 0; t < _trait_num; ++t) {
        const long n = static_cast<long>(_QTL_itvl[t].size());
        const std::size_t N = static_cast<std::size_t>(n);
        _QTL_num[t] = n;
        // The model holds the d effects alone: no cofactors, no interaction
        // groups.
        const EffLayout layout(kinds, n, 0, 0, 0, false);
        std::unique_ptr<mixed_model> mm(init_MLM(t));
        layout.push(
            *mm, [&](EffKind k, long i, Vec& x) { effect_column(k, t, i, x); }, Mat());
        fit_fixed(*mm);
        _miu[t] = mm->Miu() + mean_level(t);
        // The environment group is the last random group of the model: the
        // environment means of the individual predictions read it.
        if (env) mm->e(layout.env_group_pos(), _env_eff[t]);
        VarComp(t);

        if (n > 0) O_QTLHeadLine(t, nw, cw);
        size_trait_effects(t, kinds, n, false);
        _d_h2[t].assign(N, 0.0);
        // The predictions read the additive tables: the model has no additive
        // effects, so they are 0 and never significant.
        _a[t].assign(N, 0.0);
        _a_p[t].assign(N, 1.0);
        _a_h2[t].assign(N, 0.0);
        QTL_effect_rows(t, precision, nw, cw, [&](long k, std::ostream& row) {
            if (!fixed_effect_cells(*mm, layout, 1, t, k, row, precision, cw)) return false;
            // As in the dominance engine: a significant d contributes Cd d^2,
            // taken as a share of the trait's V(P).
            _d_h2[t][k] = HeritFunc::share(Cd * _d[t][k] * _d[t][k], _VP[t]);
            _h2_D[t] += _d_h2[t][k];
            return true;
        });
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
            OutputQTLName(os, 10, _QTL_itvl[t][k]);
            RptFunc::ratio_cell(os, _d_h2[t][k], width);
            os << "\n";
        }
        _QTL_RC_txt[t] = os.str();
    }
}
