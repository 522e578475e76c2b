// Host-pathogen mapping console: asks for the host and pathogen map and data
// files and a report file, maps the pair jointly and writes the report. A
// message thrown by the run is printed and the status is 255.
#include <iostream>

#include "common/ErrorText.h"
#include "common/OmpThreads.h"
#include "hostpathogen/MCIM_HPI.h"

int main() {
    OmpThreads::bound_default(std::cout);
    return run_guarded([] { MCIM_HPI_console(); }, std::cout,
                       OmpThreads::out_of_memory("the host-pathogen analysis"));
}
