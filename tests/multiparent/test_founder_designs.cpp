// Founder designs beyond the eight-founder example: sixteen founders, and
// founder-coded animal RIL whose founders share alleles at some markers.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "doubles/engine_fixture.h"
#include "engine/MCIM_creator.h"
#include "models/multiparent/MCIM_MT.h"
#include "selection/mk_slct_MT.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;

// Position and founder effects of the first row of the "_1D_effect" table.
bool first_QTL(const std::string& report, long F, double& position, Vec& eff) {
    const std::size_t at = report.find("_1D_effect\n");
    if (at == std::string::npos) return false;
    std::istringstream in(report.substr(at));
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    std::getline(in, line);
    std::istringstream cells(line);
    std::string name, itvl, range;
    cells >> name >> itvl >> position >> range;
    eff.clear();
    for (long k = 0; k < F; ++k) {
        double a, se, p;
        cells >> a >> se >> p;
        eff.push_back(a);
    }
    return static_cast<bool>(cells);
}

TEST(FounderDesigns, SixteenFounderDHRanksTheFoundersAsPlanted) {
    // 400 lines; planted 1 for founders 1-4, 0 for 5-12, -1 for 13-16.
    const testutil::VarnexRun r =
        testutil::run_varnex({"--map", testutil::data_path("multiparent/dh16_400.map"), "--txt",
                              testutil::data_path("multiparent/dh16_400.txt"), "--only-1D", "1"},
                             "dh16.pre");
    ASSERT_EQ(r.status, 0) << r.console;
    double pos = 0;
    Vec a;
    ASSERT_TRUE(first_QTL(r.report, 16, pos, a)) << r.report;
    EXPECT_NEAR(pos, 37.5, 5.0);
    const double top = *std::min_element(a.begin(), a.begin() + 4);
    const double low = *std::max_element(a.begin() + 12, a.end());
    const double mid_max = *std::max_element(a.begin() + 4, a.begin() + 12);
    const double mid_min = *std::min_element(a.begin() + 4, a.begin() + 12);
    EXPECT_GT(top, mid_max);
    EXPECT_LT(low, mid_min);
    EXPECT_NEAR(std::accumulate(a.begin(), a.end(), 0.0), 0.0, 2e-3);
}

TEST(FounderDesigns, AnimalRILWithSharedAllelesRanksTheFounders) {
    const testutil::VarnexRun r =
        testutil::run_varnex({"--map", testutil::data_path("multiparent/mt4_shared.map"), "--txt",
                              testutil::data_path("multiparent/mt4_shared.txt"), "--only-1D", "1"},
                             "mt4s.pre");
    ASSERT_EQ(r.status, 0) << r.console;
    double pos = 0;
    Vec a;
    ASSERT_TRUE(first_QTL(r.report, 4, pos, a)) << r.report;
    EXPECT_NEAR(pos, 30.0, 5.0);
    EXPECT_NEAR(a[0], 2.0, 0.5);
    EXPECT_NEAR(a[3], -2.0, 0.5);
    EXPECT_GT(a[0], std::max(a[1], a[2]));
    EXPECT_LT(a[3], std::min(a[1], a[2]));
}

class SharedAlleles : public enginefix::Only1DSettings {};

TEST_F(SharedAlleles, FoundersOfOneAlleleGetOneEffect) {
    // At marker C1M17 founders B and C show one code: on that marker their
    // contents are one group's, split equally, and their effects are tied.
    auto d = enginefix::read_population("multiparent/mt4_shared");
    std::unique_ptr<MCIM> e(MCIM_creator::maclloc_MCIM(d.get()));
    auto* mt = dynamic_cast<MCIM_MT*>(e.get());
    ASSERT_NE(mt, nullptr);
    e->_mk_slct->ScltMkItvl(0);
    e->init(0);
    const long k = 17;  // the interval whose left marker is C1M17
    std::vector<Vec> X, V, reduced;
    mt->xA(X, 0, k, 0.0);
    ASSERT_EQ(X.size(), 3u);
    ASSERT_TRUE(mt->founder_ties(X, V, reduced));
    EXPECT_EQ(V[1], V[2]);
    EXPECT_EQ(reduced.size(), 2u);
    // Between markers every founder has a content of its own.
    mt->xA(X, 0, k, 1.0);
    EXPECT_FALSE(mt->founder_ties(X, V, reduced));

    // The final model with a QTL on that marker.
    e->_QTL_itvl = {{k}};
    e->_QTL_pos = {{0.0}};
    e->_QTL_range = {{{80.0}, {82.0}}};
    g_GibbsSmplSize = 2000;
    e->full_mdl(4);
    const Vec& a = mt->_A_eff[0][0];
    ASSERT_EQ(a.size(), 4u);
    EXPECT_DOUBLE_EQ(a[1], a[2]);
    EXPECT_NEAR(std::accumulate(a.begin(), a.end(), 0.0), 0.0, 1e-9);
}

}  // namespace
