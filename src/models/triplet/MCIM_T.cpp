/*
 * Searches for sets of three loci that interact. With g_3D_scan it tests a grid of positions
 * inside candidate interval triples, turns the peaks into triplets with support intervals, merges
 * their loci with those already mapped and keeps what a model selection accepts. With or without
 * the scan, MTM combines each mapped epistatic pair with a third mapped locus. The results sit in
 * the parallel lists _tri_itvl, _tri_pos and _tri_range, whose entry k describes the same triplet
 * throughout, so additions and removals must touch them all. Design columns come from the virtual
 * xA, xD and constr_tri_mat, which derived engines replace.
 */
#include "models/triplet/MCIM_T.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <utility>

#include "common/CommFunc.h"
#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "common/MatFuncSort.h"
#include "common/OmpGuard.h"
#include "common/StatFunc.h"
#include "data/data.h"
#include "engine/ScanFunc.h"
#include "selection/mk_slct.h"
#include "stats/Hend3_Permu.h"
#include "stats/Hend3_ST.h"
#include "stats/PermuKernel.h"

#ifdef _OPENMP
#include <omp.h>
#endif

MCIM_T::MCIM_T(data* d, mk_slct* s) : MCIM(d, s), MCIM_I(d, s) {}

MCIM_T::MCIM_T() = default;

MCIM_T::~MCIM_T() = default;

// A single column, the product of the three additive vectors. The dominance arguments are there
// for engines that override this function.
void MCIM_T::constr_tri_mat(long, const Vec& xA_i, const Vec&, const Vec& xA_j, const Vec&, const Vec& xA_k,
                            const Vec&, Mat& M) const {
    M.resize(1);
    inter_product(xA_i, xA_j, &xA_k, M[0]);
}

long MCIM_T::TriNum(long t) const { return t >= 0 && t < static_cast<long>(_tri_num.size()) ? _tri_num[t] : 0; }

// The order matters: the triplet stage reads the QTL and the epistatic pairs that the first two
// stages leave behind.
void MCIM_T::Mapping() {
    MapQTL();
    MapEpi();
    MapTri();
}

// Without the 3D scan, triplets come from MTM alone, with no adjustment or final selection
// afterwards. With it, the steps depend on each other: the peak filter compares with the critical
// values, the supports are derived from the filtered peak cells, MTM appends to the lists, and
// AdjTriPos needs the supports of every triplet before slct_tri tests the adjusted loci.
void MCIM_T::MapTri() {
    if (!g_3D_scan) {
        std::cout << "Searching for triplet interaction among single-locus effect QTL...\n";
        MTM();
        std::cout << "Searching for triplet interaction complete!\n\n";
        return;
    }
    std::cout << "Marker interval triplet interaction analysis ......\n\n";
    _mk_slct->SlctMkItvlTriplet();
    _mk_slct->candi_itvl_triplet(_candi_itvl_triplet);
    std::cout << "Marker interval triplet interaction analysis complete!\n\n";
    std::cout << "Partial 3D genome scan for epistasis ......\n\n";
    scan_3D();
    calcu_crt_val_3D();
    flt_scan_rst_3D(_tri_idx, _tri_itvl, _tri_pos, true);
    if (g_ShowAllPeaks) {
        flt_scan_rst_3D(_all_peak_idx_3D, _all_peak_itvl_3D, _all_peak_pos_3D, false);
        Output3DPeaks(g_precision);
    }
    calcu_tri_CI();
    MTM();
    AdjTriPos();
    slct_tri();
    std::cout << "Partial 3D genome scan complete!\n\n";
}

// ---------------------------------------------------------------------------
// 3D genome scan
// ---------------------------------------------------------------------------

bool MCIM_T::has_triplet_candidates(long t) const {
    return t >= 0 && t < static_cast<long>(_candi_itvl_triplet.size()) && _candi_itvl_triplet[t].size() >= 3 &&
           !_candi_itvl_triplet[t][0].empty();
}

