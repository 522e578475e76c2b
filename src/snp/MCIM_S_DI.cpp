/*
 * Combines the dominance and the pair engine into one model with additive, dominance and epistatic
 * effects. The short overrides settle which base or helper answers a call, so code in either base
 * reaches the same columns through virtual dispatch. full_mdl pushes the A and D groups and then
 * the pair families, fits, and passes the result to read_fit; the writers then print from the
 * filled tables. g_MapHighOrderEpi switches between one pair family and four, and has to keep its
 * value from the fit through the report, since model and writers each read it anew.
 */
#include "snp/MCIM_S_DI.h"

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

// The shared virtual base MCIM_S is constructed here, by the most derived class, and this is the
// only place d is handed over; the two engines therefore use their default constructors.
MCIM_S_DI::MCIM_S_DI(data* d) : MCIM_S(d), MCIM_S_D(), MCIM_S_I() {}

MCIM_S_DI::MCIM_S_DI() : MCIM_S(), MCIM_S_D(), MCIM_S_I() {}

MCIM_S_DI::~MCIM_S_DI() = default;

void MCIM_S_DI::test_columns(long t, long snp, Mat& X) const {
    MCIM_S_D::test_columns(t, snp, X);
}

void MCIM_S_DI::twi_columns(long, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                            Mat& X) const {
    dom_twi_columns(xA_i, xD_i, xA_j, xD_j, X);
}

void MCIM_S_DI::pair_products(long& codes, std::vector<int>& fa, std::vector<int>& fb) const {
    dom_pair_products(codes, fa, fb);
}

// The result goes into buf and the returned vector is always empty. With four rows per pair, row 2
// fills buffer rows 8 to 11, so the buffer needs four times as many rows as there are pairs.
MCIM_S::LVec MCIM_S_DI::constr_twi_mat_(long t, long, long, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j,
                                        const Vec& xD_j, float* buf, int row) const {
    dom_twi_rows_(t, xA_i, xD_i, xA_j, xD_j, buf, row);
    return LVec();
}

void MCIM_S_DI::full_mdl(long) {
    const bool high = g_MapHighOrderEpi;
    size_model_tables(model_kinds(true), false);
    Vec x;
    std::vector<Mat> fam;
    for (long t = 0; t < _trait_num; ++t) {
        long nQ = 0, nP = 0;
        // nQ and nP come back from this call as the trait's QTL and pair counts and steer the rest
        // of the loop. The unique_ptr owns the model and frees it at the end of the trait.
        std::unique_ptr<mixed_model> mm(begin_full_model(t, nQ, nP));
        const LVec& miss = _miss_QTL[t];
        const std::size_t Q = static_cast<std::size_t>(nQ);
        // Each effect family is one random factor, its items the columns.
        if (nQ > 0) {
            Mat A(Q), D(Q);
            for (std::size_t q = 0; q < Q; ++q) {
                xA(x, t, _QTL_SNP[t][q]);
                MatFunc::DelVecElements(x, miss, A[q]);
                xD(x, t, _QTL_SNP[t][q]);
                MatFunc::DelVecElements(x, miss, D[q]);
            }
            mm->push_back_U(A);
            mm->push_back_U(D);
        }
        // Gives 0 families without pairs, 1 (AA) with pairs alone, and 4 with pairs and
        // g_MapHighOrderEpi.
        const int kinds = nP > 0 ? (high ? 4 : 1) : 0;
        if (nP > 0) {
            pair_families(t, kinds, fam);
            // fam is reused between traits and whatever it holds is pushed, so pair_families must
            // leave only this trait's families in it. Their columns lose the same missing rows as
            // A and D, which keeps the lengths equal across all groups.
            for (Mat& F : fam) {
                for (Vec& c : F) MatFunc::DelVecElements(c, miss, c);
                mm->push_back_U(F);
            }
        }
        // The layout describes the groups in the order pushed: A, D, then the pair families. With
        // QTLs, pairs and g_MapHighOrderEpi that makes six random groups, without the switch
        // three. A new group needs its place in both the pushes and model_kinds.
        const EffLayout layout(model_kinds(true), nQ, nP, 0, 0, false, EffLayout::Effects::random);
        SnpFit::fit(*mm, _env_num, layout);
        read_fit(t, *mm, layout);
    }
    OutputQTL(g_precision, 15);
}

void MCIM_S_DI::SupGenPre() { MCIM_S_D::SupGenPre(); }

void MCIM_S_DI::output_manhattan(long precision, long width) { MCIM_S_D::output_manhattan(precision, width); }

