// The triplet stage of the SNP triplet engine: candidate triplets, the 3D
// scan, its critical value, the peaks of the triplet grid and their support
// intervals.
//
// The scan of a trait is one static OpenMP loop over its candidates, on the
// frame of the pair scan: the SNP columns and the rows missing at each SNP
// are built once per trait, before the loop; each thread keeps the trait's
// whole background (mean, blocks, environments, QTL and pair columns),
// prepared once, for triplets observed in every individual, and builds a
// model on buffers it owns for any other triplet, without the rows missing at
// its SNPs or at a mapped SNP. The permutation orders are drawn once per
// trait; their shortened forms (which depend only on the number of rows left
// out) are made once, before the loop, and shared by every test. Every
// triplet's results are stored by its candidate index and the permutation
// maxima merged by taking the largest, so the tables do not depend on the
// number of threads.
#include "snp/MCIM_S_T.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>

#include <unistd.h>

#include "common/GlobVarb.h"
#include "common/MemoryBudget.h"
#include "common/OmpGuard.h"
#include "common/StatFunc.h"
#include "data/data.h"
#include "engine/ScanFunc.h"
#include "stats/BackgroundModel.h"
#include "stats/Hend3_Permu.h"
#include "stats/Hend3_ST.h"
#include "stats/PermuKernel.h"

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {

using Vec = MCIM_S::Vec;
using Mat = MCIM_S::Mat;
using LVec = MCIM_S::LVec;
using LMat = MCIM_S::LMat;
using TablePtr = std::shared_ptr<const PermuKernel::Table>;

void merge4(const LVec& a, const LVec& b, const LVec& c, const LVec& d, LVec& out) {
    MCIM_S::merge_rows({&a, &b, &c, &d}, out);
}

// What one thread keeps from triplet to triplet of a trait.
struct TriWork {
    std::unique_ptr<Hend3_ST> full;  // background, QTL and pairs, all rows
    BackgroundModel::Subset sub;
    std::vector<Mat> mapped;  // QTL and pair columns without the triplet's missing rows
    Mat X, Xr;
    LVec M;
    Vec Fs;
    Vec max_F;  // largest permuted F of this thread's triplets
    // The last candidate of this thread with a test of full rank.
    long last = -1;
    double df1 = 0.0, df2 = 0.0;
    // Permutation tests of triplets without missing rows, waiting to be
    // tested together in one pass over the orders.
    std::vector<Mat> sets;
    Mat Fb;
    LVec pending;
};

// Triplets tested together by one pass over the permutation orders.
constexpr std::size_t BATCH = 32;

struct TriTest {
    double F = 0.0, p = 1.0, df1 = 0.0, df2 = 0.0;
};

}  // namespace

// The test of one triplet, shared by the parallel scan and the single test.
// tables[m]: the orders shortened by m rows (null without permutations).
struct MCIM_S_T_Tester {
    // The thread's model of the whole background, made and prepared once.
    static Hend3_ST& full(const MCIM_S_T& e, long t, const std::vector<TablePtr>& tables, TriWork& w) {
        if (!w.full) {
            const long P = e._permu_num;
            w.full.reset(BackgroundModel::F_test(e.background(false), t, P));
            for (const Mat& g : e._X_QTL[t]) w.full->PushBackX(g);
            for (const Mat& g : e._X_epi[t]) w.full->PushBackX(g);
            if (P >= 1)
                static_cast<Hend3_Permu*>(w.full.get())->PrepareF_Test(tables[0]);
            else
                w.full->PrepareF_Test();
        }
        return *w.full;
    }

