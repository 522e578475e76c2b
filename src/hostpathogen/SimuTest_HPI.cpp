/*
 * Runs simulated host-pathogen experiments through the interval engines and summarises how the
 * mapped results compare over the replicates. The three variants share one replicate loop and
 * differ in the population they map and in a callback that records the true effects. Each
 * replicate passes through three steps, building, mapping and reading, and its population and
 * engine wait in a slot between them. The truth is recorded during the build of replicate 0, and
 * the summaries are calculated only after the last replicate has been read.
 */
#include "hostpathogen/SimuTest_HPI.h"

#include <ctime>
#include <iostream>
#include <vector>

#include "common/CommFunc.h"
#include "common/GlobVarb.h"
#include "common/SafeOutFile.h"
#include "data/data.h"
#include "data/data_creator.h"
#include "engine/MCIM.h"
#include "engine/Varnex.h"
#include "hostpathogen/SimuTest_HPI_H.h"
#include "hostpathogen/SimuTest_HPI_P.h"
#include "hostpathogen/simu_HPI.h"
#include "simulation/simu_shared.h"

namespace {

// Finds a QTL by its exact name; if a name occurs twice, the first position is returned. The item
// text serves only the error message, which tells the user which interaction named the unknown
// QTL.
long index_of(const std::vector<std::string>& names, const std::string& name, const std::string& item) {
    for (std::size_t q = 0; q < names.size(); ++q) {
        if (names[q] == name) return static_cast<long>(q);
    }
    throw "The QTL \"" + name + "\" of " + item + " is not among the QTL of the parameter-setting file!";
}

}  // namespace

void SimuTest_HPI::Run(const std::string& par, const std::string& result) {
    run_replicates(*this, par, result, Part::joint, [this](simu_HPI& s) { GetParInfo(&s); });
}

// The shift must come first, since the pathogen's chromosomes are read from the same table
// afterwards: with 5 host chromosomes, pathogen number 2 becomes 7. It changes the simulator in
// place, so a second call on the same object would shift the numbers again.
void SimuTest_HPI::GetParInfo(simu_HPI* sim) {
    for (long& c : sim->_pathogen._QTL_chr) c += sim->_host._chr_num;
    GetQTLParInfo(&sim->_host);
    GetQTLParInfo(&sim->_pathogen);
    GetEpiParInfo(&sim->_host);
    GetEpiParInfo(&sim->_pathogen);
    GetHPIParInfo(sim);
}

// Adds each host-by-pathogen interaction to the pair tables, with the host locus in column 0 and
// the pathogen locus in column 1. The resize keeps what a column already holds, so the new pairs
// follow earlier ones. The pathogen chromosomes must already carry their joint numbers.
void SimuTest_HPI::GetHPIParInfo(simu_HPI* sim) {
    _par_epi_chs.resize(2);
    _par_epi_pos.resize(2);
    const cross_simu& h = sim->_host;
    const cross_simu& p = sim->_pathogen;
    for (long k = 0; k < sim->_HPQI_num; ++k) {
        // A pair is left out only if both values are zero; one with no main effect but a nonzero
        // _HPQIE_var still counts as true.
        if (!CommFunc::FloatNotEqual(sim->_HPQI_eff[k], 0.0) && !CommFunc::FloatNotEqual(sim->_HPQIE_var[k], 0.0))
            continue;
        const std::string item = "the HPQI " + sim->_HPQI_name[k];
        const long a = index_of(h._QTL_name, sim->_HPQI_QTL_H[k], item);
        const long b = index_of(p._QTL_name, sim->_HPQI_QTL_P[k], item);
        _par_epi_chs[0].push_back(h._QTL_chr[a]);
        _par_epi_pos[0].push_back(h._QTL_pos[a]);
        _par_epi_chs[1].push_back(p._QTL_chr[b]);
        _par_epi_pos[1].push_back(p._QTL_pos[b]);
        _par_AA.push_back(sim->_HPQI_eff[k]);
        if (k < static_cast<long>(sim->_HPQIE.size()) && sim->_HPQIE[k].size() > 1) _par_AAE.push_back(sim->_HPQIE[k]);
    }
}

