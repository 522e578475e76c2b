// Times the breeding of the multi-parent simulator on 10 chromosomes of 50
// markers 2 cM apart (founder alleles by line, no QTL):
//   BM_EightFounderIntercross/p  eight founders, the intercross start (2520
//                      families of p), then one selfing generation: 39 gives
//                      98,280 individuals;
//   BM_FourFounderFD/p  four founders, the funnel of p individuals, one
//                      selfing generation and two doubled haploids each.
// Counters: individuals, allocations per individual bred (a new genome is
// 1 + 3 x chromosomes blocks; a genome copied per gamete would add as many
// again per gamete), and peak/held: the peak of live heap bytes during the
// breeding over the live bytes of the genomes held at its end (population
// and parents).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "common/GlobVarb.h"
#include "simulation/cross_simu_MT.h"

namespace {

std::atomic<long> g_live{0}, g_peak{0}, g_count{0};

// Kept out of line so that the compiler does not pair malloc with delete.
__attribute__((noinline)) void* acquire(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) return p;
    const long got = static_cast<long>(malloc_usable_size(p));
    const long now = g_live.fetch_add(got) + got;
    long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    g_count.fetch_add(1);
    return p;
}
__attribute__((noinline)) void release(void* p) noexcept {
    if (!p) return;
    g_live.fetch_sub(static_cast<long>(malloc_usable_size(p)));
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* p = acquire(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return acquire(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }

namespace {

// The simulator of the benchmark's map and founders, before breeding.
void set_up(cross_simu_MT& s, long founders, bool intercross, std::vector<long> codes, std::vector<long> progeny) {
    s._founder_num = founders;
    s._init_by_intercross = intercross;
    s._cross_info = std::move(codes);
    s._progeny_num = std::move(progeny);
    s._chr_num = 10;
    s._mk_num_per_chr.assign(10, 50);
    s._mk_num = 500;
    s._itvl_dst.assign(10, std::vector<double>(49, 2.0));
    for (long f = 1; f <= founders; ++f) s._parent_line.push_back(f);
    s._line_num = founders;
    s._mk_informative = 1;
}

void run(benchmark::State& state, long founders, bool intercross, const std::vector<long>& codes,
         const std::vector<long>& progeny) {
    double individuals = 0, allocs = 0, ratio = 0;
    for (auto _ : state) {
        g_seed = -12345;
        cross_simu_MT s;
        set_up(s, founders, intercross, codes, progeny);
        const long before = g_live.load();
        g_peak.store(before);
        const long count0 = g_count.load();
        s.init_cross();
        s.gnrt_popu();
        const long held = g_live.load() - before;
        const long bred = static_cast<long>(s._popu_geno.size());
        individuals = static_cast<double>(bred);
        allocs = static_cast<double>(g_count.load() - count0) / static_cast<double>(bred);
        ratio = static_cast<double>(g_peak.load() - before) / static_cast<double>(held);
        benchmark::DoNotOptimize(s._popu_geno.data());
        state.PauseTiming();
        {
            cross_simu_MT gone = std::move(s);
        }
        state.ResumeTiming();
    }
    state.counters["individuals"] = individuals;
    state.counters["allocs/indiv"] = allocs;
    state.counters["peak/held"] = ratio;
}

void BM_EightFounderIntercross(benchmark::State& state) { run(state, 8, true, {0}, {state.range(0)}); }
BENCHMARK(BM_EightFounderIntercross)->Arg(13)->Arg(26)->Arg(39)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_FourFounderFD(benchmark::State& state) { run(state, 4, false, {0, -1}, {state.range(0), 2}); }
BENCHMARK(BM_FourFounderFD)->Arg(50)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
