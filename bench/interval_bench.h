// What the interval-engine benchmarks share: the population their script
// names in VARNEX_BENCH_MAP and VARNEX_BENCH_TXT, the thread count of a timed
// run, and the heap-allocation counters of a timed scan.
#ifndef VARNEX_BENCH_INTERVAL_BENCH_H
#define VARNEX_BENCH_INTERVAL_BENCH_H

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <memory>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "data/data_creator.h"

#include "../tests/doubles/counting_new.h"

#ifdef _OPENMP
#include <omp.h>
#endif

namespace intervalbench {

// The population the variables name; ends the program, naming the script
// that sets them, when either is not set.
inline std::unique_ptr<data> read_population(const char* script) {
    const char* map = std::getenv("VARNEX_BENCH_MAP");
    const char* txt = std::getenv("VARNEX_BENCH_TXT");
    if (!map || !txt) {
        std::cerr << "set VARNEX_BENCH_MAP and VARNEX_BENCH_TXT (" << script << " does)\n";
        std::exit(1);
    }
    return std::unique_ptr<data>(data_creator::malloc_data(0, map, "", txt));
}

// The thread count of the engines and of OpenMP.
inline void threads(long n) {
    g_Threads = static_cast<int>(n);
#ifdef _OPENMP
    omp_set_num_threads(static_cast<int>(n));
#endif
}

// The heap allocations one call of f makes.
template <class F>
long allocs_of(F&& f) {
    const long before = g_allocs.load();
    f();
    return g_allocs.load() - before;
}

// The counters of a scan timed over the state's iterations, which made
// `allocs` allocations in all at `points` test points: the test points, the
// allocations per scan, and how many more one scan with half the walking
// step makes per extra point (0 when no test point allocates). `scan` runs
// the scan once and gives its test points.
template <class Scan>
void scan_alloc_counters(benchmark::State& state, long allocs, long points, Scan scan) {
    const double per_scan = static_cast<double>(allocs) / static_cast<double>(state.iterations());
    const double step = g_wk_spd;
    g_wk_spd = step / 2;
    long points_half = 0;
    const long allocs_half = allocs_of([&] { points_half = scan(); });
    g_wk_spd = step;
    state.counters["points"] = static_cast<double>(points);
    state.counters["allocs_per_scan"] = per_scan;
    state.counters["allocs_per_extra_point"] =
        (static_cast<double>(allocs_half) - per_scan) / static_cast<double>(points_half > points ? points_half - points : 1);
}

}  // namespace intervalbench

#endif
