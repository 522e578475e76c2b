/*
 * Turns the F values of the pair scan into critical values, peaks, support intervals and the text
 * of all peaks. The grid routines take the number of axes and the tables as arguments, and the 2D
 * methods call them with two axes and the pair tables. Thresholds come first: flt_scan_rst_2D
 * compares against _crt_F_2D and the class thresholds when it keeps significant peaks only.
 * Support intervals and texts then start from grid cells of peaks already found. Peak lists are
 * indexed by trait, axis and peak, and entry k of every axis describes the same peak.
 */
#include "models/epistasis/MCIM_I.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "common/CommFunc.h"
#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "common/OmpGuard.h"
#include "common/StatFunc.h"
#include "common/StrFunc.h"
#include "data/data.h"
#include "engine/ScanFunc.h"
#include "selection/mk_slct.h"
#include "selection/mk_slct_I.h"
#include "stats/Hend3_Permu.h"
#include "stats/Hend3_ST.h"
#include "stats/PermuKernel.h"

// ---------------------------------------------------------------------------
// Critical values, peaks, support intervals
// ---------------------------------------------------------------------------

bool MCIM_I::tested_2D(long t) const {
    // A trait counts as tested when it has candidate pairs and both degrees of freedom are
    // positive. The size tests come first because the later terms index the same tables.
    return t < static_cast<long>(_candi_itvl_pair.size()) && _candi_itvl_pair[t].size() >= 2 &&
           !_candi_itvl_pair[t][0].empty() && t < static_cast<long>(_df1_2D.size()) && _df1_2D[t] > 0 &&
           _df2_2D[t] > 0;
}

// Every trait gets an entry in both outputs, 0 when it was not tested, so a threshold of 0 stands
// for none rather than for one that any F passes.
void MCIM_I::crt_vals_of_scan(std::vector<Vec>& max_F, const std::vector<Vec>& p, const Vec& df1, const Vec& df2,
                              const std::function<bool(long)>& tested, Vec& crt_F, Vec& crt_p) const {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    crt_p.assign(T, 0.0);
    crt_F.assign(T, 0.0);
    for (long t = 0; t < _trait_num; ++t) {
        // No valid test, no threshold: F_val and F_prob are undefined at 0
        // degrees of freedom.
        if (!tested(t)) continue;
        crt_val_of_scan(max_F, p, t, df1[t], df2[t], crt_F[t], crt_p[t]);
    }
}

// Sets the scan's threshold for each trait, then replaces it by the one from the class thresholds
// where permutations were run.
void MCIM_I::calcu_crt_val_2D() {
    crt_vals_of_scan(_max_F_2D, _p_2D, _df1_2D, _df2_2D, [this](long t) { return tested_2D(t); }, _crt_F_2D,
                     _crt_p_2D);
    // Each class of pairs at its own level; the scan's threshold is the
    // lowest.
    for (long t = 0; t < _trait_num; ++t) {
        // Without permutations the threshold computed above stands.
        if (!tested_2D(t) || _permu_num < 1) continue;
        const double F = class_crts(t, 2, mk_slct::TEST_CLASSES, g_SL_QTL, 0);
        // No positive class threshold was found, so the trait keeps the one it has.
        if (F <= 0.0) continue;
        _crt_F_2D[t] = F;
        // The p-value is computed again so that it belongs to the F that was just stored.
        _crt_p_2D[t] = StatFunc::F_prob(_df1_2D[t], _df2_2D[t], F);
    }
}

// Collects the peaks of the pair grid. With above set they must also reach the critical values;
// without it every local peak is taken, and traits without a valid test are not left out.
void MCIM_I::flt_scan_rst_2D(std::vector<std::vector<LVec>>& cells, std::vector<std::vector<LVec>>& itvl,
                             std::vector<std::vector<Vec>>& pos, bool above) {
    // A cell equal to the critical F passes; one without any evidence (F of
    // 0) never does. A cell with neighbours needs an F of 1.
    grid_scan_peaks(
        2, _F_2D, _itvl_2D, _pos_2D, [&](long t) { return !above || tested_2D(t); },
        [&](long t, double F, bool alone) { return !(above && (F < _crt_F_2D[t] || F <= 0.0)) && (alone || F >= 1.0); },
        cells, itvl, pos);
    if (!above) return;
    // A peak of a class held at a higher threshold than the scan's lowest
    // leaves below it.
    for (long t = 0; t < _trait_num; ++t) {
        if (t >= static_cast<long>(cells.size()) || cells[t].size() < 2 || t >= static_cast<long>(_crt_F_class.size()) ||
            _crt_F_class[t].empty())
            continue;
        // Runs from the last peak to the first, as erasing entry k moves the later ones down.
        // Going forward, removing peak 1 of 0, 1, 2 would put peak 2 in its place and step over
        // it.
        for (long k = static_cast<long>(cells[t][0].size()) - 1; k >= 0; --k) {
            const long cls = mk_slct::test_class(_data->locus_side(itvl[t][0][k]), _data->locus_side(itvl[t][1][k]));
            // A peak equal to its class threshold stays, as in the filter on cells above.
            if (F_2D(t, cells[t][0][k], cells[t][1][k]) >= class_crt(t, cls, _crt_F_2D[t])) continue;
            // The entry goes from the cells, intervals and positions of both loci, or index k
            // would no longer mean the same peak in all six lists.
            for (std::size_t a = 0; a < 2; ++a) {
                cells[t][a].erase(cells[t][a].begin() + k);
                itvl[t][a].erase(itvl[t][a].begin() + k);
                pos[t][a].erase(pos[t][a].begin() + k);
            }
        }
    }
}

