// Times the interval-pair selection and the 2D genome scan of the epistasis
// engine on a population given by VARNEX_BENCH_MAP and VARNEX_BENCH_TXT (see
// scan_2d.sh), with the thread count as the argument and the default 1000
// permutations. Also counts the heap allocations of a scan, and how many
// more a scan with twice the test points per axis makes.
//
// With VARNEX_BENCH_TXT1 .. VARNEX_BENCH_TXT3 in place of VARNEX_BENCH_TXT
// (one set of 1, 2 and 3 traits of the same lines) it times the same two
// steps of the epistasis engine of trait groups, by traits (first argument)
// and threads (second), and says whether the scan's F values and
// permutation maxima equal those of one thread bit for bit. Sets of an F2
// are scanned by the engine with AA, AD, DA and DD (four columns a pair).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "models/epistasis/MCIM_DI_B.h"
#include "models/epistasis/MCIM_I.h"
#include "models/multitrait/MCIM_MV_DI_B.h"
#include "models/multitrait/MCIM_MV_I.h"
#include "selection/mk_slct_DI_B.h"
#include "selection/mk_slct_I.h"
#include "selection/mk_slct_MV_DI_B.h"
#include "selection/mk_slct_MV_I.h"

#include "interval_bench.h"

namespace {

// A selector with the 1D selection done; the pair selection is timed on
// copies of it.
mk_slct_I* new_selector(data* d) {
    if (d->popu_type() == 5) return new mk_slct_DI_B(d);
    return new mk_slct_I(d);
}

struct Setup {
    std::unique_ptr<data> popu;
    std::unique_ptr<MCIM_I> engine;
};

data* population() {
    static std::unique_ptr<data> popu = intervalbench::read_population("bench/scan_2d.sh");
    return popu.get();
}

// An engine after its single-locus stage and pair selection.
MCIM_I& engine() {
    static std::unique_ptr<MCIM_I> e = [] {
        std::cout.setstate(std::ios::failbit);
        // An F2 is scanned by its own engine, with the four pair columns.
        data* d = population();
        std::unique_ptr<MCIM_I> r(d->popu_type() == 5 ? static_cast<MCIM_I*>(new MCIM_DI_B(d, new_selector(d)))
                                                      : new MCIM_I(d, new_selector(d)));
        r->init(g_PermuTimes);
        r->MapQTL();
        r->_mk_slct->SlctMkItvlPair();
        r->_mk_slct->candi_itvl_pair(r->_candi_itvl_pair);
        std::cout.clear();
        return r;
    }();
    return *e;
}

void BM_PairSelection(benchmark::State& state) {
    g_Threads = static_cast<int>(state.range(0));
    std::cout.setstate(std::ios::failbit);
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<mk_slct_I> s(new_selector(population()));
        s->ScltMkItvl(g_PermuTimes);
        state.ResumeTiming();
        s->SlctMkItvlPair();
    }
    std::cout.clear();
}

long scan(MCIM_I& e) {
    e.scan_2D();
    return static_cast<long>(e._F_2D[0].size());
}

void BM_Scan2D(benchmark::State& state) {
    MCIM_I& e = engine();
    g_Threads = static_cast<int>(state.range(0));
    std::cout.setstate(std::ios::failbit);
    long allocs = 0;
    for (auto _ : state) allocs += intervalbench::allocs_of([&] { scan(e); });
    const long points = static_cast<long>(e._F_2D[0].size());
    intervalbench::scan_alloc_counters(state, allocs, points, [&] { return scan(e); });
    std::cout.clear();
    state.counters["candidate_pairs"] = static_cast<double>(e._candi_itvl_pair[0][0].size());
}

// ---- trait groups ------------------------------------------------------------

struct GroupSetup {
    std::unique_ptr<data> popu;
    std::unique_ptr<MCIM_MV_I> engine;
};

const char* group_file(long traits) { return std::getenv(("VARNEX_BENCH_TXT" + std::to_string(traits)).c_str()); }

