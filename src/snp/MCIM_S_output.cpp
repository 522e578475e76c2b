// The report of the SNP engines: the frame, the effect, heritability and
// variance-component texts, the cells and locations, the scan profiles, the
// p-value list and the residual block.
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "engine/ReportHead.h"
#include "engine/RptFunc.h"
#include "snp/MCIM_S.h"

namespace {

// A SNP population has no map: every distance is 0 cM then.
double snp_dst(const data& d, long snp) {
    // SNPs are counted from 0 in this class, while the data's lookups take them from 1. The group
    // and marker they return are used as indices from 0.
    const long chr = d.LG(snp + 1);
    const long mk = d.SN_to_mk(snp + 1);
    if (chr < 0 || static_cast<std::size_t>(chr) >= d._M_dst.size()) return 0.0;
    if (mk < 0 || static_cast<std::size_t>(mk) >= d._M_dst[chr].size()) return 0.0;
    return d.M0_M_dst(chr, mk);
}

}  // namespace

// Wide enough for two marker names and 5 more characters, but at least 12: a longest name of 10
// gives 25, one of 3 gives 12 instead of 11.
long MCIM_S::name_width() const { return std::max(12L, 2 * _data->MaxMkLength() + 5); }

// ---------------------------------------------------------------- cells

bool MCIM_S::OutputFixEff(double est, double se, double p, std::ostream& os, long precision, long width) const {
    RptFunc::fix_eff(os, est, se, p, precision, width);
    // The verdict uses g_SL_QTL, whereas the heritability cells are tested against g_SL_effect, so
    // a row can be shown and still have "---" as its heritability.
    return p < g_SL_QTL;
}

// The returned verdict counts towards showing the row, so a QTL can appear for its environment
// effects alone.
bool MCIM_S::OutputRandEff(const Vec& est, const Vec& se, const Vec& p, std::ostream& os, long precision,
                           long width) const {
    return RptFunc::rand_eff(os, est, se, p, precision, width);
}

void MCIM_S::OutputOneRC(double p, double value, std::ostream& os, long width) const {
    // A share of a non-positive V(P) is not a number and shows as "---".
    if (p < g_SL_effect && std::isfinite(value))
        os << std::setw(static_cast<int>(width)) << value;
    else
        os << std::setw(static_cast<int>(width)) << "---";
}

void MCIM_S::OutputEnvRC(const Vec& p, const Vec& h2, std::ostream& os, long width) const {
    // The mean has no p-value of its own. It is shown as soon as one environment is significant,
    // by passing 0 or 1 to OutputOneRC. With a limit of 0.01 and p-values 0.2 and 0.001, the mean
    // and the second environment get numbers and the first gets "---".
    const bool any = std::any_of(p.begin(), p.end(), [](double v) { return v < g_SL_effect; });
    OutputOneRC(any ? 0.0 : 1.0, h2[0], os, width);
    // An environment without a test shows as not significant.
    for (long e = 1; e <= _env_num; ++e)
        OutputOneRC(static_cast<std::size_t>(e - 1) < p.size() ? p[e - 1] : 1.0, h2[e], os, width);
}

// Joins the group's name and the marker's number within the group, counted from 1: marker index 4
// in a group named "2" reads "2-5".
std::string MCIM_S::QTL_label(long snp) const {
    return _data->LG_name(_data->LG(snp + 1)) + "-" + std::to_string(_data->SN_to_mk(snp + 1) + 1);
}

void MCIM_S::output_QTL_loc(long snp, std::ostream& os, long) const {
    const long chr = _data->LG(snp + 1);
    os << std::setw(10) << QTL_label(snp) << std::setw(static_cast<int>(name_width()))
       << _data->mk_name(chr, _data->SN_to_mk(snp + 1));
}

// Writes the QTL's label and marker name, and on request the map distances of the interval's two
// ends.
void MCIM_S::output_QTL_loc(long snp, long left, long right, std::ostream& os, long name_w, long,
                            bool with_range) const {
    const long chr = _data->LG(snp + 1);
    os << std::setw(10) << QTL_label(snp) << std::setw(static_cast<int>(name_w))
       << _data->mk_name(chr, _data->SN_to_mk(snp + 1));
    if (with_range) {
        // The range is put together in its own stream, so the field width applies to the whole
        // text and the report's precision is unchanged.
        std::ostringstream r;
        r << std::fixed << std::setprecision(1) << snp_dst(*_data, left) << "-" << snp_dst(*_data, right);
        os << std::setw(15) << r.str();
    }
}

