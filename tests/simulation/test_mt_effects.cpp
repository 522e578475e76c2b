// The second half of a multi-parent simulation: realised effects, the
// genotype-class coefficients and the genetic variance they give, the
// phenotypes, the three result files and the console. Expected values are
// worked by hand from the cross path (see each case).
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <sstream>

#include "crosses/data_MT.h"
#include "doubles/population_files.h"
#include "mt_fixture.h"
#include "simulation/simu_shared.h"

using mttest::read_par;
using simutest::replace;

namespace {

class MultiParentModel : public testutil::DefaultSettings {
protected:
    void SetUp() override {
        testutil::DefaultSettings::SetUp();
        cross_simu_MT::reset_code2_toggle_for_test();
    }
};

double mean(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / v.size(); }
double sample_var(const std::vector<double>& v) {
    const double m = mean(v);
    double s = 0.0;
    for (double x : v) s += (x - m) * (x - m);
    return s / (v.size() - 1);
}

// A simulator of F founders (lines 1 .. F) on the given cross path with one
// QTL of the given classes; only what the coefficients read is set.
void one_QTL(cross_simu_MT& s, long F, const std::vector<long>& path, const std::vector<long>& classes) {
    s._founder_num = F;
    s._cross_info = path;
    s._parent_line.clear();
    for (long f = 1; f <= F; ++f) s._parent_line.push_back(f);
    s._QTL_num = 1;
    s._QTL_name = {"Q1"};
    s._allele_num = {static_cast<long>(classes.size())};
    s._allele_cat = {classes};
    s._founder_cat.assign(1, std::vector<long>(static_cast<std::size_t>(F), 0));
    for (std::size_t c = 0; c < classes.size(); ++c) {
        for (long x = classes[c]; x > 0; x /= 10) s._founder_cat[0][x % 10 - 1] = static_cast<long>(c);
    }
    s.CalcuCommonQTL();
    s.init_DomiMktype();
    const std::size_t n = classes.size();
    s._A_value.assign(1, std::vector<double>(n, 0.0));
    s._D_value.assign(1, std::vector<double>(1 + n * (n - 1) / 2, 0.0));
    s._QTL_AE_var.assign(1, {0.0});
    s._QTL_DE_var.assign(1, {0.0});
}

struct CoefCase {
    long founders;
    std::vector<long> path;
    std::vector<long> classes;
    std::vector<double> hom, het;
};

}  // namespace

TEST_F(MultiParentModel, ClassCoefficientsOfTheCrossPath) {
    const double h16 = 1.0 / 16;
    // Two founders start at M01 = 1; F: M00 += 1/4, off halved; D: M00 += 1/2;
    // I: off = M00 M11, diagonal squared. Four founders start at 1/4 across
    // the funnel, eight at 1/16 across the halves.
    std::vector<double> het8;
    for (long i = 0; i < 7; ++i) {
        for (long j = i + 1; j < 8; ++j) het8.push_back(i < 4 && j >= 4 ? h16 : 0.0);
    }
    const std::vector<CoefCase> cases = {
        {2, {0}, {1, 2}, {0.25, 0.25}, {1.0}},
        {2, {-1}, {1, 2}, {0.5, 0.5}, {2.0}},
        {2, {0, 0}, {1, 2}, {3.0 / 8, 3.0 / 8}, {0.5}},
        {2, {0, 5}, {1, 2}, {h16, h16}, {2 * h16}},
        {2, {10}, {1, 2}, {0.25, 0.25}, {1.0}},
        {4, {0}, {12, 3, 4}, {0.25, 0.125, 0.125}, {0.5, 0.5, 0.0}},
        {8, {0}, {1, 2, 3, 4, 5, 6, 7, 8}, std::vector<double>(8, h16), het8},
    };
    for (const CoefCase& c : cases) {
        cross_simu_MT s;
        one_QTL(s, c.founders, c.path, c.classes);
        s.CalcuCoeff();
        ASSERT_EQ(s._hom_coef[0].size(), c.hom.size());
        ASSERT_EQ(s._het_coef[0].size(), c.het.size());
        for (std::size_t k = 0; k < c.hom.size(); ++k) EXPECT_DOUBLE_EQ(s._hom_coef[0][k], c.hom[k]) << c.founders << " " << k;
        for (std::size_t k = 0; k < c.het.size(); ++k) EXPECT_DOUBLE_EQ(s._het_coef[0][k], c.het[k]) << c.founders << " " << k;
    }
    cross_simu_MT bad;
    one_QTL(bad, 2, {3}, {1, 2});
    EXPECT_THROW_MSG(bad.CalcuCoeff(), "Invalid cross information! cross_simu_MT::CalcuCoeff");
}

