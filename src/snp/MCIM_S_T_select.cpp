// Which SNP triplets enter the full model: triplets of a selected pair with a
// further mapped locus (forward selection at the level shared out over the
// candidates), triplet SNPs moved onto mapped loci whose support intervals
// overlap theirs, equal triplets merged, and a forward selection among them
// all; then the triplets' test columns and the rows missing at any mapped
// SNP.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "common/MatFuncSort.h"
#include "data/data.h"
#include "snp/MCIM_S_T.h"
#include "snp/MCIM_S_fit.h"
#include "stats/BackgroundModel.h"
#include "stats/Hend3_ST.h"

namespace {

using Vec = MCIM_S::Vec;
using Mat = MCIM_S::Mat;
using LVec = MCIM_S::LVec;
using LMat = MCIM_S::LMat;

// The model the triplet candidates are selected against: trait t's mean,
// blocks and environments (no covariates), its QTL and its pairs, all without
// the rows D. sub and mapped hold the columns the model reads.
struct Background {
    // The columns are declared ahead of the model, so on destruction the model goes first and
    // never outlives the columns it reads.
    BackgroundModel::Subset sub;
    std::vector<Mat> mapped;
    std::unique_ptr<Hend3_ST> model;

    // D has to be complete, sorted and free of repeats here, as both callers make it: the
    // background and the mapped columns are cut by the same list, so their rows stay aligned with
    // candidates cut by D as well.
    Background(const MCIM_S& e, long t, const LVec& D) {
        const BackgroundModel::Tables b = e.background(false);
        BackgroundModel::subset(b, t, D, sub);
        if (t < static_cast<long>(e._X_QTL.size())) mapped.insert(mapped.end(), e._X_QTL[t].begin(), e._X_QTL[t].end());
        if (t < static_cast<long>(e._X_epi.size())) mapped.insert(mapped.end(), e._X_epi[t].begin(), e._X_epi[t].end());
        // The copies are cut before any is handed over, and mapped does not grow or change
        // afterwards, because the model goes on reading these columns.
        for (Mat& g : mapped)
            for (Vec& c : g) BackgroundModel::keep_rows(c, D);
        model.reset(BackgroundModel::F_test(b, sub, 0));
        for (const Mat& g : mapped) model->PushBackX(g);
    }
};

// Intervals are closed, so a shared end counts: 10..20 and 20..30 overlap, 10..20 and 21..30 do
// not.
bool overlap(long L, long R, long l, long r) { return l <= R && L <= r; }

// Moves a triplet locus (snp, left, right) onto a locus of its linkage group
// among the entries of snps (members lists; member m's support interval in
// CI[2m], CI[2m + 1]) whose interval overlaps its own and is narrower: onto
// the first one (first), or through each in turn, the interval narrowing as
// it goes. Says whether it moved.
bool move_to_narrower(const data& d, const LMat& snps, const LMat& CI, int members, bool first, long& snp,
                      long& left, long& right) {
    // SNP indices are 0-based here while LG takes them from 1, hence the + 1. The group is read
    // once, since a move never leaves it.
    const long g = d.LG(snp + 1);
    bool moved = false;
    for (std::size_t u = 0; u < snps[0].size(); ++u)
        for (int l = 0; l < members; ++l) {
            // Copies: the locus may be this very entry.
            const long S = snps[l][u];
            const long L = CI[2 * l][u], R = CI[2 * l + 1][u];
            // The width must shrink strictly, so an entry can not move onto itself and equal
            // widths stay put. With first unset the test uses the interval reached so far: 10..50
            // moves to 40..60 (width 20 under 40) and from there to 55..58, which the starting
            // interval did not overlap.
            if (d.LG(S + 1) != g || !overlap(left, right, L, R) || !(R - L < right - left)) continue;
            snp = S;
            left = L;
            right = R;
            if (first) return true;
            moved = true;
        }
    return moved;
}

}  // namespace

// Removes triplet k from its SNP and interval lists together, so they stay parallel. Later
// triplets move down by one, which callers must allow for when they go on by index.
void MCIM_S_T::erase_triplet(long t, long k) {
    for (LVec& v : _tri_SNP[t])
        if (k < static_cast<long>(v.size())) v.erase(v.begin() + k);
    for (LVec& v : _tri_CI[t])
        if (k < static_cast<long>(v.size())) v.erase(v.begin() + k);
}

