// The QTL Cartographer and MapMaker/QTL readers: the cross words, the map
// and data cases of both formats, and the same population read from the own
// files and from both outside formats (tools/make-example.py --formats all,
// tests/data/popdata/{f2,bc}_formats*) into equal fields and equal reports.
#include <gtest/gtest.h>

#include <memory>

#include "common/StrFunc.h"
#include "data/data_creator.h"
#include "doubles/population_files.h"
#include "engine/Varnex.h"
#include "popdata_util.h"

namespace {

using popdata::PopdataTest;
using popdata::write_file;

std::string fixture(const std::string& name) { return testutil::data_path("popdata/" + name); }

std::unique_ptr<data> build(long form, const std::string& map, const std::string& dat) {
    return testdoubles::load_population(map, dat, form);
}

// A plain F2 object that reads only the map of the given format.
std::string map_message(long form, const std::string& text) {
    // The numbers 5 and {0} are the type and path that the factory expects for F2. Form 1 goes to
    // the Cartographer reader and other values to the MapMaker one; the callers take an empty
    // result to mean that nothing was thrown.
    data d(form, 5, {0});
    const std::string path = write_file(form == 1 ? "m.cmap" : "m.mmap", text);
    return testutil::thrown_message([&] { form == 1 ? d.read_map_file_Cart(path) : d.read_map_file_Maker(path); });
}

// ---- a small Cartographer map: chromosomes of 3 and 2 markers ----
std::string cart_map(const std::string& head, const std::string& rows, const std::string& numbers,
                     const std::string& tail = "-e ChromosomeNames\n") {
    // head holds optional lines such as "-f 2" and "-u m", rows the distance table and numbers the
    // marker counts behind the bar. tail is the last line of the chromosome names, so a test can
    // vary its blanks. The marker names are fixed at 3 and 2, whatever counts are passed.
    return "#comment\n" + head + "-c 2\n-i 5\n#\n          |   Chromosome---->\n"
           "--------\nMarker    |  1  2\n--------\n" +
           rows + "--------\n-Number   |" + numbers +
           "\n\n-b MarkerNames\n 1 1 a1\n 1 2 a2\n 1 3 a3\n 2 1 b1\n 2 2 b2\n-e MarkerNames\n"
           "-b ChromosomeNames\n 1 chrA1\n 2 chrB2\n" +
           tail;
}
// One row per marker position and one column per chromosome. In row 1, 10.5 lies between a1 and a2
// and 20.0 between b1 and b2; in row 2, 0.0 is the distance from a2 to a3, while 0.0000 fills the
// column of the shorter chromosome.
const std::string kRows = "-l 0 | 0.0000 0.0000\n-l 1 | 10.5 20.0\n-l 2 | 0.0 0.0000\n-l 3 | 0.0000\n";

}  // namespace

TEST_F(PopdataTest, CrossWordsOfBothFormats) {
    // SF3 becomes FF in the factory's path notation, while SF2 becomes the plain word F2. In a
    // three-character backcross word the first digit is the parent and the second the count: B12
    // is B1 twice, B23 is B2 three times. Below, B10 fails on its count of 0 and B5 on its parent.
    const std::pair<const char*, const char*> read[] = {{"RI0", "DH"}, {"RI1", "RI"}, {"SF2", "F2"},
                                                        {"RF2", "F2"}, {"SF3", "FF"}, {"B12", "B1B1"},
                                                        {"B2", "B2"},  {"B23", "B2B2B2"}};
    for (const auto& [word, popu] : read) EXPECT_EQ(data_creator::cart_cross_word(word, "f.cro"), popu) << word;
    for (const char* word : {"RI2", "RF3", "SF1", "B5", "B10", "SF", "XX"}) {
        EXPECT_THROW_MSG(data_creator::cart_cross_word(word, "f.cro"),
                         std::string("Invalid population type \"") + word +
                             "\" after \"-cross\" in the data file \"f.cro\"!");
    }
    // The pre-scan of the factory reads the word of the file.
    EXPECT_EQ(data_creator::read_popu_type(1, write_file("c.cro", "-cross sf3\n")), "FF");
    const std::string ri2 = write_file("c.cro", "-cross RI2\n");
    EXPECT_THROW_MSG(data_creator::read_popu_type(1, ri2),
                     "Invalid population type \"RI2\" after \"-cross\" in the data file \"" + ri2 + "\"!");

    const std::pair<const char*, const char*> maker[] = {
        {"data type f2 intercross", "F2"}, {"Data Type F2 Backcross", "B1"}, {"data type ri self", "RI"}};
    for (const auto& [line, popu] : maker) {
        // An empty line stands before the keyword line, so the reader may not rely on the first
        // line of the file.
        EXPECT_EQ(data_creator::read_popu_type(2, write_file("k.raw", std::string("\n") + line + "\n")), popu);
    }
    const std::string sib = write_file("k.raw", "data type ri sib\n");
    EXPECT_THROW_MSG(data_creator::read_popu_type(2, sib),
                     "The data type \"RI SIB\" in the data file \"" + sib +
                         "\" is not read: only \"f2 intercross\", \"f2 backcross\" and \"ri self\" are!");
}

