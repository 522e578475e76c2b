// Reading the own map format and the map geometry answered from it.
#include <gtest/gtest.h>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "popdata_util.h"
#include "test_util.h"

using popdata::PopdataTest;
using popdata::write_file;

namespace {

// Header of a 2-chromosome map (3 and 5 markers) with a replaceable table.
std::string map35(const std::string& table, const std::string& head = "_Chromosomes 2\n_MarkerNumbers 3 5\n") {
    return head + "*MapBegin*\n" + table + "*MapEnd*\n";
}

// Each distance is the gap to the preceding marker, not a position, so 10.1 may follow 12.5. From
// rank 4 on the first chromosome has no markers left, and the single value in a row belongs to the
// second.
const char* const kTable35 = "Marker# Ch1 Ch2\n1 0.0 0.0\n2 12.5 8.0\n3 10.1 9.9\n4 7.3\n5 11.0\n";

}  // namespace

TEST_F(PopdataTest, RaggedTableOfThreeAndFiveMarkers) {
    data d;
    d.read_map_file_VNK(testutil::data_path("popdata/map35.map"));
    d.calcu_ttl_dst();
    // A fatal check, because the lines below index the distance table by chromosome and would read
    // out of range if fewer than two were read.
    ASSERT_EQ(d._LG_num, 2);
    EXPECT_EQ(d._mk_num_per_LG, (std::vector<long>{3, 5}));
    EXPECT_EQ(d._LG_label, (std::vector<std::string>{"Ch1", "Ch2"}));
    // The label keeps the column title as written, while the name keeps just the characters
    // allowed in a chromosome name: "Ch1" gives "1", and "Chr01" in the next test also gives "1".
    EXPECT_EQ(d._LG_name, (std::vector<std::string>{"1", "2"}));
    // Rows padded to the longest chromosome with a negative placeholder.
    EXPECT_EQ(d._M_dst[0], (std::vector<double>{0.0, 12.5, 10.1, -10.0, -10.0}));
    EXPECT_EQ(d._M_dst[1], (std::vector<double>{0.0, 8.0, 9.9, 7.3, 11.0}));
    // The total must leave out the -10 placeholders: 22.6 for the first chromosome plus 36.2 for
    // the second is 58.8.
    EXPECT_DOUBLE_EQ(d.ttl_dst(), 12.5 + 10.1 + 8.0 + 9.9 + 7.3 + 11.0);
    EXPECT_EQ(d._map_func, "H");
    EXPECT_EQ(d._dst_unit, "CM");
}

TEST_F(PopdataTest, MapKeywordsAnyCaseCommasAndUnits) {
    data d;
    // Mixed case, separators, a title line, distances in Morgans.
    const std::string text =
        "My title line\n_chromosomes 1,\n_MARKERNUMBERS\t3;\n_mapfunction k\n_distance m\n*mapbegin*\n"
        "rank,Chr01\n1,0\n2,0.125\n3;0\n*mapend*\n";
    // Comma, semicolon and tab must all part words here just as blanks do, and the title line,
    // which holds no keyword, must be passed over without an error.
    d.read_map_file_VNK(write_file("m.map", text));
    EXPECT_EQ(g_map_function, 2);
    EXPECT_EQ(d._map_func, "K");
    // The factor turns file distances into centimorgans on reading, so everything stored in the
    // table is in cM whatever unit the file used.
    EXPECT_DOUBLE_EQ(d._dst_factor, 100.0);
    EXPECT_EQ(d._LG_name, (std::vector<std::string>{"1"}));
    // 0.125 M is 12.5 cM; a 0 after the first row becomes 0.0001.
    EXPECT_DOUBLE_EQ(d._M_dst[0][0], 0.0);
    EXPECT_DOUBLE_EQ(d._M_dst[0][1], 12.5);
    EXPECT_DOUBLE_EQ(d._M_dst[0][2], 0.0001);

    // Without _MapFunction a second read keeps the map function in force.
    data e;
    // The object is new, so the value 2 expected below can come only from the global that the
    // first read left behind.
    e.read_map_file_VNK(write_file("m2.map", "_Chromosomes 1\n_MarkerNumbers 2\n*MapBegin*\nr X\n1 0\n2 5\n*MapEnd*\n"));
    EXPECT_EQ(g_map_function, 2);
    // The letter belongs to the object and the number is global: without the keyword the letter is
    // H while the global still holds the 2 set by K. The letter alone therefore does not tell
    // which function is in force.
    EXPECT_EQ(e._map_func, "H");
    EXPECT_EQ(e._dst_unit, "cM");
    EXPECT_EQ(e._LG_name, (std::vector<std::string>{"X"}));
}

