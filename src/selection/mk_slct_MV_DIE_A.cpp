/*
 * Forwards interval columns to mk_slct_MV_DE, as two inherited overrides would otherwise clash,
 * and leaves pair columns to mk_slct_MV_IE.
 */
#include "selection/mk_slct_MV_DIE_A.h"

mk_slct_MV_DIE_A::mk_slct_MV_DIE_A(data* d) : mk_slct(d), mk_slct_MV(), mk_slct_I(), mk_slct_MV_DE(), mk_slct_MV_IE() {}

mk_slct_MV_DIE_A::mk_slct_MV_DIE_A() = default;

mk_slct_MV_DIE_A::~mk_slct_MV_DIE_A() = default;

void mk_slct_MV_DIE_A::ItvlCoeffMat(long t, long i, std::vector<std::vector<double>>& M) const {
    mk_slct_MV_DE::ItvlCoeffMat(t, i, M);
}
