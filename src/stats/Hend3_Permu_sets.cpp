// The permutation tests of many sets of columns at once: distinct columns
// projected and summed once, the sets' Gram matrices, their F of every order.
#include "stats/Hend3_Permu.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdint>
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
#include "stats/PermuKernel.h"
#include "stats/RatioLanes.h"

namespace {

// Mixes the bits of each of the m columns' first count values into h (one
// hash per row, seeded here): rows with equal values in every column hash
// alike; equal hashes still need a check of the values.
void HashRows(const double* const* cols, long m, long count, std::vector<std::uint64_t>& h) {
    h.assign(static_cast<size_t>(count), 0x243F6A8885A308D3ULL);
    for (long c = 0; c < m; ++c) {
        const double* x = cols[c];
        for (long i = 0; i < count; ++i) {
            std::uint64_t v;
            std::memcpy(&v, x + i, sizeof v);
            const std::uint64_t y = (h[i] ^ v) * 0x9E3779B97F4A7C15ULL;
            h[i] = y ^ (y >> 31);
        }
    }
}

#if VARNEX_RATIO_LANES
// F of eight orders of a two-column test from their cross products a0 and a1
// and the inverse B: the steps of QuadFormOf<2> and of Hend3_ST::FRatio in
// each lane (separate multiplies and adds, the same guards), bit for bit.
__attribute__((target("avx512f"), always_inline)) inline __m512d PairLanesF(__m512d a0, __m512d a1, __m512d B0,
                                                                             __m512d B1, __m512d B2, __m512d B3,
                                                                             const RatioLanes::Test& test) {
    const __m512d zero = _mm512_setzero_pd();
    __m512d s0 = _mm512_add_pd(zero, _mm512_mul_pd(B0, a0));
    __m512d s1 = _mm512_add_pd(zero, _mm512_mul_pd(B1, a0));
    s0 = _mm512_add_pd(s0, _mm512_mul_pd(B2, a1));
    s1 = _mm512_add_pd(s1, _mm512_mul_pd(B3, a1));
    __m512d ssm = _mm512_add_pd(zero, _mm512_mul_pd(s0, a0));
    ssm = _mm512_add_pd(ssm, _mm512_mul_pd(s1, a1));
    return RatioLanes::F(ssm, test);
}

// F of the orders of a two-column test (ssm_r = b_r' B b_r, b_r[j] =
// b[r * stride + at_j]), eight orders a step in the lanes of a register:
// each lane takes the steps of QuadFormOf<2> and of Hend3_ST::FRatio for its
// order (separate multiplies and adds, the same guards), bit for bit. The
// orders from the returned one on, past the last whole eight, are left to
// the caller. big: the bound above which a mean square is unusable.
// With blocked, b holds the cross products as the kernel sums them (see
// PermuKernel::CrossProductsPermutedBlocksPart, stride columns): the eight
// orders of a column are read as one run instead of gathered.
__attribute__((target("avx512f"))) long PairRatiosAvx512(const double* b, long stride, long at0, long at1,
                                                         const double* B, long R, double ssy, double ssm_reduced,
                                                         double df1, double df2, double big, bool blocked,
                                                         double* F) {
    const __m512d zero = _mm512_setzero_pd();
    const __m512d B0 = _mm512_set1_pd(B[0]), B1 = _mm512_set1_pd(B[1]), B2 = _mm512_set1_pd(B[2]),
                  B3 = _mm512_set1_pd(B[3]);
    const RatioLanes::Test test = RatioLanes::Of(ssy, ssm_reduced, df1, df2,
                                                 static_cast<double>(CommFunc::FLOAT_TOL), big);
    const __m512i lanes = _mm512_setr_epi64(0, stride, 2 * stride, 3 * stride, 4 * stride, 5 * stride, 6 * stride,
                                            7 * stride);
    const __m512i step = _mm512_set1_epi64(8 * stride);
    __m512i i0 = _mm512_add_epi64(lanes, _mm512_set1_epi64(at0));
    __m512i i1 = _mm512_add_epi64(lanes, _mm512_set1_epi64(at1));
    long r = 0;
    for (; r + 8 <= R; r += 8) {
        __m512d a0, a1;
        if (blocked) {
            a0 = _mm512_loadu_pd(b + r * stride + at0 * 8);
            a1 = _mm512_loadu_pd(b + r * stride + at1 * 8);
        } else {
            a0 = _mm512_mask_i64gather_pd(zero, 0xFF, i0, b, 8);
            a1 = _mm512_mask_i64gather_pd(zero, 0xFF, i1, b, 8);
            i0 = _mm512_add_epi64(i0, step);
            i1 = _mm512_add_epi64(i1, step);
        }
        _mm512_storeu_pd(F + r, PairLanesF(a0, a1, B0, B1, B2, B3, test));
    }
    return r;
}
#endif

// The lists of a call that tests many sets.
struct SetLists {
    std::vector<long> first, off;    // where each set starts among the columns and the inverses
    std::vector<long> at;            // distinct column of each column
    std::vector<const double*> uniq; // the distinct columns
    std::vector<double*> uown;       // their own storage, with own
    std::vector<const double*> pc;   // projected column of each column
    // Entries of the sets' Gram matrices: the two columns of each
    // distinct entry, its value, and the entry of each set's cell.
    std::vector<const double*> ex, ey;
    std::vector<double> gram;
    std::vector<long> cell;
};

// Where each set starts (first, off) and the distinct column of each of the
// m columns (at, uniq, uown). A column equal bit for bit to one of the
// previous set's (the product that neighbouring pairs share) is projected
// and summed once: the sums of its copy are the same bits. repeats(k):
// whether set k's first column is the last column of set k - 1.
template <class Repeats>
void MapColumns(SetLists& lists, long count, const long* width, long m, const double* const* cols_in,
                double* const* own, long n, const Repeats& repeats) {
    std::vector<long>& first = lists.first;
    std::vector<long>& off = lists.off;
    first.resize(static_cast<size_t>(count));
    off.resize(static_cast<size_t>(count));
    for (long k = 0, c = 0, o = 0; k < count; ++k) {
        const long t = width[k];
        first[k] = c;
        off[k] = o;
        c += t;
        o += t * t;
    }
    std::vector<long>& at = lists.at;
    std::vector<const double*>& uniq = lists.uniq;
    std::vector<double*>& uown = lists.uown;
    at.resize(static_cast<size_t>(m));
    uniq.clear();
    uown.clear();
    const size_t bytes = static_cast<size_t>(n) * sizeof(double);
    for (long k = 0, c0 = 0, p0 = 0; k < count; ++k) {
        const long t = width[k];
        for (long j = 0; j < t; ++j) {
            // Compared with the distinct column each earlier one maps to
            // (the same values): a chained column holds none of its own.
            long u = j == 0 && repeats(k) ? at[c0 - 1] : -1;
            for (long q = p0; q < c0 && u < 0; ++q)
                if (std::memcmp(cols_in[c0 + j], uniq[at[q]], bytes) == 0) u = at[q];
            if (u < 0) {
                u = static_cast<long>(uniq.size());
                uniq.push_back(cols_in[c0 + j]);
                if (own) uown.push_back(own[c0 + j]);
            }
            at[c0 + j] = u;
        }
        p0 = c0;
        c0 += t;
    }
}

// The distinct entries of the small sets' Gram matrices (ex, ey: their two
// projected columns) and the entry of each set's cell (a entries in all); a
// column shared with the previous set brings its own entry along.
void GramCells(SetLists& lists, long count, const long* width, long a) {
    const std::vector<long>& first = lists.first;
    const std::vector<long>& off = lists.off;
    const std::vector<long>& at = lists.at;
    const std::vector<const double*>& pc = lists.pc;
    std::vector<long>& cell = lists.cell;
    std::vector<const double*>& ex = lists.ex;
    std::vector<const double*>& ey = lists.ey;
    ex.clear();
    ey.clear();
    cell.resize(static_cast<size_t>(a));
    for (long k = 0; k < count; ++k) {
        const long t = width[k], c = first[k];
        const long tp = k > 0 ? width[k - 1] : 0, cp = k > 0 ? first[k - 1] : 0;
        long* e = cell.data() + off[k];
        for (long i = 0; i < t; ++i)
            for (long j = i; j < t; ++j) {
                const long u = at[c + i], v = at[c + j];
                long q = -1;
                for (long i2 = 0; i2 < tp && q < 0; ++i2)
                    for (long j2 = i2; j2 < tp && q < 0; ++j2) {
                        const long u2 = at[cp + i2], v2 = at[cp + j2];
                        if ((u2 == u && v2 == v) || (u2 == v && v2 == u)) q = cell[off[k - 1] + i2 * tp + j2];
                    }
                if (q < 0) {
                    q = static_cast<long>(ex.size());
                    ex.push_back(pc[c + i]);
                    ey.push_back(pc[c + j]);
                }
                e[i * t + j] = e[j * t + i] = q;
            }
    }
}

// The lists a thread keeps for its calls of TestColumnSets. A call's team
// reads the calling thread's, named by reference, not their own.
struct ColumnSetsKept {
    SetLists lists;
    // Columns mostly of zeros (a locus's code in one environment of many)
    // are kept by their entries before they are projected: their sums then
    // cost their entries, not n (see PermuKernel::SparseCrossProductsPart).
    std::vector<PermuKernel::SparseColumn> sparse;
    std::vector<char> is_sparse;
    std::vector<const PermuKernel::SparseColumn*> sp, raw_of;
    // Classes of lines on which every distinct column of a call is constant
    // (see Hend3_Permu::SumClasses), numbered in order of their first lines:
    // the class of each line (of) and its first line (rep), G of them, found
    // for the tests of the engine prepared as `serial`; each column's values
    // on the classes and then its coefficients on the background (value,
    // vcol); the residuals through every order summed by class, laid out as
    // the kernel reads residuals (sums, valid for those classes when
    // sums_valid), and the columns' coefficients as the projection gives
    // them (beta, k each). A call whose columns take the same classes
    // reuses the classes and sums; the sums of classes a caller named are
    // the engine's (Hend3_Permu::ClassSums), not the thread's.
    std::vector<std::uint64_t> hash;
    std::vector<long> line, of, rep;
    long G = 0;
    std::uint64_t serial = 0;
    long last = 0;  // the classes of the last call (0: plain sums)
    bool sums_valid = false;
    std::vector<double, PermuKernel::NoInit<double>> value;
    std::vector<const double*> vcol;
    PermuKernel::Permuted sums;
    std::vector<double> beta;
};

// The classes the caller named for this thread's tests (ThreadClasses).
struct ClassesHint {
    const long* of = nullptr;
    long G = 0;
};

ClassesHint& ThreadHint() {
    thread_local ClassesHint hint;
    return hint;
}

ColumnSetsKept& KeptColumnSets() {
    thread_local ColumnSetsKept kept;
    return kept;
}

}  // namespace

