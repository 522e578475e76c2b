// Times the SNP pair engine's scan (scan_2D) on a population given by
// VARNEX_BENCH_GENO and VARNEX_BENCH_PHENO (see snp_scan_2d.sh), with the
// thread count as the argument, no 1D QTL in the background. The engine is
// the one the factory builds for the data (AA pairs of a DH; AA, AD, DA and
// DD pairs of an F2; their environment forms with several environments).
// Reports the time per tested pair, the heap allocations of a scan per pair,
// and whether the grid, p-values and degrees of freedom equal those of the
// one-thread scan bit for bit.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <vector>

#include "snp/MCIM_S_I.h"
#include "snp_bench.h"

namespace {

struct Tables {
    std::vector<MCIM_S::Mat> F, p;
    std::vector<double> df1, df2;
    bool operator==(const Tables& o) const { return F == o.F && p == o.p && df1 == o.df1 && df2 == o.df2; }
};

struct Setup {
    std::unique_ptr<data> popu;
    std::unique_ptr<MCIM_S> built;
    MCIM_S_I* engine = nullptr;
    Tables one_thread;
};

Tables tables_of(const MCIM_S& e) { return {e._F_2D, e._p_2D, e._df1_2D, e._df2_2D}; }

Setup& setup() {
    static Setup s = [] {
        Setup r;
        snpbench::build("bench/snp_scan_2d.sh", 0, r.popu, r.built);
        r.engine = dynamic_cast<MCIM_S_I*>(r.built.get());
        if (!r.engine) {
            std::cerr << "the data do not make a SNP pair engine\n";
            std::exit(1);
        }
        MCIM_S_I& e = *r.engine;
        e._QTL_SNP.assign(static_cast<std::size_t>(e._trait_num), MCIM_S::LVec());
        e.ObtainMissIndi_1D();
        e.candi_itvl_pair(e._candi_pair);
        g_Threads = 1;
        e.scan_2D();
        r.one_thread = tables_of(e);
        return r;
    }();
    return s;
}

void BM_SnpScan2D(benchmark::State& state) {
    Setup& s = setup();
    const double allocs = snpbench::timed_scans(state, [&] { s.engine->scan_2D(); });
    const double pairs = static_cast<double>(s.engine->_candi_pair[0][0].size());
    const double iters = static_cast<double>(state.iterations());
    state.counters["us_per_pair"] =
        benchmark::Counter(pairs * iters * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_pair"] = allocs / pairs;
    state.counters["same_as_1_thread"] = tables_of(*s.engine) == s.one_thread ? 1 : 0;
}
BENCHMARK(BM_SnpScan2D)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
