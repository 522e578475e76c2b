// The whole mapping stage of the triplet engine on a doubled-haploid
// population with a planted three-locus interaction (chromosome 1 at 25 cM,
// interval 3; chromosome 2 at 55 cM, interval 16; chromosome 3 at 45 cM,
// interval 25), a planted pair of its first two loci and a QTL at its third:
// first the search among mapped loci alone, then the 3D form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "doubles/population_files.h"
#include "models/triplet/MCIM_T.h"
#include "selection/mk_slct_T.h"
#include "test_util.h"

namespace {

using LVec = std::vector<long>;

class PlantedTriplet : public testutil::DefaultSettings {};

// Trait 0 keeps exactly one triplet, one locus on each planted chromosome,
// each support interval holding the planted position (cM from the
// chromosome's start). The earlier stages may place a locus in the interval
// next to the planted one (here the pair's first locus at 18 cM in interval
// 2, the QTL at 45.5 cM, the first point of interval 26); the triplet takes
// the mapped loci.
void expect_planted(const MCIM_T& e, const data& d) {
    ASSERT_EQ(e._tri_itvl[0].size(), 3u);
    ASSERT_EQ(e._tri_itvl[0][0].size(), 1u);
    const double planted[3] = {25.0, 55.0, 45.0};
    for (int l = 0; l < 3; ++l) {
        EXPECT_EQ(d.LG(e._tri_itvl[0][l][0]), l);
        EXPECT_LE(e._tri_range[0][2 * l][0], planted[l]) << l;
        EXPECT_GE(e._tri_range[0][2 * l + 1][0], planted[l]) << l;
        const double at = d.M0_M_dst(e._tri_itvl[0][l][0]) + e._tri_pos[0][l][0];
        EXPECT_NEAR(at, planted[l], 10.0) << l;
    }
}

TEST_F(PlantedTriplet, SearchAloneAndThe3DFormFindIt) {
    auto d = testdoubles::load_fixture("triplet/dh_triplet");
    // The data file asks for triplets with the 3D scan.
    EXPECT_TRUE(g_MapTri);
    EXPECT_TRUE(g_3D_scan);
    g_3D_scan = false;
    g_Threads = 4;
    MCIM_T e(d.get(), new mk_slct_T(d.get()));
    e.init(1000);
    testing::internal::CaptureStdout();
    e.Mapping();
    std::string console = testing::internal::GetCapturedStdout();
    const std::string tail = "Partial 2D genome scan complete!\n\n"
                             "Searching for triplet interaction among single-locus effect QTL...\n"
                             "Searching for triplet interaction complete!\n\n";
    ASSERT_GE(console.size(), tail.size());
    EXPECT_EQ(console.substr(console.size() - tail.size()), tail);
    expect_planted(e, *d);

    // The 3D form on the same single-locus and pair results.
    g_3D_scan = true;
    testing::internal::CaptureStdout();
    e.MapTri();
    console = testing::internal::GetCapturedStdout();
    // The selector may announce its threads; the engine's four lines come in order.
    std::vector<std::string> stage;
    for (const std::string& l : testutil::lines_of(console))
        if (!l.empty() && l.compare(0, 6, "Using ") != 0) stage.push_back(l);
    EXPECT_EQ(stage, (std::vector<std::string>{"Marker interval triplet interaction analysis ......",
                                               "Marker interval triplet interaction analysis complete!",
                                               "Partial 3D genome scan for epistasis ......",
                                               "Partial 3D genome scan complete!"}));
    ASSERT_FALSE(e._candi_itvl_triplet[0][0].empty());
    const std::vector<double>& mx = e._max_F_3D[0];
    ASSERT_EQ(mx.size(), 1000u);
    EXPECT_TRUE(std::is_sorted(mx.begin(), mx.end()));
    EXPECT_DOUBLE_EQ(e._crt_F_3D[0], 0.5 * (mx[949] + mx[950]));
    EXPECT_GT(e._crt_F_3D[0], 1.0);

    // Its candidates hold the planted intervals; the final triplet is the
    // one of the search.
    bool candidate = false;
    for (std::size_t k = 0; k < e._candi_itvl_triplet[0][0].size(); ++k)
        candidate = candidate || (e._candi_itvl_triplet[0][0][k] == 3 && e._candi_itvl_triplet[0][1][k] == 16 &&
                                  e._candi_itvl_triplet[0][2][k] == 25);
    EXPECT_TRUE(candidate);
    // The scan's own above-threshold peaks (the grid is kept): one lies
    // within 10 cM of the planted loci on every axis.
    std::vector<std::vector<LVec>> cells, itvl;
    std::vector<std::vector<std::vector<double>>> pos;
    e.flt_scan_rst_3D(cells, itvl, pos, true);
    const double planted[3] = {25.0, 55.0, 45.0};
    bool near = false;
    for (std::size_t k = 0; k < itvl[0][0].size(); ++k) {
        bool all = true;
        for (int l = 0; l < 3; ++l)
            all = all && std::fabs(d->M0_M_dst(itvl[0][l][k]) + pos[0][l][k] - planted[l]) <= 10.0;
        near = near || all;
    }
    EXPECT_TRUE(near) << testing::PrintToString(itvl[0]);
    expect_planted(e, *d);
}

}  // namespace