// Reads the files named in the simulator, so implement must have run on it before. The caller owns
// the returned object.
std::unique_ptr<data> SimuTest_HPI::HPI_population(const simu_HPI& sim, Part part) {
    std::unique_ptr<data> popu;
    switch (part) {
        // Host before pathogen in both file pairs: the joint numbering puts the host's chromosomes
        // first, and the shift in GetParInfo relies on that.
        case Part::joint:
            popu.reset(data_creator::malloc_data(sim._host_map_file, sim._pathogen_map_file, sim._host_data_file,
                                                 sim._pathogen_data_file));
            break;
        // One population alone is mapped as a user would map it: on its line
        // (isolate) means over the combinations, one value per line, so that
        // the other side's effects are not tested as records of one line.
        case Part::host:
            popu.reset(data_creator::malloc_data(0, sim._host_map_file, "", sim._host_data_file, true, true));
            break;
        case Part::pathogen:
            popu.reset(data_creator::malloc_data(0, sim._pathogen_map_file, "", sim._pathogen_data_file, true, true));
            break;
    }
    // A trait without variance (every effect zero) has nothing to map.
    Varnex::check_traits(*popu, part == Part::pathogen ? sim._pathogen_data_file : sim._host_data_file);
    return popu;
}

// Works on the base class, so that the single-population variants can pass themselves in although
// they do not derive from SimuTest_HPI. An exception in a replicate leaves the function before the
// commit at the end.
void SimuTest_HPI::run_replicates(SimuTest& test, const std::string& par, const std::string& result, Part part,
                                  const std::function<void(simu_HPI&)>& truth) {
    SimuTest::check_result_file(result, {par});
    // Opened before the first replicate: a result file that cannot be written
    // ends the run at once instead of losing every replicate's work.
    SafeOutFile out(result, "Can not open the result file \"" + result + "\"!");
    const std::time_t start = std::time(nullptr);
    SimuTest::InFlight slot(test._times);
    SimuTest::batched(
        test._times,
        [&](long r) {
            test._replicate = r;
            std::unique_ptr<simu_HPI> sim(new simu_HPI());
            {
                // Replicate r draws from stream r of the file's seed.
                const simu_shared::stream_scope stream(r);
                sim->implement(par, false, true);
            }
            // Replicate 0 alone supplies the truth, because the callback appends to tables and
            // another call would enter every effect again. The result name is also checked here
            // against the simulator's own files, whose names are known only once it has read the
            // parameter file.
            if (r == 0) {
                SimuTest::check_result_file(result,
                                            {sim->_par_file, sim->_host_map_file, sim->_pathogen_map_file,
                                             sim->_host_data_file, sim->_pathogen_data_file, sim->_QTL_eff_file,
                                             sim->_host._given_map, sim->_pathogen._given_map},
                                            sim->_par_file);
                truth(*sim);
            }
            say(r, "th data generation complete!");
            // Fewer than two host environments are stored as 0, so 1 becomes 0 and 3 stays 3.
            if (part != Part::pathogen) test._env_num = sim->_host._env_num >= 2 ? sim->_host._env_num : 0;
            SimuTest::Replicate& s = slot(r);
            s.popu = HPI_population(*sim, part);
            Varnex::check_scan_step(*s.popu);
            s.engine = Varnex::interval_engine(s.popu.get());
        },
        [&](long r) { slot(r).map(); },
        [&](long r) {
            SimuTest::Replicate& s = slot(r);
            // Set again because the build step also writes this member and may since have moved it
            // on to a later replicate.
            test._replicate = r;
            say(r, "th computation complete!");
            test.read_interval_engine(r, s.engine.get(), false, false);
            say(r, "th result reading complete!");
            // The slot is emptied only after the engine's tables have been read; the engine must
            // not be used beyond this point.
            s.release();
            SimuTest::progress(r, test._times, start);
        });
    test.CalcuQTLSummStat();
    test.CalcuEpiSummStat();
    test.output(out.stream());
    out.commit();
}

// Chooses the variant and runs it through the base class. The invalid-option error is thrown as a
// character literal, but messages joined from strings arrive as std::string, so a caller needs
// handlers for both.
void RunSimuTest_HPI(const std::string& par, const std::string& result, long option, long times) {
    std::unique_ptr<SimuTest> test;
    switch (option) {
        case 0: test.reset(new SimuTest_HPI(times)); break;
        case 1: test.reset(new SimuTest_HPI_H(times)); break;
        case 2: test.reset(new SimuTest_HPI_P(times)); break;
        default: throw "Invalid option! RunSimuTest_HPI";
    }
    test->Run(par, result);
}
