// Every program on input it must refuse, run as a new user would, in a folder
// of its own: the message names the fault, the status is 255 (a crash or a
// success would be a fault) and every file that was there before the run is
// byte-identical afterwards, no temporary left.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "test_util.h"

namespace fs = std::filesystem;
using testutil::read_file;
using testutil::write_file;

namespace {

// Every test except ManyThreadsUnderAMemoryBoundUseFewer passes Case records to run_cases, which
// gives each case a folder, lets its setup fill it, runs the program inside it and compares
// snapshots from before and after. Setups mostly start from shipped examples or test data and
// change a few texts through edited, so that one known fault is left in an otherwise good input.
// hp_files simulates the host-pathogen inputs once and shares them between tests, which copy them
// before use. The thread test stands apart because its runs must succeed and leave new reports
// behind.
std::string example(const std::string& name) {
    return read_file(std::string(VARNEX_SOURCE_DIR) + "/examples/" + name);
}

// text with every (from, to) replaced once; a from not found fails the test.
std::string edited(std::string text, const std::vector<std::pair<std::string, std::string>>& edits) {
    // Edits apply in order, each to the first match in the text as the earlier edits left it.
    // EXPECT_NE does not stop the function, so the check below keeps replace from being called
    // with npos, which would throw.
    for (const auto& [from, to] : edits) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
    }
    return text;
}

// The files of a folder and their contents, its subfolders included.
std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        // is_regular_file follows links, so links are ruled out separately. Keys are relative to
        // dir, and neither folders nor links get an entry; a file reached by a link inside the
        // folder is still covered under its own name.
        if (e.is_regular_file() && !e.is_symlink()) files[fs::relative(e.path(), dir).string()] = read_file(e.path());
    }
    return files;
}

// The small host-pathogen experiment, simulated once: h.map, p.map, h.txt, p.txt.
const std::string& hp_files() {
    // The lambda runs on the first call only; later calls in the same process return the same
    // folder. Callers must treat its files as read-only, because other tests copy from them.
    static const std::string dir = [] {
        const std::string d = testutil::scratch_path("faults_hp");
        fs::create_directories(d);
        write_file(d + "/hp.par", edited(example("hp_sim.par"), {{"_Progeny_Number     100", "_Progeny_Number     30"},
                                                                  {"_Progeny_Number     50", "_Progeny_Number     12"},
                                                                  {"_HPC_Number 1000", "_HPC_Number 100"}}));
        const testutil::VarnexRun r = testutil::run_program("simu", {}, "cd " + testutil::shell_quote(d) + " &&",
                                                            "hp.par\n1\n");
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which does not
        // compile in a lambda that returns a string.
        EXPECT_EQ(r.status, 0) << r.console;
        return d;
    }();
    return dir;
}

// One refused run. The members are filled by position, so their order matters to every list below,
// and the default of absent lets a case end at its message. setup gets the path of the folder and
// runs before the first snapshot, so whatever it writes must survive the run unchanged.
struct Case {
    std::string what;
    std::string program;
    std::vector<std::string> args;
    std::string input;                         // standard input
    std::function<void(const std::string&)> setup;  // fills the run's folder
    std::string message;                       // part of the console
    std::vector<std::string> absent = {};      // files the run must not leave
};

