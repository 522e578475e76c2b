// Genotype predictions of the SNP engine: parental and superior lines, the
// effect adjustment, individual values and their ranking, the individual
// block, and the mapping of the two-QTL fixture with both predictions on.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "doubles/population_files.h"
#include "snp/MCIM_S.h"
#include "snp_util.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using LVec = std::vector<long>;

class SnpPredict : public testutil::DefaultSettings {};

snptest::Pop three_snps() {
    snptest::Pop p;
    p.per_chr = {2, 1};
    p.codes = {"AAB", "BBA", "ABA", "BAB"};
    p.values = {"1", "2", "3", "4"};
    return p;
}

// An engine of one trait with the QTL SNPs and additive effects given.
void set_effects(MCIM_S& e, const LVec& snps, const Vec& A, const Vec& p, double VP) {
    e._trait_num = 1;
    e._env_num = 1;
    e._QTL_SNP = {snps};
    e._QTL_num = {static_cast<long>(snps.size())};
    e._eff_A = {A};
    e._p_A = {p};
    e._VP = {VP};
}

TEST_F(SnpPredict, ParentsAndSuperiorLines) {
    auto d = snptest::read(three_snps(), "sl");
    MCIM_S e(d.get());
    set_effects(e, {0, 2}, {1.0, -2.0}, {0.001, 0.01}, 10.0);
    e.SupGenPre();
    EXPECT_DOUBLE_EQ(e._P1_val[0], -1.0);
    EXPECT_DOUBLE_EQ(e._P2_val[0], 1.0);
    EXPECT_DOUBLE_EQ(e._SL_plus_val[0], 3.0);
    EXPECT_EQ(e._SL_plus_gen[0], (LVec{0, 1}));
    EXPECT_DOUBLE_EQ(e._SL_minus_val[0], -3.0);
    EXPECT_EQ(e._SL_minus_gen[0], (LVec{1, 0}));
    EXPECT_EQ(e._sup_gen_text[0],
              "_genotype_value\n"
              "Entry               G              \n"
              "QQ                  -1.0000        \n"
              "qq                  1.0000         \n"
              "SuperiorLine(+)     3.0000         \n"
              "SuperiorLine(-)     -3.0000        \n"
              "\n"
              "_superior_genotype\n"
              "QTL       GSL(+)    GSL(-)    \n"
              "1-1       QQ        qq        \n"
              "2-1       qq        QQ        \n");

    // Every p-value above g_prediction: nothing is left to predict with.
    set_effects(e, {0, 2}, {1.0, -2.0}, {0.2, 0.06}, 10.0);
    e.SupGenPre();
    EXPECT_EQ(e._eff_A[0], (Vec{0.0, 0.0}));
    EXPECT_NE(e._sup_gen_text[0].find("QQ                  0.0000 "), std::string::npos);
    EXPECT_NE(e._sup_gen_text[0].find("SuperiorLine(+)     0.0000 "), std::string::npos);
    EXPECT_EQ(e._SL_plus_gen[0], (LVec{0, 0}));
    EXPECT_EQ(e._SL_minus_gen[0], (LVec{0, 0}));

    // A trait without QTLs has no block.
    set_effects(e, {}, {}, {}, 1.0);
    e.SupGenPre();
    EXPECT_EQ(e._sup_gen_text[0], "");
}

TEST_F(SnpPredict, EffectAdjustment) {
    auto d = snptest::read(three_snps(), "adj");
    MCIM_S e(d.get());
    // g_prediction 0.05, g_heritability 0.001, V(P) 100: A^2 / V(P) of 0.3
    // is 0.0009 (below), of 0.4 0.0016.
    const struct {
        double A, p, kept;
    } cases[] = {{1.0, 0.051, 0.0}, {1.0, 0.05, 1.0}, {0.3, 0.01, 0.0}, {0.4, 0.05, 0.4}, {-0.4, 0.0, -0.4}};
    for (const auto& c : cases) {
        set_effects(e, {0}, {c.A}, {c.p}, 100.0);
        e.InitFixEff();
        e.AdjFixEff();
        EXPECT_EQ(e._eff_A[0][0], c.kept) << c.A << " " << c.p;
    }
    // The environment form, per environment.
    e._env_num = 2;
    e._eff_AE = {{{0.5, 0.3}, {0.6, 0.7}}};
    e._p_AE = {{{0.01, 0.01}, {0.2, 0.05}}};
    e.InitRandEff();
    e.AdjRandEff();
    EXPECT_EQ(e._eff_AE[0], (std::vector<Vec>{{0.5, 0.0}, {0.0, 0.7}}));
    MCIM_S::Tab out;
    e.GetFixPlusRandEff(1, {{1.0, 2.0}}, e._eff_AE, out);
    EXPECT_EQ(out, (MCIM_S::Tab{{1.0, 2.7}}));
}

