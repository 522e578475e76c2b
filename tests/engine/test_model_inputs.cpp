// The background of the engine's F tests and mixed model on a population in
// two environments with two replications (tests/data/environment/
// dh_env2_blocks: rows E1 R1, then E1 R2, E2 R1, E2 R2, 80 lines each):
// replications kept as blocks enter through the lines' means adjusted for
// them.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "doubles/population_files.h"
#include "engine/MCIM.h"
#include "stats/Hend3_ST.h"
#include "stats/mixed_model.h"
#include "test_util.h"

namespace {

using ModelInputs = testutil::DefaultSettings;

// The group sizes and the design row of observation `row` that the F-test
// object writes out.
struct FTestModel {
    std::string groups;
    std::string row;
};

FTestModel f_test_model(MCIM& e, long row) {
    std::unique_ptr<Hend3_ST> h(e.init_Hend3(0, 0));
    std::ostringstream os;
    h->Output(os);
    const std::vector<std::string> lines = testutil::lines_of(os.str());
    // "_n = ", the group heading, the sizes, the data heading, then one line per observation.
    return {lines.at(2), lines.at(4 + static_cast<std::size_t>(row))};
}

TEST_F(ModelInputs, BlocksEnterThroughTheLineMeans) {
    auto d = testdoubles::load_fixture("environment/dh_env2_blocks");
    ASSERT_TRUE(g_Block) << "the file asks for replications as blocks";
    ASSERT_EQ(d->rep_num(), 2);
    ASSERT_EQ(d->env_num(), 2);
    EXPECT_FALSE(d->blocks_in_obs());

    MCIM e(d.get(), nullptr);
    e.init(0);
    // One value per line and environment, so that the tests count lines:
    // the blocks are taken out of the line means, not fitted beside them.
    ASSERT_EQ(e._Y[0].size(), 160u);
    EXPECT_TRUE(e._X_rep[0].empty());
    // Observation 80 is L041 in E1: mean 1, environments (1, 0).
    FTestModel m = f_test_model(e, 80);
    EXPECT_EQ(m.groups, "1 2 ");
    std::vector<std::string> cells = testutil::words(m.row);
    ASSERT_FALSE(cells.empty());
    EXPECT_EQ(std::vector<std::string>(cells.begin() + 1, cells.end()), (std::vector<std::string>{"1", "1", "0"}));
    std::unique_ptr<mixed_model> mm(e.init_MLM(0));
    EXPECT_EQ(mm->X_c(), 1);
    EXPECT_EQ(mm->r(), 1);  // environments only

    // Every line is in both blocks of both environments: its adjusted means
    // are its plain ones, as with the replications averaged.
    std::string text = testutil::read_file(testutil::data_path("environment/dh_env2_blocks.txt"));
    const std::string key = "_Replications\tyes\tB";
    ASSERT_NE(text.find(key), std::string::npos);
    text.replace(text.find(key), key.size(), "_Replications\tyes");
    GlobVarb::reset_defaults();
    auto plain = testdoubles::load_population(testutil::data_path("environment/dh_env2_blocks.map"),
                                              testutil::scratch_file("dh_env2_averaged.txt", text));
    ASSERT_FALSE(g_Block);
    std::vector<double> y;
    plain->obs(0, y);
    ASSERT_EQ(y.size(), e._Y[0].size());
    for (std::size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(e._Y[0][i], y[i], 1e-4 * std::fabs(y[i])) << i;
}

}  // namespace
