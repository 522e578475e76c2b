/*
 * Writes a finished report text through SafeOutFile, handing over the open-failure message
 * beforehand and committing as the last step.
 */
#include "heterosis/HetReportFile.h"

#include "common/SafeOutFile.h"

namespace HetReportFile {

std::string open_error(const std::string& path) { return "Can not open the file \"" + path + "\" for output!\n"; }

void write(const std::string& path, const std::string& text) {
    SafeOutFile out(path, open_error(path));
    out.stream() << text;
    out.commit();
}

}  // namespace HetReportFile
