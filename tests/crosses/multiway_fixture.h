// Test aids of the founder-coded multi-way crosses: small map and data files
// written on the fly and a population of a design class read from them
// (with the in-memory populations and the plain walk of multiway_reference.h).
#ifndef VARNEX_TESTS_CROSSES_MULTIWAY_FIXTURE_H
#define VARNEX_TESTS_CROSSES_MULTIWAY_FIXTURE_H

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "crosses/multiway_reference.h"
#include "test_util.h"

namespace mt_fixture {

// One chromosome of markers m1, m2, ... at the given distances (the first 0).
inline std::string map_text(const std::vector<double>& dst) {
    std::ostringstream s;
    s << "_MapFunction H\n_DistanceUnit cM\n_Chromosomes 1\n_MarkerNumbers " << dst.size()
      << "\n*MapBegin*\nMarker# Ch1\n";
    for (std::size_t m = 0; m < dst.size(); ++m) s << "m" << m + 1 << " " << dst[m] << "\n";
    s << "*MapEnd*\n";
    return s.str();
}

// A data file of F founders (codes A, B, C, ...; conjunction /): founder rows
// then individual rows, each "name text text ...", one trait y = 1, 2, ...
struct File {
    std::string population = "RIL";
    long founders = 4;
    std::string extra;  // more header lines
    std::vector<std::string> founder_rows;
    std::vector<std::string> rows;
    std::vector<std::string> traits;  // "name value" rows; default: every individual

    std::string text() const {
        std::ostringstream s;
        const long markers = static_cast<long>(rows.empty() ? 0 : testutil::words(rows[0]).size() - 1);
        s << "_Population " << population << "\n_MultiwayCross " << founders << "\n_Genotypes " << rows.size()
          << "\n_Observations " << (traits.empty() ? rows.size() : traits.size()) << "\n_TotalMarker " << markers
          << "\n_TraitNumber 1\n_MarkerCode";
        for (long f = 0; f < founders; ++f) s << " P" << f + 1 << "=" << static_cast<char>('A' + f);
        s << " Conjunction=/\n_Environments no\n_Replications no\n" << extra << "*MarkerBegin*\n#ind";
        for (long m = 0; m < markers; ++m) s << " m" << m + 1;
        s << ";\n";
        for (const std::string& r : founder_rows) s << r << ";\n";
        for (const std::string& r : rows) s << r << ";\n";
        s << "*MarkerEnd*\n*TraitBegin*\nind y;\n";
        if (traits.empty()) {
            for (std::size_t i = 0; i < rows.size(); ++i) s << testutil::words(rows[i])[0] << " " << i + 1 << ";\n";
        } else {
            for (const std::string& t : traits) s << t << ";\n";
        }
        s << "*TraitEnd*\n";
        return s.str();
    }
};

// Founder rows where founder f shows its own code at every marker.
inline std::vector<std::string> own_founders(long F, long markers) {
    std::vector<std::string> out;
    for (long f = 0; f < F; ++f) {
        std::string r = "P" + std::to_string(f + 1);
        for (long m = 0; m < markers; ++m) r += std::string(" ") + static_cast<char>('A' + f);
        out.push_back(r);
    }
    return out;
}

// The population of design T read from the map and data texts.
template <class T>
std::unique_ptr<T> read(const std::string& map, const File& file, long type = 1) {
    std::unique_ptr<T> d(new T(0, type, {-1}));
    d->init(testutil::scratch_file("mt.map", map), "", testutil::scratch_file("mt.txt", file.text()));
    return d;
}

}  // namespace mt_fixture

#endif
