// Trait 0's loci lists of a triplet engine double.
#ifndef VARNEX_TESTS_TRIPLET_TRIPLET_FIXTURE_H
#define VARNEX_TESTS_TRIPLET_TRIPLET_FIXTURE_H

#include <vector>

#include "models/triplet/MCIM_T.h"

namespace tritest {

// One trait with no QTL, pairs or triplets.
inline void no_loci(MCIM_T& e) {
    e._QTL_itvl = {{}};
    e._QTL_pos = {{}};
    e._QTL_range = {{{}, {}}};
    e._epi_itvl.assign(1, std::vector<std::vector<long>>(2));
    e._epi_pos.assign(1, std::vector<std::vector<double>>(2));
    e._epi_range.assign(1, std::vector<std::vector<double>>(4));
    e._tri_itvl.assign(1, std::vector<std::vector<long>>(3));
    e._tri_pos.assign(1, std::vector<std::vector<double>>(3));
    e._tri_range.assign(1, std::vector<std::vector<double>>(6));
}

// Appends to trait 0 the triplet of the intervals and positions given, each
// locus with the support interval pos -+ 0.5.
inline void add_triplet(MCIM_T& e, const std::vector<long>& itvl, const std::vector<double>& pos) {
    for (int m = 0; m < 3; ++m) {
        e._tri_itvl[0][m].push_back(itvl[m]);
        e._tri_pos[0][m].push_back(pos[m]);
        e._tri_range[0][2 * m].push_back(pos[m] - 0.5);
        e._tri_range[0][2 * m + 1].push_back(pos[m] + 0.5);
    }
}

}  // namespace tritest

#endif
