#include "selection/mk_slct_DIE_B.h"

#include "common/MatFunc.h"

mk_slct_DIE_B::mk_slct_DIE_B(data* d) : mk_slct(d), mk_slct_DIE_A() {}

mk_slct_DIE_B::mk_slct_DIE_B() = default;

mk_slct_DIE_B::~mk_slct_DIE_B() = default;

void mk_slct_DIE_B::ItvlPairCoeffMat(long t, long i, long j, std::vector<std::vector<double>>& M) const {
    // Kept per thread: the pair loop calls this for every pair.
    thread_local std::vector<std::vector<double>> X;
    pair_full_coeff(t, i, j, X);
    MatFunc::inter_coeff(_env_X[t], X, M);
}
