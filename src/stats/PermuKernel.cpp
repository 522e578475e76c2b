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

#if defined(__x86_64__) && defined(__GNUC__)
#define VARNEX_X86_PATHS 1
#include <immintrin.h>
#else
#define VARNEX_X86_PATHS 0
#endif

#ifdef _OPENMP
#include <omp.h>
#endif

#if defined(__linux__)
#include <sys/mman.h>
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

// Running sums of the blocks of one panel (256 KB, half the second-level
// cache of a core, beside the chunk of the columns).
constexpr long PANEL_SUMS = 1 << 15;

static_assert(ROWS == 8, "the accumulation below keeps eight orders in four lane pairs");

// Working storage of one thread, kept for the thread's life.
struct Buffers {
    std::vector<double> G;    // CHUNK x ROWS gathered residuals, position-major
    std::vector<double> acc;  // m x ROWS running sums of the current block
    std::vector<double> pairs;  // two residual rows side by side, n x 2
};

Buffers& ThreadBuffers() {
    static thread_local Buffers b;
    return b;
}

// For every residual row a < t: G_a[k * ROWS + l] = e_a[order_(r0 + l)[i0 + k]]
// for k < len, with G_a = G + a * CHUNK * ROWS; lanes l >= rb are 0. Each
// position of an order is read once for all rows. I is the form of the
// table's positions.
// With two rows, pairs holds them side by side (e_0[i], e_1[i] at 2i): one
// load reads a position of both.
template <class I>
void GatherAs(const double* const* e, long t, const Table& order, long r0, long rb, long i0, long len, double* G,
              const double* pairs) {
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
        } else if (l == 0 && r0 > 0 && rb == ROWS) {
            // A whole block of drawn orders: position by position, so that
            // each step writes one contiguous row of the chunk of every
            // residual row.
            const I* o[ROWS];
            for (long q = 0; q < ROWS; ++q) o[q] = order.RowAs<I>(r0 + q) + i0;
            if (t == 1) {
                const double* src = e[0];
                for (long k = 0; k < len; ++k) {
                    double* g = G + k * ROWS;
#pragma GCC unroll 8
                    for (long q = 0; q < ROWS; ++q) g[q] = src[o[q][k]];
                }
            } else if (t == 2) {
                // Two traits mapped jointly: each position read once for both.
                for (long k = 0; k < len; ++k) {
                    double* g0 = G + k * ROWS;
                    double* g1 = g0 + STRIDE;
#pragma GCC unroll 8
                    for (long q = 0; q < ROWS; ++q) {
                        const v2d v = Load(pairs + 2 * static_cast<long>(o[q][k]));
                        g0[q] = v[0];
                        g1[q] = v[1];
                    }
                }
            } else {
                for (long k = 0; k < len; ++k)
                    for (long q = 0; q < ROWS; ++q) {
                        const long at = o[q][k];
                        for (long a = 0; a < t; ++a) G[a * STRIDE + k * ROWS + q] = e[a][at];
                    }
            }
            break;
        } else if (t == 1) {
            const I* o = order.RowAs<I>(r0 + l) + i0;
            const double* src = e[0];
            double* g = G + l;
            for (long k = 0; k < len; ++k) g[k * ROWS] = src[o[k]];
        } else {
            const I* o = order.RowAs<I>(r0 + l) + i0;
            for (long k = 0; k < len; ++k) {
                const long at = o[k];
                for (long a = 0; a < t; ++a) G[a * STRIDE + k * ROWS + l] = e[a][at];
            }
        }
    }
}

