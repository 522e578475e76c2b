// Monte-Carlo evaluation of host-pathogen experiments: every replicate
// simulates an experiment with simu_HPI, maps it with the interval engines
// and reads the engine's QTL and pair tables; after the last one the
// summaries and the report of SimuTest are written. Three variants differ in
// what they map and take as truth:
//   SimuTest_HPI    the paired population (joint genome, pathogen
//                   chromosomes numbered after the host's); truth: host and
//                   pathogen QTL and pairs and every HPQI as an AA pair
//   SimuTest_HPI_H  the host population alone; truth: the host's
//   SimuTest_HPI_P  the pathogen population alone; truth: the pathogen's
// No triplets are simulated, read or summarised.
#ifndef VARNEX_HOSTPATHOGEN_SIMUTEST_HPI_H
#define VARNEX_HOSTPATHOGEN_SIMUTEST_HPI_H

#include <functional>
#include <memory>
#include <string>

#include "simulation/SimuTest.h"

class simu_HPI;

class SimuTest_HPI : public SimuTest {
public:
    // The population a variant maps.
    enum class Part { joint = 0, host = 1, pathogen = 2 };

    SimuTest_HPI() = default;
    explicit SimuTest_HPI(long times) : SimuTest(times) {}
    ~SimuTest_HPI() override = default;

    void Run(const std::string& par, const std::string& result) override;
    // Truth of the joint genome: the pathogen's QTL chromosomes are moved
    // after the host's (in the simulator's tables), then the host's and the
    // pathogen's QTL and pairs, then the HPQI.
    void GetParInfo(simu_HPI* sim);
    void GetHPIParInfo(simu_HPI* sim);
    using SimuTest::GetParInfo;

    // The replicate loop of every variant: truth is taken from the simulator
    // of replicate 0, part chooses the population mapped.
    static void run_replicates(SimuTest& test, const std::string& par, const std::string& result, Part part,
                               const std::function<void(simu_HPI&)>& truth);
    // The population object of part from the files the simulator wrote.
    static std::unique_ptr<data> HPI_population(const simu_HPI& sim, Part part);
};

// Console driver: option 0 joint, 1 host alone, 2 pathogen alone.
void RunSimuTest_HPI(const std::string& par, const std::string& result, long option, long times);

#endif
