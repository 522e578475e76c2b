#include "common/MatFuncSort.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "common/OmpGuard.h"
#include "common/OmpThreads.h"
#include "common/RandomCore.h"
#include "common/StatFunc.h"

#ifdef _OPENMP
#include <omp.h>
#endif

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

// Every shuffle restarts from SHUFFLE_SEED, so all of them read the first
// draws of one stream. A thread of its own runs through that stream ahead
// (the generator's run alone, see skip) and keeps its state every SPACING
// draws; a shuffle then builds copy c from the kept state at or before its
// first draw, c * draws, skipping the rest of the way. The run needs no
// knowledge of the copies: it can start before the data that set them are
// read, and it serves every later shuffle of the thread.
//
// A copy skips half the spacing on average before its own draws: copies of a
// few thousand draws (a few thousand lines) spent a third of their generator
// work there at 4,096. The kept states, about 300 bytes each, then cost 0.3
// bytes a draw, beside the 4 bytes a draw of the table they fill.
struct Stream {
    static constexpr long SPACING = 1024;  // draws between kept states
    static constexpr long CHUNK = 1024;    // kept states an allocation
    static constexpr long CHUNKS = 4096;   // at most 2^32 draws are kept
    static constexpr long KEPT = CHUNK * CHUNKS;

    std::unique_ptr<std::unique_ptr<Start[]>[]> chunks{new std::unique_ptr<Start[]>[CHUNKS]};
    std::atomic<long> ready{0};  // kept states 0 .. ready - 1 are written
    std::atomic<bool> broken{false};  // the run found no room and ended short
    // Owned by the running thread: the stream's state after ready - 1
    // spacings (the start before the first).
    Generator g;
    long seed = SHUFFLE_SEED;
    std::mutex m;
    long limit = 0;       // the run goes on until it has kept the state before draw `limit`
    bool stated = false;  // whether a shuffle's need has set the limit (else guesses)
    bool running = false;
    bool stop = false;
    std::thread worker;

    static long last_kept(long draws) { return draws / SPACING; }

    void run() {
        for (;;) {
            const long k = ready.load(std::memory_order_relaxed);
            {
                std::lock_guard<std::mutex> lock(m);
                if (stop || k > last_kept(limit) || k >= KEPT) {
                    running = false;
                    return;
                }
            }
            if (k % CHUNK == 0) {
                // Without room the run ends here: the shuffles go on from
                // its last kept state themselves (see state_at).
                Start* room = new (std::nothrow) Start[CHUNK];
                if (!room) {
                    std::lock_guard<std::mutex> lock(m);
                    broken.store(true, std::memory_order_release);
                    running = false;
                    return;
                }
                chunks[k / CHUNK].reset(room);
            }
            if (k > 0) g.skip(seed, SPACING);
            chunks[k / CHUNK][k % CHUNK] = Start{g, seed};
            ready.store(k + 1, std::memory_order_release);
        }
    }

    // Lets the run go on at least through draw `draws` (starting its thread
    // again when it had stopped short); false when that cannot be kept or
    // no thread can be started (the caller draws itself then).
    bool reach(long draws, bool guess) {
        if (draws < 0 || last_kept(draws) >= KEPT) return false;
        std::lock_guard<std::mutex> lock(m);
        if (broken.load(std::memory_order_relaxed)) return false;
        // A guess only ever lengthens the run; the first need stated
        // replaces the guesses (a shorter run than guessed stops early).
        if (!guess && !stated) {
            limit = draws;
            stated = true;
        } else {
            limit = std::max(limit, draws);
        }
        if (running || ready.load(std::memory_order_relaxed) > last_kept(limit)) return true;
        if (worker.joinable()) worker.join();
        try {
            // The run starts apart from the starting thread's team.
            worker = std::thread([this, creator = OmpThreads::current_cpu(), team = OmpThreads::team_size()] {
                OmpThreads::place_helper(creator, team, 0);
                run();
            });
        } catch (const std::system_error&) {
            return false;
        }
        running = true;
        return true;
    }

    // The stream's state before draw `at` (which reach has covered).
    void state_at(long at, Generator& out, long& s) const {
        long k = last_kept(at);
        int spins = 0;
        while (ready.load(std::memory_order_acquire) <= k) {
            if (broken.load(std::memory_order_acquire)) {
                // The run ended short: from its last kept state, if any.
                k = std::min(k, ready.load(std::memory_order_acquire) - 1);
                break;
            }
            wait_turn(spins);
        }
        if (k < 0) {
            out = Generator();
            s = SHUFFLE_SEED;
            out.skip(s, at);
            return;
        }
        const Start& kept = chunks[k / CHUNK][k % CHUNK];
        out = kept.g;
        s = kept.seed;
        out.skip(s, at - k * SPACING);
    }