// A pair engine's view: one pair whose first member is also the QTL.
struct OnePair : MCIM_S {
    using MCIM_S::MCIM_S;
    long EpiNum(long) const override { return 1; }
};

TEST_F(SnpPredict, ASnpInAPairAndAmongTheQtlIsOneLocus) {
    auto d = snptest::read(three_snps(), "pair");
    OnePair e(d.get());
    set_effects(e, {2}, {0.5}, {0.0}, 1.0);
    e._epi_SNP = {{{2}, {0}}};
    e.InitGen();
    EXPECT_EQ(e._gen_SNP[0], (LVec{2, 0}));
    EXPECT_EQ(e._epi_gen_idx[0], (std::vector<LVec>{{0}, {1}}));
    EXPECT_EQ(e._gen_P2[0], (LVec{1, 1}));
    // QQ at both loci: 0.5 + AA 2 (x = 1, 1); the pair term follows the
    // locus the QTL uses.
    EXPECT_DOUBLE_EQ(e.CalcuGenVal({0, 0}, {0.5}, {}, {2.0}, {}, {}, {}, e._epi_gen_idx[0], {}, {}, {}), 2.5);
    EXPECT_DOUBLE_EQ(e.CalcuGenVal({1, 0}, {0.5}, {}, {2.0}, {}, {}, {}, e._epi_gen_idx[0], {}, {}, {}), -2.5);
}

// Two pairs and two triplets over three loci, for the terms of every kind.
struct TwoOfEach : MCIM_S {
    using MCIM_S::MCIM_S;
    long EpiNum(long) const override { return 2; }
    long TriNum(long) const override { return 2; }
};

TEST_F(SnpPredict, GenotypeTermsOfEveryKindByHand) {
    auto d = snptest::read(three_snps(), "terms");
    TwoOfEach e(d.get());
    e._QTL_num = {2};
    // Dominance code of a pair member centred to -1 / +1.
    e._dom_code = {0.5, 2.0};
    // Loci 0 Qq, 1 QQ, 2 QQ: x = 0, 1, 1 and z = 1, 0, 0.
    const LVec codes{2, 0, 0};
    const Vec A{1.0, 2.0}, D{0.5, -1.0}, AA{0.25, 0.75}, AD{3.0, 1.0}, DA{1.5, 0.0}, DD{2.0, 0.0};
    const std::vector<LVec> pairs{{0, 1}, {2, 2}};        // pairs (0, 2) and (1, 2)
    const std::vector<LVec> triplets{{1, 0}, {2, 0}, {2, 0}};  // (1, 2, 2) and (0, 0, 0)
    const Vec AAA{0.1, 0.3}, DDD{0.4, 0.2};
    // Triplets take the plain codes in every form: AAA 0.1 of (1, 2, 2), DDD
    // 0.2 of (0, 0, 0).
    const struct {
        const char* form;
        double shift;
        bool centred;
        Vec parts;  // total, QTL 0, QTL 1, pair 0, pair 1, triplet 0, triplet 1
    } cases[] = {
        // z - 0.5: QTL 0.5 * 0.5, 2 + (-1)(-0.5); pair 0 DA 1.5 * 0.5 * 1 and
        // DD 2 * 0.5 * (-0.5); pair 1 AA 0.75 and AD 1 * 1 * (-0.5).
        {"split", 0.5, false, {3.55, 0.25, 2.5, 0.25, 0.25, 0.1, 0.2}},
        // Plain z: pair 0 DA 1.5, DD 0; pair 1 AA 0.75, AD 0.
        {"plain", 0.0, false, {5.05, 0.5, 2.0, 1.5, 0.75, 0.1, 0.2}},
        // Pair members centred: pair 0 DA 1.5 * 1 and DD 2 * 1 * (-1); pair 1
        // AA 0.75 and AD 1 * (-1).
        {"centred", 0.0, true, {2.05, 0.5, 2.0, -0.5, -0.25, 0.1, 0.2}},
    };
    for (const auto& c : cases) {
        Vec parts(7, 0.0);
        const double total =
            e.genotype_terms(codes, A, D, AA, AD, DA, DD, pairs, AAA, DDD, triplets, c.shift, c.centred, 2, 2, &parts);
        EXPECT_NEAR(total, c.parts[0], 1e-12) << c.form;
        for (std::size_t k = 1; k < parts.size(); ++k) EXPECT_NEAR(parts[k], c.parts[k], 1e-12) << c.form << " " << k;
        if (c.centred) {
            // The superior-line value is the centred form's total.
            EXPECT_NEAR(e.CalcuGenVal(codes, A, D, AA, AD, DA, DD, pairs, AAA, DDD, triplets), c.parts[0], 1e-12);
        } else {
            // The parents' split: the total first, then the parts.
            Vec o(7, 0.0);
            e.parent_parts(0, codes, A, D, AA, AD, DA, DD, pairs, AAA, DDD, triplets, c.shift > 0.0, o);
            for (std::size_t k = 0; k < o.size(); ++k) EXPECT_NEAR(o[k], c.parts[k], 1e-12) << c.form << " " << k;
        }
    }
}

