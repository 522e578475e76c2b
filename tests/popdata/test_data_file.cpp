// Reading the own data file: header keywords, both marker-block layouts and
// the trait block.
#include <gtest/gtest.h>
#include <omp.h>

#include <functional>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "popdata_util.h"
#include "test_util.h"

using popdata::Header;
using popdata::PopdataTest;
using popdata::four_line_markers;
using popdata::line_map;
using popdata::read_pair;
using popdata::write_file;

namespace {

// Reads one of the sample data files against the shared map35 map and hands ownership of the
// filled object to the caller. An error thrown by init passes through to the test, and the
// unique_ptr frees the object on the way.
std::unique_ptr<data> read_sample(const std::string& name) {
    std::unique_ptr<data> d(new data(0, 5, {0}));
    d->init(testutil::data_path("popdata/map35.map"), "", testutil::data_path("popdata/" + name));
    return d;
}

}  // namespace

// A bad code is reported as a walk
// in map order (chromosome, marker, line) meets it first, for any thread
// count, though a later chromosome's bad code comes first in the file.
TEST_F(PopdataTest, FirstBadCodeInMapOrderOnAnyThreads) {
    const std::string text = testutil::read_file(testutil::data_path("popdata/f2_ind.txt"));
    // The sample text is edited in place, with replacements as long as the 18 characters they
    // cover, so the rest of the file stays where it was. If a row is no longer in the sample, find
    // gives npos and replace throws std::out_of_range, so the test can not go on with an unchanged
    // file.
    std::string bad = text;
    bad.replace(bad.find("l1 A A H B B B . A"), 18, "l1 A A H B B B . Z");
    bad.replace(bad.find("l5 B . B A A H B B"), 18, "l5 B . B A A H B Q");
    // This is the third code of the row, marker m3 on the first chromosome. The two rows changed
    // above have their bad code in the eighth place, n5 on the second chromosome. In map order m3
    // is met first, though l6 is the last of the three rows in the file.
    bad.replace(bad.find("l6 A A A H H B B A"), 18, "l6 A A x H H B B A");
    const std::string path = testutil::scratch_file("f2_bad.txt", bad);
    // The thread setting outlives the test body, so it is kept here and put back after the loop.
    // Otherwise the tests that follow would run with the last count tried.
    const int before = omp_get_max_threads();
    for (int threads : {1, 2, 8}) {
        omp_set_num_threads(threads);
        // A new object for each thread count, because the init before it was left by an exception
        // and its object may be partly filled.
        std::unique_ptr<data> d(new data(0, 5, {0}));
        EXPECT_THROW_MSG(d->init(testutil::data_path("popdata/map35.map"), "", path),
                         "Invalid genotype type of marker \"m3\" from ind. L6 in data file!")
            << threads << " threads";
    }
    omp_set_num_threads(before);
}

