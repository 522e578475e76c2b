#include "snp/SnpPairKernel.h"

#include <algorithm>
#include <cmath>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "common/OmpGuard.h"
#include "common/StatFunc.h"
#include "stats/Hend3_ST.h"
#include "stats/Hend3_ST_MV.h"
#include "stats/PermuKernel.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define VARNEX_PAIR_LANES 1
#include <immintrin.h>
#else
#define VARNEX_PAIR_LANES 0
#endif

namespace {

constexpr long TR = SnpPairKernel::TILE_ROWS, TC = SnpPairKernel::TILE_COLS;

// One tile: c[r * 16 + s] = sum over the lines l of a[l * 8 + r] *
// b[l * stride + s], one fused multiply-add a line in ascending order.
void TilePortable(const double* a, const double* b, long stride, long n, double* c) {
    double acc[TR][TC] = {};
    for (long l = 0; l < n; ++l) {
        const double* al = a + l * TR;
        const double* bl = b + l * stride;
        for (long r = 0; r < TR; ++r)
            for (long s = 0; s < TC; ++s) acc[r][s] = std::fma(al[r], bl[s], acc[r][s]);
    }
    for (long r = 0; r < TR; ++r)
        for (long s = 0; s < TC; ++s) c[r * TC + s] = acc[r][s];
}

#if VARNEX_PAIR_LANES
__attribute__((target("avx512f"))) void TileAvx512(const double* a, const double* b, long stride, long n,
                                                   double* c) {
    __m512d acc[TR][2];
    for (long r = 0; r < TR; ++r) acc[r][0] = acc[r][1] = _mm512_setzero_pd();
    for (long l = 0; l < n; ++l) {
        const __m512d b0 = _mm512_loadu_pd(b + l * stride), b1 = _mm512_loadu_pd(b + l * stride + 8);
        const double* al = a + l * TR;
#pragma GCC unroll 8
        for (long r = 0; r < TR; ++r) {
            const __m512d x = _mm512_set1_pd(al[r]);
            acc[r][0] = _mm512_fmadd_pd(x, b0, acc[r][0]);
            acc[r][1] = _mm512_fmadd_pd(x, b1, acc[r][1]);
        }
    }
    for (long r = 0; r < TR; ++r) {
        _mm512_storeu_pd(c + r * TC, acc[r][0]);
        _mm512_storeu_pd(c + r * TC + 8, acc[r][1]);
    }
}

// Four rows by eight columns at a time: sixteen registers hold the sums.
__attribute__((target("avx2,fma"))) void TileAvx2(const double* a, const double* b, long stride, long n,
                                                  double* c) {
    for (long r0 = 0; r0 < TR; r0 += 4)
        for (long s0 = 0; s0 < TC; s0 += 8) {
            __m256d acc[4][2];
            for (long r = 0; r < 4; ++r) acc[r][0] = acc[r][1] = _mm256_setzero_pd();
            for (long l = 0; l < n; ++l) {
                const __m256d b0 = _mm256_loadu_pd(b + l * stride + s0), b1 = _mm256_loadu_pd(b + l * stride + s0 + 4);
                const double* al = a + l * TR + r0;
#pragma GCC unroll 4
                for (long r = 0; r < 4; ++r) {
                    const __m256d x = _mm256_set1_pd(al[r]);
                    acc[r][0] = _mm256_fmadd_pd(x, b0, acc[r][0]);
                    acc[r][1] = _mm256_fmadd_pd(x, b1, acc[r][1]);
                }
            }
            for (long r = 0; r < 4; ++r) {
                _mm256_storeu_pd(c + (r0 + r) * TC + s0, acc[r][0]);
                _mm256_storeu_pd(c + (r0 + r) * TC + s0 + 4, acc[r][1]);
            }
        }
}
#endif

using TileFn = void (*)(const double*, const double*, long, long, double*);

TileFn ChosenTile() {
#if VARNEX_PAIR_LANES
    switch (PermuKernel::CurrentPath()) {
        case PermuKernel::Path::AVX512: return TileAvx512;
        case PermuKernel::Path::AVX2: return TileAvx2;
        default: break;
    }
#endif
    return TilePortable;
}

// Cholesky factor of the m x m matrix A (row-major, stride ld, lower
// triangle read) into L (m x m); false when a pivot falls to `rel` of its
// diagonal or below: the matrix is then left to the rank of the engine's
// test.
bool Cholesky(const double* A, long ld, long m, double rel, double* L) {
    for (long i = 0; i < m; ++i)
        for (long j = 0; j <= i; ++j) {
            double s = A[i * ld + j];
            for (long x = 0; x < j; ++x) s -= L[i * m + x] * L[j * m + x];
            if (i == j) {
                if (!(s > rel * A[i * ld + i]) || !(A[i * ld + i] > 0.0) || !std::isfinite(s)) return false;
                L[i * m + i] = std::sqrt(s);
            } else {
                L[i * m + j] = s / L[j * m + j];
            }
        }
    return true;
}

// x := L^-1 x (L m x m lower, x m values a column, `cols` columns at stride ld).
void Forward(const double* L, long m, double* x, long cols, long ld) {
    for (long c = 0; c < cols; ++c)
        for (long i = 0; i < m; ++i) {
            double s = x[i * ld + c];
            for (long j = 0; j < i; ++j) s -= L[i * m + j] * x[j * ld + c];
            x[i * ld + c] = s / L[i * m + i];
        }
}

// Pivots at or below these shares of their diagonal mark a background (or a
// pair's columns) as near singular on the pair's lines.
constexpr double BACKGROUND_PIVOT = 1e-9;
constexpr double COLUMN_PIVOT = 1e-6;
// A background column whose pivot falls to this share of its diagonal is
// the sum of those before it, up to rounding.
constexpr double DEPENDENT = 1e-12;
// Pivots of the traits' residual sums of squares and products at or below
// this share of their diagonal: traits that the model gives (almost) whole.
constexpr double TRAIT_PIVOT = 1e-9;

}  // namespace