// The group selector of the population's design.
mk_slct* new_group_selector(data* d) {
    if (d->popu_type() == 5) return new mk_slct_MV_DI_B(d);
    return new mk_slct_MV_I(d);
}

// The set of `traits` traits, read once, after its single-locus stage and
// pair selection.
GroupSetup& group_setup(long traits) {
    static std::map<long, GroupSetup> all;
    GroupSetup& r = all[traits];
    if (r.engine) return r;
    r.popu.reset(data_creator::malloc_data(0, std::getenv("VARNEX_BENCH_MAP"), "", group_file(traits)));
    data* d = r.popu.get();
    if (d->popu_type() == 5)
        r.engine.reset(new MCIM_MV_DI_B(d, new_group_selector(d)));
    else
        r.engine.reset(new MCIM_MV_I(d, new_group_selector(d)));
    std::cout.setstate(std::ios::failbit);
    MCIM_MV_I& e = *r.engine;
    e.init(g_PermuTimes);
    e.MapQTL();
    e._mk_slct->SlctMkItvlPair();
    e._mk_slct->candi_itvl_pair(e._candi_itvl_pair);
    std::cout.clear();
    return r;
}

void BM_GroupPairSelection(benchmark::State& state) {
    GroupSetup& s = group_setup(state.range(0));
    intervalbench::threads(state.range(1));
    std::cout.setstate(std::ios::failbit);
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<mk_slct> sel(new_group_selector(s.popu.get()));
        sel->ScltMkItvl(g_PermuTimes);
        state.ResumeTiming();
        sel->SlctMkItvlPair();
    }
    std::cout.clear();
}

void BM_GroupScan2D(benchmark::State& state) {
    MCIM_MV_I& e = *group_setup(state.range(0)).engine;
    static std::map<long, std::pair<std::vector<std::vector<double>>, std::vector<std::vector<double>>>> one_thread;
    intervalbench::threads(state.range(1));
    std::cout.setstate(std::ios::failbit);
    long allocs = 0;
    for (auto _ : state) allocs += intervalbench::allocs_of([&] { scan(e); });
    auto& ref = one_thread[state.range(0)];
    if (state.range(1) == 1) ref = {e._F_2D, e._max_F_2D};
    const bool same = ref.first == e._F_2D && ref.second == e._max_F_2D;
    const long points = static_cast<long>(e._F_2D[0].size());
    intervalbench::scan_alloc_counters(state, allocs, points, [&] { return scan(e); });
    scan(e);
    std::cout.clear();
    state.counters["candidate_pairs"] = static_cast<double>(e._candi_itvl_pair[0][0].size());
    state.counters["same_as_1_thread"] = same ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<long> threads{1, 2, 4, 8};
    if (std::getenv("VARNEX_BENCH_TXT")) {
        for (long n : threads)
            benchmark::RegisterBenchmark("BM_PairSelection", BM_PairSelection)
                ->Arg(n)->Unit(benchmark::kMillisecond)->UseRealTime();
        for (long n : threads)
            benchmark::RegisterBenchmark("BM_Scan2D", BM_Scan2D)->Arg(n)->Unit(benchmark::kMillisecond)->UseRealTime();
    } else {
        std::vector<long> sets;
        for (long k : {1L, 2L, 3L})
            if (group_file(k)) sets.push_back(k);
        if (sets.empty() || !std::getenv("VARNEX_BENCH_MAP")) {
            std::cerr << "set VARNEX_BENCH_MAP and VARNEX_BENCH_TXT, or VARNEX_BENCH_TXT1..3 (bench/scan_2d.sh does)\n";
            return 1;
        }
        for (long k : sets)
            for (long n : threads)
                benchmark::RegisterBenchmark("BM_GroupPairSelection", BM_GroupPairSelection)
                    ->Args({k, n})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
        for (long k : sets)
            for (long n : threads)
                benchmark::RegisterBenchmark("BM_GroupScan2D", BM_GroupScan2D)
                    ->Args({k, n})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
