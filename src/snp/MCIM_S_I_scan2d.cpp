// The 2D scan of the SNP epistasis engine (its candidate pairs, critical
// value and peaks: MCIM_S_I.cpp).
//
// The scan of a trait is one static OpenMP loop over its candidate pairs.
// The SNP columns and the rows missing at each SNP are built once per trait,
// before the loop. Each thread keeps two test models: the trait's whole
// background with the 1D QTL columns, prepared once, for pairs observed in
// every individual, and one it refills for every other pair with the rows
// missing at either SNP (or at a QTL SNP) left out, on buffers it owns (a
// trait group's joint test takes the whole model's sums less those of the
// rows left out instead, and refits only where that cannot stand). Every
// pair writes its own grid cell and its p-value at its candidate index, so
// the tables do not depend on the number of threads.
#include "snp/MCIM_S_I.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <typeinfo>

#include "common/GlobVarb.h"
#include "common/OmpGuard.h"
#include "common/StatFunc.h"
#include "data/data.h"
#include "engine/ScanFunc.h"
#include "snp/SnpPairKernel.h"
#include "stats/BackgroundModel.h"
#include "stats/Hend3_ST.h"
#include "stats/Hend3_ST_MV.h"

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {

using Vec = MCIM_S::Vec;
using Mat = MCIM_S::Mat;
using LVec = MCIM_S::LVec;

void merge3(const LVec& a, const LVec& b, const LVec& c, LVec& out) { MCIM_S::merge_rows({&a, &b, &c}, out); }

// The SNP columns and missing rows of one trait, built once for its scan.
struct TraitCols {
    std::vector<Vec> xA, xD;
    std::vector<LVec> miss;
};

// What one thread keeps from pair to pair of a trait.
struct PairWork {
    std::unique_ptr<Hend3_ST> full;     // background and QTL columns, all rows
    std::unique_ptr<Hend3_ST> reduced;  // refilled for each pair with missing rows
    BackgroundModel::Subset sub;
    Mat qtl;      // the QTL columns without the pair's missing rows
    Mat X, Xr;    // the pair's columns, all rows and kept rows
    LVec M;
};

using PairTest = SnpPairKernel::Test;

// Refills h with trait t's background on the subset s and the QTL columns q.
void refill(Hend3_ST& h, const BackgroundModel::Tables& b, const BackgroundModel::Subset& s, const Mat& q) {
    BackgroundModel::refill(h, b, s);
    for (const Vec& c : q)
        if (!c.empty()) h.PushBackX(c);
    h.PrepareF_Test();
}

}  // namespace

// The test of one pair, shared by the parallel scan and the single test.
struct MCIM_S_I_PairTester {
    static PairTest run(const MCIM_S_I& e, long t, long i, long j, const Vec& xA_i, const Vec& xD_i,
                        const Vec& xA_j, const Vec& xD_j, const LVec& miss_i, const LVec& miss_j, PairWork& w,
                        bool want_p = true) {
        PairTest r;
        const long n = e._obs_num[t];
        const LVec& qmiss = e._miss_QTL[t];
        merge3(miss_i, miss_j, qmiss, w.M);
        if (static_cast<long>(w.M.size()) >= n) return r;  // nobody left to test on
        e.twi_columns(t, xA_i, xD_i, xA_j, xD_j, w.X);
        (void)i;
        (void)j;
        const std::vector<Mat>& QX = e._X_QTL[t];
        Hend3_ST* model;
        const BackgroundModel::Tables b = e.background(true);
        auto full = [&]() -> Hend3_ST& {
            if (!w.full) {
                w.full.reset(BackgroundModel::F_test(b, t, 0));
                for (const Mat& q : QX) w.full->PushBackX(q);
                w.full->PrepareF_Test();
            }
            return *w.full;
        };
        if (w.M.empty()) {
            model = &full();
            r.p = model->F_Test(w.X, r.F, want_p);
        } else if (without_rows(full(), n, w, r, want_p)) {
            return r;
        } else {
            BackgroundModel::subset(b, t, w.M, w.sub);
            std::size_t cols = 0;
            for (const Mat& q : QX) cols += q.size();
            w.qtl.resize(cols);
            std::size_t k = 0;
            for (const Mat& q : QX)
                for (const Vec& c : q) BackgroundModel::keep_rows(c, w.M, w.qtl[k++]);
            // The kind of engine the background asks for (a joint one for a trait
            // group); refilled from then on.
            if (!w.reduced) w.reduced.reset(BackgroundModel::F_test(b, w.sub, 0));
            refill(*w.reduced, b, w.sub, w.qtl);
            w.Xr.resize(w.X.size());
            for (std::size_t c = 0; c < w.X.size(); ++c) BackgroundModel::keep_rows(w.X[c], w.M, w.Xr[c]);
            model = w.reduced.get();
            r.p = model->F_Test(w.Xr, r.F, want_p);
        }
        model->DF(r.df1, r.df2);
        return r;
    }