// A thread's storage: the packed first SNPs are shared (rows), the tiles'
// results and a pair's working matrices are its own.
struct SnpPairKernel::Work {
    const Packed* rows_cross = nullptr;  // features of the block's first SNPs, in tiles of 8 (see PackRows)
    const Packed* rows_prods = nullptr;
    long tiles_cross = 0, tiles_prods = 0;
    Vec cross, gram;       // a panel's sums: [feature][second code][16], [product][product][16]
    Vec T, L, W, S, LS, h;  // a pair's background sums, factors and columns
    Vec R, LR;              // the traits' residual sums and their factors (a joint test)
};

SnpPairKernel::SnpPairKernel(long n, const double* y, const std::vector<const double*>& Z, const LVec& out) {
    Build(n, {y}, Z, out);
}

SnpPairKernel::SnpPairKernel(long n, const std::vector<const double*>& Y, const std::vector<const double*>& Z,
                             const LVec& out) {
    _joint = true;
    Build(n, Y, Z, out);
}

void SnpPairKernel::Build(long n, const std::vector<const double*>& Y, const std::vector<const double*>& Z,
                          const LVec& out) {
    _n = n;
    _m = static_cast<long>(Y.size());
    _out.assign(static_cast<std::size_t>(n), 0);
    for (long l : out)
        if (l >= 0 && l < n) _out[l] = 1;
    _n0 = 0;
    for (long l = 0; l < n; ++l) _n0 += !_out[l];
    // The background columns the columns before them do not give on the
    // lines tested: a column's pivot against those kept falls to rounding
    // where it is their sum (the mean and every environment's indicator).
    // Such a column is their sum on any lines, so it is left out of every
    // pair's test, as the engine's rank leaves it out.
    std::vector<const double*> kept;
    {
        const long kz = static_cast<long>(Z.size());
        Vec G(static_cast<std::size_t>(kz * kz), 0.0), L(static_cast<std::size_t>(kz * kz), 0.0);
        for (long a = 0; a < kz; ++a)
            for (long b = 0; b <= a; ++b) {
                double s = 0.0;
                for (long l = 0; l < n; ++l)
                    if (!_out[l]) s += Z[a][l] * Z[b][l];
                G[a * kz + b] = s;
            }
        LVec idx;  // the columns kept, their factor's rows in L
        for (long a = 0; a < kz; ++a) {
            const long r = static_cast<long>(idx.size());
            for (long x = 0; x < r; ++x) {
                double s = G[a * kz + idx[x]];
                for (long y = 0; y < x; ++y) s -= L[r * kz + y] * L[x * kz + y];
                L[r * kz + x] = s / L[x * kz + x];
            }
            double s = G[a * kz + a];
            for (long y = 0; y < r; ++y) s -= L[r * kz + y] * L[r * kz + y];
            if (!(s > DEPENDENT * G[a * kz + a])) continue;  // (an empty column too)
            L[r * kz + r] = std::sqrt(s);
            idx.push_back(a);
            kept.push_back(Z[a]);
        }
    }
    _k = static_cast<long>(kept.size());
    const long K = _k + _m;
    // The observations less their mean on the lines tested: the mean is in
    // the background, so the tests do not move, and the sums stay small.
    Vec mean(static_cast<std::size_t>(_m), 0.0);
    for (long a = 0; a < _m; ++a) {
        double sum = 0.0;
        for (long l = 0; l < n; ++l)
            if (!_out[l]) sum += Y[a][l];
        mean[a] = _n0 > 0 ? sum / static_cast<double>(_n0) : 0.0;
    }
    _v.assign(static_cast<std::size_t>(n * K), 0.0);
    for (long l = 0; l < n; ++l) {
        for (long m = 0; m < _k; ++m) _v[l * K + m] = kept[m][l];
        for (long a = 0; a < _m; ++a) _v[l * K + _k + a] = Y[a][l] - mean[a];
    }
    _B0.assign(static_cast<std::size_t>(K * K), 0.0);
    for (long l = 0; l < n; ++l) {
        if (_out[l]) continue;
        const double* v = _v.data() + l * K;
        for (long a = 0; a < K; ++a)
            for (long b = 0; b <= a; ++b) _B0[a * K + b] += v[a] * v[b];
    }
    // The pairs known on every line share the background's factor and the
    // observations' reduced sums, the same bits as a pair's own.
    _L0.assign(static_cast<std::size_t>(_k * _k), 0.0);
    _a0.assign(static_cast<std::size_t>(_k * _m), 0.0);
    _full_ok = _k == 0 || Cholesky(_B0.data(), K, _k, BACKGROUND_PIVOT, _L0.data());
    if (_full_ok) {
        for (long m = 0; m < _k; ++m)
            for (long a = 0; a < _m; ++a) _a0[m * _m + a] = _B0[(_k + a) * K + m];
        Forward(_L0.data(), _k, _a0.data(), _m, _m);
    }
}

