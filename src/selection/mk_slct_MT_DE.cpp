#include "selection/mk_slct_MT_DE.h"

mk_slct_MT_DE::mk_slct_MT_DE(data* d) : mk_slct(d) {}

mk_slct_MT_DE::mk_slct_MT_DE() = default;

mk_slct_MT_DE::~mk_slct_MT_DE() = default;

void mk_slct_MT_DE::MkCoeffMat(long t, long mk, Mat& X) const {
    // Kept per thread: the interval tests call this for every interval.
    thread_local Mat L;
    marker_columns(t, mk, L);
    const Mat& E = env_design(t);
    env_outer(L, E, X);
    X.resize(L.size() * E.size());
}

void mk_slct_MT_DE::ItvlCoeffMat(long t, long k, Mat& X) const { mk_slct_MT_DE::MkCoeffMat(t, k, X); }
