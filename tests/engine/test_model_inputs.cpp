// The background of the engine's F tests and mixed model on a population in
// two environments with two replications (tests/data/environment/
// dh_env2_blocks: rows E1 R1, then E1 R2, E2 R1, E2 R2, 80 lines each):
// replications enter as blocks only when asked for, after the mean and
// before the environments.
#include <gtest/gtest.h>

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

TEST_F(ModelInputs, ReplicationsAreBlocksOnlyWhenAskedFor) {
    auto d = testdoubles::load_fixture("environment/dh_env2_blocks");
    ASSERT_TRUE(g_Block) << "the file asks for replications as blocks";
    ASSERT_EQ(d->rep_num(), 2);
    ASSERT_EQ(d->env_num(), 2);

    MCIM e(d.get(), nullptr);
    e.init(0);
    ASSERT_EQ(e._Y[0].size(), 320u);
    // Observation 80 is the first of E1 R2: mean 1, replications (0, 1),
    // environments (1, 0).
    FTestModel m = f_test_model(e, 80);
    EXPECT_EQ(m.groups, "1 2 2 ");
    std::vector<std::string> cells = testutil::words(m.row);
    ASSERT_FALSE(cells.empty());
    EXPECT_EQ(std::vector<std::string>(cells.begin() + 1, cells.end()),
              (std::vector<std::string>{"1", "0", "1", "1", "0"}));
    std::unique_ptr<mixed_model> mm(e.init_MLM(0));
    EXPECT_EQ(mm->X_c(), 1);
    EXPECT_EQ(mm->r(), 2);  // blocks and environments

    g_Block = false;
    e.init(0);
    EXPECT_TRUE(e._X_rep[0].empty());
    m = f_test_model(e, 80);
    EXPECT_EQ(m.groups, "1 2 ");
    EXPECT_EQ(testutil::words(m.row).size(), 4u);  // y, mean, two environments
    mm.reset(e.init_MLM(0));
    EXPECT_EQ(mm->X_c(), 1);
    EXPECT_EQ(mm->r(), 1);  // environments only
}

}  // namespace
