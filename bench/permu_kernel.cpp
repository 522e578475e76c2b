// The permuted cross-product kernel: n individuals, 1000 permutations, m test
// columns per call (1 for a single test, 10 for the test points of an
// interval, 64 for a group of 32 pairs, 256 for a group of 128 pairs of the
// pair selection or the points of a 2D grid, 400 for a larger block), on each
// instruction set the CPU offers and on 1 and 8 threads. MAdd/s is
// multiply-adds per second of wall time, MAdd/cpu_s per second of the CPU
// time of the process (all threads); of_peak sets the latter against the
// fused multiply-add peak of one core (bench/peak.h, measured once): the
// share of its arithmetic a core reaches, whatever else runs on the machine.
// On an idle machine MAdd/s over 8 x the peak of a core is the 8-thread share.
// BM_PermuKernelEach runs the kernel as the pair selection and the 2D scan do
// on several threads: each thread its own columns and calls on the one
// table; of_peak sets the sum of the threads' rates (each over its own CPU
// time) against the peak of as many threads measured the same way, so it
// shows the share of peak also while other work shares the machine.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

#include "peak.h"
#include "stats/PermuKernel.h"

namespace {

double PeakOfCore() {
    static const double peak = bench_peak::MultiplyAdds(1);
    return peak;
}

double ProcessSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

std::shared_ptr<const PermuKernel::Table> Orders(long n, long P) {
    std::vector<std::vector<long>> orders(P, std::vector<long>(n));
    unsigned long s = 12345;
    for (auto& o : orders) {
        for (long i = 0; i < n; ++i) o[i] = i;
        for (long i = n - 1; i > 0; --i) {
            s = s * 6364136223846793005UL + 1442695040888963407UL;
            std::swap(o[i], o[(s >> 11) % static_cast<unsigned long>(i + 1)]);
        }
    }
    return PermuKernel::Share(orders, P, n);
}

void BM_PermuKernel(benchmark::State& state) {
    const long n = state.range(0), m = state.range(1), P = 1000;
    const auto path = static_cast<PermuKernel::Path>(state.range(2));
    const int threads = static_cast<int>(state.range(3));
    if (!PermuKernel::UsePath(path)) {
        state.SkipWithError("instruction set not available");
        return;
    }
    auto table = Orders(n, P);
    std::vector<double> e(n);
    for (long i = 0; i < n; ++i) e[i] = std::sin(0.1 * i);
    std::vector<std::vector<double>> cols(m, std::vector<double>(n));
    std::vector<const double*> ptr;
    for (long c = 0; c < m; ++c) {
        for (long i = 0; i < n; ++i) cols[c][i] = (i + c) % 3 - 1.0;
        ptr.push_back(cols[c].data());
    }
    std::vector<double> B((P + 1) * m);
    omp_set_num_threads(threads);
    PeakOfCore();
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = ProcessSeconds();
    for (auto _ : state) {
        PermuKernel::CrossProductsParallel(e.data(), *table, ptr.data(), m, B.data());
        benchmark::DoNotOptimize(B.data());
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = ProcessSeconds() - c0;
    const double work = PermuKernel::MultiplyAdds(n, P, m) * static_cast<double>(state.iterations());
    state.counters["MAdd/s"] = work / secs;
    state.counters["MAdd/cpu_s"] = work / cpu;
    state.counters["of_peak"] = work / cpu / PeakOfCore();
    state.SetLabel(PermuKernel::PathName(path));
    PermuKernel::UsePath(PermuKernel::Paths().back());
}

void BM_PermuKernelEach(benchmark::State& state) {
    const long n = state.range(0), m = state.range(1), P = 1000;
    const int threads = static_cast<int>(state.range(2));
    const bool kept = state.range(3) != 0;
    auto table = Orders(n, P);
    std::vector<double> e(n);
    for (long i = 0; i < n; ++i) e[i] = std::sin(0.1 * i);
    std::vector<std::vector<double>> cols(static_cast<size_t>(threads) * m, std::vector<double>(n));
    std::vector<const double*> ptr;
    for (size_t c = 0; c < cols.size(); ++c) {
        for (long i = 0; i < n; ++i) cols[c][i] = (i + static_cast<long>(c)) % 3 - 1.0;
        ptr.push_back(cols[c].data());
    }
    std::vector<std::vector<double>> B(threads, std::vector<double>((P + 1) * m));
    // kept: the residuals read through the orders once, as the pair selection keeps them.
    std::shared_ptr<const PermuKernel::Permuted> held = kept ? PermuKernel::Permute(e.data(), *table) : nullptr;
    static double peak[9] = {};
    if (threads <= 8 && peak[threads] == 0.0) peak[threads] = bench_peak::MultiplyAdds(threads);
    const double work = PermuKernel::MultiplyAdds(n, P, m);
    double rates = 0.0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        double rate = 0.0;
#pragma omp parallel num_threads(threads) reduction(+ : rate)
        {
            const int id = omp_get_thread_num();
            const double c0 = bench_peak::ThreadSeconds();
            if (held)
                PermuKernel::CrossProductsPermutedPart(*held, ptr.data() + id * m, m, B[id].data(), 0, 1);
            else
                PermuKernel::CrossProducts(e.data(), *table, ptr.data() + id * m, m, B[id].data());
            rate += work / (bench_peak::ThreadSeconds() - c0);
        }
        rates += rate;
        benchmark::DoNotOptimize(B[0].data());
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double iters = static_cast<double>(state.iterations());
    state.counters["MAdd/s"] = work * threads * iters / secs;
    state.counters["MAdd/thread_cpu_s"] = rates / iters;
    state.counters["of_peak"] = rates / iters / peak[threads];
    state.counters["GFLOP/s"] = 2e-9 * rates / iters;
    state.SetLabel(PermuKernel::PathName(PermuKernel::CurrentPath()));
}

void Cases(benchmark::internal::Benchmark* b) {
    for (long path : {0, 1, 2})
        for (long threads : {1, 8}) {
            b->Args({1000, 1, path, threads});
            b->Args({1000, 10, path, threads});
            b->Args({1000, 64, path, threads});
            b->Args({2000, 256, path, threads});
            b->Args({5000, 64, path, threads});
            b->Args({5000, 256, path, threads});
            b->Args({5000, 10, path, threads});
            b->Args({5000, 400, path, threads});
            b->Args({20000, 10, path, threads});
        }
}

}  // namespace

BENCHMARK(BM_PermuKernel)->ArgNames({"n", "m", "path", "threads"})->Apply(Cases)->UseRealTime();
// The pair selection's groups (m = ColumnsPerCall(n), about 2e6 / n
// columns, or half that) and the interval points (m = 10), on 1 and 8 threads.
BENCHMARK(BM_PermuKernelEach)
    ->ArgNames({"n", "m", "threads", "kept"})
    ->ArgsProduct({{2000, 5000}, {10, 104, 208}, {1, 8}, {0, 1}})
    ->UseRealTime();

BENCHMARK_MAIN();
