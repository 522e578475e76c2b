/*
 * Scans interval triplets for three-way interaction, picks the significant peaks and serves them
 * to the later 3D scan. SlctMkItvlTriplet drives four steps in a fixed order, each reading what
 * earlier ones left in the per-trait members: the F grid with its axes, the critical F, then the
 * kept peaks with their design columns. The grid's first two axes hold the distinct first and
 * second intervals of the trait's candidate pairs, the third runs over _itvl, and cell() turns a
 * position into a flat offset. Afterwards cofactor_mat and candi_itvl_triplet read these results,
 * and output prints the grid.
 */
#include "selection/mk_slct_T.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <ostream>
#include <utility>

#include "common/CommFunc.h"
#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "common/StatFunc.h"
#include "data/data.h"
#include "engine/ScanFunc.h"
#include "stats/Hend3_Permu.h"
#include "stats/Hend3_ST.h"
#include "stats/PermuKernel.h"

using Mat = std::vector<std::vector<double>>;

mk_slct_T::mk_slct_T(data* d) : mk_slct(d), mk_slct_I() {}

mk_slct_T::mk_slct_T() = default;

mk_slct_T::~mk_slct_T() = default;

void mk_slct_T::SlctMkItvlTriplet() {
    plot_itvl_triplet();
    calcu_F_crt_3D();
    flt_itvl_triplet();
    itvl_triplet_mdl_slct();
}

// The test for i == 0 comes first because it guards the read of v[i - 1]. In v = {4, 5, 8},
// position 2 is a left edge, since 8 - 5 = 3, while position 1 is one only if a linkage group
// starts there.
bool mk_slct_T::left_edge(const std::vector<long>& v, long i) const {
    return i == 0 || _data->left_LG_edge(v[i]) || std::labs(v[i] - v[i - 1]) > 1;
}

// The group test is asked about v[i] + 1, the serial number of the interval's right flank, where
// left_edge asks about v[i]. The size test guards the read of v[i + 1].
bool mk_slct_T::right_edge(const std::vector<long>& v, long i) const {
    return i + 1 >= static_cast<long>(v.size()) || _data->right_LG_edge(v[i] + 1) || std::labs(v[i + 1] - v[i]) > 1;
}

// Both ends are positions on the axis, not interval numbers. With v = {3, 4, 5, 6, 9} in one
// linkage group and a = 3, lo walks two steps down to 1, and hi stays at 3 because of the gap from
// 6 to 9.
void mk_slct_T::axis_window(const std::vector<long>& v, long a, long& lo, long& hi) const {
    lo = a;
    for (int step = 0; step < 2 && !left_edge(v, lo); ++step) --lo;
    hi = a;
    for (int step = 0; step < 2 && !right_edge(v, hi); ++step) ++hi;
}

// The third axis runs fastest and the first slowest, an order that output repeats when it prints
// the coordinates. With 3 intervals on the second axis and _itvl_num = 10, cell (1, 2, 4) lies at
// (1 * 3 + 2) * 10 + 4 = 54.
std::size_t mk_slct_T::cell(long t, long a, long b, long k) const {
    const std::size_t nb = _itvl_axis[t][1].size();
    return (static_cast<std::size_t>(a) * nb + static_cast<std::size_t>(b)) * static_cast<std::size_t>(_itvl_num) +
           static_cast<std::size_t>(k);
}

double mk_slct_T::F_3D(long t, long a, long b, long k) const { return _F_3D[t][cell(t, a, b, k)]; }

// The caller must pass a pos inside the list, as the first pair is read unchecked. First intervals
// 3, 3, 4, 7 read from pos 0 give the run {3, 4} and leave pos at 3. The two lists lose the
// pairing, so the caller's crossing of them also reaches combinations that are not candidate pairs
// themselves.
void mk_slct_T::get_scan_buf_2D(long t, long& pos, std::vector<long>& first, std::vector<long>& second) const {
    const std::vector<long>& P0 = _candi_itvl_pair[t][0];
    const std::vector<long>& P1 = _candi_itvl_pair[t][1];
    const long n = static_cast<long>(P0.size());
    first.clear();
    second.clear();
    first.push_back(P0[pos]);
    second.push_back(P1[pos]);
    ++pos;
    while (pos < n && P0[pos] - first.back() < 2) {
        first.push_back(P0[pos]);
        second.push_back(P1[pos]);
        ++pos;
    }
    // Sorting waits until the run is complete, because the loop above compares each pair with the
    // interval appended last.
    std::sort(first.begin(), first.end());
    first.erase(std::unique(first.begin(), first.end()), first.end());
    std::sort(second.begin(), second.end());
    second.erase(std::unique(second.begin(), second.end()), second.end());
}

