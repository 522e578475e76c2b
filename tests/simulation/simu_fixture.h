// Parameter files and hand-built simulators shared by the simulator tests.
#ifndef VARNEX_TESTS_SIMULATION_SIMU_FIXTURE_H
#define VARNEX_TESTS_SIMULATION_SIMU_FIXTURE_H

#include <string>
#include <vector>

#include "simulation/cross_simu.h"
#include "test_util.h"

namespace simutest {

// Replaces the first occurrence of from in text by to (the test fails when
// there is none, so a fixture change cannot silently void a case).
inline std::string replace(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Sections of a small parameter file; out is the folder of the results.
inline std::string files(const std::string& out) {
    return "_Organism plant\n_Map_File \"" + out + "s.map\"\n_Data_File \"" + out + "s.txt\"\n_QTL_Effect_File \"" +
           out + "s.qtl\"\n";
}
inline const char* design() {
    return "_Seed 12345\n_Environment_Number 1\n_Replication_Number 1\n_V(En)/Vp 0\n_V(Rp)/Vp 0\n"
           "_V(Er)/Vp 0.5\n_Trait_Mean 100\n";
}
inline const char* cross_F2() { return "_Cross_Information F\n_Progeny_Number 60\n"; }
inline const char* map_2x6() {
    return "_Existed_Linkage_Map no\n_Chromosome_Number 2\n_Marker_Number 6 6\n_Interval_Distance 10 10\n"
           "_Distance_Variance 0 0\n";
}
inline const char* qtl_two() {
    return "_QTL_Number 2\n"
           "_QTL q1\n_In_Chromosome 1\n_Marker_Interval 2\n_Distance 4\n_A_Effect 1.0\n_D_Effect 0.5\n_QTL_End\n"
           "_QTL q2\n_In_Chromosome 2\n_Marker_Interval 3\n_Distance 2\n_A_Effect -0.8\n_QTL_End\n";
}

// A scratch folder of its own (removed at the end), with a trailing slash.
inline std::string scratch_dir(const std::string& name = "simdir") {
    const std::string dir = testutil::scratch_path(name);
    std::filesystem::create_directories(dir);
    return dir + "/";
}

// A whole parameter file whose results go to a scratch folder.
// The populations an evaluator is checked on: one QTL planted in a
// backcross, a doubled-haploid and an F2 population (whose codes differ), and
// a doubled-haploid population with no QTL.
struct PlantedCase {
    const char* cross;
    const char* effects;
    bool planted;
};
inline const std::vector<PlantedCase>& planted_cases() {
    static const std::vector<PlantedCase> cases = {
        {"B1", "_A_Effect 1.0\n", true},
        {"D", "_A_Effect 1.0\n", true},
        {"F", "_A_Effect 1.0\n_D_Effect 0.5\n", true},
        {"D", "_A_Effect 1.0\n", false},
    };
    return cases;
}

inline std::string par_text() { return files(scratch_dir()) + design() + cross_F2() + map_2x6() + qtl_two(); }

// Reads a parameter text through the simulator's reader.
inline void read_par(cross_simu& s, const std::string& text, bool first_run = true) {
    s.read_para_file(testutil::scratch_file("sim.par", text), first_run);
}

}  // namespace simutest

#endif