    ~Stream() {
        {
            std::lock_guard<std::mutex> lock(m);
            stop = true;
        }
        if (worker.joinable()) worker.join();
    }
};

// The thread's run ahead, once one was asked for (one per thread, as the
// generator: the thread that shuffles reads its own).
std::unique_ptr<Stream>& stream_ahead() {
    static thread_local std::unique_ptr<Stream> slot;
    return slot;
}

// Starts or extends the run through the first `draws` draws; false when it
// cannot serve them.
bool run_ahead(long draws, bool guess) {
    std::unique_ptr<Stream>& st = stream_ahead();
    if (!st) st = std::make_unique<Stream>();
    return st->reach(draws, guess);
}

// Copy c takes `draws` numbers; build(c, g, seed) makes it from its start.
// A big job (P copies of many swaps) is shared by a team.
template <class Build>
void draw_copies(long n, long draws, bool big, Build build) {
    Generator& g = StatFunc::generator();
    // The run ahead serves the copies when one was started (a shuffle
    // without a draw does not even restart the generator: nothing to read).
    Stream* const ahead = draws >= 1 && n >= 1 && stream_ahead() && draws <= (Stream::KEPT * Stream::SPACING) / n &&
                                  stream_ahead()->reach(n * draws, false)
                              ? stream_ahead().get()
                              : nullptr;
#ifdef _OPENMP
    const bool team = big && omp_get_max_threads() > 1;
#else
    const bool team = false;
#endif
    long seed = SHUFFLE_SEED;
    std::vector<Start> starts(ahead || !team ? 0 : static_cast<size_t>(n));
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
        // Runs of copies in turn, each run from the stream's nearest kept
        // state before its first copy (a copy's draws leave the generator
        // at the next one's start); a run spans about as many draws as lie
        // between kept states, so the skips stay small beside the draws.
        // The generator ends as the draws of the last copy leave it.
        const long span = big ? std::max(1L, std::min(Stream::SPACING / draws, n / 64)) : n;
        const long runs = (n + span - 1) / span;
        auto make_run = [&](long u) {
            Generator gc;
            long sc = 0;
            ahead->state_at(u * span * draws, gc, sc);
            for (long c = u * span; c < std::min(n, (u + 1) * span); ++c) guard.run(c, [&] { build(c, gc, sc); });
        };
        if (big) {
#pragma omp parallel for schedule(dynamic, 1)
            for (long u = 0; u < runs; ++u) make_run(u);
        } else {
            make_run(0);
        }
        Generator end;
        long end_seed = 0;
        ahead->state_at(n * draws, end, end_seed);
        g.take_uniform_state(end);
        guard.rethrow();
        return;
    }
    if (!team) {
        // The copies in turn on this thread, each from the generator as the
        // copy before left it: the draws once, not once to mark the starts
        // and again to build.
        for (long c = 0; c < n; ++c) {
            Generator gc = g;
            long sc = seed;
            guard.run(c, [&] { build(c, gc, sc); });
            if (guard.failed()) {
                // The generator ends as after every copy, as when none fails.
                g.skip(seed, (n - c) * draws);
                break;
            }
            g = gc;
            seed = sc;
        }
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

// The copies of a grid's shuffle (see LineGrid): row(c) returns copy c's
// storage, which it has filled with grid.base.
template <class Row>
void shuffle_grid(const LineGrid& grid, long n, Row row) {
    const long L = grid.lines, C = grid.cols;
    if (grid.base.empty()) throw "The size of vector to be shuffled should not be empty! MatFunc::ShuffleVec";
    if (L < 0 || C < 0 || static_cast<double>(grid.at.size()) != static_cast<double>(L) * static_cast<double>(C))
        throw "The grid of lines to be shuffled is malformed! MatFunc::ShuffleVec";
    const long draws = L < 2 ? 0 : L - 1;
    const bool big = static_cast<double>(n) * static_cast<double>(draws + static_cast<long>(grid.base.size()) + L * C) >=
                     PARALLEL_SWAPS;
    const long* at = grid.at.data();
    draw_copies(n, draws, big, [&](long c, Generator& g, long& seed) {
        auto* copy = row(c);
        if (L < 2) return;
        // Scratch of the thread, kept from copy to copy.
        struct Scratch {
            std::vector<long> pi, cycles, ends, old;
            std::vector<char> seen;
        };
        static thread_local Scratch s;
        s.pi.resize(static_cast<std::size_t>(L));
        s.cycles.resize(static_cast<std::size_t>(L));
        s.old.resize(static_cast<std::size_t>(L));
        s.seen.assign(static_cast<std::size_t>(L), 0);
        s.ends.clear();
        for (long l = 0; l < L; ++l) s.pi[l] = l;
        fisher_yates(s.pi.data(), nullptr, L, g, seed);
        // pi's cycles one after another, each in the order l, pi(l), ...
        long k = 0;
        for (long l = 0; l < L; ++l) {
            if (s.seen[l]) continue;
            for (long x = l; !s.seen[x]; x = s.pi[x]) {
                s.seen[x] = 1;
                s.cycles[k++] = x;
            }
            s.ends.push_back(k);
        }
        for (long col = 0; col < C; ++col) {
            const long* on = at + col * L;
            for (long l = 0; l < L; ++l) {
                const long p = on[l];
                if (p >= 0) s.old[l] = static_cast<long>(copy[p]);
            }
            long begin = 0;
            for (long end : s.ends) {
                // Each present line takes the entry of the next present one
                // along the cycle.
                long first = -1, prev = -1;
                for (long i = begin; i < end; ++i) {
                    const long x = s.cycles[i];
                    if (on[x] < 0) continue;
                    if (prev < 0) {
                        first = x;
                    } else {
                        copy[on[prev]] = static_cast<std::remove_pointer_t<decltype(copy)>>(s.old[x]);
                    }
                    prev = x;
                }
                if (prev >= 0)
                    copy[on[prev]] = static_cast<std::remove_pointer_t<decltype(copy)>>(s.old[first]);
                begin = end;
            }
        }
    });
}

}  // namespace

