// The serial set-up and the permutation scan of the interval selection at
// 1,000 and 5,000 lines (210 markers, 200 intervals, 1000 orders), threads as
// OMP_NUM_THREADS gives.
// - BM_DrawOrders: the orders drawn into their table (the generator's run
//   through the draws on one thread, the copies built by the team);
//   BM_DrawOrdersAhead: the same after the run was started ahead and had time
//   to finish (as while the selection builds its marker tables).
// - BM_IntervalScanMade: the intervals' flanking columns copied into sets made
//   for the scan; BM_IntervalScanGiven: the same columns read where they are.
#include <benchmark/benchmark.h>

#include <chrono>
#include <exception>
#include <numeric>
#include <thread>
#include <vector>

#include "common/MatFuncSort.h"
#include "stats/Hend3_Permu.h"
#include "stats/PermuKernel.h"

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;

constexpr long kPermu = 1000;
constexpr long kMarkers = 210;

std::vector<std::vector<long>> WholeRow(long n) {
    std::vector<long> x(static_cast<size_t>(n));
    std::iota(x.begin(), x.end(), 0L);
    return {x, x};
}

void BM_DrawOrders(benchmark::State& state) {
    const auto strata = WholeRow(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(PermuKernel::Draw(strata, kPermu, state.range(0)));
}

void BM_DrawOrdersAhead(benchmark::State& state) {
    const auto strata = WholeRow(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        MatFunc::ShuffleAhead(strata, kPermu);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        state.ResumeTiming();
        benchmark::DoNotOptimize(PermuKernel::Draw(strata, kPermu, state.range(0)));
    }
}

struct Problem {
    long n;
    Mat markers;
    std::shared_ptr<const PermuKernel::Table> table;
    Vec y;

    explicit Problem(long lines) : n(lines), markers(kMarkers, Vec(lines)), y(lines) {
        unsigned long s = 2026;
        auto next = [&s] {
            s = s * 6364136223846793005UL + 1442695040888963407UL;
            return s >> 11;
        };
        for (long i = 0; i < n; ++i) y[i] = static_cast<double>(next() % 1000) / 100.0;
        for (Vec& m : markers)
            for (double& v : m) v = next() % 2 ? 1.0 : -1.0;
        table = PermuKernel::Draw(WholeRow(n), kPermu, n);
    }
    void Prepare(Hend3_Permu& h) const {
        h.PushBackY(y);
        h.Init();
        h.PushBackX(Mat{Vec(static_cast<size_t>(n), 1.0)});
        h.PrepareF_Test(table);
    }
};

void IntervalScan(benchmark::State& state, bool given) {
    const Problem p(state.range(0));
    Hend3_Permu h(kPermu);
    p.Prepare(h);
    const long total = kMarkers - 10;  // one interval fewer per linkage group of 21 markers
    const long group = std::min(total, PermuKernel::ColumnsPerCall(p.n) / 2);
    auto left = [](long k) { return k + k / 20; };
    Vec F(static_cast<size_t>(total)), mx(kPermu);
    std::exception_ptr error;
    for (auto _ : state) {
        if (given)
            h.ScanColumnSets(
                total, group, 2,
                [&](long k, const double** cols) {
                    cols[0] = p.markers[left(k)].data();
                    cols[1] = p.markers[left(k) + 1].data();
                    return 2L;
                },
                [&](long k, double f) { F[k] = f; }, mx.data(), true, error);
        else
            h.ScanSets(
                total, group,
                [&](long k, Mat& set) {
                    set.resize(2);
                    set[0] = p.markers[left(k)];
                    set[1] = p.markers[left(k) + 1];
                },
                [&](long k, double f) { F[k] = f; }, mx.data(), true, error);
        benchmark::DoNotOptimize(mx.data());
    }
}

void BM_IntervalScanMade(benchmark::State& state) { IntervalScan(state, false); }
void BM_IntervalScanGiven(benchmark::State& state) { IntervalScan(state, true); }

}  // namespace

BENCHMARK(BM_DrawOrders)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawOrdersAhead)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IntervalScanMade)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IntervalScanGiven)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
