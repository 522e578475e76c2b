// The marker pair sweep: every product of two markers tested on every
// order, panel by panel of orders.
#include "stats/Hend3_Permu.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstring>
#include <mutex>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "common/GlobVarb.h"
#include "common/OmpGuard.h"
#include "common/MatFunc.h"
#include "common/StatFunc.h"
#include "stats/OrderForms.h"
#include "stats/Hend3_Permu_forms.h"
#include "stats/Hend3_Permu_panels.h"
#include "stats/PermuKernel.h"
#include "stats/RatioLanes.h"

using namespace PairPanels;
using PermuForms::QuadForm;

// The sweep of one call: its pairs, their inverses, the lines where the
// markers' codes change and the entries of each block of rows, shared by
// the team; each step below is run by every thread of the team (its loops
// shared out among them).
//
// The sweep runs over the markers s0 .. q1: C[p][q], the cross products of
// X[p] * Y[q] (a kind) with the residuals through the orders, is
//     C[p - 1][q] + C[p][q - 1] - C[p - 1][q - 1]
//         + sum over the lines where X[p] differs from X[p - 1] and
//           Y[q] from Y[q - 1] of (the two differences) x residual,
// the markers before s0 taken as 0: a line enters the sum only with a
// crossover (or a missing code) in both intervals, a few lines in a
// hundred. Rows p = s0 .. p1, columns q = p .. q1; C[p][p - 1] is the
// transposed kind's C[p - 1][p].
struct Hend3_Permu::PairSweep {
    const Hend3_Permu& E;
    const std::vector<MarkerKind>& kinds;
    const long count;
    const long *I, *J;
    double *observed, *max_F;
    long K = 0, n = 0, k = 0, R = 0, markers = 0, t = 0;
    static constexpr long L = PermuKernel::ROWS;
    static constexpr long RUN = 16;  // pairs a step of a thread: their columns stay in cache
    // Each kind's transpose (Y, X) among the kinds: it gives the kind's
    // products below the diagonal.
    std::vector<long> tr;
    // Each pair's inverse, rank and its columns' coefficients on the
    // background (per entries each); pairs whose test is guarded.
    long per = 0;
    std::vector<double> info;
    std::vector<char> guarded;
    long s0 = 0, p1 = 0, q1 = 0, nm = 0, np = 0;
    // The pairs by the right-hand marker of their first interval.
    std::vector<long> at_p, pairs;
    // The codes the kinds read (each once), and each kind's.
    std::vector<const Mat*> codes;
    std::vector<long> kx, ky;
    long nc = 0, words = 0;
    // A few kinds are summed together over their lines in common: one list of
    // lines a product (p, q), those where one of the kinds' codes changes at
    // p and one at q (bits nc and nc + 1), with a weight of every kind a line.
    bool merged = false;
    long KE = 0, WK = 0, nbits = 0;  // lists of lines; weights a line; rows of bits
    // The lines where each marker's code differs from the one before, as bits.
    std::vector<std::uint64_t> bits;
    long ld = 0;  // a row's products of a kind, one place before q = s0
    // entries[(a * np + p - s0) * ld + (q - p)]: offsets within row p of list a.
    std::vector<long> entries;
    // Blocks of rows whose entries (of every kind) are held at once, and
    // the entries of row p of list a from row_at[a * nb + p - pa].
    std::vector<long> block, row_at;
    // Written once each (megabytes: large pages, no zero pass before).
    std::vector<std::int32_t, PermuKernel::NoInit<std::int32_t>> line;
    std::vector<double, PermuKernel::NoInit<double>> weight;
    long held = 0, blocks = 0, parts = 1;
    bool wide = false;
    OmpGuard guard;

    PairSweep(const Hend3_Permu& e, const std::vector<MarkerKind>& kd, long cnt, const long* i, const long* j,
              double* obs, double* mx, long hd)
        : E(e), kinds(kd), count(cnt), I(i), J(j), observed(obs), max_F(mx), held(hd) {}

    long bx(long a) const { return merged ? nc : kx[a]; }
    long by(long a) const { return merged ? nc + 1 : ky[a]; }
    long row_entries(long a, long p) const { return entries[(a * np + p - s0) * ld + (q1 - p + 1)]; }