void MCIM_T::scan_items_3D(long t, std::vector<TripletItem>& items) const {
    items.clear();
    if (!has_triplet_candidates(t)) return;
    const long n = static_cast<long>(_candi_itvl_triplet[t][0].size());
    std::vector<LVec> block;
    // The loop has no increment of its own; scan_block has to move p past the block it returns.
    // Within a block every combination of the three interval lists becomes an item if the
    // intervals rise and are not neighbours: (3,5,8) is kept, (3,4,8) is not.
    for (long p = 0; p < n;) {
        scan_block(_candi_itvl_triplet[t], 3, p, block);
        for (long a : block[0])
            for (long b : block[1])
                for (long c : block[2])
                    if (b - a > 1 && c - b > 1 && c - a > 1) items.push_back({a, b, c});
    }
}

void MCIM_T::init_F_3D(long t) {
    scan_axes(_candi_itvl_triplet[t], 3, _itvl_3D[t], _pos_3D[t]);
    // The grid is one flat array with the third axis running fastest: cell (x, y, z) lies at (x *
    // ny + y) * nz + z. The scan items compute the same index.
    _F_3D[t].assign(_itvl_3D[t][0].size() * _itvl_3D[t][1].size() * _itvl_3D[t][2].size(), 0.0);
}

double MCIM_T::F_3D(long t, long x, long y, long z) const { return grid_F(_F_3D[t], _itvl_3D[t], {x, y, z}); }

// Computes the columns of each axis point once, so that the items combine them instead of
// rebuilding them at every grid point. It reads the axes, so init_F_3D must have run for this
// trait.
void MCIM_T::axis_columns(long t, AxisColumns& cols) const {
    // Resized, not rebuilt: the columns of an earlier trait or scan keep
    // their storage.
    cols.xA.resize(3);
    cols.xD.resize(3);
    for (int axis = 0; axis < 3; ++axis) {
        const std::size_t n = _itvl_3D[t][axis].size();
        cols.xA[axis].resize(n);
        cols.xD[axis].resize(n);
        for (std::size_t q = 0; q < n; ++q) {
            xA(cols.xA[axis][q], t, _itvl_3D[t][axis][q], _pos_3D[t][axis][q]);
            cols.xD[axis][q].clear();  // an engine without dominance leaves it empty
            xD(cols.xD[axis][q], t, _itvl_3D[t][axis][q], _pos_3D[t][axis][q]);
        }
    }
}

