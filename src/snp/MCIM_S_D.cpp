/*
 * Fits and reports a model in which a selected SNP carries an additive and a dominance column.
 * full_mdl builds these columns trait by trait, fits them as two random groups, hands the result
 * to read_fit, and calls OutputQTL once the last trait is done. The writers below only read the
 * per-trait effect, error, P-value and heritability tables, so they need a finished fit.
 * Environment columns appear when _env_num exceeds 1.
 */
#include "snp/MCIM_S_D.h"

#include <algorithm>
#include <iomanip>
#include <memory>
#include <sstream>

#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "data/data.h"
#include "engine/RptFunc.h"
#include "snp/MCIM_S_fit.h"
#include "stats/mixed_model.h"

// MCIM_S is a virtual base, so this initialiser counts only when an MCIM_S_D itself is built; a
// derived class has to pass d to MCIM_S in its own constructor.
MCIM_S_D::MCIM_S_D(data* d) : MCIM_S(d) {}

MCIM_S_D::MCIM_S_D() = default;

MCIM_S_D::~MCIM_S_D() = default;

void MCIM_S_D::xD(Vec& x, long t, long snp) const { SnpFit::dom_column(*this, x, t, snp); }

void MCIM_S_D::test_columns(long t, long snp, Mat& X) const {
    SnpFit::dom_test_columns(*this, t, snp, X);
}

// The precision argument is ignored: the report at the end uses g_precision and width 15.
void MCIM_S_D::full_mdl(long) {
    const EffKinds kinds = {EffKind::a, EffKind::d};
    size_QTL_tables(kinds, false);

    Vec x;
    for (long t = 0; t < _trait_num; ++t) {
        const long q = static_cast<long>(_QTL_SNP[t].size());
        const std::size_t Q = static_cast<std::size_t>(q);
        _QTL_num[t] = q;
        SnpFit::require_observed(*this, t);
        // The same _miss_QTL[t] list goes to the model and to DelVecElements below, which keeps
        // the columns as long as the model's observations. A trait without QTLs is still fitted,
        // just without random groups.
        std::unique_ptr<mixed_model> mm(init_MLM(t, _miss_QTL[t]));
        if (q > 0) {
            // Both effect kinds random, each with one variance shared by the QTLs.
            Mat A(Q), D(Q);
            for (long j = 0; j < q; ++j) {
                xA(x, t, _QTL_SNP[t][j]);
                MatFunc::DelVecElements(x, _miss_QTL[t], A[j]);
                xD(x, t, _QTL_SNP[t][j]);
                MatFunc::DelVecElements(x, _miss_QTL[t], D[j]);
            }
            // A goes in before D, the order of kinds, from which the layout for fit and read_fit
            // is built; change both together.
            mm->push_back_U(A);
            mm->push_back_U(D);
        }
        const EffLayout layout(kinds, q, 0, 0, 0, false, EffLayout::Effects::random);
        SnpFit::fit(*mm, _env_num, layout);
        read_fit(t, *mm, layout);
    }
    OutputQTL(g_precision, 15);
}

void MCIM_S_D::output_manhattan(long precision, long width) { MCIM_S::output_manhattan(precision, width); }

void MCIM_S_D::O_QTLHeadLine(std::ostream& os, long, long name_w, long cell_width) {
    const int c = static_cast<int>(cell_width);
    os << "_1D_effect\n";
    os << std::setw(10) << "QTL" << std::setw(static_cast<int>(name_w)) << "SNPID" << std::setw(c) << "A"
       << std::setw(12) << "SE" << std::setw(12) << "P-Value" << std::setw(c) << "D" << std::setw(12) << "SE"
       << std::setw(12) << "P-Value";
    // The cell order here, A, D, all AE, then all DE, has to match output_indi_effect.
    if (_env_num > 1) {
        RptFunc::env_head_cells(os, "AE", _env_num, cell_width);
        RptFunc::env_head_cells(os, "DE", _env_num, cell_width);
    }
    os << "\n";
}

void MCIM_S_D::output_indi_effect(std::ostream& os, long t, long precision, long) {
    qtl_rows(os, t, precision, [&](std::ostream& row, long j, long c) {
        // Each result gets its own variable because the calls also write cells: chained directly
        // with ||, a shown A would skip D and shift the rest of the row.
        const bool a = OutputFixEff(_eff_A[t][j], _se_A[t][j], _p_A[t][j], row, precision, c);
        const bool d = OutputFixEff(_eff_D[t][j], _se_D[t][j], _p_D[t][j], row, precision, c);
        bool ae = false, de = false;
        if (_env_num > 1) {
            ae = OutputRandEff(_eff_AE[t][j], _se_AE[t][j], _p_AE[t][j], row, precision, c);
            de = OutputRandEff(_eff_DE[t][j], _se_DE[t][j], _p_DE[t][j], row, precision, c);
        }
        return a || d || ae || de;
    });
}

void MCIM_S_D::output_indi_RC(std::ostream& os, long t, long, long width) {
    // Leaves before the title, so a trait with no reported QTL prints no section at all.
    if (_QTL_out_num[t] < 1) return;
    const long w = name_width();
    const int c = static_cast<int>(width);
    os << "_1D_heritability\n";
    os << std::setw(static_cast<int>(w)) << "QTL" << std::setw(c) << "h^2(a)" << std::setw(c) << "h^2(d)";
    if (_env_num > 1) {
        RptFunc::env_rc_head(os, "ae", _env_num, width);
        RptFunc::env_rc_head(os, "de", _env_num, width);
    }
    os << "\n";
    for (long j = 0; j < _QTL_num[t]; ++j) {
        if (_QTL_out_flag[t][j] == 0) continue;
        OutputQTLName(os, w, _QTL_SNP[t][j]);
        OutputOneRC(_p_A[t][j], _h2_A[t][j], os, width);
        OutputOneRC(_p_D[t][j], _h2_D[t][j], os, width);
        if (_env_num > 1) {
            OutputEnvRC(_p_AE[t][j], _h2_AE[t][j], os, width);
            OutputEnvRC(_p_DE[t][j], _h2_DE[t][j], os, width);
        }
        os << "\n";
    }
}

void MCIM_S_D::OutputVarComp(long precision, long width) {
    _var_comp_text.assign(static_cast<std::size_t>(_trait_num), std::string());
    // A total whose table has no entry for the trait reads as 0.0, so an empty _h2_AE_ttl is
    // harmless; _miu, _VP and _Ve_VP are indexed directly and must cover every trait.
    auto at = [](const Vec& v, long t) { return static_cast<std::size_t>(t) < v.size() ? v[t] : 0.0; };
    for (long t = 0; t < _trait_num; ++t)
        _var_comp_text[t] = RptFunc::dom_var_comp_block(_miu[t], _VP[t], _Ve_VP[t], at(_h2_A_ttl, t),
                                                        at(_h2_D_ttl, t), at(_h2_AE_ttl, t), at(_h2_DE_ttl, t),
                                                        _env_num > 1, _QTL_out_num[t] > 0, precision, width);
}
