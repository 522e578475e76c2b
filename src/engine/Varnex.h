// Run driver of the mapping command: population object, report file, engine,
// analysis, report and elapsed time.
#ifndef VARNEX_ENGINE_VARNEX_H
#define VARNEX_ENGINE_VARNEX_H

#include <ctime>
#include <memory>
#include <string>

class data;
class MCIM;
class SafeOutFile;

// One run with the settings of the command line; throws on failure.
void run_MCIM();

// Development entry: runs the example files in ../example.
void debug();

namespace Varnex {

// The interval engine that the analysis factory chooses for d; a design that
// no engine covers is refused with a message naming it.
std::unique_ptr<MCIM> interval_engine(data* d);

// Ends a run's report: an empty line and "Time used: " with the time since
// start, first to the report, which is then put in place, then to the
// console.
void write_time_used(SafeOutFile& report, std::time_t start);

// Elapsed seconds as hours, minutes and seconds joined by ":", each a plain
// integer (3725 gives "1:2:5").
std::string time_used(long seconds);

// Spread of a trait that the analyses can resolve: the trait's standard
// deviation in its units must lie between these.
constexpr double MIN_TRAIT_SD = 1e-6;
constexpr double MAX_TRAIT_SD = 1e12;

// Refuses a trait (or trait group) of the population that cannot be
// analysed: without any value (in the whole file or in one environment),
// with one value at every observation, or with a standard deviation outside
// MIN_TRAIT_SD to MAX_TRAIT_SD. path names the data file in messages.
void check_traits(data& d, const std::string& path);

// Refuses a scan step that gives too many test points in a marker interval
// of the population's map.
void check_scan_step(const data& d);
// Refuses a population whose marker genotypes are all missing (nothing to
// map), naming the file that holds them.
void check_genotypes(const data& d, const std::string& path);

// Refuses, before any analysis, what would otherwise end the run late: the
// traits of check_traits and, for the interval engines, check_scan_step.
void check_before_analysis(data& d);

}  // namespace Varnex

#endif