// Tests all grid points of one interval triple against a model holding the mapped QTL, the mapped
// pairs and the cofactors chosen for this triple. Results go into item, which belongs to this
// call, and into the shared grid only if write_cells is set. With permutations it collects the
// maximum F of each permutation, otherwise the p value of each point.
void MCIM_T::scan_triplet_item(long t, const TripletItem& it, const std::vector<LVec>& orders,
                               const AxisColumns& cols, ScanItem& item, bool write_cells) {
    // Made and prepared here, on the item's thread, and gone with the item.
    std::unique_ptr<Hend3_ST> test(init_Hend3(t, _permu_num >= 1 ? _permu_num : 0));

    // The background stays in place while the object is in use.
    if (t < static_cast<long>(_X_QTL.size()))
        for (const Mat& X : _X_QTL[t]) test->PushBackX(X);
    if (t < static_cast<long>(_X_epi.size()))
        for (const Mat& X : _X_epi[t]) test->PushBackX(X);
    // Declared thread_local so that the pushed matrix outlives test, which is destroyed when the
    // function returns.
    thread_local Mat C;
    if (_mk_slct && _mk_slct->cofactor_mat(t, it.i, it.j, it.k, C)) test->PushBackX(C);
    Hend3_Permu* permu = _permu_num >= 1 ? dynamic_cast<Hend3_Permu*>(test.get()) : nullptr;
    // The shared table is preferred when the engine can use it; otherwise the permutation lists
    // are passed, and without permutations neither is needed.
    if (permu && _permu_table) {
        permu->PrepareF_Test(_permu_table);
    } else if (_permu_num >= 1) {
        test->PrepareF_Test(orders);
    } else {
        test->PrepareF_Test();
    }

    // The item's stretch of each axis: the test points of its interval.
    auto stretch = [](const LVec& axis, long itvl, std::size_t& first, std::size_t& count) {
        // The binary searches need the axis sorted by interval. In 2, 2, 2, 5, 5 the interval 5
        // gives first 3 and count 2; an interval that is absent gives count 0 and hence no test.
        const auto lo = std::lower_bound(axis.begin(), axis.end(), itvl);
        const auto hi = std::upper_bound(lo, axis.end(), itvl);
        first = static_cast<std::size_t>(lo - axis.begin());
        count = static_cast<std::size_t>(hi - lo);
    };
    std::size_t x0, nxi, y0, nyj, z0, nzk;
    stretch(_itvl_3D[t][0], it.i, x0, nxi);
    stretch(_itvl_3D[t][1], it.j, y0, nyj);
    stretch(_itvl_3D[t][2], it.k, z0, nzk);
    const std::size_t ny = _itvl_3D[t][1].size(), nz = _itvl_3D[t][2].size();
    double* grid = _F_3D[t].data();
    const Mat &Ax = cols.xA[0], &Dx = cols.xD[0], &Ay = cols.xA[1], &Dy = cols.xD[1], &Az = cols.xA[2],
              &Dz = cols.xD[2];

    if (_permu_num >= 1) {
        item.max_F.assign(static_cast<std::size_t>(_permu_num), 0.0);
    } else {
        item.p.reserve(nxi * nyj * nzk);
    }
    double* mx = item.max_F.data();
    // Buffers of the thread, kept from item to item so that no test point
    // allocates.
    thread_local Mat M;
    thread_local Vec Fs;
    if (permu) {
        test_grid_groups(
            *permu, nxi * nyj * nzk,
            [&](std::size_t k, Mat& M) {
                // Splits the running number k into the three axis offsets, the third fastest. With
                // nyj = 2 and nzk = 3, k = 8 gives offsets 8 / 6 = 1, 8 / 3 % 2 = 0 and 8 % 3 = 2.
                // The returned value is the cell in the whole grid, not in this item's part.
                const std::size_t a = x0 + k / (nyj * nzk), b = y0 + k / nzk % nyj, c = z0 + k % nzk;
                constr_tri_mat(t, Ax[a], Dx[a], Ay[b], Dy[b], Az[c], Dz[c], M);
                return (a * ny + b) * nz + c;
            },
            grid, write_cells, mx, true);
        test->DF(item.df1, item.df2);
        return;
    }
    for (std::size_t a = x0; a < x0 + nxi; ++a) {
        for (std::size_t b = y0; b < y0 + nyj; ++b) {
            double* row = grid + (a * ny + b) * nz;
            for (std::size_t c = z0; c < z0 + nzk; ++c) {
                constr_tri_mat(t, Ax[a], Dx[a], Ay[b], Dy[b], Az[c], Dz[c], M);
                if (_permu_num < 1) {
                    double F = 0.0;
                    item.p.push_back(test->F_Test(M, F, true));
                    if (write_cells) row[c] = F;
                } else {
                    test->F_Test(M, Fs, true);  // the form that keeps no pending copy of M
                    if (write_cells) row[c] = Fs[0];
                    // Fs[0] belongs to the observed data and Fs[m + 1] to permutation m. Taking
                    // the maximum over the points separately for each permutation keeps mx a
                    // sample of scan-wide maxima.
                    for (long m = 0; m < _permu_num; ++m) mx[m] = std::max(mx[m], Fs[m + 1]);
                }
            }
        }
    }
    test->DF(item.df1, item.df2);
}

// Runs a single triple outside the full scan, through the same item and merge code. The axes and
// the grid of trait t must already be set up. Maxima of the right length are kept, so that
// repeated calls can add to them.
void MCIM_T::scan_itvl_triplet(long t, long i, long j, long k, std::vector<LVec> orders) {
    grow(_max_F_3D, _trait_num);
    grow(_p_3D, _trait_num);
    grow(_df1_3D, _trait_num);
    grow(_df2_3D, _trait_num);
    if (_permu_num >= 1 && static_cast<long>(_max_F_3D[t].size()) != _permu_num)
        _max_F_3D[t].assign(static_cast<std::size_t>(_permu_num), 0.0);
    AxisColumns cols;
    axis_columns(t, cols);
    ScanItem item;
    with_given_orders([&] { scan_triplet_item(t, {i, j, k}, orders, cols, item, true); });
    Vec none;
    merge_scan_items({item}, _permu_num >= 1 ? _max_F_3D[t] : none, _permu_num >= 1 ? none : _p_3D[t],
                     _df1_3D[t], _df2_3D[t]);
}

