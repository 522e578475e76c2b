// A hand-made population and engine state for the prediction tests: the
// coefficients of every QTL position and the individual names are set
// directly, so every predicted value can be worked out by hand.
#ifndef VARNEX_TESTS_DOUBLES_PREDICT_ENGINES_H
#define VARNEX_TESTS_DOUBLES_PREDICT_ENGINES_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "engine/MCIM.h"
#include "doubles/fake_popu.h"
#include "test_util.h"

namespace predict {

using Vec = std::vector<double>;
using LVec = std::vector<long>;

// The base engine with its dominance coefficient read from the population,
// as the dominance engines give it.
class DomEngine : public MCIM {
public:
    explicit DomEngine(data* d) : MCIM(d, nullptr) {}
    void xD(Vec& x, long t, long itvl, double) const override {
        _data->xD(x, t, _data->LG(itvl), _data->SN_to_mk(itvl), 0.0, 0.0);
    }
};

// An engine with epistatic pairs counted by _epi_num, as the epistasis
// engines count them.
class PairEngine : public MCIM {
public:
    explicit PairEngine(data* d) : MCIM(d, nullptr) {}
    long EpiNum(long t) const override { return _epi_num[t]; }
};

// One trait, one environment, QTLs at the given intervals (position 0) with
// additive effects and p-values; every QTL row shown.
inline void one_trait(MCIM& m, const LVec& itvl, const Vec& a, const Vec& a_p, long obs = 0) {
    m._trait_num = 1;
    m._env_num = 1;
    m._obs_num = {obs};
    m._QTL_num = {static_cast<long>(itvl.size())};
    m._QTL_itvl = {itvl};
    m._QTL_pos = {Vec(itvl.size(), 0.0)};
    m._QTL_shown = {LVec(itvl.size(), 1)};
    m._a = {a};
    m._a_p = {a_p};
    m._miu = {10.5};
}

class PredictTest : public testutil::DefaultSettings {};

// Text s padded with blanks on its right to w characters (longer text whole).
inline std::string L(const std::string& s, std::size_t w) {
    return s.size() >= w ? s : s + std::string(w - s.size(), ' ');
}

}  // namespace predict

#endif
