// The host-pathogen simulator: its parameter file, the pairing of lines and
// isolates, the interaction effects, the phenotypes and the effect table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "common/GlobVarb.h"
#include "hostpathogen/simu_HPI.h"
#include "hp_par.h"

namespace {

using hptest::replace;

// The text goes through a scratch file because read_para_file takes a path. Whatever the reader
// throws passes straight out of here, which the refusal cases rely on to see its message.
void read(simu_HPI& s, const std::string& text) { s.read_para_file(testutil::scratch_file("hp.par", text), true); }

TEST(SimuHPIReader, ReadsBothPopulationsAndTheInteractions) {
    const std::string dir = hptest::scratch_dir("reader");
    // A trait mean before the file names is the first occurrence: the
    // pathogen takes it, the host reads on from the file names.
    simu_HPI s;
    read(s, "_Trait_Mean 7\n" + hptest::par_text(dir));
    EXPECT_DOUBLE_EQ(s._host._trait_mean, 50.0);
    EXPECT_DOUBLE_EQ(s._pathogen._trait_mean, 7.0);
    // The parameter file holds this path in double quotes. The stored value is the bare path, with
    // the file name joined directly to dir.
    EXPECT_EQ(s._host_map_file, dir + "h.map");
    EXPECT_EQ(s._pathogen_data_file, dir + "p.txt");
    EXPECT_EQ(s._host._popu_size, 60);
    EXPECT_EQ(s._pathogen._popu_size, 30);
    EXPECT_EQ(s._host._QTL_name, std::vector<std::string>{"QH1"});
    EXPECT_EQ(s._pathogen._QTL_name, std::vector<std::string>{"QP1"});
    EXPECT_EQ(s._pathogen._QTL_chr, std::vector<long>{2});
    EXPECT_EQ(s._HPC_num, 400);
    // ASSERT rather than EXPECT: a wrong count ends the test here, before the [0] accesses below
    // could run past empty vectors.
    ASSERT_EQ(s._HPQI_num, 1);
    EXPECT_EQ(s._HPQI_name[0], "HP1");
    EXPECT_EQ(s._HPQI_QTL_H[0], "QH1");
    EXPECT_EQ(s._HPQI_QTL_P[0], "QP1");
    EXPECT_DOUBLE_EQ(s._HPQI_eff[0], 0.6);
    // The block has no variance line, so this 0 is the reader's default and not a value from the
    // file.
    EXPECT_DOUBLE_EQ(s._HPQIE_var[0], 0.0);

    // No effect line: effect and variance 0. No HPQI at all: accepted.
    simu_HPI bare;
    read(bare, replace(hptest::par_text(dir), "_HPQI_Effect 0.600000\n", ""));
    EXPECT_EQ(bare._HPQI_eff, std::vector<double>{0.0});
    EXPECT_EQ(bare._HPQIE_var, std::vector<double>{0.0});
    simu_HPI none;
    // Only the count changes; the HP1 block stays in the text. The empty name list below shows
    // that the count decides how many blocks are stored, and that a leftover block is not an
    // error.
    read(none, replace(hptest::par_text(dir), "_HPQI_Number 1", "_HPQI_Number 0"));
    EXPECT_EQ(none._HPQI_num, 0);
    EXPECT_TRUE(none._HPQI_name.empty());
}

// Each case spoils one valid text in one respect, so the message can be tied to that change. Cases
// that raise the HPQI count or add a block still leave everything before it readable.
TEST(SimuHPIReader, Refusals) {
    const std::string dir = hptest::scratch_dir("refusals");
    const std::string base = hptest::par_text(dir);
    // Must match the block written by par_text character for character, since the case without an
    // HPQI count removes it together with the count line in a single replacement.
    const std::string block = "_HPQI HP1\n_QTL_H QH1\n_QTL_P QP1\n_HPQI_Effect 0.600000\n_HPQI_End\n";
    const struct {
        const char* what;
        std::string text;
        // The whole message is compared, so any rewording in the reader must be repeated here. Key
        // words appear in the reader's spelling, which can differ in case from the file:
        // "_HPQI_end" for "_HPQI_End".
        std::string message;
    } cases[] = {
        {"two HPQI, one block", replace(base, "_HPQI_Number 1", "_HPQI_Number 2"), "1 HPQI information absent!"},
        {"names equal after upper-casing",
         replace(replace(base, "_HPQI_Number 1", "_HPQI_Number 2"), "_HPQI_End\n",
                 "_HPQI_End\n_HPQI hp1\n_QTL_H QH1\n_QTL_P QP1\n_HPQI_End\n"),
         "Invalid name of HPQI 2!"},
        {"host QTL named by a pathogen QTL", replace(base, "_QTL_H QH1", "_QTL_H QP1"), "Invalid QTL_H for HPQI HP1!"},
        {"pathogen QTL unknown", replace(base, "_QTL_P QP1", "_QTL_P Q9"), "Invalid QTL_P for HPQI HP1!"},
        {"no pathogen QTL", replace(base, "_QTL_P QP1\n", ""), "Can not find the key word \"_QTL_P\" of HPQI HP1!"},
        {"block without end", replace(base, "_HPQI_End\n", ""), "Can not find the key word \"_HPQI_end\" of HPQI HP1!"},
        {"block without name", replace(base, "_HPQI HP1", "_HPQI"),
         "No name found after the key word \"_HPQI\" of the 1th HPQI!"},
        {"no HPQI count", replace(base, "_HPQI_Number 1\n" + block, ""),
         "Can not find the key word \"_HPQI_number\" in parameter file!"},
        {"no combination count", replace(base, "_HPC_Number 400\n", ""),
         "Can not find the key word \"_HPC_number\" after the pathogen's sections in parameter file!"},
        {"no combination", replace(base, "_HPC_Number 400", "_HPC_Number 0"), "Invalid value of \"_HPC_number\"!"},
        {"one combination", replace(base, "_HPC_Number 400", "_HPC_Number 1"),
         "Invalid value of \"_HPC_number\": at least 2 host-pathogen combinations are needed!"},
        {"more combinations than pairs", replace(base, "_HPC_Number 400", "_HPC_Number 1801"),
         "Invalid value of \"_HPC_number\": 60 host lines and 30 pathogen isolates give at most 1800 combinations!"},
        {"two environments", replace(base, "_Environment_Number 1", "_Environment_Number 2"),
         "Host-pathogen experiments are simulated in one environment with one replication: set "
         "\"_Environment_Number\" and \"_Replication_Number\" to 1 (and \"_Environment_Is_Sex\" to no)!"},
        {"two replications", replace(base, "_Replication_Number 1", "_Replication_Number 2"),
         "Host-pathogen experiments are simulated in one environment with one replication: set "
         "\"_Environment_Number\" and \"_Replication_Number\" to 1 (and \"_Environment_Is_Sex\" to no)!"},
        {"no pathogen section", replace(base, "_Pathogen\n", ""),
         "Can not find the key word \"_pathogen\" in parameter file!"},
        {"no effect file", replace(base, "_QTL_Effect_File", "_Effect_File"),
         "Can not find the key word \"_QTL_effect_file\"!"},
        {"no quoted host map", replace(base, "_Host_Map_File \"" + dir + "h.map\"", "_Host_Map_File h.map"),
         "No filename after the key word \"_host_map_file\"!"},
    };
    // The limit in the combination case comes from the population sizes: 60 lines times 30
    // isolates give 1800 distinct pairs, so 1801 is the smallest count that must be refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new simulator for each case, so nothing stored before one refusal can affect the next.
        simu_HPI s;
        EXPECT_EQ(testutil::thrown_message([&] { read(s, c.text); }), c.message);
    }
}