    void Check();
    void Layout();
    void MarkChanges();
    void Inverses();
    void CountEntries();
    void PlanBlocks();
    void FillBlock(long pa, long pb);
    struct Thread;
    void SweepBlock(Thread& th, long pa, long pb);
    void SweepCells(Thread& th, long pn, long p, long pa, long pb);
    void TestPairs(Thread& th, long pn, long p);
};

// A thread's orders (SWEEP_ORDERS a panel), their residuals and the
// background's cross products with them, and per panel and kind the rows
// p - 1 and p of the sweep.
struct Hend3_Permu::PairSweep::Thread {
    const PairSweep& sw;
    long part = 0, team = 1, r0 = 0, r1 = 0, W = 0, panels = 0;
    // A panel's residuals through its orders, line by line (640 KB at
    // 5,000 lines: they stay in the second-level cache), and the
    // background's cross products with them, made for each panel in turn.
    std::vector<double> Y, G;
    long rows_of = 0;  // a kind's two rows
    std::vector<double> rows, a_lr, F, corr;
    std::vector<char> flip;
    std::vector<const double*> panel_cols;

    explicit Thread(const PairSweep& s) : sw(s) {
#ifdef _OPENMP
        part = omp_get_thread_num();
        team = omp_get_num_threads();
#endif
        r0 = std::min(sw.R, sw.blocks * part / team * L);
        r1 = std::min(sw.R, sw.blocks * (part + 1) / team * L);
        W = r1 - r0;  // orders of the part
        panels = (W + SWEEP_ORDERS - 1) / SWEEP_ORDERS;
        Y.resize(static_cast<size_t>(sw.n * SWEEP_ORDERS));
        G.resize(static_cast<size_t>(sw.k * SWEEP_ORDERS));
    }
    void SizeRows() {
        rows_of = 2 * sw.ld * SWEEP_ORDERS;
        rows.assign(static_cast<size_t>(panels * sw.K * rows_of), 0.0);
        a_lr.resize(static_cast<size_t>(sw.t * SWEEP_ORDERS));
        F.resize(static_cast<size_t>(SWEEP_ORDERS));
        corr.resize(static_cast<size_t>(sw.t * SWEEP_ORDERS));
        flip.assign(static_cast<size_t>(panels), 0);
        panel_cols.resize(static_cast<size_t>(sw.t));
    }
    double* prev_of(long pn, long a) {
        return rows.data() + pn * sw.K * rows_of + a * rows_of + (flip[pn] ? sw.ld : 0) * SWEEP_ORDERS;
    }
    double* cur_of(long pn, long a) {
        return rows.data() + pn * sw.K * rows_of + a * rows_of + (flip[pn] ? 0 : sw.ld) * SWEEP_ORDERS;
    }
    void PanelResiduals(long pn);
};

void Hend3_Permu::PairSweep::Thread::PanelResiduals(long pn) {
    const long n = sw.n, k = sw.k;
    const double* y = sw.E._Y.data();
    const long o0 = pn * SWEEP_ORDERS;
    constexpr long STEP = 16;  // lines a step: the orders' rows stay in cache
    const PermuKernel::Table& order = *sw.E._order;
    const auto panel = [&](auto form) {
        using I = decltype(form);
        for (long i0 = 0; i0 < n; i0 += STEP) {
            const long i1 = std::min(n, i0 + STEP);
            for (long o = 0; o < SWEEP_ORDERS; ++o) {
                const long r = r0 + o0 + o;
                const I* row = r > 0 && o0 + o < W ? order.RowAs<I>(r) : nullptr;
                double* to = Y.data() + o;
                for (long i = i0; i < i1; ++i) to[i * SWEEP_ORDERS] = o0 + o >= W ? 0.0 : (row ? y[row[i]] : y[i]);
            }
        }
    };
    if (order.narrow)
        panel(std::uint16_t());
    else
        panel(std::int32_t());
    std::fill(G.begin(), G.end(), 0.0);
    for (long j = 0; j < k; ++j) {
        const double* g = sw.E._background.Column(j);
        double* gj = G.data() + j * SWEEP_ORDERS;
        for (long i = 0; i < n; ++i) AddScaled(gj, Y.data() + i * SWEEP_ORDERS, g[i], SWEEP_ORDERS);
    }
}

