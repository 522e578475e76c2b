// Critical values, peaks and support intervals of the SNP engines, on scan
// profiles set by hand over a map of linkage groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/GlobVarb.h"
#include "common/StatFunc.h"
#include "data/data.h"
#include "snp/MCIM_S.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using LVec = std::vector<long>;

class SnpSelect : public testutil::DefaultSettings {};

// A population object with only the group layout that the edges need.
struct Groups : data {
    explicit Groups(const LVec& sizes) {
        _LG_num = static_cast<long>(sizes.size());
        _mk_num_per_LG = sizes;
        for (long s : sizes) _ttl_mk_num += s;
    }
};

// An engine over the groups with one trait and the profile given.
struct Profile {
    Groups g;
    MCIM_S e;
    Profile(const LVec& sizes, const Vec& values, bool permutations) : g(sizes), e(&g) {
        const long n = static_cast<long>(values.size());
        e._trait_num = 1;
        e._snp_num = n;
        e._permu_num = permutations ? 1000 : 0;
        e._scan_SNP.assign(1, LVec());
        for (long k = 0; k < n; ++k) e._scan_SNP[0].push_back(k);
        if (permutations) {
            e._F_1D = {values};
        } else {
            e._p_1D = {values};
            e._F_1D = {Vec(values.size(), 1.0)};
        }
        e._df1_1D = {1.0};
        e._df2_1D = {100.0};
    }
};

TEST_F(SnpSelect, CriticalValueFromTheSortedMaxima) {
    Profile p({3}, {1, 2, 3}, true);
    // 1000 maxima 0.5, 1.0, ..., 500 in reverse order: sorted entries 949
    // and 950 (0-based) are 475 and 475.5.
    Vec mx;
    for (long j = 1000; j >= 1; --j) mx.push_back(0.5 * j);
    p.e._max_F_1D = {mx};
    p.e.calcu_crt_val_1D();
    EXPECT_DOUBLE_EQ(p.e._crt_F_1D[0], 475.25);
    EXPECT_DOUBLE_EQ(p.e._crt_p_1D[0], StatFunc::F_prob(1, 100, 475.25));
    EXPECT_TRUE(std::is_sorted(p.e._max_F_1D[0].begin(), p.e._max_F_1D[0].end()));
}

TEST_F(SnpSelect, PeaksStayInsideTheirGroup) {
    // Groups of 5, 1, 6 and 1 SNPs. Group 1: a tie of two peaks. Group 2:
    // one SNP with F 20. Group 3: its first SNP is a peak although F 20 lies
    // one SNP before it, in the next group; F 0.9 above smaller F on both
    // sides is no peak. Group 4: F 0.9 alone is a peak.
    Profile p({5, 1, 6, 1}, {6, 6, 1, 1, 1, 20, 9, 0.5, 0.2, 0.3, 0.9, 0.1, 0.9}, true);
    std::vector<LVec> pos, snp;
    p.e.flt_scan_rst_1D(pos, snp, false);
    EXPECT_EQ(pos[0], (LVec{0, 1, 5, 6, 12}));
    EXPECT_EQ(snp[0], pos[0]);
    p.e._crt_F_1D = {6.0};
    p.e.flt_scan_rst_1D(pos, snp, true);
    EXPECT_EQ(pos[0], (LVec{0, 1, 5, 6}));
}

TEST_F(SnpSelect, PeaksWithoutPermutationsUseTheirPValues) {
    // A p-value equal to the critical one passes; ties keep both peaks.
    Profile p({4, 2}, {0.3, 0.01, 0.2, 0.5, 0.02, 0.02}, false);
    p.e._crt_p_1D = {0.02};
    std::vector<LVec> pos, snp;
    p.e.flt_scan_rst_1D(pos, snp, true);
    EXPECT_EQ(pos[0], (LVec{1, 4, 5}));
}

TEST_F(SnpSelect, SupportIntervalsByDropOff) {
    // Groups of 5, 1 and 6 SNPs, a peak in each, drop-off factor 10. Group 1:
    // every p within 10 times the peak's, so the interval spans the group.
    // Group 2: the lone SNP. Group 3: both neighbours beyond the limit.
    Profile p({5, 1, 6}, {2e-5, 5e-5, 1e-5, 1e-4, 9e-5, 0.3, 0.5, 1e-4, 1e-6, 2e-4, 1e-7, 0.4}, false);
    p.e._peak_1D = {{2, 5, 8}};
    p.e.calcu_QTL_CI();
    EXPECT_EQ(p.e._QTL_CI[0][0], (LVec{0, 5, 7}));
    EXPECT_EQ(p.e._QTL_CI[0][1], (LVec{4, 5, 9}));
}

TEST_F(SnpSelect, SupportIntervalsWherePUnderflows) {
    // F(2, 1000): ln p = -500 ln(1 + F/500). Every p here is 0 in a double,
    // yet ten times the peak's p reaches only down to F 2983.9: SNPs 1 and
    // 6 are the first beyond it. The same profile given as F values (with
    // permutations) and as p-values with their logs (without).
    const Vec F = {2000, 2983, 2990, 3000, 2995, 2984, 2950, 2000};
    Vec log_p;
    for (double f : F) log_p.push_back(-500.0 * std::log1p(f / 500.0));
    for (bool permutations : {true, false}) {
        Profile p({8}, permutations ? F : Vec(F.size(), 0.0), permutations);
        p.e._df1_1D = {2.0};
        p.e._df2_1D = {1000.0};
        if (!permutations) p.e._log_p_1D = {log_p};
        p.e._peak_1D = {{3}};
        p.e.calcu_QTL_CI();
        EXPECT_EQ(p.e._QTL_CI[0][0], (LVec{1})) << permutations;
        EXPECT_EQ(p.e._QTL_CI[0][1], (LVec{6})) << permutations;
    }
}

}  // namespace
