// Where the effects of a final model lie in its mixed model: the positions
// that the full models read back, for every mix of kinds that the engines
// use, and that the pushes put each column where those positions point.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/EffLayout.h"
#include "stats/mixed_model.h"

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;
using K = EffKind;
using Layout = EffLayout;

// A mixed model whose pushed columns can be looked at.
class PushedColumns : public mixed_model {
public:
    const Vec& fixed_column(long k) const { return _X[k]; }
    // First column of random group g (in push order).
    const Vec& random_column(long g) const {
        long c = 0;
        for (long i = 0; i < g; ++i) c += _Uu_c[i];
        return _U[c];
    }
};

struct Case {
    std::string name;
    EffKinds kinds;
    long qtl, pairs, triplets, cof;
    bool env;
    // Expected positions per kind, item 0 first; worked out by hand from the
    // push order (kind by kind, then the cofactors).
    std::map<K, std::vector<long>> fixed;
    std::map<K, std::vector<long>> inter;
    long env_group;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> c = {
        {"additive, 3 QTL, 2 cofactors", {K::a}, 3, 0, 0, 2, false, {{K::a, {4, 3, 2}}}, {}, 1},
        {"dominance, 2 QTL, 1 cofactor", {K::a, K::d}, 2, 0, 0, 1, false, {{K::a, {4, 3}}, {K::d, {2, 1}}}, {}, 1},
        // The additive pair engines (one trait or a trait group): the
        // cofactor is pushed last and read at 0.
        {"A and AA, 2 QTL, 1 pair, 1 cofactor", {K::a, K::aa}, 2, 1, 0, 1, false, {{K::a, {3, 2}}, {K::aa, {1}}}, {}, 1},
        {"dominance only, 3 QTL", {K::d}, 3, 0, 0, 0, false, {{K::d, {2, 1, 0}}}, {}, 1},
        {"environments, 3 QTL, 1 cofactor",
         {K::a},
         3,
         0,
         0,
         1,
         true,
         {{K::a, {3, 2, 1}}},
         {{K::a, {3, 2, 1}}},
         4},
        {"dominance and environments, 2 QTL, 1 cofactor",
         {K::a, K::d},
         2,
         0,
         0,
         1,
         true,
         {{K::a, {4, 3}}, {K::d, {2, 1}}},
         {{K::a, {4, 3}}, {K::d, {2, 1}}},
         5},
        // One cofactor, two QTL and one pair with A, D and AA.
        {"A, D, AA with environments",
         {K::a, K::d, K::aa},
         2,
         1,
         0,
         1,
         true,
         {{K::a, {5, 4}}, {K::d, {3, 2}}, {K::aa, {1}}},
         {{K::a, {5, 4}}, {K::d, {3, 2}}, {K::aa, {1}}},
         6},
        {"all one- and two-locus kinds, 1 QTL, 2 pairs",
         {K::a, K::d, K::aa, K::ad, K::da, K::dd},
         1,
         2,
         0,
         0,
         true,
         {{K::a, {9}}, {K::d, {8}}, {K::aa, {7, 6}}, {K::ad, {5, 4}}, {K::da, {3, 2}}, {K::dd, {1, 0}}},
         {{K::a, {10}}, {K::d, {9}}, {K::aa, {8, 7}}, {K::ad, {6, 5}}, {K::da, {4, 3}}, {K::dd, {2, 1}}},
         11},
        {"QTL, pair and two triplets",
         {K::a, K::aa, K::aaa},
         1,
         1,
         2,
         0,
         true,
         {{K::a, {3}}, {K::aa, {2}}, {K::aaa, {1, 0}}},
         {{K::a, {4}}, {K::aa, {3}}, {K::aaa, {2, 1}}},
         5},
        {"no QTL, environments", {K::a}, 0, 0, 0, 2, true, {{K::a, {}}}, {{K::a, {}}}, 1},
    };
    return c;
}

}  // namespace

