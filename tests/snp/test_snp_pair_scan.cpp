// The SNP pair scan: candidate pairs, grid axes, the fixed critical value,
// the pair tests against least squares done here, the peaks of the grid and
// the scan on any number of threads.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "snp/MCIM_S_I.h"
#include "snp_util.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using LVec = std::vector<long>;
using LMat = std::vector<LVec>;
using snptest::rss;
using snptest::code;

class SnpPairScan : public testutil::DefaultSettings {};

TEST_F(SnpPairScan, CandidatesAxesAndCriticalValue) {
    MCIM_S_I e(nullptr);
    e._trait_num = 1;
    e._snp_num = 3;
    e.candi_itvl_pair(e._candi_pair);
    EXPECT_EQ(e._candi_pair[0], (LMat{{0, 0, 1}, {1, 2, 2}}));
    e._scan_pair.resize(1);
    e._F_2D.resize(1);
    e._p_2D.resize(1);
    e.init_F_2D(0);
    EXPECT_EQ(e._scan_pair[0], (LMat{{0, 1}, {1, 2}}));
    ASSERT_EQ(e._F_2D[0].size(), 2u);
    EXPECT_EQ(e._p_2D[0][1], (Vec{1.0, 1.0}));

    // floor(9 / 2) = 4, not the 3 pairs tested; 1000 SNPs: 5e5.
    e._df1_2D = {1};
    e._df2_2D = {50};
    e.calcu_crt_val_2D();
    EXPECT_DOUBLE_EQ(e._crt_p_2D[0], 2.5e-4);
    EXPECT_GT(e._crt_F_2D[0], 10.0);
    e._snp_num = 1000;
    e.calcu_crt_val_2D();
    EXPECT_DOUBLE_EQ(e._crt_p_2D[0], 2e-9);
    // A scan without any test of rank above 0 has no critical F.
    e._df1_2D = {0};
    e._df2_2D = {0};
    e.calcu_crt_val_2D();
    EXPECT_EQ(e._crt_F_2D[0], 0.0);

    // Without the full scan: the support SNPs {1, 2} of one QTL against all
    // others; a support SNP below the first is paired only once.
    g_2D_scan = false;
    MCIM_S_I f(nullptr);
    f._trait_num = 1;
    f._snp_num = 4;
    f._QTL_SNP = {{2}};
    f._QTL_CI = {{{1}, {2}}};
    f.candi_itvl_pair(f._candi_pair);
    EXPECT_EQ(f._candi_pair[0], (LMat{{1, 1, 1, 2, 2}, {0, 2, 3, 0, 3}}));
}

TEST_F(SnpPairScan, PairTestsLeaveOutMissingRowsAndMatchLeastSquares) {
    // 14 lines (from 0), 4 SNPs; SNP 1 missing in line 2, SNP 2 in line 6,
    // the QTL SNP 0 in line 9; SNP 3 is monomorphic, so the pair (0, 3)
    // repeats the QTL column and tests nothing.
    snptest::Pop pop;
    pop.per_chr = {2, 2};
    pop.codes = {"AAAA", "ABBA", "B.AA", "BBBA", "AABA", "ABBA", "BA.A", "BBAA",
                 "AABA", ".BAA", "BAAA", "ABBA", "BBAA", "AABA"};
    const Vec y = {3.1, 1.2, 2.2, 0.4, 2.9, 1.7, 2.0, 0.1, 3.3, 1.1, 2.4, 1.0, 0.7, 2.6};
    for (double v : y) pop.values.push_back(std::to_string(v));
    auto d = snptest::read(pop, "pairls");
    MCIM_S_I e(d.get());
    e.init(0);
    e._snp_num = 4;
    e._QTL_SNP = {{0}};
    e.ObtainMissIndi_1D();
    ASSERT_EQ(e._miss_QTL[0], (LVec{9}));
    e.candi_itvl_pair(e._candi_pair);
    e.scan_2D();

    const LMat& P = e._candi_pair[0];
    for (std::size_t k = 0; k < P[0].size(); ++k) {
        const long i = P[0][k], j = P[1][k];
        Vec yy, one, q, x;
        for (std::size_t r = 0; r < y.size(); ++r) {
            const std::string& c = pop.codes[r];
            if (c[0] == '.' || c[i] == '.' || c[j] == '.') continue;
            yy.push_back(std::stod(pop.values[r]));
            one.push_back(1.0);
            q.push_back(code(c[0]));
            x.push_back(code(c[i]) * code(c[j]));
        }
        long r0 = 0, r1 = 0;
        const double s0 = rss(yy, {one, q}, r0);
        const double s1 = rss(yy, {one, q, x}, r1);
        const double F = (r1 > r0) ? (s0 - s1) / (r1 - r0) / (s1 / (yy.size() - r1)) : 0.0;
        const long row = i, col = j - 1;  // axes {0, 1, 2} x {1, 2, 3}
        EXPECT_NEAR(e._F_2D[0][row][col], F, 1e-9 * (1 + F)) << i << "," << j;
        if (r1 == r0) {
            EXPECT_EQ(e._p_2D[0][row][col], 1.0) << i << "," << j;
        }
    }
    // The last pair (2, 3) had one test column over 12 lines and 3 columns.
    EXPECT_EQ(e._df1_2D[0], 1.0);
    EXPECT_EQ(e._df2_2D[0], 12.0 - 3.0);
    // The single-pair form writes the same cell.
    const double F13 = e._F_2D[0][1][2];
    e._F_2D[0][1][2] = -1;
    e.scan_itvl_pair_S(0, 1, 3);
    EXPECT_EQ(e._F_2D[0][1][2], F13);
}

