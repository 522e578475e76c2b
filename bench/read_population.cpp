// Times the reading of a population (map and data file, through the data
// factory, as a run reads them) given by VARNEX_BENCH_MAP and
// VARNEX_BENCH_TXT (see read_population.sh), and counts the heap
// allocations of one reading. The thread count is the argument.
#include <benchmark/benchmark.h>

#include "interval_bench.h"

namespace {

void BM_ReadPopulation(benchmark::State& state) {
    intervalbench::threads(state.range(0));
    long allocs = 0;
    for (auto _ : state) {
        allocs += intervalbench::allocs_of([] {
            std::unique_ptr<data> d = intervalbench::read_population("bench/read_population.sh");
            benchmark::DoNotOptimize(d.get());
        });
    }
    state.counters["allocs_per_read"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ReadPopulation)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