// Builds candidates from each pair and a further mapped SNP, selects among them against the mean,
// QTL and pairs, and appends the chosen ones to the trait's triplet lists, which are not cleared
// first. _miss_QTL must already hold the rows missing at the mapped loci, as the background's
// columns are cut by it.
void MCIM_S_T::MTM() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    if (_tri_SNP.size() < T) _tri_SNP.resize(T, LMat(3));
    if (_tri_CI.size() < T) _tri_CI.resize(T, LMat(6));
    Vec xa[3], xd[3];
    for (long t = 0; t < _trait_num; ++t) {
        _tri_SNP[t].resize(3);
        _tri_CI[t].resize(6);
        if (t >= static_cast<long>(_epi_SNP.size()) || _epi_SNP[t].size() < 2) continue;
        const LVec& I = _epi_SNP[t][0];
        const LVec& J = _epi_SNP[t][1];
        const long ne = static_cast<long>(I.size());
        const LVec& Q = _QTL_SNP[t];
        // The pool of third loci: QTL and both sides of the pairs, each SNP once. Fewer than three
        // distinct loci can not form a triplet.
        LVec M(Q);
        M.insert(M.end(), I.begin(), I.end());
        M.insert(M.end(), J.begin(), J.end());
        SnpFit::sort_unique(M);
        if (ne < 1 || M.size() < 3) continue;

        std::vector<Mat> cand;
        std::vector<std::pair<long, long>> made;  // (pair, third SNP)
        LVec D(t < static_cast<long>(_miss_QTL.size()) ? _miss_QTL[t] : LVec());
        for (long e = 0; e < ne; ++e)
            for (long s : M) {
                // A third SNP that equals a pair member or lies directly beside it is passed over:
                // for the pair (10, 50) these are 9, 10, 11, 49, 50 and 51.
                if (std::labs(I[e] - s) <= 1 || std::labs(J[e] - s) <= 1) continue;
                const long snp[3] = {I[e], J[e], s};
                for (int q = 0; q < 3; ++q) {
                    xA(xa[q], t, snp[q]);
                    // xd is reused from one candidate to the next; emptying it keeps the previous
                    // SNP's values from being passed on should the virtual xD write nothing.
                    xd[q].clear();
                    xD(xd[q], t, snp[q]);
                }
                cand.emplace_back();
                const LVec miss =
                    constr_tri_mat(t, snp[0], snp[1], snp[2], xa[0], xd[0], xa[1], xd[1], xa[2], xd[2], cand.back());
                // Missing rows are pooled over the candidates, so that the selection compares them
                // on the same observations. The columns can therefore be cut only after this loop,
                // when D is complete.
                D.insert(D.end(), miss.begin(), miss.end());
                // made grows in step with cand: a selected index k leads back to its pair and
                // third SNP through made[k].
                made.push_back({e, s});
            }
        const long m = static_cast<long>(cand.size());
        if (m == 0) continue;
        SnpFit::sort_unique(D);
        // Candidates that leave no observation can not be tested.
        if (static_cast<long>(D.size()) >= _obs_num[t]) continue;
        for (Mat& X : cand)
            for (Vec& c : X) BackgroundModel::keep_rows(c, D);
        LVec sel;
        {
            Background bg(*this, t, D);
            // The level depends on the number of candidates actually built, m, not on pairs times
            // loci, since close SNPs were skipped.
            const double level = entry_level(m);
            sel = bg.model->ModelSlct(cand, level, level, 0, false);
        }
        // Triplets are stored in candidate order, whatever order the selection returned them in.
        std::sort(sel.begin(), sel.end());
        const LMat& pci = _epi_CI[t];
        for (long k : sel) {
            if (k < 0 || k >= m) continue;
            const long e = made[k].first, s = made[k].second;
            // The third SNP takes the support interval it was mapped with, looked up among first
            // pair members, then second ones, then QTL; the first match wins. Without a usable
            // interval it stands as the single point s..s.
            long L = s, R = s;
            const auto in_first = std::find(I.begin(), I.end(), s);
            const auto in_second = std::find(J.begin(), J.end(), s);
            const auto in_qtl = std::find(Q.begin(), Q.end(), s);
            if (in_first != I.end()) {
                const std::size_t f = static_cast<std::size_t>(in_first - I.begin());
                L = pci[0][f];
                R = pci[1][f];
            } else if (in_second != J.end()) {
                const std::size_t f = static_cast<std::size_t>(in_second - J.begin());
                L = pci[2][f];
                R = pci[3][f];
            } else if (in_qtl != Q.end() && t < static_cast<long>(_QTL_CI.size()) && _QTL_CI[t].size() == 2) {
                const std::size_t f = static_cast<std::size_t>(in_qtl - Q.begin());
                L = _QTL_CI[t][0][f];
                R = _QTL_CI[t][1][f];
            }
            // The three loci are stored in ascending order, and order carries their original
            // places along so the intervals follow. For I = 50, J = 90, s = 20 the key becomes 20,
            // 50, 90 and order 2, 0, 1, so the first slot gets the interval of s.
            Vec key{static_cast<double>(I[e]), static_cast<double>(J[e]), static_cast<double>(s)};
            const long ends[3][2] = {{pci[0][e], pci[1][e]}, {pci[2][e], pci[3][e]}, {L, R}};
            LVec order{0, 1, 2};
            MatFunc::MergeSort(key, order);
            for (int q = 0; q < 3; ++q) {
                _tri_SNP[t][q].push_back(static_cast<long>(key[q]));
                _tri_CI[t][2 * q].push_back(ends[order[q]][0]);
                _tri_CI[t][2 * q + 1].push_back(ends[order[q]][1]);
            }
        }
    }
}

