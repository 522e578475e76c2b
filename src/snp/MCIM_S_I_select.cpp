// Support intervals of pairs in the SNP pair grid: from a pair's cell the
// walk goes along its row axis and along its column axis, each way to the end
// of the run or to the first cell whose p-value exceeds g_drop_off times the
// pair's own, that cell included (compared in logs where p underflows, see
// StatFunc::DropOff).
#include <algorithm>
#include <cmath>
#include <iostream>

#include "common/GlobVarb.h"
#include "common/StatFunc.h"
#include "snp/MCIM_S_I.h"
#include "snp/SnpPairKernel.h"

double MCIM_S_I::pair_cell_p(long t, long r, long c) const {
    if (_permu_num < 1) {
        if (!banded_2D(t) && !approx_cell_2D(t, r, c)) return _p_2D[t][r][c];
        // A grid not held: the cell tested again.
        double F = 0.0, p = 1.0;
        test_cell_2D(t, r, c, F, p);
        return p;
    }
    // Without the scan's degrees of freedom there is no distribution to read
    // F in: the cell's own test gives its p (1 where it has none).
    if (!tested_2D(t)) {
        double F = 0.0, p = 1.0;
        test_cell_2D(t, r, c, F, p);
        return p;
    }
    return StatFunc::F_prob(_df1_2D[t], _df2_2D[t], cell_F_2D(t, r, c));
}

double MCIM_S_I::pair_cell_log_p(long t, long r, long c) const {
    // Read where p underflows: the cell's F in the scan's degrees of freedom.
    if (!tested_2D(t)) return std::log(pair_cell_p(t, r, c));
    return StatFunc::F_log_prob(_df1_2D[t], _df2_2D[t], cell_F_2D(t, r, c));
}

bool MCIM_S_I::pair_cell_beyond(long t, long r, long c, double limit) const {
    // The kernel's p and its bounds: the engine's own test only where they
    // straddle the limit, or where the scan left no degrees of freedom to
    // read F in.
    if (approx_cell_2D(t, r, c) && (_permu_num < 1 || tested_2D(t))) {
        double lo = 0.0, hi = 0.0;
        if (_permu_num < 1) {
            const double p = _p_2D[t][r][c];
            lo = p - SnpPairKernel::SlackP(p);
            hi = p + SnpPairKernel::SlackP(p);
        } else {
            const double F = _F_2D[t][r][c], d = SnpPairKernel::SlackF(F);
            lo = StatFunc::F_prob(_df1_2D[t], _df2_2D[t], F + d);
            hi = StatFunc::F_prob(_df1_2D[t], _df2_2D[t], std::max(0.0, F - d));
        }
        if (lo > limit) return true;
        if (hi < limit) return false;
    }
    return pair_cell_p(t, r, c) > limit;
}

void MCIM_S_I::pair_CI_walk(long t, long r, long c, long& left_i, long& right_i, long& left_j,
                            long& right_j) const {
    const LVec& A = _scan_pair[t][0];
    const LVec& B = _scan_pair[t][1];
    const StatFunc::DropOff rule(static_cast<double>(g_drop_off), pair_cell_p(t, r, c),
                                 [&] { return pair_cell_log_p(t, r, c); });
    // Where the limit underflows the cells' own F decide, without the
    // kernel's bounds.
    auto beyond = [&](long x, long y) {
        return rule.logs() ? rule.above(0.0, [&] { return pair_cell_log_p(t, x, y); })
                           : pair_cell_beyond(t, x, y, rule.limit());
    };
    // Rows end their runs as the peak filter's rows do; columns at the
    // linkage groups.
    const auto [xl, xr] = ScanFunc::support_walk(edges(A, g_2D_scan), r, [&](long x) { return beyond(x, c); });
    const auto [yl, yr] = ScanFunc::support_walk(edges(B, true), c, [&](long y) { return beyond(r, y); });
    left_i = A[xl];
    right_i = A[xr];
    left_j = B[yl];
    right_j = B[yr];
}

void MCIM_S_I::calcu_slct_epi_CI() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _epi_CI.assign(T, LMat(4));
    if (_epi_SNP.size() < T) _epi_SNP.resize(T, LMat(2));
    for (long t = 0; t < _trait_num; ++t) {
        _epi_SNP[t].resize(2);
        const LVec& I = _epi_SNP[t][0];
        const LVec& J = _epi_SNP[t][1];
        LMat& ci = _epi_CI[t];
        for (std::size_t k = 0; k < I.size(); ++k) {
            long r = 0, c = 0;
            cell_of(t, I[k], J[k], r, c);
            const bool on_grid = t < static_cast<long>(_scan_pair.size()) && _scan_pair[t].size() == 2 &&
                                 r < static_cast<long>(_scan_pair[t][0].size()) &&
                                 c < static_cast<long>(_scan_pair[t][1].size()) && _scan_pair[t][0][r] == I[k] &&
                                 _scan_pair[t][1][c] == J[k];
            long li = I[k], ri = I[k], lj = J[k], rj = J[k];
            // A pair that no scan tested keeps its own SNPs as its interval.
            if (on_grid) pair_CI_walk(t, r, c, li, ri, lj, rj);
            ci[0].push_back(li);
            ci[1].push_back(ri);
            ci[2].push_back(lj);
            ci[3].push_back(rj);
        }
    }
}
