// Small host and pathogen map and data files written by the tests.
#ifndef VARNEX_TESTS_HOSTPATHOGEN_HP_FIXTURE_H
#define VARNEX_TESTS_HOSTPATHOGEN_HP_FIXTURE_H

#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"

namespace hptest {

// A map file: per chromosome the interval lengths (cM) after its first marker.
inline std::string map_text(const std::vector<std::vector<double>>& itvl) {
    std::ostringstream s;
    s << "_MapFunction\tH\n_DistanceUnit\tcM\n_Chromosomes\t" << itvl.size() << "\n_MarkerNumbers";
    std::size_t most = 0;
    for (const auto& c : itvl) {
        s << "\t" << c.size() + 1;
        most = std::max(most, c.size() + 1);
    }
    s << "\n*MapBegin*\nMarker#";
    for (std::size_t c = 0; c < itvl.size(); ++c) s << "\tCh" << c + 1;
    s << "\n";
    for (std::size_t m = 0; m < most; ++m) {
        s << m + 1;
        for (const auto& c : itvl) {
            s << "\t";
            if (m == 0) s << "0.0";
            else if (m <= c.size()) s << c[m - 1];
        }
        s << "\n";
    }
    s << "*MapEnd*\n";
    return s.str();
}

// One observation line of the trait block: the leading columns (environment,
// replication, individual) and the trait values, as written.
struct Row {
    std::vector<std::string> lead;
    std::vector<std::string> values;
};

// The marker code of individual l (from 1) at marker m (from 0): blocks of
// a few markers share a code, as linked markers do.
inline char code(long l, long m) { return ((l * 7 + (m / 4) * 3 + l / 3) % 5) < 2 ? 'A' : 'B'; }

// A data file of `lines` individuals named prefix1, prefix2, ... with
// `markers` markers named mk_prefix1, mk_prefix2, ... (codes A and B in a fixed pattern that differs by line
// and marker) and the given trait block.
inline std::string data_text(const std::string& popu, const std::string& prefix, long lines, long markers,
                             const std::vector<std::string>& heads, const std::vector<std::string>& traits,
                             const std::vector<Row>& rows, bool envs = false, bool reps = false,
                             const std::string& mk_prefix = "M") {
    std::ostringstream s;
    s << "_Population\t" << popu << "\n_Genotypes\t" << lines << "\n_Observations\t" << rows.size()
      << "\n_TotalMarker\t" << markers << "\n_TraitNumber\t" << traits.size()
      << "\n_MarkerCode\tP1=A\tP2=B\n_Environments\t" << (envs ? "yes" : "no") << "\n_Replications\t"
      << (reps ? "yes" : "no") << "\n*MarkerBegin*\n#ind";
    for (long m = 1; m <= markers; ++m) s << "\t" << mk_prefix << m;
    s << ";\n";
    for (long l = 1; l <= lines; ++l) {
        s << prefix << l;
        for (long m = 0; m < markers; ++m) s << "\t" << code(l, m);
        s << ";\n";
    }
    s << "*MarkerEnd*\n*TraitBegin*\n";
    for (std::size_t h = 0; h < heads.size(); ++h) s << (h ? "\t" : "") << heads[h];
    for (const auto& t : traits) s << "\t" << t;
    s << ";\n";
    for (const Row& r : rows) {
        for (std::size_t c = 0; c < r.lead.size(); ++c) s << (c ? "\t" : "") << r.lead[c];
        for (const auto& v : r.values) s << "\t" << v;
        s << ";\n";
    }
    s << "*TraitEnd*\n";
    return s.str();
}

}  // namespace hptest

#endif
