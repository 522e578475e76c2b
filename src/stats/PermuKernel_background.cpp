// The background of a permutation test: columns that every test is taken off,
// their projections, dense and sparse.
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

void Background::Set(const double* cols, long k, long n, const double* inverse) {
    std::vector<const double*> at(static_cast<size_t>(k > 0 ? k : 0));
    for (size_t j = 0; j < at.size(); ++j) at[j] = cols + static_cast<long>(j) * n;
    Set(at.data(), k, n, inverse);
}

void Background::Set(const double* const* cols, long k, long n, const double* inverse,
                     const SparseColumn* const* entries) {
    _k = k > 0 ? k : 0;
    _n = n;
    _inverse.assign(inverse, inverse + _k * _k);
    _inv_start.assign(static_cast<size_t>(_k + 1), 0);
    for (long j = 0; j < _k; ++j)
        for (long l = 0; l < _k; ++l) _inv_start[static_cast<size_t>(l + 1)] += _inverse[j * _k + l] != 0.0;
    for (long l = 0; l < _k; ++l) _inv_start[l + 1] += _inv_start[l];
    _inv_row.resize(static_cast<size_t>(_inv_start[_k]));
    _inv_val.resize(static_cast<size_t>(_inv_start[_k]));
    {
        std::vector<long> fill(_inv_start.begin(), _inv_start.end() - 1);
        for (long j = 0; j < _k; ++j)
            for (long l = 0; l < _k; ++l) {
                const double v = _inverse[j * _k + l];
                if (v == 0.0) continue;
                const long at = fill[static_cast<size_t>(l)]++;
                _inv_row[at] = j;
                _inv_val[at] = v;
            }
    }
    // A column with at most a quarter of its entries not zero (environments,
    // blocks, a locus's code in one environment) is read at those entries
    // only; the others are summed in lanes.
    _dense.clear();
    _sparse.clear();
    _is_sparse.assign(static_cast<size_t>(_k), 0);
    _rows.assign(static_cast<size_t>(_k), {});
    _values.assign(static_cast<size_t>(_k), {});
    for (long j = 0; j < _k; ++j) {
        if (entries && entries[j]) {
            _sparse.push_back(j);
            _is_sparse[j] = 1;
            _rows[j] = entries[j]->pos;
            _values[j] = entries[j]->val;
            continue;
        }
        const double* src = cols[j];
        long nonzero = 0;
        for (long i = 0; i < n; ++i) nonzero += src[i] != 0.0;
        if (n == 0 || 4 * nonzero > n) {
            _dense.push_back(j);
            continue;
        }
        _sparse.push_back(j);
        _is_sparse[j] = 1;
        _rows[j].reserve(static_cast<size_t>(nonzero));
        _values[j].reserve(static_cast<size_t>(nonzero));
        for (long i = 0; i < n; ++i)
            if (src[i] != 0.0) {
                _rows[j].push_back(i);
                _values[j].push_back(src[i]);
            }
    }
    // Only the dense columns are stored whole: with many environments most
    // columns (environments, a cofactor in each) are kept by their entries.
    _dense_at.assign(static_cast<size_t>(_k), -1);
    _cols.clear();
    _cols.reserve(_dense.size() * static_cast<size_t>(n));
    for (size_t d = 0; d < _dense.size(); ++d) {
        _dense_at[static_cast<size_t>(_dense[d])] = static_cast<long>(d);
        _cols.insert(_cols.end(), cols[_dense[d]], cols[_dense[d]] + n);
    }
    _entry_start.assign(static_cast<size_t>(n + 1), 0);
    for (long j : _sparse)
        for (long i : _rows[j]) ++_entry_start[i + 1];
    for (long i = 0; i < n; ++i) _entry_start[i + 1] += _entry_start[i];
    _entry_col.resize(static_cast<size_t>(_entry_start[n]));
    _entry_val.resize(static_cast<size_t>(_entry_start[n]));
    {
        std::vector<long> fill(_entry_start.begin(), _entry_start.end() - 1);
        for (long j : _sparse)
            for (size_t e = 0; e < _rows[j].size(); ++e) {
                const long at = fill[_rows[j][e]]++;
                _entry_col[at] = j;
                _entry_val[at] = _values[j][e];
            }
    }
    SetParts();
    const long kd = static_cast<long>(_dense.size());
    const long blocks = (kd + 7) / 8;
    // Every entry written once, position by position (no zero pass before).
    _blocked.clear();
    _blocked.resize(static_cast<size_t>(blocks * n * 8));
    for (long q = 0; q < blocks; ++q) {
        const double* src[8];
        for (long l = 0; l < 8; ++l) src[l] = q * 8 + l < kd ? cols[_dense[q * 8 + l]] : nullptr;
        double* dst = _blocked.data() + q * n * 8;
        for (long i = 0; i < n; ++i)
            for (long l = 0; l < 8; ++l) dst[i * 8 + l] = src[l] ? src[l][i] : 0.0;
    }
}