TEST_F(PopdataTest, MapByteOrderMarkAndLineEnds) {
    // The first keyword must be seen behind a byte-order mark, and lines
    // ended by CR alone or CR LF must read as lines.
    const std::string lf = "_MapFunction K\n_Chromosomes 1\n_MarkerNumbers 3\n*MapBegin*\nr X\n1 0\n2 4.5\n3 6\n*MapEnd*\n";
    // Rebuilds the same text with another line end, so that the three forms differ in nothing else
    // and must give the same map.
    auto with_ends = [&](const std::string& end) {
        std::string t;
        for (char c : lf) t += c == '\n' ? end : std::string(1, c);
        return t;
    };
    for (const std::string& text : {"\xEF\xBB\xBF" + lf, with_ends("\r"), with_ends("\r\n"), "\xEF\xBB\xBF" + with_ends("\r")}) {
        // The reset gives the check its force. A read that misses the keyword leaves the global
        // alone, so without it the 2 from the previous pass would hide a first keyword lost behind
        // the byte-order mark.
        g_map_function = 0;
        data d;
        d.read_map_file_VNK(write_file("bom.map", text));
        EXPECT_EQ(g_map_function, 2);
        EXPECT_EQ(d._M_dst[0], (std::vector<double>{0.0, 4.5, 6.0}));
    }
    // A line without end (a device of zeros, a binary file) is refused at its bound.
    data d;
    // The second line is 1048577 characters, one more than the bound of 2^20, and has no line end.
    const std::string big = write_file("big.map", "_Chromosomes 1\n" + std::string((1 << 20) + 1, 'x'));
    EXPECT_THROW_MSG(d.read_map_file_VNK(big), "Line 2 of the map file \"" + big + "\" is longer than 1048576 characters!");
}