void MCIM_T::scan_3D() {
    reset_grid_scan(3, _F_3D, _itvl_3D, _pos_3D, _df1_3D, _df2_3D, _max_F_3D, _p_3D);
    std::vector<TripletItem> work;
    std::vector<std::array<long, 3>> keys;
    std::vector<char> writes;
    std::vector<LVec> orders;
    // The axis columns of the thread that runs scans, kept from scan to scan
    // and read by every item through this reference (a thread_local named
    // inside the loop would be the worker's own).
    thread_local AxisColumns main_cols;
    AxisColumns& cols = main_cols;
    for (long t = 0; t < _trait_num; ++t) {
        if (!has_triplet_candidates(t)) continue;
        scan_items_3D(t, work);
        const long N = static_cast<long>(work.size());
        keys.clear();
        for (const TripletItem& it : work) keys.push_back({it.i, it.j, it.k});
        // The same triple can arise from more than one block, and its items would then store into
        // the same cells from different threads. The flags in writes decide which items may store.
        ScanFunc::last_writers(keys, writes);

        orders.clear();
        _permu_table.reset();
        if (_permu_num >= 1) {
            // One checked table of the orders for the engines of every item.
            _permu_table = _data->OrderTable(t, _permu_num, static_cast<long>(_Y[t].size()));
            // Without it the items take the lists themselves (and refuse bad ones).
            if (!_permu_table) _data->GenertPermuSeq(t, orders, _permu_num);
        }
        init_F_3D(t);
        axis_columns(t, cols);

        // The thread count of --threads; the 3D scan announces none.
#ifdef _OPENMP
        if (g_Threads != 0) omp_set_num_threads(g_Threads);
#endif
        Vec none;
        try {
            run_scan_items(
                N, true,
                [&](long m, ScanItem& item) { scan_triplet_item(t, work[m], orders, cols, item, writes[m] != 0); },
                _permu_num >= 1 ? _max_F_3D[t] : none, _permu_num >= 1 ? none : _p_3D[t], _df1_3D[t], _df2_3D[t]);
        } catch (...) {
            // scan_triplet_item uses the table whenever it is set, so it is dropped on the error
            // path too; otherwise a later scan could run with this trait's orders.
            _permu_table.reset();
            throw;
        }
        _permu_table.reset();
    }
}

// ---------------------------------------------------------------------------
// Critical values, peaks, support intervals
// ---------------------------------------------------------------------------

bool MCIM_T::tested_3D(long t) const {
    // Positive degrees of freedom show that at least one test was made; a trait with candidates
    // can still have no item, when all its combinations hold neighbouring intervals.
    return has_triplet_candidates(t) && t < static_cast<long>(_df1_3D.size()) && _df1_3D[t] > 0 &&
           _df2_3D[t] > 0;
}

void MCIM_T::calcu_crt_val_3D() {
    crt_vals_of_scan(_max_F_3D, _p_3D, _df1_3D, _df2_3D, [this](long t) { return tested_3D(t); }, _crt_F_3D,
                     _crt_p_3D);
}

// With above set, only tested traits take part and a peak must also reach the critical F, so
// calcu_crt_val_3D has to run first. With a critical F of 12.5, a peak of 8 is left out of the
// triplets but still enters the list of all peaks.
void MCIM_T::flt_scan_rst_3D(std::vector<std::vector<LVec>>& cells, std::vector<std::vector<LVec>>& itvl,
                             std::vector<std::vector<Vec>>& pos, bool above) {
    // Every peak needs an F of at least 1; a point equal to the critical F
    // passes.
    grid_scan_peaks(
        3, _F_3D, _itvl_3D, _pos_3D, [&](long t) { return has_triplet_candidates(t) && (!above || tested_3D(t)); },
        [&](long t, double F, bool) { return !(F < 1.0 || (above && F < _crt_F_3D[t])); }, cells, itvl, pos);
}

