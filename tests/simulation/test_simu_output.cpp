// The map, data and true-parameter files, byte for byte, and their frame.
#include <filesystem>

#include "common/GlobVarb.h"
#include "simu_fixture.h"

using testutil::DefaultSettings;

namespace {

class SimuOutput : public DefaultSettings {};

// Chromosomes of 3 and 2 markers (12.5, 7.25 and 20 cM), one QTL at 3 cM of
// interval 2 of chromosome 1, four individuals, two environments and two
// replications; every value set by hand.
cross_simu golden() {
    cross_simu s;
    s._chr_num = 2;
    s._mk_num = {3, 2};
    s._ttl_mk_num = 5;
    s._itvl_dst = {{12.5, 7.25}, {20.0}};
    s._mk_name = {"MK1", "MK2", "MK3", "MK4", "MK5"};
    s._QTL_num = 1;
    s._QTL_name = {"Q1"};
    s._QTL_chr = {1};
    s._QTL_itvl = {2};
    s._QTL_dst = {3.0};
    // Position from the start of the chromosome: the 12.5 cM of interval 1 plus 3 cM into interval
    // 2. The effect file prints it as site 15.50.
    s._QTL_pos = {15.5};
    s._A = {1.0};
    s._D = {0.5};
    s._V_AE = {0.2};
    s._V_DE = {0.0};
    s._gen_code = {0};
    s._progeny_num = {4};
    s._env_num = 2;
    s._rep_num = 2;
    s.init_cross();
    using G = cross_simu::genome;
    // Each genome is indexed by chromosome, then haplotype, then locus. Chromosome 1 has four loci
    // for three markers because Q1 lies between MK2 and MK3, so index 2 is the QTL and index 3 is
    // MK3. Chromosome 2 has no QTL and just its two markers.
    s._popu = {G{{{0, 0, 0, 0}, {0, 0, 0, 0}}, {{1, 1}, {1, 1}}}, G{{{0, 1, 1, 1}, {1, 1, 1, 0}}, {{0, 1}, {1, 1}}},
               G{{{1, 1, 1, 1}, {1, 1, 1, 1}}, {{0, 0}, {0, 0}}}, G{{{0, 0, 1, 0}, {1, 0, 1, 1}}, {{1, 0}, {0, 1}}}};
    // The marker rows are the individuals themselves here. In an intercross of inbred lines the
    // two sets differ: _geno_lines holds the parent lines and _popu their crosses.
    s._geno_lines = s._popu;
    s.gnrt_gen_indx();
    // Four individuals, two environments and two replications give 16 observations. The individual
    // runs fastest, then the environment, then the replication, so o = 8 with value 14.0 is
    // individual 1 in environment 1 and replication 2. _obs_num is read only after the index has
    // been built.
    for (long o = 0; o < s._obs_num; ++o) s._pheno.push_back(10.0 + 0.5 * o);
    // The effects and contributions from here on are literals, not derived from _pheno or from one
    // another, so they test printing alone. _AE and _DE hold one row per QTL and one column per
    // environment.
    s._env_eff = {0.5, -0.5};
    s._rep_eff = {0.25, -0.25};
    s._AE = {{0.1, -0.1}};
    s._DE = {{0.0, 0.0}};
    s._RC_A = {0.2};
    s._RC_D = {0.05};
    s._RC_AE = {0.03};
    s._RC_DE = {0.0};
    // The model has a single QTL, so the pair names Q1 twice. The interaction tables below have
    // one row per pair and one column per environment, hence two zeros in each row.
    s._epi_num = 1;
    s._epi_QTL_i = {"Q1"};
    s._epi_QTL_j = {"Q1"};
    s._AA = {0.6};
    s._AD = s._DA = s._DD = s._RC_AD = s._RC_DA = s._RC_DD = {0.0};
    s._RC_AA = {0.125};
    s._AAE = s._ADE = s._DAE = s._DDE = {{0.0, 0.0}};
    s._RC_AAE = s._RC_ADE = s._RC_DAE = s._RC_DDE = {0.0};
    return s;
}

// Whole strings are compared, so trailing tabs, column padding and the missing newline after the
// end marks all count. A change in any of them is a change of file format.
TEST_F(SimuOutput, GoldenBodies) {
    const cross_simu s = golden();
    std::ostringstream map, dat, eff;
    // The second argument gives the decimals. Each row holds the length of the interval before its
    // marker, not a running position: MK3 shows 7.250, not 19.750, and the shorter chromosome is
    // padded with blanks.
    s.output_map(map, 3);
    EXPECT_EQ(map.str(),
              "_MapFunction\tH\n_DistanceUnit\tcM\n_Chromosomes\t2\n_MarkerNumbers\t3\t2\t\n\n*MapBegin*\n"
              "Marker#   Ch1       Ch2       \n"
              "1         0.000     0.000     \n"
              "2         12.500    20.000    \n"
              "3         7.250               \n"
              "*MapEnd*");

    // The QTL must be skipped when alleles become marker codes. Individual 2 has 1/1 at Q1 but 1/0
    // at MK3, so its MK3 reads H; printing index 2 by mistake would give B. Both phases, 0/1 and
    // 1/0, read H.
    s.output_data(dat, 4);
    EXPECT_EQ(dat.str(),
              "_Organism\tplant\n_MultiwayCross\t2\n_Population\tF2\n_Genotypes\t4\n_Observations\t16\n"
              "_Environments\tyes\n_Replications\tyes\tB\n_TraitNumber\t1\n_TotalMarker\t5\tS\n"
              "_MarkerCode\tP1=A P2=B F1=H F1P1=C F1P2=D\n\n*MarkerBegin*\n#MK\t1\t2\t3\t4\t;\n"
              "MK1\tA\tH\tB\tH\t;\nMK2\tA\tB\tB\tA\t;\nMK3\tA\tH\tB\tH\t;\nMK4\tB\tH\tA\tH\t;\nMK5\tB\tB\tA\tH\t;\n"
              "*MarkerEnd*\n\n*TraitBegin*\nEnv#\tRep#\tGeno#\tSimTrait\t;\n"
              "1\t1\t1\t10.0000\t;\n1\t1\t2\t10.5000\t;\n1\t1\t3\t11.0000\t;\n1\t1\t4\t11.5000\t;\n"
              "2\t1\t1\t12.0000\t;\n2\t1\t2\t12.5000\t;\n2\t1\t3\t13.0000\t;\n2\t1\t4\t13.5000\t;\n"
              "1\t2\t1\t14.0000\t;\n1\t2\t2\t14.5000\t;\n1\t2\t3\t15.0000\t;\n1\t2\t4\t15.5000\t;\n"
              "2\t2\t1\t16.0000\t;\n2\t2\t2\t16.5000\t;\n2\t2\t3\t17.0000\t;\n2\t2\t4\t17.5000\t;\n"
              "*TraitEnd*");

    // Both calls append to one stream, so their order is part of the expected text: design effects
    // first, then the QTL and epistasis tables. The site keeps two decimals although 4 is passed.
    s.output_exp_des_eff(eff, 4);
    s.output_QTL_eff(eff, 4);
    EXPECT_EQ(eff.str(),
              "\n_envrionment_effect\t0.5000         -0.5000        "
              "_replication_effect\t0.2500         \t-0.2500        \t\n\n"
              "_QTL_info_start\n"
              "QTL       Interval            Site(cM)  A         R.C.      D         R.C.      "
              "AE1       AE2       R.C.      DE1       DE2       R.C.      \n"
              "1-2       MK2-MK3             15.50     1.0000    0.2000    0.5000    0.0500    "
              "0.1000    -0.1000   0.0300    0.0000    0.0000    0.0000    \n"
              "_QTL_info_end\n"
              "\n_epistasis_info_start\n"
              "QTL_i     QTL_j     AA        R.C.      AD        R.C.      DA        R.C.      DD        R.C.      "
              "AAE1      AAE2      R.C.      ADE1      ADE2      R.C.      DAE1      DAE2      R.C.      "
              "DDE1      DDE2      R.C.      \n"
              "Q1        Q1        0.6000    0.1250    0.0000    0.0000    0.0000    0.0000    0.0000    0.0000    "
              "0.0000    0.0000    0.0000    0.0000    0.0000    0.0000    0.0000    0.0000    0.0000    "
              "0.0000    0.0000    0.0000    \n"
              "_epistasis_info_end\n");
}

TEST_F(SimuOutput, PopulationLabels) {
    // Nine selfing steps that end in a single progeny are labelled RI for a plant, whichever of
    // the codes 0 and 10 is used. Three such steps are still spelled out as FFF.
    const std::vector<long> F9(9, 0), S9(9, 10);
    std::vector<long> F10I(10, 0);
    // Ten selfings followed by the intercross code 5.
    F10I.push_back(5);
    const struct {
        std::vector<long> codes;
        // Progeny number of the last generation. It alone separates IF2RI (1) from RIX (50) for
        // the same codes, and RIX also adds the two parental effect lines.
        long last_progeny;
        long organism;
        long triplets;
        const char* head;  // the lines before "_Genotypes"
    } cases[] = {
        {{-1}, 10, 2, 0, "_Organism\tplant\n_MultiwayCross\t2\n_Population\tDH\n"},
        {{0, 1}, 10, 2, 0, "_Organism\tplant\n_MultiwayCross\t2\n_Population\tFB1\n"},
        {{3}, 10, 2, 0, "_Organism\tplant\n_MultiwayCross\t2\n_Population\t\n"},
        {F9, 1, 2, 0, "_Organism\tplant\n_MultiwayCross\t2\n_Population\tRI\n"},
        // S steps self as F steps do: selfed lines, not sib-mated ones.
        {S9, 1, 2, 0, "_Organism\tplant\n_MultiwayCross\t2\n_Population\tRI\n"},
        {{0, 10, 10}, 1, 2, 0, "_Organism\tplant\n_MultiwayCross\t2\n_Population\tFFF\n"},
        {F9, 1, 0, 0, "_Organism\tsilkworm\n_MultiwayCross\t2\n_Population\tFFFFFFFFF\n"},
        {{-1, 5}, 10, 2, 0, "_Organism\tplant\n_MultiwayCross\t2\n_Population\tIF2DH\n"},
        {F10I, 1, 2, 0, "_Organism\tplant\n_MultiwayCross\t2\n_Population\tIF2RI\n"},
        {F10I, 50, 2, 0, "_Organism\tplant\n_MultiwayCross\t2\n_Population\tRIX\n_PaternalEffects yes\n_MaternalEffects yes\n"},
        {{0}, 10, 2, 1, "_Organism\tplant\n_MultiwayCross\t2\n_Population\tF2\tT\t3D\n"},
    };
    // A fresh object per case keeps one case's settings out of the next. No population is
    // generated, since the label depends on the codes, progeny numbers, organism and triplet count
    // alone.
    for (const auto& c : cases) {
        cross_simu s;
        s._gen_code = c.codes;
        s._progeny_num.assign(c.codes.size(), 1);
        s._progeny_num.back() = c.last_progeny;
        s._organism = c.organism;
        s._tri_num = c.triplets;
        std::ostringstream out;
        s.output_data(out, 4);
        const std::string text = out.str();
        // If "_Genotypes" were absent, find would return npos and substr the whole text, so the
        // comparison would still fail unless nothing followed the head.
        EXPECT_EQ(text.substr(0, text.find("_Genotypes")), c.head);
    }
}

TEST_F(SimuOutput, RecombinantInbredIntercross) {
    // Ten selfings of 4 lines, then each line crossed with 2 later lines: the
    // marker rows are the lines, the trait rows the named crosses.
    cross_simu s;
    s._chr_num = 1;
    s._mk_num = {3};
    s._ttl_mk_num = 3;
    s._itvl_dst = {{15.0, 15.0}};
    s._mk_name = {"MK1", "MK2", "MK3"};
    s._QTL_num = 1;
    s._QTL_name = {"Q1"};
    s._QTL_chr = {1};
    s._QTL_itvl = {1};
    s._QTL_dst = {5.0};
    s._gen_code.assign(10, 0);
    s._gen_code.push_back(5);
    // One entry per generation code: 4 lines from the first selfing, a single progeny in the nine
    // that follow, and 2 crosses per line at the end.
    s._progeny_num = {4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2};
    s.init_cross();
    s.gnrt_popu();
    s.gnrt_gen_indx();
    s._pheno.assign(static_cast<std::size_t>(s._obs_num), 1.0);
    ASSERT_EQ(s._geno_lines.size(), 4u);
    ASSERT_EQ(s._popu.size(), 5u);  // 2 + 2 + 1
    std::ostringstream out;
    s.output_data(out, 2);
    const std::vector<std::string> lines = testutil::lines_of(out.str());
    EXPECT_EQ(lines[0], "_Organism\tplant");
    EXPECT_EQ(lines[2], "_Population\tRIX");
    EXPECT_EQ(lines[3], "_Genotypes\t4");
    EXPECT_EQ(lines[4], "_Observations\t5");
    // An intercross has one row per line under "#ind", whereas the golden data has one row per
    // marker under "#MK".
    const long head = testutil::find_line(lines, "#ind");
    ASSERT_GE(head, 0);
    EXPECT_EQ(lines[head], "#ind\tMK1\tMK2\tMK3\t;");
    for (long l = 1; l <= 4; ++l) {
        const std::vector<std::string> w = testutil::words(lines[head + l]);
        ASSERT_EQ(w.size(), 5u);  // the line number, three markers (the QTL skipped) and ";"
        EXPECT_EQ(w[0], std::to_string(l));
        // A marker is still heterozygous after ten selfings with chance 1/1024, so each call is
        // expected to be A or B.
        for (int m = 1; m <= 3; ++m) EXPECT_TRUE(w[m] == "A" || w[m] == "B");
    }
    const long traits = testutil::find_line(lines, "Geno#");
    EXPECT_EQ(testutil::words(lines[traits + 1])[0].substr(0, 2), "1x");
    EXPECT_EQ(testutil::words(lines[traits + 5])[0], "3x4");
}

TEST_F(SimuOutput, FilesAndTheirSafety) {
    const std::string dir = simutest::scratch_dir();
    cross_simu s = golden();
    // With one environment and one replication the design effect line and the AE and DE columns
    // disappear, as the expected head of the QTL file shows. Without pairs that file ends at
    // "_QTL_info_end", whose 14 characters include the newline.
    s._env_num = 1;
    s._rep_num = 1;
    s._env_eff = {0.0};
    s._rep_eff = {0.0};
    s._AE = {{0.0}};
    s._DE = {{0.0}};
    s._epi_num = 0;
    s._map_file = dir + "g.map";
    s._data_file = dir + "g.txt";
    s._QTL_eff_file = dir + "g.qtl";
    s.output();
    const std::string head = "// Result file of Varnex\n// Monte Carlo simulation for QTL mapping experiment\n";
    for (const auto& f : {std::make_pair(std::string("g.map"), head + "// Contents: linkage map\n\n_MapFunction\tH\n"),
                          std::make_pair(std::string("g.txt"), head + "// Contents: data\n\n_Organism\tplant\n")}) {
        EXPECT_EQ(testutil::read_file(dir + f.first).substr(0, f.second.size()), f.second);
    }
    const std::string qhead = "// Result file of Varnex\n// Monte Carlo simulation for QTL mapping experiment\n"
              "// Contents: setted effect parameters\n\n\n\n_QTL_info_start\n"
              "QTL       Interval            Site(cM)  A         R.C.      D         R.C.      \n";
    EXPECT_EQ(testutil::read_file(dir + "g.qtl").substr(0, qhead.size()), qhead);
    const std::string qtl = testutil::read_file(dir + "g.qtl");
    EXPECT_EQ(qtl.substr(qtl.size() - 14), "_QTL_info_end\n");

    // A result that names the parameter file or another result is refused
    // before anything is written.
    const std::string par = testutil::scratch_file("keep.par", "parameters\n");
    s._par_file = par;
    s._data_file = par;
    // Removes the map left by the successful run; otherwise the later check that no map exists
    // could not show that the refusal came before writing.
    std::filesystem::remove(dir + "g.map");
    EXPECT_THROW_MSG(s.output(), "The output file \"" + par + "\" is the input file \"" + par + "\"!");
    EXPECT_EQ(testutil::read_file(par), "parameters\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "g.map"));
    // g.map does not exist at this point, so the clash has to be found without either file being
    // there.
    s._data_file = dir + "g.map";
    EXPECT_THROW_MSG(s.output(),
                     "The output files \"" + dir + "g.map\" and \"" + dir + "g.map\" are the same file!");

    // A distinct data file again, which leaves the missing folder as the only reason to refuse.
    s._data_file = dir + "g.txt";
    s._map_file = dir + "no/such/folder/g.map";
    EXPECT_THROW_MSG(s.output(), "Output map file error! cross_simu::output The folder \"" + dir +
                                     "no/such/folder/\" does not exist.");
}

}  // namespace