    // Tests the pending triplets of w (candidates w.pending, columns w.sets)
    // on the whole background: F into Fk, the maxima and the degrees of
    // freedom into w.
    static void flush(const MCIM_S_T& e, long t, const std::vector<TablePtr>& tables, TriWork& w, Vec& Fk) {
        const long n = static_cast<long>(w.pending.size());
        if (n == 0) return;
        auto& model = static_cast<Hend3_Permu&>(full(e, t, tables, w));
        if (w.Fb.size() < static_cast<std::size_t>(n)) w.Fb.resize(static_cast<std::size_t>(n));
        model.F_TestSets(n, w.sets, w.Fb);
        const long P = e._permu_num;
        double* mx = w.max_F.data();
        long last_full = -1;
        for (long g = 0; g < n; ++g) {
            const Vec& f = w.Fb[g];
            Fk[w.pending[g]] = f[0];
            for (long j = 0; j < P; ++j) mx[j] = std::max(mx[j], f[j + 1]);
            if (f[0] > 0.0) last_full = g;
        }
        double df1 = 0.0, df2 = 0.0;
        model.DF(df1, df2);
        long at = n - 1;
        if (!(df1 > 0) && last_full >= 0) {
            // The last set had no test of full rank: the degrees of freedom
            // come from the last one that had.
            model.F_Test(w.sets[last_full], w.Fs, true);
            model.DF(df1, df2);
            at = last_full;
        }
        if (df1 > 0 && w.pending[at] > w.last) {
            w.last = w.pending[at];
            w.df1 = df1;
            w.df2 = df2;
        }
        w.pending.clear();
    }

    static TriTest run(const MCIM_S_T& e, long t, const Vec* xa[3], const Vec* xd[3], const LVec* miss[3],
                       const std::vector<TablePtr>& tables, TriWork& w) {
        TriTest r;
        const long P = e._permu_num;
        const long n = e._obs_num[t];
        merge4(*miss[0], *miss[1], *miss[2], e._miss_QTL[t], w.M);
        const long m = static_cast<long>(w.M.size());
        if (m >= n) return r;  // nobody left to test on
        e.tri_columns(t, *xa[0], *xd[0], *xa[1], *xd[1], *xa[2], *xd[2], w.X);
        // The triplet tests fit no covariates.
        const BackgroundModel::Tables b = e.background(false);
        const std::vector<Mat>& QX = e._X_QTL[t];
        const std::vector<Mat>& EX = e._X_epi[t];
        std::unique_ptr<Hend3_ST> reduced;
        Hend3_ST* model;
        const Mat* X = &w.X;
        if (m == 0) {
            model = &full(e, t, tables, w);
        } else {
            BackgroundModel::subset(b, t, w.M, w.sub);
            w.mapped.resize(QX.size() + EX.size());
            std::size_t g = 0;
            for (const std::vector<Mat>* src : {&QX, &EX})
                for (const Mat& grp : *src) {
                    Mat& dst = w.mapped[g++];
                    dst.resize(grp.size());
                    for (std::size_t c = 0; c < grp.size(); ++c) BackgroundModel::keep_rows(grp[c], w.M, dst[c]);
                }
            reduced.reset(BackgroundModel::F_test(b, w.sub, P));
            for (const Mat& grp : w.mapped) reduced->PushBackX(grp);
            if (P >= 1)
                static_cast<Hend3_Permu*>(reduced.get())->PrepareF_Test(tables[static_cast<std::size_t>(m)]);
            else
                reduced->PrepareF_Test();
            w.Xr.resize(w.X.size());
            for (std::size_t c = 0; c < w.X.size(); ++c) BackgroundModel::keep_rows(w.X[c], w.M, w.Xr[c]);
            model = reduced.get();
            X = &w.Xr;
        }
        if (P < 1) {
            r.p = model->F_Test(*X, r.F, true);
            model->DF(r.df1, r.df2);
            return r;
        }
        model->F_Test(*X, w.Fs, true);
        model->DF(r.df1, r.df2);
        r.F = w.Fs[0];
        double* mx = w.max_F.data();
        const double* f = w.Fs.data() + 1;
        for (long j = 0; j < P; ++j) mx[j] = std::max(mx[j], f[j]);
        return r;
    }
};

MCIM_S_T::MCIM_S_T(data* d) : MCIM_S(d), MCIM_S_I() {}

MCIM_S_T::MCIM_S_T() = default;

MCIM_S_T::~MCIM_S_T() = default;

long MCIM_S_T::TriNum(long t) const {
    return t >= 0 && t < static_cast<long>(_tri_num.size()) ? _tri_num[t] : 0;
}

