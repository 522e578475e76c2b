// Monte-Carlo evaluation of host-pathogen experiments:
//     simutest_hpi <parameter file> <result file> <option> <replicates>
// option 0 maps host and pathogen jointly, 1 the host alone, 2 the pathogen
// alone. A thrown message is printed and the status is 255.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iostream>
#include <string>

#include "common/ErrorText.h"
#include "common/OmpThreads.h"
#include "hostpathogen/SimuTest_HPI.h"
#include "simulation/SimuTest.h"

namespace {

// A whole decimal number that fits 32 bits, else fallback.
long whole(const char* text, long fallback) {
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || n > INT_MAX || n < INT_MIN) return fallback;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    OmpThreads::bound_default(std::cout);
    return run_guarded(
        [argc, argv] {
            if (argc != 5)
                throw "Usage: simutest_hpi <parameter file> <result file> <option 0|1|2> <replicates>";
            const long option = whole(argv[3], -1);
            if (option < 0 || option > 2) throw "Invalid option! RunSimuTest_HPI";
            RunSimuTest_HPI(argv[1], argv[2], option, SimuTest::replicate_count(argv[4]));
        },
        std::cout, "Out of memory: the evaluation asks for more memory than this machine has!");
}
