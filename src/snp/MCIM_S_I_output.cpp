// The report of the SNP epistasis engine: the pair effect and heritability
// tables, the variance components with the pair totals, the 2D peak list
// and the pair plot blocks.
#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <sstream>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "engine/ReportHead.h"
#include "engine/RptFunc.h"
#include "snp/MCIM_S_I.h"

// Turns the per-trait results of the pair scan and the effect estimates into report text.
// OutputQTL, Output2DPeaks and output_manhattan_2D format tables into strings, one per trait, and
// write_pair_report later joins the effect, variance and peak strings with the plot blocks, which
// are written straight to the stream. The pair tables share _epi_out_flag and _epi_out_num, which
// decide the pairs listed under heritability and the columns of the variance table. OutputQTL
// therefore has to run before the report, with the variance components last among its steps.
void MCIM_S_I::OutputQTL(long precision, long width) {
    output_indi_QTL(precision, width);
    output_twi_QTL(precision, width);
    OutputVarComp(precision, width);
}

// A trait without pairs is skipped, so its entry stays as resize left it, empty if newly made. The
// skip keeps the indices aligned with the traits.
void MCIM_S_I::output_twi_QTL(long precision, long width) {
    _epi_eff_text.resize(static_cast<std::size_t>(_trait_num));
    for (long t = 0; t < _trait_num; ++t) {
        if (EpiNum(t) <= 0) continue;
        std::ostringstream os;
        os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
        // The effect table goes first because its rows are built with the output flags and count
        // that output_twi_RC reads to choose its own rows.
        output_twi_effect(os, t, precision, width);
        os << "\n";
        output_twi_RC(os, t, precision, width);
        _epi_eff_text[t] = os.str();
    }
}

// The columns must keep the order in which output_twi_effect writes its cells: AA with its SE and
// P-value, then the AAE cells when there are at least two environments.
void MCIM_S_I::O_EpiHeadLine(std::ostream& os, long, long nw, long we) {
    const int n = static_cast<int>(nw), c = static_cast<int>(we);
    os << "_2D_effect\n";
    os << std::setw(10) << "QTL_i" << std::setw(n) << "SNPID_i" << std::setw(10) << "QTL_j" << std::setw(n)
       << "SNPID_j" << std::setw(c) << "AA" << std::setw(12) << "SE" << std::setw(12) << "P-Value";
    if (_env_num >= 2) RptFunc::env_head_cells(os, "AAE", _env_num, we);
    os << "\n";
}

void MCIM_S_I::output_twi_effect(std::ostream& os, long t, long precision, long) {
    pair_rows(os, t, precision, [&](std::ostream& row, long k, long c) {
        bool shown = OutputFixEff(_eff_AA[t][k], _se_AA[t][k], _p_AA[t][k], row, precision, c);
        if (_env_num >= 2) {
            // With environments a pair is listed if either its AA effect or an AAE effect
            // qualifies, so the AA part is restated here as a plain comparison with g_SL_effect.
            shown = _p_AA[t][k] < g_SL_effect;
            // Called into its own variable first: written as the right side of the || it would be
            // skipped for a significant AA, and the row would lose its AAE cells.
            const bool e = OutputRandEff(_eff_AAE[t][k], _se_AAE[t][k], _p_AAE[t][k], row, precision, c);
            shown = shown || e;
        }
        return shown;
    });
}

// Each row names two loci, taken from the two parallel lists _epi_SNP[t][0] and _epi_SNP[t][1].
// The head and cell callbacks supply what is particular to pairs, while locus_rows drives them.
void MCIM_S_I::pair_rows(std::ostream& os, long t, long precision, const RowCells& cells) {
    const long m = EpiNum(t);
    if (m <= 0) return;
    locus_rows(
        os, t, m, precision, _epi_SNP[t].data(), 2, _epi_out_flag, _epi_out_num,
        [&](std::ostream& h, long w, long c) { O_EpiHeadLine(h, t, w, c); }, cells);
}

void MCIM_S_I::output_twi_RC(std::ostream& os, long t, long, long width) {
    if (_epi_out_num[t] < 1) return;
    const long nw = name_width();
    const int w = static_cast<int>(width);
    os << "_2D_heritability\n";
    os << std::setw(static_cast<int>(nw)) << "QTL_i" << std::setw(static_cast<int>(nw)) << "QTL_j" << std::setw(w)
       << "h^2(aa)";
    if (_env_num >= 2) RptFunc::env_rc_head(os, "aae", _env_num, width);
    os << "\n";
    for (long k = 0; k < EpiNum(t); ++k) {
        // Only pairs flagged for output appear, so this table can have fewer rows than EpiNum(t).
        if (_epi_out_flag[t][k] != 1) continue;
        OutputQTLName(os, nw, _epi_SNP[t][0][k]);
        OutputQTLName(os, nw, _epi_SNP[t][1][k]);
        OutputOneRC(_p_AA[t][k], _h2_AA[t][k], os, width);
        if (_env_num >= 2) OutputEnvRC(_p_AAE[t][k], _h2_AAE[t][k], os, width);
        os << "\n";
    }
}

