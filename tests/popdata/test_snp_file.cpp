// Reading the genotype and phenotype files of the SNP algorithm.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "popdata_util.h"
#include "test_util.h"

using popdata::PopdataTest;
using popdata::write_file;

namespace {

// A phenotype file of n individuals G1..Gn with one trait, and the genotype
// file of three markers on two chromosomes. A key in `set` replaces the
// standard line (an empty value drops the keyword).
struct Snp {
    int n = 4;
    std::vector<std::pair<std::string, std::string>> set;
    std::string rows;  // trait records; default: "Gi i;" for each individual

    std::string phen() const {
        std::vector<std::pair<std::string, std::string>> lines = {
            {"_Population", "F2"},        {"_Genotypes", std::to_string(n)},
            {"_Observations", std::to_string(n)}, {"_Chromosomes", "2 chr1 chr2"},
            {"_TotalMarker", "3 2 1"},     {"_TraitNumber", "1"},
            {"_MarkerCode", "P1=A P2=B F1=H"}, {"_Environments", "no"},
            {"_Replications", "no"}};
        for (const auto& [k, v] : set) {
            bool found = false;
            for (auto& line : lines) {
                if (line.first == k) {
                    line.second = v;
                    found = true;
                }
            }
            if (!found) lines.emplace_back(k, v);
        }
        std::string t;
        for (const auto& [k, v] : lines) {
            if (v != "-") t += k + " " + v + "\n";
        }
        t += "*TraitBegin*\nind y;\n";
        if (rows.empty()) {
            for (int i = 1; i <= n; ++i) t += "G" + std::to_string(i) + " " + std::to_string(i) + ";\n";
        } else {
            t += rows;
        }
        return t + "*TraitEnd*\n";
    }

    // Codes of individual i at marker m, cycling through A, B, H.
    static char code(int i, int m) { return "ABH"[(i + 2 * m) % 3]; }

    std::string geno_ind() const {
        std::string t = "id m1 m2 m3\n";
        for (int i = 1; i <= n; ++i) {
            t += "g" + std::to_string(i);
            for (int m = 0; m < 3; ++m) t += std::string(" ") + code(i, m);
            t += "\n";
        }
        return t;
    }

    std::string geno_mk() const {
        std::string t = "#mk";
        for (int i = 1; i <= n; ++i) t += " g" + std::to_string(i);
        t += "\n";
        for (int m = 0; m < 3; ++m) {
            t += "m" + std::to_string(m + 1);
            for (int i = 1; i <= n; ++i) t += std::string(" ") + code(i, m);
            t += "\n";
        }
        return t;
    }
};

std::unique_ptr<data> read_snp(const std::string& phen, const std::string& geno, long type = 11) {
    g_QTLMapping = 1;
    const std::string p = write_file("snp.pheno", phen);
    const std::string g = write_file("snp.geno", geno);
    std::unique_ptr<data> d(new data(0, type, std::vector<long>{0}));
    d->init("", g, p);
    return d;
}

std::string read_error(const std::string& phen, const std::string& geno) {
    return testutil::thrown_message([&] { read_snp(phen, geno); });
}

}  // namespace

TEST_F(PopdataTest, SnpHeaderSettings) {
    Snp s;
    s.n = 120;
    const std::string geno = s.geno_ind();
    // _Observations: with exactly two words the second chooses the model.
    const struct {
        const char* obs;
        long model;
    } models[] = {{"120 B", 1}, {"120", 7}, {"120 X", 2}, {"120 f", 0}, {"120 B 3", 7}};
    for (const auto& c : models) {
        GlobVarb::reset_defaults();
        g_mdl_slct = 7;
        s.set = {{"_Observations", c.obs}};
        const auto d = read_snp(s.phen(), geno);
        EXPECT_EQ(g_mdl_slct, c.model) << c.obs;
        EXPECT_EQ(d->_obs_num, 120);
    }
    // _Prediction: the flag from YES; the values only with two or three words.
    const struct {
        const char* words;
        bool all;
        double p, h;
    } preds[] = {{"YES 0.1 0.3", true, 0.1, 0.3}, {"NO 0.1", false, 0.1, -1}, {"YES 0.1 0.3 9", true, -1, -1},
                 {"yes", true, -1, -1}};
    for (const auto& c : preds) {
        GlobVarb::reset_defaults();
        g_prediction = g_heritability = -1;
        s.set = {{"_Prediction", c.words}};
        read_snp(s.phen(), geno);
        EXPECT_EQ(g_indi_pre_all, c.all) << c.words;
        EXPECT_DOUBLE_EQ(g_prediction, c.p) << c.words;
        EXPECT_DOUBLE_EQ(g_heritability, c.h) << c.words;
    }
}