// A large block of two chromosomes with rows split at blanks, tabs and
// commas: every code lands at its chromosome, line and marker for any thread
// count; a bad code is refused as a walk in map order meets it first, and a
// row that is not whole is refused before any bad code, as the row by row
// reading does.
TEST_F(PopdataTest, LargeBlockPlacedTheSameOnAnyThreads) {
    const int N = 1500, M1 = 20, M2 = 30, M = M1 + M2;
    // Two chromosomes of unequal length, 20 and 30 markers. The map table has one row per marker
    // position, so rows 2 to 20 carry a number for both chromosomes and rows 21 to 30 only one,
    // for the second.
    std::string map = "_Chromosomes 2\n_MarkerNumbers 20 30\n*MapBegin*\nMk C1 C2\n1 0 0\n";
    for (int i = 2; i <= M2; ++i) map += std::to_string(i) + (i <= M1 ? " 10 10\n" : " 10\n");
    map += "*MapEnd*\n";
    // Picks one of four codes from the line g and marker m, both counted from 0. For g = 1, m = 1
    // the index is (7 + 13 + 1) % 4 = 1, which gives 'B'. The (g * m) % 5 term keeps lines four
    // apart from being copies of each other, so a row placed four lines off would show.
    const auto code = [](int g, int m) { return "ABH."[(g * 7 + m * 13 + (g * m) % 5) % 4]; };
    Header h;
    h.genotypes = h.observations = N;
    h.markers = M;
    // Builds a whole data file around a code function, so that the good and the bad file differ
    // only in the codes. The std::function parameter lets two lambdas of different types be
    // passed.
    const auto block = [&](const std::function<char(int, int)>& at) {
        std::string t = "*MarkerBegin*\n#ind";
        for (int m = 0; m < M; ++m) t += " mk" + std::to_string(m + 1);
        t += ";\n";
        for (int g = 0; g < N; ++g) {
            t += "l" + std::to_string(g + 1);
            // The separator depends on the marker column: a tab at m = 3, 10, 17 and so on, a
            // comma with a blank at m = 5, 16, 27 and 49, and a blank elsewhere. Column 38 meets
            // both conditions and gets the tab, as that is tested first.
            for (int m = 0; m < M; ++m) t += std::string(m % 7 == 3 ? "\t" : m % 11 == 5 ? ", " : " ") + at(g, m);
            t += ";\n";
        }
        t += "*MarkerEnd*\n*TraitBegin*\nind y;\n";
        // One trait record for each line, with the values running from 0 to 16 and then starting
        // again. The block must be complete, or the good file would be refused for its traits.
        for (int g = 0; g < N; ++g) t += "l" + std::to_string(g + 1) + " " + std::to_string(g % 17) + ";\n";
        return h.text() + t + "*TraitEnd*\n";
    };
    // Nested as _geno is: chromosome, then line, then marker within the chromosome. It is filled
    // straight from the code function and not from the text, so it does not depend on the reader
    // under test.
    std::vector<std::vector<std::vector<char>>> expected(2);
    for (int g = 0; g < N; ++g) {
        // Both chromosomes get an empty row for line g first; the loop below then appends to the
        // last row of the chromosome the marker belongs to. Marker m = 19 still goes to the first,
        // m = 20 opens the second.
        expected[0].emplace_back();
        expected[1].emplace_back();
        for (int m = 0; m < M; ++m) expected[m < M1 ? 0 : 1].back().push_back(code(g, m));
    }
    const std::string good = block(code);
    // Bad codes in file order: line 11 (second chromosome), line 701, line 1401 (both marker 6).
    const auto bad_code = [&](int g, int m) {
        if (g == 10 && m == 25) return 'Q';
        // Both lines are bad at the same marker, mk6, so the line number decides between them and
        // l701 must be named. The two use different letters, so they stay distinct in the file.
        // The bad code of l11 is at m = 25, which is past the first 20 markers and so comes later
        // in map order.
        if ((g == 700 || g == 1400) && m == 5) return g == 700 ? 'x' : 'z';
        return code(g, m);
    };
    const std::string bad = block(bad_code);
    // A row with a code too many after a bad code.
    std::string wide = bad;
    wide.insert(wide.find("\nl900 ") + 5, " A");

    const int before = omp_get_max_threads();
    for (int threads : {1, 3, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        omp_set_num_threads(threads);
        const auto d = read_pair(map, good);
        EXPECT_EQ(d->_geno, expected);
        // An assertion that ends the test, because the lines below index the first and the last
        // name.
        ASSERT_EQ(d->_geno_name.size(), std::size_t(N));
        EXPECT_EQ(d->_geno_name[0], "L1");
        EXPECT_EQ(d->_geno_name[N - 1], "L1500");
        ASSERT_EQ(d->_mk_name.size(), 2u);
        // The names on either side of the chromosome border, where a split off by one would first
        // be seen.
        EXPECT_EQ(d->_mk_name[0].back(), "mk20");
        EXPECT_EQ(d->_mk_name[1].front(), "mk21");
        EXPECT_EQ(d->_mk_name[1].size(), std::size_t(M2));
        EXPECT_THROW_MSG(read_pair(map, bad), "Invalid genotype type of marker \"mk6\" from ind. L701 in data file!");
        EXPECT_THROW_MSG(read_pair(map, wide), "Too many marker data of ind. L900 specified in data file!");
    }
    omp_set_num_threads(before);
}

// Reads the same cross from two files, one with a row per line and one with a row per marker, and
// expects one internal form. The rest of the test then uses the first object to pin down what the
// accessors return for missing values.
TEST_F(PopdataTest, BothMarkerLayoutsGiveTheSameGenotypes) {
    const auto a = read_sample("f2_ind.txt");
    const auto b = read_sample("f2_mk.txt");
    EXPECT_EQ(a->_geno, b->_geno);
    EXPECT_EQ(a->_geno_name, (std::vector<std::string>{"L1", "L2", "L3", "L4", "L5", "L6"}));
    EXPECT_EQ(b->_geno_name, a->_geno_name);
    // Individual-major keeps marker names as written, marker-major upper-cases them.
    EXPECT_EQ(a->_mk_name, (std::vector<std::vector<std::string>>{{"m1", "m2", "m3"}, {"n1", "n2", "n3", "n4", "n5"}}));
    EXPECT_EQ(b->_mk_name, (std::vector<std::vector<std::string>>{{"M1", "M2", "M3"}, {"N1", "N2", "N3", "N4", "N5"}}));
    // Line 3 at the second chromosome, as written in the file.
    EXPECT_EQ(std::string(a->_geno[1][2].begin(), a->_geno[1][2].end()), ".CDAB");
    EXPECT_EQ(a->_mk_codon, (std::vector<char>{'A', 'B', 'H', 'C', 'D'}));
    EXPECT_EQ(a->_trait_name, (std::vector<std::string>{"yield", "height"}));
    EXPECT_EQ(a->_popu_name, "F2");
    EXPECT_EQ(a->ttl_mk_num(), 8);

    // Missing lists: "." only.
    EXPECT_EQ(a->missed_obs(0), (std::vector<long>{1}));
    EXPECT_EQ(a->missed_obs(1), (std::vector<long>{4}));
    std::vector<double> y;
    a->obs(1, y);
    // Six records less one missing leave five values. The 0 among them is a measured value: only
    // "." stands for a missing one, so a reader that took 0 as missing would fail here.
    popdata::expect_given(*a, 1, y, {3, 4, 0, 5, 6});
    a->obs(0, y);
    popdata::expect_given(*a, 0, y, {10.5, 12, 9, 11, 8.25});
    // _geno_idx leads from the records that have a value to their genotype line, so it skips
    // position 1, the missing L2. The _all list below it keeps the six lines.
    EXPECT_EQ(a->_geno_idx[0], (std::vector<long>{0, 2, 3, 4, 5}));
    EXPECT_EQ(a->_geno_idx_all[0], (std::vector<long>{0, 1, 2, 3, 4, 5}));
    std::vector<std::string> miu;
    a->Miu(0, miu);
    // One entry for each record with a value, five for this trait, all carrying the population
    // name.
    EXPECT_EQ(miu, std::vector<std::string>(5, "F2"));
    EXPECT_EQ(a->indi_data(1), (std::vector<std::string>{"L1", "L2", "L3", "L4", "L6"}));
    // With no replications and no environments declared, both counts are 1 and not 0, while the
    // table of sample shares stays empty.
    EXPECT_EQ(a->rep_num(), 1);
    EXPECT_EQ(a->env_num(), 1);
    EXPECT_TRUE(a->_sample_ratio.empty());
}

// Checks that settings in the data file header reach both the global switches and the data object.
// The globals are shared by the whole program, so the second half resets them before it reads
// another file.
TEST_F(PopdataTest, HeaderSettingsAndFlags) {
    Header h;
    h.population = "F2 T 3D";
    // The second number after "_Genotypes" is the display scale. Giving it turns on g_IndiGenPre
    // and stores 0.5 in g_IndiGenScale.
    h.extra = "_Genotypes 4 0.5\n_HeterosisQTL yes\n_PaternalEffects no\n";
    h.rep = "YES B";
    // Two different replication words occur, which gives rep_num() 2. With a single word the file
    // would be refused as having no replication, as TraitBlockWidth shows.
    const std::string traits = "*TraitBegin*\nrep ind y;\nR1 G1 1;\nR2 G2 2;\nR1 G3 3;\nR2 G4 4;\n*TraitEnd*\n";
    const auto d = read_pair(line_map(3), h.text() + four_line_markers() + traits);
    EXPECT_TRUE(g_MapTri);
    EXPECT_TRUE(g_3D_scan);
    EXPECT_TRUE(g_IndiGenPre);
    EXPECT_DOUBLE_EQ(g_IndiGenScale, 0.5);
    EXPECT_TRUE(g_Block);  // replications kept as blocks (one record per line here)
    EXPECT_EQ(d->_obs_num, 4);
    EXPECT_EQ(d->rep_num(), 2);
    EXPECT_TRUE(d->MapHetQTL());
    EXPECT_FALSE(d->_paternal_eff);

    // The count alone switches prediction off; a scale above 1 is refused.
    GlobVarb::reset_defaults();
    // Set by hand before the read, so that the false expected below shows a change and not just
    // the default.
    g_IndiGenPre = true;
    Header plain;
    const std::string traits4 = "*TraitBegin*\nind y;\nG1 1;\nG2 2;\nG3 3;\nG4 4;\n*TraitEnd*\n";
    read_pair(line_map(3), plain.text() + four_line_markers() + traits4);
    EXPECT_FALSE(g_IndiGenPre);
    plain.extra = "_Genotypes 4 1.5\n";
    EXPECT_THROW_MSG(read_pair(line_map(3), plain.text() + four_line_markers() + traits4),
                     "Invalid display scale of individual genotype estimation in data file!");
}

// Goes through the header errors one by one: a keyword left out, a keyword with no value, a value
// out of range, and values that do not agree with the map or the population. The blocks after the
// header are valid, so the header is the only thing that can be refused.
TEST_F(PopdataTest, DataHeaderErrors) {
    const std::string marker_trait =
        four_line_markers() + "*TraitBegin*\nind y;\nG1 1;\nG2 2;\nG3 3;\nG4 4;\n*TraitEnd*\n";
    struct Case {
        std::string header;
        // Passed on as the third argument of read_pair. It has to go with the population in the
        // header: 5 is used with F2 here, and 0 with DH.
        long type;
        std::string message;
    };
    auto with = [](const std::string& extra) {
        Header h;
        h.extra = extra;
        return h.text();
    };
    // Cuts one keyword's line out of the default header, newline included. For "_Population F2"
    // the newline is 14 characters after the keyword starts, so 15 are erased. A keyword the
    // header does not have makes erase throw, so a misspelt key can not pass unseen.
    auto drop = [](const std::string& key) {
        std::string t = Header().text();
        const std::size_t p = t.find(key);
        t.erase(p, t.find('\n', p) - p + 1);
        return t;
    };
    // A DH population has room for the P1 and P2 codes only, so the F1 code given here as a third
    // one must be refused.
    Header dh;
    dh.population = "DH";
    dh.codes = "P1=A P2=B F1=H";
    // Some rows pass an early check in order to reach a later one. "_TotalMarker 4" is a valid
    // number but disagrees with the three-marker map. P1 and P2 alone are enough codes to get past
    // "Too few", but an F2 also needs F1, so one type is absent. 2147483647 is the largest 32-bit
    // signed value: it is accepted as a number, and the read then has to stop at the absent trait
    // names.
    const std::vector<Case> cases = {
        {drop("_Population"), 5, "Can not find the key word \"_Population\" in data file!"},
        {drop("_Genotypes"), 5, "Can not find the key word \"_Genotypes\" in data file!"},
        {drop("_Observations"), 5, "Can not find the key word \"_Observations\" in data file!"},
        {drop("_TotalMarker"), 5, "Can not find the key word \"_TotalMarker\" in data file!"},
        {drop("_TraitNumber"), 5, "Can not find the key word \"_TraitNumber\" in data file!"},
        {drop("_MarkerCode"), 5, "Can not find the key word \"_MarkerCode\" in data file!"},
        {drop("_Environments"), 5, "Can not find the key word \"_Environments\" in data file!"},
        {drop("_Replications"), 5, "Can not find the key word \"_Replications\" in data file!"},
        {with("_Genotypes\n"), 5, "No number found after \"_Genotypes\" in data file!"},
        {with("_Genotypes 0\n"), 5, "Invalid genotype number in data file!"},
        {with("_Observations -3\n"), 5, "Invalid observation number in data file!"},
        {with("_TotalMarker\n"), 5, "No number found after \"_TotalMarker\" in data file!"},
        {with("_TotalMarker 0\n"), 5, "Invalid total marker number in data file!"},
        {with("_TraitNumber\n"), 5, "No number found after \"_TraitNumber\" in data file!"},
        {with("_PaternalEffects\n"), 5, "No information found after \"_PaternalEffects\" in data file!"},
        {with("_MaternalEffects\n"), 5, "No information found after \"_MaternalEffects\" in data file!"},
        {with("_Environments\n"), 5, "No information found after \"_Environments\" in data file!"},
        {with("_Observations\n"), 5, "No number found after \"_Observations\" in data file!"},
        {with("_TotalMarker 4\n"), 5, "The total marker number are not the same in the map and data files!"},
        {with("_TraitNumber 0\n"), 5, "Invalid trait number in data file!"},
        {with("_MarkerCode P1=A\n"), 5, "Too few marker codes specified in data file!"},
        {with("_MarkerCode P1=A P2=B F1=H F1P1=C F1P2=D P1=E\n"), 5, "Too many marker codes specified in data file!"},
        {with("_MarkerCode P1=A P2=B\n"), 5, "1 marker code type is absent. Please check it!\n"},
        {with("_Replications\n"), 5, "No information found after \"_Replications\" in data file!"},
        {with("_HeterosisQTL\n"), 5, "No information found after \"_HeterosisQTL\" in data file!"},
        {with("_Population\n"), 5, "No population name found after \"_Population\" in data file!"},
        {with("_Cofactors\n"), 5, "No information found after \"_Cofactors\" in phenotype file!"},
        {with("_Cofactors YES\n"), 5, "No information found about the number of cofactors"},
        // Counts that must never size a table.
        {with("_Cofactors YES -2\n"), 5, "Invalid number of cofactors after \"_Cofactors\" in data file!"},
        {with("_Cofactors YES two\n"), 5, "Invalid number of cofactors after \"_Cofactors\" in data file!"},
        {with("_Cofactors YES 2147483647\n"), 5, "2147483647 trait name(s) absent in the data file!"},
        {with("_MultiwayCross -4\n"), 5, "Invalid number after the key word \"_MultiwayCross\" in the data file!"},
        {with("_MultiwayCross four\n"), 5, "Invalid number after the key word \"_MultiwayCross\" in the data file!"},
        {with("_MultiwayCross\n"), 5, "No population name found after \"_MultiwayCross\" in data file!"},
        // A code name the table has no place for.
        {dh.text(), 0, ""},
        {with("_MarkerCode P1=A P2=B F1P1=C\n"), 5,
         "The marker code type \"F1P1\" does not fit this population in data file!"},
    };
    for (const Case& c : cases) {
        EXPECT_THROW_MSG(read_pair(line_map(3), c.header + marker_trait, c.type), c.message) << c.header;
    }
    Header dh2;
    dh2.population = "DH";
    // Two codes are the right number for DH, but F1 is not one of its types. The error therefore
    // has to name the type and can not rest on the count.
    dh2.codes = "P1=A F1=H";
    EXPECT_THROW_MSG(read_pair(line_map(3), dh2.text() + marker_trait, 0),
                     "The marker code type \"F1\" does not fit this population in data file!");
    dh2.codes = "P1=A P2=B";
    // This read needs marker rows of its own with only A, B and ".", since H is not a code of this
    // header.
    const auto ok = read_pair(line_map(3), dh2.text() + "*MarkerBegin*\n#i a b c;\nG1 A A A;\nG2 B B B;\nG3 A . B;\n"
                                                     "G4 A B B;\n*MarkerEnd*\n*TraitBegin*\nind y;\nG1 1;\nG2 2;\n"
                                                     "G3 3;\nG4 4;\n*TraitEnd*\n",
                            0);
    EXPECT_EQ(ok->_mk_codon, (std::vector<char>{'A', 'B'}));
    // The index is the position in _mk_codon, here 1 for 'B', and -1 for a code that was not
    // declared.
    EXPECT_EQ(ok->FindGenoIndx('B'), 1);
    EXPECT_EQ(ok->FindGenoIndx('H'), -1);
    EXPECT_THROW_MSG(read_pair(line_map(3), Header().text(), 5),
                     "Can not find the key word \"*MarkerBegin*\" in data file!");
    // A triplet request while epistasis mapping is off.
    g_MapEpi = false;
    g_MapTri = true;
    EXPECT_THROW_MSG(read_pair(line_map(3), Header().text() + marker_trait, 5),
                     "Please select the choice \"Map Epistasis\" if you want to map triplet interacting QTLs!");
}

// Feeds broken marker blocks in both layouts into a file for four lines and three markers. With
// "#ind" a row is a line and must hold three codes; with "#mk" a row is a marker and must hold
// four.
TEST_F(PopdataTest, MarkerBlockErrors) {
    const std::string head = Header().text();
    const std::string traits = "*TraitBegin*\nind y;\nG1 1;\nG2 2;\nG3 3;\nG4 4;\n*TraitEnd*\n";
    struct Case {
        std::string block;
        std::string message;
    };
    // The counts in the messages are what is still wanting. Two of the four lines given leaves "2
    // line(s)"; in the other layout one of the three markers given also leaves 2, and a marker row
    // with two of its four codes lacks 2 data points. Names in the marker-major messages are
    // upper-cased, so m2 is reported as "M2".
    const std::vector<Case> cases = {
        {"#ind m1 m2;\n", "1 marker name(s) absent in data file!"},
        {"#ind m1 m2 m3 m4;\n",
         "Please check the data file again: 1. Whether too many marker names are specified in data file?\n 2. Have "
         "you terminated each marker data line with a \";\"? "},
        {"#ind m1 m2 m3;\nG1 A A;\n", "1 marker data of the 1th ind. absent in data file!"},
        {"#ind m1 m2 m3;\nG1 A A A A;\n", "Too many marker data of ind. G1 specified in data file!"},
        {"#ind m1 m2 m3;\nG1 A A A;\nG2 A A A;\nG3 A A A;\nG4 A A A;\nG5 A A A;\n",
         "Too many marker genotype data lines specified in data file!"},
        {"#ind m1 m2 m3;\nG1 A A A;\nG2 A A A;\n", "2 line(s) of marker data absent in data file!"},
        {"#ind m1 m2 m3;\nG1 A A A;\nG2 A A A;\nG3 A - A;\nG4 A A A;\n",
         "Invalid genotype type of marker \"m2\" from ind. G3 in data file!"},
        // The first bad code in map order (marker by marker), not in file order.
        {"#ind m1 m2 m3;\nG1 A A -;\nG2 A A A;\nG3 A x A;\nG4 A A A;\n",
         "Invalid genotype type of marker \"m2\" from ind. G3 in data file!"},
        {"#mk G1 G2 G3 G4;\nm1 A A A A;\nm2 A A A x;\nm3 A - A A;\n",
         "Invalid genotype type of marker \"M2\" from ind. G4 in data file!"},
        {"#mk G1 G2 G3;\n", "1 indiviudal name(s) absent in data file!"},
        {"#mk G1 G2 G3 G4 G5;\n",
         "Please check the data file again: 1. Whether too many individual names are specified in data file?\n 2. "
         "Have you terminated each marker data line with a \";\"?"},
        {"#mk G1 G2 G3 G4;\nm1 A A;\n", "2 marker data point(s) of marker \"M1\" absent in data file!"},
        {"#mk G1 G2 G3 G4;\nm1 A A A A A;\n", "Too many marker data points of marker \"M1\" specified in data file!"},
        {"#mk G1 G2 G3 G4;\nm1 A A A A;\nm2 A A A A;\nm3 A A A A;\nm4 A A A A;\n",
         "Too many marker data lines specified in data file!"},
        {"#mk G1 G2 G3 G4;\nm1 A A A A;\n", "2 line(s) marker data absent in data file!"},
    };
    for (const Case& c : cases) {
        // The closing keyword is added here, so the blocks in the table leave it out. The valid
        // trait block after it makes sure that nothing but the marker block is at fault.
        EXPECT_THROW_MSG(read_pair(line_map(3), head + "*MarkerBegin*\n" + c.block + "*MarkerEnd*\n" + traits),
                         c.message)
            << c.block;
    }
    // Here the file ends inside the block. Three lines are missing as well, but the missing end
    // keyword must be what is reported.
    EXPECT_THROW_MSG(read_pair(line_map(3), head + "*MarkerBegin*\n#ind m1 m2 m3;\nG1 A A A;\n"),
                     "Can not find the key word \"*MarkerEnd*\" in data file!");
    // A genotype word counts by its first character; line names are upper-cased.
    const auto d = read_pair(line_map(3), head + "*MarkerBegin*\n#ind m1 m2 m3;\ng1 AB A A;\nG2 B B B;\nG3 H H H;\n"
                                                 "G4 A H B;\n*MarkerEnd*\n" + traits);
    EXPECT_EQ(d->_geno_name[0], "G1");
    EXPECT_EQ(d->_geno[0][0][0], 'A');
}

// Checks how many columns the trait block must have and which values it accepts. The width follows
// from the header: line name and trait, plus the cofactors, plus one column each for environment
// and replication when these are declared.
TEST_F(PopdataTest, TraitBlockWidth) {
    const std::string markers = four_line_markers();
    struct Case {
        std::string extra, env, rep, block, message;
    };
    const std::string too_many_names =
        "Please check the data file: 1. Whether too many trait names are specified in data file?\n 2. Please omit "
        "the environmental column data if your data is collected from one environment.\n 3. Please omit the "
        "replicational column data if your data is collected without replication.\n 4. Have you terminated each "
        "trait data line with a \";\"? ";
    // With width 6, five names lack one and seven are too many; a data row of five words lacks one
    // value. With no extra columns the width is 2. The text 1e999 is a well-formed number but lies
    // above the double range of about 1.8e308, so it reads as infinity. 1e200 is finite, but its
    // square, 1e400, is not, and that is refused for the cofactor column as a whole.
    const std::vector<Case> cases = {
        // Width 2 + 2 cofactors + environment + replication = 6.
        {"_Cofactors YES 2\n", "YES", "YES", "c1 c2 env rep ind;\n", "1 trait name(s) absent in the data file!"},
        {"_Cofactors YES 2\n", "YES", "YES", "c1 c2 c3 env rep ind y;\n", too_many_names},
        {"_Cofactors YES 2\n", "YES", "YES", "c1 c2 env rep ind y;\n1 2 E1 R1 G1;\n",
         "1 trait data absent in line 1 in data file!"},
        {"_Cofactors YES 2\n", "YES", "YES", "c1 c2 env rep ind y;\n1 2 E1 R1 G1 5;\n1 2 E1 R1 G1 5 6;\n",
         "Please check the data file: 1. Whether too many trait data specified in line 2 in data file?\n 2. Please "
         "omit the environmental column data if your data is collected from one environment.\n 3. Please omit the "
         "replicational column data if your data is collected without replication.\n 4. Have you terminated each "
         "trait data line with a \";\"? "},
        {"", "no", "no", "ind y;\nG1 1;\nG2 2;\nG3 3;\nG4 4;\nG1 5;\n",
         "Too many trait data lines specified in data file!"},
        {"", "no", "no", "ind y;\nG1 1;\nG2 2;\n", "2 trait data line(s) absent in data file!"},
        {"", "no", "no", "ind y;\nG1 1;\nG2 2;\nG3 3;\nG9 4;\n", "No predefined ind. G9 in data file!"},
        {"", "YES", "no", "env ind y;\nE1 G1 1;\nE1 G2 2;\nE1 G3 3;\nE1 G4 4;\n",
         "Your data is actually collected from one environment, please set \"_Environments\" to \"no\"!"},
        {"", "no", "YES", "rep ind y;\nR G1 1;\nR G2 2;\nR G3 3;\nR G4 4;\n",
         "Your data actually have no replication, please set \"_Replications\" to \"no\"!"},
        // Values that read as NaN or an infinity are refused, naming the individual.
        {"", "no", "no", "ind y;\nG1 1;\nG2 NaN;\nG3 3;\nG4 4;\n", "Invalid trait value \"NaN\" of ind. G2 in data file!"},
        {"", "no", "no", "ind y;\nG1 1;\nG2 2;\nG3 -inf;\nG4 4;\n", "Invalid trait value \"-inf\" of ind. G3 in data file!"},
        {"", "no", "no", "ind y;\nG1 1;\nG2 2;\nG3 3;\nG4 1e999;\n", "Invalid trait value \"1e999\" of ind. G4 in data file!"},
        {"_Cofactors YES 2\n", "no", "no", "c d ind y;\n0 0 G1 1;\n0 nan G2 2;\n0 0 G3 3;\n0 0 G4 4;\n",
         "Invalid cofactor \"nan\" of ind. G2 in data file!"},
        // (1e200)^2 overflows: fits on that column would all be NaN.
        {"_Cofactors YES 2\n", "no", "no", "c d ind y;\n0 0 G1 1;\n0 1e200 G2 2;\n0 0 G3 3;\n0 0 G4 4;\n",
         "The values of the 2th cofactor are too large to be analysed in data file!"},
        // An individual the marker block lacks is named as it is matched, upper-cased.
        {"", "YES", "no", "env ind y;\nE1 G1 1;\nE2 g9 2;\nE1 G3 3;\nE2 G4 4;\n", "No predefined ind. G9 in data file!"},
    };
    for (const Case& c : cases) {
        Header h;
        h.extra = c.extra;
        h.env = c.env;
        h.rep = c.rep;
        EXPECT_THROW_MSG(read_pair(line_map(3), h.text() + markers + "*TraitBegin*\n" + c.block + "*TraitEnd*\n"),
                         c.message)
            << c.block;
    }
    Header h;
    EXPECT_THROW_MSG(read_pair(line_map(3), h.text() + markers), "Can not find the key word \"*TraitBegin*\" in data file!");
    // Three of the four records are missing too, yet the error is about the end keyword, which is
    // looked for before the rows are counted.
    EXPECT_THROW_MSG(read_pair(line_map(3), h.text() + markers + "*TraitBegin*\nind y;\nG1 1;\n"),
                     "Can not find the key word \"*TraitEnd*\" in data file!");

    // Without environment and replication, lower-case individual words match.
    const auto d = read_pair(line_map(3), h.text() + markers + "*TraitBegin*\nind y;\ng1 1;\ng2 2;\ng3 3;\ng4 4;\n*TraitEnd*\n");
    EXPECT_EQ(d->_indi_data[0], "G1");
}

// Follows one small table of eight records through the accessors, to show which of them leave out
// a record for a missing cofactor and which only for a missing trait value.
TEST_F(PopdataTest, CofactorsEnvironmentsAndSampleShares) {
    Header h;
    // Four lines in two environments. The number of genotypes stays at four, so the two counts
    // differ here.
    h.observations = 8;
    h.traits = 2;
    h.env = "YES";
    h.extra = "_Cofactors YES 1\n";
    // Trait 0: 3 values in E1, 1 in E2 (one missing by cofactor); trait 1: none in E2.
    const std::string traits =
        "*TraitBegin*\ncof env ind y z;\n"
        "1.5 E1 G1 10 1;\n2 E1 G2 11 2;\n. E1 G3 12 3;\n0 E1 G4 13 4;\n"
        "1 E2 G1 14 .;\n1 E2 G2 . .;\n. E2 G3 15 .;\n1 E2 G4 . .;\n*TraitEnd*\n";
    const auto d = read_pair(line_map(3), h.text() + four_line_markers() + traits);
    EXPECT_EQ(d->env_num(), 2);
    EXPECT_EQ(d->cof_num(), 1);
    // A missing cofactor makes the row missing for every trait...
    EXPECT_EQ(d->missed_obs(0), (std::vector<long>{2, 5, 6, 7}));
    EXPECT_EQ(d->missed_obs(1), (std::vector<long>{2, 4, 5, 6, 7}));
    // ...while the origin lists look at the trait value only.
    std::vector<double> y;
    d->obs_origin(0, y);
    // The values 12 and 15 are back, as their missing cofactor is not looked at: six values
    // against the four that count for the first trait.
    popdata::expect_given(*d, 0, y, {10, 11, 12, 13, 14, 15});
    // The outer list is by cofactor, the inner one by the records kept for the trait. The 0 is a
    // real value from the fourth row.
    EXPECT_EQ(d->cof_data(0), (std::vector<std::vector<double>>{{1.5, 2, 0, 1}}));
    // The origin form holds the words as written, so the missing cofactor of the third row can
    // stay in the list as ".". The second trait has values in the first four rows only.
    EXPECT_EQ(d->cof_data_origin(1), (std::vector<std::vector<std::string>>{{"1.5", "2", ".", "0"}}));
    EXPECT_EQ(d->env_data(0), (std::vector<std::string>{"E1", "E1", "E1", "E2"}));
    // The arguments are trait, then environment. Of the four records kept for the first trait
    // three are from E1 and one from E2, hence 3/4 and 1/4.
    EXPECT_DOUBLE_EQ(d->sample_ratio(0, 0), 0.75);
    EXPECT_DOUBLE_EQ(d->sample_ratio(0, 1), 0.25);
    EXPECT_DOUBLE_EQ(d->sample_ratio(1, 0), 1.0);
    // The second trait has no record in E2. A share of zero is refused with an error and is not
    // returned as 0, so a caller must expect the exception.
    EXPECT_THROW_MSG(d->sample_ratio(1, 1), "Invalid sample ratio!");
}

// Input that would otherwise be read silently in another sense than meant is
// refused with the file, the line or keyword, and the value.
TEST_F(PopdataTest, AmbiguousInputIsRefused) {
    const std::string traits = "*TraitBegin*\nind y;\nG1 1;\nG2 2;\nG3 3;\nG4 4;\n*TraitEnd*\n";
    auto trait_rows = [](const std::string& rows) { return "*TraitBegin*\nind y;\n" + rows + "*TraitEnd*\n"; };
    Header plain, bc, dh;
    bc.population = "BC1";
    dh.population = "DH";
    dh.extra = "_HeterosisQTL YES\n";
    // Longer than the limit of 256 characters. The message is expected to quote only the first 40
    // of them, followed by dots.
    const std::string long_name(300, 'n');
    struct Case {
        std::string text;
        long type;
        std::string message;  // "@" stands for the path of the data file
    } cases[] = {
        {plain.text() + "*MarkerBegin*\n#ind m1 m1 m3;\nG1 A A A;\nG2 B B B;\nG3 H H H;\nG4 A H B;\n*MarkerEnd*\n" +
             traits,
         5, "The marker name \"m1\" is given twice in data file \"@\"!"},
        {plain.text() + "*MarkerBegin*\n#mk G1 G2 G1 G4;\nm1 A B H A;\nm2 A B H H;\nm3 A B H B;\n*MarkerEnd*\n" +
             traits,
         5, "The genotype line \"G1\" is given twice in data file \"@\"!"},
        {plain.text() + four_line_markers() + trait_rows("G1 1;\nG2 2;\nG2 3;\nG4 4;\n"), 5,
         "The trait data of ind. G2 are given twice in line 20 of the data file \"@\", and no replication column is "
         "declared (\"_Replications\")!"},
        {plain.text() + "_Replications no\n" + four_line_markers() + traits, 5,
         "The key word \"_Replications\" is given twice in line 9 of the data file \"@\"!"},
        {bc.text() + four_line_markers() + traits, 2,
         "The marker code \"B\" of marker \"m1\" from ind. G2 is a homozygote of the parent that a backcross to P1 "
         "can not have in data file \"@\"!"},
        {dh.text() + four_line_markers() + traits, 0,
         "The population \"DH\" has no heterozygotes: \"_HeterosisQTL YES\" can not be analysed in data file \"@\"!"},
        {plain.text() + four_line_markers() + trait_rows("G1 1;\nG2 NA;\nG3 3;\nG4 4;\n"), 5,
         "Invalid trait value \"NA\" of ind. G2 in line 19 of the data file \"@\": a value must be a number; only "
         "\".\" marks a missing one!"},
        {plain.text() + four_line_markers() + trait_rows("G1 1;\nG2 2;\nG3 11.93kg;\nG4 4;\n"), 5,
         "Invalid trait value \"11.93kg\" of ind. G3 in line 20 of the data file \"@\": a value must be a number; "
         "only \".\" marks a missing one!"},
        {plain.text() + "_Cofactors YES 1\n" + four_line_markers() +
             "*TraitBegin*\nc ind y;\n1 G1 1;\nabc G2 2;\n1 G3 3;\n1 G4 4;\n*TraitEnd*\n",
         5,
         "Invalid cofactor \"abc\" of ind. G2 in line 20 of the data file \"@\": a value must be a number; only "
         "\".\" marks a missing one!"},
        {"_Genotypes 4294967302\n" + plain.text() + four_line_markers() + traits, 5,
         "Invalid count \"4294967302\" after \"_Genotypes\" in line 1 of the data file \"@\": a count is a whole "
         "number not above 2147483647!"},
        {plain.text() + "*MarkerBegin*\n#ind m1 m2 m3;\nG1 A A A;\n" + long_name +
             " B B B;\nG3 H H H;\nG4 A H B;\n*MarkerEnd*\n" + traits,
         5,
         "The name \"" + long_name.substr(0, 40) + "...\" in line 12 of the data file \"@\" is longer than 256 "
         "characters!"},
    };
    // Must be the path under which read_pair stores the data file, since the messages quote it.
    const std::string path = testutil::scratch_path("popdata_pair.txt");
    for (const Case& c : cases) {
        std::string message = c.message;
        // Only the first "@" is replaced, so a message may hold just one. A message with none
        // makes replace throw, which means that a new case has to name the file.
        message.replace(message.find('@'), 1, path);
        EXPECT_THROW_MSG(read_pair(line_map(3), c.text, c.type), message) << c.text;
    }
    // Replications make a repeated individual legal.
    Header rep;
    // G1 appears twice, but under R1 and R2, so the records can be told apart. G3 and G4 have no
    // record at all, which is allowed as long as the number of records is right.
    rep.rep = "YES";
    EXPECT_NO_THROW(read_pair(line_map(3), rep.text() + four_line_markers() +
                                               "*TraitBegin*\nrep ind y;\nR1 G1 1;\nR2 G1 2;\nR1 G2 3;\nR2 G2 4;\n"
                                               "*TraitEnd*\n"));
}

// Reads one text in several encodings of its line ends and expects the same object as from the
// plain form. Each variant goes through the whole reader, from the header to the trait block.
TEST_F(PopdataTest, ByteOrderMarkAndLineEndsReadAsPlainText) {
    Header h;
    const std::string text = h.text() + four_line_markers() +
                             "*TraitBegin*\nind y;\nG1 1;\nG2 2.5;\nG3 .;\nG4 4;\n*TraitEnd*\n";
    const auto plain = read_pair(line_map(3), text);
    // Rebuilds the text with another line end in place of each newline: "ind y;\n" becomes "ind
    // y;\r" or "ind y;\r\n". The other characters are copied as they are.
    auto ends = [&](const std::string& end) {
        std::string t;
        for (char c : text) t += c == '\n' ? end : std::string(1, c);
        return t;
    };
    // The bytes EF BB BF are the UTF-8 byte order mark; left in, they would be part of the first
    // word of the header. The "\r" variant has no newline at all, so a reader that splits at
    // newlines alone would see a single line.
    for (const std::string& variant : {"\xEF\xBB\xBF" + text, ends("\r"), "\xEF\xBB\xBF" + ends("\r\n")}) {
        const auto d = read_pair(line_map(3), variant);
        EXPECT_EQ(d->_popu_name, "F2");
        EXPECT_EQ(d->_geno, plain->_geno);
        EXPECT_EQ(d->_obs, plain->_obs);
        EXPECT_EQ(d->_trait_name, plain->_trait_name);
    }
}

// Genotype line names match between the marker and trait blocks whatever
// their case, in either marker layout and with columns before the name.
TEST_F(PopdataTest, LineNamesMatchWhateverTheirCase) {
    const std::string ind_major =
        "*MarkerBegin*\n#ind m1 m2 m3;\ng1 A A A;\ng2 B B B;\ng3 H H H;\ng4 A H B;\n*MarkerEnd*\n";
    // The same genotypes as in the block above, turned round: the column of g4 reads A, H, B from
    // top to bottom, just like its row there.
    const std::string mk_major =
        "*MarkerBegin*\n#mk g1 g2 g3 g4;\nm1 A B H A;\nm2 A B H H;\nm3 A B H B;\n*MarkerEnd*\n";
    struct Case {
        const char* what;
        std::string markers;
        std::string env;
        std::string traits;
    };
    // Each trait block has one name in upper case among lower-case ones, so neither spelling can
    // match by chance throughout. Where environments are declared, two of them occur, because a
    // single one would be refused.
    const Case cases[] = {
        {"environment first", ind_major, "YES",
         "*TraitBegin*\nenv ind y;\nE1 g1 1;\nE1 g2 2;\nE2 G3 3;\nE2 g4 4;\n*TraitEnd*\n"},
        {"marker-major names", mk_major, "no",
         "*TraitBegin*\nind y;\ng1 1;\ng2 2;\ng3 3;\nG4 4;\n*TraitEnd*\n"},
        {"both", mk_major, "YES",
         "*TraitBegin*\nenv ind y;\nE1 g1 1;\nE1 g2 2;\nE2 g3 3;\nE2 G4 4;\n*TraitEnd*\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Header h;
        h.env = c.env;
        const auto d = read_pair(line_map(3), h.text() + c.markers + c.traits);
        EXPECT_EQ(d->_geno_name, (std::vector<std::string>{"G1", "G2", "G3", "G4"}));
        EXPECT_TRUE(d->missed_obs(0).empty());
        // The third line is H at all three markers in both layouts, so one expected string serves
        // every case.
        const std::string g3 = std::string(d->_geno[0][2].begin(), d->_geno[0][2].end());
        EXPECT_EQ(g3, "HHH");
    }
    // The same line twice in one environment, once in each case, is still a repeat.
    Header h;
    h.env = "YES";
    // The reader reports errors by throwing std::string. Only the type is checked here, so the
    // wording of the message is free to change. Both g1 records are in E1 and no replication
    // column is declared, so nothing tells them apart once the case is ignored.
    EXPECT_THROW(read_pair(line_map(3), h.text() + ind_major +
                                            "*TraitBegin*\nenv ind y;\nE1 g1 1;\nE1 G1 2;\nE2 g3 3;\nE2 g4 4;\n"
                                            "*TraitEnd*\n"),
                 std::string);
}