void MCIM_S_T::tri_columns(long, const Vec& xA_i, const Vec&, const Vec& xA_j, const Vec&, const Vec& xA_k,
                           const Vec&, Mat& X) const {
    if (xA_i.empty() || xA_j.empty() || xA_k.empty()) throw "Empty vector! MatFunc::comp_product";
    if (xA_i.size() != xA_j.size() || xA_i.size() != xA_k.size()) throw "Two vector mismatch! MatFunc::comp_product";
    X.resize(1);
    Vec& c = X[0];
    c.resize(xA_i.size());
    if (InterPlain()) {
        for (std::size_t r = 0; r < c.size(); ++r) c[r] = xA_i[r] * xA_j[r] * xA_k[r];
        return;
    }
    // Codes that are not centred (a backcross): the product of centred codes.
    for (std::size_t r = 0; r < c.size(); ++r) c[r] = InterCode(xA_i[r]) * InterCode(xA_j[r]) * InterCode(xA_k[r]);
}

MCIM_S::LVec MCIM_S_T::constr_tri_mat(long t, long snp_i, long snp_j, long snp_k, const Vec& xA_i,
                                      const Vec& xD_i, const Vec& xA_j, const Vec& xD_j, const Vec& xA_k,
                                      const Vec& xD_k, Mat& X) const {
    tri_columns(t, xA_i, xD_i, xA_j, xD_j, xA_k, xD_k, X);
    return _data->miss_mk_indi(t, {snp_i, snp_j, snp_k});
}

void MCIM_S_T::Mapping() {
    MapQTL();
    MapEpi();
    // The triplet stage reads the support intervals of the selected pairs.
    calcu_slct_epi_CI();
    MapTri();
}

void MCIM_S_T::MapTri() {
    candi_itvl_triplet(_candi_tri);
    std::cout << "3D genome scan for epistasis ......\n\n";
    scan_3D();
    calcu_crt_val_3D();
    flt_scan_rst_3D(_peak_3D, _tri_SNP, true);
    if (g_ShowAllPeaks) {
        flt_scan_rst_3D(_all_peak_3D, _all_peak_tri, false);
        Output3DPeaks(g_precision);
    }
    calcu_tri_CI();
    MTM();
    AdjTriPos();
    slct_tri();
    std::cout << "3D genome scan complete!\n\n";
    ObtainMissIndi_3D();
}

bool MCIM_S_T::has_triplets(long t) const {
    return t >= 0 && t < static_cast<long>(_candi_tri.size()) && _candi_tri[t].size() == 3 &&
           !_candi_tri[t][0].empty();
}

double MCIM_S_T::memory_3D(long n, long permutations) {
    const double N = static_cast<double>(n);
    const double K = N * (N - 1.0) * (N - 2.0) / 6.0;
    // Per triplet: its three SNPs in the lists, its p-value (by list and,
    // without permutations, in the grid), its result; the F grid holds n^3
    // cells.
    const double per_triplet = 3.0 * sizeof(long) + 2.0 * sizeof(double) + 4.0 * sizeof(double);
    const double grid = N * N * N * sizeof(double) * (permutations >= 1 ? 1.0 : 2.0);
    return K * per_triplet + grid;
}

void MCIM_S_T::check_3D_memory(long n) const {
    const double need = memory_3D(n, _permu_num);
    const double have = MemoryBudget::available();
    if (need <= have) return;
    std::ostringstream os;
    os << std::fixed << std::setprecision(1) << "The 3D scan of " << n << " SNPs (\"T 3D\") would need about "
       << need / (1024.0 * 1024.0 * 1024.0) << " GB, more than the " << have / (1024.0 * 1024.0 * 1024.0)
       << " GB of this machine: scan triplets from the mapped pairs (\"T\" alone) or fewer SNPs!";
    throw os.str();
}

