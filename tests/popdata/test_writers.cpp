// The writers of the own and QTL Cartographer formats: golden text, round
// trips through every format, and the mapping report of saved files.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <memory>

#include "data/data_creator.h"
#include "doubles/population_files.h"
#include "popdata_util.h"

using popdata::PopdataTest;
using popdata::write_file;

namespace {

std::string fixture(const std::string& name) { return testutil::data_path("popdata/" + name); }

std::unique_ptr<data> build(long form, const std::string& map, const std::string& dat) {
    return testdoubles::load_population(map, dat, form);
}

// Chromosomes of 3 and 5 markers; an F2 with dominant codes in two
// environments, G3 observed in E1 only.
const char* const kMap =
    "_MapFunction K\n_DistanceUnit cM\n_Chromosomes 2\n_MarkerNumbers 3 5\n*MapBegin*\nMk Ch1 Ch2\n"
    "1 0 0\n2 10.12345 5.5\n3 20 7.25\n4 8\n5 1\n*MapEnd*\n";
const char* const kData =
    "_Population F2\n_Genotypes 3\n_Observations 5\n_TotalMarker 8\n_TraitNumber 1\n"
    "_MarkerCode P1=A P2=B F1=H F1P1=D F1P2=C\n_Environments yes\n_Replications no\n"
    "*MarkerBegin*\n#ind a1 a2 a3 b1 b2 b3 b4 b5;\nG1 A B H D C . A A;\nG2 B B B B B B B B;\n"
    "G3 H H H H H H H H;\n*MarkerEnd*\n*TraitBegin*\nenv ind y;\nE1 G1 1.5;\nE2 G1 2.5;\nE1 G2 3;\n"
    "E2 G2 4;\nE1 G3 5;\n*TraitEnd*\n";

std::string masked(std::string text) {
    // The second line of a Cartographer file is the date and time.
    const std::size_t a = text.find('\n'), b = text.find('\n', a + 1);
    if (a != std::string::npos && b != std::string::npos) text.replace(a + 1, b - a - 1, "#      DATE");
    return text;
}

}  // namespace

