#include "selection/mk_slct_TE.h"

mk_slct_TE::mk_slct_TE(data* d) : mk_slct(d), mk_slct_I(), mk_slct_T(), mk_slct_E() {}

mk_slct_TE::mk_slct_TE() = default;

mk_slct_TE::~mk_slct_TE() = default;

void mk_slct_TE::ItvlPairCoeffMat(long t, long i, long j, std::vector<std::vector<double>>& M) const {
    mk_slct_I::ItvlPairCoeffMat(t, i, j, M);
}

void mk_slct_TE::ItvlTripletCoeffMat(long t, long i, long j, long k, std::vector<std::vector<double>>& M) const {
    mk_slct_T::ItvlTripletCoeffMat(t, i, j, k, M);
}
