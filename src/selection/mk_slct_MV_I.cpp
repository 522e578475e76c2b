/*
 * Writes the pair plot block of a trait group from a copy of its F table in which the peaks at
 * listed pairs are flattened.
 */
#include "selection/mk_slct_MV_I.h"

#include <algorithm>
#include <ostream>

mk_slct_MV_I::mk_slct_MV_I(data* d) : mk_slct(d), mk_slct_MV(), mk_slct_I() {}

mk_slct_MV_I::mk_slct_MV_I() = default;

mk_slct_MV_I::~mk_slct_MV_I() = default;

void mk_slct_MV_I::output(long t, const std::vector<std::vector<long>>& pairs, std::ostream& os, long) const {
    const std::vector<std::vector<double>>& F = _F_2D[t];
    const double crt = _F_crt_2D[t];
    std::vector<std::vector<double>> grid(F);
    const long n = static_cast<long>(F.size());
    // Fewer than two lists count as no pairs, and lists of unequal length are read to the end of
    // the shorter.
    const std::size_t K = pairs.size() < 2 ? 0 : std::min(pairs[0].size(), pairs[1].size());
    for (std::size_t k = 0; k < K; ++k) {
        const long r = itvl_index(pairs[0][k]), c = itvl_index(pairs[1][k]);
        if (r < 0 || c < 0 || r >= n || c >= n || F[r][c] < crt) continue;
        // Both runs read F and not grid, so an earlier pair's levelling cannot shorten a later
        // rectangle.
        const auto rows = level_run(n, r, [&](long x) { return F[x][c] > crt; });
        const auto cols = level_run(n, c, [&](long y) { return F[r][y] > crt; });
        for (long x = rows.first; x <= rows.second; ++x)
            for (long y = cols.first; y <= cols.second; ++y) grid[x][y] = crt;
    }
    os << "_plot_interval_interaction\n";
    os << "_critical_value " << crt << "\n";
    for (const std::vector<double>& row : grid) {
        for (double v : row) os << v << " ";
        os << ";\n";
    }
    os << "\n";
}
