/*
 * Maps the host population alone through the shared replicate loop, with the host simulator's
 * effects as truth.
 */
#include "hostpathogen/SimuTest_HPI_H.h"

#include "hostpathogen/SimuTest_HPI.h"
#include "hostpathogen/simu_HPI.h"

void SimuTest_HPI_H::Run(const std::string& par, const std::string& result) {
    SimuTest_HPI::run_replicates(*this, par, result, SimuTest_HPI::Part::host,
                                 [this](simu_HPI& s) { GetParInfo(&s._host); });
}
