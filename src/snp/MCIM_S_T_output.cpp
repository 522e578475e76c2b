// The full model of the SNP triplet engine (QTL, pairs and triplets as random
// effects), the triplet heritabilities and the report: the "_3D_effects" and
// "_3D_heritability" tables, the variance components with the triplet
// totals and the 3D plot blocks.
#include <algorithm>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "engine/HeritFunc.h"
#include "engine/RptFunc.h"
#include "snp/MCIM_S_T.h"
#include "snp/MCIM_S_fit.h"
#include "stats/BackgroundModel.h"
#include "stats/mixed_model.h"

namespace {

using Vec = MCIM_S::Vec;
using Mat = MCIM_S::Mat;
using LVec = MCIM_S::LVec;
using LMat = MCIM_S::LMat;

}  // namespace

// The order is a contract: the full models push their groups and give their counts to EffLayout in
// this same order.
EffKinds MCIM_S_T::tri_kinds() { return {EffKind::a, EffKind::aa, EffKind::aaa}; }

// Counts, totals, texts and flags are reset for every trait, while the lists of selected pairs and
// triplets only grow: they are the input of the model and must survive.
void MCIM_S_T::size_tri_tables() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    for (LVec* v : {&_tri_num, &_tri_out_num}) v->assign(T, 0);
    for (Vec* v : {&_h2_A_AA_AAA, &_h2_AE_AAE_AAAE}) v->assign(T, 0.0);
    _tri_eff_text.assign(T, std::string());
    _tri_out_flag.assign(T, LVec());
    if (_epi_SNP.size() < T) _epi_SNP.resize(T, LMat(2));
    if (_epi_CI.size() < T) _epi_CI.resize(T, LMat(4));
    if (_tri_SNP.size() < T) _tri_SNP.resize(T, LMat(3));
    if (_tri_CI.size() < T) _tri_CI.resize(T, LMat(6));
    // begin_tri_model reads the first list of each trait, so the lists must exist even where
    // nothing was selected.
    for (long t = 0; t < _trait_num; ++t) {
        _epi_SNP[t].resize(2);
        _tri_SNP[t].resize(3);
    }
}

// The caller owns the returned model. size_tri_tables must have run, as the tables are indexed
// here without checks. RearrangeQTL comes before any column is made, so that the columns and the
// SNP lists keep the same order.
mixed_model* MCIM_S_T::begin_tri_model(long t, long& nQ, long& nP, long& k) {
    _QTL_num[t] = static_cast<long>(_QTL_SNP[t].size());
    _epi_num[t] = static_cast<long>(_epi_SNP[t][0].size());
    k = static_cast<long>(_tri_SNP[t][0].size());
    _tri_num[t] = k;
    RearrangeQTL(t);
    return begin_full_model(t, nQ, nP);
}

// Fits one model per trait with one random group for each kind that has items; a kind without
// items adds no group and enters the layout with a count of 0. The parameter is not used: the
// texts are written with g_precision.
void MCIM_S_T::full_mdl(long) {
    size_model_tables(tri_kinds(), false);
    size_tri_tables();
    Vec xi, xj, xk;
    for (long t = 0; t < _trait_num; ++t) {
        long nq = 0, ne = 0, nt = 0;
        std::unique_ptr<mixed_model> mm(begin_tri_model(t, nq, ne, nt));
        const LVec& miss = _miss_QTL[t];
        Mat cols;
        if (nq > 0) {
            QTL_columns(t, cols);
            mm->push_back_U(cols);
        }
        if (ne > 0) {
            AA_columns(t, cols);
            mm->push_back_U(cols);
        }
        if (nt > 0) {
            Mat U(static_cast<std::size_t>(nt));
            for (long e = 0; e < nt; ++e) {
                xA(xi, t, _tri_SNP[t][0][e]);
                xA(xj, t, _tri_SNP[t][1][e]);
                xA(xk, t, _tri_SNP[t][2][e]);
                // Each code is centred before the product is taken; ObtainRC_3D relies on this
                // when it uses the cube of one code's variance for the triplet.
                InterCentre(xi);
                InterCentre(xj);
                InterCentre(xk);
                for (std::size_t r = 0; r < xi.size(); ++r) xi[r] *= xj[r] * xk[r];
                // The list of missing rows is applied to the finished product, so the three codes
                // stay aligned by row while they are multiplied.
                BackgroundModel::keep_rows(xi, miss, U[e]);
            }
            mm->push_back_U(U);
        }
        const EffLayout layout(tri_kinds(), nq, ne, nt, 0, false, EffLayout::Effects::random);
        SnpFit::fit(*mm, _env_num, layout);
        read_fit(t, *mm, layout);
    }
    OutputQTL(g_precision, 15);
}

