// What the SNP scan benchmarks share: the population their script names in
// VARNEX_BENCH_GENO and VARNEX_BENCH_PHENO, the SNP engine the factory builds
// for it, and one timed scan per iteration with its heap allocations counted.
#ifndef VARNEX_BENCH_SNP_BENCH_H
#define VARNEX_BENCH_SNP_BENCH_H

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <memory>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "data/data_creator.h"
#include "engine/MCIM_creator.h"
#include "snp/MCIM_S.h"

#include "../tests/doubles/counting_new.h"

namespace snpbench {

// The population the variables name, read for mapping; ends the program
// when they are not set.
inline data* read_population(const char* script) {
    const char* geno = std::getenv("VARNEX_BENCH_GENO");
    const char* pheno = std::getenv("VARNEX_BENCH_PHENO");
    if (!geno || !pheno) {
        std::cerr << "set VARNEX_BENCH_GENO and VARNEX_BENCH_PHENO (" << script << " does)\n";
        std::exit(1);
    }
    g_QTLMapping = 1;
    return data_creator::malloc_data(0, "", geno, pheno);
}

// The population and the engine the factory builds for it (settings as the
// caller left them), initialised with the permutation count and its SNP
// count set; ends the program when the variables are not set.
inline void build(const char* script, long permutations, std::unique_ptr<data>& popu, std::unique_ptr<MCIM_S>& engine) {
    popu.reset(read_population(script));
    engine.reset(MCIM_creator::maclloc_MCIM_S(popu.get()));
    engine->init(permutations);
    engine->_snp_num = popu->ttl_mk_num();
}

// Runs scan once per iteration on the threads of the benchmark's argument;
// returns the heap allocations per iteration.
template <class Scan>
double timed_scans(benchmark::State& state, Scan scan) {
    g_Threads = static_cast<int>(state.range(0));
    long allocs = 0;
    for (auto _ : state) {
        const long before = g_allocs.load();
        scan();
        allocs += g_allocs.load() - before;
    }
    return static_cast<double>(allocs) / static_cast<double>(state.iterations());
}

}  // namespace snpbench

#endif