using PermuForms::OrderQuadForms;
using PermuForms::QuadForm;
using PermuForms::SMALL_FORM;

// One call of TestColumnSets, step by step: the distinct columns, their
// projections off the background, their cross products with every order,
// the small sets' Gram entries, then each set's test.
struct Hend3_Permu::ColumnSets {
    Hend3_Permu& E;
    const long count;
    const long* width;
    Mat& F;
    const bool record;
    Mat* p;
    const Out what;
    Scratch& s;  // the calling thread's
    ColumnSetsKept& kept;
    SetLists& lists;
    long m = 0, a = 0;  // columns, and entries of the sets' inverses
    bool small = true;  // every set of 1 .. SMALL_FORM columns
    long mu = 0;        // distinct columns
    const long R;
    // Called outside a parallel region with a large group, the call shares
    // its steps among a team of its own: the columns, the sets and the blocks
    // of orders are independent, so the results are the same bits.
    bool team = false;
    const double* const* cols = nullptr;  // the distinct columns, projected
    long ms = 0;                          // sparse ones among them
    long mr = 0;                          // summed over their runs
    RunSums* runs = nullptr;              // the calling thread's
    // Sets all of whose columns go by their runs are neither projected nor
    // summed over every position for their Gram matrices (RunGramInverse).
    bool gram_runs = false;
    // Pairs take their F ratios in lanes of eight orders; with every set a
    // pair and the residuals kept, the cross products stay as the kernel
    // sums them, eight orders of a column side by side.
    bool lanes = false, blocked = false;
    // The distinct columns are functions of G classes of lines: their cross
    // products are summed over the classes (see Hend3_Permu::SumClasses).
    bool classed = false;
    long G = 0;
    // The engine's sums of the caller's classes (else the thread's own).
    std::shared_ptr<const ClassSums> shared;
    std::shared_ptr<const ClassSums> SharedSums(long g_count);

    ColumnSets(Hend3_Permu& engine, long count, const long* width, const double* const* cols_in, double* const* own,
               const char* chained, Mat& F, bool record, Mat* p);
    void FindSparse();
    void FindRuns();
    void FindClasses();
    void Project(double* const* own);
    void Products();
    void RunProducts(long parts);
    void ClassProductsPart(long part, long parts);
    void GramEntries();
    void Test(long k);
#if VARNEX_RATIO_LANES
    void TestPairLanes(long k, double df_full, bool rec);
#endif
};

Hend3_Permu::ColumnSets::ColumnSets(Hend3_Permu& engine, long count_, const long* width_,
                                    const double* const* cols_in, double* const* own, const char* chained, Mat& F_,
                                    bool record_, Mat* p_)
    : E(engine), count(count_), width(width_), F(F_), record(record_), p(p_), what(p_ ? OUT_BOTH : OUT_F),
      s(ThreadScratch()), kept(KeptColumnSets()), lists(kept.lists), R(engine._permu_num + 1) {
    // Whether set k's first column is the last column of set k - 1.
    auto repeats = [&](long k) { return chained && k > 0 && chained[k] && width[k] > 0 && width[k - 1] > 0; };
    for (long k = 0; k < count; ++k) {
        const long t = width[k];
        m += t;
        a += t * t;
        small = small && t >= 1 && t <= SMALL_FORM;
    }
    s.A.resize(static_cast<size_t>(a));
    s.df.resize(static_cast<size_t>(count));
    MapColumns(lists, count, width, m, cols_in, own, E._n, repeats);
    mu = static_cast<long>(lists.uniq.size());
    team = PermuKernel::OwnTeam(PermuKernel::MultiplyAdds(E._n, E._permu_num, mu));
    cols = lists.uniq.data();
}