// The order matters. ObtainRC_3D stores variances and adds their sum to _VP[t], and CalcuRC_3D
// divides by _VP[t], so the dividing steps wait until add_residual is done. CalcuRC_2D must
// precede CalcuRC_3D, which starts its running totals from the sums for QTL and pairs.
void MCIM_S_T::CalcuRC(long t, Vec& components) {
    ObtainRC_1D(t);
    ObtainRC_2D(t);
    ObtainRC_3D(t);
    add_residual(t, components);
    CalcuRC_1D(t);
    CalcuRC_2D(t);
    CalcuRC_3D(t);
}

// Until CalcuRC_3D runs, _h2_AAA and _h2_AAAE hold variances, not heritabilities. With a code
// variance of 0.5, cAAA is 0.125, and an effect of 2 that is counted contributes 4 * 0.125 = 0.5.
void MCIM_S_T::ObtainRC_3D(long t) {
    const long n = TriNum(t);
    const long E = _env_num;
    const std::size_t tt = static_cast<std::size_t>(t);
    if (_h2_AAA.size() <= tt) _h2_AAA.resize(tt + 1);
    _h2_AAA[t].assign(static_cast<std::size_t>(n), 0.0);
    if (E > 1) {
        if (_h2_AAAE.size() <= tt) _h2_AAAE.resize(tt + 1);
        // Of the E + 1 slots, slot 0 is the one CalcuRC_3D adds to the environment totals.
        _h2_AAAE[t].assign(static_cast<std::size_t>(n), Vec(static_cast<std::size_t>(E + 1), 0.0));
    }
    // effect^2 times the variances of the three centred codes.
    const double cI = CodeVarI(), cAAA = cI * cI * cI;
    const Vec untested;
    double S = 0.0;
    for (long e = 0; e < n; ++e) {
        S += effect_variance(_eff_AAA[t][e], _p_AAA[t][e], cAAA, _h2_AAA[t][e]);
        if (E > 1) {
            // A trait observed in fewer environments has fewer cells; the
            // missing ones contribute nothing.
            const bool has = tt < _p_AAAE.size() && static_cast<std::size_t>(e) < _p_AAAE[t].size();
            S += env_variance(has ? _eff_AAAE[t][e] : untested, has ? _p_AAAE[t][e] : untested, cAAA, _h2_AAAE[t][e]);
        }
    }
    _VP[t] += S;
}

// Turns the stored variances into shares of VP in place, so it must run once per ObtainRC_3D: a
// variance of 0.5 with a VP of 10 becomes 0.05, and a second run would divide again. _h2_T and
// _h2_TE are added to, not set, so they must hold 0 on entry.
void MCIM_S_T::CalcuRC_3D(long t) {
    const long n = TriNum(t);
    const long E = _env_num;
    _h2_A_AA_AAA[t] = _h2_A_AA[t];
    if (E > 1) _h2_AE_AAE_AAAE[t] = _h2_AE_AAE[t];
    const double VP = _VP[t];
    for (long e = 0; e < n; ++e) {
        _h2_AAA[t][e] = HeritFunc::share(_h2_AAA[t][e], VP);
        _h2_T[t] += _h2_AAA[t][e];
        _h2_A_AA_AAA[t] += _h2_AAA[t][e];
        if (E > 1) {
            for (double& h : _h2_AAAE[t][e]) h = HeritFunc::share(h, VP);
            _h2_TE[t] += _h2_AAAE[t][e][0];
            _h2_AE_AAE_AAAE[t] += _h2_AAAE[t][e][0];
        }
    }
}

