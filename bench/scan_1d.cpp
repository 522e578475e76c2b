// Times the 1D genome scan of the interval engine on a population given by
// VARNEX_BENCH_MAP and VARNEX_BENCH_TXT (see scan_1d.sh), with the thread
// count as the argument and the default 1000 permutations. Also counts the
// heap allocations of a scan, and how many more a scan with twice the test
// points makes (0 when no test point allocates).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "data/data_creator.h"
#include "engine/MCIM.h"
#include "selection/mk_slct.h"

#include "../tests/doubles/counting_new.h"

namespace {

struct Setup {
    std::unique_ptr<data> popu;
    std::unique_ptr<MCIM> engine;
    long points = 0;
};

Setup& setup() {
    static Setup s = [] {
        Setup r;
        const char* map = std::getenv("VARNEX_BENCH_MAP");
        const char* txt = std::getenv("VARNEX_BENCH_TXT");
        if (!map || !txt) {
            std::cerr << "set VARNEX_BENCH_MAP and VARNEX_BENCH_TXT (bench/scan_1d.sh does)\n";
            std::exit(1);
        }
        r.popu.reset(data_creator::malloc_data(0, map, "", txt));
        r.engine.reset(new MCIM(r.popu.get(), new mk_slct(r.popu.get())));
        r.engine->init(g_PermuTimes);
        r.engine->_mk_slct->ScltMkItvl(g_PermuTimes);
        r.engine->_mk_slct->candi_itvl(r.engine->_candi_itvl);
        return r;
    }();
    return s;
}

long allocs_of_scan(MCIM& e) {
    const long before = g_allocs.load();
    e.scan_1D();
    return g_allocs.load() - before;
}

void BM_Scan1D(benchmark::State& state) {
    Setup& s = setup();
    g_Threads = static_cast<int>(state.range(0));
    std::cout.setstate(std::ios::failbit);  // keep the console lines out of the table
    long allocs = 0;
    for (auto _ : state) allocs += allocs_of_scan(*s.engine);
    const long points = static_cast<long>(s.engine->_F_1D[0].size());
    const double step = g_wk_spd;
    g_wk_spd = step / 2;
    const long allocs_half = allocs_of_scan(*s.engine);
    const long points_half = static_cast<long>(s.engine->_F_1D[0].size());
    g_wk_spd = step;
    std::cout.clear();
    state.counters["points"] = static_cast<double>(points);
    state.counters["allocs_per_scan"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
    state.counters["allocs_per_extra_point"] =
        static_cast<double>(allocs_half - allocs / static_cast<long>(state.iterations())) /
        static_cast<double>(points_half - points);
}
BENCHMARK(BM_Scan1D)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
