// The 1D scan and the QTL selection on a simulated backcross: the same
// results for any number of threads, and the simulated QTL found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "doubles/population_files.h"
#include "engine/MCIM.h"
#include "selection/mk_slct.h"
#include "stats/Hend3_ST.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;

// Population with one QTL of additive effect 1.5 (residual SD 1) on
// chromosome 2 at 34.0 cM; 200 individuals, 2 chromosomes of 10 markers.
std::unique_ptr<data> population() {
    return testdoubles::load_fixture("engine/bc_qtl");
}

struct ScanResult {
    std::vector<Vec> F, max_F, p, pos;
    std::vector<std::vector<long>> itvl;
    Vec df1, df2, crt_F;
    std::vector<std::vector<long>> qtl_itvl;
    std::vector<Vec> qtl_pos;
    std::string console;
};

ScanResult map_qtl(data* d, long perm, int threads) {
    g_Threads = threads;
    MCIM e(d, new mk_slct(d));
    e.init(perm);
    testing::internal::CaptureStdout();
    e.MapQTL();
    ScanResult r;
    r.console = testing::internal::GetCapturedStdout();
    r.F = e._F_1D;
    r.max_F = e._max_F_1D;
    r.p = e._p_1D;
    r.pos = e._pos_1D;
    r.itvl = e._itvl_1D;
    r.df1 = e._df1_1D;
    r.df2 = e._df2_1D;
    r.crt_F = e._crt_F_1D;
    r.qtl_itvl = e._QTL_itvl;
    r.qtl_pos = e._QTL_pos;
    return r;
}

class ScanRun : public testutil::DefaultSettings {};

TEST_F(ScanRun, SameResultsForAnyThreadCount) {
    auto d = population();
    for (long perm : {200L, 0L}) {
        const ScanResult one = map_qtl(d.get(), perm, 1);
        ASSERT_EQ(one.F.size(), 1u);
        ASSERT_FALSE(one.F[0].empty());
        EXPECT_EQ(one.pos[0].size(), one.F[0].size());
        EXPECT_GT(one.df1[0], 0);
        if (perm > 0) {
            EXPECT_EQ(one.max_F[0].size(), 200u);
        } else {
            EXPECT_TRUE(one.max_F.empty());
            EXPECT_EQ(one.p[0].size(), one.F[0].size());
        }
        for (int threads : {2, 7}) {
            const ScanResult other = map_qtl(d.get(), perm, threads);
            // Exact equality: the scan must not depend on the schedule.
            EXPECT_EQ(other.F, one.F) << threads << " threads, " << perm << " permutations";
            EXPECT_EQ(other.max_F, one.max_F);
            EXPECT_EQ(other.p, one.p);
            EXPECT_EQ(other.df1, one.df1);
            EXPECT_EQ(other.df2, one.df2);
            EXPECT_EQ(other.crt_F, one.crt_F);
            EXPECT_EQ(other.qtl_itvl, one.qtl_itvl);
            EXPECT_EQ(other.qtl_pos, one.qtl_pos);
            EXPECT_NE(other.console.find("Using " + std::to_string(threads) + " threads ......\n\n"),
                      std::string::npos);
        }
    }
}

TEST_F(ScanRun, FindsTheSimulatedQtl) {
    auto d = population();
    const ScanResult r = map_qtl(d.get(), 200, 0);
    EXPECT_NE(r.console.find("Using the maximum threads ......\n\n"), std::string::npos);
    EXPECT_NE(r.console.find("1D genome scan complete!\n\n"), std::string::npos);
    ASSERT_EQ(r.qtl_itvl.size(), 1u);
    ASSERT_GE(r.qtl_itvl[0].size(), 1u) << "critical F " << r.crt_F[0];
    bool found = false;
    for (std::size_t j = 0; j < r.qtl_itvl[0].size(); ++j) {
        const long itvl = r.qtl_itvl[0][j];
        if (d->LG(itvl) != 1) continue;
        const double cM = d->M0_M_dst(itvl) + r.qtl_pos[0][j];
        EXPECT_NEAR(cM, 34.0, 5.0);
        found = true;
    }
    EXPECT_TRUE(found);
    // Interval 9 (first of chromosome 2) starts at marker 9; test points of an
    // interval are 0, 1, 2, ... cM from its left marker.
    for (std::size_t k = 0; k < r.itvl[0].size(); ++k) {
        const long itvl = r.itvl[0][k];
        EXPECT_LT(r.pos[0][k], d->M_dst(d->LG(itvl), d->SN_to_mk(itvl) + 1));
        EXPECT_EQ(r.pos[0][k], std::floor(r.pos[0][k]));
    }
}