// OutputVarComp must come last: it chooses its columns by the counts of shown rows that the table
// writers before it leave behind.
void MCIM_S_T::OutputQTL(long precision, long width) {
    output_indi_QTL(precision, width);
    output_twi_QTL(precision, width);
    output_tri_QTL(precision, width);
    OutputVarComp(precision, width);
}

// The widths must match the cells of the rows below. With nw 20 and we 15 the line takes 3 * (10 +
// 20) + 15 + 12 + 12 = 129 characters before any environment columns.
void MCIM_S_T::O_TriHeadLine(std::ostream& os, long, long nw, long we) {
    const int n = static_cast<int>(nw), c = static_cast<int>(we);
    os << "_3D_effects\n";
    os << std::setw(10) << "QTL_i" << std::setw(n) << "interval_i" << std::setw(10) << "QTL_j" << std::setw(n)
       << "interval_j" << std::setw(10) << "QTL_k" << std::setw(n) << "interval_k" << std::setw(c) << "AAA"
       << std::setw(12) << "SE" << std::setw(12) << "P-Value";
    if (_env_num >= 2) RptFunc::env_head_cells(os, "AAAE", _env_num, we);
    os << "\n";
}

// locus_rows drives the table through two callbacks: one writes the head line, the other writes a
// triplet's effect cells and answers whether the row has anything to show. The flags and the count
// kept here later steer output_tri_RC, OutputVarComp and output.
void MCIM_S_T::output_tri_effect(std::ostream& os, long t, long precision, long) {
    const long n = TriNum(t);
    if (n <= 0) return;
    const std::size_t tt = static_cast<std::size_t>(t);
    if (_tri_out_num.size() > tt) _tri_out_num[t] = 0;
    locus_rows(
        os, t, n, precision, _tri_SNP[t].data(), 3, _tri_out_flag, _tri_out_num,
        [&](std::ostream& h, long w, long c) { O_TriHeadLine(h, precision, w, c); },
        [&](std::ostream& row, long e, long c) {
            bool shown = OutputFixEff(_eff_AAA[t][e], _se_AAA[t][e], _p_AAA[t][e], row, precision, c);
            if (_env_num >= 2) {
                const bool has = tt < _eff_AAAE.size() && static_cast<std::size_t>(e) < _eff_AAAE[t].size();
                // The environment cells are written in a statement of their own, because a call
                // placed behind shown || would be skipped whenever the main effect already shows
                // the row.
                const bool env =
                    has && OutputRandEff(_eff_AAAE[t][e], _se_AAAE[t][e], _p_AAAE[t][e], row, precision, c);
                shown = shown || env;
            }
            return shown;
        });
}