void SnpPairKernel::SetSnps(long S, long c, const std::vector<int>& fa, const std::vector<int>& fb,
                            const std::function<void(long, long, double*)>& code,
                            const std::function<const LVec&(long)>& missing) {
    _S = S;
    SetColumns(c, fa, fb);
    FillCodes(code, missing);
    SumMissingLines();
    FillPanels();
}

void SnpPairKernel::SetColumns(long c, const std::vector<int>& fa, const std::vector<int>& fb) {
    _c = c;
    _fa = fa;
    _fb = fb;
    _t = static_cast<long>(fa.size());
    _qa.clear();
    _qb.clear();
    for (int a = 0; a < c; ++a)
        for (int b = a; b < c; ++b) {
            _qa.push_back(a);
            _qb.push_back(b);
        }
    _q = static_cast<long>(_qa.size());
    auto prod_of = [&](int a, int b) {  // the index of code product (a, b)
        const int lo = std::min(a, b), hi = std::max(a, b);
        return lo * static_cast<int>(_c) - lo * (lo - 1) / 2 + (hi - lo);
    };
    _cross_at.assign(static_cast<std::size_t>(_t), 0);
    _gram_at.assign(static_cast<std::size_t>(_t * _t), 0);
    _gram_own.assign(static_cast<std::size_t>(_t), 0);
    for (long f = 0; f < _t; ++f) {
        _cross_at[f] = (_fa[f] * _c + _fb[f]) * TC;
        for (long g = 0; g < _t; ++g)
            _gram_at[f * _t + g] = (prod_of(_fa[f], _fa[g]) * _q + prod_of(_fb[f], _fb[g])) * TC;
        _gram_own[f] = _gram_at[f * _t + f];
    }
    _used_b.clear();
    _used_z.clear();
    for (long f = 0; f < _t; ++f) {
        _used_b.push_back(_fb[f]);
        for (long g = 0; g < _t; ++g) _used_z.push_back(prod_of(_fb[f], _fb[g]));
    }
    for (LVec* v : {&_used_b, &_used_z}) {
        std::sort(v->begin(), v->end());
        v->erase(std::unique(v->begin(), v->end()), v->end());
    }
}