void mk_slct_T::init_F_itvl_triplet(long t) {
    std::vector<long> ax0 = _candi_itvl_pair[t][0];
    std::vector<long> ax1 = _candi_itvl_pair[t][1];
    std::sort(ax0.begin(), ax0.end());
    ax0.erase(std::unique(ax0.begin(), ax0.end()), ax0.end());
    std::sort(ax1.begin(), ax1.end());
    ax1.erase(std::unique(ax1.begin(), ax1.end()), ax1.end());
    // 0.0 marks a cell as untested, and the peak filter relies on that.
    _F_3D[t].assign(ax0.size() * ax1.size() * static_cast<std::size_t>(_itvl_num), 0.0);
    // The axes are appended, and later steps accept a trait only if it has exactly two, so this
    // may run just once per trait.
    _itvl_axis[t].push_back(std::move(ax0));
    _itvl_axis[t].push_back(std::move(ax1));
}

// Interval i has its left flank in row i - 1 of A and its right flank in row i, so interval 5
// reads rows 4 and 5. Each column is the product of the three codes on one side: the first call
// writes the product of two, the second multiplies in the third.
void mk_slct_T::ItvlTripletCoeffMat(long t, long i, long j, long k, Mat& M) const {
    const Mat& A = inter_A(t);
    M.resize(2);
    MatFunc::com_pdct(A[i - 1], A[j - 1], M[0]);
    MatFunc::com_pdct(A[k - 1], M[0]);
    MatFunc::com_pdct(A[i], A[j], M[1]);
    MatFunc::com_pdct(A[k], M[1]);
}

