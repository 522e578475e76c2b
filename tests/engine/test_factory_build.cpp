// The analysis factory's construction step on populations read from files.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "engine/MCIM.h"
#include "engine/MCIM_creator.h"
#include "doubles/engine_fixture.h"
#include "models/dominance/MCIM_D.h"
#include "models/epistasis/MCIM_DI_A.h"
#include "models/epistasis/MCIM_DI_B.h"
#include "models/epistasis/MCIM_I.h"
#include "models/multiparent/MCIM_MT.h"
#include "models/multitrait/MCIM_MV.h"
#include "selection/mk_slct.h"
#include "selection/mk_slct_D.h"
#include "selection/mk_slct_DI_A.h"
#include "selection/mk_slct_DI_B.h"
#include "selection/mk_slct_MT.h"
#include "selection/mk_slct_MV.h"
#include "test_util.h"

namespace {

using enginefix::read_population;

// Builds engines with the factory from populations read from files and compares the types of the
// engine and its selector with the expected ones. The first test hands a table of populations to a
// shared helper; the second changes the global settings between builds on one population, so its
// order of steps matters.
class FactoryBuild : public testutil::DefaultSettings {};

TEST_F(FactoryBuild, BuildsTheChosenEngineWithItsSelector) {
    enginefix::expect_factory_builds({
        {"engine/bc_qtl", typeid(MCIM), typeid(mk_slct)},
        {"dominance/f2_one_qtl", typeid(MCIM_D), typeid(mk_slct_D)},
        {"crosses/ri8_qtl", typeid(MCIM_MT), typeid(mk_slct_MT)},
        {"crosses/mt4_ril", typeid(MCIM_MT), typeid(mk_slct_MT)},
        {"multitrait/dh_group", typeid(MCIM_MV), typeid(mk_slct_MV)},
    });
}

TEST_F(FactoryBuild, DefaultRunEngines) {
    auto bc = read_population("engine/bc_qtl");
    // The test owns the engine it gets back. The population is declared first and so outlives the
    // engine.
    std::unique_ptr<MCIM> epi(MCIM_creator::maclloc_MCIM(bc.get()));
    EXPECT_NE(dynamic_cast<MCIM_I*>(epi.get()), nullptr);  // the default run of a backcross
    // F2: the high-order engine by default, the AA-only one without it.
    auto f2 = read_population("dominance/f2_one_qtl");
    // The third row shows that the 2D scan setting decides the selector alone: the engine stays
    // MCIM_DI_B while the selector becomes mk_slct_D.
    struct Case {
        bool high, scan;
        const std::type_info& engine;
        const std::type_info& selector;
    } cases[] = {{true, true, typeid(MCIM_DI_B), typeid(mk_slct_DI_B)},
                 {false, true, typeid(MCIM_DI_A), typeid(mk_slct_DI_A)},
                 {true, false, typeid(MCIM_DI_B), typeid(mk_slct_D)}};
    for (const Case& c : cases) {
        g_MapHighOrderEpi = c.high;
        g_2D_scan = c.scan;
        std::unique_ptr<MCIM> e(MCIM_creator::maclloc_MCIM(f2.get()));
        ASSERT_TRUE(e);
        // typeid asks for the exact class, so a class derived from the expected one fails here,
        // where the dynamic_cast above would accept it.
        EXPECT_TRUE(typeid(*e) == c.engine) << typeid(*e).name();
        EXPECT_TRUE(typeid(*e->_mk_slct) == c.selector) << typeid(*e->_mk_slct).name();
        EXPECT_EQ(e->_data, f2.get());
    }
    // The last row left the 2D scan off; both switches go back on so that the triplet request is
    // the only change from the first row, which built an engine.
    g_MapHighOrderEpi = true;
    g_2D_scan = true;
    g_MapTri = true;
    EXPECT_THROW_MSG(MCIM_creator::maclloc_MCIM(f2.get()), "Invalid triplet interaction model selection!");
}

}  // namespace