// Runs every case in a fresh folder (the working directory of the run)
// under a memory bound, and checks message, status and the folder's files.
void run_cases(const std::string& group, const std::vector<Case>& cases) {
#if defined(__SANITIZE_ADDRESS__) || defined(VARNEX_SANITIZED)
    // The address sanitizer reserves far more virtual address space than the bound allows, so a
    // sanitized program could not start under it. An empty bound leaves the run unlimited.
    const std::string bound;
#else
    // ulimit -v counts in units of 1024 bytes, so 4000000 is about 4.1 GB of address space. It is
    // set in the shell that starts the program and does not limit the test process itself.
    const std::string bound = "ulimit -v 4000000;";
#endif
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        // Checks below do not stop the loop, so the name of the case is attached to each failure
        // to tell which one it came from.
        SCOPED_TRACE(c.what);
        // The index keeps the cases of a group apart, and the group name must differ between
        // tests. UnwritableOutputsAreRefusedFirstWithTheReason rebuilds this name to find its last
        // folder, so a change here must be made there too.
        const std::string dir = testutil::scratch_path("faults_" + group + "_" + std::to_string(k));
        // Files left by an earlier run would enter the snapshot, or make copy_file in a setup
        // throw.
        fs::remove_all(dir);
        fs::create_directories(dir);
        c.setup(dir);
        // Taken after setup and before the program starts, so a changed, removed or added regular
        // file makes the comparison below fail.
        const auto before = snapshot(dir);
        const auto start = std::chrono::steady_clock::now();
        // The program starts only if cd succeeds, and relative names in the arguments, the input
        // and the parameter files then resolve inside the folder of the case.
        const testutil::VarnexRun r =
            testutil::run_program(c.program, c.args, bound + " cd " + testutil::shell_quote(dir) + " &&", c.input);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_TRUE(r.exited) << r.console;
        EXPECT_EQ(r.status, 255) << r.console;
        EXPECT_NE(r.console.find(c.message), std::string::npos) << r.console;
        // Refused before any long work.
        EXPECT_LT(seconds, 20.0);
        EXPECT_EQ(snapshot(dir), before);
        for (const std::string& f : c.absent) EXPECT_FALSE(fs::exists(dir + "/" + f)) << f;
        // rfind with start 0 can match only at the beginning of the name, so npos means that the
        // name does not start with the prefix.
        for (const auto& e : fs::recursive_directory_iterator(dir))
            EXPECT_EQ(e.path().filename().string().rfind(".varnex_tmp_", 0), std::string::npos) << e.path();
    }
}

// Copies instead of using the shared folder, so that a program which did overwrite an input would
// spoil only its own case. The target folder must not hold these files yet, as copy_file would
// throw.
const auto copy_hp = [](const std::string& dir) {
    for (const char* f : {"h.map", "p.map", "h.txt", "p.txt"}) fs::copy_file(hp_files() + "/" + f, dir + "/" + f);
};

// The answers for the prompts of hpimap, one a line: the two maps, the two data files, then the
// report name under test.
std::string hp_answers(const std::string& report) { return "h.map\np.map\nh.txt\np.txt\n" + report + "\n"; }

// The joint mapping never writes its report over one of its inputs, however
// the name reaches it.
TEST(ProgramFaults, HostPathogenReportIsNeverAnInput) {
    std::vector<Case> cases;
    for (const auto& [report, input] : std::vector<std::pair<std::string, std::string>>{
             {"p.txt", "p.txt"}, {"h.map", "h.map"}, {"p.map", "p.map"}, {"h.txt", "h.txt"}, {"./h.txt", "h.txt"},
             {"link.pre", "p.txt"}, {"sub/../p.map", "p.map"}}) {
        cases.push_back({"report " + report, "hpimap", {}, hp_answers(report),
                         [](const std::string& dir) {
                             copy_hp(dir);
                             // "sub/../p.map" resolves only if sub exists, and the relative target
                             // of link.pre is looked up from the folder of the link. Both are made
                             // for every case, whichever name it uses.
                             fs::create_directory(dir + "/sub");
                             fs::create_symlink("p.txt", dir + "/link.pre");
                         },
                         "The output file \"" + report + "\" is the input file \"" + input + "\"!"});
    }
    run_cases("hpimap", cases);
}

// A failed run writes nothing: every output is checked before the first is
// put in place.
TEST(ProgramFaults, FailedRunsLeaveEveryOutputAsItWas) {
    // One SNP on chromosome 1 for QTL on chromosome 2: refused after breeding.
    std::string one_snp = "SNP_ID\tCHR\tPOS";
    for (int i = 1; i <= 20; ++i) one_snp += "\tL" + std::to_string(i);
    one_snp += "\nC1M1\t1\t0.00";
    for (int i = 1; i <= 20; ++i) one_snp += i % 3 ? "\tA" : "\tB";
    one_snp += "\n";
    const std::vector<Case> cases = {
        {"simu_mv genotype table of one SNP", "simu_mv", {"mv_sim.par", "one.geno"}, "",
         [&](const std::string& dir) {
             // one_snp is captured by reference, which holds because run_cases calls the setup
             // before this test returns.
             write_file(dir + "/mv_sim.par", example("mv_sim.par"));
             write_file(dir + "/one.geno", one_snp);
             write_file(dir + "/mv_sim.geno", "an earlier table\n");
             write_file(dir + "/mv_sim.pheno", "an earlier phenotype file\n");
         },
         "Invalid number of \"_in_chromosome\""},
        {"simu host data file in a folder that does not exist", "simu", {}, "hp.par\n1\n",
         [](const std::string& dir) {
             // Only the host data file is sent to the missing folder. The other four files exist
             // beforehand, so a run that wrote one of them before it noticed the bad path would
             // fail the snapshot comparison.
             write_file(dir + "/hp.par", edited(example("hp_sim.par"), {{"\"h.txt\"", "\"nodir/h.txt\""}}));
             for (const char* f : {"h.map", "p.map", "p.txt", "hp.qtl"}) write_file(dir + "/" + f, "earlier\n");
         },
         "Can not open file \"nodir/h.txt\"!"},
    };
    run_cases("whole", cases);
}

