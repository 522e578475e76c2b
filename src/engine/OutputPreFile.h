// Copies a report into a *.pre file of the same stem without its plot blocks
// (scan profiles, selection plots, plotting data), so that the copy holds only
// the tables and the settings.
#ifndef VARNEX_ENGINE_OUTPUTPREFILE_H
#define VARNEX_ENGINE_OUTPUTPREFILE_H

#include <istream>
#include <ostream>
#include <string>

// Name of the stripped copy: the report's stem (up to and including the last
// "." of the file name) followed by "pre"; a name without a stem gets ".pre".
std::string PreFileName(const std::string& path);

// Copies the lines of a report from in to out, leaving out every plot block.
void StripPlotBlocks(std::istream& in, std::ostream& out);

// Writes the stripped copy of the report at path to PreFileName(path).
// Throws a string when a file cannot be opened or written; an input that
// would be its own output is refused before anything is touched.
void OutputPreFile(const char* path);

#endif
