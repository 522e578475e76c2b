#include "data/PermuStrata.h"

#include <unordered_map>

#include "common/MatFuncSort.h"

namespace PermuStrata {

std::vector<std::vector<long>> strata(const std::vector<long>& missed, long obs_num,
                                      const std::vector<std::string>& env_data, bool by_env) {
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
    std::vector<std::vector<long>> out(1);
    out[0].resize(static_cast<std::size_t>(m));
    for (long k = 0; k < m; ++k) out[0][k] = k;
    if (!by_env) {
        out.push_back(out[0]);
        return out;
    }
    std::unordered_map<std::string, std::size_t> stratum;
    for (long k = 0; k < m; ++k) {
        const std::string& env = env_data[kept[k]];
        auto it = stratum.find(env);
        if (it == stratum.end()) {
            it = stratum.emplace(env, out.size()).first;
            out.emplace_back();
        }
        out[it->second].push_back(k);
    }
    return out;
}

void orders(const std::vector<long>& missed, long obs_num, const std::vector<std::string>& env_data, bool by_env,
            long n, std::vector<std::vector<long>>& out) {
    MatFunc::ShuffleVec(strata(missed, obs_num, env_data, by_env), n, out);
}

}  // namespace PermuStrata