// Hand-made populations of n individuals with one chromosome of one locus,
// a QTL there; codes gives each individual's two alleles.
void one_locus(cross_simu& s, const std::vector<std::pair<long, long>>& codes) {
    s._popu.clear();
    // The nesting is individual, chromosome, allele copy, locus. The pair {0, 1} becomes one
    // chromosome whose first copy carries 0 and whose second carries 1 at the single locus.
    for (const auto& c : codes) s._popu.push_back({{{c.first}, {c.second}}});
    s._QTL_num = 1;
    s._QTL_name = {"Q"};
    // Chromosomes are numbered from 1 but loci from 0, so these two lines together point at the
    // only locus there is.
    s._QTL_chr = {1};
    s._QTL_locus = {0};
}

TEST(SimuHPIGeneration, PairingCoversEveryCombinationOrOneIsolatePerLine) {
    // g_seed is shared by the whole program; it is saved here and put back at the end so that
    // other tests do not depend on this one.
    const long seed = g_seed;
    // Ten lines and five isolates make 50 pairs, so 50 is the full cross and 10 gives each line a
    // single isolate.
    for (long N : {50L, 10L}) {
        SCOPED_TRACE(N);
        simu_HPI s;
        one_locus(s._host, std::vector<std::pair<long, long>>(10, {0, 0}));
        one_locus(s._pathogen, std::vector<std::pair<long, long>>(5, {0, 0}));
        s._HPC_num = N;
        g_seed = -13579;
        s.gnrt_gen_indx();
        ASSERT_EQ(s._host._obs_num, N);
        ASSERT_EQ(s._pathogen._obs_num, N);
        ASSERT_EQ(static_cast<long>(s._host._indi_indx.size()), N);
        EXPECT_EQ(s._host._env_indx, std::vector<long>(N, 0));
        EXPECT_EQ(s._pathogen._rep_indx, std::vector<long>(N, 0));
        const long per_line = N / 10;
        for (long h = 0; h < 10; ++h) {
            // Ordered by line; each line with per_line distinct isolates.
            std::vector<long> isolates;
            for (long j = h * per_line; j < (h + 1) * per_line; ++j) {
                EXPECT_EQ(s._host._indi_indx[j], h);
                isolates.push_back(s._pathogen._indi_indx[j]);
            }
            std::sort(isolates.begin(), isolates.end());
            // unique only finds neighbouring duplicates, hence the sort. It returns the end when
            // there are none; five distinct values within 0 to 4 then mean that the line met every
            // isolate.
            EXPECT_EQ(std::unique(isolates.begin(), isolates.end()), isolates.end());
            for (long p : isolates) EXPECT_TRUE(p >= 0 && p < 5);
        }
    }
    g_seed = seed;
}

