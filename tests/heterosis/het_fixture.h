// Small F2 populations for the heterosis tests, written as map and data files
// and read by the data factory, so that the tests see the population exactly
// as the heterosis command does.
#ifndef VARNEX_TESTS_HETEROSIS_HET_FIXTURE_H
#define VARNEX_TESTS_HETEROSIS_HET_FIXTURE_H

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/data.h"
#include "doubles/fake_map.h"
#include "doubles/fake_popu.h"
#include "doubles/population_files.h"
#include "test_util.h"

namespace hetfix {

struct Population {
    // Per chromosome, the distances (cM) from each marker to the next.
    std::vector<std::vector<double>> gaps;
    // One genotype string per individual, one code (A, B, H or .) per marker.
    std::vector<std::string> geno;
    std::vector<std::string> trait_names;
    // [individual][trait] as written ("." for a missing value).
    std::vector<std::vector<std::string>> traits;
};

inline std::unique_ptr<data> load(const Population& p, const std::string& name) {
    std::ostringstream map, txt;
    map << "_MapFunction\tH\n_DistanceUnit\tcM\n_Chromosomes\t" << p.gaps.size() << "\n_MarkerNumbers";
    std::size_t rows = 0, total = 0;
    for (const auto& g : p.gaps) {
        map << "\t" << g.size() + 1;
        rows = std::max(rows, g.size() + 1);
        total += g.size() + 1;
    }
    map << "\n*MapBegin*\nMarker#";
    for (std::size_t c = 0; c < p.gaps.size(); ++c) map << "\tCh" << c + 1;
    map << "\n";
    for (std::size_t r = 0; r < rows; ++r) {
        map << r + 1;
        for (const auto& g : p.gaps) {
            // A shorter chromosome has no cell in the rows below its last marker.
            if (r == 0)
                map << "\t0.0";
            else if (r <= g.size())
                map << "\t" << g[r - 1];
        }
        map << "\n";
    }
    map << "*MapEnd*\n";

    txt << "_Population\tF2\n_Genotypes\t" << p.geno.size() << "\n_Observations\t" << p.geno.size()
        << "\n_TotalMarker\t" << total << "\n_TraitNumber\t" << p.trait_names.size()
        << "\n_MarkerCode\tP1=A\tP2=B\tF1=H\n_Environments\tno\n_Replications\tno\n*MarkerBegin*\n#ind";
    for (std::size_t c = 0; c < p.gaps.size(); ++c)
        for (std::size_t k = 0; k <= p.gaps[c].size(); ++k) txt << "\t" << FakeMap::upper_names(c, k);
    txt << ";\n";
    for (std::size_t i = 0; i < p.geno.size(); ++i) {
        txt << "L" << i + 1;
        for (char g : p.geno[i]) txt << "\t" << g;
        txt << ";\n";
    }
    txt << "*MarkerEnd*\n*TraitBegin*\nind";
    for (const auto& t : p.trait_names) txt << "\t" << t;
    txt << ";\n";
    for (std::size_t i = 0; i < p.traits.size(); ++i) {
        txt << "L" << i + 1;
        for (const auto& v : p.traits[i]) txt << "\t" << v;
        txt << ";\n";
    }
    txt << "*TraitEnd*\n";
    const std::string mp = testutil::scratch_file(name + ".map", map.str());
    const std::string dp = testutil::scratch_file(name + ".txt", txt.str());
    return testdoubles::load_population(mp, dp);
}

inline std::vector<std::vector<std::string>> column(const std::vector<double>& y) {
    std::vector<std::vector<std::string>> out;
    for (double v : y) {
        std::ostringstream s;
        s << v;
        out.push_back({s.str()});
    }
    return out;
}

// The twelve-line F2 of tests/data/heterosis/reference_values.py: four
// markers on one chromosome, M1 and M4 alike.
inline Population twelve_lines() {
    Population p;
    p.gaps = {{10.0, 10.0, 10.0}};
    p.geno = {"AAAA", "AAAA", "AAAA", "HHHH", "HHHH", "HHHH", "BBBB", "BBBB", "BBHB", "AHBA", "HAHH", "BHAB"};
    p.trait_names = {"y"};
    p.traits = column({10, 12, 11, 16, 18, 17, 8, 9, 7, 13, 15, 11});
    return p;
}

// A population object whose map is given directly (chromosomes of one marker
// included, which map files do not allow) and whose trait data and marker
// codes are given as columns; markers are named as in the files above.
inline FakePopu fake_popu(const std::vector<std::vector<double>>& gaps) {
    FakePopu p(gaps, FakeMap::upper_names);
    p.mean_label = "mu";
    return p;
}

inline std::string examples_path(const std::string& name) {
    return std::string(VARNEX_SOURCE_DIR) + "/examples/" + name;
}

}  // namespace hetfix

#endif
