// Dot products and Gram matrices of test columns, sparse columns, the orders
// projected off a background and the sums of sparse columns over them.
#include "common/MatFunc.h"
#include "stats/PermuKernel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <atomic>
#include <mutex>

#include "stats/PermuKernel_shared.h"

namespace PermuKernel {

namespace {

template <int M>
void DotsOf(const double* x, const double* const* ys, long n, double* out) {
    double s[M];
    const double* y[M];
#pragma GCC unroll 8
    for (int j = 0; j < M; ++j) {
        s[j] = 0.0;
        y[j] = ys[j];
    }
    for (long i = 0; i < n; ++i) {
        const double xi = x[i];
#pragma GCC unroll 8
        for (int j = 0; j < M; ++j) s[j] += xi * y[j][i];
    }
#pragma GCC unroll 8
    for (int j = 0; j < M; ++j) out[j] = s[j];
}

#if VARNEX_X86_PATHS
// DotsOf<8> with sum j in lane j: eight positions of the eight columns are
// loaded as rows and turned into eight vectors of one position each, which
// are added in the order of the positions (a multiply, then an add: each
// lane is the plain ascending sum, bit for bit). The scalar form waits on
// its eight chains of adds; this one's adds are one chain of vectors.
__attribute__((target("avx512f"))) void DotsOf8Avx512(const double* x, const double* const* ys, long n,
                                                      double* out) {
    __m512d s = _mm512_setzero_pd();
    long i = 0;
    for (; i + 8 <= n; i += 8) {
        __m512d r[8];
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j) r[j] = _mm512_loadu_pd(ys[j] + i);
        __m512d c[8];
        Transpose8(r, c);
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) s = _mm512_add_pd(s, _mm512_mul_pd(_mm512_set1_pd(x[i + k]), c[k]));
    }
    _mm512_storeu_pd(out, s);
    for (; i < n; ++i)
        for (int j = 0; j < 8; ++j) out[j] += x[i] * ys[j][i];
}
#endif

}  // namespace

void Dots(const double* x, const double* const* ys, long m, long n, double* out) {
    long j = 0;
#if VARNEX_X86_PATHS
    if (static_cast<Path>(Chosen().load(std::memory_order_relaxed)) == Path::AVX512)
        for (; j + 8 <= m; j += 8) DotsOf8Avx512(x, ys + j, n, out + j);
#endif
    for (; j + 8 <= m; j += 8) DotsOf<8>(x, ys + j, n, out + j);
    if (j + 4 <= m) {
        DotsOf<4>(x, ys + j, n, out + j);
        j += 4;
    }
    switch (m - j) {
        case 3: DotsOf<3>(x, ys + j, n, out + j); break;
        case 2: DotsOf<2>(x, ys + j, n, out + j); break;
        case 1: DotsOf<1>(x, ys + j, n, out + j); break;
        default: break;
    }
}

namespace {

template <int M>
void PairDotsOf(const double* const* x, const double* const* y, long n, double* out) {
    double s[M];
    const double* a[M];
    const double* b[M];
#pragma GCC unroll 4
    for (int j = 0; j < M; ++j) {
        s[j] = 0.0;
        a[j] = x[j];
        b[j] = y[j];
    }
    for (long i = 0; i < n; ++i) {
#pragma GCC unroll 4
        for (int j = 0; j < M; ++j) s[j] += a[j][i] * b[j][i];
    }
#pragma GCC unroll 4
    for (int j = 0; j < M; ++j) out[j] = s[j];
}

}  // namespace

void PairDots(const double* const* x, const double* const* y, long m, long n, double* out) {
    long j = 0;
    for (; j + 4 <= m; j += 4) PairDotsOf<4>(x + j, y + j, n, out + j);
    switch (m - j) {
        case 3: PairDotsOf<3>(x + j, y + j, n, out + j); break;
        case 2: PairDotsOf<2>(x + j, y + j, n, out + j); break;
        case 1: PairDotsOf<1>(x + j, y + j, n, out + j); break;
        default: break;
    }
}

