// Mixed-model costs: one full fit (MIVQUE, GLS with tests, LUP) for n
// observations with one random factor of n / 10 levels, the Gibbs sampler
// at the engines' default sample size with ten fixed columns, and the
// variance-covariance model of a trait group (MINQUE(1), blocks and lines
// random) of 1000 lines in 2 replications with 2 and 5 traits: its time
// and the growth of the peak resident memory over the run ("peak_MB"; an
// n x n matrix of the 2000 observations alone would take 32 MB).
#include <benchmark/benchmark.h>

#include <iostream>
#include <vector>

#include <omp.h>
#include <sys/resource.h>

#include "common/StatFunc.h"
#include "stats/GroupCovModel.h"
#include "stats/mixed_model.h"
#include "stats/mixed_model_MV.h"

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
        const long level = levels > 0 ? j % levels : -1;
        if (level >= 0) U[level][j] = 1.0;
        y[j] = 10.0 + (level >= 0 ? u[level] : 0.0) + StatFunc::gasdev(seed);
        for (long k = 1; k < fixed; ++k) y[j] += 0.5 * X[k][j];
    }
    m.import_data(y);
    m.push_back_X(X);
    if (levels > 0) m.push_back_U(U);
    m.set_method(5, 1, 1);
}

// CPU seconds of the whole process so far (every thread).
double process_cpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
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

// What the Gibbs sampler fits before its chain in the final model of a 1D
// run: n observations, the mean and two QTL columns, no random factor
// (MIVQUE, GLS, LUP), the model copied from a prototype as the engines build
// one per trait.
void BM_FinalModelFit(benchmark::State& state) {
    const long n = state.range(0);
    mixed_model proto;
    build(proto, n, 0, 3);
    for (auto _ : state) {
        mixed_model m = proto;
        m.var_est();
        m.fixed_eff_est(false);
        m.random_eff_pre();
        benchmark::DoNotOptimize(m.Miu());
    }
}
BENCHMARK(BM_FinalModelFit)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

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

// Runs of the sampler (20000 kept draws) on copies of proto, their CPU per
// run (every thread) in "cpu_ms".
void time_chains(benchmark::State& state, const mixed_model& proto) {
    const double cpu0 = process_cpu();
    for (auto _ : state) {
        mixed_model m = proto;
        m.MCMC(false, 20000);
        benchmark::DoNotOptimize(m.Miu());
    }
    state.counters["cpu_ms"] = 1e3 * (process_cpu() - cpu0) / static_cast<double>(state.iterations());
}

