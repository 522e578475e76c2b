// Console simulator of crosses of 2, 4 or 8 founder lines: asks for a
// parameter-setting file and writes the map, data and true-parameter files
// it names. A message thrown by the run is printed and the status is 255.
#include <iostream>

#include "common/ErrorText.h"
#include "common/OmpThreads.h"
#include "simulation/Simu_Multicross.h"

int main() {
    OmpThreads::bound_default(std::cout);
    return run_guarded([] { Simu_Multicross(); }, std::cout,
                       "Out of memory: the simulation asks for more memory than this machine has (see the counts "
                       "in the parameter setting file)!");
}