TEST(SimuHPIGeneration, InteractionSignFollowsTheParentsOfBothPartners) {
    simu_HPI s;
    // Host: P1, P1, P2, P2, and two heterozygotes; pathogen: P1 and P2.
    one_locus(s._host, {{0, 0}, {0, 0}, {1, 1}, {1, 1}, {0, 1}, {1, 0}});
    one_locus(s._pathogen, {{0, 0}, {1, 1}});
    // Entry j of the two index vectors forms observation j: observation 1 pairs host 1 (P1) with
    // pathogen 1 (P2).
    s._host._indi_indx = {0, 1, 2, 3, 4, 5};
    s._pathogen._indi_indx = {0, 1, 1, 0, 0, 0};
    s._host._obs_num = s._pathogen._obs_num = 6;
    s._host._pheno = {1, 1, 1, 1, 1, 1};
    // The last value differs from zero to show that the pathogen's own phenotype enters the sum: 1
    // + 10 + 0 = 11 for observation 5.
    s._pathogen._pheno = {0, 0, 0, 0, 0, 10};
    s._HPQI_num = 1;
    s._HPQI_QTL_H = {"Q"};
    s._HPQI_QTL_P = {"Q"};
    s._HPQI_eff = {2.0};
    // One interaction in one environment, filled by hand because gnrt_HPIE is not run here. Zero
    // leaves only the main effect of 2.
    s._HPQIE = {{0.0}};
    s.gnrt_obs();
    // P1 x P1 +2, P1 x P2 -2, P2 x P2 +2, P2 x P1 -2; a second allele from
    // P2 counts as P2 (-1), the other heterozygote as 0.
    const std::vector<double> want = {3, -1, 3, -1, -1, 11};
    EXPECT_EQ(s._host._pheno, want);
    // Both partners end with the same joint phenotype, which replaces their separate values. For
    // observation 0 it is 1 + 0 + 2 = 3.
    EXPECT_EQ(s._pathogen._pheno, want);
}