TEST_F(PopdataTest, WritersGoldenText) {
    auto d = build(0, write_file("w.map", kMap), write_file("w.txt", kData));
    const std::string map = testutil::scratch_path("w_out.map"), txt = testutil::scratch_path("w_out.txt");
    d->Save(0, map, txt);
    // Distances as the shortest text that reads back the same (10.12345,
    // not 10.12); blank cells where a chromosome has run out.
    EXPECT_EQ(testutil::read_file(map),
              "#\tFile format for Varnex 2.0\n\n_MapFunction\tK\n_DistanceUnit\tcM\n_Chromosomes\t2\n"
              "_MarkerNumbers\t3\t5\t\n\n*MapBegin*\nMarker#\tCh1\tCh2\t\n1\t0\t0\t\n2\t10.12345\t5.5\t\n"
              "3\t20\t7.25\t\n4\t \t8\t\n5\t \t1\t\n*MapEnd*\n");
    // The genotype lines and codes as read; the rows as read.
    EXPECT_EQ(testutil::read_file(txt),
              "#\tFile format for Varnex 2.0\n\n_Population\tF2\n_Genotypes\t3\n_Observations\t5\n"
              "_Environments\tyes\n_Replications\tno\n_TraitNumber\t1\n_TotalMarker\t8\n"
              "_MarkerCode\tP1=A\tP2=B\tF1=H\tF1P1=D\tF1P2=C\t\n\n*MarkerBegin*\n"
              "_Genotype\ta1\ta2\ta3\tb1\tb2\tb3\tb4\tb5\t;\nG1\tA\tB\tH\tD\tC\t.\tA\tA\t;\n"
              "G2\tB\tB\tB\tB\tB\tB\tB\tB\t;\nG3\tH\tH\tH\tH\tH\tH\tH\tH\t;\n*MarkerEnd*\n\n*TraitBegin*\n"
              "Env#\tInd#\ty\t;\nE1\tG1\t1.5\t;\nE2\tG1\t2.5\t;\nE1\tG2\t3\t;\nE2\tG2\t4\t;\nE1\tG3\t5\t;\n"
              "*TraitEnd*\n");
    d->Save(1, map, txt);
    // Statistics by hand: markers per chromosome 3 and 5 (sd sqrt(2));
    // intervals 10.12345, 20, 5.5, 7.25, 8, 1: mean 51.87345 / 6, sd 6.3533.
    EXPECT_EQ(masked(testutil::read_file(map)),
              "#      File format for QTL Cartographer V1.12c\n#      DATE\n#\n#\n"
              "#    Here is the Map of Markers...\n-s\n\n-f   2  Map function [1,8]:  Haldane is 1\n"
              "-p    0.0000  Extra parameter for map functions [4-8]\n"
              "-u   c    The units of measurement is centiMorgans.\n#\n# Markermap parameters\n#\n"
              "-c          2  Number of chromosomes.\n-i          8  Total number of markers.\n"
              "-m          4  Mean, and...\n-vm    1.4142  ...standard deviation for Markers/Chromosome.\n"
              "-d     8.6456  Mean, and...\n-vd    6.3533...standard deviation for the intermarker distance.\n"
              "#\n          |   Chromosome---->\n----------------------------\nMarker    |       1       2\n"
              "----------------------------\n-l      0 |   0.0000  0.0000\n-l      1 |  10.1235  5.5000\n"
              "-l      2 |  20.0000  7.2500\n-l      3 |   0.0000  8.0000\n-l      4 |           1.0000\n"
              "-l      5 |           0.0000\n----------------------------\n-Number   |       3       5\n\n\n"
              "Names and positions of the markers\n\n Chrom  Mark  Name\n-b MarkerNames\n"
              "    1    1 a1\n    1    2 a2\n    1    3 a3\n    2    1 b1\n    2    2 b2\n    2    3 b3\n"
              "    2    4 b4\n    2    5 b5\n-e MarkerNames\n\n\n\nNames of the Chromosomes\n\n"
              "-b  ChromosomeNames \n    1            Ch1\n    2            Ch2\n-e ChromosomeNames");
    // One trait per environment; codes 2 0 1 12 10 -1; "." where absent.
    EXPECT_EQ(masked(testutil::read_file(txt)),
              "#      File format for QTL Cartographer V1.12c\n#      DATE\n#\n#\n"
              "-n          3   is the sample size\n-p          9   is one more than the number of markers\n"
              "-cross    SF2   is the type of cross\n-traits     2   is the number of traits\n"
              "-Names of the traits...\n1 y_Env_E1\n2 y_Env_E2\n-otraits    0   is the number of other traits\n"
              "#From here, the first number is the individual\n"
              "-s\n   1  1\n          2   0   1\n         12  10  -1   2   2\n1.5\n2.5\n"
              "   2  1\n          0   0   0\n          0   0   0   0   0\n3\n4\n"
              "   3  1\n          1   1   1\n          1   1   1   1   1\n5\n.\n-e\n-q\n");

    const std::pair<const char*, const char*> labels[] = {{"DH", "ri0"},    {"RIL", "ri1"},     {"F2", "SF2"},
                                                          {"F", "SF2"},     {"FFF", "SF4"},     {"B1", "B1"},
                                                          {"B1B1B1", "B13"}, {"B2", "B2"},     {"BC1", "B1"}};
    for (const auto& [name, label] : labels) EXPECT_EQ(data::cart_cross_label(name), label) << name;
    for (const char* name : {"RIX", "B1B2", "FFFFFFFFF", ""}) {
        EXPECT_THROW_MSG(data::cart_cross_label(name), "Invalid population type for saving format of Cart!") << name;
    }
    // Every label reads back as the population word it came from.
    for (const char* name : {"DH", "F2", "FF", "FFF", "B1B1B1", "B2"}) {
        std::string label = data::cart_cross_label(name);
        for (char& c : label) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(data_creator::cart_cross_word(label, "x"), name);
    }
}