void MCIM_S::OutputQTLName(std::ostream& os, long width, long snp) {
    os << std::setw(static_cast<int>(width)) << QTL_label(snp);
}

void MCIM_S::output_epi_loc(long snp_i, long snp_j, std::ostream& os, long width) const {
    // Uses the group's number counted from 1, not its name as QTL_label does. Group index 0 with
    // marker index 4 and group index 1 with marker index 0 give "1-5/2-1".
    auto name = [this](long s) {
        return std::to_string(_data->LG(s + 1) + 1) + "-" + std::to_string(_data->SN_to_mk(s + 1) + 1);
    };
    os << std::setw(static_cast<int>(width)) << (name(snp_i) + "/" + name(snp_j));
}

void MCIM_S::output_tri_loc(long snp_i, long snp_j, long snp_k, std::ostream& os, long width) const {
    auto name = [this](long s) {
        return std::to_string(_data->LG(s + 1) + 1) + "-" + std::to_string(_data->SN_to_mk(s + 1) + 1);
    };
    // The three names are joined before writing, since a field width applies to the next item
    // written and would otherwise pad the first name alone.
    os << std::setw(static_cast<int>(width)) << (name(snp_i) + "/" + name(snp_j) + "/" + name(snp_k));
}

// ---------------------------------------------------------------- trait texts

void MCIM_S::OutputQTL(long precision, long width) {
    // These calls store their texts per trait and write nothing to the report; output picks the
    // texts up later.
    output_manhattan(precision, width);
    output_indi_QTL(precision, width);
    OutputVarComp(precision, width);
}

// The column widths have to agree with the rows: 10 for the label, then the name, and 12 for the
// standard error and the p-value.
void MCIM_S::O_QTLHeadLine(std::ostream& os, long, long name_w, long cell_width) {
    const int c = static_cast<int>(cell_width);
    os << "_1D_effect\n";
    os << std::setw(10) << "QTL" << std::setw(static_cast<int>(name_w)) << "SNPID" << std::setw(c) << "A"
       << std::setw(12) << "SE" << std::setw(12) << "P-Value";
    if (_env_num > 1) RptFunc::env_head_cells(os, "AE", _env_num, cell_width);
    os << "\n";
}

void MCIM_S::output_indi_effect(std::ostream& os, long t, long precision, long) {
    qtl_rows(os, t, precision, [&](std::ostream& row, long i, long c) {
        bool shown = OutputFixEff(_eff_A[t][i], _se_A[t][i], _p_A[t][i], row, precision, c);
        if (_env_num > 1) {
            // Stored in its own variable before the two verdicts are combined. Writing shown ||
            // OutputRandEff(...) would skip the environment cells of a row whose general effect is
            // already significant.
            const bool e = OutputRandEff(_eff_AE[t][i], _se_AE[t][i], _p_AE[t][i], row, precision, c);
            shown = shown || e;
        }
        return shown;
    });
}

// Uses locus_rows with one locus per row and records the outcome in _QTL_out_flag and
// _QTL_out_num, which the heritability table and the report read.
void MCIM_S::qtl_rows(std::ostream& os, long t, long precision, const RowCells& cells) {
    if (_QTL_num[t] <= 0) return;
    locus_rows(
        os, t, _QTL_num[t], precision, &_QTL_SNP[t], 1, _QTL_out_flag, _QTL_out_num,
        [&](std::ostream& h, long w, long c) { O_QTLHeadLine(h, t, w, c); }, cells);
}

// Writes a headed table with one row per item, keeping just the rows that the cells callback finds
// significant. loci points to members lists, one per locus of an item, so the same code serves
// single SNPs and combinations.
void MCIM_S::locus_rows(std::ostream& os, long t, long n, long precision, const LVec* loci, int members,
                        LMat& flags, LVec& counts, const HeadLine& head, const RowCells& cells) {
    if (n <= 0) return;
    const long w = name_width();
    // A number gets 8 characters beyond its decimals: a precision of 4 gives cells 12 wide.
    const long c = precision + 8;
    head(os, w, c);
    const std::size_t tt = static_cast<std::size_t>(t);
    if (flags.size() <= tt) flags.resize(tt + 1);
    if (counts.size() <= tt) counts.resize(tt + 1, 0);
    // The flags start afresh but the count does not, so counts[t] has to be zero beforehand or the
    // rows of an earlier pass are counted again.
    flags[t].clear();
    for (long i = 0; i < n; ++i) {
        // The row is built apart from the table, so one that is not significant can be dropped
        // without a trace. Its flag is still recorded, which keeps flags[t][i] in step with item
        // i.
        std::ostringstream row;
        row << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
        for (int m = 0; m < members; ++m) output_QTL_loc(loci[m][i], row, w);
        // Every cell is written before the row is judged.
        if (cells(row, i, c)) {
            os << row.str() << "\n";
            flags[t].push_back(1);
            ++counts[t];
        } else {
            flags[t].push_back(0);
        }
    }
}

