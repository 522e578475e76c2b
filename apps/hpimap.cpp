// Host-pathogen mapping console: asks for the host and pathogen map and data
// files and a report file, maps the pair jointly and writes the report. A
// message thrown by the run is printed and the status is 255.
#include <cstdio>
#include <exception>
#include <iostream>

#include "common/ErrorText.h"
#include "common/OmpThreads.h"
#include "hostpathogen/MCIM_HPI.h"

int main() {
    OmpThreads::bound_default(std::cout);
    try {
        MCIM_HPI_console();
    } catch (...) {
        std::cout.flush();
        std::puts(error_text(std::current_exception()).c_str());
        return -1;
    }
    return 0;
}
