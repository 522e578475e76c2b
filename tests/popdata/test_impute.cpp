// Imputation of missing marker codes and trait means per genotype class.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "popdata_util.h"
#include "test_util.h"

using popdata::PopdataTest;
using Table = std::vector<std::vector<char>>;

namespace {

std::vector<char> row_of(const std::string& s) { return std::vector<char>(s.begin(), s.end()); }

// The draws the imputers make, replayed: the C generator after the fixed seed.
std::vector<double> replay(std::size_t n) {
    std::srand(853235650u);
    std::vector<double> u(n);
    for (double& v : u) v = static_cast<double>(std::rand()) / 2147483647.0;
    return u;
}

}  // namespace

TEST_F(PopdataTest, ImputeFromObservedFrequencies) {
    data d(0, 10, {-1});
    d._mk_codon = {'A', 'B'};
    // 30 A, 10 B, 5 missing: A has the interval [0, 0.75), B [0.75, 1].
    const std::string row = std::string(30, 'A') + std::string(10, 'B') + std::string(5, '.');
    Table t = {row_of(row)};
    d.missing_pheno_imput_(t);
    const std::vector<double> u = replay(5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(t[0][40 + i], u[i] < 0.75 ? 'A' : 'B') << i;
    EXPECT_EQ(std::string(t[0].begin(), t[0].begin() + 40), row.substr(0, 40));
    Table again = {row_of(row)};
    d.missing_pheno_imput_(again);
    EXPECT_EQ(again, t);

    // Many draws: A about three times in four (SD of the share 0.011).
    Table big = {row_of(std::string(300, 'A') + std::string(100, 'B') + std::string(1500, '.'))};
    d.missing_pheno_imput_(big);
    long a = 0;
    for (std::size_t i = 400; i < big[0].size(); ++i) {
        ASSERT_NE(big[0][i], '.');
        a += big[0][i] == 'A';
    }
    EXPECT_NEAR(a / 1500.0, 0.75, 0.04);

    // The draws run on from marker to marker; a marker without any declared
    // code keeps its missing codes and takes no draw.
    Table two = {row_of("....."), row_of("AB..")};
    d.missing_pheno_imput_(two);
    EXPECT_EQ(two[0], row_of("....."));
    const std::vector<double> v = replay(2);
    EXPECT_EQ(two[1][2], v[0] < 0.5 ? 'A' : 'B');
    EXPECT_EQ(two[1][3], v[1] < 0.5 ? 'A' : 'B');

    Table bad = {row_of("AB-")};
    EXPECT_THROW_MSG(d.missing_pheno_imput_(bad), "Invalid genotype type of marker");
    EXPECT_THROW_MSG(d.missing_pheno_imput(bad), "Invalid genotype type of marker");
}

TEST_F(PopdataTest, ImputeByDesign) {
    // F2 with dominant codes: C = not P2 (F1P1), D = not P1 (F1P2).
    data f2(0, 5, {0});
    f2._mk_codon = {'A', 'B', 'H', 'C', 'D'};
    // Counts A 2, B 1, H 1: f0 = 0.5, f1 = 0.25, f2 = 0.25.
    Table t = {row_of("AABH" + std::string(40, 'C') + std::string(40, 'D') + std::string(40, '.'))};
    f2.missing_pheno_imput(t);
    const std::vector<double> u = replay(120);
    for (int i = 0; i < 40; ++i) {
        // C: P1 below f0 / (f0 + f2) = 2/3, else F1.
        EXPECT_EQ(t[0][4 + i], u[i] < 2.0 / 3.0 ? 'A' : 'H') << i;
        // D: P2 below f1 / (f1 + f2) = 1/2, else F1.
        EXPECT_EQ(t[0][44 + i], u[40 + i] < 0.5 ? 'B' : 'H') << i;
        // missing: P1 below 0.5, P2 below 0.75, else F1.
        EXPECT_EQ(t[0][84 + i], u[80 + i] < 0.5 ? 'A' : u[80 + i] < 0.75 ? 'B' : 'H') << i;
    }

    // A backcross-type design has two classes: its F1 code is itself drawn
    // as P1 or P2 (A 3 of 4 observed).
    data bc(0, 2, {1});
    bc._mk_codon = {'A', 'B', 'H'};
    Table b = {row_of("AAAB" + std::string(20, 'H') + std::string(20, '.'))};
    bc.missing_pheno_imput(b);
    const std::vector<double> w = replay(40);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(b[0][4 + i], w[i] < 0.75 ? 'A' : 'B') << i;
}

namespace {

// Six observations of one trait on lines 0..5; observation 2 has no value,
// line 5 has a missing code at the first marker. Codes per line at the three
// markers of chromosome 0: A B A, A A A, A A A, H H H, B B H, . A A. Values
// 1, 3, (missing), 5, 8, 100.
data class_fixture(const std::vector<std::string>& env) {
    data d(0, 5, {0});
    d._mk_codon = {'A', 'B', 'H'};
    d._obs_num = 6;
    d._trait_num = 1;
    d._obs = {{"1", "3", ".", "5", "8", "100"}};
    d._missed_obs = {{2}};
    d._geno_idx = {{0, 1, 3, 4, 5}};
    const char* codes[] = {"ABA", "AAA", "AAA", "HHH", "BBH", ".AA"};
    d._geno.assign(1, std::vector<std::vector<char>>());
    for (const char* c : codes) d._geno[0].push_back(row_of(c));
    d._env_data = env;
    for (const std::string& e : env) {
        bool known = false;
        for (const std::string& k : d._env_class) known = known || k == e;
        if (!known) d._env_class.push_back(e);
    }
    d._env_num = d._env_class.empty() ? 1 : static_cast<long>(d._env_class.size());
    return d;
}

}  // namespace

// Means worked by hand from the fixture above.
TEST_F(PopdataTest, GenotypeClassMeans) {
    const data one = class_fixture({});
    using M = std::vector<std::vector<double>>;
    // Classes P1, F1, P2: {1, 3}, {5}, {8}; the missing code is skipped.
    EXPECT_EQ(one.AveragePerGeno1D(0, 0, 0), (M{{2, 5, 8}, {0, 0, 0}}));

    const data three = class_fixture({"e1", "e2", "e1", "e3", "e1", "e2"});
    EXPECT_EQ(three.AveragePerGeno1D(0, 0, 0), (M{{2, 5, 8}, {1, 0, 8}, {3, 0, 0}, {0, 5, 0}}));

    // Two markers, entry 3 x class1 + class2: AB 2, AA 0, HH 4, BB 8.
    EXPECT_EQ(one.AveragePerGeno2D(0, 0, 0, 0, 1)[0], (std::vector<double>{3, 0, 1, 0, 5, 0, 0, 0, 8}));

    // Three markers (P1 0, P2 1): ABA to 2, AAA to 0, HHH to 8; BBH, with a
    // lone heterozygote, nowhere.
    EXPECT_EQ(one.AveragePerGeno3D(0, 0, 0, 0, 1, 0, 2)[0], (std::vector<double>{3, 0, 1, 0, 0, 0, 0, 0, 5}));
}

// The genotype reader with imputation leaves no missing code and draws the
// same codes as the imputer on the table as read.
TEST_F(PopdataTest, GenotypeReaderWithImputation) {
    g_QTLMapping = 1;
    const std::string phen = popdata::write_file(
        "imp.pheno",
        "_Population F2\n_Genotypes 4\n_Observations 4\n_Chromosomes 1 c1\n_TotalMarker 2 2\n_TraitNumber 1\n"
        "_MarkerCode P1=A P2=B F1=H\n_Environments no\n_Replications no\n*TraitBegin*\nind y;\n"
        "G1 1;\nG2 2;\nG3 3;\nG4 4;\n*TraitEnd*\n");
    const std::string geno = popdata::write_file("imp.geno", "id m1 m2\nG1 A .\nG2 . B\nG3 H .\nG4 A A\n");
    data d(0, 11, {0});
    d.read_phen_file_VNK(phen);
    d.read_geno_file_VNK_(geno);
    Table expect = {row_of("A.HA"), row_of(".B.A")};
    d.missing_pheno_imput_(expect);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(d._geno[0][i][0], expect[0][i]) << i;
        EXPECT_EQ(d._geno[0][i][1], expect[1][i]) << i;
        EXPECT_NE(d._geno[0][i][0], '.');
        EXPECT_NE(d._geno[0][i][1], '.');
    }
}

