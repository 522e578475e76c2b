#include "selection/mk_slct_IE.h"

#include "common/MatFunc.h"

mk_slct_IE::mk_slct_IE(data* d) : mk_slct(d), mk_slct_I(), mk_slct_E() {}

mk_slct_IE::mk_slct_IE() = default;

mk_slct_IE::~mk_slct_IE() = default;

void mk_slct_IE::ItvlPairCoeffMat(long t, long i, long j, std::vector<std::vector<double>>& M) const {
    env_pair_coeff(*this, _env_X[t], t, i, j, M);
}

void mk_slct_IE::env_pair_coeff(const mk_slct_I& s, const std::vector<std::vector<double>>& env, long t, long i,
                                long j, std::vector<std::vector<double>>& M) {
    // Kept per thread: the pair loop calls this for every pair.
    thread_local std::vector<std::vector<double>> X;
    s.mk_slct_I::ItvlPairCoeffMat(t, i, j, X);
    MatFunc::inter_coeff(env, X, M);
}
