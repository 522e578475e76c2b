// The SNP epistasis engine's candidate pairs, the critical value of the 2D
// scan and the peaks of its pair grid (the scan itself: MCIM_S_I_scan2d.cpp).
#include "snp/MCIM_S_I.h"

#include <algorithm>
#include <iostream>

#include "common/GlobVarb.h"
#include "common/StatFunc.h"
#include "data/data.h"
#include "engine/ScanFunc.h"

MCIM_S_I::MCIM_S_I(data* d) : MCIM_S(d) {}

MCIM_S_I::MCIM_S_I() = default;

MCIM_S_I::~MCIM_S_I() = default;

// The single column is code 0 of the first SNP times code 0 of the second, which is the AA product
// that twi_columns builds.
void MCIM_S_I::pair_products(long& codes, std::vector<int>& fa, std::vector<int>& fb) const {
    codes = 1;
    fa.assign(1, 0);
    fb.assign(1, 0);
}

// Walks the families in binary order: f = 0, 1, 2, 3 gives fa = 0, 0, 1, 1 and fb = 0, 1, 0, 1,
// that is AA, AD, DA, DD. Without high-order epistasis the loop stops after AA, though two codes
// are still announced.
void MCIM_S_I::dom_pair_products(long& codes, std::vector<int>& fa, std::vector<int>& fb) {
    codes = 2;
    const int kinds = g_MapHighOrderEpi ? 4 : 1;
    fa.clear();
    fb.clear();
    for (int f = 0; f < kinds; ++f) {  // as pair_factors
        fa.push_back(f < 2 ? 0 : 1);
        fb.push_back(f % 2 == 0 ? 0 : 1);
    }
}

// The checks come before the pointer loops, which index both vectors by the length of the first
// and would otherwise read past a shorter second one.
void MCIM_S_I::twi_columns(long, const Vec& xA_i, const Vec&, const Vec& xA_j, const Vec&, Mat& X) const {
    if (xA_i.empty() || xA_j.empty()) throw "Empty vector! MatFunc::comp_product";
    if (xA_i.size() != xA_j.size()) throw "Two vector mismatch! MatFunc::comp_product";
    X.resize(1);
    Vec& c = X[0];
    c.resize(xA_i.size());
    // Through plain pointers, in vector steps (a pair scan makes one column
    // per pair; each value is still one product).
    const std::size_t n = c.size();
    const double* a = xA_i.data();
    const double* b = xA_j.data();
    double* out = c.data();
    if (InterPlain()) {
#pragma omp simd
        for (std::size_t k = 0; k < n; ++k) out[k] = a[k] * b[k];
        return;
    }
    // Codes that are not centred (a backcross): the product of centred codes.
    const InterCode::Centre centre = _inter_code;
#pragma omp simd
    for (std::size_t k = 0; k < n; ++k) out[k] = centre(a[k]) * centre(b[k]);
}

// The columns cover every observation row; rows missing at either SNP are not removed here but
// returned, so the caller has to leave them out.
MCIM_S::LVec MCIM_S_I::constr_twi_mat(long t, long snp_i, long snp_j, const Vec& xA_i, const Vec& xD_i,
                                      const Vec& xA_j, const Vec& xD_j, Mat& X) const {
    twi_columns(t, xA_i, xD_i, xA_j, xD_j, X);
    return _data->miss_mk_indi(t, {snp_i, snp_j});
}

MCIM_S::LVec MCIM_S_I::constr_twi_mat_(long t, long, long, const Vec& xA_i, const Vec&, const Vec& xA_j,
                                       const Vec&, float* buf, int row) const {
    const long n = _obs_num[t];
    // The codes may be longer than the trait's observation count, since just the first n are used;
    // shorter ones are refused.
    if (static_cast<long>(xA_i.size()) < n || static_cast<long>(xA_j.size()) < n)
        throw "Two vector mismatch! MatFunc::comp_product";
    // Rows lie end to end, so row 2 with 100 observations starts at element 200. The offset is
    // formed in size_t because row times n can exceed an int in a large buffer.
    float* out = buf + static_cast<std::size_t>(row) * static_cast<std::size_t>(n);
    if (InterPlain()) {
        for (long k = 0; k < n; ++k) out[k] = static_cast<float>(xA_i[k] * xA_j[k]);
    } else {
        for (long k = 0; k < n; ++k) out[k] = static_cast<float>(InterCode(xA_i[k]) * InterCode(xA_j[k]));
    }
    return LVec();
}