// Fills the F grid of each trait with candidate pairs. One test object per trait takes the
// selected intervals and pairs first and then tests every admissible triplet. With permutations
// the largest F of each order is collected for the threshold, without them the p values are.
void mk_slct_T::plot_itvl_triplet() {
    candi_itvl_pair(_candi_itvl_pair);
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    const long P = _permu_times;
    const bool permu = P >= 1;
    _itvl_axis.resize(T);
    _F_3D.resize(T);
    _df1_3D.assign(T, 0.0);
    _df2_3D.assign(T, 0.0);
    _P_3D.resize(T);
    if (permu) {
        _max_F_3D.resize(T);
        for (std::vector<double>& m : _max_F_3D) m.assign(static_cast<std::size_t>(P), 0.0);
    }

    // With permutations the triplets go to the engine in groups of some
    // hundred columns (two a triplet), each tested in one pass over the
    // orders (bit for bit the single tests).
    long GROUP = 1;
    // sets, Fk and where run in parallel: slot c holds the columns of one waiting triplet, its F
    // values and its grid cell. They outlive the trait loop and only grow, so their storage is
    // reused.
    std::vector<Mat> sets(1);
    Mat Fk(1);
    std::vector<std::size_t> where(1);
    std::vector<long> first, second;
    for (long t = 0; t < _trait_num; ++t) {
        // A trait skipped here keeps no axes and zero degrees of freedom, by which the later steps
        // recognise that it has no scan.
        if (t >= static_cast<long>(_candi_itvl_pair.size()) || _candi_itvl_pair[t][0].empty()) continue;
        init_F_itvl_triplet(t);
        const std::vector<long>& ax0 = _itvl_axis[t][0];
        const std::vector<long>& ax1 = _itvl_axis[t][1];
        std::vector<double>& F3 = _F_3D[t];

        std::unique_ptr<Hend3_ST> E(init_Hend3(t, P));
        for (const Mat& X : _itvl_X[t]) E->PushBackX(X);
        for (const Mat& X : _itvl_pair_X[t]) E->PushBackX(X);
        if (!permu) {
            E->PrepareF_Test();
        } else if (std::shared_ptr<const PermuKernel::Table> table = _data->OrderTable(t, P, E->Get_n())) {
            E->PrepareF_Test(std::move(table));
        } else {
            E->PrepareF_Test(std::vector<std::vector<long>>());  // refused, as orders that do not fit
        }
        // Null without permutations or when init_Hend3 gave an object of another class; the
        // triplets are then tested one at a time below.
        Hend3_Permu* grouped = permu ? dynamic_cast<Hend3_Permu*>(E.get()) : nullptr;
        if (grouped) {
            // A triplet has two columns, hence the halving. A ColumnsPerCall of 300 gives groups
            // of 150 triplets, while one of 40 gives 32, the lower bound.
            GROUP = std::max(32L, PermuKernel::ColumnsPerCall(E->Get_n()) / 2);
            if (sets.size() < static_cast<std::size_t>(GROUP)) {
                sets.resize(static_cast<std::size_t>(GROUP));
                Fk.resize(sets.size());
                where.resize(sets.size());
            }
        }
        std::vector<double>* max_F = permu ? &_max_F_3D[t] : nullptr;
        std::vector<double> Fs;
        long pending = 0;
        auto flush = [&] {
            if (pending == 0) return;
            // Entry 0 of each result is the observed F, entries 1 to P belong to the permuted
            // orders. Taking the maximum per order over all triplets of the trait lets the
            // threshold account for the whole scan and not for a single test.
            grouped->F_TestSetsInPlace(pending, sets, Fk);
            for (long c = 0; c < pending; ++c) {
                F3[where[c]] = Fk[c][0];
                for (long q = 0; q < P; ++q) (*max_F)[q] = std::max((*max_F)[q], Fk[c][q + 1]);
            }
            pending = 0;
        };

        const long n_pairs = static_cast<long>(_candi_itvl_pair[t][0].size());
        long pos = 0;
        while (pos < n_pairs) {
            get_scan_buf_2D(t, pos, first, second);
            for (long x : first) {
                // The search hits exactly, as the axis holds every first interval of the trait's
                // candidate pairs; the same goes for y on the second axis.
                const long a = static_cast<long>(std::lower_bound(ax0.begin(), ax0.end(), x) - ax0.begin());
                for (long y : second) {
                    // The second interval must lie at least two numbers above the first: for x =
                    // 5, y = 6 is passed over and y = 7 is tested.
                    if (y - x <= 1) continue;
                    const long b = static_cast<long>(std::lower_bound(ax1.begin(), ax1.end(), y) - ax1.begin());
                    for (long k = 0; k < _itvl_num; ++k) {
                        const long z = _itvl[k];
                        // The third interval may lie on either side of the pair, but neither on
                        // nor next to one of its intervals. For x = 5 and y = 9 this skips 4, 5,
                        // 6, 8, 9 and 10, while 3 and 7 are tested. Skipped cells keep their 0.0.
                        if (std::labs(y - z) <= 1 || std::labs(x - z) <= 1) continue;
                        const std::size_t c = cell(t, a, b, k);
                        if (grouped) {
                            ItvlTripletCoeffMat(t, x, y, z, sets[pending]);
                            where[pending] = c;
                            if (++pending == GROUP) flush();
                        } else if (permu) {
                            ItvlTripletCoeffMat(t, x, y, z, sets[0]);
                            E->F_Test(sets[0], Fs);
                            F3[c] = Fs[0];
                            for (long q = 0; q < P; ++q) (*max_F)[q] = std::max((*max_F)[q], Fs[q + 1]);
                        } else {
                            ItvlTripletCoeffMat(t, x, y, z, sets[0]);
                            double F = 0.0;
                            // Only tested triplets add a p value, so _P_3D does not line up with
                            // the grid's cells.
                            _P_3D[t].push_back(E->F_Test(sets[0], F, true));
                            F3[c] = F;
                        }
                    }
                }
            }
        }
        // A partly filled group may still be waiting, and it has to be tested while this trait's
        // test object and grid are in scope.
        if (grouped) flush();
        E->DF(_df1_3D[t], _df2_3D[t]);
    }
}

bool mk_slct_T::has_threshold_3D(long t) const {
    // A trait whose pairs admit no triplet ran no test (degrees of freedom 0
    // and 0): it has no F distribution to take a critical value from.
    return t < static_cast<long>(_df1_3D.size()) && !CommFunc::FloatEqual(_df1_3D[t], 0.0) &&
           !CommFunc::FloatEqual(_df2_3D[t], 0.0);
}

// Hands over both the permutation maxima and the p values, of which plot_itvl_triplet has filled
// only one kind.
void mk_slct_T::calcu_F_crt_3D() {
    crt_vals_of_scan([this](long t) { return has_threshold_3D(t); }, _max_F_3D, _P_3D, _df1_3D, _df2_3D, _F_crt_3D,
                     _P_crt_3D);
}