void SnpPairKernel::FillCodes(const std::function<void(long, long, double*)>& code,
                              const std::function<const LVec&(long)>& missing) {
    const long S = _S, c = _c, n = _n;
    // Each SNP and each panel is written whole by one thread: the same
    // values on any number of threads.
    _codes.resize(static_cast<std::size_t>(S * c * n));
    _miss.assign(static_cast<std::size_t>(S), LVec());
    OmpGuard guard;
#pragma omp parallel for schedule(dynamic)
    for (long s = 0; s < S; ++s)
        guard.run(s, [&] {
            for (long l : missing(s))
                if (l >= 0 && l < n && !_out[l]) _miss[s].push_back(l);
            for (long a = 0; a < c; ++a) {
                double* x = _codes.data() + (s * c + a) * n;
                std::fill_n(x, n, 0.0);
                code(s, a, x);
                for (long l = 0; l < n; ++l)
                    if (_out[l]) x[l] = 0.0;
                for (long l : _miss[s]) x[l] = 0.0;
            }
        });
    guard.rethrow();
}

void SnpPairKernel::SumMissingLines() {
    const long S = _S;
    const long K = _k + _m, tri = K * (K + 1) / 2;
    _down_at.assign(static_cast<std::size_t>(S), -1);
    long with = 0;
    for (long s = 0; s < S; ++s)
        if (!_miss[s].empty()) _down_at[s] = tri * with++;
    _down.assign(static_cast<std::size_t>(tri * with), 0.0);
    for (long s = 0; s < S; ++s) {
        if (_down_at[s] < 0) continue;
        double* d = _down.data() + _down_at[s];
        for (long l : _miss[s]) {
            const double* v = _v.data() + l * K;
            for (long a = 0, x = 0; a < K; ++a)
                for (long b = 0; b <= a; ++b, ++x) d[x] += v[a] * v[b];
        }
    }
}

void SnpPairKernel::FillPanels() {
    const long S = _S, c = _c, n = _n;
    const long P = (S + TC - 1) / TC;
    const long nb = static_cast<long>(_used_b.size()), nz = static_cast<long>(_used_z.size());
    _panel_codes.resize(static_cast<std::size_t>(P * n * nb * TC));
    _panel_prods.resize(static_cast<std::size_t>(P * n * nz * TC));
#pragma omp parallel for schedule(dynamic)
    for (long p = 0; p < P; ++p)
        for (long l = 0; l < n; ++l)
            for (long u = 0; u < TC; ++u) {
                const long s = p * TC + u;  // lanes past the last SNP hold 0
                for (long y = 0; y < nb; ++y)
                    _panel_codes[((p * n + l) * nb + y) * TC + u] = s < S ? _codes[(s * c + _used_b[y]) * n + l] : 0.0;
                for (long y = 0; y < nz; ++y) {
                    const long x = _used_z[y];
                    _panel_prods[((p * n + l) * nz + y) * TC + u] =
                        s < S ? _codes[(s * c + _qa[x]) * n + l] * _codes[(s * c + _qb[x]) * n + l] : 0.0;
                }
            }
    // Where the panels hold every code and code product (no environment
    // form), the first SNPs are packed from them: the codes' own copy goes.
    _b_of.assign(static_cast<std::size_t>(c), -1);
    _z_of.assign(static_cast<std::size_t>(_q), -1);
    for (long y = 0; y < nb; ++y) _b_of[_used_b[y]] = y;
    for (long y = 0; y < nz; ++y) _z_of[_used_z[y]] = y;
    _from_panels = std::find(_b_of.begin(), _b_of.end(), -1) == _b_of.end() &&
                   std::find(_z_of.begin(), _z_of.end(), -1) == _z_of.end();
    if (_from_panels) Packed().swap(_codes);
}

