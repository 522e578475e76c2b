// The data converter: the marker-row and strain-row exports, the crosses of
// inbred strains, the files written and the console dialogue.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "data/DataTransform.h"
#include "data/data_creator.h"
#include "popdata_util.h"

using popdata::PopdataTest;
using popdata::write_file;

namespace {

// Codes B (maternal), D (paternal), H; strains S1..S4. Markers A, B, C of
// chromosome 1 share their words (one marker "A|B|C" at A's position); E
// differs; X and Y both read as chromosome 0 and fold across.
const char* const kGnk =
    "# export\n@mat:B\n@pat:D\n@het:H\n@unk:U\n"
    "Chr\tLocus\tcM\tMb\tS1\tS2\tS3\tS4\n"
    "1\tA\t1.5\t0\tB\tD\tB\tU\n"
    "1\tB\t2.5\t0\tB\tD\tB\tU\n"
    "1\tC\t4\t0\tB\tD\tB\tU\n"
    "1\tE\t11\t0\tD\tD\tH\tU\n"
    "2\tF\t0\t0\tB\tB\tB\tB\n"
    "2\tG\t30.25\t0\tD\tB\tB\tB\n"
    "X\tXa\t3\t0\tB\tD\tD\tD\n"
    "Y\tYa\t9\t0\tB\tD\tD\tD\n";

}  // namespace

TEST_F(PopdataTest, MarkerRowExport) {
    DataTransform t;
    t._source = 0;
    t.ReadGNKFile(write_file("g.gnk", kGnk));
    EXPECT_EQ(t._code, (std::vector<std::string>{"B", "D", "H"}));
    EXPECT_EQ(t._strain, (std::vector<std::string>{"S1", "S2", "S3", "S4"}));
    EXPECT_EQ(t._mk_name, (std::vector<std::string>{"A|B|C", "E", "F", "G", "Xa|Ya"}));
    EXPECT_EQ(t._chr, (std::vector<long>{1, 1, 2, 2, 0}));
    // One distance row per run of a chromosome: 11 - 1.5, 30.25 - 0.
    ASSERT_EQ(t._dst.size(), 3u);
    EXPECT_EQ(t._dst[0], (std::vector<double>{0.0, 9.5}));
    EXPECT_EQ(t._dst[1], (std::vector<double>{0.0, 30.25}));
    EXPECT_EQ(t._dst[2], (std::vector<double>{0.0}));

    // A marker with other words between stops the folding; a chromosome
    // that comes back later is a new run.
    DataTransform u;
    u.ReadGNKFile(write_file("h.gnk", "Chr a b c S1 S2\n1 A 0 0 B D\n1 B 1 0 D D\n1 C 2 0 B D\n2 D 0 0 B D\n"
                                      "1 E 5 0 D B\n"));
    EXPECT_EQ(u._mk_name, (std::vector<std::string>{"A", "B", "C", "D", "E"}));
    EXPECT_EQ(u._dst.size(), 3u);

    const std::pair<std::string, std::string> faults[] = {
        {"@mat\nChr a b c S1\n", "A code line needs its code as the sixth character in line 1 of the file"},
        {"Chr a b c S1\n1 A 0\n", "A marker row needs a chromosome, a name, a position and one more word in line 2"},
        {"Chr a b\n", "The header line needs four column labels in line 1"},
    };
    for (const auto& [text, message] : faults) {
        const std::string msg = testutil::thrown_message([&] { DataTransform().ReadGNKFile(write_file("f.gnk", text)); });
        EXPECT_EQ(msg.rfind(message, 0), 0u) << msg;
    }
    EXPECT_THROW_MSG(DataTransform().ReadGNKFile("/nonexistent/g"), "Can not open the file /nonexistent/g for read!");
}

