/*
 * Builds the pair columns in every environment from additive products alone, env_pair_coeff being
 * told false for dominance.
 */
#include "selection/mk_slct_MV_IE.h"

mk_slct_MV_IE::mk_slct_MV_IE(data* d) : mk_slct(d), mk_slct_MV(), mk_slct_I(), mk_slct_MV_I(), mk_slct_MV_E() {}

mk_slct_MV_IE::mk_slct_MV_IE() = default;

mk_slct_MV_IE::~mk_slct_MV_IE() = default;

void mk_slct_MV_IE::ItvlPairCoeffMat(long t, long i, long j, std::vector<std::vector<double>>& M) const {
    env_pair_coeff(t, i, j, false, M);
}
