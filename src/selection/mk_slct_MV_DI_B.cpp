/*
 * Widens the pair columns to the full set of additive and dominance products through
 * pair_full_coeff; interval columns stay inherited.
 */
#include "selection/mk_slct_MV_DI_B.h"

mk_slct_MV_DI_B::mk_slct_MV_DI_B(data* d) : mk_slct(d), mk_slct_MV(), mk_slct_I(), mk_slct_MV_DI_A() {}

mk_slct_MV_DI_B::mk_slct_MV_DI_B() = default;

mk_slct_MV_DI_B::~mk_slct_MV_DI_B() = default;

void mk_slct_MV_DI_B::ItvlPairCoeffMat(long t, long i, long j, std::vector<std::vector<double>>& M) const {
    pair_full_coeff(t, i, j, M);
}
