// The report of the interval engines: the frame that prints the per-trait
// sections composed during the analysis, the cells and sections of the
// additive engine, the scan profiles, the plotting data and the residuals.
#include <algorithm>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <type_traits>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "engine/MCIM.h"
#include "engine/ReportHead.h"
#include "engine/RptFunc.h"
#include "selection/mk_slct.h"

namespace {

// Entry t of a per-trait text, or nothing when the step that composes it did
// not run for this engine.
const std::string& text_at(const std::vector<std::string>& v, long t) {
    // Static, so that the returned reference stays valid after the call.
    static const std::string none;
    return t < static_cast<long>(v.size()) ? v[t] : none;
}

}  // namespace

// ---- report frame ----------------------------------------------------------

void MCIM::output(std::ostream& report, long /*precision*/, long /*width*/, bool plot_blocks, bool F_values) {
    // Precision and width go unused because the sections were formatted when they were composed.
    // The two null lists mean that the base engine adds no text of its own.
    output_frame(report, plot_blocks, F_values, nullptr, nullptr);
}

// Wraps the two optional lists into a FrameParts whose other members keep their defaults. Only the
// pointers are passed on, so the lists must outlive the call.
void MCIM::output_frame(std::ostream& report, bool plot_blocks, bool F_values,
                        const std::vector<std::string>* after_var_comp, const std::vector<std::string>* after_rc) {
    FrameParts parts;
    parts.after_var_comp = after_var_comp;
    parts.after_rc = after_rc;
    output_frame(report, plot_blocks, F_values, parts);
}

// Prints the sections of each trait in a fixed order, mostly from texts composed earlier, and then
// the blocks that cover the whole run. The hooks and flags in parts let an engine add, replace or
// suppress sections; a text whose step did not run comes out as an empty line.
void MCIM::output_frame(std::ostream& report, bool plot_blocks, bool F_values, const FrameParts& parts) {
    const std::vector<std::string>* after_var_comp = parts.after_var_comp;
    const std::vector<std::string>* after_rc = parts.after_rc;
    RptFunc::report_head(report, _data->rep_num());
    for (long t = 0; t < _trait_num; ++t) {
        report << "_trait " << t + 1 << " " << _data->trait_name(t) << std::endl << std::endl;
        if (plot_blocks) _mk_slct->output(t, report, 2);
        if (F_values) {
            output_1D_F_val(t, report, 2);
            if (parts.after_F) parts.after_F(t, report);
        }
        if (g_ShowAll_1D && parts.scan_1D_block) Output_1D_scan(t, report, 2);
        const std::vector<std::string> no_rows;
        // Binds to the stored rows without copying them, or to the empty local when the trait has
        // no entry.
        const std::vector<std::string>& rows = t < static_cast<long>(_QTL_rows.size()) ? _QTL_rows[t] : no_rows;
        // An engine's own test takes precedence. Otherwise one row is enough, and the heading
        // counts: a trait whose QTLs are all hidden still shows its variance components, though no
        // effect table.
        if (parts.var_comp_shown ? parts.var_comp_shown(t) : !rows.empty()) {
            report << text_at(_var_comp_txt, t) << std::endl;
            if (after_var_comp) report << text_at(*after_var_comp, t) << std::endl;
        }
        if (g_ShowAllPeaks) report << text_at(_all_peaks_txt_1D, t);
        // A hook replaces the standard table altogether. Without one, at least two rows are
        // required, because the first is the heading.
        if (parts.effect_tables) {
            parts.effect_tables(t, report);
        } else if (rows.size() >= 2) {
            report << "_1D_effect" << std::endl;
            for (const std::string& r : rows) report << r << std::endl;
        }
        report << std::endl << text_at(_QTL_RC_txt, t) << std::endl;
        if (after_rc) report << text_at(*after_rc, t) << std::endl;
        if (parts.after_heritability) parts.after_heritability(t, report);
        if (g_SupGenPre) report << text_at(_sup_gen_txt, t) << std::endl;
        if (g_IndiGenPre) report << text_at(_indi_gen_txt, t) << std::endl;
    }
    if (g_outconf) Out_Config(report, 2);
    if (g_out4R) OutF_ValForR(report, 2);
    if (g_outresid && parts.residual_block) output_resid(report, 4);
}

void MCIM::Out_Config(std::ostream& report, long precision) const {
    RptFunc::config_block(report, precision, false, crossed_backgrounds());
}