// A backcross pair is tested on the product of centred codes (+1 for the P1
// type, -1 for the heterozygote): the plain product of the codes 1/0 would
// carry both SNPs' main effects, which the background does not hold.
TEST_F(SnpPairScan, BackcrossPairTestsTheCentredProduct) {
    snptest::Pop pop;
    pop.population = "BC1";
    pop.per_chr = {2, 1};
    pop.codes = {"AAA", "AHH", "H.A", "HHA", "AAH", "AHH", "HAA", "HHH",
                 "AAH", ".HA", "HAA", "AHH", "HHA", "AAA"};
    const Vec y = {3.1, 1.2, 2.2, 0.4, 2.9, 1.7, 2.0, 0.1, 3.3, 1.1, 2.4, 1.0, 0.7, 2.6};
    for (double v : y) pop.values.push_back(std::to_string(v));
    auto d = snptest::read(pop, "pairbc");
    MCIM_S_I e(d.get());
    e.init(0);
    e._snp_num = 3;
    e._QTL_SNP = {{0}};
    e.ObtainMissIndi_1D();
    e.candi_itvl_pair(e._candi_pair);
    e.scan_2D();

    const auto bc = [](char c) { return c == 'A' ? 1.0 : 0.0; };
    const LMat& P = e._candi_pair[0];
    ASSERT_EQ(P[0].size(), 3u);
    for (std::size_t k = 0; k < P[0].size(); ++k) {
        const long i = P[0][k], j = P[1][k];
        Vec yy, one, q, centred, plain;
        for (std::size_t r = 0; r < y.size(); ++r) {
            const std::string& c = pop.codes[r];
            if (c[0] == '.' || c[i] == '.' || c[j] == '.') continue;
            yy.push_back(y[r]);
            one.push_back(1.0);
            q.push_back(bc(c[0]));
            centred.push_back((2 * bc(c[i]) - 1) * (2 * bc(c[j]) - 1));
            plain.push_back(bc(c[i]) * bc(c[j]));
        }
        const auto F_of = [&](const Vec& x) {
            long r0 = 0, r1 = 0;
            const double s0 = rss(yy, {one, q}, r0);
            const double s1 = rss(yy, {one, q, x}, r1);
            return (r1 > r0) ? (s0 - s1) / (r1 - r0) / (s1 / (yy.size() - r1)) : 0.0;
        };
        const double F = F_of(centred);
        const long row = i, col = j - 1;  // axes {0, 1} x {1, 2}
        EXPECT_NEAR(e._F_2D[0][row][col], F, 1e-9 * (1 + F)) << i << "," << j;
        // The fixture tells the two forms apart.
        EXPECT_GT(std::fabs(F_of(plain) - F), 0.05 * (1 + F)) << i << "," << j;
    }
}

// An 11 x 11 grid over 11 SNPs (chromosome 1: SNPs 0-7, chromosome 2: 8-10),
// all cells untested (F 0, p 1) except those set.
struct Grid {
    std::unique_ptr<data> d;
    std::unique_ptr<MCIM_S_I> e;
    explicit Grid(bool permu) {
        snptest::Pop pop;
        pop.per_chr = {8, 3};
        pop.codes = {"AAAAAAAAAAA", "BBBBBBBBBBB", "ABABABABABA"};
        pop.values = {"1", "2", "3"};
        d = snptest::read(pop, "grid");
        e.reset(new MCIM_S_I(d.get()));
        e->_trait_num = 1;
        e->_snp_num = 11;
        e->_permu_num = permu ? 10 : 0;
        LVec all;
        for (long k = 0; k < 11; ++k) all.push_back(k);
        e->_candi_pair = {{{0}, {1}}};
        e->_scan_pair = {{all, all}};
        e->_F_2D = {std::vector<Vec>(11, Vec(11, 0.0))};
        e->_p_2D = {std::vector<Vec>(11, Vec(11, 1.0))};
        e->_df1_2D = {1};
        e->_df2_2D = {100};
        e->_crt_F_2D = {2.0};
        e->_crt_p_2D = {1e-5};
    }
    LMat peaks(bool above) {
        std::vector<LMat> cells, pairs;
        e->flt_scan_rst_2D(cells, pairs, above);
        EXPECT_EQ(pairs[0][0], cells[0][0]);  // the axes are the SNPs
        return cells[0];
    }
};

