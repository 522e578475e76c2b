// Two-trait SNP simulator: simu_mv <parameter file> <genotype table>. Writes
// the genotype and phenotype files that the parameter file names. A message
// thrown by the run is printed and the status is 255; a residual covariance
// that is not positive definite ends the run with status 1.
#include <iostream>

#include "common/ErrorText.h"
#include "simulation/cross_simu_MV.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cout << "Usage: simu_mv <parameter file> <genotype table>\n";
        return 1;
    }
    return run_guarded(
        [&] {
            cross_simu_MV simu;
            simu.implement(argv[1], argv[2], false, true);
        },
        std::cout, "Out of memory: the simulation asks for more memory than this machine has!");
}
