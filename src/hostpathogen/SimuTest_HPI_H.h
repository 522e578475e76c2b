// Monte-Carlo evaluation of the host population of a host-pathogen
// experiment mapped alone (see SimuTest_HPI).
#ifndef VARNEX_HOSTPATHOGEN_SIMUTEST_HPI_H_H
#define VARNEX_HOSTPATHOGEN_SIMUTEST_HPI_H_H

#include <string>

#include "simulation/SimuTest.h"

class SimuTest_HPI_H : public SimuTest {
public:
    SimuTest_HPI_H() = default;
    explicit SimuTest_HPI_H(long times) : SimuTest(times) {}
    ~SimuTest_HPI_H() override = default;

    void Run(const std::string& par, const std::string& result) override;
};

#endif