namespace {

// Marks the columns with at most a quarter of their entries not zero
// (sparse[a]; nonzero: their entries not zero in all). False at the first
// value that is not finite, the columns after it left unmarked.
// A column kept by its entries (entries[a] not null: every value finite, at
// most an eighth not zero) is marked from them.
bool MarkSparse(const double* const* cols, long q, long n, std::vector<char>& sparse, long& nonzero,
                const SparseColumn* const* entries = nullptr) {
    sparse.assign(static_cast<size_t>(q), 0);
    nonzero = 0;
    for (long a = 0; a < q; ++a) {
        if (entries && entries[a]) {
            sparse[a] = 1;
            nonzero += static_cast<long>(entries[a]->pos.size());
            continue;
        }
        const double* x = cols[a];
        long nz = 0;
        bool finite = true;
        for (long i = 0; i < n; ++i) {
            finite = finite && std::isfinite(x[i]);
            nz += x[i] != 0.0;
        }
        if (!finite) return false;
        if (n > 0 && 4 * nz <= n) {
            sparse[a] = 1;
            nonzero += nz;
        }
    }
    return true;
}

// The entries of the columns marked sparse (nonzero of them in all),
// position by position: those of position i at start[i] .. start[i + 1] - 1,
// their columns ascending in col, their values in val.
void SparseRows(const double* const* cols, long q, long n, const std::vector<char>& sparse, long nonzero,
                std::vector<long>& start, std::vector<long>& col, std::vector<double>& val,
                const SparseColumn* const* entries = nullptr) {
    start.assign(static_cast<size_t>(n + 1), 0);
    col.resize(static_cast<size_t>(nonzero));
    val.resize(static_cast<size_t>(nonzero));
    auto kept = [&](long a) { return entries && entries[a]; };
    for (long a = 0; a < q; ++a)
        if (kept(a))
            for (long i : entries[a]->pos) ++start[i + 1];
        else if (sparse[a])
            for (long i = 0; i < n; ++i) start[i + 1] += cols[a][i] != 0.0;
    for (long i = 0; i < n; ++i) start[i + 1] += start[i];
    std::vector<long> fill(start.begin(), start.end() - 1);
    for (long a = 0; a < q; ++a)
        if (kept(a))
            for (size_t e = 0; e < entries[a]->pos.size(); ++e) {
                const long i = entries[a]->pos[e];
                col[fill[i]] = a;
                val[fill[i]++] = entries[a]->val[e];
            }
        else if (sparse[a])
            for (long i = 0; i < n; ++i)
                if (cols[a][i] != 0.0) {
                    col[fill[i]] = a;
                    val[fill[i]++] = cols[a][i];
                }
}

}  // namespace

void Gram(const double* const* cols, long q, long n, const double* y, double* A, double* b,
          const SparseColumn* const* entries) {
    // Columns with at most a quarter of their entries not zero (environments,
    // blocks, a locus's code in one environment) are summed over those
    // entries only. With every value finite a skipped product is a zero of
    // either sign, and a sum started at +0 never becomes -0, so adding such a
    // zero changes no sum: every entry is the plain ascending sum. A value
    // not finite makes 0 x inf a NaN: then the plain sums. Few such columns
    // do not pay for the lists.
    std::vector<char> sparse;
    long nonzero = 0;
    bool finite = MarkSparse(cols, q, n, sparse, nonzero, entries);
    const long n_sparse = static_cast<long>(std::count(sparse.begin(), sparse.end(), 1));
    if (y)
        for (long i = 0; i < n && finite; ++i) finite = std::isfinite(y[i]);
    std::vector<const double*> with(static_cast<size_t>(q + 1));
    std::vector<double> d(static_cast<size_t>(q + 1));
    const long off = y ? 1 : 0;
    if (!finite || n_sparse < 8) {
        // The plain sums read every column whole: those kept by their
        // entries are written out for them.
        std::vector<double> whole;
        std::vector<const double*> at;
        if (entries) {
            at.assign(cols, cols + q);
            long kept = 0;
            for (long a = 0; a < q; ++a) kept += entries[a] != nullptr;
            whole.resize(static_cast<size_t>(kept * n));
            double* w = whole.data();
            for (long a = 0; a < q; ++a) {
                if (!entries[a]) continue;
                WriteOut(*entries[a], n, w);
                at[a] = w;
                w += n;
            }
            cols = at.data();
        }
        for (long a = 0; a < q; ++a) {
            if (y) with[0] = y;
            for (long c = a; c < q; ++c) with[off + c - a] = cols[c];
            Dots(cols[a], with.data(), off + q - a, n, d.data());
            if (y) b[a] = d[0];
            for (long c = a; c < q; ++c) A[a * q + c] = A[c * q + a] = d[off + c - a];
        }
        return;
    }
    // Dense against dense (and y): the sums side by side.
    std::vector<long> dense;
    for (long a = 0; a < q; ++a)
        if (!sparse[a]) dense.push_back(a);
    const long kd = static_cast<long>(dense.size());
    for (long u = 0; u < kd; ++u) {
        const long a = dense[u];
        if (y) with[0] = y;
        for (long v = u; v < kd; ++v) with[off + v - u] = cols[dense[v]];
        Dots(cols[a], with.data(), off + kd - u, n, d.data());
        if (y) b[a] = d[0];
        for (long v = u; v < kd; ++v) A[a * q + dense[v]] = A[dense[v] * q + a] = d[off + v - u];
    }
    // The entries of the sparse columns, position by position: rows[i] lists
    // the sparse columns not zero at position i, ascending, with their values.
    std::vector<long> start, col;
    std::vector<double> val;
    SparseRows(cols, q, n, sparse, nonzero, start, col, val, entries);
    // A sparse column against y and the dense columns: over its own entries.
    for (long a = 0; a < q; ++a) {
        if (!sparse[a]) continue;
        if (y) b[a] = 0.0;
        for (long u = 0; u < kd; ++u) A[a * q + dense[u]] = 0.0;
        for (long c = 0; c < q; ++c)
            if (sparse[c]) A[a * q + c] = 0.0;
    }
    for (long i = 0; i < n; ++i) {
        for (long e = start[i]; e < start[i + 1]; ++e) {
            const long a = col[e];
            const double xa = val[e];
            double* Aa = A + a * q;
            if (y) b[a] += xa * y[i];
            for (long u = 0; u < kd; ++u) Aa[dense[u]] += xa * cols[dense[u]][i];
            // Sparse against sparse: both are not zero here.
            for (long f = e; f < start[i + 1]; ++f) Aa[col[f]] += xa * val[f];
        }
    }
    for (long a = 0; a < q; ++a) {
        if (!sparse[a]) continue;
        for (long u = 0; u < kd; ++u) A[dense[u] * q + a] = A[a * q + dense[u]];
        for (long c = a + 1; c < q; ++c)
            if (sparse[c]) A[c * q + a] = A[a * q + c];
    }
}