// The data-file reader with imputation: no cofactor columns (the keyword is
// passed over), and the codes drawn are those of the imputer on the marker
// table as read.
TEST_F(PopdataTest, DataFileReaderWithImputation) {
    popdata::Header h;
    h.extra = "_Cofactors yes 1\n";
    const std::string text = h.text() +
        "*MarkerBegin*\n#ind m1 m2 m3;\nG1 A . A;\nG2 B B .;\nG3 H H H;\nG4 . H B;\n*MarkerEnd*\n"
        "*TraitBegin*\nind y;\nG1 1;\nG2 2;\nG3 3;\nG4 4;\n*TraitEnd*\n";
    data d(0, 5, {0});
    d.read_map_file_VNK(popdata::write_file("imp.map", popdata::line_map(3)));
    d.read_data_file_VNK_(popdata::write_file("imp.txt", text));
    EXPECT_FALSE(d._has_cof);
    Table expect = {row_of("ABH."), row_of(".BHH"), row_of("A.HB")};
    d.missing_pheno_imput_(expect);
    for (int i = 0; i < 4; ++i) {
        for (int m = 0; m < 3; ++m) {
            EXPECT_EQ(d._geno[0][i][m], expect[m][i]) << i << " " << m;
            EXPECT_NE(d._geno[0][i][m], '.');
        }
    }
    EXPECT_EQ(d._geno_idx[0], (std::vector<long>{0, 1, 2, 3}));
}