void Background::SetParts() {
    _parts.clear();
    // A dense column whose row and column of the inverse are zeros (the
    // mean beside every environment, in their span) adds nothing to any
    // projection; any other joins every position.
    for (long j : _dense)
        for (long l = 0; l < _k; ++l)
            if (_inverse[static_cast<size_t>(j * _k + l)] != 0.0 || _inverse[static_cast<size_t>(l * _k + j)] != 0.0)
                return;
    // Union-find over the positions: each column joins the positions of its
    // entries; then every position points at its part's root.
    _parts.resize(static_cast<size_t>(_n));
    for (long i = 0; i < _n; ++i) _parts[i] = i;
    auto root = [&](long i) {
        while (_parts[i] != i) i = _parts[i] = _parts[_parts[i]];
        return i;
    };
    for (long j : _sparse) {
        const std::vector<long>& rows = _rows[j];
        if (rows.empty()) continue;
        // A root is the smallest position of its part: every position's
        // parent lies below it, so one ascending pass resolves them all.
        long r0 = root(rows[0]);
        for (size_t e = 1; e < rows.size(); ++e) {
            const long r = root(rows[e]);
            if (r == r0) continue;
            _parts[std::max(r, r0)] = std::min(r, r0);
            r0 = std::min(r, r0);
        }
    }
    for (long i = 0; i < _n; ++i) _parts[i] = _parts[_parts[i]];
}

namespace {

// dot[j] = G_j'x and dot2[j] = G_j'y for the eight columns of a block of the
// blocked copy g (n x 8), each the plain ascending sum in a lane of its own;
// y null for one column.
void BlockProducts(const double* g, long n, const double* x, const double* y, double* dot, double* dot2) {
    v2d s0 = {0.0, 0.0}, s1 = s0, s2 = s0, s3 = s0;
    if (!y) {
        for (long i = 0; i < n; ++i) {
            const v2d xi = {x[i], x[i]};
            s0 += Load(g + i * 8) * xi;
            s1 += Load(g + i * 8 + 2) * xi;
            s2 += Load(g + i * 8 + 4) * xi;
            s3 += Load(g + i * 8 + 6) * xi;
        }
    } else {
        v2d t0 = s0, t1 = s0, t2 = s0, t3 = s0;
        for (long i = 0; i < n; ++i) {
            const v2d xi = {x[i], x[i]}, yi = {y[i], y[i]};
            const v2d g0 = Load(g + i * 8), g1 = Load(g + i * 8 + 2), g2 = Load(g + i * 8 + 4),
                      g3 = Load(g + i * 8 + 6);
            s0 += g0 * xi;
            s1 += g1 * xi;
            s2 += g2 * xi;
            s3 += g3 * xi;
            t0 += g0 * yi;
            t1 += g1 * yi;
            t2 += g2 * yi;
            t3 += g3 * yi;
        }
        Store(dot2, t0);
        Store(dot2 + 2, t1);
        Store(dot2 + 4, t2);
        Store(dot2 + 6, t3);
    }
    Store(dot, s0);
    Store(dot + 2, s1);
    Store(dot + 4, s2);
    Store(dot + 6, s3);
}

}  // namespace