TEST_F(PopdataTest, CartographerMap) {
    data d(1, 5, {0});
    // Starts from 1 so that the change to 2 by "-f 2" is visible in the global as well as in the
    // object's letter K.
    g_map_function = 1;
    d.read_map_file_Cart(write_file("m.cmap", cart_map("-f 2\n-u m\n", kRows, " 3 2")));
    EXPECT_EQ(d._LG_num, 2);
    EXPECT_EQ(d._mk_num_per_LG, (std::vector<long>{3, 2}));
    EXPECT_EQ(d._map_func, "K");
    EXPECT_EQ(g_map_function, 2);
    EXPECT_DOUBLE_EQ(d._dst_factor, 100.0);
    // Morgans times 100; a 0 behind the first marker becomes 0.01 cM; rows as
    // long as the longest chromosome, -10 where a chromosome has no marker.
    ASSERT_EQ(d._M_dst.size(), 2u);
    // 10.5 and 20.0 of row 1 become 1050 and 2000. Chromosome 2 has two markers, so its third
    // entry is the filler.
    EXPECT_EQ(d._M_dst[0], (std::vector<double>{0.0, 1050.0, 0.01}));
    EXPECT_EQ(d._M_dst[1], (std::vector<double>{0.0, 2000.0, -10.0}));
    EXPECT_EQ(d._mk_name[0], (std::vector<std::string>{"a1", "a2", "a3"}));
    // Labels come out in capitals, though the file has chrA1 and chrB2; marker names keep their
    // small letters.
    EXPECT_EQ(d._LG_label, (std::vector<std::string>{"CHRA1", "CHRB2"}));
    EXPECT_EQ(d._LG_name, (std::vector<std::string>{"1", "2"}));

    // No "-f": the map function stays; no chromosome names: Ch1, Ch2.
    g_map_function = 1;
    data e(1, 5, {0});
    std::string plain = cart_map("", kRows, " 3 2");
    plain = plain.substr(0, plain.find("-b ChromosomeNames"));
    e.read_map_file_Cart(write_file("p.cmap", plain));
    EXPECT_EQ(g_map_function, 1);
    EXPECT_EQ(e._map_func, "H");
    EXPECT_EQ(e._LG_label, (std::vector<std::string>{"Ch1", "Ch2"}));
    // One blank or several in the block lines.
    data g(1, 5, {0});
    g.read_map_file_Cart(write_file("b.cmap", cart_map("-u C\n", kRows, " 3 2", "-e  ChromosomeNames\n")));
    EXPECT_EQ(g._LG_label[1], "CHRB2");

    struct Case {
        std::string head, rows, numbers, message;
    };
    // Two chromosomes need two words in each distance row: a third word is too many and a lone one
    // leaves 1 absent. Line numbers in these messages count from the table, with 2 for row -l 0
    // and 3 for row -l 1. A count of 1 marker is refused as invalid.
    const Case cases[] = {
        {"-f 0\n", kRows, " 3 2", "Invalid map function after \"-f\" in map file!"},
        {"-f 9\n", kRows, " 3 2", "Invalid map function after \"-f\" in map file!"},
        {"-u cm\n", kRows, " 3 2", "Incorrect distance unit in the map file!"},
        {"", kRows, " 3", "1 marker number(s) absent after \"-Number\" in map file!"},
        {"", kRows, " 3 1", "The 2th marker number after \"-Numbers\" is invalid in map file!"},
        {"", "-l 0 | 0.0000 0.0000\n-l 1 | 10.5 20.0 7\n", " 3 2", "Too many distances specified in line 3 in map file!"},
        {"", "-l 0 | 0.0000\n", " 3 2", "1 distance(s) absent in line 2 in map file!"},
        {"", "-l 0 | 0.0000 0.0000\n-l 1 | 10.5 abc\n", " 3 2", ""},
        {"", "-l 0 | 0.0000 0.0000\n-l 1 | 10.5 20.0\n", " 3 2", ""},
    };
    for (const Case& c : cases) {
        const std::string msg = map_message(1, cart_map(c.head, c.rows, c.numbers));
        // An empty message in the table means that some refusal is required but its wording is
        // left open.
        if (c.message.empty()) {
            EXPECT_FALSE(msg.empty()) << c.rows;
        } else {
            EXPECT_EQ(msg, c.message) << c.head << c.rows << c.numbers;
        }
    }
    // Without the separator word one count is taken for it.
    std::string no_bar = cart_map("", kRows, " 3 2");
    // The first word after "-Number" is skipped as the bar. In "3 2" that costs the 3, the 2
    // becomes the count of chromosome 1, and one count is absent.
    no_bar.replace(no_bar.find("| 3 2"), 5, "3 2");
    EXPECT_EQ(map_message(1, no_bar), "1 marker number(s) absent after \"-Number\" in map file!");
    // Extra 0.0000 pads beside the expected values are passed over.
    data h(1, 5, {0});
    // Row 1 has three words for two chromosomes; 0.0000 is dropped and 20.0 goes to chromosome 2.
    // No "-u" line is given and the distances keep their values, 10.5 and not 1050.
    h.read_map_file_Cart(
        write_file("z.cmap", cart_map("", "-l 0 | 0.0000 0.0000\n-l 1 | 10.5 0.0000 20.0\n-l 2 | 5 0.0000\n-l 3 | 0.0000\n",
                                      " 3 2")));
    EXPECT_EQ(h._M_dst[0], (std::vector<double>{0.0, 10.5, 5.0}));
    EXPECT_EQ(h._M_dst[1], (std::vector<double>{0.0, 20.0, -10.0}));
    // A table that stops short, a table row too many, a name line of a
    // chromosome that is not there.
    EXPECT_NE(map_message(1, cart_map("", "-l 0 | 0.0000 0.0000\n-l 1 | 10.5 20.0\n", " 3 2"))
                  .find("1 distance line(s) absent for the 1th chromosome"),
              std::string::npos);
    EXPECT_NE(map_message(1, cart_map("", kRows + "-l 4 |\n", " 3 2")).find("Too many distance rows in line"),
              std::string::npos);
    std::string bad_name = cart_map("", kRows, " 3 2");
    bad_name.replace(bad_name.find(" 2 2 b2"), 7, " 3 2 b2");
    EXPECT_NE(map_message(1, bad_name).find("Invalid chromosome \"3\" of a marker name in line"), std::string::npos);
}

