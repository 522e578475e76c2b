// False-discovery rules, worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/StatFunc.h"
#include "test_util.h"

using V = std::vector<double>;

TEST(StatFuncFDR, StoreyWorkedExamples) {
    // pi0 counts P at or above the last grid value (just above 0.9): none, so
    // pi0 = 0, every q is 0, no strict crossing: threshold min(alpha, P[m-1]).
    V P = {0.9, 0.02, 0.5, 0.01}, q;
    double fdr = -1;
    EXPECT_EQ(StatFunc::ControlFDR_Storey(P, q, 0.05, fdr), 0.05);
    EXPECT_EQ(P, (V{0.01, 0.02, 0.5, 0.9}));  // sorted in place
    EXPECT_EQ(q, (V(4, 0.0)));
    EXPECT_EQ(fdr, 0.0);  // N = 0

    // Two P-values at or above 0.9 of ten: pi0 = 2/(0.1 * 10) capped at 1, N = 10.
    // q = min over the tail of 10 P[i]/(i+1): (.01 .01 .01 .025 .4 .6667 .8571 .97 .97 .97).
    // First strict crossing of 0.05 between q[3] and q[4]: the midpoint of
    // P[3] and P[4] = 0.105, above the level itself; 4 P-values below, fdr 10 * 0.105 / 4.
    P = {0.97, 0.001, 0.002, 0.003, 0.01, 0.2, 0.4, 0.6, 0.8, 0.95};
    const double thr = StatFunc::ControlFDR_Storey(P, q, 0.05, fdr);
    EXPECT_DOUBLE_EQ(thr, 0.105);
    const V qexp = {0.01, 0.01, 0.01, 0.025, 0.4, 10 * 0.4 / 6, 10 * 0.6 / 7, 0.97, 0.97, 0.97};
    ASSERT_EQ(q.size(), qexp.size());
    for (size_t i = 0; i < q.size(); ++i) EXPECT_DOUBLE_EQ(q[i], qexp[i]) << i;
    EXPECT_DOUBLE_EQ(fdr, 10 * 0.105 / 4);

    // All q above the level: min(alpha, P[0]); fdr 0 when nothing lies below it.
    // (pi0 = 1, N = 3, q = (0.06, 0.06, 0.95))
    P = {0.03, 0.95, 0.04};
    EXPECT_DOUBLE_EQ(StatFunc::ControlFDR_Storey(P, q, 0.01, fdr), 0.01);
    EXPECT_EQ(fdr, 0.0);
}

TEST(StatFuncFDR, StoreyBoundaryCases) {
    V P, q = {9};
    double fdr = 7;
    EXPECT_EQ(StatFunc::ControlFDR_Storey(P, q, 0.05, fdr), 0.05);  // empty: level back, outputs untouched
    EXPECT_EQ(q, V{9});
    EXPECT_EQ(fdr, 7);

    // A q-value equal to the level is no strict crossing: the level itself.
    // P = (0.01, 0.95): pi0 = 1, N = 2, q = (0.02, 0.95); one P below 0.02.
    P = {0.95, 0.01};
    EXPECT_EQ(StatFunc::ControlFDR_Storey(P, q, 0.02, fdr), 0.02);
    EXPECT_DOUBLE_EQ(fdr, 0.04);

    // One P-value: pi0 = 0 here, q = (0), so the fallback gives min(alpha, P[0]).
    P = {0.03};
    EXPECT_EQ(StatFunc::ControlFDR_Storey(P, q, 0.05, fdr), 0.03);
    EXPECT_EQ(fdr, 0.0);

    // Tied P-values: N = 4, q = (4/300, 4/300, 4/300, 0.95); crossing after the
    // ties, midpoint (0.01 + 0.95)/2 = 0.48, three below it.
    P = {0.01, 0.95, 0.01, 0.01};
    EXPECT_DOUBLE_EQ(StatFunc::ControlFDR_Storey(P, q, 0.05, fdr), 0.48);
    EXPECT_DOUBLE_EQ(q[0], 0.04 / 3);
    EXPECT_DOUBLE_EQ(fdr, 4 * 0.48 / 3);
}

TEST(StatFuncFDR, Pi0AndSpline) {
    // A P-value equal to the grid value counts: one of four at or above 0.5 gives
    // 1 / (0.5 * 4) (a strict count would give 0).
    EXPECT_EQ(StatFunc::CalcuPi0({0.5, 0.1, 0.2, 0.3}, {0.0, 0.5}), 0.5);
    EXPECT_EQ(StatFunc::CalcuPi0({0.6, 0.7, 0.8, 0.3}, {0.0, 0.25, 0.5}), 1.0);  // 1.5 capped
    EXPECT_EQ(StatFunc::CalcuPi0({}, {0.0, 0.5}), 1.0);                           // NaN yields 1

    // A clamped spline with the true end slopes reproduces a cubic exactly;
    // a natural one reproduces a straight line.
    const V x = {0, 1, 2, 3}, cube = {0, 1, 8, 27}, line = {1, 3, 5, 7};
    V y2(4);
    double r;
    StatFunc::spline(x, cube, 0.0, 27.0, y2);
    for (double t : {0.5, 1.5, 2.25, 3.0}) {
        StatFunc::splint(x, cube, y2, t, r);
        EXPECT_NEAR(r, t * t * t, 1e-12) << t;
    }
    StatFunc::spline(x, line, 1e30, 1e30, y2);
    StatFunc::splint(x, line, y2, 2.7, r);
    EXPECT_NEAR(r, 6.4, 1e-12);
    StatFunc::splint(x, line, y2, 3.0, r);
    EXPECT_EQ(r, 7.0);  // the last abscissa gives the last ordinate

    V one(1);
    EXPECT_THROW_MSG(StatFunc::spline(x, line, 0, 0, one), "Invalid size! StatFunc::spline");
    EXPECT_THROW_MSG(StatFunc::splint({0, 0, 1}, {1, 2, 3}, {0, 0, 0}, -1.0, r), "Bad xa input to routine splint");
}

TEST(StatFuncFDR, FirstCrossingRules) {
    struct Row { V P; double alpha; double fdr_off, fdr_on, zou; };
    const Row rows[] = {
        {{0.2}, 0.05, 0.05, 0.05, 0.05},                    // one value
        {{0.2, 0.3}, 0.05, -1, 0.05, 0.05},                 // no k qualifies
        {{0.32, 0.01, 0.31, 0.3}, 0.5, 0.125, 0.125, 0.125},  // first crossing k=1, not the largest k=4
        {{0.01, 0.5, 0.01}, 0.05, 0.1 / 3, 0.1 / 3, 0.1 / 3},   // ties cross together at k=2
        {{0.02, 0.01}, 0.05, 0.05, 0.05, 0.05},             // only the last k qualifies
        {{0.5, 0.01}, 0.05, 0.025, 0.025, 0.025},
    };
    for (const Row& r : rows) {
        EXPECT_DOUBLE_EQ(StatFunc::ControlFDR(r.P, r.alpha, false), r.fdr_off) << r.P[0];
        EXPECT_DOUBLE_EQ(StatFunc::ControlFDR(r.P, r.alpha, true), r.fdr_on) << r.P[0];
        EXPECT_DOUBLE_EQ(StatFunc::ControlFDR_Zou(r.P, r.alpha), r.zou) << r.P[0];
    }
    EXPECT_EQ(StatFunc::ControlFDR_Zou({}, 0.05), 0.0);
    EXPECT_THROW_MSG(StatFunc::ControlFDR({}, 0.05, true), "Invalid size! StatFunc::ControlFDR");
}