TEST_F(SnpPairScan, PeaksOfTheGrid) {
    struct Case {
        const char* what;
        bool permu;
        double crit;
        std::vector<std::vector<double>> cells;  // row, column, value
        LMat peaks;                              // rows, columns
    };
    const std::vector<Case> cases = {
        {"ties are peaks together", true, 2.0, {{0, 3, 5}, {0, 4, 5}}, {{0, 0}, {3, 4}}},
        {"five rows away is inside the window", true, 2.0, {{0, 3, 5}, {5, 3, 4}}, {{0}, {3}}},
        {"six rows away is outside", true, 2.0, {{0, 3, 5}, {6, 3, 4}}, {{0, 6}, {3, 3}}},
        {"a chromosome edge ends the window", true, 2.0, {{7, 3, 5}, {8, 3, 4}}, {{7, 8}, {3, 3}}},
        {"column edge likewise", true, 2.0, {{2, 7, 5}, {2, 8, 4}}, {{2, 2}, {7, 8}}},
        {"the diagonal is no peak but still compared", true, 2.0, {{3, 3, 9}, {3, 4, 5}}, {{}, {}}},
        {"F below 1 is no peak even above the critical F", true, 0.5, {{0, 3, 0.8}}, {{}, {}}},
        {"p path: the smaller p wins", false, 1e-5, {{2, 5, 1e-6}, {2, 6, 1e-7}, {9, 5, 1e-6}}, {{2, 9}, {6, 5}}},
        {"p path: p above the critical p", false, 1e-5, {{2, 5, 2e-5}}, {{}, {}}},
    };
    for (const Case& c : cases) {
        Grid g(c.permu);
        g.e->_crt_F_2D = {c.crit};
        for (const Vec& v : c.cells) {
            const long r = static_cast<long>(v[0]), col = static_cast<long>(v[1]);
            (c.permu ? g.e->_F_2D[0][r][col] : g.e->_p_2D[0][r][col]) = v[2];
        }
        EXPECT_EQ(g.peaks(true), c.peaks) << c.what;
    }
    // All peaks of an untested grid: every cell but the diagonal ties.
    Grid g(true);
    EXPECT_EQ(g.peaks(false)[0].size(), 110u);
}

TEST_F(SnpPairScan, SameTablesOnAnyThreads) {
    // 40 lines, 12 SNPs on two chromosomes, 3% missing, an AA pair (2, 9).
    snptest::Pop pop;
    pop.per_chr = {6, 6};
    snptest::Lcg rng(11);
    for (int i = 0; i < 40; ++i) {
        std::string c;
        double y = 0;
        for (int k = 0; k < 12; ++k) c += rng.uniform() < 0.5 ? 'A' : 'B';
        y += 1.5 * code(c[2]) * code(c[9]) + 0.8 * code(c[4]) + rng.uniform();
        for (char& ch : c)
            if (rng.uniform() < 0.03) ch = '.';
        pop.codes.push_back(c);
        pop.values.push_back(std::to_string(y));
    }
    auto d = snptest::read(pop, "threads");
    for (long permu : {0L, 5L}) {
        struct Tables {
            std::vector<Vec> F, p;
            Vec list;
            double df1, df2;
            LMat peaks, pairs;
        };
        std::vector<Tables> got;
        for (int th : {1, 2, 7}) {
            g_Threads = th;
            MCIM_S_I e(d.get());
            e.init(permu);
            testing::internal::CaptureStdout();
            e.MapQTL();
            e.candi_itvl_pair(e._candi_pair);
            e.scan_2D();
            e.calcu_crt_val_2D();
            e.flt_scan_rst_2D(e._peak_2D, e._epi_SNP, true);
            testing::internal::GetCapturedStdout();
            got.push_back({e._F_2D[0], permu ? std::vector<Vec>() : e._p_2D[0],
                           permu ? e._p_2D_permu[0] : Vec(), e._df1_2D[0], e._df2_2D[0], e._peak_2D[0], e._epi_SNP[0]});
        }
        for (std::size_t k = 1; k < got.size(); ++k) {
            EXPECT_EQ(got[k].F, got[0].F);
            EXPECT_EQ(got[k].p, got[0].p);
            EXPECT_EQ(got[k].list, got[0].list);
            EXPECT_EQ(got[k].df1, got[0].df1);
            EXPECT_EQ(got[k].df2, got[0].df2);
            EXPECT_EQ(got[k].peaks, got[0].peaks);
        }
        if (permu) {
            EXPECT_EQ(got[0].list.size(), 66u);
        }
        // The planted pair is among the peaks.
        bool found = false;
        for (std::size_t k = 0; k < got[0].pairs[0].size(); ++k)
            found = found || (got[0].pairs[0][k] == 2 && got[0].pairs[1][k] == 9);
        EXPECT_TRUE(found) << "permutations " << permu;
    }
}

}  // namespace
