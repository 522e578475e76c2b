/*
 * Forms elementwise products of design columns, either as double matrices or as float columns
 * written at computed offsets of a caller's buffer, and turns labels into 0/1 columns. Both
 * product forms put the pair A[a], B[b] at column b*|A| + a, and centre_within_env relies on that
 * order to find a column's environment by division. Shape errors are thrown as string literals. No
 * state is kept between calls.
 */
#include "common/MatFuncDesign.h"

#include <string>
#include <unordered_map>

#include "common/MatFunc.h"

namespace MatFunc {

void inter_coeff(const Vec& x, const Matrix& M, Matrix& out) {
    // An empty M has no first column to compare.
    if (M.empty()) throw "Empty matrix! MatFunc::interact_coeff";
    if (M[0].size() != x.size()) throw "The sizes of the vector and the matrix mismatch! MatFunc::coeff_interaction";
    Matrix tmp;
    Matrix& R = (&out == &M) ? tmp : out;
    R.resize(M.size());
    for (std::size_t c = 0; c < M.size(); ++c) com_pdct(x, M[c], R[c]);
    if (&R != &out) out.swap(R);
}

void inter_coeff(const Matrix& A, const Matrix& B, Matrix& out) {
    if (A.empty() || B.empty()) throw "Empty matrix! MatFunc::interact_coeff";
    if (B[0].size() != A[0].size()) throw "The two matrices mismatch! MatFunc::coeff_interaction";
    const std::size_t na = A.size(), nb = B.size();
    Matrix tmp;
    // With out being A or B, writing in place would replace columns that later rounds of b still
    // read, so the products go to tmp and are swapped in at the end.
    Matrix& R = (&out == &A || &out == &B) ? tmp : out;
    R.resize(na * nb);
    // With 2 columns in A and 3 in B, the pair a = 0, b = 1 lands in column 2.
    for (std::size_t b = 0; b < nb; ++b)
        for (std::size_t a = 0; a < na; ++a) com_pdct(B[b], A[a], R[b * na + a]);
    if (&R != &out) out.swap(R);
}

void inter_coeff(const std::vector<Matrix>& list, Matrix& out) {
    if (list.size() < 2) throw "Can not use this function when there are less than 2 matrices!";
    // Lists of 2, 3 and 4 columns grow running to 6 and then 24 columns. The result of each step
    // is the fast-varying factor of the next, which keeps list[0] fastest throughout.
    Matrix running = list[0], next;
    for (std::size_t t = 1; t < list.size(); ++t) {
        inter_coeff(running, list[t], next);
        running.swap(next);
    }
    out.swap(running);
}

void centre_within_env(Matrix& U, const Matrix& env) {
    const std::size_t E = env.size();
    if (E == 0 || U.size() % E != 0) throw "The interaction columns do not fill the environments! MatFunc::centre_within_env";
    // An empty U passes the check and gives 0 here, but the loop below then never runs, so nothing
    // is divided by it.
    const std::size_t per_env = U.size() / E;
    for (std::size_t c = 0; c < U.size(); ++c) {
        // With 6 columns and 2 environments, per_env is 3: columns 0 to 2 belong to env[0], 3 to 5
        // to env[1].
        const Vec& in = env[c / per_env];
        Vec& u = U[c];
        if (in.size() != u.size()) throw "An environment column of another length! MatFunc::centre_within_env";
        double sum = 0.0, count = 0.0;
        for (std::size_t i = 0; i < u.size(); ++i)
            if (in[i] != 0.0) {
                sum += u[i];
                count += in[i];
            }
        // An environment column without a positive total has no mean to take off, so its columns
        // stay as they are.
        if (!(count > 0.0)) continue;
        // For in = {1, 1, 0} and u = {2, 4, 0} the mean is 6 / 2 = 3 and u becomes {-1, 1, 0}; the
        // entry outside the environment is not touched.
        const double mean = sum / count;
        for (std::size_t i = 0; i < u.size(); ++i)
            if (in[i] != 0.0) u[i] -= mean * in[i];
    }
}

namespace {

// Writes a[i]*b[i], rounded to float, into n consecutive buffer values.
inline void write_product(const double* a, const double* b, float* dst, long n) {
    for (long i = 0; i < n; ++i) dst[i] = static_cast<float>(a[i] * b[i]);
}

// block is widened to long before the multiplication, so the offset is not computed in int. Block
// 1 of 3 columns with n = 10 has its column 2 at (1*3 + 2)*10 = 50.
inline float* column_start(float* buf, int block, long ncol, long col, long n) {
    return buf + (static_cast<long>(block) * ncol + col) * n;
}

}  // namespace

void com_pdct_(const Vec& a, const Vec& b, float* buf, int block, long ncol, long col, long n) {
    if (a.empty()) throw "Empty vector! MatFunc::comp_product";
    if (a.size() != b.size()) throw "Two vector mismatch! MatFunc::comp_product";
    if (static_cast<long>(a.size()) != n) throw "matrix dimension error! MatFunc::interact_coeff";
    write_product(a.data(), b.data(), column_start(buf, block, ncol, col, n), n);
}

void inter_coeff_(const Vec& x, const Matrix& M, float* buf, int block, long ncol, long n) {
    if (!M.empty() && M[0].size() != x.size())
        throw "The sizes of the vector and the matrix mismatch! MatFunc::coeff_interaction";
    // An empty M still needs ncol = 0 to get past this check; it then returns before x is looked
    // at.
    if (ncol != static_cast<long>(M.size())) throw " matrix dimension error! MatFunc::interact_coeff";
    if (M.empty()) return;
    if (x.empty()) throw "Empty vector! MatFunc::comp_product";
    if (n != static_cast<long>(x.size())) throw "matrix dimension error! MatFunc::interact_coeff";
    for (long c = 0; c < ncol; ++c) {
        // Lengths are checked column by column, so a mismatch throws with the earlier columns
        // already in the buffer.
        if (M[c].size() != x.size()) throw "Two vector mismatch! MatFunc::comp_product";
        write_product(x.data(), M[c].data(), column_start(buf, block, ncol, c, n), n);
    }
}

void inter_coeff_(const Matrix& A, const Matrix& B, float* buf, int block, long ncol, long n) {
    if (A.empty() || B.empty()) throw "Empty matrix! MatFunc::interact_coeff";
    if (B[0].size() != A[0].size()) throw "The two matrices mismatch! MatFunc::coeff_interaction";
    const long na = static_cast<long>(A.size()), nb = static_cast<long>(B.size());
    if (na * nb != ncol) throw " matrix dimension error! MatFunc::interact_coeff";
    for (long b = 0; b < nb; ++b) {
        const Vec& Bb = B[b];
        if (Bb.empty()) throw "Empty vector! MatFunc::comp_product";
        if (Bb.size() != A[0].size()) throw "Two vector mismatch! MatFunc::comp_product";
        if (n != static_cast<long>(Bb.size())) throw "matrix dimension error! MatFunc::interact_coeff";
        for (long a = 0; a < na; ++a) {
            if (A[a].size() != Bb.size()) throw "Two vector mismatch! MatFunc::comp_product";
            write_product(Bb.data(), A[a].data(), column_start(buf, block, ncol, b * na + a, n), n);
        }
    }
}

void coeff_mat(const std::vector<std::string>& labels, Matrix& X) {
    if (labels.empty()) throw "Empty vector! MatFunc::coeff_X";
    const std::size_t n = labels.size();
    std::unordered_map<std::string, std::size_t> level_of;
    std::vector<std::size_t> col(n);
    for (std::size_t i = 0; i < n; ++i) {
        auto it = level_of.find(labels[i]);
        // The number of levels seen so far is the next free column index. Labels b, a, b give col
        // = {0, 1, 0}.
        if (it == level_of.end()) it = level_of.emplace(labels[i], level_of.size()).first;
        col[i] = it->second;
    }
    // The column count is known only after the first pass, hence the second one to set the ones.
    // Each position gets exactly one 1, so the columns sum to 1 everywhere.
    X.assign(level_of.size(), Vec(n, 0.0));
    for (std::size_t i = 0; i < n; ++i) X[col[i]][i] = 1.0;
}

}  // namespace MatFunc
