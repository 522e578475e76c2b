// The simulator of populations bred under selection: its parameter reader,
// the choice of the kept individuals, breeding along the cross path from the
// kept ones, and whole runs through the base entry and the console tool.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numeric>

#include "common/GlobVarb.h"
#include "simu_fixture.h"
#include "simulation/cross_simu_slct.h"

using testutil::DefaultSettings;

namespace {

class SlctSimu : public DefaultSettings {};

using genome = cross_simu::genome;

// A parameter file of the selection simulator: style, cross and ratios as
// given, the small map and two QTL of the fixture.
std::string slct_par(const std::string& dir, const std::string& cross, const std::string& progeny,
                     const std::string& ratio, const std::string& style = "0") {
    return simutest::files(dir) + simutest::design() + "_Select_Style " + style + "\n_Cross_Information " + cross +
           "\n_Progeny_Number " + progeny + "\n_Select_Ratio " + ratio + "\n" + simutest::map_2x6() +
           simutest::qtl_two();
}

TEST_F(SlctSimu, ReaderKeysOrderAndMessages) {
    const std::string dir = simutest::scratch_dir("slct_read");
    const std::string good = slct_par(dir, "F B1", "10 2", "0.5 1");
    struct Case {
        std::string from, to, message;
    };
    const std::vector<Case> cases = {
        // S is no generation of this simulator: two codes, three numbers.
        {"_Cross_Information F B1\n_Progeny_Number 10 2", "_Cross_Information F B1 S\n_Progeny_Number 10 2 2",
         "\"_cross_information\" and \"_progeny_number\" could not have different generation number!"},
        {"_Select_Ratio 0.5 1", "_Select_Ratio 0 1", "The 1th number after the keyword \"_select_ratio\" is invalid!"},
        {"_Select_Ratio 0.5 1", "_Select_Ratio 1.5 1",
         "The 1th number after the keyword \"_select_ratio\" is invalid!"},
        {"_Select_Ratio 0.5 1", "_Select_Ratio 0.5 -0.1",
         "The 2th number after the keyword \"_select_ratio\" is invalid!"},
        {"_Select_Ratio 0.5 1", "_Select_Ratio 0.5",
         "\"_cross_information\" and \"_select_ratio\" could not have different generation number!"},
        {"_Select_Ratio 0.5 1", "_Select_Ratio", "No select ratio found after the key word \"_select_ratio\"!"},
        {"_Select_Ratio 0.5 1", "", "Can not find the key word \"_select_ratio\"!"},
        {"_Progeny_Number 10 2", "_Progeny_Number 100 1001", "Too large population size in the 2th generation!"},
        {"_Progeny_Number 10 2", "_Progeny_Number 10 0",
         "The 2th number after the keyword \"_progeny_number\" is invalid!"},
        {"_Select_Style 0", "_Select_Style", "No value found after the key word \"_slct_style\"!"},
        // Without the style the style scan reads to the end of the file.
        {"_Select_Style 0", "", "Can not find the key word \"_cross_information\"!"},
        // A style placed after the cross is passed by the earlier scan alike.
        {"_Select_Style 0\n", "", "Can not find the key word \"_cross_information\"!"},
        {"_Cross_Information F B1", "_Cross_Information", "No information found after the keyword \"_cross_information\"!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        std::string text = simutest::replace(good, c.from, c.to);
        if (c.from == "_Select_Style 0\n") text += "_Select_Style 0\n";
        cross_simu_slct s;
        EXPECT_THROW_MSG(simutest::read_par(s, text), c.message);
    }

    // Lower-case codes add no generation; a ratio of 1 is kept; any style
    // number is taken; the ratios may come before the progeny numbers; no
    // triplet section is read.
    cross_simu_slct s;
    const std::string text = simutest::replace(
        simutest::replace(simutest::replace(good, "_Cross_Information F B1", "_Cross_Information F b1 B1"),
                          "_Select_Style 0", "_Select_Style 7"),
        "_Progeny_Number 10 2\n_Select_Ratio 0.5 1", "_Select_Ratio 0.5 1\n_Progeny_Number 10 2");
    ASSERT_EQ(testutil::thrown_message([&] {
                  simutest::read_par(s, text + "_Triplet_Number 1\n");
              }),
              "");
    EXPECT_EQ(s._gen_code, (std::vector<long>{0, 1}));
    EXPECT_EQ(s._progeny_num, (std::vector<long>{10, 2}));
    EXPECT_EQ(s._slct_ratio, (std::vector<double>{0.5, 1.0}));
    EXPECT_EQ(s._slct_style, 7);
    EXPECT_EQ(s._popu_size, 20);
    EXPECT_EQ(s._QTL_num, 2);
    EXPECT_EQ(s._tri_num, 0);

    cross_simu_slct absent;
    EXPECT_THROW_MSG(absent.read_para_file(dir + "none.par", true), "Can not open the file \"" + dir + "none.par\"!");
}

// A generation of n individuals, individual i told apart by its one allele
// i, with trait values v (one observation each, or reps replications laid
// out replication by replication).
cross_simu_slct generation(const std::vector<double>& v, long reps = 1) {
    cross_simu_slct s;
    const long n = static_cast<long>(v.size()) / reps;
    for (long i = 0; i < n; ++i) s._popu.push_back(genome{{{i}, {i}}});
    s._popu_parent = s._popu;
    s._rep_num = reps;
    s.gnrt_gen_indx();
    s._pheno = v;
    return s;
}

std::vector<long> kept(const cross_simu_slct& s) {
    std::vector<long> ids;
    for (const genome& g : s._popu_parent) ids.push_back(g[0][0][0]);
    return ids;
}

TEST_F(SlctSimu, SelectionKeepsTheTailsOfTheRatio) {
    // 100 distinct values in a shuffled order: individual i has value
    // (37 i) mod 100, so the kept ones follow from the values by hand.
    std::vector<double> v(100);
    for (long i = 0; i < 100; ++i) v[i] = static_cast<double>((37 * i) % 100);
    auto with_values = [&v](auto keep) {
        std::vector<long> ids;
        for (long i = 0; i < 100; ++i)
            if (keep(v[i])) ids.push_back(i);
        return ids;
    };
    struct Case {
        double ratio;
        long style;
        std::vector<long> expected;
    };
    const std::vector<Case> cases = {
        {0.2, 1, with_values([](double x) { return x < 10 || x >= 90; })},  // 10 + 10
        {0.25, 2, with_values([](double x) { return x >= 75; })},
        {0.25, 7, with_values([](double x) { return x >= 75; })},
        {0.1, 0, with_values([](double x) { return x < 10; })},
        // 100 x 0.29 is 28.999... in binary: still 29 individuals.
        {0.29, 0, with_values([](double x) { return x < 29; })},
        {1.0, 0, with_values([](double) { return true; })},
        {0.999, 1, with_values([](double x) { return x < 49 || x >= 51; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ratio) + " style " + std::to_string(c.style));
        cross_simu_slct s = generation(v);
        s._slct_ratio = {c.ratio};
        s._slct_style = c.style;
        s.select_obs(0);
        EXPECT_EQ(kept(s), c.expected);
    }

    // Ten values whose third and fourth smallest are equal: ratio 0.3 keeps
    // the two below the tie only.
    cross_simu_slct tie = generation({5, 1, 9, 3, 3, 7, 2, 8, 6, 4});
    tie._slct_ratio = {0.3};
    tie.select_obs(0);
    EXPECT_EQ(kept(tie), (std::vector<long>{1, 6}));

    // Two replications: an individual's value is its last observation.
    cross_simu_slct reps = generation({1, 2, 3, 4, 40, 30, 20, 10}, 2);
    reps._slct_ratio = {0.5};
    reps.select_obs(0);
    EXPECT_EQ(kept(reps), (std::vector<long>{2, 3}));

    // A ratio that keeps nobody is refused, naming the generation; an empty
    // generation has nothing to choose.
    cross_simu_slct few = generation({3, 1, 2, 5});
    few._slct_ratio = {1.0, 0.2};
    EXPECT_THROW_MSG(few.select_obs(1), "The select ratio of the 2th generation in the parameter-setting file \"\" keeps no individual!");
    cross_simu_slct halves = generation({3, 1, 2, 5, 4, 9, 8, 7, 6, 0});
    halves._slct_ratio = {0.1};
    halves._slct_style = 1;
    EXPECT_THROW_MSG(halves.select_obs(0), "The select ratio of the 1th generation in the parameter-setting file \"\" keeps no individual!");
    cross_simu_slct none = generation({});
    none._slct_ratio = {0.1};
    EXPECT_EQ(testutil::thrown_message([&] { none.select_obs(0); }), "");
    EXPECT_TRUE(none._popu_parent.empty());
}

// A simulator of one chromosome of 8 loci 30 cM apart, ready to breed.
cross_simu_slct breeder(const std::vector<long>& codes, const std::vector<long>& progeny) {
    cross_simu_slct s;
    s._chr_num = 1;
    s._mk_num = {8};
    s._itvl_dst = {std::vector<double>(7, 30.0)};
    s._gen_code = codes;
    s._progeny_num = progeny;
    s.init_cross();
    return s;
}

// At every locus where g is homozygous, strand h of each individual carries
// g's allele (strand h came from g).
void from_parent(const std::vector<genome>& popu, long h, const genome& g) {
    ASSERT_FALSE(popu.empty());
    for (const genome& x : popu) {
        for (std::size_t m = 0; m < g[0][0].size(); ++m) {
            if (g[0][0][m] != g[0][1][m]) continue;
            EXPECT_EQ(x[0][h][m], g[0][0][m]) << m;
        }
    }
}

TEST_F(SlctSimu, BackcrossesGoToTheRecordedParents) {
    // A first B3 is a B1 (P1 x F1), a first B4 a B2 (F1 x P2).
    cross_simu_slct b3 = breeder({3}, {20});
    b3.gnrt_popu(0);
    from_parent(b3._popu, 0, b3._P1);
    EXPECT_EQ(b3._last_mother, b3._P1);
    EXPECT_EQ(b3._last_father, b3._F1);
    EXPECT_EQ(b3._popu_parent, b3._popu);
    cross_simu_slct b4 = breeder({4}, {20});
    b4.gnrt_popu(0);
    from_parent(b4._popu, 1, b4._P2);
    EXPECT_EQ(b4._last_mother, b4._F1);

    // A later B3 (B4) goes to the first (second) genome of the mating before
    // the generation: after F then B2 (j x P2) that is the last F2 of the
    // first generation; after F then B1 (P1 x j) the second is.
    for (long code : {3L, 4L}) {
        SCOPED_TRACE(code);
        cross_simu_slct s = breeder({0, code == 3 ? 2 : 1, code}, {12, 1, 5});
        s.gnrt_popu(0);
        const genome last_F2 = s._popu.back();
        s.gnrt_popu(1);
        EXPECT_EQ(code == 3 ? s._last_mother : s._last_father, last_F2);
        s.gnrt_popu(2);
        EXPECT_EQ(s._popu.size(), 60u);
        from_parent(s._popu, code == 3 ? 0 : 1, last_F2);
        EXPECT_EQ(code == 3 ? s._last_mother : s._last_father, last_F2);
    }

    // An intercross breeds nothing here: empty from then on.
    cross_simu_slct i = breeder({-1, 5, 0}, {10, 2, 3});
    for (long g = 0; g < 3; ++g) i.gnrt_popu(g);
    EXPECT_TRUE(i._popu.empty());
    EXPECT_TRUE(i._popu_parent.empty());
}

// Runs program in folder dir with the arguments and the standard input
// given; returns its status, the console is left in console.txt.
int run_in(const std::string& dir, const std::string& program, const std::string& input = "") {
    const std::string cmd = "cd " + testutil::shell_quote(dir) + " && printf " + testutil::shell_quote(input) +
                            " | " + testutil::shell_quote(std::string(VARNEX_BIN_DIR) + "/apps/" + program) +
                            " > console.txt 2>&1";
    const int w = std::system(cmd.c_str());
    return WIFEXITED(w) ? WEXITSTATUS(w) : -1;
}

// The two-parent simulator breeds through the same step: its data file for a
// path of several generations (doubled haploids, an intercross) is the bytes
// written before the step was shared. Paths with B3 or B4 backcrosses are
// bred (see the backcross test above) but their data file is refused, as the
// mapping command could not read it. Each runs in a process of its own, as
// the trait values are repeatable only so.
TEST_F(SlctSimu, TwoParentPathsKeepTheirFiles) {
    const std::string dir = simutest::scratch_dir("slct_paths");
    for (int id = 1; id <= 4; ++id) {
        const std::string name = "paths_" + std::to_string(id);
        SCOPED_TRACE(name);
        const std::string gold = testutil::data_path("simulation/breed_paths/" + name);
        std::filesystem::copy_file(gold + ".par", dir + name + ".par");
        if (id <= 3) {
            EXPECT_EQ(run_in(dir, "simu", name + ".par\n0\n"), 255);
            EXPECT_NE(testutil::read_file(dir + "console.txt").find("holds a backcross \"B3\" or \"B4\""),
                      std::string::npos);
            EXPECT_FALSE(std::filesystem::exists(dir + name + ".txt"));
            continue;
        }
        ASSERT_EQ(run_in(dir, "simu", name + ".par\n0\n"), 0) << testutil::read_file(dir + "console.txt");
        EXPECT_EQ(testutil::read_file(dir + name + ".txt"), testutil::read_file(gold + ".txt"));
    }
}

TEST_F(SlctSimu, GenerationsAreValuedSelectedAndBredFromTheKept) {
    // 200 F2, the 20 lowest kept, each selfed once.
    cross_simu_slct s;
    const std::string dir = simutest::scratch_dir("slct_steps");
    simutest::read_par(s, slct_par(dir, "F F", "200 1", "0.1 1"));
    const double Vg = s.CalcuVg();
    s.init_cross();
    s.gnrt_popu(0);
    s.gnrt_gen_indx();
    s.malloc_obs();
    s.gnrt_exp_rand_eff(Vg);
    s.gnrt_QTL_rand_eff(false);
    ASSERT_EQ(s._pheno.size(), 200u);
    std::vector<long> order(200);
    std::iota(order.begin(), order.end(), 0L);
    std::sort(order.begin(), order.end(), [&s](long a, long b) { return s._pheno[a] < s._pheno[b]; });
    ASSERT_LT(s._pheno[order[19]], s._pheno[order[20]]);  // no tie at the cut
    std::vector<long> lowest(order.begin(), order.begin() + 20);
    std::sort(lowest.begin(), lowest.end());
    const std::vector<genome> F2 = s._popu;
    s.select_obs(0);
    ASSERT_EQ(s._popu_parent.size(), 20u);
    for (std::size_t j = 0; j < 20; ++j) EXPECT_EQ(s._popu_parent[j], F2[lowest[j]]) << j;

    const std::vector<genome> kept_F2 = s._popu_parent;
    s.gnrt_popu(1);
    ASSERT_EQ(s._popu.size(), 20u);
    for (std::size_t j = 0; j < 20; ++j) {
        const genome& p = kept_F2[j];
        for (std::size_t c = 0; c < p.size(); ++c) {
            for (std::size_t m = 0; m < p[c][0].size(); ++m) {
                if (p[c][0][m] != p[c][1][m]) continue;
                EXPECT_EQ(s._popu[j][c][0][m], p[c][0][m]);
                EXPECT_EQ(s._popu[j][c][1][m], p[c][0][m]);
            }
        }
    }
}

TEST_F(SlctSimu, BaseEntryRunsTheSelectionReaderAndBreeding) {
    const std::string dir = simutest::scratch_dir("slct_entry");
    std::unique_ptr<cross_simu> s(new cross_simu_slct());
    const std::string par = testutil::scratch_file("slct_entry.par", slct_par(dir, "F F", "200 1", "0.1 1"));
    ASSERT_EQ(testutil::thrown_message([&] { s->implement(par, false, true); }), "");
    const cross_simu_slct& t = dynamic_cast<const cross_simu_slct&>(*s);
    EXPECT_EQ(t._slct_ratio, (std::vector<double>{0.1, 1.0}));
    EXPECT_EQ(s->_popu_size, 20);
    EXPECT_EQ(s->_obs_num, 20);
    const std::vector<std::string> txt = testutil::lines_of(testutil::read_file(dir + "s.txt"));
    EXPECT_EQ(txt[testutil::find_line(txt, "_Genotypes")], "_Genotypes\t20");
    EXPECT_EQ(testutil::words(txt[testutil::find_line(txt, "#MK")]).size(), 22u);  // #MK, 20 and ";"

    // Both tails of 120, then the kept individuals selfed twice each.
    std::unique_ptr<cross_simu> both(new cross_simu_slct());
    const std::string par2 =
        testutil::scratch_file("slct_both.par", slct_par(dir, "F F", "120 2", "0.5 1", "1"));
    ASSERT_EQ(testutil::thrown_message([&] { both->implement(par2, false, true); }), "");
    EXPECT_EQ(both->_popu_size, 120);

    // An intercross after the first generation (which would leave an empty
    // population) is no design a data file states: refused before breeding,
    // and no file is written.
    std::unique_ptr<cross_simu> empty(new cross_simu_slct());
    const std::string par3 = testutil::scratch_file("slct_empty.par", slct_par(dir, "F I F", "50 2 2", "1 1 1"));
    const std::string kept = testutil::read_file(dir + "s.txt");
    EXPECT_EQ(testutil::thrown_message([&] { empty->implement(par3, false, true); }),
              "The cross information \"F I F\" of the parameter setting file \"" + par3 +
                  "\" breeds a population that no data file can state: a data file holds the intercross of "
                  "doubled haploids (\"D I\") or of inbred lines (nine or more \"F\", then \"I\") only!");
    EXPECT_TRUE(empty->_popu.empty());
    EXPECT_EQ(testutil::read_file(dir + "s.txt"), kept);

    // One individual kept and selfed once: a single observation is refused.
    std::unique_ptr<cross_simu> one(new cross_simu_slct());
    const std::string par4 = testutil::scratch_file("slct_one.par", slct_par(dir, "F F", "10 1", "0.1 1"));
    EXPECT_THROW_MSG(one->implement(par4, false, true),
                     "The 2th generation of the parameter-setting file \"" + par4 +
                         "\" has a single observation, whose trait value can not be simulated!");
}

TEST_F(SlctSimu, ConsoleToolReadsTheFixedFile) {
    const std::string dir = simutest::scratch_dir("slct_console");
    EXPECT_EQ(run_in(dir, "simu_slct"), 255);
    EXPECT_NE(testutil::read_file(dir + "console.txt")
                  .find("Can not open the file \"./Simudata/selection/QTLSimBCxFy_sl_par.1.txt\"!"),
              std::string::npos);

    std::filesystem::create_directories(dir + "Simudata/selection");
    std::filesystem::copy_file(std::string(VARNEX_SOURCE_DIR) + "/examples/f2_slct.par",
                               dir + "Simudata/selection/QTLSimBCxFy_sl_par.1.txt");
    ASSERT_EQ(run_in(dir, "simu_slct"), 0) << testutil::read_file(dir + "console.txt");
    const std::string stars(76, '*');
    EXPECT_EQ(testutil::read_file(dir + "console.txt"),
              stars + "\n                     Varnex-CL-Simu-2.0Beta\n" + stars +
                  "\n\nSimulation complete!\nYou can find the result files in the directory that you have "
                  "specified!\n");
    const std::vector<std::string> txt = testutil::lines_of(testutil::read_file(dir + "f2_slct.txt"));
    EXPECT_EQ(txt[testutil::find_line(txt, "_Genotypes")], "_Genotypes\t20");
    const long first = testutil::find_line(txt, "*TraitBegin*") + 2;
    EXPECT_EQ(txt[first + 20], "*TraitEnd*");
    // The path F F: heterozygosity 1/4, so cA = 3/4 and cD = 3/16; Vg =
    // 0.75 (1 + 0.64) + 0.1875 0.25 + 0.5625 0.36 = 1.479375, Vp twice that.
    const std::vector<std::string> qtl = testutil::lines_of(testutil::read_file(dir + "f2_slct.qtl"));
    EXPECT_EQ(testutil::words(qtl[testutil::find_line(qtl, "1-3 ")]),
              (std::vector<std::string>{"1-3", "MK3-MK4", "25.00", "1.0000", "0.2535", "0.5000", "0.0158"}));
    EXPECT_EQ(testutil::words(qtl[testutil::find_line(qtl, "2-6 ")])[4], "0.1622");
    EXPECT_EQ(testutil::words(qtl[testutil::find_line(qtl, "Q1 ")])[3], "0.0684");
}

}  // namespace