const double* SnpPairKernel::CodeRow(long i, long a, long& stride) const {
    if (!_from_panels) {
        stride = 1;
        return _codes.data() + (i * _c + a) * _n;
    }
    const long nb = static_cast<long>(_used_b.size());
    stride = nb * TC;
    return _panel_codes.data() + ((i / TC) * _n * nb + _b_of[a]) * TC + i % TC;
}

const double* SnpPairKernel::ProdRow(long i, long x, long& stride) const {
    if (!_from_panels) return nullptr;
    const long nz = static_cast<long>(_used_z.size());
    stride = nz * TC;
    return _panel_prods.data() + ((i / TC) * _n * nz + _z_of[x]) * TC + i % TC;
}

double SnpPairKernel::Bytes() const {
    return 8.0 * static_cast<double>(_codes.size() + _panel_codes.size() + _panel_prods.size() + _down.size());
}

double SnpPairKernel::MultiplyAdds(long i0, long i1) const {
    double m = 0.0;
    for (long i = i0; i < i1; ++i) m += static_cast<double>(_S - 1 - i);
    const double per_line = static_cast<double>((_k + _m) * _c * static_cast<long>(_used_b.size()) +
                                                _q * static_cast<long>(_used_z.size()));
    return m * static_cast<double>(_n) * per_line;
}

// The features of the block's first SNPs, each n values in tiles of 8 (line-
// major): the background columns and the observations times each code
// ((i - i0) * (k + m) + w) * c + a, and the code products (i - i0) * q + x.
// Each tile of 8 features is written whole by one thread (features past
// the last hold 0).
void SnpPairKernel::PackRows(long i0, long i1, int threads, Packed& A, Packed& B) const {
    const long n = _n, K = _k + _m, m = i1 - i0;
    const long f1 = m * K * _c, f2 = m * _q;
    const long t1 = (f1 + TR - 1) / TR, t2 = (f2 + TR - 1) / TR;
    A.resize(static_cast<std::size_t>(t1 * n * TR));
    B.resize(static_cast<std::size_t>(t2 * n * TR));
#pragma omp parallel for schedule(dynamic) num_threads(threads)
    for (long x = 0; x < t1 + t2; ++x) {
        const bool cross = x < t1;
        const long tile = cross ? x : x - t1;
        double* const to = (cross ? A.data() : B.data()) + tile * n * TR;
        for (long r = 0; r < TR; ++r) {
            const long f = tile * TR + r;
            if (f >= (cross ? f1 : f2)) {
                for (long l = 0; l < n; ++l) to[l * TR + r] = 0.0;
            } else if (cross) {
                const long i = i0 + f / (K * _c), wv = f / _c % K;
                long st = 1;
                const double* v = CodeRow(i, f % _c, st);
                for (long l = 0; l < n; ++l) to[l * TR + r] = _v[l * K + wv] * v[l * st];
            } else {
                const long i = i0 + f / _q, q = f % _q;
                long st = 1;
                if (const double* z = ProdRow(i, q, st)) {
                    for (long l = 0; l < n; ++l) to[l * TR + r] = z[l * st];
                } else {
                    const double* a = _codes.data() + (i * _c + _qa[q]) * n;
                    const double* b = _codes.data() + (i * _c + _qb[q]) * n;
                    for (long l = 0; l < n; ++l) to[l * TR + r] = a[l] * b[l];
                }
            }
        }
    }
}

