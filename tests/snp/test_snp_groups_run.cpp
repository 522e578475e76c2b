// Whole default runs of grouped SNP data in one environment: simulated DH
// and backcross groups with a planted QTL and a planted pair for both traits
// are mapped as planted, and a null population reports nothing.
#include <gtest/gtest.h>

#include <string>

#include "snp_util.h"
#include "test_util.h"

namespace {

using snptest::near_planted;
using snptest::Report;
using snptest::row_near;
using snptest::run_report;
using snptest::Words;

// DH (160 lines) and backcross (200), traits "1+2": a QTL at 1-10 (A 1.0 and
// 0.8) and the pair 1-4 x 2-12 (AA 1.0 and 0.6), tests/data/snp/*_groups.qtl.
TEST(SnpGroupsRun, PlantedQTLAndPairOfBothTraitsAreFoundInDHAndBackcross) {
    for (const std::string stem : {"dh_groups", "bc_groups"}) {
        const Report r = run_report(stem, true);
        const double A[] = {1.0, 0.8}, AA[] = {1.0, 0.6};
        for (int j = 0; j < 2; ++j) {
            const std::string trait = "_trait " + std::to_string(j + 1);
            const std::string what = stem + " trait " + std::to_string(j + 1);
            const Words q = row_near(r, trait, "_1D_effect", 1, 10);
            ASSERT_FALSE(q.empty()) << what << "\n" << r.text;
            near_planted(q, 2, A[j], what + " A");
            const Words p = row_near(r, trait, "_2D_effect", 1, 4, 2, 12);
            ASSERT_FALSE(p.empty()) << what << "\n" << r.text;
            near_planted(p, 4, AA[j], what + " AA");
        }
        // The correlation blocks open the group; every trait has its
        // variance block with h^2(I) and its pair heritabilities; no p-value
        // list.
        EXPECT_LT(r.text.find("_Genetic_effects"), r.text.find("_trait 1")) << stem;
        EXPECT_NE(r.text.find("h^2(A)         h^2(I)         V(e)/V(P)"), std::string::npos) << stem;
        EXPECT_NE(r.text.find("_2D_heritability", r.text.find("_trait 2")), std::string::npos) << stem;
        EXPECT_EQ(r.text.find("P_Value"), std::string::npos) << stem;
    }
    // The same report for any thread count.
    EXPECT_EQ(run_report("dh_groups", true, "1").text, run_report("dh_groups", true, "3").text);
}

TEST(SnpGroupsRun, NullPopulationShowsNoEffect) {
    const Report r = run_report("dh_groups_null", true);
    EXPECT_EQ(r.text.find("_1D_effect"), std::string::npos) << r.text;
    EXPECT_EQ(r.text.find("_2D_effect"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("_trait 2 Trait2"), std::string::npos);
}

}  // namespace
