/*
 * Turns the results of a genome scan into thresholds, peaks and intervals. Critical values come
 * either from permutation maxima, read as the midpoint between two sorted entries, or from a
 * false-discovery rate over p values. The peak search is separate: AxisEdges finds where runs of
 * the axis break, peak_windows turns that into window ends per point, and grid_peaks compares each
 * accepted cell with its window. Nothing is kept between calls, but crt_from_max reorders its
 * caller's list, so shared_top, which matches entries across scans, has to see the lists before
 * that.
 */
#include "engine/ScanFunc.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "common/StatFunc.h"
#include "data/data.h"

namespace ScanFunc {

void grid_points(double L, double step, Vec& pos) {
    pos.clear();
    // This check comes before the loop because a zero step makes the quotient infinite and so
    // throws here instead of looping without end. A length of 0 or less passes and leaves pos
    // empty; L = 10 with step 4 gives 0, 4, 8.
    if (L > 0.0 && L / step > MAX_TEST_POINTS_PER_INTERVAL) {
        throw "Too many test points in a marker interval: the scan step is too small!";
    }
    for (double p = 0.0; p < L; p += step) pos.push_back(p);
}

namespace {
// The top that crt_from_sorted_max leaves above its value at level sl.
long top_of_level(long n, double sl) {
    // The cast truncates: n = 10 and sl = 0.25 give k = 7 and a top of 3. The clamp keeps the top
    // between 1 and n - 1, which needs n of at least 2, as both callers ensure.
    const long k = static_cast<long>((1.0 - sl) * static_cast<double>(n));
    return n - std::min(std::max(k, 1L), n - 1);
}
}  // namespace

double crt_from_sorted_max(const Vec& sorted_max, double sl) {
    const long n = static_cast<long>(sorted_max.size());
    return n < 2 ? crt_of_top(sorted_max, 1) : crt_of_top(sorted_max, top_of_level(n, sl));
}

double crt_of_top(const Vec& sorted_max, long q) {
    const long n = static_cast<long>(sorted_max.size());
    if (n == 0) return 0.0;
    if (n == 1) return sorted_max[0];
    // With n = 100 and q = 25, k is 75 and the result lies midway between entries 74 and 75,
    // leaving 25 entries at or above it. The clamp keeps both k - 1 and k inside the list for any
    // q.
    const long k = std::min(std::max(n - q, 1L), n - 1);
    return 0.5 * (sorted_max[k - 1] + sorted_max[k]);
}

long shared_top(const std::vector<const Vec*>& max_by_scan, double sl) {
    const long n = max_by_scan.empty() ? 0 : static_cast<long>(max_by_scan[0]->size());
    if (n < 2) return 1;
    const long allowed = top_of_level(n, sl);
    if (max_by_scan.size() < 2) return allowed;
    std::vector<Vec> sorted;
    for (const Vec* m : max_by_scan) {
        if (static_cast<long>(m->size()) != n) throw "Scans of one family need the same permutations! ScanFunc::shared_top";
        // Sorting works on copies, since the count below needs entry k of every original list to
        // belong to the same permutation order.
        sorted.push_back(*m);
        std::sort(sorted.back().begin(), sorted.back().end());
    }
    Vec crt(sorted.size());
    // A smaller top lowers the count: the first q from the scans' own top
    // down that keeps within the allowance.
    for (long q = allowed; q > 1; --q) {
        // Take orders 1, 2, 3, 4 in one scan and 4, 3, 2, 1 in another, with 2 allowed: q = 2 sets
        // both thresholds to 2.5 and all 4 orders reach one, so the search drops to 1. An order
        // over several thresholds counts once, and one equal to a threshold counts too. The floor
        // q = 1 is returned without a count.
        for (std::size_t s = 0; s < sorted.size(); ++s) crt[s] = crt_of_top(sorted[s], q);
        long over = 0;
        for (long k = 0; k < n; ++k) {
            bool any = false;
            for (std::size_t s = 0; s < sorted.size() && !any; ++s) any = (*max_by_scan[s])[k] >= crt[s];
            over += any ? 1 : 0;
        }
        if (over <= allowed) return q;
    }
    return 1;
}

bool tested_class(const Vec& max_by_order) {
    for (double m : max_by_order)
        if (m > 0.0) return true;
    return false;
}

void crt_from_max(Vec& max_F, double df1, double df2, double sl, bool tested, double& crt_F, double& crt_p) {
    std::stable_sort(max_F.begin(), max_F.end());
    crt_F = crt_from_sorted_max(max_F, sl);
    crt_p = tested ? StatFunc::F_prob(df1, df2, crt_F) : 1.0;
}

void crt_from_fdr(const Vec& p_values, double df1, double df2, double sl, bool tested, double& crt_F,
                  double& crt_p) {
    // The copy keeps the caller's p values unchanged; q and rate only receive results that are not
    // used here.
    Vec p(p_values), q;
    double rate = 0.0;
    crt_p = StatFunc::ControlFDR_Storey(p, q, sl, rate);
    crt_F = tested ? StatFunc::F_val(df1, df2, crt_p) : 0.0;
}

void crt_vals_1D(long traits, bool permu, std::vector<Vec>& max_F, const std::vector<Vec>& p_values,
                 const Vec& df1, const Vec& df2, double sl, Vec& crt_F, Vec& crt_p) {
    const std::size_t T = static_cast<std::size_t>(traits);
    crt_p.assign(T, 1.0);
    crt_F.assign(T, 0.0);
    for (std::size_t t = 0; t < T; ++t) {
        const bool tested = df1[t] > 0 && df2[t] > 0;
        // Only the list of the chosen branch is indexed, and with permutations max_F[t] is left
        // sorted.
        if (permu)
            crt_from_max(max_F[t], df1[t], df2[t], sl, tested, crt_F[t], crt_p[t]);
        else
            crt_from_fdr(p_values[t], df1[t], df2[t], sl, tested, crt_F[t], crt_p[t]);
    }
}

bool AxisEdges::left(long i) const {
    if (i == 0) return true;
    // The axis holds 0-based marker numbers, hence the + 1 for the linkage group query.
    if (groups) return groups->left_LG_edge(axis[i] + 1);
    return std::labs(axis[i] - axis[i - 1]) > 1;
}

bool AxisEdges::right(long i) const {
    if (i == size() - 1) return true;
    if (groups) return groups->right_LG_edge(axis[i] + 1);
    return std::labs(axis[i] - axis[i + 1]) > 1;
}

void peak_windows(const AxisEdges& edges, long w, LVec& lo, LVec& hi) {
    const long n = edges.size();
    lo.assign(static_cast<std::size_t>(n), 0);
    hi.assign(static_cast<std::size_t>(n), 0);
    // First the ends of the run that holds each point, then the window.
    for (long k = 0; k < n; ++k) lo[k] = edges.left(k) ? k : lo[k - 1];
    for (long k = n - 1; k >= 0; --k) hi[k] = edges.right(k) ? k : hi[k + 1];
    for (long k = 0; k < n; ++k) {
        lo[k] = std::max(k - w, lo[k]);
        hi[k] = std::min(k + w, hi[k]);
    }
}

void grid_peaks(const Vec& grid, const std::vector<LVec>& lo, const std::vector<LVec>& hi,
                const std::function<bool(double, bool)>& keep, std::vector<LVec>& cells) {
    grid_peaks(
        grid, lo, hi, [&](const long*, double F, bool alone) { return keep(F, alone); }, cells);
}

void grid_peaks(const Vec& grid, const std::vector<LVec>& lo, const std::vector<LVec>& hi,
                const std::function<bool(const long* point, double F, bool alone)>& keep, std::vector<LVec>& cells) {
    const std::size_t D = lo.size();
    cells.assign(D, LVec());
    // A pair grid is a triplet grid whose third axis has one point.
    static const LVec one_point{0};
    const LVec& z_lo = D > 2 ? lo[2] : one_point;
    const LVec& z_hi = D > 2 ? hi[2] : one_point;
    const long nx = static_cast<long>(lo[0].size());
    const long ny = static_cast<long>(lo[1].size());
    const long nz = static_cast<long>(z_lo.size());
    const double* F_of = grid.data();
    for (long x = 0; x < nx; ++x) {
        for (long y = 0; y < ny; ++y) {
            for (long z = 0; z < nz; ++z) {
                const double F = F_of[(x * ny + y) * nz + z];
                const bool alone = lo[0][x] == hi[0][x] && lo[1][y] == hi[1][y] && z_lo[z] == z_hi[z];
                const long point[3] = {x, y, z};
                // The acceptance test runs first, so rejected cells cost no window search.
                if (!keep(point, F, alone)) continue;
                bool peak = true;
                for (long a = lo[0][x]; a <= hi[0][x] && peak; ++a)
                    for (long b = lo[1][y]; b <= hi[1][y] && peak; ++b) {
                        const double* line = F_of + (a * ny + b) * nz;
                        // Only a strictly higher value rejects the cell, so equal neighbours on a
                        // plateau can all be reported as peaks.
                        for (long c = z_lo[z]; c <= z_hi[z]; ++c)
                            if (line[c] > F) {
                                peak = false;
                                break;
                            }
                    }
                if (!peak) continue;
                cells[0].push_back(x);
                cells[1].push_back(y);
                if (D > 2) cells[2].push_back(z);
            }
        }
    }
}

std::pair<long, long> support_walk(const AxisEdges& edges, long start, const std::function<bool(long)>& beyond) {
    auto walk = [&](int step) {
        long q = start;
        // The edge is tested before each step, which keeps q on the axis and inside the run;
        // beyond is not asked about start itself. From start 5 in a run 2 to 9, with beyond true
        // only at 3, the result is 3 and 9.
        while (step < 0 ? !edges.left(q) : !edges.right(q)) {
            q += step;
            if (beyond(q)) break;
        }
        return q;
    };
    return {walk(-1), walk(1)};
}

std::pair<long, long> level_run(long n, long start, const std::function<bool(long)>& above,
                                const std::function<bool(long)>& starts_run, const std::function<bool(long)>& ends_run) {
    // Unlike support_walk, the first point that fails is left out. The bound is tested first, so
    // above is not called with an index outside the axis, and start is kept without being tested.
    long lo = start, hi = start;
    while (lo > 0 && above(lo - 1) && !starts_run(lo)) --lo;
    while (hi < n - 1 && above(hi + 1) && !ends_run(hi)) ++hi;
    return {lo, hi};
}

}  // namespace ScanFunc