void ModelCross::Set(const double* const* cols, long q, long n) {
    _q = q;
    _n = n;
    _cols.assign(cols, cols + q);
    _dense.clear();
    _dense_at.clear();
    _finite = true;
    std::vector<char> sparse;
    long nonzero = 0;
    _finite = MarkSparse(cols, q, n, sparse, nonzero);
    // Not finite: every product is summed whole (Dots), nothing more to keep.
    if (!_finite) return;
    for (long a = 0; a < q; ++a)
        if (!sparse[a]) {
            _dense.push_back(cols[a]);
            _dense_at.push_back(a);
        }
    SparseRows(cols, q, n, sparse, nonzero, _start, _col, _val);
}

void ModelCross::Dots(const double* x, double* out) const {
    bool finite = _finite;
    for (long i = 0; i < _n && finite; ++i) finite = std::isfinite(x[i]);
    if (!finite) {
        PermuKernel::Dots(x, _cols.data(), _q, _n, out);
        return;
    }
    thread_local std::vector<double> d;
    d.resize(_dense.size());
    PermuKernel::Dots(x, _dense.data(), static_cast<long>(_dense.size()), _n, d.data());
    std::fill(out, out + _q, 0.0);
    for (size_t u = 0; u < _dense.size(); ++u) out[_dense_at[u]] = d[u];
    for (long i = 0; i < _n; ++i) {
        const double xi = x[i];
        for (long e = _start[i]; e < _start[i + 1]; ++e) out[_col[e]] += _val[e] * xi;
    }
}

double SparseDot(const SparseColumn& x, const double* y) {
    double s = 0.0;
    for (size_t e = 0; e < x.pos.size(); ++e) s += x.val[e] * y[x.pos[e]];
    return s;
}

void WriteOut(const SparseColumn& x, long n, double* to) {
    std::fill(to, to + n, 0.0);
    for (size_t e = 0; e < x.pos.size(); ++e) to[x.pos[e]] = x.val[e];
}

bool SparseOf(const double* x, long n, SparseColumn& s) {
    s.sparse = false;
    s.pos.clear();
    s.val.clear();
    long nonzero = 0;
    bool finite = true;
    // A dense column (most test columns) is told from its first entries:
    // read a block at a time, it is left as soon as it holds too many.
    constexpr long BLOCK = 256;
    for (long i0 = 0; i0 < n; i0 += BLOCK) {
        const long i1 = std::min(n, i0 + BLOCK);
        for (long i = i0; i < i1; ++i) {
            // A value that is not finite keeps the plain sums (0 x inf is NaN).
            finite = finite & (x[i] - x[i] == 0.0);
            nonzero += x[i] != 0.0;
        }
        if (8 * nonzero > n) return false;
    }
    if (!finite || n == 0) return false;
    s.pos.reserve(static_cast<size_t>(nonzero));
    s.val.reserve(static_cast<size_t>(nonzero));
    for (long i = 0; i < n; ++i)
        if (x[i] != 0.0) {
            s.pos.push_back(i);
            s.val.push_back(x[i]);
        }
    s.sparse = true;
    return true;
}