TEST_F(SnpPredict, IndividualShares) {
    // Chromosome X halves the additive coefficient; "." and the heterozygote
    // give nothing; line 4 has no trait value and still gets its value.
    snptest::Pop pop;
    pop.per_chr = {1, 1};
    pop.labels = {"Chr1", "ChrX"};
    pop.codes = {"AA", ".B", "HA", "BB"};
    pop.values = {"1", "2", "3", "."};
    auto d = snptest::read(pop, "ish");
    MCIM_S e(d.get());
    e.init(0);
    set_effects(e, {0, 1}, {2.0, 1.0}, {0.0, 0.0}, 1.0);
    e._eff_D = {{5.0, 5.0}};  // never enters: the engine has no dominance column
    e._p_D = {{0.0, 0.0}};
    e._miu = {10.0};
    e._QTL_out_flag = {{1, 1}};
    g_outresid = true;
    e.IndiGenPre();
    EXPECT_EQ(e._indi_QTL_val[0][0], (Vec{2.0, 0.0, 0.0, -2.0}));
    EXPECT_EQ(e._indi_QTL_val[0][1], (Vec{0.5, -0.5, 0.5, -0.5}));
    EXPECT_EQ(e._indi_val_all[0], (Vec{2.5, -0.5, 0.5, -2.5}));
    EXPECT_EQ(e._resid_gen[0], e._indi_val_all[0]);
    EXPECT_EQ(e._indi_P1_val[0], (Vec{3.0, 2.0, 1.0}));
    EXPECT_EQ(e._indi_P2_val[0], (Vec{-3.0, -2.0, -1.0}));
}

TEST_F(SnpPredict, RankingKeepsEachIndividualOnce) {
    auto d = snptest::read(three_snps(), "rank");
    MCIM_S e(d.get());
    e._trait_num = 1;
    // Rows 0 and 3 are one individual (two replications); rows 1 and 2 are
    // two individuals with equal values.
    e._pre_indi_name = {"G1", "G2", "G3", "G1", "G5"};
    MCIM_S::IdxTab rows = {{{0, 1, 2, 3, 4}, {}}};
    LVec cnt = {5};
    e.SortIndiGenVal({{4.0, 1.0, 1.0, 4.0, 2.0}}, rows, cnt);
    EXPECT_EQ(cnt[0], 4);
    EXPECT_EQ(rows[0][0], (LVec{1, 2, 4, 0}));
    // Read from its end: descending, equal values in ascending row order.
    EXPECT_EQ(rows[0][1], (LVec{2, 1, 4, 0}));
}

