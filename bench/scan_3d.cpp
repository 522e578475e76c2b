// Times the 3D genome scan of the triplet engine on a population given by
// VARNEX_BENCH_MAP and VARNEX_BENCH_TXT (see scan_3d.sh) with the default 1000
// permutations. The candidates are set directly: m neighbouring intervals on
// each of three chromosomes in one block, so m^3 triplets are tested.
// Arguments: m and the thread count. Counters: tested points, time per point
// and per point x (P + 1) x n, whether grid and maxima equal those of one
// thread bit for bit, the heap allocations of a scan and how many more a
// scan with half the step makes per extra point.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <utility>

#include "common/GlobVarb.h"
#include "models/triplet/MCIM_T.h"
#include "selection/mk_slct.h"

#include "interval_bench.h"

namespace {

data* population() {
    static std::unique_ptr<data> popu = intervalbench::read_population("bench/scan_3d.sh");
    return popu.get();
}

// An engine with the trait's inputs and no background QTL or pairs.
MCIM_T& engine() {
    static std::unique_ptr<MCIM_T> e = [] {
        std::unique_ptr<MCIM_T> r(new MCIM_T(population(), new mk_slct(population())));
        r->init(g_PermuTimes);
        r->_X_QTL.assign(static_cast<std::size_t>(r->_trait_num), {});
        r->_X_epi.assign(static_cast<std::size_t>(r->_trait_num), {});
        return r;
    }();
    return *e;
}

// m neighbouring intervals from the fifth interval of chromosomes 2, 5 and 8
// (20 markers each: interval numbers 20 c + 5, ...).
void set_candidates(MCIM_T& e, long m) {
    std::vector<std::vector<long>> c(3);
    const long chr[3] = {1, 4, 7};
    for (int l = 0; l < 3; ++l)
        for (long k = 0; k < m; ++k) c[l].push_back(20 * chr[l] + 5 + k);
    e._candi_itvl_triplet.assign(static_cast<std::size_t>(e._trait_num), c);
}

// Grid and maxima of one thread, per m.
std::map<long, std::pair<std::vector<double>, std::vector<double>>>& reference() {
    static std::map<long, std::pair<std::vector<double>, std::vector<double>>> r;
    return r;
}

long scan(MCIM_T& e) {
    e.scan_3D();
    return static_cast<long>(e._F_3D[0].size());
}

void BM_Scan3D(benchmark::State& state) {
    MCIM_T& e = engine();
    const long m = state.range(0);
    set_candidates(e, m);
    g_Threads = static_cast<int>(state.range(1));
    long allocs = 0;
    for (auto _ : state) allocs += intervalbench::allocs_of([&] { scan(e); });
    const long points = static_cast<long>(e._F_3D[0].size());
    const auto& got = std::make_pair(e._F_3D[0], e._max_F_3D[0]);
    if (state.range(1) == 1) reference()[m] = got;
    const auto ref = reference().find(m);
    const bool identical = ref != reference().end() && ref->second == got;

    // Half the step: more points, the same triplets.
    intervalbench::scan_alloc_counters(state, allocs, points, [&] { return scan(e); });

    const double n = static_cast<double>(e._Y[0].size());
    const double P1 = static_cast<double>(e._permu_num + 1);
    state.counters["triplets"] = static_cast<double>(m * m * m);
    state.counters["identical_to_1_thread"] = identical ? 1 : 0;
    state.counters["s_per_point"] = benchmark::Counter(static_cast<double>(points) * state.iterations(),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_point_x_P1_x_n"] =
        benchmark::Counter(static_cast<double>(points) * P1 * n * 1e-9 * state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Scan3D)
    ->ArgsProduct({{2, 3, 4, 6}, {1, 2, 4, 8}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
