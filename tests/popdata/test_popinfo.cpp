// The test aid prints the class chosen by the factory for each sample design.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "test_util.h"

namespace {

// Runs the popinfo tool through the shell and returns what it printed. The shell splits args into
// words, so a path inside it must hold no space or shell character.
std::string run(const std::string& args) {
    // "2>&1" sends the error stream into the same pipe, so the tests can look for refusal messages
    // in the returned text too.
    const std::string cmd = std::string(VARNEX_BIN_DIR) + "/tools/popinfo " + args + " 2>&1";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    // Null means that no shell could be started; the empty result then fails the caller's text
    // checks. A missing tool does not end here: the shell's own error text becomes the output.
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // The exit status is dropped, so the tests judge a run by its text alone.
    pclose(p);
    return out;
}

}  // namespace

TEST(Popinfo, PrintsClassTypePathAndFrequencies) {
    const std::string map = testutil::data_path("popdata/map35.map");
    struct Case {
        const char* file;
        const char* expected;
    };
    // Each text is only the start of the output. The RIL entry stops after the path line, so
    // whatever follows it is not compared.
    const Case cases[] = {
        {"dh.txt", "class: data_DH\npopulation: DH  type: 0\npath: -1\nfrequencies (P1 Het P2): 0.5 0 0.5\n"},
        {"bc.txt", "class: data_BC\npopulation: BC1  type: 2\npath: 1\nfrequencies (P1 Het P2): 0.5 0.5 0\n"},
        {"ril.txt", "class: data_RI\npopulation: RIL  type: 1\npath: 0 0 0 0 0 0 0 0 0 0\n"},
        {"f2_ind.txt", "class: data_F2\npopulation: F2  type: 5\npath: 0\nfrequencies (P1 Het P2): 0.25 0.5 0.25\n"},
    };
    for (const Case& c : cases) {
        const std::string out = run(map + " " + testutil::data_path(std::string("popdata/") + c.file));
        // rfind with position 0 can match only at the very start: it gives 0 for a match and npos
        // otherwise, also for empty output.
        EXPECT_EQ(out.rfind(c.expected, 0), 0u) << out;
    }
    // Both flanks P1 at 0 and 12.5 cM, QTL in the middle: line L1 of the F2 file
    // has A at m1 and m2.
    const std::string out = run(map + " " + testutil::data_path("popdata/f2_ind.txt") + " 0 0 6.25");
    // The numbers agree with Haldane's function: 6.25 cM gives r = (1 - exp(-0.125)) / 2 =
    // 0.05875, so a gamete with P1 at both flanks has P1 at the QTL with p = (1-r)^2 / ((1-r)^2 +
    // r^2) = 0.996119. The additive value is p^2 - q^2 = 0.992238, the dominance value 2pq - 0.5 =
    // -0.492268.
    EXPECT_NE(out.find("L1    0.992238   -0.492268"), std::string::npos) << out;
    EXPECT_NE(run(map + " /nonexistent.txt").find("Can not open the data file \"/nonexistent.txt\" !"),
              std::string::npos);
}

TEST(Popinfo, ReadsTheOutsideFormats) {
    const std::string dir = testutil::data_path("popdata/");
    // The code characters, the unit word and the label case differ between
    // the formats; the rest is the same population.
    const auto same_part = [](const std::string& out) {
        std::string kept;
        for (const std::string& line : testutil::lines_of(out)) {
            if (line.rfind("map function:", 0) == 0 || line.rfind("marker codes", 0) == 0) continue;
            // Cuts the label in front of "name": "chromosome 2 (Chr2, name 2): ..." becomes "name
            // 2): ...". A chromosome line must contain "name", as substr throws when find returns
            // npos.
            kept += line.rfind("chromosome ", 0) == 0 ? line.substr(line.find("name")) : line;
            kept += "\n";
        }
        return kept;
    };
    const std::string own = same_part(run(dir + "bc_formats.map " + dir + "bc_formats.txt"));
    // These two checks pin the reference text first; without them, three runs failing in the same
    // way would compare as equal below.
    EXPECT_EQ(own.rfind("class: data_BC\npopulation: B1  type: 2\n", 0), 0u) << own;
    EXPECT_NE(own.find("name 2): C2M1@0 C2M2@11.3 "), std::string::npos) << own;
    EXPECT_EQ(same_part(run("--form 1 " + dir + "bc_formats_cart.map " + dir + "bc_formats_cart.cro")), own);
    EXPECT_EQ(same_part(run("--form 2 " + dir + "bc_formats_maker.map " + dir + "bc_formats_maker.raw")), own);
    // The format follows the option and is not detected from the content, so files of the own
    // format are refused under --form 1.
    EXPECT_NE(run("--form 1 " + dir + "bc_formats.map " + dir + "bc_formats.txt")
                  .find("Can not find the key word \"-cross\" in the data file"),
              std::string::npos);
}