TEST_F(PopdataTest, CrossesOfStrains) {
    const std::string gnk = write_file("g.gnk", kGnk);
    // Repeated lines give one cross; order by text: "10x2" would stand
    // before "2x3". Pairs B/B, B/D, D/B, B/H, U/U at marker E, A.
    DataTransform t;
    t.ReadGNKFile(gnk);
    t.ReadRIXCrossInfo(write_file("c.txt", "3x1\n1x2\n2x1\n1x2\nab\n4x4\n1x3\n"));
    EXPECT_EQ(t._strain, (std::vector<std::string>{"1x2", "1x3", "2x1", "3x1", "4x4"}));
    // Marker A|B|C: S1 B, S2 D, S3 B, S4 U.
    EXPECT_EQ(t._geno[0], (std::vector<std::string>{"H", "B", "H", "B", "U"}));
    // Marker E: S1 D, S2 D, S3 H: 1x3 is D/H, neither pair: ".".
    EXPECT_EQ(t._geno[1], (std::vector<std::string>{"D", ".", "D", ".", "U"}));
    DataTransform o;
    o._strain.assign(12, "s");
    o.ReadRIXCrossInfo(write_file("o.txt", "2x3\n10x2\n"));
    EXPECT_EQ(o._strain, (std::vector<std::string>{"10x2", "2x3"}));
    for (const char* bad : {"0x3", "1x5", "1-2"}) {
        DataTransform b;
        b.ReadGNKFile(gnk);
        EXPECT_THROW_MSG(b.ReadRIXCrossInfo(write_file("b.txt", std::string(bad) + "\n")),
                         std::string("Invalid strain ID for the cross \"") + bad + "\"!");
    }
    // A marker row shorter than the header's strains is refused as read,
    // before a cross could take a strain it lacks.
    const std::string msg = testutil::thrown_message(
        [&] { DataTransform().ReadGNKFile(write_file("s.gnk", "Chr a b c S1 S2 S3\n1 A 0 0 B D B\n1 E 5 0 D D\n")); });
    EXPECT_EQ(msg.rfind("The marker \"E\" has 2 genotypes where the header line names 3 strains in line 3 of the file",
                        0),
              0u)
        << msg;
    EXPECT_THROW_MSG(DataTransform().TransformRIX(1, gnk, "c", "m", "d"),
                     "RIX crosses are built from the marker-row export (source 0) only!");
}

TEST_F(PopdataTest, ConverterFiles) {
    const std::string map = testutil::scratch_path("dt.map"), txt = testutil::scratch_path("dt.txt");
    DataTransform t;
    t.TransformNormal(0, write_file("g.gnk", kGnk), write_file("t.txt", "Strain S1 S2 S3 S4\ny 1 2 . 4.5\n"), map,
                      txt);
    EXPECT_EQ(testutil::read_file(map),
              "_MapFunction\tH\n_DistanceUnit\tcM\n_Chromosomes\t3\n_MarkerNumbers\t2\t2\t1\t\n\n*MapBegin*\n"
              "#Marker\tCh1\tCh2\tCh3\t\n1\t0\t0\t0\t\n2\t9.5\t30.25\t \t\n*MapEnd*\n");
    EXPECT_EQ(testutil::read_file(txt),
              "_Population\t\n_Genotypes\t4\n_Observations\t4\n_Environments\t\n_Replications\t\n_TraitNumber\t1\n"
              "_TotalMarker\t5\n_MarkerCode\tP1=B\tP2=D\tF1=H\n\n*MarkerBegin*\n#Mk\tS1\tS2\tS3\tS4\t;\n"
              "A|B|C\tB\tD\tB\tU\t;\nE\tD\tD\tH\tU\t;\nF\tB\tB\tB\tB\t;\nG\tD\tB\tB\tB\t;\nXa|Ya\tB\tD\tD\tD\t;\n"
              "*MarkerEnd*\n\n*TraitBegin*\nGeno# y ;\nS1 1 ;\nS2 2 ;\nS3 . ;\nS4 4.5 ;\n*TraitEnd*\n");
    // The crosses: no trait block but its header.
    DataTransform r;
    r.TransformRIX(0, write_file("g.gnk", kGnk), write_file("c.txt", "1x2\n"), map, txt);
    const std::string rix = testutil::read_file(txt);
    EXPECT_NE(rix.find("_Genotypes\t1\n_Observations\t0\n"), std::string::npos) << rix;
    EXPECT_NE(rix.find("_TraitNumber\t0\n"), std::string::npos);
    EXPECT_NE(rix.find("*TraitBegin*\nGeno# ;\n*TraitEnd*\n"), std::string::npos);

    // The strain-row export: lines of fewer than five words are skipped.
    DataTransform j;
    j.TransformNormal(1,
                      write_file("j.txt", "note\nStrain m1 m2 m3 m4 m5\n1 1 2 2 2\n0 5 1 4 6\nshort line\nA a b a b a\n"
                                        "B b b a a a\n"),
                      write_file("t.txt", "x A B\nw 1 2\n"), map, txt);
    EXPECT_NE(testutil::read_file(map).find("_MarkerNumbers\t2\t3\t\n"), std::string::npos);
    EXPECT_NE(testutil::read_file(map).find("\n2\t5\t3\t\n3\t \t2\t\n"), std::string::npos);
    const std::string jax = testutil::read_file(txt);
    EXPECT_NE(jax.find("_MarkerCode\tP1=\tP2=\tF1=\tF1P1=\tF1P2=\t\n\n*MarkerBegin*\n#Ind\tm1\tm2\tm3\tm4\tm5\t;\n"
                       "A\ta\tb\ta\tb\ta\t;\nB\tb\tb\ta\ta\ta\t;\n"),
              std::string::npos)
        << jax;
    const std::pair<std::string, std::string> short_lines[] = {
        {"Strain m1 m2 m3 m4 m5 m6\n1 1 2 2 2\n", "1 chromosome(s) absent in line 2 of the file"},
        {"Strain m1 m2 m3 m4 m5 m6\n1 1 2 2 2 2\n0 5 1 4 5\n", "1 position(s) absent in line 3 of the file"},
    };
    for (const auto& [text, message] : short_lines) {
        const std::string msg = testutil::thrown_message([&] { DataTransform().ReadJaxFile(write_file("s.txt", text)); });
        EXPECT_EQ(msg.rfind(message, 0), 0u) << msg;
    }
    const std::string msg = testutil::thrown_message(
        [&] { DataTransform().ReadTraitData(write_file("t.txt", "x A B C\nw 1 2\n")); });
    EXPECT_EQ(msg.rfind("1 value(s) of the trait \"w\" absent in line 2 of the file", 0), 0u) << msg;
    EXPECT_THROW_MSG(DataTransform().TransformNormal(2, "g", "t", "m", "d"), "Invalid Data!");
}