void Hend3_Permu::ColumnSets::FindSparse() {
    std::vector<PermuKernel::SparseColumn>& sparse = kept.sparse;
    std::vector<char>& is_sparse = kept.is_sparse;
    if (static_cast<long>(sparse.size()) < mu) sparse.resize(static_cast<size_t>(mu));
    is_sparse.assign(static_cast<size_t>(mu), 0);
    constexpr long W = 4;
    ForEachItem(team, (mu + W - 1) / W, 1, [&](long q) {
        for (long c = q * W; c < std::min(mu, q * W + W); ++c)
            is_sparse[c] = PermuKernel::SparseOf(cols[c], E._n, sparse[c]);
    });
    for (long c = 0; c < mu; ++c) ms += is_sparse[c];
}

// Columns zero outside a run of positions: summed raw over it before they
// are projected (in place, perhaps), see RunSums.
void Hend3_Permu::ColumnSets::FindRuns() {
    thread_local RunSums runs_kept;
    runs = &runs_kept;
    mr = E.FindRuns(cols, mu, kept.is_sparse, *runs);
    if (mr > 0) {
        E.BackgroundProducts();
        const long parts = team ? PermuKernel::TeamSize() : 1;
        ForEachItem(team, parts, 1, [&](long q) { E.RunProductsPart(*runs, q, parts); });
    }
    gram_runs = mr > 0 && runs->gram;
    if (gram_runs) {
        const long chunks = static_cast<long>(runs->chunk.size()) - 1;
        ForEachItem(team, chunks, 1, [&](long q) { E.RunCoefficientsPart(*runs, q); });
    }
}

// The distinct columns off the background (into own's storage, else the
// scratch's), and the projected column of each column.
void Hend3_Permu::ColumnSets::Project(double* const* own) {
    const std::vector<PermuKernel::SparseColumn>& sparse = kept.sparse;
    const std::vector<char>& is_sparse = kept.is_sparse;
    if (E._background.Size() > 0 && !gram_runs) {
        const long n = E._n;
        const long k_bg = E._background.Size();
        if (classed) kept.beta.resize(static_cast<size_t>(mu * k_bg));
        double* beta = mr > 0 ? runs->beta.data() : (classed ? kept.beta.data() : nullptr);
        double* const* out = lists.uown.data();
        if (!own) {
            s.proj.resize(static_cast<size_t>(mu * n));
            s.own.resize(static_cast<size_t>(mu));
            for (long c = 0; c < mu; ++c) s.own[c] = s.proj.data() + c * n;
            out = s.own.data();
        }
        constexpr long W = 4;  // columns a pass over the background
        ForEachItem(team, (mu + W - 1) / W, 1, [&](long q) {
            const long c0 = q * W, c1 = std::min(mu, c0 + W);
            bool any = false;
            for (long c = c0; c < c1; ++c) any = any || is_sparse[c];
            if (!any) {
                E._background.Project(cols + c0, c1 - c0, out + c0, beta ? beta + c0 * k_bg : nullptr);
                return;
            }
            // A sparse column's projection is only summed (its Gram
            // entries): formed from its entries, the signs of its zeros free.
            for (long c = c0; c < c1; ++c) {
                if (is_sparse[c])
                    E._background.ProjectSparse(cols[c], sparse[c], out[c]);
                else
                    E._background.Project(cols + c, 1, out + c, beta ? beta + c * k_bg : nullptr);
            }
        });
        s.pcols.assign(out, out + mu);
        cols = s.pcols.data();
    }
    std::vector<const double*>& pc = lists.pc;
    pc.resize(static_cast<size_t>(m));
    for (long c = 0; c < m; ++c) pc[c] = cols[lists.at[c]];
}

// The cross products of the distinct columns with every order (s.b).
void Hend3_Permu::ColumnSets::Products() {
#if VARNEX_RATIO_LANES
    lanes = what == OUT_F && !p && PermuKernel::CurrentPath() == PermuKernel::Path::AVX512;
    blocked = lanes && E._permuted && ms == 0 && mr == 0 && !classed;
    for (long k = 0; k < count && blocked; ++k) blocked = width[k] == 2;
#endif
    s.b.resize(static_cast<size_t>(blocked ? E._permuted->Blocks() * PermuKernel::ROWS * mu : R * mu));
    const long parts = team ? PermuKernel::TeamSize() : 1;
    if (mr > 0) {
        RunProducts(parts);
    } else if (classed) {
        // Each column's coefficients on the background after its class
        // values: the kernel takes the background's share off with them.
        const long k = E._background.Size();
        for (long c = 0; c < mu && k > 0; ++c)
            std::copy(kept.beta.data() + c * k, kept.beta.data() + (c + 1) * k, kept.value.data() + c * (G + k) + G);
        if (k > 0) E.BackgroundProducts();
        ForEachItem(team, parts, 1, [&](long q) { ClassProductsPart(q, parts); });
        if (!shared) kept.sums_valid = true;
    } else if (ms > 0) {
        std::vector<const PermuKernel::SparseColumn*>& sp = kept.sp;
        sp.resize(static_cast<size_t>(mu));
        for (long c = 0; c < mu; ++c) sp[c] = kept.is_sparse[c] ? &kept.sparse[c] : nullptr;
        ForEachItem(team, parts, 1, [&](long q) { E.ProductsPart(cols, sp.data(), mu, s.b.data(), q, parts); });
    } else ForEachItem(team, parts, 1, [&](long q) {
        const double* y = E._Y.data();
        if (blocked)
            PermuKernel::CrossProductsPermutedBlocksPart(*E._permuted, cols, mu, s.b.data(), q, parts);
        else if (E._permuted)
            PermuKernel::CrossProductsPermutedPart(*E._permuted, cols, mu, s.b.data(), q, parts);
        else
            PermuKernel::CrossProductsRowsPart(&y, 1, *E._order, cols, mu, s.b.data(), q, parts);
    });
}