// Lists the QTLs shown in the effect table, so output_indi_effect has to run first to set the
// flags and the count.
void MCIM_S::output_indi_RC(std::ostream& os, long t, long, long width) {
    if (_QTL_out_num[t] <= 0) return;
    const long w = name_width();
    const int c = static_cast<int>(width);
    os << "_1D_heritability\n";
    os << std::setw(static_cast<int>(w)) << "QTL" << std::setw(c) << "h^2(a)";
    if (_env_num > 1) RptFunc::env_rc_head(os, "ae", _env_num, width);
    os << "\n";
    for (long i = 0; i < _QTL_num[t]; ++i) {
        if (_QTL_out_flag[t][i] != 1) continue;
        OutputQTLName(os, w, _QTL_SNP[t][i]);
        OutputOneRC(_p_A[t][i], _h2_A[t][i], os, width);
        if (_env_num > 1) OutputEnvRC(_p_AE[t][i], _h2_AE[t][i], os, width);
        os << "\n";
    }
}

void MCIM_S::output_indi_QTL(long precision, long width) {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _QTL_eff_text.assign(T, std::string());
    if (_QTL_out_num.size() < T) _QTL_out_num.resize(T, 0);
    for (long t = 0; t < _trait_num; ++t) {
        // A trait without selected SNPs keeps the empty text assigned above.
        if (_QTL_num[t] <= 0) continue;
        std::ostringstream os;
        os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
        // The effects come before the heritabilities because the latter depend on the row flags
        // set here.
        output_indi_effect(os, t, precision, width);
        os << "\n";
        os << std::fixed << std::setprecision(static_cast<int>(precision));
        output_indi_RC(os, t, precision, width);
        _QTL_eff_text[t] = os.str();
    }
}

void MCIM_S::OutputVarComp(long precision, long width) {
    _var_comp_text.assign(static_cast<std::size_t>(_trait_num), std::string());
    for (long t = 0; t < _trait_num; ++t) {
        // The interaction total may not be sized when the model had no environment tables; the
        // block then gets 0.
        const double ae = t < static_cast<long>(_h2_AE_ttl.size()) ? _h2_AE_ttl[t] : 0.0;
        _var_comp_text[t] =
            RptFunc::var_comp_block(_miu[t], _VP[t], _Ve_VP[t], _h2_A_ttl[t], ae, _env_num > 1, precision, width);
    }
}

void MCIM_S::output_manhattan(long precision, long) {
    _manhattan_text.assign(static_cast<std::size_t>(_trait_num), std::string());
    for (long t = 0; t < _trait_num; ++t) {
        // Once permutations were run, their p-values replace those of the scan.
        const Vec& p = _permu_num >= 1 ? _p_1D_permu[t] : _p_1D[t];
        std::ostringstream os;
        os << std::fixed << std::setprecision(static_cast<int>(precision));
        // Writes one p-value per line in SNP order and stops at the shorter of the SNP count and
        // the list.
        for (long k = 0; k < _snp_num && k < static_cast<long>(p.size()); ++k) os << p[k] << "\n";
        _manhattan_text[t] = os.str();
    }
}

// ---------------------------------------------------------------- the report

