// The mapping command on the example backcross with the trait in other units
// (y times 1e-4, 1e4 and 1e6): the QTL found, the heritabilities and the
// p-values are the same, the mean, effects and SEs are the unscaled ones
// times the factor. Before, from about 1e4 on the residual was floored to 0
// (heritability 1, SE near 0, p 1e-300).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

using testutil::find_line;
using testutil::lines_of;
using testutil::words;

const std::string kExample = std::string(VARNEX_SOURCE_DIR) + "/examples/bc_example";

// The example data file with every trait value multiplied by c.
std::string scaled_data(double c) {
    std::istringstream in(testutil::read_file(kExample + ".txt"));
    std::string out, line;
    bool traits = false;
    while (std::getline(in, line)) {
        if (line == "*TraitEnd*") traits = false;
        if (traits && line.compare(0, 3, "ind") != 0) {
            const std::size_t tab = line.find('\t');
            const std::string value = line.substr(tab + 1, line.size() - tab - 2);
            if (value != ".") {
                char buf[64];
                std::snprintf(buf, sizeof buf, "%.17g", std::stod(value) * c);
                line = line.substr(0, tab + 1) + buf + ";";
            }
        }
        if (line == "*TraitBegin*") traits = true;
        out += line + "\n";
    }
    return testutil::scratch_file("bc_example_x" + std::to_string(static_cast<long>(std::log10(c))) + ".txt", out);
}

struct Report {
    double mean = 0.0;
    std::string herit;                  // total heritability and the variance shares
    std::vector<std::string> location;  // per QTL row: name, interval, position, range
    std::vector<double> a, se;
    std::vector<std::string> p, h2;
};

Report run(const std::string& data, const std::string& name) {
    const testutil::VarnexRun r =
        testutil::run_varnex({"--map", kExample + ".map", "--txt", data, "--only-1D", "1"}, name);
    EXPECT_EQ(r.status, 0) << r.console;
    Report rep;
    const std::vector<std::string> lines = lines_of(r.report);
    const long vc = find_line(lines, "_variance_components ( population mean: ");
    EXPECT_GE(vc, 0) << r.report;
    if (vc < 0) return rep;
    const std::string& v = lines[vc];
    rep.mean = std::stod(v.substr(v.find("mean: ") + 6));
    rep.herit = v.substr(v.find("Total Heritability")) + "|" + lines[vc + 2];
    const long eff = find_line(lines, "_1D_effect", vc);
    EXPECT_GT(eff, vc) << r.report;
    if (eff < 0) return rep;
    // Columns from the heading: a value may fill its whole width.
    const std::string& head = lines[eff + 1];
    const std::size_t ca = head.find(" A ") + 1, cse = head.find("SE"), cp = head.find("P-Value");
    for (long row = eff + 2; row < static_cast<long>(lines.size()) && !lines[row].empty(); ++row) {
        const std::string& l = lines[row];
        rep.location.push_back(l.substr(0, ca));
        rep.a.push_back(std::stod(l.substr(ca, cse - ca)));
        rep.se.push_back(std::stod(l.substr(cse, cp - cse)));
        rep.p.push_back(words(l.substr(cp))[0]);
    }
    const long h2 = find_line(lines, "_1D_heritability", eff);
    EXPECT_GT(h2, eff) << r.report;
    for (long row = h2 + 2; h2 > 0 && row < static_cast<long>(lines.size()) && !lines[row].empty(); ++row)
        rep.h2.push_back(lines[row]);
    return rep;
}

}  // namespace

TEST(MappingCommand, ExampleInOtherUnitsOfTheTrait) {
    const Report ref = run(kExample + ".txt", "scale_x1.pre");
    ASSERT_EQ(ref.location.size(), 2u);
    ASSERT_GT(ref.se[0], 0.1);
    for (double c : {1e-4, 1e4, 1e6}) {
        SCOPED_TRACE(c);
        const Report got = run(scaled_data(c), "scale_x" + std::to_string(static_cast<long>(std::log10(c))) + ".pre");
        EXPECT_EQ(got.herit, ref.herit);
        EXPECT_EQ(got.location, ref.location);
        EXPECT_EQ(got.p, ref.p);
        EXPECT_EQ(got.h2, ref.h2);
        ASSERT_EQ(got.a.size(), ref.a.size());
        if (c < 1.0) continue;  // four decimals cannot show the smaller values
        // Both are printed to four decimals: the x1 value to 5e-5.
        const double tol = 5e-5 * c + 5e-5;
        EXPECT_NEAR(got.mean, ref.mean * c, tol);
        for (size_t k = 0; k < ref.a.size(); ++k) {
            EXPECT_NEAR(got.a[k], ref.a[k] * c, tol) << k;
            EXPECT_NEAR(got.se[k], ref.se[k] * c, tol) << k;
        }
    }
}