// Crashes of the tools on legal and on huge requests.
TEST(ProgramFaults, ToolsAnswerInsteadOfCrashing) {
    // These two runs are legal and must end with status 0, so they cannot go through run_cases,
    // which demands 255.
    for (const std::string set : {"dh_groups", "dh_groups_env2"}) {
        const testutil::VarnexRun r = testutil::run_program(
            "../tools/popinfo", {"--snp", testutil::data_path("snp/" + set + ".geno"),
                                 testutil::data_path("snp/" + set + ".pheno")});
        EXPECT_TRUE(r.exited) << set;
        EXPECT_EQ(r.status, 0) << set << ": " << r.console;
        EXPECT_NE(r.console.find("individuals: "), std::string::npos) << r.console;
    }
    // 2147483648 is one more than the largest 32-bit signed integer, so the count must be refused
    // without first being squeezed into an int. The message is matched from "is too large" on.
    run_cases("tools", {{"a population of 2^31 chromosomes", "../tools/shuffledmarkers",
                         {"BC1", "100", "2147483648", "8", "10", "1", "2", "o.lk"}, "", [](const std::string&) {},
                         "is too large: at most 20000000 genotypes!", {"o.lk"}}});
}

// Counts far above the blocks a parameter file holds reserve nothing: the
// reader ends at the file's end, at once and within the memory bound.
TEST(ProgramFaults, DeclaredCountsReserveNothing) {
    // The example declares 1 QTL for trait 1 and 2 for trait 2, three in all. With the second
    // count raised, trait 2 finds its 2; with the first raised, trait 1 reads on through the
    // blocks and finds all 3. In the last case 1 of 100000000 is there, so 99999999 are absent.
    const std::vector<Case> cases = {
        {"_VNS_Number 1 100000000", "simu_mv", {"mv.par", "mv_sim.geno"}, "",
         [](const std::string& dir) {
             write_file(dir + "/mv.par", edited(example("mv_sim.par"), {{"_VNS_Number 1 2", "_VNS_Number 1 100000000"}}));
         },
         "Only 2 of the 100000000 QTL of trait 2 found after the key word \"_VNS_number\"!"},
        {"_VNS_Number 2147483647 2", "simu_mv", {"mv.par", "mv_sim.geno"}, "",
         [](const std::string& dir) {
             write_file(dir + "/mv.par", edited(example("mv_sim.par"), {{"_VNS_Number 1 2", "_VNS_Number 2147483647 2"}}));
         },
         "Only 3 of the 2147483647 QTL of trait 1 found after the key word \"_VNS_number\"!"},
        {"_HPQI_Number 100000000", "simu", {}, "hp.par\n1\n",
         [](const std::string& dir) {
             write_file(dir + "/hp.par", edited(example("hp_sim.par"), {{"_HPQI_Number 1", "_HPQI_Number 100000000"}}));
         },
         "99999999 HPQI information absent!"},
    };
    run_cases("counts", cases);
}

