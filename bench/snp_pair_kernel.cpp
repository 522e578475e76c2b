// Times the blocked SNP pair kernel alone on a DH-like panel of S SNPs x 500
// lines (codes -1/1, 1% missing, the mean and two QTL columns in the
// background), every pair tested in bands of rows as the banded scan tests
// them: arguments SNPs, threads and traits (1: one trait's F test; 2: the
// joint test of a group of two). Reports the pairs a second and the
// multiply-adds of the matrix products a second (the kernel's share of the
// machine's peak).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "snp/SnpPairKernel.h"

namespace {

void PairKernel(benchmark::State& state) {
    const long S = state.range(0), n = 500;
    const int threads = static_cast<int>(state.range(1));
    const long traits = state.range(2);
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<std::vector<double>> codes(static_cast<std::size_t>(S), std::vector<double>(n));
    std::vector<std::vector<long>> miss(static_cast<std::size_t>(S));
    for (long s = 0; s < S; ++s)
        for (long l = 0; l < n; ++l) {
            codes[s][l] = (s > 0 && u(rng) > 0.02) ? codes[s - 1][l] : (u(rng) < 0.5 ? -1.0 : 1.0);
            if (u(rng) < 0.01) miss[s].push_back(l);
        }
    std::vector<double> mean(n, 1.0);
    std::vector<std::vector<double>> y(static_cast<std::size_t>(traits), std::vector<double>(n));
    std::vector<const double*> Y;
    for (long a = 0; a < traits; ++a) {
        for (long l = 0; l < n; ++l) y[a][l] = 0.8 * codes[S / 3][l] + (0.6 - 0.2 * a) * codes[2 * S / 3][l] + u(rng);
        Y.push_back(y[a].data());
    }
    const std::vector<const double*> Z{mean.data(), codes[S / 3].data(), codes[2 * S / 3].data()};
    SnpPairKernel K = traits > 1 ? SnpPairKernel(n, Y, Z, {}) : SnpPairKernel(n, Y[0], Z, {});
    K.SetSnps(
        S, 1, {0}, {0}, [&](long s, long, double* x) { std::copy(codes[s].begin(), codes[s].end(), x); },
        [&](long s) -> const std::vector<long>& { return miss[s]; });
    const long block = std::max(1L, 262144 / (S - 1));
    std::vector<SnpPairKernel::Test> out;
    std::vector<char> plain;
    double pairs = 0, madds = 0;
    for (auto _ : state) {
        for (long r0 = 0; r0 < S - 1; r0 += block) {
            const long r1 = std::min(S - 1, r0 + block);
            long Q = 0;
            for (long r = r0; r < r1; ++r) Q += S - 1 - r;
            out.resize(static_cast<std::size_t>(Q));
            plain.resize(static_cast<std::size_t>(Q));
            K.TestRows(r0, r1, false, threads, out.data(), plain.data());
            pairs += static_cast<double>(Q);
            madds += K.MultiplyAdds(r0, r1);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["pairs/s"] = benchmark::Counter(pairs, benchmark::Counter::kIsRate);
    state.counters["madd/s"] = benchmark::Counter(madds, benchmark::Counter::kIsRate);
}

BENCHMARK(PairKernel)->Args({2000, 1, 1})->Args({2000, 8, 1})->Args({10000, 1, 1})->Args({10000, 8, 1})
    ->Args({10000, 1, 2})->Args({10000, 8, 2})->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