// Finds the peaks of every trait's grid. The outputs are sized for all traits and axes first, so a
// trait that is skipped has empty lists that can still be indexed.
void MCIM_I::grid_scan_peaks(std::size_t axes, const std::vector<Vec>& F, const std::vector<std::vector<LVec>>& itvl_axes,
                             const std::vector<std::vector<Vec>>& at_axes, const std::function<bool(long)>& has,
                             const std::function<bool(long, double, bool)>& keep,
                             std::vector<std::vector<LVec>>& cells, std::vector<std::vector<LVec>>& itvl,
                             std::vector<std::vector<Vec>>& pos) const {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    cells.assign(T, std::vector<LVec>(axes));
    itvl.assign(T, std::vector<LVec>(axes));
    pos.assign(T, std::vector<Vec>(axes));
    for (long t = 0; t < _trait_num; ++t) {
        if (t >= static_cast<long>(F.size()) || F[t].empty() || !has(t)) continue;
        grid_peaks(F[t], itvl_axes[t], at_axes[t], [&](double f, bool alone) { return keep(t, f, alone); }, cells[t],
                   itvl[t], pos[t]);
    }
}

// Finds the peaks of one grid and appends their intervals and positions, looked up from the cells.
// The lists should be empty on entry, since the loop runs over all cells found.
void MCIM_I::grid_peaks(const Vec& F, const std::vector<LVec>& itvl_axes, const std::vector<Vec>& at_axes,
                        const std::function<bool(double, bool)>& keep, std::vector<LVec>& cells,
                        std::vector<LVec>& itvl, std::vector<Vec>& pos) const {
    // The filter window is turned from a distance into a number of scan steps, rounded down: a
    // window of 10 with a step of 3 gives 3.
    const long w = static_cast<long>(g_flt_wnd / g_wk_spd);
    const std::size_t D = itvl_axes.size();
    std::vector<LVec> lo(D), hi(D);
    // Each axis gets its own windows, the bounds lo and hi around each of its points.
    for (std::size_t a = 0; a < D; ++a) ScanFunc::peak_windows({itvl_axes[a]}, w, lo[a], hi[a]);
    ScanFunc::grid_peaks(F, lo, hi, keep, cells);
    for (std::size_t a = 0; a < D; ++a)
        for (long k : cells[a]) {
            itvl[a].push_back(itvl_axes[a][k]);
            pos[a].push_back(at_axes[a][k]);
        }
}

void MCIM_I::calcu_epi_CI() { grid_supports(2, _epi_idx, _F_2D, _itvl_2D, _pos_2D, _df1_2D, _df2_2D, _epi_range); }

// Adds a support interval for every peak of every trait, in peak order, so entry k of range
// belongs to peak k.
void MCIM_I::grid_supports(std::size_t axes, const std::vector<std::vector<LVec>>& peaks, const std::vector<Vec>& F,
                           const std::vector<std::vector<LVec>>& itvl_axes,
                           const std::vector<std::vector<Vec>>& at_axes, const Vec& df1, const Vec& df2,
                           std::vector<std::vector<Vec>>& range) const {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    // Two lists for each axis, lower end at 2a and upper end at 2a + 1; for pairs this is the
    // order in which the effect rows read them.
    range.assign(T, std::vector<Vec>(2 * axes));
    LVec cell(axes);
    for (long t = 0; t < _trait_num; ++t) {
        if (t >= static_cast<long>(peaks.size()) || peaks[t].size() < axes || axes == 0) continue;
        for (std::size_t k = 0; k < peaks[t][0].size(); ++k) {
            for (std::size_t a = 0; a < axes; ++a) cell[a] = peaks[t][a][k];
            cell_support(itvl_axes[t], at_axes[t], cell, df1[t], df2[t],
                         [&](const LVec& c) { return grid_F(F[t], itvl_axes[t], c); }, range[t]);
        }
    }
}