    // A trait group's test of the pair columns w.X without the rows w.M,
    // from the whole model's sums less those rows' (a refit for every pair
    // would cost the background's cross products over all lines); false
    // where the group's engine cannot stand for the refit.
    static bool without_rows(const Hend3_ST& whole, long n, PairWork& w, PairTest& r, bool want_p) {
        if (typeid(whole) != typeid(Hend3_ST_MV) || w.M.back() >= n) return false;
        w.Xr.resize(w.X.size());
        for (std::size_t c = 0; c < w.X.size(); ++c) {
            if (static_cast<long>(w.X[c].size()) < n) return false;
            w.Xr[c].assign(w.X[c].begin(), w.X[c].begin() + n);
            for (long l : w.M) w.Xr[c][static_cast<std::size_t>(l)] = 0.0;
        }
        return dynamic_cast<const Hend3_ST_MV&>(whole).F_TestWithout(w.Xr, w.M, r.F, r.p, r.df1, r.df2, want_p);
    }

    // The columns and missing rows of trait t's SNPs (those marked in used,
    // or all), each SNP built whole by one thread.
    static void columns(const MCIM_S_I& e, long t, const std::vector<char>* used, int threads, TraitCols& cols) {
        const long S = e._snp_num;
        cols.xA.assign(static_cast<std::size_t>(S), Vec());
        cols.xD.assign(static_cast<std::size_t>(S), Vec());
        cols.miss.assign(static_cast<std::size_t>(S), LVec());
        OmpGuard guard;
#pragma omp parallel for schedule(dynamic, 16) num_threads(threads)
        for (long s = 0; s < S; ++s) {
            if (used && !(*used)[static_cast<std::size_t>(s)]) continue;
            guard.run(s, [&] {
                e.xA(cols.xA[s], t, s);
                e.xD(cols.xD[s], t, s);
                e._data->miss_mk_indi_one(t, s, cols.miss[s]);
            });
        }
        guard.rethrow();
    }

    // One pair tested on its own, its columns built here.
    static PairTest alone(const MCIM_S_I& e, long t, long i, long j) {
        Vec xa_i, xd_i, xa_j, xd_j;
        e.xA(xa_i, t, i);
        e.xD(xd_i, t, i);
        e.xA(xa_j, t, j);
        e.xD(xd_j, t, j);
        const LVec mi = e._data->miss_mk_indi_one(t, i);
        const LVec mj = e._data->miss_mk_indi_one(t, j);
        PairWork w;
        return run(e, t, i, j, xa_i, xd_i, xa_j, xd_j, mi, mj, w);
    }

    // Pairs (i, j) given by pair(x, i, j, q) for x < N, each tested on its
    // own into res[q] (threads share them out; work holds one per thread).
    template <class Pair>
    static void each(const MCIM_S_I& e, long t, const TraitCols& cols, long N, int threads,
                     std::vector<PairWork>& work, bool want_p, PairTest* res, const Pair& pair) {
        OmpGuard guard;
#pragma omp parallel for schedule(static) num_threads(threads)
        for (long x = 0; x < N; ++x) {
#ifdef _OPENMP
            PairWork& w = work[static_cast<std::size_t>(omp_get_thread_num())];
#else
            PairWork& w = work[0];
#endif
            long i = 0, j = 0, q = 0;
            pair(x, i, j, q);
            guard.run(q, [&] {
                res[q] = run(e, t, i, j, cols.xA[i], cols.xD[i], cols.xA[j], cols.xD[j], cols.miss[i], cols.miss[j],
                             w, want_p);
            });
        }
        guard.rethrow();
    }

