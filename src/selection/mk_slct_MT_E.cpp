/*
 * Multiplies founder columns by the trait's environment columns, row by row. Marker designs keep
 * each environment's columns together, while interval designs keep each founder column's
 * environments together, so a column index means different things in the two.
 */
#include "selection/mk_slct_MT_E.h"

#include "common/MatFunc.h"

mk_slct_MT_E::mk_slct_MT_E(data* d) : mk_slct(d) {}

mk_slct_MT_E::mk_slct_MT_E() = default;

mk_slct_MT_E::~mk_slct_MT_E() = default;

const mk_slct_MT::Mat& mk_slct_MT_E::env_design(long t) const {
    if (t < 0 || t >= static_cast<long>(_env_X.size()) || _env_X[t].empty())
        throw "Empty matrix! MatFunc::interact_coeff";
    return _env_X[t];
}

void mk_slct_MT_E::env_outer(const Mat& D, const Mat& E, Mat& X, std::size_t from) {
    if (D.empty() || E.empty()) throw "Empty matrix! MatFunc::interact_coeff";
    if (D[0].size() != E[0].size()) throw "The two matrices mismatch! MatFunc::coeff_interaction";
    const std::size_t nd = D.size();
    if (X.size() < from + nd * E.size()) X.resize(from + nd * E.size());
    for (std::size_t e = 0; e < E.size(); ++e)
        for (std::size_t c = 0; c < nd; ++c) MatFunc::com_pdct(D[c], E[e], X[from + e * nd + c]);
}

void mk_slct_MT_E::MkCoeffMat(long t, long mk, Mat& X) const {
    const Mat& A = marker_design(t, mk);
    const Mat& E = env_design(t);
    env_outer(A, E, X);
    // env_outer only grows X, so columns left from a larger earlier design are dropped here.
    X.resize(A.size() * E.size());
}

void mk_slct_MT_E::ItvlCoeffMat(long t, long k, Mat& X) const {
    const Mat& E = env_design(t);
    const std::size_t m = E.size();
    std::size_t c = 0;
    for (const Mat* L : {&marker_design(t, k - 1), &marker_design(t, k)})
        for (const std::vector<double>& col : *L) {
            if (X.size() < (c + 1) * m) X.resize((c + 1) * m);
            // With 3 founder columns per marker and 2 environments, column 7 is c = 3, e = 1:
            // marker k's first column in the second environment.
            for (std::size_t e = 0; e < m; ++e) MatFunc::com_pdct(col, E[e], X[c * m + e]);
            ++c;
        }
    X.resize(c * m);
}
