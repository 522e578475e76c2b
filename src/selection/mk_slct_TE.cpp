/*
 * Builds the pair and triplet interval columns with environments: pairs come straight from
 * env_pair_coeff, while triplet columns are first made plain and then crossed with _env_X[t].
 */
#include "selection/mk_slct_TE.h"

#include "common/MatFunc.h"

mk_slct_TE::mk_slct_TE(data* d) : mk_slct(d), mk_slct_I(), mk_slct_T(), mk_slct_E() {}

mk_slct_TE::mk_slct_TE() = default;

mk_slct_TE::~mk_slct_TE() = default;

void mk_slct_TE::ItvlPairCoeffMat(long t, long i, long j, std::vector<std::vector<double>>& M) const {
    env_pair_coeff(t, i, j, false, M);
}

void mk_slct_TE::ItvlTripletCoeffMat(long t, long i, long j, long k, std::vector<std::vector<double>>& M) const {
    // Kept per thread, reused for every triplet of the selection.
    thread_local std::vector<std::vector<double>> X;
    // Qualified on purpose: unqualified, the call would reach this override again and recurse
    // without end.
    mk_slct_T::ItvlTripletCoeffMat(t, i, j, k, X);
    MatFunc::inter_coeff(_env_X[t], X, M);
}
