// Monte-Carlo evaluation of multi-parent mapping at the level of founder
// alleles:
//     simutest_mt <parameter file> <result file> <replicates>
// A thrown message is printed and the status is 255.
#include <cstdio>
#include <exception>
#include <iostream>

#include "common/ErrorText.h"
#include "common/OmpThreads.h"
#include "simulation/SimuTest_MT.h"

int main(int argc, char** argv) {
    OmpThreads::bound_default(std::cout);
    try {
        RunSimuTest_MT(argc, argv);
    } catch (...) {
        std::cout.flush();
        std::puts(report_text(std::current_exception()).c_str());
        return -1;
    }
    return 0;
}
