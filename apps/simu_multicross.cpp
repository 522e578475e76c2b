// Console simulator of crosses of 2, 4 or 8 founder lines: asks for a
// parameter-setting file and writes the map, data and true-parameter files
// it names. A message thrown by the run is printed and the status is 255.
#include <exception>
#include <iostream>
#include <new>
#include <string>

#include "common/OmpThreads.h"
#include "simulation/Simu_Multicross.h"

int main() {
    OmpThreads::bound_default(std::cout);
    try {
        Simu_Multicross();
    } catch (const char* s) {
        std::cout << s << '\n';
        return -1;
    } catch (const std::string& s) {
        std::cout << s << '\n';
        return -1;
    } catch (const std::bad_alloc&) {
        std::cout << "Out of memory: the simulation asks for more memory than this machine has (see the counts "
                     "in the parameter setting file)!\n";
        return -1;
    } catch (const std::exception& e) {
        std::cout << e.what() << '\n';
        return -1;
    }
    return 0;
}