TEST_F(MultiParentModel, GeneticVarianceIsThatOfTheValuesCarried) {
    // Dominance leaves the genotype-frequency coefficients as they are.
    cross_simu_MT d;
    one_QTL(d, 4, {0}, {12, 3, 4});
    d._A_value[0] = {1.0, 2.0, -1.0};
    d._D_value[0] = {0.0, 0.5, 0.25, -0.5};
    d._has_D_eff = true;
    d.CalcuCoeff();
    EXPECT_EQ(d._hom_coef[0], (std::vector<double>{0.25, 0.125, 0.125}));
    EXPECT_EQ(d._het_coef[0], (std::vector<double>{0.5, 0.5, 0.0}));

    // Genotypes 1/1, 1/3, 3/3 and 3/4 of classes 12, 3, 4 (lines 1 .. 4):
    // values 1, 1.5 + 0.5, 2 and 0.5 - 0.5; their sample variance is Vg, and
    // the A and D parts' variances over Vp are their shares.
    d._env_num = 1;
    d._chr_num = 1;
    d._QTL_chr = {1};
    d._QTL_locus = {0};
    d._QTL_AE_var.assign(1, {0.0});
    d._popu_geno = {{{{1}, {1}}}, {{{1}, {3}}}, {{{3}, {3}}}, {{{3}, {4}}}};
    d._obs_num = simu_shared::gnrt_gen_indx(4, 1, 1, false, d._env_indx, d._rep_indx, d._indi_indx);
    d.malloc_obs();
    d.gnrt_QTL_rand_eff(false);
    EXPECT_EQ(d._gen_val, (std::vector<double>{1.0, 2.0, 2.0, 0.0}));
    EXPECT_DOUBLE_EQ(d.CalcuVg(), sample_var({1.0, 2.0, 2.0, 0.0}));
    d.CalcuCtrbu(2.0);
    EXPECT_DOUBLE_EQ(d._QTL_A_RC[0], sample_var({1.0, 1.5, 2.0, 0.5}) / 2.0);
    EXPECT_DOUBLE_EQ(d._QTL_D_RC[0], sample_var({0.0, 0.5, 0.0, -0.5}) / 2.0);
    // A model without any variance shares nothing out (not 0/0).
    d.CalcuCtrbu(0.0);
    EXPECT_EQ(d._QTL_A_RC[0], 0.0);
}

namespace {

// The genetic value of individual i worked out apart from the simulator's
// own sums: per QTL the founders of the two alleles (through the founders'
// lines), their classes, half of each class's A value and, for founders of
// different lines, the dominance of the class pair, as the true-effect file
// states them; per pair the AA values of the four allele combinations.
double genetic_value(const cross_simu_MT& s, long i) {
    const auto& G = s._popu_geno[i];
    auto founder = [&s](long code) {
        while (code >= 10) code /= 10;
        for (std::size_t f = 0; f < s._parent_line.size(); ++f) {
            if (s._parent_line[f] == code) return static_cast<long>(f);
        }
        return -1L;
    };
    double g = 0.0;
    std::vector<std::array<long, 2>> at(s._QTL_num);
    for (long q = 0; q < s._QTL_num; ++q) {
        const long c = s._QTL_chr[q] - 1, l = s._QTL_locus[q];
        const long f1 = founder(G[c][0][l]), f2 = founder(G[c][1][l]);
        at[q] = {f1, f2};
        const long u = s._founder_cat[q][f1], v = s._founder_cat[q][f2];
        g += 0.5 * s._A_value[q][u] + 0.5 * s._A_value[q][v];
        if (s._parent_line[f1] != s._parent_line[f2]) g += s._D_value[q][s._D_cat[q][u][v]];
    }
    for (long e = 0; e < s._epi_num; ++e) {
        long qi = 0, qj = 0;
        for (long q = 0; q < s._QTL_num; ++q) {
            if (s._QTL_name[q] == s._epi_QTL_i[e]) qi = q;
            if (s._QTL_name[q] == s._epi_QTL_j[e]) qj = q;
        }
        for (long a : at[qi]) {
            for (long b : at[qj]) g += 0.25 * s._epi_AA_value[e][s._epi_AA_cat[e][a][b]];
        }
    }
    return g;
}

struct HeritCase {
    const char* name;
    long founders;
    std::string path, progeny, classes, A, D;
    bool pair;
};

}  // namespace