TEST_F(PopdataTest, SnpPopulationFromBothFiles) {
    Snp s;
    const auto d = read_snp(s.phen(), s.geno_ind());
    EXPECT_EQ(d->_LG_num, 2);
    EXPECT_EQ(d->_LG_name, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(d->_mk_name, (std::vector<std::vector<std::string>>{{"m1", "m2"}, {"m3"}}));
    // Lower-case genotype names meet the upper-cased first column of the
    // trait records.
    EXPECT_EQ(d->_geno_name, (std::vector<std::string>{"G1", "G2", "G3", "G4"}));
    EXPECT_TRUE(d->_M_dst.empty());
    ASSERT_EQ(d->_geno[1].size(), 4u);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(d->_geno[0][i - 1], (std::vector<char>{Snp::code(i, 0), Snp::code(i, 1)})) << i;
        EXPECT_EQ(d->_geno[1][i - 1], (std::vector<char>{Snp::code(i, 2)})) << i;
    }
    EXPECT_EQ(d->_geno_idx[0], (std::vector<long>{0, 1, 2, 3}));
    // The plain coefficients of a SNP's own code: additive A 1, H 0, B -1;
    // dominance 1 for H only.
    std::vector<double> xa, xd;
    d->X_mk_A(xa, 0, 1, 0);
    d->X_mk_D(xd, 0, 1, 0);
    EXPECT_EQ(xa, (std::vector<double>{0, 1, -1, 0}));  // codes H A B H
    EXPECT_EQ(xd, (std::vector<double>{1, 0, 0, 1}));

    // A line without words, an empty one too, is passed over (an empty line
    // once repeated the row above it).
    std::string blank = s.geno_ind();
    blank.insert(blank.find("g3"), "\n \n");
    const auto b = read_snp(s.phen(), blank);
    EXPECT_EQ(b->_geno, d->_geno);
    EXPECT_EQ(b->_geno_name, d->_geno_name);

    // The marker-major layout ("#mk" in any case) gives the same tables.
    const auto m = read_snp(s.phen(), s.geno_mk());
    EXPECT_EQ(m->_geno, d->_geno);
    EXPECT_EQ(m->_geno_name, d->_geno_name);
    EXPECT_EQ(m->_mk_name, d->_mk_name);
    EXPECT_EQ(m->_geno_idx, d->_geno_idx);

    // With an environment column the individual is not the first word, and
    // is matched all the same.
    Snp e;
    e.set = {{"_Environments", "yes"}, {"_Observations", "8"}};
    std::string rows = "env ind y;\n";
    for (int i = 1; i <= 4; ++i) rows += "E1 g" + std::to_string(i) + " 1;\nE2 g" + std::to_string(i) + " 2;\n";
    std::string phen = e.phen();
    phen = phen.substr(0, phen.find("*TraitBegin*")) + "*TraitBegin*\n" + rows + "*TraitEnd*\n";
    const auto env = read_snp(phen, e.geno_ind());
    EXPECT_EQ(env->_geno_idx[0], (std::vector<long>{0, 0, 1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(env->_env_num, 2);
}

// A backcross's two codes are P1 (or P2) and F1, in the SNP phenotype file as
// in the own data file; a doubled-haploid's P1 and P2 are read as before.
TEST_F(PopdataTest, SnpBackcrossAndHomozygousCodes) {
    struct Case {
        const char* popu;
        const char* codes;
        const char* geno;  // the three codes cycled through by the genotype file
        std::vector<char> table;
        std::vector<double> additive;  // of the stand-ins of H A B H
    };
    const Case cases[] = {
        {"B1", "P1=A F1=H", "AHA", {'A', '\0', 'H'}, {1, 1, 0, 1}},
        {"BC2", "P2=B F1=H", "BHB", {'\0', 'B', 'H'}, {-1, -1, 0, -1}},
        {"DH", "P1=A P2=B", "ABA", {'A', 'B', '\0'}, {1, 1, -1, 1}},
    };
    for (const Case& c : cases) {
        Snp s;
        s.set = {{"_Population", c.popu}, {"_MarkerCode", c.codes}};
        std::string geno = s.geno_ind();
        for (char& ch : geno)
            if (ch == 'A' || ch == 'B' || ch == 'H') ch = c.geno[std::string("ABH").find(ch)];
        std::unique_ptr<data> d;
        ASSERT_EQ(testutil::thrown_message([&] { d = read_snp(s.phen(), geno, 10); }), "") << c.popu;
        EXPECT_EQ(d->_mk_codon, c.table) << c.popu;
        std::vector<double> xa;
        d->X_mk_A(xa, 0, 1, 0);
        EXPECT_EQ(xa, c.additive) << c.popu;
    }
}

// The SNP road tests lines: replications are averaged to line means, "B"
// included; the records as read stay in the origin table.
TEST_F(PopdataTest, SnpReplicationsAreAveragedToLineMeans) {
    for (const char* word : {"yes", "yes B"}) {
        GlobVarb::reset_defaults();
        g_QTLMapping = 1;
        Snp s;
        s.set = {{"_Replications", word}, {"_Observations", "8"}};
        std::string rows = "rep ind y;\n";
        for (int i = 1; i <= 4; ++i)
            rows += "R1 G" + std::to_string(i) + " " + std::to_string(i) + ";\nR2 G" + std::to_string(i) + " 3;\n";
        std::string phen = s.phen();
        phen = phen.substr(0, phen.find("*TraitBegin*")) + "*TraitBegin*\n" + rows + "*TraitEnd*\n";
        const auto d = read_snp(phen, s.geno_ind());
        EXPECT_FALSE(g_Block) << word;
        EXPECT_EQ(d->_obs_num, 4) << word;
        EXPECT_EQ(d->_obs[0], (std::vector<std::string>{"2", "2.5", "3", "3.5"})) << word;
        EXPECT_EQ(d->_obs_num_origin, 8) << word;
        EXPECT_EQ(d->_obs_origin[0][1], "3") << word;
        EXPECT_EQ(d->_rep_num, 2) << word;
    }
}

TEST_F(PopdataTest, SnpHeaderErrors) {
    Snp s;
    const std::string geno = s.geno_ind();
    const struct {
        const char* key;
        const char* value;
        const char* message;
    } cases[] = {
        {"_Chromosomes", "3 c1 c2", "Invalid chromosome number in phenotype file!"},
        {"_Population", "-", "Can not find the key word \"_Population\" in phenotype file!"},
        {"_Genotypes", "-", "Can not find the key word \"_Genotypes\" in phenotype file!"},
        {"_Observations", "-", "Can not find the key word \"_Observations\" in phenotype file!"},
        {"_Chromosomes", "-", "Can not find the key word \"_Chromosomes\" in phenotype file!"},
        {"_TotalMarker", "-", "Can not find the key word \"_TotalMarker\" in phenotype file!"},
        {"_TraitNumber", "-", "Can not find the key word \"_TraitNumber\" in phenotype file!"},
        {"_MarkerCode", "-", "Can not find the key word \"_MarkerCode\" in phenotype file!"},
        {"_Environments", "-", "Can not find the key word \"_Environments\" in phenotype file!"},
        {"_Replications", "-", "Can not find the key word \"_Replications\" in phenotype file!"},
        {"_Genotypes", "0", "Invalid genotype number in phenotype file!"},
        {"_Genotypes", "4 1.5", "Invalid display scale of individual genotype estimation in phenotype file!"},
        {"_TotalMarker", "", "No number found after \"_TotalMarker\" in phenotype file!"},
        {"_MarkerCode", "P1=A", "Too few marker codes specified in phenotype file!"},
        {"_Prediction", "", "No information found after \"_Prediction\" in phenotype file!"},
        {"_Cofactors", "yes", "No information found about the number of cofactors"},
        {"_Replications", "", "No information found after \"_Replications\" in phenotype file!"},
        // Read by the reader shared with the data file: still named after this file.
        {"_TraitNumber", "", "No number found after \"_TraitNumber\" in phenotype file!"},
        {"_TraitNumber", "0", "Invalid trait number in phenotype file!"},
        {"_Environments", "", "No information found after \"_Environments\" in phenotype file!"},
    };
    for (const auto& c : cases) {
        Snp b;
        b.set = {{c.key, c.value}};
        EXPECT_EQ(read_error(b.phen(), geno), c.message) << c.key << " " << c.value;
    }
    std::string no_begin = s.phen();
    no_begin = no_begin.substr(0, no_begin.find("*TraitBegin*"));
    EXPECT_EQ(read_error(no_begin, geno), "Can not find the key word \"*TraitBegin*\" in phenotype file!");
    EXPECT_EQ(read_error(s.phen(), geno + "g5 A A A\n"),
              "Too many marker genotype data lines specified in data file!");
}

// The markers per chromosome split the marker list: each count that does not
// fit is refused with a message naming the keyword and the file.
TEST_F(PopdataTest, SnpMarkerCountsPerChromosome) {
    Snp s;
    const struct {
        const char* chrom;
        const char* total;
        const char* fault;
    } cases[] = {
        {"", "3 2 1", "No number found after \"_Chromosomes\""},
        {"0", "3", "Invalid number of chromosomes \"0\" after \"_Chromosomes\""},
        {"2 c1 c2", "3", "are 0, but \"_Chromosomes\" declares 2"},
        {"2 c1 c2", "3 3", "are 1, but \"_Chromosomes\" declares 2"},
        {"2 c1 c2", "3 1 1 1", "are 3, but \"_Chromosomes\" declares 2"},
        {"2 c1 c2", "3 3 0", "Invalid marker number 0 of chromosome c2 after \"_TotalMarker\""},
        {"2 c1 c2", "3 1 1", "add up to 2, not to the total marker number 3"},
        {"2 c1 c2", "3 2 2", "add up to 4, not to the total marker number 3"},
    };
    for (const auto& c : cases) {
        Snp b;
        b.set = {{"_Chromosomes", c.chrom}, {"_TotalMarker", c.total}};
        const std::string msg = read_error(b.phen(), s.geno_ind());
        EXPECT_NE(msg.find(c.fault), std::string::npos) << msg;
        EXPECT_NE(msg.find("phenotype file \""), std::string::npos) << msg;
        EXPECT_NE(msg.find("snp.pheno\""), std::string::npos) << msg;
    }
}

TEST_F(PopdataTest, SnpGenotypeFileErrors) {
    Snp s;
    const std::string phen = s.phen();
    const struct {
        std::string geno;
        const char* message;
    } cases[] = {
        {"id m1 m2\n", "1 marker name(s) absent in data file!"},
        {"id m1 m2 m3 m4\n",
         "Please check the data file again: 1. Whether too many marker names are specified in data file?\n 2. Have "
         "you terminated each marker data line with a \";\"? "},
        {"#MK g1 g2 g3\n", "1 indiviudal name(s) absent in genotype file!"},
        {"#MK g1 g2 g3 g4 g5\n",
         "Please check the data file again: 1. Whether too many individual names are specified in data file?\n 2. "
         "Have you terminated each marker data line with a \";\"?"},
        {"id m1 m2 m3\ng1 A A\n", "1 marker data of the 1th ind. absent in data file!"},
        {"id m1 m2 m3\ng1 A A A A\n", "Too many marker data of ind. G1 specified in data file!"},
        {"id m1 m2 m3\ng1 A A A\ng2 A A A\n", "2 line(s) of marker data absent in data file!"},
        {"#mk g1 g2 g3 g4\nm1 A A A\n", "1 marker data point(s) of marker \"m1\" absent in data file!"},
        {"#mk g1 g2 g3 g4\nm1 A A A A\n", "2 line(s) marker data absent in genotype file!"},
        {s.geno_mk() + "m4 A A A A\n", "Too many marker data lines specified in data file!"},
        {"id m1 m2 m3\ng1 A A A\ng2 A - A\ng3 A A A\ng4 A A A\n",
         "Invalid genotype type of marker \"m2\" from ind. G2 in data file!"},
        // The first bad code in marker order, not in line order.
        {"id m1 m2 m3\ng1 A A -\ng2 A A A\ng3 A - A\ng4 A A A\n",
         "Invalid genotype type of marker \"m2\" from ind. G3 in data file!"},
        {"id m1 m2 m3\ng1 A A A\ng1 A A A\ng3 A A A\ng4 A A A\n"
         ,
         "The individual \"G1\" is given twice in genotype file \""},
    };
    for (const auto& c : cases) {
        const std::string msg = read_error(phen, c.geno);
        EXPECT_EQ(msg.substr(0, std::string(c.message).size()), c.message) << c.geno;
    }
    const std::string wide = read_error(phen, "#mk g1 g2 g3 g4\nm1 A A A A A\n");
    EXPECT_NE(wide.find("\"m1\""), std::string::npos) << wide;
    EXPECT_EQ(testutil::thrown_message([&] {
                  data d(0, 11, {0});
                  d.read_phen_file_VNK("/nonexistent/x.pheno");
              }),
              "Can not open the phenotype file \"/nonexistent/x.pheno\" !");
}

// 18 zeros, 10 and 100: mean 5.5, SD 21.79, so only 100 lies beyond 4 SD. A
// second pass on the 19 values left (mean 0.53, SD 2.23) would drop 10 too.
TEST_F(PopdataTest, SnpOutliersRemovedOnce) {
    Snp s;
    s.n = 20;
    std::string rows;
    for (int i = 1; i <= 20; ++i) {
        rows += "G" + std::to_string(i) + " " + (i == 19 ? "10" : i == 20 ? "100" : "0") + ";\n";
    }
    s.rows = rows;
    const auto d = read_snp(s.phen(), s.geno_ind());
    EXPECT_EQ(d->_obs[0][18], "10");
    EXPECT_EQ(d->_obs[0][19], ".");
    EXPECT_EQ(d->_missed_obs[0], (std::vector<long>{19}));
    EXPECT_EQ(d->_obs_origin[0][19], "100");
}

// A simulated F2 (tools/make-snp-example.py) with a QTL on SNP 2:30, a = 1,
// d = 0.5 over a mean of 20 and residual SD 1: the class means there are
// 20 + a - d/2 = 20.75, 20 + d/2 = 20.25 and 20 - a - d/2 = 18.75, each
// within a few tenths (about 50, 100 and 50 individuals). A SNP on the other
// chromosome shows no effect. Both layouts give the same population.
TEST_F(PopdataTest, SnpSimulatedPopulationShowsItsQtl) {
    g_QTLMapping = 1;
    const std::string phen = testutil::data_path("popdata/snp_f2.pheno");
    std::unique_ptr<data> d(new data(0, 11, {0}));
    d->init("", testutil::data_path("popdata/snp_f2_individual.geno"), phen);
    std::unique_ptr<data> m(new data(0, 11, {0}));
    m->init("", testutil::data_path("popdata/snp_f2_marker.geno"), phen);
    EXPECT_EQ(d->_geno, m->_geno);
    EXPECT_EQ(d->_geno_name, m->_geno_name);
    EXPECT_EQ(d->_mk_name, m->_mk_name);
    EXPECT_EQ(d->_mk_num_per_LG, (std::vector<long>{40, 40}));

    const std::vector<std::vector<double>> at = d->AveragePerGeno1D(0, 1, 29);
    EXPECT_NEAR(at[0][0], 20.75, 0.4);
    EXPECT_NEAR(at[0][1], 20.25, 0.3);
    EXPECT_NEAR(at[0][2], 18.75, 0.4);
    const std::vector<std::vector<double>> off = d->AveragePerGeno1D(0, 0, 20);
    EXPECT_NEAR(off[0][0], off[0][2], 0.6);
}
