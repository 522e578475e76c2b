// The epistasis engine's final model: where its effects are read back, the
// pair heritabilities against hand-computed shares, its texts cell by cell,
// the prediction loci, the 2D plot block, and the default run end to end on a
// doubled-haploid population with a planted additive-by-additive pair.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "doubles/engine_fixture.h"
#include "epistasis/pair_fixture.h"
#include "models/epistasis/MCIM_I.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using LVec = std::vector<long>;
using enginefix::Recorded;
using enginefix::TwoChromosomes;

// With the sample ratios of two environments, 0.4 and 0.6.
class TwoEnvPop : public TwoChromosomes {
public:
    double sample_ratio(long, long e) const override { return e == 0 ? 0.4 : 0.6; }
};

class EpiModel : public testutil::DefaultSettings {
protected:
    // One trait of six observations; pairs are added with add_pair.
    void make(std::vector<long> path) {
        pop.path = std::move(path);
        e.reset(new Recorded<MCIM_I>(&pop));
        e->setup(6);
        epitest::no_pairs(*e);
    }
    void add_pair(long i, double pi, long j, double pj) {
        epitest::push_pair(*e, i, pi, j, pj, {10 + pi - 2, 10 + pi + 2, 10 + pj - 2, 10 + pj + 2});
    }
    TwoEnvPop pop;
    std::unique_ptr<Recorded<MCIM_I>> e;
};

// xA of interval k on TwoChromosomes is 10 chr + mk: interval 2 -> 1,
// 3 -> 2, 6 -> 11, 7 -> 12.
TEST_F(EpiModel, EffectsAreReadBackByTheirPlaceFromTheEnd) {
    struct Case {
        long C, Q, P;
        std::vector<long> asked;  // cofactors first, then QTL, then pairs
    } cases[] = {{0, 2, 1, {2, 1, 0}}, {1, 2, 2, {0, 4, 3, 2, 1}}};
    for (const Case& c : cases) {
        make({1});
        e->add_qtl(3, 1.0);
        e->add_qtl(7, 1.0);
        add_pair(2, 1.0, 6, 1.0);
        if (c.P == 2) add_pair(3, 4.0, 7, 4.0);
        if (c.C == 1) {
            e->_cof_num = 1;
            e->_U_C = {{Vec(6, 0.5)}};
        }
        const long n = 1 + c.Q + c.P + c.C;
        for (long k = 0; k < n; ++k) {
            e->plan.est.push_back(10.0 + k);
            e->plan.se.push_back(0.1);
            e->plan.p.push_back(1e-6);
        }
        e->full_mdl(4);
        EXPECT_EQ(e->log.asked, c.asked);
        // Columns: mean, A of each QTL, AA of each pair (xA_i * xA_j), cofactor.
        ASSERT_EQ(static_cast<long>(e->log.columns.size()), n);
        EXPECT_EQ(e->log.columns[1][0], 2.0);
        EXPECT_EQ(e->log.columns[2][0], 12.0);
        EXPECT_EQ(e->log.columns[3][0], 11.0);
        if (c.P == 2) {
            EXPECT_EQ(e->log.columns[4][0], 24.0);
        }
        EXPECT_EQ(e->_a[0], (Vec{11.0, 12.0}));
        EXPECT_EQ(e->_aa[0][0], 13.0);
        if (c.P == 2) {
            EXPECT_EQ(e->_aa[0][1], 14.0);
        }
        if (c.C == 1) {
            EXPECT_EQ(e->_cof_eff[0][0], 10.0 + n - 1);
        }
    }
}

// V(P) = a^2 cA + aa^2 cA^2 + V(e); F2: cA 0.5, DH: cA 1. A pair whose p is
// exactly the effect level adds nothing.
TEST_F(EpiModel, HeritabilitiesFollowTheCrossCoefficients) {
    struct Case {
        std::vector<long> path;
        double pair_p, VP, h2_aa;
    } cases[] = {
        {{0}, 1e-6, 2.0 + 2.25 + 1.0, 2.25 / 5.25},  // F2: 2^2 x 0.5, 3^2 x 0.25
        {{-1}, 1e-6, 4.0 + 9.0 + 1.0, 9.0 / 14.0},   // DH: 2^2, 3^2
        {{0}, 0.05, 2.0 + 1.0, 0.0},                  // p = level: not counted
    };
    for (const Case& c : cases) {
        make(c.path);
        e->add_qtl(3, 1.0);
        add_pair(2, 1.0, 6, 1.0);
        e->plan = {{10.0, 2.0, 3.0}, {0.1, 0.1, 0.1}, {1e-9, 1e-6, c.pair_p}, 1.0};
        e->full_mdl(4);
        EXPECT_NEAR(e->_VP[0], c.VP, 1e-12);
        EXPECT_NEAR(e->_aa_h2[0][0], c.h2_aa, 1e-12);
        EXPECT_NEAR(e->_h2_I[0], c.h2_aa, 1e-12);
        EXPECT_NEAR(e->_h2_I2[0], e->_a_h2[0][0] + c.h2_aa, 1e-12);
        EXPECT_NEAR(e->_Ve_VP[0], 1.0 / c.VP, 1e-12);
    }
}

