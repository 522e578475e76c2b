// Dense linear algebra on standard containers and raw row-major arrays:
// products, quadratic forms, Gram matrices, transition-matrix chains, entry
// reordering and deletion, the SVD pseudo-inverse and LU decomposition; the
// design columns are in MatFuncDesign, sorting and shuffles in MatFuncSort.
//
// Every function is stateless and reentrant: work arrays live on the stack, in
// buffers of the calling thread, or are allocated per call, so the routines
// may run inside parallel loops.
// Output containers are overwritten as a whole; their old contents never
// survive. Every sum starts at 0.0 and adds its terms in ascending index
// order, so results are reproducible bit for bit.
#ifndef VARNEX_COMMON_MATFUNC_H
#define VARNEX_COMMON_MATFUNC_H

#include <cstddef>
#include <ios>
#include <ostream>
#include <string>
#include <vector>

#include "common/MatFuncDesign.h"  // interaction and indicator design columns of the same group
#include "common/MatFuncSort.h"    // sorting, shuffles and Hadamard designs of the same group

namespace MatFunc {

using Vec = std::vector<double>;
using Matrix = std::vector<std::vector<double>>;

// ---------------------------------------------------------------- products

// Sum of a[i]*b[i].
double vec_multiply(const Vec& a, const Vec& b);
// b[i] <- b[i]*a[i].
void com_pdct(const Vec& a, Vec& b);
// out[i] = a[i]*b[i].
void com_pdct(const Vec& a, const Vec& b, Vec& out);
// The same for n values where the caller keeps them (out must not overlap a or b).
void com_pdct(const double* a, const double* b, double* out, long n);

// c = a + b; an empty operand yields a copy of the other one.
template <typename T>
void vec_plus_vec(const std::vector<T>& a, const std::vector<T>& b, std::vector<T>& c) {
    if (a.empty() && b.empty()) throw "Vector empty! function::vec_plus_vec";
    if (a.empty()) {
        c = b;
        return;
    }
    if (b.empty()) {
        c = a;
        return;
    }
    if (a.size() != b.size()) throw "Two vector mismatch! function::vec_plus_vec";
    const std::size_t n = a.size();
    c.resize(n);  // every element is overwritten; safe when c is a or b
    for (std::size_t i = 0; i < n; ++i) c[i] = a[i] + b[i];
}

// C = A - B; an empty A yields -B (each inner vector with its own length), an
// empty B a copy of A.
template <typename T>
void mat_minus_mat(const std::vector<std::vector<T>>& A, const std::vector<std::vector<T>>& B,
                   std::vector<std::vector<T>>& C) {
    if (A.empty() && B.empty()) throw "matrix empty! function::mat_minus_mat";
    if (A.empty()) {
        std::vector<std::vector<T>> r(B.size());
        for (std::size_t i = 0; i < B.size(); ++i) {
            r[i].resize(B[i].size());
            for (std::size_t j = 0; j < B[i].size(); ++j) r[i][j] = -B[i][j];
        }
        C.swap(r);
        return;
    }
    if (B.empty()) {
        C = A;
        return;
    }
    if (A.size() != B.size() || A[0].size() != B[0].size()) throw "Two matrix mismatch! function::mat_plus_mat";
    const std::size_t rows = A.size(), cols = A[0].size();
    C.resize(rows);  // element-wise, so safe when C is A or B
    for (std::size_t i = 0; i < rows; ++i) {
        C[i].resize(cols);
        for (std::size_t j = 0; j < cols; ++j) C[i][j] = A[i][j] - B[i][j];
    }
}

// out[j] = sum_i M[i][j]*x[i]: M read as a list of columns, this is M*x.
void mat_multiply_vec(const Matrix& M, const Vec& x, Vec& out);
// The same product under its own name and messages.
void vec_multiply_mat(const Vec& x, const Matrix& M, Vec& out);

// Quadratic form a'Ba: s_i = sum_j B[j][i]*a[j], result sum_i s_i*a[i].
double At_B_A(const Vec& a, const Matrix& B);
// The same on a raw row-major n x n matrix B (element (j,i) at B[j*n+i]).
double At_B_A_(const Vec& a, const double* B, long n);
// The same on matrix k of a raw array of n x n matrices.
double At_B_A__(const Vec& a, const double* B, long k, long n);
// The same on vector k (offset k*n) and matrix k (offset k*n*n) of raw arrays;
// n < 0 gives 0.0.
double At_B_A___(const double* a, const double* B, long k, long n);
// C = A'BA for A a list of k columns of length n and B of order n; C is
// symmetric (lower triangle computed, then mirrored).
void At_B_A(const Matrix& A, const Matrix& B, Matrix& C);
// C = A'A for A a list of columns (upper triangle computed, then mirrored).
void At_A(const Matrix& A, Matrix& C);
// C[i][j] = sum_k A[i][k]*B[k][j].
void mat_multiply_mat(const Matrix& A, const Matrix& B, Matrix& C);
// list[0]*list[1]*...*list[L-1] of square matrices of one order.
void multi_multiply(const std::vector<Matrix>& list, Matrix& out);
// M = n x n identity; n <= 0 leaves M empty.
void identity(Matrix& M, long n);

// ---------------------------------------------------------------- reordering

// v[i] <- old v[idx[i]].
template <typename T>
void RearragneVec(std::vector<T>& v, const std::vector<long>& idx) {
    if (idx.size() != v.size()) throw "Can not rearrange this vector! MatFunc::RearrangeVec";
    const std::vector<T> old(v);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = old[idx[i]];
}

namespace detail {
// Appends v[0..len) to out without the positions listed in idx. idx must be
// strictly ascending: the cursor only moves forward, so an entry that repeats,
// goes backwards or reaches len matches nothing, and nothing after it does.
template <typename T>
void append_kept(const T* v, std::size_t len, const std::vector<long>& idx, std::vector<T>& out) {
    std::size_t cur = 0;
    for (std::size_t j = 0; j < len; ++j) {
        if (cur < idx.size() && static_cast<long>(j) == idx[cur]) {
            ++cur;
            continue;
        }
        out.push_back(v[j]);
    }
}
}  // namespace detail

// Every inner vector of M without the listed positions (ascending list).
template <typename T>
void DelMatElements(std::vector<std::vector<T>> M, std::vector<long> idx, std::vector<std::vector<T>>& out) {
    if (M.empty()) throw "Invalid covariate matrix! mk_slct::DelElements";
    const std::size_t len = M[0].size();
    out.assign(M.size(), std::vector<T>());
    for (std::size_t i = 0; i < M.size(); ++i) {
        out[i].reserve(len);
        detail::append_kept(M[i].data(), len, idx, out[i]);
    }
}

// v without the listed positions (ascending list); an empty v gives an empty out.
template <typename T>
void DelVecElements(std::vector<T> v, std::vector<long> idx, std::vector<T>& out) {
    out.clear();
    out.reserve(v.size());
    detail::append_kept(v.data(), v.size(), idx, out);
}

// Text dump: fixed notation at the given precision (left set on the stream),
// each inner vector on one line, every element followed by one blank.
template <typename T>
void output(const std::vector<std::vector<T>>& M, std::ostream& os, long precision) {
    if (M.empty()) throw "The matrix is empty! MatFunc::output";
    os.setf(std::ios::fixed, std::ios::floatfield);
    os.precision(precision);
    for (const auto& row : M) {
        for (const T& x : row) os << x << ' ';
        os << '\n' << std::flush;
    }
}

// ---------------------------------------------------------------- decompositions

// sqrt(a*a + b*b) without destructive overflow or underflow; 0.0 only when
// both are zero.
double pythag(double a, double b);

// Singular value decomposition A = U diag(w) V' of the raw row-major m x n
// matrix a (Golub-Reinsch: Householder bidiagonalisation, then implicit-shift
// QR). a <- U, w (n) <- singular values (unsorted), v (n x n) <- V. In the
// split and convergence tests a value counts as zero at eps times the norm of
// the bidiagonal form taken no larger than 1 (relative on matrices far below
// 1, absolute on the others), or when it is lost in that norm's rounding; eps
// must be positive. At most 30 QR sweeps per singular value; an unconverged
// value is kept as it stands.
void SVDCMP(double* a, double* w, double* v, long m, long n, double eps);
// The same on containers (rows); m = |a|, n = |a[0]|. w and v are grown to n
// and n x n when the caller passes them smaller.
void SVDCMP(Matrix& a, Vec& w, Matrix& v, double eps);

// Generalised inverse of a square matrix by SVD, in place. Singular values
// above eps times the larger of 1 and the largest value are inverted, the
// rest discarded; returns their count (the rank) as a double. eps (also the
// decomposition's absolute zero) must be positive.
double SVDInversion(Matrix& A, double eps);
// The same on a raw row-major n x n matrix.
double SVDInversion_(double* A, long n, double eps);
// The same with values above eps times the larger of floor and the largest
// value inverted (floor 1 is the form above); top, when given, receives the
// largest value. A part of a larger matrix is inverted with that matrix's
// cut.
double SVDInversion_(double* A, long n, double eps, double floor, double* top);
// The same on matrix k of a raw array of n x n matrices.
double SVDInversion__(double* A, long k, long n, double eps);

// Crout LU decomposition with implicit partial pivoting, in place: a <- L
// (unit diagonal, below) and U of the row-permuted matrix, indx[j] <- the row
// exchanged with row j, d <- +1 or -1 (parity of the exchanges). A zero pivot
// is replaced by 1e-8. indx is grown to n entries when shorter.
void ludcmp(Matrix& a, std::vector<long>& indx, double& d);

}  // namespace MatFunc

#endif
