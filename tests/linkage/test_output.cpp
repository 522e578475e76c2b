// The map and data files the builder writes: exact text, the codes it may
// not invent, what a failed write leaves behind, and the project's readers
// reading the files back.
#include <gtest/gtest.h>

#include <memory>

#include "common/SafeOutFile.h"
#include "data/data.h"
#include "doubles/population_files.h"
#include "linkage_fixture.h"

namespace {

using testutil::read_file;
using testutil::scratch_path;

std::vector<char> codes(const std::string& s) { return std::vector<char>(s.begin(), s.end()); }

// Two individuals and five markers; the distances between rows are set by hand.
void fill(Open<CrossDH>& lk) {
    lk.defaults(1);
    // The slots are P1, P2, F1, P2F1 and P1F1; a zero byte marks a code the population does not
    // declare.
    lk._mk_codon = {'A', 'B', 'H', '\0', '\0'};
    lk._mk_name = {"m0", "m1", "m2", "m3", "m4"};
    lk._mk_genotype = {codes("AB"), codes("BB"), codes("A."), codes("BA"), codes("AA")};
    lk._indi_indx = {"I1", "I2"};
    lk._distance.assign(5, std::vector<double>(5, 0.0));
    // Fills both halves of the matrix, so a lookup does not depend on which marker of the pair
    // comes first.
    auto set = [&](int a, int b, double d) { lk._distance[a][b] = lk._distance[b][a] = d; };
    set(3, 0, 12.34567);
    set(0, 4, 120);
    set(1, 2, 1e-5);
    lk._map_file = scratch_path("out.map");
    lk._data_file = scratch_path("out.txt");
}

TEST(Output, GroupsOfDifferentSizes) {
    Open<CrossDH> lk;
    fill(lk);
    // Orders hold row positions, and the columns of both files follow them. Marker 2 is placed in
    // two groups on purpose: its column appears twice in the data file, and the marker total set
    // below is 6 for five rows.
    lk._order = {{3, 0, 4}, {2}, {1, 2}};
    lk._mk_num = 6;
    lk.Putoutfile();
    // Each distance is the one to the previous marker of the group, with five significant digits:
    // 12.34567 becomes 12.346 and 1e-5 stays visible. The longest group sets the number of lines,
    // and shorter groups are padded with blanks.
    EXPECT_EQ(read_file(lk._map_file),
              "_Distance\tcM\n_Mapfunction\tK\n_Chromosomes\t3\n_Markernumbers\t3\t1\t2\n\n*MapBegin*\n"
              "marker#     chr1        chr2        chr3        \n"
              "1           0           0           0           \n"
              "2           12.346                  1e-05       \n"
              "3           120                                 \n"
              "*MapEnd*");
    EXPECT_EQ(read_file(lk._data_file),
              "_Genotypes\t2\n_TotalMarker\t6\n_MarkerCode\tP1=A\tP2=B\tF1=H\n\n*markerbegin*\n"
              "ind#\tm3\tm0\tm4\tm2\tm1\tm2;\n"
              "I1\tB\tA\tA\tA\tB\tA;\n"
              "I2\tA\tB\tA\t.\tB\t.;\n"
              "*markerend*");
}

TEST(Output, NoGroupLeftAndHaldane) {
    Open<CrossDH> lk;
    fill(lk);
    lk._map_func = 0;
    lk._order.clear();
    lk._mk_num = 0;
    lk.Putoutfile();
    // With no group the map still has its header and the line for position 1, and the list of
    // marker numbers is empty.
    EXPECT_EQ(read_file(lk._map_file),
              "_Distance\tcM\n_Mapfunction\tH\n_Chromosomes\t0\n_Markernumbers\n\n*MapBegin*\n"
              "marker#     \n1           \n*MapEnd*");
    EXPECT_EQ(read_file(lk._data_file),
              "_Genotypes\t2\n_TotalMarker\t0\n_MarkerCode\tP1=A\tP2=B\tF1=H\n\n*markerbegin*\nind#;\nI1;\nI2;\n"
              "*markerend*");
}

TEST(Output, DeclaredDominantCodesOnlyAndNoZeroByte) {
    Open<CrossDH> lk;
    fill(lk);
    lk._order = {{0, 3, 4}};
    // The first set lacks F1 and P1F1, the second declares all five codes. An undeclared code must
    // drop out together with its label, or its zero byte would end up in the text.
    for (const auto& codon : {std::vector<char>{'A', 'B', '\0', 'D', '\0'}, std::vector<char>{'A', 'B', 'H', 'D', 'C'}}) {
        lk._mk_codon = codon;
        lk.Putoutfile();
        const std::string text = read_file(lk._data_file);
        EXPECT_EQ(text.find('\0'), std::string::npos);
        // The marker codes are on the third line, after the numbers of genotypes and markers.
        const std::string line = testutil::lines_of(text)[2];
        EXPECT_EQ(line, codon[2] ? "_MarkerCode\tP1=A\tP2=B\tF1=H\tP2F1=D\tP1F1=C" : "_MarkerCode\tP1=A\tP2=B\tP2F1=D");
    }
}

TEST(Output, AFailedOpenLeavesExistingFilesAlone) {
    Open<CrossDH> lk;
    fill(lk);
    lk._order = {{0, 3, 4}};
    testutil::write_file(lk._data_file, "keep me");
    testutil::write_file(lk._map_file, "keep me too");
    // The members are about to be pointed at bad paths, so the good ones are kept for the checks.
    const std::string data_file = lk._data_file;
    const std::string map_file = lk._map_file;
    // Only the map path is bad here. The data file could be written, yet it must keep its old
    // text, so neither target may be replaced before both have been opened.
    lk._map_file = "/nonexistent/dir/out.map";
    EXPECT_THROW_MSG(lk.Putoutfile(),
                     "Unable to open the file /nonexistent/dir/out.map! The folder \"/nonexistent/dir/\" does not exist.\n");
    EXPECT_EQ(read_file(data_file), "keep me");
    // Both paths are bad now, and the error names the data file, which shows that it is opened
    // first.
    lk._data_file = "/nonexistent/dir/out.txt";
    EXPECT_THROW_MSG(lk.Putoutfile(),
                     "Unable to open the file /nonexistent/dir/out.txt! The folder \"/nonexistent/dir/\" does not exist.\n");
    // A write that fails is an error, and the other file is not replaced.
    lk._data_file = "/dev/full";
    lk._map_file = map_file;
    EXPECT_THROW_MSG(lk.Putoutfile(), SafeOutFile::write_error("/dev/full") + " No space left on device.");
    EXPECT_EQ(read_file(map_file), "keep me too");
    // No temporary file of this process is left beside the targets.
    const std::string tmp = ".varnex_tmp_" + std::to_string(::getpid()) + "_";
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(data_file).parent_path())) {
        // rfind with position 0 can match only at the start of the name, so this adds 1 for each
        // file with the prefix.
        files += e.path().filename().string().rfind(tmp, 0) == 0;
    }
    EXPECT_EQ(files, 0u);
}

