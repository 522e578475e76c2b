// Superior hybrids of the SNP dominance engines: the F1, the hybrids grown
// out of the superior lines, their tie codes and the per-environment columns,
// against values worked out by hand (value = sum of A x + D z with x = 1, 0,
// -1 and z = 0, 1, 0 for QQ, Qq, qq).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "doubles/population_files.h"
#include "snp/MCIM_S_D.h"
#include "snp/MCIM_S_DE.h"
#include "snp_util.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using LVec = std::vector<long>;

class SnpHybrid : public testutil::DefaultSettings {};

std::unique_ptr<data> f2(bool two_env) {
    g_QTLMapping = 1;
    const std::string tag = two_env ? "snp_hy2" : "snp_hy1";
    const std::string ge = testutil::scratch_file(tag + ".geno", "ind S1 S2\nG1 A H\nG2 H B\nG3 B A\nG4 H H\n");
    std::string ph = std::string("_Population F2\n_Genotypes 4\n_Observations ") + (two_env ? "8" : "4") +
                     "\n_Chromosomes 1 Chr1\n_TotalMarker 2 2\n_TraitNumber 1\n_MarkerCode P1=A P2=B F1=H\n"
                     "_Environments " + (two_env ? "yes" : "no") + "\n_Replications no\n*TraitBegin*\n" +
                     (two_env ? "env ind y;\n" : "ind y;\n");
    for (int e = 0; e < (two_env ? 2 : 1); ++e)
        for (int i = 1; i <= 4; ++i)
            ph += (two_env ? "E" + std::to_string(e + 1) + " " : std::string()) + "G" + std::to_string(i) + " " +
                  std::to_string(10 + i + 2 * e) + ";\n";
    ph += "*TraitEnd*\n";
    return testdoubles::load_snp_population(ge, testutil::scratch_file(tag + ".pheno", ph));
}

// Sets the effects of the QTLs (S1, S2, ...) of trait 0 with a significant
// p-value (or 1 where the effect is to be zeroed) and predicts.
template <class Engine>
struct Predict : Engine {
    explicit Predict(data* d) : MCIM_S(d) {}
    void run(const Vec& a, const Vec& d, const Vec& p) {
        this->init(0);
        const std::size_t n = a.size();
        this->_QTL_SNP = {LVec()};
        for (std::size_t j = 0; j < n; ++j) this->_QTL_SNP[0].push_back(static_cast<long>(j));
        this->_QTL_num = {static_cast<long>(n)};
        this->_VP = {4.0};
        this->_eff_A = {a};
        this->_eff_D = {d};
        this->_p_A = {p};
        this->_p_D = {p};
        if (this->_env_num > 1) {
            // AE +0.5 in environment 1, -0.5 in 2; no DE.
            this->_eff_AE = {std::vector<Vec>(n, Vec{0.5, -0.5})};
            this->_p_AE = {std::vector<Vec>(n, Vec{1e-6, 1e-6})};
            this->_eff_DE = {std::vector<Vec>(n, Vec{0.0, 0.0})};
            this->_p_DE = {std::vector<Vec>(n, Vec{1.0, 1.0})};
        }
        this->SupGenPre();
    }
};

