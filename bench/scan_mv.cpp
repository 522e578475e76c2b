// Times the joint road of trait groups on the populations given by
// VARNEX_BENCH_MAP and VARNEX_BENCH_TXT1 .. VARNEX_BENCH_TXT3 (one set of 1,
// 2 and 3 traits of the same lines; see scan_mv.sh): the candidate
// selection of the group (joint permutation tests of every interval, the
// threshold and the stepwise selection) and the 1D scan, each with the
// default 1000 permutations, by traits (first argument) and threads
// (second). Counters: test points, the allocations of a scan and those per
// extra test point (a scan at half the step), and whether the scan's F
// values and permutation maxima equal those of one thread bit for bit.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "data/data_creator.h"
#include "models/multitrait/MCIM_MV.h"
#include "selection/mk_slct_MV.h"

#include "../tests/doubles/counting_new.h"

namespace {

struct Setup {
    std::unique_ptr<data> popu;
    std::unique_ptr<MCIM_MV> engine;
};

// The set of `traits` traits, read once.
Setup& setup(long traits) {
    static std::map<long, Setup> all;
    Setup& r = all[traits];
    if (r.engine) return r;
    const char* map = std::getenv("VARNEX_BENCH_MAP");
    const char* txt = std::getenv(("VARNEX_BENCH_TXT" + std::to_string(traits)).c_str());
    if (!map || !txt) {
        std::cerr << "set VARNEX_BENCH_MAP and VARNEX_BENCH_TXT1..3 (bench/scan_mv.sh does)\n";
        std::exit(1);
    }
    g_MapEpi = false;
    g_2D_scan = false;
    r.popu.reset(data_creator::malloc_data(0, map, "", txt));
    r.engine.reset(new MCIM_MV(r.popu.get(), new mk_slct_MV(r.popu.get())));
    std::cout.setstate(std::ios::failbit);
    r.engine->init(g_PermuTimes);
    r.engine->_mk_slct->ScltMkItvl(g_PermuTimes);
    r.engine->_mk_slct->candi_itvl(r.engine->_candi_itvl);
    std::cout.clear();
    return r;
}

void BM_JointSelection(benchmark::State& state) {
    Setup& s = setup(state.range(0));
    g_Threads = static_cast<int>(state.range(1));
    std::cout.setstate(std::ios::failbit);
    for (auto _ : state) {
        mk_slct_MV selector(s.popu.get());
        selector.ScltMkItvl(g_PermuTimes);
    }
    std::cout.clear();
}

void BM_JointScan1D(benchmark::State& state) {
    Setup& s = setup(state.range(0));
    MCIM_MV& e = *s.engine;
    static std::map<long, std::pair<std::vector<std::vector<double>>, std::vector<std::vector<double>>>> one_thread;
    g_Threads = static_cast<int>(state.range(1));
    std::cout.setstate(std::ios::failbit);
    long allocs = 0;
    for (auto _ : state) {
        const long before = g_allocs.load();
        e.scan_1D();
        allocs += g_allocs.load() - before;
    }
    const long per_scan = allocs / static_cast<long>(state.iterations());
    auto& ref = one_thread[state.range(0)];
    if (state.range(1) == 1) ref = {e._F_1D, e._max_F_1D};
    const bool same = ref.first == e._F_1D && ref.second == e._max_F_1D;
    const long points = static_cast<long>(e._F_1D[0].size());
    const double step = g_wk_spd;
    g_wk_spd = step / 2;
    const long before = g_allocs.load();
    e.scan_1D();
    const long allocs_half = g_allocs.load() - before;
    const long points_half = static_cast<long>(e._F_1D[0].size());
    g_wk_spd = step;
    e.scan_1D();
    std::cout.clear();
    state.counters["points"] = static_cast<double>(points);
    state.counters["allocs_per_scan"] = static_cast<double>(per_scan);
    state.counters["allocs_per_extra_point"] =
        static_cast<double>(allocs_half - per_scan) / static_cast<double>(points_half - points);
    state.counters["same_as_1_thread"] = same ? 1 : 0;
}

void Args(benchmark::internal::Benchmark* b) {
    for (long traits : {1L, 2L, 3L})
        for (long threads : {1L, 2L, 4L, 8L}) b->Args({traits, threads});
}

BENCHMARK(BM_JointSelection)->Apply(Args)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_JointScan1D)->Apply(Args)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