void Hend3_Permu::PairSweep::Check() {
    K = static_cast<long>(kinds.size());
    if (K == 0) throw "Illegal test sets! Hend3_Permu::F_TestMarkerPairs";
    n = E._n;
    k = E._background.Size();
    R = E._permu_num + 1;
    markers = static_cast<long>(kinds[0].X->size());
    tr.assign(static_cast<size_t>(K), -1);
    for (long a = 0; a < K; ++a) {
        for (long b = 0; b < K; ++b)
            if (kinds[b].X == kinds[a].Y && kinds[b].Y == kinds[a].X) tr[a] = b;
        if (tr[a] < 0) throw "Illegal test sets! Hend3_Permu::F_TestMarkerPairs";
        for (const Mat* M : {kinds[a].X, kinds[a].Y}) {
            if (static_cast<long>(M->size()) != markers) throw "Illegal test sets! Hend3_Permu::F_TestMarkerPairs";
            for (const Vec& v : *M)
                if (static_cast<long>(v.size()) < n)
                    throw "The test column is shorter than the observations! Hend3_Permu::F_TestMarkerPairs";
        }
    }
    for (long c = 0; c < count; ++c)
        if (I[c] < 1 || J[c] <= I[c] || J[c] >= markers) throw "Illegal test sets! Hend3_Permu::F_TestMarkerPairs";
    t = 2 * K;  // columns of a set: every kind's left-hand product, then every right-hand one
}

// The storage of the sweep sized, the pairs listed by row and the kinds' codes
// named once.
void Hend3_Permu::PairSweep::Layout() {
    // Each pair's inverse and rank, and its columns' coefficients on the
    // background, as F_TestSets forms them (projected columns, their Gram
    // matrix by plain sums, its inverse). A pair one on from the one before
    // along a diagonal takes over its right-hand columns as its left-hand
    // ones. Pairs go to the threads a run at a time, each run's columns
    // projected together and its Gram entries summed side by side.
    per = t * t + 1 + t * k;  // inverse, rank, coefficients of the columns
    info.resize(static_cast<size_t>(count * per));
    guarded.assign(static_cast<size_t>(count), 0);
    s0 = markers;
    for (long c = 0; c < count; ++c) {
        s0 = std::min(s0, I[c] - 1);
        p1 = std::max(p1, I[c]);
        q1 = std::max(q1, J[c]);
    }
    nm = q1 - s0 + 1;
    np = p1 - s0 + 1;
    at_p.assign(static_cast<size_t>(np + 1), 0);
    pairs.resize(static_cast<size_t>(count));
    for (long c = 0; c < count; ++c) ++at_p[I[c] - s0 + 1];
    for (long p = 1; p <= np; ++p) at_p[p] += at_p[p - 1];
    {
        std::vector<long> fill(at_p.begin(), at_p.end() - 1);
        for (long c = 0; c < count; ++c) pairs[fill[I[c] - s0]++] = c;
    }
    kx.resize(static_cast<size_t>(K));
    ky.resize(static_cast<size_t>(K));
    auto code_of = [&](const Mat* M) {
        for (size_t x = 0; x < codes.size(); ++x)
            if (codes[x] == M) return static_cast<long>(x);
        codes.push_back(M);
        return static_cast<long>(codes.size() - 1);
    };
    for (long a = 0; a < K; ++a) {
        kx[a] = code_of(kinds[a].X);
        ky[a] = code_of(kinds[a].Y);
    }
    nc = static_cast<long>(codes.size());
    words = (n + 63) / 64;
    merged = K >= 2 && K <= SWEEP_KINDS;
    KE = merged ? 1 : K;
    WK = merged ? K : 1;
    nbits = nc + (merged ? 2 : 0);
    bits.assign(static_cast<size_t>(nbits * nm * words), 0);
    ld = nm + 1;
    entries.assign(static_cast<size_t>(KE * np * ld), 0);
    row_at.assign(static_cast<size_t>(KE * np + 1), 0);
    // One team for all steps, each thread with its own orders.
    blocks = (R + L - 1) / L;
#ifdef _OPENMP
    parts = std::min<long>(blocks, omp_get_max_threads());
#endif
    wide = PermuKernel::CurrentPath() == PermuKernel::Path::AVX512;
}

