/*
 * Pins the default values of the program's global settings and the length limits of its path
 * buffers. The tests share these globals with everything else in the process, so they call
 * GlobVarb::reset_defaults to start from a known state or to clear what they changed. Paths go in
 * through GlobVarb::set_path, which either stores the whole text or throws and leaves the buffer
 * as it was.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/GlobVarb.h"
#include "test_util.h"

TEST(GlobVarb, FreshDefaults) {
    GlobVarb::reset_defaults();
    // Integers and flags are widened to double so that one table holds them all; the small values
    // used here convert exactly.
    struct Row { const char* name; double value; double expected; };
    const Row rows[] = {
        {"g_seed", double(g_seed), -5251949}, {"g_precision", double(g_precision), 4},
        {"g_SL_effect", g_SL_effect, 0.05}, {"g_GibbsSmplSize", double(g_GibbsSmplSize), 20000},
        {"g_drop_off", double(g_drop_off), 10}, {"g_heritability", g_heritability, 0.001},
        {"g_prediction", g_prediction, 0.05}, {"g_SL_QTL", g_SL_QTL, 0.05},
        {"g_IndiGenScale", g_IndiGenScale, 0.1}, {"g_PermuTimes", double(g_PermuTimes), 1000},
        {"g_wk_spd", g_wk_spd, 1.0}, {"g_test_wnd", g_test_wnd, 10.0}, {"g_SL_mk", g_SL_mk, 0.05},
        {"g_flt_wnd", g_flt_wnd, 10.0}, {"g_outconf", double(g_outconf), 1}, {"g_2D_scan", double(g_2D_scan), 1},
        {"g_MapHighOrderEpi", double(g_MapHighOrderEpi), 1}, {"g_MapEpi", double(g_MapEpi), 1},
        {"g_outresid", double(g_outresid), 0}, {"g_out4R", double(g_out4R), 0},
        {"g_map_function", double(g_map_function), 0}, {"g_ShowAll_1D", double(g_ShowAll_1D), 0},
        {"g_ShowAllPeaks", double(g_ShowAllPeaks), 0}, {"g_ShowF_val", double(g_ShowF_val), 0},
        {"g_mdl_slct", double(g_mdl_slct), 0}, {"g_IndiGenPre", double(g_IndiGenPre), 0},
        {"g_SupGenPre", double(g_SupGenPre), 0}, {"g_indi_pre_all", double(g_indi_pre_all), 0},
        {"g_3D_scan", double(g_3D_scan), 0}, {"g_Block", double(g_Block), 0}, {"g_MapTri", double(g_MapTri), 0},
        {"g_QTLMapping", double(g_QTLMapping), 0}, {"g_Threads", double(g_Threads), 0},
        {"g_LG_CrtMkNum", double(g_LG_CrtMkNum), 3}, {"g_LG_GroupDistance", g_LG_GroupDistance, 50.0},
        {"g_LG_SL_Group", g_LG_SL_Group, 0.05}, {"g_LG_MapFunc", double(g_LG_MapFunc), 1},
        {"g_LG_SL_FltMk", g_LG_SL_FltMk, 0.05}, {"g_LG_GroupCrit", double(g_LG_GroupCrit), 0},
        {"THREAD_NUM", double(THREAD_NUM), 10240}, {"finWait", double(finWait), 1},
        {"srcType", double(srcType), 0}, {"srcForm", double(srcForm), 0},
    };
    // The comparison is exact, so a setting such as 0.05 has to be held as a double: the float
    // nearest to 0.05 is a different number.
    for (const Row& r : rows) EXPECT_EQ(r.value, r.expected) << r.name;
    for (const char* p : {mapPath, txtPath, gnoPath, pnoPath, prePath, cfgPath, vnkPath, appPath})
        EXPECT_STREQ(p, "");
    // Checked at compile time. One byte of each buffer goes to the closing NUL, which leaves 1022
    // and 1278 characters for the path.
    static_assert(sizeof(mapPath) == 1023 && sizeof(appPath) == 1279, "path buffer sizes");
}

TEST(GlobVarb, ResetRestoresDefaults) {
    // Each value set here differs from its default, so a reset that skipped one of them would be
    // noticed below.
    g_PermuTimes = 7;
    g_MapEpi = false;
    srcForm = 2;
    GlobVarb::set_path(mapPath, "x.map", "mapPath");
    GlobVarb::reset_defaults();
    EXPECT_EQ(g_PermuTimes, 1000);
    EXPECT_TRUE(g_MapEpi);
    EXPECT_EQ(srcForm, 0);
    EXPECT_STREQ(mapPath, "");
}

TEST(GlobVarb, PathLimitIsEnforced) {
    GlobVarb::reset_defaults();
    // With its NUL this text fills the 1023 bytes of txtPath exactly; one more character has to be
    // refused.
    const std::string fits(1022, 'a');
    GlobVarb::set_path(txtPath, fits, "txtPath");
    EXPECT_EQ(std::string(txtPath), fits);
    const std::string too_long(1023, 'b');
    EXPECT_THROW_MSG(GlobVarb::set_path(txtPath, too_long, "txtPath"),
                     "The path of txtPath is longer than 1022 characters or holds a NUL character!");
    EXPECT_EQ(std::string(txtPath), fits);  // unchanged after a refusal
    // The limit follows the size of the target buffer: 1278 characters are too many for txtPath
    // but just fit the 1279 bytes of appPath.
    GlobVarb::set_path(appPath, std::string(1278, 'c'), "appPath");
    EXPECT_EQ(std::string(appPath).size(), 1278u);
    // Clears the long paths so that they don't carry over into tests that run later.
    GlobVarb::reset_defaults();
}