TEST_F(SnpHybrid, ValuesAndCodesOfOneAndTwoLoci) {
    auto d = f2(false);
    const double sig = 1e-9;
    const struct {
        const char* name;
        Vec a, d, p;
        double P1, P2, F1, SLp, SHp, SLm, SHm;
        LVec GSLp, GSHp, GSLm, GSHm;
    } cases[] = {
        // Dominance above the better parent: the hybrid (+) is heterozygous,
        // the hybrid (-) stays the worse homozygote.
        {"a1d2", {1}, {2}, {sig}, 1, -1, 2, 1, 2, -1, -1, {0}, {2}, {1}, {1}},
        // Effects zeroed: the heterozygote ties with QQ in both hybrids.
        {"zeroed", {1}, {2}, {1.0}, 0, 0, 0, 0, 0, 0, 0, {0}, {5}, {0}, {5}},
        // The heterozygote ties with qq in the hybrid (-).
        {"tie_qq", {1}, {-1}, {sig}, 1, -1, -1, 1, 1, -1, -1, {0}, {0}, {1}, {4}},
        // Two loci: S1 turns heterozygous in the hybrid (+) (2 + 0.5 beats
        // 1 + 0.5), S2 does not (2 + 0.2 < 2.5); the hybrid (-) keeps the
        // line (-) (qq, QQ: -1 - 0.5).
        {"two", {1, -0.5}, {2, 0.2}, {sig, sig}, 0.5, -0.5, 2.2, 1.5, 2.5, -1.5, -1.5, {0, 1}, {2, 1}, {1, 0}, {1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Predict<MCIM_S_D> e(d.get());
        e.run(c.a, c.d, c.p);
        EXPECT_DOUBLE_EQ(e._P1_val[0], c.P1);
        EXPECT_DOUBLE_EQ(e._P2_val[0], c.P2);
        EXPECT_DOUBLE_EQ(e._F1_val[0], c.F1);
        EXPECT_DOUBLE_EQ(e._SL_plus_val[0], c.SLp);
        EXPECT_DOUBLE_EQ(e._SH_plus_val[0], c.SHp);
        EXPECT_DOUBLE_EQ(e._SL_minus_val[0], c.SLm);
        EXPECT_DOUBLE_EQ(e._SH_minus_val[0], c.SHm);
        EXPECT_EQ(e._SL_plus_gen[0], c.GSLp);
        EXPECT_EQ(e._SH_plus_gen[0], c.GSHp);
        EXPECT_EQ(e._SL_minus_gen[0], c.GSLm);
        EXPECT_EQ(e._SH_minus_gen[0], c.GSHm);
    }
}

TEST_F(SnpHybrid, ReportRowsAndColumns) {
    auto d1 = f2(false);
    Predict<MCIM_S_D> one(d1.get());
    one.run({1}, {2}, {1e-9});
    const std::vector<std::string> L = testutil::lines_of(one._sup_gen_text[0]);
    ASSERT_GE(testutil::find_line(L, "F1"), 0);
    EXPECT_EQ(testutil::words(L[testutil::find_line(L, "F1")]), (std::vector<std::string>{"F1", "2.0000"}));
    EXPECT_EQ(testutil::words(L[testutil::find_line(L, "SuperiorHybrid(+)")]),
              (std::vector<std::string>{"SuperiorHybrid(+)", "2.0000"}));
    const long head = testutil::find_line(L, "_superior_genotype");
    ASSERT_GE(head, 0);
    EXPECT_EQ(testutil::words(L[head + 1]), (std::vector<std::string>{"QTL", "GSL(+)", "GSL(-)", "GSH(+)", "GSH(-)"}));
    EXPECT_EQ(testutil::words(L[head + 2]), (std::vector<std::string>{"1-1", "QQ", "qq", "Qq", "qq"}));

    // Two environments: A 1.5 / 0.5 with D 2: the hybrid (+) is Qq in both
    // (2 > 1.5), F1 2 in both.
    auto d2 = f2(true);
    Predict<MCIM_S_DE> two(d2.get());
    two.run({1}, {2}, {1e-9});
    ASSERT_EQ(two._F1_val_env.size(), 2u);
    EXPECT_DOUBLE_EQ(two._P1_val_env[0][0], 1.5);
    EXPECT_DOUBLE_EQ(two._P1_val_env[1][0], 0.5);
    EXPECT_DOUBLE_EQ(two._F1_val_env[1][0], 2.0);
    EXPECT_DOUBLE_EQ(two._SH_plus_val_env[0][0], 2.0);
    EXPECT_DOUBLE_EQ(two._SH_minus_val_env[1][0], -0.5);
    const std::vector<std::string> M = testutil::lines_of(two._sup_gen_text[0]);
    const long h2 = testutil::find_line(M, "_superior_genotype");
    ASSERT_GE(h2, 0);
    EXPECT_EQ(testutil::words(M[h2 + 1]),
              (std::vector<std::string>{"QTL", "GSL(+)", "GSL(-)", "SL(+)1", "SL(+)2", "SL(-)1", "SL(-)2", "GSH(+)",
                                        "GSH(-)", "SH(+)1", "SH(+)2", "SH(-)1", "SH(-)2"}));
    EXPECT_EQ(testutil::words(M[h2 + 2]),
              (std::vector<std::string>{"1-1", "QQ", "qq", "QQ", "QQ", "qq", "qq", "Qq", "qq", "Qq", "Qq", "qq", "qq"}));
}

// The planted F2 in two environments (A 1.5 / 0.5, D 1.0 / 2.0 at SNP 25 of
// chromosome 2): overall and in environment 2 the heterozygote is the best
// genotype there, in environment 1 QQ.
TEST_F(SnpHybrid, PlantedF2InTwoEnvironments) {
    g_QTLMapping = 1;
    g_MapEpi = false;
    g_SupGenPre = true;
    const std::unique_ptr<data> d = snptest::example("f2_env2");
    MCIM_S_DE e(d.get());
    snptest::quietly(e);
    long at = -1;
    for (std::size_t i = 0; i < e._gen_SNP[0].size(); ++i)
        if (e._gen_SNP[0][i] == 40 + 24) at = static_cast<long>(i);
    ASSERT_GE(at, 0);
    EXPECT_EQ(e._SH_plus_gen[0][at], 2);
    EXPECT_EQ(e._SH_plus_gen_env[0][0][at], 0);
    EXPECT_EQ(e._SH_plus_gen_env[1][0][at], 2);
    EXPECT_EQ(e._SH_minus_gen[0][at], 1);
    EXPECT_NE(e._sup_gen_text[0].find("SuperiorHybrid(-)"), std::string::npos);
}

TEST_F(SnpHybrid, DecisionAtOneLocus) {
    const struct {
        long code;
        double val, best;
        bool larger;
        long want;
        double best_after;
    } cases[] = {
        {0, 1.0, 1.0, true, 5, 1.0},   {1, -1.0, -1.0, false, 4, -1.0}, {3, 0.0, 0.0, true, 6, 0.0},
        {0, 1.0, 2.0, true, 2, 2.0},   {1, -1.0, 2.0, false, 1, -1.0},  {1, -1.0, -2.0, false, 2, -2.0},
        {2, 3.0, 5.0, true, 2, 3.0},   {5, 3.0, 5.0, true, 5, 3.0},
    };
    for (const auto& c : cases) {
        double best = c.best;
        EXPECT_EQ(MCIM_S_D::DetermQTLGenSH(c.code, c.val, best, c.larger), c.want) << c.code << " " << c.val;
        EXPECT_DOUBLE_EQ(best, c.best_after) << c.code << " " << c.val;
    }
}

}  // namespace
