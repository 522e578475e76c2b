// Reading founder-coded multi-way crosses: the header and marker block in
// both layouts with their refusals, founder rows kept and turned into allele
// groups, canonical and missing texts, the founder count of the design, the
// factory's classes, the four-way RIX conversion and the permutation orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <typeinfo>

#include "crosses/data_EwayRI_sib.h"
#include "crosses/data_FwayIF2.h"
#include "crosses/data_FwayRIX.h"
#include "crosses/data_FwayRI_sib.h"
#include "common/GenetFunc.h"
#include "doubles/population_files.h"
#include "multiway_fixture.h"

using testutil::DefaultSettings;

namespace {

const std::string kMap3 = mt_fixture::map_text({0.0, 10.0, 10.0});

mt_fixture::File lines(long n, const std::string& population = "RIL") {
    mt_fixture::File f;
    f.population = population;
    f.founder_rows = mt_fixture::own_founders(4, 3);
    for (long i = 0; i < n; ++i) f.rows.push_back("I" + std::to_string(i + 1) + " A B C");
    return f;
}

std::string replaced(std::string s, const std::string& from, const std::string& to) {
    const std::size_t at = s.find(from);
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

std::string read_error(const std::string& text) {
    return testutil::thrown_message([&] {
        data_FwayRI_sib d(0, 1, {-1});
        d.init(testutil::scratch_file("mtr.map", kMap3), "", testutil::scratch_file("mtr.txt", text));
    });
}

}  // namespace

TEST_F(DefaultSettings, MultiwayReaderLayoutsAndRefusals) {
    const std::string good = lines(10).text();
    auto d = mt_fixture::read<data_FwayRI_sib>(kMap3, lines(10));
    EXPECT_TRUE(d->_homo);
    EXPECT_EQ(d->_founder_name, (std::vector<std::string>{"P1", "P2", "P3", "P4"}));
    EXPECT_EQ(d->_founder_geno[0][2], (std::vector<std::string>{"C", "C", "C"}));
    EXPECT_EQ(d->_indi_geno[0][9], (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(d->_geno_num, 10);

    // The same data marker by marker.
    std::string mm = good.substr(0, good.find("*MarkerBegin*")) + "*MarkerBegin*\n#MK P1 P2 P3 P4";
    for (int i = 1; i <= 10; ++i) mm += " I" + std::to_string(i);
    mm += ";\n";
    const char* codes[] = {"A", "B", "C"};
    for (int m = 0; m < 3; ++m) {
        mm += "m" + std::to_string(m + 1) + " A B C D";
        for (int i = 0; i < 10; ++i) mm += std::string(" ") + codes[m];
        mm += ";\n";
    }
    mm += good.substr(good.find("*MarkerEnd*"));
    data_FwayRI_sib e(0, 1, {-1});
    e.init(testutil::scratch_file("mm.map", kMap3), "", testutil::scratch_file("mm.txt", mm));
    EXPECT_EQ(e._indi_geno, d->_indi_geno);
    EXPECT_EQ(e._founder_geno, d->_founder_geno);

    mt_fixture::File more = lines(10);
    more.rows.push_back("I11 A A A");
    more.traits = {};
    std::string too_many = more.text();
    too_many = replaced(too_many, "_Genotypes 11", "_Genotypes 10");
    const struct {
        std::string text, message;
    } cases[] = {
        {replaced(good, "_MultiwayCross 4\n", ""), "Can not find the key word \"_MultiwayCross\" in data file!"},
        {replaced(good, "_MarkerCode", "_MarkerCodes"), "Can not find the key word \"_MarkerCode\" in data file!"},
        {replaced(good, "_MultiwayCross 4", "_MultiwayCross 8"),
         "The number 8 after the key word \"_MultiwayCross\" does not fit this population of 4 founders in data "
         "file!"},
        {too_many, "Too many marker genotype data lines specified in data file!"},
        {replaced(replaced(good, "I9 A B C;\n", ""), "I10 A B C;\n", ""),
         "2 line(s) of marker data absent in data file!"},
        {replaced(mm, " I10;", ";"), "1 indiviudal name(s) absent in data file!"},
        {replaced(good, "I3 A B C", "I3 A Z C"), "Invalid genotype type of marker \"m2\" from ind. I3 in data file!"},
        // Lines carry no pair texts.
        {replaced(good, "I3 A B C", "I3 A BC C"),
         "Invalid genotype type of marker \"m2\" from ind. I3 in data file!"},
        // A cofactor column is no column of this file.
        {replaced(replaced(good, "_TraitNumber 1", "_TraitNumber 1\n_Cofactors yes 1"), "I1 1;", "I1 0 1;"),
         "Please check the data file: 1. Whether too many trait data specified in line 1 in data file?\n 2. Please "
         "omit the environmental column data if your data is collected from one environment.\n 3. Please omit the "
         "replicational column data if your data is collected without replication.\n 4. Have you terminated each "
         "trait data line with a \";\"? "},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error(c.text), c.message);
}

TEST_F(DefaultSettings, MultiwayReaderTextsAndAlleleGroups) {
    mt_fixture::File f = lines(4, "IF2RI");
    // Founders 1 and 3 (B, D) share a text at m2; P2 is missing at m3.
    f.founder_rows = {"P1 A A A", "P2 B X .", "P3 C C C", "P4 D X D"};
    f.rows = {"I1 C/A B A", "I2 .x D B/B", "I3 DB BD DA", "I4 A ... CA"};
    auto d = mt_fixture::read<data_FwayIF2>(kMap3, f, 6);
    EXPECT_FALSE(d->_homo);
    // Texts as the code list holds them; anything starting with "." is missing.
    EXPECT_EQ(d->_indi_geno[0][0], (std::vector<std::string>{"AC", "B", "A"}));
    EXPECT_EQ(d->_indi_geno[0][1], (std::vector<std::string>{".", "D", "B"}));
    EXPECT_EQ(d->_indi_geno[0][2], (std::vector<std::string>{"BD", "BD", "AD"}));
    EXPECT_EQ(d->_indi_geno[0][3], (std::vector<std::string>{"A", ".", "AC"}));
    // Groups from the founder rows; a missing founder joins none.
    EXPECT_TRUE(d->_allele_group[0][0].empty());
    EXPECT_EQ(d->_allele_group[0][1], (std::vector<std::vector<long>>{{1, 3}}));
    EXPECT_TRUE(d->_allele_group[0][2].empty());
    // At m2 founder 3's allele reads as founder 1's, its pairs as founder 1's.
    EXPECT_EQ(d->geno_class(0, 1, 1), 1);
    EXPECT_EQ(d->geno_class(0, 2, 1), 1);
    EXPECT_EQ(d->geno_class(0, 1, 0), -1);
    std::vector<std::vector<std::vector<double>>> A;
    d->X_mk_A(0, A);
    ASSERT_EQ(A[1].size(), 3u);
    EXPECT_EQ(A[1][1][1], 1.0);  // I2, founder column 1 (the group {1, 3})

    // Lower-case "ril" is no line population; "RI" and "DH" are.
    for (const char* word : {"ril", "RI", "DH"}) {
        mt_fixture::File g = lines(2, word);
        auto h = mt_fixture::read<data_FwayRI_sib>(kMap3, g);
        EXPECT_EQ(h->_homo, std::string(word) != "ril") << word;
        EXPECT_EQ(h->_geno_codes.size(), std::string(word) == "ril" ? 10u : 4u);
    }
}

TEST_F(DefaultSettings, MultiwayFactoryClasses) {
    struct Case {
        std::string population, organism;
        long founders;
        const std::type_info& cls;
        long type;
    };
    const Case cases[] = {
        {"RIL", "Animal", 4, typeid(data_FwayRI_sib), 1},
        {"RI", "animal", 8, typeid(data_EwayRI_sib), 1},
        {"IF2RI", "", 4, typeid(data_FwayIF2), 6},
        {"PF2RI", "", 4, typeid(data_FwayIF2), 6},
    };
    for (const Case& c : cases) {
        mt_fixture::File f;
        f.population = c.population;
        f.founders = c.founders;
        f.extra = c.organism.empty() ? "" : "_Organism " + c.organism + "\n";
        f.founder_rows = mt_fixture::own_founders(c.founders, 3);
        f.rows = {"I1 A B A", "I2 B B C"};
        const std::string map = testutil::scratch_file("fac.map", kMap3);
        auto d = testdoubles::load_population(map, testutil::scratch_file("fac.txt", f.text()));
        EXPECT_EQ(typeid(*d), c.cls) << c.population;
        EXPECT_EQ(d->popu_type(), c.type);
        EXPECT_EQ(d->cross_category(), c.founders);
    }
    // Grouped traits would be read with two-parent coefficients.
    mt_fixture::File f = lines(2, "IF2RI");
    const std::string txt = testutil::scratch_file(
        "grp.txt", replaced(replaced(f.text(), "_TraitNumber 1", "_TraitNumber 2 1+2"), "ind y;\nI1 1;\nI2 2;",
                            "ind y z;\nI1 1 1;\nI2 2 2;"));
    EXPECT_THROW_MSG(testdoubles::load_population(testutil::scratch_file("grp.map", kMap3), txt),
                     "Trait groups can not be analysed jointly in a multi-way cross in data file \"" + txt + "\"!");
}

TEST_F(DefaultSettings, FourwayRixCombinesStrains) {
    mt_fixture::File f;
    f.population = "RIX";
    f.founder_rows = mt_fixture::own_founders(4, 3);
    f.rows = {"S1 A A AC", "S2 A C AC", "S3 . D B"};
    f.traits = {"S1xS2 1", "S2xS1 2", "S3xS2 3", "S1-S3 .", "S2XS2 5"};
    const std::string map = testutil::scratch_file("rix.map", kMap3);
    auto base = testdoubles::load_population(map, testutil::scratch_file("rix.txt", f.text()));
    auto& d = dynamic_cast<data_FwayRIX&>(*base);
    EXPECT_EQ(d.popu_type(), 9);
    EXPECT_EQ(d._first_strain, (std::vector<std::string>{"S1", "S2", "S3", "S1", "S2"}));
    EXPECT_EQ(d._second_strain, (std::vector<std::string>{"S2", "S1", "S2", "S3", "S2"}));
    // A with A: A; A with C: AC; a pair text or a missing one: missing.
    EXPECT_EQ(d._indi_geno[0][0], (std::vector<std::string>{"A", "AC", "."}));
    EXPECT_EQ(d._indi_geno[0][1], d._indi_geno[0][0]);
    EXPECT_EQ(d._indi_geno[0][2], (std::vector<std::string>{".", "CD", "."}));
    EXPECT_EQ(d._indi_geno[0][4], (std::vector<std::string>{"A", "C", "."}));
    EXPECT_EQ(d._strain_geno_MT[0].size(), 3u);
    EXPECT_EQ(d._strain_name, (std::vector<std::string>{"S1", "S2", "S3"}));
    EXPECT_EQ(d._geno_num, 5);
    EXPECT_EQ(d._geno_idx[0], (std::vector<long>{0, 1, 2, 4}));
    EXPECT_EQ(d._missed_obs[0], (std::vector<long>{3}));
    // Offspring of one father stay together in every order.
    std::vector<std::vector<long>> orders;
    d.GenertPermuSeq(0, orders, 20);
    ASSERT_EQ(orders.size(), 20u);
    for (const std::vector<long>& o : orders) {
        EXPECT_EQ(std::set<long>(o.begin(), o.end()), (std::set<long>{0, 1, 2, 3}));
        // Positions 0, 2, 3 have father S2: contiguous.
        const long a = std::find(o.begin(), o.end(), 1) - o.begin();
        EXPECT_TRUE(a == 0 || a == 3);
    }
    EXPECT_THROW_MSG(
        {
            f.traits = {"S1xS9 1"};
            testdoubles::load_population(map, testutil::scratch_file("rix2.txt", f.text()));
        },
        "No pre-defined strain name S9!");
}

TEST_F(DefaultSettings, MultiwayOrdersWithinTheTraitsEnvironments) {
    mt_fixture::File f = lines(4);
    f.extra = "";
    std::string text = f.text();
    text = replaced(text, "_Observations 4", "_Observations 6");
    text = replaced(text, "_Environments no", "_Environments yes");
    text = replaced(text, "ind y;\nI1 1;\nI2 2;\nI3 3;\nI4 4;\n",
                    "env ind y;\nE1 I1 1;\nE1 I2 2;\nE2 I3 3;\nE2 I4 .;\nE3 I1 .;\nE3 I2 .;\n");
    data_FwayRI_sib d(0, 1, {-1});
    d.init(testutil::scratch_file("env.map", kMap3), "", testutil::scratch_file("env.txt", text));
    EXPECT_EQ(d.env_num(), 3);
    std::vector<std::vector<long>> orders;
    d.GenertPermuSeq(0, orders, 30);  // E3 has no value: only E1 and E2 are strata
    for (const std::vector<long>& o : orders) {
        ASSERT_EQ(o.size(), 3u);
        EXPECT_EQ(std::set<long>(o.begin(), o.begin() + 2), (std::set<long>{0, 1}));
        EXPECT_EQ(o[2], 2);
    }
}

// Simulated populations (tools/make-founder-example.py --codes founder,
// commands in tools/README.md) with the founders of every individual at a
// planted QTL known: the founders with the largest allele contents there are
// the true ones far more often than chance.
TEST_F(DefaultSettings, LikeliestFoundersAtAPlantedQtl) {
    struct Case {
        std::string prefix;
        double share;
    };
    const Case cases[] = {{"mt4_ril", 0.9}, {"mt8_ril", 0.9}, {"mt4_if2", 0.9}, {"mt4_rix", 0.9}};
    for (const Case& c : cases) {
        const std::string base = testutil::data_path("crosses/" + c.prefix);
        auto d = testdoubles::load_population(base + ".map", base + ".txt");
        // The QTL line of the note, then one line per individual: founders a or a/b.
        const std::vector<std::string> note = testutil::lines_of(testutil::read_file(base + ".qtl"));
        const double pos = std::stod(testutil::words(note[2])[1]);
        long mk = 0;
        while (d->M0_M_dst(0, mk + 1) <= pos) ++mk;
        const double at = pos - d->M0_M_dst(0, mk), len = d->M_dst(0, mk + 1);
        std::vector<std::vector<double>> X;
        d->xA(X, 0, 0, mk, GenetFunc::r(at), GenetFunc::r(len - at));
        const std::size_t F = X.size();
        long right = 0, n = 0;
        // Comment lines after the list (lines whose markers cannot show their
        // founder at the QTL) end it.
        for (std::size_t i = 4; i < note.size() && note[i].rfind('#', 0) != 0; ++i) {
            const std::string truth = testutil::words(note[i])[1];
            std::set<long> want;
            std::size_t slash = truth.find('/');
            want.insert(std::stol(truth.substr(0, slash)));
            if (slash != std::string::npos) want.insert(std::stol(truth.substr(slash + 1)));
            // The one (or two) founders of largest content.
            std::vector<long> order(F);
            for (std::size_t f = 0; f < F; ++f) order[f] = static_cast<long>(f);
            const std::size_t k = n;
            std::sort(order.begin(), order.end(), [&](long a, long b) { return X[a][k] > X[b][k]; });
            std::set<long> got(order.begin(), order.begin() + static_cast<long>(want.size()));
            right += got == want;
            ++n;
        }
        ASSERT_EQ(n, static_cast<long>(X[0].size())) << c.prefix;
        EXPECT_GT(static_cast<double>(right) / static_cast<double>(n), c.share) << c.prefix << " " << right << "/" << n;
    }
}
