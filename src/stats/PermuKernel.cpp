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

#ifdef _OPENMP
#include <omp.h>
#endif

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "stats/PermuKernel_shared.h"

namespace PermuKernel {

namespace {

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

#if VARNEX_X86_PATHS
// Columns 0 .. m8 - 1 (a multiple of eight) of a block's running sums (the
// ROWS orders of column c at acc + c ROWS) into rows: order l's sums at out +
// l stride, column by column.
__attribute__((target("avx512f"))) void WriteRows8(const double* acc, long m8, double* out, long stride) {
    static_assert(ROWS == 8, "a block's orders fill one register");
    for (long c = 0; c < m8; c += 8) {
        __m512d r[8], o[8];
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j) r[j] = _mm512_loadu_pd(acc + (c + j) * ROWS);
        Transpose8(r, o);
#pragma GCC unroll 8
        for (int l = 0; l < 8; ++l) _mm512_storeu_pd(out + l * stride + c, o[l]);
    }
}
#endif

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
            long c0 = 0;  // columns already written, in every row of the block
#if VARNEX_X86_PATHS
            // A whole block's sums eight columns at a time, turned into its
            // rows in registers.
            if (rb == ROWS && path == Path::AVX512) {
                c0 = m / 8 * 8;
                for (long a = 0; a < t; ++a)
                    WriteRows8(acc + ((b - p0) * t + a) * m * ROWS, c0, B + (r0 * t + a) * m, t * m);
            }
#endif
            for (long l = 0; l < rb; ++l)
                for (long a = 0; a < t; ++a) {
                    double* out = B + ((r0 + l) * t + a) * m;
                    const double* acc_a = acc + ((b - p0) * t + a) * m * ROWS;
                    for (long c = c0; c < m; ++c) out[c] = acc_a[c * ROWS + l];
                }
        }
    }
}

}  // namespace

std::atomic<int>& Chosen() {
    static std::atomic<int> chosen{static_cast<int>(Widest())};
    return chosen;
}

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

std::shared_ptr<const Table> Draw(const MatFunc::LineGrid& grid, long P, long n) {
    if (P < 0 || n < 0 || n > INT32_MAX || static_cast<long>(grid.base.size()) != n) return nullptr;
    if (grid.lines < 0 || grid.cols < 0 ||
        static_cast<double>(grid.at.size()) != static_cast<double>(grid.lines) * static_cast<double>(grid.cols))
        return nullptr;
    for (long v : grid.base)
        if (static_cast<unsigned long>(v) >= static_cast<unsigned long>(n)) return nullptr;
    for (long v : grid.at)
        if (v >= n) return nullptr;
    auto table = std::make_shared<Table>();
    table->Shape(P, n);
    if (table->narrow)
        MatFunc::ShuffleRows(grid, P, table->pos16.data());
    else
        MatFunc::ShuffleRows(grid, P, table->pos32.data());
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

}  // namespace PermuKernel
