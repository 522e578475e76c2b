// Permutation orders that keep each environment's values within the
// environment, for the designs whose observations carry their own
// environment labels (multi-trait wrappers, multi-founder crosses).
#ifndef VARNEX_DATA_PERMUSTRATA_H
#define VARNEX_DATA_PERMUSTRATA_H

#include <string>
#include <vector>

#include "common/MatFuncSort.h"

namespace PermuStrata {

// n orders of the positions 0..m-1 of the observations 0..obs_num-1 that are
// not in `missed` (ascending). With by_env the positions are exchanged only
// among observations of one environment (env_data per observation), the
// environments taken in order of first appearance among the kept ones, so
// none is ever empty; otherwise freely. Uses the process-wide random
// generator: main thread only.
void orders(const std::vector<long>& missed, long obs_num, const std::vector<std::string>& env_data, bool by_env,
            long n, std::vector<std::vector<long>>& out);
// The strata of those orders (MatFunc::ShuffleVec's form): all positions,
// then each group exchanged within.
std::vector<std::vector<long>> strata(const std::vector<long>& missed, long obs_num,
                                      const std::vector<std::string>& env_data, bool by_env);

// The orders that move whole lines (MatFunc::LineGrid) over the same
// positions, for trials whose lines are observed in several environments:
// a line's polygenic effect is shared by its records in every environment,
// and shuffles of each environment apart would break that sharing, so the
// permuted maxima would come out too small. lines[k] is the line of
// position k. A column is an environment (with lines repeated within one,
// its first records of the lines, its second, ...), so a value never leaves
// its environment; a line missing from an environment is passed over there
// (see LineGrid). False, with out untouched, when lines does not match the
// positions or no line has records in two or more environments (there the
// shuffles within each environment are kept).
bool line_grid(const std::vector<long>& missed, long obs_num, const std::vector<std::string>& env_data,
               const std::vector<long>& lines, MatFunc::LineGrid& out);

}  // namespace PermuStrata

#endif