bool SparseOfRows(const double* x, const std::vector<long>& rows, const double* vals, long n, SparseColumn& s) {
    s.sparse = false;
    s.pos.clear();
    s.val.clear();
    // At most one entry a row: sized once, not doubled as it grows (with
    // many environments a scan holds many such columns at once).
    s.pos.reserve(rows.size());
    s.val.reserve(rows.size());
    for (std::size_t k = 0; k < rows.size() && rows[k] < n; ++k) {
        const double v = x[rows[k]] * vals[k];
        if (v != 0.0) {
            s.pos.push_back(rows[k]);
            s.val.push_back(v);
        }
    }
    if (n == 0 || 8 * static_cast<long>(s.pos.size()) > n) return false;
    s.sparse = true;
    return true;
}

namespace {

// Lanes 0 .. lanes - 1 of res: e through orders r0 .. r0 + lanes - 1.
template <class I>
void GatherOrders(const double* e, const Table& order, long r0, long lanes, double* const* res) {
    const long n = order.n;
    for (long l = 0; l < lanes; ++l) {
        const long r = r0 + l;
        double* o = res[l];
        if (r == 0) {
            std::copy(e, e + n, o);
            continue;
        }
        const I* row = order.RowAs<I>(r);
        for (long i = 0; i < n; ++i) o[i] = e[row[i]];
    }
}

}  // namespace

namespace {

// Block b of orders of the residuals e, each projected off the background,
// into H (n positions of ROWS values; lanes past order P zero).
void ProjectBlock(const Background& bg, const double* e, const Table& order, long b, double* H) {
    const long R = order.P + 1, n = order.n;
    const long r0 = b * ROWS, L = std::min(ROWS, R - r0);
    // The block's residuals column by column (projected there), then
    // position by position, the eight orders of a position side by side.
    thread_local std::vector<double> by_order;
    thread_local std::vector<double*> lane;
    by_order.resize(static_cast<size_t>(ROWS * n));
    lane.resize(static_cast<size_t>(ROWS));
    for (long l = 0; l < L; ++l) lane[l] = by_order.data() + l * n;
    if (order.narrow)
        GatherOrders<std::uint16_t>(e, order, r0, L, lane.data());
    else
        GatherOrders<std::int32_t>(e, order, r0, L, lane.data());
    bg.Project(lane.data(), L, lane.data(), nullptr, false);
    for (long i = 0; i < n; ++i)
        for (long l = 0; l < ROWS; ++l) H[i * ROWS + l] = l < L ? lane[l][i] : 0.0;
}

}  // namespace

std::shared_ptr<const ProjectedOrders> ProjectOrders(const Background& bg, const double* e, const Table& order) {
    auto h = std::make_shared<ProjectedOrders>();
    h->P = order.P;
    h->n = order.n;
    const long blocks = h->Blocks(), n = order.n;
    h->val.resize(static_cast<size_t>(blocks * n * ROWS));
    const bool team = blocks > 1 && OwnTeam(static_cast<double>(order.P + 1) * static_cast<double>(n) * 4.0);
    double* val = h->val.data();
#pragma omp parallel for schedule(dynamic, 1) if (team)
    for (long b = 0; b < blocks; ++b) ProjectBlock(bg, e, order, b, val + b * n * ROWS);
    return h;
}