TEST_F(MultiParentModel, RealisedHeritabilityIsTheSetOne) {
    // h^2 0.5 asked (V(Er)/Vp 0.5): over N lines the realised h^2, the
    // variance of the genetic values worked out above over that of the
    // phenotypes, has a sampling SD of about 2 sqrt(h^2 (1 - h^2) / N)
    // (the covariance of genetic values and residuals).
    const long N = 6000;
    std::string eight_gen = "F", eight_prog = std::to_string(N);
    for (int g = 1; g < 8; ++g) {
        eight_gen += " F";
        eight_prog += " 1";
    }
    const std::vector<HeritCase> cases = {
        {"4 founders, dominance, one selfing", 4, "F", std::to_string(N), "1 2 3 4", "1 0.5 -0.5 -1",
         "0.8 0.4 0.3 0.6 0.2 0.5", false},
        {"4 founders, dominance, 8 selfings", 4, eight_gen, eight_prog, "1 2 3 4", "1 0.5 -0.5 -1",
         "0.8 0.4 0.3 0.6 0.2 0.5", false},
        {"4 founders, uncentred classes", 4, "F", std::to_string(N), "1 2 3 4", "1 1 1 -1", "", false},
        {"4 founders, uncentred shared classes and a pair", 4, "F F", std::to_string(N) + " 1", "12 3 4", "1 1 -1",
         "0.5 0.3 0.4", true},
        {"8 founders, dominance", 8, "F", std::to_string(N), "1 2 3 4 5 6 7 8", "1 1 1 1 1 -1 0.5 2",
         "0.5 0.4 0.3 0.2 0.1 0.6 0.7 0.5 0.4 0.3 0.2 0.1 0.6 0.7 0.5 0.4 0.3 0.2 0.1 0.6 0.7 0.5 0.4 0.3 0.2 0.1 "
         "0.6 0.7",
         false},
    };
    for (const HeritCase& c : cases) {
        std::string qtl = "_QTL_Number 2\n_QTL q1\n_In_Chromosome 1\n_Marker_Interval 2\n_Distance 4\n"
                          "_A_Effect_Category " + c.classes + "\n_A_Effect " + c.A + "\n";
        if (!c.D.empty()) qtl += "_D_Effect " + c.D + "\n";
        qtl += "_QTL_End\n_QTL q2\n_In_Chromosome 2\n_Marker_Interval 3\n_Distance 2\n_A_Effect_Category " +
               std::string(c.founders == 8 ? "1234 5678" : "12 34") + "\n_A_Effect 0.6 0\n_QTL_End\n";
        const std::string epi = c.pair ? "_Epistasis_Number 1\n_Epistasis e1\n_QTL_i Q1\n_QTL_j Q2\n"
                                         "_AA_Effect 0.8 0 0 0 0 -0.8\n_Epistasis_End\n"
                                       : std::string(mttest::no_epi());
        std::string text = mttest::par_text(mttest::map_2x6(), qtl, epi);
        text = replace(text, mttest::cross(),
                       "_Multiway_Cross " + std::to_string(c.founders) + "\n_Cross_Information " + c.path +
                           "\n_Progeny_Number " + c.progeny + "\n");
        cross_simu_MT s;
        ASSERT_EQ(testutil::thrown_message([&] {
                      read_par(s, text);
                      s.gnrt_data(false);
                  }),
                  "")
            << c.name;
        ASSERT_EQ(s._obs_num, N) << c.name;
        std::vector<double> g;
        for (long o = 0; o < s._obs_num; ++o) g.push_back(genetic_value(s, s._indi_indx[o]));
        const double h2 = sample_var(g) / sample_var(s._pheno);
        const double se = 2.0 * std::sqrt(0.25 / static_cast<double>(N));
        EXPECT_NEAR(h2, 0.5, 3.0 * se) << c.name;
        RecordProperty(c.name, std::to_string(h2));
    }
}

