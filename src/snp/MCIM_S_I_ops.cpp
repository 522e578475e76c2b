// Pair operations of the SNP epistasis engine that its mapping road does not
// call: the pair search among the 1D QTL (MIM), the pair test at walking
// positions of two marker intervals, the support intervals of every cell of
// the grid of all pairs, the relocation of selected pairs onto
// nearby QTL or pairs, and the blocks of the candidate list.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "common/GenetFunc.h"
#include "common/GlobVarb.h"
#include "data/data.h"
#include "engine/ScanFunc.h"
#include "snp/MCIM_S_I.h"
#include "snp/MCIM_S_fit.h"
#include "stats/BackgroundModel.h"
#include "stats/Hend3_ST.h"

namespace {

using Vec = MCIM_S::Vec;
using Mat = MCIM_S::Mat;
using LVec = MCIM_S::LVec;
using LMat = MCIM_S::LMat;

// Whether grid g of trait t has R rows of C cells.
bool grid_sized(const std::vector<Mat>& g, long t, std::size_t R, std::size_t C) {
    if (static_cast<long>(g.size()) <= t || g[t].size() != R) return false;
    for (const Vec& row : g[t])
        if (row.size() != C) return false;
    return true;
}

}  // namespace

// Every list of trait t's pair tables present: the operations below append
// to them and read them as parallel lists.
void MCIM_S_I::pair_tables_of(long t) {
    const std::size_t T = static_cast<std::size_t>(std::max(_trait_num, t + 1));
    if (_epi_SNP.size() < T) _epi_SNP.resize(T);
    if (_epi_CI.size() < T) _epi_CI.resize(T);
    _epi_SNP[t].resize(2);
    _epi_CI[t].resize(4);
    const std::size_t n = _epi_SNP[t][0].size();
    bool parallel = _epi_SNP[t][1].size() == n;
    for (const LVec& v : _epi_CI[t]) parallel = parallel && v.size() == n;
    if (!parallel) throw "Pairs and their support intervals do not match! MCIM_S_I";
}

void MCIM_S_I::MIM() {
    const BackgroundModel::Tables b = background(false);
    Vec xa_a, xd_a, xa_b, xd_b;
    for (long t = 0; t < _trait_num; ++t) {
        pair_tables_of(t);
        if (t >= static_cast<long>(_QTL_SNP.size())) continue;
        const LVec& Q = _QTL_SNP[t];
        const long q = static_cast<long>(Q.size());
        if (q < 2) continue;
        if (t >= static_cast<long>(_X_QTL.size()) || t >= static_cast<long>(_QTL_CI.size()) ||
            static_cast<long>(_X_QTL[t].size()) != q || _QTL_CI[t].size() < 2 ||
            static_cast<long>(_QTL_CI[t][0].size()) != q || static_cast<long>(_QTL_CI[t][1].size()) != q)
            throw "The QTL have no columns or support intervals yet! MCIM_S_I::MIM";

        const long m = q * (q - 1) / 2;
        std::vector<Mat> cand(static_cast<std::size_t>(m));
        LMat idx(2);
        LVec M(t < static_cast<long>(_miss_QTL.size()) ? _miss_QTL[t] : LVec());
        long k = 0;
        for (long a = 0; a < q; ++a) {
            xA(xa_a, t, Q[a]);
            xD(xd_a, t, Q[a]);
            for (long c = a + 1; c < q; ++c, ++k) {
                xA(xa_b, t, Q[c]);
                xD(xd_b, t, Q[c]);
                const LVec miss = constr_twi_mat(t, Q[a], Q[c], xa_a, xd_a, xa_b, xd_b, cand[k]);
                M.insert(M.end(), miss.begin(), miss.end());
                idx[0].push_back(a);
                idx[1].push_back(c);
            }
        }
        SnpFit::sort_unique(M);
        // Nobody observed at every QTL: no pair can be compared.
        if (static_cast<long>(M.size()) >= _obs_num[t]) continue;

        const std::vector<char> keep = SnpFit::kept_candidates(b, t, M, _X_QTL[t], cand, entry_level(m));
        for (long e = 0; e < m; ++e) {
            if (!keep[e]) continue;
            const long a = idx[0][e], c = idx[1][e];
            _epi_SNP[t][0].push_back(Q[a]);
            _epi_SNP[t][1].push_back(Q[c]);
            _epi_CI[t][0].push_back(_QTL_CI[t][0][a]);
            _epi_CI[t][1].push_back(_QTL_CI[t][1][a]);
            _epi_CI[t][2].push_back(_QTL_CI[t][0][c]);
            _epi_CI[t][3].push_back(_QTL_CI[t][1][c]);
        }
    }
}

