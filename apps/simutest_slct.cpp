// Monte-Carlo evaluation of QTL mapping in populations bred under selection:
//     simutest_slct <parameter file> <result file> <replicates>
// Several parameter files are simulated without selection, on a shared map,
// and mapped jointly. A thrown message is printed and the status is 255.
#include <cstdio>
#include <exception>
#include <iostream>

#include "common/ErrorText.h"
#include "common/OmpThreads.h"
#include "simulation/SimuTest_slct.h"

int main(int argc, char** argv) {
    OmpThreads::bound_default(std::cout);
    try {
        RunSimuTest_slct(argc, argv);
    } catch (...) {
        std::cout.flush();
        std::puts(report_text(std::current_exception()).c_str());
        return -1;
    }
    return 0;
}
