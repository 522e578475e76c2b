// A small host-pathogen parameter file whose results go to a scratch folder.
#ifndef VARNEX_TESTS_HOSTPATHOGEN_HP_PAR_H
#define VARNEX_TESTS_HOSTPATHOGEN_HP_PAR_H

#include <filesystem>
#include <string>

#include "test_util.h"

namespace hptest {

// A scratch folder of its own, with a trailing slash.
inline std::string scratch_dir(const std::string& name) {
    const std::string dir = testutil::scratch_path(name);
    std::filesystem::create_directories(dir);
    return dir + "/";
}

inline std::string par_files(const std::string& dir) {
    return "_Host_Map_File \"" + dir + "h.map\"\n_Pathogen_Map_File \"" + dir + "p.map\"\n_Host_Data_File \"" + dir +
           "h.txt\"\n_Pathogen_Data_File \"" + dir + "p.txt\"\n_QTL_Effect_File \"" + dir + "hp.qtl\"\n";
}

// Host DH of `lines` lines with chromosomes x 11 markers, a QTL QH1 on
// chromosome 1; pathogen DH of `isolates` isolates on 2 chromosomes, QTL QP1
// on chromosome 2; one HPQI HP1 between them.
inline std::string par_text(const std::string& dir, long lines = 60, long isolates = 30, long combinations = 400,
                            double a_host = 1.0, double a_path = 0.8, double hpqi = 0.6, long host_chromosomes = 2,
                            const std::string& residual = "0.5", long seed = 24680) {
    std::string host_map = "_Chromosome_Number " + std::to_string(host_chromosomes) + "\n_Marker_Number";
    std::string tail1, tail2;
    for (long c = 0; c < host_chromosomes; ++c) {
        host_map += " 11";
        tail1 += " 10";
        tail2 += " 0";
    }
    host_map += "\n_Interval_Distance" + tail1 + "\n_Distance_Variance" + tail2 + "\n";
    return par_files(dir) +
           "_Seed " + std::to_string(seed) + "\n_Environment_Number 1\n_Replication_Number 1\n_V(En)/Vp 0\n_V(Rp)/Vp 0\n_V(Er)/Vp " +
           residual + "\n_Trait_Mean 50\n"
           "_Host\n_Cross_Information D\n_Progeny_Number " + std::to_string(lines) +
           "\n_Existed_Linkage_Map no\n" + host_map +
           "_QTL_Number 1\n_QTL QH1\n_In_Chromosome 1\n_Marker_Interval 4\n_Distance 5\n_A_Effect " +
           std::to_string(a_host) + "\n_QTL_End\n_Epistasis_Number 0\n"
           "_Pathogen\n_Cross_Information D\n_Progeny_Number " + std::to_string(isolates) +
           "\n_Existed_Linkage_Map no\n_Chromosome_Number 2\n_Marker_Number 11 11\n_Interval_Distance 10 10\n"
           "_Distance_Variance 0 0\n"
           "_QTL_Number 1\n_QTL QP1\n_In_Chromosome 2\n_Marker_Interval 6\n_Distance 5\n_A_Effect " +
           std::to_string(a_path) + "\n_QTL_End\n_Epistasis_Number 0\n"
           "_HPC_Number " + std::to_string(combinations) + "\n"
           "_HPQI_Number 1\n_HPQI HP1\n_QTL_H QH1\n_QTL_P QP1\n_HPQI_Effect " + std::to_string(hpqi) + "\n_HPQI_End\n";
}

// Replaces the first occurrence of from in text by to; the test fails when
// there is none.
inline std::string replace(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

}  // namespace hptest

#endif