namespace {

// Four founders, two QTL of the classes 12, 3, 4 and their pair.
std::string effects_par(const std::string& q1_extra, const std::string& design_extra = "",
                        const std::string& q2_classes = "12 3 4") {
    // One AA effect per class of q1 (three) and class of q2: 8, then zeros.
    std::string aa = "8";
    for (std::size_t k = 1; k < 3 * testutil::words(q2_classes).size(); ++k) aa += " 0";
    std::string text = mttest::par_text(
        mttest::map_2x6(),
        "_QTL_Number 2\n_QTL q1\n_In_Chromosome 1\n_Marker_Interval 2\n_Distance 4\n_A_Effect_Category 12 3 4\n"
        "_A_Effect 2 1 -1\n" + q1_extra + "_QTL_End\n"
        "_QTL q2\n_In_Chromosome 2\n_Marker_Interval 3\n_Distance 2\n_A_Effect_Category " + q2_classes +
        "\n_QTL_End\n",
        "_Epistasis_Number 1\n_Epistasis e1\n_QTL_i Q1\n_QTL_j Q2\n_AA_Effect " + aa + "\n_Epistasis_End\n");
    if (!design_extra.empty()) text = replace(text, "_Environment_Number 1\n", design_extra);
    return text;
}

}  // namespace

TEST_F(MultiParentModel, RealisedEffectsAndSeparateVariances) {
    cross_simu_MT s;
    read_par(s, effects_par("_D_Effect_Variance 0.5\n_D_Effect_Average 0\n"));
    s.init_cross();
    s.gnrt_fix_eff();
    // The effect of class 12 is shared out over its two lines.
    EXPECT_DOUBLE_EQ(s._A_value[0][0], 1.0);
    EXPECT_DOUBLE_EQ(s._A_value[0][1], 1.0);
    EXPECT_DOUBLE_EQ(s._A_value[0][2], -1.0);
    // Dominance drawn with variance 0.5: mean 0, sample variance 0.5.
    const std::vector<double> D(s._D_value[0].begin() + 1, s._D_value[0].end());
    ASSERT_EQ(D.size(), 3u);
    EXPECT_EQ(s._D_value[0][0], 0.0);
    EXPECT_NEAR(mean(D), 0.0, 1e-12);
    EXPECT_NEAR(sample_var(D), 0.5, 1e-12);
    EXPECT_TRUE(s._has_D_eff);
    // Nine AA classes; (12, 12) holds the four pairs of founders 1 and 2.
    ASSERT_EQ(s._epi_AA_cnt[0].size(), 9u);
    EXPECT_EQ(s._epi_AA_cnt[0], (std::vector<double>{4, 2, 2, 2, 1, 1, 2, 1, 1}));
    for (long f1 : {0, 1}) {
        for (long f2 : {0, 1}) EXPECT_EQ(s._epi_AA_cat[0][f1][f2], 0);
    }
    EXPECT_EQ(s._epi_AA_cat[0][2][3], 5);  // class 3 at q1, class 4 at q2
    EXPECT_DOUBLE_EQ(s._epi_AA_value[0][0], 2.0);

    // Drawn per class: four non-negative variances whose signed deviates
    // had mean 0 and sample variance 1, so their squares add up to 3.
    cross_simu_MT sep;
    std::string sep_text = effects_par("_AE_Variance 1\n", "_Environment_Number 2\n", "1 2 3 4");
    sep_text = replace(sep_text, "_Marker_Informative 1\n",
                       "_Marker_Informative 1\n_AE_Effect_Separate yes\n_DE_Effect_Separate no\n");
    read_par(sep, sep_text);
    ASSERT_TRUE(sep._AE_separate);
    sep.init_cross();
    sep.gnrt_fix_eff();
    sep.gnrt_rand_var();
    ASSERT_EQ(sep._QTL_AE_var[0].size(), 3u);
    ASSERT_EQ(sep._QTL_AE_var[1].size(), 4u);
    double sq = 0.0;
    for (double v : sep._QTL_AE_var[0]) {
        EXPECT_GE(v, 0.0);
        sq += v * v;
    }
    EXPECT_NEAR(sq, 2.0, 1e-12);
    EXPECT_EQ(sep._epi_AAE_var[0].size(), 12u);

    // A QTL of two classes (a two-allele QTL, or any QTL of two founders)
    // has one class pair, whose zero-sum dominance deviation is 0.
    cross_simu_MT two;
    read_par(two, effects_par("", "", "12 34"));
    two.init_cross();
    two.gnrt_fix_eff();
    ASSERT_EQ(two._A_value[1].size(), 2u);
    EXPECT_EQ(two._D_value[1], (std::vector<double>{0.0, 0.0}));
    two.gnrt_rand_var();
    EXPECT_EQ(two._QTL_DE_var[1].size(), 1u);
}