MCIM_S_I::WalkInterval MCIM_S_I::walk_interval(long snp, const char* who) const {
    // Walking positions lie between a SNP and the next marker of its group,
    // at map distances that only a population read with a map has.
    if (!(_data->ttl_dst() > 0.0))
        throw std::string("No map distances in the population: walking positions need a linkage map! ") + who;
    if (snp < 0 || snp >= _data->ttl_mk_num())
        throw "SNP " + std::to_string(snp) + " is not in the population! " + who;
    WalkInterval w;
    w.group = _data->LG(snp + 1);
    w.marker = _data->SN_to_mk(snp + 1);
    if (w.marker + 1 >= _data->mk_num_per_LG(w.group))
        throw "SNP " + std::to_string(snp) + " is the last marker of its linkage group: no interval to walk! " +
            who;
    w.length = _data->M_dst(w.group, w.marker + 1);
    if (w.length > 0.0 && w.length / g_wk_spd > ScanFunc::MAX_TEST_POINTS_PER_INTERVAL)
        throw std::string("Too many test points in a marker interval: the scan step is too small! ") + who;
    w.points = 0;
    while (static_cast<double>(w.points) * g_wk_spd < w.length) ++w.points;
    return w;
}

void MCIM_S_I::walk_columns(long t, const WalkInterval& w, double pos, Vec& xa, Vec& xd) const {
    const double rL = GenetFunc::r(pos), rR = GenetFunc::r(w.length - pos);
    _data->xA(xa, t, w.group, w.marker, rL, rR);
    _data->xD(xd, t, w.group, w.marker, rL, rR);
    // The interval dominance code is P(Qq) - 1/2; the SNP engines' code, which
    // the pair products centre, is P(Qq).
    for (double& v : xd) v += 0.5;
}

void MCIM_S_I::scan_itvl_pair_M(long t, long i, long j, const Orders& orders) {
    static const char* const who = "MCIM_S_I::scan_itvl_pair_M";
    // A step that does not advance would walk for ever.
    if (!(g_wk_spd > 0.0)) throw std::string("The walking step must be above 0! ") + who;
    const WalkInterval wi = walk_interval(i, who);
    const WalkInterval wj = walk_interval(j, who);

    // Every cell the walk writes must be in the grid.
    if (t < 0 || t >= _trait_num || t >= static_cast<long>(_scan_pair.size()) || _scan_pair[t].size() < 2)
        throw std::string("No pair grid for the trait! ") + who;
    const LVec& A = _scan_pair[t][0];
    const LVec& B = _scan_pair[t][1];
    const auto r_it = std::lower_bound(A.begin(), A.end(), i);
    const auto c_it = std::lower_bound(B.begin(), B.end(), j);
    if (r_it == A.end() || *r_it != i || c_it == B.end() || *c_it != j)
        throw std::string("The pair is not on the axes of the pair grid! ") + who;
    const std::size_t r0 = static_cast<std::size_t>(r_it - A.begin());
    const std::size_t c0 = static_cast<std::size_t>(c_it - B.begin());
    const bool permu = _permu_num >= 1;
    const std::size_t R = A.size(), C = B.size();
    if (!grid_sized(_F_2D, t, R, C) || (!permu && !grid_sized(_p_2D, t, R, C)) || r0 + static_cast<std::size_t>(wi.points) > R ||
        c0 + static_cast<std::size_t>(wj.points) > C)
        throw std::string("The pair grid holds fewer cells than the walk writes! ") + who;

    if (t >= static_cast<long>(_X_QTL.size()) || t >= static_cast<long>(_QTL_SNP.size()) ||
        _X_QTL[t].size() != _QTL_SNP[t].size())
        throw std::string("The QTL have no test columns yet! ") + who;
    std::unique_ptr<Hend3_ST> h(init_Hend3(t, _permu_num));
    for (const Mat& g : _X_QTL[t]) h->PushBackX(g);
    if (permu)
        h->PrepareF_Test(orders);
    else
        h->PrepareF_Test();

    // Locus j's columns are the same in every row: made once.
    const std::size_t nv = static_cast<std::size_t>(wj.points);
    Mat xa_j(nv), xd_j(nv);
    for (std::size_t v = 0; v < nv; ++v) walk_columns(t, wj, static_cast<double>(v) * g_wk_spd, xa_j[v], xd_j[v]);
    Vec xa_i, xd_i, Fs;
    Mat X;
    for (long u = 0; u < wi.points; ++u) {
        walk_columns(t, wi, static_cast<double>(u) * g_wk_spd, xa_i, xd_i);
        Vec& F_row = _F_2D[t][r0 + static_cast<std::size_t>(u)];
        for (std::size_t v = 0; v < nv; ++v) {
            twi_columns(t, xa_i, xd_i, xa_j[v], xd_j[v], X);
            if (permu) {
                h->F_Test(X, Fs, true);
                F_row[c0 + v] = Fs.empty() ? 0.0 : Fs[0];
            } else {
                double F = 0.0;
                _p_2D[t][r0 + static_cast<std::size_t>(u)][c0 + v] = h->F_Test(X, F, true);
                F_row[c0 + v] = F;
            }
            if (approx_cell_2D(t, static_cast<long>(r0) + u, static_cast<long>(c0 + v)))
                _approx_2D[t][(r0 + static_cast<std::size_t>(u)) * C + c0 + v] = 0;
        }
    }
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    if (_df1_2D.size() < T) _df1_2D.resize(T, 0.0);
    if (_df2_2D.size() < T) _df2_2D.resize(T, 0.0);
    h->DF(_df1_2D[t], _df2_2D[t]);
}

