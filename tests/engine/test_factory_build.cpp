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
#include "models/epistasis/MCIM_I.h"
#include "selection/mk_slct.h"
#include "selection/mk_slct_D.h"
#include "test_util.h"

namespace {

using enginefix::read_population;

class FactoryBuild : public testutil::DefaultSettings {};

TEST_F(FactoryBuild, BuildsTheChosenEngineWithItsSelector) {
    enginefix::expect_factory_builds({
        {"engine/bc_qtl", typeid(MCIM), typeid(mk_slct)},
        {"dominance/f2_one_qtl", typeid(MCIM_D), typeid(mk_slct_D)},
    });
}

TEST_F(FactoryBuild, ModelsNotBuiltYetAreRefusedByName) {
    auto bc = read_population("engine/bc_qtl");
    std::unique_ptr<MCIM> epi(MCIM_creator::maclloc_MCIM(bc.get()));
    EXPECT_NE(dynamic_cast<MCIM_I*>(epi.get()), nullptr);  // the default run of a backcross
    auto f2 = read_population("dominance/f2_one_qtl");
    EXPECT_THROW_MSG(MCIM_creator::maclloc_MCIM(f2.get()),
                     "The analysis model MCIM_DI_B (selector mk_slct_DI_B) is not available in this version!");
    g_MapTri = true;
    EXPECT_THROW_MSG(MCIM_creator::maclloc_MCIM(f2.get()), "Invalid triplet interaction model selection!");
}

}  // namespace
