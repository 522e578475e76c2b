// Writing of the heterosis-test reports: the text is composed first and
// written at once.
#ifndef VARNEX_HETEROSIS_HETREPORTFILE_H
#define VARNEX_HETEROSIS_HETREPORTFILE_H

#include <string>

namespace HetReportFile {

// "Can not open the file "<path>" for output!" and a newline.
std::string open_error(const std::string& path);

// Writes text to path, replacing the file. An output that cannot be opened
// throws open_error(path) as a string; a failed write is reported too.
void write(const std::string& path, const std::string& text);

}  // namespace HetReportFile

#endif