TEST_F(ScanRun, WholeAnalysisRunsToTheEnd) {
    auto d = population();
    g_MapEpi = false;
    g_2D_scan = false;
    MCIM e(d.get(), new mk_slct(d.get()));
    testing::internal::CaptureStdout();
    e.implement(100);
    const std::string console = testing::internal::GetCapturedStdout();
    const std::string order[] = {"Marker interval selection ......\n\n", "Marker interval selection complete!\n\n",
                                 "1D genome scan for single-locus effect QTLs ......\n\n",
                                 "1D genome scan complete!\n\n", "Now perform genetic effect estimation ......\n\n",
                                 "Computation complete, have fun!\n"};
    std::size_t at = 0;
    for (const auto& line : order) {
        at = console.find(line, at);
        ASSERT_NE(at, std::string::npos) << line;
    }
    EXPECT_EQ(e.EpiNum(0), 0);
    EXPECT_EQ(e.TriNum(0), 0);
    EXPECT_EQ(e.QTLNum(0), static_cast<long>(e._QTL_itvl[0].size()));
}

// Marker codes of one marker and the trait values, by line name, read
// straight from the fixture's data file.
struct FixtureColumns {
    std::map<std::string, char> code;
    std::map<std::string, double> trait;  // missing values left out
};

FixtureColumns read_fixture(long marker) {
    std::ifstream in(testutil::data_path("engine/bc_qtl.txt"));
    std::string line;
    FixtureColumns f;
    bool markers = false, traits = false;
    while (std::getline(in, line)) {
        if (line.rfind("*MarkerBegin*", 0) == 0) { markers = true; std::getline(in, line); continue; }
        if (line.rfind("*MarkerEnd*", 0) == 0) { markers = false; continue; }
        if (line.rfind("*TraitBegin*", 0) == 0) { traits = true; std::getline(in, line); continue; }
        if (line.rfind("*TraitEnd*", 0) == 0) break;
        if (line.empty()) continue;
        std::replace(line.begin(), line.end(), ';', ' ');
        std::istringstream words(line);
        std::string name, w;
        words >> name;
        if (markers) {
            for (long k = 0; k <= marker; ++k) words >> w;
            f.code[name] = w[0];
        } else if (traits) {
            words >> w;
            if (w != ".") f.trait[name] = std::stod(w);
        }
    }
    return f;
}

TEST_F(ScanRun, FAtAMarkerMatchesClosedForms) {
    // Without background cofactors, at a marker (the backcross coefficient is
    // 1 for the P1 code and 0 for the F1 code, no genotype is missing):
    // the test of one column against the mean, with or without permutations,
    // is the squared t of the simple regression, (n - 2) r^2 / (1 - r^2).
    auto d = population();
    for (long perm : {0L, 20L}) {
        MCIM e(d.get(), new mk_slct(d.get()));
        e.init(perm);
        testing::internal::CaptureStdout();
        e.MapQTL();
        testing::internal::GetCapturedStdout();
        long checked = 0;
        for (std::size_t k = 0; k < e._itvl_1D[0].size(); ++k) {
            if (e._pos_1D[0][k] != 0.0) continue;
            const long itvl = e._itvl_1D[0][k];
            MCIM::Mat C;
            if (e._mk_slct->cofactor_mat(0, itvl, C) && !C.empty()) continue;
            const FixtureColumns f = read_fixture(itvl - 1);  // serial marker itvl, 0-based column itvl - 1
            double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
            for (const auto& [name, y] : f.trait) {
                const double x = f.code.at(name) == 'A' ? 1.0 : 0.0;
                n += 1, sx += x, sy += y, sxx += x * x, syy += y * y, sxy += x * y;
            }
            const double r2 =
                (n * sxy - sx * sy) * (n * sxy - sx * sy) / ((n * sxx - sx * sx) * (n * syy - sy * sy));
            const double F = (n - 2) * r2 / (1 - r2);
            EXPECT_NEAR(e._F_1D[0][k], F, 1e-9 * std::max(1.0, F)) << "interval " << itvl << ", " << perm;
            ++checked;
        }
        EXPECT_GE(checked, 2);
    }
}

