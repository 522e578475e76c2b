// The SNP full model: what it pushes, how it reads the effects back, and the
// phenotypic variance and heritabilities that follow.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "snp/MCIM_S.h"
#include "snp_util.h"
#include "stats/BackgroundModel.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;

class SnpModel : public testutil::DefaultSettings {};

// The engine with a model that answers with chosen values; no texts.
struct Chosen : snptest::Chosen<MCIM_S> {
    using snptest::Chosen<MCIM_S>::Chosen;
    void OutputQTL(long, long) override {}
};

TEST_F(SnpModel, EffectsVarianceAndHeritabilities) {
    // Ten lines, three QTL SNPs; line 4 is missing at the second.
    snptest::Pop pop;
    pop.per_chr = {3};
    pop.codes = {"AAB", "ABB", "BAA", "A.A", "BBB", "ABA", "BAB", "AAA", "BBA", "ABB"};
    for (int i = 0; i < 10; ++i) pop.values.push_back(std::to_string(10 + i));
    auto d = snptest::read(pop, "fm");
    Chosen e(d.get());
    e.init(0);
    e._QTL_SNP = {{0, 1, 2}};
    e.ObtainMissIndi_1D();
    EXPECT_EQ(e._miss_QTL[0], (std::vector<long>{3}));

    // Column 0 is the mean, columns 1 to 3 the QTLs in order. The last QTL's
    // p-value equals the effect level: not significant.
    e.est = {20.0, 1.5, -2.0, 0.3};
    e.se = {0.1, 0.2, 0.3, 0.4};
    e.p = {0.0, 0.001, 0.01, 0.05};
    e.comps = {0.75};
    e.full_mdl(4);

    EXPECT_EQ(e.missing_seen, (std::vector<long>{3}));
    EXPECT_EQ(e.n_seen, 9);
    ASSERT_EQ(e.X_seen.size(), 4u);
    // The first QTL's column without line 4.
    EXPECT_EQ(e.X_seen[1], (Vec{1, 1, -1, -1, 1, -1, 1, -1, 1}));
    EXPECT_EQ(e._QTL_num[0], 3);
    EXPECT_DOUBLE_EQ(e._miu[0], 20.0 + d->trait_centre(0, 0));  // the fit's mean and the trait's constant
    EXPECT_EQ(e._eff_A[0], (Vec{1.5, -2.0, 0.3}));
    EXPECT_EQ(e._se_A[0], (Vec{0.2, 0.3, 0.4}));
    EXPECT_EQ(e._p_A[0], (Vec{0.001, 0.01, 0.05}));
    // V(P) = 1.5^2 + 2^2 + 0.75 = 7.
    EXPECT_DOUBLE_EQ(e._VP[0], 7.0);
    EXPECT_DOUBLE_EQ(e._h2_A[0][0], 2.25 / 7);
    EXPECT_DOUBLE_EQ(e._h2_A[0][1], 4.0 / 7);
    EXPECT_EQ(e._h2_A[0][2], 0.0);
    EXPECT_DOUBLE_EQ(e._h2_A_ttl[0], 6.25 / 7);
    EXPECT_DOUBLE_EQ(e._Ve_VP[0], 0.75 / 7);
}

TEST_F(SnpModel, NonPositivePhenotypicVarianceShowsNoShares) {
    snptest::Pop pop;
    pop.per_chr = {2};
    pop.codes = {"AA", "AB", "BA", "BB", "AA", "BB"};
    pop.values = {"1", "2", "3", "4", "5", "6"};
    auto d = snptest::read(pop, "np");
    Chosen e(d.get());
    e.init(0);
    e._QTL_SNP = {{}};
    e.ObtainMissIndi_1D();
    e.est = {3.5};
    e.se = {0.1};
    e.p = {0.0};
    e.comps = {-0.5};
    testing::internal::CaptureStdout();
    e.full_mdl(4);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("Warning: "), std::string::npos);
    e.MCIM_S::OutputVarComp(4, 15);
    EXPECT_NE(e._var_comp_text[0].find("---"), std::string::npos);
    EXPECT_EQ(e._var_comp_text[0].find("nan"), std::string::npos);
}

}  // namespace
