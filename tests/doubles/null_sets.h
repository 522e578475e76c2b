// Pieces of the simulated null studies: a standard normal draw that is the
// same on every platform (std::normal_distribution is not), and the map of
// chromosomes of evenly spaced markers.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "doubles/engine_fixture.h"
#include "doubles/population_files.h"
#include "engine/MCIM.h"
#include "engine/MCIM_creator.h"
#include "test_util.h"

namespace testdoubles {

inline double normal(std::mt19937_64& r) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double a = 1.0 - u(r), b = u(r);
    return std::sqrt(-2.0 * std::log(a)) * std::cos(6.283185307179586 * b);
}

// The opening of a data file's marker block: "*MarkerBegin*" and the header
// row of the markers C1M1 ... of `chromosomes` chromosomes of `markers` each.
inline std::string marker_block_head(int chromosomes, int markers) {
    std::string m = "*MarkerBegin*\n#ind";
    for (int c = 1; c <= chromosomes; ++c)
        for (int k = 1; k <= markers; ++k) m += " C" + std::to_string(c) + "M" + std::to_string(k);
    return m + ";\n";
}

// The rows of the "_1D_effect" tables of a report (head rows left out), each
// as its words: of the section of trait `trait` (its name after "_trait N"),
// or of every section when `trait` is empty.
inline std::vector<std::vector<std::string>> effect_rows(const std::string& report, const std::string& trait = "") {
    std::vector<std::vector<std::string>> rows;
    bool in_trait = trait.empty(), in_table = false;
    for (const std::string& line : testutil::lines_of(report)) {
        const std::vector<std::string> w = testutil::words(line);
        if (line.rfind("_trait ", 0) == 0) in_trait = w.size() > 1 && (trait.empty() || w[1] == trait);
        if (line == "_1D_effect") {
            in_table = in_trait;
            continue;
        }
        if (w.empty()) in_table = false;
        if (in_table && w[0] != "QTL") rows.push_back(w);
    }
    return rows;
}

// A map file's text: `chromosomes` chromosomes of `markers` markers, 10 cM apart.
inline std::string even_map_text(int chromosomes, int markers) {
    std::string m = "_MapFunction\tH\n_DistanceUnit\tcM\n_Chromosomes\t" + std::to_string(chromosomes) +
                    "\n_MarkerNumbers";
    for (int c = 0; c < chromosomes; ++c) m += "\t" + std::to_string(markers);
    m += "\n*MapBegin*\nMarker#";
    for (int c = 1; c <= chromosomes; ++c) m += "\tCh" + std::to_string(c);
    m += "\n";
    for (int k = 1; k <= markers; ++k) {
        m += std::to_string(k);
        for (int c = 0; c < chromosomes; ++c) m += k == 1 ? "\t0.0" : "\t10.0";
        m += "\n";
    }
    return m + "*MapEnd*\n";
}

// The report of the --only-1D run of one set on 4 threads (empty when no
// engine maps the file).
inline std::string only_1D_report(const std::string& map, const std::string& txt) {
    GlobVarb::reset_defaults();
    enginefix::only_1D();
    g_Threads = 4;
    std::unique_ptr<data> d = testdoubles::load_population(map, txt);
    std::unique_ptr<MCIM> e(MCIM_creator::maclloc_MCIM(d.get()));
    EXPECT_TRUE(e);
    if (!e) return std::string();
    testing::internal::CaptureStdout();
    e->implement(1000);
    std::ostringstream report;
    e->output(report, g_precision, 15, false, false);
    testing::internal::GetCapturedStdout();
    return report.str();
}

}  // namespace testdoubles
