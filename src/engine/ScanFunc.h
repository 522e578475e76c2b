// Thresholds, peak windows and support walks of a genome scan. They depend
// only on the points of the scan grid (test points in marker intervals, or
// SNPs), so the interval and the SNP engines share them.
#ifndef VARNEX_ENGINE_SCANFUNC_H
#define VARNEX_ENGINE_SCANFUNC_H

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

class data;

namespace ScanFunc {

using Vec = std::vector<double>;
using LVec = std::vector<long>;

// The most test points one marker interval may hold: a positive but
// vanishing step would otherwise walk for ever (or until memory runs out).
constexpr double MAX_TEST_POINTS_PER_INTERVAL = 1e6;

// Test points of an interval of length L: 0, step, step + step, ... while
// below L, accumulated by repeated addition so that every walk over the grid
// yields the same points. Throws when there would be more than
// MAX_TEST_POINTS_PER_INTERVAL.
void grid_points(double L, double step, Vec& pos);

// The critical value among n sorted permutation maxima at level sl: the mean
// of entries k - 1 and k with k = (1 - sl) n, clamped so that it never reads
// outside the list; n = 1 uses the single value, n = 0 gives 0.
double crt_from_sorted_max(const Vec& sorted_max, double sl);
// The same with the top q of the n maxima at or above it: the mean of entries
// n - q - 1 and n - q, clamped as above (crt_from_sorted_max at level sl is
// this with q = n - (1 - sl) n).
double crt_of_top(const Vec& sorted_max, long q);
// Several scans of one family that ran on the same permutation orders
// (entry k of every list is order k's maximum; n orders): the largest q
// (1 at least, below n) such that, with each scan's threshold set by its own
// top q (crt_of_top), no more orders exceed a threshold in any scan than one
// scan alone may exceed at level sl. The run's chance of any finding is then
// sl over all the scans together (the minimum of each order's per-scan
// p values, from the permutation distribution). One scan gives its own level.
long shared_top(const std::vector<const Vec*>& max_by_scan, double sl);
// Whether a class of tests that keeps its own permutation maxima ran any
// test: a class without tests keeps zeros and takes no part in a family.
bool tested_class(const Vec& max_by_order);

// Critical F and p of one trait's scan at level sl, from the trait's
// permutation maxima max_F (sorted here): F as above and p from F.
// A trait without any test (tested false) has no F to convert: p is 1.
void crt_from_max(Vec& max_F, double df1, double df2, double sl, bool tested, double& crt_F, double& crt_p);
// The same without permutations, from the trait's p values: p by the
// false-discovery rate at level sl (Storey) and F from p; F is 0 when
// the trait has no test.
void crt_from_fdr(const Vec& p_values, double df1, double df2, double sl, bool tested, double& crt_F,
                  double& crt_p);

// crt_from_max (with permutations, permu) or crt_from_fdr of every trait t
// (0 to traits - 1) of a 1D scan with degrees of freedom df1[t], df2[t], into
// crt_F[t] and crt_p[t]; a trait is tested when both are above 0.
void crt_vals_1D(long traits, bool permu, std::vector<Vec>& max_F, const std::vector<Vec>& p_values,
                 const Vec& df1, const Vec& df2, double sl, Vec& crt_F, Vec& crt_p);

// The runs of one axis of a scan grid: stretches of points scanned without
// a gap. By default a run ends where the numbers of adjacent points (interval
// or SNP numbers) differ by more than 1; with a population given, axis holds
// 0-based marker numbers and a run ends at the ends of a linkage group.
struct AxisEdges {
    const LVec& axis;
    const data* groups = nullptr;
    long size() const { return static_cast<long>(axis.size()); }
    // Whether point i starts (ends) a run.
    bool left(long i) const;
    bool right(long i) const;
};

// Window ends of every point of an axis: at most w points each way, never
// past the ends of its run.
void peak_windows(const AxisEdges& edges, long w, LVec& lo, LVec& hi);

// The peaks of a row-major grid of F values over two or three axes (lo[a]
// and hi[a] the window ends of every point of axis a, from peak_windows):
// the cells that keep(F, alone) accepts and no cell of whose window has a
// higher F; alone when the window is the cell itself. Their points, in grid
// order, go to cells[a] (one list per axis).
void grid_peaks(const Vec& grid, const std::vector<LVec>& lo, const std::vector<LVec>& hi,
                const std::function<bool(double, bool)>& keep, std::vector<LVec>& cells);
// The same, where keep(point, F, alone) also sees the cell's points
// (point[a] on axis a), for rules that look at the cell itself. Where a
// smaller value is the better one (a p-value), the grid holds its negation.
void grid_peaks(const Vec& grid, const std::vector<LVec>& lo, const std::vector<LVec>& hi,
                const std::function<bool(const long* point, double F, bool alone)>& keep, std::vector<LVec>& cells);

// Whether each item of a parallel scan writes its grid cells: of items with
// equal keys (blocks that share intervals test one cell twice with one
// result) only the last does, so that no cell has two writers.
template <class Key>
void last_writers(const std::vector<Key>& keys, std::vector<char>& writes) {
    writes.assign(keys.size(), 1);
    std::vector<std::pair<Key, std::size_t>> seen;
    seen.reserve(keys.size());
    for (std::size_t m = 0; m < keys.size(); ++m) seen.push_back({keys[m], m});
    std::sort(seen.begin(), seen.end());
    for (std::size_t k = 0; k + 1 < seen.size(); ++k)
        if (seen[k].first == seen[k + 1].first) writes[seen[k].second] = 0;
}

// The support interval of a peak at point start of an axis: from it, each
// way, to the end of its run or to the first point where beyond(point) holds
// (that point included). Returns the left and right end points.
std::pair<long, long> support_walk(const AxisEdges& edges, long start, const std::function<bool(long)>& beyond);

// The run of points around a peak at point start of an axis of n points
// that a plot levels to the critical value: each way while the next point
// is above(point) and the current end does not start (left) or end (right)
// a run. Returns the two end points.
std::pair<long, long> level_run(long n, long start, const std::function<bool(long)>& above,
                                const std::function<bool(long)>& starts_run, const std::function<bool(long)>& ends_run);

}  // namespace ScanFunc

#endif