TEST(SimuHPIGeneration, InteractionByEnvironmentEffects) {
    simu_HPI s;
    s._HPQI_num = 2;
    s._HPQIE_var = {0.5, 0.0};
    // With a single environment the effects are zero even for the interaction whose variance is
    // 0.5.
    s._host._env_num = 1;
    s.gnrt_HPIE(true);
    EXPECT_EQ(s._HPQIE, (std::vector<std::vector<double>>{{0.0}, {0.0}}));
    s._host._env_num = 3;
    const long seed = g_seed;
    g_seed = -111;
    s.gnrt_HPIE(false);
    const auto first = s._HPQIE;
    // A different g_seed from the first call, so equal results can only come from a seed that
    // gnrt_HPIE(false) sets itself.
    g_seed = -999;
    s.gnrt_HPIE(false);
    g_seed = seed;
    EXPECT_EQ(s._HPQIE, first);  // the fixed seed, whatever g_seed holds
    ASSERT_EQ(first[0].size(), 3u);
    const double mean = (first[0][0] + first[0][1] + first[0][2]) / 3.0;
    double ss = 0.0;
    for (double v : first[0]) ss += (v - mean) * (v - mean);
    // Three raw random draws would hardly average zero this closely; the effects have to be
    // centred and then scaled to the requested variance.
    EXPECT_NEAR(mean, 0.0, 1e-12);
    EXPECT_NEAR(ss / 2.0, 0.5, 1e-12);  // the sample variance is the given one
    // Zero variance must give exact zeros, one for each environment, and must not upset the
    // scaling.
    EXPECT_EQ(first[1], std::vector<double>(3, 0.0));
}

TEST(SimuHPIOutput, InteractionTable) {
    simu_HPI s;
    std::ostringstream none;
    s.output_HPQI_eff(none, 4);
    // Without interactions not even the header is written.
    EXPECT_EQ(none.str(), "");
    s._HPQI_num = 1;
    s._HPQI_QTL_H = {"QH1"};
    s._HPQI_QTL_P = {"QP1"};
    s._HPQI_eff = {1.5};
    s._HPQI_RC = {0.0625};
    s._HPQIE = {{0.25, -0.5, 0.25}};
    s._HPQIE_RC = {0.125};
    // Three environment effects are stored, yet one environment must hide them: the HPQIE columns
    // and their R.C. column depend on _env_num, not on the length of _HPQIE.
    s._host._env_num = 1;
    std::ostringstream one;
    s.output_HPQI_eff(one, 4);
    // Fields are left-aligned and padded to ten characters, the last one included, so the trailing
    // spaces matter. The second argument, 4, gives the decimals.
    EXPECT_EQ(one.str(), "QTL_H     QTL_P     HPQI      R.C.      \nQH1       QP1       1.5000    0.0625    \n");
    s._host._env_num = 3;
    std::ostringstream three;
    // The first R.C. column shows _HPQI_RC and the second, after the environment columns, shows
    // _HPQIE_RC.
    s.output_HPQI_eff(three, 4);
    EXPECT_EQ(three.str(),
              "QTL_H     QTL_P     HPQI      R.C.      HPQIE1    HPQIE2    HPQIE3    R.C.      \n"
              "QH1       QP1       1.5000    0.0625    0.2500    -0.5000   0.2500    0.1250    \n");
}

}  // namespace
