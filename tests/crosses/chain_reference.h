// The end of a plain probability walk, shared by the reference computations
// of the founder-coded crosses: the ordered product of the step matrices and
// its row sums.
#ifndef VARNEX_TESTS_CROSSES_CHAIN_REFERENCE_H
#define VARNEX_TESTS_CROSSES_CHAIN_REFERENCE_H

#include <vector>

#include "common/MatFunc.h"

namespace chain_ref {

// Row sums of list[0] * list[1] * ... for G classes; all ones for an empty
// walk.
inline std::vector<double> row_sums_of_product(const std::vector<std::vector<std::vector<double>>>& list, long G) {
    std::vector<double> v(static_cast<std::size_t>(G), 1.0);
    if (list.empty()) return v;
    std::vector<std::vector<double>> M;
    MatFunc::multi_multiply(list, M);
    for (long a = 0; a < G; ++a) {
        double s = 0.0;
        for (long b = 0; b < G; ++b) s += M[a][b];
        v[a] = s;
    }
    return v;
}

}  // namespace chain_ref

#endif