void MCIM_S_T::candi_itvl_triplet(std::vector<LMat>& out) {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    out.assign(T, LMat(3));
    for (long t = 0; t < _trait_num; ++t) {
        LVec& A = out[t][0];
        LVec& B = out[t][1];
        LVec& C = out[t][2];
        if (g_3D_scan) {
            const long n = _snp_num;
            if (n < 3) continue;
            check_3D_memory(n);
            const std::size_t K = static_cast<std::size_t>(n) * static_cast<std::size_t>(n - 1) *
                                  static_cast<std::size_t>(n - 2) / 6;
            A.reserve(K);
            B.reserve(K);
            C.reserve(K);
            for (long i = 0; i < n; ++i)
                for (long j = i + 1; j < n; ++j)
                    for (long k = j + 1; k < n; ++k) {
                        A.push_back(i);
                        B.push_back(j);
                        C.push_back(k);
                    }
            continue;
        }
        if (t >= static_cast<long>(_epi_SNP.size()) || _epi_SNP[t].size() < 2 ||
            t >= static_cast<long>(_epi_CI.size()) || _epi_CI[t].size() < 4)
            continue;
        const LMat& ci = _epi_CI[t];
        LVec P, Q;
        for (std::size_t e = 0; e < _epi_SNP[t][0].size() && e < ci[0].size(); ++e)
            for (long a = ci[0][e]; a <= ci[1][e]; ++a)
                for (long b = ci[2][e]; b <= ci[3][e]; ++b) {
                    P.push_back(a);
                    Q.push_back(b);
                }
        LVec sP(P), sQ(Q);
        std::sort(sP.begin(), sP.end());
        std::sort(sQ.begin(), sQ.end());
        for (std::size_t c = 0; c < P.size(); ++c) {
            // Overlapping intervals of a pair's two SNPs can meet in one SNP:
            // such a "pair" is a single locus and forms no triplet.
            if (P[c] == Q[c]) continue;
            for (long s = 0; s < _snp_num; ++s) {
                if (s == P[c] || s == Q[c]) continue;
                if (s < P[c] && std::binary_search(sP.begin(), sP.end(), s)) continue;
                if (s < Q[c] && std::binary_search(sQ.begin(), sQ.end(), s)) continue;
                A.push_back(P[c]);
                B.push_back(Q[c]);
                C.push_back(s);
            }
        }
    }
}

void MCIM_S_T::init_F_3D(long t) {
    LMat& axes = _scan_tri[t];
    axes.assign(3, LVec());
    for (int a = 0; a < 3; ++a) {
        LVec& ax = axes[a];
        ax = _candi_tri[t][a];
        std::sort(ax.begin(), ax.end());
        ax.erase(std::unique(ax.begin(), ax.end()), ax.end());
    }
    const std::size_t A = axes[0].size(), B = axes[1].size(), C = axes[2].size();
    _F_3D[t].assign(A, Mat(B, Vec(C, 0.0)));
    if (_permu_num < 1) _p_3D[t].assign(A, Mat(B, Vec(C, 1.0)));
}

namespace {

int scan_threads() {
#ifdef _OPENMP
    if (g_Threads > 0) omp_set_num_threads(g_Threads);
    return g_Threads > 0 ? g_Threads : omp_get_max_threads();
#else
    return 1;
#endif
}

// Position of each SNP on an axis (SNPs not on it keep 0).
void positions(const LVec& axis, long snps, LVec& at) {
    at.assign(static_cast<std::size_t>(std::max(snps, 0L)), 0);
    for (std::size_t q = 0; q < axis.size(); ++q)
        if (axis[q] >= 0 && axis[q] < snps) at[axis[q]] = static_cast<long>(q);
}

}  // namespace

// The steps of the 3D scan (see MCIM_S_T::scan_3D), one trait after another;
// the SNP columns' buffers serve every trait.
struct MCIM_S_T_Scan {
    MCIM_S_T& e;
    const int threads;
    const std::size_t S;
    std::vector<Vec> xa, xd;
    std::vector<LVec> miss;
    std::vector<char> used;
    LVec at[3];
    LVec M;
    // The trait's: its candidates, the orders and their shortened forms,
    // each candidate's F (and p without permutations), the threads' work.
    long t = 0, K = 0;
    const LVec* first = nullptr;
    const LVec* second = nullptr;
    const LVec* third = nullptr;
    std::vector<TablePtr> tables;
    std::vector<double> Fk, pk;
    std::vector<TriWork> work;

