/*
 * Asks on the console for one file name, runs the multi-line cross simulator on it once and
 * reports completion.
 */
#include "simulation/Simu_Multicross.h"

#include <iomanip>
#include <memory>
#include <string>

#include "simulation/cross_simu_MT.h"

void Simu_Multicross(std::istream& in, std::ostream& out) {
    const std::string stars(76, '*');
    out << stars << std::endl;
    out << "                     Varnex-CL-Simu-2.0Beta" << std::endl;
    out << stars << std::endl;
    out << "Please input the name of parameter setting file of multi-line crosses: " << std::endl;
    // The answer is one word of bounded length.
    constexpr std::streamsize MAX_ANSWER = 4096;
    std::string file;
    if (!(in >> std::setw(MAX_ANSWER) >> file)) throw "No parameter setting file given!";
    // Extraction stops at the width, so a longer word arrives cut off. A name that fills all 4096
    // characters is therefore refused rather than used as a truncated path.
    if (file.size() >= static_cast<std::size_t>(MAX_ANSWER)) throw "The name of the parameter setting file is too long!";
    std::unique_ptr<cross_simu_MT> simu(new cross_simu_MT());
    simu->implement(file, false, true);
    simu.reset();
    out << "\nSimulation complete!" << std::endl;
    out << "You can find the result files in the directory that you have specified!" << std::endl;
}
