/*
 * Gives the interval columns one final form, dominance codes per environment, where the two bases
 * each bring their own.
 */
#include "selection/mk_slct_MV_DE.h"

mk_slct_MV_DE::mk_slct_MV_DE(data* d) : mk_slct(d), mk_slct_MV(), mk_slct_MV_D(), mk_slct_MV_E() {}

mk_slct_MV_DE::mk_slct_MV_DE() = default;

mk_slct_MV_DE::~mk_slct_MV_DE() = default;

void mk_slct_MV_DE::ItvlCoeffMat(long t, long i, std::vector<std::vector<double>>& M) const {
    env_flank_coeff(t, i, true, M);
}