void MCIM_S::output(std::ostream& report, long, long, bool show_plot, bool show_F) {
    // Prints texts prepared earlier, so OutputQTL has to have run: _manhattan_text and
    // _var_comp_text are indexed without a size check.
    RptFunc::report_head(report, _data->rep_num());
    for (long t = 0; t < _trait_num; ++t) {
        report << "_trait " << t + 1 << " " << _data->trait_name(t) << std::endl << std::endl;
        if (show_plot) output_1D_mk_F_val(t, report, 4);
        if (show_F) output_1D_F_val(t, report, 4);
        report << "P-Value" << std::endl << _manhattan_text[t] << std::endl;
        // The variance block and the effect tables depend on at least one QTL row having been
        // shown; the p-value list above is printed either way.
        if (_QTL_out_num[t] > 0) {
            report << _var_comp_text[t] << std::endl;
            if (g_ShowAllPeaks && t < static_cast<long>(_QTL_text.size())) report << _QTL_text[t];
            report << _QTL_eff_text[t] << std::endl;
        }
        // Predictions are printed even for a trait without a shown QTL. The size check covers
        // traits for which no such text was made.
        if (g_SupGenPre && t < static_cast<long>(_sup_gen_text.size())) report << _sup_gen_text[t] << std::endl;
        if (g_IndiGenPre && t < static_cast<long>(_indi_pre_text.size())) report << _indi_pre_text[t] << std::endl;
    }
    if (g_outconf) Out_Config(report, 2);
    if (g_outresid) output_resid(report, 4);
}

void MCIM_S::Out_Config(std::ostream& report, long precision) const {
    // Its first line has no number and no cell; the rest is in fixed, left
    // cells.
    report << std::fixed << std::left;
    RptFunc::config_block(report, precision);
}

// ---------------------------------------------------------------- profiles

void MCIM_S::output_1D_mk_F_val(long, std::ostream& os, long precision) const {
    // Writes a profile in which the critical value and the values at the SNPs are zero. Three SNPs
    // give "0 1 2 ;" and then "0 0 0 ;".
    os.precision(static_cast<std::streamsize>(precision));
    os << "_plot_interval" << std::endl;
    os << "_critical_value " << 0 << std::endl;
    os << "_interval ";
    for (long k = 0; k < _snp_num; ++k) os << k << " ";
    os << ";" << std::endl;
    for (long k = 0; k < _snp_num; ++k) os << 0 << " ";
    os << ";\n" << std::endl;
}

void MCIM_S::output_1D_F_val(long t, std::ostream& os, long precision) const {
    os.precision(static_cast<std::streamsize>(precision));
    os << "_plot_QTL" << std::endl;
    // The positions and the zero distances come from the list of scanned SNPs and the values from
    // _F_1D[t], so the two lists need the same order and length to match up.
    os << "_critical_value " << _crt_F_1D[t] << std::endl;
    os << "_interval ";
    for (long s : _scan_SNP[t]) os << s << " ";
    os << ";" << std::endl;
    os << "_distance ";
    for (std::size_t i = 0; i < _scan_SNP[t].size(); ++i) os << 0 << " ";
    os << ";" << std::endl;
    for (double F : _F_1D[t]) os << F << " ";
    os << ";\n" << std::endl;
}

void MCIM_S::OutF_ValForR(std::ostream& os, long precision) const {
    const long n = _data->ttl_mk_num();
    Vec d(static_cast<std::size_t>(n)), pos(static_cast<std::size_t>(n), 0.0), groups;
    // Lays the groups end to end on one axis. A distance smaller than the one before marks a new
    // group, and the last distance of the old group is added to the offset. Distances 0, 10, 20,
    // 0, 5 give group lengths 20 and 5 and positions 0, 10, 20, 20, 25.
    for (long k = 0; k < n; ++k) d[k] = snp_dst(*_data, k);
    double offset = 0.0;
    for (long k = 0; k + 1 < n; ++k) {
        if (d[k + 1] < d[k]) {
            offset += d[k];
            groups.push_back(d[k]);
        }
        pos[k + 1] = d[k + 1] + offset;
    }
    // The last group is not followed by a drop in distance, so its length is added here.
    if (n > 0) groups.push_back(d[n - 1]);
    os.precision(static_cast<std::streamsize>(precision));
    os << "_F_plot_for_R" << std::endl;
    for (long t = 0; t < _trait_num; ++t) os << _crt_F_1D[t] << "\t";
    os << std::endl;
    double before = 0.0;
    for (double L : groups) {
        // The middle of each group on the joined axis: lengths 20 and 5 give 10 and 22.5.
        os << before + L / 2 << " ";
        before += L;
    }
    os << std::endl;
    for (double p : pos) os << p << " ";
    os << std::endl;
    // The positions are written once, from the first trait's scanned SNPs, while the F values
    // below have one line per trait.
    if (_trait_num > 0)
        for (long s : _scan_SNP[0]) os << pos[s] << " ";
    os << std::endl;
    for (long t = 0; t < _trait_num; ++t) os << _data->trait_name(t) << " ";
    os << std::endl;
    for (long t = 0; t < _trait_num; ++t) {
        for (double F : _F_1D[t]) os << F << " ";
        os << std::endl;
    }
}