    // The kernel's cells of trait t's held grid (_approx_2D) whose bits can
    // decide a peak, tested again by the engine's own test: a cell is a
    // peak when no cell of its window is higher, so every cell that the
    // kernel's slack leaves a possible peak is tested again, with the
    // kernel's cells of its window that may reach it. Any other cell has a
    // cell in its window above it beyond doubt, whichever value each holds.
    // The peaks of the grid are then those of the engine's own values.
    static void confirm(MCIM_S_I& e, long t, const TraitCols& cols, int threads, std::vector<PairWork>& work) {
        const LVec& A = e._scan_pair[t][0];
        const LVec& B = e._scan_pair[t][1];
        const long R = static_cast<long>(A.size()), C = static_cast<long>(B.size());
        const bool permu = e._permu_num >= 1;
        Mat& F = e._F_2D[t];
        Mat* P = permu ? nullptr : &e._p_2D[t];
        std::vector<char>& U = e._approx_2D[t];
        auto again = [&](const LVec& cells) {
            std::vector<PairTest> res(cells.size());
            each(e, t, cols, static_cast<long>(cells.size()), threads, work, true, res.data(),
                 [&](long x, long& i, long& j, long& q) {
                     i = A[cells[x] / C];
                     j = B[cells[x] % C];
                     q = x;
                 });
            for (std::size_t x = 0; x < cells.size(); ++x) {
                const long r = cells[x] / C, c = cells[x] % C;
                F[r][c] = res[x].F;
                if (!permu) (*P)[r][c] = res[x].p;
                U[static_cast<std::size_t>(cells[x])] = 0;
            }
        };
        // The values the peaks compare (F, or -p without permutations).
        auto value = [&](long r, long c) { return permu ? F[r][c] : -(*P)[r][c]; };
        auto slack = [&](double v) { return permu ? SnpPairKernel::SlackF(v) : SnpPairKernel::SlackP(v); };
        // Kernel values that are not numbers bound nothing: tested again first.
        LVec cells;
        for (long r = 0; r < R; ++r)
            for (long c = 0; c < C; ++c)
                if (U[static_cast<std::size_t>(r * C + c)] && !std::isfinite(value(r, c))) cells.push_back(r * C + c);
        again(cells);
        auto low = [&](long r, long c) {
            const double v = value(r, c);
            return U[static_cast<std::size_t>(r * C + c)] ? v - slack(v) : v;
        };
        auto high = [&](long r, long c) {
            const double v = value(r, c);
            return U[static_cast<std::size_t>(r * C + c)] ? v + slack(v) : v;
        };
        LVec rlo, rhi, clo, chi;
        ScanFunc::peak_windows(e.edges(A, g_2D_scan), 5, rlo, rhi);
        ScanFunc::peak_windows(e.edges(B, true), 5, clo, chi);
        // Each cell's highest lower bound over its window of columns, then of
        // rows (a value that is not a number is never above another).
        Mat H(static_cast<std::size_t>(R), Vec(static_cast<std::size_t>(C)));
#pragma omp parallel for schedule(static) num_threads(threads)
        for (long r = 0; r < R; ++r)
            for (long c = 0; c < C; ++c) {
                double m = -std::numeric_limits<double>::infinity();
                for (long y = clo[c]; y <= chi[c]; ++y) {
                    const double v = low(r, y);
                    if (v > m) m = v;
                }
                H[r][c] = m;
            }
        std::vector<LVec> rows(static_cast<std::size_t>(R));
#pragma omp parallel for schedule(dynamic) num_threads(threads)
        for (long r = 0; r < R; ++r)
            for (long c = 0; c < C; ++c) {
                if (B[c] == A[r]) continue;
                const double top = high(r, c);
                bool possible = true;
                for (long x = rlo[r]; x <= rhi[r] && possible; ++x)
                    if (H[x][c] > top) possible = false;
                if (!possible) continue;
                const double bottom = low(r, c);
                LVec& out = rows[static_cast<std::size_t>(r)];
                for (long x = rlo[r]; x <= rhi[r]; ++x)
                    for (long y = clo[c]; y <= chi[c]; ++y)
                        if (U[static_cast<std::size_t>(x * C + y)] && !(high(x, y) < bottom)) out.push_back(x * C + y);
            }
        cells.clear();
        for (const LVec& v : rows) cells.insert(cells.end(), v.begin(), v.end());
        std::sort(cells.begin(), cells.end());
        cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
        again(cells);
    }

