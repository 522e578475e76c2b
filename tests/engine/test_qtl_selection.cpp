// Stepwise selection among the peaks of a trait: peaks whose columns explain
// nothing are removed from the lists that the call keeps parallel.
#include <gtest/gtest.h>

#include <vector>

#include "engine/MCIM.h"
#include "doubles/engine_fixture.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using LVec = std::vector<long>;

// Sixteen observations; the QTL column of an interval is one of three
// mutually orthogonal +-1 patterns (each orthogonal to the mean):
// interval 1 alternates, interval 2 runs in fours, interval 5 in pairs.
class Patterns : public enginefix::TwoChromosomes {
public:
    void xA(Vec& x, long, long chr, long mk, double, double) const override {
        x.assign(16, 0.0);
        const long itvl = 4 * chr + mk + 1;
        const long run = itvl == 1 ? 1 : itvl == 2 ? 4 : 2;
        for (long i = 0; i < 16; ++i) x[i] = (i / run) % 2 == 0 ? 1.0 : -1.0;
    }
};

// y = 20 + 5 x(1) + 3 x(5) + 0.1 e, with e +1 on the first eight and -1 on the
// last eight observations: orthogonal to x(2), so the peak at interval 2 has
// F = 0 against any model that holds the other two.
void set_peaks(MCIM& e, const Patterns& d) {
    e._trait_num = 1;
    e._rep_num = 1;
    e._env_num = 1;
    Vec x1, x5;
    d.xA(x1, 0, 0, 0, 0, 0);
    d.xA(x5, 0, 1, 0, 0, 0);
    Vec y(16);
    for (long i = 0; i < 16; ++i) y[i] = 20 + 5 * x1[i] + 3 * x5[i] + 0.1 * (i < 8 ? 1 : -1);
    e._Y = {y};
    e._X_mean = {{Vec(16, 1.0)}};
    e._QTL_idx = {{3, 17, 40}};
    e._QTL_itvl = {{1, 2, 5}};
    e._QTL_pos = {{0.5, 1.5, 2.5}};
    e._QTL_range = {{{1, 2, 3}, {4, 5, 6}}};
}

using QtlSelection = testutil::DefaultSettings;

TEST_F(QtlSelection, PeakWithoutEffectIsRemovedFromTheParallelLists) {
    Patterns d;
    {
        MCIM e(&d, nullptr);
        set_peaks(e, d);
        e.slct_QTL(true);
        EXPECT_EQ(e._QTL_itvl[0], (LVec{1, 5}));
        EXPECT_EQ(e._QTL_pos[0], (Vec{0.5, 2.5}));
        EXPECT_EQ(e._QTL_idx[0], (LVec{3, 40}));
        EXPECT_EQ(e._QTL_range[0][0], (Vec{1, 2, 3}));  // untouched with the index kept
        ASSERT_EQ(e._X_QTL[0].size(), 2u);
        Vec x5;
        d.xA(x5, 0, 1, 0, 0, 0);
        EXPECT_EQ(e._X_QTL[0][1], std::vector<Vec>{x5});
    }
    {
        MCIM e(&d, nullptr);
        set_peaks(e, d);
        e.slct_QTL(false);
        EXPECT_EQ(e._QTL_itvl[0], (LVec{1, 5}));
        EXPECT_EQ(e._QTL_idx[0], (LVec{3, 17, 40}));  // untouched without the index
        EXPECT_EQ(e._QTL_range[0][0], (Vec{1, 3}));
        EXPECT_EQ(e._QTL_range[0][1], (Vec{4, 6}));
    }
    {
        // A single peak stays without a test, even one that explains nothing.
        MCIM e(&d, nullptr);
        set_peaks(e, d);
        e._QTL_idx = {{17}};
        e._QTL_itvl = {{2}};
        e._QTL_pos = {{1.5}};
        e.slct_QTL(true);
        EXPECT_EQ(e._QTL_itvl[0], (LVec{2}));
        EXPECT_EQ(e._X_QTL[0].size(), 1u);
    }
}

}  // namespace
