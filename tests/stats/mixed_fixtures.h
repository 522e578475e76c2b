// Small data sets shared by the mixed-model tests. Reference values quoted in
// the tests come from tests/data/mixed/reference_values.py (dense matrices in
// plain Python) or from closed forms stated beside them.
#ifndef VARNEX_TESTS_STATS_MIXED_FIXTURES_H
#define VARNEX_TESTS_STATS_MIXED_FIXTURES_H

#include <vector>

#include "stats/mixed_model.h"

namespace mixfix {

typedef std::vector<double> vec;
typedef std::vector<std::vector<double>> mat;

// Incidence columns of a grouping (one column per level 0 .. levels-1).
inline mat incidence(const std::vector<int>& groups, int levels) {
    mat U(levels, vec(groups.size(), 0.0));
    for (size_t j = 0; j < groups.size(); ++j) U[groups[j]][j] = 1.0;
    return U;
}

// Balanced one-way layout: three groups of four.
inline vec balanced_y() { return {10.2, 11.1, 9.8, 10.6, 12.4, 13.0, 12.1, 12.9, 9.1, 8.7, 9.9, 9.4}; }
inline std::vector<int> balanced_groups() { return {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}; }

// Unbalanced layout: groups of 3, 5 and 4 with one covariate.
inline vec unbalanced_y() { return {5.1, 6.3, 5.8, 8.2, 7.4, 9.1, 8.8, 7.9, 4.2, 5.5, 3.9, 4.8}; }
inline std::vector<int> unbalanced_groups() { return {0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2}; }
inline vec unbalanced_x() { return {1.0, 2.0, 3.0, 1.5, 2.5, 0.5, 3.5, 2.0, 1.0, 3.0, 2.0, 0.0}; }

// Mean fixed, one random factor of the given grouping.
inline void one_way(mixed_model& m, const vec& y, const std::vector<int>& groups, int levels) {
    m.import_data(y);
    m.push_back_X(vec(y.size(), 1.0));
    m.push_back_U(incidence(groups, levels));
}

inline void balanced(mixed_model& m) { one_way(m, balanced_y(), balanced_groups(), 3); }

// Mean and covariate fixed, groups random.
inline void unbalanced(mixed_model& m) {
    one_way(m, unbalanced_y(), unbalanced_groups(), 3);
    m.push_back_X(unbalanced_x());
}

}  // namespace mixfix

#endif
