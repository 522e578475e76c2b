/*
 * Joins a marker's founder and dominance designs into one set of test columns; marker and interval
 * requests both end in marker_columns, interval k passing marker k.
 */
#include "selection/mk_slct_MT_D.h"

mk_slct_MT_D::mk_slct_MT_D(data* d) : mk_slct(d) {}

mk_slct_MT_D::mk_slct_MT_D() = default;

mk_slct_MT_D::~mk_slct_MT_D() = default;

const mk_slct_MT::Mat& mk_slct_MT_D::dominance_design(long t, long mk) const {
    if (t < 0 || t >= static_cast<long>(_X_mk_D_MT.size()) || mk < 0 ||
        mk >= static_cast<long>(_X_mk_D_MT[t].size()))
        throw "No dominance design of the marker! mk_slct_MT_D::dominance_design";
    return _X_mk_D_MT[t][mk];
}

void mk_slct_MT_D::marker_columns(long t, long mk, Mat& X) const {
    std::size_t n_out = 0;
    put_columns(marker_design(t, mk), X, n_out);
    put_columns(dominance_design(t, mk), X, n_out);
    // A reused X may hold more columns than this marker fills; the leftovers are cut here.
    X.resize(n_out);
}

void mk_slct_MT_D::MkCoeffMat(long t, long mk, Mat& X) const { marker_columns(t, mk, X); }

void mk_slct_MT_D::ItvlCoeffMat(long t, long k, Mat& X) const { marker_columns(t, k, X); }