    // The blocked kernel of trait t's scan (trait group t's joint test),
    // its SNPs packed; null where the pairs are tested one by one: an engine
    // the kernel does not stand for, pair columns that are not the products
    // the engine names (checked on a few pairs), or background columns or
    // observations shorter than the observations.
    static std::unique_ptr<SnpPairKernel> kernel(const MCIM_S_I& e, long t, const TraitCols& cols) {
        const long S = e._snp_num, n = e._obs_num[t];
        if (!e._pair_kernel || S < 2 || n <= 0) return nullptr;
        const BackgroundModel::Tables b = e.background(true);
        bool joint = false;
        {
            const std::unique_ptr<Hend3_ST> probe(BackgroundModel::F_test(b, t, 0));
            joint = typeid(*probe) == typeid(Hend3_ST_MV);
            if (!joint && typeid(*probe) != typeid(Hend3_ST)) return nullptr;
        }
        std::vector<const double*> Y;
        if (joint) {
            for (const Vec& y : (*b.Y)[t]) {
                if (static_cast<long>(y.size()) < n) return nullptr;
                Y.push_back(y.data());
            }
        } else {
            if (static_cast<long>(b.y[t].size()) < n) return nullptr;
            Y.push_back(b.y[t].data());
        }
        std::vector<const double*> Z;
        bool short_column = false;
        auto take = [&](const Mat& g) {
            for (const Vec& c : g) {
                short_column = short_column || static_cast<long>(c.size()) < n;
                Z.push_back(c.data());
            }
        };
        BackgroundModel::groups(b, t, take);
        for (const Mat& q : e._X_QTL[t]) take(q);
        if (short_column) return nullptr;
        long c = 0;
        std::vector<int> fa, fb;
        e.pair_products(c, fa, fb);
        for (long s = 0; s < S; ++s)
            if (static_cast<long>(cols.xA[s].size()) < n || (c > 1 && static_cast<long>(cols.xD[s].size()) < n))
                return nullptr;
        // With environments the first SNP's code times environment column m
        // is code a * (nE + 1) + 1 + m, the code alone a * (nE + 1).
        const Mat* env = e.pair_env() ? &e._X_env[t] : nullptr;
        const long span = env ? static_cast<long>(env->size()) + 1 : 1;
        if (env) {
            if (env->empty()) return nullptr;
            for (const Vec& E : *env)
                if (static_cast<long>(E.size()) < n) return nullptr;
            std::vector<int> ea, eb;
            for (std::size_t f = 0; f < fa.size(); ++f)
                for (long m = 0; m + 1 < span; ++m) {
                    ea.push_back(static_cast<int>(fa[f] * span + 1 + m));
                    eb.push_back(static_cast<int>(fb[f] * span));
                }
            fa.swap(ea);
            fb.swap(eb);
            c *= span;
        }
        auto code = [&](long s, long a, double* x) {
            thread_local Vec v;
            const long base = a / span, m = a % span;
            v = base == 0 ? cols.xA[s] : cols.xD[s];
            if (base == 0)
                e.InterCentre(v);
            else
                e.DomCentre(v);
            if (m > 0) {
                const Vec& E = (*env)[static_cast<std::size_t>(m - 1)];
                for (long l = 0; l < n; ++l) v[l] *= E[l];
            }
            std::copy_n(v.data(), n, x);
        };
        // The products against the engine's own columns on the lines both
        // SNPs are known, on pairs spread over the panel (with environments
        // they are the same bits where the environment columns are 0 or 1).
        Mat X;
        std::vector<Vec> ci(static_cast<std::size_t>(c)), cj(static_cast<std::size_t>(c));
        for (long k = 0; k < 8; ++k) {
            const long i = (S - 2) * k / 7, j = i + 1 + (S - 2 - i) * (k % 3) / 2;
            e.twi_columns(t, cols.xA[i], cols.xD[i], cols.xA[j], cols.xD[j], X);
            if (static_cast<long>(X.size()) != static_cast<long>(fa.size())) return nullptr;
            for (long a = 0; a < c; ++a) {
                ci[a].resize(static_cast<std::size_t>(n));
                cj[a].resize(static_cast<std::size_t>(n));
                code(i, a, ci[a].data());
                code(j, a, cj[a].data());
            }
            LVec M;
            merge3(cols.miss[i], cols.miss[j], e._miss_QTL[t], M);
            for (std::size_t f = 0; f < X.size(); ++f) {
                if (static_cast<long>(X[f].size()) < n) return nullptr;
                for (long l = 0, m = 0; l < n; ++l) {
                    if (m < static_cast<long>(M.size()) && M[m] == l) {
                        ++m;
                        continue;
                    }
                    if (X[f][l] != ci[fa[f]][l] * cj[fb[f]][l]) return nullptr;
                }
            }
        }
        std::unique_ptr<SnpPairKernel> k(joint ? new SnpPairKernel(n, Y, Z, e._miss_QTL[t])
                                               : new SnpPairKernel(n, Y[0], Z, e._miss_QTL[t]));
        k->SetSnps(S, c, fa, fb, code, [&](long s) -> const LVec& { return cols.miss[s]; });
        return k;
    }
};

