// Design coefficients, genetic and phenotypic variance, trait values and
// relative contributions, against values worked by hand.
#include <cmath>

#include "common/GlobVarb.h"
#include "simu_fixture.h"

using testutil::DefaultSettings;

namespace {

class SimuEffect : public DefaultSettings {};

// One chromosome of two markers 10 cM apart with QTL at 2 and 6 cM.
cross_simu two_QTL(double a1, double d1, double a2, double d2) {
    cross_simu s;
    s._chr_num = 1;
    s._mk_num = {2};
    s._itvl_dst = {{10.0}};
    s._QTL_num = 2;
    s._QTL_name = {"Q1", "Q2"};
    s._QTL_chr = {1, 1};
    s._QTL_itvl = {1, 1};
    s._QTL_dst = {2.0, 6.0};
    s._A = {a1, a2};
    s._D = {d1, d2};
    s._V_AE = {0.0, 0.0};
    s._V_DE = {0.0, 0.0};
    s._gen_code = {0};
    s.init_cross();
    return s;
}

// A genome of the one chromosome above: alleles of the two haplotypes at
// marker, Q1, Q2, marker.
cross_simu::genome genome(std::vector<long> h0, std::vector<long> h1) { return {{h0, h1}}; }

TEST_F(SimuEffect, CoefficientsOfCrossPaths) {
    const double f9 = 1.0 / 512.0;
    const struct {
        std::vector<long> codes;
        double a, d;
    } cases[] = {
        {{0}, 0.5, 0.25},           {{10}, 0.5, 0.25},       {{1}, 0.5, 0.25},
        {{2}, 0.5, 0.25},           {{-1}, 1.0, 0.0},        {{-1, 5}, 0.5, 0.25},
        {std::vector<long>(9, 0), 1.0 - f9, f9 - f9 * f9}, {{3}, 0.0, 0.0},  // B3 keeps the F1's frequencies
        {{1, 1}, 0.75, 0.1875},
    };
    for (const auto& c : cases) {
        cross_simu s;
        s._gen_code = c.codes;
        s.CalcuCoeff();
        EXPECT_DOUBLE_EQ(s._coef_A, c.a) << c.codes.size() << " " << c.codes[0];
        EXPECT_DOUBLE_EQ(s._coef_D, c.d) << c.codes.size() << " " << c.codes[0];
    }
    cross_simu bad;
    bad._gen_code = {0, 7};
    EXPECT_THROW_MSG(bad.CalcuCoeff(), "Invalid cross information! cross_simu::CalcuCoeff");
}

TEST_F(SimuEffect, PhenotypicVarianceAndExactDesignEffects) {
    // a = 1 in an F2: Vg = 0.5; shares 0.1, 0.1 and 0.3 give Vp = 0.5 / 0.5.
    cross_simu s = two_QTL(1.0, 0.0, 0.0, 0.0);
    s._env_num = 2;
    s._rep_num = 2;
    s._VEn_Vp = 0.1;
    s._VRp_Vp = 0.1;
    s._VEr_Vp = 0.3;
    s._trait_mean = 50.0;
    s._progeny_num = {40};
    s.gnrt_popu();
    s.gnrt_gen_indx();
    s.malloc_obs();
    EXPECT_DOUBLE_EQ(s.CalcuVg(), 0.5);
    s.gnrt_exp_rand_eff(s.CalcuVg());
    EXPECT_DOUBLE_EQ(s._Vp, 1.0);
    // Residuals: mean exactly 0, sample variance exactly 0.3.
    double sum = 0.0, ss = 0.0;
    for (long o = 0; o < s._obs_num; ++o) {
        const double r = s._pheno[o] - 50.0 - s._env_eff[s._env_indx[o]] - s._rep_eff[s._rep_indx[o]];
        sum += r;
        ss += r * r;
    }
    EXPECT_NEAR(sum / s._obs_num, 0.0, 1e-12);
    EXPECT_NEAR(ss / (s._obs_num - 1), 0.3, 1e-12);
    // Two environment effects of sample variance 0.1: +-sqrt(0.05).
    EXPECT_NEAR(std::fabs(s._env_eff[0]), std::sqrt(0.05), 1e-12);
    EXPECT_NEAR(s._env_eff[0] + s._env_eff[1], 0.0, 1e-12);
    EXPECT_NEAR(std::fabs(s._rep_eff[1]), std::sqrt(0.05), 1e-12);

    cross_simu t = two_QTL(1.0, 0.0, 0.0, 0.0);
    t._progeny_num = {5};
    t._outlier_pos = {0};
    t._outlier_val = {3.0};
    t.gnrt_popu();
    t.gnrt_gen_indx();
    t.malloc_obs();
    EXPECT_THROW_MSG(t.gnrt_exp_rand_eff(t.CalcuVg()), "The outlier position \"0\" is invalid!");
}

TEST_F(SimuEffect, GeneticValuesOfKnownGenotypes) {
    // Q1: a 2, d 1; Q2: a -0.8, d 0; pair AA 0.6, DD 0.4; triplet Q1 Q2 Q2 AAA 0.2.
    cross_simu s = two_QTL(2.0, 1.0, -0.8, 0.0);
    s._epi_num = 1;
    s._epi_QTL_i = {"Q1"};
    s._epi_QTL_j = {"Q2"};
    s._AA = {0.6};
    s._AD = {0.0};
    s._DA = {0.0};
    s._DD = {0.4};
    s._V_AAE = s._V_ADE = s._V_DAE = s._V_DDE = {0.0};
    s._tri_num = 1;
    s._tri_QTL_i = {"Q1"};
    s._tri_QTL_j = {"Q2"};
    s._tri_QTL_k = {"Q2"};
    s._AAA = {0.2};
    s._DDD = {0.0};
    s._V_AAAE = s._V_DDDE = {0.0};
    s._popu = {genome({0, 0, 1, 1}, {0, 0, 1, 1}),   // Q1 P1P1, Q2 P2P2
               genome({0, 0, 0, 0}, {1, 1, 1, 1}),   // both heterozygous
               genome({1, 1, 0, 0}, {1, 1, 0, 1})};  // Q1 P2P2, Q2 P1P1
    s.gnrt_gen_indx();
    s._pheno.assign(3, 0.0);
    s.gnrt_QTL_rand_eff(false);
    // 1.5 + 0.8 - 0.6 + 0.4 * 0.25 + 0.2 * (1)(-1)(-1)
    EXPECT_NEAR(s._pheno[0], 2.0, 1e-12);
    // 0.5 + 0 + 0 + 0.4 * 0.25 + 0
    EXPECT_NEAR(s._pheno[1], 0.6, 1e-12);
    // -2.5 - 0.8 - 0.6 + 0.1 + 0.2 * (-1)(1)(1)
    EXPECT_NEAR(s._pheno[2], -4.0, 1e-12);

    // One QTL alone: P1P1 1.5, heterozygote 0.5, P2P2 -2.5.
    cross_simu q = two_QTL(2.0, 1.0, 0.0, 0.0);
    q._popu = s._popu;
    q.gnrt_gen_indx();
    q._pheno.assign(3, 0.0);
    q.gnrt_QTL_rand_eff(false);
    EXPECT_EQ(q._pheno, (std::vector<double>{1.5, 0.5, -2.5}));
}

TEST_F(SimuEffect, EnvironmentInteractionsFollowTheirSeed) {
    auto run = [](long seed, bool by_seed) {
        g_seed = seed;
        cross_simu s = two_QTL(1.0, 0.0, 0.5, 0.0);
        s._env_num = 3;
        s._V_AE = {0.4, 0.0};
        s._progeny_num = {4};
        s.gnrt_popu();
        s.gnrt_gen_indx();
        s._pheno.assign(static_cast<std::size_t>(s._obs_num), 0.0);
        s.gnrt_QTL_rand_eff(by_seed);
        return s._AE;
    };
    const auto a = run(-11, false), b = run(-99, false);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a[1], std::vector<double>(3, 0.0));  // no variance: zeros
    double ss = 0.0;
    for (double v : a[0]) ss += v * v;
    EXPECT_NEAR(ss / 2.0, 0.4, 1e-12);
    EXPECT_NE(run(-11, true), run(-99, true));
}

