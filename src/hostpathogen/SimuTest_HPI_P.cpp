/*
 * Maps the pathogen population alone through the shared replicate loop, with the pathogen
 * simulator's effects as truth.
 */
#include "hostpathogen/SimuTest_HPI_P.h"

#include "hostpathogen/SimuTest_HPI.h"
#include "hostpathogen/simu_HPI.h"

void SimuTest_HPI_P::Run(const std::string& par, const std::string& result) {
    SimuTest_HPI::run_replicates(*this, par, result, SimuTest_HPI::Part::pathogen,
                                 [this](simu_HPI& s) { GetParInfo(&s._pathogen); });
}