TEST_F(MultiParentModel, PhenotypesOfTheObservations) {
    // Ratios 0.2, 0.1, 0.3 and Vg 4: Vp 10, residual variance 3, environment
    // 2, replication 1, each exact.
    cross_simu_MT s;
    s._env_num = 2;
    s._rep_num = 2;
    s._VEn_ratio = 0.2;
    s._VRp_ratio = 0.1;
    s._VEr_ratio = 0.3;
    s._trait_mean = 7.0;
    s._obs_num = simu_shared::gnrt_gen_indx(50, 2, 2, false, s._env_indx, s._rep_indx, s._indi_indx);
    s.malloc_obs();
    s.gnrt_exp_rand_eff(4.0);
    EXPECT_DOUBLE_EQ(s._Vp, 10.0);
    EXPECT_NEAR(sample_var(s._env_eff), 2.0, 1e-12);
    EXPECT_NEAR(sample_var(s._rep_eff), 1.0, 1e-12);
    std::vector<double> residual;
    for (long o = 0; o < s._obs_num; ++o) {
        residual.push_back(s._pheno[o] - 7.0 - s._env_eff[s._env_indx[o]] - s._rep_eff[s._rep_indx[o]]);
    }
    EXPECT_NEAR(mean(residual), 0.0, 1e-12);
    EXPECT_NEAR(sample_var(residual), 3.0, 1e-12);

    // An outlier outside 1 .. observations ends the run with its position.
    cross_simu_MT out = s;
    out._outlier_pos = {0};
    out._outlier_val = {5.0};
    EXPECT_THROW_MSG(out.gnrt_exp_rand_eff(4.0), "The outlier position \"0\" is invalid!");

    // Four single-line classes, A 0, six dominance effects: a homozygote
    // carries nothing, the heterozygote of founders 1 and 3 carries D(1,3).
    cross_simu_MT g;
    one_QTL(g, 4, {0}, {1, 2, 3, 4});
    g._env_num = 1;
    g._chr_num = 1;
    g._QTL_chr = {1};
    g._QTL_locus = {0};
    g._D_value[0] = {0.0, 0.6, -0.2, 0.4, 1.0, 0.3, -0.5};  // 12 13 14 23 24 34
    g._popu_geno = {{{{1}, {1}}}, {{{1}, {3}}}, {{{4}, {4}}}};
    g._obs_num = simu_shared::gnrt_gen_indx(3, 1, 1, false, g._env_indx, g._rep_indx, g._indi_indx);
    g.malloc_obs();
    g.gnrt_QTL_rand_eff(false);
    EXPECT_EQ(g._gen_val, (std::vector<double>{0.0, -0.2, 0.0}));
}

TEST_F(MultiParentModel, GeneticVarianceMatchesThePhenotypesOfManyLines) {
    // Centred single-line effects 1, 0.5, -0.5, -1 in 4000 sib-mated lines (20
    // generations) and no residual: the phenotypes' variance is the model's, 0.625 (each
    // founder homozygous in a quarter of the lines).
    cross_simu_MT s;
    std::string text = mttest::par_text(
        mttest::map_2x6(),
        "_QTL_Number 1\n_QTL q1\n_In_Chromosome 1\n_Marker_Interval 2\n_Distance 4\n_A_Effect 1 0.5 -0.5 -1\n"
        "_QTL_End\n",
        mttest::no_epi());
    text = replace(text, "_V(Er)/Vp 0.5", "_V(Er)/Vp 0");
    std::string path = "_Multiway_Cross 4\n_Cross_Information", progeny = "\n_Progeny_Number 4000";
    for (int g = 0; g < 20; ++g) path += " S";
    for (int g = 1; g < 20; ++g) progeny += " 1";
    text = replace(text, mttest::cross(), path + progeny + "\n");
    read_par(s, text);
    s.gnrt_data(false);
    EXPECT_NEAR(s.CalcuVg(), 0.625, 0.01);
    EXPECT_NEAR(sample_var(s._pheno), 0.625, 0.04);
    EXPECT_NEAR(s._QTL_A_RC[0], 1.0, 0.02);
}

