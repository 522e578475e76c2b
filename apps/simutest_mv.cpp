// Monte-Carlo evaluation of SNP mapping on simulated two-trait data:
//     simutest_mv <parameter file> <genotype table> <result file> <replicates>
// A thrown message is printed and the status is 255.
#include <cstdio>
#include <exception>
#include <iostream>

#include "common/ErrorText.h"
#include "common/OmpThreads.h"
#include "simulation/SimuTest_MV.h"

int main(int argc, char** argv) {
    OmpThreads::bound_default(std::cout);
    try {
        RunSimuTest_MV(argc, argv);
    } catch (...) {
        std::cout.flush();
        std::puts(report_text(std::current_exception()).c_str());
        return -1;
    }
    return 0;
}
