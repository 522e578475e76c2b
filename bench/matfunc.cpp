// Timing of the routines at the heart of the permutation F tests: the SVD
// pseudo-inverse of X'X blocks and the quadratic forms a'Ba, at the orders the
// genome scans use (2 x 2 to 40 x 40).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "common/MatFunc.h"

namespace {

// A symmetric positive semi-definite X'X of order n with a few redundant
// columns (rank deficient, as designs with collinear cofactors are).
std::vector<double> gram_block(long n) {
    const long rows = 3 * n + 5;
    std::vector<std::vector<double>> X(n, std::vector<double>(rows));
    for (long c = 0; c < n; ++c)
        for (long r = 0; r < rows; ++r)
            X[c][r] = (c % 5 == 4 && c > 0) ? X[c - 1][r] : std::sin(0.7 * r + 1.9 * c) + ((r + c) % 3 == 0);
    std::vector<double> B(n * n);
    for (long i = 0; i < n; ++i)
        for (long j = 0; j < n; ++j) {
            double s = 0.0;
            for (long r = 0; r < rows; ++r) s += X[i][r] * X[j][r];
            B[i * n + j] = s;
        }
    return B;
}

// The same block as a container of rows.
MatFunc::Matrix as_rows(const std::vector<double>& B, long n) {
    MatFunc::Matrix M(n, MatFunc::Vec(n));
    for (long i = 0; i < n; ++i)
        for (long j = 0; j < n; ++j) M[i][j] = B[i * n + j];
    return M;
}

void BM_SVDInversion_raw(benchmark::State& state) {
    const long n = state.range(0);
    const std::vector<double> B = gram_block(n);
    std::vector<double> A(B.size());
    for (auto _ : state) {
        A = B;
        benchmark::DoNotOptimize(MatFunc::SVDInversion_(A.data(), n, 1e-8));
        benchmark::ClobberMemory();
    }
}

// The decomposition alone, to separate it from forming the inverse.
void BM_SVDCMP_raw(benchmark::State& state) {
    const long n = state.range(0);
    const std::vector<double> B = gram_block(n);
    std::vector<double> A(B.size()), w(n), v(n * n);
    for (auto _ : state) {
        A = B;
        MatFunc::SVDCMP(A.data(), w.data(), v.data(), n, n, 1e-8);
        benchmark::ClobberMemory();
    }
}

void BM_SVDInversion_container(benchmark::State& state) {
    const long n = state.range(0);
    const MatFunc::Matrix M0 = as_rows(gram_block(n), n);
    MatFunc::Matrix M = M0;
    for (auto _ : state) {
        for (long i = 0; i < n; ++i) M[i] = M0[i];
        benchmark::DoNotOptimize(MatFunc::SVDInversion(M, 1e-8));
        benchmark::ClobberMemory();
    }
}

void BM_At_B_A_vector(benchmark::State& state) {
    const long n = state.range(0);
    const MatFunc::Matrix M = as_rows(gram_block(n), n);
    MatFunc::Vec a(n);
    for (long i = 0; i < n; ++i) a[i] = 0.1 * i - 1.0;
    for (auto _ : state) benchmark::DoNotOptimize(MatFunc::At_B_A(a, M));
}

void BM_At_B_A_raw(benchmark::State& state) {
    const long n = state.range(0);
    const std::vector<double> B = gram_block(n);
    std::vector<double> a(n);
    for (long i = 0; i < n; ++i) a[i] = 0.1 * i - 1.0;
    for (auto _ : state) benchmark::DoNotOptimize(MatFunc::At_B_A___(a.data(), B.data(), 0, n));
}

void Orders(benchmark::internal::Benchmark* b) {
    for (long n : {2, 4, 8, 12, 16, 20, 30, 40}) b->Arg(n);
}

}  // namespace

BENCHMARK(BM_SVDInversion_raw)->Apply(Orders);
BENCHMARK(BM_SVDCMP_raw)->Apply(Orders);
BENCHMARK(BM_SVDInversion_container)->Apply(Orders);
BENCHMARK(BM_At_B_A_vector)->Apply(Orders);
BENCHMARK(BM_At_B_A_raw)->Apply(Orders);

BENCHMARK_MAIN();