void Background::Project(const double* const* cols, long t, double* out) const {
    if (_k == 0 || t <= 0) return;
    thread_local std::vector<double*> to;
    to.resize(static_cast<size_t>(t));
    for (long c = 0; c < t; ++c) to[c] = out + c * _n;
    Project(cols, t, to.data());
}

namespace {

#if VARNEX_X86_PATHS
// dot_c[j] = G_j'x_c for the eight columns of a block of the blocked copy g
// (n x 8) and C test columns (dot_c at dot + c * stride), each the plain
// ascending sum in a lane of its own: one load of the block a position for
// C columns.
template <int C>
__attribute__((target("avx512f"))) void BlockProductsAvx512(const double* g, long n, const double* const* x,
                                                            double* dot, long stride) {
    __m512d s[C];
#pragma GCC unroll 4
    for (int c = 0; c < C; ++c) s[c] = _mm512_setzero_pd();
    for (long i = 0; i < n; ++i) {
        const __m512d gi = _mm512_loadu_pd(g + i * 8);
#pragma GCC unroll 4
        for (int c = 0; c < C; ++c) s[c] = _mm512_add_pd(s[c], _mm512_mul_pd(gi, _mm512_set1_pd(x[c][i])));
    }
#pragma GCC unroll 4
    for (int c = 0; c < C; ++c) _mm512_storeu_pd(dot + c * stride, s[c]);
}

// o_i = x_i - g_0i beta_0 - g_1i beta_1 - ... (k terms in order) for i < n,
// eight positions at a time, each position read and written once.
__attribute__((target("avx512f"))) void SubtractAvx512(const double* x, const double* g, const double* beta, long k,
                                                       long n, double* o) {
    long i = 0;
    for (; i + 8 <= n; i += 8) {
        __m512d v = _mm512_loadu_pd(x + i);
        for (long j = 0; j < k; ++j)
            v = _mm512_sub_pd(v, _mm512_mul_pd(_mm512_loadu_pd(g + j * n + i), _mm512_set1_pd(beta[j])));
        _mm512_storeu_pd(o + i, v);
    }
    for (; i < n; ++i) {
        double v = x[i];
        for (long j = 0; j < k; ++j) v -= g[j * n + i] * beta[j];
        o[i] = v;
    }
}

// BlockProductsAvx512 on four-wide halves: each lane's sum the same adds.
template <int C>
__attribute__((target("avx2"))) void BlockProductsAvx2(const double* g, long n, const double* const* x, double* dot,
                                                       long stride) {
    __m256d lo[C], hi[C];
#pragma GCC unroll 4
    for (int c = 0; c < C; ++c) lo[c] = hi[c] = _mm256_setzero_pd();
    for (long i = 0; i < n; ++i) {
        const __m256d g0 = _mm256_loadu_pd(g + i * 8), g1 = _mm256_loadu_pd(g + i * 8 + 4);
#pragma GCC unroll 4
        for (int c = 0; c < C; ++c) {
            const __m256d xi = _mm256_set1_pd(x[c][i]);
            lo[c] = _mm256_add_pd(lo[c], _mm256_mul_pd(g0, xi));
            hi[c] = _mm256_add_pd(hi[c], _mm256_mul_pd(g1, xi));
        }
    }
#pragma GCC unroll 4
    for (int c = 0; c < C; ++c) {
        _mm256_storeu_pd(dot + c * stride, lo[c]);
        _mm256_storeu_pd(dot + c * stride + 4, hi[c]);
    }
}

// SubtractAvx512 four positions at a time.
__attribute__((target("avx2"))) void SubtractAvx2(const double* x, const double* g, const double* beta, long k, long n,
                                                  double* o) {
    long i = 0;
    for (; i + 4 <= n; i += 4) {
        __m256d v = _mm256_loadu_pd(x + i);
        for (long j = 0; j < k; ++j)
            v = _mm256_sub_pd(v, _mm256_mul_pd(_mm256_loadu_pd(g + j * n + i), _mm256_set1_pd(beta[j])));
        _mm256_storeu_pd(o + i, v);
    }
    for (; i < n; ++i) {
        double v = x[i];
        for (long j = 0; j < k; ++j) v -= g[j * n + i] * beta[j];
        o[i] = v;
    }
}
#endif

// o_i = x_i - g_0i beta_0 - g_1i beta_1 - ... (k terms in order) for i < n;
// o may be x.
void SubtractPortable(const double* x, const double* g, const double* beta, long k, long n, double* o) {
    if (o != x) std::copy(x, x + n, o);
    double* __restrict__ out = o;
    for (long j = 0; j < k; ++j) {
        const double* __restrict__ gj = g + j * n;
        const v2d b = {beta[j], beta[j]};
        long i = 0;
        for (; i + 2 <= n; i += 2) Store(out + i, Load(out + i) - Load(gj + i) * b);
        for (; i < n; ++i) out[i] -= gj[i] * beta[j];
    }
}

}  // namespace

