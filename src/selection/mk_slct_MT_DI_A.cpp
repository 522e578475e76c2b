/*
 * Sends one-locus designs to the dominance selector and pair designs to founder-column products.
 */
#include "selection/mk_slct_MT_DI_A.h"

// mk_slct is a virtual base, so the most derived class must construct it.
mk_slct_MT_DI_A::mk_slct_MT_DI_A(data* d) : mk_slct(d) {}

mk_slct_MT_DI_A::mk_slct_MT_DI_A() = default;

mk_slct_MT_DI_A::~mk_slct_MT_DI_A() = default;

void mk_slct_MT_DI_A::MkCoeffMat(long t, long mk, Mat& X) const { mk_slct_MT_D::MkCoeffMat(t, mk, X); }

void mk_slct_MT_DI_A::ItvlCoeffMat(long t, long k, Mat& X) const { mk_slct_MT_D::ItvlCoeffMat(t, k, X); }

void mk_slct_MT_DI_A::MkPairCoeffMat(long t, long m1, long m2, Mat& X) const {
    mk_slct_MT_I::MkPairCoeffMat(t, m1, m2, X);
}