void MCIM_S_I::Mapping() {
    MapQTL();
    MapEpi();
}

long MCIM_S_I::EpiNum(long t) const {
    return t < static_cast<long>(_epi_num.size()) ? _epi_num[t] : 0;
}

// The steps depend on each other: the scan needs the candidates, the critical value needs the
// scan's degrees of freedom, and the filter needs both the grid and the critical value. With
// g_mdl_slct at -1 the peaks above the critical value stay in _epi_SNP without a selection.
void MCIM_S_I::MapEpi() {
    std::cout << "2D genome scan for epistasis ......\n\n";
    candi_itvl_pair(_candi_pair);
    scan_2D();
    calcu_crt_val_2D();
    flt_scan_rst_2D(_peak_2D, _epi_SNP, true);
    // This second pass ignores the critical value and fills separate tables, so the pairs handed
    // to the selection are unaffected.
    if (g_ShowAllPeaks) {
        flt_scan_rst_2D(_all_peak_2D, _all_peak_pair, false);
        Output2DPeaks(g_precision);
    }
    std::cout << "\n\nModel Selection Begin in Mapping Epistasis!\n\n";
    if (g_mdl_slct != -1) slct_epi();
    std::cout << "\nModel Selection Complete in Mapping Epistasis!\n";
    std::cout << "\n\n2D genome scan complete!\n\n";
    ObtainMissIndi_2D();
}

// Lists each trait's pairs to test: every pair in a full 2D scan, otherwise the pairs with at
// least one SNP inside a QTL support interval. Band marks are set for the engine's own candidate
// table alone; a full scan listed into another table is written out whatever its size.
void MCIM_S_I::candi_itvl_pair(std::vector<LMat>& pairs) {
    if (pairs.size() < static_cast<std::size_t>(_trait_num)) pairs.resize(static_cast<std::size_t>(_trait_num));
    if (&pairs == &_candi_pair) _banded_2D.assign(static_cast<std::size_t>(_trait_num), 0);
    // A full grid beyond the bound is scanned in bands of rows, its pairs
    // never listed: the lists alone would grow with the square of the SNPs.
    bool band = false;
    if (g_2D_scan && _snp_num >= 2 && &pairs == &_candi_pair) {
        const double side = static_cast<double>(_snp_num - 1);
        const double tables = _permu_num >= 1 ? 1.0 : 2.0;
        // Estimates the bytes of the F grid, doubled by a p grid when there are no permutations.
        // With 10001 SNPs the side is 10000, so 8-byte doubles need 1.6 GB without permutations
        // and 0.8 GB with them. Working in double keeps the product from overflowing.
        band = side * side * tables * sizeof(double) > static_cast<double>(_grid_limit_2D);
    }
    for (long t = 0; t < _trait_num; ++t) {
        LMat& P = pairs[t];
        P.resize(2);
        LVec& A = P[0];
        LVec& B = P[1];
        if (g_2D_scan && band) {
            A.clear();
            B.clear();
            _banded_2D[static_cast<std::size_t>(t)] = 1;
            continue;
        }
        if (g_2D_scan) {
            if (_snp_num >= 2) {
                const std::size_t n = static_cast<std::size_t>(_snp_num);
                A.reserve(A.size() + n * (n - 1) / 2);
                B.reserve(B.size() + n * (n - 1) / 2);
            }
            // Each unordered pair appears once with the smaller index first, so 4 SNPs give 6
            // pairs.
            for (long i = 0; i < _snp_num; ++i)
                for (long j = i + 1; j < _snp_num; ++j) {
                    A.push_back(i);
                    B.push_back(j);
                }
            continue;
        }
        LVec L;
        if (t < static_cast<long>(_QTL_CI.size()) && _QTL_CI[t].size() == 2)
            for (std::size_t q = 0; q < _QTL_SNP[t].size() && q < _QTL_CI[t][0].size(); ++q)
                for (long s = _QTL_CI[t][0][q]; s <= _QTL_CI[t][1][q]; ++s) L.push_back(s);
        // A sorted copy serves the membership test, while L keeps the order of the QTL.
        LVec sorted(L);
        std::sort(sorted.begin(), sorted.end());
        for (long a : L)
            for (long b = 0; b < _snp_num; ++b) {
                if (b == a) continue;
                // When both SNPs lie in support intervals the pair is already listed from the
                // smaller one. With intervals holding 3 and 5 among 6 SNPs, 3 is paired with 0, 1,
                // 2, 4, 5 and 5 with 0, 1, 2, 4. The first SNP can thus be the larger index here.
                if (b < a && std::binary_search(sorted.begin(), sorted.end(), b)) continue;
                A.push_back(a);
                B.push_back(b);
            }
    }
}

