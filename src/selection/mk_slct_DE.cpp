/*
 * Spreads an interval's additive and dominance columns over the environments, constructing the
 * shared virtual base mk_slct itself.
 */
#include "selection/mk_slct_DE.h"

mk_slct_DE::mk_slct_DE(data* d) : mk_slct(d), mk_slct_D(), mk_slct_E() {}

mk_slct_DE::mk_slct_DE() = default;

mk_slct_DE::~mk_slct_DE() = default;

void mk_slct_DE::ItvlCoeffMat(long t, long i, std::vector<std::vector<double>>& M) const {
    env_flank_coeff(t, i, true, M);
}