void MCIM_S_DI::output_manhattan_2D(long precision, long width) {
    MCIM_S_I::output_manhattan_2D(precision, width);
}

void MCIM_S_DI::O_EpiHeadLine(std::ostream& os, long, long nw, long we) {
    const int n = static_cast<int>(nw), c = static_cast<int>(we);
    const bool high = g_MapHighOrderEpi;
    os << "_2D_effect" << std::endl;
    os << std::setw(10) << "QTL_i" << std::setw(n) << "SNPID_i" << std::setw(10) << "QTL_j" << std::setw(n)
       << "SNPID_j";
    for (const char* k : {"AA", "AD", "DA", "DD"}) {
        // AA comes first in the list, so stopping at the next entry leaves AA alone. The
        // std::string makes this a comparison of text, not of pointers.
        if (!high && std::string(k) != "AA") break;
        os << std::setw(c) << k << std::setw(12) << "SE" << std::setw(12) << "P-Value";
    }
    if (_env_num >= 2) {
        RptFunc::env_head_cells(os, "AAE", _env_num, we);
        if (high)
            for (const char* k : {"ADE", "DAE", "DDE"}) RptFunc::env_head_cells(os, k, _env_num, we);
    }
    os << std::endl;
}

void MCIM_S_DI::output_twi_effect(std::ostream& os, long t, long precision, long) {
    const bool env = _env_num >= 2;
    // Index f means the same effect kind in all six arrays, in the order AA, AD, DA, DD, which is
    // also the order of the head line. With kinds at 1 only the AA entries are touched, so the
    // other tables are not read.
    const std::vector<Vec>* eff[] = {&_eff_AA, &_eff_AD, &_eff_DA, &_eff_DD};
    const std::vector<Vec>* se[] = {&_se_AA, &_se_AD, &_se_DA, &_se_DD};
    const std::vector<Vec>* pv[] = {&_p_AA, &_p_AD, &_p_DA, &_p_DD};
    const std::vector<Mat>* eff_e[] = {&_eff_AAE, &_eff_ADE, &_eff_DAE, &_eff_DDE};
    const std::vector<Mat>* se_e[] = {&_se_AAE, &_se_ADE, &_se_DAE, &_se_DDE};
    const std::vector<Mat>* p_e[] = {&_p_AAE, &_p_ADE, &_p_DAE, &_p_DDE};
    const int kinds = g_MapHighOrderEpi ? 4 : 1;
    pair_rows(os, t, precision, [&](std::ostream& row, long k, long c) {
        bool shown = false;
        for (int f = 0; f < kinds; ++f) {
            // The cell is written before the flag is combined; calling it inside the || would drop
            // the remaining cells once one effect is shown.
            const bool s = OutputFixEff((*eff[f])[t][k], (*se[f])[t][k], (*pv[f])[t][k], row, precision, c);
            shown = shown || s;
        }
        if (env)
            for (int f = 0; f < kinds; ++f) {
                const bool s = OutputRandEff((*eff_e[f])[t][k], (*se_e[f])[t][k], (*p_e[f])[t][k], row, precision, c);
                shown = shown || s;
            }
        return shown;
    });
}

void MCIM_S_DI::output_twi_RC(std::ostream& os, long t, long, long width) {
    // Returns before any title, so a trait without reported pairs leaves no empty table.
    if (_epi_out_num[t] < 1) return;
    const bool high = g_MapHighOrderEpi;
    const bool env = _env_num >= 2;
    const int kinds = high ? 4 : 1;
    const long nw = name_width();
    const int w = static_cast<int>(width);
    os << "_2D_heritability" << std::endl;
    os << std::setw(static_cast<int>(nw)) << "QTL_i" << std::setw(static_cast<int>(nw)) << "QTL_j";
    const char* rc[] = {"h^2(aa)", "h^2(ad)", "h^2(da)", "h^2(dd)"};
    const char* rc_e[] = {"aae", "ade", "dae", "dde"};
    for (int f = 0; f < kinds; ++f) os << std::setw(w) << rc[f];
    if (env)
        for (int f = 0; f < kinds; ++f) RptFunc::env_rc_head(os, rc_e[f], _env_num, width);
    os << std::endl;
    const std::vector<Vec>* h2[] = {&_h2_AA, &_h2_AD, &_h2_DA, &_h2_DD};
    const std::vector<Vec>* pv[] = {&_p_AA, &_p_AD, &_p_DA, &_p_DD};
    const std::vector<Mat>* h2_e[] = {&_h2_AAE, &_h2_ADE, &_h2_DAE, &_h2_DDE};
    const std::vector<Mat>* p_e[] = {&_p_AAE, &_p_ADE, &_p_DAE, &_p_DDE};
    for (long k = 0; k < EpiNum(t); ++k) {
        if (_epi_out_flag[t][k] != 1) continue;
        // Pair k is stored as two parallel lists: _epi_SNP[t][0][k] is its first SNP and
        // _epi_SNP[t][1][k] its second.
        OutputQTLName(os, nw, _epi_SNP[t][0][k]);
        OutputQTLName(os, nw, _epi_SNP[t][1][k]);
        for (int f = 0; f < kinds; ++f) OutputOneRC((*pv[f])[t][k], (*h2[f])[t][k], os, width);
        if (env)
            for (int f = 0; f < kinds; ++f) OutputEnvRC((*p_e[f])[t][k], (*h2_e[f])[t][k], os, width);
        os << std::endl;
    }
}

