// Writing of the heterosis-test reports: the text is composed first and put
// in place by one checked write, so a failed run never leaves a half-written
// report or destroys an earlier one.
#ifndef VARNEX_HETEROSIS_HETREPORTFILE_H
#define VARNEX_HETEROSIS_HETREPORTFILE_H

#include <string>

namespace HetReportFile {

// "Can not open the file "<path>" for output!" and a newline.
std::string open_error(const std::string& path);

// Writes text to path. An output that cannot be created throws
// open_error(path) as a string, a failed write SafeOutFile's write error; an
// existing file at path is then left as it was.
void write(const std::string& path, const std::string& text);

}  // namespace HetReportFile

#endif
