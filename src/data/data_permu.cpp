// Permutation orders of one trait's observations. With two or more
// environments values are exchanged only within an environment, and where
// lines repeat across environments a line's records move together.
#include <unordered_map>

#include "common/MatFuncSort.h"
#include "data/PermuStrata.h"
#include "data/data.h"
#include "stats/PermuKernel.h"

namespace {

// Positions 0..m-1 number the observations of a trait that have a value.
// strata[0] lists them all; each further stratum holds the positions whose
// values are exchanged among themselves: all of them with fewer than two
// environments, else one environment's (in the order of the environment
// classes; an environment without a value of the trait has nothing to
// exchange and gives no stratum).
std::vector<std::vector<long>> trait_strata(const std::vector<long>& missed, long obs_num, long env_num,
                                            const std::vector<std::string>& env_class,
                                            const std::vector<std::string>& env_data) {
    std::vector<long> kept;
    kept.reserve(static_cast<std::size_t>(obs_num));
    data::for_each_kept(missed, obs_num, [&](long o) { kept.push_back(o); });
    const long m = static_cast<long>(kept.size());
    std::vector<std::vector<long>> strata(1);
    strata[0].resize(static_cast<std::size_t>(m));
    for (long k = 0; k < m; ++k) strata[0][k] = k;
    if (env_num < 2) {
        strata.push_back(strata[0]);
        return strata;
    }
    std::unordered_map<std::string, std::size_t> env_pos;
    for (std::size_t e = 0; e < env_class.size(); ++e) env_pos.emplace(env_class[e], e);
    std::vector<std::vector<long>> by_env(env_class.size());
    for (long k = 0; k < m; ++k) {
        const auto it = env_pos.find(env_data[kept[k]]);
        if (it != env_pos.end()) by_env[it->second].push_back(k);
    }
    for (std::vector<long>& s : by_env)
        if (!s.empty()) strata.push_back(std::move(s));
    return strata;
}

}  // namespace

// Where lines repeat across two or more environments the orders move
// whole lines (PermuStrata::line_grid): one shuffle of the lines applied in
// every environment.
bool data::line_orders(long t, MatFunc::LineGrid& grid) const {
    return _env_num >= 2 && static_cast<std::size_t>(t) < _geno_idx.size() &&
           PermuStrata::line_grid(_missed_obs[t], _obs_num, _env_data, _geno_idx[t], grid);
}

void data::GenertPermuSeq(long t, std::vector<std::vector<long>>& out, long n) const {
    MatFunc::LineGrid grid;
    if (line_orders(t, grid)) return MatFunc::ShuffleVec(grid, n, out);
    MatFunc::ShuffleVec(trait_strata(_missed_obs[t], _obs_num, _env_num, _env_class, _env_data), n, out);
}

std::shared_ptr<const PermuKernel::Table> data::PermuTable(long t, long P, long n) const {
    MatFunc::LineGrid grid;
    if (line_orders(t, grid)) return PermuKernel::Draw(grid, P, n);
    return PermuKernel::Draw(trait_strata(_missed_obs[t], _obs_num, _env_num, _env_class, _env_data), P, n);
}

void data::PermuAhead(long t, long P) const {
    MatFunc::LineGrid grid;
    if (line_orders(t, grid)) return MatFunc::ShuffleAhead(grid, P);
    MatFunc::ShuffleAhead(trait_strata(_missed_obs[t], _obs_num, _env_num, _env_class, _env_data), P);
}

std::shared_ptr<const PermuKernel::Table> data::OrderTable(long t, long P, long n) const {
    if (std::shared_ptr<const PermuKernel::Table> table = PermuTable(t, P, n)) return table;
    // Orders wider than a row of n: their first n places, as the engines
    // take them from the lists.
    std::vector<std::vector<long>> orders;
    GenertPermuSeq(t, orders, P);
    return PermuKernel::Share(orders, P, n);
}

std::shared_ptr<const PermuKernel::Table> data::packed_orders(long t, long P, long n) const {
    std::vector<std::vector<long>> orders;
    GenertPermuSeq(t, orders, P);
    return PermuKernel::Pack(orders, P, n);
}