namespace {

// The residuals e through every order of block b (order 0 e itself, lanes
// past order P zero) summed by class into block b of sums: line i adds to
// class of[i], the lines in ascending order, each sum from +0. The k
// positions past the G classes get the background's cross products with
// the same orders, negated (we, R x k), so that the kernel's sums over the
// G + k positions take the background's share off the columns' (whose last
// k values are their coefficients).
template <class I>
void ClassSumsBlock(const double* e, const PermuKernel::Table& order, long b, const long* of, long G, const double* we,
                    long k, PermuKernel::Permuted& sums) {
    constexpr long ROWS = PermuKernel::ROWS, CHUNK = PermuKernel::CHUNK;
    const long P = order.P, n = order.n, r0 = b * ROWS;
    thread_local std::vector<I> identity;
    thread_local std::vector<double> zero, acc;
    if (static_cast<long>(identity.size()) < n) {
        identity.resize(static_cast<size_t>(n));
        for (long i = 0; i < n; ++i) identity[i] = static_cast<I>(i);
        zero.assign(static_cast<size_t>(n), 0.0);
    }
    const I* o[ROWS];
    const double* from[ROWS];
    for (long l = 0; l < ROWS; ++l) {
        const long r = r0 + l;
        o[l] = r >= 1 && r <= P ? order.RowAs<I>(r) : identity.data();
        from[l] = r <= P ? e : zero.data();
    }
    acc.assign(static_cast<size_t>(G * ROWS), 0.0);
    double* a = acc.data();
    for (long i = 0; i < n; ++i) {
        // The eight values read before the class's sums are: the sums stay
        // apart from the reads, one run of eight adds.
        double v[ROWS];
        for (long l = 0; l < ROWS; ++l) v[l] = from[l][o[l][i]];
        double* t = a + of[i] * ROWS;
#pragma GCC unroll 8
        for (long l = 0; l < ROWS; ++l) t[l] += v[l];
    }
    const long m = G + k;
    for (long g0 = 0; g0 < m; g0 += CHUNK) {
        double* out = sums.val.data() + sums.Offset(b, g0);
        const long g1 = std::min(m, g0 + CHUNK);
        for (long g = g0; g < g1; ++g)
            for (long l = 0; l < ROWS; ++l) {
                const long r = r0 + l;
                out[(g - g0) * ROWS + l] = g < G ? a[g * ROWS + l] : (r <= P ? -we[r * k + (g - G)] : 0.0);
            }
    }
}

}  // namespace

// The class sums of the classes a caller named (see ThreadClasses), made
// once for the engine and read by every thread that tests it with them.
struct Hend3_Permu::ClassSums {
    std::vector<long> of;
    long G = 0;
    PermuKernel::Permuted sums;
};

// The engine's sums of the classes of kept.of (G of them): those it holds,
// else made now on this thread (while the other threads of the classes
// wait for them: the same sums); null when a residual is not finite.
std::shared_ptr<const Hend3_Permu::ClassSums> Hend3_Permu::ColumnSets::SharedSums(long g_count) {
    std::lock_guard<std::mutex> lock(E._class_mutex);
    const std::shared_ptr<const ClassSums>& held = E._class_sums;
    if (held && held->G == g_count && held->of == kept.of) return held;
    const long n = E._n;
    for (long i = 0; i < n; ++i)
        if (E._Y[i] - E._Y[i] != 0.0) return nullptr;
    auto made = std::make_shared<ClassSums>();
    made->of = kept.of;
    made->G = g_count;
    const long k = E._background.Size();
    const double* we = k > 0 ? E.BackgroundProducts() : nullptr;
    PermuKernel::Permuted& sums = made->sums;
    sums.P = E._permu_num;
    sums.n = g_count + k;
    sums.val.resize(static_cast<size_t>(sums.Blocks() * PermuKernel::ROWS * (g_count + k)));
    const PermuKernel::Table& order = *E._order;
    for (long b = 0; b < sums.Blocks(); ++b) {
        if (order.narrow)
            ClassSumsBlock<std::uint16_t>(E._Y.data(), order, b, made->of.data(), g_count, we, k, sums);
        else
            ClassSumsBlock<std::int32_t>(E._Y.data(), order, b, made->of.data(), g_count, we, k, sums);
    }
    E._class_sums = made;
    return made;
}

// Whether the distinct columns are functions of classes of lines well fewer
// than the lines, the classes those of the values of the lines in every
// column: lines grouped by a hash of their values, each group then checked
// value by value against its first line (a hash shared by unequal lines, a
// value not finite or too many classes keep the plain sums). The classes
// are a function of the columns alone, numbered by their first lines,
// whether found afresh or taken over from the call before (its classes,
// when every column is constant on each and no two have the same values):
// the sums do not depend on the calls a thread made before. Read before the
// columns are projected (in place, perhaps): the projected columns are not
// class functions, so their cross products are the raw ones less the
// background's share, x'(I - H)e = x'e - beta'(W'e).
void Hend3_Permu::ColumnSets::FindClasses() {
    const long n = E._n;
    // A class sum costs a gathered residual a line and order, a class a
    // multiply-add a column: few columns or lines gain nothing.
    constexpr long MIN_COLUMNS = 16, MIN_LINES = 256;
    if (!E._sum_classes || E._error_off_background || ms > 0 || mr > 0 || mu < MIN_COLUMNS || n < MIN_LINES ||
        !E._order)
        return;
    const long k = E._background.Size();
    std::vector<long>& of = kept.of;
    std::vector<long>& rep = kept.rep;
    // Each column's values on the classes of (of, rep, g classes), checked
    // bit for bit on every line and finite.
    auto values_on = [&](long g_count) {
        kept.value.resize(static_cast<size_t>(mu * (g_count + k)));
        kept.vcol.resize(static_cast<size_t>(mu));
        for (long c = 0; c < mu; ++c) {
            const double* x = cols[c];
            double* v = kept.value.data() + c * (g_count + k);
            for (long g = 0; g < g_count; ++g) v[g] = x[rep[g]];
            bool same = true;
            for (long i = 0; i < n; ++i) same = same & (std::memcmp(x + i, v + of[i], sizeof(double)) == 0);
            for (long g = 0; g < g_count; ++g) same = same & (v[g] - v[g] == 0.0);
            if (!same) return false;
            kept.vcol[c] = v;
        }
        return true;
    };
    // Whether no two of the g classes have the same values in every column.
    std::vector<std::uint64_t>& h = kept.hash;
    std::vector<long>& line = kept.line;
    auto distinct = [&](long g_count) {
        HashRows(kept.vcol.data(), mu, g_count, h);
        line.resize(static_cast<size_t>(g_count));
        for (long g = 0; g < g_count; ++g) line[g] = g;
        std::sort(line.begin(), line.end(), [&](long a, long b) { return h[a] != h[b] ? h[a] < h[b] : a < b; });
        for (long q = 1; q < g_count; ++q) {
            const long a = line[q - 1], b = line[q];
            if (h[a] != h[b]) continue;
            bool equal = true;
            for (long c = 0; c < mu && equal; ++c) equal = std::memcmp(kept.vcol[c] + a, kept.vcol[c] + b, 8) == 0;
            if (equal) return false;
        }
        return true;
    };
    // The sums are those of this engine and these classes already.
    auto sums_of = [&] {
        return kept.serial == E._prepared && kept.sums_valid &&
               static_cast<long>(of.size()) == n && kept.G > 0;
    };
    auto take = [&](long g_count) {
        G = kept.G = g_count;
        kept.serial = E._prepared;
        PermuKernel::Permuted& sums = kept.sums;
        sums.P = E._permu_num;
        sums.n = G + k;
        sums.val.resize(static_cast<size_t>(sums.Blocks() * PermuKernel::ROWS * (G + k)));
        classed = true;
    };
    auto finite_y = [&] {
        for (long i = 0; i < n; ++i)
            if (E._Y[i] - E._Y[i] != 0.0) return false;
        return true;
    };
    const ClassesHint& hint = ThreadHint();
    if (hint.of && hint.G > 0 && 2 * hint.G <= n) {
        kept.serial = 0;  // this thread's own sums are not of these classes
        kept.sums_valid = false;
        of.assign(hint.of, hint.of + n);
        rep.assign(static_cast<size_t>(hint.G), -1);
        bool numbered = true;  // classes 0 .. G - 1 in order of their first lines
        for (long i = 0, next = 0; i < n && numbered; ++i) {
            const long c = of[i];
            numbered = c >= 0 && c < hint.G && c <= next;
            if (numbered && c == next) rep[next++] = i;
        }
        numbered = numbered && rep[hint.G - 1] >= 0;
        if (numbered && values_on(hint.G)) shared = SharedSums(hint.G);
        if (shared) {
            G = hint.G;
            classed = true;
            return;
        }
    }
    if (sums_of() && values_on(kept.G) && distinct(kept.G)) {
        G = kept.G;
        classed = true;
        return;
    }
    kept.serial = 0;
    kept.sums_valid = false;
    if (!finite_y()) return;
    const long g_count = Hend3_Permu::ClassesOf(cols, mu, n, n / 2, of);
    if (g_count <= 0) return;
    rep.resize(static_cast<size_t>(g_count));
    for (long i = n - 1; i >= 0; --i) rep[of[i]] = i;
    if (!values_on(g_count)) return;
    take(g_count);
}

