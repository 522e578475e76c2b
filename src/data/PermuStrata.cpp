/*
 * Turns the observations that have a value into position groups or a line-by-column grid, from
 * which permutation orders are drawn. Both paths first drop the missed observations and number the
 * rest 0..m-1 in file order; everything returned speaks of these positions, not of observation
 * numbers. Environment labels are indexed by observation and so are read through the kept list,
 * whereas line numbers come already per position. The groups go on to MatFunc::ShuffleVec, while
 * the grid is handed back for the caller to use.
 */
#include "data/PermuStrata.h"

#include <algorithm>
#include <unordered_map>

#include "common/MatFuncSort.h"

namespace PermuStrata {

namespace {
// The observations with a value, in file order (missed is ascending).
std::vector<long> kept_obs(const std::vector<long>& missed, long obs_num) {
    // One cursor walks the missed list beside the observations, so an entry out of order or
    // repeated would stall it and let later missed ones through. With obs_num 5 and missed {1, 3}
    // the result is {0, 2, 4}.
    std::vector<long> kept;
    std::size_t next = 0;
    for (long o = 0; o < obs_num; ++o) {
        if (next < missed.size() && missed[next] == o) {
            ++next;
            continue;
        }
        kept.push_back(o);
    }
    return kept;
}
}  // namespace

std::vector<std::vector<long>> strata(const std::vector<long>& missed, long obs_num,
                                      const std::vector<std::string>& env_data, bool by_env) {
    const std::vector<long> kept = kept_obs(missed, obs_num);
    const long m = static_cast<long>(kept.size());
    std::vector<std::vector<long>> out(1);
    out[0].resize(static_cast<std::size_t>(m));
    for (long k = 0; k < m; ++k) out[0][k] = k;
    if (!by_env) {
        // Without environments the single group is the whole set, so the list appears twice: once
        // as all positions, once as the group to exchange within.
        out.push_back(out[0]);
        return out;
    }
    std::unordered_map<std::string, std::size_t> stratum;
    for (long k = 0; k < m; ++k) {
        const std::string& env = env_data[kept[k]];
        auto it = stratum.find(env);
        if (it == stratum.end()) {
            // The size is read before the new group is appended, so it is that group's index.
            // Entry 0 holds all positions, hence groups start at 1: labels A, B, A give {0,1,2},
            // {0,2}, {1}.
            it = stratum.emplace(env, out.size()).first;
            out.emplace_back();
        }
        out[it->second].push_back(k);
    }
    return out;
}

bool line_grid(const std::vector<long>& missed, long obs_num, const std::vector<std::string>& env_data,
               const std::vector<long>& lines, MatFunc::LineGrid& out) {
    const std::vector<long> kept = kept_obs(missed, obs_num);
    const long m = static_cast<long>(kept.size());
    if (static_cast<long>(lines.size()) != m || m < 2) return false;
    // Rows: the lines in order of first appearance; columns: (environment,
    // the line's how-manieth record there).
    std::unordered_map<long, long> row_of;
    std::unordered_map<std::string, long> env_of;
    std::vector<long> row(static_cast<std::size_t>(m)), env(static_cast<std::size_t>(m));
    for (long k = 0; k < m; ++k) {
        // emplace leaves a known line's number alone and gives a new one the current map size, so
        // rows are numbered 0, 1, 2... without gaps.
        row[k] = row_of.emplace(lines[k], static_cast<long>(row_of.size())).first->second;
        env[k] = env_of.emplace(env_data[kept[k]], static_cast<long>(env_of.size())).first->second;
    }
    const long L = static_cast<long>(row_of.size()), E = static_cast<long>(env_of.size());
    if (E < 2) return false;
    // count[r * E + e]: line r's records in environment e so far.
    std::vector<long> count(static_cast<std::size_t>(L * E), 0), occ(static_cast<std::size_t>(m));
    std::vector<long> depth(static_cast<std::size_t>(E), 0), envs_of_line(static_cast<std::size_t>(L), 0);
    bool repeats = false;
    for (long k = 0; k < m; ++k) {
        long& c = count[row[k] * E + env[k]];
        // A zero count marks the line's first record in this environment, so repeated records
        // within one environment do not count as a second environment.
        if (c == 0 && ++envs_of_line[row[k]] >= 2) repeats = true;
        occ[k] = c++;
        depth[env[k]] = std::max(depth[env[k]], c);
    }
    // Up to here nothing has been written to out, which keeps it untouched on every false return.
    if (!repeats) return false;
    std::vector<long> first_col(static_cast<std::size_t>(E), 0);
    long C = 0;
    for (long e = 0; e < E; ++e) {
        // Each environment takes as many columns as its most repeated line needs: depths 2 and 1
        // give first columns 0 and 2, and C = 3.
        first_col[e] = C;
        C += depth[e];
    }
    out.base.resize(static_cast<std::size_t>(m));
    for (long k = 0; k < m; ++k) out.base[k] = k;
    out.lines = L;
    out.cols = C;
    out.at.assign(static_cast<std::size_t>(L * C), -1);
    // Cells are stored column by column, L to a column: with 3 lines, row 1 of column 2 is entry
    // 7. Cells that no record fills keep -1.
    for (long k = 0; k < m; ++k) out.at[(first_col[env[k]] + occ[k]) * L + row[k]] = k;
    return true;
}

void orders(const std::vector<long>& missed, long obs_num, const std::vector<std::string>& env_data, bool by_env,
            long n, std::vector<std::vector<long>>& out) {
    MatFunc::ShuffleVec(strata(missed, obs_num, env_data, by_env), n, out);
}

}  // namespace PermuStrata