namespace {

// C columns' sums of the eight orders of H (position-major) side by side:
// each column's adds in ascending position from +0, the columns' chains
// interleaved over their common length (none waits on another's adds) and
// the rest of each column alone, into out + c * ROWS. Lanes is a vector of
// W doubles: each lane a multiply, then an add, so every width gives the
// same bits.
// Four lanes of doubles, as v2d two (each lane its own multiply and add).
typedef double v4d __attribute__((vector_size(32)));

// Value v times the eight orders at h added into a column's lanes s.
template <class V>
__attribute__((always_inline)) inline void AddEntry(V* s, const double* h, double v) {
    constexpr int W = sizeof(V) / sizeof(double);
#pragma GCC unroll 4
    for (int u = 0; u < ROWS / W; ++u) {
        V l;
        std::memcpy(&l, h + u * W, sizeof l);
        s[u] += l * v;
    }
}

// C columns' sums of the eight orders of H (position-major) side by side in
// lanes of V (v2d or v4d): each column's adds in ascending position from
// +0, the columns' chains interleaved over their common length (none waits
// on another's adds) and the rest of each column alone, into out + c *
// ROWS. Each lane a multiply, then an add: every width gives the same bits.
// Always inlined, so that the lanes are the caller's target's.
template <int C, class V>
__attribute__((always_inline)) inline void SparseSumsIn(const SparseColumn* const* x, const double* H, double* out) {
    constexpr int W = sizeof(V) / sizeof(double), U = ROWS / W;
    V s[C][U];
    const long* pos[C];
    const double* val[C];
    long z = 0;
    for (int c = 0; c < C; ++c) {
#pragma GCC unroll 4
        for (int u = 0; u < U; ++u) s[c][u] = V{};  // +0 in every lane
        pos[c] = x[c]->pos.data();
        val[c] = x[c]->val.data();
        const long zc = static_cast<long>(x[c]->pos.size());
        z = c == 0 ? zc : std::min(z, zc);
    }
    for (long q = 0; q < z; ++q)
#pragma GCC unroll 4
        for (int c = 0; c < C; ++c) AddEntry(s[c], H + pos[c][q] * ROWS, val[c][q]);
    for (int c = 0; c < C; ++c) {
        for (long q = z; q < static_cast<long>(x[c]->pos.size()); ++q)
            AddEntry(s[c], H + pos[c][q] * ROWS, val[c][q]);
        std::memcpy(out + c * ROWS, s[c], sizeof s[c]);
    }
}

// Two columns at a time (eight chains of two lanes).
void SparseSumsPortable(const SparseColumn* const* x, long w, const double* H, double* out) {
    if (w >= 2)
        SparseSumsIn<2, v2d>(x, H, out);
    else
        SparseSumsIn<1, v2d>(x, H, out);
}

#if VARNEX_X86_PATHS
// Four columns at a time (eight chains of four lanes).
__attribute__((target("avx2"))) void SparseSumsAvx2(const SparseColumn* const* x, long w, const double* H,
                                                    double* out) {
    switch (w) {
        case 1: SparseSumsIn<1, v4d>(x, H, out); break;
        case 2: SparseSumsIn<2, v4d>(x, H, out); break;
        case 3: SparseSumsIn<3, v4d>(x, H, out); break;
        default: SparseSumsIn<4, v4d>(x, H, out); break;
    }
}
#endif

}  // namespace

void SparseCrossProductsPart(const Background& bg, const double* e, const Table& order,
                             const SparseColumn* const* cols, long m, const long* where, long stride, double* B,
                             long part, long parts, const ProjectedOrders* held, long row0) {
    if (m <= 0 || parts <= 0 || part < 0 || part >= parts) return;
    const long blocks = (order.P + ROWS) / ROWS;
    SparseCrossProductsBlocks(bg, e, order, cols, m, where, stride, B, blocks * part / parts,
                              blocks * (part + 1) / parts, held, row0);
}

void SparseCrossProductsBlocks(const Background& bg, const double* e, const Table& order,
                               const SparseColumn* const* cols, long m, const long* where, long stride, double* B,
                               long b0, long b1, const ProjectedOrders* held, long row0) {
    if (m <= 0 || b0 >= b1) return;
    const long R = order.P + 1, n = order.n;
    // Held, the blocks are read where they are: a run of columns takes every
    // block of the call while its entries stay in the cache. Otherwise each
    // block is gathered and projected in turn.
    constexpr long RUN = 64;
    const long run = held ? RUN : m;
#if VARNEX_X86_PATHS
    const Path path = static_cast<Path>(Chosen().load(std::memory_order_relaxed));
    const bool avx2 = path == Path::AVX2 || path == Path::AVX512;
    const long most = avx2 ? 4 : 2;  // columns a call of the sums
#else
    const long most = 2;
#endif
    thread_local std::vector<double> by_position;
    if (!held) by_position.resize(static_cast<size_t>(ROWS * n));
    for (long c0 = 0; c0 < m; c0 += run) {
        const long c1 = std::min(m, c0 + run);
        for (long b = b0; b < b1; ++b) {
            const long r0 = b * ROWS, L = std::min(ROWS, R - r0);
            const double* H = held ? held->Block(b) : by_position.data();
            if (!held) ProjectBlock(bg, e, order, b, by_position.data());
            double* to = B + (r0 - row0) * stride;
            for (long c = c0; c < c1; c += most) {
                const long w = std::min(most, c1 - c);
                double out[4 * ROWS];
#if VARNEX_X86_PATHS
                if (avx2)
                    SparseSumsAvx2(cols + c, w, H, out);
                else
#endif
                    SparseSumsPortable(cols + c, w, H, out);
                for (long l = 0; l < L; ++l)
                    for (long u = 0; u < w; ++u) to[l * stride + where[c + u]] = out[u * ROWS + l];
            }
        }
    }
}

