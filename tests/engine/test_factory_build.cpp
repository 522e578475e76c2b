// The analysis factory's construction step on populations read from files.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "data/data_creator.h"
#include "engine/MCIM.h"
#include "engine/MCIM_creator.h"
#include "models/dominance/MCIM_D.h"
#include "selection/mk_slct.h"
#include "selection/mk_slct_D.h"
#include "test_util.h"

namespace {

std::unique_ptr<data> read(const std::string& stem) {
    return std::unique_ptr<data>(
        data_creator::malloc_data(0, testutil::data_path(stem + ".map"), "", testutil::data_path(stem + ".txt")));
}

class FactoryBuild : public ::testing::Test {
protected:
    void SetUp() override { GlobVarb::reset_defaults(); }
    void TearDown() override { GlobVarb::reset_defaults(); }
};

TEST_F(FactoryBuild, BuildsTheChosenEngineWithItsSelector) {
    g_MapEpi = false;  // --only-1D
    g_2D_scan = false;
    struct Case {
        const char* stem;
        const std::type_info& engine;
        const std::type_info& selector;
    } cases[] = {
        {"engine/bc_qtl", typeid(MCIM), typeid(mk_slct)},
        {"dominance/f2_one_qtl", typeid(MCIM_D), typeid(mk_slct_D)},
    };
    for (const auto& c : cases) {
        auto d = read(c.stem);
        std::unique_ptr<MCIM> e(MCIM_creator::maclloc_MCIM(d.get()));
        ASSERT_TRUE(e) << c.stem;
        EXPECT_TRUE(typeid(*e) == c.engine) << typeid(*e).name();
        ASSERT_NE(e->_mk_slct, nullptr);
        EXPECT_TRUE(typeid(*e->_mk_slct) == c.selector) << typeid(*e->_mk_slct).name();
        EXPECT_EQ(e->_data, d.get());
    }
}

TEST_F(FactoryBuild, ModelsNotBuiltYetAreRefusedByName) {
    auto bc = read("engine/bc_qtl");
    EXPECT_THROW_MSG(MCIM_creator::maclloc_MCIM(bc.get()),
                     "The analysis model MCIM_I (selector mk_slct_I) is not available in this version!");
    auto f2 = read("dominance/f2_one_qtl");
    EXPECT_THROW_MSG(MCIM_creator::maclloc_MCIM(f2.get()),
                     "The analysis model MCIM_DI_B (selector mk_slct_DI_B) is not available in this version!");
    g_MapTri = true;
    EXPECT_THROW_MSG(MCIM_creator::maclloc_MCIM(f2.get()), "Invalid triplet interaction model selection!");
}

}  // namespace