// Turns the F grid into a list of peaks: every axis position gets a window, ScanFunc::grid_peaks
// returns the peak cells that keep accepts, and their positions are translated back to interval
// numbers. The design columns are then built in the same order, so entry u of _itvl_triplet_X
// belongs to entry u of the three lists.
void mk_slct_T::flt_itvl_triplet() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _slct_itvl_triplet.resize(T);
    _itvl_triplet_X.resize(T);
    std::vector<long> k_lo(static_cast<std::size_t>(_itvl_num)), k_hi(static_cast<std::size_t>(_itvl_num));
    // Windows on the third axis depend on _itvl alone, so they are worked out once and shared by
    // all traits.
    for (long k = 0; k < _itvl_num; ++k) peak_window(k, k_lo[k], k_hi[k]);
    for (long t = 0; t < _trait_num; ++t) {
        std::vector<std::vector<long>>& kept = _slct_itvl_triplet[t];
        // The three empty lists are set even for a trait skipped below, because
        // itvl_triplet_mdl_slct reads kept[0] without asking.
        kept.assign(3, std::vector<long>());
        if (t < static_cast<long>(_itvl_axis.size()) && _itvl_axis[t].size() == 2 && has_threshold_3D(t)) {
            const std::vector<long>& ax0 = _itvl_axis[t][0];
            const std::vector<long>& ax1 = _itvl_axis[t][1];
            std::vector<std::vector<long>> lo(3), hi(3);
            for (int q = 0; q < 2; ++q) {
                const std::vector<long>& ax = _itvl_axis[t][q];
                lo[q].resize(ax.size());
                hi[q].resize(ax.size());
                for (long a = 0; a < static_cast<long>(ax.size()); ++a) axis_window(ax, a, lo[q][a], hi[q][a]);
            }
            lo[2] = k_lo;
            hi[2] = k_hi;
            const double crt = _F_crt_3D[t];
            // An untested cell (F 0.0) is no peak even under a critical F of
            // 0; loci of adjacent intervals carry no triplet of their own.
            auto keep = [&](const long* at, double f, bool) {
                // An F equal to the critical value passes. Written as !(f > 0.0), the second test
                // turns away NaN along with zero.
                if (f < crt || !(f > 0.0)) return false;
                const long x = ax0[at[0]], y = ax1[at[1]], z = _itvl[at[2]];
                return std::labs(x - y) > 1 && std::labs(x - z) > 1 && std::labs(y - z) > 1;
            };
            std::vector<std::vector<long>> cells;
            ScanFunc::grid_peaks(_F_3D[t], lo, hi, keep, cells);
            for (std::size_t u = 0; u < cells[0].size(); ++u) {
                kept[0].push_back(ax0[cells[0][u]]);
                kept[1].push_back(ax1[cells[1][u]]);
                kept[2].push_back(_itvl[cells[2][u]]);
            }
        }
        _itvl_triplet_X[t].resize(kept[0].size());
        for (std::size_t u = 0; u < kept[0].size(); ++u)
            ItvlTripletCoeffMat(t, kept[0][u], kept[1][u], kept[2][u], _itvl_triplet_X[t][u]);
    }
}

// Thins the peaks of each trait by a stepwise selection on top of the same selected intervals and
// pairs that the scan used. The level depends on the number of competing peaks m. Lists and design
// columns shrink together so that they stay parallel.
void mk_slct_T::itvl_triplet_mdl_slct() {
    for (long t = 0; t < _trait_num; ++t) {
        std::vector<std::vector<long>>& kept = _slct_itvl_triplet[t];
        const long m = static_cast<long>(kept[0].size());
        if (m < 2) continue;  // a single peak stays selected without a test
        const double level = sidak_level(g_SL_mk, m);
        std::vector<long> S;
        {
            // No permutations are asked for here; the selection works with the given level alone.
            std::unique_ptr<Hend3_ST> E(init_Hend3(t, 0));
            for (const Mat& X : _itvl_X[t]) E->PushBackX(X);
            for (const Mat& X : _itvl_pair_X[t]) E->PushBackX(X);
            const auto sel = E->ModelSlct(_itvl_triplet_X[t], level, level, 2, false);
            S.assign(sel.begin(), sel.end());
        }
        // Going from the last index down keeps the smaller ones valid while entries are erased.
        // With m = 4 and S = {0, 2}, entry 3 goes first and then entry 1; going upwards, erasing 1
        // would move entry 2 into its place and S would no longer match.
        for (long u = m - 1; u >= 0; --u) {
            if (std::find(S.begin(), S.end(), u) != S.end()) continue;
            for (std::vector<long>& list : kept) list.erase(list.begin() + u);
            _itvl_triplet_X[t].erase(_itvl_triplet_X[t].begin() + u);
        }
    }
}