    MCIM_S_T_Scan(MCIM_S_T& engine, int th)
        : e(engine),
          threads(th),
          S(static_cast<std::size_t>(std::max(engine._snp_num, 0L))),
          xa(S),
          xd(S),
          miss(S),
          used(S) {}

    void Trait(long trait);
    void Columns();
    void Orders();
    void Test();
    void Store();
};

void MCIM_S_T_Scan::Trait(long trait) {
    t = trait;
    first = &e._candi_tri[t][0];
    second = &e._candi_tri[t][1];
    third = &e._candi_tri[t][2];
    K = static_cast<long>(first->size());
    Columns();
    Orders();
    Test();
    Store();
}

// Columns and missing rows of every SNP that takes part, once.
void MCIM_S_T_Scan::Columns() {
    std::fill(used.begin(), used.end(), 0);
    for (const LVec& side : e._candi_tri[t])
        for (long s : side) used[s] = 1;
    for (std::size_t s = 0; s < S; ++s) {
        if (!used[s]) continue;
        e.xA(xa[s], t, static_cast<long>(s));
        xd[s].clear();
        e.xD(xd[s], t, static_cast<long>(s));
        miss[s] = e._data->miss_mk_indi_one(t, static_cast<long>(s));
    }
}

// The orders, and their shortened forms for every number of rows a test
// leaves out.
void MCIM_S_T_Scan::Orders() {
    tables.clear();
    if (e._permu_num < 1) return;
    const TablePtr full = e._data->OrderTable(t, e._permu_num, e._obs_num[t]);
    if (!full) throw "Invalid permutation order! MCIM_S_T::scan_3D";
    std::vector<char> need(static_cast<std::size_t>(e._obs_num[t]) + 1, 0);
    for (long k = 0; k < K; ++k) {
        merge4(miss[(*first)[k]], miss[(*second)[k]], miss[(*third)[k]], e._miss_QTL[t], M);
        if (static_cast<long>(M.size()) < e._obs_num[t]) need[M.size()] = 1;
    }
    tables.assign(need.size(), TablePtr());
    tables[0] = full;
    for (std::size_t m = 1; m < need.size(); ++m) {
        if (!need[m]) continue;
        auto tab = std::make_shared<PermuKernel::Table>();
        MCIM_S::shorten_orders(*full, static_cast<long>(m), *tab);
        tables[m] = tab;
    }
}

// Each thread takes one stretch of the candidates in order. With
// permutations, triplets without missing rows wait in batches for one pass
// over the orders; each result is the one its single test gives.
void MCIM_S_T_Scan::Test() {
    const long P = e._permu_num;
    Fk.assign(static_cast<std::size_t>(K), 0.0);
    pk.clear();
    if (P < 1) pk.assign(static_cast<std::size_t>(K), 1.0);
    work.clear();
    work.resize(static_cast<std::size_t>(threads));
    for (TriWork& w : work)
        if (P >= 1) w.max_F.assign(static_cast<std::size_t>(P), 0.0);
    OmpGuard guard;
    const bool batch = P >= 1;
#pragma omp parallel num_threads(threads)
    {
#ifdef _OPENMP
        const long id = omp_get_thread_num(), nt = omp_get_num_threads();
#else
        const long id = 0, nt = 1;
#endif
        TriWork& w = work[static_cast<std::size_t>(id)];
        const long lo = K * id / nt, hi = K * (id + 1) / nt;
        if (batch && w.sets.size() < BATCH) w.sets.resize(BATCH);
        for (long k = lo; k < hi; ++k) {
            guard.run(k, [&] {
                const long s[3] = {(*first)[k], (*second)[k], (*third)[k]};
                const Vec* a[3] = {&xa[s[0]], &xa[s[1]], &xa[s[2]]};
                const Vec* d[3] = {&xd[s[0]], &xd[s[1]], &xd[s[2]]};
                const LVec* m[3] = {&miss[s[0]], &miss[s[1]], &miss[s[2]]};
                if (batch) {
                    merge4(*m[0], *m[1], *m[2], e._miss_QTL[t], w.M);
                    if (w.M.empty()) {
                        e.tri_columns(t, *a[0], *d[0], *a[1], *d[1], *a[2], *d[2], w.sets[w.pending.size()]);
                        w.pending.push_back(k);
                        if (w.pending.size() == BATCH) MCIM_S_T_Tester::flush(e, t, tables, w, Fk);
                        return;
                    }
                }
                const TriTest r = MCIM_S_T_Tester::run(e, t, a, d, m, tables, w);
                Fk[k] = r.F;
                if (!pk.empty()) pk[k] = r.p;
                if (r.df1 > 0 && k > w.last) {
                    w.last = k;
                    w.df1 = r.df1;
                    w.df2 = r.df2;
                }
            });
        }
        if (!w.pending.empty()) {
            const long first_pending = w.pending.front();
            guard.run(first_pending, [&] { MCIM_S_T_Tester::flush(e, t, tables, w, Fk); });
        }
    }
    guard.rethrow();
}