void MCIM_T::calcu_tri_CI() {
    grid_supports(3, _tri_idx, _F_3D, _itvl_3D, _pos_3D, _df1_3D, _df2_3D, _tri_range);
    // Later steps append and erase triplets without touching the cell indices, so these are
    // emptied once the supports have been derived from them.
    _tri_idx.assign(static_cast<std::size_t>(_trait_num), std::vector<LVec>(3));
}

void MCIM_T::Output3DPeaks(long precision) {
    (void)precision;  // F values print with 2 decimals
    all_peaks_texts("_all_peaks_3D", 3, _F_3D, _itvl_3D, _crt_F_3D, _all_peak_idx_3D, _all_peak_itvl_3D,
                    _all_peak_pos_3D, _all_peaks_txt_3D);
}

// ---------------------------------------------------------------------------
// Search among mapped loci, adjustment, selection
// ---------------------------------------------------------------------------

void MCIM_T::ensure_triplet_lists(long t) {
    const std::size_t T = static_cast<std::size_t>(std::max(_trait_num, t + 1));
    grow(_tri_itvl, static_cast<long>(T));
    grow(_tri_pos, static_cast<long>(T));
    grow(_tri_range, static_cast<long>(T));
    if (_tri_itvl[t].size() < 3) _tri_itvl[t].resize(3);
    if (_tri_pos[t].size() < 3) _tri_pos[t].resize(3);
    // Locus l has its left bound in list 2 * l and its right bound in list 2 * l + 1, hence six
    // lists for three loci.
    if (_tri_range[t].size() < 6) _tri_range[t].resize(6);
}

// Removes entry k from all parallel lists. Later triplets move down by one, so a caller that
// erases several must go from the back or adjust its index.
void MCIM_T::erase_triplet(long t, long k) {
    auto drop = [k](auto& v) {
        if (k < static_cast<long>(v.size())) v.erase(v.begin() + k);
    };
    for (LVec& v : _tri_itvl[t]) drop(v);
    for (Vec& v : _tri_pos[t]) drop(v);
    if (t < static_cast<long>(_tri_range.size()))
        for (Vec& v : _tri_range[t]) drop(v);
}

