// Simulator of a population bred under phenotypic selection: reads the fixed
// parameter file "./Simudata/selection/QTLSimBCxFy_sl_par.1.txt" and writes
// the map, data and true-effect files it names. A thrown message is printed
// and the status is 255.
#include <cstdio>
#include <exception>
#include <iostream>

#include "common/ErrorText.h"
#include "common/OmpThreads.h"
#include "simulation/cross_simu_slct.h"

int main() {
    OmpThreads::bound_default(std::cout);
    try {
        Simu_slct(std::cout);
    } catch (...) {
        std::cout.flush();
        std::puts(report_text(std::current_exception()).c_str());
        return -1;
    }
    return 0;
}
