/*
 * Fills an interval's coefficient matrix for a trait group, asking flank_coeff for the dominance
 * columns as well.
 */
#include "selection/mk_slct_MV_D.h"

mk_slct_MV_D::mk_slct_MV_D(data* d) : mk_slct(d), mk_slct_MV() {}

mk_slct_MV_D::mk_slct_MV_D() = default;

mk_slct_MV_D::~mk_slct_MV_D() = default;

void mk_slct_MV_D::ItvlCoeffMat(long t, long i, std::vector<std::vector<double>>& M) const {
    flank_coeff(t, i, true, M);
}