namespace {

struct DialogueRun {
    int status = -1;
    std::string out;
};

DialogueRun dialogue(const std::string& answers) {
    const std::string input = testutil::scratch_file("dt_answers.txt", answers);
    const std::string console = testutil::scratch_path("dt_console.txt");
    const std::string cmd = testutil::shell_quote(std::string(VARNEX_BIN_DIR) + "/apps/datatransform") + " < " +
                            testutil::shell_quote(input) + " > " + testutil::shell_quote(console) + " 2>&1";
    const int w = std::system(cmd.c_str());
    DialogueRun r;
    r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
    r.out = testutil::read_file(console);
    return r;
}

}  // namespace

TEST_F(PopdataTest, ConverterDialogue) {
    const std::string gnk = write_file("g.gnk", kGnk);
    const std::string trait = write_file("t.txt", "Strain S1 S2 S3 S4\ny 1 2 . 4.5\n");
    const std::string map = testutil::scratch_path("d.map"), txt = testutil::scratch_path("d.txt");
    DialogueRun ok = dialogue("0 1 " + gnk + " " + trait + " " + map + " " + txt + "\n");
    EXPECT_EQ(ok.status, 0) << ok.out;
    EXPECT_NE(ok.out.find("Choose 0 for RIX cross;\nChoose 1 for the others;\nPlease input the orginal data file: "
                          "Please input the trait data file: "),
              std::string::npos)
        << ok.out;
    EXPECT_NE(ok.out.find("\nComputation complete!\n"), std::string::npos);
    EXPECT_NE(testutil::read_file(map).find("*MapBegin*"), std::string::npos);
    EXPECT_NE(testutil::read_file(txt).find("S4 4.5 ;"), std::string::npos);

    DialogueRun bad = dialogue("2 " + gnk + " " + trait + " " + map + " " + txt + "\n");
    EXPECT_EQ(bad.status, 255);
    EXPECT_EQ(bad.out.find("Choose 0 for RIX cross"), std::string::npos);
    EXPECT_NE(bad.out.find("Invalid Data!\n"), std::string::npos) << bad.out;

    DialogueRun full = dialogue("0 1 " + gnk + " " + trait + " " + map + " /dev/full\n");
    EXPECT_EQ(full.status, 255);
    EXPECT_NE(full.out.find("Can not write file \"/dev/full\"! No space left on device.\n"), std::string::npos)
        << full.out;

    // An output that names an input is refused before anything is opened;
    // a failed read writes nothing.
    DialogueRun same = dialogue("0 1 " + gnk + " " + trait + " " + gnk + " " + txt + "\n");
    EXPECT_EQ(same.status, 255);
    EXPECT_NE(same.out.find("The output file \"" + gnk + "\" is the input file \"" + gnk + "\"!"), std::string::npos);
    EXPECT_EQ(testutil::read_file(gnk), kGnk);
    const std::string fresh = testutil::scratch_path("fresh.map");
    DialogueRun missing = dialogue("0 1 /nonexistent/g " + trait + " " + fresh + " " + txt + "\n");
    EXPECT_EQ(missing.status, 255);
    EXPECT_NE(missing.out.find("Can not open the file /nonexistent/g for read!"), std::string::npos);
    EXPECT_FALSE(std::ifstream(fresh).good());
}

