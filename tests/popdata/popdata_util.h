// Helpers of the population data tests: small files written on the fly.
#ifndef VARNEX_TESTS_POPDATA_UTIL_H
#define VARNEX_TESTS_POPDATA_UTIL_H

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <unistd.h>

#include "common/GlobVarb.h"
#include "common/StrFunc.h"
#include "engine/Varnex.h"
#include "data/data.h"
#include "test_util.h"

namespace popdata {

// Writes text to a file in the test's temporary folder and returns its path.
inline std::string write_file(const std::string& name, const std::string& text) {
    return testutil::scratch_file("popdata_" + name, text);
}

// Checks values of trait t (member k of group t) against the values the
// file gives: the accessors give them less the trait's constant, added back
// here (to round-off).
inline void expect_given(const data& d, long t, const std::vector<double>& y, const std::vector<double>& want,
                         long k = 0) {
    ASSERT_EQ(y.size(), want.size());
    const double c = d.trait_centre(t, k);
    for (std::size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(y[i] + c, want[i], 1e-12 * (1.0 + std::fabs(want[i]))) << i;
}
inline void expect_given(const data& d, long t, const std::vector<std::vector<double>>& y,
                         const std::vector<std::vector<double>>& want) {
    ASSERT_EQ(y.size(), want.size());
    for (std::size_t k = 0; k < y.size(); ++k) expect_given(d, t, y[k], want[k], static_cast<long>(k));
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

// Fields that every reader fills, compared between two objects.
inline void expect_same_population(const data& a, const data& b, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(typeid(a), typeid(b));
    EXPECT_EQ(a.popu_type(), b.popu_type());
    EXPECT_EQ(a._cross_path, b._cross_path);
    EXPECT_EQ(a._LG_num, b._LG_num);
    EXPECT_EQ(a._LG_name, b._LG_name);
    EXPECT_EQ(a._mk_num_per_LG, b._mk_num_per_LG);
    EXPECT_EQ(a._mk_name, b._mk_name);
    ASSERT_EQ(a._M_dst.size(), b._M_dst.size());
    for (std::size_t c = 0; c < a._M_dst.size(); ++c) {
        ASSERT_EQ(a._M_dst[c].size(), b._M_dst[c].size());
        for (std::size_t k = 0; k < a._M_dst[c].size(); ++k) EXPECT_NEAR(a._M_dst[c][k], b._M_dst[c][k], 1e-12);
    }
    EXPECT_DOUBLE_EQ(a._ttl_dst, b._ttl_dst);
    EXPECT_DOUBLE_EQ(a._dst_factor, b._dst_factor);
    EXPECT_EQ(a._map_func, b._map_func);
    EXPECT_EQ(a._qk, b._qk);
    EXPECT_EQ(a._popu_name, b._popu_name);
    EXPECT_EQ(a._geno_num, b._geno_num);
    EXPECT_EQ(a._obs_num, b._obs_num);
    EXPECT_EQ(a._ttl_mk_num, b._ttl_mk_num);
    EXPECT_EQ(a._trait_num, b._trait_num);
    EXPECT_EQ(a._trait_name, b._trait_name);
    EXPECT_EQ(a._geno_name, b._geno_name);
    EXPECT_EQ(a._indi_data, b._indi_data);
    EXPECT_EQ(a._obs, b._obs);
    EXPECT_EQ(a._geno_idx, b._geno_idx);
    EXPECT_EQ(a._missed_obs, b._missed_obs);
    EXPECT_EQ(a._obs_origin, b._obs_origin);
    EXPECT_EQ(a._indi_data_origin, b._indi_data_origin);
    EXPECT_EQ(a._missed_obs_origin, b._missed_obs_origin);
    EXPECT_EQ(a._obs_num_origin, b._obs_num_origin);
    EXPECT_EQ(a._has_env, b._has_env);
    EXPECT_EQ(a._has_rep, b._has_rep);
    EXPECT_EQ(a._rep_num, b._rep_num);
    EXPECT_EQ(a._env_num, b._env_num);
    // Codes differ in their characters, not in what they mean.
    for (long c = 0; c < a._LG_num; ++c) {
        for (long g = 0; g < a._geno_num; ++g) {
            for (long m = 0; m < a._mk_num_per_LG[c]; ++m) {
                const char x = a._geno[c][g][m], y = b._geno[c][g][m];
                const int ix = StrFunc::first_find(a._mk_codon, x), iy = StrFunc::first_find(b._mk_codon, y);
                EXPECT_EQ(x == '.' ? -1 : ix, y == '.' ? -1 : iy) << c << " " << g << " " << m;
            }
        }
    }
}

// The report of the mapping driver in this process, "Time used" dropped.
inline std::string report_of(long form, const std::string& map, const std::string& dat) {
    GlobVarb::reset_defaults();
    g_2D_scan = false;  // --only-1D 1
    g_MapEpi = false;
    g_PermuTimes = 200;
    srcForm = static_cast<int>(form);
    const std::string pre = testutil::scratch_path("formats.pre");
    GlobVarb::set_path(mapPath, map, "mapPath");
    GlobVarb::set_path(txtPath, dat, "txtPath");
    GlobVarb::set_path(prePath, pre, "prePath");
    run_MCIM();
    std::string text = testutil::read_file(pre);
    const std::size_t at = text.find("Time used: ");
    if (at != std::string::npos) text.erase(at, text.find('\n', at) - at);
    return text;
}



}  // namespace popdata

#endif