// The bits of the lines where each code (or, merged, any of the kinds' row
// or column codes) changes from the marker before.
void Hend3_Permu::PairSweep::MarkChanges() {
#pragma omp for schedule(dynamic, 4) nowait
    for (long xm = 0; xm < nbits * nm; ++xm) {
        const long x = xm / nm, m = s0 + xm % nm;
        std::uint64_t* b = bits.data() + xm * words;
        // A code of its own, else any of the kinds' row (nc) or column codes.
        for (long a = 0; a < (x < nc ? 1 : K); ++a) {
            const Mat& M = *codes[x < nc ? x : x == nc ? kx[a] : ky[a]];
            for (long i = 0; i < n; ++i)
                if (M[m][i] != (m > s0 ? M[m - 1][i] : 0.0)) b[i / 64] |= std::uint64_t(1) << (i % 64);
        }
    }
}

// Every pair's inverse, rank and coefficients, a run of pairs a step.
void Hend3_Permu::PairSweep::Inverses() {
    // Two sets of columns a pair at most.
    std::vector<double> cols(static_cast<size_t>(RUN * t * n)), betas(static_cast<size_t>(RUN * t * k));
    std::vector<const double*> in(static_cast<size_t>(RUN * t)), ex, ey;
    std::vector<double*> out(static_cast<size_t>(RUN * t));
    std::vector<long> set(static_cast<size_t>(RUN * t)), cell;
    std::vector<double> gram;
#pragma omp for schedule(dynamic)
    for (long g = 0; g < (count + RUN - 1) / RUN; ++g) {
        guard.run(g, [&] {
            const long c0 = g * RUN, c1 = std::min(count, c0 + RUN);
            long u = 0;  // distinct columns of the run
            auto product = [&](long a, long p, long q) {
                double* o = cols.data() + u * n;
                MatFunc::com_pdct((*kinds[a].X)[p].data(), (*kinds[a].Y)[q].data(), o, n);
                in[u] = o;
                out[u] = o;
                return u++;
            };
            // An F2's eight columns a set: each Gram matrix whole, in
            // lanes, without a list of its entries.
            bool lanes = false;
#if VARNEX_RATIO_LANES
            lanes = wide && t == 8;
#endif
            ex.clear();
            ey.clear();
            // The Gram entries (i <= j) of each set: cell[(c - c0) * t * t + i * t + j].
            cell.assign(lanes ? 0 : static_cast<size_t>(t * t * (c1 - c0)), -1);
            for (long c = c0; c < c1; ++c) {
                const bool on = c > c0 && I[c] == I[c - 1] + 1 && J[c] == J[c - 1] + 1;
                long* s = set.data() + (c - c0) * t;
                long* e = cell.data() + (c - c0) * t * t;
                for (long a = 0; a < K; ++a) {
                    s[a] = on ? s[a - t + K] : product(a, I[c] - 1, J[c] - 1);
                    s[K + a] = product(a, I[c], J[c]);
                }
                if (lanes) continue;
                if (on)  // the left-hand block repeats the last set's right-hand one
                    for (long i = 0; i < K; ++i)
                        for (long j = i; j < K; ++j) e[i * t + j] = e[(K + i) * t + K + j - t * t];
                for (long i = 0; i < t; ++i)
                    for (long j = i; j < t; ++j) {
                        if (e[i * t + j] >= 0) continue;
                        e[i * t + j] = static_cast<long>(ex.size());
                        ex.push_back(cols.data() + s[i] * n);
                        ey.push_back(cols.data() + s[j] * n);
                    }
            }
            if (k > 0) E._background.Project(in.data(), u, out.data(), betas.data());
            gram.resize(ex.size());
            if (!lanes) PermuKernel::PairDots(ex.data(), ey.data(), static_cast<long>(ex.size()), n, gram.data());
            for (long c = c0; c < c1; ++c) {
                const long* e = lanes ? nullptr : cell.data() + (c - c0) * t * t;
                const long* s = set.data() + (c - c0) * t;
                double* o = info.data() + c * per;
#if VARNEX_RATIO_LANES
                if (lanes) Gram8Avx512(cols.data(), s, n, o);
#endif
                for (long i = 0; i < t && !lanes; ++i)
                    for (long j = i; j < t; ++j) o[i * t + j] = o[j * t + i] = gram[e[i * t + j]];
                o[t * t] = MatFunc::SVDInversion_(o, t, SVD_TOL);
                for (long i = 0; i < t; ++i) std::copy_n(betas.data() + s[i] * k, k, o + t * t + 1 + i * k);
                if (DFGuard(std::fabs(o[t * t] - E._df_reduced), E.ErrorDF(o[t * t]))) {
                    guarded[c] = 1;
                    observed[c] = 0.0;
                }
            }
        });
    }
}