void MCIM_S_I::OutputVarComp(long precision, long width) {
    _var_comp_text.assign(static_cast<std::size_t>(_trait_num), std::string());
    const int w = static_cast<int>(width);
    const bool env = _env_num >= 2;
    for (long t = 0; t < _trait_num; ++t) {
        std::ostringstream os;
        os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
        RptFunc::var_comp_title(os, _miu[t], _VP[t], _Ve_VP[t]);
        os << std::setw(w) << "h^2(A)";
        if (env) os << std::setw(w) << "h^2(AE)";
        os << std::setw(w) << "h^2(I)";
        if (env) os << std::setw(w) << "h^2(IE)";
        os << std::setw(w) << "V(e)/V(P)" << "\n";
        RptFunc::ratio_cell(os, _h2_A_ttl[t], width);
        if (env) RptFunc::ratio_cell(os, _h2_AE_ttl[t], width);
        RptFunc::ratio_cell(os, _h2_I[t], width);
        if (env) RptFunc::ratio_cell(os, _h2_IE[t], width);
        RptFunc::ratio_cell(os, _Ve_VP[t], width);
        os << "\n";
        // The second table covers only the kinds of effect that were listed. For example, with
        // listed pairs, no listed QTL and two environments, its heads are h^2(I), h^2(A+AA),
        // h^2(IE) and h^2(AE+AAE).
        const bool qtl = _QTL_out_num[t] > 0;
        const bool pair = _epi_out_num[t] > 0;
        if (qtl) os << std::setw(w) << "h^2(A)";
        if (pair) os << std::setw(w) << "h^2(I)" << std::setw(w) << "h^2(A+AA)";
        if (qtl && env) os << std::setw(w) << "h^2(AE)";
        if (pair && env) os << std::setw(w) << "h^2(IE)" << std::setw(w) << "h^2(AE+AAE)";
        os << "\n";
        // The values repeat the conditions of the heads in the same order; a change to one
        // sequence needs the same change in the other, or values land under the wrong head.
        if (qtl) RptFunc::ratio_cell(os, _h2_A_ttl[t], width);
        if (pair) {
            RptFunc::ratio_cell(os, _h2_I[t], width);
            RptFunc::ratio_cell(os, _h2_A_AA[t], width);
        }
        if (qtl && env) RptFunc::ratio_cell(os, _h2_AE_ttl[t], width);
        if (pair && env) {
            RptFunc::ratio_cell(os, _h2_IE[t], width);
            RptFunc::ratio_cell(os, _h2_AE_AAE[t], width);
        }
        os << "\n";
        _var_comp_text[t] = os.str();
    }
}

void MCIM_S_I::Output2DPeaks(long) {
    const long nw = name_width();
    for (long t = 0; t < _trait_num; ++t) {
        const bool any = t < static_cast<long>(_all_peak_pair.size()) && _all_peak_pair[t].size() == 2 &&
                         !_all_peak_pair[t][0].empty();
        if (!any) {
            // An empty entry holds the trait's place: entries are appended, and the report looks
            // them up by trait index, so _epi_text must be empty when this method starts.
            _epi_text.emplace_back();
            continue;
        }
        std::ostringstream os;
        os << std::fixed << std::left;
        os << "_all_peaks_2D\n";
        os << "_critical_value " << std::setprecision(2) << _crt_F_2D[t] << "\n";
        const int n = static_cast<int>(nw);
        os << std::setw(10) << "QTL_i" << std::setw(n) << "interval_i" << std::setw(12) << "position_i"
           << std::setw(10) << "QTL_j" << std::setw(n) << "interval_j" << std::setw(12) << "position_j" << "\n";
        for (std::size_t k = 0; k < _all_peak_pair[t][0].size(); ++k) {
            output_QTL_loc(_all_peak_pair[t][0][k], os, nw);
            output_QTL_loc(_all_peak_pair[t][1][k], os, nw);
            // _all_peak_pair holds what is printed as the loci, _all_peak_2D the grid row and
            // column of the same peak. The F is asked of cell_F_2D because a banded scan leaves
            // _F_2D empty.
            const long r = _all_peak_2D[t][0][k], c = _all_peak_2D[t][1][k];
            os << std::setprecision(2) << std::setw(10) << cell_F_2D(t, r, c) << "\n";
        }
        os << "\n";
        _epi_text.push_back(os.str());
    }
}

