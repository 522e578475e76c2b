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
// and of the founder-coded multi-way crosses (design 0 data_FwayRI_sib, 1
// data_EwayRI_sib with its 36 classes, 2 data_FwayIF2), 500 individuals on
// the same map:
//   BM_MT_xA/design, BM_MT_xD/design   xA or xD at every 1 cM, with the heap
//                     allocations per call;
//   BM_MT_ProductWalk/design  the class probabilities by the plain walk of
//                     G x G matrices (calcu_H, their product, row sums) on
//                     chromosome 0, per probability vector (items/s), to
//                     compare with BM_MT_xA's items/s;
//   BM_MT_X_mk/design X_mk_A and X_mk_D of every marker.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>

#include "../tests/crosses/founder_reference.h"
#include "../tests/crosses/multiway_reference.h"
#include "common/GenetFunc.h"
#include "common/GlobVarb.h"
#include "crosses/data_EightwayDH.h"
#include "crosses/data_EwayRI_sib.h"
#include "crosses/data_FwayIF2.h"
#include "crosses/data_FwayRI_sib.h"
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

const data_MT_IS& multiway_population(long design) {
    static const std::vector<long> markers(10, 20);
    using mt_fixture::population;
    static const std::unique_ptr<data_MT_IS> sib4 =
        population<data_FwayRI_sib>(markers, kLines, kSpacing, 4, true, 4);
    static const std::unique_ptr<data_MT_IS> sib8 =
        population<data_EwayRI_sib>(markers, kLines, kSpacing, 8, true, 8);
    static const std::unique_ptr<data_MT_IS> if2 = population<data_FwayIF2>(markers, kLines, kSpacing, 4, false, 2);
    return design == 0 ? *sib4 : design == 1 ? *sib8 : *if2;
}

template <class Fn>
void every_cM_mt(const data_MT& d, long chromosomes, Fn f) {
    for (long chr = 0; chr < chromosomes; ++chr) {
        for (long mk = 0; mk + 1 < d.mk_num_per_LG(chr); ++mk) {
            const double len = d.M_dst(chr, mk + 1);
            for (double at = 0.0; at < len; at += 1.0) f(chr, mk, GenetFunc::r(at), GenetFunc::r(len - at));
        }
    }
}

void multiway_coefficients(benchmark::State& state, bool dominance) {
    GlobVarb::reset_defaults();
    const data_MT_IS& d = multiway_population(state.range(0));
    std::vector<std::vector<double>> X;
    // The output's columns get their capacity once.
    if (dominance) {
        d.xD(X, 0, 0, 0, 0.01, 0.02);
    } else {
        d.xA(X, 0, 0, 0, 0.01, 0.02);
    }
    long calls = 0;
    const long before = g_allocs.load();
    for (auto _ : state) {
        every_cM_mt(d, d.LG_num(), [&](long chr, long mk, double rL, double rR) {
            if (dominance) {
                d.xD(X, 0, chr, mk, rL, rR);
            } else {
                d.xA(X, 0, chr, mk, rL, rR);
            }
            ++calls;
        });
        benchmark::DoNotOptimize(X.data());
    }
    state.counters["allocs_per_call"] = static_cast<double>(g_allocs.load() - before) / static_cast<double>(calls);
    state.SetItemsProcessed(calls * kLines);
}

void BM_MT_xA(benchmark::State& state) { multiway_coefficients(state, false); }
BENCHMARK(BM_MT_xA)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_MT_xD(benchmark::State& state) { multiway_coefficients(state, true); }
BENCHMARK(BM_MT_xD)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_MT_ProductWalk(benchmark::State& state) {
    GlobVarb::reset_defaults();
    const data_MT_IS& d = multiway_population(state.range(0));
    long items = 0;
    for (auto _ : state) {
        // A tenth of chromosome 0 is enough for a rate.
        for (long mk = 0; mk < 2; ++mk) {
            const double len = d.M_dst(0, mk + 1);
            for (double at = 0.5; at < len; at += 1.0) {
                for (long g = 0; g < kLines; ++g) {
                    benchmark::DoNotOptimize(
                        mt_fixture::probs(d, g, 0, mk, mk + 1, GenetFunc::r(at), GenetFunc::r(len - at), -1));
                    ++items;
                }
            }
        }
    }
    state.SetItemsProcessed(items);
}
BENCHMARK(BM_MT_ProductWalk)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_MT_X_mk(benchmark::State& state) {
    GlobVarb::reset_defaults();
    const data_MT_IS& d = multiway_population(state.range(0));
    std::vector<std::vector<std::vector<double>>> A, D;
    for (auto _ : state) {
        d.X_mk_A(0, A);
        d.X_mk_D(0, D);
        benchmark::DoNotOptimize(A.data());
        benchmark::DoNotOptimize(D.data());
    }
    state.SetItemsProcessed(state.iterations() * d.ttl_mk_num() * kLines);
}
BENCHMARK(BM_MT_X_mk)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