// Hand-filled tables of the variants: AD, DA, DD enter h^2(I) only; the
// environment forms sum into their entry 0 and h^2(IE), h^2(AE+AAE).
TEST_F(EpiModel, HighOrderAndEnvironmentBranches) {
    make({0});
    e->_coeff = {0.25, 0.5, 0.25};  // F2: cA 0.5, cD 0.25
    e->_epi_num = {1};
    e->_aa = {{2.0}};
    e->_aa_p = {{0.01}};
    e->_ad = {{2.0}};
    e->_ad_p = {{0.01}};
    e->_da = {{4.0}};
    e->_da_p = {{0.05}};  // not below the level
    e->_dd = {{2.0}};
    e->_dd_p = {{0.01}};
    e->_VP = {0.25};
    e->ObtainRC_2D(0);
    // aa 4 x .25 = 1, ad 4 x .5 x .25 = .5, da 0, dd 4 x .0625 = .25
    EXPECT_DOUBLE_EQ(e->_VP[0], 2.0);
    e->_h2_A = {0.1};
    e->_h2_I = {0.0};
    e->CalcuRC_2D(0);
    EXPECT_DOUBLE_EQ(e->_h2_I2[0], 0.1 + 0.5);
    EXPECT_DOUBLE_EQ(e->_h2_I[0], 0.5 + 0.25 + 0.0 + 0.125);

    // Two environments: the AAE components take AddCoeff of each
    // environment's sample ratio (DH: the ratio itself).
    make({-1});  // DH: AddCoeff(x) = x - 0 = x
    e->_env_num = 2;
    e->_coeff = {0.5, 0.0, 0.5};
    e->_epi_num = {1};
    e->_aa = {{1.0}};
    e->_aa_p = {{0.01}};
    e->_aae = {{{2.0, 3.0}}};
    e->_aae_p = {{{0.01, 0.5}}};
    e->_VP = {0.0};
    const double r0 = 0.4;
    e->ObtainRC_2D(0);
    const double aae1 = 4.0 * r0 * r0;
    EXPECT_DOUBLE_EQ(e->_aae_h2[0][0][1], aae1);
    EXPECT_DOUBLE_EQ(e->_aae_h2[0][0][2], 0.0);
    EXPECT_DOUBLE_EQ(e->_aae_h2[0][0][0], aae1);
    EXPECT_DOUBLE_EQ(e->_VP[0], 1.0 + aae1);
    e->_h2_A = {0.0};
    e->_h2_AE = {0.05};
    e->_h2_I = {0.0};
    e->_h2_IE = {0.0};
    e->CalcuRC_2D(0);
    const double V = 1.0 + aae1;
    EXPECT_DOUBLE_EQ(e->_h2_IE[0], aae1 / V);
    EXPECT_DOUBLE_EQ(e->_h2_I2E[0], 0.05 + aae1 / V);
}

// DH, no QTL, one pair: aa 1, V(e) 999, so h^2(aa) = 1/1000 exactly, which is
// not above the floor; the p-value is below the 1e-300 floor.
TEST_F(EpiModel, PairTextsCellByCell) {
    make({-1});
    add_pair(2, 4.0, 6, 5.0);
    e->plan = {{10.0, 1.0}, {0.1, 0.5}, {1e-10, 1e-320}, 999.0};
    e->full_mdl(4);
    ASSERT_EQ(e->_epi_rows[0].size(), 2u);
    EXPECT_EQ(e->_epi_rows[0][0],
              "QTL_i     interval_i   position_i  range_i        QTL_j     interval_j   position_j  range_j        "
              "AA          SE          P-Value     ");
    EXPECT_EQ(e->_epi_rows[0][1],
              "1-2       C1M2-C1M3    14.0        12.0-16.0      2-2       C2M2-C2M3    15.0        13.0-17.0      "
              "1.0000      0.5000      1.000e-300  ");
    EXPECT_EQ(e->_epi_RC_txt[0],
              "_2D_heritability\nQTL_i     QTL_j     h^2(aa)        \n1-2       2-2       ---            \n");
    const std::string& vc = e->_var_comp_txt[0];
    EXPECT_NE(vc.find("phenotypic variance: 1000.0000\tTotal Heritability: 0.0010 )\n"), std::string::npos) << vc;
    EXPECT_EQ(vc.substr(vc.find('\n') + 1),
              "h^2(A)         h^2(I)         V(e)/V(P)      \n"
              "0.0000         0.0010         0.9990         \n"
              "h^2(I)         h^2(A+AA)      \n"
              "0.0010         0.0010         \n");
}