void MCIM_T::MTM() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    if (!g_3D_scan) {
        // Without a scan the lists start empty here. After a scan they hold its peaks, and the
        // triplets found below are appended.
        _tri_itvl.assign(T, std::vector<LVec>(3));
        _tri_pos.assign(T, std::vector<Vec>(3));
        _tri_range.assign(T, std::vector<Vec>(6));
    }
    // One mapped locus: its coordinate on the whole map and where it lies.
    struct Locus {
        double coord, pos, left, right;
        long itvl;
    };
    std::vector<Locus> loci;
    Vec distinct;
    std::vector<Mat> cand;
    std::vector<std::pair<long, long>> made;  // (pair, locus) of each candidate
    Vec xA_i, xD_i, xA_j, xD_j, xA_k, xD_k;
    for (long t = 0; t < _trait_num; ++t) {
        ensure_triplet_lists(t);
        const long m = t < static_cast<long>(_epi_itvl.size()) && _epi_itvl[t].size() >= 2
                           ? static_cast<long>(_epi_itvl[t][0].size())
                           : 0;
        if (m == 0) continue;
        const long nq = t < static_cast<long>(_QTL_itvl.size()) ? static_cast<long>(_QTL_itvl[t].size()) : 0;
        loci.clear();
        // QTL come first, then two entries per pair, so the loci of pair e are found at nq + 2 * e
        // and the entry after it. The indexing below relies on this layout.
        for (long q = 0; q < nq; ++q)
            loci.push_back({_data->M0_dst(_QTL_itvl[t][q]), _QTL_pos[t][q], _QTL_range[t][0][q], _QTL_range[t][1][q],
                            _QTL_itvl[t][q]});
        for (long e = 0; e < m; ++e)
            for (int l = 0; l < 2; ++l)
                loci.push_back({_data->M0_dst(_epi_itvl[t][l][e]), _epi_pos[t][l][e], _epi_range[t][2 * l][e],
                                _epi_range[t][2 * l + 1][e], _epi_itvl[t][l][e]});
        distinct.clear();
        for (const Locus& l : loci) distinct.push_back(l.coord);
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        // A triplet needs a third coordinate besides the two of a pair.
        if (distinct.size() <= 2) continue;

        cand.clear();
        made.clear();
        for (long e = 0; e < m; ++e) {
            const std::size_t li = static_cast<std::size_t>(nq + 2 * e), lj = li + 1;
            for (double c : distinct) {
                if (CommFunc::FloatEqual(c, loci[li].coord) || CommFunc::FloatEqual(c, loci[lj].coord)) continue;
                // Takes the first locus with this coordinate, so a QTL is preferred to a member of
                // a pair. The search ends and the exact comparison holds because c was copied from
                // one of the loci.
                std::size_t v = 0;
                while (loci[v].coord != c) ++v;
                // The third locus must be at least two intervals away from both members of the
                // pair, as in the scan: next to interval 7, the intervals 6, 7 and 8 are refused.
                if (std::labs(loci[v].itvl - loci[li].itvl) <= 1 || std::labs(loci[v].itvl - loci[lj].itvl) <= 1)
                    continue;
                xA(xA_i, t, loci[li].itvl, loci[li].pos);
                xD(xD_i, t, loci[li].itvl, loci[li].pos);
                xA(xA_j, t, loci[lj].itvl, loci[lj].pos);
                xD(xD_j, t, loci[lj].itvl, loci[lj].pos);
                xA(xA_k, t, loci[v].itvl, loci[v].pos);
                xD(xD_k, t, loci[v].itvl, loci[v].pos);
                cand.emplace_back();
                constr_tri_mat(t, xA_i, xD_i, xA_j, xD_j, xA_k, xD_k, cand.back());
                made.push_back({e, static_cast<long>(v)});
            }
        }
        // No candidate, nothing to select (and no level to divide out).
        if (cand.empty()) continue;
        std::vector<long> sel = select_triplets(t, cand);
        std::sort(sel.begin(), sel.end());
        for (long s : sel) {
            const long e = made[s].first;
            const Locus three[3] = {loci[static_cast<std::size_t>(nq + 2 * e)],
                                    loci[static_cast<std::size_t>(nq + 2 * e + 1)],
                                    loci[static_cast<std::size_t>(made[s].second)]};
            Vec key{three[0].coord, three[1].coord, three[2].coord};
            LVec order{0, 1, 2};
            // key and order are sorted together, so order[r] tells which of the three loci goes
            // into slot r. The slots then follow the map whatever pair the triplet was built from.
            MatFunc::MergeSort(key, order);
            for (int r = 0; r < 3; ++r) {
                const Locus& l = three[order[r]];
                _tri_itvl[t][r].push_back(l.itvl);
                _tri_pos[t][r].push_back(l.pos);
                _tri_range[t][2 * r].push_back(l.left);
                _tri_range[t][2 * r + 1].push_back(l.right);
            }
        }
    }
}

bool MCIM_T::AdjTriPosByMQTL(long t, long& itvl, double& pos, double& left, double& right) const {
    if (t >= static_cast<long>(_QTL_itvl.size())) return false;
    return AdjEpiPosByMQTL(t, itvl, pos, left, right);
}

// Replaces a triplet's locus by a member of a mapped pair on the same linkage group whose support
// overlaps and is no wider. A support of 20 to 50 gives way to one of 30 to 45, but not to one of
// 40 to 80. The first match wins, even if a later one is narrower. On false the arguments are
// unchanged.
bool MCIM_T::AdjTriPosByEpi(long t, long& itvl, double& pos, double& left, double& right) const {
    if (t >= static_cast<long>(_epi_itvl.size()) || _epi_itvl[t].size() < 2) return false;
    const long g = _data->LG(itvl);
    for (std::size_t e = 0; e < _epi_itvl[t][0].size(); ++e) {
        for (int l = 0; l < 2; ++l) {
            const long I2 = _epi_itvl[t][l][e];
            const double L2 = _epi_range[t][2 * l][e], R2 = _epi_range[t][2 * l + 1][e];
            if (_data->LG(I2) != g || !overlap(left, right, L2, R2) || R2 - L2 > right - left) continue;
            itvl = I2;
            pos = _epi_pos[t][l][e];
            left = L2;
            right = R2;
            return true;
        }
    }
    return false;
}

