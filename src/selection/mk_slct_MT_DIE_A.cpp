#include "selection/mk_slct_MT_DIE_A.h"

mk_slct_MT_DIE_A::mk_slct_MT_DIE_A(data* d) : mk_slct(d) {}

mk_slct_MT_DIE_A::mk_slct_MT_DIE_A() = default;

mk_slct_MT_DIE_A::~mk_slct_MT_DIE_A() = default;

void mk_slct_MT_DIE_A::MkCoeffMat(long t, long mk, Mat& X) const { mk_slct_MT_DE::MkCoeffMat(t, mk, X); }

// The marker form: an interval is tested through its right flanking marker.
void mk_slct_MT_DIE_A::ItvlCoeffMat(long t, long k, Mat& X) const { mk_slct_MT_DE::MkCoeffMat(t, k, X); }

void mk_slct_MT_DIE_A::MkPairCoeffMat(long t, long m1, long m2, Mat& X) const {
    mk_slct_MT_I::MkPairCoeffMat(t, m1, m2, X);
}
