// Whole runs of the two-trait simulator: its files, their layouts, repeated
// runs, the bred table, and the mapping of its output.
#include <sstream>

#include "mv_fixture.h"

using mvtest::par_text;
using mvtest::table;
using simutest::replace;
using testutil::lines_of;
using testutil::read_file;
using testutil::thrown_message;

namespace {

// Codes of three individuals: chromosome 1 with SNPs 1-2, chromosome 2 with SNP 3.
std::string small_table() { return table({"1", "1", "2"}, {"ABH", "BHA", "HAB"}); }

std::string shown(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

struct SimFiles {
    std::string dir;
    std::vector<std::string> pheno, geno;
};

// A run whose outputs go to a scratch folder of that name; par is the
// parameter text of an output folder "OUT/".
SimFiles run(cross_simu_MV& s, std::string par, const std::string& geno, const std::string& name) {
    SimFiles r;
    r.dir = simutest::scratch_dir(name);
    for (std::size_t at; (at = par.find("OUT/")) != std::string::npos;) par.replace(at, 4, r.dir);
    s.implement(testutil::scratch_file(name + ".par", par),
                testutil::scratch_file(name + "_in.geno", geno), false, true);
    r.pheno = lines_of(read_file(r.dir + "mv.pheno"));
    r.geno = lines_of(read_file(r.dir + "mv.geno"));
    return r;
}

TEST(MvRun, OneEnvironmentFilesAndTheSameFilesOnARerun) {
    cross_simu_MV s;
    const SimFiles r = run(s, par_text("OUT/"), small_table(), "mvrun1");
    const std::vector<std::string> head = {"_Population\tF2",
                                           "_Genotypes\t3",
                                           "_Observations\t3",
                                           "_Environments\tno",
                                           "_Replications\tno",
                                           "_TraitNumber\t1\t",
                                           "_Chromosomes\t2\tchr1\tchr2",
                                           "_TotalMarker\t3\t2\t1",
                                           "_MarkerCode\tP1=A P2=B F1=H F1P1=C F1P2=D",
                                           "",
                                           "",
                                           "",
                                           "",
                                           "*TraitBegin*",
                                           "geno#\tSimTrait1\t;"};
    ASSERT_EQ(r.pheno.size(), head.size() + 4);
    EXPECT_EQ(std::vector<std::string>(r.pheno.begin(), r.pheno.begin() + head.size()), head);
    // The second trait's values.
    for (long k = 0; k < 3; ++k) {
        EXPECT_EQ(r.pheno[head.size() + k], "I" + std::to_string(k + 1) + "\t" + shown(s._obs_val[k][1]) + ";");
    }
    EXPECT_EQ(r.pheno.back(), "*TraitEnd*");
    // The genotype file of the SNP algorithm, marker by marker, replaces the
    // bred table written first.
    EXPECT_EQ(r.geno, (std::vector<std::string>{"#MK\tI1\tI2\tI3\t;", "S1\tA\tB\tH\t;", "S2\tB\tH\tA\t;",
                                                "S3\tH\tA\tB\t;"}));
    cross_simu_MV again;
    const SimFiles r2 = run(again, par_text("OUT/"), small_table(), "mvrun1");
    EXPECT_EQ(r2.pheno, r.pheno);
}

TEST(MvRun, TwoEnvironmentLayout) {
    std::string par = replace(par_text("OUT/"), "_Environment_Number 1", "_Environment_Number 2");
    par = replace(par, "_V(En)/Vp 0 0", "_V(En)/Vp 0.2 0.2");
    cross_simu_MV s;
    testing::internal::CaptureStdout();
    const SimFiles r = run(s, par, small_table(), "mvrun2");
    testing::internal::GetCapturedStdout();
    const long first = testutil::find_line(r.pheno, "*TraitBegin*");
    ASSERT_GE(first, 0);
    EXPECT_EQ(r.pheno[2], "_Observations\t6");
    EXPECT_EQ(r.pheno[3], "_Environments\tyes");
    EXPECT_EQ(r.pheno[first + 1], "Env#\tgeno#\tSimTrait1\t;");
    for (long e = 0; e < 2; ++e) {
        for (long k = 0; k < 3; ++k) {
            EXPECT_EQ(r.pheno[first + 2 + e * 3 + k], std::to_string(e + 1) + "\tI" + std::to_string(k + 1) + "\t" +
                                                        shown(s._obs_val[e * 3 + k][1]) + "\t;");
        }
    }
    EXPECT_EQ(r.pheno[first + 8], "*TraitEnd*");
    EXPECT_TRUE(std::filesystem::exists(r.dir + "EnvEffect.txt"));
}

TEST(MvRun, BredTableAndChromosomeOfAMarker) {
    cross_simu_MV s;
    s._chr_num = 2;
    s._mk_num = {2, 1};
    s._ttl_mk_num = 3;
    s._mk_name = {"MK1", "MK2", "MK3"};
    // Three genomes: alleles (haplotype 1, haplotype 2) per locus.
    auto genome = [](long a, long b, long c, long d, long e, long f) {
        return cross_simu::genome{{{a, c}, {b, d}}, {{e}, {f}}};
    };
    s._popu = {genome(0, 0, 1, 1, 0, 1), genome(1, 0, 1, 1, 1, 1), genome(0, 1, 0, 0, 0, 0)};
    std::ostringstream out;
    s.output_data(out, 4);
    // POS is the marker's number over the genome, CHR its chromosome from 0.
    EXPECT_EQ(out.str(),
              "SNP_ID\tCHR\tPOS\t1\t2\t3\t;\n"
              "MK1\t0\t1\tA\tH\tH\t;\n"
              "MK2\t0\t2\tB\tB\tA\t;\n"
              "MK3\t1\t3\tH\tB\tA\t;\n");
    EXPECT_EQ(s.LG(0), 0);
    EXPECT_EQ(s.LG(1), 0);
    EXPECT_EQ(s.LG(2), 1);
    EXPECT_EQ(s.LG(3), 2);
}

TEST(MvRun, ReadsBackItsBredTableAndNeverReplacesAnInput) {
    // The "_Gen_File" path given as the table: the bred F2 is read back.
    const std::string dir = simutest::scratch_dir("mvrun3");
    const std::string par = testutil::scratch_file("mvrun3.par", par_text(dir));
    cross_simu_MV s;
    s.implement(par, dir + "mv.geno", false, true);
    EXPECT_EQ(s._geno_indi_name, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(s._snp_id, (std::vector<std::string>{"MK1", "MK2", "MK3", "MK4", "MK5"}));
    EXPECT_EQ(s._mk_num, (std::vector<long>{2, 3}));
    const std::vector<std::string> geno = lines_of(read_file(dir + "mv.geno"));
    EXPECT_EQ(geno.size(), 6u);
    EXPECT_EQ(geno[0], "#MK\t1\t2\t3\t;");

    // A phenotype file named as the table would destroy it: refused first.
    const std::string table_path = testutil::scratch_file("mvrun3_in.geno", small_table());
    const std::string bad = testutil::scratch_file(
        "mvrun3b.par", replace(par_text(dir), "\"" + dir + "mv.pheno\"", "\"" + table_path + "\""));
    cross_simu_MV b;
    EXPECT_EQ(thrown_message([&] { b.implement(bad, table_path, false, true); }),
              "The output file \"" + table_path + "\" is the input file \"" + table_path + "\"!");
    EXPECT_EQ(read_file(table_path), small_table());
}

TEST(MvRun, ConsoleStatusAndPlantedQTLFoundByTheSNPMapping) {
    EXPECT_EQ(testutil::run_program("simu_mv", {"only_one"}).status, 1);
    const testutil::VarnexRun missing = testutil::run_program("simu_mv", {"/nonexistent/p.par", "t.geno"});
    EXPECT_EQ(missing.status, 255);
    EXPECT_EQ(missing.console, "Can not open the parameter file \"/nonexistent/p.par\"!\n");

    // 200 F2 individuals bred on 3 chromosomes of 40 SNPs, read back; trait
    // 2 carries a QTL on SNP 10 of chromosome 1 (a 1, d 0.5), one on SNP 25
    // of chromosome 3 (a -0.8) and their AA pair; its residual half of Vp.
    const std::string dir = simutest::scratch_dir("mvmap");
    std::string planted = replace(par_text(dir), "_Progeny_Number 3", "_Progeny_Number 200");
    planted = replace(planted, "_Chromosome_Number 2\n_Marker_Number 2 3\n_Interval_Distance 10 10\n"
                               "_Distance_Variance 0 0",
                      "_Chromosome_Number 3\n_Marker_Number 40 40 40\n_Interval_Distance 10 10 10\n"
                      "_Distance_Variance 0 0 0");
    planted = replace(planted, "_SNP_Sequence 2\n_A_Effect 2", "_SNP_Sequence 10\n_A_Effect 1");
    planted = replace(planted, "_In_Chromosome 2\n_SNP_Sequence 1\n_A_Effect -1",
                      "_In_Chromosome 3\n_SNP_Sequence 25\n_A_Effect -0.8");
    planted = replace(planted, "_AA_Effect 0.25", "_AA_Effect 0.5");
    // The same population without any QTL of trait 2: nothing may be found.
    std::string null = replace(planted, "_VNS_Number 1 2", "_VNS_Number 1 0");
    null = replace(null, "_Epistasis_Number 0 1", "_Epistasis_Number 0 0");
    struct Case {
        std::string par;
        std::vector<std::string> found;
    };
    const Case cases[] = {{planted, {"1-10", "3-25"}}, {null, {}}};
    for (const Case& c : cases) {
        const testutil::VarnexRun sim =
            testutil::run_program("simu_mv", {testutil::scratch_file("mvmap.par", c.par), dir + "mv.geno"});
        ASSERT_EQ(sim.status, 0) << sim.console;
        const testutil::VarnexRun map = testutil::run_varnex(
            {"--map", dir + "mv.geno", "--txt", dir + "mv.pheno", "--VNX", "1", "--threads", "2"}, "mvmap.pre");
        ASSERT_EQ(map.status, 0) << map.console;
        std::vector<std::string> found;
        for (const std::string& line : lines_of(map.report)) {
            const std::vector<std::string> w = testutil::words(line);
            // QTL rows: "chromosome-SNP" and the SNP's name.
            if (w.size() > 2 && w[0].find('-') != std::string::npos && w[1].rfind("MK", 0) == 0 &&
                (found.empty() || found.back() != w[0])) {
                found.push_back(w[0]);
            }
        }
        EXPECT_EQ(found, c.found) << map.report;
    }
}

}  // namespace