void MCIM_T::AdjTriPosByTri(long t, long& itvl, double& pos, double& left, double& right) const {
    adopt_narrower_locus(_tri_itvl[t], _tri_pos[t], _tri_range[t], itvl, pos, left, right);
}

// Moves each locus to an already mapped one where supports allow, trying QTL first, then pairs,
// then the other triplets; the first source that succeeds ends the search for that locus.
// Different triplets can become identical this way, so repeats are removed only afterwards.
void MCIM_T::AdjTriPos() {
    for (long t = 0; t < _trait_num; ++t) {
        if (t >= static_cast<long>(_tri_itvl.size()) || _tri_itvl[t].size() < 3) continue;
        const long n = static_cast<long>(_tri_itvl[t][0].size());
        if (n == 0) continue;
        each_item_locus(_tri_itvl[t], _tri_pos[t], _tri_range[t], 3, [&](long& I, double& P, double& L, double& R) {
            if (AdjTriPosByMQTL(t, I, P, L, R)) return;
            if (AdjTriPosByEpi(t, I, P, L, R)) return;
            if (n >= 2) AdjTriPosByTri(t, I, P, L, R);
        });
        if (n < 2) continue;
        // Adjustment can leave the slots out of order, so triplets are compared as sorted interval
        // sets: (9,4,15) equals (4,9,15). Positions within the intervals are not compared.
        auto sorted = [&](long k) {
            std::array<long, 3> s = {_tri_itvl[t][0][k], _tri_itvl[t][1][k], _tri_itvl[t][2][k]};
            std::sort(s.begin(), s.end());
            return s;
        };
        drop_repeats([&] { return static_cast<long>(_tri_itvl[t][0].size()); },
                     [&](long a, long b) { return sorted(a) == sorted(b); }, [&](long a) { erase_triplet(t, a); });
    }
}

// Selects among the candidates with the mapped QTL and pairs as background and returns indices
// into cand. The significance level is adjusted to the number of candidates, so cand must not be
// empty; both callers see to that. No permutations are used.
std::vector<long> MCIM_T::select_triplets(long t, const std::vector<Mat>& cand) {
    std::unique_ptr<Hend3_ST> h(init_Hend3(t, 0));
    if (t < static_cast<long>(_X_QTL.size()))
        for (const Mat& X : _X_QTL[t]) h->PushBackX(X);
    if (t < static_cast<long>(_X_epi.size()))
        for (const Mat& X : _X_epi[t]) h->PushBackX(X);
    const double level = mk_slct::sidak_level(g_SL_QTL, static_cast<long>(cand.size()));
    return h->ModelSlct(cand, level, level, 2, false);
}

void MCIM_T::slct_tri() {
    std::vector<Mat> cand;
    Vec xA_[3], xD_[3];
    for (long t = 0; t < _trait_num; ++t) {
        if (t >= static_cast<long>(_tri_itvl.size()) || _tri_itvl[t].size() < 3) continue;
        const long n = static_cast<long>(_tri_itvl[t][0].size());
        if (n < 2) continue;  // a single triplet stays without a test
        cand.assign(static_cast<std::size_t>(n), Mat());
        for (long k = 0; k < n; ++k) {
            for (int l = 0; l < 3; ++l) {
                xA(xA_[l], t, _tri_itvl[t][l][k], _tri_pos[t][l][k]);
                xD(xD_[l], t, _tri_itvl[t][l][k], _tri_pos[t][l][k]);
            }
            constr_tri_mat(t, xA_[0], xD_[0], xA_[1], xD_[1], xA_[2], xD_[2], cand[k]);
        }
        const std::vector<long> sel = select_triplets(t, cand);
        // Erasing from the back keeps the remaining indices equal to those in sel. With four
        // triplets and sel 0 and 2, entry 3 goes first, then 1; an empty selection removes them
        // all.
        for (long k = n - 1; k >= 0; --k)
            if (std::find(sel.begin(), sel.end(), k) == sel.end()) erase_triplet(t, k);
    }
}