void MCIM_S_I::output_2D_F_val(long t, std::ostream& os) const {
    if (t >= static_cast<long>(_scan_pair.size()) || _scan_pair[t].size() < 2 || _scan_pair[t][0].empty()) return;
    const LVec& A = _scan_pair[t][0];
    const LVec& B = _scan_pair[t][1];
    os << "_plot_epistasis\n";
    os << "_critical_value " << _crt_F_2D[t] << "\n";
    os << "_interval_x ";
    // The x axis is the second SNP of the pair and the y axis the first, matching the table below,
    // whose rows follow A and whose columns follow B.
    for (long s : B) os << s << " ";
    os << ";\n_interval_y ";
    for (long s : A) os << s << " ";
    os << ";\n_distance_x ";
    for (std::size_t k = 0; k < B.size(); ++k) os << 0 << " ";
    os << ";\n_distance_y ";
    for (std::size_t k = 0; k < A.size(); ++k) os << 0 << " ";
    os << ";\n";
    if (banded_2D(t)) {
        // The rows the banded scan wrote, read back one at a time.
        std::FILE* f = t < static_cast<long>(_F_2D_rows.size()) ? _F_2D_rows[t].get() : nullptr;
        if (!f) throw std::string("The table of the 2D scan was not kept!");
        // The file is read from its start on each call, so the block can be written more than
        // once.
        std::rewind(f);
        Vec row(B.size());
        // The reads must match what JoinBand wrote: one row per first SNP, each B.size() doubles
        // wide. With four SNPs, A is 0 1 2 and B is 1 2 3, giving three rows of three values; row
        // 1 starts with 0, as SNP 1 is not paired with itself.
        for (std::size_t r = 0; r < A.size(); ++r) {
            if (std::fread(row.data(), sizeof(double), row.size(), f) != row.size())
                throw std::string("Can not read the table of the 2D scan back from its temporary file!");
            for (double F : row) os << F << " ";
            os << ";\n";
        }
    } else {
        for (const Vec& row : _F_2D[t]) {
            for (double F : row) os << F << " ";
            os << ";\n";
        }
    }
    os << "\n";
}

// Writes a square of zeros, _snp_num by _snp_num, whatever the trait; no marker pair statistic is
// computed here.
void MCIM_S_I::output_2D_mk_F_val(long, std::ostream& os) const {
    os << "_plot_interval_interaction\n";
    os << "_critical_value " << 0 << "\n";
    for (long r = 0; r < _snp_num; ++r) {
        for (long c = 0; c < _snp_num; ++c) os << 0 << " ";
        os << ";\n";
    }
    os << "\n";
}

void MCIM_S_I::output_manhattan_2D(long precision, long) {
    _manhattan_text_2D.assign(static_cast<std::size_t>(_trait_num), std::string());
    for (long t = 0; t < _trait_num; ++t) {
        // Scans without permutations put no p-values in this list and a banded scan clears it, so
        // the text can be empty even for a scanned trait.
        if (t >= static_cast<long>(_p_2D_permu.size())) continue;
        std::ostringstream os;
        os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
        for (double p : _p_2D_permu[t]) os << p << "\n";
        _manhattan_text_2D[t] = os.str();
    }
}

// Precision and width are ignored, since the tables were formatted beforehand; the null callback
// means no additions between the stages.
void MCIM_S_I::output(std::ostream& report, long, long, bool show_plot, bool show_F) {
    write_pair_report(report, show_plot, show_F, nullptr);
}

void MCIM_S_I::write_pair_report(std::ostream& report, bool show_plot, bool show_F, const ReportMore& more) {
    RptFunc::report_head(report, _data->rep_num());
    for (long t = 0; t < _trait_num; ++t) {
        report << "_trait " << t + 1 << " " << _data->trait_name(t) << std::endl << std::endl;
        if (show_plot) {
            output_1D_mk_F_val(t, report, 4);
            output_2D_mk_F_val(t, report);
            if (more) more(t, ReportStage::marker_plots);
        }
        if (show_F) {
            output_1D_F_val(t, report, 4);
            output_2D_F_val(t, report);
            if (more) more(t, ReportStage::scan_plots);
        }
        // A count array too short for this trait counts as nothing listed, which also skips the
        // unchecked text lookups below.
        const long qs = t < static_cast<long>(_QTL_out_num.size()) ? _QTL_out_num[t] : 0;
        const long ps = t < static_cast<long>(_epi_out_num.size()) ? _epi_out_num[t] : 0;
        if (qs >= 1 || ps >= 1) {
            // Read without a size check, unlike the peak lists, so OutputQTL must have filled the
            // texts before any trait with listed effects is reported.
            report << _var_comp_text[t] << std::endl;
            if (qs > 0) {
                if (g_ShowAllPeaks && t < static_cast<long>(_QTL_text.size())) report << _QTL_text[t];
                report << _QTL_eff_text[t] << std::endl;
            }
            if (ps > 0) {
                if (g_ShowAllPeaks && t < static_cast<long>(_epi_text.size())) report << _epi_text[t];
                report << _epi_eff_text[t] << std::endl;
            }
        }
        // Runs for every trait when a callback is given, even one with no listed effects or plots,
        // and before the prediction texts.
        if (more) more(t, ReportStage::texts);
        if (g_SupGenPre && t < static_cast<long>(_sup_gen_text.size())) report << _sup_gen_text[t] << std::endl;
        if (g_IndiGenPre && t < static_cast<long>(_indi_pre_text.size())) report << _indi_pre_text[t] << std::endl;
    }
    if (g_outconf) Out_Config(report, 2);
    if (g_outresid) output_resid(report, 4);
}