void ShuffleVec(const LineGrid& grid, long n, std::vector<std::vector<long>>& out) {
    out.clear();
    if (n < 1) return;
    out.resize(static_cast<size_t>(n));
    shuffle_grid(grid, n, [&](long c) {
        out[c] = grid.base;
        return out[c].data();
    });
}

void ShuffleAhead(const LineGrid& grid, long n) {
    const long draws = grid.lines - 1;
    if (n < 1 || grid.base.empty() || draws < 1 || draws > (Stream::KEPT * Stream::SPACING) / n) return;
    run_ahead(n * draws, false);
}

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
    // Without a draw the generator is not even restarted: nothing to run.
    if (n < 1 || strata.empty() || draws < 1 || draws > (Stream::KEPT * Stream::SPACING) / n) return;
    run_ahead(n * draws, false);
}

void DrawAhead(long draws) {
    if (draws >= 1) run_ahead(draws, true);
}

namespace {

template <class I>
void shuffle_rows(const std::vector<std::vector<long>>& strata, long n, I* out) {
    if (n < 1) return;
    const std::size_t width = strata.empty() ? 0 : strata[0].size();
    shuffle_strata(strata, n, [&](long c) {
        I* row = out + static_cast<std::size_t>(c) * width;
        const long* base = strata[0].data();
        for (std::size_t i = 0; i < width; ++i) row[i] = static_cast<I>(base[i]);
        return row;
    });
}

template <class I>
void grid_rows(const LineGrid& grid, long n, I* out) {
    if (n < 1) return;
    const std::size_t width = grid.base.size();
    shuffle_grid(grid, n, [&](long c) {
        I* row = out + static_cast<std::size_t>(c) * width;
        for (std::size_t i = 0; i < width; ++i) row[i] = static_cast<I>(grid.base[i]);
        return row;
    });
}

}  // namespace

void ShuffleRows(const LineGrid& grid, long n, std::int32_t* out) { grid_rows(grid, n, out); }

void ShuffleRows(const LineGrid& grid, long n, std::uint16_t* out) { grid_rows(grid, n, out); }

void ShuffleRows(const std::vector<std::vector<long>>& strata, long n, std::int32_t* out) {
    shuffle_rows(strata, n, out);
}

void ShuffleRows(const std::vector<std::vector<long>>& strata, long n, std::uint16_t* out) {
    shuffle_rows(strata, n, out);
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
