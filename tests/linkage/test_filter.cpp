// Marker classes and the segregation filter.
#include <gtest/gtest.h>

#include "linkage_fixture.h"

namespace {

std::vector<char> codes(const std::string& s) { return std::vector<char>(s.begin(), s.end()); }

std::string repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

TEST(Filter, ClassIsSetByTheFirstDominantCode) {
    Open<CrossDH> lk;
    lk.defaults(1);
    // D makes class 2 and C makes class 3. The second row holds both, but C comes first, so it is
    // 3. Rows without either code, including one with nothing but missing data, stay in class 1.
    lk._mk_genotype = {codes("AB.HA"), codes("A.CDB"), codes("DCAB"), codes("..")};
    lk.DetectMarType();
    EXPECT_EQ(lk._mk_class, (std::vector<int>{1, 3, 2, 1}));
}

TEST(Filter, ChiSquareDecisionsAtTheLevels) {
    struct Case {
        int type;  // 1 DH (1/2, 0, 1/2), 3 F2, 4 BC1
        std::string row;
        double level;
        bool kept;
    };
    // Against 50 expected of each, the statistic is 100/50 + 100/50 = 4. That is above the 3.841
    // of the 0.05 level with one degree of freedom but below the 5.024 of the 0.025 level.
    const std::string sixty_forty = repeat('A', 60) + repeat('B', 40);  // statistic 4.0
    const std::vector<Case> cases = {
        {1, sixty_forty, 0.05, false},
        {1, sixty_forty, 0.025, true},
        {3, repeat('A', 25) + repeat('H', 50) + repeat('B', 25), 0.005, true},        // statistic 0
        {3, repeat('D', 70) + repeat('B', 30), 0.05, true},                           // 1.333 on (3/4, 1/4)
        {3, repeat('D', 70) + repeat('B', 30), 0.005, true},
        {3, repeat('C', 80) + repeat('A', 20) + "..", 0.05, true},                    // 1.333 on (3/4, 1/4)
        {3, repeat('C', 60) + repeat('A', 40), 0.05, false},                          // 12
        {3, repeat('A', 33) + repeat('H', 50) + repeat('B', 17), 0.05, true},         // 5.12 < 5.991 (2 df)
        {3, repeat('A', 35) + repeat('H', 50) + repeat('B', 15), 0.05, false},        // 8
        {3, repeat('A', 35) + repeat('H', 50) + repeat('B', 15), 0.01, true},         // 8 < 9.21
        {1, "....", 0.05, true},                                                      // nothing counted
        {4, repeat('A', 50) + repeat('H', 50), 0.05, true},
        {4, repeat('D', 10) + repeat('B', 10), 0.05, false},  // class 2 cannot segregate in this backcross
        {1, repeat('A', 100), 0.05, false},                   // 100 on two categories
    };
    for (const Case& c : cases) {
        Open<CrossElse> lk;
        const std::vector<std::vector<int>> path =
            c.type == 3 ? std::vector<std::vector<int>>{{1, 1}} : c.type == 4 ? std::vector<std::vector<int>>{{2, 1}}
                                                                            : std::vector<std::vector<int>>{};
        lk.defaults(c.type, path);
        lk._sl_flt = c.level;
        // With a single marker loaded, _mk_num ends as 1 if the filter keeps it and as 0 if not.
        // The expected shares are still zero from defaults, so Selectmarker has to obtain them
        // itself.
        lk._mk_genotype = {codes(c.row)};
        lk._mk_name = {"m"};
        lk._mk_num = 1;
        // The class must be set before the filter runs, because it decides whether a row is tested
        // on three categories or on a dominant pair.
        lk.DetectMarType();
        if (c.type == 1) {
            // A DH design by its own shares.
            Open<CrossDH> dh;
            dh.defaults(1);
            dh._sl_flt = c.level;
            // The row is copied before any filtering of lk, whose own result is not looked at for
            // this type.
            dh._mk_genotype = lk._mk_genotype;
            dh._mk_name = {"m"};
            dh._mk_num = 1;
            dh.DetectMarType();
            dh.Selectmarker();
            EXPECT_EQ(dh._mk_num == 1, c.kept) << c.row << " at " << c.level;
            continue;
        }
        lk.Selectmarker();
        EXPECT_EQ(lk._mk_num == 1, c.kept) << c.row << " at " << c.level;
    }
}

// f1 answers for one degree of freedom and f2 for two, and true means the statistic lies above the
// critical value. A value equal to the limit, such as 6.635 at 0.01, is not rejected. The level is
// read at each call, so changing _sl_flt between calls takes effect.
TEST(Filter, ThresholdsAreStrict) {
    Open<CrossDH> lk;
    lk.defaults(1);
    lk._sl_flt = 0.01;
    EXPECT_FALSE(lk.f1(6.6, 0));
    EXPECT_TRUE(lk.f1(6.7, 0));
    EXPECT_FALSE(lk.f1(6.635, 0));
    EXPECT_FALSE(lk.f2(9.21, 0));
    lk._sl_flt = 0.005;
    EXPECT_FALSE(lk.f1(7.879, 0));
    EXPECT_TRUE(lk.f2(10.6, 0));
}

TEST(Filter, RejectedRowsLeaveEveryListAligned) {
    Open<CrossDH> lk;
    lk.defaults(1);
    const std::string good = repeat('A', 10) + repeat('B', 10);
    // Twenty A against 10 and 10 expected give a statistic of 20, while the other two rows match
    // their shares exactly.
    const std::string bad = repeat('A', 20);
    const std::string dom = repeat('D', 10) + repeat('B', 10);
    lk._mk_genotype = {codes(good), codes(dom), codes(bad), codes(good), codes(dom), codes(bad), codes(good)};
    lk._mk_name = {"m0", "m1", "m2", "m3", "m4", "m5", "m6"};
    lk._mk_num = 7;
    lk.DetectMarType();
    lk.Selectmarker();
    EXPECT_EQ(lk._mk_num, 5);
    EXPECT_EQ(lk._mk_name, (std::vector<std::string>{"m0", "m1", "m3", "m4", "m6"}));
    EXPECT_EQ(lk._mk_class, (std::vector<int>{1, 2, 1, 2, 1}));
    ASSERT_EQ(lk._mk_genotype.size(), 5u);
    EXPECT_EQ(lk._mk_genotype[1], codes(dom));
    EXPECT_EQ(lk._mk_genotype[2], codes(good));
    // The link matrix has the size of the kept markers, not of the seven loaded, since Grouping
    // looks it up by the new marker indexes.
    EXPECT_EQ(lk._linked, std::vector<std::vector<int>>(5, std::vector<int>(5, 0)));
}

}  // namespace
