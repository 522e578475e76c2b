// Writes the copy of a report without its plot blocks: strip_pre <report>
// gives <stem>.pre.
#include <exception>
#include <iostream>
#include <string>

#include "engine/OutputPreFile.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cout << "Usage: " << argv[0] << " <report_file>\n";
        return 1;
    }
    try {
        OutputPreFile(argv[1]);
    } catch (const char* s) {
        std::cout << s << '\n';
        return -1;
    } catch (const std::string& s) {
        std::cout << s << '\n';
        return -1;
    } catch (const std::exception& e) {
        std::cout << e.what() << '\n';
        return -1;
    }
    return 0;
}