// The data file with the values of its last `traits` columns set by their
// environment alone.
std::string constant_within_environments(const std::string& path, int traits_in_row = 1) {
    std::string out;
    bool traits = false;
    for (const std::string& line : testutil::lines_of(read_file(path))) {
        // The flag is cleared before the end line is handled and set after the begin line is
        // copied, so both marker lines pass through unchanged.
        if (line == "*TraitEnd*") traits = false;
        if (traits && line.rfind("E", 0) == 0) {
            std::size_t tab = line.size();
            // Steps back one tab for each trait column. With two traits, "E1 L3 1.2 3.4;" with
            // tabs between the words is cut first before 3.4, then before 1.2, and becomes "E1 L3
            // 5 5;". A row needs at least traits_in_row tabs.
            for (int k = 0; k < traits_in_row; ++k) tab = line.find_last_of('\t', tab - 1);
            // Two different values keep the trait variable over the whole file, so a check of the
            // total variance would let it pass; only a check inside each environment can refuse
            // it.
            const std::string value = line.rfind("E1", 0) == 0 ? "5" : "7";
            std::string row = line.substr(0, tab);
            for (int k = 0; k < traits_in_row; ++k) row += "\t" + value;
            out += row + ";\n";
            continue;
        }
        out += line + "\n";
        if (line.rfind("*TraitBegin*", 0) == 0) traits = true;
    }
    return out;
}

// A trait without variance inside its environments is refused at once.
TEST(ProgramFaults, TraitWithoutVarianceWithinEnvironmentsIsRefused) {
    std::vector<Case> cases;
    for (const std::string set : {"environment/dh_env2_blocks", "multiparent/ri4_env2"}) {
        cases.push_back({set, "varnex", {"--map", "in.map", "--txt", "in.txt", "--out", "out.pre"}, "",
                         [set](const std::string& dir) {
                             // set is captured by value, because the loop variable is gone by the
                             // time run_cases calls this setup.
                             fs::copy_file(testutil::data_path(set + ".map"), dir + "/in.map");
                             write_file(dir + "/in.txt", constant_within_environments(testutil::data_path(set + ".txt")));
                         },
                         "The trait \"Trait1\" has no variance within environments in the data file \"in.txt\"",
                         {"out.pre"}});
    }
    // A trait group: each of its traits is checked as a single trait is.
    cases.push_back({"multitrait/dh_env_qtl", "varnex", {"--map", "in.map", "--txt", "in.txt", "--out", "out.pre"}, "",
                     [](const std::string& dir) {
                         fs::copy_file(testutil::data_path("multitrait/dh_env_qtl.map"), dir + "/in.map");
                         // The 2 makes the last two columns constant, so both values in a row are
                         // replaced. The expected message leaves out the trait name, so it does
                         // not matter which trait is reported first.
                         write_file(dir + "/in.txt",
                                    constant_within_environments(testutil::data_path("multitrait/dh_env_qtl.txt"), 2));
                     },
                     "has no variance within environments in the data file \"in.txt\"",
                     {"out.pre"}});
    run_cases("envconst", cases);
}