// Each pair's sums are its own lanes of the tiles, so how the rows are cut
// into passes moves no bit.
void SnpPairKernel::TestRows(long i0, long i1, bool want_p, int threads, Test* out, char* plain) const {
    i1 = std::min(i1, _S - 1);
    if (i0 >= i1) return;
    const long row_bytes = ((_k + _m) * _c + _q) * _n * static_cast<long>(sizeof(double));
    const long rows = _pass_rows > 0 ? _pass_rows : std::max(1L, PACK_BYTES / std::max(1L, row_bytes));
    Packed A, B;
    for (long a = i0; a < i1; a += rows) {
        const long b = std::min(i1, a + rows);
        TestPass(a, b, want_p, threads, out, plain, A, B);
        for (long i = a; i < b; ++i) {
            out += _S - 1 - i;
            plain += _S - 1 - i;
        }
    }
}

void SnpPairKernel::TestPass(long i0, long i1, bool want_p, int threads, Test* out, char* plain, Packed& rows_cross,
                             Packed& rows_prods) const {
    const long m = i1 - i0, K = _k + _m;
    LVec start(static_cast<std::size_t>(m + 1), 0);
    for (long i = i0; i < i1; ++i) start[i - i0 + 1] = start[i - i0] + (_S - 1 - i);
    Work shared;
    shared.rows_cross = &rows_cross;
    shared.rows_prods = &rows_prods;
    shared.tiles_cross = (m * K * _c + TR - 1) / TR;
    shared.tiles_prods = (m * _q + TR - 1) / TR;
    PackRows(i0, i1, threads, rows_cross, rows_prods);
    // The pass's work in pieces of about equal size, 8 rows by a panel (a
    // piece on the diagonal is smaller): a panel alone would hold from one
    // row to all of them.
    const long p0 = (i0 + 1) / TC, p1 = (_S - 1) / TC;
    std::vector<std::pair<long, long>> pieces;  // (first row, panel)
    for (long p = p0; p <= p1; ++p)
        for (long a = i0; a < i1 && a < std::min(_S - 1, p * TC + TC - 1); a += TR) pieces.emplace_back(a, p);
    const long N = static_cast<long>(pieces.size());
    OmpGuard guard;
#pragma omp parallel num_threads(threads)
    {
        Work w = shared;
        w.cross.assign(static_cast<std::size_t>(shared.tiles_cross * TR * _c * TC), 0.0);
        w.gram.assign(static_cast<std::size_t>(shared.tiles_prods * TR * _q * TC), 0.0);
#pragma omp for schedule(dynamic)
        for (long x = 0; x < N; ++x)
            guard.run(x, [&] {
                const long a = pieces[static_cast<std::size_t>(x)].first;
                PairTests(i0, a, std::min(i1, a + TR), pieces[static_cast<std::size_t>(x)].second, want_p, w, out,
                          plain, start);
            });
    }
    guard.rethrow();
}

// The pairs of the pass's first SNPs a <= i < b (a - i0 a multiple of 8, so
// that a starts a tile) with the second SNPs of panel p.
void SnpPairKernel::PairTests(long i0, long a, long b, long p, bool want_p, Work& w, Test* out, char* plain,
                              const LVec& start) const {
    const long n = _n, K = _k + _m;
    const TileFn tile = ChosenTile();
    const long j_last = std::min(_S - 1, p * TC + TC - 1);
    // Rows whose pairs reach into the panel: i < j_last.
    const long i_end = std::min(b, j_last);
    if (i_end <= a) return;
    const long used_cross = ((i_end - i0) * K * _c + TR - 1) / TR, used_prods = ((i_end - i0) * _q + TR - 1) / TR;
    const long from_cross = (a - i0) * K * _c / TR, from_prods = (a - i0) * _q / TR;
    double res[TR * TC];
    const long nb = static_cast<long>(_used_b.size()), nz = static_cast<long>(_used_z.size());
    for (long x = from_cross; x < used_cross; ++x)
        for (long y = 0; y < nb; ++y) {
            tile(w.rows_cross->data() + x * n * TR, _panel_codes.data() + (p * n * nb + y) * TC, nb * TC, n, res);
            for (long r = 0; r < TR; ++r)
                std::copy_n(res + r * TC, TC, w.cross.data() + ((x * TR + r) * _c + _used_b[y]) * TC);
        }
    for (long x = from_prods; x < used_prods; ++x)
        for (long y = 0; y < nz; ++y) {
            tile(w.rows_prods->data() + x * n * TR, _panel_prods.data() + (p * n * nz + y) * TC, nz * TC, n, res);
            for (long r = 0; r < TR; ++r)
                std::copy_n(res + r * TC, TC, w.gram.data() + ((x * TR + r) * _q + _used_z[y]) * TC);
        }
    for (long i = a; i < i_end; ++i)
        for (long j = std::max(i + 1, p * TC); j <= j_last; ++j) {
            const long q = start[i - i0] + (j - i - 1);
            const double* cross = w.cross.data() + (i - i0) * K * _c * _c * TC + (j - p * TC);
            const double* gram = w.gram.data() + (i - i0) * _q * _q * TC + (j - p * TC);
            plain[q] = OnePair(i, j, cross, gram, want_p, w, out[q]) ? 0 : 1;
        }
}