// Cells by the candidates' places, p-values in candidate order; the degrees
// of freedom of the last candidate with a test, the permutation maxima.
void MCIM_S_T_Scan::Store() {
    const long P = e._permu_num;
    const LMat& axes = e._scan_tri[t];
    for (int q = 0; q < 3; ++q) positions(axes[q], e._snp_num, at[q]);
    std::vector<Mat>& F = e._F_3D[t];
    for (long k = 0; k < K; ++k) {
        const long a = at[0][(*first)[k]], b = at[1][(*second)[k]], c = at[2][(*third)[k]];
        F[a][b][c] = Fk[k];
        if (P < 1) e._p_3D[t][a][b][c] = pk[k];
    }
    if (P < 1) e._p_3D_list[t] = pk;
    long last = -1;
    for (const TriWork& w : work) {
        if (w.last > last) {
            last = w.last;
            e._df1_3D[t] = w.df1;
            e._df2_3D[t] = w.df2;
        }
        if (P >= 1)
            for (long j = 0; j < P; ++j) e._max_F_3D[t][j] = std::max(e._max_F_3D[t][j], w.max_F[j]);
    }
}

void MCIM_S_T::scan_3D() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _F_3D.assign(T, std::vector<Mat>());
    _scan_tri.assign(T, LMat());
    _df1_3D.assign(T, 0.0);
    _df2_3D.assign(T, 0.0);
    if (_permu_num >= 1) {
        _max_F_3D.assign(T, Vec(static_cast<std::size_t>(_permu_num), 0.0));
    } else {
        _p_3D.assign(T, std::vector<Mat>());
        _p_3D_list.assign(T, Vec());
    }
    if (_X_QTL.size() < T) _X_QTL.resize(T);
    if (_X_epi.size() < T) _X_epi.resize(T);
    if (_miss_QTL.size() < T) _miss_QTL.resize(T);

    MCIM_S_T_Scan scan(*this, scan_threads());
    for (long t = 0; t < _trait_num; ++t) {
        if (!has_triplets(t)) continue;
        init_F_3D(t);
        scan.Trait(t);
    }
}

