// Permutation F test of two test columns against 1000 permuted orders, at 250
// and 1000 individuals; items_per_second is tests per second. The threaded
// case runs eight threads on one shared engine, as the pair selections do.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <vector>

#include "stats/Hend3_Permu.h"
#include "stats/Hend3_ST.h"

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;

// Sizes both the fixture's orders and the engines built on them, so the two counts must stay
// equal.
constexpr long kPermu = 1000;
constexpr long kSets = 64;

struct Fixture {
    Vec y;
    Mat background;
    std::vector<std::vector<long>> orders;
    std::vector<Mat> sets;

    // The seed is fixed and y, the orders and the test sets draw from one stream in that order, so
    // an added or moved draw changes all data after it. Background column 0 is constant 1 and
    // column 1 alternates 0, 1.
    explicit Fixture(long n) : y(n), background{Vec(n, 1.0), Vec(n)}, orders(kPermu, std::vector<long>(n)) {
        unsigned long s = 12345;
        // The shift drops the low bits, which repeat with short periods in a generator modulo a
        // power of two and would show in the small remainders taken below.
        auto next = [&s] {
            s = s * 6364136223846793005UL + 1442695040888963407UL;
            return s >> 11;
        };
        for (long i = 0; i < n; ++i) {
            y[i] = std::sin(0.1 * i) + static_cast<double>(next() % 1000) / 1000.0;
            background[1][i] = static_cast<double>(i % 2);
        }
        for (auto& o : orders) {
            for (long i = 0; i < n; ++i) o[i] = i;
            // Position i swaps with one of 0..i, so each order stays a permutation of 0..n-1; for
            // n = 250 the first swap picks from 0..249.
            for (long i = n - 1; i > 0; --i) std::swap(o[i], o[next() % (i + 1)]);
        }
        sets.assign(kSets, Mat(2, Vec(n)));
        // Remainders 0, 1, 2 become the values -1, 0, 1.
        for (auto& T : sets)
            for (auto& c : T)
                for (long i = 0; i < n; ++i) c[i] = static_cast<double>(next() % 3) - 1.0;
    }

    // Feeds the engine and absorbs the background.
    void Prepare(Hend3_Permu& h) const {
        h.PushBackY(y);
        h.Init();
        h.PushBackX(background);
        h.PrepareF_Test(orders);
    }
};

void BM_PermuFTest(benchmark::State& state) {
    const long n = state.range(0);
    Fixture f(n);
    Hend3_Permu h(kPermu);
    f.Prepare(h);
    Vec F;
    long k = 0;
    for (auto _ : state) {
        h.F_Test(f.sets[k++ % kSets], F, true);
        benchmark::DoNotOptimize(F.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PermuFTest)->Arg(250)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_PermuFTest8Threads(benchmark::State& state) {
    const long n = state.range(0);
    const long batch = 256;
    Fixture f(n);
    Hend3_Permu h(kPermu);
    f.Prepare(h);
    // One result vector per k, so threads sharing the engine do not write to the same output.
    std::vector<Vec> F(batch);
    for (auto _ : state) {
#pragma omp parallel for num_threads(8) schedule(dynamic, 4)
        // With 256 tests over 64 sets, each set is tested four times per batch.
        for (long k = 0; k < batch; ++k) h.F_Test(f.sets[k % kSets], F[k], true);
        benchmark::DoNotOptimize(F.data());
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
// Wall time is the basis of the rate, since the main thread's CPU time would leave out the other
// threads' work.
BENCHMARK(BM_PermuFTest8Threads)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One background preparation: residuals and the (P + 1) x n order matrix.
void BM_PermuPrepare(benchmark::State& state) {
    const long n = state.range(0);
    Fixture f(n);
    for (auto _ : state) {
        // Built inside the loop so each iteration prepares a fresh engine; its construction and
        // destruction are timed too.
        Hend3_Permu h(kPermu);
        f.Prepare(h);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PermuPrepare)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond);

// The plain F test of two columns against a two-column background.
void BM_FTest(benchmark::State& state) {
    const long n = state.range(0);
    Fixture f(n);
    Hend3_ST h;
    h.PushBackY(f.y);
    h.Init();
    h.PushBackX(f.background);
    h.PrepareF_Test();
    double F = 0;
    long k = 0;
    for (auto _ : state) benchmark::DoNotOptimize(h.F_Test(f.sets[k++ % kSets], F, true));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FTest)->Arg(250)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
