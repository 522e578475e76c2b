/*
 * Represents an interval by four columns: both flanking markers' additive codes, then their
 * dominance codes.
 */
#include "selection/mk_slct_D.h"

mk_slct_D::mk_slct_D(data* d) : mk_slct(d) {}

mk_slct_D::mk_slct_D() = default;

mk_slct_D::~mk_slct_D() = default;

void mk_slct_D::ItvlCoeffMat(long t, long i, std::vector<std::vector<double>>& M) const {
    flank_coeff(t, i, true, M);
}
