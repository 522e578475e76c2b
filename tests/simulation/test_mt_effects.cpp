// The second half of a multi-parent simulation: realised effects, the
// genotype-class coefficients and the genetic variance they give, the
// phenotypes, the three result files and the console. Expected values are
// worked by hand from the cross path (see each case).
#include <cmath>
#include <fstream>
#include <memory>
#include <numeric>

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

TEST_F(MultiParentModel, GeneticVarianceAndDominanceRescaling) {
    // Four founders, path F, classes 12, 3, 4 with A = 1, 0, -1 and no
    // dominance: Vg = h0 + h2 = 0.25 + 0.125, each share Vg / Vp.
    cross_simu_MT s;
    one_QTL(s, 4, {0}, {12, 3, 4});
    s._A_value[0] = {1.0, 0.0, -1.0};
    s.CalcuCoeff();
    EXPECT_DOUBLE_EQ(s.CalcuVg(), 0.375);
    s.CalcuCtrbu(1.5);
    EXPECT_DOUBLE_EQ(s._QTL_A_RC[0], 0.25);
    EXPECT_DOUBLE_EQ(s._QTL_D_RC[0], 0.0);
    // A model without variance shares nothing out (not 0/0).
    s.CalcuCtrbu(0.0);
    EXPECT_EQ(s._QTL_A_RC[0], 0.0);

    // Dominance present: h_i *= 2 (1 + sum_k D(i,k) / A_i), then
    // t_p *= 1 - y_p t_p with y_p = 1 + sum_(k != p) D_(k+1) / D_(p+1).
    // A = 1, 2, -1; D(12,3) = 0.5, D(12,4) = 0.25, D(3,4) = -0.5:
    // h = 0.25*2*1.75, 0.125*2*1, 0.125*2*1.25; t0: y = 0.5, 0.5*(1 - 0.25);
    // t1: y = 1, 0.5*(1 - 0.5); t2 = 0.
    cross_simu_MT d;
    one_QTL(d, 4, {0}, {12, 3, 4});
    d._A_value[0] = {1.0, 2.0, -1.0};
    d._D_value[0] = {0.0, 0.5, 0.25, -0.5};
    d._has_D_eff = true;
    d.CalcuCoeff();
    EXPECT_DOUBLE_EQ(d._hom_coef[0][0], 0.875);
    EXPECT_DOUBLE_EQ(d._hom_coef[0][1], 0.25);
    EXPECT_DOUBLE_EQ(d._hom_coef[0][2], 0.3125);
    EXPECT_DOUBLE_EQ(d._het_coef[0][0], 0.375);
    EXPECT_DOUBLE_EQ(d._het_coef[0][1], 0.25);
    EXPECT_DOUBLE_EQ(d._het_coef[0][2], 0.0);
    const double Vg = 0.875 * 1 + 0.25 * 4 + 0.3125 * 1 + 0.375 * 0.25 + 0.25 * 0.0625;
    EXPECT_DOUBLE_EQ(d.CalcuVg(), Vg);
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
    // gets -0.125 * sum D, the heterozygote of founders 1 and 3 adds D(1,3).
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
    const double correction = 0.125 * (0.6 - 0.2 + 0.4 + 1.0 + 0.3 - 0.5);
    EXPECT_DOUBLE_EQ(g._pheno[0], -correction);
    EXPECT_DOUBLE_EQ(g._pheno[1], -0.2 - correction);
    EXPECT_DOUBLE_EQ(g._pheno[2], -correction);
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

TEST_F(MultiParentModel, ResultFilesAndTheirReadBack) {
    // Two selfings: two-allele cells joined by "-".
    const std::string ff_dir = simutest::scratch_dir("mt_ff");
    const std::string ff = run_cross("_Multiway_Cross 4\n_Cross_Information F F\n_Progeny_Number 20 1\n", ff_dir);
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