TEST(Popinfo, SnpFilesInBothLayouts) {
    const std::string phen = testutil::data_path("popdata/snp_f2.pheno");
    const std::string ind = run("--snp " + testutil::data_path("popdata/snp_f2_individual.geno") + " " + phen + " 2 30");
    const std::string mk = run("--snp " + testutil::data_path("popdata/snp_f2_marker.geno") + " " + phen + " 2 30");
    // The class is the base class data, not one for the F2 design. The arguments "2 30" count from
    // 1, as SNP 2:30 is C2M30.
    EXPECT_EQ(ind.rfind("class: data\npopulation: F2  type: 11\nchromosomes: 2  markers: 80\n", 0), 0u) << ind;
    EXPECT_NE(ind.find("chromosome 2 (Chr2, name 2): 40 SNPs, C2M1 .. C2M40\n"), std::string::npos) << ind;
    EXPECT_NE(ind.find("SNP 2:30 C2M30 codes:"), std::string::npos) << ind;
    // The outputs are compared whole, with nothing filtered, so a layout or file name in the
    // printed text would break this.
    EXPECT_EQ(ind, mk);
}

TEST(Popinfo, PrintsIntercrossStrainsAndTraitGroups) {
    const std::string dir = testutil::data_path("crosses/");
    const std::string rix = run(dir + "rix_qtl.map " + dir + "rix_qtl.txt");
    EXPECT_EQ(rix.rfind("class: data_RIX\npopulation: RIX  type: 9\npath: -5\n", 0), 0u) << rix;
    EXPECT_NE(rix.find("marker codes (P1 P2 F1 F1P1 F1P2): A B H 4 5\n"), std::string::npos);
    EXPECT_NE(rix.find("strains of each observation: S23XS24=S23+S24 S23XS05=S23+S05 "), std::string::npos);
    const std::string groups = run(dir + "rix_qtl.map " + dir + "rix_groups.txt");
    // The wrapper prints its own class and group count first, then the description of the
    // population it wraps.
    EXPECT_EQ(groups.rfind("class: data_MV_RIX  groups: 1\nwrapped population:\nclass: data_RIX\n", 0), 0u)
        << groups;
    // The group index counts from 0, the trait numbers from 1. The 238 kept and the two dropped
    // observations make 240.
    EXPECT_NE(groups.find("group 0 \"Trait1, Trait2\": traits 1 2\n kept 238: S23XS24 "), std::string::npos);
    EXPECT_NE(groups.find(" dropped: 95 191\n"), std::string::npos);
}

// Founder-coded multi-way crosses of the example generator: founders, codes
// and allele groups, and at a position the named founder-allele and
// founder-pair columns; the mapping command maps them all (--only-1D).
TEST(Popinfo, PrintsFounderCodedCrosses) {
    const std::string dir = testutil::data_path("crosses/");
    struct Case {
        const char* file;
        const char* cls;
        const char* codes;
        const char* groups;
        const char* columns;
        const char* engine;
    };
    // With four founders there are 4 * 3 / 2 = 6 pairs, so the crosses with heterozygotes have 10
    // codes and six xD columns. The inbred lines have founder codes only, and the newline after
    // their last xA column excludes an xD part.
    const Case cases[] = {
        {"mt4_ril", "data_FwayRI_sib", "A B C D", "allele groups: C1M4={A B} C1M11={A D}\n",
         "          xA         A         B         C         D\n", nullptr},
        {"mt8_ril", "data_EwayRI_sib", "A B C D E F G H", "allele groups: none\n",
         "          xA         A         B         C         D         E         F         G         H\n", nullptr},
        {"mt4_if2", "data_FwayIF2", "A B C D AB AC AD BC BD CD", "allele groups: none\n",
         "          xA         A         B         C         D  | xD        AB        AC        AD        BC        BD"
         "        CD\n",
         nullptr},
        {"mt4_rix", "data_FwayRIX", "A B C D AB AC AD BC BD CD", "allele groups: none\n",
         "          xA         A         B         C         D  | xD        AB        AC        AD        BC        BD"
         "        CD\n",
         nullptr},
    };
    for (const Case& c : cases) {
        const std::string base = dir + c.file;
        const std::string out = run(base + ".map " + base + ".txt 0 8 1.0");
        EXPECT_EQ(out.rfind(std::string("class: ") + c.cls + "\n", 0), 0u) << out;
        // The closing newline matters: without it "A B C D" would also match the start of the
        // ten-code list.
        EXPECT_NE(out.find(std::string("\ngenotype codes: ") + c.codes + "\n"), std::string::npos) << c.file;
        EXPECT_NE(out.find(c.groups), std::string::npos) << c.file;
        EXPECT_NE(out.find(c.columns), std::string::npos) << out;
        // The mapping command gets the same two files, so a cross must be mapped as well as
        // described.
        const testutil::VarnexRun r =
            testutil::run_varnex({"--map", base + ".map", "--txt", base + ".txt", "--only-1D", "1"}, "mt.pre");
        if (!c.engine) {
            EXPECT_EQ(r.status, 0) << r.console;
            continue;
        }
        EXPECT_EQ(r.status, 255);
        EXPECT_NE(r.console.find(std::string("The analysis model ") + c.engine + " is not available"),
                  std::string::npos)
            << r.console;
    }
}
