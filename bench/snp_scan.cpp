// Times the SNP engines' scan (scan_1D) on a population given by
// VARNEX_BENCH_GENO and VARNEX_BENCH_PHENO (see snp_scan.sh), with the thread
// count as the argument and the default 1000 permutations. Reports the time
// per SNP per permutation, the heap allocations of a scan per SNP, and
// whether the tables equal those of the one-thread scan bit for bit.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "snp_bench.h"

namespace {

struct Tables {
    std::vector<std::vector<double>> F, p, max;
    std::vector<double> df1, df2;
    bool operator==(const Tables& o) const {
        return F == o.F && p == o.p && max == o.max && df1 == o.df1 && df2 == o.df2;
    }
};

struct Setup {
    std::unique_ptr<data> popu;
    std::unique_ptr<MCIM_S> engine;
    Tables one_thread;
};

Tables tables_of(const MCIM_S& e) {
    return {e._F_1D, e._p_1D_permu, e._max_F_1D, e._df1_1D, e._df2_1D};
}

Setup& setup() {
    static Setup s = [] {
        Setup r;
        g_MapEpi = false;
        // The engine of the design: an F2 in two environments tests four columns.
        snpbench::build("bench/snp_scan.sh", g_PermuTimes, r.popu, r.engine);
        g_Threads = 1;
        r.engine->scan_1D();
        r.one_thread = tables_of(*r.engine);
        return r;
    }();
    return s;
}

void BM_SnpScan(benchmark::State& state) {
    Setup& s = setup();
    const double allocs = snpbench::timed_scans(state, [&] { s.engine->scan_1D(); });
    const double snps = static_cast<double>(s.engine->_snp_num);
    const double iters = static_cast<double>(state.iterations());
    state.counters["ns_per_snp_permu"] = benchmark::Counter(
        snps * static_cast<double>(g_PermuTimes) * iters * 1e-9,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_snp"] = allocs / snps;
    state.counters["same_as_1_thread"] = tables_of(*s.engine) == s.one_thread ? 1 : 0;
}
BENCHMARK(BM_SnpScan)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