long Hend3_Permu::ClassesOf(const double* const* cols, long m, long n, long most, std::vector<long>& of) {
    thread_local std::vector<std::uint64_t> h;
    thread_local std::vector<long> line, group, canon;
    HashRows(cols, m, n, h);
    line.resize(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) line[i] = i;
    std::sort(line.begin(), line.end(), [&](long a, long b) { return h[a] != h[b] ? h[a] < h[b] : a < b; });
    group.resize(static_cast<size_t>(n));
    long groups = 0;
    for (long q = 0; q < n; ++q) {
        if (q == 0 || h[line[q]] != h[line[q - 1]])
            if (++groups > most) return -1;
        group[line[q]] = groups - 1;
    }
    // Numbered by their first lines: the classes do not depend on the hash.
    canon.assign(static_cast<size_t>(groups), -1);
    of.resize(static_cast<size_t>(n));
    long G = 0;
    for (long i = 0; i < n; ++i) {
        long& c = canon[group[i]];
        if (c < 0) c = G++;
        of[i] = c;
    }
    return G;
}

long Hend3_Permu::LastClasses() { return KeptColumnSets().last; }

void Hend3_Permu::ThreadClasses(const long* of, long G) {
    ClassesHint& hint = ThreadHint();
    hint.of = of;
    hint.G = of ? G : 0;
}

// Part `part` of `parts` of the class path's cross products (the blocks of
// orders CrossProductsRowsPart gives the part): the class sums of its
// orders, then their products with the columns' class values, the
// background's share taken off in the same sums.
void Hend3_Permu::ColumnSets::ClassProductsPart(long part, long parts) {
    PermuKernel::Permuted& own = kept.sums;
    const long blocks = own.Blocks();
    const long b0 = blocks * part / parts, b1 = blocks * (part + 1) / parts;
    const PermuKernel::Table& order = *E._order;
    const long k = E._background.Size();
    const double* we = k > 0 ? E.BackgroundProducts() : nullptr;
    for (long b = b0; b < b1 && !shared && !kept.sums_valid; ++b) {
        if (order.narrow)
            ClassSumsBlock<std::uint16_t>(E._Y.data(), order, b, kept.of.data(), G, we, k, own);
        else
            ClassSumsBlock<std::int32_t>(E._Y.data(), order, b, kept.of.data(), G, we, k, own);
    }
    PermuKernel::CrossProductsPermutedPart(shared ? shared->sums : own, kept.vcol.data(), mu, s.b.data(), part,
                                           parts);
}

// With columns summed by their runs: the other columns summed apart (as
// ProductsPart sums them), then put in their places beside those.
void Hend3_Permu::ColumnSets::RunProducts(long parts) {
    thread_local std::vector<const double*> other_kept;
    thread_local std::vector<const PermuKernel::SparseColumn*> other_sp_kept;
    thread_local std::vector<long> other_at_kept;
    thread_local std::vector<double, PermuKernel::NoInit<double>> other_b_kept;
    std::vector<const double*>& other = other_kept;
    std::vector<const PermuKernel::SparseColumn*>& other_sp = other_sp_kept;
    std::vector<long>& other_at = other_at_kept;
    std::vector<double, PermuKernel::NoInit<double>>& other_b = other_b_kept;
    RunSums& runs = *this->runs;
    other.clear();
    other_sp.clear();
    other_at.clear();
    for (long c = 0; c < mu; ++c)
        if (!runs.by_run[c]) {
            other.push_back(cols[c]);
            other_sp.push_back(kept.is_sparse[c] ? &kept.sparse[c] : nullptr);
            other_at.push_back(c);
        }
    const long mo = static_cast<long>(other.size());
    Hend3_Permu::RunCoefficients(runs, E._background.Size());
    if (other_b.size() < static_cast<size_t>(R * mo)) other_b.resize(static_cast<size_t>(R * mo));
    const long blocks = (E._permu_num + PermuKernel::ROWS) / PermuKernel::ROWS;
    ForEachItem(team, parts, 1, [&](long q) {
        if (mo > 0) {
            E.ProductsPart(other.data(), other_sp.data(), mo, other_b.data(), q, parts);
            const long r0 = std::min(R, blocks * q / parts * PermuKernel::ROWS);
            const long r1 = std::min(R, blocks * (q + 1) / parts * PermuKernel::ROWS);
            for (long r = r0; r < r1; ++r)
                for (long j = 0; j < mo; ++j) s.b[r * mu + other_at[j]] = other_b[r * mo + j];
        }
        E.RunFinishPart(runs, s.b.data(), mu, q, parts);
    });
}