void MCIM_S_I::calcu_epi_CI() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _epi_SNP.assign(T, LMat(2));
    _peak_2D.assign(T, LMat(2));
    _epi_CI.assign(T, LMat(4));
    const long n = _snp_num;
    for (long t = 0; t < _trait_num; ++t) {
        // A trait that no scan reached has no grid and no pairs.
        if (t >= static_cast<long>(_scan_pair.size()) || _scan_pair[t].size() < 2 || _scan_pair[t][0].empty())
            continue;
        // Cell (i, j - 1) is pair (i, j) only in the grid of all pairs.
        const LVec& A = _scan_pair[t][0];
        const LVec& B = _scan_pair[t][1];
        bool full = n >= 2 && static_cast<long>(A.size()) == n - 1 && static_cast<long>(B.size()) == n - 1;
        for (long k = 0; full && k < n - 1; ++k) full = A[k] == k && B[k] == k + 1;
        const std::size_t S = static_cast<std::size_t>(std::max(n - 1, 0L));
        if (!full || !grid_sized(_F_2D, t, S, S) || (_permu_num < 1 && !grid_sized(_p_2D, t, S, S)))
            throw "The support intervals of every pair need the scanned grid of all pairs! MCIM_S_I::calcu_epi_CI";
        LMat& P = _epi_SNP[t];
        LMat& cells = _peak_2D[t];
        LMat& ci = _epi_CI[t];
        const std::size_t m = S * (S + 1) / 2;
        for (LVec* v : {&P[0], &P[1], &cells[0], &cells[1], &ci[0], &ci[1], &ci[2], &ci[3]}) v->reserve(m);
        long li = 0, ri = 0, lj = 0, rj = 0;
        for (long i = 0; i < n; ++i)
            for (long j = i + 1; j < n; ++j) {
                P[0].push_back(i);
                P[1].push_back(j);
                cells[0].push_back(i);
                cells[1].push_back(j - 1);
                pair_CI_walk(t, i, j - 1, li, ri, lj, rj);
                ci[0].push_back(li);
                ci[1].push_back(ri);
                ci[2].push_back(lj);
                ci[3].push_back(rj);
            }
    }
}

