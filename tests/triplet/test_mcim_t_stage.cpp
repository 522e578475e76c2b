// The triplet stage after the single-locus and pair stages, in both forms, on
// a doubled-haploid population with a planted pair and no triplet.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "doubles/population_files.h"
#include "models/triplet/MCIM_T.h"
#include "selection/mk_slct_I.h"
#include "test_util.h"

namespace {

class StageTest : public testutil::DefaultSettings {};

TEST_F(StageTest, BothFormsPrintTheirLinesAndRunTheSearch) {
    auto d = testdoubles::load_fixture("selection/dh_epi");
    MCIM_T e(d.get(), new mk_slct_I(d.get()));
    g_Threads = 2;
    e.init(50);
    testing::internal::CaptureStdout();
    e.Mapping();
    const std::string console = testing::internal::GetCapturedStdout();
    const std::string tail = "Partial 2D genome scan complete!\n\n"
                             "Searching for triplet interaction among single-locus effect QTL...\n"
                             "Searching for triplet interaction complete!\n\n";
    ASSERT_GE(console.size(), tail.size());
    EXPECT_EQ(console.substr(console.size() - tail.size()), tail);
    EXPECT_EQ(console.find("3D"), std::string::npos);
    ASSERT_EQ(e._tri_itvl.size(), 1u);
    ASSERT_EQ(e._tri_itvl[0].size(), 3u);
    ASSERT_EQ(e._tri_range[0].size(), 6u);
    EXPECT_EQ(e.TriNum(0), 0);  // before the full model

    // The 3D form with a selector that gives no candidate triplet: no scan,
    // no thread line, no threshold; the search still runs.
    g_3D_scan = true;
    testing::internal::CaptureStdout();
    e.MapTri();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Marker interval triplet interaction analysis ......\n\n"
              "Marker interval triplet interaction analysis complete!\n\n"
              "Partial 3D genome scan for epistasis ......\n\n"
              "Partial 3D genome scan complete!\n\n");
    ASSERT_EQ(e._F_3D.size(), 1u);
    EXPECT_TRUE(e._F_3D[0].empty());
    EXPECT_EQ(e._crt_F_3D, (std::vector<double>{0.0}));
    EXPECT_TRUE(e._all_peaks_txt_3D.empty());
    ASSERT_EQ(e._tri_range[0].size(), 6u);
    for (const std::vector<double>& r : e._tri_range[0]) EXPECT_EQ(r.size(), e._tri_itvl[0][0].size());
}

}  // namespace
