/*
 * Builds an interval pair's columns separately in every environment by handing the pair to
 * env_pair_coeff.
 */
#include "selection/mk_slct_IE.h"

mk_slct_IE::mk_slct_IE(data* d) : mk_slct(d), mk_slct_I(), mk_slct_E() {}

mk_slct_IE::mk_slct_IE() = default;

mk_slct_IE::~mk_slct_IE() = default;

void mk_slct_IE::ItvlPairCoeffMat(long t, long i, long j, std::vector<std::vector<double>>& M) const {
    env_pair_coeff(t, i, j, false, M);
}
