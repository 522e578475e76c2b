#include "simulation/Simu_HPI.h"

#include <cstdlib>
#include <iomanip>
#include <memory>
#include <string>

#include "hostpathogen/simu_HPI.h"
#include "simulation/cross_simu.h"

void Simu_HPI(std::istream& in, std::ostream& out) {
    const std::string stars(76, '*');
    out << stars << std::endl;
    out << "                     Varnex-CL-Simu-2.0Beta" << std::endl;
    out << std::endl;
    out << stars << std::endl;
    out << "Please input the name of parameter setting file: " << std::flush;
    // Answers are read as words of bounded length, and only so many wrong
    // choices are asked again: an input that never ends stops the dialogue.
    constexpr std::streamsize MAX_ANSWER = 4096;
    constexpr int MAX_TRIES = 100;
    std::string file;
    if (!(in >> std::setw(MAX_ANSWER) >> file)) throw "No parameter setting file given!";
    if (file.size() >= static_cast<std::size_t>(MAX_ANSWER)) throw "The name of the parameter setting file is too long!";
    out << "\nChoose 0 for conventional QTL mappping\n";
    out << "Choose 1 for host-pathogen QTL interaction" << std::flush;
    long choice = -1;
    for (int tries = 0;; ++tries) {
        out << std::endl;
        std::string word;
        // An input that ends without a valid choice would ask for ever.
        if (tries == MAX_TRIES || !(in >> std::setw(MAX_ANSWER) >> word)) throw "No choice given!";
        char* end = nullptr;
        choice = std::strtol(word.c_str(), &end, 10);
        if (*end == '\0' && (choice == 0 || choice == 1)) break;
        out << "Illegal choice, please try again:\n";
        out << "Choose 0 for conventional QTL mappping\n";
        out << "Choose 1 for host-pathogen QTL interaction" << std::flush;
    }
    if (choice == 1) {
        std::unique_ptr<simu_HPI> simu(new simu_HPI());
        simu->implement(file, true, true);
    } else {
        std::unique_ptr<cross_simu> simu(new cross_simu());
        simu->implement(file, true, true);
    }
    out << "Simulation complete!" << std::endl;
}
