// Console entry of the population simulators: asks for a parameter-setting
// file and the kind of experiment, runs that simulator once.
#ifndef VARNEX_SIMULATION_SIMU_HPI_H
#define VARNEX_SIMULATION_SIMU_HPI_H

#include <iostream>

void Simu_HPI(std::istream& in = std::cin, std::ostream& out = std::cout);

#endif
