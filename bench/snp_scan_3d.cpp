// Times the SNP triplet engine's 3D scan (scan_3D, every triplet of SNPs) on
// a population given by VARNEX_BENCH_GENO and VARNEX_BENCH_PHENO (see
// snp_scan_3d.sh), with the thread count as the argument, 1000 permutations
// and no QTL or pairs in the background. Reports the time per tested
// triplet, the heap allocations of a scan per triplet, and whether the grid,
// the permutation maxima and the degrees of freedom equal those of the
// one-thread scan bit for bit.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "common/GlobVarb.h"
#include "snp/MCIM_S_T.h"
#include "snp_bench.h"

namespace {

struct Tables {
    std::vector<std::vector<MCIM_S::Mat>> F;
    std::vector<MCIM_S::Vec> max_F;
    std::vector<double> df1, df2;
    bool operator==(const Tables& o) const { return F == o.F && max_F == o.max_F && df1 == o.df1 && df2 == o.df2; }
};

struct Setup {
    std::unique_ptr<data> popu;
    std::unique_ptr<MCIM_S_T> engine;
    Tables one_thread;
};

Tables tables_of(const MCIM_S& e) { return {e._F_3D, e._max_F_3D, e._df1_3D, e._df2_3D}; }

Setup& setup() {
    static Setup s = [] {
        Setup r;
        r.popu.reset(snpbench::read_population("bench/snp_scan_3d.sh"));
        g_3D_scan = true;
        r.engine.reset(new MCIM_S_T(r.popu.get()));
        MCIM_S_T& e = *r.engine;
        e.init(1000);
        e._snp_num = r.popu->ttl_mk_num();
        e._QTL_SNP.assign(static_cast<std::size_t>(e._trait_num), MCIM_S::LVec());
        e._epi_SNP.assign(static_cast<std::size_t>(e._trait_num), MCIM_S::LMat(2));
        e.ObtainMissIndi_1D();
        e.ObtainMissIndi_2D();
        e.candi_itvl_triplet(e._candi_tri);
        g_Threads = 1;
        e.scan_3D();
        r.one_thread = tables_of(e);
        return r;
    }();
    return s;
}

void BM_SnpScan3D(benchmark::State& state) {
    Setup& s = setup();
    const double allocs = snpbench::timed_scans(state, [&] { s.engine->scan_3D(); });
    const double triplets = static_cast<double>(s.engine->_candi_tri[0][0].size());
    const double iters = static_cast<double>(state.iterations());
    state.counters["triplets"] = triplets;
    state.counters["us_per_triplet"] =
        benchmark::Counter(triplets * iters * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_triplet"] = allocs / triplets;
    state.counters["same_as_1_thread"] = tables_of(*s.engine) == s.one_thread ? 1 : 0;
}
BENCHMARK(BM_SnpScan3D)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
