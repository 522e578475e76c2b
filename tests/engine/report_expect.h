// Expected report texts, written out from the report layout by hand (not
// through the writers under test).
#ifndef VARNEX_TESTS_ENGINE_REPORT_EXPECT_H
#define VARNEX_TESTS_ENGINE_REPORT_EXPECT_H

#include <string>

namespace report_expect {

// Text padded on the left (right-adjusted field) or on the right.
inline std::string R(const std::string& s, std::size_t w) {
    return s.size() >= w ? s : std::string(w - s.size(), ' ') + s;
}
inline std::string L(const std::string& s, std::size_t w) {
    return s.size() >= w ? s : s + std::string(w - s.size(), ' ');
}

// General sentence of the settings block with --only-1D (epistasis and 2D
// scan off, high-order epistasis left on).
const std::string kOnly1D =
    "This process performed putative QTLs mapping and their effects estimation and high-order epistasis "
    "effects estimation.";

// The settings block on a report stream in its standard state, all other
// settings at their defaults.
inline std::string config(const std::string& general, bool perm, bool gibbs) {
    std::string s = "_Configuration_setting_in_computation\n";
    s += "  _General" + general + "\n";
    s += R("Replication is considered as block", 50) + R("no", 10) + "\n";
    if (perm) s += R("Permutation times", 50) + R("1000", 10) + "\n";
    if (gibbs) s += R("Gibbs Sampling Size", 50) + R("20000", 10) + "\n";
    s += R("Superior Genotype Prediction", 50) + R("no", 10) + "\n\n";
    s += R("_Significance_Level_Configuration", 50) + "\n";
    s += R("Candidate Interval and Interval Pairs", 50) + R("0.05", 10) + "\n";
    s += R("Putative QTLs and Epistatic QTLs Detection", 50) + R("0.05", 10) + "\n";
    s += R("QTL Effects (to present significant QTL effects)", 50) + R("0.05", 10) + "\n\n";
    s += R("_Genome_Scan_Configuration", 50) + "\n";
    s += R("Testing Window", 50) + R("10", 10) + "\n";
    s += R("Walk Speed", 50) + R("1", 10) + "\n";
    s += R("Filtration Window", 50) + R("10", 10) + "\n\n";
    return s;
}

}  // namespace report_expect

#endif