// Small sets: the entries of their Gram matrices are summed side by side,
// each distinct entry once (a column shared with the previous set brings its
// own entry along), instead of a few sums at a time per set. Sparse columns
// are named per column for the sets' own sums.
void Hend3_Permu::ColumnSets::GramEntries() {
    small = small && ms == 0 && !gram_runs;
    std::vector<const PermuKernel::SparseColumn*>& raw_of = kept.raw_of;
    raw_of.resize(static_cast<size_t>(ms > 0 ? m : 0));
    const std::vector<long>& at = lists.at;
    for (long c = 0; c < m && ms > 0; ++c) raw_of[c] = kept.is_sparse[at[c]] ? &kept.sparse[at[c]] : nullptr;
    if (!small) return;
    std::vector<const double*>& ex = lists.ex;
    std::vector<const double*>& ey = lists.ey;
    std::vector<double>& gram = lists.gram;
    GramCells(lists, count, width, a);
    const long En = static_cast<long>(ex.size());
    gram.resize(static_cast<size_t>(En));
    constexpr long RUN = 64;  // entries a step of a team
    ForEachItem(team, (En + RUN - 1) / RUN, 1, [&](long q) {
        const long e0 = q * RUN;
        PermuKernel::PairDots(ex.data() + e0, ey.data() + e0, std::min(RUN, En - e0), E._n, gram.data() + e0);
    });
}

// Set k: its inverse and rank (the sets are independent of one another and
// of the cross products), then its sums of squares and F of every order.
// The degrees of freedom are recorded by the last set only: the last
// recorded in a sequential run, whatever the threads.
void Hend3_Permu::ColumnSets::Test(long k) {
    const long t = width[k];
    const long c = lists.first[k];
    const long off = lists.off[k];
    if (gram_runs) {
        s.df[k] = E.RunGramInverse(*runs, cols, lists.at.data() + c, t, s.A.data() + off);
    } else if (small) {
        double* A = s.A.data() + off;
        for (long e = 0; e < t * t; ++e) A[e] = lists.gram[lists.cell[off + e]];
        s.df[k] = MatFunc::SVDInversion_(A, t, SVD_TOL);
    } else if (ms > 0) {
        s.df[k] = PermuKernel::InvertGramSparse(lists.pc.data() + c, kept.raw_of.data() + c, t, E._n,
                                                s.A.data() + off, SVD_TOL,
                                                E._background.Size() > 0 ? &E._background : nullptr);
    } else {
        s.df[k] = PermuKernel::InvertGram(lists.pc.data() + c, t, E._n, s.A.data() + off, SVD_TOL);
    }
    const double df_full = s.df[k];
    const bool rec = record && k == count - 1;
    if (DFGuard(std::fabs(df_full - E._df_reduced), E.ErrorDF(df_full))) {
        E.FillResults(nullptr, df_full, what, rec, &F[k], p ? &(*p)[k] : nullptr);
        return;
    }
    if (t == 0) throw "Empty matrix! MatFunc::At_B_A";
#if VARNEX_RATIO_LANES
    if (t == 2 && lanes && E._ssy_order.empty()) {
        TestPairLanes(k, df_full, rec);
        return;
    }
#endif
    Scratch& w = ThreadScratch();  // this thread's sums of squares
    w.ssm.resize(static_cast<size_t>(R));
    // The set's cross products, side by side in s.b or not.
    OrderQuadForms(s.b.data(), mu, lists.at.data() + c, t, R, s.A.data() + off, w.ssm.data());
    E.FillResults(w.ssm.data(), df_full, what, rec, &F[k], p ? &(*p)[k] : nullptr);
}

#if VARNEX_RATIO_LANES
// Pair k: the forms and F ratios of eight orders at once, the orders past
// the last whole eight one by one.
void Hend3_Permu::ColumnSets::TestPairLanes(long k, double df_full, bool rec) {
    const double df1 = std::fabs(df_full - E._df_reduced), df2 = E.ErrorDF(df_full);
    if (rec) {
        std::lock_guard<std::mutex> lock(E._result_mutex);
        E._df_test = df1;
        E._df_err = df2;
    }
    const long c = lists.first[k];
    const double* b = s.b.data();
    const double* B = s.A.data() + lists.off[k];
    const long a0 = lists.at[c], a1 = lists.at[c + 1];
    F[k].resize(static_cast<size_t>(R));
    double* f = F[k].data();
    long r = PairRatiosAvx512(b, mu, a0, a1, B, R, E._SSY, E._SSM_reduced, df1, df2, UNUSABLE_ABOVE, blocked, f);
    for (; r < R; ++r) {
        const long l = r % PermuKernel::ROWS, r0 = r - l;  // block of the order, its lane
        const double a[2] = {blocked ? b[r0 * mu + a0 * PermuKernel::ROWS + l] : b[r * mu + a0],
                             blocked ? b[r0 * mu + a1 * PermuKernel::ROWS + l] : b[r * mu + a1]};
        const double ssm = QuadForm(a, B, 2);
        double sse = std::fabs(E._SSY - ssm);
        double ss = std::fabs(ssm - E._SSM_reduced);
        FRatio(ss, df1, sse, df2, f[r]);
    }
}
#endif

void Hend3_Permu::F_TestSets(long count, const std::vector<Mat>& sets, Mat& F, bool record, Mat* p) {
    TestSets(count, sets, F, record, p, nullptr);
}

void Hend3_Permu::F_TestSetsInPlace(long count, std::vector<Mat>& sets, Mat& F, bool record, Mat* p) {
    TestSets(count, sets, F, record, p, OwnColumns(count, sets));
}

void Hend3_Permu::F_TestSetsChained(long count, std::vector<Mat>& sets, const std::vector<char>& chained, Mat& F,
                                    bool record, Mat* p) {
    if (static_cast<long>(chained.size()) < count) throw "Illegal test sets! Hend3_Permu::F_TestSets";
    TestSets(count, sets, F, record, p, OwnColumns(count, sets), chained.data());
}

void Hend3_Permu::TestSets(long count, const std::vector<Mat>& sets, Mat& F, bool record, Mat* p,
                           double* const* own, const char* chained) {
    RequirePrepared("The permutation orders are not prepared! Hend3_Permu::F_TestSets");
    if (count <= 0) return;
    if (static_cast<long>(sets.size()) < count || static_cast<long>(F.size()) < count ||
        (p && static_cast<long>(p->size()) < count))
        throw "Illegal test sets! Hend3_Permu::F_TestSets";
    Scratch& s = ThreadScratch();
    thread_local std::vector<long> width;
    width.resize(static_cast<size_t>(count));
    long m = 0;
    for (long k = 0; k < count; ++k) {
        width[k] = static_cast<long>(sets[k].size());
        m += width[k];
    }
    s.cols.resize(static_cast<size_t>(m));
    for (long k = 0, c = 0; k < count; ++k)
        for (long j = 0; j < width[k]; ++j, ++c) {
            // A chained column is not read: it need not hold n values.
            const bool repeat = chained && k > 0 && chained[k] && j == 0 && width[k - 1] > 0;
            if (!repeat && static_cast<long>(sets[k][j].size()) < _n)
                throw "The test column is shorter than the observations! Hend3_Permu::F_TestSets";
            s.cols[c] = sets[k][j].data();
        }
    TestColumnSets(count, width.data(), s.cols.data(), own, chained, F, record, p);
}

void Hend3_Permu::F_TestSetsChained(long count, const long* width, double* const* cols, const char* chained, Mat& F,
                                    bool record, Mat* p) {
    RequirePrepared("The permutation orders are not prepared! Hend3_Permu::F_TestSets");
    TestColumnSets(count, width, cols, cols, chained, F, record, p);
}