namespace {

std::string result(const std::string& dir, const char* ext) { return testutil::read_file(dir + "m." + ext); }

// The simulated files of a four-founder run with the given cross, written to
// dir; returns the data file.
std::string run_cross(const std::string& cross, const std::string& dir) {
    cross_simu_MT s;
    const std::string text =
        mttest::files(dir) + simutest::design() + cross + mttest::map_2x6() + "_Marker_Informative 4\n" +
        "_QTL_Number 1\n_QTL q1\n_In_Chromosome 1\n_Marker_Interval 2\n_Distance 4\n_A_Effect_Category 12 3 4\n"
        "_A_Effect 1 0.5 -1\n_QTL_End\n" + mttest::no_epi();
    s.implement(testutil::scratch_file("run.par", text), false, true);
    return result(dir, "txt");
}

}  // namespace

TEST_F(MultiParentModel, ReorderedParentLinesKeepTheirFounders) {
    // Founder P1 is line 4, P2 line 1, ...: a marker cell names the founder
    // (P1=1 on the marker-code line), so P1's row reads 1 throughout, and an
    // offspring's cell is the founder it inherited from.
    const std::string dir = simutest::scratch_dir("mt_lines");
    std::string text = mttest::par_text(mttest::map_2x6(), mttest::qtl(), mttest::no_epi());
    text = replace(text, mttest::files(simutest::scratch_dir("mtdir")), mttest::files(dir));
    text = replace(text, "_Marker_Informative 1\n", "_Parent_Lines 4 1 2 3\n_Marker_Informative 1\n");
    text = replace(text, mttest::cross(),
                   "_Multiway_Cross 4\n_Cross_Information S S S S S S S S S\n_Progeny_Number 40 1 1 1 1 1 1 1 1\n");
    cross_simu_MT s;
    ASSERT_EQ(testutil::thrown_message([&] { s.implement(testutil::scratch_file("lines.par", text), false, true); }),
              "");
    const std::vector<std::string> rows = testutil::lines_of(result(dir, "txt"));
    const long first = testutil::find_line(rows, "Indi#");
    ASSERT_GE(first, 0);
    for (long f = 1; f <= 4; ++f) {
        const std::vector<std::string> w = testutil::words(rows[first + f]);
        ASSERT_EQ(w[0], "P" + std::to_string(f));
        for (std::size_t m = 1; m + 1 < w.size(); ++m) EXPECT_EQ(w[m], std::to_string(f)) << f << " " << m;
    }
    // Inbred lines, one allele a cell: marker k of line i is the founder
    // whose line's digit leads the allele code.
    for (std::size_t i = 0; i < s._popu_geno.size(); ++i) {
        const std::vector<std::string> w = testutil::words(rows[first + 5 + static_cast<long>(i)]);
        std::size_t cell = 1;
        for (std::size_t c = 0; c < s._popu_geno[i].size(); ++c) {
            for (std::size_t l = 0; l < s._popu_geno[i][c][0].size(); ++l) {
                bool QTL = false;
                for (long q = 0; q < s._QTL_num; ++q)
                    QTL = QTL || (s._QTL_chr[q] == static_cast<long>(c) + 1 && s._QTL_locus[q] == static_cast<long>(l));
                if (QTL) continue;
                long code = s._popu_geno[i][c][0][l];
                while (code >= 10) code /= 10;
                const long founder = code == 4 ? 1 : code + 1;
                ASSERT_LT(cell, w.size());
                EXPECT_EQ(w[cell++], std::to_string(founder)) << i;
            }
        }
    }
    // The data factory reads the founders back in the same order.
    std::unique_ptr<data> d;
    ASSERT_EQ(testutil::thrown_message([&] { d = testdoubles::load_population(dir + "m.map", dir + "m.txt"); }), "");
    auto* mt = dynamic_cast<data_MT*>(d.get());
    ASSERT_NE(mt, nullptr);
    EXPECT_EQ(mt->_founder_name, (std::vector<std::string>{"P1", "P2", "P3", "P4"}));
}