// Files the mapping command would refuse are never written, and inputs that
// hold nothing to map are refused with a word.
TEST(ProgramFaults, OutputsTheMappingCommandRefusesAreNotWritten) {
    const auto f2_par = [](const std::vector<std::pair<std::string, std::string>>& edits) {
        // Returns a setup that owns a copy of the edits. The caller's list is a temporary that no
        // longer exists when run_cases runs the setup, so capturing it by reference would dangle.
        return [edits](const std::string& dir) { write_file(dir + "/f2.par", edited(example("f2_sim.par"), edits)); };
    };
    // Shared ending of the messages for 250 and 1000000 cM; each case puts its own refused value
    // in front.
    const std::string interval = "of \"_interval_distance\" in line 27 of the parameter setting file \"f2.par\": a "
                                 "marker interval is at most 200 cM long!";
    // Most cases list in absent the outputs that must not appear. In the case of an interval drawn
    // too long, the 190 cM asked for is within the limit of 200, but a variance of 400 is a
    // standard deviation of 20, so a draw half a deviation above the mean already passes it.
    const std::vector<Case> cases = {
        {"datatransform empty export", "datatransform", {}, "0\n1\ng.gnk\nt.txt\nout.map\nout.txt\n",
         [](const std::string& dir) {
             // The genotype file exists but is empty, so the run gets past opening it and has to
             // notice that it holds no marker.
             write_file(dir + "/g.gnk", "");
             write_file(dir + "/t.txt", "Strain S1 S2\ny 1 2\n");
         },
         "No marker found in the genotype file \"g.gnk\"!", {"out.map", "out.txt"}},
        {"simu interval of 250 cM", "simu", {}, "f2.par\n0\n",
         f2_par({{"_Interval_Distance  10 10", "_Interval_Distance  250 10"}}), "Invalid value 250 " + interval,
         {"f2_sim.map", "f2_sim.txt"}},
        {"simu interval of 1000000 cM", "simu", {}, "f2.par\n0\n",
         f2_par({{"_Interval_Distance  10 10", "_Interval_Distance  10 1000000"}}), "Invalid value 1000000 " + interval,
         {"f2_sim.map", "f2_sim.txt"}},
        {"simu interval drawn beyond 200 cM", "simu", {}, "f2.par\n0\n",
         f2_par({{"_Interval_Distance  10 10", "_Interval_Distance  190 10"},
                 {"_Distance_Variance  0 0", "_Distance_Variance  400 0"}}),
         "cM long in line 28 of the parameter setting file \"f2.par\": lower \"_distance_variance\"",
         {"f2_sim.map", "f2_sim.txt"}},
        {"simu_multicross interval of 250 cM", "simu_multicross", {}, "mp.par\n",
         [](const std::string& dir) {
             write_file(dir + "/mp.par",
                        edited(example("mp4_sim.par"), {{"_Interval_Distance  10 10", "_Interval_Distance  250 10"}}));
         },
         "Invalid value 250 of \"_interval_distance\"", {"mp4_sim.map", "mp4_sim.txt"}},
        {"simu_slct interval of 250 cM", "simu_slct", {}, "",
         [](const std::string& dir) {
             // This program gets neither arguments nor input here, so the parameter file has to
             // lie at exactly this path below the working directory.
             fs::create_directories(dir + "/Simudata/selection");
             write_file(dir + "/Simudata/selection/QTLSimBCxFy_sl_par.1.txt",
                        edited(example("f2_slct.par"), {{"_Interval_Distance  10 10", "_Interval_Distance  250 10"}}));
         },
         "Invalid value 250 of \"_interval_distance\"", {"f2_slct.map", "f2_slct.txt"}},
        {"simu backcross B3", "simu", {}, "f2.par\n0\n",
         f2_par({{"_Cross_Information  F", "_Cross_Information  B1 B3"}, {"_Progeny_Number     200", "_Progeny_Number     40 1"}}),
         "The cross information of the parameter setting file \"f2.par\" holds a backcross \"B3\" or \"B4\": no "
         "mapping reads such a population!",
         {"f2_sim.map", "f2_sim.txt"}},
        {"simu intercross of one line", "simu", {}, "f2.par\n0\n",
         f2_par({{"_Cross_Information  F", "_Cross_Information  D I"}, {"_Progeny_Number     200", "_Progeny_Number     1 1"}}),
         "The cross information of the parameter setting file \"f2.par\" breeds no individual: an intercross \"I\" "
         "needs at least two lines!",
         {"f2_sim.map", "f2_sim.txt"}},
        {"strip_pre given a folder", "strip_pre", {"rep"}, "",
         [](const std::string& dir) { fs::create_directory(dir + "/rep"); }, "\"rep\"", {"rep.pre"}},
        {"data file whose genotypes are all missing", "varnex",
         {"--map", "in.map", "--txt", "in.txt", "--out", "out.pre", "--only-1D", "1"}, "",
         [](const std::string& dir) {
             fs::copy_file(testutil::data_path("engine/bc_qtl.map"), dir + "/in.map");
             std::string text;
             bool markers = false;
             for (const std::string& line : testutil::lines_of(read_file(testutil::data_path("engine/bc_qtl.txt")))) {
                 if (line.rfind("*MarkerEnd*", 0) == 0) markers = false;
                 if (markers && line.rfind("L", 0) == 0) {
                     // Keeps the line name and turns every further word into ".", so the number of
                     // genotypes stays the same. The semicolon goes with the last replaced word
                     // and is added back after the loop.
                     std::vector<std::string> w = testutil::words(line);
                     text += w[0];
                     for (std::size_t k = 1; k < w.size(); ++k) text += "\t.";
                     text += ";\n";
                     continue;
                 }
                 text += line + "\n";
                 if (line.rfind("*MarkerBegin*", 0) == 0) markers = true;
             }
             write_file(dir + "/in.txt", text);
         },
         "Every marker genotype in the data file \"in.txt\" is missing: there is nothing to map!", {"out.pre"}},
    };
    run_cases("refused", cases);
}

