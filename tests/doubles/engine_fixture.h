// Pieces shared by the engine tests: a small population that answers the map
// and names its coefficient columns, the engine that fits with the recording
// mixed model (planned answers), and the check of the analysis factory on
// populations read from files.
#ifndef VARNEX_TESTS_DOUBLES_ENGINE_FIXTURE_H
#define VARNEX_TESTS_DOUBLES_ENGINE_FIXTURE_H

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "doubles/fake_map.h"
#include "doubles/population_files.h"
#include "doubles/recorded_engine.h"
#include "doubles/recording_model.h"
#include "engine/MCIM.h"
#include "engine/MCIM_creator.h"
#include "selection/mk_slct.h"
#include "stats/mixed_model.h"
#include "test_util.h"

namespace enginefix {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;

// Two chromosomes of four markers 10 cM apart (serial markers 1-4 and 5-8,
// intervals 1-3 and 5-7), one trait ("Yield"); the cross path is `path` (a
// backcross to the first parent unless set). The coefficient columns of six
// observations name their interval: xA = 10 chr + mk, xD = 100 + 10 chr + mk.
class TwoChromosomes : public FakeMap {
public:
    TwoChromosomes() : FakeMap({{0, 10, 10, 10}, {0, 10, 10, 10}}, upper_names) {
        add_trait({"Yield", {}, {}, {}, {}, {}, {}});
        _ttl_dst = 60.0;
    }
    std::vector<long> path{1};
    std::vector<std::vector<long>> CrossInfo() const override { return {path}; }
    double geno_rate(long) const override { return 1.0; }
    void xA(Vec& x, long, long chr, long mk, double, double) const override { x.assign(6, 10.0 * chr + mk); }
    void xD(Vec& x, long, long chr, long mk, double, double) const override { x.assign(6, 100 + 10.0 * chr + mk); }
};

// The recording mixed model, with planned answers, and an engine whose
// model it is.
using RecordingModel = testdoubles::RecordingModel;
using testdoubles::Recorded;

// The settings of --only-1D: no epistasis, no two-dimensional scan.
inline void only_1D() {
    g_MapEpi = false;
    g_2D_scan = false;
}

// A fixture that starts every test with the default settings of --only-1D.
class Only1DSettings : public testutil::DefaultSettings {
protected:
    void SetUp() override {
        testutil::DefaultSettings::SetUp();
        only_1D();
    }
};

// The population of stem.map and stem.txt under the test data.
inline std::unique_ptr<data> read_population(const std::string& stem) {
    return testdoubles::load_fixture(stem);
}

struct FactoryCase {
    const char* stem;
    const std::type_info& engine;
    const std::type_info& selector;
};

// With --only-1D the analysis factory builds, for the population of every
// case, an engine and a selector of the case's classes, on that population.
inline void expect_factory_builds(std::initializer_list<FactoryCase> cases) {
    only_1D();
    for (const FactoryCase& c : cases) {
        SCOPED_TRACE(c.stem);
        auto d = read_population(c.stem);
        std::unique_ptr<MCIM> e(MCIM_creator::maclloc_MCIM(d.get()));
        ASSERT_TRUE(e);
        EXPECT_TRUE(typeid(*e) == c.engine) << typeid(*e).name();
        ASSERT_NE(e->_mk_slct, nullptr);
        EXPECT_TRUE(typeid(*e->_mk_slct) == c.selector) << typeid(*e->_mk_slct).name();
        EXPECT_EQ(e->_data, d.get());
    }
}

}  // namespace enginefix

#endif