// The number of lines of every product (p, q) of every list, as offsets
// within its row.
void Hend3_Permu::PairSweep::CountEntries() {
#pragma omp for schedule(dynamic, 4)
    for (long ap = 0; ap < KE * np; ++ap) {
        const long a = ap / np, p = s0 + ap % np;
        const std::uint64_t* bp = bits.data() + (bx(a) * nm + p - s0) * words;
        long* e = entries.data() + ap * ld;
        for (long q = p; q <= q1; ++q) {
            const std::uint64_t* bq = bits.data() + (by(a) * nm + q - s0) * words;
            long c = 0;
            for (long w = 0; w < words; ++w) c += __builtin_popcountll(bp[w] & bq[w]);
            e[q - p + 1] = e[q - p] + c;
        }
    }
}

// Blocks of rows whose entries stay under the bound (one row at least).
void Hend3_Permu::PairSweep::PlanBlocks() {
#pragma omp single
    {
        block.assign(1, s0);
        const long most = held > 0 ? held : SWEEP_ENTRIES / WK;
        for (long p = s0, sum = 0; p <= p1; ++p) {
            long e = 0;
            for (long a = 0; a < KE; ++a) e += row_entries(a, p);
            if (sum > 0 && sum + e > most) {
                block.push_back(p);
                sum = 0;
            }
            sum += e;
        }
        block.push_back(p1 + 1);
    }
}

// The lines and weights of the rows pa .. pb - 1.
void Hend3_Permu::PairSweep::FillBlock(long pa, long pb) {
    const long nb = pb - pa;
#pragma omp single
    {
        row_at[0] = 0;
        for (long a = 0; a < KE; ++a)
            for (long p = pa; p < pb; ++p) row_at[a * nb + p - pa + 1] = row_at[a * nb + p - pa] + row_entries(a, p);
        line.resize(static_cast<size_t>(row_at[KE * nb]));
        weight.resize(static_cast<size_t>(row_at[KE * nb] * WK));
    }
#pragma omp for schedule(dynamic, 2)
    for (long ap = 0; ap < KE * nb; ++ap) {
        const long a = ap / nb, p = pa + ap % nb;
        const std::uint64_t* bp = bits.data() + (bx(a) * nm + p - s0) * words;
        long x = row_at[ap];
        // The codes each weight reads (every kind's, or list a's own):
        // X at the row's marker and the one before, Y at the column's.
        const double *xp[SWEEP_KINDS], *xb[SWEEP_KINDS], *yq[SWEEP_KINDS], *yb[SWEEP_KINDS];
        for (long b = 0; b < WK; ++b) {
            const Mat& X = *codes[kx[merged ? b : a]];
            xp[b] = X[p].data();
            xb[b] = p > s0 ? X[p - 1].data() : nullptr;
        }
        for (long q = p; q <= q1; ++q) {
            const std::uint64_t* bq = bits.data() + (by(a) * nm + q - s0) * words;
            for (long b = 0; b < WK; ++b) {
                const Mat& Yc = *codes[ky[merged ? b : a]];
                yq[b] = Yc[q].data();
                yb[b] = q > s0 ? Yc[q - 1].data() : nullptr;
            }
            for (long w = 0; w < words; ++w)
                for (std::uint64_t v = bp[w] & bq[w]; v; v &= v - 1) {
                    const long i = w * 64 + __builtin_ctzll(v);
                    line[x] = static_cast<std::int32_t>(i);
                    // The codes' changes, those before s0 taken as 0.
                    for (long b = 0; b < WK; ++b)
                        weight[x * WK + b] =
                            (xp[b][i] - (xb[b] ? xb[b][i] : 0.0)) * (yq[b][i] - (yb[b] ? yb[b][i] : 0.0));
                    ++x;
                }
        }
    }
}

