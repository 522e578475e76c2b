/*
 * Plugs the selection simulator into the base evaluator: Run gives run_replicates a factory for
 * simulators, and the console entry gives drive a factory for evaluators.
 */
#include "simulation/SimuTest_slct.h"

#include "simulation/cross_simu_slct.h"

SimuTest_slct::SimuTest_slct() = default;

SimuTest_slct::SimuTest_slct(long times) : SimuTest(times) {}

SimuTest_slct::~SimuTest_slct() { Init(); }

void SimuTest_slct::Run(const std::string& par_file, const std::string& result_file) {
    run_replicates(par_file, result_file, [] { return new cross_simu_slct(); }, true);
}

void RunSimuTest_slct(int argc, char** argv) {
    SimuTest::drive(argc, argv, [](long n) { return new SimuTest_slct(n); });
}