// The first trait answers for the whole run; a run without traits counts as not crossed.
bool MCIM::crossed_backgrounds() const { return _trait_num > 0 && !_data->background_factors(0).empty(); }

// ---- cells -------------------------------------------------------------------

std::string MCIM::QTL_name(long itvl) const { return RptFunc::qtl_name(_data->LG(itvl), _data->SN_to_mk(itvl)); }

void MCIM::OutputQTLName(std::ostream& out, long width, long itvl) const {
    out << std::setw(static_cast<int>(width)) << QTL_name(itvl);
}

// Writes name, marker interval, position and, on request, range as padded cells with one decimal,
// whatever format the target stream holds. The bounds are printed as given, while the position is
// computed here.
void MCIM::output_QTL_loc(long itvl, double pos, double left, double right, std::ostream& out, long loc_width,
                          long, bool with_range) const {
    const long c = _data->LG(itvl);
    const long k = _data->SN_to_mk(itvl);
    std::ostringstream cell;
    cell << std::fixed << std::setprecision(1);
    // A width applies only to the next item written, so each cell is composed as one string first;
    // streaming its pieces directly would pad the first piece alone.
    auto put = [&](long width) {
        out << std::setw(static_cast<int>(width)) << cell.str();
        cell.str("");
    };
    cell << QTL_name(itvl);
    put(10);
    std::string l, r;
    _data->mk_name(c, k, l, r);
    cell << l << "-" << r;
    put(loc_width);
    // pos counts from the start of the interval, so the place of the interval is added: 35.0 and
    // 4.2 print as 39.2.
    cell << _data->M0_M_dst(c, k) + pos;
    put(12);
    if (with_range) {
        cell << left << "-" << right;
        put(15);
    }
}

// Composes the peak table that output_frame prints under g_ShowAllPeaks. Each trait appends one
// text, an empty one if it has no peaks, so that text t belongs to trait t. This holds only if the
// list is empty at the start.
void MCIM::Output1DPeaks(long precision) {
    const long L = _data->MaxMkLength();
    const long w = std::max(2 * L + 5, 12L);
    for (long t = 0; t < _trait_num; ++t) {
        std::string text;
        if (t < static_cast<long>(_all_peak_idx_1D.size()) && !_all_peak_idx_1D[t].empty()) {
            std::ostringstream os;
            os << std::left << std::fixed;
            os << "_all_peaks_1D\n";
            os << "_critical_value " << std::setprecision(2) << _crt_F_1D[t] << "\n";
            os << std::setw(10) << "QTL" << std::setw(static_cast<int>(w)) << "interval" << std::setw(12)
               << "position" << std::setw(static_cast<int>(precision + 8)) << "F"
               << "\n";
            for (std::size_t j = 0; j < _all_peak_idx_1D[t].size(); ++j) {
                output_QTL_loc(_all_peak_itvl_1D[t][j], _all_peak_pos_1D[t][j], 0, 0, os, w, precision + 8, false);
                // Two kinds of index meet here: interval and position are stored by peak number j,
                // whereas F is looked up on the scan curve through the stored index of the peak.
                os << std::setprecision(2) << std::setw(10) << _F_1D[t][_all_peak_idx_1D[t][j]] << "\n";
            }
            os << "\n";
            text = os.str();
        }
        _all_peaks_txt_1D.push_back(text);
    }
}


void MCIM::output_QTL_loc(long itvl, std::ostream& out, long width) const { OutputQTLName(out, width, itvl); }

void MCIM::output_epi_loc(long itvl_i, long itvl_j, std::ostream& out, long width) const {
    // The + binds tighter than <<, so the joined name is a single item and the width pads it as a
    // whole.
    out << std::setw(static_cast<int>(width)) << QTL_name(itvl_i) + "/" + QTL_name(itvl_j);
}

void MCIM::output_tri_loc(long i, long j, long k, std::ostream& os, long width) const {
    // Unlike the width, the left alignment stays set on the stream after the call.
    os << std::left << std::setw(static_cast<int>(width)) << QTL_name(i) + "/" + QTL_name(j) + "/" + QTL_name(k);
}

bool MCIM::OutputFixEff(double est, double se, double p, std::ostream& out, long precision, long width) const {
    return RptFunc::fix_eff(out, est, se, p, precision, width);
}

