// A mapping run of a trait-group population through the analysis factory,
// for the engine tests of trait groups.
#ifndef VARNEX_TESTS_MULTITRAIT_GROUP_RUN_H
#define VARNEX_TESTS_MULTITRAIT_GROUP_RUN_H

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "doubles/engine_fixture.h"
#include "engine/MCIM.h"
#include "engine/MCIM_creator.h"
#include "models/multitrait/MCIM_MV.h"
#include "test_util.h"

namespace grouptest {

struct GroupRun {
    std::unique_ptr<data> d;
    std::unique_ptr<MCIM> e;
    std::string report;
    MCIM_MV& mv() { return dynamic_cast<MCIM_MV&>(*e); }
};

// Maps the population d with the factory's engine; the report as the run
// driver writes it (without its closing time line).
inline void map(GroupRun& r, std::unique_ptr<data> d, long threads, long perm = 1000) {
    g_Threads = threads;
    r.e.reset();
    r.d = std::move(d);
    r.e.reset(MCIM_creator::maclloc_MCIM(r.d.get()));
    ASSERT_TRUE(r.e);
    testing::internal::CaptureStdout();
    r.e->implement(perm);
    std::ostringstream os;
    r.e->output(os, g_precision, 15, g_ShowF_val, g_ShowF_val);
    testing::internal::GetCapturedStdout();
    r.report = os.str();
}

// The same with the population of stem.
inline void map(GroupRun& r, const std::string& stem, long threads, long perm = 1000) {
    map(r, enginefix::read_population(stem), threads, perm);
}

// One QTL row of a trait's "_1D_effect" table: chromosome, position, then
// the estimate and SE of every effect cell triple in order (NaN for "---").
struct EffRow {
    long chr = 0;
    double pos = 0;
    std::vector<double> est, se;
};

inline double cell(const std::string& w) { return w == "---" ? NAN : std::stod(w); }

// The "_1D_effect" rows of every "_trait" section of a report.
inline std::vector<std::vector<EffRow>> effect_rows(const std::string& report) {
    std::vector<std::vector<EffRow>> out;
    bool in = false;
    for (const std::string& line : testutil::lines_of(report)) {
        const std::vector<std::string> w = testutil::words(line);
        if (!w.empty() && w[0] == "_trait") out.emplace_back();
        if (line == "_1D_effect") {
            in = true;
            continue;
        }
        if (w.empty()) in = false;
        if (!in || w[0] == "QTL") continue;
        EffRow r;
        r.chr = std::stol(w[0].substr(0, w[0].find('-')));
        r.pos = std::stod(w[2]);
        for (std::size_t k = 4; k + 1 < w.size(); k += 3) {
            r.est.push_back(cell(w[k]));
            r.se.push_back(cell(w[k + 1]));
        }
        out.back().push_back(r);
    }
    return out;
}

// Set 0 of an engine after init: QTL in intervals 3 and `second` (4 and 2 cM
// into them, with support intervals) and one covariate, 0.01 x (k mod 7) for
// observation k.
template <class E>
void two_QTL_one_covariate(E& e, long second) {
    const long n = e._obs_num[0];
    e._cof_num = 1;
    e._U_C[0] = {std::vector<double>(static_cast<std::size_t>(n), 0.0)};
    for (long k = 0; k < n; ++k) e._U_C[0][0][k] = 0.01 * static_cast<double>(k % 7);
    e._QTL_itvl = {{3, second}};
    e._QTL_pos = {{4.0, 2.0}};
    e._QTL_range = {{{1.0, 0.5}, {6.0, 4.0}}};
}

// Set 0 of an engine of one set of traits: QTL at the intervals itvl
// (position 0), effects a and d [j][q], the kept flags of every trait, p
// 0.001 for the effects of kept QTL and 0.5 for the others, means 10.
template <class E>
void one_dom_set(E& e, const std::vector<long>& itvl, const std::vector<std::vector<double>>& a,
                 const std::vector<std::vector<double>>& d, const std::vector<std::vector<long>>& kept) {
    const std::size_t K = a.size();
    e._trait_num = 1;
    e._set_trait_num = {static_cast<long>(K)};
    e._obs_MV = {std::vector<std::vector<double>>(K, std::vector<double>(4, 0.0))};
    e._obs_num = {4};
    e._QTL_num = {static_cast<long>(itvl.size())};
    e._QTL_itvl = {itvl};
    e._QTL_pos = {std::vector<double>(itvl.size(), 0.0)};
    e._A_eff = {a};
    e._D_eff = {d};
    e._QTL_sig = {kept};
    std::vector<std::vector<double>> p(K);
    for (std::size_t j = 0; j < K; ++j)
        for (long k : kept[j]) p[j].push_back(k == 1 ? 0.001 : 0.5);
    e._A_P = e._D_P = {p};
    e._Miu_MV = {std::vector<double>(K, 10.0)};
}

}  // namespace grouptest

#endif
