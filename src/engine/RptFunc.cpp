/*
 * Formats the text of the mapping reports: headings, rows of effects with standard errors and
 * p-values, heritability tables, variance components and the run's settings. Some functions write
 * to the caller's stream and inherit or change its notation, precision and alignment; others build
 * a whole block in a stream of their own and return it as a string. Headings and the rows below
 * them come from separate calls, so they line up only when both get the same widths, environment
 * count and order of effects. A value that is not significant or not finite generally becomes
 * "---" in a full-width cell, which keeps later columns in place. The effect threshold and the
 * settings come from global variables, which are only read here.
 */
#include "engine/RptFunc.h"

#include <cmath>
#include <iomanip>
#include <sstream>

#include "common/GlobVarb.h"
#include "engine/ReportHead.h"

namespace RptFunc {

// Writes no padding, so it suits running text such as the title line; ratio_cell is the
// counterpart for table columns.
void plain_or_dash(std::ostream& os, double v) {
    if (std::isfinite(v))
        os << v;
    else
        os << "---";
}

namespace {

// A number in a cell of the given width, formatted as the stream is set. A
// number as wide as the cell or wider gets one blank after it, so that
// neighbouring cells never run together; narrower numbers are unchanged.
void num_cell(std::ostream& os, double v, long width) {
    // The number is first formatted in a separate stream, because its length must be known before
    // choosing between padding and a trailing blank. Flags and precision are copied so that the
    // text is what os itself would have written.
    std::ostringstream text;
    text.flags(os.flags());
    text.precision(os.precision());
    text << v;
    const std::string s = text.str();
    // With width 8, "-12.3456" fills the cell and is written with a blank as 9 characters, so the
    // rest of that row shifts by one; "12.3456" is padded to 8 as usual.
    if (static_cast<long>(s.size()) >= width) {
        os << s << ' ';
    } else {
        os << std::setw(static_cast<int>(width)) << s;
    }
}

}  // namespace

// Both indices count from 0 and are printed from 1: group 0 with left marker 4 gives "1-5".
std::string qtl_name(long group, long left_marker) {
    return std::to_string(group + 1) + "-" + std::to_string(left_marker + 1);
}

// Writes three cells, estimate, standard error and p-value, and tells whether they hold numbers.
// The test is strict, so a p equal to g_SL_effect gives dashes, as does a NaN. After numbers the
// stream is left in scientific notation with 3 decimals; after dashes its format is unchanged. A
// caller that prints more numbers has to set the format again.
bool fix_eff(std::ostream& os, double est, double se, double p, long precision, long width) {
    if (g_SL_effect > p) {
        os << std::fixed << std::setprecision(static_cast<int>(precision));
        num_cell(os, est, width);
        num_cell(os, se, width);
        os << std::scientific << std::setprecision(3);
        // Values at or below P_FLOOR are printed as P_FLOOR, so a p that underflowed to 0 does not
        // appear as zero.
        num_cell(os, p <= P_FLOOR ? P_FLOOR : p, width);
        return true;
    }
    for (int k = 0; k < 3; ++k) os << std::setw(static_cast<int>(width)) << "---";
    return false;
}

// Runs fix_eff on each effect in turn and returns true when at least one was significant. se and p
// are indexed by the positions of eff and need at least as many entries; an empty eff writes
// nothing and returns false.
bool rand_eff(std::ostream& os, const std::vector<double>& eff, const std::vector<double>& se,
              const std::vector<double>& p, long precision, long width) {
    bool any = false;
    for (std::size_t k = 0; k < eff.size(); ++k) {
        if (fix_eff(os, eff[k], se[k], p[k], precision, width)) {
            // The p-value cell leaves 3 decimals; the stream returns to the
            // caller's precision (its notation stays scientific).
            os << std::setprecision(static_cast<int>(precision));
            any = true;
        }
    }
    return any;
}

// Environments are numbered from 1 and appended to the label: "AE" with two environments heads its
// triples "AE1" and "AE2". With env_num 0 nothing is written.
void env_head_cells(std::ostream& os, const std::string& label, long env_num, long width) {
    for (long k = 1; k <= env_num; ++k)
        os << std::setw(static_cast<int>(width)) << (label + std::to_string(k)) << std::setw(12) << "SE"
           << std::setw(12) << "P-Value";
}

// Puts the environment number between the two texts: "h(" and ")" with two environments give
// "h(1)" and "h(2)".
void env_labels(std::ostream& os, const std::string& before, const std::string& after, long env_num, long width) {
    for (long k = 1; k <= env_num; ++k) os << std::setw(static_cast<int>(width)) << (before + std::to_string(k) + after);
}

// Writes env_num + 1 cells, the total first and then one per environment, which is the order in
// which env_rc fills them.
void env_rc_head(std::ostream& os, const std::string& label, long env_num, long width) {
    os << std::setw(static_cast<int>(width)) << ("h^2(" + label + ")");
    for (long k = 1; k <= env_num; ++k)
        os << std::setw(static_cast<int>(width)) << ("h^2(" + label + std::to_string(k) + ")");
}

// h2 holds one entry more than p: h2[0] is the total over environments and h2[j + 1] belongs to
// p[j]. Two thresholds apply: the total is shown when at least one p lies below sl, while each
// environment's own cell is judged against level by one_rc.
void env_rc(std::ostream& os, const std::vector<double>& p, const std::vector<double>& h2, long width, double sl,
            double level) {
    bool any = false;
    for (double pj : p) any = any || pj < sl;
    // A total over a V(P) that was not positive is no number.
    if (any && std::isfinite(h2[0]))
        os << std::setw(static_cast<int>(width)) << h2[0];
    else
        os << std::setw(static_cast<int>(width)) << "---";
    // The shift by one skips the total: p[0] goes with h2[1], p[1] with h2[2].
    for (std::size_t j = 0; j < p.size(); ++j) one_rc(os, p[j], h2[j + 1], width, level);
}

// Both comparisons are strict, and a NaN in either argument fails them, so it also ends as a dash.
void one_rc(std::ostream& os, double p, double h2, long width, double level) {
    if (p < level && h2 > H2_FLOOR)
        num_cell(os, h2, width);
    else
        os << std::setw(static_cast<int>(width)) << "---";
}

// Unlike one_rc this applies no significance test or floor: zero and negative ratios are printed,
// and only NaN or infinity, as from a division by a zero variance, becomes a dash.
void ratio_cell(std::ostream& os, double value, long width) {
    if (std::isfinite(value))
        num_cell(os, value, width);
    else
        os << std::setw(static_cast<int>(width)) << "---";
}

// The single-locus additive case of item_head_line: one locus gets no suffix, and with 0
// environments no environment columns follow.
std::string qtl_head_line(long name_width, long cell_width) {
    return item_head_line(1, {EffKind::a}, 0, name_width, cell_width);
}

std::string item_head_line(long loci, const EffKinds& kinds, long env_num, long name_width, long cell_width) {
    static const char* const suffix[] = {"_i", "_j", "_k"};
    std::ostringstream os;
    os << std::left;
    for (long l = 0; l < loci; ++l) {
        // Suffixes are used only when there are several loci to tell apart: two loci give "QTL_i"
        // and "QTL_j", one gives plain "QTL". The test l < 3 keeps the index inside the
        // three-entry array.
        const std::string s = loci > 1 && l < 3 ? suffix[l] : "";
        os << std::setw(10) << "QTL" + s << std::setw(static_cast<int>(name_width)) << "interval" + s
           << std::setw(12) << "position" + s << std::setw(15) << "range" + s;
    }
    for (EffKind k : kinds)
        os << std::setw(static_cast<int>(cell_width)) << kind_label(k, true) << std::setw(12) << "SE"
           << std::setw(12) << "P-Value";
    // Environment columns follow after the main effects of all kinds and are grouped by kind: two
    // kinds and two environments give kind 1, kind 2, then kind 1 in E1 and E2, then kind 2 in E1
    // and E2. Rows must be written in that order.
    for (EffKind k : kinds) env_head_cells(os, kind_label(k, true) + "E", env_num, cell_width);
    return os.str();
}

// Builds a heritability table with one row per item whose shown entry is 1. With heading false
// only the rows are returned, so they can be appended below a heading written earlier. The columns
// hold pointers to their data; env_p and env_h2 are dereferenced only when env_num is positive,
// but p and h2 must be set whenever a row is shown.
std::string rc_table(const std::string& keyword, const std::vector<std::string>& heads, bool heading,
                     const std::vector<std::vector<std::string>>& names, const std::vector<long>& shown,
                     const std::vector<RCColumn>& columns, long env_num, long precision, long width, double sl,
                     double level) {
    std::ostringstream os;
    os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
    const int w = static_cast<int>(width);
    const bool env = env_num > 0;
    if (heading) {
        os << keyword << "\n";
        for (const std::string& h : heads) os << std::setw(10) << h;
        for (const RCColumn& c : columns) os << std::setw(w) << ("h^2(" + kind_label(c.kind, false) + ")");
        // All main columns come first and the environment groups after them, the same two passes
        // over columns that the rows below make.
        if (env)
            for (const RCColumn& c : columns) env_rc_head(os, kind_label(c.kind, false) + "e", env_num, width);
        os << "\n";
    }
    // The shorter of shown and names ends the table. The column vectors are not checked, so they
    // must reach every k that is shown.
    for (std::size_t k = 0; k < shown.size() && k < names.size(); ++k) {
        if (shown[k] != 1) continue;
        for (const std::string& n : names[k]) os << std::setw(10) << n;
        for (const RCColumn& c : columns) one_rc(os, (*c.p)[k], (*c.h2)[k], width, level);
        if (env)
            for (const RCColumn& c : columns) env_rc(os, (*c.env_p)[k], (*c.env_h2)[k], width, sl, level);
        os << "\n";
    }
    return os.str();
}

// Every founder gets a triple of equally wide cells, A1, A2 and so on, which matches
// founder_cells, where one width serves all three numbers.
std::string founder_head_line(long name_width, long cell_width, long founders) {
    std::ostringstream os;
    const int w = static_cast<int>(cell_width);
    os << std::left << std::setw(10) << "QTL" << std::setw(static_cast<int>(name_width)) << "interval"
       << std::setw(12) << "position" << std::setw(15) << "range";
    for (long k = 1; k <= founders; ++k)
        os << std::setw(w) << ("A" + std::to_string(k)) << std::setw(w) << "SE" << std::setw(w) << "P-Value";
    return os.str();
}

// Here the environment is the outer loop, unlike item_head_line, which groups by effect: labels A1
// and A2 with two environments give A1E1, A2E1, A1E2, A2E2. The effects passed for the rows must
// follow this order.
void founder_env_head_cells(std::ostream& os, const std::vector<std::string>& labels, long env_num,
                            long cell_width) {
    const int w = static_cast<int>(cell_width);
    for (long e = 1; e <= env_num; ++e)
        for (const std::string& l : labels)
            os << std::setw(w) << (l + "E" + std::to_string(e)) << std::setw(w) << "SE" << std::setw(w) << "P-Value";
}

// Prints the numbers of all founders whatever their p-values, unlike fix_eff; level decides only
// the returned flag, which is true when at least one p lies below it.
bool founder_cells(std::ostream& os, const std::vector<double>& eff, const std::vector<double>& se,
                   const std::vector<double>& p, long precision, long width, double level) {
    bool any = false;
    for (std::size_t k = 0; k < eff.size(); ++k) {
        any = any || p[k] < level;
        // Set anew for each founder, because the p-value cell of the one before leaves scientific
        // notation with 3 decimals.
        os << std::fixed << std::setprecision(static_cast<int>(precision));
        num_cell(os, eff[k], width);
        num_cell(os, se[k], width);
        os << std::scientific << std::setprecision(3);
        num_cell(os, p[k] > P_FLOOR ? p[k] : P_FLOOR, width);
    }
    // Returns the stream to fixed notation at the given precision, so that cells written next need
    // no reset; rand_eff, by contrast, restores only the precision.
    os << std::fixed << std::setprecision(static_cast<int>(precision));
    return any;
}

void report_head(std::ostream& os, long rep_num) {
    os << "// Result file of Varnex\n";
    // The block wording needs both g_Block set and g_QTLMapping different from 1; with
    // g_QTLMapping equal to 1 the averaged wording appears even when g_Block is set.
    if (rep_num >= 2) {
        // The readers average replications, adjusted for the blocks where
        // the interval algorithm keeps them as blocks.
        os << (g_Block && g_QTLMapping != 1
                   ? "// Replications kept as blocks: tests, effects and heritabilities on line means adjusted for "
                     "the blocks\n"
                   : "// Replicated lines averaged: tests, effects and heritabilities on line means\n");
    }
    os << "\n" << std::endl;
}

// Writes exactly one line, in the notation and precision already set on os. The total heritability
// is the complement of the residual share: Ve_VP of 0.35 gives 0.65, and a NaN share carries
// through to a dash. dom_var_comp_block relies on the title ending at the first newline.
void var_comp_title(std::ostream& os, double miu, double VP, double Ve_VP) {
    os << "_variance_components ( population mean: ";
    plain_or_dash(os, miu);
    os << "\t" << "phenotypic variance: ";
    plain_or_dash(os, VP);
    os << "\t" << "Total Heritability: ";
    plain_or_dash(os, 1 - Ve_VP);
    os << " )\n";
}

// Returns three lines: title, headings, values. The AE column is left out of both headings and
// values when with_env is false, so the two always need the same condition.
std::string var_comp_block(double miu, double VP, double Ve_VP, double h2_A, double h2_AE, bool with_env,
                           long precision, long width) {
    std::ostringstream os;
    os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
    var_comp_title(os, miu, VP, Ve_VP);
    const int w = static_cast<int>(width);
    os << std::setw(w) << "h^2(A)";
    if (with_env) os << std::setw(w) << "h^2(AE)";
    os << std::setw(w) << "V(e)/V(P)" << "\n";
    ratio_cell(os, h2_A, width);
    if (with_env) ratio_cell(os, h2_AE, width);
    ratio_cell(os, Ve_VP, width);
    os << "\n";
    return os.str();
}

// Returns the title and two tables of two lines each: first the totals per group of effects, then
// their parts. The flags rows_1D and rows_2D choose the columns of the second table only.
std::string epi_var_comp_block(const EpiVarTotals& v, bool dominance, bool env, bool rows_1D, bool rows_2D,
                               long precision, long width) {
    using Cells = std::vector<std::pair<const char*, double>>;
    std::ostringstream os;
    os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
    var_comp_title(os, v.miu, v.VP, v.Ve_VP);
    // Headings and values are drawn from one list of pairs, so a column added or dropped by a
    // condition changes both lines together.
    auto lines = [&os, width](const Cells& cells) {
        for (const auto& c : cells) os << std::setw(static_cast<int>(width)) << c.first;
        os << "\n";
        for (const auto& c : cells) ratio_cell(os, c.second, width);
        os << "\n";
    };
    Cells cells;
    // With dominance the additive and dominance shares are added into one column: 0.30 and 0.10
    // print as 0.40. A share that is not finite turns the whole sum into a dash.
    if (dominance)
        cells.push_back({"h^2(A+D)", v.h2_A + v.h2_D});
    else
        cells.push_back({"h^2(A)", v.h2_A});
    // The type is spelled out because a bare braced list cannot be an operand of the conditional
    // operator.
    if (env) cells.push_back(dominance ? Cells::value_type{"h^2(AE+DE)", v.h2_AE + v.h2_DE} : Cells::value_type{"h^2(AE)", v.h2_AE});
    cells.push_back({"h^2(I)", v.h2_I});
    if (env) cells.push_back({"h^2(IE)", v.h2_IE});
    cells.push_back({"V(e)/V(P)", v.Ve_VP});
    lines(cells);

    cells.clear();
    if (rows_1D) {
        cells.push_back({"h^2(A)", v.h2_A});
        if (dominance) cells.push_back({"h^2(D)", v.h2_D});
    }
    if (rows_2D) cells.insert(cells.end(), {{"h^2(I)", v.h2_I}, {"h^2(A+AA)", v.h2_A_AA}});
    if (env && rows_1D) {
        cells.push_back({"h^2(AE)", v.h2_AE});
        if (dominance) cells.push_back({"h^2(DE)", v.h2_DE});
    }
    if (env && rows_2D) cells.insert(cells.end(), {{"h^2(IE)", v.h2_IE}, {"h^2(AE+AAE)", v.h2_AE_AAE}});
    // When both row flags are false the list is empty, and the call still writes its two line
    // ends, leaving two blank lines.
    lines(cells);
    return os.str();
}

std::string dom_var_comp_block(double miu, double VP, double Ve_VP, double h2_A, double h2_D, double h2_AE,
                               double h2_DE, bool with_env, bool qtl_shown, long precision, long width) {
    // Called only for its title line. The zeros stand in for heritabilities in the lines that are
    // cut off next, so they never reach the report.
    const std::string base = var_comp_block(miu, VP, Ve_VP, 0, 0, false, precision, width);
    std::ostringstream os;
    os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
    os << base.substr(0, base.find('\n') + 1);
    const int w = static_cast<int>(width);
    os << std::setw(w) << "h^2(A+D)";
    if (with_env) os << std::setw(w) << "h^2(AE+DE)";
    os << std::setw(w) << "V(e)/V(P)" << "\n";
    ratio_cell(os, h2_A + h2_D, width);
    if (with_env) ratio_cell(os, h2_AE + h2_DE, width);
    ratio_cell(os, Ve_VP, width);
    os << "\n";
    // The separate shares follow below the sums only when qtl_shown is set; otherwise the block
    // ends after the totals.
    if (qtl_shown) {
        os << std::setw(w) << "h^2(A)" << std::setw(w) << "h^2(D)";
        if (with_env) os << std::setw(w) << "h^2(AE)" << std::setw(w) << "h^2(DE)";
        os << "\n";
        ratio_cell(os, h2_A, width);
        ratio_cell(os, h2_D, width);
        if (with_env) {
            ratio_cell(os, h2_AE, width);
            ratio_cell(os, h2_DE, width);
        }
        os << "\n";
    }
    return os.str();
}

// Lists every covariate, numbered from 1, with no significance filter; se and p need an entry for
// each effect. An empty eff still yields the keyword and the heading line.
std::string cof_eff_block(const std::vector<double>& eff, const std::vector<double>& se,
                          const std::vector<double>& p, long precision, long width) {
    std::ostringstream os;
    const int w = static_cast<int>(width);
    const int prec = static_cast<int>(precision);
    os << std::fixed << std::left << std::setprecision(prec);
    os << "\n_Covariate_effect\n";
    os << std::setw(w) << "Covariate-num" << std::setw(w) << "Effect" << std::setw(w) << "SE" << std::setw(w)
       << "P-value" << "\n";
    for (std::size_t u = 0; u < eff.size(); ++u) {
        // Each row ends in scientific notation for its p-value, so the fixed format has to be
        // restored before the next row's effect.
        os << std::fixed << std::setprecision(prec);
        os << std::setw(w) << (u + 1) << std::setw(w) << eff[u] << std::setw(w) << se[u];
        os << std::scientific << std::setprecision(3) << std::setw(w) << p[u] << "\n";
    }
    return os.str();
}

// Sets only the precision, which stays on os afterwards; notation and alignment are those the
// caller set, so table_format or the like decides how the cells are padded.
void config_block(std::ostream& os, long precision, bool triplets, bool crossed) {
    os.precision(static_cast<std::streamsize>(precision));
    os << "_Configuration_setting_in_computation" << std::endl;
    os << std::setw(10) << "_General" << "This process performed putative QTLs mapping and their effects estimation";
    // The sentence is assembled from independent clauses, each under its own switch, and closed by
    // the "." below. The triplet clauses need both the triplets argument and their global switch.
    if (g_MapEpi) os << ",\n as well as epistatic QTLs detection";
    if (g_MapHighOrderEpi) os << " and high-order epistasis effects estimation";
    if (g_2D_scan) os << " by 2D genomic scan";
    if (triplets && g_MapTri) os << ",\n triplet interaction QTLs detection";
    if (triplets && g_3D_scan) os << " by 3D genomic scan";
    os << "." << std::endl;
    os << std::setw(50) << "Replication is considered as block" << std::setw(10) << (g_Block ? "yes" : "no")
       << std::endl;
    if (g_PermuTimes != 0) os << std::setw(50) << "Permutation times" << std::setw(10) << g_PermuTimes << std::endl;
    // The jackknife line takes the place of the Gibbs sample size: with crossed set, the latter is
    // not printed even when it is nonzero.
    if (crossed)
        os << std::setw(50) << "Jackknife deleting whole host lines and isolates" << std::setw(10) << "yes"
           << std::endl;
    else if (g_GibbsSmplSize != 0)
        os << std::setw(50) << "Gibbs Sampling Size" << std::setw(10) << g_GibbsSmplSize << std::endl;
    os << std::setw(50) << "Superior Genotype Prediction" << std::setw(10) << (g_SupGenPre ? "yes" : "no")
       << std::endl;
    os << std::endl;
    os << std::setw(50) << "_Significance_Level_Configuration" << std::endl;
    os << std::setw(50) << "Candidate Interval and Interval Pairs" << std::setw(10) << g_SL_mk << std::endl;
    os << std::setw(50) << "Putative QTLs and Epistatic QTLs Detection" << std::setw(10) << g_SL_QTL << std::endl;
    os << std::setw(50) << "QTL Effects (to present significant QTL effects)" << std::setw(10) << g_SL_effect
       << std::endl;
    os << std::endl;
    os << std::setw(50) << "_Genome_Scan_Configuration" << std::endl;
    os << std::setw(50) << "Testing Window" << std::setw(10) << g_test_wnd << std::endl;
    os << std::setw(50) << "Walk Speed" << std::setw(10) << g_wk_spd << std::endl;
    os << std::setw(50) << "Filtration Window" << std::setw(10) << g_flt_wnd << std::endl;
    os << std::endl;
}

// These settings persist on the stream, whereas setw lasts for one output only, which is why the
// cells repeat the width each time.
void table_format(std::ostream& os, long precision) {
    os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
}

// Returns a reference, so a t past the end yields a static empty list that outlives the call.
// Otherwise the result is valid only as long as rows is alive and unchanged. Only the upper bound
// is tested: t must not be negative.
const std::vector<std::string>& rows_at(const std::vector<std::vector<std::string>>& rows, long t) {
    static const std::vector<std::string> none;
    return t < static_cast<long>(rows.size()) ? rows[t] : none;
}

}  // namespace RptFunc