TEST_F(MultiParentModel, ResultFilesAndTheirReadBack) {
    // Two selfings: two-allele cells joined by "-". No data file of four
    // founders states an F3, so a run refuses it; the writer is shown on
    // the bred population.
    const std::string ff_dir = simutest::scratch_dir("mt_ff");
    const std::string ff_cross = "_Multiway_Cross 4\n_Cross_Information F F\n_Progeny_Number 20 1\n";
    EXPECT_NE(testutil::thrown_message([&] { run_cross(ff_cross, ff_dir); }).find("a data file of 4 founders holds"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(ff_dir + "m.txt"));
    std::string ff;
    {
        cross_simu_MT s;
        mttest::read_par(s, replace(mttest::par_text(mttest::map_2x6(), mttest::qtl(), mttest::no_epi()),
                                    mttest::cross(), ff_cross));
        s.gnrt_data(false);
        std::ostringstream out;
        s.output_data(out, 4);
        ff = out.str();
    }
    EXPECT_NE(ff.find("_Organism\tplant\n_MultiwayCross\t4\n_Population\tFF\n_Genotypes\t20\n"), std::string::npos);
    EXPECT_NE(ff.find("_MarkerCode\t P1=1 P2=2 P3=3 P4=4\tConjunction=-\n\n*MarkerBegin*\nIndi#\t"),
              std::string::npos);
    EXPECT_NE(ff.find("\nP1\t1-1\t"), std::string::npos);
    // One doubled-haploid generation: "DH", one allele per cell.
    const std::string dh_dir = simutest::scratch_dir("mt_dh");
    const std::string dh = run_cross("_Multiway_Cross 4\n_Cross_Information D\n_Progeny_Number 20\n", dh_dir);
    EXPECT_NE(dh.find("_Population\tDH\n"), std::string::npos);
    EXPECT_NE(dh.find("_MarkerCode\t P1=1 P2=2 P3=3 P4=4\n\n"), std::string::npos);
    const std::size_t block = dh.find("*MarkerBegin*");
    EXPECT_EQ(dh.substr(block, dh.find("*MarkerEnd*") - block).find('-'), std::string::npos);

    // Nine sib-mating generations: animal RI lines that the data factory
    // reads back as four-founder sib-mated lines, founder rows first. Code 4
    // splits the lines into two alleles at every marker, written as their
    // lowest line, which the reader takes for allele groups.
    const std::string ri_dir = simutest::scratch_dir("mt_ri");
    const std::string ri = run_cross(
        "_Multiway_Cross 4\n_Cross_Information S S S S S S S S S\n_Progeny_Number 30 1 1 1 1 1 1 1 1\n", ri_dir);
    EXPECT_NE(ri.find("_Organism\tanimal\n_MultiwayCross\t4\n_Population\tRI\n_Genotypes\t30\n"), std::string::npos);
    EXPECT_EQ(ri.find("Conjunction"), std::string::npos);
    auto d = testdoubles::load_population(ri_dir + "m.map", ri_dir + "m.txt");
    auto* mt = dynamic_cast<data_MT*>(d.get());
    ASSERT_NE(mt, nullptr);
    EXPECT_EQ(mt->_founder_name, (std::vector<std::string>{"P1", "P2", "P3", "P4"}));
    long grouped = 0;
    for (const auto& chr : mt->_allele_group) {
        for (const auto& groups : chr) grouped += groups.empty() ? 0 : 1;
    }
    EXPECT_EQ(grouped, 12);  // every marker shares an allele between lines

    // True parameters: "0.5(2)" padded to 13; no pair, so the file ends with
    // "_QTL_info_end" and an empty line.
    const std::string qtl = result(ri_dir, "qtl");
    EXPECT_NE(qtl.find(testutil::pad("0.5(2)", 13)), std::string::npos);
    EXPECT_NE(qtl.find(testutil::pad("0.5(1)", 13) + testutil::pad("0.5(1)", 13) + testutil::pad("0.5(2)", 13) +
                       testutil::pad("-1(3)", 13)),
              std::string::npos);
    EXPECT_EQ(qtl.substr(qtl.size() - 15), "_QTL_info_end\n\n");
    const std::string map = result(ri_dir, "map");
    EXPECT_NE(map.find(testutil::pad("1", 10) + testutil::pad("0.0", 10) + testutil::pad("0.0", 10) + "\n" +
                       testutil::pad("2", 10) + testutil::pad("10.0", 10)),
              std::string::npos);
}

TEST_F(MultiParentModel, TwoFounderHeadingsWithEnvironments) {
    cross_simu_MT s;
    one_QTL(s, 2, {0}, {1, 2});
    s._env_num = 2;
    s._chr_num = 1;
    s._mk_num_per_chr = {3};
    s._mk_name = {"M1", "M2", "M3"};
    s._QTL_chr = {1};
    s._QTL_itvl = {1};
    s._QTL_pos = {5.0};
    s._A_value[0] = {0.25, 0.5};
    s._D_value[0] = {0.0, 0.125};
    s._QTL_AE = {{{0.1, -0.1}, {0.2, -0.2}}};
    s._QTL_DE = {{{0.0, 0.0}, {0.3, -0.3}}};
    s._QTL_A_RC = s._QTL_AE_RC = s._QTL_D_RC = s._QTL_DE_RC = {0.0};
    std::ostringstream out;
    s.output_QTL_eff(out, 4);
    const std::string t = out.str();
    using testutil::pad;
    EXPECT_NE(t.find(pad("QTL", 10) + pad("Interval", 20) + pad("Site(cM)", 10) + pad("A1", 13) + pad("A2", 13) +
                     pad("R.C.", 10) + pad("D12", 13) + pad("R.C.", 10) + "\n"),
              std::string::npos);
    EXPECT_NE(t.find(pad("1-1", 10) + pad("M1-M2", 20) + pad("5.00", 10) + pad("0.25(1)", 13) + pad("0.5(2)", 13) +
                     pad("0.0000", 10) + pad("0.125", 13)),
              std::string::npos);
    EXPECT_NE(t.find(pad("A1E1", 13) + pad("A2E1", 13) + pad("A1E2", 13) + pad("A2E2", 13) + pad("R.C.", 13) +
                     pad("D12E1", 13) + pad("D12E2", 13) + pad("R.C.", 13) + "\n"),
              std::string::npos);
    EXPECT_NE(t.find(pad("0.1(1)", 13) + pad("0.2(2)", 13) + pad("-0.1(1)", 13) + pad("-0.2(2)", 13) +
                     pad("0.0000", 13) + pad("0.3000", 13) + pad("-0.3000", 13)),
              std::string::npos);
}

TEST_F(MultiParentModel, ConsoleRunsTheSampleFile) {
    // The sample parameter file with its results sent to a scratch folder.
    const std::string dir = simutest::scratch_dir("mt_console");
    std::string par = testutil::read_file(std::string(VARNEX_SOURCE_DIR) + "/examples/mp4_sim.par");
    for (const char* ext : {"map", "txt", "qtl"}) {
        par = replace(par, std::string("\"mp4_sim.") + ext + "\"", "\"" + dir + "mp4_sim." + ext + "\"");
    }
    const std::string path = testutil::scratch_file("mp4.par", par);
    const testutil::VarnexRun r = testutil::run_program("simu_multicross", {}, "", path + "\n");
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.console;
    const std::string stars(76, '*');
    EXPECT_EQ(r.console, stars + "\n                     Varnex-CL-Simu-2.0Beta\n" + stars +
                             "\nPlease input the name of parameter setting file of multi-line crosses: \n"
                             "\nSimulation complete!\n"
                             "You can find the result files in the directory that you have specified!\n");
    const std::string dat = testutil::read_file(dir + "mp4_sim.txt");
    EXPECT_NE(dat.find("_Organism\tanimal\n_MultiwayCross\t4\n_Population\tRI\n_Genotypes\t200\n"), std::string::npos);
    EXPECT_NE(dat.find("_MarkerCode\t P1=1 P2=2 P3=3 P4=4\n"), std::string::npos);
    const std::size_t rows = dat.find("\nP1\t");
    ASSERT_NE(rows, std::string::npos);
    EXPECT_NE(dat.find("\nP4\t", rows), std::string::npos);
    EXPECT_NE(dat.find("\n1\t", rows), std::string::npos);
    const std::string qtl = testutil::read_file(dir + "mp4_sim.qtl");
    using testutil::pad;
    EXPECT_NE(qtl.find(pad("1(1)", 13) + pad("1(1)", 13) + pad("1(2)", 13) + pad("-1(3)", 13)), std::string::npos);
    auto d = testdoubles::load_population(dir + "mp4_sim.map", dir + "mp4_sim.txt");
    EXPECT_NE(dynamic_cast<data_MT*>(d.get()), nullptr);
}