// Lists the triplets whose effect row is flagged 1, so output_tri_effect must run first for the
// trait. With no such row nothing is written, not even the heading.
void MCIM_S_T::output_tri_RC(std::ostream& os, long t, long, long width) {
    if (t >= static_cast<long>(_tri_out_num.size()) || _tri_out_num[t] < 1) return;
    const long nw = name_width();
    const int n = static_cast<int>(nw), w = static_cast<int>(width);
    os << "_3D_heritability\n";
    os << std::setw(n) << "SNP_i" << std::setw(n) << "SNP_j" << std::setw(n) << "SNP_k" << std::setw(w) << "h^2(aaa)";
    if (_env_num > 1) RptFunc::env_rc_head(os, "aaae", _env_num, width);
    os << "\n";
    const std::size_t tt = static_cast<std::size_t>(t);
    for (long e = 0; e < TriNum(t); ++e) {
        if (_tri_out_flag[t][e] != 1) continue;
        for (int q = 0; q < 3; ++q) OutputQTLName(os, nw, _tri_SNP[t][q][e]);
        OutputOneRC(_p_AAA[t][e], _h2_AAA[t][e], os, width);
        if (_env_num > 1) {
            const Vec none;
            const Vec& p = tt < _p_AAAE.size() && static_cast<std::size_t>(e) < _p_AAAE[t].size() ? _p_AAAE[t][e] : none;
            OutputEnvRC(p, _h2_AAAE[t][e], os, width);
        }
        os << "\n";
    }
}

void MCIM_S_T::output_tri_QTL(long precision, long width) {
    _tri_eff_text.assign(static_cast<std::size_t>(_trait_num), std::string());
    for (long t = 0; t < _trait_num; ++t) {
        if (TriNum(t) <= 0) continue;
        std::ostringstream os;
        os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
        output_tri_effect(os, t, precision, width);
        os << "\n";
        output_tri_RC(os, t, precision, width);
        _tri_eff_text[t] = os.str();
    }
}

// Writes two tables per trait: the first has the totals whatever was found, the second only the
// kinds with at least one shown row. Head cells and value cells come from separate chains of
// conditions that must stay in the same order, or values end up under the wrong heading.
void MCIM_S_T::OutputVarComp(long precision, long width) {
    _var_comp_text.assign(static_cast<std::size_t>(_trait_num), std::string());
    const int w = static_cast<int>(width);
    const bool env = _env_num > 1;
    for (long t = 0; t < _trait_num; ++t) {
        std::ostringstream os;
        os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
        os << "_variance_components ( population mean: ";
        RptFunc::plain_or_dash(os, _miu[t]);
        os << "\tphenotypic variance: ";
        RptFunc::plain_or_dash(os, _VP[t]);
        os << "\tTotal Heritability: ";
        // The total is the complement of the residual share: a _Ve_VP[t] of 0.35 is written as
        // 0.65.
        RptFunc::plain_or_dash(os, 1 - _Ve_VP[t]);
        os << " )\n";
        os << std::setw(w) << "h^2(A)";
        if (env) os << std::setw(w) << "h^2(AE)";
        os << std::setw(w) << "h^2(I+T)";
        if (env) os << std::setw(w) << "h^2(IE+TE)";
        os << std::setw(w) << "V(e)" << "\n";
        RptFunc::ratio_cell(os, _h2_A_ttl[t], width);
        if (env) RptFunc::ratio_cell(os, _h2_AE_ttl[t], width);
        RptFunc::ratio_cell(os, _h2_I[t] + _h2_T[t], width);
        if (env) RptFunc::ratio_cell(os, _h2_IE[t] + _h2_TE[t], width);
        RptFunc::ratio_cell(os, _Ve_VP[t], width);
        os << "\n";
        const bool qtl = _QTL_out_num[t] > 0;
        const bool pair = _epi_out_num[t] > 0;
        const bool tri = _tri_out_num[t] > 0;
        if (qtl) os << std::setw(w) << "h^2(A)";
        if (pair) os << std::setw(w) << "h^2(I)" << std::setw(w) << "h^2(A+AA)";
        if (tri) os << std::setw(w) << "h^2(T)" << std::setw(w) << "h^2(A+AA+AAA)";
        if (env) {
            if (qtl) os << std::setw(w) << "h^2(AE)";
            if (pair) os << std::setw(w) << "h^2(IE)" << std::setw(w) << "h^2(AE+AAE)";
            if (tri) os << std::setw(w) << "h^2(TE)" << std::setw(w) << "h^2(AE+AAE+AAAE)";
        }
        os << "\n";
        if (qtl) RptFunc::ratio_cell(os, _h2_A_ttl[t], width);
        if (pair) {
            RptFunc::ratio_cell(os, _h2_I[t], width);
            RptFunc::ratio_cell(os, _h2_A_AA[t], width);
        }
        if (tri) {
            RptFunc::ratio_cell(os, _h2_T[t], width);
            RptFunc::ratio_cell(os, _h2_A_AA_AAA[t], width);
        }
        if (env) {
            if (qtl) RptFunc::ratio_cell(os, _h2_AE_ttl[t], width);
            if (pair) {
                RptFunc::ratio_cell(os, _h2_IE[t], width);
                RptFunc::ratio_cell(os, _h2_AE_AAE[t], width);
            }
            if (tri) {
                RptFunc::ratio_cell(os, _h2_TE[t], width);
                RptFunc::ratio_cell(os, _h2_AE_AAE_AAAE[t], width);
            }
        }
        os << "\n";
        _var_comp_text[t] = os.str();
    }
}