namespace {

// The generalised inverse of the Gram matrix A (q x q) of sparse columns
// whose entries fall in the background's parts (Background::Parts), in
// place, by the blocks of columns joined through a part: two columns in no
// common part have x_a'(I - H) x_b = 0 (the projection stays within a
// part), so A is block diagonal and its singular values are those of its
// blocks. Each block is inverted with the cut of the whole matrix (the
// largest singular value over all blocks); what the whole inversion left
// between blocks was rounding of zeros, set to zero here; least_top, when
// larger, stands for that value (the blocks are part of a larger matrix),
// and top_out receives the larger of the two. Returns the rank, or -1 (A
// untouched) where the columns form one block.
double InvertByParts(const SparseColumn* const* sparse, long q, const long* parts, long n, double* A, double tol,
                     double least_top = 0.0, double* top_out = nullptr) {
    thread_local std::vector<long> owner, touched, root, order, start;
    thread_local std::vector<double> work, tops, ranks;
    if (static_cast<long>(owner.size()) < n) owner.assign(static_cast<size_t>(n), -1);
    root.resize(static_cast<size_t>(q));
    for (long a = 0; a < q; ++a) root[a] = a;
    auto find = [&](long a) {
        while (root[a] != a) a = root[a] = root[root[a]];
        return a;
    };
    // Columns meeting a part join its first column; a root is the smallest
    // column of its block.
    touched.clear();
    for (long a = 0; a < q; ++a) {
        for (long i : sparse[a]->pos) {
            long& o = owner[static_cast<size_t>(parts[i])];
            if (o < 0) {
                o = a;
                touched.push_back(parts[i]);
                continue;
            }
            const long r = find(a), s = find(o);
            if (r != s) root[std::max(r, s)] = std::min(r, s);
        }
    }
    for (long p : touched) owner[static_cast<size_t>(p)] = -1;
    long blocks = 0;
    for (long a = 0; a < q; ++a) {
        root[a] = root[root[a]];
        blocks += root[a] == a;
    }
    if (blocks < 2) return -1.0;
    // The blocks in order of their first column, each column ascending.
    start.assign(static_cast<size_t>(q + 1), 0);
    for (long a = 0; a < q; ++a) ++start[static_cast<size_t>(root[a] + 1)];
    for (long a = 0; a < q; ++a) start[a + 1] += start[a];
    order.resize(static_cast<size_t>(q));
    {
        thread_local std::vector<long> fill;  // a test point's, reused by the next
        fill.assign(start.begin(), start.end() - 1);
        for (long a = 0; a < q; ++a) order[static_cast<size_t>(fill[static_cast<size_t>(root[a])]++)] = a;
    }
    auto gather = [&](long b, double* out) {
        const long lo = start[b], m = start[b + 1] - lo;
        for (long u = 0; u < m; ++u)
            for (long v = 0; v < m; ++v) out[u * m + v] = A[order[lo + u] * q + order[lo + v]];
    };
    // Each block inverted with its own cut first, which gives its largest
    // singular value; a block whose cut differs from the whole's is
    // inverted again with that one.
    long size = 0;
    for (long b = 0; b < q; ++b) size += (start[b + 1] - start[b]) * (start[b + 1] - start[b]);
    work.resize(static_cast<size_t>(size));
    tops.assign(static_cast<size_t>(q), 0.0);
    ranks.assign(static_cast<size_t>(q), 0.0);
    double top = 0.0;
    for (long b = 0, at = 0; b < q; ++b) {
        const long m = start[b + 1] - start[b];
        if (m == 0) continue;
        gather(b, work.data() + at);
        ranks[b] = MatFunc::SVDInversion_(work.data() + at, m, tol, 1.0, &tops[b]);
        top = std::max(top, tops[b]);
        at += m * m;
    }
    const double floor = std::max({1.0, top, least_top});
    if (top_out) *top_out = std::max(top, least_top);
    double rank = 0.0;
    for (long b = 0, at = 0; b < q; ++b) {
        const long m = start[b + 1] - start[b];
        if (m == 0) continue;
        if (std::max(1.0, tops[b]) != floor) {
            gather(b, work.data() + at);
            ranks[b] = MatFunc::SVDInversion_(work.data() + at, m, tol, floor, nullptr);
        }
        rank += ranks[b];
        at += m * m;
    }
    std::fill(A, A + q * q, 0.0);
    for (long b = 0, at = 0; b < q; ++b) {
        const long lo = start[b], m = start[b + 1] - lo;
        for (long u = 0; u < m; ++u)
            for (long v = 0; v < m; ++v) A[order[lo + u] * q + order[lo + v]] = work[static_cast<size_t>(at + u * m + v)];
        at += m * m;
    }
    return rank;
}

}  // namespace