// The scan tests the intervals that share a background (the same cofactors)
// on one engine, in groups; every interval tested on an engine of its own
// with the same orders gives the same bits: each F of the profile, the
// largest F of every order and the last interval's degrees of freedom.
TEST_F(ScanRun, IntervalsSharingABackgroundGiveTheirOwnEnginesBits) {
    auto d = population();
    const long perm = 60;
    for (int threads : {1, 3}) {
        g_Threads = threads;
        MCIM e(d.get(), new mk_slct(d.get()));
        e.init(perm);
        testing::internal::CaptureStdout();
        e.MapQTL();
        testing::internal::GetCapturedStdout();
        std::unique_ptr<Hend3_ST> probe(e.init_Hend3(0, perm));
        const auto table = e._mk_slct->permu_table(0, perm, probe->Get_n());
        ASSERT_TRUE(table);
        Vec max_F(static_cast<std::size_t>(perm), 0.0);
        std::vector<std::size_t> backgrounds;
        double df1 = 0.0, df2 = 0.0;
        const auto& itvl = e._itvl_1D[0];
        for (std::size_t k = 0; k < itvl.size();) {
            const long i = itvl[k];
            std::unique_ptr<Hend3_ST> h(e.init_Hend3(0, perm));
            MCIM::Mat C;
            if (e._mk_slct->cofactor_mat(0, i, C)) h->PushBackX(C);
            if (std::find(backgrounds.begin(), backgrounds.end(), C.size()) == backgrounds.end())
                backgrounds.push_back(C.size());
            h->PrepareF_Test(table);
            for (; k < itvl.size() && itvl[k] == i; ++k) {
                MCIM::Mat X;
                e.constr_QTL_mat(0, i, e._pos_1D[0][k], X);
                Vec F;
                h->F_Test(X, F, true);
                EXPECT_EQ(F[0], e._F_1D[0][k]) << "interval " << i << ", point " << k << ", " << threads;
                for (long q = 0; q < perm; ++q) max_F[q] = std::max(max_F[q], F[q + 1]);
            }
            h->DF(df1, df2);
        }
        EXPECT_GE(backgrounds.size(), 2u);  // intervals near the cofactor leave it out
        // The threshold step leaves the maxima sorted.
        Vec scan_max = e._max_F_1D[0];
        std::sort(max_F.begin(), max_F.end());
        std::sort(scan_max.begin(), scan_max.end());
        EXPECT_EQ(max_F, scan_max) << threads;
        EXPECT_EQ(df1, e._df1_1D[0]);
        EXPECT_EQ(df2, e._df2_1D[0]);
    }
}

// An engine whose QTL design fails at two intervals.
class FailingEngine : public MCIM {
public:
    using MCIM::MCIM;
    void constr_QTL_mat(long t, long itvl, double pos, Mat& X) const override {
        if (itvl == 4) throw "design of interval 4 failed";
        if (itvl == 13) throw std::string("design of interval 13 failed");
        MCIM::constr_QTL_mat(t, itvl, pos, X);
    }
};

TEST_F(ScanRun, ErrorInsideTheParallelScanReachesTheCaller) {
    auto d = population();
    for (int threads : {1, 4}) {
        g_Threads = threads;
        FailingEngine e(d.get(), new mk_slct(d.get()));
        e.init(10);
        testing::internal::CaptureStdout();
        std::string msg;
        try {
            e.MapQTL();
        } catch (const char* s) {
            msg = s;
        } catch (...) {
            msg = "other";
        }
        testing::internal::GetCapturedStdout();
        // The first failing interval in scan order is reported, whatever the threads.
        EXPECT_EQ(msg, "design of interval 4 failed") << threads << " threads";
    }
}

}  // namespace