// Many threads under a memory bound: the team is made as large as the bound
// allows, the run says so and ends as a run of one thread does.
TEST(ProgramFaults, ManyThreadsUnderAMemoryBoundUseFewer) {
#if defined(__SANITIZE_ADDRESS__) || defined(VARNEX_SANITIZED)
    const std::string bound;
#else
    const std::string bound = "ulimit -v 4000000;";
#endif
    const std::string dir = testutil::scratch_path("faults_threads");
    fs::create_directories(dir);
    // With this prefix, an OMP_NUM_THREADS assignment placed right after it applies to the started
    // program alone. The bound goes in front, so that the limit is set before the program starts.
    const std::string in = "cd " + testutil::shell_quote(dir) + " && ";
    const std::string map = std::string(VARNEX_SOURCE_DIR) + "/examples/f2_het_example.map";
    const std::string txt = std::string(VARNEX_SOURCE_DIR) + "/examples/f2_het_example.txt";
    write_file(dir + "/mp4.par", edited(example("mp4_sim.par"), {{"_Progeny_Number         200",
                                                                   "_Progeny_Number          80"}}));
    for (const char* f : {"h.map", "p.map", "h.txt", "p.txt"}) fs::copy_file(hp_files() + "/" + f, dir + "/" + f);
    const auto inputs = snapshot(dir);
    // The reference run has one thread and no memory bound. The ASSERT after it ends the test if
    // it fails, since there would be no report to compare with.
    const testutil::VarnexRun one = testutil::run_program("heterosis", {"F", map, txt, "one.txt", "0"},
                                                          in + "OMP_NUM_THREADS=1");
    ASSERT_EQ(one.status, 0) << one.console;
    const testutil::VarnexRun many = testutil::run_program("heterosis", {"F", map, txt, "many.txt", "0"},
                                                           bound + in + "OMP_NUM_THREADS=64");
    EXPECT_EQ(many.status, 0) << many.console;
    // The reports must agree byte for byte, so the result may not depend on how many threads were
    // granted.
    EXPECT_EQ(read_file(dir + "/many.txt"), read_file(dir + "/one.txt"));
    // Without a bound nothing forces the team to shrink, so the warning is expected only when a
    // limit was set.
    if (!bound.empty()) {
        EXPECT_NE(many.console.find("Warning: 64 threads asked for; "), std::string::npos) << many.console;
        EXPECT_NE(many.console.find(" are used under the memory limit of "), std::string::npos) << many.console;
    }

    const testutil::VarnexRun mt =
        testutil::run_program("simutest_mt", {"mp4.par", "mt.txt", "1"}, bound + in + "OMP_NUM_THREADS=64");
    EXPECT_EQ(mt.status, 0) << mt.console;

    const testutil::VarnexRun hp = testutil::run_program("hpimap", {}, bound + in + "OMP_NUM_THREADS=64",
                                                         hp_answers("hp.pre"));
    EXPECT_EQ(hp.status, 0) << hp.console;
    EXPECT_EQ(hp.console.find("markers needs more memory"), std::string::npos) << hp.console;

    // A count asked on the command line is bounded alike.
    const testutil::VarnexRun vx = testutil::run_program(
        "varnex", {"--map", map, "--txt", txt, "--out", "vx.pre", "--only-1D", "1", "--threads", "64"}, bound + in);
    EXPECT_EQ(vx.status, 0) << vx.console;
    if (!bound.empty()) {
        EXPECT_NE(vx.console.find("Warning: 64 threads asked for; "), std::string::npos) << vx.console;
    }
    const auto after = snapshot(dir);
    // Only the inputs are compared, one by one: the successful runs add their reports to this
    // folder, so the two snapshots cannot be equal as a whole.
    for (const auto& [name, text] : inputs) {
        const auto it = after.find(name);
        EXPECT_TRUE(it != after.end() && it->second == text) << name;
    }
}

