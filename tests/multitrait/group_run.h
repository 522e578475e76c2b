// A mapping run of a trait-group population through the analysis factory,
// for the engine tests of trait groups.
#ifndef VARNEX_TESTS_MULTITRAIT_GROUP_RUN_H
#define VARNEX_TESTS_MULTITRAIT_GROUP_RUN_H

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "doubles/engine_fixture.h"
#include "engine/MCIM.h"
#include "engine/MCIM_creator.h"
#include "models/multitrait/MCIM_MV.h"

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

}  // namespace grouptest

#endif
