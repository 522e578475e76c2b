// The QTL coefficients of an interval scan: xA at every 1 cM of a 10 cM
// interval of a backcross, the codes P1 and F1 with 1% missing, into the
// caller's buffer as the scan passes it; lines 1,000 / 5,000 / 20,000 (200
// calls an iteration).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "common/GenetFunc.h"
#include "common/StatFunc.h"
#include "crosses/data_BC.h"

namespace {

std::unique_ptr<data> backcross(long lines) {
    const long markers = 21;
    std::unique_ptr<data> d(new data_BC(0, 2, {0}));
    d->_mk_codon = {'A', 'B', 'H'};
    d->calcu_qk();
    d->_LG_num = 1;
    d->_LG_name = {"1"};
    d->_mk_num_per_LG = {markers};
    d->_ttl_mk_num = markers;
    std::vector<double> dst(markers, 10.0);
    dst[0] = 0.0;
    d->_M_dst = {dst};
    d->_geno.assign(1, {});
    d->_geno_idx.assign(1, {});
    d->_geno_idx_all.assign(1, {});
    long seed = -20261214;
    for (long g = 0; g < lines; ++g) {
        std::vector<char> row(markers);
        for (char& c : row) {
            const double u = StatFunc::ran1(seed);
            c = u < 0.01 ? '.' : (u < 0.505 ? 'A' : 'H');
        }
        d->_geno[0].push_back(row);
        d->_geno_idx[0].push_back(g);
        d->_geno_idx_all[0].push_back(g);
    }
    d->_obs_num = lines;
    return d;
}

void BM_IntervalXA(benchmark::State& state) {
    const std::unique_ptr<data> d = backcross(state.range(0));
    std::vector<double> x;
    for (auto _ : state) {
        for (long mk = 0; mk + 1 < 21; ++mk)
            for (double pos = 0.0; pos < 10.0; pos += 1.0) {
                d->xA(x, 0, 0, mk, GenetFunc::r(pos), GenetFunc::r(10.0 - pos));
                benchmark::DoNotOptimize(x.data());
            }
    }
}
BENCHMARK(BM_IntervalXA)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
