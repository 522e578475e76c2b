// Parameter files and genotype tables of the two-trait SNP simulator tests.
#ifndef VARNEX_TESTS_SIMULATION_MV_FIXTURE_H
#define VARNEX_TESTS_SIMULATION_MV_FIXTURE_H

#include <string>
#include <vector>

#include "simu_fixture.h"
#include "simulation/cross_simu_MV.h"

namespace mvtest {

// A head whose outputs go to folder out (with its trailing slash).
inline std::string head(const std::string& out) {
    return "_Pheno_File \"" + out + "mv.pheno\"\n_Gen_File \"" + out +
           "mv.geno\"\n"
           "_Seed 77\n_Environment_Number 1\n_Replication_Number 1\n_V(En)/Vp 0 0\n_V(Rp)/Vp 0 0\n"
           "_V(Er)/Vp 0.5 0.5\n_Corre_Coeff 0.5\n_Trait_Mean 10 20\n"
           "_Cross_Information F\n_Progeny_Number 3\n"
           "_Chromosome_Number 2\n_Marker_Number 2 3\n_Interval_Distance 10 10\n_Distance_Variance 0 0\n";
}

// QTL: Q1 of trait 1 on SNP 1 of chromosome 1; P and R of trait 2 on SNP 2 of
// chromosome 1 and SNP 1 of chromosome 2; one pair of trait 2.
inline const char* blocks() {
    return "_VNS_Number 1 2\n"
           "_VNS Q1\n_In_Chromosome 1\n_SNP_Sequence 1\n_A_Effect 1.5\n_VNS_End\n"
           "_VNS P\n_In_Chromosome 1\n_SNP_Sequence 2\n_A_Effect 2\n_D_Effect 0.5\n_VNS_End\n"
           "_VNS R\n_In_Chromosome 2\n_SNP_Sequence 1\n_A_Effect -1\n_VNS_End\n"
           "_Epistasis_Number 0 1\n"
           "_Epistasis E1\n_VNS_i P\n_VNS_j R\n_AA_Effect 0.25\n_Epistasis_End\n";
}

inline std::string par_text(const std::string& out) { return head(out) + blocks(); }

// A genotype table: labels[s] is SNP s's chromosome, codes[s] its codes of
// the individuals I1, I2, ... (one character each).
inline std::string table(const std::vector<std::string>& labels, const std::vector<std::string>& codes) {
    std::string t = "SNP_ID\tCHR\tPOS";
    for (std::size_t k = 0; k < codes.at(0).size(); ++k) t += "\tI" + std::to_string(k + 1);
    t += "\n";
    for (std::size_t s = 0; s < labels.size(); ++s) {
        t += "S" + std::to_string(s + 1) + "\t" + labels[s] + "\t" + std::to_string(s * 5);
        for (char c : codes[s]) t += std::string("\t") + c;
        t += "\n";
    }
    return t;
}

// Reads a parameter text and then a genotype table into s.
inline void read_both(cross_simu_MV& s, const std::string& par, const std::string& geno) {
    s.read_para_file_VNK(testutil::scratch_file("mv.par", par));
    s.read_geno_file_VNK(testutil::scratch_file("mv_in.geno", geno));
}

}  // namespace mvtest

#endif
