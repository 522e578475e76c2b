// Command line of the mapping command: option/value pairs into the global
// settings, and the entry point that turns every thrown error into one line
// on standard output and a non-zero exit status.
#ifndef VARNEX_ENGINE_VARNEXCMD_H
#define VARNEX_ENGINE_VARNEXCMD_H

#include <ostream>

#include "common/OmpThreads.h"

namespace VarnexCMD {

// Status of a command line that is good enough to start the run.
constexpr int CMD_OK = -1;

// Longest value an option may carry: the path settings hold this many
// characters and the terminating NUL.
constexpr int MAX_VALUE_LEN = 1022;

// Most threads a run may ask for (fewer where the OpenMP runtime allows fewer).
constexpr long MAX_THREADS = OmpThreads::MAX_THREADS;

// Reads the command line into the settings. Returns CMD_OK when the run may
// start, otherwise the exit status (1) after writing the message to out.
int read_command_line(int argc, char** argv, std::ostream& out);

// The whole entry point: reads the command line, runs `run` and maps every
// error it throws (string object, C string, standard exception) to its text
// on standard output and the result -1 (exit status 255).
int main_entry(int argc, char** argv, void (*run)());

}  // namespace VarnexCMD

#endif