void Background::Project(const double* const* cols, long t, double* const* out, double* beta_out,
                         bool zero_signs) const {
    const long k = _k, n = _n;
    if (k == 0 || t <= 0) return;
#if VARNEX_X86_PATHS
    const Path path = static_cast<Path>(Chosen().load(std::memory_order_relaxed));
    const bool wide = path == Path::AVX512, avx2 = path == Path::AVX2;
#else
    const bool wide = false, avx2 = false;
#endif
    // Columns whose cross products are summed in one pass over the background.
    const long W = wide || avx2 ? 4 : 2;
    constexpr int LANES = 4;  // coefficient sums side by side (W at most)
    thread_local std::vector<double> w;
    const long kd = static_cast<long>(_dense.size()), blocks = (kd + 7) / 8, kb = blocks * 8;
    // Room for LANES columns' lane sums, cross products and coefficients
    // (the lanes past the pass's columns read values they leave unused).
    if (w.size() < static_cast<size_t>(LANES * (kb + 2 * k))) w.resize(static_cast<size_t>(LANES * (kb + 2 * k)), 0.0);
    double* lanes = w.data();            // sums of the dense columns, kb a column
    double* dots = lanes + LANES * kb;   // cross products of the pass's columns, k each
    double* betas = dots + LANES * k;    // the pass's coefficients, k each
    for (long c0 = 0; c0 < t; c0 += W) {
        const long cw = std::min(W, t - c0);
        for (long q = 0; q < blocks; ++q) {
            const double* g = _blocked.data() + q * n * 8;
#if VARNEX_X86_PATHS
            if (wide) {
                double* d = lanes + q * 8;
                switch (cw) {
                    case 1: BlockProductsAvx512<1>(g, n, cols + c0, d, kb); break;
                    case 2: BlockProductsAvx512<2>(g, n, cols + c0, d, kb); break;
                    case 3: BlockProductsAvx512<3>(g, n, cols + c0, d, kb); break;
                    default: BlockProductsAvx512<4>(g, n, cols + c0, d, kb); break;
                }
                continue;
            }
            if (avx2) {
                double* d = lanes + q * 8;
                switch (cw) {
                    case 1: BlockProductsAvx2<1>(g, n, cols + c0, d, kb); break;
                    case 2: BlockProductsAvx2<2>(g, n, cols + c0, d, kb); break;
                    case 3: BlockProductsAvx2<3>(g, n, cols + c0, d, kb); break;
                    default: BlockProductsAvx2<4>(g, n, cols + c0, d, kb); break;
                }
                continue;
            }
#endif
            BlockProducts(g, n, cols[c0], cw == 2 ? cols[c0 + 1] : nullptr, lanes + q * 8, lanes + kb + q * 8);
        }
        for (long q = 0; q < cw; ++q) {
            for (long d = 0; d < kd; ++d) dots[q * k + _dense[d]] = lanes[q * kb + d];
            if (!_sparse.empty()) SparseDots(cols[c0 + q], dots + q * k);
        }
        // beta = inverse x cross products for the pass's columns side by
        // side, a lane a column, each the plain ascending sum over l.
        for (long j = 0; j < k; ++j) {
            const double* inv = _inverse.data() + j * k;
            double b[LANES] = {};
            for (long l = 0; l < k; ++l) {
                const double a = inv[l];
#pragma GCC unroll 4
                for (int q = 0; q < LANES; ++q) b[q] += a * dots[q * k + l];
            }
            for (long q = 0; q < cw; ++q) betas[q * k + j] = b[q];
        }
        if (beta_out) std::copy(betas, betas + cw * k, beta_out + c0 * k);
        for (long c = c0; c < c0 + cw; ++c) {
            const double* x = cols[c];
            const double* beta = betas + (c - c0) * k;
            if (!_sparse.empty()) {
                SubtractSparse(x, beta, out[c], zero_signs);
                continue;
            }
#if VARNEX_X86_PATHS
            if (wide) {
                SubtractAvx512(x, _cols.data(), beta, k, n, out[c]);
                continue;
            }
            if (avx2) {
                SubtractAvx2(x, _cols.data(), beta, k, n, out[c]);
                continue;
            }
#endif
            SubtractPortable(x, _cols.data(), beta, k, n, out[c]);
        }
    }
}