void MCIM_S_I::scan_2D() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _F_2D.resize(T);
    _p_2D_permu.resize(T);
    _scan_pair.resize(T);
    _df1_2D.resize(T, 0.0);
    _df2_2D.resize(T, 0.0);
    if (_permu_num < 1) _p_2D.resize(T);

#ifdef _OPENMP
    if (g_Threads > 0) omp_set_num_threads(g_Threads);
    const int threads = g_Threads > 0 ? g_Threads : omp_get_max_threads();
#else
    const int threads = 1;
#endif
    if (_grid_peaks_2D.size() < T) _grid_peaks_2D.resize(T);
    _approx_2D.assign(T, std::vector<char>());
    _kernel_pairs_2D = 0;
    if (_F_2D_rows.size() < T) _F_2D_rows.resize(T);
    for (long t = 0; t < _trait_num; ++t) {
        if (!has_pair_candidates(t)) continue;
        if (banded_2D(t))
            scan_2D_banded(t, threads);
        else
            scan_2D_listed(t, threads);
    }
}

void MCIM_S_I::scan_2D_listed(long t, int threads) {
    init_F_2D(t);
    // Columns and missing rows of every SNP that takes part, once.
    TraitCols cols;
    const std::size_t S = static_cast<std::size_t>(_snp_num);
    std::vector<char> used(S, 0);
    for (const LVec& side : _candi_pair[t])
        for (long s : side) used[s] = 1;
    MCIM_S_I_PairTester::columns(*this, t, &used, threads, cols);

    const LVec& first = _candi_pair[t][0];
    const LVec& second = _candi_pair[t][1];
    const long K = static_cast<long>(first.size());
    std::vector<PairTest> res(static_cast<std::size_t>(K));
    std::vector<PairWork> work(static_cast<std::size_t>(threads));
    // The grid of every pair i < j in row order goes to the blocked
    // kernel where it serves, unless every F is printed (each needs the
    // engine's own bits); the pairs it leaves, and any other list, are
    // tested one by one.
    bool full = g_2D_scan && !g_ShowF_val && _snp_num >= 2 &&
                K == static_cast<long>(S * (S - 1) / 2);
    for (long k = 0, i = 0, j = 1; full && k < K; ++k) {
        full = first[k] == i && second[k] == j;
        if (++j == _snp_num) j = ++i + 1;
    }
    const std::unique_ptr<SnpPairKernel> kernel =
        full ? MCIM_S_I_PairTester::kernel(*this, t, cols) : nullptr;
    std::vector<char> plain(static_cast<std::size_t>(K), 1);
    if (kernel) {
        const long rows = _snp_num - 1, block = std::max(1L, 8 * _band_pairs_2D / rows);
        for (long r0 = 0; r0 < rows; r0 += block) {
            const long q0 = r0 * rows - r0 * (r0 - 1) / 2;  // pairs of the rows before r0
            kernel->TestRows(r0, std::min(rows, r0 + block), true, threads, res.data() + q0, plain.data() + q0);
        }
    }
    LVec own;
    if (kernel)
        for (long k = 0; k < K; ++k)
            if (plain[static_cast<std::size_t>(k)]) own.push_back(k);
    MCIM_S_I_PairTester::each(*this, t, cols, kernel ? static_cast<long>(own.size()) : K, threads, work, true,
                              res.data(), [&](long x, long& i, long& j, long& q) {
                                  q = kernel ? own[x] : x;
                                  i = first[q];
                                  j = second[q];
                              });
    if (kernel) _kernel_pairs_2D += K - static_cast<long>(own.size());

    // Cells by the candidates' places; p-values at their candidate index.
    const LVec& A = _scan_pair[t][0];
    const LVec& B = _scan_pair[t][1];
    if (_permu_num >= 1) _p_2D_permu[t].assign(static_cast<std::size_t>(K), 1.0);
    Vec df1(static_cast<std::size_t>(K)), df2(static_cast<std::size_t>(K));
    LVec row_of(S, 0), col_of(S, 0);
    for (std::size_t r = 0; r < A.size(); ++r) row_of[A[r]] = static_cast<long>(r);
    for (std::size_t c = 0; c < B.size(); ++c) col_of[B[c]] = static_cast<long>(c);
    for (long k = 0; k < K; ++k) {
        const long r = row_of[first[k]];
        const long c = col_of[second[k]];
        _F_2D[t][r][c] = res[k].F;
        if (_permu_num >= 1)
            _p_2D_permu[t][k] = res[k].p;
        else
            _p_2D[t][r][c] = res[k].p;
        df1[k] = res[k].df1;
        df2[k] = res[k].df2;
    }
    last_tested_df(df1, df2, _df1_2D[t], _df2_2D[t]);
    if (kernel) {
        std::vector<char>& U = _approx_2D[t];
        U.assign(A.size() * B.size(), 0);
        for (long k = 0; k < K; ++k)
            if (!plain[static_cast<std::size_t>(k)])
                U[static_cast<std::size_t>(row_of[first[k]]) * B.size() +
                  static_cast<std::size_t>(col_of[second[k]])] = 1;
        MCIM_S_I_PairTester::confirm(*this, t, cols, threads, work);
    }
}