bool mk_slct_T::cofactor_mat(long t, long i, long j, long k, Mat& M) {
    if (t >= static_cast<long>(_slct_itvl_triplet.size()) || _slct_itvl_triplet[t].size() < 3 ||
        _slct_itvl_triplet[t][0].empty()) {
        M.clear();
        return false;
    }
    const long gi = _data->LG(i), gj = _data->LG(j), gk = _data->LG(k);
    const long iL = _data->SN_to_mk(i), iR = _data->SN_to_mk(i + 1);
    const long jL = _data->SN_to_mk(j), jR = _data->SN_to_mk(j + 1);
    const long kL = _data->SN_to_mk(k), kR = _data->SN_to_mk(k + 1);
    const std::vector<std::vector<long>>& kept = _slct_itvl_triplet[t];
    std::size_t n_out = 0;
    for (std::size_t u = 0; u < kept[0].size(); ++u) {
        const long x = kept[0][u], y = kept[1][u], z = kept[2][u];
        bool use = true;
        // Groups are compared position by position. If the tested triplet lies on groups (1, 2, 3)
        // and a kept one on (1, 2, 4), the kept one is used without looking at distances.
        if (_data->LG(x) == gi && _data->LG(y) == gj && _data->LG(z) == gk) {
            bool clear[3], far[3];
            window_side(x, gi, iL, iR, clear[0], far[0]);
            window_side(y, gj, jL, jR, clear[1], far[1]);
            window_side(z, gk, kL, kR, clear[2], far[2]);
            // The two conditions may be met at different positions: clear at the first and far at
            // the third is enough.
            use = (clear[0] || clear[1] || clear[2]) && (far[0] || far[1] || far[2]);
        }
        if (use) put_columns(_itvl_triplet_X[t][u], M, n_out);
    }
    // Drops columns left over in M from an earlier, larger call. M can end up empty here although
    // the return value is true, when each kept triplet lies too close to the tested one.
    M.resize(n_out);
    return true;
}