TEST_F(EpiModel, TraitWithoutPairsAndTraitWithAllPairsDropped) {
    // No pairs: h^2(I) 0 on line 3, absent from line 4; no 2D texts.
    make({-1});
    e->add_qtl(3, 1.0);
    e->plan = {{10.0, 1.0}, {0.1, 0.2}, {1e-10, 1e-5}, 1.0};
    e->full_mdl(4);
    EXPECT_TRUE(e->_epi_rows[0].empty());
    EXPECT_EQ(e->_epi_RC_txt[0], "");
    std::string vc = e->_var_comp_txt[0];
    vc = vc.substr(vc.find('\n') + 1);
    EXPECT_EQ(vc,
              "h^2(A)         h^2(I)         V(e)/V(P)      \n"
              "0.5000         0.0000         0.5000         \n"
              "h^2(A)         \n"
              "0.5000         \n");

    // No QTL, the only pair not significant: the heading alone, the variance
    // block still written, an empty 2D heritability text.
    make({-1});
    add_pair(2, 4.0, 6, 5.0);
    e->plan = {{10.0, 1.0}, {0.1, 0.5}, {1e-10, 0.5}, 1.0};
    e->full_mdl(4);
    EXPECT_EQ(e->_epi_rows[0].size(), 1u);
    EXPECT_EQ(e->_epi_shown[0], (LVec{0}));
    EXPECT_EQ(e->_epi_RC_txt[0], "");
    g_outconf = false;
    std::ostringstream report;
    e->output(report, 4, 15, false, false);
    const std::string r = report.str();
    EXPECT_NE(r.find("_variance_components ( population mean: "), std::string::npos) << r;
    EXPECT_EQ(r.find("_2D_effect"), std::string::npos) << r;
    EXPECT_EQ(r.find("_2D_heritability"), std::string::npos) << r;
    // Each line of 2.9.3: the empty line, the empty text, the line end.
    EXPECT_EQ(r.substr(r.size() - 2), "\n\n");
}

TEST_F(EpiModel, PredictionLociReuseACoincidingQTL) {
    make({-1});
    e->add_qtl(3, 2.0);
    e->_QTL_num = {1};
    e->_epi_num = {2};
    add_pair(3, 2.0, 6, 1.0);  // locus i is the QTL
    add_pair(3, 5.0, 7, 1.0);  // same interval, another position: new
    for (int run = 0; run < 2; ++run) {
        e->InitGen();
        EXPECT_EQ(e->_sg_QTL_itvl[0], (LVec{3, 6, 3, 7}));
        EXPECT_EQ(e->_sg_gen_4[0], (std::vector<LVec>{{0, 2}, {1, 3}}));
        EXPECT_EQ(e->_sg_gen_1[0], (LVec{0, 0, 0, 0}));
        EXPECT_EQ(e->_sg_gen_2[0], (LVec{1, 1, 1, 1}));
        EXPECT_EQ(e->_sg_gen_3[0], (LVec{2, 2, 2, 2}));
    }
}

TEST_F(EpiModel, PlotBlockOfTheGrid) {
    make({-1});
    std::ostringstream none;
    e->output_2D_F_val(0, none);  // axes never built
    EXPECT_EQ(none.str(), "");
    e->_itvl_2D = {{{2, 2}, {6}}};
    e->_pos_2D = {{{0.0, 1.0}, {0.5}}};
    e->_F_2D = {{3.25, 4.5}};
    e->_crt_F_2D = {2.0};
    std::ostringstream os;
    os << std::fixed << std::setprecision(2);
    e->output_2D_F_val(0, os);
    EXPECT_EQ(os.str(),
              "_plot_epistasis\n_critical_value 2.00\n_interval_x 6 ;\n_interval_y 2 2 ;\n_distance_x 0.50 ;\n"
              "_distance_y 0.00 1.00 ;\n3.25 ;\n4.50 ;\n\n");
}

}  // namespace

