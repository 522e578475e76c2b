// The quadratic forms b_r' A b_r of a test's inverse Gram matrix that is
// mostly zeros: with many environments a locus's columns form a block per
// environment (see PermuKernel::InvertSparseGram), and the forms of the
// whole matrix would cost t^2 a permutation order for some t a block.
#ifndef VARNEX_STATS_SPARSEFORMS_H
#define VARNEX_STATS_SPARSEFORMS_H

#include <vector>

namespace SparseForms {

// out[r] = b_r' A b_r for r in [0, R), b_r[j] = b[r * stride + idx[j]] (j <
// t), A of order t, row-major: the value of MatFunc::At_B_A___(b_r, A, 0, t)
// bit for bit (s_i = the sum over ascending j of A[j][i] b_r[j] from +0, then
// the sum over ascending i of s_i b_r[i]), each s_i summed over the entries
// of A's column i that are not zero. A zero entry adds a zero to a sum that
// is never -0, which leaves it as it was, so the terms left out change no
// bit. Only where at most an eighth of A's entries are not zero and every
// b_r[j] is finite (0 x inf would be NaN): false otherwise, nothing written.
bool QuadForms(const double* b, long stride, const long* idx, long t, long R, const double* A, double* out);

// A's entries that are not zero, column by column, found once for the forms
// of all orders (a pass over A costs t^2, as much as the forms of a few
// hundred orders by its entries at 1,000 environments).
struct Entries {
    long t = 0;
    bool sparse = false;  // at most an eighth of A's entries not zero
    std::vector<long> start, row;
    std::vector<double> val;
};
void EntriesOf(const double* A, long t, Entries& e);
// QuadForms from entries found before: the same bits, and false (nothing
// written) where e is not sparse or a b_r[j] is not finite.
bool QuadForms(const double* b, long stride, const long* idx, long R, const Entries& e, double* out);

}  // namespace SparseForms

#endif