// An engine whose individual block is built from tables set by hand: n
// individuals with values 0, 1, ..., n - 1 and one QTL whose share is half
// the value.
struct Block {
    std::unique_ptr<data> d;
    std::unique_ptr<MCIM_S> e;
    explicit Block(long n, double P1 = 5.0, double P2 = -5.0) {
        d = snptest::read(three_snps(), "blk" + std::to_string(n));
        e.reset(new MCIM_S(d.get()));
        MCIM_S& x = *e;
        x._trait_num = 1;
        x._env_num = 1;
        x._QTL_num = {1};
        x._QTL_SNP = {{0}};
        x._QTL_out_flag = {{1}};
        x._miu = {7.0};
        x._pre_indi_name.clear();
        Vec v;
        for (long r = 0; r < n; ++r) {
            x._pre_indi_name.push_back("L" + std::to_string(r));
            v.push_back(static_cast<double>((r * 7) % n));  // rows out of value order
        }
        x._indi_val = {v};
        x._indi_val_all = {v};
        Vec half(v);
        for (double& h : half) h /= 2;
        x._indi_QTL_val = {{half}};
        x._indi_epi_val = {{}};
        x._indi_tri_val = {{}};
        x._indi_P1_val = {{P1, P1}};
        x._indi_P2_val = {{P2, P2}};
        LVec all;
        for (long r = 0; r < n; ++r) all.push_back(r);
        x._indi_idx = {{all, {}}};
        x._indi_idx_all = x._indi_idx;
        x._indi_cnt = {n};
        x._indi_cnt_pre = {n};
        x.SortIndiGenVal(x._indi_val, x._indi_idx, x._indi_cnt);
    }
    std::string text() {
        e->OutputIndiGenVal(4, 15);
        return e->_indi_pre_text[0];
    }
};

long count_rows(const std::string& text) {
    long n = 0;
    for (const std::string& l : testutil::lines_of(text))
        if (l.find('\t') != std::string::npos) ++n;
    return n;
}

TEST_F(SnpPredict, IndividualBlockByScale) {
    {
        g_IndiGenScale = 0.29;
        Block b(95);
        const std::string t = b.text();
        EXPECT_NE(t.find("\n_for_28%_highest_value\n"), std::string::npos);
        EXPECT_NE(t.find("\n_for_28%_lowest_value\n"), std::string::npos);
        EXPECT_EQ(count_rows(t), 2 * 27);
        // Highest first: value 94 then 93, lowest first: 0.
        const auto lines = testutil::lines_of(t);
        const long hi = testutil::find_line(lines, "P1");
        ASSERT_GT(hi, 0);
        EXPECT_EQ(testutil::words(lines[hi + 1])[1], "94.0000");
        EXPECT_EQ(testutil::words(lines[hi + 1])[2], "47.0000");
        EXPECT_EQ(testutil::words(lines[hi + 2])[1], "93.0000");
        EXPECT_EQ(t.find("_prediction_genotype_values"), std::string::npos);
    }
    {
        g_IndiGenScale = 0.1;
        Block b(9);
        const std::string t = b.text();
        EXPECT_EQ(count_rows(t), 0);
        EXPECT_NE(t.find("_for_10%_highest_value"), std::string::npos);
        EXPECT_NE(t.find("\nP1 "), std::string::npos);
        EXPECT_NE(t.find("\nP2 "), std::string::npos);
    }
    {
        // Equal parents: P2 in both lists.
        g_IndiGenScale = 0.1;
        Block b(9, 1.0, 1.0);
        const std::string t = b.text();
        EXPECT_EQ(t.find("\nP1 "), std::string::npos);
        EXPECT_NE(t.find("\nP2 "), t.rfind("\nP2 "));
    }
    {
        g_IndiGenScale = 1.0;
        g_indi_pre_all = true;
        Block b(4);
        const std::string t = b.text();
        EXPECT_EQ(t,
                  "_individual_genotype_value\n_general           Mean: 7.0000\n"
                  // "\nEntry" fills 12 characters: "Entry" and 6 blanks.
                  "Entry      G              1-1       S1          \n"
                  "P1          5.0000         5.0000         \n"
                  "P2          -5.0000        -5.0000        \n"
                  "L0\t0.0000         0.0000         \n"
                  "L3\t1.0000         0.5000         \n"
                  "L2\t2.0000         1.0000         \n"
                  "L1\t3.0000         1.5000         \n"
                  "\n\n\n_prediction_genotype_values:\n"
                  "L0\t0.0000         \nL1\t3.0000         \nL2\t2.0000         \nL3\t1.0000         \n");
    }
}