void Background::ProjectSparse(const double* x, const SparseColumn& sx, double* out) const {
    const long k = _k, n = _n;
    if (k == 0) {
        if (out != x) std::copy(x, x + n, out);
        return;
    }
    thread_local std::vector<double> w;
    thread_local std::vector<long> nz;
    if (w.size() < static_cast<size_t>(2 * k)) w.resize(static_cast<size_t>(2 * k));
    double* dots = w.data();
    double* beta = dots + k;
    SparseColumnDots(sx, dots);
    nz.clear();
    for (long l = 0; l < k; ++l)
        if (dots[l] != 0.0) nz.push_back(l);
    for (long j = 0; j < k; ++j) {
        const double* inv = _inverse.data() + j * k;
        double b = 0.0;
        for (long l : nz) b += inv[l] * dots[l];
        beta[j] = b;
    }
    SubtractSparse(x, beta, out, false);
}

void Background::SparseColumnDots(const SparseColumn& sx, double* dots) const {
    const long k = _k;
    std::fill(dots, dots + k, 0.0);
    const long z = static_cast<long>(sx.pos.size());
    const long* pos = sx.pos.data();
    const double* val = sx.val.data();
    // Each cross product in ascending position over the entries where both
    // are not zero: the plain sum's other products are zeros.
    for (long d : _dense) {
        const double* g = Dense(d);
        double s = 0.0;
        for (long q = 0; q < z; ++q) s += g[pos[q]] * val[q];
        dots[d] = s;
    }
    for (long q = 0; q < z; ++q) {
        const long i = pos[q];
        for (long e = _entry_start[i]; e < _entry_start[i + 1]; ++e) dots[_entry_col[e]] += _entry_val[e] * val[q];
    }
}

namespace {

// GramSparse's working storage, kept by each thread from call to call.
struct GramScratch {
    std::vector<long> start, ecol, fill, nz, nz_start;
    std::vector<double> eval, xx, dots, beta;
};

GramScratch& ThreadGramScratch() {
    thread_local GramScratch s;
    return s;
}

}  // namespace

