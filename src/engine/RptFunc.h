// Fixed-width text cells and fixed blocks of the report. The interval and the
// SNP engines compose their sections from these pieces, so every table of the
// report formats its names, effects and heritabilities the same way.
#ifndef VARNEX_ENGINE_RPTFUNC_H
#define VARNEX_ENGINE_RPTFUNC_H

#include <ostream>
#include <string>
#include <vector>

#include "engine/EffLayout.h"

namespace RptFunc {

// p-values at or below this floor are printed as the floor itself.
constexpr double P_FLOOR = 1e-300;
// A heritability must exceed this to be printed.
constexpr double H2_FLOOR = 0.001;

// "chromosome-interval", both counted from 1, from the 0-based linkage group
// and the 0-based left marker of the interval within it.
std::string qtl_name(long group, long left_marker);

// Estimate, standard error and p-value of an effect, each in a field of
// width, when p < g_SL_effect; otherwise three "---" cells. The estimate and
// standard error take fixed notation with precision decimals, the p-value
// scientific notation with 3 decimals (the stream is left so). NaN is not
// significant. Returns whether the effect was significant.
bool fix_eff(std::ostream& os, double est, double se, double p, long precision, long width);

// One fix_eff cell triple per level of a random group (environment 1
// first); after a significant level the stream's precision is set back to
// precision. Returns whether any level was significant.
bool rand_eff(std::ostream& os, const std::vector<double>& eff, const std::vector<double>& se,
              const std::vector<double>& p, long precision, long width);

// The head cells of an environment group: label followed by the environment
// number, 1 to env_num (width), "SE" (12) and "P-Value" (12) each.
void env_head_cells(std::ostream& os, const std::string& label, long env_num, long width);

// The labels before + k + after for k = 1 to env_num, each in a field of
// width ("HMP(qe1)", "HMP(qe2)", ...).
void env_labels(std::ostream& os, const std::string& before, const std::string& after, long env_num, long width);

// The heritability head of an environment group: "h^2(<label>)", then
// "h^2(<label><k>)" for k = 1 to env_num.
void env_rc_head(std::ostream& os, const std::string& label, long env_num, long width);

// The heritability cells of an interaction group: its total h2[0] when any
// environment's p is below sl (no floor, no division by the number of
// tests) and it is a number, else "---"; then one_rc of every environment at
// level.
void env_rc(std::ostream& os, const std::vector<double>& p, const std::vector<double>& h2, long width, double sl,
            double level);

// One heritability cell: h2 in the stream's notation when p < level and
// h2 > H2_FLOOR, else "---".
void one_rc(std::ostream& os, double p, double h2, long width, double level);

// A value without field width, or "---" when it is not a number.
void plain_or_dash(std::ostream& os, double v);

// A ratio of variances in a field of width, or "---" when it could not be
// computed (non-finite: the phenotypic variance was not positive).
void ratio_cell(std::ostream& os, double value, long width);

// Heading row of the one-locus additive effect table.
std::string qtl_head_line(long name_width, long cell_width);

// Heading row of an effect table of items of `loci` loci (1 a QTL, 2 a pair,
// 3 a triplet): per locus "QTL", "interval", "position" and "range" (10,
// name_width, 12, 15; with the suffixes "_i", "_j", "_k" when an item has
// two or three loci); then per kind its label in capitals (cell_width),
// "SE" and "P-Value" (12 each); then, kind by kind, its environment groups
// "<LABEL>E1" to "<LABEL>E<env_num>" in the same cells (none when env_num
// is 0 or less).
std::string item_head_line(long loci, const EffKinds& kinds, long env_num, long name_width, long cell_width);

// One kind's column of a heritability table: per item the p-value and
// heritability of its general effect and, in tables with environments, its
// p-values per environment and its heritabilities (the total first, then
// one per environment).
struct RCColumn {
    EffKind kind;
    const std::vector<double>* p;
    const std::vector<double>* h2;
    const std::vector<std::vector<double>>* env_p = nullptr;
    const std::vector<std::vector<double>>* env_h2 = nullptr;
};

// A heritability table of one trait ("_1D_heritability", ...), in a fixed,
// left-adjusted text with precision decimals. With heading: the keyword
// line, then heads (10 wide each), "h^2(<kind>)" per column and, when
// env_num > 0, per column the env_rc_head of "<kind>e". Then one row per
// item whose shown flag is 1: its locus names (names[item], 10 wide each),
// the one_rc cell of every column at level and, when env_num > 0, the
// env_rc cells of every column (sl, level). Cells are width wide.
std::string rc_table(const std::string& keyword, const std::vector<std::string>& heads, bool heading,
                     const std::vector<std::vector<std::string>>& names, const std::vector<long>& shown,
                     const std::vector<RCColumn>& columns, long env_num, long precision, long width, double sl,
                     double level);

// Heading row of a founder-effect table: the location cells, then "A1", "SE",
// "P-Value", ..., "A<founders>", "SE", "P-Value" (cell_width each).
std::string founder_head_line(long name_width, long cell_width, long founders);

// The head cells of founder (founder-pair) effects in every environment: for
// environment e = 1 .. env_num (outer) and every label (inner), label "E" e,
// "SE", "P-Value", each cell_width wide (A1E1 ... AFE1, A1E2 ...).
void founder_env_head_cells(std::ostream& os, const std::vector<std::string>& labels, long env_num,
                            long cell_width);

// The cells of one QTL's founder effects, every founder written (estimate and
// SE in fixed notation, p in scientific notation with 3 decimals and at least
// P_FLOOR), each in a field of width; the stream is left fixed with
// precision. Returns whether any p is below level.
bool founder_cells(std::ostream& os, const std::vector<double>& eff, const std::vector<double>& se,
                   const std::vector<double>& p, long precision, long width, double level);

// The first line of a trait's variance-component block: "_variance_components
// ( population mean: ...", the phenotypic variance and the total heritability
// 1 - V(e)/V(P), in the stream's notation.
void var_comp_title(std::ostream& os, double miu, double VP, double Ve_VP);

// The three lines of a trait's variance-component block, in a fixed,
// left-adjusted stream with precision decimals. h2_AE is shown only when
// with_env.
std::string var_comp_block(double miu, double VP, double Ve_VP, double h2_A, double h2_AE, bool with_env,
                           long precision, long width);

// The variance-component block of a one-locus dominance engine: the first
// line of var_comp_block, then h^2(A+D) [h^2(AE+DE)] V(e)/V(P) with their
// values and, when any QTL row was shown, h^2(A) h^2(D) [h^2(AE) h^2(DE)]
// with theirs; the bracketed ones only with_env.
std::string dom_var_comp_block(double miu, double VP, double Ve_VP, double h2_A, double h2_D, double h2_AE,
                               double h2_DE, bool with_env, bool qtl_shown, long precision, long width);

// The totals of a trait's variance-component block in the engines with
// epistatic pairs.
struct EpiVarTotals {
    double miu = 0, VP = 0, Ve_VP = 0;
    double h2_A = 0, h2_D = 0, h2_AE = 0, h2_DE = 0;
    double h2_I = 0, h2_IE = 0, h2_A_AA = 0, h2_AE_AAE = 0;
};

// The variance-component block of the engines with epistatic pairs, in a
// fixed, left-adjusted text with precision decimals: the title line, the
// summary h^2(A) [h^2(AE)] h^2(I) [h^2(IE)] V(e)/V(P) (with dominance
// h^2(A+D) [h^2(AE+DE)] in place of the first), then the detail: with 1D
// rows h^2(A) (and h^2(D)); with 2D rows h^2(I), h^2(A+AA); with
// environments and 1D rows h^2(AE) (and h^2(DE)); with environments and 2D
// rows h^2(IE), h^2(AE+AAE). Bracketed columns only with environments.
// Label and value lines of a part without columns are empty lines.
std::string epi_var_comp_block(const EpiVarTotals& v, bool dominance, bool env, bool rows_1D, bool rows_2D,
                               long precision, long width);

// The covariate block: an empty line, the keyword, the heading and one row per
// covariate (no significance test).
std::string cof_eff_block(const std::vector<double>& eff, const std::vector<double>& se,
                          const std::vector<double>& p, long precision, long width);

// The block of settings in force that ends the report. Writes to the report
// stream in its current notation; sets its precision. The triplet engines
// add their phrases to the general line. Crossed: the effects' errors came
// from jackknives of whole host lines and isolates, whatever the Gibbs size.
void config_block(std::ostream& os, long precision, bool triplets = false, bool crossed = false);

// The format of every table stream of the engines: fixed, left-aligned,
// `precision` decimals.
void table_format(std::ostream& os, long precision);

// The rows of trait t in a per-trait list of rows, or none.
const std::vector<std::string>& rows_at(const std::vector<std::vector<std::string>>& rows, long t);

}  // namespace RptFunc

#endif