// Builds the grid axes from the candidates and resets the cells. A full scan of 4 SNPs gets rows
// 0, 1, 2 and columns 1, 2, 3, so some cells match no candidate; they keep F 0 and p 1 and so read
// as no effect.
void MCIM_S_I::init_F_2D(long t) {
    LMat& axes = _scan_pair[t];
    axes.assign(2, LVec());
    // The distinct SNPs of each side in one pass (a full scan has n^2 / 2
    // candidates; SNP indices lie below _snp_num).
    const long S = std::max(_snp_num, 0L);
    std::vector<char> seen(static_cast<std::size_t>(S));
    for (int a = 0; a < 2; ++a) {
        std::fill(seen.begin(), seen.end(), 0);
        LVec extra;  // beyond _snp_num: kept, though no data SNP is there
        for (long s : _candi_pair[t][a]) {
            if (s >= 0 && s < S)
                seen[s] = 1;
            else
                extra.push_back(s);
        }
        for (long s = 0; s < S; ++s)
            if (seen[s]) axes[a].push_back(s);
        if (!extra.empty()) {
            axes[a].insert(axes[a].end(), extra.begin(), extra.end());
            // The merged axis must be sorted and free of repeats, because cell_of finds a SNP's
            // place by binary search.
            std::sort(axes[a].begin(), axes[a].end());
            axes[a].erase(std::unique(axes[a].begin(), axes[a].end()), axes[a].end());
        }
    }
    const std::size_t R = axes[0].size(), C = axes[1].size();
    _F_2D[t].assign(R, Vec(C, 0.0));
    if (_permu_num < 1) _p_2D[t].assign(R, Vec(C, 1.0));
}

// Expects both SNPs on the trait's axes. For a SNP that is absent the search yields its insertion
// place, with no sign that it was not found.
void MCIM_S_I::cell_of(long t, long i, long j, long& r, long& c) const {
    const LVec& A = _scan_pair[t][0];
    const LVec& B = _scan_pair[t][1];
    r = static_cast<long>(std::lower_bound(A.begin(), A.end(), i) - A.begin());
    c = static_cast<long>(std::lower_bound(B.begin(), B.end(), j) - B.begin());
}

bool MCIM_S_I::banded_2D(long t) const {
    return t >= 0 && t < static_cast<long>(_banded_2D.size()) && _banded_2D[static_cast<std::size_t>(t)];
}

// A banded trait has empty candidate lists although it tests every pair, so the answer comes from
// the SNP count instead.
bool MCIM_S_I::has_pair_candidates(long t) const {
    if (banded_2D(t)) return _snp_num >= 2;
    return t < static_cast<long>(_candi_pair.size()) && _candi_pair[t].size() == 2 && !_candi_pair[t][0].empty();
}


bool MCIM_S_I::approx_cell_2D(long t, long r, long c) const {
    if (t < 0 || t >= static_cast<long>(_approx_2D.size()) || _approx_2D[t].empty()) return false;
    // The flags are one flat row-major array: with 50 columns, row 2 and column 7 is element 107.
    return _approx_2D[t][static_cast<std::size_t>(r) * _scan_pair[t][1].size() + static_cast<std::size_t>(c)] != 0;
}

bool MCIM_S_I::tested_2D(long t) const {
    return has_pair_candidates(t) && t < static_cast<long>(_df1_2D.size()) && _df1_2D[t] > 0 &&
           _df2_2D[t] > 0;
}

void MCIM_S_I::calcu_crt_val_2D() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _crt_p_2D.assign(T, 0.0);
    _crt_F_2D.assign(T, 0.0);
    for (long t = 0; t < _trait_num; ++t) {
        if (!has_pair_candidates(t)) continue;
        const long long n = _snp_num;
        // Half the squared SNP count stands for the number of tests, whatever was actually listed:
        // 1000 SNPs give 500000 and a critical p of 2e-9. It is computed in long long because the
        // square can exceed a 32-bit long.
        const long long Q = (n * n) >> 1;
        _crt_p_2D[t] = 0.001 / static_cast<double>(Q);
        // Without any test of full rank there is no F to compare with.
        if (tested_2D(t)) _crt_F_2D[t] = StatFunc::F_val(_df1_2D[t], _df2_2D[t], _crt_p_2D[t]);
    }
}