void Background::ReleaseScratch() { ThreadGramScratch() = GramScratch(); }

void Background::GramSparse(const SparseColumn* const* cols, long q, long n, const long* where, long lda,
                            double* A) const {
    if (q <= 0) return;
    const long k = _k;
    // x_a'x_b: the entries bucketed by position (column by column, so a
    // position's entries are in column order), then each column's entries
    // against the entries of the columns from it on at the same position:
    // each sum in ascending position of column a.
    GramScratch& scratch = ThreadGramScratch();
    std::vector<long>& start = scratch.start;
    std::vector<long>& ecol = scratch.ecol;
    std::vector<double>& eval = scratch.eval;
    std::vector<double>& xx = scratch.xx;
    start.assign(static_cast<size_t>(n + 1), 0);
    long entries = 0;
    for (long a = 0; a < q; ++a) {
        for (long i : cols[a]->pos) ++start[static_cast<size_t>(i + 1)];
        entries += static_cast<long>(cols[a]->pos.size());
    }
    for (long i = 0; i < n; ++i) start[i + 1] += start[i];
    ecol.resize(static_cast<size_t>(entries));
    eval.resize(static_cast<size_t>(entries));
    {
        std::vector<long>& fill = scratch.fill;
        fill.assign(start.begin(), start.end() - 1);
        for (long a = 0; a < q; ++a) {
            const SparseColumn& x = *cols[a];
            for (size_t e = 0; e < x.pos.size(); ++e) {
                const long at = fill[static_cast<size_t>(x.pos[e])]++;
                ecol[at] = a;
                eval[at] = x.val[e];
            }
        }
    }
    if (xx.capacity() > 4 * static_cast<size_t>(q * q) && xx.capacity() > (size_t{1} << 17)) xx = std::vector<double>();
    xx.assign(static_cast<size_t>(q * q), 0.0);
    for (long a = 0; a < q; ++a) {
        const SparseColumn& x = *cols[a];
        double* row = xx.data() + a * q;
        for (size_t e = 0; e < x.pos.size(); ++e) {
            const long i = x.pos[e];
            for (long f = start[i]; f < start[i + 1]; ++f)
                if (ecol[f] >= a) row[ecol[f]] += x.val[e] * eval[f];
        }
    }
    if (k == 0) {
        for (long a = 0; a < q; ++a)
            for (long b = a; b < q; ++b) A[where[a] * lda + where[b]] = A[where[b] * lda + where[a]] = xx[a * q + b];
        return;
    }
    // G'x_a over its entries, the background cross products that are not
    // zero (nz) and beta_a = (G'G)^- G'x_a summed over them, as
    // ProjectSparse forms them.
    std::vector<double>& dots = scratch.dots;
    std::vector<double>& beta = scratch.beta;
    std::vector<long>& nz = scratch.nz;
    std::vector<long>& nz_start = scratch.nz_start;
    // Kept by the thread from call to call, but not at the size of a much
    // larger call before (a selection's many columns against a large
    // background): later stages hold other blocks beside them.
    const size_t need = static_cast<size_t>(q * k);
    if (dots.capacity() > 4 * need && dots.capacity() > (size_t{1} << 17)) {
        dots = std::vector<double>();
        beta = std::vector<double>();
    }
    dots.resize(need);
    beta.resize(need);
    nz.clear();
    nz_start.assign(static_cast<size_t>(q + 1), 0);
    for (long a = 0; a < q; ++a) {
        double* d = dots.data() + a * k;
        SparseColumnDots(*cols[a], d);
        for (long l = 0; l < k; ++l)
            if (d[l] != 0.0) nz.push_back(l);
        nz_start[a + 1] = static_cast<long>(nz.size());
        double* b = beta.data() + a * k;
        bool finite = true;
        for (long e = nz_start[a]; e < nz_start[a + 1]; ++e) finite = finite && std::isfinite(d[nz[e]]);
        if (finite) {
            // Each b[j] the same terms in the same order (ascending e), but
            // for the zero entries of the inverse: a zero product added to
            // a sum from +0 changes no bit.
            std::fill(b, b + k, 0.0);
            for (long e = nz_start[a]; e < nz_start[a + 1]; ++e) {
                const long l = nz[e];
                const double dl = d[l];
                for (long u = _inv_start[l]; u < _inv_start[l + 1]; ++u) b[_inv_row[u]] += _inv_val[u] * dl;
            }
            continue;
        }
        for (long j = 0; j < k; ++j) {
            const double* inv = _inverse.data() + j * k;
            double s = 0.0;
            for (long e = nz_start[a]; e < nz_start[a + 1]; ++e) s += inv[nz[e]] * d[nz[e]];
            b[j] = s;
        }
    }
    for (long a = 0; a < q; ++a) {
        const double* d = dots.data() + a * k;
        for (long b = a; b < q; ++b) {
            const double* bb = beta.data() + b * k;
            double s = 0.0;
            for (long e = nz_start[a]; e < nz_start[a + 1]; ++e) s += d[nz[e]] * bb[nz[e]];
            A[where[a] * lda + where[b]] = A[where[b] * lda + where[a]] = xx[a * q + b] - s;
        }
    }
}