void MCIM_S_T::output_3D_F_val(long t, std::ostream& os) const {
    if (t >= static_cast<long>(_scan_tri.size()) || _scan_tri[t].size() < 3 || _scan_tri[t][0].empty()) return;
    const LMat& ax = _scan_tri[t];
    os << "_plot_epistasis\n";
    os << "_critical_value " << _crt_F_3D[t] << "\n";
    const char* names[3] = {"_interval_x ", "_interval_y ", "_interval_z "};
    // The F values are printed with the third SNP running fastest, so x is axis 2, y is axis 1 and
    // z is axis 0, which 2 - q picks. A grid of 2 x 3 x 4 cells lists 4 SNPs for x, 3 for y and 2
    // for z, then writes 2 blocks of 3 lines with 4 values each.
    for (int q = 0; q < 3; ++q) {
        os << names[q];
        for (long s : ax[2 - q]) os << s << " ";
        os << ";\n";
    }
    const char* dist[3] = {"_distance_x ", "_distance_y ", "_distance_z "};
    for (int q = 0; q < 3; ++q) {
        os << dist[q];
        for (std::size_t k = 0; k < ax[2 - q].size(); ++k) os << 0 << " ";
        os << ";\n";
    }
    for (const Mat& plane : _F_3D[t]) {
        for (const Vec& line : plane) {
            for (double F : line) os << F << " ";
            os << ";\n";
        }
        os << "\n";
    }
    os << "\n";
}

// Every value is 0 and the trait is not used. The text grows with the cube of the SNP count: 100
// SNPs give 1,000,000 zeros.
void MCIM_S_T::output_3D_mk_F_val(long, std::ostream& os) const {
    os << "_plot_interval_triplet_interaction\n";
    os << "_critical_value " << 0 << "\n";
    for (long a = 0; a < _snp_num; ++a) {
        for (long b = 0; b < _snp_num; ++b) {
            for (long c = 0; c < _snp_num; ++c) os << 0 << " ";
            os << ";\n";
        }
        os << "\n";
    }
    os << "\n";
}

// write_pair_report runs the report and calls back at its stages, where the triplet parts are
// added. Precision and width are not used, since the effect texts were formatted when full_mdl
// ended. The size check lets a trait without triplet tables pass with nothing written.
void MCIM_S_T::output(std::ostream& report, long, long, bool show_plot, bool show_F) {
    write_pair_report(report, show_plot, show_F, [&](long t, ReportStage stage) {
        if (stage == ReportStage::marker_plots) {
            output_3D_mk_F_val(t, report);
        } else if (stage == ReportStage::scan_plots) {
            output_3D_F_val(t, report);
        } else if (t < static_cast<long>(_tri_out_num.size()) && _tri_out_num[t] > 0) {
            if (g_ShowAllPeaks && t < static_cast<long>(_tri_text.size())) report << _tri_text[t];
            report << _tri_eff_text[t] << std::endl;
        }
    });
}