// Each text is broken in one place, and the reader must stop with exactly the message given.
// Changing the wording of a message or the order of the reader's checks can therefore break cases
// here.
TEST_F(PopdataTest, MapFileErrors) {
    struct Case {
        std::string text;
        std::string message;
    };
    const std::string two = "_Chromosomes 2\n_MarkerNumbers 3 5\n";
    const std::vector<Case> cases = {
        {"_MarkerNumbers 3\n*MapBegin*\n", "Can not find the keyword \"_Chromosomes\" in map file!"},
        {"_Chromosomes\n", "No number found after \"_Chromosomes\" in map file"},
        {"_Chromosomes 0\n", "Invalid chromosome number after \"_Chromosomes\" in map file!"},
        {"_Chromosomes -1\n", "Invalid chromosome number after \"_Chromosomes\" in map file!"},
        // Counts and distances are whole words; "@" stands for the file's path.
        {"_Chromosomes x\n",
         "Invalid count \"x\" after \"_Chromosomes\" in line 1 of the map file \"@\": a count is a whole number not "
         "above 2147483647!"},
        {"_Chromosomes 4294967298\n",
         "Invalid count \"4294967298\" after \"_Chromosomes\" in line 1 of the map file \"@\": a count is a whole "
         "number not above 2147483647!"},
        {"_Chromosomes 2\n_MarkerNumbers 3 5.0\n",
         "Invalid count \"5.0\" after \"_MarkerNumbers\" in line 2 of the map file \"@\": a count is a whole number "
         "not above 2147483647!"},
        {map35("Marker# Ch1 Ch2\n1 0 0\n2 1 abc\n3 1 1\n4 1\n5 1\n"),
         "Invalid distance \"abc\" of the 2th marker in the 2th chromosome in line 6 of the map file \"@\": it is "
         "not a number!"},
        {map35("Marker# Ch1 Ch2\n1 0 0\n2 1 1\n3 1 nan\n4 1\n5 1\n"),
         "Invalid distance \"nan\" of the 3th marker in the 2th chromosome in line 7 of the map file \"@\": it is "
         "not a number!"},
        {"_Chromosomes 1\n_MarkerNumbers 2\n*MapBegin*\nr " + std::string(257, 'C') + "\n",
         "The name \"" + std::string(40, 'C') + "...\" in line 4 of the map file \"@\" is longer than 256 "
         "characters!"},
        // A keyword given twice would leave one of its values unused.
        {"_MapFunction K\n" + two + "_MapFunction H\n",
         "The key word \"_MapFunction\" is given twice in line 4 of the map file \"@\"!"},
        {two + "_Chromosomes 2\n", "The key word \"_Chromosomes\" is given twice in line 3 of the map file \"@\"!"},
        {two + "_Distance cM\n_DistanceUnit M\n",
         "The key word \"_DistanceUnit\" is given twice in line 4 of the map file \"@\"!"},
        {"_Chromosomes 2\n_MarkerNumbers 3\n", "1 marker number(s) absent after \"_MarkerNumbers\" in map file!"},
        {"_Chromosomes 2\n_MarkerNumbers 3 4 5\n",
         "Too many marker number specified after \"_MarkerNumbers\" in map file!"},
        {"_Chromosomes 2\n_MarkerNumbers 1 5\n",
         "The 1th marker number after \"_MarkerNumbers\" is invalid in map file!"},
        {two + "_DistanceUnit\n", "No distance unit found after \"_DistanceUnit\" in map file"},
        {two + "_DistanceUnit mm\n", "Incorrect distance unit in the map file!"},
        {two + "_MapFunction\n", "No map function found after \"_MapFunction\" in map file"},
        {two + "_MapFunction Q\n", "Invalid map function after \"_MapFunction\" in map file!"},
        {two, "Can not find the key word \"*MAPBEGIN*\" in map file!"},
        {"_Chromosomes 2\n*MapBegin*\n", "Can not find the key word \"_MarkerNumbers\" in map file!"},
        {two + "*MapBegin*\nMarker# Ch1 Ch2\n1 0 0\n", "Can not find the key word \"*MapEnd*\"!"},
        {map35("Marker# Ch1\n"), "1 chromosome name(s) absent in map file!"},
        {map35("Marker# Ch1 Ch2 Ch3\n"), "Too many chromosome names specified in map file!"},
        {map35(""), "3 chromosome name(s) absent in map file!"},
        {map35("Marker# Ch1 Ch2\n1 0\n"), "1 distance(s) absent in line 2 in map file!"},
        {map35("Marker# Ch1 Ch2\n1 0 0\n2 1 1\n3 1 1\n4 7.3 1.0\n"),
         "Too many distances specified in line 5 in map file!"},
        {map35("Marker# Ch1 Ch2\n1 0 0\n2 1 1\n3 1 1\n4 7.3\n5 1\n6 1\n"),
         "Too many distances specified in line 7 in map file!"},
        // The table must reach the last marker rank.
        {map35("Marker# Ch1 Ch2\n1 0 0\n2 1 1\n3 1 1\n"), "2 distance line(s) absent in map file!"},
        {map35("Marker# Ch1 Ch2\n1 0 0\n2 1 200.5\n3 1 1\n4 1\n5 1\n"),
         "Invalid distance of the 2th marker in the 2th chromosome!"},
        {map35("Marker# Ch1 Ch2\n1 0 0\n2 1 1\n3 -0.5 1\n4 1\n5 1\n"),
         "Invalid distance of the 3th marker in the 1th chromosome!"},
        {"_Chromosomes 1\n_MarkerNumbers 2\n_DistanceUnit M\n*MapBegin*\nr C1\n1 0\n2 2.5\n*MapEnd*\n",
         "Invalid distance of the 2th marker in the 1th chromosome!"},
        // A label without any name character is refused by name.
        {map35("Marker# Ch1 Z\n1 0 0\n2 1 1\n3 1 1\n4 1\n5 1\n"),
         "Can not derive a chromosome name from the label \"Z\" in map file: it holds none of the characters "
         "1-9, X, Y, W!"},
        {map35("Marker# Chr0 Ch2\n1 0 0\n2 1 1\n3 1 1\n4 1\n5 1\n"),
         "Can not derive a chromosome name from the label \"Chr0\" in map file: it holds none of the characters "
         "1-9, X, Y, W!"},
    };
    for (const Case& c : cases) {
        // A new object for each case keeps what an earlier, half-finished read stored from
        // affecting the next one.
        data d;
        const std::string path = write_file("bad.map", c.text);
        std::string message = c.message;
        // The path is known only once the file is written, so it is put in here. Only the first
        // "@" is replaced, so a message can name the path once.
        if (message.find('@') != std::string::npos) message.replace(message.find('@'), 1, path);
        EXPECT_THROW_MSG(d.read_map_file_VNK(path), message) << c.text;
    }
    data d;
    EXPECT_THROW_MSG(d.read_map_file_VNK("/nonexistent/x.map"), "Can not open the map file \"/nonexistent/x.map\" !");
}

