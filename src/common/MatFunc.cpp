#include "common/MatFunc.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "common/CommFunc.h"

namespace MatFunc {

namespace {

// Shared body of mat_multiply_vec and vec_multiply_mat, which differ only in
// the names their messages carry.
void columns_times_vector(const Matrix& M, const Vec& x, Vec& out, const char* empty_msg, const char* size_msg,
                          const char* illegal_msg) {
    if (M.empty() || x.empty()) throw empty_msg;
    if (x.size() != M.size()) throw size_msg;
    if (M[0].empty()) throw illegal_msg;
    const std::size_t cols = M.size(), rows = M[0].size();
    for (std::size_t i = 1; i < cols; ++i) {
        if (M[i].size() != rows) throw illegal_msg;
    }
    Vec tmp;
    Vec& r = (&out == &x) ? tmp : out;
    r.assign(rows, 0.0);
    for (std::size_t i = 0; i < cols; ++i) {
        const double xi = x[i];
        const double* col = M[i].data();
        for (std::size_t j = 0; j < rows; ++j) r[j] += col[j] * xi;
    }
    if (&r != &out) out.swap(r);
}

// Reshapes C to rows x cols, reusing its storage; every element is written
// afterwards by the caller.
void shape(Matrix& C, std::size_t rows, std::size_t cols) {
    C.resize(rows);
    for (auto& r : C) r.resize(cols);
}

// Quadratic form on a row-major n x n matrix: s_i = sum_j B[j][i]*a[j], then
// sum_i s_i*a[i]. Up to 64 partial sums are formed row by row in a stack
// buffer (contiguous reads); larger orders walk the columns. Both orders add
// the terms of every s_i in ascending j, so the result is the same.
template <typename RowOf>
double quad_form(const double* a, RowOf row, long n) {
    constexpr long kStack = 64;
    double res = 0.0;
    if (n <= kStack) {
        double s[kStack];
        for (long i = 0; i < n; ++i) s[i] = 0.0;
        for (long j = 0; j < n; ++j) {
            const double* Bj = row(j);
            const double aj = a[j];
            #pragma omp simd
            for (long i = 0; i < n; ++i) s[i] += Bj[i] * aj;
        }
        for (long i = 0; i < n; ++i) res += s[i] * a[i];
        return res;
    }
    for (long i = 0; i < n; ++i) {
        double si = 0.0;
        for (long j = 0; j < n; ++j) si += row(j)[i] * a[j];
        res += si * a[i];
    }
    return res;
}

double raw_quad_form(const double* a, const double* B, long n) {
    return quad_form(a, [B, n](long j) { return B + j * n; }, n);
}

}  // namespace

double vec_multiply(const Vec& a, const Vec& b) {
    if (a.empty()) throw "Empty vector! MatFunc::vec_multiply";
    if (a.size() != b.size()) throw "Two vector mismatch! MatFunc::vec_multiply";
    double s = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
    return s;
}

void com_pdct(const Vec& a, Vec& b) {
    if (a.empty()) throw "Empty vector! MatFunc::comp_product";
    if (a.size() != b.size()) throw "Two vector mismatch! MatFunc::comp_product";
    for (std::size_t i = 0; i < a.size(); ++i) b[i] = b[i] * a[i];
}

void com_pdct(const Vec& a, const Vec& b, Vec& out) {
    if (a.empty()) throw "Empty vector! MatFunc::comp_product";
    if (a.size() != b.size()) throw "Two vector mismatch! MatFunc::comp_product";
    out.resize(a.size());  // element-wise, so safe when out is a or b
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = a[i] * b[i];
}

void com_pdct(const double* __restrict a, const double* __restrict b, double* __restrict out, long n) {
    // Exact products: any vector width gives the same values.
#pragma omp simd
    for (long i = 0; i < n; ++i) out[i] = a[i] * b[i];
}

void mat_multiply_vec(const Matrix& M, const Vec& x, Vec& out) {
    columns_times_vector(M, x, out, "Empty matrix or vector! MatFunc::mat_multiply_vec",
                         "Matrix and vector size mismath! MatFunc::mat_multiply_vec",
                         "Illegal matrix! MatFunc::mat_multiply_vec");
}

void vec_multiply_mat(const Vec& x, const Matrix& M, Vec& out) {
    columns_times_vector(M, x, out, "Empty matrix or vector! MatFunc::vec_multiply_mat",
                         "Matrix and vector size mismath! MatFunc::vec_multiply_mat",
                         "Illegal matrix! MatFunc::vec_multiply_mat");
}

double At_B_A(const Vec& a, const Matrix& B) {
    if (B.empty()) throw "Empty matrix! MatFunc::At_B_A";
    if (B[0].size() != B.size()) throw "B is not square matrix! MatFunc::At_B_A";
    if (a.size() != B.size()) throw "The size of matrix and vector mismatch! MatFunc::At_B_A";
    return quad_form(a.data(), [&B](long j) { return B[j].data(); }, static_cast<long>(B.size()));
}

double At_B_A_(const Vec& a, const double* B, long n) { return At_B_A__(a, B, 0, n); }

double At_B_A__(const Vec& a, const double* B, long k, long n) {
    if (n == 0) throw "Empty matrix! MatFunc::At_B_A";
    if (static_cast<long>(a.size()) != n) throw "The size of matrix and vector mismatch! MatFunc::At_B_A";
    return raw_quad_form(a.data(), B + k * n * n, n);
}

double At_B_A___(const double* a, const double* B, long k, long n) {
    if (n == 0) throw "Empty matrix! MatFunc::At_B_A";
    if (n < 0) return 0.0;
    return raw_quad_form(a + k * n, B + k * n * n, n);
}

void At_B_A(const Matrix& A, const Matrix& B, Matrix& C) {
    if (B.empty() || A.empty()) throw "Empty matrix! MatFunc::At_B_A";
    if (B[0].size() != B.size()) throw "B is not square matrix! MatFunc::At_B_A";
    if (A[0].size() != B[0].size()) throw "The size of the two matrix mismatch! MatFunc::At_B_A";
    const std::size_t k = A.size(), n = B.size();
    // T[r][c] = sum_t B[r][t]*A[c][t], kept transposed (Tt[c][r]) so that both
    // passes read contiguous memory.
    Vec Tt(k * n);
    for (std::size_t r = 0; r < n; ++r) {
        const double* Br = B[r].data();
        for (std::size_t c = 0; c < k; ++c) {
            const double* Ac = A[c].data();
            double s = 0.0;
            for (std::size_t t = 0; t < n; ++t) s += Br[t] * Ac[t];
            Tt[c * n + r] = s;
        }
    }
    Matrix tmp;
    Matrix& R = (&C == &A || &C == &B) ? tmp : C;
    shape(R, k, k);
    for (std::size_t p = 0; p < k; ++p) {
        const double* Ap = A[p].data();
        for (std::size_t q = 0; q <= p; ++q) {
            const double* Tq = Tt.data() + q * n;
            double s = 0.0;
            for (std::size_t r = 0; r < n; ++r) s += Ap[r] * Tq[r];
            R[p][q] = s;
            R[q][p] = s;
        }
    }
    if (&R != &C) C.swap(R);
}

void At_A(const Matrix& A, Matrix& C) {
    if (A.empty()) throw "The column number of A matrix is zero! MatFunc::At_A";
    if (A[0].empty()) throw "The row number of A matrix is zero! MatFunc::At_A";
    const std::size_t k = A.size(), n = A[0].size();
    Matrix tmp;
    Matrix& R = (&C == &A) ? tmp : C;
    shape(R, k, k);
    for (std::size_t p = 0; p < k; ++p) {
        const double* Ap = A[p].data();
        for (std::size_t q = p; q < k; ++q) {
            const double* Aq = A[q].data();
            double s = 0.0;
            for (std::size_t r = 0; r < n; ++r) s += Ap[r] * Aq[r];
            R[p][q] = s;
            R[q][p] = s;
        }
    }
    if (&R != &C) C.swap(R);
}

void mat_multiply_mat(const Matrix& A, const Matrix& B, Matrix& C) {
    if (A.empty() || B.empty()) throw "Empty matrix! MatFunc::mat_multiple_mat";
    if (A[0].size() != B.size()) throw "Two matrix size mismatch! MatFunc::mat_multiple_mat";
    if (B[0].empty()) throw "Illegal matrix! MatFunc::mat_multiply_mat";
    const std::size_t rows = A.size(), inner = B.size(), cols = B[0].size();
    Matrix tmp;
    Matrix& R = (&C == &A || &C == &B) ? tmp : C;
    shape(R, rows, cols);
    // i-k-j order: every C[i][j] still receives its terms in ascending k,
    // while the innermost loop runs over contiguous rows.
    for (std::size_t i = 0; i < rows; ++i) {
        double* Ri = R[i].data();
        for (std::size_t j = 0; j < cols; ++j) Ri[j] = 0.0;
        const double* Ai = A[i].data();
        for (std::size_t k = 0; k < inner; ++k) {
            const double aik = Ai[k];
            const double* Bk = B[k].data();
            #pragma omp simd
            for (std::size_t j = 0; j < cols; ++j) Ri[j] += aik * Bk[j];
        }
    }
    if (&R != &C) C.swap(R);
}

void multi_multiply(const std::vector<Matrix>& list, Matrix& out) {
    if (list.empty()) throw "Empty matrix! mat_funcion::multi_multiply!";
    const Matrix& first = list[0];
    if (first.empty()) throw "Empty matrix! mat_funcion::multi_multiply";
    const std::size_t n = first.size();
    for (const auto& row : first) {
        if (row.size() != n) throw "Not square matrix! mat_funcion::multi_multiply";
    }
    if (list.size() == 1) {
        if (&out != &first) out = first;
        return;
    }
    // Row-major work buffers: P holds the running product, Q the next one.
    Vec P(n * n), Q(n * n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) P[i * n + j] = first[i][j];
    for (std::size_t t = 1; t < list.size(); ++t) {
        const Matrix& M = list[t];
        if (M.size() != n) throw "Matrices size not equal! mat_funcion::multi_multiply";
        for (const auto& row : M) {
            if (row.size() != n) throw "Not square matrix! mat_funcion::multi_multiply";
        }
        for (std::size_t i = 0; i < n; ++i) {
            double* Qi = Q.data() + i * n;
            for (std::size_t j = 0; j < n; ++j) Qi[j] = 0.0;
            for (std::size_t k = 0; k < n; ++k) {
                const double pik = P[i * n + k];
                const double* Mk = M[k].data();
                #pragma omp simd
                for (std::size_t j = 0; j < n; ++j) Qi[j] += pik * Mk[j];
            }
        }
        P.swap(Q);
    }
    shape(out, n, n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) out[i][j] = P[i * n + j];
}

void identity(Matrix& M, long n) {
    M.clear();
    if (n <= 0) return;
    M.assign(n, Vec(n, 0.0));
    for (long i = 0; i < n; ++i) M[i][i] = 1.0;
}

// ---------------------------------------------------------------- decompositions

namespace {

// Elementwise loops of the decomposition, one lane an entry: each entry gets
// the operations of the scalar loop in their order (no fused multiply-add),
// so any vector width gives the same bits. Compiled for the widest vector
// unit the CPU has, chosen when the program loads.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VARNEX_LANES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define VARNEX_LANES
#endif

// y[j] += c * x[j].
VARNEX_LANES void lanes_madd(double* __restrict y, const double* __restrict x, double c, long len) {
    #pragma omp simd
    for (long j = 0; j < len; ++j) y[j] += c * x[j];
}

// The plane rotation (x, y) <- (x c + y s, y c - x s).
VARNEX_LANES void lanes_rotate(double* __restrict x, double* __restrict y, double c, double s, long len) {
    #pragma omp simd
    for (long j = 0; j < len; ++j) {
        const double xj = x[j], yj = y[j];
        x[j] = xj * c + yj * s;
        y[j] = yj * c - xj * s;
    }
}

// y[j] += (v * x[j]) / w.
VARNEX_LANES void lanes_scaled_quotient(double* __restrict y, const double* __restrict x, double v, double w,
                                        long len) {
    #pragma omp simd
    for (long j = 0; j < len; ++j) y[j] += (v * x[j]) / w;
}

// Element access for the one SVD body that serves raw arrays and containers.
// The rotations of the diagonalisation act on columns.
struct RawView {
    double* p;
    long cols;
    double& operator()(long i, long j) const { return p[i * cols + j]; }
    double* row(long i) const { return p + i * cols; }
};
struct RowsView {
    Matrix* m;
    double& operator()(long i, long j) const { return (*m)[i][j]; }
    double* row(long i) const { return (*m)[i].data(); }
};
// A square raw array held transposed (entry (i, j) at p[j * cols + i]), so
// that a column is contiguous.
struct TransposedView {
    double* p;
    long cols;
    double& operator()(long i, long j) const { return p[j * cols + i]; }
};

// Columns x and y of M, rows [0, len): (x, y) <- (x c + y s, y c - x s).
template <typename MV>
void rotate_columns(MV M, long x, long y, long len, double c, double s) {
    for (long j = 0; j < len; ++j) {
        const double xj = M(j, x), yj = M(j, y);
        M(j, x) = xj * c + yj * s;
        M(j, y) = yj * c - xj * s;
    }
}
void rotate_columns(TransposedView M, long x, long y, long len, double c, double s) {
    lanes_rotate(M.p + x * M.cols, M.p + y * M.cols, c, s, len);
}

// The reduction's inner products and updates below run across a row, many
// independent sums side by side, instead of down one column after another:
// every sum still adds its own terms in ascending k, and every entry gets the
// same products, so the bits are those of the column-by-column loops.

// s[j - lo] = sum over k in [k0, k1), ascending, of x[k] * M(k, j), for j in
// [lo, hi).
template <typename MV>
void rows_dot(MV M, const double* x, long k0, long k1, long lo, long hi, double* s) {
    const long len = hi - lo;
    for (long j = 0; j < len; ++j) s[j] = 0.0;
    for (long k = k0; k < k1; ++k) lanes_madd(s, M.row(k) + lo, x[k], len);
}

// M(k, j) += f[j - lo] * y[k] for k in [k0, k1), j in [lo, hi).
template <typename MV>
void rows_update(MV M, const double* y, long k0, long k1, long lo, long hi, const double* f) {
    for (long k = k0; k < k1; ++k) lanes_madd(M.row(k) + lo, f, y[k], hi - lo);
}

// Row j in [j0, j1): s = sum over k in [lo, hi), ascending, of M(j, k) * r[k],
// then M(j, k) += s * c[k]. Four rows at a time keep four sums in flight.
template <typename MV>
void rows_reflect(MV M, const double* r, const double* c, long j0, long j1, long lo, long hi) {
    long j = j0;
    for (; j + 4 <= j1; j += 4) {
        double* M0 = M.row(j);
        double* M1 = M.row(j + 1);
        double* M2 = M.row(j + 2);
        double* M3 = M.row(j + 3);
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        for (long k = lo; k < hi; ++k) {
            const double rk = r[k];
            s0 += M0[k] * rk;
            s1 += M1[k] * rk;
            s2 += M2[k] * rk;
            s3 += M3[k] * rk;
        }
        lanes_madd(M0 + lo, c + lo, s0, hi - lo);
        lanes_madd(M1 + lo, c + lo, s1, hi - lo);
        lanes_madd(M2 + lo, c + lo, s2, hi - lo);
        lanes_madd(M3 + lo, c + lo, s3, hi - lo);
    }
    for (; j < j1; ++j) {
        double* Mj = M.row(j);
        double s = 0.0;
        for (long k = lo; k < hi; ++k) s += Mj[k] * r[k];
        lanes_madd(Mj + lo, c + lo, s, hi - lo);
    }
}

// The reduction skips a step only for an exactly zero column or row, and the
// accumulations test the same exact zero: a step applied to entries near
// 2^-52 (what a rank-deficient matrix leaves in its last columns) must also
// be accumulated, or U and V no longer belong to the same decomposition.
bool nonzero(double x) { return x != 0.0; }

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

// Work space of svd_core for an m x n matrix, in doubles.
inline long svd_work(long m, long n) { return 2 * n + (m > n ? m : n); }

// Golub-Reinsch SVD of the m x n matrix a, first part: the Householder
// reduction to bidiagonal form (w the diagonal, work[0 .. n) the
// superdiagonal) and the accumulation of the transformations in a and v.
// work holds svd_work(m, n) doubles.
template <typename AV, typename VV>
void svd_reduce(AV a, double* w, VV v, long m, long n, double* work) {
    double* rv1 = work;
    double* sj = rv1 + n;  // the sums of one step, one per column or row
    double* col = sj + n;  // a copy of a pivot column of a or v
    long l = 0;
    double g = 0.0, scale = 0.0, h;

    // Householder reduction to bidiagonal form.
    for (long i = 0; i < n; ++i) {
        l = i + 1;
        rv1[i] = scale * g;
        g = scale = 0.0;
        if (i < m) {
            auto column = [&a, i](long k) -> double& { return a(k, i); };
            if (householder(column, i, m, scale, g, h)) {
                // Column j (> i): s = sum over k >= i of a(k,i) a(k,j), then
                // a(k,j) += (s / h) a(k,i); column i stays as it is meanwhile.
                for (long k = i; k < m; ++k) col[k] = a(k, i);
                rows_dot(a, col, i, m, l, n, sj);
                for (long j = l; j < n; ++j) sj[j - l] = sj[j - l] / h;
                rows_update(a, col, i, m, l, n, sj);
                for (long k = i; k < m; ++k) a(k, i) *= scale;
            }
        }
        w[i] = scale * g;
        g = scale = 0.0;
        if (i < m && i != n - 1) {
            auto row = [&a, i](long k) -> double& { return a(i, k); };
            if (householder(row, l, n, scale, g, h)) {
                for (long k = l; k < n; ++k) rv1[k] = a(i, k) / h;
                rows_reflect(a, a.row(i), rv1, l, m, l, n);
                for (long k = l; k < n; ++k) a(i, k) *= scale;
            }
        }
    }

    // Accumulation of the right-hand transformations.
    for (long i = n - 1; i >= 0; --i) {
        if (i < n - 1) {
            if (nonzero(g)) {
                for (long j = l; j < n; ++j) v(j, i) = (a(i, j) / a(i, l)) / g;
                // Column j of v (>= l): s = sum over k >= l of a(i,k) v(k,j),
                // then v(k,j) += s v(k,i).
                for (long k = l; k < n; ++k) col[k] = v(k, i);
                rows_dot(v, a.row(i), l, n, l, n, sj);
                rows_update(v, col, l, n, l, n, sj);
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
            // Column j (> i): s = sum over k > i of a(k,i) a(k,j), then
            // a(k,j) += ((s / a(i,i)) g) a(k,i) for k >= i.
            for (long k = i; k < m; ++k) col[k] = a(k, i);
            rows_dot(a, col, l, m, l, n, sj);
            for (long j = l; j < n; ++j) sj[j - l] = (sj[j - l] / a(i, i)) * g;
            rows_update(a, col, i, m, l, n, sj);
            for (long j = i; j < m; ++j) a(j, i) *= g;
        } else {
            for (long j = i; j < m; ++j) a(j, i) = 0.0;
        }
        ++a(i, i);
    }
}

// Second part: the diagonalisation of the bidiagonal form by implicit-shift
// QR sweeps, its rotations applied to the columns of a and v. The split,
// cancellation and convergence tests count a value as zero when it is at
// most eps times the norm of the bidiagonal form, the norm taken no larger
// than 1: relative on matrices far below 1, which an absolute eps would
// leave unconverged at their own scale, and as before on all others. A
// value lost in the rounding of the norm counts as zero as well, so that
// large matrices converge.
template <typename AV, typename VV>
void svd_diagonalise(AV a, double* w, VV v, long m, long n, double eps, double* rv1) {
    using CommFunc::Sign;
    using std::fabs;
    double anorm = 0.0;
    for (long i = 0; i < n; ++i) anorm = std::max(anorm, fabs(w[i]) + fabs(rv1[i]));
    const double tol = eps * std::min(1.0, anorm);
    auto negligible = [anorm, tol](double x) { return fabs(x) <= tol || fabs(x) + anorm == anorm; };
    long l = 0;
    double g, s, f, h;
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
                    h = pythag(f, g);
                    w[i] = h;
                    h = 1.0 / h;
                    c = g * h;
                    s = -f * h;
                    rotate_columns(a, nm, i, m, c, s);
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
            g = pythag(f, 1.0);
            f = ((x - z) * (x + z) + h * ((y / (f + Sign(g, f))) - h)) / x;
            double c = 1.0;
            s = 1.0;
            for (long j = l; j <= nm; ++j) {
                const long i = j + 1;
                g = rv1[i];
                y = w[i];
                h = s * g;
                g = c * g;
                z = pythag(f, h);
                rv1[j] = z;
                // f = h = 0 only when the chase has nothing left to move.
                c = z != 0.0 ? f / z : 1.0;
                s = z != 0.0 ? h / z : 0.0;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                rotate_columns(v, j, i, n, c, s);
                z = pythag(f, h);
                w[j] = z;
                if (z != 0.0) {
                    z = 1.0 / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                rotate_columns(a, j, i, m, c, s);
            }
            rv1[l] = 0.0;
            rv1[k] = f;
            w[k] = x;
        }
    }
}

template <typename AV, typename VV>
void svd_core(AV a, double* w, VV v, long m, long n, double eps, double* work) {
    svd_reduce(a, w, v, m, n, work);
    svd_diagonalise(a, w, v, m, n, eps, work);
}

// Up to this order the inversion keeps its work arrays on the stack.
constexpr long kStackOrder = 16;
constexpr long kReuseOrder = 512;

// Pseudo-inverse of the n x n matrix whose rows are row(i), written back
// through the same rows. work holds inversion_work(n) doubles.
inline long inversion_work(long n) { return 2 * n * n + n + svd_work(n, n); }

template <typename RowOf>
double invert_rows(RowOf row, long n, double eps, double* work, double floor = 1.0, double* top_out = nullptr) {
    double* u = work;
    double* v = u + n * n;
    double* w = v + n * n;
    double* rv1 = w + n;
    for (long i = 0; i < n; ++i) {
        const double* Ai = row(i);
        for (long j = 0; j < n; ++j) u[i * n + j] = Ai[j];
    }
    for (long i = 0; i < n * n; ++i) v[i] = 0.0;
    for (long i = 0; i < n; ++i) w[i] = 0.0;
    svd_reduce(RawView{u, n}, w, RawView{v, n}, n, n, rv1);
    // The sweeps rotate columns of u and v: transposed in place, those are
    // contiguous rows. Afterwards u holds U' and v holds V'.
    for (long i = 0; i < n; ++i)
        for (long j = i + 1; j < n; ++j) {
            std::swap(u[i * n + j], u[j * n + i]);
            std::swap(v[i * n + j], v[j * n + i]);
        }
    svd_diagonalise(TransposedView{u, n}, w, TransposedView{v, n}, n, n, eps, rv1);

    // A[i][j] = sum over kept k of (v[i][k]*u[j][k]) / w[k], k ascending: the
    // j-loop runs along row k of U', and every A[i][j] still receives its
    // terms in ascending k. A value is kept when it exceeds eps times the
    // larger of floor (1 unless a caller inverts part of a larger matrix) and
    // the largest value: the rounding left in a zero direction grows with
    // the matrix's scale.
    double top = floor;
    double largest = 0.0;
    for (long k = 0; k < n; ++k) largest = std::max(largest, std::fabs(w[k]));
    top = std::max(top, largest);
    if (top_out) *top_out = largest;
    const double cut = eps * top;
    long rank = 0;
    for (long k = 0; k < n; ++k)
        if (std::fabs(w[k]) > cut) ++rank;
    for (long i = 0; i < n; ++i) {
        double* Ai = row(i);
        for (long j = 0; j < n; ++j) Ai[j] = 0.0;
        for (long k = 0; k < n; ++k) {
            const double wk = w[k];
            if (!(std::fabs(wk) > cut)) continue;
            lanes_scaled_quotient(Ai, u + k * n, v[k * n + i], wk, n);
        }
    }
    return static_cast<double>(rank);
}

template <typename RowOf>
double invert_with_work(RowOf row, long n, double eps, double floor = 1.0, double* top = nullptr) {
    const long need = inversion_work(n);
    if (n <= kStackOrder) {
        double work[2 * kStackOrder * kStackOrder + 4 * kStackOrder];
        return invert_rows(row, n, eps, work, floor, top);
    }
    // Test points of many columns (founder and environment designs) reuse the
    // thread's own buffer: this runs once per test point inside the scans.
    // Large model matrices take their own, so no thread keeps their size.
    if (n <= kReuseOrder) {
        static thread_local Vec reused;
        if (static_cast<long>(reused.size()) < need) reused.resize(static_cast<size_t>(need));
        return invert_rows(row, n, eps, reused.data(), floor, top);
    }
    Vec work(need);
    return invert_rows(row, n, eps, work.data(), floor, top);
}

}  // namespace

double pythag(double a, double b) {
    const double absa = std::fabs(a), absb = std::fabs(b);
    if (absa > absb) return absa * std::sqrt(1.0 + CommFunc::Sqr(absb / absa));
    // Only an exact zero: the QR sweeps divide by this length, and the
    // entries they chase towards a zero singular value are far below 2^-52.
    if (absb == 0.0) return 0.0;
    return absb * std::sqrt(1.0 + CommFunc::Sqr(absa / absb));
}

void SVDCMP(double* a, double* w, double* v, long m, long n, double eps) {
    if (m == 0) throw "Can not SVD this matrix! nr_function::svdcmp";
    if (n <= 0) return;
    // With eps <= 0 (or NaN) the split scan would run past row 0.
    if (!(eps > 0.0)) throw "Illegal tolerance! nr_function::svdcmp";
    Vec work(svd_work(m, n));
    svd_core(RawView{a, n}, w, RawView{v, n}, m, n, eps, work.data());
}

void SVDCMP(Matrix& a, Vec& w, Matrix& v, double eps) {
    if (a.empty()) throw "Can not SVD this matrix! nr_function::svdcmp";
    const long m = static_cast<long>(a.size());
    const long n = static_cast<long>(a[0].size());
    if (n <= 0) return;
    if (!(eps > 0.0)) throw "Illegal tolerance! nr_function::svdcmp";
    // Rows shorter than the first would be read past their end.
    for (const auto& r : a) {
        if (static_cast<long>(r.size()) != n) throw "Can not SVD this matrix! nr_function::svdcmp";
    }
    if (static_cast<long>(w.size()) < n) w.resize(n, 0.0);
    if (static_cast<long>(v.size()) < n) v.resize(n);
    for (auto& r : v) {
        if (static_cast<long>(r.size()) < n) r.resize(n, 0.0);
    }
    Vec work(svd_work(m, n));
    svd_core(RowsView{&a}, w.data(), RowsView{&v}, m, n, eps, work.data());
}

double SVDInversion(Matrix& A, double eps) {
    if (A.empty() || A[0].size() != A.size()) throw "Can not inverse this matrix! mat_function::inverse_svdcmp";
    const long n = static_cast<long>(A.size());
    // Every row is read and written n long.
    for (const auto& r : A) {
        if (static_cast<long>(r.size()) != n) throw "Can not inverse this matrix! mat_function::inverse_svdcmp";
    }
    if (!(eps > 0.0)) throw "Illegal tolerance! mat_function::inverse_svdcmp";
    return invert_with_work([&A](long i) { return A[i].data(); }, n, eps);
}

double SVDInversion_(double* A, long n, double eps) { return SVDInversion__(A, 0, n, eps); }

double SVDInversion_(double* A, long n, double eps, double floor, double* top) {
    if (n <= 0) throw "Can not inverse this matrix! mat_function::inverse_svdcmp";
    if (!(eps > 0.0)) throw "Illegal tolerance! mat_function::inverse_svdcmp";
    return invert_with_work([A, n](long i) { return A + i * n; }, n, eps, floor, top);
}

double SVDInversion__(double* A, long k, long n, double eps) {
    if (n <= 0) throw "Can not inverse this matrix! mat_function::inverse_svdcmp";
    if (!(eps > 0.0)) throw "Illegal tolerance! mat_function::inverse_svdcmp";
    double* M = A + k * n * n;
    return invert_with_work([M, n](long i) { return M + i * n; }, n, eps);
}

void ludcmp(Matrix& a, std::vector<long>& indx, double& d) {
    const long n = static_cast<long>(a.size());
    d = 1.0;
    if (n == 0) return;
    if (static_cast<long>(indx.size()) < n) indx.resize(n);
    Vec vv(n);
    for (long i = 0; i < n; ++i) {
        double big = 0.0;
        for (long j = 0; j < n; ++j) {
            const double t = std::fabs(a[i][j]);
            if (t > big) big = t;
        }
        if (CommFunc::FloatEqual(big, 0.0)) throw "Singular matrix in routine ludcmp";
        vv[i] = 1.0 / big;
    }
    for (long j = 0; j < n; ++j) {
        for (long i = 0; i < j; ++i) {
            double sum = a[i][j];
            for (long k = 0; k < i; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
        }
        double big = 0.0;
        long imax = j;
        for (long i = j; i < n; ++i) {
            double sum = a[i][j];
            for (long k = 0; k < j; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
            // Scaled size formed in extended precision, then stored as a double;
            // on a tie the later row wins.
            const double dum = static_cast<double>(vv[i] * CommFunc::Abs(sum));
            if (dum >= big) {
                big = dum;
                imax = i;
            }
        }
        if (j != imax) {
            for (long k = 0; k < n; ++k) std::swap(a[imax][k], a[j][k]);
            d = -d;
            vv[imax] = vv[j];
        }
        indx[j] = imax;
        if (CommFunc::FloatEqual(a[j][j], 0.0)) a[j][j] = 1e-8;
        if (j != n - 1) {
            const double dum = 1.0 / a[j][j];
            for (long i = j + 1; i < n; ++i) a[i][j] *= dum;
        }
    }
}

}  // namespace MatFunc