// Takes the first QTL of the same linkage group whose interval overlaps, even when that interval
// is wider than the locus's own. A locus already on a QTL also counts as moved, which ends the
// search in AdjTriPos.
bool MCIM_S_T::AdjTriPosByMQTL(long t, long& snp, long& left, long& right) {
    if (t >= static_cast<long>(_QTL_CI.size()) || _QTL_CI[t].size() < 2) return false;
    const long g = _data->LG(snp + 1);
    const LVec& Q = _QTL_SNP[t];
    for (std::size_t q = 0; q < Q.size(); ++q) {
        const long L = _QTL_CI[t][0][q], R = _QTL_CI[t][1][q];
        if (_data->LG(Q[q] + 1) != g || !overlap(left, right, L, R)) continue;
        snp = Q[q];
        left = L;
        right = R;
        return true;
    }
    return false;
}

// Moves onto the first pair member, of either side, with an overlapping and strictly narrower
// interval; returns false when the trait has no complete pair lists.
bool MCIM_S_T::AdjTriPosByEpi(long t, long& snp, long& left, long& right) {
    if (t >= static_cast<long>(_epi_SNP.size()) || _epi_SNP[t].size() < 2 || t >= static_cast<long>(_epi_CI.size()) ||
        _epi_CI[t].size() < 4)
        return false;
    return move_to_narrower(*_data, _epi_SNP[t], _epi_CI[t], 2, true, snp, left, right);
}

// Goes through the loci of the trait's triplets, its own included, and may move several times,
// narrowing at each step. The lists are read while the arguments may refer into them.
void MCIM_S_T::AdjTriPosByTri(long t, long& snp, long& left, long& right) {
    move_to_narrower(*_data, _tri_SNP[t], _tri_CI[t], 3, false, snp, left, right);
}

void MCIM_S_T::AdjTriPos() {
    for (long t = 0; t < _trait_num; ++t) {
        if (t >= static_cast<long>(_tri_SNP.size()) || _tri_SNP[t].size() < 3) continue;
        const long n = static_cast<long>(_tri_SNP[t][0].size());
        if (n == 0) continue;
        for (long k = 0; k < n; ++k)
            for (int l = 0; l < 3; ++l) {
                // References into the lists: a move is stored at once, so loci handled later are
                // compared with positions already moved. The result thus depends on the order of
                // the triplets.
                long& S = _tri_SNP[t][l][k];
                long& L = _tri_CI[t][2 * l][k];
                long& R = _tri_CI[t][2 * l + 1][k];
                if (AdjTriPosByMQTL(t, S, L, R)) continue;
                if (AdjTriPosByEpi(t, S, L, R)) continue;
                if (n >= 2) AdjTriPosByTri(t, S, L, R);
            }
        if (n < 2) continue;
        // Moves can break the ascending order within a triplet, so equality is judged on sorted
        // copies: (30, 25, 90) equals (25, 30, 90). The stored order is left as it is.
        auto sorted = [&](long k) {
            std::array<long, 3> s = {_tri_SNP[t][0][k], _tri_SNP[t][1][k], _tri_SNP[t][2][k]};
            std::sort(s.begin(), s.end());
            return s;
        };
        long a = 0;
        // The size is read again on each pass because erasing shortens the lists.
        while (a < static_cast<long>(_tri_SNP[t][0].size()) - 1) {
            bool erased = false;
            const std::array<long, 3> sa = sorted(a);
            for (long b = a + 1; b < static_cast<long>(_tri_SNP[t][0].size()); ++b) {
                if (sorted(b) == sa) {
                    erase_triplet(t, a);  // the later one stays; the new entry a is compared afresh
                    erased = true;
                    break;
                }
            }
            if (!erased) ++a;
        }
    }
}

