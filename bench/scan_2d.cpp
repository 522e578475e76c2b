// Times the interval-pair selection and the 2D genome scan of the epistasis
// engine on a population given by VARNEX_BENCH_MAP and VARNEX_BENCH_TXT (see
// scan_2d.sh), with the thread count as the argument and the default 1000
// permutations. Also counts the heap allocations of a scan, and how many
// more a scan with twice the test points per axis makes.
#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>

#include "common/GlobVarb.h"
#include "models/epistasis/MCIM_DI_B.h"
#include "models/epistasis/MCIM_I.h"
#include "selection/mk_slct_DI_B.h"
#include "selection/mk_slct_I.h"

#include "interval_bench.h"

namespace {

// A selector with the 1D selection done; the pair selection is timed on
// copies of it.
mk_slct_I* new_selector(data* d) {
    if (d->popu_type() == 5) return new mk_slct_DI_B(d);
    return new mk_slct_I(d);
}

struct Setup {
    std::unique_ptr<data> popu;
    std::unique_ptr<MCIM_I> engine;
};

data* population() {
    static std::unique_ptr<data> popu = intervalbench::read_population("bench/scan_2d.sh");
    return popu.get();
}

// An engine after its single-locus stage and pair selection.
MCIM_I& engine() {
    static std::unique_ptr<MCIM_I> e = [] {
        std::cout.setstate(std::ios::failbit);
        // An F2 is scanned by its own engine, with the four pair columns.
        data* d = population();
        std::unique_ptr<MCIM_I> r(d->popu_type() == 5 ? static_cast<MCIM_I*>(new MCIM_DI_B(d, new_selector(d)))
                                                      : new MCIM_I(d, new_selector(d)));
        r->init(g_PermuTimes);
        r->MapQTL();
        r->_mk_slct->SlctMkItvlPair();
        r->_mk_slct->candi_itvl_pair(r->_candi_itvl_pair);
        std::cout.clear();
        return r;
    }();
    return *e;
}

void BM_PairSelection(benchmark::State& state) {
    g_Threads = static_cast<int>(state.range(0));
    std::cout.setstate(std::ios::failbit);
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<mk_slct_I> s(new_selector(population()));
        s->ScltMkItvl(g_PermuTimes);
        state.ResumeTiming();
        s->SlctMkItvlPair();
    }
    std::cout.clear();
}
BENCHMARK(BM_PairSelection)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

long scan(MCIM_I& e) {
    e.scan_2D();
    return static_cast<long>(e._F_2D[0].size());
}

void BM_Scan2D(benchmark::State& state) {
    MCIM_I& e = engine();
    g_Threads = static_cast<int>(state.range(0));
    std::cout.setstate(std::ios::failbit);
    long allocs = 0;
    for (auto _ : state) allocs += intervalbench::allocs_of([&] { scan(e); });
    const long points = static_cast<long>(e._F_2D[0].size());
    intervalbench::scan_alloc_counters(state, allocs, points, [&] { return scan(e); });
    std::cout.clear();
    state.counters["candidate_pairs"] = static_cast<double>(e._candi_itvl_pair[0][0].size());
}
BENCHMARK(BM_Scan2D)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