// An export whose counts disagree is refused, naming the file, and the map
// and data files written earlier stay as they were. The first case is a
// trait table written the other way round (traits as columns): it was once
// converted into a data file of 4 marker rows, 1 trait row and
// "_TraitNumber 4".
TEST_F(PopdataTest, ConverterRefusesExportsWhoseCountsDisagree) {
    const std::string gnk = write_file("g.gnk", kGnk);
    const std::string map = testutil::scratch_path("c.map"), txt = testutil::scratch_path("c.txt");
    const std::string jax = "Strain m1 m2 m3 m4 m5\n1 1 2 2 2\n0 5 1 4 6\nA a b a b a\nB b b a a a\n";
    struct Case {
        std::string answers_head;  // source, kind, genotype file
        std::string geno_text, trait_text;
        std::string message;       // followed by the file names in the checks below
    };
    const Case cases[] = {
        {"0 1", kGnk, "Strain y\nS1 1\nS2 2\nS3 3\nS4 4\n", "The observation \"y\" of the trait file \""},
        {"0 1", kGnk, "Strain S1 S2 S3 S4\ny 1 2 3 4 5\n",
         "1 value(s) of the trait \"y\" beyond the 4 observations in line 2 of the file \""},
        {"0 1", kGnk, "Strain S1 S2 S3 S4\n", "No trait found in the trait file \""},
        {"0 1", std::string(kGnk) + "2\tZ\t40\t0\tB\tD\tB\tB\tD\n", "Strain S1 S2 S3 S4\ny 1 2 3 4\n",
         "The marker \"Z\" has 5 genotypes where the header line names 4 strains in line 15 of the file \""},
        {"1", jax + "C a b a b a b\n", "x A B C\nw 1 2 3\n",
         "The strain \"C\" has 6 genotypes where there are 5 markers in line 6 of the file \""},
        {"1", "Strain m1 m2 m3 m4 m5\n1 1 2 2 2 2\n0 5 1 4 6\nA a b a b a\n", "x A\nw 1\n",
         "1 chromosome(s) too many in line 2 of the file \""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        testutil::write_file(map, "earlier map\n");
        testutil::write_file(txt, "earlier data\n");
        const std::string geno = write_file("case.geno", c.geno_text);
        const std::string trait = write_file("case.trait", c.trait_text);
        const DialogueRun r = dialogue(c.answers_head + " " + geno + " " + trait + " " + map + " " + txt + "\n");
        EXPECT_EQ(r.status, 255) << r.out;
        const std::size_t at = r.out.find(c.message);
        ASSERT_NE(at, std::string::npos) << r.out;
        // Every message names the file at fault.
        const std::string line = r.out.substr(at);
        EXPECT_TRUE(line.find(geno) != std::string::npos || line.find(trait) != std::string::npos) << line;
        EXPECT_EQ(r.out.find("Computation complete!"), std::string::npos);
        EXPECT_EQ(testutil::read_file(map), "earlier map\n");
        EXPECT_EQ(testutil::read_file(txt), "earlier data\n");
    }
}

// The sample export of examples/ (six strains, two traits) converts into a
// pair whose counts agree: 6 lines in the marker block's header and the
// trait block, 2 traits, markers joined where their genotypes are equal.
TEST_F(PopdataTest, ConverterSampleOfExamples) {
    const std::string dir = std::string(VARNEX_SOURCE_DIR) + "/examples/";
    const std::string map = testutil::scratch_path("s.map"), txt = testutil::scratch_path("s.txt");
    const DialogueRun r =
        dialogue("0 1 " + dir + "convert_geno.txt " + dir + "convert_traits.txt " + map + " " + txt + "\n");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string data = testutil::read_file(txt);
    EXPECT_NE(data.find("_Genotypes\t6\n_Observations\t6\n"), std::string::npos) << data;
    EXPECT_NE(data.find("_TraitNumber\t2\n_TotalMarker\t7\n"), std::string::npos) << data;
    EXPECT_NE(data.find("m02|m03\tB\tD\tD\tD\tB\tD\t;\n"), std::string::npos) << data;
    EXPECT_NE(data.find("*TraitBegin*\nGeno# height weight ;\nS1 12.1 3.4 ;\n"), std::string::npos) << data;
    EXPECT_NE(testutil::read_file(map).find("_MarkerNumbers\t3\t3\t1\t\n"), std::string::npos);
}
