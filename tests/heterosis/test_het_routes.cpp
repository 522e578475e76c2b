// The alternative selection routes of the heterosis F test, on the F2 sample
// with a heterotic QTL at C2M5 (marker 15).
#include <gtest/gtest.h>

#include <algorithm>

#include "common/GlobVarb.h"
#include "doubles/population_files.h"
#include "heterosis/het_fixture.h"
#include "heterosis/het_probe.h"

namespace {

using LVec = std::vector<long>;
using Pairs = std::array<LVec, 2>;

class HetRoutes : public testutil::DefaultSettings {
protected:
    void SetUp() override {
        testutil::DefaultSettings::SetUp();
        popu = testdoubles::load_population(hetfix::examples_path("f2_het_example.map"), hetfix::examples_path("f2_het_example.txt"));
        H.reset(new FProbe(popu.get()));
        H->Init(0);
        H->_log_p_2.assign(1, PairTable());
        H->_log_p_2[0].assign(H->mk_num());
    }
    std::unique_ptr<data> popu;
    std::unique_ptr<FProbe> H;
    const long QTL = 15, NULL_A = 2, NULL_B = 30;
};

TEST_F(HetRoutes, EmptyPairListLeavesOutputsAlone) {
    const Pairs none;
    LVec mk{7};
    Pairs pr{LVec{1}, LVec{9}};
    H->SlctMk_Q2QQ(0, none, mk, pr);
    H->SlctMk_A2DD(0, none, mk, pr);
    H->SlctMkMdl_StepWise_Q(0, none, mk, pr);
    H->SlctMkMdl_StepWise_D(0, none, mk, pr);
    EXPECT_EQ(mk, LVec{7});
    EXPECT_EQ(pr, (Pairs{LVec{1}, LVec{9}}));
    H->_slct_pair = {Pairs{}};
    H->SlctModel();
    EXPECT_TRUE(H->slct_mk_model()[0].empty());
    EXPECT_TRUE(H->slct_pair_model()[0][0].empty());
}

TEST_F(HetRoutes, StagedSelectionsKeepTheHeteroticMarker) {
    const Pairs pairs{LVec{NULL_A, QTL}, LVec{QTL, NULL_B}};
    LVec mk;
    Pairs pr;
    H->SlctMk_Q2QQ(0, pairs, mk, pr);
    EXPECT_EQ(mk, LVec{QTL});
    LVec mk_d;
    Pairs pr_d;
    H->SlctMk_A2DD(0, pairs, mk_d, pr_d);
    EXPECT_EQ(mk_d, LVec{QTL});  // the D term of the QTL
    // SlctModel: the dominance markers of the A-to-DD route, the pairs of the
    // Q-then-QQ route.
    H->_slct_pair = {pairs};
    H->SlctModel();
    EXPECT_EQ(H->slct_mk_model()[0], LVec{QTL});
    EXPECT_EQ(H->slct_pair_model()[0], pr);
}

TEST_F(HetRoutes, StepwiseQOrdersByTruncatedPairScore) {
    // Scores, truncated after each addition: NULL_A 3, then 3 + 2.9 -> 5; QTL 3;
    // NULL_B 2. The highest enters untested, the others are tested downwards.
    H->_log_p_2[0].cell(NULL_A, QTL) = 3.7;
    H->_log_p_2[0].cell(NULL_A, NULL_B) = 2.9;
    const Pairs pairs{LVec{NULL_A, NULL_A}, LVec{QTL, NULL_B}};
    LVec mk;
    Pairs pr;
    H->SlctMkMdl_StepWise_Q(0, pairs, mk, pr);
    ASSERT_GE(mk.size(), 2u);
    EXPECT_EQ(mk[0], NULL_A);  // highest score, accepted without a test
    EXPECT_EQ(mk[1], QTL);     // score 3 before NULL_B's 2; its test takes pair 0 along
    ASSERT_FALSE(pr[0].empty());
    EXPECT_EQ(pr[0][0], NULL_A);
    EXPECT_EQ(pr[1][0], QTL);

    // 2.9 and 2.1 both truncate to 2: equal scores are ordered by marker index,
    // so NULL_B, the highest index, enters untested; its pair would enter
    // only with its other marker.
    H->_log_p_2[0].cell(NULL_A, 20) = 2.9;
    H->_log_p_2[0].cell(25, NULL_B) = 2.1;
    const Pairs two{LVec{NULL_A, 25}, LVec{20, NULL_B}};
    H->SlctMkMdl_StepWise_Q(0, two, mk, pr);
    ASSERT_FALSE(mk.empty());
    EXPECT_EQ(mk[0], NULL_B);
    if (std::find(mk.begin(), mk.end(), 25) == mk.end()) {
        for (long first : pr[0]) EXPECT_NE(first, 25) << "the pair of NULL_B entered without marker 25";
    }
}

TEST_F(HetRoutes, StepwiseDTestsDominanceOverTheAdditiveModel) {
    const Pairs pairs{LVec{NULL_A, QTL}, LVec{QTL, NULL_B}};
    LVec mk;
    Pairs pr;
    H->SlctMkMdl_StepWise_D(0, pairs, mk, pr);
    // Descending: NULL_B fails, the QTL's D enters with both its pairs' DD
    // terms, NULL_A fails.
    EXPECT_EQ(mk, LVec{QTL});
    EXPECT_EQ(pr, pairs);
}

}  // namespace