namespace {

// A MapMaker map: markers m0..m4 listed, chromosomes of 3 and 2.
std::string maker_map(const std::string& units, const std::string& chr1, const std::string& chr2) {
    // chr1 and chr2 are two lines each: the marker indices, counted from 0 in the order of the
    // list, then the distances between neighbours. The blank line, the extra word behind m4 and
    // the lines after the distances are there to be passed over.
    return "*OrderInfo:\n*m0 1\n*m1 1\n\n*m2 1\n*m3 2\n*m4 2 x\n*end\n*Units: " + units +
           "\n*Chromosomes: 2\n*c1 3\n" + chr1 + "\nposition line\n\n*C2 2\n" + chr2 + "\nlast\n*MapFunc: 1\n";
}

}  // namespace

TEST_F(PopdataTest, MapMakerMap) {
    data d(2, 5, {0});
    d.read_map_file_Maker(write_file("m.mmap", maker_map("1", "2 0 1\n0.1 0", "4 3\n0.25")));
    EXPECT_EQ(d._ttl_mk_num, 5);
    // The indices 2 0 1 pick m2, m0 and m1 from the list, so the order on the chromosome is that
    // of the index line and not that of the list.
    EXPECT_EQ(d._mk_name[0], (std::vector<std::string>{"m2", "m0", "m1"}));
    EXPECT_EQ(d._mk_name[1], (std::vector<std::string>{"m4", "m3"}));
    // Morgans times 100, 0 becomes 0.01 cM, rows of 3 entries.
    EXPECT_EQ(d._M_dst[0], (std::vector<double>{0.0, 10.0, 0.01}));
    EXPECT_EQ(d._M_dst[1], (std::vector<double>{0.0, 25.0, -10.0}));
    EXPECT_EQ(d._LG_label, (std::vector<std::string>{"c1", "C2"}));
    // The number 1 after "*MapFunc:" gives K, for which a Cartographer map has 2; the global takes
    // 2 in both cases.
    EXPECT_EQ(d._map_func, "K");
    EXPECT_EQ(g_map_function, 2);
    data e(2, 5, {0});
    e.read_map_file_Maker(write_file("c.mmap", maker_map("0.01", "0 1 2\n5 6", "3 4\n7")));
    EXPECT_EQ(e._M_dst[0], (std::vector<double>{0.0, 5.0, 6.0}));
    // The unit 0.01 is a centimorgan in Morgans, so the factor is 0.01 * 100 = 1 and the distances
    // 5 and 6 stay as they are.
    EXPECT_DOUBLE_EQ(e._dst_factor, 1.0);

    struct Case {
        std::string units, chr1, chr2, message;
    };
    // Five markers have the indices 0 to 4, so 5 is out of range. A marker may be placed once in
    // the whole map: index 0 on chromosome 2 is refused because chromosome 1 has it. The messages
    // count markers and chromosomes from 1.
    const Case cases[] = {
        {"0.1", "0 1 2\n5 6", "3 4\n7", "Invalid distance unit specified in map file!"},
        {"1", "0 1 2\n5 6", "3 0\n7", "Repeated marker specified in chromosome 2!"},
        {"1", "0 1 1\n5 6", "3 4\n7", "Repeated marker specified in chromosome 1!"},
        {"1", "0 1 5\n5 6", "3 4\n7", "Invalid marker index in marker 3 of chromosome 1!"},
    };
    for (const Case& c : cases) EXPECT_EQ(map_message(2, maker_map(c.units, c.chr1, c.chr2)), c.message) << c.chr1;
    EXPECT_NE(map_message(2, maker_map("1", "0 1\n5 6", "3 4\n7")).find("1 marker index(es) absent in line"),
              std::string::npos);
    EXPECT_NE(map_message(2, maker_map("1", "0 1 2\n5", "3 4\n7")).find("1 distance(s) absent in line"),
              std::string::npos);
}

