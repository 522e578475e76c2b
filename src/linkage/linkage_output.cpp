// The map file and the marker data file of the built linkage groups.
#include <iomanip>
#include <sstream>

#include "common/SafeOutFile.h"
#include "linkage/Linkage.h"

namespace {

// Writes both texts and only then puts them in place: a failed open or write
// leaves every existing file as it was.
void replace_both(const std::string& data_path, const std::string& data_text, const std::string& map_path,
                  const std::string& map_text) {
    SafeOutFile d(data_path, Linkage::output_open_error(data_path));
    SafeOutFile m(map_path, Linkage::output_open_error(map_path));
    d.stream() << data_text;
    m.stream() << map_text;
    SafeOutFile::commit_all({&d, &m});
}

// Pads to a column width of 12; longer text is kept whole.
std::string cell(const std::string& text) {
    std::string s = text;
    if (s.size() < 12) s.append(12 - s.size(), ' ');
    return s;
}

// Five significant digits, not five decimals: 11.157178 becomes 11.157 and 120 stays 120.
std::string distance_text(double d) {
    std::ostringstream o;
    o << std::setprecision(5) << d;
    return o.str();
}

}  // namespace

std::string Linkage::output_open_error(const std::string& path) { return "Unable to open the file " + path + "!\n"; }

// Composes the data file and the map file from the same groups, so marker columns and map
// positions share one sequence. Both texts are complete in memory before a file is opened. A null
// sex pointer leaves out the Sex column.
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
            // A missing sex is written as '0' and a missing genotype as '.', so a line has as many
            // fields as the header.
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
    // Depends on the same switch as TransGenDistance and has to name the function used there.
    map += std::string("_Mapfunction\t") + (_map_func == 0 ? "H" : "K") + "\n";
    map += "_Chromosomes\t" + std::to_string(groups.size()) + "\n";
    map += "_Markernumbers";
    for (const auto& g : groups) map += "\t" + std::to_string(g.size());
    map += "\n\n*MapBegin*\n";
    map += cell("marker#");
    for (std::size_t c = 0; c < groups.size(); ++c) map += cell("chr" + std::to_string(c + 1));
    map += "\n";
    // The first marker of a group has no predecessor, so this row is written as zeros and the loop
    // below starts at the second marker.
    map += cell("1");
    for (std::size_t c = 0; c < groups.size(); ++c) map += cell("0");
    map += "\n";
    for (std::size_t i = 1; i < longest; ++i) {
        map += cell(std::to_string(i + 1));
        // Distances run from the preceding marker, not from the start of the group. A shorter
        // group gets a blank cell to keep the columns aligned: with sizes 3 and 2, the third row
        // is blank under chr2.
        for (const auto& g : groups) map += cell(i < g.size() ? distance_text(g[i].dist) : std::string());
        map += "\n";
    }
    map += "*MapEnd*";

    replace_both(_data_file, data, _map_file, map);
}
