// Mixed-model costs: one full fit (MIVQUE, GLS with tests, LUP) for n
// observations with one random factor of n / 10 levels, and the Gibbs sampler
// at the engines' default sample size with ten fixed columns.
#include <benchmark/benchmark.h>

#include <iostream>
#include <vector>

#include "common/StatFunc.h"
#include "stats/mixed_model.h"

namespace {

typedef std::vector<double> vec;
typedef std::vector<std::vector<double>> mat;

// y = 10 + 0.5 x_1 + ... + u_level + e with normal deviates; covariates
// beyond the mean are normal too.
void build(mixed_model& m, long n, long levels, long fixed) {
    long seed = -20261212;
    mat X(fixed, vec(n, 1.0));
    for (long k = 1; k < fixed; ++k)
        for (long j = 0; j < n; ++j) X[k][j] = StatFunc::gasdev(seed);
    vec u(levels);
    for (double& v : u) v = 1.5 * StatFunc::gasdev(seed);
    mat U(levels, vec(n, 0.0));
    vec y(n);
    for (long j = 0; j < n; ++j) {
        const long level = j % levels;
        U[level][j] = 1.0;
        y[j] = 10.0 + u[level] + StatFunc::gasdev(seed);
        for (long k = 1; k < fixed; ++k) y[j] += 0.5 * X[k][j];
    }
    m.import_data(y);
    m.push_back_X(X);
    m.push_back_U(U);
    m.set_method(5, 1, 1);
}

void BM_Fit(benchmark::State& state) {
    const long n = state.range(0);
    for (auto _ : state) {
        mixed_model m;
        build(m, n, n / 10, 1);
        m.var_est();
        m.fixed_eff_est(true);
        m.random_eff_pre();
        benchmark::DoNotOptimize(m.Miu());
    }
}
BENCHMARK(BM_Fit)->Arg(250)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Gibbs(benchmark::State& state) {
    const long n = state.range(0);
    std::cout.setstate(std::ios::failbit);  // the sampler's console lines
    for (auto _ : state) {
        mixed_model m;
        build(m, n, 10, 10);
        m.MCMC(false, 20000);
        benchmark::DoNotOptimize(m.Miu());
    }
    std::cout.clear();
}
BENCHMARK(BM_Gibbs)->Arg(250)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
