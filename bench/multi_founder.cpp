// Times the founder probabilities and contrasts of multi-parent DH
// populations of 4, 8 and 16 founders, 500 lines, 10 chromosomes of 20
// markers 5 cM apart:
//   BM_xA/F           xA at every 1 cM of the genome (one pass per iteration),
//                     with the heap allocations per call once the output has
//                     its capacity;
//   BM_ProductWalk/F  the same founder probabilities by the plain walk (full
//                     F x F matrices, their product, row sums) on chromosome 0,
//                     to compare per probability vector (items/s);
//   BM_X_mk_A/F/T     the marker contrast matrix on T threads.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>

#include "../tests/crosses/founder_reference.h"
#include "common/GenetFunc.h"
#include "common/GlobVarb.h"
#include "crosses/data_EightwayDH.h"
#include "crosses/data_FourwayDH.h"
#include "crosses/data_SixteenwayDH.h"

#include "../tests/doubles/counting_new.h"

namespace {

constexpr long kLines = 500;
constexpr double kSpacing = 5.0;

const data_MP& founder_population(long F) {
    static const std::vector<long> markers(10, 20);
    using founder_ref::population;
    static const std::unique_ptr<data_MP> p4 = population<data_FourwayDH>(markers, kLines, kSpacing, 4, false);
    static const std::unique_ptr<data_MP> p8 = population<data_EightwayDH>(markers, kLines, kSpacing, 8, false);
    static const std::unique_ptr<data_MP> p16 = population<data_SixteenwayDH>(markers, kLines, kSpacing, 16, false);
    return F == 4 ? *p4 : F == 8 ? *p8 : *p16;
}

// Calls f(chr, mk, rL, rR) at every 1 cM of chromosomes 0 .. chromosomes-1.
template <class Fn>
void every_cM(const data_MP& d, long chromosomes, Fn f) {
    for (long chr = 0; chr < chromosomes; ++chr) {
        for (long mk = 0; mk + 1 < d.mk_num_per_LG(chr); ++mk) {
            const double len = d.M_dst(chr, mk + 1);
            for (double at = 0.0; at < len; at += 1.0) f(chr, mk, GenetFunc::r(at), GenetFunc::r(len - at));
        }
    }
}

void BM_xA(benchmark::State& state) {
    GlobVarb::reset_defaults();
    const data_MP& d = founder_population(state.range(0));
    std::vector<std::vector<double>> X;
    d.xA(X, 0, 0, 0, 0.01, 0.02);
    long calls = 0;
    const long before = g_allocs.load();
    for (auto _ : state) {
        every_cM(d, d.LG_num(), [&](long chr, long mk, double rL, double rR) {
            d.xA(X, 0, chr, mk, rL, rR);
            ++calls;
        });
        benchmark::DoNotOptimize(X.data());
    }
    state.counters["allocs_per_call"] = static_cast<double>(g_allocs.load() - before) / static_cast<double>(calls);
    state.SetItemsProcessed(calls * kLines);
}
BENCHMARK(BM_xA)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_ProductWalk(benchmark::State& state) {
    GlobVarb::reset_defaults();
    const data_MP& d = founder_population(state.range(0));
    long items = 0;
    for (auto _ : state) {
        every_cM(d, 1, [&](long chr, long mk, double rL, double rR) {
            for (long g = 0; g < kLines; ++g) {
                benchmark::DoNotOptimize(founder_ref::probs(d, false, g, chr, mk, mk + 1, rL, rR));
                ++items;
            }
        });
    }
    state.SetItemsProcessed(items);
}
BENCHMARK(BM_ProductWalk)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_X_mk_A(benchmark::State& state) {
    GlobVarb::reset_defaults();
    const data_MP& d = founder_population(state.range(0));
    g_Threads = state.range(1);
    std::cout.setstate(std::ios::failbit);  // keep the thread lines out of the table
    std::vector<std::vector<std::vector<double>>> X;
    for (auto _ : state) {
        d.X_mk_A(0, X);
        benchmark::DoNotOptimize(X.data());
    }
    std::cout.clear();
    state.SetItemsProcessed(state.iterations() * d.ttl_mk_num() * kLines);
}
BENCHMARK(BM_X_mk_A)
    ->ArgsProduct({{4, 8, 16}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