void Gather(const double* const* e, long t, const Table& order, long r0, long rb, long i0, long len, double* G,
            const double* pairs) {
    if (order.narrow)
        GatherAs<std::uint16_t>(e, t, order, r0, rb, i0, len, G, pairs);
    else
        GatherAs<std::int32_t>(e, t, order, r0, rb, i0, len, G, pairs);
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

// Two blocks at once: C columns (eight, up to ten) by sixteen orders, two
// loads of the orders and C broadcasts a step for 2C multiplies and adds. Lines
// pf .. pf + lines - 1 (64 bytes each) are asked into the first-level cache
// along the way, one every four steps: the next blocks of kept residuals
// arrive while this pair's are multiplied, instead of the next pair's first
// tile waiting on memory.
template <int C>
__attribute__((target("avx512f"), noinline)) void TilePairAvx512(const double* G0, const double* G1, long len,
                                                              const double* const* u, double* a0, double* a1,
                                                              const double* pf = nullptr, long lines = 0) {
    __m512d s0[C], s1[C];
#pragma GCC unroll 10
    for (int j = 0; j < C; ++j) {
        s0[j] = _mm512_loadu_pd(a0 + j * ROWS);
        s1[j] = _mm512_loadu_pd(a1 + j * ROWS);
    }
    const long ahead = 4 * lines;  // steps that ask for a line, one in four
    for (long k = 0; k < len; ++k) {
        if (k < ahead && (k & 3) == 0) _mm_prefetch(reinterpret_cast<const char*>(pf + 2 * k), _MM_HINT_T0);
        const __m512d g0 = _mm512_loadu_pd(G0 + k * ROWS);
        const __m512d g1 = _mm512_loadu_pd(G1 + k * ROWS);
#pragma GCC unroll 10
        for (int j = 0; j < C; ++j) {
            const __m512d x = _mm512_set1_pd(u[j][k]);
            s0[j] = _mm512_add_pd(s0[j], _mm512_mul_pd(x, g0));
            s1[j] = _mm512_add_pd(s1[j], _mm512_mul_pd(x, g1));
        }
    }
#pragma GCC unroll 10
    for (int j = 0; j < C; ++j) {
        _mm512_storeu_pd(a0 + j * ROWS, s0[j]);
        _mm512_storeu_pd(a1 + j * ROWS, s1[j]);
    }
}

// next (null for none): the blocks the following call will multiply, 2 x
// CHUNK x ROWS doubles, asked into the cache a share a tile. The columns go
// eight a tile; one or two left over join the last tile of eight, and three
// to seven make a tile of their own, so that no tile has fewer than six
// running sums (a tile of one column would wait on its two sums' adds).
__attribute__((target("avx512f"))) void PairAvx512(const double* G0, const double* G1, long len,
                                                   const double* const* cols, long i0, long m, double* acc0,
                                                   double* acc1, const double* next) {
    const long r = m % 8, full = m / 8;
    const bool join = full > 0 && r > 0 && r <= 2;  // the last tile of eight takes the rest
    const long tiles = full + (r > 0 && !join);
    constexpr long LINES = 2 * CHUNK * ROWS * sizeof(double) / 64;
    const long share = next ? (LINES + tiles - 1) / tiles : 0;
    const double* u[10];
    long c = 0, done = 0;  // columns multiplied, lines asked for
    while (c < m) {
        const long w = m - c == 8 + r && join ? 8 + r : std::min(8L, m - c);
        for (long j = 0; j < w; ++j) u[j] = cols[c + j] + i0;
        const long lines = std::min(share, LINES - done);
        const double* pf = next ? next + done * 8 : nullptr;
        done += lines;
        double* a0 = acc0 + c * ROWS;
        double* a1 = acc1 + c * ROWS;
        switch (w) {
            case 1: TilePairAvx512<1>(G0, G1, len, u, a0, a1, pf, lines); break;
            case 2: TilePairAvx512<2>(G0, G1, len, u, a0, a1, pf, lines); break;
            case 3: TilePairAvx512<3>(G0, G1, len, u, a0, a1, pf, lines); break;
            case 4: TilePairAvx512<4>(G0, G1, len, u, a0, a1, pf, lines); break;
            case 5: TilePairAvx512<5>(G0, G1, len, u, a0, a1, pf, lines); break;
            case 6: TilePairAvx512<6>(G0, G1, len, u, a0, a1, pf, lines); break;
            case 7: TilePairAvx512<7>(G0, G1, len, u, a0, a1, pf, lines); break;
            case 9: TilePairAvx512<9>(G0, G1, len, u, a0, a1, pf, lines); break;
            case 10: TilePairAvx512<10>(G0, G1, len, u, a0, a1, pf, lines); break;
            default: TilePairAvx512<8>(G0, G1, len, u, a0, a1, pf, lines); break;
        }
        c += w;
    }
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

// Two blocks of orders (gathered into G0 and G1) against the chunk of every
// column, their running sums in acc0 and acc1; the last argument, when not
// null, the blocks of the next call, which a path may fetch ahead.
using PairFn = void (*)(const double*, const double*, long, const double* const*, long, long, double*, double*,
                        const double*);

template <ChunkFn chunk>
void PairOfChunks(const double* G0, const double* G1, long len, const double* const* cols, long i0, long m,
                  double* acc0, double* acc1, const double*) {
    chunk(G0, len, cols, i0, m, acc0);
    chunk(G1, len, cols, i0, m, acc1);
}

PairFn PairOf(Path path) {
#if VARNEX_X86_PATHS
    if (path == Path::AVX512) return PairAvx512;
    if (path == Path::AVX2) return PairOfChunks<ChunkAvx2>;
#endif
    (void)path;
    return PairOfChunks<ChunkPortable>;
}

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

// Blocks b0 .. b1 - 1 of orders (block b holds orders b * ROWS onwards) of
// B[(r * t + a) * m + c], for t residual rows. The blocks are taken a panel at
// a time: for each chunk of positions every block of the panel is gathered
// and multiplied while the chunk of the columns stays in the second-level
// cache, so the columns are read from memory once per panel, not once per
// block. Blocks go in twos, so that the wide path multiplies each column
// value it loads against sixteen orders.
// With kept residuals (held, t = 1) the blocks are read from them, not
// gathered; with blocked, the running sums are B itself in the layout of
// CrossProductsPermutedBlocksPart.
// Positions lo .. hi - 1 only (hi < 0: to the end) with lo and hi given.
void Blocks(const double* const* e, long t, const Table& order, long b0, long b1, const double* const* cols, long m,
            double* B, const Permuted* held = nullptr, bool blocked = false, long lo = 0, long hi = -1) {
    const long R = order.P + 1, n = hi < 0 ? order.n : hi;
    constexpr long STRIDE = CHUNK * ROWS;
    if (held) t = 1;
    const long per = t * m * ROWS;  // running sums of one block
    const long panel = std::max(2L, (PANEL_SUMS / per) & ~1L);
    Buffers& buf = ThreadBuffers();
    const size_t g_size = static_cast<size_t>(2 * t * STRIDE);
    const size_t acc_size = static_cast<size_t>(std::min(panel, b1 - b0) * per);
    if (buf.G.size() < g_size) buf.G.resize(g_size);
    if (!blocked && buf.acc.size() < acc_size) buf.acc.resize(acc_size);
    double* G = buf.G.data();
    double* acc = buf.acc.data();
    const double* pairs = nullptr;
    if (!held && t == 2) {
        if (buf.pairs.size() < static_cast<size_t>(2 * n)) buf.pairs.resize(static_cast<size_t>(2 * n));
        double* p = buf.pairs.data();
        for (long i = 0; i < n; ++i) {
            p[2 * i] = e[0][i];
            p[2 * i + 1] = e[1][i];
        }
        pairs = p;
    }
    const Path path = static_cast<Path>(Chosen().load(std::memory_order_relaxed));
    const ChunkFn chunk = ChunkOf(path);
    const PairFn pair = PairOf(path);
    for (long p0 = b0; p0 < b1; p0 += panel) {
        const long p1 = std::min(b1, p0 + panel);
        if (blocked) acc = B + p0 * per;
        std::fill(acc, acc + (p1 - p0) * per, 0.0);
        for (long i0 = lo; i0 < n; i0 += CHUNK) {
            const long len = std::min(CHUNK, n - i0);
            for (long b = p0; b < p1; b += 2) {
                const long blocks = std::min(2L, p1 - b);
                if (held) {
                    const double* H0 = held->At(b, i0);
                    double* acc0 = acc + (b - p0) * m * ROWS;
                    // The blocks multiplied next: on in this chunk, else
                    // the panel's first in the next chunk, else the next
                    // panel's.
                    const double* next = b + 2 < p1              ? H0 + 2 * len * ROWS
                                         : i0 + CHUNK < n        ? held->At(p0, i0 + CHUNK)
                                         : p1 < b1               ? held->At(p1, 0)
                                                                 : nullptr;
                    if (blocks == 2)
                        pair(H0, H0 + len * ROWS, len, cols, i0, m, acc0, acc0 + per, next);
                    else
                        chunk(H0, len, cols, i0, m, acc0);
                    continue;
                }
                for (long s = 0; s < blocks; ++s) {
                    const long r0 = (b + s) * ROWS;
                    Gather(e, t, order, r0, std::min(ROWS, R - r0), i0, len, G + s * t * STRIDE, pairs);
                }
                for (long a = 0; a < t; ++a) {
                    double* acc0 = acc + ((b - p0) * t + a) * m * ROWS;
                    if (blocks == 2)
                        pair(G + a * STRIDE, G + (t + a) * STRIDE, len, cols, i0, m, acc0, acc0 + per, nullptr);
                    else
                        chunk(G + a * STRIDE, len, cols, i0, m, acc0);
                }
            }
        }
        for (long b = p0; b < p1 && !blocked; ++b) {
            const long r0 = b * ROWS, rb = std::min(ROWS, R - r0);
            for (long l = 0; l < rb; ++l)
                for (long a = 0; a < t; ++a) {
                    double* out = B + ((r0 + l) * t + a) * m;
                    const double* acc_a = acc + ((b - p0) * t + a) * m * ROWS;
                    for (long c = 0; c < m; ++c) out[c] = acc_a[c * ROWS + l];
                }
        }
    }
}

}  // namespace

void* AllocLarge(std::size_t bytes) {
    constexpr std::size_t ALIGN = std::size_t(2) << 20;
    void* p = nullptr;
    if (posix_memalign(&p, ALIGN, bytes) != 0 || !p) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Advice only: without large pages the storage is the same.
    if (bytes >= ALIGN) madvise(p, bytes / ALIGN * ALIGN, MADV_HUGEPAGE);
#endif
    return p;
}

void FreeLarge(void* p) noexcept { std::free(p); }

namespace {

std::atomic<bool>& WideOnly() {
    static std::atomic<bool> wide{false};
    return wide;
}

// Positions of an order that differ from the table's row k of n.
template <class I>
long DifferRow(const long* o, long n, const I* k) {
    long differ = 0;
    for (long i = 0; i < n; ++i) differ += (o[i] != static_cast<long>(k[i]));
    return differ;
}

// Row r of the orders into the table's row, and the count of positions
// outside 0 .. n-1 (written cut, but the table is then refused).
template <class I>
long PackRow(const long* o, long n, I* dst) {
    long b = 0;
    for (long i = 0; i < n; ++i) {
        b += (static_cast<unsigned long>(o[i]) >= static_cast<unsigned long>(n));
        dst[i] = static_cast<I>(o[i]);
    }
    return b;
}

}  // namespace

bool NarrowRows(long n) { return n <= NARROW_N && !WideOnly().load(std::memory_order_relaxed); }

bool ForceWideRows(bool wide) { return WideOnly().exchange(wide); }

void Table::Shape(long rows, long width, long spare) {
    P = rows;
    n = width;
    narrow = NarrowRows(width);
    const std::size_t size = static_cast<std::size_t>(rows * width + spare);
    // The form not taken gives its storage back.
    if (narrow) {
        decltype(pos32)().swap(pos32);
        pos16.resize(size);
    } else {
        decltype(pos16)().swap(pos16);
        pos32.resize(size);
    }
}

bool Table::SameOrders(const Table& other) const {
    if (P != other.P || n != other.n) return false;
    for (long r = 1; r <= P; ++r)
        for (long i = 0; i < n; ++i)
            if (At(r, i) != other.At(r, i)) return false;
    return true;
}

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
    if (known && known->P == P && known->n == n && known->narrow == NarrowRows(n)) {
        long differ = 0;
#pragma omp parallel for schedule(static) reduction(+ : differ) if (big)
        for (long r = 1; r <= P; ++r)
            differ += known->narrow ? DifferRow(orders[r - 1].data(), n, known->Row16(r))
                                    : DifferRow(orders[r - 1].data(), n, known->Row32(r));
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
    table->Shape(P, n);
    Table& tab = *table;
    long bad = 0;
#pragma omp parallel for schedule(static) reduction(+ : bad) if (big)
    for (long r = 1; r <= P; ++r) {
        const long* o = orders[r - 1].data();
        bad += tab.narrow ? PackRow(o, n, tab.pos16.data() + (r - 1) * n)
                          : PackRow(o, n, tab.pos32.data() + (r - 1) * n);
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
    // Each row is first written by the thread that draws it.
    table->Shape(P, n);
    if (table->narrow)
        MatFunc::ShuffleRows(strata, P, table->pos16.data());
    else
        MatFunc::ShuffleRows(strata, P, table->pos32.data());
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
    const long blocks = (order.P + ROWS) / ROWS;
    Blocks(e, t, order, 0, blocks, cols, m, B);
}

void CrossProductsRowsPart(const double* const* e, long t, const Table& order, const double* const* cols, long m,
                           double* B, long part, long parts) {
    if (m <= 0 || t <= 0 || parts <= 0 || part < 0 || part >= parts) return;
    // Each part sums a run of whole blocks of orders: the split does not
    // touch any sum.
    const long blocks = (order.P + ROWS) / ROWS;
    Blocks(e, t, order, blocks * part / parts, blocks * (part + 1) / parts, cols, m, B);
}

void CrossProductsRangePart(const double* e, const Table& order, const double* const* cols, long m, long lo, long hi,
                            double* B, long part, long parts) {
    if (m <= 0 || parts <= 0 || part < 0 || part >= parts || lo < 0 || hi > order.n || lo >= hi) return;
    const long blocks = (order.P + ROWS) / ROWS;
    Blocks(&e, 1, order, blocks * part / parts, blocks * (part + 1) / parts, cols, m, B, nullptr, false, lo, hi);
}

namespace {

// Block b of the residuals e through the orders (positions of form I).
template <class I>
void PermuteBlock(const double* e, const Table& order, long b, Permuted& h) {
    const long P = order.P, n = order.n, r0 = b * ROWS;
    const I* o[ROWS] = {};
    for (long l = 0; l < ROWS; ++l)
        if (r0 + l >= 1 && r0 + l <= P) o[l] = order.RowAs<I>(r0 + l);
    for (long i0 = 0; i0 < n; i0 += CHUNK) {
        double* g = h.val.data() + h.Offset(b, i0);
        const long len = std::min(CHUNK, n - i0);
        for (long k = 0; k < len; ++k)
            for (long l = 0; l < ROWS; ++l)
                g[k * ROWS + l] = r0 + l == 0 ? e[i0 + k] : (o[l] ? e[o[l][i0 + k]] : 0.0);
    }
}

}  // namespace

std::shared_ptr<const Permuted> Permute(const double* e, const Table& order) {
    const long P = order.P, n = order.n;
    auto out = std::make_shared<Permuted>();
    out->P = P;
    out->n = n;
    const long blocks = out->Blocks();
    out->val.resize(static_cast<size_t>(blocks * ROWS * n));
    Permuted& h = *out;
    // Each block is written once, by the thread that gathers it.
    const bool big = static_cast<double>(P) * static_cast<double>(n) >= PARALLEL_WORK / 16;
#pragma omp parallel for schedule(static) if (big && !omp_in_parallel())
    for (long b = 0; b < blocks; ++b) {
        if (order.narrow)
            PermuteBlock<std::uint16_t>(e, order, b, h);
        else
            PermuteBlock<std::int32_t>(e, order, b, h);
    }
    return out;
}

void CrossProductsPermutedPart(const Permuted& e, const double* const* cols, long m, double* B, long part,
                               long parts) {
    if (m <= 0 || parts <= 0 || part < 0 || part >= parts) return;
    const long blocks = (e.P + ROWS) / ROWS;
    Table shape;  // the sizes only: the orders are read from e
    shape.P = e.P;
    shape.n = e.n;
    Blocks(nullptr, 1, shape, blocks * part / parts, blocks * (part + 1) / parts, cols, m, B, &e);
}

void CrossProductsPermutedBlocksPart(const Permuted& e, const double* const* cols, long m, double* B, long part,
                                     long parts) {
    if (m <= 0 || parts <= 0 || part < 0 || part >= parts) return;
    const long blocks = e.Blocks();
    Table shape;
    shape.P = e.P;
    shape.n = e.n;
    Blocks(nullptr, 1, shape, blocks * part / parts, blocks * (part + 1) / parts, cols, m, B, &e, true);
}

bool OwnTeam(double work) {
#ifdef _OPENMP
    // Small calls stay on the calling thread: a team costs more than they do.
    return work >= PARALLEL_WORK && !omp_in_parallel() && omp_get_max_threads() > 1;
#else
    (void)work;
    return false;
#endif
}

long TeamSize() {
#ifdef _OPENMP
    return omp_get_max_threads();
#else
    return 1;
#endif
}

void CrossProductsRowsParallel(const double* const* e, long t, const Table& order, const double* const* cols, long m,
                               double* B) {
    if (m <= 0 || t <= 0) return;
    const long blocks = (order.P + ROWS) / ROWS;
    const bool outer = blocks > 1 && OwnTeam(MultiplyAdds(order.n, order.P, m * t));
    if (!outer) {
        Blocks(e, t, order, 0, blocks, cols, m, B);
        return;
    }
    const long parts = std::min(blocks, TeamSize());
#pragma omp parallel for schedule(static)
    for (long q = 0; q < parts; ++q) CrossProductsRowsPart(e, t, order, cols, m, B, q, parts);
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

void Background::Set(const double* cols, long k, long n, const double* inverse) {
    _k = k > 0 ? k : 0;
    _n = n;
    _inverse.assign(inverse, inverse + _k * _k);
    // A column with at most a quarter of its entries not zero (environments,
    // blocks, a locus's code in one environment) is read at those entries
    // only; the others are summed in lanes.
    _dense.clear();
    _sparse.clear();
    _is_sparse.assign(static_cast<size_t>(_k), 0);
    _rows.assign(static_cast<size_t>(_k), {});
    _values.assign(static_cast<size_t>(_k), {});
    for (long j = 0; j < _k; ++j) {
        const double* src = cols + j * n;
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
        _cols.insert(_cols.end(), cols + _dense[d] * n, cols + (_dense[d] + 1) * n);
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
    const long kd = static_cast<long>(_dense.size());
    const long blocks = (kd + 7) / 8;
    // Every entry written once, position by position (no zero pass before).
    _blocked.clear();
    _blocked.resize(static_cast<size_t>(blocks * n * 8));
    for (long q = 0; q < blocks; ++q) {
        const double* src[8];
        for (long l = 0; l < 8; ++l) src[l] = q * 8 + l < kd ? cols + _dense[q * 8 + l] * n : nullptr;
        double* dst = _blocked.data() + q * n * 8;
        for (long i = 0; i < n; ++i)
            for (long l = 0; l < 8; ++l) dst[i * 8 + l] = src[l] ? src[l][i] : 0.0;
    }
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
    const bool wide = static_cast<Path>(Chosen().load(std::memory_order_relaxed)) == Path::AVX512;
#else
    const bool wide = false;
#endif
    // Columns whose cross products are summed in one pass over the background.
    const long W = wide ? 4 : 2;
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

void Background::GramSparse(const SparseColumn* const* cols, long q, long n, const long* where, long lda,
                            double* A) const {
    if (q <= 0) return;
    const long k = _k;
    // x_a'x_b: the entries bucketed by position (column by column, so a
    // position's entries are in column order), then each column's entries
    // against the entries of the columns from it on at the same position:
    // each sum in ascending position of column a.
    thread_local std::vector<long> start, ecol;
    thread_local std::vector<double> eval, xx;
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
        thread_local std::vector<long> fill;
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
    thread_local std::vector<double> dots, beta;
    thread_local std::vector<long> nz, nz_start;
    dots.resize(static_cast<size_t>(q * k));
    beta.resize(static_cast<size_t>(q * k));
    nz.clear();
    nz_start.assign(static_cast<size_t>(q + 1), 0);
    for (long a = 0; a < q; ++a) {
        double* d = dots.data() + a * k;
        SparseColumnDots(*cols[a], d);
        for (long l = 0; l < k; ++l)
            if (d[l] != 0.0) nz.push_back(l);
        nz_start[a + 1] = static_cast<long>(nz.size());
        double* b = beta.data() + a * k;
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
    const bool wide = static_cast<Path>(Chosen().load(std::memory_order_relaxed)) == Path::AVX512;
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

}  // namespace

void Dots(const double* x, const double* const* ys, long m, long n, double* out) {
    long j = 0;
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
bool MarkSparse(const double* const* cols, long q, long n, std::vector<char>& sparse, long& nonzero) {
    sparse.assign(static_cast<size_t>(q), 0);
    nonzero = 0;
    for (long a = 0; a < q; ++a) {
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
                std::vector<long>& start, std::vector<long>& col, std::vector<double>& val) {
    start.assign(static_cast<size_t>(n + 1), 0);
    col.resize(static_cast<size_t>(nonzero));
    val.resize(static_cast<size_t>(nonzero));
    for (long a = 0; a < q; ++a)
        if (sparse[a])
            for (long i = 0; i < n; ++i) start[i + 1] += cols[a][i] != 0.0;
    for (long i = 0; i < n; ++i) start[i + 1] += start[i];
    std::vector<long> fill(start.begin(), start.end() - 1);
    for (long a = 0; a < q; ++a)
        if (sparse[a])
            for (long i = 0; i < n; ++i)
                if (cols[a][i] != 0.0) {
                    col[fill[i]] = a;
                    val[fill[i]++] = cols[a][i];
                }
}

}  // namespace

void Gram(const double* const* cols, long q, long n, const double* y, double* A, double* b) {
    // Columns with at most a quarter of their entries not zero (environments,
    // blocks, a locus's code in one environment) are summed over those
    // entries only. With every value finite a skipped product is a zero of
    // either sign, and a sum started at +0 never becomes -0, so adding such a
    // zero changes no sum: every entry is the plain ascending sum. A value
    // not finite makes 0 x inf a NaN: then the plain sums. Few such columns
    // do not pay for the lists.
    std::vector<char> sparse;
    long nonzero = 0;
    bool finite = MarkSparse(cols, q, n, sparse, nonzero);
    const long n_sparse = static_cast<long>(std::count(sparse.begin(), sparse.end(), 1));
    if (y)
        for (long i = 0; i < n && finite; ++i) finite = std::isfinite(y[i]);
    std::vector<const double*> with(static_cast<size_t>(q + 1));
    std::vector<double> d(static_cast<size_t>(q + 1));
    const long off = y ? 1 : 0;
    if (!finite || n_sparse < 8) {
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
    SparseRows(cols, q, n, sparse, nonzero, start, col, val);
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

bool SparseOf(const double* x, long n, SparseColumn& s) {
    s.sparse = false;
    s.pos.clear();
    s.val.clear();
    long nonzero = 0;
    bool finite = true;
    for (long i = 0; i < n; ++i) {
        // A value that is not finite keeps the plain sums (0 x inf is NaN).
        finite = finite & (x[i] - x[i] == 0.0);
        nonzero += x[i] != 0.0;
    }
    if (!finite || n == 0 || 8 * nonzero > n) return false;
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

void SparseCrossProductsPart(const Background& bg, const double* e, const Table& order,
                             const SparseColumn* const* cols, long m, const long* where, long stride, double* B,
                             long part, long parts, const ProjectedOrders* held, long row0) {
    if (m <= 0 || parts <= 0 || part < 0 || part >= parts) return;
    const long R = order.P + 1, n = order.n;
    const long blocks = (order.P + ROWS) / ROWS;
    const long b0 = blocks * part / parts, b1 = blocks * (part + 1) / parts;
    thread_local std::vector<double> by_position;
    if (!held) by_position.resize(static_cast<size_t>(ROWS * n));
    for (long b = b0; b < b1; ++b) {
        const long r0 = b * ROWS, L = std::min(ROWS, R - r0);
        const double* H = held ? held->Block(b) : by_position.data();
        if (!held) ProjectBlock(bg, e, order, b, by_position.data());
        for (long c = 0; c < m; ++c) {
            const SparseColumn& x = *cols[c];
            const long* pos = x.pos.data();
            const double* val = x.val.data();
            const long z = static_cast<long>(x.pos.size());
            v2d s0 = {0.0, 0.0}, s1 = s0, s2 = s0, s3 = s0;
            for (long q = 0; q < z; ++q) {
                const v2d v = {val[q], val[q]};
                const double* h = H + pos[q] * ROWS;
                s0 += Load(h) * v;
                s1 += Load(h + 2) * v;
                s2 += Load(h + 4) * v;
                s3 += Load(h + 6) * v;
            }
            double out[ROWS];
            Store(out, s0);
            Store(out + 2, s1);
            Store(out + 4, s2);
            Store(out + 6, s3);
            for (long l = 0; l < L; ++l) B[(r0 + l - row0) * stride + where[c]] = out[l];
        }
    }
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