// Pair (i, j) from its sums: cross[((w * c + a) * c + b) * 16] the sum of
// background column w (trait w - k's observations for w >= k) times code a
// of i times code b of j, gram[(x * q + z) * 16] of code product x of i
// times z of j.
bool SnpPairKernel::OnePair(long i, long j, const double* cross, const double* gram, bool want_p, Work& w,
                            Test& r) const {
    const long k = _k, m = _m, K = k + m, t = _t;
    const LVec& mi = _miss[i];
    const LVec& mj = _miss[j];
    const bool full = mi.empty() && mj.empty();
    const double* T = _B0.data();
    const double* L = _L0.data();
    long nM = _n0 - static_cast<long>(mi.size() + mj.size());
    if (!full) {
        // The background's sums on the pair's lines: those on every line less
        // each SNP's missing lines, plus the lines missing at both.
        w.T.assign(_B0.begin(), _B0.end());
        double* U = w.T.data();
        for (const long at : {_down_at[i], _down_at[j]}) {
            if (at < 0) continue;
            const double* d = _down.data() + at;
            for (long a = 0, x = 0; a < K; ++a)
                for (long b = 0; b <= a; ++b, ++x) U[a * K + b] -= d[x];
        }
        for (std::size_t x = 0, y = 0; x < mi.size() && y < mj.size();) {
            if (mi[x] < mj[y]) {
                ++x;
            } else if (mj[y] < mi[x]) {
                ++y;
            } else {
                const double* v = _v.data() + mi[x] * K;
                for (long a = 0; a < K; ++a)
                    for (long b = 0; b <= a; ++b) U[a * K + b] += v[a] * v[b];
                ++nM;
                ++x;
                ++y;
            }
        }
        T = U;
    }
    const long df2 = nM - k - t;
    if (df2 <= 0) return false;
    if (full) {
        if (!_full_ok) return false;
    } else {
        w.L.resize(static_cast<std::size_t>(k * k));
        if (k > 0 && !Cholesky(T, K, k, BACKGROUND_PIVOT, w.L.data())) return false;
        L = w.L.data();
    }
    // Columns W = L^-1 Z'X and A = L^-1 Z'Y side by side (k x (t + m)).
    const long cw = t + m;
    w.W.resize(static_cast<std::size_t>(k * cw));
    for (long x = 0; x < k; ++x) {
        for (long f = 0; f < t; ++f) w.W[x * cw + f] = cross[x * _c * _c * TC + _cross_at[f]];
        for (long a = 0; a < m; ++a) w.W[x * cw + t + a] = full ? _a0[x * m + a] : T[(k + a) * K + x];
    }
    Forward(L, k, w.W.data(), full ? t : cw, cw);
    // The pair's columns off the background: S = X'X - W'W, h = X'Y - W'A.
    w.S.resize(static_cast<std::size_t>(t * t));
    w.h.resize(static_cast<std::size_t>(t * m));
    for (long f = 0; f < t; ++f) {
        for (long g = 0; g <= f; ++g) {
            double s = gram[_gram_at[f * t + g]];
            for (long x = 0; x < k; ++x) s -= w.W[x * cw + f] * w.W[x * cw + g];
            w.S[f * t + g] = s;
        }
        for (long a = 0; a < m; ++a) {
            double h = cross[(k + a) * _c * _c * TC + _cross_at[f]];
            for (long x = 0; x < k; ++x) h -= w.W[x * cw + f] * w.W[x * cw + t + a];
            w.h[f * m + a] = h;
        }
    }
    // Near collinear columns: the test's rank is the engine's to decide. Each
    // column off the background is measured against its own sum of squares,
    // then against the pair's other columns.
    for (long f = 0; f < t; ++f)
        if (!(w.S[f * t + f] > COLUMN_PIVOT * gram[_gram_own[f]])) return false;
    w.LS.resize(static_cast<std::size_t>(t * t));
    if (!Cholesky(w.S.data(), t, t, COLUMN_PIVOT, w.LS.data())) return false;
    Forward(w.LS.data(), t, w.h.data(), m, m);
    if (_joint) return JointTest(T, K, cw, nM - k, want_p, w, r);
    const double yy = T[k * K + k];
    double ssm_reduced = 0.0;
    for (long x = 0; x < k; ++x) ssm_reduced += w.W[x * cw + t] * w.W[x * cw + t];
    double ss = 0.0;
    for (long f = 0; f < t; ++f) ss += w.h[f] * w.h[f];
    const double sse = std::fabs(yy - ssm_reduced - ss);
    r.df1 = static_cast<double>(t);
    r.df2 = static_cast<double>(df2);
    r.F = Hend3_ST::PartialF(ss, r.df1, sse, r.df2);
    r.p = want_p ? StatFunc::F_prob(r.df1, r.df2, r.F) : 0.0;
    return true;
}

