// Distances, linkage groups, marker orders and the removal of small groups.
#include <gtest/gtest.h>

#include <cmath>

#include "common/GlobVarb.h"
#include "linkage_fixture.h"

namespace {

using Mat = std::vector<std::vector<double>>;

TEST(MapSteps, DistancesByMapFunction) {
    Open<CrossDH> lk;
    lk.defaults(1);
    const Mat rf = {{0, 0.1, 0.25, 0.4995}, {0.1, 0, 1021.0 / 2048, 1023.0 / 2048}, {0.25, 1021.0 / 2048, 0, 5e-7},
                    {0.4995, 1023.0 / 2048, 5e-7, 0}};
    lk._map_func = 0;
    const Mat h = lk.TransGenDistance(rf);
    lk._map_func = 1;
    const Mat k = lk.TransGenDistance(rf);
    // Haldane -50 ln(1 - 2r), Kosambi 25 ln((1 + 2r)/(1 - 2r)), evaluated by hand.
    EXPECT_NEAR(h[0][1], 11.157, 5e-4);
    EXPECT_NEAR(k[0][1], 10.137, 5e-4);
    EXPECT_NEAR(h[0][2], 34.657, 5e-4);
    EXPECT_NEAR(k[0][2], 27.465, 5e-4);
    EXPECT_EQ(h[0][3], 120.0);
    EXPECT_EQ(k[0][3], 120.0);
    EXPECT_NEAR(h[1][2], 291.64, 5e-3);
    EXPECT_NEAR(k[1][2], 163.11, 5e-3);
    EXPECT_EQ(k[1][3], 120.0);
    EXPECT_EQ(k[2][3], 0.0);
    EXPECT_EQ(k[0][0], 0.0);
}

struct GroupCase {
    int n;
    std::vector<std::pair<int, int>> links;
    std::vector<std::vector<int>> groups;
};

TEST(MapSteps, GroupingBySeedAndRepeatedPasses) {
    const std::vector<GroupCase> cases = {
        {5, {{0, 1}, {1, 2}, {3, 4}}, {{0, 1, 2}, {3, 4}}},
        {3, {}, {{0}, {1}, {2}}},
        // 3 joins through 2, which joined earlier in the pass; 1, passed over
        // before 3 joined, joins in the next pass.
        {4, {{0, 2}, {2, 3}, {1, 3}}, {{0, 2, 3, 1}}},
        {4, {{0, 3}, {3, 2}}, {{0, 3, 2}, {1}}},
        // A chain met from its far end: each pass adds one more link.
        {5, {{0, 4}, {4, 3}, {3, 2}, {2, 1}}, {{0, 4, 3, 2, 1}}},
    };
    for (const GroupCase& c : cases) {
        Open<CrossDH> lk;
        lk.defaults(1);
        lk._mk_genotype.assign(static_cast<std::size_t>(c.n), std::vector<char>{'A'});
        lk._linked.assign(static_cast<std::size_t>(c.n), std::vector<int>(static_cast<std::size_t>(c.n), 0));
        for (auto l : c.links) lk._linked[l.first][l.second] = lk._linked[l.second][l.first] = 1;
        lk.Grouping();
        EXPECT_EQ(lk._groups, c.groups) << c.n;
    }
    // The distance criterion: linked below the critical distance.
    Open<CrossDH> lk;
    lk.defaults(1);
    lk._group_crit = 1;
    lk._group_dist = 30;
    lk._mk_genotype.assign(3, std::vector<char>{'A'});
    lk._distance = {{0, 29.9, 60}, {29.9, 0, 30}, {60, 30, 0}};
    lk.Grouping();
    EXPECT_EQ(lk._groups, (std::vector<std::vector<int>>{{0, 1}, {2}}));
}

// Distances between rows placed at the given positions on a line.
Mat line_distances(const std::vector<double>& pos) {
    Mat d(pos.size(), std::vector<double>(pos.size()));
    for (std::size_t i = 0; i < pos.size(); ++i) {
        for (std::size_t j = 0; j < pos.size(); ++j) d[i][j] = std::fabs(pos[i] - pos[j]);
    }
    return d;
}

TEST(MapSteps, NearestNeighbourOrdering) {
    Open<CrossDH> lk;
    // Rows 0..3 at 10, 30, 0, 11 cM: the closest pair is 10-11; 0 goes in
    // front, 30 at the back.
    const Mat d = line_distances({10, 30, 0, 11});
    EXPECT_EQ(lk.Ordering({{0, 1, 2, 3}}, d), (std::vector<std::vector<int>>{{2, 0, 3, 1}}));
    EXPECT_EQ(lk.Ordering({{3, 1}, {2}}, d), (std::vector<std::vector<int>>{{3, 1}, {2}}));
    // A shuffled line of eight comes back in line order or reversed.
    const std::vector<double> pos = {35, 5, 60, 0, 22, 47, 13, 71};
    const auto got = lk.Ordering({{0, 1, 2, 3, 4, 5, 6, 7}}, line_distances(pos));
    const std::vector<int> want = {3, 1, 6, 4, 0, 5, 2, 7};
    const std::vector<int> back(want.rbegin(), want.rend());
    EXPECT_TRUE(got[0] == want || got[0] == back);
    // Noisy distances: 0 and 3 seem closer (19) than they are. Alternating
    // between the ends put 3 and 4 in front of 0; the nearest end takes 2, 3
    // and 4 in turn from the right.
    Mat noisy = line_distances({0, 10, 20, 30, 40});
    noisy[0][1] = noisy[1][0] = 9;
    noisy[0][3] = noisy[3][0] = 19;
    EXPECT_EQ(lk.Ordering({{0, 1, 2, 3, 4}}, noisy), (std::vector<std::vector<int>>{{0, 1, 2, 3, 4}}));
    // 1 and 3 seem close (8): the chain starts from them and ends as 0 1 3 2 4
    // (48 cM); reversing the stretch 3 2 gives the true order (40 cM).
    noisy = line_distances({0, 10, 20, 30, 40});
    noisy[1][3] = noisy[3][1] = 8;
    EXPECT_EQ(lk.Ordering({{0, 1, 2, 3, 4}}, noisy), (std::vector<std::vector<int>>{{0, 1, 2, 3, 4}}));
    // The exhaustive search finds the shortest path from the group's order on.
    const auto best = lk.Order({{0, 1, 2, 3, 4, 5, 6, 7}}, line_distances(pos));
    EXPECT_TRUE(best[0] == want || best[0] == back);
}

TEST(MapSteps, SmallGroupsAreErased) {
    Open<CrossDH> lk;
    lk._order = {{0, 1, 2, 3, 4}, {5, 6}, {7}, {8, 9, 10, 11}};
    lk._mk_num = 12;
    lk.Grouperase();
    EXPECT_EQ(lk._order, (std::vector<std::vector<int>>{{0, 1, 2, 3, 4}, {8, 9, 10, 11}}));
    EXPECT_EQ(lk._mk_num, 9);
    g_LG_CrtMkNum = 1;
    lk._order = {{0}, {1, 2}};
    lk.Grouperase();
    EXPECT_EQ(lk._order.size(), 2u);
    g_LG_CrtMkNum = 3;
}

}  // namespace