TEST_F(PopdataTest, DistanceLimitsAndZeros) {
    data d;
    // The row of rank 2 holds both edge values: 200, the largest distance accepted, and a 0 after
    // the first row.
    d.read_map_file_VNK(write_file("lim.map", map35("Marker# Ch1 Ch2\n1 0 0\n2 200 0\n3 1e-9 1\n4 1\n5 1\n")));
    EXPECT_DOUBLE_EQ(d._M_dst[0][1], 200.0);   // exactly 200 cM accepted
    EXPECT_DOUBLE_EQ(d._M_dst[1][0], 0.0);     // first row stays 0
    EXPECT_DOUBLE_EQ(d._M_dst[1][1], 0.0001);  // later 0 becomes 0.0001
    // The replacement is for zero itself and is not a lower bound: 1e-9 is smaller than the
    // substitute 0.0001 and is still kept.
    EXPECT_DOUBLE_EQ(d._M_dst[0][2], 1e-9);    // a small positive distance stays
}

TEST_F(PopdataTest, MapGeometry) {
    data d;
    d.read_map_file_VNK(write_file("g.map", map35(kTable35)));
    d.calcu_ttl_dst();
    // The map file gives counts and distances but no marker names, so the names and the total of 3
    // + 5 markers are set by hand. One name is longer than the rest to give MaxMkLength a clear
    // answer.
    d._ttl_mk_num = 8;
    d._mk_name = {{"a1", "a2", "a3"}, {"b1", "b2", "b3", "b4", "bbbbb5"}};
    // Global marker numbers 1..8: chromosome 0 holds 1..3.
    const long lg[] = {0, 0, 0, 0, 1, 1, 1, 1, 1};
    // Global numbers start at 1 but ranks within a chromosome start at 0, so entry 0 of both
    // arrays is just a filler. Marker 4 is the first of the second chromosome: chromosome 1, rank
    // 0.
    const long sn[] = {0, 0, 1, 2, 0, 1, 2, 3, 4};
    for (long k = 1; k <= 8; ++k) {
        EXPECT_EQ(d.LG(k), lg[k]) << k;
        EXPECT_EQ(d.SN_to_mk(k), sn[k]) << k;
        EXPECT_EQ(d.left_LG_edge(k), k == 1 || k == 4) << k;
        EXPECT_EQ(d.right_LG_edge(k), k == 3 || k == 8) << k;
    }
    // A number past the last marker yields the chromosome count, which is not a valid chromosome
    // index, so a caller must check before indexing with it.
    EXPECT_EQ(d.LG(9), 2);
    EXPECT_EQ(d.mk_name(4), "b1");
    // Rank -1, the place before the first marker, is a permitted argument and gives 0 like the
    // first marker itself.
    EXPECT_DOUBLE_EQ(d.M0_M_dst(1, -1), 0.0);
    EXPECT_DOUBLE_EQ(d.M0_M_dst(1, 0), 0.0);
    EXPECT_DOUBLE_EQ(d.M0_M_dst(1, 3), 8.0 + 9.9 + 7.3);
    // With one argument the marker is given by its global number: 6 is rank 2 of the second
    // chromosome, 17.9 from its start.
    EXPECT_DOUBLE_EQ(d.M0_M_dst(6), 8.0 + 9.9);
    // The arguments are chromosome and two ranks in either order. The sum takes the gaps of ranks
    // 2 and 3, which is 17.2, and leaves out the 8.0 stored at rank 1, since that gap lies before
    // the lower marker.
    EXPECT_DOUBLE_EQ(d.M_M_dst(1, 3, 1), 9.9 + 7.3);
    EXPECT_DOUBLE_EQ(d.M_M_dst(1, 1, 3), 9.9 + 7.3);
    EXPECT_DOUBLE_EQ(d.M_M_dst(1, 2, 2), 0.0);
    // The mean is per interval, not per marker: 8 markers on 2 chromosomes leave 6 intervals, so
    // 58.8 / 6 = 9.8.
    EXPECT_DOUBLE_EQ(d.ave_dst(), (12.5 + 10.1 + 8.0 + 9.9 + 7.3 + 11.0) / 6.0);
    // The result counts from 1, so b2 at index 1 gives 2. Names are matched with their case, and
    // an unknown name gives -1.
    EXPECT_EQ(d.mk_itvl(1, "b2"), 2);
    EXPECT_EQ(d.mk_itvl(1, "B2"), -1);
    EXPECT_EQ(d.MaxMkLength(), 6);
    std::string l, r;
    // Rank 3 stands for the interval that starts there: the two strings receive the names of ranks
    // 3 and 4.
    d.mk_name(1, 3, l, r);
    EXPECT_EQ(l + r, "b4bbbbb5");
    // Global distances: within a chromosome, refused across.
    EXPECT_DOUBLE_EQ(d.M_M_dst(5L, 7L), 9.9 + 7.3);
    // Adjacent global numbers need not be neighbours on the map: 3 ends the first chromosome and 4
    // starts the second, so there is no distance to give.
    EXPECT_THROW_MSG(d.M_M_dst(3L, 4L), "Two markers are not in the same linkage group! double data::M_M_dst");
    // Genome position: every chromosome up to and including the marker's own.
    EXPECT_DOUBLE_EQ(d.M0_dst(4), d.ttl_dst() + 0.0);
    EXPECT_DOUBLE_EQ(d.M0_dst(2), 12.5 + 10.1 + 12.5);
}