// An output that cannot be written is refused before the work, with the
// system's reason after the program's own message.
TEST(ProgramFaults, UnwritableOutputsAreRefusedFirstWithTheReason) {
    const std::string map = std::string(VARNEX_SOURCE_DIR) + "/examples/f2_het_example.map";
    const std::string txt = std::string(VARNEX_SOURCE_DIR) + "/examples/f2_het_example.txt";
    // Builds a setup that writes the named files, holding its own copy of the list. Several cases
    // put a file of the same name as the output directly in the folder, so a program that dropped
    // "nodir/" and wrote there would be caught by the snapshot.
    const auto earlier = [](const std::vector<std::string>& files) {
        return [files](const std::string& dir) {
            for (const std::string& f : files) write_file(dir + "/" + f, "an earlier file\n");
        };
    };
    // The ending expected after each program's own message when the output folder is missing.
    const std::string no_folder = " The folder \"nodir/\" does not exist.";
    std::vector<Case> cases = {
        {"varnex report in no folder", "varnex", {"--map", map, "--txt", txt, "--out", "nodir/o.pre"}, "",
         earlier({"o.pre"}), "Can not open report(*.pre) file \"nodir/o.pre\"." + no_folder},
        {"heterosis report in no folder", "heterosis", {"F", map, txt, "nodir/r.txt", "1000"}, "", earlier({"r.txt"}),
         "Can not open the file \"nodir/r.txt\" for output!" + no_folder},
        {"heterosis report on a full disk", "heterosis", {"T", map, txt, "/dev/full"}, "", earlier({"r.txt"}),
         "Can not write file \"/dev/full\"! No space left on device."},
        {"linkagemap map in no folder", "linkagemap", {testutil::data_path("linkage/f2_rt.lk"), "nodir/m.map", "d.txt"},
         "", earlier({"d.txt"}), "Unable to open the file nodir/m.map!" + no_folder},
        {"simu map in no folder", "simu", {}, "f2.par\n0\n",
         [](const std::string& dir) {
             write_file(dir + "/f2.par", edited(example("f2_sim.par"), {{"\"f2_sim.map\"", "\"nodir/f2.map\""}}));
             write_file(dir + "/f2_sim.txt", "an earlier file\n");
         },
         "Output map file error! cross_simu::output" + no_folder},
        {"datatransform data file in no folder", "datatransform", {}, "0\n1\ng.gnk\nt.txt\nout.map\nnodir/out.txt\n",
         [](const std::string& dir) {
             // A small table with a single marker, so the genotype input has content and the
             // missing output folder is the fault under test. The earlier out.map must survive
             // although that name could be opened.
             write_file(dir + "/g.gnk", "@mat:B\n@pat:D\n@het:H\n@unk:U\nChr\tLocus\tcM\tMb\tS1\tS2\n1\tA\t1.5\t0\tB\tD\n");
             write_file(dir + "/t.txt", "Strain S1 S2\ny 1 2\n");
             write_file(dir + "/out.map", "an earlier file\n");
         },
         "Can not open the file nodir/out.txt for write!" + no_folder},
    };
    // Permissions do not hold the superuser back.
    if (::geteuid() != 0) {
        // This case has to stay the last one pushed, because the clean-up after run_cases finds
        // its folder by the index cases.size() - 1.
        cases.push_back({"varnex report in a read-only folder", "varnex", {"--map", map, "--txt", txt, "--out", "ro/o.pre"},
                         "",
                         [](const std::string& dir) {
                             fs::create_directory(dir + "/ro");
                             write_file(dir + "/ro/o.pre", "an earlier report\n");
                             // Read and execute let the snapshots list the folder and open its
                             // file, while the lack of write permission keeps a new file from
                             // being created in it.
                             fs::permissions(dir + "/ro", fs::perms::owner_read | fs::perms::owner_exec);
                         },
                         "Can not open report(*.pre) file \"ro/o.pre\". Permission denied."});
    }
    run_cases("unwritable", cases);
    // Gives the write permission back; otherwise remove_all could not empty this folder the next
    // time the test runs.
    if (::geteuid() != 0)
        fs::permissions(testutil::scratch_path("faults_unwritable_" + std::to_string(cases.size() - 1)) + "/ro",
                        fs::perms::owner_all);
}

