#include "selection/mk_slct_MT_D.h"

mk_slct_MT_D::mk_slct_MT_D(data* d) : mk_slct(d), mk_slct_MT(d) {}

mk_slct_MT_D::mk_slct_MT_D() = default;

mk_slct_MT_D::~mk_slct_MT_D() = default;

void mk_slct_MT_D::MkCoeffMat(long t, long mk, Mat& X) const {
    const Mat& A = marker_design(t, mk);
    const Mat& D = _X_mk_D_MT[t][mk];
    X.resize(A.size() + D.size());
    std::size_t c = 0;
    for (const auto& col : A) X[c++].assign(col.begin(), col.end());
    for (const auto& col : D) X[c++].assign(col.begin(), col.end());
}

void mk_slct_MT_D::ItvlCoeffMat(long t, long k, Mat& X) const { MkCoeffMat(t, k, X); }
