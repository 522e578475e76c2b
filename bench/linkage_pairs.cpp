// Pairwise recombination fractions and linkage tests of the linkage-map
// builder: an F2 of 500 individuals with 1000 codominant markers (10
// chromosomes of 100 markers 2 cM apart), all 499,500 pairs, on 1, 2, 4 and
// 8 threads. Wall-clock time per run of MLAlgrithm.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <vector>

#include "linkage/CrossElse.h"

namespace {

// Must stay a multiple of 100 for whole chromosomes, since the simulation starts a new one at
// every hundredth marker.
constexpr int kMarkers = 1000;
constexpr int kIndividuals = 500;

// An F2 object loaded with simulated codes, past the marker classes.
struct BenchF2 : CrossElse {
    BenchF2() {
        _cross_over = true;
        _popu_type = 3;
        _gen_path = {{1, 1}};
        _eps = 1e-6;
        _r_step = 0.001;
        _sl_group = 0.05;
        _mk_codon = {'A', 'B', 'H', '\0', '\0'};
        // One zeroed vector per pair type, sized by PAIR_CLASSES; _pair_rec then takes the same
        // shape.
        for (int t = 0; t < 7; ++t) _pair_prob.push_back(std::vector<double>(PAIR_CLASSES[t], 0.0));
        _pair_rec = _pair_prob;
        unsigned long long s = 2026;
        auto next = [&s] {
            // The unsigned product wraps modulo 2^64, and the fixed seed gives the same genotypes
            // in every run. The top 53 bits divided by 2^53 give a double in [0, 1).
            s = s * 6364136223846793005ULL + 1442695040888963407ULL;
            return static_cast<double>(s >> 11) / 9007199254740992.0;
        };
        // Haldane's map function at 2 cM: 0.5 * (1 - exp(-0.04)) is about 0.0196.
        const double r = 0.5 * (1 - std::exp(-2 * 2.0 / 100));
        _mk_genotype.assign(kMarkers, std::vector<char>(kIndividuals));
        for (int i = 0; i < kIndividuals; ++i) {
            int a = 0, b = 0;
            for (int m = 0; m < kMarkers; ++m) {
                // Both gametes are redrawn here, so markers on different chromosomes are unlinked.
                if (m % 100 == 0) {
                    a = next() < 0.5;
                    b = next() < 0.5;
                } else {
                    // Each gamete switches parent with probability r, independently of the other,
                    // so neighbouring markers stay correlated.
                    a = next() < r ? 1 - a : a;
                    b = next() < r ? 1 - b : b;
                }
                // a + b counts the alleles coded 1: 0 gives B, 1 gives H, 2 gives A. About 2% of
                // calls become '.' instead.
                _mk_genotype[m][i] = next() < 0.02 ? '.' : "BHA"[a + b];
            }
        }
        _mk_name.assign(kMarkers, "m");
        _mk_num = kMarkers;
        DetectMarType();
        _linked.assign(kMarkers, std::vector<int>(kMarkers, 0));
    }
    double rf(int i, int j) const { return _rf[i][j]; }
    std::vector<std::vector<char>> rows() const { return _mk_genotype; }
};

void BM_LinkagePairs(benchmark::State& state) {
    // Static, so the simulation runs once and every thread count works on the same object.
    static BenchF2 lk;
    const int saved = omp_get_max_threads();
    omp_set_num_threads(static_cast<int>(state.range(0)));
    // Copied before the loop to keep the copy out of the timing.
    std::vector<std::vector<char>> rows = lk.rows();
    for (auto _ : state) {
        lk.MLAlgrithm(rows);
        benchmark::DoNotOptimize(lk.rf(0, 1));
    }
    // Restores the thread count for whatever runs next in the process.
    omp_set_num_threads(saved);
    state.counters["pairs"] = static_cast<double>(kMarkers) * (kMarkers - 1) / 2;
}

}  // namespace

// Real time is needed because the main thread's CPU time would leave out the work of the other
// OpenMP threads.
BENCHMARK(BM_LinkagePairs)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

BENCHMARK_MAIN();