// Every refusal of an input names the file, and a count is refused as a
// count before any memory is reserved from it.
TEST(ProgramFaults, RefusalsNameTheFileAndCountsAreRefusedFirst) {
    const std::string het = std::string(VARNEX_SOURCE_DIR) + "/examples/f2_het_example";
    const std::vector<Case> cases = {
        {"_Genotypes 2147483647", "varnex", {"--map", "in.map", "--txt", "in.txt", "--out", "out.pre"}, "",
         [](const std::string& dir) {
             fs::copy_file(testutil::data_path("multitrait/dh_group.map"), dir + "/in.map");
             // The file keeps its 200 lines while the count says 2147483647, so the message must
             // report 2147483647 - 200 = 2147483447 absent lines.
             write_file(dir + "/in.txt", edited(read_file(testutil::data_path("multitrait/dh_group.txt")),
                                                {{"_Genotypes\t200", "_Genotypes 2147483647"}}));
             write_file(dir + "/out.pre", "an earlier report\n");
         },
         "2147483447 line(s) of marker data absent in data file! (the data file \"in.txt\")"},
        {"heterosis of 2147483648 permutations", "heterosis", {"F", het + ".map", het + ".txt", "r.txt", "2147483648"},
         "", [](const std::string& dir) { write_file(dir + "/r.txt", "an earlier report\n"); },
         "The permutation count 2147483648 needs about "},
        {"simu parameter file with a word for a count", "simu_multicross", {}, "mp.par\n",
         [](const std::string& dir) {
             write_file(dir + "/mp.par",
                        edited(example("mp4_sim.par"), {{"_Marker_Number      11 11", "_Marker_Number      11 x"}}));
         },
         "Invalid value of \"_marker_number\"! (the parameter setting file \"mp.par\")"},
        {"linkage data file of fewer lines", "linkagemap", {"in.lk", "m.map", "d.txt"}, "",
         [](const std::string& dir) {
             // The declared count rises from 500 to 600 without any line added, so the reader runs
             // out of data and must name the file in its message.
             write_file(dir + "/in.lk", edited(read_file(testutil::data_path("linkage/f2_rt.lk")),
                                               {{"_Genotypes\t500", "_Genotypes\t600"}}));
         },
         "(the data file \"in.lk\")", {"m.map", "d.txt"}},
    };
    run_cases("named", cases);
}

// A configuration file without end is refused at the readers' limits.
TEST(ProgramFaults, EndlessConfigurationFileIsRefused) {
    // /dev/zero delivers zero bytes without end and never a newline, so the line limit is not
    // reached and the limit of 16777216 bytes, 16 MiB, has to stop the reading. The setup writes
    // nothing, so the folder must still be empty afterwards.
    run_cases("endless_cfg", {{"settingsinfo --prompt /dev/zero", "../tools/settingsinfo", {"--prompt"},
                               "0\n0\n0\nm.map\nt.txt\no.pre\n/dev/zero\n", [](const std::string&) {},
                               "Configuration file \"/dev/zero\" is longer than 100000 lines or 16777216 bytes."}});
}

// Replicate counts whose results cannot be held are refused at once.
TEST(ProgramFaults, ReplicateCountsBeyondTheMemoryAreRefused) {
    // With an empty edit list edited returns the example as it is, so the count on the command
    // line is the only thing to refuse. The earlier result file shows whether the refusal comes
    // before the output is touched.
    const auto null_f2 = [](const std::string& dir) {
        write_file(dir + "/null.par", edited(example("f2_sim.par"), {}));
        write_file(dir + "/res.txt", "an earlier result\n");
    };
    // The messages are matched only up to "needs about", which leaves the amount of memory free to
    // change with the size of a stored result.
    run_cases("replicates",
              {{"simutest 1000000000", "simutest", {"null.par", "res.txt", "1000000000"}, "", null_f2,
                "The number of replicates 1000000000 needs about "},
               {"simutest_mt 1000000000", "simutest_mt", {"mp4.par", "res.txt", "1000000000"}, "",
                [](const std::string& dir) {
                    write_file(dir + "/mp4.par", example("mp4_sim.par"));
                    write_file(dir + "/res.txt", "an earlier result\n");
                },
                "The number of replicates 1000000000 needs about "}});
}

}  // namespace