TEST_F(PopdataTest, BaseAnswersOfAPlainObject) {
    // No file is read for this object, so the answers below come from its constructor arguments
    // and the defaults alone.
    data d(0, 0, {-1});
    EXPECT_DOUBLE_EQ(d.AddCoeff(), 1.0);
    EXPECT_DOUBLE_EQ(d.DomiCoeff(), 0.25);
    EXPECT_FALSE(d.multiple_traits_analysis());
    EXPECT_FALSE(d.MultiplePopu());
    EXPECT_DOUBLE_EQ(d.geno_rate(7), 1.0);
    EXPECT_EQ(d.cross_category(), 2);
    // The list given to the constructor comes back as the single row of a table.
    EXPECT_EQ(d.CrossInfo(), (std::vector<std::vector<long>>{{-1}}));
    EXPECT_TRUE(d.IsRIX());
    EXPECT_EQ(d.popu_type(), 9);
    data one;
    // Two markers is the fewest the reader accepts for a chromosome, so each marker here is an
    // edge, the first on the left and the second on the right.
    one.read_map_file_VNK(write_file("one.map", "_Chromosomes 1\n_MarkerNumbers 2\n*MapBegin*\nr C1\n1 0\n2 5\n*MapEnd*\n"));
    EXPECT_TRUE(one.left_LG_edge(1));
    EXPECT_FALSE(one.left_LG_edge(2));
    EXPECT_TRUE(one.right_LG_edge(2));
}