// The rows pa .. pb - 1 swept on the thread's orders, panel by panel.
void Hend3_Permu::PairSweep::SweepBlock(Thread& th, long pa, long pb) {
    guard.run(th.part, [&] {
        for (long pn = 0; pn < th.panels; ++pn) {
            th.PanelResiduals(pn);
            for (long p = pa; p < pb; ++p) {
                SweepCells(th, pn, p, pa, pb);
                TestPairs(th, pn, p);
                th.flip[pn] = !th.flip[pn];
            }
        }
    });
}

// Row p's products (every kind) on a panel's orders from row p - 1's.
void Hend3_Permu::PairSweep::SweepCells(Thread& th, long pn, long p, long pa, long pb) {
    const long nb = pb - pa;
    const double* Yp = th.Y.data();
    if (merged) {
        // A merged cell's rows of every kind.
        const double* up[SWEEP_KINDS];
        const double* left[SWEEP_KINDS];
        const double* diag[SWEEP_KINDS];
        double* outs[SWEEP_KINDS];
        const long* e = entries.data() + (p - s0) * ld;
        const long base = row_at[p - pa];
        for (long q = p; q <= q1; ++q) {
            const long x0 = base + e[q - p], m = e[q - p + 1] - e[q - p];
            const long at = q - s0 + 1;
            for (long a = 0; a < K; ++a) {
                const double* prev = th.prev_of(pn, a);
                double* cur = th.cur_of(pn, a);
                up[a] = prev + at * SWEEP_ORDERS;
                left[a] = q == p ? th.prev_of(pn, tr[a]) + at * SWEEP_ORDERS : cur + (at - 1) * SWEEP_ORDERS;
                diag[a] = prev + (at - 1) * SWEEP_ORDERS;
                outs[a] = cur + at * SWEEP_ORDERS;
            }
            const std::int32_t* ln = line.data() + x0;
            const double* wt = weight.data() + x0 * K;
#if VARNEX_RATIO_LANES
            if (wide && K == 4) {
                CellsAvx512<4>(ln, wt, m, Yp, up, left, diag, outs);
                continue;
            }
            if (wide && K == 2) {
                CellsAvx512<2>(ln, wt, m, Yp, up, left, diag, outs);
                continue;
            }
#endif
            CellsPortable(K, ln, wt, m, Yp, up, left, diag, outs);
        }
        return;
    }
    for (long a = 0; a < KE; ++a) {
        const double* prev = th.prev_of(pn, a);
        double* cur = th.cur_of(pn, a);
        const long* e = entries.data() + (a * np + p - s0) * ld;
        const long base = row_at[a * nb + p - pa];
        for (long q = p; q <= q1; ++q) {
            const long x0 = base + e[q - p], m = e[q - p + 1] - e[q - p];
            const long at = q - s0 + 1;
            const double* up = prev + at * SWEEP_ORDERS;
            const double* left = q == p ? th.prev_of(pn, tr[a]) + at * SWEEP_ORDERS : cur + (at - 1) * SWEEP_ORDERS;
            const double* diag = prev + (at - 1) * SWEEP_ORDERS;
            double* out = cur + at * SWEEP_ORDERS;
#if VARNEX_RATIO_LANES
            if (wide) {
                CellAvx512(line.data() + x0, weight.data() + x0, m, Yp, up, left, diag, out);
                continue;
            }
#endif
            CellPortable(line.data() + x0, weight.data() + x0, m, Yp, up, left, diag, out);
        }
    }
}