bool MCIM_S_I::AdjEpiPosByMQTL(long t, long& snp, long& left, long& right) {
    if (t >= static_cast<long>(_QTL_SNP.size())) return false;
    const LVec& Q = _QTL_SNP[t];
    if (Q.empty()) return false;
    if (t >= static_cast<long>(_QTL_CI.size()) || _QTL_CI[t].size() < 2 || _QTL_CI[t][0].size() != Q.size() ||
        _QTL_CI[t][1].size() != Q.size())
        throw "The QTL have no support intervals yet! MCIM_S_I::AdjEpiPosByMQTL";
    const long g = _data->LG(snp + 1);
    for (std::size_t k = 0; k < Q.size(); ++k) {
        if (_data->LG(Q[k] + 1) != g) continue;
        const long l = _QTL_CI[t][0][k], r = _QTL_CI[t][1][k];
        if (l <= right && left <= r) {
            snp = Q[k];
            left = l;
            right = r;
            return true;
        }
    }
    return false;
}

void MCIM_S_I::AdjEpiPosByEpi(long t, long& snp, long& left, long& right) {
    pair_tables_of(t);
    const long g = _data->LG(snp + 1);
    const LMat& P = _epi_SNP[t];
    const LMat& CI = _epi_CI[t];
    for (std::size_t m = 0; m < P[0].size(); ++m) {
        // The first SNP of pair m, then its second; each test against the
        // values taken so far (which may be pair m's own entries).
        for (int side = 0; side < 2; ++side) {
            const long s = P[side][m];
            const long l = CI[2 * side][m], r = CI[2 * side + 1][m];
            if (_data->LG(s + 1) != g) continue;
            if (l <= right && left <= r && r - l <= right - left) {
                snp = s;
                left = l;
                right = r;
            }
        }
    }
}

void MCIM_S_I::AdjEpiPos() {
    for (long t = 0; t < _trait_num; ++t) {
        pair_tables_of(t);
        LMat& P = _epi_SNP[t];
        LMat& CI = _epi_CI[t];
        const std::size_t n = P[0].size();
        for (std::size_t k = 0; k < n; ++k) {
            if (!AdjEpiPosByMQTL(t, P[0][k], CI[0][k], CI[1][k]) && n >= 2)
                AdjEpiPosByEpi(t, P[0][k], CI[0][k], CI[1][k]);
            if (!AdjEpiPosByMQTL(t, P[1][k], CI[2][k], CI[3][k]) && n >= 2)
                AdjEpiPosByEpi(t, P[1][k], CI[2][k], CI[3][k]);
        }
        auto erase = [&](std::size_t k) {
            for (LVec& v : P) v.erase(v.begin() + static_cast<std::ptrdiff_t>(k));
            for (LVec& v : CI) v.erase(v.begin() + static_cast<std::ptrdiff_t>(k));
        };
        // Pairs whose two SNPs fell on one.
        for (std::size_t k = P[0].size(); k-- > 0;)
            if (P[0][k] == P[1][k]) erase(k);
        // Repeats, in either order: the last copy stays.
        for (std::size_t k = 0; k < P[0].size();) {
            bool later = false;
            for (std::size_t m = k + 1; m < P[0].size() && !later; ++m)
                later = (P[0][m] == P[0][k] && P[1][m] == P[1][k]) || (P[0][m] == P[1][k] && P[1][m] == P[0][k]);
            if (later)
                erase(k);
            else
                ++k;
        }
    }
}

void MCIM_S_I::get_scan_buf_2D(long t, long& pos, LVec& A, LVec& B) const {
    A.clear();
    B.clear();
    if (t < 0 || t >= static_cast<long>(_candi_pair.size()) || _candi_pair[t].size() < 2)
        throw "No candidate pairs for the trait! MCIM_S_I::get_scan_buf_2D";
    const LVec& first = _candi_pair[t][0];
    const LVec& second = _candi_pair[t][1];
    const long n = static_cast<long>(std::min(first.size(), second.size()));
    if (pos < 0 || pos >= n) throw "Candidate position out of the list! MCIM_S_I::get_scan_buf_2D";
    A.push_back(first[pos]);
    B.push_back(second[pos]);
    ++pos;
    // A block goes on while the first SNP climbs by at most one.
    while (pos < n && first[pos] - first[pos - 1] <= 1) {
        A.push_back(first[pos]);
        B.push_back(second[pos]);
        ++pos;
    }
    SnpFit::sort_unique(A);
    SnpFit::sort_unique(B);
}
