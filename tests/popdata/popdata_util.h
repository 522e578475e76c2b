// Helpers of the population data tests: small files written on the fly.
#ifndef VARNEX_TESTS_POPDATA_UTIL_H
#define VARNEX_TESTS_POPDATA_UTIL_H

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <unistd.h>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "test_util.h"

namespace popdata {

// Writes text to a file in the test's temporary folder and returns its path.
inline std::string write_file(const std::string& name, const std::string& text) {
    return testutil::scratch_file("popdata_" + name, text);
}

// A one-chromosome map of n markers 10 cM apart.
inline std::string line_map(int n) {
    std::string s = "_Chromosomes 1\n_MarkerNumbers " + std::to_string(n) + "\n*MapBegin*\nMk Chr1\n1 0\n";
    for (int i = 2; i <= n; ++i) s += std::to_string(i) + " 10\n";
    return s + "*MapEnd*\n";
}

// Header keywords of a data file; the trait and marker blocks follow.
struct Header {
    std::string population = "F2";
    int genotypes = 4;
    int observations = 4;
    int markers = 3;
    int traits = 1;
    std::string codes = "P1=A P2=B F1=H";
    std::string env = "no";
    std::string rep = "no";
    std::string extra;  // further keyword lines

    // A keyword of extra replaces the standard line: each keyword is given once.
    std::string text() const {
        const std::pair<const char*, std::string> lines[] = {
            {"_Population", population},         {"_Genotypes", std::to_string(genotypes)},
            {"_Observations", std::to_string(observations)}, {"_TotalMarker", std::to_string(markers)},
            {"_TraitNumber", std::to_string(traits)}, {"_MarkerCode", codes},
            {"_Environments", env},              {"_Replications", rep}};
        std::string t;
        for (const auto& [key, value] : lines) {
            const std::string k = key;
            const std::size_t at = extra.find(k);
            const bool replaced = at != std::string::npos && (at == 0 || extra[at - 1] == '\n') &&
                                  (at + k.size() == extra.size() || extra[at + k.size()] == ' ' ||
                                   extra[at + k.size()] == '\n');
            if (!replaced) t += k + " " + value + "\n";
        }
        return t + extra;
    }
};

// Four lines G1..G4 at three markers, individual-major.
inline std::string four_line_markers() {
    return "*MarkerBegin*\n#ind m1 m2 m3;\nG1 A A A;\nG2 B B B;\nG3 H H H;\nG4 A H B;\n*MarkerEnd*\n";
}

// A plain population object of the given type read from the two texts.
inline std::unique_ptr<data> read_pair(const std::string& map_text, const std::string& data_text,
                                       long type = 5) {
    const std::string map = write_file("pair.map", map_text);
    const std::string dat = write_file("pair.txt", data_text);
    std::unique_ptr<data> d(new data(0, type, std::vector<long>{0}));
    d->init(map, "", dat);
    return d;
}

class PopdataTest : public testutil::DefaultSettings {};

}  // namespace popdata

#endif
