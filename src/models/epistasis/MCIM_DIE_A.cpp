#include "models/epistasis/MCIM_DIE_A.h"

#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "engine/RptFunc.h"

MCIM_DIE_A::MCIM_DIE_A(data* d, mk_slct* s) : MCIM(d, s), MCIM_D(), MCIM_E(), MCIM_DE(), MCIM_IE() {}

MCIM_DIE_A::MCIM_DIE_A() = default;

MCIM_DIE_A::~MCIM_DIE_A() = default;

void MCIM_DIE_A::constr_QTL_mat(long t, long itvl, double pos, Mat& X) const {
    MCIM_DE::constr_QTL_mat(t, itvl, pos, X);
}

void MCIM_DIE_A::full_mdl(long precision) {
    env_dominance_full_mdl(precision, {EffKind::a, EffKind::d, EffKind::aa});
}

void MCIM_DIE_A::env_dominance_full_mdl(long precision, const EffKinds& kinds) {
    const long T = _trait_num;
    for (auto* v : {&_HMP, &_HBP, &_HMP_ttl, &_HBP_ttl, &_Hr_epi}) grow(*v, T);
    for (auto* v : {&_HMP_q, &_HBP_q, &_Hr_qq, &_HMP_env, &_HBP_env, &_HMP_ttl_env, &_HBP_ttl_env, &_Hr_epi_env})
        grow(*v, T);
    for (auto* v : {&_HMP_qe, &_HBP_qe, &_Hr_qqe}) grow(*v, T);
    EnvEpiFullModel(precision, kinds, [this](long t) { CalcuHR(t); });
    OutputHR(g_precision, 15);
    OutputHeterosis(g_precision, 15);
}

void MCIM_DIE_A::O_QTLHeadLine(long t, long loc_width, long width) { MCIM_DE::O_QTLHeadLine(t, loc_width, width); }

void MCIM_DIE_A::OutputRC(long precision, long width) {
    MCIM_IE::OutputRC(precision, width);
    MCIM_DE::OutputRC(precision, width);
}

void MCIM_DIE_A::SupGenPre() { MCIM_DE::SupGenPre(); }

void MCIM_DIE_A::IndiGenPre() { MCIM_E::IndiGenPre(); }

void MCIM_DIE_A::output_resid(std::ostream& out, long precision) const { MCIM_DE::output_resid(out, precision); }

void MCIM_DIE_A::OutputVarComp(long precision, long width) {
    _var_comp_txt.resize(static_cast<std::size_t>(_trait_num));
    const int w = static_cast<int>(width);
    auto at = [](const Vec& v, long t) { return t < static_cast<long>(v.size()) ? v[t] : 0.0; };
    auto has_rows = [](const std::vector<std::vector<std::string>>& rows, long t) {
        return t < static_cast<long>(rows.size()) && rows[t].size() >= 2;
    };
    for (long t = 0; t < _trait_num; ++t) {
        std::ostringstream os;
        os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
        os << "_variance_components ( population mean: ";
        RptFunc::plain_or_dash(os, _miu[t]);
        os << "\t" << "phenotypic variance: ";
        RptFunc::plain_or_dash(os, _VP[t]);
        os << "\t" << "Total Heritability: ";
        RptFunc::plain_or_dash(os, 1 - _Ve_VP[t]);
        os << " )\n";
        for (const char* label : {"h^2(A+D)", "h^2(AE+DE)", "h^2(I)", "h^2(IE)", "V(e)/V(P)"})
            os << std::setw(w) << label;
        os << "\n";
        RptFunc::ratio_cell(os, at(_h2_A, t) + at(_h2_D, t), width);
        RptFunc::ratio_cell(os, at(_h2_AE, t) + at(_h2_DE, t), width);
        RptFunc::ratio_cell(os, at(_h2_I, t), width);
        RptFunc::ratio_cell(os, at(_h2_IE, t), width);
        RptFunc::ratio_cell(os, _Ve_VP[t], width);
        os << "\n";

        std::ostringstream labels, values;
        labels << std::left;
        values << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
        auto cell = [&](const char* label, double v) {
            labels << std::setw(w) << label;
            RptFunc::ratio_cell(values, v, width);
        };
        const bool rows_1D = has_rows(_QTL_rows, t), rows_2D = has_rows(_epi_rows, t);
        if (rows_1D) {
            cell("h^2(A)", at(_h2_A, t));
            cell("h^2(D)", at(_h2_D, t));
        }
        if (rows_2D) {
            cell("h^2(I)", at(_h2_I, t));
            cell("h^2(A+AA)", at(_h2_I2, t));
        }
        if (rows_1D) {
            cell("h^2(AE)", at(_h2_AE, t));
            cell("h^2(DE)", at(_h2_DE, t));
        }
        if (rows_2D) {
            cell("h^2(IE)", at(_h2_IE, t));
            cell("h^2(AE+AAE)", at(_h2_I2E, t));
        }
        os << labels.str() << "\n" << values.str() << "\n";
        _var_comp_txt[t] = os.str();
    }
}

void MCIM_DIE_A::output(std::ostream& report, long precision, long, bool plot_blocks, bool F_values) {
    report << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
    FrameParts parts = epi_frame_parts();
    parts.after_var_comp = &_HR_txt;
    parts.after_rc = &_QTL_HR_txt;
    const auto pairs = parts.after_heritability;
    parts.after_heritability = [this, pairs](long t, std::ostream& os) {
        pairs(t, os);
        // Only the high-order engine fills the pair heterosis texts.
        if (EpiNum(t) > 0 && t < static_cast<long>(_epi_HR_txt.size())) os << _epi_HR_txt[t] << std::endl;
    };
    output_frame(report, plot_blocks, F_values, parts);
}