void Background::RunCoefficients(const double* const* cols, long t, long lo, long hi, double* dots,
                                 double* betas) const {
    const long k = _k, n = _n, len = hi - lo;
    if (k == 0 || t <= 0 || t > 4 || lo < 0 || hi > n || len <= 0) return;
#if VARNEX_X86_PATHS
    const bool wide = static_cast<Path>(Chosen().load(std::memory_order_relaxed)) == Path::AVX512;
#endif
    const long kd = static_cast<long>(_dense.size()), blocks = (kd + 7) / 8, kb = blocks * 8;
    thread_local std::vector<double> lanes;
    if (lanes.size() < static_cast<size_t>(4 * kb)) lanes.resize(static_cast<size_t>(4 * kb));
    const double* x[4] = {};
    for (long c = 0; c < t; ++c) x[c] = cols[c] + lo;
    for (long q = 0; q < blocks; ++q) {
        const double* g = _blocked.data() + q * n * 8 + lo * 8;
        double* d = lanes.data() + q * 8;
#if VARNEX_X86_PATHS
        if (wide) {
            switch (t) {
                case 1: BlockProductsAvx512<1>(g, len, x, d, kb); break;
                case 2: BlockProductsAvx512<2>(g, len, x, d, kb); break;
                case 3: BlockProductsAvx512<3>(g, len, x, d, kb); break;
                default: BlockProductsAvx512<4>(g, len, x, d, kb); break;
            }
            continue;
        }
#endif
        for (long c = 0; c < t; c += 2)
            BlockProducts(g, len, x[c], c + 1 < t ? x[c + 1] : nullptr, d + c * kb,
                          c + 1 < t ? d + (c + 1) * kb : nullptr);
    }
    for (long c = 0; c < t; ++c) {
        double* dc = dots + c * k;
        for (long j = 0; j < kd; ++j) dc[_dense[j]] = lanes[c * kb + j];
        if (!_sparse.empty()) SparseDots(cols[c], dc);
        for (long j = 0; j < k; ++j) {
            const double* inv = _inverse.data() + j * k;
            double b = 0.0;
            for (long l = 0; l < k; ++l) b += inv[l] * dc[l];
            betas[c * k + j] = b;
        }
    }
}

