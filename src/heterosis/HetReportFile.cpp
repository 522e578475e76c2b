#include "heterosis/HetReportFile.h"

#include <fstream>

namespace HetReportFile {

std::string open_error(const std::string& path) { return "Can not open the file \"" + path + "\" for output!\n"; }

void write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out.is_open()) throw open_error(path);
    out << text;
    out.close();
    if (!out) throw "Can not write file \"" + path + "\"!";
}

}  // namespace HetReportFile
