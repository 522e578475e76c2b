// Triplet operations of the SNP triplet engine that its mapping road does not
// call: the blocks of the candidate list and the triplet test at walking
// positions of three marker intervals.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "common/GlobVarb.h"
#include "snp/MCIM_S_T.h"
#include "snp/MCIM_S_fit.h"
#include "stats/Hend3_ST.h"

namespace {

using Vec = MCIM_S::Vec;
using Mat = MCIM_S::Mat;
using LVec = MCIM_S::LVec;

// The walking positions of an interval of length len: 0, then each previous
// position plus the step, truncated to a whole number, while below len.
void walk_positions(double len, Vec& pos) {
    pos.clear();
    // With a step of 2.5 and a length of 6 the sums 2.5, 4.5 and 6.5 are cut to 2, 4 and 6, so the
    // positions are 0, 2 and 4: the end itself is left out. A length of 0 gives no position.
    for (double u = 0.0; u < len; u = std::trunc(u + g_wk_spd)) pos.push_back(u);
}

}  // namespace

// Moves pos past the block it returns, so a caller walks the list by calling again while pos is
// below its length; a call at the end throws. After sorting, the three lists no longer match row
// by row: they hold the SNPs that occur in the block, not its triplets.
void MCIM_S_T::get_scan_buf_3D(long t, long& pos, LVec& first, LVec& second, LVec& third) const {
    first.clear();
    second.clear();
    third.clear();
    if (t < 0 || t >= static_cast<long>(_candi_tri.size()) || _candi_tri[t].size() < 3)
        throw "No candidate triplets for the trait! MCIM_S_T::get_scan_buf_3D";
    const LVec& A = _candi_tri[t][0];
    const LVec& B = _candi_tri[t][1];
    const LVec& C = _candi_tri[t][2];
    const long n = static_cast<long>(std::min(A.size(), std::min(B.size(), C.size())));
    if (pos < 0 || pos >= n) throw "Candidate position out of the list! MCIM_S_T::get_scan_buf_3D";
    // The first candidate is taken before any comparison, so pos moves by at least one. First SNPs
    // 3, 3, 4, 5, 8 give a block of four, since each is compared with the one before it and 8 - 5
    // is above 1.
    do {
        first.push_back(A[pos]);
        second.push_back(B[pos]);
        third.push_back(C[pos]);
        ++pos;
        // A block goes on while the first SNP climbs by at most one.
    } while (pos < n && A[pos] - first.back() <= 1);
    SnpFit::sort_unique(first);
    SnpFit::sort_unique(second);
    SnpFit::sort_unique(third);
}