TEST(EffLayout, PositionsOfEveryKindMatchTheHandCountedTable) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const Layout layout(c.kinds, c.qtl, c.pairs, c.triplets, c.cof, c.env);
        for (const auto& [kind, pos] : c.fixed) {
            ASSERT_EQ(layout.items(kind), static_cast<long>(pos.size()));
            for (std::size_t i = 0; i < pos.size(); ++i)
                EXPECT_EQ(layout.fixed_pos(kind, static_cast<long>(i)), pos[i]) << kind_label(kind, true) << i;
        }
        for (const auto& [kind, pos] : c.inter)
            for (std::size_t i = 0; i < pos.size(); ++i)
                EXPECT_EQ(layout.inter_pos(kind, static_cast<long>(i)), pos[i]) << kind_label(kind, true) << i;
        EXPECT_EQ(layout.env_group_pos(), c.env_group);
    }
}

// Push through the layout as a full model does (background environment group
// first, cofactors after the effects), then read each position back: it must
// name the column pushed for that kind and item.
namespace {

// Two records in each of two environments; a kind's item column is its tag
// times (1, 2, 3, 5).
const Mat& two_envs() {
    static const Mat env = {{1, 1, 0, 0}, {0, 0, 1, 1}};
    return env;
}

Vec item_column(double tag) { return {tag, 2 * tag, 3 * tag, 5 * tag}; }

// Its interaction with the first environment, centred within it (by hand:
// tag and 2 tag less their mean).
Vec first_env_interaction(double tag) { return {-0.5 * tag, 0.5 * tag, 0.0, 0.0}; }

}  // namespace

TEST(EffLayout, PushPutsEveryColumnWhereItsPositionPoints) {
    const Mat& env = two_envs();
    auto tag = [](K k, long i) { return 10.0 * (static_cast<int>(k) + 1) + static_cast<double>(i); };
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const Layout layout(c.kinds, c.qtl, c.pairs, c.triplets, c.cof, c.env);
        PushedColumns mm;
        mm.import_data(Vec{1.0, 2.0, 3.0, 4.0});
        mm.push_back_U(env);
        layout.push(
            mm, [&](K k, long i, Vec& x) { x = item_column(tag(k, i)); }, env);
        for (long u = 0; u < c.cof; ++u) mm.push_back_X(Vec(4, -1.0 - static_cast<double>(u)));

        for (const auto& [kind, pos] : c.fixed)
            for (long i = 0; i < static_cast<long>(pos.size()); ++i) {
                EXPECT_EQ(mm.fixed_column(mm.X_c() - 1 - layout.fixed_pos(kind, i)), item_column(tag(kind, i)));
                if (!c.env) continue;
                // The interaction group: the effect column times each
                // environment, less its mean there (the environments' own
                // effects take that up).
                EXPECT_EQ(mm.random_column(mm.r() - layout.inter_pos(kind, i)), first_env_interaction(tag(kind, i)));
            }
        EXPECT_EQ(mm.random_column(mm.r() - layout.env_group_pos()), env[0]);
    }
}

// Random layouts: each kind with items one random group, after its items'
// interaction groups. Expected positions counted by hand from the push order
// of the SNP engines' final models (counted back from the last group, 1).
struct RandomCase {
    std::string name;
    EffKinds kinds;
    long qtl, pairs, triplets;
    bool env;
    std::map<K, long> group;
    std::map<K, std::vector<long>> inter;
    long env_group;
};