// The joint test of the traits from a pair's reduced sums (T the sums on
// its lines, the traits' columns of W = L^-1 Z'Y at cw - m on, and the
// pair's share g = LS^-1 h in w.h): the traits' residual sums of squares
// and products R without the pair's columns and E = R - g'g with them,
// Wilks' lambda det E / det R from their Cholesky factors, Rao's F on the
// pair's lines less the background's rank (dfE the error degrees of
// freedom with the pair's columns).
bool SnpPairKernel::JointTest(const double* T, long K, long cw, long n_rest, bool want_p, Work& w, Test& r) const {
    const long k = _k, m = _m, t = _t, off = cw - m;
    w.R.resize(static_cast<std::size_t>(2 * m * m));
    w.LR.resize(static_cast<std::size_t>(2 * m * m));
    double* R = w.R.data();
    double* E = R + m * m;
    for (long a = 0; a < m; ++a)
        for (long b = 0; b <= a; ++b) {
            double s = T[(k + a) * K + k + b];
            for (long x = 0; x < k; ++x) s -= w.W[x * cw + off + a] * w.W[x * cw + off + b];
            R[a * m + b] = s;
            for (long f = 0; f < t; ++f) s -= w.h[f * m + a] * w.h[f * m + b];
            E[a * m + b] = s;
        }
    double* LR = w.LR.data();
    double* LE = LR + m * m;
    if (!Cholesky(R, m, m, TRAIT_PIVOT, LR) || !Cholesky(E, m, m, TRAIT_PIVOT, LE)) return false;
    double lambda = 1.0;
    for (long a = 0; a < m; ++a) {
        const double d = LE[a * m + a] / LR[a * m + a];
        lambda *= d * d;
    }
    const double q = static_cast<double>(t);
    const Hend3_ST_MV::Rao rao = Hend3_ST_MV::RaoDF(static_cast<double>(n_rest - t), q, m);
    if (Hend3_ST_MV::RaoGuard(rao)) return false;
    r.F = std::max(0.0, Hend3_ST_MV::RaoF(lambda, 1.0, rao, m, q));
    r.df1 = rao.df1_cut;
    r.df2 = rao.df2_cut;
    r.p = want_p ? StatFunc::F_prob(r.df1, r.df2, r.F) : 0.0;
    return true;
}
