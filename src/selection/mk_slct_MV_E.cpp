/*
 * Builds an interval's columns per environment from additive codes alone, env_flank_coeff being
 * told false for dominance.
 */
#include "selection/mk_slct_MV_E.h"

mk_slct_MV_E::mk_slct_MV_E(data* d) : mk_slct(d), mk_slct_MV() {}

mk_slct_MV_E::mk_slct_MV_E() = default;

mk_slct_MV_E::~mk_slct_MV_E() = default;

void mk_slct_MV_E::ItvlCoeffMat(long t, long i, std::vector<std::vector<double>>& M) const {
    env_flank_coeff(t, i, false, M);
}
