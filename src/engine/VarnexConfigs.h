// Settings front end: binds the global settings to the settings library, so
// that they can be written to and read from the library's file and asked for
// at the console. The mapping command does not use it.
#ifndef VARNEX_ENGINE_VARNEXCONFIGS_H
#define VARNEX_ENGINE_VARNEXCONFIGS_H

#include <istream>
#include <ostream>

// Registers the 34 settings (paths, source switches, analysis settings).
void setupVarnexConfigs();

// Derives the library file's path (cfgPath, from the program path when
// empty) and the report path (prePath, from the source file), reads the
// library file when cfgPath was given and writes it back. 0, or -1 when a
// path does not fit its buffer or the given file holds a bad value.
int decodeVarnexConfigs(int argc, char** argv);

// Lists the source and path settings, one "name=value" line each; returns
// the result of the last print.
int printVarnexConfigs();

// Asks for the source and path settings; 0 when every answer was taken.
int promptVarnexConfigs(std::istream& in, std::ostream& out);
int promptVarnexConfigs();

// Hook for a processor check; does nothing.
void checkProcessors();

#endif
