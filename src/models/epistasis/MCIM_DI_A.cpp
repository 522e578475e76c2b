#include "models/epistasis/MCIM_DI_A.h"

#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "engine/RptFunc.h"

MCIM_DI_A::MCIM_DI_A(data* d, mk_slct* s) : MCIM(d, s), MCIM_D(), MCIM_I() {}

MCIM_DI_A::MCIM_DI_A() : MCIM() {}

MCIM_DI_A::~MCIM_DI_A() = default;

void MCIM_DI_A::full_mdl(long precision) { dominance_full_mdl(precision, {EffKind::a, EffKind::d, EffKind::aa}); }

void MCIM_DI_A::dominance_full_mdl(long precision, const EffKinds& kinds) {
    for (auto* v : {&_HMP_q, &_HBP_q, &_Hr_qq}) grow(*v, _trait_num);
    for (auto* v : {&_HMP, &_HBP, &_HMP_ttl, &_HBP_ttl, &_Hr_epi}) grow(*v, _trait_num);
    pair_full_mdl(precision, kinds, [this](long t) { CalcuHR(t); });
    OutputRC(g_precision, 15);
    OutputVarComp(g_precision, 15);
    if (_cof_num > 0) OutputCofEff(g_precision, 15);
    OutputHR(g_precision, 15);
    OutputHeterosis(g_precision, 15);
}

void MCIM_DI_A::OutputRC(long precision, long width) {
    MCIM_I::OutputRC(precision, width);
    MCIM_D::OutputRC(precision, width);
}

void MCIM_DI_A::OutputVarComp(long precision, long width) {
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
        os << std::setw(w) << "h^2(A+D)" << std::setw(w) << "h^2(I)" << std::setw(w) << "V(e)/V(P)" << "\n";
        RptFunc::ratio_cell(os, at(_h2_A, t) + at(_h2_D, t), width);
        RptFunc::ratio_cell(os, at(_h2_I, t), width);
        RptFunc::ratio_cell(os, _Ve_VP[t], width);
        os << "\n";

        std::ostringstream labels, values;
        values << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
        labels << std::left;
        auto cell = [&](const char* label, double v) {
            labels << std::setw(w) << label;
            RptFunc::ratio_cell(values, v, width);
        };
        if (has_rows(_QTL_rows, t)) {
            cell("h^2(A)", at(_h2_A, t));
            cell("h^2(D)", at(_h2_D, t));
        }
        if (has_rows(_epi_rows, t)) {
            cell("h^2(I)", at(_h2_I, t));
            cell("h^2(A+AA)", at(_h2_I2, t));
        }
        os << labels.str() << "\n" << values.str() << "\n";
        _var_comp_txt[t] = os.str();
    }
}

void MCIM_DI_A::output(std::ostream& report, long precision, long, bool plot_blocks, bool F_values) {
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

void MCIM_DI_A::output_resid(std::ostream& out, long precision) const { MCIM::output_resid(out, precision); }

void MCIM_DI_A::SupGenPre() { MCIM_D::SupGenPre(); }
