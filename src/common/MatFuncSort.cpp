#include "common/MatFuncSort.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "common/OmpGuard.h"
#include "common/RandomCore.h"
#include "common/StatFunc.h"

namespace MatFunc {

namespace {

// Every shuffle restarts the generator from this seed: the same data always get
// the same permutations, whatever used the generator before.
constexpr long SHUFFLE_SEED = -5251949;

using Generator = RandomCore::MinStdShuffle<long>;

// Below this many swaps a shuffle stays on one thread.
constexpr double PARALLEL_SWAPS = 1 << 16;

// The draws of every copy come from the process-wide generator in turn, as
// one sequential shuffle takes them, so each copy's numbers depend on all the
// copies before it. Only the draws are sequential: one thread runs through
// them, keeping the generator's state where each copy starts, and the copies
// are built (allocated, filled, swapped) from those states, each replaying
// its own draws, by the other threads while the first one still runs ahead.
// The orders are the same for any thread count, and the process-wide
// generator ends as the sequential shuffle left it.
struct Start {
    Generator g;
    long seed;
};

// Waits, politely once it lasts, for the thread that marks the starts.
void wait_turn(int& spins) {
    if (++spins < 64) return;
    std::this_thread::yield();
}

// The starts of n copies of `draws` numbers each, marked ahead by a thread of
// its own (see ShuffleAhead). The run depends on draws and n alone: every
// shuffle restarts from SHUFFLE_SEED, whatever state the generator had.
struct Ahead {
    long draws = 0;
    long n = 0;
    std::vector<Start> starts;
    Generator end;                // the generator after the last copy's draws
    std::atomic<long> marked{0};  // starts[0 .. marked) are written
    std::atomic<bool> stop{false};
    std::thread worker;

