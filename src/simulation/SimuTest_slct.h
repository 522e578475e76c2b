// Monte-Carlo evaluation of QTL mapping in populations bred under phenotypic
// selection: every replicate is simulated by the selection simulator and
// mapped with the interval engines; the tables, matching, summaries and
// report are the base evaluator's (no triplets).
#ifndef VARNEX_SIMULATION_SIMUTEST_SLCT_H
#define VARNEX_SIMULATION_SIMUTEST_SLCT_H

#include <string>

#include "simulation/SimuTest.h"

class SimuTest_slct : public SimuTest {
public:
    SimuTest_slct();
    explicit SimuTest_slct(long times);
    ~SimuTest_slct() override;

    void Run(const std::string& par_file, const std::string& result_file) override;
};

// Console driver: simutest_slct <parameter file>... <result file> <replicates>.
// One parameter file is evaluated with selection; several are populations
// mapped jointly, simulated without selection.
void RunSimuTest_slct(int argc, char** argv);

#endif
