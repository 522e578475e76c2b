// The permuted cross-product kernel on one thread: n individuals, 1000
// permutations, m test columns per call (1 for a single test, 10 for the
// test points of an interval). The counter MAdd/s is multiply-adds per
// second, to set against the core's peak.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "stats/PermuKernel.h"

namespace {

void BM_PermuKernel(benchmark::State& state) {
    const long n = state.range(0), m = state.range(1), P = 1000;
    std::vector<std::vector<long>> orders(P, std::vector<long>(n));
    unsigned long s = 12345;
    for (auto& o : orders) {
        for (long i = 0; i < n; ++i) o[i] = i;
        for (long i = n - 1; i > 0; --i) {
            s = s * 6364136223846793005UL + 1442695040888963407UL;
            std::swap(o[i], o[(s >> 11) % static_cast<unsigned long>(i + 1)]);
        }
    }
    auto table = PermuKernel::Share(orders, P, n);
    std::vector<double> e(n);
    for (long i = 0; i < n; ++i) e[i] = std::sin(0.1 * i);
    std::vector<std::vector<double>> cols(m, std::vector<double>(n));
    std::vector<const double*> ptr;
    for (long c = 0; c < m; ++c) {
        for (long i = 0; i < n; ++i) cols[c][i] = (i + c) % 3 - 1.0;
        ptr.push_back(cols[c].data());
    }
    std::vector<double> B((P + 1) * m);
    for (auto _ : state) {
        PermuKernel::CrossProducts(e.data(), *table, ptr.data(), m, B.data());
        benchmark::DoNotOptimize(B.data());
    }
    state.counters["MAdd/s"] = benchmark::Counter(PermuKernel::MultiplyAdds(n, P, m) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_PermuKernel)->Args({1000, 1})->Args({1000, 10})->Args({5000, 1})->Args({5000, 10})->Args({20000, 10});

BENCHMARK_MAIN();
