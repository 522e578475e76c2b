// Permutation orders of one trait's observations. With two or more
// environments values are exchanged only within an environment.
#include <unordered_map>

#include "common/MatFuncSort.h"
#include "data/data.h"

void data::GenertPermuSeq(long t, std::vector<std::vector<long>>& out, long n) const {
    // Positions 0..m-1 number the observations of t that have a value.
    const std::vector<long>& missed = _missed_obs[t];
    std::vector<long> kept;
    kept.reserve(static_cast<std::size_t>(_obs_num));
    std::size_t next_missing = 0;
    for (long o = 0; o < _obs_num; ++o) {
        if (next_missing < missed.size() && missed[next_missing] == o) {
            ++next_missing;
            continue;
        }
        kept.push_back(o);
    }
    const long m = static_cast<long>(kept.size());

    if (_env_num < 2) {
        std::vector<long> base(static_cast<std::size_t>(m));
        for (long k = 0; k < m; ++k) base[k] = k;
        MatFunc::ShuffleVec(base, n, out);
        return;
    }

    std::unordered_map<std::string, std::size_t> env_pos;
    for (std::size_t e = 0; e < _env_class.size(); ++e) env_pos.emplace(_env_class[e], e);
    std::vector<std::vector<long>> strata(_env_class.size() + 1);
    for (long k = 0; k < m; ++k) {
        strata[0].push_back(k);
        const auto it = env_pos.find(_env_data[kept[k]]);
        if (it != env_pos.end()) strata[it->second + 1].push_back(k);
    }
    // An environment without a value of this trait has nothing to exchange.
    std::vector<std::vector<long>> used;
    used.reserve(strata.size());
    for (std::size_t s = 0; s < strata.size(); ++s) {
        if (s == 0 || !strata[s].empty()) used.push_back(std::move(strata[s]));
    }
    MatFunc::ShuffleVec(used, n, out);
}
