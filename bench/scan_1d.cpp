// Times the 1D genome scan of the interval engine on a population given by
// VARNEX_BENCH_MAP and VARNEX_BENCH_TXT (see scan_1d.sh), with the thread
// count as the argument and the default 1000 permutations. Also counts the
// heap allocations of a scan, and how many more a scan with twice the test
// points makes (0 when no test point allocates).
#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>

#include "common/GlobVarb.h"
#include "engine/MCIM.h"
#include "selection/mk_slct.h"

#include "interval_bench.h"

namespace {

struct Setup {
    std::unique_ptr<data> popu;
    std::unique_ptr<MCIM> engine;
    long points = 0;
};

Setup& setup() {
    static Setup s = [] {
        Setup r;
        r.popu = intervalbench::read_population("bench/scan_1d.sh");
        r.engine.reset(new MCIM(r.popu.get(), new mk_slct(r.popu.get())));
        r.engine->init(g_PermuTimes);
        r.engine->_mk_slct->ScltMkItvl(g_PermuTimes);
        r.engine->_mk_slct->candi_itvl(r.engine->_candi_itvl);
        return r;
    }();
    return s;
}

long scan(MCIM& e) {
    e.scan_1D();
    return static_cast<long>(e._F_1D[0].size());
}

void BM_Scan1D(benchmark::State& state) {
    Setup& s = setup();
    g_Threads = static_cast<int>(state.range(0));
    std::cout.setstate(std::ios::failbit);  // keep the console lines out of the table
    long allocs = 0;
    for (auto _ : state) allocs += intervalbench::allocs_of([&] { scan(*s.engine); });
    const long points = static_cast<long>(s.engine->_F_1D[0].size());
    intervalbench::scan_alloc_counters(state, allocs, points, [&] { return scan(*s.engine); });
    std::cout.clear();
}
BENCHMARK(BM_Scan1D)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