// Finds the interval around one peak along each axis in turn, with the other axes held at the
// peak. The result is a range per locus, not a joint region.
void MCIM_I::cell_support(const std::vector<LVec>& itvl_axes, const std::vector<Vec>& at_axes, const LVec& cell,
                          double df1, double df2, const std::function<double(const LVec&)>& F_at,
                          std::vector<Vec>& range) const {
    // The rule is built once from the F at the peak, and every cell on the walk is judged by it.
    const StatFunc::DropOff rule(static_cast<double>(g_drop_off), df1, df2, F_at(cell));
    LVec at;
    for (std::size_t a = 0; a < itvl_axes.size(); ++a) {
        const LVec& pts = itvl_axes[a];
        const auto [l, r] = ScanFunc::support_walk({pts}, cell[a], [&](long q) {
            // Starts from the peak again at every step, so that only coordinate a differs from it.
            at = cell;
            at[a] = q;
            return rule.above_F(F_at(at));
        });
        // The end is the interval's own distance plus the position inside it: an interval at 20
        // with a cell 3 further on gives 23.
        range[2 * a].push_back(_data->M0_M_dst(pts[l]) + at_axes[a][l]);
        range[2 * a + 1].push_back(_data->M0_M_dst(pts[r]) + at_axes[a][r]);
    }
}

void MCIM_I::Output2DPeaks(long precision) {
    (void)precision;  // F values print with 2 decimals
    all_peaks_texts("_all_peaks_2D", 2, _F_2D, _itvl_2D, _crt_F_2D, _all_peak_idx_2D, _all_peak_itvl_2D,
                    _all_peak_pos_2D, _all_peaks_txt_2D);
}

// Adds one text for each trait. A trait without peaks adds an empty one, which keeps the texts in
// step with the traits.
void MCIM_I::all_peaks_texts(const std::string& heading, std::size_t axes, const std::vector<Vec>& F,
                             const std::vector<std::vector<LVec>>& itvl_axes, const Vec& crt_F,
                             const std::vector<std::vector<LVec>>& cells, const std::vector<std::vector<LVec>>& itvl,
                             const std::vector<std::vector<Vec>>& pos, std::vector<std::string>& texts) const {
    LVec cell(axes);
    for (long t = 0; t < _trait_num; ++t) {
        std::string text;
        if (axes > 0 && t < static_cast<long>(itvl.size()) && itvl[t].size() >= axes && !itvl[t][0].empty()) {
            Vec peak_F;
            for (std::size_t k = 0; k < itvl[t][0].size(); ++k) {
                for (std::size_t a = 0; a < axes; ++a) cell[a] = cells[t][a][k];
                // The peak lists hold no F values, so each is read back from the grid by its cell.
                peak_F.push_back(grid_F(F[t], itvl_axes[t], cell));
            }
            text = all_peaks_text(heading, crt_F[t], itvl[t], pos[t], peak_F);
        }
        texts.push_back(text);
    }
}

std::string MCIM_I::all_peaks_text(const std::string& heading, double crt_F, const std::vector<LVec>& itvl,
                                   const std::vector<Vec>& pos, const Vec& F) const {
    // There are labels for three axes, so itvl may hold at most three lists.
    static const char* const names[] = {"i", "j", "k"};
    const long L = _data->MaxMkLength();
    // The interval column has room for two marker names and five more characters, but is at least
    // 12 wide: names of up to 3 give 11 and so 12, names of up to 6 give 17.
    const long w1 = std::max(2 * L + 5, 12L);
    std::ostringstream os;
    os << std::left << std::fixed;
    os << heading << "\n";
    os << "_critical_value " << std::setprecision(2) << crt_F << "\n";
    for (std::size_t a = 0; a < itvl.size(); ++a)
        os << std::setw(10) << std::string("QTL_") + names[a] << std::setw(static_cast<int>(w1))
           << std::string("interval_") + names[a] << std::setw(12) << std::string("position_") + names[a];
    os << "\n";
    for (std::size_t k = 0; k < F.size(); ++k) {
        // These peaks carry no support interval, so zeros stand in for its ends and the last
        // argument is false, unlike in the effect rows.
        for (std::size_t a = 0; a < itvl.size(); ++a) output_QTL_loc(itvl[a][k], pos[a][k], 0, 0, os, w1, 0, false);
        os << std::setprecision(2) << std::setw(10) << F[k] << "\n";
    }
    os << "\n";
    return os.str();
}

