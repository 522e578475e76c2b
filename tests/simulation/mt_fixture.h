// A small multi-parent parameter file and helpers shared by the multi-parent
// simulator tests.
#ifndef VARNEX_TESTS_SIMULATION_MT_FIXTURE_H
#define VARNEX_TESTS_SIMULATION_MT_FIXTURE_H

#include <cmath>
#include <set>
#include <string>

#include "common/GlobVarb.h"
#include "simu_fixture.h"
#include "simulation/cross_simu_MT.h"

namespace mttest {

inline std::string files(const std::string& out) {
    return "_Map_File \"" + out + "m.map\"\n_Data_File \"" + out + "m.txt\"\n_QTL_Effect_File \"" + out + "m.qtl\"\n";
}
inline const char* cross() { return "_Multiway_Cross 4\n_Cross_Information F\n_Progeny_Number 50\n"; }
inline const char* map_2x6() {
    return "_Existed_Linkage_Map no\n_Chromosome_Number 2\n_Marker_Number 6 6\n_Interval_Distance 10 10\n"
           "_Distance_Variance 0 0\n";
}
inline const char* lines() { return "_Marker_Informative 1\n"; }
// Q1 takes the default classes (one per line), Q2 three classes.
inline const char* qtl() {
    return "_QTL_Number 2\n"
           "_QTL q1\n_In_Chromosome 1\n_Marker_Interval 2\n_Distance 4\n_QTL_End\n"
           "_QTL q2\n_In_Chromosome 2\n_Marker_Interval 3\n_Distance 2\n_A_Effect_Category 12 3 4\n"
           "_A_Effect 1 0 -1\n_QTL_End\n";
}
inline const char* epi() {
    return "_Epistasis_Number 1\n_Epistasis e1\n_QTL_i Q1\n_QTL_j q2\n_AA_Effect 1 2 3 4 5 6 7 8 9 10 11 12\n"
           "_Epistasis_End\n";
}
inline const char* no_epi() { return "_Epistasis_Number 0\n"; }
inline std::string par_text(const std::string& map = map_2x6(), const std::string& qtl_text = qtl(),
                            const std::string& epi_text = epi()) {
    return files(simutest::scratch_dir("mtdir")) + simutest::design() + cross() + map + lines() + qtl_text + epi_text;
}

inline void read_par(cross_simu_MT& s, const std::string& text) {
    s.read_para_file(testutil::scratch_file("mt.par", text), true);
}

// Haldane's map function, the default.
inline double haldane(double cM) { return 0.5 * (1.0 - std::exp(-2.0 * cM / 100.0)); }

// The distinct allele codes the founders carry at one locus.
inline std::set<long> codes_at(const cross_simu_MT& s, long c, long l) {
    std::set<long> out;
    for (const auto& f : s._founder_geno) out.insert(f[c][0][l]);
    return out;
}

}  // namespace mttest

#endif