void MCIM::OutputOneRC(double p, double h2, std::ostream& out, long width) const {
    // The stricter level divides the effect level among the tests: 0.05 over 100 tests gives
    // 0.0005. The heritability tables use the same quotient.
    RptFunc::one_rc(out, p, h2, width, g_SL_effect / static_cast<double>(_test_num));
}

// ---- sections of the additive engine ---------------------------------------

void MCIM::O_QTLHeadLine(long t, long loc_width, long width) {
    // Goes to the front, so the heading is row 0 even if QTL rows are already there. The tests for
    // at least two rows elsewhere rely on this.
    _QTL_rows[t].insert(_QTL_rows[t].begin(), RptFunc::qtl_head_line(loc_width, width));
}

void MCIM::OutputRC(long precision, long width) { heritability_1D(precision, width, {EffKind::a}, false); }

// The column holds pointers into the engine's tables and copies nothing, so it may be used only
// until those tables are resized or rewritten.
RptFunc::RCColumn MCIM::rc_column(EffKind k, long t, bool env) {
    // A trait without items of the kind may have no entry: it has no rows.
    auto entry = [t](auto& table) {
        // One empty entry for each table type, static so that its address outlives the call.
        // Indexing yields a reference type, which has to be stripped before an object can be
        // declared.
        static const std::remove_reference_t<decltype(table[0])> none;
        return t < static_cast<long>(table.size()) ? &table[t] : &none;
    };
    const KindTables tab = tables_of(k);
    RptFunc::RCColumn c{k, entry(*tab.p), entry(*tab.h2)};
    if (env) {
        // Set only with env; a caller that passes false gets a column whose environment pointers
        // keep their defaults.
        c.env_p = entry(*tab.env_p);
        c.env_h2 = entry(*tab.env_h2);
    }
    return c;
}

// Reads the shares, p-values and shown flags, so it has to follow CalcuRC and the composing of the
// effect rows for every trait. The names keep one entry for each QTL, empty for a hidden one, so
// that names, flags and columns share the same index.
void MCIM::heritability_1D(long precision, long width, const EffKinds& kinds, bool env) {
    _QTL_RC_txt.assign(static_cast<std::size_t>(_trait_num), std::string());
    const double level = g_SL_effect / static_cast<double>(_test_num);
    for (long t = 0; t < _trait_num; ++t) {
        // Only the reported QTL are named (and read).
        std::vector<std::vector<std::string>> names(_QTL_shown[t].size());
        for (std::size_t q = 0; q < names.size(); ++q)
            if (_QTL_shown[t][q] == 1) names[q] = {QTL_name(_QTL_itvl[t][q])};
        std::vector<RptFunc::RCColumn> columns;
        for (EffKind k : kinds) columns.push_back(rc_column(k, t, env));
        // The heading is asked for only if some QTL is shown: a lone row in _QTL_rows[t] is the
        // heading line itself.
        _QTL_RC_txt[t] = RptFunc::rc_table("_1D_heritability", {"QTL"}, _QTL_num[t] > 0 && _QTL_rows[t].size() >= 2,
                                           names, _QTL_shown[t], columns, env ? _env_num : 0, precision, width,
                                           g_SL_effect, level);
    }
}