void MCIM_S_I::scan_itvl_pair_S(long t, long snp_i, long snp_j) {
    if (banded_2D(t)) throw std::string("The pair grid is not held: the scan ran in bands! MCIM_S_I::scan_itvl_pair_S");
    const PairTest r = MCIM_S_I_PairTester::alone(*this, t, snp_i, snp_j);
    long row = 0, col = 0;
    cell_of(t, snp_i, snp_j, row, col);
    if (approx_cell_2D(t, row, col)) _approx_2D[t][static_cast<std::size_t>(row) * _scan_pair[t][1].size() + col] = 0;
    _F_2D[t][row][col] = r.F;
    if (_permu_num >= 1)
        _p_2D_permu[t].push_back(r.p);
    else
        _p_2D[t][row][col] = r.p;
    if (r.df1 > 0) {
        _df1_2D[t] = r.df1;
        _df2_2D[t] = r.df2;
    }
}

// The banded scan. Rows (first SNPs) are tested a block at a time, the pairs
// of a block shared out over the threads; each finished row joins the band
// with every cell's maximum over its window of columns, and a row's peaks are
// sought once the rows of its window are all in the band. The cells compared
// are those of the whole grid (F 0 and p 1 where nothing is tested), so the
// peaks are the grid's, in the grid's order.
struct MCIM_S_I_BandScan {
    MCIM_S_I& e;
    const long t;
    const int threads;
    const long S, R, C;
    const bool permu;
    const LVec& A;
    const LVec& B;
    std::vector<MCIM_S::GridPeak>& peaks;
    TraitCols cols;
    std::FILE* spill = nullptr;  // the F table, row by row, when every F is printed
    // Without the list of all peaks only those above the critical value are
    // kept (see PeakFloor).
    bool filter = !g_ShowAllPeaks;
    double floor_F = 0.0;
    const double floor_p;
    LVec rlo, rhi, clo, chi;
    // The band: rows base .. base + size - 1, their cells' values as the
    // peaks compare them (F, or -p without permutations), each cell's
    // maximum over its window of columns (a value that is not a number is
    // never above another, as in the plain filter) and the F values.
    std::deque<Vec> G, H, Fk;
    long base = 0, next = 0;
    std::unique_ptr<SnpPairKernel> kernel;
    std::vector<PairWork> work;
    // A block's pairs: where each row's start, the tests, those the kernel
    // leaves to the engine's own test.
    std::vector<PairTest> res;
    LVec start, own;
    std::vector<char> plain;
    std::vector<Vec> rows_F, rows_g, rows_h;
    std::vector<std::vector<MCIM_S::GridPeak>> row_peaks;
    double df1 = 0.0, df2 = 0.0;

    // Trait t's axes set (every SNP but the last by every SNP but the first).
    MCIM_S_I_BandScan(MCIM_S_I& engine, long trait, int th)
        : e(engine),
          t(trait),
          threads(th),
          S(engine._snp_num),
          R(S - 1),
          C(S - 1),
          permu(engine._permu_num >= 1),
          A(engine._scan_pair[trait][0]),
          B(engine._scan_pair[trait][1]),
          peaks(engine._grid_peaks_2D[trait]),
          floor_p(0.001 / static_cast<double>((static_cast<long long>(S) * S) >> 1)) {}

    void Columns();
    void PeakFloor();
    void Run();
    void TestBlock(long r0, long r1);
    void BlockRows(long r0, long r1);
    void JoinBand(long r0, long r1);
    void BandPeaks(long r1);
};

