// Plain least squares written out for the tests: dot products, an
// orthonormal basis of a span by modified Gram-Schmidt, and the engines' 1D
// scan run with its console output swallowed.
#ifndef VARNEX_TESTS_DOUBLES_PLAIN_FIT_H
#define VARNEX_TESTS_DOUBLES_PLAIN_FIT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace plainfit {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;

inline double dot(const Vec& a, const Vec& b) { return std::inner_product(a.begin(), a.end(), b.begin(), 0.0); }

// The orthonormal basis of the columns' span after the basis `after` (both
// passes of modified Gram-Schmidt; columns whose remainder is at most tol of
// their length add no direction and are dropped).
inline Mat basis(const Mat& cols, const Mat& after = {}, double tol = 1e-10) {
    Mat q = after;
    const std::size_t start = q.size();
    for (Vec v : cols) {
        const double len = std::sqrt(dot(v, v));
        for (int pass = 0; pass < 2; ++pass)
            for (const Vec& u : q) {
                const double c = dot(v, u);
                for (std::size_t i = 0; i < v.size(); ++i) v[i] -= c * u[i];
            }
        const double rest = std::sqrt(dot(v, v));
        if (rest <= tol * std::max(len, 1.0)) continue;
        for (double& x : v) x /= rest;
        q.push_back(v);
    }
    return Mat(q.begin() + static_cast<long>(start), q.end());
}

// The selection and the 1D scan of engine e with P permutations, quietly.
template <class Engine>
void select_and_scan_1D(Engine& e, long P) {
    e.init(P);
    testing::internal::CaptureStdout();
    e._mk_slct->ScltMkItvl(P);
    e._mk_slct->candi_itvl(e._candi_itvl);
    e.scan_1D();
    testing::internal::GetCapturedStdout();
}

}  // namespace plainfit

#endif
