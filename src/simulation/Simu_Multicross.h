// Console of the multi-parent simulator: asks for a parameter-setting file
// of a cross of 2, 4 or 8 founder lines and runs one simulation, which
// writes the map, data and true-parameter files that the file names.
#ifndef VARNEX_SIMULATION_SIMU_MULTICROSS_H
#define VARNEX_SIMULATION_SIMU_MULTICROSS_H

#include <iostream>

void Simu_Multicross(std::istream& in = std::cin, std::ostream& out = std::cout);

#endif