// Tests the trait's triplets jointly against the same background as MTM, but at the plain level
// g_SL_mk, and erases those not selected. Their columns are built anew from the present positions,
// which AdjTriPos may have changed.
void MCIM_S_T::slct_tri() {
    Vec xa[3], xd[3];
    for (long t = 0; t < _trait_num; ++t) {
        if (t >= static_cast<long>(_tri_SNP.size()) || _tri_SNP[t].size() < 3) continue;
        const long n = static_cast<long>(_tri_SNP[t][0].size());
        if (n < 2) continue;  // a single triplet stays without a test
        std::vector<Mat> cand(static_cast<std::size_t>(n));
        LVec D(t < static_cast<long>(_miss_QTL.size()) ? _miss_QTL[t] : LVec());
        for (long k = 0; k < n; ++k) {
            const long snp[3] = {_tri_SNP[t][0][k], _tri_SNP[t][1][k], _tri_SNP[t][2][k]};
            for (int q = 0; q < 3; ++q) {
                xA(xa[q], t, snp[q]);
                xd[q].clear();
                xD(xd[q], t, snp[q]);
            }
            const LVec miss =
                constr_tri_mat(t, snp[0], snp[1], snp[2], xa[0], xd[0], xa[1], xd[1], xa[2], xd[2], cand[k]);
            D.insert(D.end(), miss.begin(), miss.end());
        }
        SnpFit::sort_unique(D);
        LVec sel;
        // Triplets that leave no observation can not be compared: none is kept.
        if (static_cast<long>(D.size()) < _obs_num[t]) {
            for (Mat& X : cand)
                for (Vec& c : X) BackgroundModel::keep_rows(c, D);
            Background bg(*this, t, D);
            sel = bg.model->ModelSlct(cand, g_SL_mk, g_SL_mk, 0, false);
        }
        std::vector<char> keep(static_cast<std::size_t>(n), 0);
        for (long k : sel)
            if (k >= 0 && k < n) keep[k] = 1;
        // Erasing from the end leaves the indices still to be visited valid: with n = 4 and
        // triplets 0 and 2 kept, 3 goes first and then 1.
        for (long k = n - 1; k >= 0; --k)
            if (!keep[k]) erase_triplet(t, k);
    }
}

// Replaces _miss_QTL, which MTM and slct_tri start from, by the rows missing at any QTL, pair or
// triplet SNP, and rebuilds _X_tri. It belongs after the last change to the triplets, or both
// would describe an outdated set.
void MCIM_S_T::ObtainMissIndi_3D() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _miss_QTL.assign(T, LVec());
    _X_tri.assign(T, std::vector<Mat>());
    if (_tri_SNP.size() < T) _tri_SNP.resize(T, LMat(3));
    if (_tri_CI.size() < T) _tri_CI.resize(T, LMat(6));
    Vec xa[3], xd[3];
    for (long t = 0; t < _trait_num; ++t) {
        _tri_SNP[t].resize(3);
        _tri_CI[t].resize(6);
        const LMat& tri = _tri_SNP[t];
        LVec L(_QTL_SNP[t]);
        if (t < static_cast<long>(_epi_SNP.size()))
            for (const LVec& side : _epi_SNP[t]) L.insert(L.end(), side.begin(), side.end());
        _X_tri[t].assign(tri[0].size(), Mat());
        for (std::size_t k = 0; k < tri[0].size(); ++k) {
            const long snp[3] = {tri[0][k], tri[1][k], tri[2][k]};
            for (int q = 0; q < 3; ++q) {
                L.push_back(snp[q]);
                xA(xa[q], t, snp[q]);
                xd[q].clear();
                xD(xd[q], t, snp[q]);
            }
            // The columns keep the trait's full rows here. The returned missing rows are not
            // needed, since the list for all mapped SNPs is obtained in one call below.
            constr_tri_mat(t, snp[0], snp[1], snp[2], xa[0], xd[0], xa[1], xd[1], xa[2], xd[2], _X_tri[t][k]);
        }
        SnpFit::sort_unique(L);
        // Without any mapped SNP the list stays empty, as assigned above, and no row is left out.
        if (!L.empty()) _miss_QTL[t] = _data->miss_mk_indi(t, L);
    }
}