namespace {

// 200 lines, 3 chromosomes x 10 markers, a QTL at 42 cM of chromosome 2 and
// an AA pair of one residual SD at 35 cM of chromosome 1 and 52 cM of
// chromosome 3 (tests/data/epistasis/*_pair.qtl). Returns the report.
std::string pair_run(const std::string& name) {
    const std::string base = testutil::data_path("epistasis/" + name);
    return epitest::same_report_any_threads(base, "epi_" + name + ".pre", {"1", "2", "8"});
}

// The pair's row: both loci within 10 cM of the planted ones, AA > 0.
void expect_planted_pair(const std::string& rep) {
    const char* order[] = {"// Result file of Varnex",
                           "_trait 1",
                           "_variance_components ( population mean: ",
                           "_1D_effect",
                           "_1D_heritability",
                           "_2D_effect\nQTL_i",
                           "range_j        AA          SE          P-Value",
                           "_2D_heritability",
                           "as well as epistatic QTLs detection"};
    std::size_t at = 0;
    for (const char* s : order) {
        const std::size_t p = rep.find(s, at);
        ASSERT_NE(p, std::string::npos) << s << "\n" << rep;
        at = p;
    }
    // The pair's row: both loci within 10 cM of the planted ones, AA > 0.
    const std::size_t row = rep.find('\n', rep.find("_2D_effect\nQTL_i") + 11) + 1;
    std::istringstream cells(rep.substr(row, rep.find('\n', row) - row));
    std::string qi, li, ri, qj, lj, rj;
    double pi = 0, pj = 0, aa = 0;
    cells >> qi >> li >> pi >> ri >> qj >> lj >> pj >> rj >> aa;
    EXPECT_EQ(qi.substr(0, 2), "1-");
    EXPECT_EQ(qj.substr(0, 2), "3-");
    EXPECT_LE(std::abs(pi - 35.0), 10.0);
    EXPECT_LE(std::abs(pj - 52.0), 10.0);
    EXPECT_GT(aa, 0.0);
}

// The backcross pair is a pure interaction on the centred codes (+1 P1 type,
// -1 heterozygote).
TEST(EpiDefaultRun, FindsThePlantedPairWithAnyThreadCount) {
    for (const char* name : {"dh_pair", "bc_pair"}) {
        SCOPED_TRACE(name);
        expect_planted_pair(pair_run(name));
    }
    const std::string base = testutil::data_path("epistasis/dh_pair");

    // The same data declared recombinant inbred lines.
    const std::string ril = testutil::scratch_path("epi_ril.txt");
    {
        std::string text = testutil::read_file(base + ".txt");
        text.replace(text.find("DH"), 2, "RIL");
        std::ofstream(ril) << text;
    }
    testutil::VarnexRun r = testutil::run_varnex({"--map", base + ".map", "--txt", ril}, "epi_ril.pre");
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_NE(r.report.find("Time used: "), std::string::npos);
    std::remove(ril.c_str());
}


// "_Genotypes N 0.1": the individual block follows the pair blocks, with a
// column for the pair; the first parent (every locus QQ, x_A 1) has
// G = a + aa.
TEST(EpiDefaultRun, IndividualValuesWithThePair) {
    const std::string base = testutil::data_path("epistasis/dh_pair");
    const std::string txt = testutil::scratch_path("epi_indi.txt");
    {
        std::string text = testutil::read_file(base + ".txt");
        const std::size_t p = text.find("_Genotypes\t200");
        ASSERT_NE(p, std::string::npos);
        text.insert(p + 14, "\t0.1");
        std::ofstream(txt) << text;
    }
    testutil::VarnexRun r = testutil::run_varnex({"--map", base + ".map", "--txt", txt}, "epi_indi.pre");
    std::remove(txt.c_str());
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string& rep = r.report;
    const std::size_t h2 = rep.find("_2D_heritability");
    const std::size_t block = rep.find("_individual_genotype_value", h2);
    ASSERT_NE(h2, std::string::npos) << rep;
    ASSERT_NE(block, std::string::npos) << rep;
    const std::size_t head = rep.find("Entry", block);
    std::istringstream heading(rep.substr(head, rep.find('\n', head) - head));
    std::vector<std::string> cols;
    for (std::string c; heading >> c;) cols.push_back(c);
    ASSERT_EQ(cols.size(), 4u);  // Entry, G, the QTL, the pair
    EXPECT_NE(cols[3].find('/'), std::string::npos);
    const std::size_t p1 = rep.find("P1", head);
    std::istringstream row(rep.substr(p1, rep.find('\n', p1) - p1));
    std::string name;
    double G = 0, a = 0, aa = 0;
    row >> name >> G >> a >> aa;
    EXPECT_NEAR(G, a + aa, 2e-4);
    EXPECT_GT(aa, 0.0);
}

}  // namespace
