// Genetic variance, genetic values and correlated residuals of the two-trait
// simulator, against values worked out by hand.
#include <cmath>

#include "common/CommFunc.h"
#include "mv_fixture.h"

using mvtest::head;
using mvtest::read_both;
using mvtest::table;
using simutest::replace;
using testutil::thrown_message;

namespace {

std::string out_dir() { return simutest::scratch_dir("mvmodel"); }

// One QTL of trait 2 on SNP 1 (chromosome 1) with effects a and d; trait 1
// has none.
std::string one_QTL(double a, double d, const std::string& extra = "") {
    return head(out_dir()) + "_VNS_Number 0 1\n_VNS Q\n_In_Chromosome 1\n_SNP_Sequence 1\n_A_Effect " +
           std::to_string(a) + "\n_D_Effect " + std::to_string(d) + "\n" + extra + "_VNS_End\n";
}

TEST(MvModel, FrequenciesAndCoefficientVariancesOfOneSNP) {
    // Codes of four or five individuals at the QTL SNP; Vg of a = 1, d = 0
    // is v_x, of a = 0, d = 1 is v_z.
    struct Case {
        std::string codes;
        double fA, fB, fH, vx, vz;
    };
    const Case cases[] = {
        {"AABH", 0.5, 0.25, 0.25, 11.0 / 16, 3.0 / 16},
        {"AABH.", 0.5, 0.25, 0.25, 11.0 / 16, 3.0 / 16},  // a missing code is left out
        {"AABHN", 0.4, 0.2, 0.2, 0.6 - 0.04, 0.16},       // any other code lowers all three
    };
    for (const Case& c : cases) {
        for (int dom = 0; dom < 2; ++dom) {
            cross_simu_MV s;
            read_both(s, one_QTL(dom ? 0 : 1, dom ? 1 : 0), table({"1"}, {c.codes}));
            s.CalcuVg(s._Vg_trait);
            const std::vector<double>& f = s._geno_freq[0][0];
            EXPECT_NEAR(f[0], c.fA, 1e-15) << c.codes;
            EXPECT_NEAR(f[1], c.fB, 1e-15) << c.codes;
            EXPECT_NEAR(f[2], c.fH, 1e-15) << c.codes;
            EXPECT_NEAR(s._Vg_trait[1], dom ? c.vz : c.vx, 1e-15) << c.codes;
            EXPECT_EQ(s._Vg_trait[0], 0.0);
        }
    }
}

TEST(MvModel, PairVarianceAndGeneticValuesOfEveryCode) {
    // Trait 2: QTL P (a 2, d 0.5) on SNP 1, QTL R (a -1) on SNP 2, pair P x R
    // with AA 0.25, AD 1, DA -2, DD 4; trait 1: Q (a 1.5) on SNP 1.
    std::string par = replace(mvtest::par_text(out_dir()), "_SNP_Sequence 2", "_SNP_Sequence 1");
    par = replace(par, "_In_Chromosome 2\n_SNP_Sequence 1", "_In_Chromosome 1\n_SNP_Sequence 2");
    par = replace(par, "_AA_Effect 0.25\n", "_AA_Effect 0.25\n_AD_Effect 1\n_DA_Effect -2\n_DD_Effect 4\n");
    //                     I1 I2 I3 I4 I5 I6 I7 I8
    const std::string snp1 = "AABHH.NA";
    const std::string snp2 = "ABAHAAAN";
    cross_simu_MV s;
    read_both(s, par, table({"1", "1"}, {snp1, snp2}));
    s.malloc_obs();
    s.CalcuVg(s._Vg_trait);
    s.gnrt_g_data();
    // P: A gains 2, B loses 2, H and "." gain 0.5, N nothing; R likewise with
    // -1 and 0. Pair (x, z of P) x (x, z of R), none with a code outside A, B, H.
    const double pair[8] = {0.25 * 1 * 1, 0.25 * 1 * -1, -0.25, 4.0 * 1 * 1, -2.0 * 1 * 1, 0, 0, 0};
    const double P[8] = {2, 2, -2, 0.5, 0.5, 0.5, 0, 2};
    const double R[8] = {-1, 1, -1, 0, -1, -1, -1, 0};
    const double Q[8] = {1.5, 1.5, -1.5, 0, 0, 0, 0, 1.5};
    for (int i = 0; i < 8; ++i) {
        EXPECT_DOUBLE_EQ(s._obs_val[i][1], 20 + P[i] + R[i] + pair[i]) << i;
        EXPECT_DOUBLE_EQ(s._obs_val[i][0], 10 + Q[i]) << i;
    }
    // Variances by hand: P has fA 3/7, fB 1/7, fH 2/7 (7 known codes, N
    // counted), R fA 5/8, fB 1/8, fH 1/8.
    const double fAi = 3.0 / 7, fBi = 1.0 / 7, fHi = 2.0 / 7, fAj = 5.0 / 8, fBj = 1.0 / 8, fHj = 1.0 / 8;
    const double vxi = fAi + fBi - (fAi - fBi) * (fAi - fBi), vzi = fHi * (1 - fHi);
    const double vxj = fAj + fBj - (fAj - fBj) * (fAj - fBj);  // R has no dominance effect
    const double mi = fAi - fBi, mj = fAj - fBj;
    const double vAA = (fAi + fBi) * (fAj + fBj) - mi * mi * mj * mj;
    const double vAD = (fAi + fBi) * fHj - fHj * fHj * mi * mi;
    const double vDA = (fAj + fBj) * fHi - fHi * fHi * mj * mj;
    const double vDD = fHi * fHj * (1 - fHi * fHj);
    const double Vg = 4 * vxi + 0.25 * vzi + vxj + 0.0625 * vAA + vAD + 4 * vDA + 16 * vDD;
    EXPECT_NEAR(s._Vg_trait[1], Vg, 1e-14);
    EXPECT_NEAR(s._Vg_trait[0], 2.25 * vxi, 1e-15);
}

TEST(MvModel, TwoEnvironmentsRealiseTheInteractionVarianceAsPlusMinus) {
    // Codes A B H H: v_x = 0.5, so V_AE = 2 gives AE = +2 and -2.
    std::string par = replace(one_QTL(1, 0, "_AE_Variance 2\n"), "_Environment_Number 1", "_Environment_Number 2");
    par = replace(par, "_V(En)/Vp 0 0", "_V(En)/Vp 0.1 0.1");
    cross_simu_MV s;
    read_both(s, par, table({"1"}, {"ABHH"}));
    EXPECT_EQ(s._obs_num, 8);
    s.malloc_obs();
    testing::internal::CaptureStdout();
    s.CalcuVg(s._Vg_trait);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n2.5\n");
    EXPECT_DOUBLE_EQ(s._trait_QTL_AE[1][0][0], 2.0);
    EXPECT_DOUBLE_EQ(s._trait_QTL_AE[1][0][1], -2.0);
    EXPECT_DOUBLE_EQ(s._Vg_trait[1], 0.5 + 2.0);
    s.gnrt_g_data();
    // Environment 1: A gains 1 + 2, B loses it; environment 2: 1 - 2.
    EXPECT_DOUBLE_EQ(s._obs_val[0][1], 20 + 3);
    EXPECT_DOUBLE_EQ(s._obs_val[1][1], 20 - 3);
    EXPECT_DOUBLE_EQ(s._obs_val[4][1], 20 - 1);
    EXPECT_DOUBLE_EQ(s._obs_val[5][1], 20 + 1);
    EXPECT_DOUBLE_EQ(s._obs_val[2][1], 20);
    // The table is written with the other files; its text is kept until then.
    const std::vector<std::string> env = testutil::lines_of(s._env_effect_text);
    // Trait 1 has no QTL: its two headings only.
    const std::string vns = "VNS\t         A       AE1       AE2";
    const std::string epi = "Epistasis\t      AAE1      AAE2      ADE1      ADE2      DAE1      DAE2      DDE1      DDE2";
    EXPECT_EQ(env, (std::vector<std::string>{vns, epi, vns, "1\t         1         2        -2", epi}));

    // Without variance of the coefficient (all heterozygous) no effect
    // realises an interaction variance.
    cross_simu_MV h;
    read_both(h, par, table({"1"}, {"HHHH"}));
    testing::internal::CaptureStdout();
    EXPECT_EQ(thrown_message([&] { h.CalcuVg(h._Vg_trait); }),
              "The \"_AE_variance\" of QTL Q of trait 2 can not be realised: its genotypes give the coefficient no "
              "variance!");
    testing::internal::GetCapturedStdout();
}

TEST(MvModel, RealisedHeritabilityIsTheSetOneWithDominanceInPairs) {
    // Trait 2 asks h^2 0.6 (V(Er)/Vp 0.4) of two QTL with dominance and a
    // pair with all four terms, on 6000 F2 individuals. Its genetic values
    // are worked out here from the codes and the effects; the realised h^2
    // (their variance over that of the trait) has a sampling SD of about
    // 2 sqrt(h^2 (1 - h^2) / N).
    const long N = 6000;
    std::vector<std::string> codes(3);
    unsigned long long x = 12345;
    for (std::string& c : codes) {
        for (long i = 0; i < N; ++i) {
            x = x * 6364136223846793005ULL + 1442695040888963407ULL;
            const double u = static_cast<double>(x >> 11) / 9007199254740992.0;
            c += u < 0.25 ? 'A' : u < 0.75 ? 'H' : 'B';
        }
    }
    std::string par = mvtest::head(simutest::scratch_dir("mv_h2"));
    par = simutest::replace(par, "_V(Er)/Vp 0.5 0.5", "_V(Er)/Vp 0.5 0.4");
    par += "_VNS_Number 1 2\n"
           "_VNS Q1\n_In_Chromosome 1\n_SNP_Sequence 1\n_A_Effect 1.5\n_VNS_End\n"
           "_VNS P\n_In_Chromosome 1\n_SNP_Sequence 2\n_A_Effect 1\n_D_Effect 0.8\n_VNS_End\n"
           "_VNS R\n_In_Chromosome 2\n_SNP_Sequence 1\n_A_Effect -0.6\n_D_Effect 0.7\n_VNS_End\n"
           "_Epistasis_Number 0 1\n"
           "_Epistasis E1\n_VNS_i P\n_VNS_j R\n_AA_Effect 0.4\n_AD_Effect 0.3\n_DA_Effect -0.3\n_DD_Effect 0.9\n"
           "_Epistasis_End\n";
    cross_simu_MV s;
    mvtest::read_both(s, par, mvtest::table({"1", "1", "2"}, codes));
    testing::internal::CaptureStdout();
    s.gnrt_data();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(s._obs_val.size(), static_cast<std::size_t>(N));
    auto xz = [](char c, double& xx, double& zz) {
        xx = c == 'A' ? 1.0 : c == 'B' ? -1.0 : 0.0;
        zz = c == 'H' ? 1.0 : 0.0;
    };
    std::vector<double> g, y;
    for (long i = 0; i < N; ++i) {
        double xp, zp, xr, zr;
        xz(codes[1][i], xp, zp);
        xz(codes[2][i], xr, zr);
        g.push_back(1.0 * xp + 0.8 * zp - 0.6 * xr + 0.7 * zr + 0.4 * xp * xr + 0.3 * xp * zr - 0.3 * zp * xr +
                    0.9 * zp * zr);
        y.push_back(s._obs_val[i][1]);
    }
    auto var = [](const std::vector<double>& v) {
        double m = 0.0, q = 0.0;
        for (double a : v) m += a;
        m /= static_cast<double>(v.size());
        for (double a : v) q += (a - m) * (a - m);
        return q / static_cast<double>(v.size() - 1);
    };
    const double h2 = var(g) / var(y);
    EXPECT_NEAR(h2, 0.6, 3.0 * 2.0 * std::sqrt(0.24 / static_cast<double>(N)));
    RecordProperty("h2", std::to_string(h2));
}

TEST(MvModel, PhenotypicAndResidualVariances) {
    cross_simu_MV s;
    s._VEr_ratios = {0.5, 0.25};
    s._VEn_ratios = {0, 0.25};
    s._VRp_ratios = {0, 0};
    s._Vg_trait = {0.0, 3.0};
    s.CalcuCtrbu(s._Ve_trait);
    // A trait without genetic variance: Vp 0 and residual variance 10.
    EXPECT_EQ(s._Vp_trait[0], 0.0);
    EXPECT_EQ(s._Ve_trait[0], 10.0);
    EXPECT_DOUBLE_EQ(s._Vp_trait[1], 6.0);
    EXPECT_DOUBLE_EQ(s._Ve_trait[1], 1.5);
}

// A simulator with n zero observations and residual variances V1, V2.
cross_simu_MV residual_setup(long n, double V1, double V2, double r, int seed) {
    cross_simu_MV s;
    s._obs_num = n;
    s._obs_val.assign(static_cast<std::size_t>(n), std::vector<double>(2, 0.0));
    s._Ve_trait = {V1, V2};
    s._corr_coeff = r;
    s._seed = seed;
    return s;
}

TEST(MvModel, ResidualsAreTheCholeskyFactorTimesNormalPairs) {
    for (double r : {0.0, 0.5}) {
        cross_simu_MV s = residual_setup(50, 4.0, 9.0, r, -31);
        s.gnrt_e_data();
        // The same deviates drawn again: z1, z2 per observation in order.
        int seed = -31;
        std::vector<double> z;
        CommFunc::gasdev_seq(seed, z, 100, 0.0, 1.0);
        // Covariance r * 2 * 3: L21 = 3r, L22 = sqrt(9 - 9r^2).
        const double L21 = 3 * r, L22 = std::sqrt(9 - 9 * r * r);
        for (long k = 0; k < 50; ++k) {
            EXPECT_NEAR(s._obs_val[k][0], 2 * z[2 * k], 1e-12) << k;
            EXPECT_NEAR(s._obs_val[k][1], L21 * z[2 * k] + L22 * z[2 * k + 1], 2e-6) << k;
        }
    }
}

TEST(MvModel, ResidualCorrelationOfManyObservations) {
    cross_simu_MV s = residual_setup(10000, 2.0, 10.0, 0.5, -4242);
    s.gnrt_e_data();
    double m1 = 0, m2 = 0;
    for (const auto& e : s._obs_val) {
        m1 += e[0];
        m2 += e[1];
    }
    m1 /= 10000;
    m2 /= 10000;
    double s11 = 0, s22 = 0, s12 = 0;
    for (const auto& e : s._obs_val) {
        s11 += (e[0] - m1) * (e[0] - m1);
        s22 += (e[1] - m2) * (e[1] - m2);
        s12 += (e[0] - m1) * (e[1] - m2);
    }
    EXPECT_NEAR(s12 / std::sqrt(s11 * s22), 0.5, 0.03);
    EXPECT_NEAR(s11 / 9999, 2.0, 0.1);
    EXPECT_NEAR(s22 / 9999, 10.0, 0.5);
}

TEST(MvModelDeathTest, CorrelationBeyondOneEndsTheRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    cross_simu_MV s = residual_setup(3, 1.0, 1.0, 1.5, -1);
    EXPECT_EXIT(s.gnrt_e_data(), ::testing::ExitedWithCode(1), "choldc failed");
}

}  // namespace
