// Run driver of the mapping command: population object, report file, engine,
// analysis, report and elapsed time.
#ifndef VARNEX_ENGINE_VARNEX_H
#define VARNEX_ENGINE_VARNEX_H

#include <string>

// One run with the settings of the command line; throws on failure.
void run_MCIM();

// Development entry: runs the example files in ../example.
void debug();

namespace Varnex {

// Elapsed seconds as hours, minutes and seconds joined by ":", each a plain
// integer (3725 gives "1:2:5").
std::string time_used(long seconds);

}  // namespace Varnex

#endif