double InvertSparseGram(const SparseColumn* const* cols, long q, const Background& bg, double* A, double tol) {
    // With environments: a locus's columns in each one, a block each.
    if (bg.Parts() && q > 1) {
        const double rank = InvertByParts(cols, q, bg.Parts(), bg.Positions(), A, tol);
        if (rank >= 0.0) return rank;
    }
    return MatFunc::SVDInversion_(A, q, tol);  // q = 0 is refused here
}

namespace {

// The generalised inverse of A (k x k) whose columns at sparse[] (ks of
// them) form blocks and the d = k - ks others (dense) are few: with P the
// sparse columns' block, Q their cross products with the dense ones, R the
// dense ones' own and Z = R - Q'P^+Q,
//   G = [P^+ + W Z^+ W', -W Z^+; -Z^+ W', Z^+],  W = P^+ Q,
// a generalised inverse of A (AGA = A: Q lies in P's column space, P being
// S'S and Q S'D), of rank rank(P) + rank(Z); any generalised inverse gives
// the same projection X G X'. The blocks of P and Z are cut at the largest
// of their singular values and R's. -1, A untouched, where P is one block.
double InvertBordered(const SparseColumn* const* sparse, const std::vector<long>& is, const std::vector<long>& id,
                      const long* own, long n, long k, double* A, double tol) {
    const long ks = static_cast<long>(is.size()), d = static_cast<long>(id.size());
    std::vector<double> P(static_cast<size_t>(ks * ks)), Q(static_cast<size_t>(ks * d)), Z(static_cast<size_t>(d * d));
    for (long a = 0; a < ks; ++a)
        for (long b = 0; b < ks; ++b) P[a * ks + b] = A[is[a] * k + is[b]];
    for (long a = 0; a < ks; ++a)
        for (long c = 0; c < d; ++c) Q[a * d + c] = A[is[a] * k + id[c]];
    for (long c = 0; c < d; ++c)
        for (long e = 0; e < d; ++e) Z[c * d + e] = A[id[c] * k + id[e]];
    double top_R = 0.0;
    {
        std::vector<double> R = Z;
        MatFunc::SVDInversion_(R.data(), d, tol, 1.0, &top_R);
    }
    double top = 0.0;
    const double rank_P = InvertByParts(sparse, ks, own, n, P.data(), tol, top_R, &top);
    if (rank_P < 0.0) return -1.0;
    // W = P^+ Q over P's entries that are not zero (its blocks).
    std::vector<double> W(static_cast<size_t>(ks * d), 0.0);
    for (long a = 0; a < ks; ++a)
        for (long b = 0; b < ks; ++b) {
            const double p = P[a * ks + b];
            if (p == 0.0) continue;
            for (long c = 0; c < d; ++c) W[a * d + c] += p * Q[b * d + c];
        }
    for (long c = 0; c < d; ++c)
        for (long e = 0; e < d; ++e) {
            double s = 0.0;
            for (long a = 0; a < ks; ++a) s += Q[a * d + c] * W[a * d + e];
            Z[c * d + e] -= s;
        }
    const double rank_Z = MatFunc::SVDInversion_(Z.data(), d, tol, std::max(1.0, top), nullptr);
    // V = W Z^+ (ks x d); G's sparse block P^+ + V W'.
    std::vector<double> V(static_cast<size_t>(ks * d), 0.0);
    bool any = false;
    for (long a = 0; a < ks; ++a)
        for (long c = 0; c < d; ++c) {
            double s = 0.0;
            for (long e = 0; e < d; ++e) s += W[a * d + e] * Z[e * d + c];
            V[a * d + c] = s;
            any = any || s != 0.0;
        }
    for (long a = 0; a < ks; ++a)
        for (long b = 0; b < ks; ++b) {
            double g = P[a * ks + b];
            if (any)
                for (long c = 0; c < d; ++c) g += V[a * d + c] * W[b * d + c];
            A[is[a] * k + is[b]] = g;
        }
    for (long a = 0; a < ks; ++a)
        for (long c = 0; c < d; ++c) A[is[a] * k + id[c]] = A[id[c] * k + is[a]] = -V[a * d + c];
    for (long c = 0; c < d; ++c)
        for (long e = 0; e < d; ++e) A[id[c] * k + id[e]] = Z[c * d + e];
    return rank_P + rank_Z;
}

// Dense columns beyond which a background is inverted whole.
constexpr long BORDER_COLUMNS = 8;

}  // namespace

