// The map file and the marker data file of the built linkage groups.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <sstream>

#include "linkage/Linkage.h"

namespace {

// A temporary file beside the target, so that the final rename stays within
// one file system.
struct TempFile {
    std::string path;
    int fd = -1;
    explicit TempFile(const std::string& target) {
        std::string tmpl = target + ".tmpXXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        fd = ::mkstemp(buf.data());
        if (fd >= 0) path.assign(buf.data());
    }
    ~TempFile() {
        if (fd >= 0) ::close(fd);
        if (!path.empty()) std::remove(path.c_str());
    }
    bool write_all(const std::string& text) {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    bool close_ok() {
        const int rc = ::close(fd);
        fd = -1;
        return rc == 0;
    }
};

// Writes both texts and only then renames them over their targets: a failed
// open or write leaves every existing file as it was.
void replace_both(const std::string& data_path, const std::string& data_text, const std::string& map_path,
                  const std::string& map_text) {
    TempFile d(data_path);
    TempFile m(map_path);
    if (d.fd < 0) throw "Unable to open the file " + data_path + "!" + "\n";
    if (m.fd < 0) throw "Unable to open the file " + map_path + "!" + "\n";
    if (!d.write_all(data_text) || !d.close_ok()) throw "Unable to write the file " + data_path + "!" + "\n";
    if (!m.write_all(map_text) || !m.close_ok()) throw "Unable to write the file " + map_path + "!" + "\n";
    // New files get the permissions an ordinary open would give them.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(d.path.c_str(), 0666 & ~mask);
    ::chmod(m.path.c_str(), 0666 & ~mask);
    if (std::rename(d.path.c_str(), data_path.c_str()) != 0) {
        throw "Unable to write the file " + data_path + "!" + "\n";
    }
    d.path.clear();
    if (std::rename(m.path.c_str(), map_path.c_str()) != 0) throw "Unable to write the file " + map_path + "!" + "\n";
    m.path.clear();
}

std::string cell(const std::string& text) {
    std::string s = text;
    if (s.size() < 12) s.append(12 - s.size(), ' ');
    return s;
}

std::string distance_text(double d) {
    std::ostringstream o;
    o << std::setprecision(5) << d;
    return o.str();
}

}  // namespace

void Linkage::write_output(const std::vector<std::vector<OutColumn>>& groups, const std::vector<char>* sex) const {
    std::size_t total = 0, longest = 0;
    for (const auto& g : groups) {
        total += g.size();
        longest = g.size() > longest ? g.size() : longest;
    }

    std::string data;
    data += "_Genotypes\t" + std::to_string(_indi_indx.size()) + "\n";
    data += "_TotalMarker\t" + std::to_string(total) + "\n";
    // Only the declared codes: a slot without a code has no word.
    static const char* const labels[5] = {"P1=", "P2=", "F1=", "P2F1=", "P1F1="};
    data += "_MarkerCode";
    for (int k = 0; k < 5; ++k) {
        if (static_cast<std::size_t>(k) < _mk_codon.size() && _mk_codon[static_cast<std::size_t>(k)] != '\0') {
            data += std::string("\t") + labels[k] + _mk_codon[static_cast<std::size_t>(k)];
        }
    }
    data += "\n\n*markerbegin*\n";
    data += sex ? "ind#\tSex" : "ind#";
    for (const auto& g : groups) {
        for (const OutColumn& c : g) data += "\t" + *c.name;
    }
    data += ";\n";
    for (std::size_t i = 0; i < _indi_indx.size(); ++i) {
        data += _indi_indx[i];
        if (sex) {
            data += '\t';
            data += i < sex->size() ? (*sex)[i] : '0';
        }
        for (const auto& g : groups) {
            for (const OutColumn& c : g) {
                data += '\t';
                data += i < c.codes->size() ? (*c.codes)[i] : '.';
            }
        }
        data += ";\n";
    }
    data += "*markerend*";

    std::string map;
    map += "_Distance\tcM\n";
    map += std::string("_Mapfunction\t") + (_map_func == 0 ? "H" : "K") + "\n";
    map += "_Chromosomes\t" + std::to_string(groups.size()) + "\n";
    map += "_Markernumbers";
    for (const auto& g : groups) map += "\t" + std::to_string(g.size());
    map += "\n\n*MapBegin*\n";
    map += cell("marker#");
    for (std::size_t c = 0; c < groups.size(); ++c) map += cell("chr" + std::to_string(c + 1));
    map += "\n";
    map += cell("1");
    for (std::size_t c = 0; c < groups.size(); ++c) map += cell("0");
    map += "\n";
    for (std::size_t i = 1; i < longest; ++i) {
        map += cell(std::to_string(i + 1));
        for (const auto& g : groups) map += cell(i < g.size() ? distance_text(g[i].dist) : std::string());
        map += "\n";
    }
    map += "*MapEnd*";

    replace_both(_data_file, data, _map_file, map);
}