const std::vector<RandomCase>& random_cases() {
    static const std::vector<RandomCase> c = {
        {"A and D, 2 QTL", {K::a, K::d}, 2, 0, 0, false, {{K::a, 2}, {K::d, 1}}, {}, 3},
        {"all one- and two-locus kinds, 1 QTL, no pair",
         {K::a, K::d, K::aa, K::ad, K::da, K::dd},
         1,
         0,
         0,
         false,
         {{K::a, 2}, {K::d, 1}},
         {},
         3},
        {"all one- and two-locus kinds, 1 QTL, 1 pair",
         {K::a, K::d, K::aa, K::ad, K::da, K::dd},
         1,
         1,
         0,
         false,
         {{K::a, 6}, {K::d, 5}, {K::aa, 4}, {K::ad, 3}, {K::da, 2}, {K::dd, 1}},
         {},
         7},
        // 2 QTL, 3 pairs: QTL interactions 7 6, A 5, pair interactions
        // 4 3 2, AA 1; the environments before them at 8.
        {"A and AA with environments, 2 QTL, 3 pairs",
         {K::a, K::aa},
         2,
         3,
         0,
         true,
         {{K::a, 5}, {K::aa, 1}},
         {{K::a, {7, 6}}, {K::aa, {4, 3, 2}}},
         8},
        {"no QTL, 1 pair, 2 triplets, environments",
         {K::a, K::aa, K::aaa},
         0,
         1,
         2,
         true,
         {{K::aa, 4}, {K::aaa, 1}},
         {{K::a, {}}, {K::aa, {5}}, {K::aaa, {3, 2}}},
         6},
    };
    return c;
}

TEST(EffLayout, RandomGroupsLieWhereTheHandCountedTableSaysAndWhereThePushPutsThem) {
    const Mat& env = two_envs();
    auto tag = [](K k, long i) { return 10.0 * (static_cast<int>(k) + 1) + static_cast<double>(i); };
    for (const RandomCase& c : random_cases()) {
        SCOPED_TRACE(c.name);
        const Layout layout(c.kinds, c.qtl, c.pairs, c.triplets, 0, c.env, Layout::Effects::random);
        PushedColumns mm;
        mm.import_data(Vec{1.0, 2.0, 3.0, 4.0});
        mm.push_back_U(env);
        layout.push(
            mm, [&](K k, long i, Vec& x) { x = item_column(tag(k, i)); }, env);
        EXPECT_EQ(mm.X_c(), 0);  // no effect column is fixed
        for (K k : c.kinds) {
            const auto g = c.group.find(k);
            if (g == c.group.end()) {
                EXPECT_ANY_THROW(layout.group_pos(k)) << kind_label(k, true);
                continue;
            }
            EXPECT_EQ(layout.group_pos(k), g->second) << kind_label(k, true);
            EXPECT_EQ(mm.random_column(mm.r() - layout.group_pos(k)), item_column(tag(k, 0)));
        }
        for (const auto& [kind, pos] : c.inter)
            for (long i = 0; i < static_cast<long>(pos.size()); ++i) {
                EXPECT_EQ(layout.inter_pos(kind, i), pos[i]) << kind_label(kind, true) << i;
                EXPECT_EQ(mm.random_column(mm.r() - layout.inter_pos(kind, i)), first_env_interaction(tag(kind, i)));
            }
        EXPECT_EQ(layout.env_group_pos(), c.env_group);
        EXPECT_EQ(mm.random_column(mm.r() - layout.env_group_pos()), env[0]);
        EXPECT_ANY_THROW(layout.fixed_pos(K::a, 0));
    }
    EXPECT_ANY_THROW(Layout({K::a}, 1, 0, 0, 0, false).group_pos(K::a));
}

TEST(EffLayout, RefusesAKindOutsideTheModelAndInteractionsItHasNot) {
    const Layout additive({K::a}, 2, 0, 0, 0, false);
    EXPECT_ANY_THROW(additive.fixed_pos(K::d, 0));
    EXPECT_ANY_THROW(additive.inter_pos(K::a, 0));
    EXPECT_TRUE(additive.has(K::a));
    EXPECT_FALSE(additive.has(K::aa));
}

TEST(EffKind, LociAndReportLabels) {
    const std::vector<std::pair<K, std::string>> kinds = {{K::a, "a"},   {K::d, "d"},   {K::aa, "aa"}, {K::ad, "ad"},
                                                          {K::da, "da"}, {K::dd, "dd"}, {K::aaa, "aaa"}};
    for (const auto& [k, label] : kinds) {
        EXPECT_EQ(kind_label(k, false), label);
        EXPECT_EQ(loci_of(k), static_cast<long>(label.size()));
    }
    EXPECT_EQ(kind_label(K::da, true), "DA");
}
