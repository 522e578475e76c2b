#include "data/PermuStrata.h"

#include <unordered_map>

#include "common/MatFuncSort.h"

namespace PermuStrata {

void orders(const std::vector<long>& missed, long obs_num, const std::vector<std::string>& env_data, bool by_env,
            long n, std::vector<std::vector<long>>& out) {
    std::vector<long> kept;
    std::size_t next = 0;
    for (long o = 0; o < obs_num; ++o) {
        if (next < missed.size() && missed[next] == o) {
            ++next;
            continue;
        }
        kept.push_back(o);
    }
    const long m = static_cast<long>(kept.size());
    if (!by_env) {
        std::vector<long> base(static_cast<std::size_t>(m));
        for (long k = 0; k < m; ++k) base[k] = k;
        MatFunc::ShuffleVec(base, n, out);
        return;
    }
    std::vector<std::vector<long>> strata(1);
    std::unordered_map<std::string, std::size_t> stratum;
    for (long k = 0; k < m; ++k) {
        strata[0].push_back(k);
        const std::string& env = env_data[kept[k]];
        auto it = stratum.find(env);
        if (it == stratum.end()) {
            it = stratum.emplace(env, strata.size()).first;
            strata.emplace_back();
        }
        strata[it->second].push_back(k);
    }
    MatFunc::ShuffleVec(strata, n, out);
}

}  // namespace PermuStrata