// Builds one text per trait and stores it in _var_comp_text instead of printing it. The first
// table holds sums over effect groups, the second splits them up.
void MCIM_S_DI::OutputVarComp(long precision, long width) {
    _var_comp_text.assign(static_cast<std::size_t>(_trait_num), std::string());
    const int w = static_cast<int>(width);
    const bool env = _env_num >= 2;
    // Reads 0.0 for a trait beyond the end of a table, so totals that were never sized, such as
    // those for environments, do not break the block.
    auto at = [](const Vec& v, long t) { return static_cast<std::size_t>(t) < v.size() ? v[t] : 0.0; };
    for (long t = 0; t < _trait_num; ++t) {
        std::ostringstream os;
        os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
        RptFunc::var_comp_title(os, _miu[t], _VP[t], _Ve_VP[t]);
        os << std::setw(w) << "h^2(A+D)";
        if (env) os << std::setw(w) << "h^2(AE+DE)";
        os << std::setw(w) << "h^2(I)";
        if (env) os << std::setw(w) << "h^2(IE)";
        os << std::setw(w) << "V(e)/V(P)" << std::endl;
        // With totals of 0.20 for A and 0.05 for D this cell gets 0.25, while the second table
        // lists the two values separately.
        RptFunc::ratio_cell(os, at(_h2_A_ttl, t) + at(_h2_D_ttl, t), width);
        if (env) RptFunc::ratio_cell(os, at(_h2_AE_ttl, t) + at(_h2_DE_ttl, t), width);
        RptFunc::ratio_cell(os, at(_h2_I, t), width);
        if (env) RptFunc::ratio_cell(os, at(_h2_IE, t), width);
        RptFunc::ratio_cell(os, _Ve_VP[t], width);
        os << std::endl;
        const bool qtl = _QTL_out_num[t] > 0;
        // The size check makes a trait without an entry in _epi_out_num count as having no
        // reported pairs.
        const bool pair = static_cast<std::size_t>(t) < _epi_out_num.size() && _epi_out_num[t] > 0;
        // The four label conditions are repeated in the same order for the values below; change
        // them together or the values slip under wrong labels. With neither QTLs nor pairs, both
        // lines stay blank but are still written.
        if (qtl) os << std::setw(w) << "h^2(A)" << std::setw(w) << "h^2(D)";
        if (pair) os << std::setw(w) << "h^2(I)" << std::setw(w) << "h^2(A+AA)";
        if (qtl && env) os << std::setw(w) << "h^2(AE)" << std::setw(w) << "h^2(DE)";
        if (pair && env) os << std::setw(w) << "h^2(IE)" << std::setw(w) << "h^2(AE+AAE)";
        os << std::endl;
        if (qtl) {
            RptFunc::ratio_cell(os, at(_h2_A_ttl, t), width);
            RptFunc::ratio_cell(os, at(_h2_D_ttl, t), width);
        }
        if (pair) {
            RptFunc::ratio_cell(os, at(_h2_I, t), width);
            // A+AA is a total of its own taken from _h2_A_AA, not a sum formed here; the same
            // holds for AE+AAE below.
            RptFunc::ratio_cell(os, at(_h2_A_AA, t), width);
        }
        if (qtl && env) {
            RptFunc::ratio_cell(os, at(_h2_AE_ttl, t), width);
            RptFunc::ratio_cell(os, at(_h2_DE_ttl, t), width);
        }
        if (pair && env) {
            RptFunc::ratio_cell(os, at(_h2_IE, t), width);
            RptFunc::ratio_cell(os, at(_h2_AE_AAE, t), width);
        }
        os << std::endl;
        _var_comp_text[t] = os.str();
    }
}