void mk_slct_T::candi_itvl_triplet(std::vector<std::vector<std::vector<long>>>& out) {
    out.assign(static_cast<std::size_t>(_trait_num), std::vector<std::vector<long>>(3));
    for (long t = 0; t < _trait_num; ++t) {
        if (t >= static_cast<long>(_itvl_axis.size()) || _itvl_axis[t].size() != 2 ||
            t >= static_cast<long>(_slct_itvl_triplet.size()) || _slct_itvl_triplet[t].size() < 3)
            continue;
        const std::vector<long>& ax0 = _itvl_axis[t][0];
        const std::vector<long>& ax1 = _itvl_axis[t][1];
        const std::vector<std::vector<long>>& kept = _slct_itvl_triplet[t];
        const double df1 = _df1_3D[t], df2 = _df2_3D[t];
        std::vector<std::array<long, 3>> cells;
        auto F_of = [&](long a, long b, long k) { return _F_3D[t][cell(t, a, b, k)]; };
        for (std::size_t u = 0; u < kept[0].size(); ++u) {
            const long x = kept[0][u], y = kept[1][u], z = kept[2][u];
            // The searches cannot miss, since flt_itvl_triplet took the kept numbers from these
            // same axes.
            const long a0 = static_cast<long>(std::find(ax0.begin(), ax0.end(), x) - ax0.begin());
            const long b0 = static_cast<long>(std::find(ax1.begin(), ax1.end(), y) - ax1.begin());
            const long k0 = static_cast<long>(std::find(_itvl.begin(), _itvl.end(), z) - _itvl.begin());
            // The drop-off limit is set from the F of this peak, so each kept triplet has its own
            // limit.
            const StatFunc::DropOff rule(static_cast<double>(g_drop_off), df1, df2, F_of(a0, b0, k0));
            const double px = _data->M0_M_dst(x), py = _data->M0_M_dst(y), pz = _data->M0_M_dst(z);
            long lo[3] = {a0, b0, k0}, hi[3] = {a0, b0, k0};
            const std::vector<long>* axis[3] = {&ax0, &ax1, &_itvl};
            const double ref[3] = {px, py, pz};
            // The box starts as the peak's single cell and comes back in lo and hi. The callbacks
            // tell, for one axis, where a run of neighbouring intervals ends and whether an
            // interval lies within SUPPORT_ZONE_CM of the peak, and, for a block of cells, whether
            // one of them still passes the drop-off rule.
            support_box(
                3, lo, hi, [&](int d, long k) { return left_edge(*axis[d], k); },
                [&](int d, long k) { return right_edge(*axis[d], k); },
                [&](int d, long k) { return std::fabs(_data->M0_M_dst((*axis[d])[k]) - ref[d]) < SUPPORT_ZONE_CM; },
                // Whether a cell of the box l..h holds a p below the limit.
                [&](const long* l, const long* h) {
                    for (long a = l[0]; a <= h[0]; ++a)
                        for (long b = l[1]; b <= h[1]; ++b)
                            for (long k = l[2]; k <= h[2]; ++k)
                                if (rule.below_F(F_of(a, b, k))) return true;
                    return false;
                });
            // Every cell of the finished box is handed out, including those whose own F misses the
            // drop-off limit.
            for (long a = lo[0]; a <= hi[0]; ++a)
                for (long b = lo[1]; b <= hi[1]; ++b)
                    for (long k = lo[2]; k <= hi[2]; ++k) {
                        std::array<long, 3> v = {ax0[a], ax1[b], _itvl[k]};
                        // The third interval can lie below, between or above the other two, so one
                        // triplet may be reached through several cells. Sorting makes these equal,
                        // (5, 9, 2) becoming (2, 5, 9), and the pass after the loop can then drop
                        // the repeats.
                        std::sort(v.begin(), v.end());
                        cells.push_back(v);
                    }
        }
        // Boxes can hold thousands of cells: sorted in n log n, repeats of
        // overlapping boxes dropped in one pass.
        std::sort(cells.begin(), cells.end());
        cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
        std::vector<std::vector<long>>& o = out[t];
        for (int c = 0; c < 3; ++c) o[c].reserve(cells.size());
        for (const std::array<long, 3>& v : cells)
            for (int c = 0; c < 3; ++c) o[c].push_back(v[c]);
    }
}

void mk_slct_T::output(long t, std::ostream& os, long prec) const {
    (void)prec;  // the plot blocks always carry two decimals
    mk_slct_I::output(t, os, 2);
    // A trait without a triplet grid ends after the interval and pair blocks.
    if (t >= static_cast<long>(_itvl_axis.size()) || _itvl_axis[t].size() != 2) return;
    const std::vector<long>& ax0 = _itvl_axis[t][0];
    const std::vector<long>& ax1 = _itvl_axis[t][1];
    os << "_plot_interval_triplet_interaction" << std::endl;
    os << "_critical_value " << _F_crt_3D[t] << std::endl;
    // The coordinate lists follow the storage order of the grid, so x carries the fastest axis,
    // _itvl, y the second intervals and z the first. With ax0 = {2}, ax1 = {6, 9} and _itvl = {1,
    // 2, 3}, x reads 1 2 3 1 2 3, y reads 6 6 6 9 9 9 and z reads 2 six times.
    os << "_interval_x ";
    for (std::size_t a = 0; a < ax0.size(); ++a)
        for (std::size_t b = 0; b < ax1.size(); ++b)
            for (long s : _itvl) os << s << ' ';
    os << ';' << std::endl;
    os << "_interval_y ";
    for (std::size_t a = 0; a < ax0.size(); ++a)
        for (long y : ax1)
            for (long k = 0; k < _itvl_num; ++k) os << y << ' ';
    os << ';' << std::endl;
    os << "_interval_z ";
    for (long x : ax0)
        for (std::size_t b = 0; b < ax1.size(); ++b)
            for (long k = 0; k < _itvl_num; ++k) os << x << ' ';
    os << ';' << std::endl;
    // Entry n here belongs to entry n of the three coordinate lists; untested cells appear as 0.
    for (double F : _F_3D[t]) os << F << ' ';
    os << ';' << std::endl;
    os << std::endl;
}
