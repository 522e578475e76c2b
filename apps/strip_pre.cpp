// Writes the copy of a report without its plot blocks: strip_pre <report>
// gives <stem>.pre.
#include <exception>
#include <iostream>
#include <string>

#include "common/OmpThreads.h"
#include "common/ErrorText.h"
#include "engine/OutputPreFile.h"

int main(int argc, char** argv) {
    OmpThreads::bound_default(std::cout);
    if (argc != 2) {
        std::cout << "Usage: " << argv[0] << " <report_file>\n";
        return 1;
    }
    try {
        OutputPreFile(argv[1]);
    } catch (...) {
        std::cout << report_text(std::current_exception()) << '\n';
        return -1;
    }
    return 0;
}
