/*
 * Replaces the additive-only pair columns of mk_slct_MV_IE with the full dominance set by passing
 * true to env_pair_coeff.
 */
#include "selection/mk_slct_MV_DIE_B.h"

mk_slct_MV_DIE_B::mk_slct_MV_DIE_B(data* d) : mk_slct(d), mk_slct_MV(), mk_slct_I(), mk_slct_MV_DIE_A() {}

mk_slct_MV_DIE_B::mk_slct_MV_DIE_B() = default;

mk_slct_MV_DIE_B::~mk_slct_MV_DIE_B() = default;

void mk_slct_MV_DIE_B::ItvlPairCoeffMat(long t, long i, long j, std::vector<std::vector<double>>& M) const {
    env_pair_coeff(t, i, j, true, M);
}