void MCIM_S_T::scan_itvl_triplet_S(long t, long snp_i, long snp_j, long snp_k, Orders orders) {
    Vec a[3], d[3];
    LVec m[3];
    const long s[3] = {snp_i, snp_j, snp_k};
    for (int q = 0; q < 3; ++q) {
        xA(a[q], t, s[q]);
        xD(d[q], t, s[q]);
        m[q] = _data->miss_mk_indi_one(t, s[q]);
    }
    TriWork w;
    std::vector<TablePtr> tables;
    if (_permu_num >= 1) {
        merge4(m[0], m[1], m[2], _miss_QTL[t], w.M);
        const long drop = static_cast<long>(w.M.size());
        if (drop < _obs_num[t]) {
            Mod_PermuSeq(orders, t, drop);
            tables.assign(static_cast<std::size_t>(drop) + 1, TablePtr());
            tables[static_cast<std::size_t>(drop)] = PermuKernel::Pack(orders, _permu_num, _obs_num[t] - drop);
            if (!tables.back()) throw "Invalid permutation order! MCIM_S_T::scan_itvl_triplet_S";
        }
        w.max_F.assign(static_cast<std::size_t>(_permu_num), 0.0);
    }
    const Vec* pa[3] = {&a[0], &a[1], &a[2]};
    const Vec* pd[3] = {&d[0], &d[1], &d[2]};
    const LVec* pm[3] = {&m[0], &m[1], &m[2]};
    const TriTest r = MCIM_S_T_Tester::run(*this, t, pa, pd, pm, tables, w);
    const LMat& axes = _scan_tri[t];
    auto pos = [](const LVec& ax, long v) {
        return static_cast<long>(std::lower_bound(ax.begin(), ax.end(), v) - ax.begin());
    };
    const long x = pos(axes[0], snp_i), y = pos(axes[1], snp_j), z = pos(axes[2], snp_k);
    _F_3D[t][x][y][z] = r.F;
    if (_permu_num < 1) {
        _p_3D[t][x][y][z] = r.p;
        _p_3D_list[t].push_back(r.p);
    } else {
        for (long j = 0; j < _permu_num; ++j) _max_F_3D[t][j] = std::max(_max_F_3D[t][j], w.max_F[j]);
    }
    if (r.df1 > 0) {
        _df1_3D[t] = r.df1;
        _df2_3D[t] = r.df2;
    }
}

bool MCIM_S_T::tested_3D(long t) const {
    return has_triplets(t) && t < static_cast<long>(_df1_3D.size()) && _df1_3D[t] > 0 && _df2_3D[t] > 0;
}

void MCIM_S_T::calcu_crt_val_3D() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _crt_p_3D.assign(T, 0.0);
    _crt_F_3D.assign(T, 0.0);
    for (long t = 0; t < _trait_num; ++t) {
        if (!has_triplets(t)) continue;
        // Without a test of full rank there is no F to convert to.
        const bool tested = tested_3D(t);
        if (_permu_num < 1)
            ScanFunc::crt_from_fdr(_p_3D_list[t], _df1_3D[t], _df2_3D[t], g_SL_mk, tested, _crt_F_3D[t], _crt_p_3D[t]);
        else
            ScanFunc::crt_from_max(_max_F_3D[t], _df1_3D[t], _df2_3D[t], g_SL_mk, tested, _crt_F_3D[t], _crt_p_3D[t]);
    }
}

ScanFunc::AxisEdges MCIM_S_T::tri_edges(const LVec& axis, int dim) const {
    return edges(axis, dim == 2 ? true : g_3D_scan);
}

void MCIM_S_T::flt_scan_rst_3D(std::vector<LMat>& cells, std::vector<LMat>& snps, bool above) {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    cells.assign(T, LMat(3));
    snps.assign(T, LMat(3));
    const bool permu = _permu_num >= 1;
    std::vector<LVec> lo(3), hi(3), found;
    Vec grid;
    for (long t = 0; t < _trait_num; ++t) {
        if (!has_triplets(t) || t >= static_cast<long>(_scan_tri.size()) || _scan_tri[t].size() < 3 ||
            _scan_tri[t][0].empty())
            continue;
        // Without a valid test there is no critical value to pass.
        if (above && !tested_3D(t)) continue;
        const LMat& ax = _scan_tri[t];
        // Windows of at most 5 places each way, never across a run's end.
        for (int q = 0; q < 3; ++q) ScanFunc::peak_windows(tri_edges(ax[q], q), 5, lo[q], hi[q]);
        const std::vector<Mat>& F = _F_3D[t];
        const std::vector<Mat>* P = permu ? nullptr : &_p_3D[t];
        // Without permutations the cells compare their p-values.
        grid.clear();
        for (const Mat& plane : permu ? F : *P) append_grid(plane, !permu, grid);
        const double Fc = _crt_F_3D[t], Pc = _crt_p_3D[t];
        ScanFunc::grid_peaks(
            grid, lo, hi,
            [&](const long* at, double, bool) {
                const long a = at[0], b = at[1], c = at[2];
                if (ax[0][a] == ax[2][c] || ax[1][b] == ax[2][c]) return false;
                const double f = F[a][b][c];
                if (above) return permu ? !(f < Fc || f < 1.0) : !((*P)[a][b][c] > Pc);
                // A cell never tested (or without a test of full rank) is no
                // peak of the grid.
                return f > 0.0;
            },
            found);
        for (std::size_t k = 0; k < found[0].size(); ++k)
            for (int q = 0; q < 3; ++q) {
                cells[t][q].push_back(found[q][k]);
                snps[t][q].push_back(ax[q][found[q][k]]);
            }
    }
}

