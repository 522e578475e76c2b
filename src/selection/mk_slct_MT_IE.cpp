#include "selection/mk_slct_MT_IE.h"

mk_slct_MT_IE::mk_slct_MT_IE(data* d) : mk_slct(d) {}

mk_slct_MT_IE::mk_slct_MT_IE() = default;

mk_slct_MT_IE::~mk_slct_MT_IE() = default;

void mk_slct_MT_IE::ItvlPairCoeffMat(long t, long k1, long k2, Mat& X) const {
    // Kept per thread: the pair tests call this for every pair.
    thread_local Mat P;
    mk_slct_MT_I::ItvlPairCoeffMat(t, k1, k2, P);
    const Mat& E = env_design(t);
    env_outer(P, E, X);
    X.resize(P.size() * E.size());
}

const mk_slct_MT_IE::Mat* mk_slct_MT_IE::pair_environments(long t) const { return &env_design(t); }