// The SNP columns, once; the tables the scan does not hold emptied.
void MCIM_S_I_BandScan::Columns() {
    MCIM_S_I_PairTester::columns(e, t, nullptr, threads, cols);
    // The p-values of every pair in list order, which no report prints, are
    // not kept: they grow with the square of the SNPs.
    if (permu) e._p_2D_permu[t].clear();
    e._F_2D_rows[t].reset();
    if (g_ShowF_val) {
        spill = std::tmpfile();
        if (!spill) throw std::string("Can not open a temporary file for the table of the 2D scan!");
        e._F_2D_rows[t].reset(spill, std::fclose);
    }
}

// The critical value is known before the scan: its degrees of freedom are
// those of the last pair in list order with a test, tested first here.
void MCIM_S_I_BandScan::PeakFloor() {
    if (!filter || !permu) return;
    PairWork w;
    double d1 = 0.0, d2 = 0.0;
    long tries = 0;
    for (long i = S - 2; i >= 0 && d1 <= 0 && tries < 1000; --i)
        for (long j = S - 1; j > i && d1 <= 0 && tries < 1000; --j, ++tries) {
            const PairTest x = MCIM_S_I_PairTester::run(e, t, i, j, cols.xA[i], cols.xD[i], cols.xA[j], cols.xD[j],
                                                        cols.miss[i], cols.miss[j], w, false);
            if (x.df1 > 0) {
                d1 = x.df1;
                d2 = x.df2;
            }
        }
    // No pair with a test near the end: every peak is kept.
    if (d1 > 0 && d2 > 0)
        floor_F = StatFunc::F_val(d1, d2, floor_p);
    else
        filter = false;
}

// The pairs of rows r0 .. r1 - 1 into res, by the blocked kernel where it
// serves; those it leaves (and all without it) each on their own.
void MCIM_S_I_BandScan::TestBlock(long r0, long r1) {
    start.assign(static_cast<std::size_t>(r1 - r0 + 1), 0);
    for (long r = r0; r < r1; ++r) start[r - r0 + 1] = start[r - r0] + (C - r);
    const long Q = start.back();
    res.assign(static_cast<std::size_t>(Q), PairTest());
    own.clear();
    if (kernel) {
        plain.assign(static_cast<std::size_t>(Q), 0);
        kernel->TestRows(r0, r1, !permu, threads, res.data(), plain.data());
        for (long q = 0; q < Q; ++q)
            if (plain[q]) own.push_back(q);
        e._kernel_pairs_2D += Q - static_cast<long>(own.size());
    }
    const long N = kernel ? static_cast<long>(own.size()) : Q;
    // With permutations the peaks compare F alone.
    MCIM_S_I_PairTester::each(e, t, cols, N, threads, work, !permu, res.data(), [&](long x, long& i, long& j, long& q) {
        q = kernel ? own[x] : x;
        const long r = r0 + static_cast<long>(std::upper_bound(start.begin(), start.end(), q) - start.begin()) - 1;
        i = A[r];
        j = B[r + (q - start[r - r0])];
    });
    // The degrees of freedom of the last pair in order with a test.
    for (long q = Q - 1; q >= 0; --q)
        if (res[static_cast<std::size_t>(q)].df1 > 0) {
            df1 = res[static_cast<std::size_t>(q)].df1;
            df2 = res[static_cast<std::size_t>(q)].df2;
            break;
        }
}

// The block's rows (F, the values the peaks compare and their maxima over
// each cell's window of columns), side by side.
void MCIM_S_I_BandScan::BlockRows(long r0, long r1) {
    const long nb = r1 - r0;
    rows_F.assign(static_cast<std::size_t>(nb), Vec());
    rows_g.assign(static_cast<std::size_t>(nb), Vec());
    rows_h.assign(static_cast<std::size_t>(nb), Vec());
#pragma omp parallel for schedule(dynamic) num_threads(threads)
    for (long r = r0; r < r1; ++r) {
        Vec& F = rows_F[r - r0];
        Vec& g = rows_g[r - r0];
        Vec& h = rows_h[r - r0];
        F.assign(static_cast<std::size_t>(C), 0.0);
        g.assign(static_cast<std::size_t>(C), permu ? 0.0 : -1.0);
        for (long c = r; c < C; ++c) {
            const PairTest& x = res[static_cast<std::size_t>(start[r - r0] + c - r)];
            F[c] = x.F;
            g[c] = permu ? x.F : -x.p;
        }
        h.resize(static_cast<std::size_t>(C));
        for (long c = 0; c < C; ++c) {
            double m = -std::numeric_limits<double>::infinity();
            for (long y = clo[c]; y <= chi[c]; ++y)
                if (g[y] > m) m = g[y];
            h[c] = m;
        }
    }
}

