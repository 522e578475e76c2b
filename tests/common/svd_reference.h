// The Golub-Reinsch decomposition as the library first had it, walking the
// columns of the row-major arrays one at a time: the reference that the
// faster loops must match bit for bit. Kept as it was, but for the exact zero
// tests of the reduction, the relative cut of the inverse and the zero tests
// of the sweeps relative to the norm, which the library took on later.
#ifndef VARNEX_TESTS_COMMON_SVD_REFERENCE_H
#define VARNEX_TESTS_COMMON_SVD_REFERENCE_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/CommFunc.h"
#include "common/MatFunc.h"

namespace svd_reference {

struct RawView {
    double* p;
    long cols;
    double& operator()(long i, long j) const { return p[i * cols + j]; }
};

inline bool nonzero(double x) { return x != 0.0; }

// Householder step of the bidiagonal reduction on the entries x(lo..hi-1) of
// a column or row: scale is the sum of their magnitudes; when it is not zero
// the entries are divided by it and x(lo) becomes f - g, with f the old x(lo),
// g = -sign(f) |x| and h = f g - |x|^2. Returns whether scale is not zero;
// otherwise the entries, g and h are left alone.
template <typename X>
bool householder(X x, long lo, long hi, double& scale, double& g, double& h) {
    for (long k = lo; k < hi; ++k) scale += std::fabs(x(k));
    if (!nonzero(scale)) return false;
    double s = 0.0;
    for (long k = lo; k < hi; ++k) {
        x(k) /= scale;
        s += x(k) * x(k);
    }
    const double f = x(lo);
    g = -CommFunc::Sign(std::sqrt(s), f);
    h = f * g - s;
    x(lo) = f - g;
    return true;
}

// Golub-Reinsch SVD of the m x n matrix a; rv1 is n doubles of work space.
// The split, cancellation and convergence tests count a value as zero at
// most eps times the bidiagonal form's norm (taken at most 1), or when it is
// lost in the rounding of that norm.
template <typename AV, typename VV>
void svd_core(AV a, double* w, VV v, long m, long n, double eps, double* rv1) {
    using CommFunc::Sign;
    using std::fabs;
    using std::sqrt;
    long l = 0;
    double g = 0.0, scale = 0.0, s, f, h;

    // Householder reduction to bidiagonal form.
    for (long i = 0; i < n; ++i) {
        l = i + 1;
        rv1[i] = scale * g;
        g = s = scale = 0.0;
        if (i < m) {
            auto col = [&a, i](long k) -> double& { return a(k, i); };
            if (householder(col, i, m, scale, g, h)) {
                for (long j = l; j < n; ++j) {
                    s = 0.0;
                    for (long k = i; k < m; ++k) s += a(k, i) * a(k, j);
                    f = s / h;
                    for (long k = i; k < m; ++k) a(k, j) += f * a(k, i);
                }
                for (long k = i; k < m; ++k) a(k, i) *= scale;
            }
        }
        w[i] = scale * g;
        g = s = scale = 0.0;
        if (i < m && i != n - 1) {
            auto row = [&a, i](long k) -> double& { return a(i, k); };
            if (householder(row, l, n, scale, g, h)) {
                for (long k = l; k < n; ++k) rv1[k] = a(i, k) / h;
                for (long j = l; j < m; ++j) {
                    s = 0.0;
                    for (long k = l; k < n; ++k) s += a(j, k) * a(i, k);
                    for (long k = l; k < n; ++k) a(j, k) += s * rv1[k];
                }
                for (long k = l; k < n; ++k) a(i, k) *= scale;
            }
        }
    }

    // Accumulation of the right-hand transformations.
    for (long i = n - 1; i >= 0; --i) {
        if (i < n - 1) {
            if (nonzero(g)) {
                for (long j = l; j < n; ++j) v(j, i) = (a(i, j) / a(i, l)) / g;
                for (long j = l; j < n; ++j) {
                    s = 0.0;
                    for (long k = l; k < n; ++k) s += a(i, k) * v(k, j);
                    for (long k = l; k < n; ++k) v(k, j) += s * v(k, i);
                }
            }
            for (long j = l; j < n; ++j) v(i, j) = v(j, i) = 0.0;
        }
        v(i, i) = 1.0;
        g = rv1[i];
        l = i;
    }

    // Accumulation of the left-hand transformations.
    const long mn = static_cast<long>(CommFunc::Min(static_cast<double>(m), static_cast<double>(n)));
    for (long i = mn - 1; i >= 0; --i) {
        l = i + 1;
        g = w[i];
        for (long j = l; j < n; ++j) a(i, j) = 0.0;
        if (nonzero(g)) {
            g = 1.0 / g;
            for (long j = l; j < n; ++j) {
                s = 0.0;
                for (long k = l; k < m; ++k) s += a(k, i) * a(k, j);
                f = (s / a(i, i)) * g;
                for (long k = i; k < m; ++k) a(k, j) += f * a(k, i);
            }
            for (long j = i; j < m; ++j) a(j, i) *= g;
        } else {
            for (long j = i; j < m; ++j) a(j, i) = 0.0;
        }
        ++a(i, i);
    }

    // Diagonalisation of the bidiagonal form by implicit-shift QR sweeps.
    double anorm = 0.0;
    for (long i = 0; i < n; ++i) anorm = std::max(anorm, fabs(w[i]) + fabs(rv1[i]));
    const double tol = eps * std::min(1.0, anorm);
    auto negligible = [anorm, tol](double x) { return fabs(x) <= tol || fabs(x) + anorm == anorm; };
    for (long k = n - 1; k >= 0; --k) {
        for (int its = 1; its <= 30; ++its) {
            bool flag = true;
            long nm = 0;
            // rv1[0] is always 0, so the scan stops at l = 0.
            for (l = k; l >= 0; --l) {
                nm = l - 1;
                if (negligible(rv1[l])) {
                    flag = false;
                    break;
                }
                if (negligible(w[nm])) break;
            }
            if (flag) {
                // w[nm] is negligible: cancel rv1[l..k].
                double c = 0.0;
                s = 1.0;
                for (long i = l; i <= k; ++i) {
                    f = s * rv1[i];
                    rv1[i] = c * rv1[i];
                    if (negligible(f)) break;
                    g = w[i];
                    h = MatFunc::pythag(f, g);
                    w[i] = h;
                    h = 1.0 / h;
                    c = g * h;
                    s = -f * h;
                    for (long j = 0; j < m; ++j) {
                        const double y = a(j, nm);
                        const double z = a(j, i);
                        a(j, nm) = y * c + z * s;
                        a(j, i) = z * c - y * s;
                    }
                }
            }
            double z = w[k];
            if (l == k) {
                if (z < 0.0) {
                    w[k] = -z;
                    for (long j = 0; j < n; ++j) v(j, k) = -v(j, k);
                }
                break;
            }
            // No convergence yet: one more sweep (the 30th is the last one,
            // after which w[k] is kept as it stands).
            double x = w[l];
            nm = k - 1;
            double y = w[nm];
            g = rv1[nm];
            h = rv1[k];
            f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = MatFunc::pythag(f, 1.0);
            f = ((x - z) * (x + z) + h * ((y / (f + Sign(g, f))) - h)) / x;
            double c = 1.0;
            s = 1.0;
            for (long j = l; j <= nm; ++j) {
                const long i = j + 1;
                g = rv1[i];
                y = w[i];
                h = s * g;
                g = c * g;
                z = MatFunc::pythag(f, h);
                rv1[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                for (long jj = 0; jj < n; ++jj) {
                    const double xv = v(jj, j);
                    const double zv = v(jj, i);
                    v(jj, j) = xv * c + zv * s;
                    v(jj, i) = zv * c - xv * s;
                }
                z = MatFunc::pythag(f, h);
                w[j] = z;
                if (z != 0.0) {
                    z = 1.0 / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                for (long jj = 0; jj < m; ++jj) {
                    const double ya = a(jj, j);
                    const double za = a(jj, i);
                    a(jj, j) = ya * c + za * s;
                    a(jj, i) = za * c - ya * s;
                }
            }
            rv1[l] = 0.0;
            rv1[k] = f;
            w[k] = x;
        }
    }
}

// a (m x n) <- U, w <- singular values, v (n x n) <- V.
inline void svdcmp(double* a, double* w, double* v, long m, long n, double eps) {
    std::vector<double> rv1(static_cast<size_t>(n));
    svd_core(RawView{a, n}, w, RawView{v, n}, m, n, eps, rv1.data());
}

// The pseudo-inverse of the n x n matrix A in place: sum over kept k (|w[k]|
// above eps times the larger of 1 and the largest), in ascending k, of (v[i][k] u[j][k]) / w[k];
// returns the rank.
inline double inverse(double* A, long n, double eps) {
    std::vector<double> u(A, A + n * n), v(static_cast<size_t>(n * n), 0.0), w(static_cast<size_t>(n), 0.0);
    svdcmp(u.data(), w.data(), v.data(), n, n, eps);
    double top = 1.0;
    for (long k = 0; k < n; ++k) top = std::fabs(w[k]) > top ? std::fabs(w[k]) : top;
    const double cut = eps * top;
    double rank = 0.0;
    for (long k = 0; k < n; ++k)
        if (std::fabs(w[k]) > cut) ++rank;
    for (long i = 0; i < n; ++i)
        for (long j = 0; j < n; ++j) {
            double s = 0.0;
            for (long k = 0; k < n; ++k)
                if (std::fabs(w[k]) > cut) s += (v[i * n + k] * u[j * n + k]) / w[k];
            A[i * n + j] = s;
        }
    return rank;
}

}  // namespace svd_reference

#endif
