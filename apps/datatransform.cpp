// The data converter's console dialogue: genotype exports of two outside
// sources into the own map and data files. Errors print the message and end
// with status 255.
#include <exception>
#include <iostream>

#include "common/OmpThreads.h"
#include "common/ErrorText.h"
#include "data/DataTransform.h"

int main() {
    OmpThreads::bound_default(std::cout);
    try {
        RunDataTransform();
    } catch (...) {
        std::cout << report_text(std::current_exception()) << '\n';
        return -1;
    }
    return 0;
}
