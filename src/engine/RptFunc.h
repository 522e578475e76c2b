// Fixed-width text cells and fixed blocks of the interval engines' report.
// The engines compose their sections from these pieces, so every table of the
// report formats its names, effects and heritabilities the same way.
#ifndef VARNEX_ENGINE_RPTFUNC_H
#define VARNEX_ENGINE_RPTFUNC_H

#include <ostream>
#include <string>
#include <vector>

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

// One heritability cell: h2 in the stream's notation when p < level and
// h2 > H2_FLOOR, else "---".
void one_rc(std::ostream& os, double p, double h2, long width, double level);

// A ratio of variances in a field of width, or "---" when it could not be
// computed (non-finite: the phenotypic variance was not positive).
void ratio_cell(std::ostream& os, double value, long width);

// Heading row of the one-locus additive effect table.
std::string qtl_head_line(long name_width, long cell_width);

// The three lines of a trait's variance-component block, in a fixed,
// left-adjusted stream with precision decimals. h2_AE is shown only when
// with_env.
std::string var_comp_block(double miu, double VP, double Ve_VP, double h2_A, double h2_AE, bool with_env,
                           long precision, long width);

// The covariate block: an empty line, the keyword, the heading and one row per
// covariate (no significance test).
std::string cof_eff_block(const std::vector<double>& eff, const std::vector<double>& se,
                          const std::vector<double>& p, long precision, long width);

// The block of settings in force that ends the report. Writes to the report
// stream in its current notation; sets its precision.
void config_block(std::ostream& os, long precision);

}  // namespace RptFunc

#endif