// The pairs whose first interval ends at p: their columns' cross products
// (of p - 1 and p) projected off the background, then the F of the panel's
// orders.
void Hend3_Permu::PairSweep::TestPairs(Thread& th, long pn, long p) {
    const long o0 = pn * SWEEP_ORDERS, Rp = std::min(SWEEP_ORDERS, th.W - o0);
    for (long u = at_p[p - s0]; u < at_p[p - s0 + 1]; ++u) {
        const long c = pairs[u];
        if (guarded[c]) continue;
        const double* o = info.data() + c * per;
        const double* beta = o + t * t + 1;
        const double df1 = std::fabs(o[t * t] - E._df_reduced), df2 = E.ErrorDF(o[t * t]);
        auto column = [&](long i) {
            return i < K ? th.prev_of(pn, i) + (J[c] - s0) * SWEEP_ORDERS
                         : th.cur_of(pn, i - K) + (J[c] - s0 + 1) * SWEEP_ORDERS;
        };
#if VARNEX_RATIO_LANES
        if (wide && (t == 2 || t == 8) && Rp == SWEEP_ORDERS) {
            for (long i = 0; i < t; ++i) th.panel_cols[i] = column(i);
            (t == 2 ? PanelSetAvx512<2> : PanelSetAvx512<8>)(th.panel_cols.data(), th.G.data(), SWEEP_ORDERS, k,
                                                               beta, o, E._SSY, E._SSM_reduced, df1, df2,
                                                               UNUSABLE_ABOVE, th.F.data());
        } else
#endif
        {
            // Column i's cross products less their projection, order by
            // order: a_lr[r * t + i].
            std::fill(th.corr.begin(), th.corr.end(), 0.0);
            for (long i = 0; i < t; ++i) {
                double* ci = th.corr.data() + i * SWEEP_ORDERS;
                for (long j = 0; j < k; ++j)
                    AddScaled(ci, th.G.data() + j * SWEEP_ORDERS, beta[i * k + j], SWEEP_ORDERS);
                const double* cc = column(i);
                for (long r = 0; r < Rp; ++r) th.a_lr[r * t + i] = cc[r] - ci[r];
            }
            for (long r = 0; r < Rp; ++r) {
                const double ssm = QuadForm(th.a_lr.data() + r * t, o, t);
                double sse = std::fabs(E._SSY - ssm);
                double ss = std::fabs(ssm - E._SSM_reduced);
                FRatio(ss, df1, sse, df2, th.F[r]);
            }
        }
        for (long r = 0; r < Rp; ++r) {
            const long g = th.r0 + o0 + r;  // the order
            if (g == 0)
                observed[c] = th.F[r];
            else
                max_F[g - 1] = std::max(max_F[g - 1], th.F[r]);
        }
    }
}

void Hend3_Permu::F_TestMarkerPairs(const Mat& A, long count, const long* I, const long* J, double* observed,
                                    double* max_F, long held) {
    F_TestMarkerPairs(std::vector<MarkerKind>{{&A, &A}}, count, I, J, observed, max_F, held);
}

void Hend3_Permu::F_TestMarkerPairs(const std::vector<MarkerKind>& kinds, long count, const long* I, const long* J,
                                    double* observed, double* max_F, long held) {
    RequirePrepared("The permutation orders are not prepared! Hend3_Permu::F_TestMarkerPairs");
    if (!_ssy_order.empty()) throw "Error sums of squares per order are read by the test sets only! Hend3_Permu::F_TestMarkerPairs";
    if (count <= 0) return;
    PairSweep sw(*this, kinds, count, I, J, observed, max_F, held);
    sw.Check();
    sw.Layout();
    // One team for all steps, each thread with its own orders (SWEEP_ORDERS
    // a panel): it takes its share of the bits, the pairs' inverses and each
    // block's entries, and sweeps every block of rows on its orders.
#pragma omp parallel num_threads(static_cast<int>(sw.parts))
    {
        PairSweep::Thread th(sw);
        sw.MarkChanges();
        sw.Inverses();
        sw.CountEntries();
        sw.PlanBlocks();
        th.SizeRows();
        for (size_t b = 0; b + 1 < sw.block.size(); ++b) {
            sw.FillBlock(sw.block[b], sw.block[b + 1]);
            sw.SweepBlock(th, sw.block[b], sw.block[b + 1]);
#pragma omp barrier
        }
    }
    sw.guard.rethrow();
}