    void run() {
        Generator g;
        long seed = SHUFFLE_SEED;
        for (long c = 0; c < n && !stop.load(std::memory_order_relaxed); ++c) {
            starts[c].g = g;
            starts[c].seed = seed;
            g.skip(seed, draws);
            if (c == n - 1) end = g;
            marked.store(c + 1, std::memory_order_release);
        }
    }
    void finish() {
        if (worker.joinable()) worker.join();
    }
    ~Ahead() {
        stop = true;
        finish();
    }
};

// The run started last, until a shuffle takes it or another replaces it.
// One per thread, as the generator: the thread that shuffles takes its own.
std::unique_ptr<Ahead>& pending_ahead() {
    static thread_local std::unique_ptr<Ahead> slot;
    return slot;
}

// The pending run when it is that of n copies of `draws` numbers, else null;
// a run that does not fit is stopped (a later shuffle would not take it).
std::unique_ptr<Ahead> take_ahead(long draws, long n) {
    std::unique_ptr<Ahead> a = std::move(pending_ahead());
    if (a && (a->draws != draws || a->n != n)) a.reset();
    return a;
}

// Copy c takes `draws` numbers; build(c, g, seed) makes it from its start.
// A big job (P copies of many swaps) is shared by a team.
template <class Build>
void draw_copies(long n, long draws, bool big, Build build) {
    Generator& g = StatFunc::generator();
    const std::unique_ptr<Ahead> ahead = take_ahead(draws, n);
    long seed = SHUFFLE_SEED;
    std::vector<Start> own(ahead ? 0 : static_cast<size_t>(n));
    std::vector<Start>& starts = ahead ? ahead->starts : own;
    auto mark = [&](long c) {
        starts[c].g = g;
        starts[c].seed = seed;
        g.skip(seed, draws);
    };
    auto make = [&](long c) {
        Generator gc = starts[c].g;
        long sc = starts[c].seed;
        build(c, gc, sc);
    };
    OmpGuard guard;
    if (ahead) {
        // Every start is marked by the thread ahead: the copies are built
        // as their starts come, and the generator ends as the run left it.
        std::atomic<long> next{0};
        auto take = [&] {
            for (;;) {
                const long c = next.fetch_add(1, std::memory_order_relaxed);
                if (c >= n) break;
                int spins = 0;
                while (ahead->marked.load(std::memory_order_acquire) <= c) wait_turn(spins);
                guard.run(c, [&] { make(c); });
            }
        };
        if (big) {
#pragma omp parallel
            take();
        } else {
            take();
        }
        ahead->finish();
        g.take_uniform_state(ahead->end);
        guard.rethrow();
        return;
    }
    if (!big) {
        for (long c = 0; c < n; ++c) mark(c);
        for (long c = 0; c < n; ++c) guard.run(c, [&] { make(c); });
        guard.rethrow();
        return;
    }
    std::atomic<long> marked{0}, next{0};
#pragma omp parallel
    {
#pragma omp single nowait
        {
            for (long c = 0; c < n; ++c) {
                mark(c);
                marked.store(c + 1, std::memory_order_release);
            }
        }
        for (;;) {
            const long c = next.fetch_add(1, std::memory_order_relaxed);
            if (c >= n) break;
            int spins = 0;
            while (marked.load(std::memory_order_acquire) <= c) wait_turn(spins);
            guard.run(c, [&] { make(c); });
        }
    }
    guard.rethrow();
}

// Fisher-Yates over the N places at[0..N) of v (v[0..N) when at is null):
// every order equally likely, N - 1 draws. Swapping each place with one drawn
// from all N places instead would favour some orders (N^N paths do not divide
// evenly among N! orders).
template <typename T>
void fisher_yates(T* v, const long* at, long N, Generator& g, long& seed) {
    if (N < 2) return;
    long i = N - 1;
    if (at) {
        g.draws(seed, N - 1, [&](double u) {
            const long j = static_cast<long>(u * static_cast<double>(i + 1));
            std::swap(v[at[i]], v[at[j]]);
            --i;
        });
    } else {
        g.draws(seed, N - 1, [&](double u) {
            const long j = static_cast<long>(u * static_cast<double>(i + 1));
            std::swap(v[i], v[j]);
            --i;
        });
    }
}

template <typename T>
void shuffle_copies(const std::vector<T>& x, long n, std::vector<std::vector<T>>& out) {
    out.clear();
    if (x.empty()) throw "The size of vector to be shuffled should not be empty! MatFunc::ShuffleVec";
    if (n < 1) return;
    const long N = static_cast<long>(x.size());
    out.resize(static_cast<size_t>(n));
    const bool big = static_cast<double>(n) * static_cast<double>(N) >= PARALLEL_SWAPS;
    draw_copies(n, N < 2 ? 0L : N - 1, big, [&](long c, Generator& g, long& seed) {
        std::vector<T>& copy = out[c];
        copy = x;
        if (N < 2) return;
        fisher_yates(copy.data(), nullptr, N, g, seed);
    });
}

// The copies of a stratified shuffle: row(c) returns copy c's storage, which
// it has filled with strata[0].
template <class Row>
void shuffle_strata(const std::vector<std::vector<long>>& strata, long n, Row row) {
    if (strata.empty()) throw "The size of vector to be shuffled should not be empty! MatFunc::ShuffleVec";
    long draws = 0;
    for (size_t s = 1; s < strata.size(); ++s) {
        const long size = static_cast<long>(strata[s].size());
        if (size == 0) throw "The size of vector to be shuffled should not be empty! MatFunc::ShuffleVec";
        if (size >= 2) draws += size - 1;
    }
    const bool big = static_cast<double>(n) * static_cast<double>(draws + strata[0].size()) >= PARALLEL_SWAPS;
    // A stratum of every place in order swaps places directly (same swaps).
    std::vector<const long*> at(strata.size(), nullptr);
    for (size_t s = 1; s < strata.size(); ++s) {
        const std::vector<long>& P = strata[s];
        bool whole = P.size() == strata[0].size();
        for (size_t k = 0; whole && k < P.size(); ++k) whole = P[k] == static_cast<long>(k);
        at[s] = whole ? nullptr : P.data();
    }
    draw_copies(n, draws, big, [&](long c, Generator& g, long& seed) {
        auto* copy = row(c);
        for (size_t s = 1; s < strata.size(); ++s) {
            const long size = static_cast<long>(strata[s].size());
            if (size >= 2) fisher_yates(copy, at[s], size, g, seed);
        }
    });
}

}  // namespace

void ShuffleVec(const std::vector<double>& x, long n, std::vector<std::vector<double>>& out) {
    shuffle_copies(x, n, out);
}

void ShuffleVec(const std::vector<long>& x, long n, std::vector<std::vector<long>>& out) { shuffle_copies(x, n, out); }

void ShuffleVec(const std::vector<std::vector<long>>& strata, long n, std::vector<std::vector<long>>& out) {
    out.clear();
    if (n < 1) return;
    out.resize(static_cast<size_t>(n));
    shuffle_strata(strata, n, [&](long c) {
        out[c] = strata[0];
        return out[c].data();
    });
}

void ShuffleAhead(const std::vector<std::vector<long>>& strata, long n) {
    long draws = 0;
    for (size_t s = 1; s < strata.size(); ++s) {
        const long size = static_cast<long>(strata[s].size());
        if (size >= 2) draws += size - 1;
    }
    // A run of the same copies of as many draws is the same run: one started
    // earlier goes on.
    std::unique_ptr<Ahead>& pending = pending_ahead();
    if (pending && n >= 1 && !strata.empty() && pending->draws == draws && pending->n == n) return;
    pending.reset();
    if (n < 1 || strata.empty()) return;
    // Without a draw the generator is not even restarted: nothing to run.
    if (draws < 1) return;
    auto a = std::make_unique<Ahead>();
    a->draws = draws;
    a->n = n;
    a->starts.resize(static_cast<size_t>(n));
    try {
        a->worker = std::thread([p = a.get()] { p->run(); });
    } catch (const std::system_error&) {
        return;  // no thread: the shuffle marks its starts itself
    }
    pending_ahead() = std::move(a);
}

void ShuffleRows(const std::vector<std::vector<long>>& strata, long n, std::int32_t* out) {
    if (n < 1) return;
    const std::size_t width = strata.empty() ? 0 : strata[0].size();
    shuffle_strata(strata, n, [&](long c) {
        std::int32_t* row = out + static_cast<std::size_t>(c) * width;
        const long* base = strata[0].data();
        for (std::size_t i = 0; i < width; ++i) row[i] = static_cast<std::int32_t>(base[i]);
        return row;
    });
}

void MergeSortPass(std::vector<double>& src, std::vector<double>& dst, long lo, long mid, long hi,
                   std::vector<long>& srcidx, std::vector<long>& dstidx) {
    long i = lo, j = mid;
    for (long k = lo; k < hi; ++k) {
        // The right element goes first only when the left key is strictly
        // greater: equal keys keep their input order.
        if (i < mid && (j >= hi || !(src[i] > src[j]))) {
            dst[k] = src[i];
            dstidx[k] = srcidx[i];
            ++i;
        } else {
            dst[k] = src[j];
            dstidx[k] = srcidx[j];
            ++j;
        }
    }
}

void MergeSorthelper(std::vector<double>& src, std::vector<double>& dst, long width, long size,
                     std::vector<long>& srcidx, std::vector<long>& dstidx) {
    long lo = 0;
    while (lo + 2 * width < size) {
        MergeSortPass(src, dst, lo, lo + width, lo + 2 * width, srcidx, dstidx);
        lo += 2 * width;
    }
    if (lo + width < size) {
        MergeSortPass(src, dst, lo, lo + width, size, srcidx, dstidx);
    } else {
        for (long k = lo; k < size; ++k) {
            dst[k] = src[k];
            dstidx[k] = srcidx[k];
        }
    }
}

void MergeSort(std::vector<double>& key, std::vector<long>& idx) {
    if (key.size() != idx.size()) throw "The size of the two vector are not indentical! MatFunc::MergeSort";
    const long N = static_cast<long>(key.size());
    if (N <= 1) return;
    std::vector<double> work(key.size());
    std::vector<long> workidx(idx.size());
    // Two passes per round (into the work vectors and back), so the result
    // always ends in key and idx.
    for (long w = 1; w < N; w *= 4) {
        MergeSorthelper(key, work, w, N, idx, workidx);
        MergeSorthelper(work, key, 2 * w, N, workidx, idx);
    }
}

void sort_vec_triplet(std::vector<long>& a, std::vector<long>& b, std::vector<long>& c) {
    const long N = static_cast<long>(a.size());
    if (N < 2) return;
    for (long p = N - 1; p >= 1; --p) {
        for (long i = 0; i < p; ++i) {
            const bool greater = a[i] != a[i + 1]   ? a[i] > a[i + 1]
                                 : b[i] != b[i + 1] ? b[i] > b[i + 1]
                                                    : c[i] > c[i + 1];
            if (greater) {
                std::swap(a[i], a[i + 1]);
                std::swap(b[i], b[i + 1]);
                std::swap(c[i], c[i + 1]);
            }
        }
    }
}

std::vector<std::vector<long>> generateHadamard(long n) {
    // Below order 1 the halving recursion would never reach its base.
    if (n < 1) throw "Invalid order! MatFunc::generateHadamard";
    if (n == 1) return {{1}};
    const long h = n / 2;
    const std::vector<std::vector<long>> H = generateHadamard(h);
    std::vector<std::vector<long>> R(static_cast<size_t>(n), std::vector<long>(static_cast<size_t>(n), 0));
    for (long i = 0; i < h; ++i) {
        for (long j = 0; j < h; ++j) {
            R[i][j] = H[i][j];
            R[i][h + j] = H[i][j];
            R[h + i][j] = H[i][j];
            R[h + i][h + j] = -H[i][j];
        }
    }
    return R;
}

}  // namespace MatFunc