// Trait values and codes of the fixture's files, by individual.
struct Fixture {
    std::vector<std::string> names, snp_names;
    std::vector<std::vector<std::string>> codes;
    std::vector<std::string> values;
};

Fixture read_fixture(const std::string& stem) {
    Fixture f;
    std::ifstream g(stem + ".geno");
    std::string line;
    std::getline(g, line);
    f.snp_names = testutil::words(line);
    while (std::getline(g, line)) {
        auto w = testutil::words(line);
        if (w.empty()) continue;
        f.names.push_back(w[0]);
        f.codes.push_back(w);
    }
    std::ifstream p(stem + ".pheno");
    bool in = false;
    while (std::getline(p, line)) {
        if (line.rfind("*TraitBegin*", 0) == 0) {
            in = true;
            std::getline(p, line);  // the heading
            continue;
        }
        if (line.rfind("*TraitEnd*", 0) == 0) break;
        if (in) {
            auto w = testutil::words(line);
            f.values.push_back(w[1].substr(0, w[1].size() - 1));
        }
    }
    return f;
}

TEST_F(SnpPredict, MappedFixtureWithBothPredictions) {
    const std::string stem = testutil::data_path("snp/dh_two_qtl");
    g_QTLMapping = 1;
    g_MapEpi = false;
    g_SupGenPre = true;
    g_outresid = true;
    g_PermuTimes = 200;
    g_GibbsSmplSize = 2000;
    std::unique_ptr<data> d = testdoubles::load_snp_population(stem + ".geno", stem + ".pheno");
    MCIM_S e(d.get());
    testing::internal::CaptureStdout();
    e.implement(g_PermuTimes);
    std::ostringstream report;
    e.output(report, 4, 15, false, false);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(g_IndiGenPre);
    ASSERT_EQ(e._QTL_num[0], 2);
    const double a0 = e._eff_A[0][0], a1 = e._eff_A[0][1];
    ASSERT_GT(a0, 0);
    ASSERT_LT(a1, 0);
    const std::vector<std::string> lines = testutil::lines_of(report.str());

    // The genotype values from the two effects, to the printed precision.
    const long gv = testutil::find_line(lines, "_genotype_value");
    ASSERT_GT(gv, 0);
    auto cell = [&](long at) { return std::stod(testutil::words(lines[at])[1]); };
    EXPECT_NEAR(cell(gv + 2), a0 + a1, 1e-4);
    EXPECT_NEAR(cell(gv + 3), -(a0 + a1), 1e-4);
    EXPECT_NEAR(cell(gv + 4), a0 - a1, 1e-4);
    EXPECT_NEAR(cell(gv + 5), a1 - a0, 1e-4);
    const long sg = testutil::find_line(lines, "_superior_genotype");
    ASSERT_GT(sg, 0);
    EXPECT_EQ(testutil::words(lines[sg + 2]), (std::vector<std::string>{testutil::words(lines[sg + 2])[0], "QQ", "qq"}));
    EXPECT_EQ(testutil::words(lines[sg + 3]), (std::vector<std::string>{testutil::words(lines[sg + 3])[0], "qq", "QQ"}));

    // Residuals: each row's trait value minus its own row's genotypic value,
    // computed here from the files.
    const Fixture f = read_fixture(stem);
    long col[2];
    for (int q = 0; q < 2; ++q) {
        const std::string name = d->mk_name(d->LG(e._QTL_SNP[0][q] + 1), d->SN_to_mk(e._QTL_SNP[0][q] + 1));
        col[q] = -1;
        for (std::size_t c = 1; c < f.snp_names.size(); ++c)
            if (f.snp_names[c] == name) col[q] = static_cast<long>(c);
        ASSERT_GT(col[q], 0) << name;
    }
    const long rs = testutil::find_line(lines, "_residuals_in_computation");
    ASSERT_GT(rs, 0);
    ASSERT_EQ(lines[rs + 2].rfind("_trait_1", 0), 0u);
    long checked = 0, missing = 0;
    for (std::size_t i = 0; i < f.names.size(); ++i) {
        const std::vector<std::string> w = testutil::words(lines[rs + 4 + i]);
        ASSERT_GE(w.size(), 2u);
        EXPECT_EQ(w[0], f.names[i]);
        if (f.values[i] == ".") {
            EXPECT_EQ(w[1], ".");
            ++missing;
            continue;
        }
        double g = 0;
        const double A[2] = {a0, a1};
        for (int q = 0; q < 2; ++q) {
            const std::string& c = f.codes[i][col[q]];
            g += A[q] * (c == "A" ? 1.0 : c == "B" ? -1.0 : 0.0);
        }
        EXPECT_NEAR(std::stod(w[1]), std::stod(f.values[i]) - g, 1e-4) << f.names[i];
        ++checked;
    }
    EXPECT_EQ(missing, 2);
    EXPECT_EQ(checked + missing, 300);
    // The individual block is composed but not printed.
    EXPECT_EQ(e._indi_pre_text[0].rfind("_individual_genotype_value", 0), 0u);
    EXPECT_EQ(report.str().find("_individual_genotype_value"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(SnpPredict, EnvironmentHeadingsAndBlocks) {
    // Superior genotypes with three environments: one "G+GE" column each.
    auto d = snptest::read(three_snps(), "env3");
    MCIM_S e(d.get());
    set_effects(e, {0}, {1.0}, {0.0}, 1.0);
    e._env_num = 3;
    e._eff_AE = {{{0.5, -0.5, 0.0}}};
    e._p_AE = {{{0.0, 0.0, 0.0}}};
    e.SupGenPre();
    const auto lines = testutil::lines_of(e._sup_gen_text[0]);
    EXPECT_EQ(testutil::words(lines[1]), (std::vector<std::string>{"Entry", "G", "G+GE1", "G+GE2", "G+GE3"}));
    EXPECT_EQ(testutil::words(lines[2]),
              (std::vector<std::string>{"QQ", "1.0000", "1.5000", "0.5000", "1.0000"}));
    EXPECT_EQ(testutil::words(lines[8]), (std::vector<std::string>{"QTL", "GSL(+)", "GSL(-)", "SL(+)1", "SL(+)2",
                                                                   "SL(+)3", "SL(-)1", "SL(-)2", "SL(-)3"}));

    // The individual block with two environments: 20 individuals, scale 0.1
    // (m = 2 from the overall count); environment 1 holds one individual,
    // listed in both of its lists, environment 2 the other 19, two each.
    g_IndiGenScale = 0.1;
    Block b(20);
    MCIM_S& x = *b.e;
    x._env_num = 2;
    x._env_eff = {{1.0, -1.0}};
    LVec rest;
    for (long r = 1; r < 20; ++r) rest.push_back(r);
    x._indi_idx_env = {{{{0}, {}}}, {{rest, {}}}};
    x._indi_cnt_env = {{1}, {19}};
    x._indi_val_env = x._indi_val;
    x._indi_QTL_val_env = x._indi_QTL_val;
    x._indi_epi_val_env = {{}};
    x._indi_tri_val_env = {{}};
    x._indi_P1_val_env = {{{5.0, 5.0}}, {{4.0, 4.0}}};
    x._indi_P2_val_env = {{{-5.0, -5.0}}, {{-4.0, -4.0}}};
    for (long env = 0; env < 2; ++env) {
        MCIM_S::Tab vals;
        x.SplitIndiGenVal(x._indi_val_env, x._indi_idx_env[env], vals);
        x.SortIndiGenVal(vals, x._indi_idx_env[env], x._indi_cnt_env[env]);
    }
    const std::string t = b.text();
    const long e1 = static_cast<long>(t.find("\n\n_environment_1      Mean: 8.0000"));
    const long e2 = static_cast<long>(t.find("\n\n_environment_2      Mean: 6.0000"));
    ASSERT_GT(e1, 0);
    ASSERT_GT(e2, e1);
    EXPECT_EQ(count_rows(t.substr(0, e1)), 4);
    EXPECT_EQ(count_rows(t.substr(e1, e2 - e1)), 2);
    EXPECT_EQ(count_rows(t.substr(e2)), 4);
    EXPECT_NE(t.find("G+GE2"), std::string::npos);
}

}  // namespace