// Builds the table for pairs or for triplets with one routine. The first kind alone decides which
// set of tables is used, so kinds of two and of three loci must not be mixed in one call.
void MCIM::heritability_items(long precision, long width, const EffKinds& kinds, bool env) {
    if (kinds.empty()) return;
    const bool tri = loci_of(kinds.front()) == 3;
    const std::size_t loci = tri ? 3 : 2;
    std::vector<std::string>& text = tri ? _tri_RC_txt : _epi_RC_txt;
    const std::vector<std::vector<std::string>>& rows = tri ? _tri_rows : _epi_rows;
    const std::vector<LVec>& shown = tri ? _tri_shown : _epi_shown;
    // Indexed by trait, then locus, then item: itvl[t][0][k] and itvl[t][1][k] are the two
    // partners of pair k.
    const std::vector<std::vector<LVec>>& itvl = tri ? _tri_itvl : _epi_itvl;
    const std::vector<std::string> heads = tri ? std::vector<std::string>{"QTL_i", "QTL_j", "QTL_k"}
                                               : std::vector<std::string>{"QTL_i", "QTL_j"};
    const double level = g_SL_effect / static_cast<double>(_test_num);

    text.assign(static_cast<std::size_t>(_trait_num), std::string());
    for (long t = 0; t < _trait_num; ++t) {
        const long n = tri ? TriNum(t) : EpiNum(t);
        // A trait without items keeps the empty text it was just given.
        if (n <= 0) continue;
        std::vector<std::vector<std::string>> names(static_cast<std::size_t>(n));
        // Takes no more flags than there are items or stored flags. With 3 items and 5 flags three
        // are copied; with only 2 flags the third item simply stays unnamed.
        const LVec flags(shown[t].begin(), shown[t].begin() + std::min<long>(n, static_cast<long>(shown[t].size())));
        for (std::size_t k = 0; k < flags.size(); ++k)
            if (flags[k] == 1)
                for (std::size_t l = 0; l < loci; ++l) names[k].push_back(QTL_name(itvl[t][l][k]));
        std::vector<RptFunc::RCColumn> columns;
        for (EffKind k : kinds) columns.push_back(rc_column(k, t, env));
        // rows may be shorter than the number of traits, so the size is checked before the trait's
        // entry is read.
        const bool heading = t < static_cast<long>(rows.size()) && rows[t].size() >= 2;
        text[t] = RptFunc::rc_table(tri ? "_3D_heritability" : "_2D_heritability", heads, heading, names, flags,
                                    columns, env ? _env_num : 0, precision, width, g_SL_effect, level);
    }
}

// Replaces any earlier text of the trait, covariate block included, so OutputCofEff has to be
// called afterwards.
void MCIM::OutputVarComp(long precision, long width) {
    _var_comp_txt.resize(static_cast<std::size_t>(_trait_num));
    const bool env = _env_num > 1;
    for (long t = 0; t < _trait_num; ++t) {
        // CalcuRC_1D leaves _h2_AE ungrown for a trait without QTLs; such a trait gets a total of
        // zero instead of a read past the end.
        const double h2_AE = env && t < static_cast<long>(_h2_AE.size()) ? _h2_AE[t] : 0.0;
        _var_comp_txt[t] =
            RptFunc::var_comp_block(_miu[t], _VP[t], _Ve_VP[t], _h2_A[t], h2_AE, env, precision, width);
    }
}

void MCIM::OutputCofEff(long precision, long width) {
    // Keeps the variance texts already composed, to which the covariate block is appended; only
    // missing entries are created, as empty strings.
    _var_comp_txt.resize(static_cast<std::size_t>(_trait_num));
    for (long t = 0; t < _trait_num; ++t)
        _var_comp_txt[t] += RptFunc::cof_eff_block(_cof_eff[t], _cof_se[t], _cof_p[t], precision, width);
}

// ---- scan profiles and plotting data ------------------------------------------

void MCIM::Output_1D_scan(long t, std::ostream& report, long precision) const {
    Output_1D_scan(t, _F_1D[t], report, precision);
}

// F_curve may be another curve over the same scan points. The loop runs over the length of
// _F_1D[t], so F_curve must be at least that long, and the critical value printed is still that of
// _F_1D.
void MCIM::Output_1D_scan(long t, const Vec& F_curve, std::ostream& report, long precision) const {
    const int w = static_cast<int>(2 * _data->MaxMkLength() + 5);
    std::ostringstream cell, F;
    cell << std::fixed << std::setprecision(static_cast<int>(precision));
    // The critical F and the F values in the format of the report's tables
    // (fixed notation), with the decimals the report stream holds: 6 in a
    // single-trait report, the report's in a group's, 2 after plot blocks.
    RptFunc::table_format(F, static_cast<long>(report.precision()));
    // A cell that its text fills gets a blank before it: cells never run together.
    auto put = [&report](const std::string& text, int width) {
        // In a width of 10, a text of 9 characters gets one blank from the padding but a text of
        // 10 gets none, so a blank is written for it.
        if (static_cast<int>(text.size()) >= width) {
            report << ' ' << text;
        } else {
            report << std::setw(width) << text;
        }
    };
    F << _crt_F_1D[t];
    report << "_plot_QTL" << std::endl << "_critical_value " << F.str() << std::endl;
    std::string left, right;
    for (std::size_t k = 0; k < _F_1D[t].size(); ++k) {
        const long itvl = _itvl_1D[t][k];
        const long c = _data->LG(itvl);
        const long m = _data->SN_to_mk(itvl);
        _data->mk_name(c, m, left, right);
        cell.str("");
        cell << _data->M0_M_dst(c, m) + _pos_1D[t][k];
        F.str("");
        F << F_curve[k];
        report << std::setw(10) << QTL_name(itvl);
        put(left + "-" + right, w);
        put(cell.str(), 12);
        put(F.str(), w);
        report << std::endl;
    }
    report << std::endl;
}