TEST(Output, TheProjectReadersReadTheFilesBack) {
    Open<CrossDH> lk;
    fill(lk);
    lk._order = {{3, 0, 4}, {1, 2}};
    lk._mk_num = 5;
    // Replaces the tiny distance from fill with one large enough for the comparison below to be
    // meaningful.
    lk._distance[1][2] = lk._distance[2][1] = 7.5;
    lk.Putoutfile();
    // The mapping reader needs the population and the traits besides the markers.
    std::string text = read_file(lk._data_file);
    // The population header goes before the builder's text and the trait section after it, so the
    // builder's own part is read exactly as it was written.
    text = "_Population DH\n_Observations 2\n_TraitNumber 1\n_Environments no\n_Replications no\n" + text +
           "\n*TraitBegin*\nind y;\nI1 1.5;\nI2 2.5;\n*TraitEnd*\n";
    const std::string full = testutil::scratch_file("full.txt", text);
    auto d = testdoubles::load_population(lk._map_file, full);
    // The checks below index into both groups, so the test stops here if their number is wrong.
    ASSERT_EQ(d->LG_num(), 2);
    EXPECT_EQ(d->mk_num_per_LG(0), 3);
    EXPECT_EQ(d->mk_num_per_LG(1), 2);
    EXPECT_EQ(d->mk_name(0, 0), "m3");
    EXPECT_EQ(d->mk_name(0, 2), "m4");
    EXPECT_EQ(d->mk_name(1, 1), "m2");
    // The reader returns the rounded value from the file, not 12.34567. The next distance is 120
    // and not 132.346, because the map holds intervals between neighbours, not running positions.
    EXPECT_NEAR(d->M_dst(0, 1), 12.346, 1e-9);
    EXPECT_NEAR(d->M_dst(0, 2), 120, 1e-9);
    EXPECT_NEAR(d->M_dst(1, 1), 7.5, 1e-9);
    EXPECT_EQ(d->ttl_mk_num(), 5);
}

}  // namespace