// The checks of the step, the axes, the grid and the background columns come before any result
// table is written, so a throw from them leaves earlier results as they were.
void MCIM_S_T::scan_itvl_triplet_M(long t, long i, long j, long k, const Orders& orders) {
    static const char* const who = "MCIM_S_T::scan_itvl_triplet_M";
    // Positions are truncated to whole numbers: a step below 1 never advances.
    if (!(g_wk_spd >= 1.0)) throw std::string("The walking step must be at least 1! ") + who;
    const WalkInterval w[3] = {walk_interval(i, who), walk_interval(j, who), walk_interval(k, who)};
    Vec pos[3];
    for (int q = 0; q < 3; ++q) walk_positions(w[q].length, pos[q]);

    // Every cell the walk writes must be in the grid.
    if (t < 0 || t >= _trait_num || t >= static_cast<long>(_scan_tri.size()) || _scan_tri[t].size() < 3)
        throw std::string("No triplet grid for the trait! ") + who;
    const long snp[3] = {i, j, k};
    std::size_t start[3], size[3];
    for (int q = 0; q < 3; ++q) {
        const LVec& ax = _scan_tri[t][q];
        // The search needs each axis in rising order, and only an exact hit will do, since start
        // is the cell from which the walking positions are counted.
        const auto it = std::lower_bound(ax.begin(), ax.end(), snp[q]);
        if (it == ax.end() || *it != snp[q]) throw std::string("The triplet is not on the axes of the grid! ") + who;
        start[q] = static_cast<std::size_t>(it - ax.begin());
        size[q] = ax.size();
    }
    const bool permu = _permu_num >= 1;
    auto sized = [&](const std::vector<std::vector<Mat>>& g) {
        if (static_cast<long>(g.size()) <= t || g[t].size() != size[0]) return false;
        for (const Mat& plane : g[t]) {
            if (plane.size() != size[1]) return false;
            for (const Vec& row : plane)
                if (row.size() != size[2]) return false;
        }
        return true;
    };
    // _p_3D is written only without permutations, so its size matters only then. On an axis of 7
    // cells a walk of 3 positions may start at cell 4 (4 + 3 <= 7) but not at cell 5.
    bool fits = sized(_F_3D) && (permu || sized(_p_3D));
    for (int q = 0; q < 3; ++q) fits = fits && start[q] + pos[q].size() <= size[q];
    if (!fits) throw std::string("The triplet grid holds fewer cells than the walk writes! ") + who;
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    const std::size_t pairs =
        t < static_cast<long>(_epi_SNP.size()) && !_epi_SNP[t].empty() ? _epi_SNP[t][0].size() : 0;
    if (pairs > 0 && (t >= static_cast<long>(_X_epi.size()) || _X_epi[t].size() < pairs))
        throw std::string("The selected pairs have no test columns yet! ") + who;

    if (t >= static_cast<long>(_X_QTL.size()) || t >= static_cast<long>(_QTL_SNP.size()) ||
        _X_QTL[t].size() != _QTL_SNP[t].size())
        throw std::string("The QTL have no test columns yet! ") + who;
    std::unique_ptr<Hend3_ST> h(init_Hend3(t, _permu_num));
    for (const Mat& g : _X_QTL[t]) h->PushBackX(g);
    for (std::size_t e = 0; e < pairs; ++e) h->PushBackX(_X_epi[t][e]);
    if (permu)
        h->PrepareF_Test(orders);
    else
        h->PrepareF_Test();
    // Maxima of earlier calls are kept and only new entries start at 0, so calls for several
    // triplets build up one maximum per permutation over all their cells.
    if (permu) {
        if (_max_F_3D.size() < T) _max_F_3D.resize(T);
        if (_max_F_3D[t].size() < static_cast<std::size_t>(_permu_num))
            _max_F_3D[t].resize(static_cast<std::size_t>(_permu_num), 0.0);
    } else if (_p_3D_list.size() < T) {
        _p_3D_list.resize(T);
    }

    // The columns of j and k are the same for every position of i: made once.
    Mat xa_j(pos[1].size()), xd_j(pos[1].size()), xa_k(pos[2].size()), xd_k(pos[2].size());
    for (std::size_t s = 0; s < pos[1].size(); ++s) walk_columns(t, w[1], pos[1][s], xa_j[s], xd_j[s]);
    for (std::size_t s = 0; s < pos[2].size(); ++s) walk_columns(t, w[2], pos[2][s], xa_k[s], xd_k[s]);
    Vec xa_i, xd_i, Fs;
    Mat X;
    for (std::size_t si = 0; si < pos[0].size(); ++si) {
        walk_columns(t, w[0], pos[0][si], xa_i, xd_i);
        for (std::size_t sj = 0; sj < pos[1].size(); ++sj)
            for (std::size_t sk = 0; sk < pos[2].size(); ++sk) {
                tri_columns(t, xa_i, xd_i, xa_j[sj], xd_j[sj], xa_k[sk], xd_k[sk], X);
                double& F = _F_3D[t][start[0] + si][start[1] + sj][start[2] + sk];
                if (permu) {
                    // Fs[0] is the F that goes into the grid and Fs[r + 1] belongs to permutation
                    // r, hence the shift by one when the maxima are raised.
                    h->F_Test(X, Fs, true);
                    F = Fs.empty() ? 0.0 : Fs[0];
                    double* mx = _max_F_3D[t].data();
                    for (long r = 0; r < _permu_num && r + 1 < static_cast<long>(Fs.size()); ++r)
                        mx[r] = std::max(mx[r], Fs[r + 1]);
                } else {
                    const double p = h->F_Test(X, F, true);
                    _p_3D[t][start[0] + si][start[1] + sj][start[2] + sk] = p;
                    _p_3D_list[t].push_back(p);
                }
            }
    }
    if (_df1_3D.size() < T) _df1_3D.resize(T, 0.0);
    if (_df2_3D.size() < T) _df2_3D.resize(T, 0.0);
    h->DF(_df1_3D[t], _df2_3D[t]);
}