double InvertColumnsGram(const double* const* cols, long k, long n, double* A, double tol,
                         const SparseColumn* const* entries) {
    // Each column by its entries where at most an eighth of them are not
    // zero (as the sparse test columns are kept), its positions each a part
    // of their own: columns then join where they share a position. A few
    // dense columns (the mean, a covariate) border the blocks.
    thread_local std::vector<SparseColumn> sc;
    thread_local std::vector<const SparseColumn*> ptr;
    thread_local std::vector<long> own, is, id;
    is.clear();
    id.clear();
    if (k > 1) {
        if (static_cast<long>(sc.size()) < k) sc.resize(static_cast<size_t>(k));
        ptr.clear();
        for (long j = 0; j < k && static_cast<long>(id.size()) <= BORDER_COLUMNS; ++j) {
            if (entries && entries[j]) {
                is.push_back(j);
                ptr.push_back(entries[j]);
                continue;
            }
            SparseColumn& c = sc[static_cast<size_t>(j)];
            if (SparseOf(cols[j], n, c)) {
                is.push_back(j);
                ptr.push_back(&c);
            } else {
                id.push_back(j);
            }
        }
    }
    if (static_cast<long>(is.size()) > 1 && static_cast<long>(id.size()) <= BORDER_COLUMNS &&
        static_cast<long>(is.size() + id.size()) == k) {
        if (static_cast<long>(own.size()) < n) {
            own.resize(static_cast<size_t>(n));
            for (long i = 0; i < n; ++i) own[i] = i;
        }
        const double rank = id.empty() ? InvertByParts(ptr.data(), k, own.data(), n, A, tol)
                                       : InvertBordered(ptr.data(), is, id, own.data(), n, k, A, tol);
        if (rank >= 0.0) return rank;
    }
    return MatFunc::SVDInversion_(A, k, tol);  // k = 0 is refused here
}

double InvertGramSparse(const double* const* proj, const SparseColumn* const* sparse, long q, long n, double* A,
                        double tol, const Background* bg) {
    auto kept = [&](long a) { return sparse && sparse[a] && sparse[a]->sparse; };
    if (bg) {
        // The entries of two sparse columns from their entries alone.
        thread_local std::vector<const SparseColumn*> sc;
        thread_local std::vector<long> sat;
        sc.clear();
        sat.clear();
        for (long a = 0; a < q; ++a)
            if (kept(a)) {
                sc.push_back(sparse[a]);
                sat.push_back(a);
            }
        bg->GramSparse(sc.data(), static_cast<long>(sc.size()), n, sat.data(), q, A);
        if (static_cast<long>(sc.size()) == q) return InvertSparseGram(sparse, q, *bg, A, tol);
    }
    // Column a's entries against column b (projected): x_a'(I - H) x_b.
    auto over = [&](long a, long b) { return SparseDot(*sparse[a], proj[b]); };
    thread_local std::vector<double> d;
    thread_local std::vector<const double*> ys;
    thread_local std::vector<long> at;
    if (d.size() < static_cast<size_t>(q)) d.resize(static_cast<size_t>(q));
    for (long a = 0; a < q; ++a) {
        if (kept(a)) {
            for (long b = a; b < q; ++b)
                if (!bg || !kept(b)) A[a * q + b] = A[b * q + a] = over(a, b);
            continue;
        }
        ys.clear();
        at.clear();
        for (long b = a; b < q; ++b)
            if (!kept(b)) {
                ys.push_back(proj[b]);
                at.push_back(b);
            }
        Dots(proj[a], ys.data(), static_cast<long>(ys.size()), n, d.data());
        for (size_t j = 0; j < at.size(); ++j) A[a * q + at[j]] = A[at[j] * q + a] = d[j];
        for (long b = a + 1; b < q; ++b)
            if (kept(b)) A[a * q + b] = A[b * q + a] = over(b, a);
    }
    return MatFunc::SVDInversion_(A, q, tol);  // q = 0 is refused here
}

double InvertGram(const double* const* cols, long q, long n, double* A, double tol) {
    thread_local std::vector<double> d;
    if (d.size() < static_cast<size_t>(q)) d.resize(static_cast<size_t>(q));
    for (long a = 0; a < q; ++a) {
        Dots(cols[a], cols + a, q - a, n, d.data());
        for (long c = a; c < q; ++c) A[a * q + c] = A[c * q + a] = d[c - a];
    }
    return MatFunc::SVDInversion_(A, q, tol);  // q = 0 is refused here
}

}  // namespace PermuKernel