// ---------------------------------------------------------------- residuals

void MCIM_S::output_resid_value(std::ostream& os, long t, const Vec& values) const {
    // The data rows missing for this trait; the walk below expects them in ascending order, since
    // it compares just the next one with the current row.
    const LVec missed = _data->missed_obs(t);
    const std::vector<std::string> env = _data->env_data();
    const std::vector<std::string> rep = _data->rep_data();
    const std::vector<std::string> ind = _data->indi_data();
    // On the trait's scale, as the genotypic values are deviations.
    const double level = _data->trait_centre(t, 0);
    // The predictions are indexed by data row, so there must be at least as many as rows; this is
    // checked before writing starts.
    if (values.size() < ind.size())
        throw "The predicted values of trait \"" + _data->trait_name(t) +
            "\" are fewer than its data rows! MCIM_S::output_resid_value";
    if (_env_num > 1) os << std::setw(10) << "#Env";
    if (_rep_num > 1) os << std::setw(10) << "#Rep";
    os << std::setw(10) << "#PN" << std::setw(12) << _data->trait_name(t) << ";" << std::endl;
    // Two counters run beside the row number: r over the observed values and next over the missing
    // rows. With four rows and row 1 missing, row 2 pairs the second observed value with the third
    // prediction.
    std::size_t r = 0, next = 0;
    for (std::size_t j = 0; j < ind.size(); ++j) {
        if (_env_num > 1) os << std::setw(10) << env[j];
        if (_rep_num > 1) os << std::setw(10) << rep[j];
        os << std::setw(10) << ind[j];
        // A missing row is written as "." and does not advance r.
        if (next < missed.size() && missed[next] == static_cast<long>(j)) {
            os << std::setw(12) << "." << ";" << std::endl;
            ++next;
        } else if (r < _Y[t].size()) {
            // The predicted values are one per data row, the observed ones
            // one per value.
            os << std::setw(10) << _Y[t][r] + level - values[j] << ";" << std::endl;
            ++r;
        } else {
            throw "The observations of trait \"" + _data->trait_name(t) +
                "\" are fewer than its data rows! MCIM_S::output_resid_value";
        }
    }
}

void MCIM_S::output_resid(std::ostream& os, long precision) const {
    os.precision(static_cast<std::streamsize>(precision));
    os << "_residuals_in_computation" << std::endl << std::endl;
    for (long t = 0; t < _trait_num; ++t) {
        // The values come from the individual prediction; a trait without
        // them has no residuals to show.
        if (t >= static_cast<long>(_resid_gen.size())) continue;
        os << "_trait_" << t + 1 << "\t" << _data->trait_name(t) << std::endl;
        output_resid_value(os, t, _resid_gen[t]);
        os << "\n\n";
        // The headings count QTLs from 1 and the table from 0. The loop also ends with the stored
        // values, so QTLs without a prediction are passed over.
        for (long i = 1; i <= _QTL_num[t] && t < static_cast<long>(_resid_QTL.size()) && i <= static_cast<long>(_resid_QTL[t].size()); ++i) {
            os << "_conditioned_on_QTL_" << i << "_trait_" << t + 1 << std::endl;
            output_resid_value(os, t, _resid_QTL[t][i - 1]);
            os << "\n\n";
        }
        // The same scheme for the epistatic pairs, bounded by EpiNum(t) as well as by the stored
        // values.
        for (long i = 1; i <= EpiNum(t) && t < static_cast<long>(_resid_epi.size()) && i <= static_cast<long>(_resid_epi[t].size()); ++i) {
            os << "_conditioned_on_Epistasis_" << i << "_trait_" << t + 1 << std::endl;
            output_resid_value(os, t, _resid_epi[t][i - 1]);
            os << "\n\n";
        }
        // Triplets follow last, so the residuals of a trait appear as the full prediction, then by
        // QTL, by pair and by triplet.
        for (long i = 1; i <= TriNum(t) && t < static_cast<long>(_resid_tri.size()) && i <= static_cast<long>(_resid_tri[t].size()); ++i) {
            os << "_conditioned_on_Triplet_interaction_" << i << "_trait_" << t + 1 << std::endl;
            output_resid_value(os, t, _resid_tri[t][i - 1]);
            os << "\n\n";
        }
    }
}
