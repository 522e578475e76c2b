// The factory's choice of analysis class and the checks of the settings.
#include <gtest/gtest.h>

#include <memory>

#include "common/GlobVarb.h"
#include "linkage/LinkageCreator.h"
#include "linkage/NocrossBC1.h"
#include "linkage/NocrossF2.h"
#include "linkage/mk_data.h"
#include "linkage_fixture.h"

namespace {

// Initialize takes its settings from the g_LG_ globals, so valid values must be in place before
// each test body. The tests here overwrite some of them and do not put them back.
class Frame : public testutil::DefaultSettings {};

TEST_F(Frame, FactoryChoosesTheClassByPopulation) {
    struct Case {
        std::string popu;
        const char* cls;
        std::vector<std::vector<int>> path;
    };
    const std::vector<Case> cases = {
        {"DH", "DH", {}},          {"RIL", "RI", {}},           {"F2", "Else", {{1, 1}}},
        {"BC1", "Else", {{2, 1}}}, {"B2", "Else", {{3, 1}}},    {"B1F", "Else", {{2, 1}, {1, 1}}},
        {"B1B1FF", "Else", {{2, 2}, {1, 2}}},
    };
    for (const Case& c : cases) {
        const std::string path = marker_file("fac.txt", c.popu, {"AB", "BA"});
        // The caller owns the object that the factory returns, so it goes straight into a
        // unique_ptr.
        std::unique_ptr<Linkage> lk(LinkageCreator::MallocLinkage(path, nullptr));
        const char* got = dynamic_cast<CrossDH*>(lk.get())   ? "DH"
                          : dynamic_cast<CrossRI*>(lk.get()) ? "RI"
                          : dynamic_cast<CrossElse*>(lk.get()) ? "Else"
                                                               : "?";
        EXPECT_STREQ(got, c.cls) << c.popu;
        mk_data d(path);
        // The factory's object keeps its fields protected, so a second object of an opened class
        // reads the same file. It is a CrossElse even for DH and RIL, because the path comes from
        // the population name and not from the class.
        Open<CrossElse> open;
        open.Initialize(&d, "m.map", "d.txt");
        // Equal crosses in a row are joined into one entry: B1B1FF is 2, 2, 1, 1 and becomes {2,
        // 2}, {1, 2}. F2 and BC1 get their one-step paths too, although BCxFyPopuCode refuses such
        // names.
        EXPECT_EQ(open._gen_path, c.path) << c.popu;
        EXPECT_EQ(open._mk_num, 2);
        EXPECT_EQ(open._sl_sex, 0.0);
        EXPECT_EQ(open._pair_prob.size(), 7u);
        EXPECT_EQ(open._pair_prob[0].size(), 9u);
        EXPECT_EQ(open._pair_rec[6].size(), 4u);
    }
}

TEST_F(Frame, FactorySexCodedRowsAndReaderFaults) {
    // The string gives one sex code per individual. Codes 1 and 2 mean that crossing-over is
    // absent, and this leads the factory to the Nocross classes.
    const std::string sexed = marker_file("sexed.txt", "F2", {"AB", "BA"}, "P1=A P2=B F1=H", "12");
    std::unique_ptr<Linkage> f2(LinkageCreator::MallocLinkage(sexed, nullptr));
    EXPECT_NE(dynamic_cast<NocrossF2*>(f2.get()), nullptr);
    // Without crossing-over, the F2 is the one population here with a class of its own; even DH
    // and RIL go to NocrossBC1.
    for (const char* popu : {"DH", "RIL", "BC1", "B2", "B1F"}) {
        const std::string other = marker_file("sexed2.txt", popu, {"AB", "BA"}, "P1=A P2=B F1=H", "21");
        std::unique_ptr<Linkage> lk(LinkageCreator::MallocLinkage(other, nullptr));
        EXPECT_NE(dynamic_cast<NocrossBC1*>(lk.get()), nullptr) << popu;
    }
    // Without crossing-over the path stays empty; the F2 takes the sex level.
    g_LG_SL_FltMk = 0.01;
    mk_data d(sexed);
    Open<NocrossF2> open;
    open.Initialize(&d, "m.map", "d.txt");
    EXPECT_TRUE(open._gen_path.empty());
    EXPECT_EQ(open._sl_sex, 0.01);
    // The delete frees the object if the factory should return instead of throwing.
    EXPECT_THROW_MSG(delete LinkageCreator::MallocLinkage("/nonexistent/m.txt", nullptr),
                     "Can not open the data file \"/nonexistent/m.txt\" !");
    // A bad path name passes the factory and fails when the path is built.
    const std::string odd = marker_file("odd.txt", "B1FX", {"AB", "BA"});
    std::unique_ptr<Linkage> lk(LinkageCreator::MallocLinkage(odd, nullptr));
    EXPECT_NE(dynamic_cast<CrossElse*>(lk.get()), nullptr);
    mk_data d2(odd);
    EXPECT_THROW_MSG(lk->Initialize(&d2, "m.map", "d.txt"), "Invalid population type in data file!");
}

TEST_F(Frame, ReadConfigChecksEachSettingInOrder) {
    const std::string path = marker_file("cfg.txt", "DH", {"AB", "BA"});
    struct Case {
        double flt;
        long func, crit;
        double sl_group, dist;
        std::string msg;
    };
    // Levels are compared with a small tolerance: 0.0500005 passes as 0.05, while 0.04 is refused.
    // Criterion 0 groups by level and criterion 1 by distance, where both ends, 0 and 120, are
    // allowed.
    const std::vector<Case> cases = {
        {0.05, 1, 0, 0.05, -7.0, ""},  // the distance of the other criterion is not examined
        {0.0500005, 0, 0, 0.005, 50, ""},
        {0.04, 1, 0, 0.05, 50, "Invalid significant level for filter markers!"},
        {0.05, 2, 0, 0.05, 50, "Invalid map function for linkage grouping!"},
        {0.05, -1, 0, 0.05, 50, "Invalid map function for linkage grouping!"},
        {0.05, 1, 2, 0.05, 50, "Invalid grouping criteria!"},
        {0.05, 1, 0, 0.03, 50, "Invalid significant level for grouping!"},
        {0.05, 1, 1, 0.03, 120, ""},  // the level of the other criterion is not examined
        {0.05, 1, 1, 0.05, 0, ""},
        {0.05, 1, 1, 0.05, 120.5, "Invalid critical distance for grouping!"},
        {0.05, 1, 1, 0.05, -0.1, "Invalid critical distance for grouping!"},
    };
    for (const Case& c : cases) {
        g_LG_SL_FltMk = c.flt;
        g_LG_MapFunc = c.func;
        g_LG_GroupCrit = c.crit;
        g_LG_SL_Group = c.sl_group;
        g_LG_GroupDistance = c.dist;
        // Both objects are built anew for each case, so nothing from an earlier, possibly refused,
        // configuration carries over.
        mk_data d(path);
        Open<CrossDH> lk;
        EXPECT_EQ(testutil::thrown_message([&] { lk.Initialize(&d, "m.map", "d.txt"); }), c.msg)
            << c.flt << " " << c.func << " " << c.crit << " " << c.sl_group << " " << c.dist;
        if (c.msg.empty()) {
            EXPECT_EQ(lk._map_func, c.func);
            // The setting of the unused criterion is stored as zero, not as given: the first case
            // passes a distance of -7 and must end with 0.
            EXPECT_EQ(lk._group_dist, c.crit == 1 ? c.dist : 0.0);
            EXPECT_EQ(lk._sl_group, c.crit == 0 ? c.sl_group : 0.0);
            EXPECT_EQ(lk._link_ratio, 0.1);
            EXPECT_EQ(lk._r_method, 0);
            EXPECT_EQ(lk._order_method, 0);
        }
    }
}

}  // namespace
