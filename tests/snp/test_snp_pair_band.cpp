// The full pair scan in bands of rows, as a panel too large for its grid runs
// it: the same peaks (ties, run ends, the diagonal), the same support
// intervals, the same report texts and the same table of F values as the grid
// held whole, on any number of threads; and the refusal of a 3D scan that
// can not fit.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "snp/MCIM_S_I.h"
#include "snp/MCIM_S_T.h"
#include "snp_util.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using LVec = std::vector<long>;
using LMat = std::vector<LVec>;
using snptest::code;

class SnpPairBand : public testutil::DefaultSettings {};

// 70 lines, three chromosomes of 9 SNPs whose neighbours often repeat one
// another (ties in the grid), 3% missing genotypes, a QTL at SNP 4 and an AA
// pair (2, 20).
snptest::Pop dense_pop() {
    snptest::Pop pop;
    pop.per_chr = {9, 9, 9};
    snptest::Lcg rng(29);
    for (int i = 0; i < 70; ++i) {
        std::string c;
        for (int chr = 0; chr < 3; ++chr) {
            char g = rng.uniform() < 0.5 ? 'A' : 'B';
            for (int k = 0; k < 9; ++k) {
                if (k > 0 && rng.uniform() < 0.15) g = g == 'A' ? 'B' : 'A';
                c += g;
            }
        }
        const double y = 1.2 * code(c[2]) * code(c[20]) + 0.9 * code(c[4]) + 2.0 * rng.uniform();
        for (char& ch : c)
            if (rng.uniform() < 0.03) ch = '.';
        pop.codes.push_back(c);
        pop.values.push_back(std::to_string(y));
    }
    return pop;
}

struct Result {
    LMat peaks, pairs, all_peaks, all_pairs, ci;
    std::string text, table;
    double df1 = 0, df2 = 0, crt = 0;
};

Result run(data* d, long permu, int threads, bool banded, bool all_peaks) {
    g_Threads = threads;
    g_ShowAllPeaks = all_peaks;  // without it a banded scan keeps the peaks above the critical value alone
    MCIM_S_I e(d);
    e.init(permu);
    if (banded) {
        e._grid_limit_2D = 0;
        e._band_pairs_2D = 30;  // one or two rows a block: the band moves
    }
    testing::internal::CaptureStdout();
    e.MapQTL();
    e.candi_itvl_pair(e._candi_pair);
    e.scan_2D();
    e.calcu_crt_val_2D();
    e.flt_scan_rst_2D(e._peak_2D, e._epi_SNP, true);
    if (all_peaks) {
        e.flt_scan_rst_2D(e._all_peak_2D, e._all_peak_pair, false);
        e.Output2DPeaks(4);
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(e.banded_2D(0), banded);
    if (banded) {
        EXPECT_TRUE(e._candi_pair[0][0].empty());
        EXPECT_TRUE(e._F_2D[0].empty());
    }
    Result r;
    r.peaks = e._peak_2D[0];
    r.pairs = e._epi_SNP[0];
    if (all_peaks) {
        r.all_peaks = e._all_peak_2D[0];
        r.all_pairs = e._all_peak_pair[0];
        // Support intervals of every peak, above the critical value or not.
        e._epi_SNP[0] = e._all_peak_pair[0];
    }
    e.calcu_slct_epi_CI();
    r.ci = e._epi_CI[0];
    r.text = e._epi_text.empty() ? "" : e._epi_text[0];
    std::ostringstream os;
    e.output_2D_F_val(0, os);
    r.table = os.str();
    r.df1 = e._df1_2D[0];
    r.df2 = e._df2_2D[0];
    r.crt = e._crt_F_2D[0];
    return r;
}

TEST_F(SnpPairBand, BandedScanGivesTheGridsPeaksIntervalsAndTable) {
    auto d = snptest::read(dense_pop(), "band");
    g_ShowF_val = true;
    for (long permu : {0L, 5L})
        for (bool all : {true, false}) {
        const Result held = run(d.get(), permu, 1, false, all);
        ASSERT_FALSE(held.pairs[0].empty());
        if (all) {
            ASSERT_GT(held.all_pairs[0].size(), held.pairs[0].size());
            ASSERT_FALSE(held.text.empty());
        }
        for (int threads : {1, 8}) {
            const Result band = run(d.get(), permu, threads, true, all);
            const std::string at = "permutations " + std::to_string(permu) + ", all peaks " + std::to_string(all) +
                                   ", threads " + std::to_string(threads);
            EXPECT_EQ(band.peaks, held.peaks) << at;
            EXPECT_EQ(band.pairs, held.pairs) << at;
            EXPECT_EQ(band.all_peaks, held.all_peaks) << at;
            EXPECT_EQ(band.all_pairs, held.all_pairs) << at;
            EXPECT_EQ(band.ci, held.ci) << at;
            EXPECT_EQ(band.text, held.text) << at;
            EXPECT_EQ(band.table, held.table) << at;
            EXPECT_EQ(band.df1, held.df1) << at;
            EXPECT_EQ(band.df2, held.df2) << at;
            EXPECT_EQ(band.crt, held.crt) << at;
        }
        // The planted pair is among the peaks above the critical value.
        bool found = false;
        for (std::size_t k = 0; k < held.pairs[0].size(); ++k)
            found = found || (std::labs(held.pairs[0][k] - 2) <= 1 && std::labs(held.pairs[1][k] - 20) <= 1);
        EXPECT_TRUE(found) << "permutations " << permu;
        }
}

TEST_F(SnpPairBand, TripletScanThatCanNotFitIsRefused) {
    // n (n - 1) (n - 2) / 6 triplets of 72 bytes (three SNPs, a p-value twice,
    // a result of four numbers) and an n^3 grid of 8 bytes (16 with p).
    EXPECT_DOUBLE_EQ(MCIM_S_T::memory_3D(3, 1), 1 * 72.0 + 27 * 8.0);
    EXPECT_DOUBLE_EQ(MCIM_S_T::memory_3D(3, 0), 1 * 72.0 + 27 * 16.0);
    MCIM_S_T e(nullptr);
    e._trait_num = 1;
    e._snp_num = 200000;
    const bool scan = g_3D_scan;
    g_3D_scan = true;
    std::string message;
    try {
        e.candi_itvl_triplet(e._candi_tri);
    } catch (const std::string& m) {
        message = m;
    }
    g_3D_scan = scan;
    EXPECT_NE(message.find("The 3D scan of 200000 SNPs (\"T 3D\") would need about"), std::string::npos) << message;
    EXPECT_NE(message.find("GB of this machine"), std::string::npos) << message;
}

}  // namespace
