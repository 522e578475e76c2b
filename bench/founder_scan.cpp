// Times the multi-parent mapping on a population given by VARNEX_BENCH_MAP
// and VARNEX_BENCH_TXT (see founder_scan.sh), with the default 1000
// permutations:
//   BM_PlotItvl/T  the selector's interval tests (plot_itvl) on T threads;
//   BM_Scan1D/T    the engine's 1D genome scan on T threads, with its heap
//                  allocations and how many more a scan with twice the test
//                  points makes (0 when no test point allocates);
//   BM_FullModel   the final model of the three QTL of the population's
//                  note (Gibbs sampling, 20000 samples).
// Each threaded run is compared bit for bit with the run on one thread
// ("identical" 1).
#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>

#include "common/GlobVarb.h"
#include "engine/MCIM.h"
#include "engine/MCIM_creator.h"
#include "selection/mk_slct_MT.h"

#include "interval_bench.h"

namespace {

struct Setup {
    std::unique_ptr<data> popu;
    std::unique_ptr<MCIM> engine;
    std::vector<double> ref_p, ref_F;
};

Setup& setup() {
    static Setup s = [] {
        Setup r;
        g_MapEpi = false;
        g_2D_scan = false;
        std::cout.setstate(std::ios::failbit);
        r.popu = intervalbench::read_population("bench/founder_scan.sh");
        r.engine.reset(MCIM_creator::maclloc_MCIM(r.popu.get()));
        r.engine->init(g_PermuTimes);
        intervalbench::threads(1);
        r.engine->_mk_slct->ScltMkItvl(g_PermuTimes);
        r.engine->_mk_slct->candi_itvl(r.engine->_candi_itvl);
        r.ref_p = dynamic_cast<mk_slct_MT&>(*r.engine->_mk_slct).interval_p(0);
        r.engine->scan_1D();
        r.ref_F = r.engine->_F_1D[0];
        std::cout.clear();
        return r;
    }();
    return s;
}

void BM_PlotItvl(benchmark::State& state) {
    Setup& s = setup();
    intervalbench::threads(state.range(0));
    auto& sel = dynamic_cast<mk_slct_MT&>(*s.engine->_mk_slct);
    for (auto _ : state) sel.plot_itvl();
    state.counters["identical"] = sel.interval_p(0) == s.ref_p ? 1 : 0;
}
BENCHMARK(BM_PlotItvl)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

long scan(MCIM& e) {
    e.scan_1D();
    return static_cast<long>(e._F_1D[0].size());
}

void BM_Scan1D(benchmark::State& state) {
    Setup& s = setup();
    intervalbench::threads(state.range(0));
    std::cout.setstate(std::ios::failbit);
    long allocs = 0;
    for (auto _ : state) allocs += intervalbench::allocs_of([&] { scan(*s.engine); });
    const bool same = s.engine->_F_1D[0] == s.ref_F;
    const long points = static_cast<long>(s.engine->_F_1D[0].size());
    intervalbench::scan_alloc_counters(state, allocs, points, [&] { return scan(*s.engine); });
    std::cout.clear();
    state.counters["identical"] = same ? 1 : 0;
}
BENCHMARK(BM_Scan1D)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullModel(benchmark::State& state) {
    Setup& s = setup();
    MCIM& e = *s.engine;
    // The three planted QTL (chromosomes 2, 5 and 8 of 20 markers, at their
    // 10th marker).
    e._QTL_itvl = {{1 * 20 + 10, 4 * 20 + 10, 7 * 20 + 10}};
    e._QTL_pos = {{0.0, 0.0, 0.0}};
    e._QTL_range = {{{0, 0, 0}, {0, 0, 0}}};
    std::cout.setstate(std::ios::failbit);
    for (auto _ : state) e.full_mdl(4);
    std::cout.clear();
}
BENCHMARK(BM_FullModel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