// The block's rows onto the band (and their F onto the spilled table).
void MCIM_S_I_BandScan::JoinBand(long r0, long r1) {
    for (long r = 0; r < r1 - r0; ++r) {
        if (spill && std::fwrite(rows_F[r].data(), sizeof(double), rows_F[r].size(), spill) != rows_F[r].size())
            throw std::string("Can not write the table of the 2D scan to a temporary file!");
        G.push_back(std::move(rows_g[r]));
        H.push_back(std::move(rows_h[r]));
        Fk.push_back(std::move(rows_F[r]));
    }
}

// The peaks of the rows whose window is in the band (rows before r1), side by
// side, kept in the grid's order; then the rows that no later window reaches
// leave the band.
void MCIM_S_I_BandScan::BandPeaks(long r1) {
    long ready = next;
    while (ready < R && rhi[ready] < r1) ++ready;
    row_peaks.assign(static_cast<std::size_t>(ready - next), std::vector<MCIM_S::GridPeak>());
#pragma omp parallel for schedule(dynamic) num_threads(threads)
    for (long row = next; row < ready; ++row) {
        const Vec& g = G[static_cast<std::size_t>(row - base)];
        const Vec& F = Fk[static_cast<std::size_t>(row - base)];
        std::vector<MCIM_S::GridPeak>& out = row_peaks[static_cast<std::size_t>(row - next)];
        for (long c = 0; c < C; ++c) {
            if (B[c] == A[row]) continue;
            bool peak = true;
            for (long x = rlo[row]; x <= rhi[row] && peak; ++x)
                if (H[static_cast<std::size_t>(x - base)][c] > g[c]) peak = false;
            if (!peak) continue;
            if (filter && (permu ? (F[c] < floor_F || F[c] < 1.0) : -g[c] > floor_p)) continue;
            out.push_back({row, c, F[c], permu ? 0.0 : -g[c]});
        }
    }
    for (const std::vector<MCIM_S::GridPeak>& v : row_peaks) peaks.insert(peaks.end(), v.begin(), v.end());
    next = ready;
    const long keep_from = next < R ? rlo[next] : R;
    for (; base < keep_from; ++base) {
        G.pop_front();
        H.pop_front();
        Fk.pop_front();
    }
}

void MCIM_S_I_BandScan::Run() {
    ScanFunc::peak_windows(e.edges(A, g_2D_scan), 5, rlo, rhi);
    ScanFunc::peak_windows(e.edges(B, true), 5, clo, chi);
    // The kernel tests a block in one pass over the packed SNPs: eight
    // times the pairs a block keep its threads busy between the rows'
    // bookkeeping.
    kernel = MCIM_S_I_PairTester::kernel(e, t, cols);
    const long block = std::max(1L, (kernel ? 8 : 1) * e._band_pairs_2D / std::max(1L, C));
    work.resize(static_cast<std::size_t>(threads));
    for (long r0 = 0; r0 < R; r0 += block) {
        const long r1 = std::min(R, r0 + block);
        TestBlock(r0, r1);
        BlockRows(r0, r1);
        JoinBand(r0, r1);
        BandPeaks(r1);
    }
}

void MCIM_S_I::scan_2D_banded(long t, int threads) {
    const long S = _snp_num;
    LMat& axes = _scan_pair[t];
    axes.assign(2, LVec());
    for (long s = 0; s + 1 < S; ++s) axes[0].push_back(s);
    for (long s = 1; s < S; ++s) axes[1].push_back(s);
    _F_2D[t].clear();
    if (_permu_num < 1) _p_2D[t].clear();
    _grid_peaks_2D[t].clear();
    MCIM_S_I_BandScan band(*this, t, threads);
    band.Columns();
    band.PeakFloor();
    band.Run();
    _df1_2D[t] = band.df1;
    _df2_2D[t] = band.df2;
    if (band.spill) std::rewind(band.spill);
}

void MCIM_S_I::test_cell_2D(long t, long r, long c, double& F, double& p) const {
    F = 0.0;
    p = 1.0;
    const long i = _scan_pair[t][0][r], j = _scan_pair[t][1][c];
    if (j <= i) return;
    const PairTest x = MCIM_S_I_PairTester::alone(*this, t, i, j);
    F = x.F;
    p = x.p;
}
