// Interaction and indicator design columns of the mapping engines, in double
// columns and in the float buffers of the scans (part of the MatFunc group).
// Stateless and reentrant, like the rest of the group.
#ifndef VARNEX_COMMON_MATFUNCDESIGN_H
#define VARNEX_COMMON_MATFUNCDESIGN_H

#include <string>
#include <vector>

namespace MatFunc {

using Vec = std::vector<double>;
using Matrix = std::vector<std::vector<double>>;

// out[c] = x (.) M[c] for every column c of M.
void inter_coeff(const Vec& x, const Matrix& M, Matrix& out);
// out[b*|A| + a] = A[a] (.) B[b]: the columns of A vary fastest.
void inter_coeff(const Matrix& A, const Matrix& B, Matrix& out);
// All-way products of two or more column lists, formed left to right; the
// columns of list[0] vary fastest.
void inter_coeff(const std::vector<Matrix>& list, Matrix& out);
// Each column of U, an effect's columns times each environment column of env
// (environment outer, as inter_coeff makes them), less its mean within that
// environment: the environment's own effect takes up the rest, so an effect by
// environment cannot take up a part of the environments' means.
void centre_within_env(Matrix& U, const Matrix& env);

// Float design buffers: blocks of ncol columns of n values, column-major;
// column c of block b starts at (b*ncol + c)*n. The caller provides room for
// (block + 1)*ncol*n values.

// Writes a (.) b as column col of the block.
void com_pdct_(const Vec& a, const Vec& b, float* buf, int block, long ncol, long col, long n);
// Writes x (.) M[c] as column c of the block; an empty M writes nothing.
void inter_coeff_(const Vec& x, const Matrix& M, float* buf, int block, long ncol, long n);
// Writes A[a] (.) B[b] as column b*|A| + a of the block.
void inter_coeff_(const Matrix& A, const Matrix& B, float* buf, int block, long ncol, long n);

// One 0/1 indicator column per distinct label, levels in order of first
// appearance (exact, case-sensitive comparison). No level is dropped.
void coeff_mat(const std::vector<std::string>& labels, Matrix& X);

}  // namespace MatFunc

#endif