void MCIM::output_1D_F_val(long t, std::ostream& report, long precision) const {
    output_1D_F_val(t, _F_1D[t], report, precision);
}

// Writes three parallel lists, each closed by a semicolon: interval numbers, positions within the
// intervals and F values. Entries belong together by index, so F_curve needs the same length as
// the scan lists of the trait.
void MCIM::output_1D_F_val(long t, const Vec& F_curve, std::ostream& report, long precision) const {
    // The precision stays on the report after the return and governs what is printed later,
    // including the F values of Output_1D_scan.
    report.precision(static_cast<std::streamsize>(precision));
    report << "_plot_QTL" << std::endl << "_critical_value " << _crt_F_1D[t] << std::endl;
    report << "_interval ";
    for (long itvl : _itvl_1D[t]) report << itvl << " ";
    report << ";" << std::endl;
    report << "_distance ";
    for (double pos : _pos_1D[t]) report << pos << " ";
    report << ";" << std::endl;
    for (double F : F_curve) report << F << " ";
    report << ";\n" << std::endl;
}

// After the title the lines carry no labels, so their order is the format: critical values,
// chromosome midpoints, marker positions, scan positions, trait names, then a line of F values for
// each trait. The scan positions are those of the first trait, so the F lines match them only if
// all traits were scanned at the same points.
void MCIM::OutF_ValForR(std::ostream& report, long precision) const {
    report.precision(static_cast<std::streamsize>(precision));
    const long n = _data->ttl_mk_num();
    Vec d(static_cast<std::size_t>(n)), cum(static_cast<std::size_t>(n), 0.0), lengths;
    // Markers are numbered from 1 here, so d[i] is the position of marker i + 1.
    for (long i = 0; i < n; ++i) d[i] = _data->M0_M_dst(i + 1);
    // Chromosomes laid end to end: a drop in position starts the next one.
    double offset = 0;
    for (long i = 1; i < n; ++i) {
        // Positions 0, 30, 50, 0, 20 drop at the fourth marker: the offset becomes 50, the
        // cumulative positions are 0, 30, 50, 50, 70, and 50 is noted as a length. The offset must
        // be raised before cum[i] is set.
        if (d[i] < d[i - 1]) {
            offset += d[i - 1];
            lengths.push_back(d[i - 1]);
        }
        cum[i] = d[i] + offset;
    }
    // No drop follows the last chromosome, so its length is added here; the test keeps an empty
    // map from indexing d[-1].
    if (n > 0) lengths.push_back(d[n - 1]);

    report << "_F_plot_for_R" << std::endl;
    for (long t = 0; t < _trait_num; ++t) report << _crt_F_1D[t] << "\t";
    report << std::endl;
    double before = 0;
    for (double len : lengths) {
        // The middle of each chromosome on the joined axis: lengths 50 and 20 give 25 and 60.
        report << before + len / 2 << " ";
        before += len;
    }
    report << std::endl;
    for (double c : cum) report << c << " ";
    report << std::endl;
    if (_trait_num > 0) {
        // Interval numbers start at 1, so interval 1 is placed from cum[0].
        for (std::size_t k = 0; k < _itvl_1D[0].size(); ++k) report << cum[_itvl_1D[0][k] - 1] + _pos_1D[0][k] << " ";
    }
    report << std::endl;
    for (long t = 0; t < _trait_num; ++t) report << _data->trait_name(t) << " ";
    report << std::endl;
    for (long t = 0; t < _trait_num; ++t) {
        for (double F : _F_1D[t]) report << F << " ";
        report << std::endl;
    }
}

// ---- residuals ---------------------------------------------------------------

void MCIM::output_resid(std::ostream& report, long precision) const {
    output_resid_tables(report, precision, _resid, _resid_QTL, _resid_epi, _resid_tri);
}