// The final model of a 1D mapping run: 1000 lines, the mean and four QTL
// columns, no random factor, 20000 kept draws (220000 iterations), on
// 1 .. 8 threads; "cpu_ms" is the CPU of every thread a run.
void BM_GibbsFinalModel(benchmark::State& state) {
    const int saved = omp_get_max_threads();
    omp_set_num_threads(static_cast<int>(state.range(0)));
    std::cout.setstate(std::ios::failbit);
    mixed_model proto;
    build(proto, 1000, 0, 5);
    time_chains(state, proto);
    std::cout.clear();
    omp_set_num_threads(saved);
}
BENCHMARK(BM_GibbsFinalModel)->DenseRange(1, 4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The final model of a selection run with many environments: E
// environments of 6 lines, the mean and four QTL codes fixed, the
// environments and the four QTL by environment interactions random
// (5 + 5 E effects), 20000 kept draws on one thread. Most of W'W is 0 (an
// environment's columns meet only the fixed ones and each other); "cpu_ms"
// is the CPU of a run, the MIVQUE start included.
void BM_GibbsEnvironments(benchmark::State& state) {
    const int saved = omp_get_max_threads();
    omp_set_num_threads(1);
    std::cout.setstate(std::ios::failbit);
    const long E = state.range(0), L = 6, Q = 4, n = E * L;
    long seed = -20261216;
    mat X(Q + 1, vec(n, 1.0)), code(Q, vec(L));
    for (vec& c : code)
        for (double& v : c) v = static_cast<double>(static_cast<long>(3.0 * StatFunc::ran1(seed)) - 1);
    vec y(n);
    mat U_env(E, vec(n, 0.0));
    for (long e = 0; e < E; ++e) {
        const double env_effect = StatFunc::gasdev(seed);
        for (long l = 0; l < L; ++l) {
            const long j = e * L + l;
            U_env[e][j] = 1.0;
            y[j] = 100.0 + env_effect + 0.5 * StatFunc::gasdev(seed);
            for (long q = 0; q < Q; ++q) {
                X[q + 1][j] = code[q][l];
                y[j] += (q == 0 ? 1.0 : 0.3) * code[q][l];
            }
        }
    }
    mixed_model proto;
    proto.import_data(y);
    proto.push_back_X(X);
    for (long q = 0; q < Q; ++q) {
        mat U(E, vec(n, 0.0));
        for (long j = 0; j < n; ++j) U[j / L][j] = X[q + 1][j];
        proto.push_back_U(U);
    }
    proto.push_back_U(U_env);
    time_chains(state, proto);
    std::cout.clear();
    omp_set_num_threads(saved);
}
BENCHMARK(BM_GibbsEnvironments)->Arg(50)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peak resident memory of the process so far, in MB.
double peak_MB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void BM_GroupCovariance(benchmark::State& state) {
    const long traits = state.range(0);
    const long lines = 1000, reps = 2, n = lines * reps;
    long seed = -20261213;
    mat U_rep(reps, vec(n, 0.0)), U_line(lines, vec(n, 0.0));
    mat Y(traits, vec(n, 0.0));
    for (long k = 0; k < traits; ++k) {
        vec g(lines);
        for (double& v : g) v = StatFunc::gasdev(seed);
        for (long r = 0; r < reps; ++r)
            for (long i = 0; i < lines; ++i) Y[k][r * lines + i] = 10.0 + 0.3 * r + g[i] + StatFunc::gasdev(seed);
    }
    for (long r = 0; r < reps; ++r)
        for (long i = 0; i < lines; ++i) {
            U_rep[r][r * lines + i] = 1.0;
            U_line[i][r * lines + i] = 1.0;
        }
    const double before = peak_MB();
    for (auto _ : state) {
        mixed_model_MV m;
        m.import_data(Y);
        m.push_back_X(vec(n, 1.0));
        m.push_back_U(U_rep);
        m.push_back_U(U_line);
        m.set_method(1, 1, 1);
        m.var_est();
        mat c;
        m.var_cmp(c);
        benchmark::DoNotOptimize(c);
    }
    state.counters["peak_MB"] = peak_MB() - before;
}
BENCHMARK(BM_GroupCovariance)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same model as the correlations of a trait group fit it, line by line:
// two traits of lines in 2 environments x 2 replications (blocks,
// environments, lines and lines by environments random).
void BM_GroupCovModel(benchmark::State& state) {
    const long lines = state.range(0), envs = 2, reps = 2, n = lines * envs * reps;
    long seed = -20261215;
    GroupCovModel::Factor rep, env, line;
    rep.levels = reps;
    env.levels = envs;
    line.levels = lines;
    mat Y(2, vec(n, 0.0));
    vec g(lines);
    for (double& v : g) v = StatFunc::gasdev(seed);
    for (long e = 0, r0 = 0; e < envs; ++e)
        for (long r = 0; r < reps; ++r)
            for (long i = 0; i < lines; ++i, ++r0) {
                rep.level.push_back(r);
                env.level.push_back(e);
                line.level.push_back(i);
                Y[0][r0] = 10.0 + e + 0.3 * r + g[i] + StatFunc::gasdev(seed);
                Y[1][r0] = 5.0 + 0.5 * g[i] + StatFunc::gasdev(seed);
            }
    const double before = peak_MB();
    for (auto _ : state) {
        GroupCovModel m;
        m.fit(Y, mat(1, vec(n, 1.0)), {rep, env}, line, &env);
        benchmark::DoNotOptimize(m.components());
    }
    state.counters["peak_MB"] = peak_MB() - before;
}
BENCHMARK(BM_GroupCovModel)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