void Hend3_Permu::ProductsPart(const double* const* cols, const PermuKernel::SparseColumn* const* sp, long mu,
                               double* B, long part, long parts) const {
    thread_local std::vector<const double*> dense;
    thread_local std::vector<long> dense_at, sparse_at;
    thread_local std::vector<const PermuKernel::SparseColumn*> kept;
    thread_local std::vector<double, PermuKernel::NoInit<double>> tmp;
    dense.clear();
    dense_at.clear();
    kept.clear();
    sparse_at.clear();
    for (long c = 0; c < mu; ++c) {
        if (sp[c] && sp[c]->sparse) {
            kept.push_back(sp[c]);
            sparse_at.push_back(c);
        } else {
            dense.push_back(cols[c]);
            dense_at.push_back(c);
        }
    }
    const long R = _permu_num + 1, md = static_cast<long>(dense.size());
    if (md > 0) {
        // The kernel's rows hold the dense columns only: summed apart, then
        // put in their places (the same sums as in a call of all columns).
        const long blocks = (_permu_num + PermuKernel::ROWS) / PermuKernel::ROWS;
        const long r0 = std::min(R, blocks * part / parts * PermuKernel::ROWS);
        const long r1 = std::min(R, blocks * (part + 1) / parts * PermuKernel::ROWS);
        if (tmp.size() < static_cast<size_t>(R * md)) tmp.resize(static_cast<size_t>(R * md));
        const double* y = _Y.data();
        if (_permuted)
            PermuKernel::CrossProductsPermutedPart(*_permuted, dense.data(), md, tmp.data(), part, parts);
        else
            PermuKernel::CrossProductsRowsPart(&y, 1, *_order, dense.data(), md, tmp.data(), part, parts);
        for (long r = r0; r < r1; ++r)
            for (long j = 0; j < md; ++j) B[r * mu + dense_at[j]] = tmp[r * md + j];
    }
    if (!kept.empty())
        PermuKernel::SparseCrossProductsPart(_background, _Y.data(), *_order, kept.data(),
                                             static_cast<long>(kept.size()), sparse_at.data(), mu, B, part, parts,
                                             ProjectedResiduals());
}

void Hend3_Permu::TestColumnSets(long count, const long* width, const double* const* cols_in, double* const* own,
                                 const char* chained, Mat& F, bool record, Mat* p) {
    if (count <= 0) return;
    if (static_cast<long>(F.size()) < count || (p && static_cast<long>(p->size()) < count))
        throw "Illegal test sets! Hend3_Permu::F_TestSets";
    ColumnSets call(*this, count, width, cols_in, own, chained, F, record, p);
    call.FindSparse();
    call.FindRuns();
    call.FindClasses();
    call.kept.last = call.classed ? call.G : 0;
    call.Project(own);
    call.Products();
    call.GramEntries();
    ForEachItem(call.team, count, 4, [&](long k) { call.Test(k); });
}

long Hend3_Permu::SparseSets::Columns() const {
    long m = 0;
    for (long k = 0; k < count; ++k) m += width[static_cast<size_t>(k)];
    return m;
}

void Hend3_Permu::SparseSets::Clear() {
    count = 0;
    width.clear();
    df.clear();
    A.clear();
    bytes = 0.0;
}

void Hend3_Permu::SparseSets::Append(SparseSets& from) {
    const long c0 = Columns(), m = from.Columns();
    if (static_cast<long>(cols.size()) < c0 + m) cols.resize(static_cast<size_t>(c0 + m));
    for (long j = 0; j < m; ++j) std::swap(cols[static_cast<size_t>(c0 + j)], from.cols[static_cast<size_t>(j)]);
    width.insert(width.end(), from.width.begin(), from.width.begin() + from.count);
    df.insert(df.end(), from.df.begin(), from.df.begin() + from.count);
    A.insert(A.end(), from.A.begin(), from.A.end());
    count += from.count;
    bytes += from.bytes;
    from.Clear();
}

bool Hend3_Permu::AddSparseSet(SparseSets& sets, const Mat& set) const {
    CheckColumns(set, "The test column is shorter than the observations! Hend3_Permu::F_TestSets");
    return AddSparseSet(sets, static_cast<long>(set.size()), [&](long j, PermuKernel::SparseColumn& s) {
        return PermuKernel::SparseOf(set[static_cast<size_t>(j)].data(), _n, s);
    });
}

bool Hend3_Permu::AddSparseSet(SparseSets& sets, long t,
                               const std::function<bool(long, PermuKernel::SparseColumn&)>& fill) const {
    RequirePrepared("The permutation orders are not prepared! Hend3_Permu::F_TestSets");
    if (t <= 0) return false;
    const long c0 = sets.Columns();
    if (static_cast<long>(sets.cols.size()) < c0 + t) sets.cols.resize(static_cast<size_t>(c0 + t));
    double entries = 0.0;
    for (long j = 0; j < t; ++j) {
        PermuKernel::SparseColumn& s = sets.cols[static_cast<size_t>(c0 + j)];
        if (!fill(j, s)) return false;
        entries += static_cast<double>(s.pos.size());
    }
    // The Gram matrix as InvertGramSparse sums it: from the columns'
    // entries and their cross products with the background, no column
    // projected (see Background::GramSparse).
    const size_t a0 = sets.A.size();
    sets.A.resize(a0 + static_cast<size_t>(t * t));
    double* A = sets.A.data() + a0;
    thread_local std::vector<const PermuKernel::SparseColumn*> ptr;
    ptr.resize(static_cast<size_t>(t));
    for (long j = 0; j < t; ++j) ptr[j] = &sets.cols[static_cast<size_t>(c0 + j)];
    if (_background.Size() > 0) {
        thread_local std::vector<long> where;
        where.resize(static_cast<size_t>(t));
        for (long j = 0; j < t; ++j) where[j] = j;
        _background.GramSparse(ptr.data(), t, _n, where.data(), t, A);
    } else {
        // No background: the columns' own cross products, each over the
        // entries of column a against column b (the dense column's sum).
        thread_local Vec y;
        y.assign(static_cast<size_t>(_n), 0.0);
        for (long b = 0; b < t; ++b) {
            const PermuKernel::SparseColumn& sb = sets.cols[static_cast<size_t>(c0 + b)];
            for (size_t e = 0; e < sb.pos.size(); ++e) y[static_cast<size_t>(sb.pos[e])] = sb.val[e];
            for (long a = 0; a <= b; ++a)
                A[a * t + b] = A[b * t + a] = PermuKernel::SparseDot(sets.cols[static_cast<size_t>(c0 + a)], y.data());
            for (long i : sb.pos) y[static_cast<size_t>(i)] = 0.0;
        }
    }
    const double df = PermuKernel::InvertSparseGram(ptr.data(), t, _background, A, SVD_TOL);
    sets.width.push_back(t);
    sets.df.push_back(df);
    ++sets.count;
    sets.bytes += entries * (sizeof(long) + sizeof(double)) +
                  static_cast<double>(t * t + _permu_num + 1) * sizeof(double);
    return true;
}