namespace {

const std::string kMakerMap = maker_map("0.01", "0 1 2\n5 6", "3 4\n7");

// Five individuals at the five markers m0..m4 of kMakerMap.
std::string maker_data(const std::string& second, const std::string& markers, const std::string& traits) {
    // second is the line of counts, individuals, markers and traits in that order, optionally
    // followed by the word symbols and the definitions.
    return "data type f2 intercross\n" + second + "\n" + markers + traits;
}
const std::string kMarkers = "*m0 ABH\n  CD\n*m1 AAAAA\n*m2   --BBB\n*m3 HHHHH *m4 AB-HA\n";

data read_maker(const std::string& text) {
    data d(2, 5, {0});
    // The map must be read first: the data file gives markers by name, and the reader looks the
    // names up among those of the map.
    d.read_map_file_Maker(write_file("k.mmap", kMakerMap));
    d.read_data_file_Maker(write_file("k.raw", text));
    return d;
}

}  // namespace

TEST_F(PopdataTest, MapMakerData) {
    data d = read_maker(maker_data("5 5 2", kMarkers, "*y 1 2 - 4\n 5 *z 1 2 3 4 5\n"));
    EXPECT_EQ(d._popu_name, "F2");
    EXPECT_EQ(d._geno_name, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    // C is "not A" (F1P2, code 5), D "not B" (F1P1, code 4); a run may go
    // on over words.
    const char expect_m0[] = {'1', '2', '3', '5', '4'};
    for (int g = 0; g < 5; ++g) EXPECT_EQ(d._geno[0][g][0], expect_m0[g]) << g;
    EXPECT_EQ(d._geno[0][0][2], '.');
    EXPECT_EQ(d._geno[1][2][1], '.');  // m4 of line 3
    EXPECT_EQ(d._trait_name, (std::vector<std::string>{"y", "z"}));
    // The hyphen becomes a dot, and the 5 on the next line still belongs to y. The missing value
    // keeps its place, so index 2 is recorded and the later values do not shift.
    EXPECT_EQ(d._obs[0], (std::vector<std::string>{"1", "2", ".", "4", "5"}));
    EXPECT_EQ(d._missed_obs[0], (std::vector<long>{2}));
    EXPECT_EQ(d._obs_origin, d._obs);
    EXPECT_EQ(d._indi_data_origin, d._geno_name);

    // Own symbols for the six standard ones.
    data s = read_maker(maker_data("5 5 1 symbols 0=A 2=B 1=H x=C y=D .=-", "*m0 0.1yx *m1 00000 *m2 22222 *m3 00000 *m4 11111\n",
                                   "*y 1 2 3 4 5"));
    // The first individual has the symbols 0, 0 and 2 at m0, m1 and m2, which the second line
    // defines as A, A and B; they are stored as 1, 1 and 2.
    EXPECT_EQ(std::string(s._geno[0][0].begin(), s._geno[0][0].end()), "112");
    EXPECT_EQ(s._geno[0][1][0], '.');
    EXPECT_EQ(s._geno[0][2][0], '3');
    EXPECT_EQ(s._geno[0][3][0], '4');  // y stands for D
    EXPECT_EQ(s._geno[0][4][0], '5');

    struct Case {
        std::string second, markers, traits, message;
    };
    const std::string T = "*y 1 2 3 4 5\n";
    // Defining C twice leaves D without a symbol, and Q is not one of the six standard letters.
    // The map has five markers, so the count 4 in "5 4 1" disagrees.
    const Case cases[] = {
        {"5 5 1 symbols 0=A 2=B 1=H x=C y=D", kMarkers, T, "Not enough self-defined marker type specified in data file!"},
        {"5 5 1 symbols 0=A 2=B 1=H x=C y=Q .=-", kMarkers, T, "Invalid self-defined marker type!"},
        {"5 5 1 symbols 0=A 2=B 1=H x=C y=C .=-", kMarkers, T,
         "There are some marker types which still haven't been defined!"},
        {"5 4 1", kMarkers, T, "The total marker number are not the same in the map and data files!"},
        {"5 5", kMarkers, T, "Not enough parameters specified in line two!"},
        {"5 5 1", "*m0 ABHCD *m9 AAAAA\n", T, "The NO. 2 marker name cannot be found in map file!"},
        {"5 5 1", "*m0 ABHCX *m1 AAAAA\n", T, "Invalid marker type exist at marker 1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(testutil::thrown_message([&] { read_maker(maker_data(c.second, c.markers, c.traits)); }), c.message)
            << c.second << " " << c.markers;
    }
    // Short and long runs, a marker given twice, a trait short of values.
    const std::pair<std::string, std::string> faults[] = {
        {"*m0 ABH *m1 AAAAA *m2 AAAAA *m3 AAAAA *m4 AAAAA\n" + T, "The marker \"m0\" has 3 genotypes in line"},
        {"*m0 ABHHHH *m1 AAAAA\n" + T, "The marker \"m0\" has more than 5 genotypes in line"},
        {"*m0 AAAAA *m0 AAAAA\n" + T, "The marker \"m0\" is given twice in line"},
        {kMarkers + "*y 1 2 3\n", "The trait \"y\" has 3 values in the data file"},
        {kMarkers + "*y 1 2 3 x4 5\n", "Invalid trait value \"x4\" of trait \"y\" of ind. 4 in the data file"},
    };
    // Messages are compared by their beginning, because the rest holds a line number or a path.
    for (const auto& [body, message] : faults) {
        const std::string msg = testutil::thrown_message([&] { read_maker(maker_data("5 5 1", body, "")); });
        EXPECT_EQ(msg.rfind(message, 0), 0u) << msg;
    }
}

namespace {

// A Cartographer cross-data file for kCartMap (5 markers: 3 + 2).
std::string cart_data(const std::string& cross, const std::string& records, const std::string& names = "1 y\n-otraits 0\n") {
    // Three individuals, and 6 after "-p", one more than the five markers of the map. names must
    // bring its own closing line "-otraits"; two of the fault cases leave out the trait name or
    // that line.
    return "-n 3\n-p 6\n-cross " + cross + "\n-traits 1\n-Names of the traits...\n" + names + "-s\n" + records +
           "-e\n-q\n";
}

data read_cart(const std::string& text, long type = 5) {
    data d(1, type, {0});
    d.read_map_file_Cart(write_file("c.cmap", cart_map("", kRows, " 3 2")));
    d.read_data_file_Cart(write_file("c.cro", text));
    return d;
}

}  // namespace

TEST_F(PopdataTest, CartographerData) {
    // A record is the individual's number, one more word, five marker codes and the trait value.
    // Individual 1 has the codes 2, 0, 1, 12 and 10, stored as 1 to 5 in that order. The second
    // record breaks after two words; its -1 is a missing genotype.
    const std::string recs = "1 1 2 0 1 12 10 3.5\n2 1\n -1 2 2 2 2 .\n3 1 0 0 0 0 0 7 \n";
    data d = read_cart(cart_data("RF2", recs));
    EXPECT_EQ(d._popu_name, "F2");
    EXPECT_EQ(d._geno_name, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(std::string(d._geno[0][0].begin(), d._geno[0][0].end()), "123");
    EXPECT_EQ(std::string(d._geno[1][0].begin(), d._geno[1][0].end()), "45");
    EXPECT_EQ(d._geno[0][1][0], '.');
    EXPECT_EQ(d._obs[0], (std::vector<std::string>{"3.5", ".", "7"}));
    EXPECT_EQ(d._missed_obs[0], (std::vector<long>{1}));
    EXPECT_EQ(d._geno_idx[0], (std::vector<long>{0, 2}));
    EXPECT_EQ(d._obs_origin, d._obs);
    EXPECT_EQ(d._indi_data_origin, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(d._rep_num, 1);
    EXPECT_EQ(d._env_num, 1);
    // "#From" ends the names too; other traits are read past.
    data o = read_cart(cart_data("SF2", "1 1 2 2 2 2 2 1 9\n2 1 2 2 2 2 2 2 9\n3 1 2 2 2 2 2 3 9\n",
                                 "1 y\n-otraits 1\n"));
    EXPECT_EQ(o._obs[0], (std::vector<std::string>{"1", "2", "3"}));

    // Individual numbers have to run 1, 2, 3 in the order of the records, so both a swap and a
    // jump to 4 are refused at the record where the order breaks. With two records for "-n 3" one
    // is absent.
    const std::pair<std::string, std::string> faults[] = {
        {cart_data("RF2", "1 1 2 2 2 2 2 1\n3 1 2 2 2 2 2 1\n2 1 2 2 2 2 2 1\n"),
         "Invalid individual number \"3\" of the 2th record in line"},
        {cart_data("RF2", "1 1 2 2 2 2 2 1\n2 1 2 2 2 2 2 1\n4 1 2 2 2 2 2 1\n"),
         "Invalid individual number \"4\" of the 3th record"},
        {cart_data("RF2", "1 1 2 2 2 2 2 1\n2 1 2 2 2 2 2 1\n3 1 2 2 7 2 2 1\n"),
         "Invalid marker type at marker \"a3\" of ind. 3 in data file!"},
        {cart_data("RF2", "1 1 2 2 2 2 2 1\n2 1 2 2 2 2 2 1\n"), "1 record(s) absent in the data file"},
        {cart_data("RF2", "1 1 2 2 2 2 2 1\n2 1 2 2 2 2 2 1\n3 1 2 2\n"), "The 3th record in line"},
        {cart_data("RF2", "1 1 2 2 2 2 2 NA\n2 1 2 2 2 2 2 1\n3 1 2 2 2 2 2 1\n"),
         "Invalid trait value \"NA\" of trait \"y\" of ind. 1"},
        {cart_data("RF2", "", "1 y\n"), "There is something wrong after \"-Names of the traits\" in data file!"},
        {cart_data("RF2", "", "-otraits 0\n"), "1 trait name(s) absent in the data file!"},
    };
    for (const auto& [text, message] : faults) {
        const std::string msg = testutil::thrown_message([&] { read_cart(text); });
        EXPECT_EQ(msg.rfind(message, 0), 0u) << msg;
    }
    // A backcross to P1 has no P2 homozygote.
    const std::string bc = testutil::thrown_message(
        [&] { read_cart(cart_data("B1", "1 1 2 2 2 2 1 1\n2 1 2 0 2 2 2 1\n3 1 2 2 2 2 2 1\n"), 2); });
    // Code 1 of individual 1 is a heterozygote and passes; code 0 of individual 2 is the first
    // that this cross cannot produce.
    EXPECT_EQ(bc.rfind("The marker code \"0\" of marker \"a2\" from ind. 2 is a homozygote", 0), 0u) << bc;
    EXPECT_EQ(testutil::thrown_message([&] {
                  data e(1, 5, {0});
                  e.read_map_file_Cart(write_file(
                      "c.cmap", cart_map("", "-l 0 | 0 0\n-l 1 | 1 2\n-l 2 | 0.0000 0.0000\n", " 2 2")));
              }),
              "More marker names in chromosome 1than the number defined before!");
}

TEST_F(PopdataTest, ThreeFormatsGiveOnePopulation) {
    for (const std::string stem : {"f2_formats", "bc_formats"}) {
        const auto own = build(0, fixture(stem + ".map"), fixture(stem + ".txt"));
        const auto cart = build(1, fixture(stem + "_cart.map"), fixture(stem + "_cart.cro"));
        const auto maker = build(2, fixture(stem + "_maker.map"), fixture(stem + "_maker.raw"));
        popdata::expect_same_population(*own, *cart, stem + " Cartographer");
        popdata::expect_same_population(*own, *maker, stem + " MapMaker");
    }
    // Own files read as Cartographer files: a message naming the file, no object.
    const std::string txt = fixture("f2_formats.txt");
    // Both exceptions name the data file although the map is in the wrong format too: the design
    // word is looked for before the map is read.
    EXPECT_THROW_MSG(build(1, fixture("f2_formats.map"), txt),
                     "Can not find the key word \"-cross\" in the data file \"" + txt + "\"!");
    EXPECT_THROW_MSG(build(2, fixture("f2_formats.map"), txt),
                     "Can not find the key word \"data type\" in the data file \"" + txt + "\"!");
}

TEST_F(PopdataTest, ReportsOfTheThreeFormatsAgree) {
    for (const std::string stem : {"f2_formats", "bc_formats"}) {
        const std::string own = popdata::report_of(0, fixture(stem + ".map"), fixture(stem + ".txt"));
        // Without this, three reports that are all empty would compare equal.
        ASSERT_NE(own.find("QTL"), std::string::npos);
        EXPECT_EQ(popdata::report_of(1, fixture(stem + "_cart.map"), fixture(stem + "_cart.cro")), own) << stem;
        EXPECT_EQ(popdata::report_of(2, fixture(stem + "_maker.map"), fixture(stem + "_maker.raw")), own) << stem;
    }
}