void MCIM_S_T::Output3DPeaks(long) {
    const long nw = name_width();
    const int n = static_cast<int>(nw);
    _tri_text.assign(static_cast<std::size_t>(_trait_num), std::string());
    for (long t = 0; t < _trait_num; ++t) {
        if (t >= static_cast<long>(_all_peak_tri.size()) || _all_peak_tri[t].size() < 3 ||
            _all_peak_tri[t][0].empty())
            continue;
        std::ostringstream os;
        os << std::fixed << std::left;
        os << "_all_peaks_3D\n";
        os << "_critical_value " << std::setprecision(2) << _crt_F_3D[t] << "\n";
        for (const char* l : {"i", "j", "k"})
            os << std::setw(10) << std::string("QTL_") + l << std::setw(n) << std::string("interval_") + l
               << std::setw(12) << std::string("position_") + l;
        os << "\n";
        for (std::size_t k = 0; k < _all_peak_tri[t][0].size(); ++k) {
            for (int q = 0; q < 3; ++q) output_QTL_loc(_all_peak_tri[t][q][k], os, nw);
            const long a = _all_peak_3D[t][0][k], b = _all_peak_3D[t][1][k], c = _all_peak_3D[t][2][k];
            os << std::setprecision(2) << std::setw(10) << _F_3D[t][a][b][c] << "\n";
        }
        os << "\n";
        _tri_text[t] = os.str();
    }
}

double MCIM_S_T::tri_cell_p(long t, long a, long b, long c) const {
    if (_permu_num < 1) return _p_3D[t][a][b][c];
    if (!tested_3D(t)) return 1.0;
    return StatFunc::F_prob(_df1_3D[t], _df2_3D[t], _F_3D[t][a][b][c]);
}

double MCIM_S_T::tri_cell_log_p(long t, long a, long b, long c) const {
    // Read where p underflows: the cell's F in the scan's degrees of freedom.
    if (!tested_3D(t)) return std::log(tri_cell_p(t, a, b, c));
    return StatFunc::F_log_prob(_df1_3D[t], _df2_3D[t], _F_3D[t][a][b][c]);
}

void MCIM_S_T::calcu_tri_CI() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _tri_CI.assign(T, LMat(6));
    if (_tri_SNP.size() < T) _tri_SNP.resize(T, LMat(3));
    for (long t = 0; t < _trait_num; ++t) {
        if (t >= static_cast<long>(_peak_3D.size()) || _peak_3D[t].size() < 3) continue;
        const LMat& ax = _scan_tri[t];
        for (std::size_t e = 0; e < _peak_3D[t][0].size(); ++e) {
            const long cell[3] = {_peak_3D[t][0][e], _peak_3D[t][1][e], _peak_3D[t][2][e]};
            const StatFunc::DropOff rule(static_cast<double>(g_drop_off), tri_cell_p(t, cell[0], cell[1], cell[2]),
                                         [&] { return tri_cell_log_p(t, cell[0], cell[1], cell[2]); });
            for (int q = 0; q < 3; ++q) {
                // Along axis q, the other two fixed.
                const auto [l, r] = ScanFunc::support_walk(tri_edges(ax[q], q), cell[q], [&](long x) {
                    long at[3] = {cell[0], cell[1], cell[2]};
                    at[q] = x;
                    return rule.above(tri_cell_p(t, at[0], at[1], at[2]),
                                      [&] { return tri_cell_log_p(t, at[0], at[1], at[2]); });
                });
                _tri_CI[t][2 * q].push_back(ax[q][l]);
                _tri_CI[t][2 * q + 1].push_back(ax[q][r]);
            }
        }
    }
}