TEST_F(SimuEffect, RelativeContributions) {
    // F2, a 1, d 0.5, a -0.8, AA 0.6: Vg = 0.5 + 0.0625 + 0.32 + 0.09 = 0.9725;
    // with a residual share of 0.5, Vp = 1.945 and every share adds up to 1.
    cross_simu s = two_QTL(1.0, 0.5, -0.8, 0.0);
    s._epi_num = 1;
    s._AA = {0.6};
    s._AD = s._DA = s._DD = s._V_AAE = s._V_ADE = s._V_DAE = s._V_DDE = {0.0};
    const double Vg = s.CalcuVg();
    EXPECT_DOUBLE_EQ(Vg, 0.9725);
    s.CalcuCtrbu(Vg / 0.5);
    EXPECT_NEAR(s._RC_A[0], 0.5 / 1.945, 1e-15);
    EXPECT_NEAR(s._RC_D[0], 0.0625 / 1.945, 1e-15);
    EXPECT_NEAR(s._RC_A[1], 0.32 / 1.945, 1e-15);
    EXPECT_NEAR(s._RC_AA[0], 0.09 / 1.945, 1e-15);
    EXPECT_NEAR(s._RC_A[0] + s._RC_D[0] + s._RC_A[1] + s._RC_D[1] + s._RC_AA[0] + 0.5, 1.0, 1e-12);

    // No genetic variance: every contribution 0, not 0/0.
    cross_simu z = two_QTL(0.0, 0.0, 0.0, 0.0);
    z._epi_num = 0;
    z.CalcuCoeff();
    z.CalcuCtrbu(0.0);
    for (double v : {z._RC_A[0], z._RC_D[1], z._RC_AE[0]}) EXPECT_EQ(v, 0.0);
}

}  // namespace