TEST_F(PopdataTest, RoundTripsThroughEveryFormat) {
    const std::string map = testutil::scratch_path("rt.map"), txt = testutil::scratch_path("rt.txt");
    // Own to own: replications (averaged in the current table) and a map in
    // Morgans come back as they were read.
    const std::string rep_map =
        "_MapFunction H\n_DistanceUnit M\n_Chromosomes 1\n_MarkerNumbers 3\n*MapBegin*\nMk Ch1\n1 0\n2 0.123456789\n"
        "3 0.2\n*MapEnd*\n";
    const std::string rep_data =
        "_Population DH\n_Genotypes 3\n_Observations 5\n_TotalMarker 3\n_TraitNumber 1\n_MarkerCode P1=A P2=B\n"
        "_Environments no\n_Replications yes\n*MarkerBegin*\n#ind m1 m2 m3;\nL1 A A B;\nL2 B . B;\nL3 A B A;\n"
        "*MarkerEnd*\n*TraitBegin*\nrep ind y;\nR1 L1 1;\nR2 L1 2;\nR1 L2 3.25;\nR2 L2 4;\nR1 L3 7;\n*TraitEnd*\n";
    auto own = build(0, write_file("r.map", rep_map), write_file("r.txt", rep_data));
    own->Save(0, map, txt);
    EXPECT_NE(testutil::read_file(map).find("_DistanceUnit\tM\n"), std::string::npos);
    auto back = build(0, map, txt);
    popdata::expect_same_population(*own, *back, "own to own");
    EXPECT_EQ(back->_obs_origin[0], (std::vector<std::string>{"1", "2", "3.25", "4", "7"}));
    EXPECT_EQ(back->_rep_data_origin, own->_rep_data_origin);
    EXPECT_DOUBLE_EQ(back->_M_dst[0][1], own->_M_dst[0][1]);
    // Replications as blocks are written as blocks.
    std::string blocks = rep_data;
    blocks.replace(blocks.find("_Replications yes"), 17, "_Replications yes B");
    build(0, write_file("r.map", rep_map), write_file("rb.txt", blocks))->Save(0, map, txt);
    EXPECT_NE(testutil::read_file(txt).find("_Replications\tyes\tB\n"), std::string::npos);
    g_Block = false;
    auto blocked = build(0, map, txt);
    EXPECT_TRUE(g_Block);
    // The rows as read come back whole; the lines' means, adjusted for the
    // blocks, are the observations.
    EXPECT_EQ(blocked->_obs_num_origin, 5);
    EXPECT_EQ(blocked->_obs_num, 3);

    // Own to Cartographer and back; Cartographer to own.
    for (const std::string stem : {"f2_formats", "bc_formats"}) {
        auto a = build(0, fixture(stem + ".map"), fixture(stem + ".txt"));
        a->Save(1, map, txt);
        popdata::expect_same_population(*a, *build(1, map, txt), stem + " own to Cartographer");
        auto c = build(1, fixture(stem + "_cart.map"), fixture(stem + "_cart.cro"));
        c->Save(0, map, txt);
        popdata::expect_same_population(*c, *build(0, map, txt), stem + " Cartographer to own");
    }
    // A population without a Cartographer word writes no file.
    auto dh = build(0, write_file("r.map", rep_map), write_file("r.txt", rep_data));
    dh->_popu_name = "RIX";
    const std::string fresh = testutil::scratch_path("none.cro");
    EXPECT_THROW_MSG(dh->save_data_file_Cart(fresh), "Invalid population type for saving format of Cart!");
    EXPECT_FALSE(std::ifstream(fresh).good());
    // A write that fails ends with the message; open failures keep theirs.
    // Both give the system's reason after it.
    EXPECT_THROW_MSG(dh->save_map_file_VNK("/dev/full"), "Can not write file \"/dev/full\"! No space left on device.");
    const std::string gone = " The folder \"/nonexistent/\" does not exist.";
    EXPECT_THROW_MSG(dh->save_data_file_VNK("/nonexistent/d.txt"), "Can not open a file to save data!" + gone);
    EXPECT_THROW_MSG(dh->save_map_file_Cart("/nonexistent/d.map"),
                     "Can not open the file to save map information!" + gone);
}

TEST_F(PopdataTest, SavedFilesMapAsTheOwnFiles) {
    const std::string own = popdata::report_of(0, fixture("f2_formats.map"), fixture("f2_formats.txt"));
    const std::string map = testutil::scratch_path("s.map"), txt = testutil::scratch_path("s.txt");
    // The Cartographer and MapMaker pairs saved as own files.
    const std::pair<const char*, const char*> pairs[] = {{"f2_formats_cart.map", "f2_formats_cart.cro"},
                                                         {"f2_formats_maker.map", "f2_formats_maker.raw"}};
    for (long form = 1; form <= 2; ++form) {
        build(form, fixture(pairs[form - 1].first), fixture(pairs[form - 1].second))->Save(0, map, txt);
        EXPECT_EQ(popdata::report_of(0, map, txt), own) << form;
    }
    // The own files saved as Cartographer files, read back as such.
    build(0, fixture("f2_formats.map"), fixture("f2_formats.txt"))->Save(1, map, txt);
    EXPECT_EQ(popdata::report_of(1, map, txt), own);
}