// Prints the residuals of the full model, then one table for each QTL, pair and triplet. Access
// through at() throws if the first three tables are shorter than the counts, whereas the triplet
// count is limited to what is held.
void MCIM::output_resid_tables(std::ostream& report, long precision, const std::vector<Vec>& fitted,
                               const std::vector<Mat>& fitted_QTL, const std::vector<Mat>& fitted_epi,
                               const std::vector<Mat>& fitted_tri) const {
    report.precision(static_cast<std::streamsize>(precision));
    report << "_residuals_in_computation" << std::endl << std::endl;
    for (long t = 0; t < _trait_num; ++t) {
        const long n = _QTL_num[t];
        const long e = EpiNum(t);
        report << "_trait_" << t + 1 << "\t" << _data->trait_name(t) << std::endl;
        output_resid_value(report, t, fitted.at(t));
        report << std::endl << std::endl;
        // Counts from 1 for the titles, while the tables start at 0, hence the q - 1 below.
        for (long q = 1; q <= n; ++q) {
            report << "_conditioned_on_QTL_" << q << "_trait_" << t + 1 << std::endl;
            output_resid_value(report, t, fitted_QTL.at(t).at(q - 1));
            report << std::endl << std::endl;
        }
        for (long k = 1; k <= e; ++k) {
            report << "_conditioned_on_Epistasis_" << k << "_trait_" << t + 1 << std::endl;
            output_resid_value(report, t, fitted_epi.at(t).at(k - 1));
            report << std::endl << std::endl;
        }
        // A trait that has no triplet entry counts as holding none; with 3 triplets counted and 2
        // held, two are printed.
        const long held = t < static_cast<long>(fitted_tri.size()) ? static_cast<long>(fitted_tri[t].size()) : 0;
        for (long k = 1; k <= std::min(TriNum(t), held); ++k) {
            report << "_conditioned_on_Triplet_interaction_" << k << "_trait_" << t + 1 << std::endl;
            output_resid_value(report, t, fitted_tri[t][k - 1]);
            report << std::endl << std::endl;
        }
    }
}

// Walks the data rows with r and the observations with i. _Y[t] and fitted hold no entry for a
// missing record, so i advances only on rows that were observed, while every row is printed.
void MCIM::output_resid_value(std::ostream& report, long t, const Vec& fitted) const {
    const std::vector<long> missed = _data->missed_obs(t);
    const std::vector<std::string> env = _data->env_data();
    const std::vector<std::string> rep = _data->rep_data();
    const std::vector<std::string> ind = _data->indi_data();
    const std::size_t obs = _Y[t].size();
    // Added to each record before the fitted value is subtracted: a record of -1.5, a level of 20
    // and a fitted value of 18 give a residual of 0.5.
    const double level = mean_level(t);
    // Surplus fitted values are accepted and ignored. This failure and the one below throw
    // std::string, unlike the literals thrown by push_cof, so a handler has to cover both types.
    if (fitted.size() < obs)
        throw std::string("The fitted values of trait \"") + _data->trait_name(t) +
            "\" are fewer than its observations! MCIM::output_resid_value";

    if (_env_num > 1) report << std::setw(10) << "#Env";
    if (_rep_num > 1) report << std::setw(10) << "#Rep";
    report << std::setw(10) << "#PN" << std::setw(12) << _data->trait_name(t) << ";" << std::endl;
    std::size_t i = 0, next_missed = 0;
    for (std::size_t r = 0; r < ind.size(); ++r) {
        if (_env_num > 1) report << std::setw(10) << env[r];
        if (_rep_num > 1) report << std::setw(10) << rep[r];
        report << std::setw(10) << ind[r];
        // Only the next missing row is compared, so missed must be in ascending order. With row 1
        // of four missing, rows 0, 2 and 3 take observations 0, 1 and 2, and row 1 prints a dot.
        if (next_missed < missed.size() && missed[next_missed] == static_cast<long>(r)) {
            report << std::setw(12) << "." << ";" << std::endl;
            ++next_missed;
        } else if (i < obs) {
            // On the trait's scale, as the genotypic values are deviations.
            report << std::setw(10) << _Y[t][i] + level - fitted[i] << ";" << std::endl;
            ++i;
        } else {
            // Reached in the middle of the table, when the rows before it have already been
            // written to the report.
            throw std::string("The observations of trait \"") + _data->trait_name(t) +
                "\" are fewer than its data rows! MCIM::output_resid_value";
        }
    }
}
