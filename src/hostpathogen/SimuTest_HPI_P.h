// Monte-Carlo evaluation of the pathogen population of a host-pathogen
// experiment mapped alone (see SimuTest_HPI).
#ifndef VARNEX_HOSTPATHOGEN_SIMUTEST_HPI_P_H
#define VARNEX_HOSTPATHOGEN_SIMUTEST_HPI_P_H

#include <string>

#include "simulation/SimuTest.h"

class SimuTest_HPI_P : public SimuTest {
public:
    SimuTest_HPI_P() = default;
    explicit SimuTest_HPI_P(long times) : SimuTest(times) {}
    ~SimuTest_HPI_P() override = default;

    void Run(const std::string& par, const std::string& result) override;
};

#endif