void Hend3_Permu::F_TestKeptSets(long count, const std::vector<char>& kept, std::vector<SparseSets>& one,
                                 std::vector<Mat>& dense, SparseSets& all, bool record,
                                 std::vector<const Vec*>& row) {
    thread_local Mat Fs, Fd;
    thread_local std::vector<Mat> dense_sets;
    thread_local std::vector<long> dense_at;
    const bool last_kept = kept[static_cast<size_t>(count - 1)] != 0;
    dense_sets.clear();
    dense_at.clear();
    for (long c = 0; c < count; ++c) {
        if (kept[static_cast<size_t>(c)]) {
            all.Append(one[static_cast<size_t>(c)]);
        } else {
            dense_sets.push_back(std::move(dense[static_cast<size_t>(c)]));
            dense_at.push_back(c);
        }
    }
    row.assign(static_cast<size_t>(count), nullptr);
    if (all.count > 0) {
        if (static_cast<long>(Fs.size()) < all.count) Fs.resize(static_cast<size_t>(all.count));
        F_TestSparseSets(all, Fs, record && last_kept);
        for (long c = 0, q = 0; c < count; ++c)
            if (kept[static_cast<size_t>(c)]) row[static_cast<size_t>(c)] = &Fs[static_cast<size_t>(q++)];
    }
    if (!dense_sets.empty()) {
        const long d = static_cast<long>(dense_sets.size());
        if (static_cast<long>(Fd.size()) < d) Fd.resize(static_cast<size_t>(d));
        F_TestSetsInPlace(d, dense_sets, Fd, record && !last_kept);
        for (long q = 0; q < d; ++q) {
            const size_t c = static_cast<size_t>(dense_at[static_cast<size_t>(q)]);
            row[c] = &Fd[static_cast<size_t>(q)];
            dense[c] = std::move(dense_sets[static_cast<size_t>(q)]);
        }
    }
}

void Hend3_Permu::F_TestSparseSets(SparseSets& sets, Mat& F, bool record) {
    const long count = sets.count;
    if (count <= 0) return;
    if (static_cast<long>(F.size()) < count) throw "Illegal test sets! Hend3_Permu::F_TestSets";
    RequirePrepared("The permutation orders are not prepared! Hend3_Permu::F_TestSets");
    const long R = _permu_num + 1, m = sets.Columns();
    const long blocks = (_permu_num + PermuKernel::ROWS) / PermuKernel::ROWS;
    // Where each set starts among the columns and the inverses.
    thread_local std::vector<long> first_kept, off_kept, at_kept;
    thread_local std::vector<const PermuKernel::SparseColumn*> ptr_kept;
    thread_local Vec ssm_kept;
    // Named by reference: a team's threads read the calling thread's.
    std::vector<long>& first = first_kept;
    std::vector<long>& off = off_kept;
    std::vector<long>& at = at_kept;
    std::vector<const PermuKernel::SparseColumn*>& ptr = ptr_kept;
    Vec& ssm = ssm_kept;
    first.resize(static_cast<size_t>(count));
    off.resize(static_cast<size_t>(count));
    double entries = 0.0;
    for (long k = 0, c = 0, o = 0; k < count; ++k) {
        first[k] = c;
        off[k] = o;
        c += sets.width[k];
        o += sets.width[k] * sets.width[k];
    }
    at.resize(static_cast<size_t>(m));
    ptr.resize(static_cast<size_t>(m));
    for (long c = 0; c < m; ++c) {
        at[c] = c;
        entries += static_cast<double>(sets.cols[static_cast<size_t>(c)].pos.size());
    }
    // The columns summed by where their entries start (a locus's code in one
    // environment: the sets' columns of one environment one after another),
    // so that the residuals of a run of records are read from the cache by
    // every set of the pass; each sum goes to its own place, so the order
    // changes no bit.
    thread_local std::vector<long> by_start_kept;
    std::vector<long>& by_start = by_start_kept;
    by_start = at;
    auto start = [&](long c) {
        const std::vector<long>& pos = sets.cols[static_cast<size_t>(c)].pos;
        return pos.empty() ? -1L : pos.front();
    };
    std::stable_sort(by_start.begin(), by_start.end(), [&](long a, long b) { return start(a) < start(b); });
    for (long c = 0; c < m; ++c) ptr[c] = &sets.cols[static_cast<size_t>(by_start[c])];
    ssm.resize(static_cast<size_t>(count * R));
    // A set whose degrees of freedom leave no test takes no sums.
    auto guarded = [&](long k) { return DFGuard(std::fabs(sets.df[k] - _df_reduced), ErrorDF(sets.df[k])); };
    // Each wide inverse's entries found once, not once a group of orders.
    thread_local std::vector<SparseForms::Entries> entries_kept;
    std::vector<SparseForms::Entries>& forms = entries_kept;
    if (static_cast<long>(forms.size()) < count) forms.resize(static_cast<size_t>(count));
    for (long k = 0; k < count; ++k)
        if (sets.width[k] > PermuForms::SMALL_FORM && !guarded(k))
            SparseForms::EntriesOf(sets.A.data() + off[k], sets.width[k], forms[static_cast<size_t>(k)]);
    const PermuKernel::ProjectedOrders* held = ProjectedResiduals();
    const bool team = PermuKernel::OwnTeam(static_cast<double>(R) * (entries + static_cast<double>(_n)));
    // A group of blocks of orders at a time (as many orders as the forms
    // run side by side): their cross products with every column, then every
    // set's sums of squares of those orders (each order's form is its own,
    // whatever the orders beside it).
    constexpr long GROUP = OrderForms::ORDERS / PermuKernel::ROWS;
    const long groups = (blocks + GROUP - 1) / GROUP;
    ForEachItem(team, groups, 1, [&](long g) {
        constexpr long ORDERS = GROUP * PermuKernel::ROWS;
        thread_local std::vector<double, PermuKernel::NoInit<double>> rows;
        if (rows.size() < static_cast<size_t>(ORDERS * m)) rows.resize(static_cast<size_t>(ORDERS * m));
        const long r0 = g * ORDERS, L = std::min(ORDERS, R - r0);
        PermuKernel::SparseCrossProductsBlocks(_background, _Y.data(), *_order, ptr.data(), m, by_start.data(), m,
                                               rows.data(), g * GROUP, std::min(blocks, (g + 1) * GROUP), held, r0);
        for (long k = 0; k < count; ++k) {
            if (guarded(k)) continue;
            OrderQuadForms(rows.data(), m, at.data() + first[k], sets.width[k], L, sets.A.data() + off[k],
                           &forms[static_cast<size_t>(k)], ssm.data() + k * R + r0);
        }
    });
    for (long k = 0; k < count; ++k) {
        const bool rec = record && k == count - 1;
        FillResults(guarded(k) ? nullptr : ssm.data() + k * R, sets.df[k], OUT_F, rec, &F[k], nullptr);
    }
    sets.Clear();
}
