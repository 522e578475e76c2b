#include "common/MatFunc.h"
#include "stats/PermuKernel.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <atomic>
#include <mutex>

#if defined(__x86_64__) && defined(__GNUC__)
#define VARNEX_X86_PATHS 1
#include <immintrin.h>
#else
#define VARNEX_X86_PATHS 0
#endif

#ifdef _OPENMP
#include <omp.h>
#endif

namespace PermuKernel {

namespace {

// Two lanes of doubles: each lane is an independent sum with its own IEEE
// multiply and add, so a lane gives exactly the scalar result.
typedef double v2d __attribute__((vector_size(16)));

inline v2d Load(const double* p) {
    v2d v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Store(double* p, v2d v) { std::memcpy(p, &v, sizeof v); }

// Multiply-adds below which a call is not shared among threads.
constexpr double PARALLEL_WORK = 1 << 20;

static_assert(ROWS == 8, "the accumulation below keeps eight orders in four lane pairs");

// Working storage of one thread, kept for the thread's life.
struct Buffers {
    std::vector<double> G;    // CHUNK x ROWS gathered residuals, position-major
    std::vector<double> acc;  // m x ROWS running sums of the current block
};

Buffers& ThreadBuffers() {
    static thread_local Buffers b;
    return b;
}

// For every residual row a < t: G_a[k * ROWS + l] = e_a[order_(r0 + l)[i0 + k]]
// for k < len, with G_a = G + a * CHUNK * ROWS; lanes l >= rb are 0. Each
// position of an order is read once for all rows.
void Gather(const double* const* e, long t, const Table& order, long r0, long rb, long i0, long len, double* G) {
    constexpr long STRIDE = CHUNK * ROWS;
    for (long l = 0; l < ROWS; ++l) {
        if (l >= rb) {
            for (long a = 0; a < t; ++a)
                for (long k = 0; k < len; ++k) G[a * STRIDE + k * ROWS + l] = 0.0;
        } else if (r0 + l == 0) {
            for (long a = 0; a < t; ++a) {
                const double* src = e[a] + i0;
                double* g = G + a * STRIDE + l;
                for (long k = 0; k < len; ++k) g[k * ROWS] = src[k];
            }
        } else if (t == 1 && l == 0 && r0 > 0 && rb == ROWS) {
            // A whole block of drawn orders: position by position, so that
            // each step writes one contiguous row of the chunk.
            const std::int32_t* o[ROWS];
            for (long q = 0; q < ROWS; ++q) o[q] = order.Row(r0 + q) + i0;
            const double* src = e[0];
            for (long k = 0; k < len; ++k) {
                double* g = G + k * ROWS;
#pragma GCC unroll 8
                for (long q = 0; q < ROWS; ++q) g[q] = src[o[q][k]];
            }
            break;
        } else if (t == 1) {
            const std::int32_t* o = order.Row(r0 + l) + i0;
            const double* src = e[0];
            double* g = G + l;
            for (long k = 0; k < len; ++k) g[k * ROWS] = src[o[k]];
        } else {
            const std::int32_t* o = order.Row(r0 + l) + i0;
            for (long k = 0; k < len; ++k) {
                const long at = o[k];
                for (long a = 0; a < t; ++a) G[a * STRIDE + k * ROWS + l] = e[a][at];
            }
        }
    }
}

// a[l] += sum_k u[k] * G[k][l] (and b with v), k ascending: two columns
// against the eight orders of the chunk. The portable path (128-bit lanes of
// the baseline target).
void Accumulate2(const double* G, long len, const double* u, const double* v, double* a, double* b) {
    v2d a0 = Load(a), a1 = Load(a + 2), a2 = Load(a + 4), a3 = Load(a + 6);
    v2d b0 = Load(b), b1 = Load(b + 2), b2 = Load(b + 4), b3 = Load(b + 6);
    for (long k = 0; k < len; ++k) {
        const double* g = G + k * ROWS;
        const v2d g0 = Load(g), g1 = Load(g + 2), g2 = Load(g + 4), g3 = Load(g + 6);
        const v2d x = {u[k], u[k]};
        const v2d y = {v[k], v[k]};
        a0 += x * g0;
        a1 += x * g1;
        a2 += x * g2;
        a3 += x * g3;
        b0 += y * g0;
        b1 += y * g1;
        b2 += y * g2;
        b3 += y * g3;
    }
    Store(a, a0);
    Store(a + 2, a1);
    Store(a + 4, a2);
    Store(a + 6, a3);
    Store(b, b0);
    Store(b + 2, b1);
    Store(b + 4, b2);
    Store(b + 6, b3);
}

void Accumulate1(const double* G, long len, const double* u, double* a) {
    v2d a0 = Load(a), a1 = Load(a + 2), a2 = Load(a + 4), a3 = Load(a + 6);
    for (long k = 0; k < len; ++k) {
        const double* g = G + k * ROWS;
        const v2d x = {u[k], u[k]};
        a0 += x * Load(g);
        a1 += x * Load(g + 2);
        a2 += x * Load(g + 4);
        a3 += x * Load(g + 6);
    }
    Store(a, a0);
    Store(a + 2, a1);
    Store(a + 4, a2);
    Store(a + 6, a3);
}

// acc[c * ROWS + l] += sum over k < len of cols[c][i0 + k] * G[k * ROWS + l]
// for every column c < m: one chunk of the orders against all columns.
void ChunkPortable(const double* G, long len, const double* const* cols, long i0, long m, double* acc) {
    long c = 0;
    for (; c + 1 < m; c += 2)
        Accumulate2(G, len, cols[c] + i0, cols[c + 1] + i0, acc + c * ROWS, acc + (c + 1) * ROWS);
    if (c < m) Accumulate1(G, len, cols[c] + i0, acc + c * ROWS);
}

#if VARNEX_X86_PATHS
// The wide paths keep the separate multiply and add of the portable one
// (no fused multiply-add): a lane is still one scalar sum, bit for bit. A
// tile of C columns holds its running sums in registers through the chunk.

// 256-bit lanes: the eight orders of a column in two registers, four columns
// a tile (eight sums, two loads of the orders and four broadcasts a step).
template <int C>
__attribute__((target("avx2"))) inline void TileAvx2(const double* G, long len, const double* const* u, double* a) {
    __m256d lo[C], hi[C];
#pragma GCC unroll 8
    for (int j = 0; j < C; ++j) {
        lo[j] = _mm256_loadu_pd(a + j * ROWS);
        hi[j] = _mm256_loadu_pd(a + j * ROWS + 4);
    }
    for (long k = 0; k < len; ++k) {
        const __m256d g0 = _mm256_loadu_pd(G + k * ROWS);
        const __m256d g1 = _mm256_loadu_pd(G + k * ROWS + 4);
#pragma GCC unroll 8
        for (int j = 0; j < C; ++j) {
            const __m256d x = _mm256_broadcast_sd(u[j] + k);
            lo[j] = _mm256_add_pd(lo[j], _mm256_mul_pd(x, g0));
            hi[j] = _mm256_add_pd(hi[j], _mm256_mul_pd(x, g1));
        }
    }
#pragma GCC unroll 8
    for (int j = 0; j < C; ++j) {
        _mm256_storeu_pd(a + j * ROWS, lo[j]);
        _mm256_storeu_pd(a + j * ROWS + 4, hi[j]);
    }
}

__attribute__((target("avx2"))) void ChunkAvx2(const double* G, long len, const double* const* cols, long i0, long m,
                                               double* acc) {
    const double* u[4];
    long c = 0;
    for (; c + 4 <= m; c += 4) {
        for (int j = 0; j < 4; ++j) u[j] = cols[c + j] + i0;
        TileAvx2<4>(G, len, u, acc + c * ROWS);
    }
    for (; c < m; ++c) {
        u[0] = cols[c] + i0;
        TileAvx2<1>(G, len, u, acc + c * ROWS);
    }
}

// 512-bit lanes: the eight orders of a column in one register, eight columns
// a tile (eight sums, one load of the orders and eight broadcasts a step).
template <int C>
__attribute__((target("avx512f"))) inline void TileAvx512(const double* G, long len, const double* const* u,
                                                          double* a) {
    __m512d s[C];
#pragma GCC unroll 8
    for (int j = 0; j < C; ++j) s[j] = _mm512_loadu_pd(a + j * ROWS);
    for (long k = 0; k < len; ++k) {
        const __m512d g = _mm512_loadu_pd(G + k * ROWS);
#pragma GCC unroll 8
        for (int j = 0; j < C; ++j) s[j] = _mm512_add_pd(s[j], _mm512_mul_pd(_mm512_set1_pd(u[j][k]), g));
    }
#pragma GCC unroll 8
    for (int j = 0; j < C; ++j) _mm512_storeu_pd(a + j * ROWS, s[j]);
}

__attribute__((target("avx512f"))) void ChunkAvx512(const double* G, long len, const double* const* cols, long i0,
                                                    long m, double* acc) {
    const double* u[8];
    long c = 0;
    for (; c + 8 <= m; c += 8) {
        for (int j = 0; j < 8; ++j) u[j] = cols[c + j] + i0;
        TileAvx512<8>(G, len, u, acc + c * ROWS);
    }
    for (; c + 2 <= m; c += 2) {
        u[0] = cols[c] + i0;
        u[1] = cols[c + 1] + i0;
        TileAvx512<2>(G, len, u, acc + c * ROWS);
    }
    if (c < m) {
        u[0] = cols[c] + i0;
        TileAvx512<1>(G, len, u, acc + c * ROWS);
    }
}
#endif

using ChunkFn = void (*)(const double*, long, const double* const*, long, long, double*);

ChunkFn ChunkOf(Path path) {
#if VARNEX_X86_PATHS
    if (path == Path::AVX512) return ChunkAvx512;
    if (path == Path::AVX2) return ChunkAvx2;
#endif
    (void)path;
    return ChunkPortable;
}

bool Supported(Path path) {
    if (path == Path::PORTABLE) return true;
#if VARNEX_X86_PATHS
    __builtin_cpu_init();
    if (path == Path::AVX2) return __builtin_cpu_supports("avx2");
    if (path == Path::AVX512) return __builtin_cpu_supports("avx512f");
#endif
    return false;
}

Path Widest() {
    if (Supported(Path::AVX512)) return Path::AVX512;
    if (Supported(Path::AVX2)) return Path::AVX2;
    return Path::PORTABLE;
}

std::atomic<int>& Chosen() {
    static std::atomic<int> chosen{static_cast<int>(Widest())};
    return chosen;
}

// Rows r0 .. r0 + rb - 1 of B, for t residual rows: B[(r * t + a) * m + c].
void RowBlock(const double* const* e, long t, const Table& order, long r0, long rb, const double* const* cols, long m,
              double* B) {
    const long n = order.n;
    Buffers& buf = ThreadBuffers();
    if (buf.G.size() < static_cast<size_t>(t * CHUNK * ROWS)) buf.G.resize(static_cast<size_t>(t * CHUNK * ROWS));
    if (buf.acc.size() < static_cast<size_t>(t * m * ROWS)) buf.acc.resize(static_cast<size_t>(t * m * ROWS));
    double* G = buf.G.data();
    double* acc = buf.acc.data();
    std::fill(acc, acc + t * m * ROWS, 0.0);
    const ChunkFn chunk = ChunkOf(static_cast<Path>(Chosen().load(std::memory_order_relaxed)));
    for (long i0 = 0; i0 < n; i0 += CHUNK) {
        const long len = std::min(CHUNK, n - i0);
        Gather(e, t, order, r0, rb, i0, len, G);
        for (long a = 0; a < t; ++a) {
            const double* Ga = G + a * CHUNK * ROWS;
            double* acc_a = acc + a * m * ROWS;
            chunk(Ga, len, cols, i0, m, acc_a);
        }
    }
    for (long l = 0; l < rb; ++l)
        for (long a = 0; a < t; ++a) {
            double* out = B + ((r0 + l) * t + a) * m;
            const double* acc_a = acc + a * m * ROWS;
            for (long c = 0; c < m; ++c) out[c] = acc_a[c * ROWS + l];
        }
}

}  // namespace

std::shared_ptr<const Table> Share(const Orders& orders, long P, long n) {
    if (P < 0 || n < 0 || static_cast<long>(orders.size()) < P) return nullptr;
    for (long r = 0; r < P; ++r)
        if (static_cast<long>(orders[r].size()) < n) return nullptr;

    static std::mutex mutex;
    static std::weak_ptr<const Table> last;
    std::shared_ptr<const Table> known;
    {
        std::lock_guard<std::mutex> lock(mutex);
        known = last.lock();
    }
    // The rows are independent: large tables are read and built by all threads.
    const bool big = static_cast<double>(P) * static_cast<double>(n) >= PARALLEL_WORK;
    if (known && known->P == P && known->n == n) {
        long differ = 0;
#pragma omp parallel for schedule(static) reduction(+ : differ) if (big)
        for (long r = 1; r <= P; ++r) {
            const long* o = orders[r - 1].data();
            const std::int32_t* k = known->Row(r);
            long d = 0;
            for (long i = 0; i < n; ++i) d += (o[i] != k[i]);
            differ += d;
        }
        if (differ == 0) return known;
    }

    std::shared_ptr<const Table> shared = Pack(orders, P, n);
    if (!shared) return nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    last = shared;
    return shared;
}

std::shared_ptr<const Table> Pack(const Orders& orders, long P, long n) {
    if (P < 0 || n < 0 || static_cast<long>(orders.size()) < P) return nullptr;
    for (long r = 0; r < P; ++r)
        if (static_cast<long>(orders[r].size()) < n) return nullptr;
    // n beyond the 32-bit range cannot be a table of positions.
    if (n > INT32_MAX) return nullptr;
    // Copying is bound by memory, not arithmetic: worth a team much sooner.
    const bool big = static_cast<double>(P) * static_cast<double>(n) >= PARALLEL_WORK / 16;
    auto table = std::make_shared<Table>();
    table->P = P;
    table->n = n;
    table->pos.resize(static_cast<size_t>(P * n));
    long bad = 0;
#pragma omp parallel for schedule(static) reduction(+ : bad) if (big)
    for (long r = 1; r <= P; ++r) {
        const long* o = orders[r - 1].data();
        std::int32_t* dst = table->pos.data() + (r - 1) * n;
        long b = 0;
        for (long i = 0; i < n; ++i) {
            b += (static_cast<unsigned long>(o[i]) >= static_cast<unsigned long>(n));
            dst[i] = static_cast<std::int32_t>(o[i]);
        }
        bad += b;
    }
    if (bad > 0) return nullptr;
    return table;
}

std::shared_ptr<const Table> Draw(const std::vector<std::vector<long>>& strata, long P, long n) {
    if (P < 0 || n < 0 || n > INT32_MAX || strata.empty() || static_cast<long>(strata[0].size()) != n) return nullptr;
    for (const std::vector<long>& s : strata)
        for (long v : s)
            if (static_cast<unsigned long>(v) >= static_cast<unsigned long>(n)) return nullptr;
    auto table = std::make_shared<Table>();
    table->P = P;
    table->n = n;
    // Each row is first written by the thread that draws it.
    table->pos.resize(static_cast<size_t>(P * n));
    MatFunc::ShuffleRows(strata, P, table->pos.data());
    return table;
}

void CrossProducts(const double* e, const Table& order, const double* const* cols, long m, double* B) {
    CrossProductsRows(&e, 1, order, cols, m, B);
}

void CrossProductsParallel(const double* e, const Table& order, const double* const* cols, long m, double* B) {
    CrossProductsRowsParallel(&e, 1, order, cols, m, B);
}

void CrossProductsRows(const double* const* e, long t, const Table& order, const double* const* cols, long m,
                       double* B) {
    if (m <= 0 || t <= 0) return;
    const long R = order.P + 1;
    for (long r0 = 0; r0 < R; r0 += ROWS) RowBlock(e, t, order, r0, std::min(ROWS, R - r0), cols, m, B);
}

void CrossProductsRowsParallel(const double* const* e, long t, const Table& order, const double* const* cols, long m,
                               double* B) {
    if (m <= 0 || t <= 0) return;
    const long R = order.P + 1;
    const long blocks = (R + ROWS - 1) / ROWS;
#ifdef _OPENMP
    // Small calls stay on the calling thread: a team costs more than they do.
    const bool outer =
        !omp_in_parallel() && blocks > 1 && MultiplyAdds(order.n, order.P, m * t) >= PARALLEL_WORK;
#else
    const bool outer = false;
#endif
    // Each block of orders is summed whole by one thread: the split among
    // threads does not touch any sum.
#pragma omp parallel for schedule(static) if (outer)
    for (long b = 0; b < blocks; ++b) {
        const long r0 = b * ROWS;
        RowBlock(e, t, order, r0, std::min(ROWS, R - r0), cols, m, B);
    }
}

std::vector<Path> Paths() {
    std::vector<Path> out;
    for (Path p : {Path::PORTABLE, Path::AVX2, Path::AVX512})
        if (Supported(p)) out.push_back(p);
    return out;
}

Path CurrentPath() { return static_cast<Path>(Chosen().load()); }

bool UsePath(Path path) {
    if (!Supported(path)) return false;
    Chosen().store(static_cast<int>(path));
    return true;
}

const char* PathName(Path path) {
    switch (path) {
        case Path::AVX512: return "avx512";
        case Path::AVX2: return "avx2";
        default: return "portable";
    }
}

double InvertGram(const double* const* cols, long q, long n, double* A, double tol) {
    for (long a = 0; a < q; ++a)
        for (long c = a; c < q; ++c) {
            double d = 0.0;
            for (long i = 0; i < n; ++i) d += cols[a][i] * cols[c][i];
            A[a * q + c] = A[c * q + a] = d;
        }
    return MatFunc::SVDInversion_(A, q, tol);  // q = 0 is refused here
}

}  // namespace PermuKernel
