// The builder's marker data file: reading, its messages, and what the
// population name and the sex codes say about the design.
#include <gtest/gtest.h>

#include "linkage/mk_data.h"
#include "linkage_fixture.h"

namespace {

using testutil::scratch_file;

const char* const HEAD = "_Population F2\n_Genotypes 3\n_TotalMarker 4\n_MarkerCode P1=A P2=B F1=H\n";

// An empty result means that the text was read without a fault. The file name is the same at every
// call, since some expected messages quote its full path.
std::string read_msg(const std::string& text) {
    const std::string path = scratch_file("mk.txt", text);
    return testutil::thrown_message([&] { mk_data d(path); });
}

TEST(MkData, ReadsHeaderCodesNamesAndMarkerMajorRows) {
    // Keywords match in either case, and a repeated one takes its last value, so 2 replaces 12.
    // Spaces, commas and semicolons separate words, the column names may follow *MarkerBegin* on
    // its line, and a genotype word counts by its first character, so HX is read as H.
    const std::string path = scratch_file(
        "ok.txt",
        "# a comment word is skipped\n_population f2 extra\n_GENOTYPES 12\n_Genotypes 2\n"
        "_TotalMarker 3\n_MarkerCode P2=B P1=A F1=H\n"
        "*MarkerBegin* ind sex mA mB mC\n\n ind1 0 A B H;\nIND2,0,.,HX,A\n*markerend* ignored\ntrailing words");
    mk_data d(path);
    EXPECT_EQ(d.popu_name(), "f2");
    EXPECT_EQ(d.PopuType(), 3);
    EXPECT_EQ(d.get_ttl_mk_num(), 3);
    // The slots are P1, P2, F1, F1P1 and F1P2 whatever the order in the file, and a code that was
    // not declared stays '\0'.
    EXPECT_EQ(d.get_mk_codon(), (std::vector<char>{'A', 'B', 'H', '\0', '\0'}));
    EXPECT_EQ(d.get_mk_name(), (std::vector<std::string>{"mA", "mB", "mC"}));
    // Individual names are turned to upper case, while marker names keep theirs.
    EXPECT_EQ(d.get_indi_indx(), (std::vector<std::string>{"IND1", "IND2"}));
    EXPECT_EQ(d.get_indi_sex(), (std::vector<char>{'0', '0'}));
    // The outer index is the marker and the inner one the individual, so the rows A B H and . H A
    // come back as the three columns of the table.
    EXPECT_EQ(d.get_mk_genotype(),
              (std::vector<std::vector<char>>{{'A', '.'}, {'B', 'H'}, {'H', 'A'}}));
    EXPECT_TRUE(d.HaveCrossOver());
}

TEST(MkData, MakeMkCodonTakesExactKeysAndTheLastCode) {
    mk_data d;
    // Here the keys are case-sensitive, so p1 leaves the first slot empty, and the unknown Q is
    // passed over. F1 is given twice and the later J wins; F1P2=x=C yields the C at its end.
    d.make_mk_codon({"p1=A", "P2=B", "F1P2=x=C", "F1=H", "F1=J", "Q=Z"});
    EXPECT_EQ(d.get_mk_codon(), (std::vector<char>{'\0', 'B', 'J', '\0', 'C'}));
}

TEST(MkData, MessagesOfEveryFault) {
    // The block names four markers to agree with HEAD. It also ends the header, which is when
    // absent keywords are noticed.
    const std::string block = "*MarkerBegin*\nind sex a b c d\n";
    // This must be the file that read_msg writes, or the messages with a path would not match.
    const std::string path = testutil::scratch_path("mk.txt");
    const std::string of_file = " of the data file \"" + path + "\": a count is a whole number not above 2147483647!";
    struct Case {
        std::string text, msg;
    };
    // A faulty value is reported before any absent keyword, which is why many headers here can be
    // incomplete. A count such as -2 is a whole number and gets past the parsing, but is then
    // refused by its own message. There are five code slots, so six codes are too many, and at
    // least P1 and P2 are needed. Because individual names are put in upper case, i1 and I1 count
    // as the same one.
    const std::vector<Case> cases = {
        {"_Genotypes 1\n", "Can not find the key word \"*MarkerBegin*\" in data file!"},
        {"_Population\n" + block, "No population name found after \"_Population\" in data file"},
        {"_Genotypes\n" + block, "No number found after \"_Genotypes\" in data file"},
        // A count is the whole word: trailing junk is no count.
        {"_Genotypes abc\n" + block, "Invalid count \"abc\" after \"_Genotypes\" in line 1 of the data file \"" + path +
                                         "\": a count is a whole number not above 2147483647!"},
        {"_Genotypes 99999999999\n" + block, "Invalid count \"99999999999\" after \"_Genotypes\" in line 1" + of_file},
        {"_Genotypes 200abc\n" + block, "Invalid count \"200abc\" after \"_Genotypes\" in line 1" + of_file},
        {"_TotalMarker 4x\n" + block, "Invalid count \"4x\" after \"_TotalMarker\" in line 1" + of_file},
        {"_Genotypes -2\n" + block, "Invalid genotype number in data file!"},
        {"_TotalMarker ;\n" + block, "No number found after \"_TotalMarker\" in data file"},
        {"_TotalMarker 0\n" + block, "Invalid total marker number in data file!"},
        {"_MarkerCode P1=A P2=B F1=H F1P1=D F1P2=C X=Y\n" + block, "Too many marker codes specified in data file!"},
        {"_MarkerCode P1=A\n" + block, "Too few marker codes specified in data file!"},
        {"_Genotypes 1\n_TotalMarker 1\n_MarkerCode P1=A P2=B\n" + block,
         "Can not find the key word \"_Population\" in data file!"},
        {"_Population F2\n_TotalMarker 1\n_MarkerCode P1=A P2=B\n" + block,
         "Can not find the key word \"_Genotypes\" in data file!"},
        {"_Population F2\n_Genotypes 1\n_MarkerCode P1=A P2=B\n" + block,
         "Can not find the key word \"_TotalMarker\" in data file!"},
        {"_Population F2\n_Genotypes 1\n_TotalMarker 1\n" + block,
         "Can not find the key word \"_MarkerCode\" in data file!"},
        {std::string(HEAD) + "*MarkerBegin*\nind sex a b c\n", "1 marker name(s) absent in data file!"},
        {std::string(HEAD) + "*MarkerBegin*\nind sex a b c d e\n", "Too many marker names specified in data file!"},
        {std::string(HEAD) + block + "i1 3 A A A A\n", "Invalid sex of 1th ind. in data file!"},
        {std::string(HEAD) + block + "i1 0 A A A\n", "1 marker data of the 1th ind. absent in data file!"},
        {std::string(HEAD) + block + "i1 0 A A A A A\n", "Too many marker data of ind. I1 specified in data file!"},
        {std::string(HEAD) + block + "i1 0 A A C A\n",
         "Invalid marker type at marker \"c\" of ind. I1 in data file!"},
        {std::string(HEAD) + block + "i1 0 A A A A\ni2 0 A A A A\n*MarkerEnd*\n",
         "Marker genotype data of 1 individual(s) absent in data file!"},
        {std::string(HEAD) + "*MarkerBegin*\n*MarkerEnd*\n", "Marker genotype data of 4 individual(s) absent in data file!"},
        {std::string(HEAD) + block + "i1 0 A A A A\ni2 0 A A A A\ni3 0 A A A A\ni4 0 A A A A\n",
         "Too many marker genotype data lines specified in data file!"},
        {std::string(HEAD) + block + "i1 0 A A A A\n", "Can not find the key word \"*MarkerEnd*\" in data file!"},
        // Files the mapping command would refuse are not written: names twice, or too long.
        {std::string(HEAD) + "*MarkerBegin*\nind sex a b a d\n",
         "The marker name \"a\" is given twice in the data file \"" + path + "\"!"},
        {std::string(HEAD) + block + "i1 0 A A A A\nI1 0 A A A A\ni3 0 A A A A\n*MarkerEnd*\n",
         "The individual \"I1\" is given twice in the data file \"" + path + "\"!"},
        {std::string(HEAD) + "*MarkerBegin*\nind sex a b c " + std::string(300, 'd') + "\n",
         "The name \"" + std::string(40, 'd') + "...\" in line 6 of the data file \"" + path +
             "\" is longer than 256 characters!"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_msg(c.text), c.msg) << c.text;
    EXPECT_EQ(testutil::thrown_message([] { mk_data d("/nonexistent/x.txt"); }),
              "Can not open the data file \"/nonexistent/x.txt\" !");
}

TEST(MkData, TwoCodesLeaveHeterozygotesUndeclared) {
    const std::string head = "_Population BC1\n_Genotypes 1\n_TotalMarker 2\n_MarkerCode P1=A P2=B\n*MarkerBegin*\n"
                             "ind sex m1 m2\n";
    // The dot for missing data needs no declaration. H needs the F1 code, which this header leaves
    // out, so the next row is refused at m2. The end keyword is also recognised without a line
    // break after it.
    EXPECT_EQ(read_msg(head + "i1 0 A .\n*MarkerEnd*"), "");
    EXPECT_EQ(read_msg(head + "i1 0 A H\n*MarkerEnd*"),
              "Invalid marker type at marker \"m2\" of ind. I1 in data file!");
}

TEST(MkData, DeclaredMarkerCountAllocatesNothingBeforeTheFileShowsIt) {
    // A huge count with a short file must fail on the file, not on memory.
    EXPECT_EQ(read_msg("_Population F2\n_Genotypes 2000000000\n_TotalMarker 2000000000\n_MarkerCode P1=A P2=B\n"
                       "*MarkerBegin*\nind sex a b\ni1 0 A B\n*MarkerEnd*\n"),
              "1999999998 marker name(s) absent in data file!");
}

TEST(MkData, PopulationTypeAndCrossPath) {
    struct Case {
        std::string name;
        int type;
        std::vector<int> path;  // empty with throws = true
        bool throws;
    };
    // B1 adds 2, B2 adds 3 and F adds 1, in the order written. The type is looser than the path:
    // B3 and FB still count as type 6, and bc1 has the type of B1, yet none of these can be turned
    // into a path.
    const std::vector<Case> cases = {
        {"DH", 1, {}, true},      {"ri", 2, {}, true},     {"RIL", 2, {}, true},     {"f2", 3, {}, true},
        {"IF2DH", 3, {}, true},   {"IF2RI", 3, {}, true},  {"RIX", 3, {}, true},     {"B1", 4, {2}, false},
        {"bc1", 4, {}, true},     {"B2", 5, {3}, false},   {"bc2", 5, {}, true},     {"B1F", 6, {2, 1}, false},
        {"B1B1FF", 6, {2, 2, 1, 1}, false}, {"B3", 6, {}, true}, {"FB", 6, {}, true},
    };
    for (const Case& c : cases) {
        const std::string path = marker_file("pt.txt", c.name, {"A"});
        // The constructor accepts any of these names; a bad one is not refused until the path is
        // asked for.
        mk_data d(path);
        EXPECT_EQ(d.PopuType(), c.type) << c.name;
        // The 99 shows whether the call replaces what the vector held, since a path appended to it
        // would not match.
        std::vector<int> got{99};
        const std::string msg = testutil::thrown_message([&] { d.BCxFyPopuCode(got); });
        if (c.throws) {
            EXPECT_EQ(msg, "Invalid population type in data file!") << c.name;
        } else {
            EXPECT_EQ(msg, "") << c.name;
            EXPECT_EQ(got, c.path) << c.name;
        }
    }
}

TEST(MkData, CrossingOverFromSexCodes) {
    struct Case {
        std::string sex;
        bool cross;
        std::string msg;
    };
    // The codes must be all 0, for crossing-over, or all 1 and 2, for none. The first individual
    // sets the kind and the message names the one that departs from it, I3 in both mixed cases.
    const std::vector<Case> cases = {
        {"000", true, ""}, {"122", false, ""}, {"20", false, ""}, {"0", true, ""}, {"1", false, ""},
        {"120", false, "Invalid \"sex\" type of individual I3 in marker data file!"},
        {"001", false, "Invalid \"sex\" type of individual I3 in marker data file!"},
    };
    for (const Case& c : cases) {
        // One row is made per sex code, because marker_file looks up the code by the row's index.
        const std::string path = marker_file("sx.txt", "F2", std::vector<std::string>(c.sex.size(), "A"),
                                             "P1=A P2=B F1=H", c.sex);
        mk_data d(path);
        // Starting from the opposite of the expected answer makes the check fail if the call never
        // sets the value.
        bool got = !c.cross;
        EXPECT_EQ(testutil::thrown_message([&] { got = d.HaveCrossOver(); }), c.msg) << c.sex;
        if (c.msg.empty()) {
            EXPECT_EQ(got, c.cross) << c.sex;
        }
    }
}

}  // namespace
