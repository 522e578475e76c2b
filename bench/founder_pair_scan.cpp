// Times the pair stage of the multi-parent mapping on a population given by
// VARNEX_BENCH_MAP and VARNEX_BENCH_TXT (see founder_pair_scan.sh), with the
// default 1000 permutations:
//   BM_PlotItvlPair/T  the selector's tests of every interval pair on T
//                      threads, with its heap allocations;
//   BM_Scan2D/T        the engine's 2D scan of the selector's candidate pairs
//                      on T threads, with its heap allocations, the test
//                      points and how many more allocations a scan with
//                      twice the points per axis makes per extra point (0
//                      when no test point allocates).
//   BM_FullModel       the final model (Gibbs sampling, 20000 samples) of
//                      the first candidate pair: (F - 1)^2 contrasts, and
//                      in E environments (F - 1)^2 x E interaction columns.
// Each threaded run is compared bit for bit with the run on one thread
// ("identical" 1).
#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>

#include "common/GlobVarb.h"
#include "engine/MCIM.h"
#include "engine/MCIM_creator.h"
#include "models/multiparent/MCIM_MT_I.h"
#include "selection/mk_slct_MT_I.h"

#include "interval_bench.h"

namespace {

struct Setup {
    std::unique_ptr<data> popu;
    std::unique_ptr<MCIM> engine;
    std::vector<std::vector<double>> ref_p;
    std::vector<double> ref_F, ref_max;
};

using intervalbench::threads;

Setup& setup() {
    static Setup s = [] {
        Setup r;
        std::cout.setstate(std::ios::failbit);
        r.popu = intervalbench::read_population("bench/founder_pair_scan.sh");
        r.engine.reset(MCIM_creator::maclloc_MCIM(r.popu.get()));
        MCIM& e = *r.engine;
        e.init(g_PermuTimes);
        threads(1);
        e._mk_slct->ScltMkItvl(g_PermuTimes);
        e._mk_slct->SlctMkItvlPair();
        // The selection adds the selected pairs' intervals to the background:
        // the reference is a test of every pair against that background.
        auto& sel = dynamic_cast<mk_slct_MT_I&>(*e._mk_slct);
        sel.plot_itvl_pair();
        r.ref_p = sel.pair_p(0);
        e._mk_slct->candi_itvl_pair(e._candi_itvl_pair);
        e._X_QTL.assign(1, std::vector<MCIM::Mat>());
        dynamic_cast<MCIM_MT_I&>(e).scan_2D();
        r.ref_F = e._F_2D[0];
        r.ref_max = e._max_F_2D[0];
        std::cout.clear();
        return r;
    }();
    return s;
}

void BM_PlotItvlPair(benchmark::State& state) {
    Setup& s = setup();
    threads(state.range(0));
    auto& sel = dynamic_cast<mk_slct_MT_I&>(*s.engine->_mk_slct);
    std::cout.setstate(std::ios::failbit);
    long allocs = 0;
    for (auto _ : state) allocs += intervalbench::allocs_of([&] { sel.plot_itvl_pair(); });
    std::cout.clear();
    state.counters["identical"] = sel.pair_p(0) == s.ref_p ? 1 : 0;
    state.counters["allocs_per_run"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PlotItvlPair)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

long scan(MCIM& e) {
    dynamic_cast<MCIM_MT_I&>(e).scan_2D();
    return static_cast<long>(e._F_2D[0].size());
}

void BM_Scan2D(benchmark::State& state) {
    Setup& s = setup();
    MCIM& e = *s.engine;
    threads(state.range(0));
    std::cout.setstate(std::ios::failbit);
    long allocs = 0;
    for (auto _ : state) allocs += intervalbench::allocs_of([&] { scan(e); });
    const bool same = e._F_2D[0] == s.ref_F && e._max_F_2D[0] == s.ref_max;
    const long points = static_cast<long>(e._F_2D[0].size());
    intervalbench::scan_alloc_counters(state, allocs, points, [&] { return scan(e); });
    std::cout.clear();
    state.counters["identical"] = same ? 1 : 0;
}
BENCHMARK(BM_Scan2D)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullModel(benchmark::State& state) {
    Setup& s = setup();
    MCIM& e = *s.engine;
    if (e._candi_itvl_pair.empty() || e._candi_itvl_pair[0].size() < 2 || e._candi_itvl_pair[0][0].empty()) {
        state.SkipWithError("no candidate pair");
        return;
    }
    const long i = e._candi_itvl_pair[0][0][0], j = e._candi_itvl_pair[0][1][0];
    e._QTL_itvl = {{}};
    e._QTL_pos = {{}};
    e._QTL_range = {{{}, {}}};
    e._epi_itvl = {{{i}, {j}}};
    e._epi_pos = {{{0.0}, {0.0}}};
    e._epi_range = {{{0.0}, {0.0}, {0.0}, {0.0}}};
    std::cout.setstate(std::ios::failbit);
    for (auto _ : state) e.full_mdl(4);
    std::cout.clear();
    state.counters["environments"] = static_cast<double>(e._env_num);
}
BENCHMARK(BM_FullModel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
