// The final models of a set's later traits fitted ahead, beside the first
// trait's, against the same run with every model fitted in turn: the report,
// the progress lines and the generator's next draws must be the same bits,
// for every engine of trait sets that fits ahead.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "common/GlobVarb.h"
#include "common/StatFunc.h"
#include "data/data.h"
#include "doubles/engine_fixture.h"
#include "engine/MCIM.h"
#include "engine/MCIM_creator.h"
#include "models/multitrait/MCIM_MV.h"
#include "models/multitrait/MCIM_MV_D.h"
#include "models/multitrait/MCIM_MV_DE.h"
#include "models/multitrait/MCIM_MV_E.h"
#include "models/multitrait/MCIM_MV_I.h"
#include "stats/FitAhead.h"
#include "test_util.h"

namespace {

class SetFitsAhead : public testutil::DefaultSettings {};

struct Mapped {
    std::string report, console;
    std::vector<double> draws;
    long taken = 0;
};

// The console without the lines that carry the run's own time.
std::string timeless(const std::string& text) {
    std::string out;
    for (const std::string& line : testutil::lines_of(text))
        if (line.find("Time used") == std::string::npos && line.find("elapsed") == std::string::npos)
            out += line + "\n";
    return out;
}

// A whole mapping run of stem at 8 threads (with pairs or single loci
// alone), where a set's later traits can be fitted ahead; with `allowed` 0
// no fitting thread starts, and every model is fitted in turn.
Mapped map_run(const std::string& stem, bool pairs, const std::type_info& engine, int allowed) {
    Mapped r;
    g_Threads = 8;
    g_2D_scan = g_MapEpi = pairs;
    std::unique_ptr<data> d = enginefix::read_population(stem);
    std::unique_ptr<MCIM> e(MCIM_creator::maclloc_MCIM(d.get()));
    EXPECT_TRUE(e && typeid(*e) == engine) << (e ? typeid(*e).name() : "no engine");
    if (!e) return r;
    const long before = FitAhead::taken_count();
    FitAhead::limit_threads(allowed);
    testing::internal::CaptureStdout();
    e->implement(200);
    std::ostringstream os;
    e->output(os, g_precision, 15, g_ShowF_val, g_ShowF_val);
    r.console = timeless(testing::internal::GetCapturedStdout());
    FitAhead::limit_threads(-1);
    r.report = os.str();
    r.taken = FitAhead::taken_count() - before;
    long seed = 31;
    for (int k = 0; k < 3; ++k) r.draws.push_back(StatFunc::gasdev(seed));
    for (int k = 0; k < 3; ++k) r.draws.push_back(StatFunc::ran1(seed));
    return r;
}

}  // namespace

// Sets of two traits: one model fitted ahead per set; single loci with
// dominance, environments, both, and alone, and pairs.
TEST_F(SetFitsAhead, TheRunIsTheRunWithEveryModelInTurn) {
    struct Case {
        const char* stem;
        bool pairs;
        const std::type_info& engine;
    };
    const Case cases[] = {{"multitrait/f2_dom", false, typeid(MCIM_MV_D)},
                          {"multitrait/dh_env_qtl", false, typeid(MCIM_MV_E)},
                          {"multitrait/f2_env_dom", false, typeid(MCIM_MV_DE)},
                          {"multitrait/dh_group", false, typeid(MCIM_MV)},
                          {"multitrait/dh_pair", true, typeid(MCIM_MV_I)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        const Mapped own = map_run(c.stem, c.pairs, c.engine, 0);
        const Mapped ahead = map_run(c.stem, c.pairs, c.engine, -1);
        EXPECT_EQ(own.taken, 0);
        EXPECT_GE(ahead.taken, 1);
        // A model with QTL is in the report.
        EXPECT_NE(own.report.find("_1D_effect"), std::string::npos);
        EXPECT_EQ(ahead.report, own.report);
        EXPECT_EQ(ahead.console, own.console);
        ASSERT_EQ(ahead.draws.size(), own.draws.size());
        EXPECT_EQ(std::memcmp(ahead.draws.data(), own.draws.data(), own.draws.size() * sizeof(double)), 0);
    }
}
