// The two-trait simulator's parameter file and genotype table readers.
#include "mv_fixture.h"

using mvtest::blocks;
using mvtest::head;
using mvtest::par_text;
using mvtest::read_both;
using mvtest::table;
using simutest::replace;
using testutil::thrown_message;

namespace {

// Callers paste file names straight onto the result, as in out_dir() + "g.geno".
std::string out_dir() { return simutest::scratch_dir("mvread"); }

// Goes through a file because the simulator takes a path. The scratch name is the same on every
// call, so a text should be read before the next one is written. Only the parameter file is read
// here; the tests that need genotypes as well use read_both.
void read_par(cross_simu_MV& s, const std::string& text) {
    s.read_para_file_VNK(testutil::scratch_file("mv.par", text));
}

// One text packs many tolerances together: the expected values below show which of two competing
// entries wins, what is cut off and what is left unread.
TEST(MvReader, HeadKeysInFreeOrderAndThreeBlocksForCountsTwoAndOne) {
    // Keys shuffled, a comment, a key after the map (never read: the search
    // for the QTL counts passes over it), extra interval distances ignored
    // and a real read as a whole number.
    const std::string text =
        "# two traits\n_Trait_Mean 10 20\n_Corre_Coeff 0.5 ignored\n_Seed 77\n"
        "_Gen_File \"" + out_dir() + "g.geno\"\n_V(Er)/Vp 0.5 0.25\n_Pheno_File \"" + out_dir() +
        "p.pheno\"\n_Cross_Information F S\n_Progeny_Number 12\n_Chromosome_Number 2\n"
        "_V(En)/Vp 0.9 0.9\n_Marker_Number 3 2\n_Interval_Distance 10 12.7 15\n_Distance_Variance 0 0\n"
        "_Corre_Coeff 0.9\n"
        "_VNS_Number 2 1\n"
        "_VNS a\n_In_Chromosome 1\n_SNP_Sequence 2\n_A_Effect 1\n_AE_Variance 4\n_VNS_End\n"
        "_VNS b\n_In_Chromosome 2\n_SNP_Sequence 1\n_D_Effect -0.5\n_D_Effect 0.75\n_VNS_End\n"
        "_VNS a\n_In_Chromosome 1\n_SNP_Sequence 3\n_A_Effect 2\n_VNS_End\n"
        "_VNS never\n_In_Chromosome 1\n_SNP_Sequence 1\n_VNS_End\n";
    cross_simu_MV s;
    read_par(s, text);
    // The seed is kept with its sign turned, 77 as -77.
    EXPECT_EQ(s._seed, -77);
    // The first value counts: the word after 0.5 is passed over, and the second _Corre_Coeff with
    // 0.9 comes after the map, where it is no longer looked for.
    EXPECT_DOUBLE_EQ(s._corr_coeff, 0.5);
    EXPECT_EQ(s._trait_means, (std::vector<double>{10, 20}));
    EXPECT_EQ(s._VEr_ratios, (std::vector<double>{0.5, 0.25}));
    // One environment: the line is consumed and zeros taken.
    EXPECT_EQ(s._VEn_ratios, (std::vector<double>{0, 0}));
    // F is stored as 0. The S is dropped without a refusal and leaves no entry, so two written
    // crosses give one code.
    EXPECT_EQ(s._gen_code, (std::vector<long>{0}));  // S is no code here
    EXPECT_EQ(s._popu_size, 12);
    // A chromosome of n markers has n - 1 intervals: 3 markers give two of 10 and 2 markers give
    // one of 12, cut from 12.7. The third distance, 15, belongs to no chromosome.
    EXPECT_EQ(s._itvl_dst, (cross_simu::matrix{{10, 10}, {12}}));
    EXPECT_EQ(s._mk_name, (std::vector<std::string>{"MK1", "MK2", "MK3", "MK4", "MK5"}));
    // Blocks are handed out in file order, the first two to trait 1 and the next to trait 2. The
    // fourth, "never", lies beyond 2 + 1 = 3 and stays unread.
    EXPECT_EQ(s._trait_QTL_num, (std::vector<long>{2, 1}));
    // Upper-cased names; the same name may serve both traits.
    EXPECT_EQ(s._trait_QTL_name, (std::vector<std::vector<std::string>>{{"A", "B"}, {"A"}}));
    EXPECT_EQ(s._trait_QTL_chr, (std::vector<std::vector<long>>{{1, 2}, {1}}));
    // Holds the _SNP_Sequence numbers, which count within the chromosome, and not distances.
    EXPECT_EQ(s._trait_QTL_pos, (std::vector<std::vector<double>>{{2, 1}, {3}}));
    EXPECT_EQ(s._trait_QTL_A, (std::vector<std::vector<double>>{{1, 0}, {2}}));
    // Inside a block the last of two equal keys wins, so 0.75 replaces -0.5. An effect that is not
    // written is 0.
    EXPECT_EQ(s._trait_QTL_D, (std::vector<std::vector<double>>{{0, 0.75}, {0}}));
    // One environment: interaction variances are not read.
    EXPECT_EQ(s._trait_QTL_AE_var[0][0], 0.0);
    // The text has no epistasis section, which is accepted and gives zero pairs for both traits.
    EXPECT_EQ(s._trait_epi_num, (std::vector<long>{0, 0}));
}

// Pairs are stored under the trait they belong to, and a line with zero QTL for both traits
// changes how the lines after it are taken.
TEST(MvReader, EpistasisSectionAndQTLCountsOfNoneEatTheNextLine) {
    cross_simu_MV s;
    read_par(s, par_text(out_dir()));
    EXPECT_EQ(s._trait_epi_num, (std::vector<long>{0, 1}));
    // The overall count stays 0 although a pair was read; the pairs of this simulator are counted
    // per trait in _trait_epi_num.
    EXPECT_EQ(s._epi_num, 0);
    EXPECT_EQ(s._trait_epi_name[1], (std::vector<std::string>{"E1"}));
    EXPECT_EQ(s._trait_epi_QTL_i[1][0], "P");
    EXPECT_EQ(s._trait_epi_QTL_j[1][0], "R");
    EXPECT_EQ(s._trait_epi_AA[1][0], 0.25);

    // Counts 0 0: the next non-empty line closes the section, so a count
    // line of the pairs written there is not found.
    cross_simu_MV z;
    // The pair names X, which is no QTL, and has no _VNS_j. Either would be refused if the block
    // were read, so getting through without a throw also shows that it is skipped.
    read_par(z, head(out_dir()) + "_VNS_Number 0 0\n\n_Epistasis_Number 0 1\n_Epistasis E\n_VNS_i X\n_Epistasis_End\n");
    EXPECT_EQ(z._trait_QTL_num, (std::vector<long>{0, 0}));
    EXPECT_EQ(z._trait_epi_num, (std::vector<long>{0, 0}));
}

// Turns the one-environment text into one with two, step by step, because the reader takes the
// shares and the interaction variances into account only when there is more than one environment.
TEST(MvReader, TwoEnvironmentsReadTheirSharesAndInteractionVariances) {
    std::string text = replace(par_text(out_dir()), "_Environment_Number 1", "_Environment_Number 2");
    // Together with the residual shares of 0.5 the traits reach 0.5 + 0.1 = 0.6 and 0.5 + 0.2 =
    // 0.7, below the sum of 1 from which the reader refuses them.
    text = replace(text, "_V(En)/Vp 0 0", "_V(En)/Vp 0.1 0.2");
    // This effect belongs to P, the first QTL of trait 2, so the variances are expected under
    // index [1][0].
    text = replace(text, "_A_Effect 2\n", "_A_Effect 2\n_AE_Variance 3\n_DE_Variance 1\n");
    text = replace(text, "_AA_Effect 0.25\n", "_AA_Effect 0.25\n_AAE_Variance 0.5\n");
    cross_simu_MV s;
    read_par(s, text);
    EXPECT_EQ(s._VEn_ratios, (std::vector<double>{0.1, 0.2}));
    EXPECT_EQ(s._trait_QTL_AE_var[1][0], 3.0);
    EXPECT_EQ(s._trait_QTL_DE_var[1][0], 1.0);
    EXPECT_EQ(s._trait_epi_AAE_var[1][0], 0.5);
    // The reader makes room for one interaction effect per environment. Their values are worked
    // out from the variance later, in CalcuVg, which needs the genotypes for it.
    EXPECT_EQ(s._trait_QTL_AE[1][0].size(), 2u);
}

// One edit of a valid parameter text and the full message it must lead to. An empty to takes the
// matched line out altogether.
struct BadCase {
    const char* from;
    const char* to;
    const char* message;
};

// Covers missing keys, missing values, values out of range, keys in the wrong order and blocks
// that do not match their counts. Each message has to name the key, and for a block also the QTL
// or pair and its trait, so that a user can find the line.
TEST(MvReader, RefusesEachFaultNamingTheKey) {
    // Some edits work indirectly. "_Gen_File x" swallows the opening quote, so no quoted name is
    // left to find. "_VNS p" collides with P because names are upper-cased before they are
    // compared. "_VNS_Number 1 3" promises trait 2 a third block that the text does not hold.
    const BadCase cases[] = {
        {"_Seed 77\n", "", "Can not find the key word \"_seed\"!"},
        {"_Seed 77", "_Seed 0", "Invalid value of \"_seed\"!"},
        {"_Corre_Coeff 0.5\n", "", "Can not find the key word \"_Corre_Coeff\"!"},
        {"_Corre_Coeff 0.5", "_Corre_Coeff", "No value found after the key word \"_Corre_Coeff\"!"},
        {"_V(Er)/Vp 0.5 0.5", "_V(Er)/Vp 0.5", "2 values needed after the key word \"_V(Er)/Vp\", one per trait!"},
        {"_V(Er)/Vp 0.5 0.5\n", "", "Can not find the key word \"_V(Er)/Vp\"!"},
        {"_Trait_Mean 10 20", "_Trait_Mean 10", "2 values needed after the key word \"_trait_mean\", one per trait!"},
        {"_Trait_Mean 10 20", "_Trait_Mean", "No value found after the key word \"_trait_mean\"!"},
        {"_Gen_File \"", "_Gen_File x", "No filename found after the key word \"_gen_file\"!"},
        {"_Pheno_File \"", "_Pheno_File x", "No filename found after the key word \"_pheno_file\"!"},
        // At most two environments and one replication carry phenotypes.
        {"_Environment_Number 1", "_Environment_Number 3",
         "Invalid value of \"_environment_number\": at most 2 environments!"},
        {"_Replication_Number 1", "_Replication_Number 2",
         "Invalid value of \"_replication_number\": replications are not simulated!"},
        {"_V(Er)/Vp 0.5 0.5", "_V(Er)/Vp 0.5 1.5", "Invalid value of \"_V(Er)/Vp\"!"},
        // Order rules.
        {"_Cross_Information F\n_Progeny_Number 3", "_Progeny_Number 3\n_Cross_Information F",
         "The key word \"_cross_information\" must stand before \"_progeny_number\"!"},
        {"_Environment_Number 1\n_Replication_Number 1\n_V(En)/Vp 0 0",
         "_V(En)/Vp 0 0\n_Environment_Number 1\n_Replication_Number 1",
         "The key word \"_environment_number\" must stand before \"_V(En)/Vp\"!"},
        {"_Chromosome_Number 2\n_Marker_Number 2 3", "_Marker_Number 2 3\n_Chromosome_Number 2",
         "The key word \"_chromosome_number\" must stand before \"_marker_number\"!"},
        {"_Distance_Variance 0 0\n", "", "Can not find the key word \"_distance_variance\"!"},
        // Counts and blocks.
        {"_VNS_Number 1 2", "_VNS_Number 1", "2 values needed after the key word \"_VNS_number\", one per trait!"},
        {"_VNS_Number 1 2", "_VNS_Number", "No value found after the key word \"_VNS_number\" in parameter file!"},
        {"_VNS_Number 1 2", "_VNS_Count 1 2", "Can not find the key word \"_VNS_number\" in parameter file!"},
        {"_VNS_Number 1 2", "_VNS_Number 1 3", "Only 2 of the 3 QTL of trait 2 found after the key word "
                                               "\"_VNS_number\"!"},
        {"_VNS R\n", "_VNS\n", "No identifier found after the key word \"_VNS\" of the 2th QTL of trait 2!"},
        {"_VNS R\n", "_VNS p\n", "Invalid serial number of the QTL 2!"},
        {"_A_Effect -1", "_A_Effect", "No value found after the key word \"_A_EFFECT\" of QTL R of trait 2!"},
        {"_SNP_Sequence 2\n", "", "Can not find the key word \"_SNP_sequence\" of QTL P of trait 2!"},
        {"_D_Effect 0.5\n_VNS_End", "_D_Effect 0.5", "Can not find the key word \"_VNS_end\" of QTL P of trait 2!"},
        {"_Epistasis_Number 0 1", "_Epistasis_Number 1",
         "2 values needed after the key word \"_Epistasis_number\", one per trait!"},
        {"_Epistasis E1", "_Epistasis", "No identifier found after the key word \"_epistasis\" of the 1th epistasis "
                                        "of trait 2!"},
        // A pair of trait 2 naming trait 1's QTL has no coefficients.
        {"_VNS_i P", "_VNS_i Q1", "The key word \"_VNS_I\" of epistasis E1 of trait 2 names \"Q1\", no QTL of trait 2!"},
        {"_VNS_j R\n", "", "Can not find the key word \"_VNS_j\" of epistasis E1 of trait 2!"},
    };
    // A fresh simulator per row, so nothing stored before a refusal reaches the next. EXPECT_EQ
    // compares the whole message, which makes a change of wording in the reader show up here.
    for (const BadCase& c : cases) {
        cross_simu_MV s;
        const std::string text = replace(par_text(out_dir()), c.from, c.to);
        EXPECT_EQ(thrown_message([&] { read_par(s, text); }), c.message) << c.to;
    }
    cross_simu_MV s;
    // Calls the reader directly, since read_par would first create the file that has to be
    // missing.
    EXPECT_EQ(thrown_message([&] { s.read_para_file_VNK("/nonexistent/mv.par"); }),
              "Can not open the parameter file \"/nonexistent/mv.par\"!");

    // Two environments: their shares are needed, interaction variances must
    // not be negative, and shares leave room for the genetic variance.
    const std::string two = replace(par_text(out_dir()), "_Environment_Number 1", "_Environment_Number 2");
    // In the second row the residual share 0.5 and the environment share 0.5 sum to exactly 1, and
    // that is already refused: nothing would be left for the genetic variance. The third row turns
    // R's additive effect into a negative interaction variance.
    const BadCase env_cases[] = {
        {"_V(En)/Vp 0 0\n", "", "Can not find the key word \"_V(En)/Vp\"!"},
        {"_V(En)/Vp 0 0", "_V(En)/Vp 0.5 0.5", "The shares \"_V(En)/Vp\", \"_V(Rp)/Vp\" and \"_V(Er)/Vp\" of trait 1 "
                                                "must sum to less than 1!"},
        {"_A_Effect -1", "_AE_Variance -1", "Invalid value of \"_AE_VARIANCE\" of QTL R of trait 2!"},
    };
    for (const BadCase& c : env_cases) {
        cross_simu_MV e;
        const std::string text = replace(two, c.from, c.to);
        EXPECT_EQ(thrown_message([&] { read_par(e, text); }), c.message) << c.to;
    }
}

// The table has one line per SNP, while the simulator keeps one string per individual, so reading
// turns it round. The five SNPs, two on chromosome 1 and three on chromosome 2, are also cut into
// one group per chromosome.
TEST(MvGenoReader, ReadsTheTableAndGroupsItByChromosome) {
    // Lower-case header words, a trailing ";", several-character tokens and
    // a lower-case code kept as it is.
    const std::string geno =
        "snp_id chr pos I1 I2 I3;\n\n"
        "s1\t1\t0\tA\tHet\ta\n"
        "s2\t1\t5\tB\t.\tH\n"
        "s3\t2\t0\tH\tA\tB;\n"
        "s4\t2\t7\tA\tA\tA\textra\n"
        "s5\t2\t9\tB\tB\tB\n";
    cross_simu_MV s;
    read_both(s, par_text(out_dir()), geno);
    EXPECT_EQ(s._geno_indi_name, (std::vector<std::string>{"I1", "I2", "I3"}));
    EXPECT_EQ(s._popu_size, 3);
    // Observations are individuals times environments, here 3 x 1.
    EXPECT_EQ(s._obs_num, 3);
    // Labels are kept as text, in the order in which the chromosomes appear.
    EXPECT_EQ(s._chr_label, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(s._chr_num, 2);
    EXPECT_EQ(s._mk_num, (std::vector<long>{2, 3}));
    EXPECT_EQ(s._ttl_mk_num, 5);
    EXPECT_EQ(s._snp_id, (std::vector<std::string>{"s1", "s2", "s3", "s4", "s5"}));
    // Positions stay the text of the table and are not turned into numbers.
    EXPECT_EQ(s._snp_pos[3], "7");
    // Character k of a string is the individual's code at SNP k. I2 reads Het, ., A, A, B down its
    // column and becomes "H.AAB": the first character of a token is its code. The ";" after the
    // last B and the surplus column of s4 leave no trace.
    EXPECT_EQ(s._indi_geno, (std::vector<std::string>{"ABHAB", "H.AAB", "aHBAB"}));
    // SNP 3 is the first SNP of the second chromosome.
    EXPECT_EQ(s._chr_geno[1], (std::vector<std::string>{"HAB", "AAB", "BAB"}));
    // Indexed by chromosome, then individual: the first two codes of I3's "aHBAB".
    EXPECT_EQ(s._chr_geno[0][2], "aH");
    // The simulated map keeps its names.
    EXPECT_EQ(s._mk_name.size(), 5u);
}

// The first rows break the table itself, the last three break its fit with the parameter file,
// which is why read_both is given a valid parameter text along with each table.
TEST(MvGenoReader, RefusesFaultsNamingFileAndLine) {
    // The messages quote the path, so this name has to be the one under which read_both writes the
    // table.
    const std::string path = testutil::scratch_path("mv_in.geno");
    const std::string ok = table({"1", "1", "2"}, {"AB", "BH", "AA"});
    // Holds std::string and not const char*, because the messages are put together with the path
    // at run time and a pointer into such a temporary would not outlive its row.
    struct Case {
        std::string geno;
        std::string message;
    };
    const Case cases[] = {
        {"SNP CHR POS I1\nS1 1 0 A\n", "Line 1 of the genotype file \"" + path +
                                            "\" must be the header \"SNP_ID CHR POS\" followed by the names of the "
                                            "individuals!"},
        {"SNP_ID CHR POS\nS1 1 0\n", "No individual named in line 1 of the genotype file \"" + path + "\"!"},
        {"SNP_ID CHR POS I1 I1\nS1 1 0 A A\n", "The individual \"I1\" is given twice in the genotype file \"" + path + "\"!"},
        {replace(ok, "S2\t1\t5\tB\tH", "S2\t1\t5\tB"), "Line 3 of the genotype file \"" + path +
                                                          "\" holds 1 genotypes for 2 individuals!"},
        {table({"1", "2", "1"}, {"AB", "BH", "AA"}),
         "The SNPs of chromosome \"1\" are not on consecutive lines (line 4 of the genotype file \"" + path + "\")!"},
        {"SNP_ID CHR POS I1 I2\n", "No SNP found in the genotype file \"" + path + "\"!"},
        {"\n\n", "The genotype file \"" + path + "\" holds no header \"SNP_ID CHR POS\"!"},
        // QTL placed outside the table, or on a SNP without a known code.
        {table({"1", "2"}, {"AB", "BH"}),
         "Invalid number of \"_SNP_sequence\" for QTL P of trait 2: chromosome 1 of the genotype file has 1 SNP(s)!"},
        {table({"1", "1"}, {"AB", "BH"}),
         "Invalid number of \"_in_chromosome\" for QTL R of trait 2: the genotype file has 1 chromosome(s)!"},
        {table({"1", "1", "2"}, {"AB", "..", "AA"}), "The SNP of QTL P of trait 2 has no known genotype (all are \".\")!"},
    };
    for (const Case& c : cases) {
        cross_simu_MV s;
        EXPECT_EQ(thrown_message([&] { read_both(s, par_text(out_dir()), c.geno); }), c.message) << c.geno;
    }
    cross_simu_MV s;
    // No parameter file has been read into this simulator: the genotype file is opened before
    // anything from the parameters is needed.
    EXPECT_EQ(thrown_message([&] { s.read_geno_file_VNK("/nonexistent/t.geno"); }),
              "Can not open the genotype file \"/nonexistent/t.geno\"!");
}

}  // namespace
