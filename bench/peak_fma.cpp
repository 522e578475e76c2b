// The machine's multiply-add peak on 1 and 8 threads (bench/peak.h): the
// fused multiply-add, and the separate multiply and add the kernels use to
// keep their sums bit-identical. MAdd/s is multiply-adds per second (a
// GFLOP/s figure is twice it, in units of 1e9).
#include <benchmark/benchmark.h>

#include "peak.h"

namespace {

void BM_Peak(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const bool fused = state.range(1) != 0;
    double rate = 0.0;
    for (auto _ : state) rate = bench_peak::MultiplyAdds(threads, fused);
    state.counters["MAdd/s"] = rate;
    state.counters["lanes"] = bench_peak::Lanes();
    state.SetLabel(fused ? "fused multiply-add" : "multiply, then add");
}

}  // namespace

BENCHMARK(BM_Peak)->ArgNames({"threads", "fused"})->Args({1, 1})->Args({8, 1})->Args({1, 0})->Args({8, 0})
    ->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