// Collects the grid's local peaks as cell indices and as SNP pairs, two parallel tables in the
// same order. With above set, a peak must also pass the critical value: F at least the critical F
// and at least 1 with permutations, p at most the critical p without. New peaks are appended to
// what a trait's lists already hold.
void MCIM_S_I::flt_scan_rst_2D(std::vector<LMat>& cells, std::vector<LMat>& pairs, bool above) {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    if (cells.size() < T) cells.resize(T);
    if (pairs.size() < T) pairs.resize(T);
    const bool permu = _permu_num >= 1;
    std::vector<LVec> lo(2), hi(2), found;
    Vec grid;
    for (long t = 0; t < _trait_num; ++t) {
        cells[t].resize(2);
        pairs[t].resize(2);
        if (!has_pair_candidates(t) || t >= static_cast<long>(_scan_pair.size()) || _scan_pair[t].size() < 2 ||
            _scan_pair[t][0].empty())
            continue;
        // Without a valid test there is no critical value to pass.
        if (above && !tested_2D(t)) continue;
        const LVec& A = _scan_pair[t][0];
        const LVec& B = _scan_pair[t][1];
        const double Fc = _crt_F_2D[t], Pc = _crt_p_2D[t];
        if (banded_2D(t)) {
            // The scan kept the cells no cell of their window exceeds.
            for (const GridPeak& g : _grid_peaks_2D[t]) {
                if (above && (permu ? (g.F < Fc || g.F < 1.0) : g.p > Pc)) continue;
                cells[t][0].push_back(g.r);
                cells[t][1].push_back(g.c);
                pairs[t][0].push_back(A[g.r]);
                pairs[t][1].push_back(B[g.c]);
            }
            continue;
        }
        const Mat& F = _F_2D[t];
        const Mat* P = permu ? nullptr : &_p_2D[t];
        // Windows of at most 5 places each way, never across a run's end.
        ScanFunc::peak_windows(edges(A, g_2D_scan), 5, lo[0], hi[0]);
        ScanFunc::peak_windows(edges(B, true), 5, lo[1], hi[1]);
        // Without permutations the cells compare their p-values.
        grid.clear();
        append_grid(permu ? F : *P, !permu, grid);
        ScanFunc::grid_peaks(
            grid, lo, hi,
            [&](const long* at, double, bool) {
                const long r = at[0], c = at[1];
                // In a scan around QTL a SNP can stand on both axes; the cell that pairs it with
                // itself is no pair and is refused as a peak.
                if (B[c] == A[r]) return false;
                if (!above) return true;
                return permu ? !(F[r][c] < Fc || F[r][c] < 1.0) : !((*P)[r][c] > Pc);
            },
            found);
        for (std::size_t k = 0; k < found[0].size(); ++k) {
            // The search reports places in the grid, which the axes turn into SNP indices.
            cells[t][0].push_back(found[0][k]);
            cells[t][1].push_back(found[1][k]);
            pairs[t][0].push_back(A[found[0][k]]);
            pairs[t][1].push_back(B[found[1][k]]);
        }
    }
}

// Returns the exact F of a cell from the cheapest source: the held grid, the kept peaks of a
// banded trait, or a new test. A retested value is not stored, so repeated calls for such a cell
// repeat the work.
double MCIM_S_I::cell_F_2D(long t, long r, long c) const {
    if (!banded_2D(t)) {
        if (!approx_cell_2D(t, r, c)) return _F_2D[t][r][c];
        double F = 0.0, p = 1.0;
        test_cell_2D(t, r, c, F, p);
        return F;
    }
    const std::vector<GridPeak>& g = _grid_peaks_2D[t];
    // The binary search relies on the kept peaks being ordered by row and then by column; in
    // another order a stored peak could be missed and tested again.
    const auto it = std::lower_bound(g.begin(), g.end(), std::make_pair(r, c),
                                     [](const GridPeak& a, const std::pair<long, long>& b) {
                                         return a.r != b.first ? a.r < b.first : a.c < b.second;
                                     });
    if (it != g.end() && it->r == r && it->c == c) return it->F;
    double F = 0.0, p = 1.0;
    test_cell_2D(t, r, c, F, p);
    return F;
}