void Background::SparseDots(const double* x, double* dots) const {
    const long n = _n;
    // Over the entries not zero the sum is the plain one when every entry of
    // x is finite (the other products are zeros, which change no sum);
    // otherwise the plain sum itself, whose 0 x inf is a NaN.
    bool finite = true;
    for (long i = 0; i < n; ++i) finite = finite && std::isfinite(x[i]);
    for (long j : _sparse) {
        double s = 0.0;
        if (finite) {
            const std::vector<long>& rows = _rows[j];
            const double* g = _values[j].data();
            for (size_t e = 0; e < rows.size(); ++e) s += g[e] * x[rows[e]];
        } else {
            const double* g = Column(j);
            for (long i = 0; i < n; ++i) s += g[i] * x[i];
        }
        dots[j] = s;
    }
}

void Background::SubtractSparse(const double* x, const double* beta, double* o, bool zero_signs) const {
    const long k = _k, n = _n;
    // x itself is needed again where the result is zero.
    thread_local std::vector<double> keep;
    if (!zero_signs) {
        if (o != x) std::copy(x, x + n, o);
    } else if (o == x) {
        keep.assign(x, x + n);
        x = keep.data();
    } else {
        std::copy(x, x + n, o);
    }
#if VARNEX_X86_PATHS
    const Path path = static_cast<Path>(Chosen().load(std::memory_order_relaxed));
    const bool wide = path == Path::AVX512, avx2 = path == Path::AVX2;
#endif
    // The columns in order: runs of dense ones over every entry, a sparse
    // one with a finite coefficient at its entries not zero (at a zero the
    // product is a zero, which leaves any entry but a zero as it is).
    bool skipped = false;
    for (long j = 0; j < k;) {
        if (_is_sparse[j] && std::isfinite(beta[j])) {
            const std::vector<long>& rows = _rows[j];
            const double* g = _values[j].data();
            const double b = beta[j];
            for (size_t e = 0; e < rows.size(); ++e) o[rows[e]] -= g[e] * b;
            skipped = true;
            ++j;
            continue;
        }
        // A run of dense columns (stored side by side), else a sparse one
        // whose coefficient is not finite, written out whole: each entry
        // takes its terms one after another either way.
        long j1 = j + 1;
        const double* g = nullptr;
        if (_is_sparse[j]) {
            g = Column(j);
        } else {
            g = Dense(j);
            while (j1 < k && !_is_sparse[j1]) ++j1;
        }
#if VARNEX_X86_PATHS
        if (wide) {
            SubtractAvx512(o, g, beta + j, j1 - j, n, o);
            j = j1;
            continue;
        }
        if (avx2) {
            SubtractAvx2(o, g, beta + j, j1 - j, n, o);
            j = j1;
            continue;
        }
#endif
        SubtractPortable(o, g, beta + j, j1 - j, n, o);
        j = j1;
    }
    // A zero of the result may differ in its sign from the formula's, whose
    // skipped terms are zeros too: such entries are formed whole.
    if (!skipped || !zero_signs) return;
    for (long i = 0; i < n; ++i) {
        if (o[i] != 0.0) continue;
        double v = x[i];
        // The sparse columns' entries at i, in column order.
        long e = _entry_start[i];
        for (long j = 0; j < k; ++j) {
            double g = 0.0;
            if (!_is_sparse[j]) {
                g = Dense(j)[i];
            } else if (e < _entry_start[i + 1] && _entry_col[e] == j) {
                g = _entry_val[e++];
            }
            v -= g * beta[j];
        }
        o[i] = v;
    }
}

const double* Background::Column(long j) const {
    if (!_is_sparse[static_cast<size_t>(j)]) return Dense(j);
    thread_local std::vector<double> whole;
    whole.assign(static_cast<size_t>(_n), 0.0);
    const std::vector<long>& rows = _rows[static_cast<size_t>(j)];
    const std::vector<double>& vals = _values[static_cast<size_t>(j)];
    for (size_t e = 0; e < rows.size(); ++e) whole[static_cast<size_t>(rows[e])] = vals[e];
    return whole.data();
}

}  // namespace PermuKernel
