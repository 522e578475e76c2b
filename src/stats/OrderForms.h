// The quadratic forms b_r' A b_r of one test's inverse Gram matrix A with the
// cross products b_r of every permutation order r: the per-test work of a
// grouped permutation F test once the cross products are summed.
#ifndef VARNEX_STATS_ORDERFORMS_H
#define VARNEX_STATS_ORDERFORMS_H

#include "stats/PermuKernel.h"

namespace OrderForms {

// The orders a call runs side by side at most: a call of a multiple of them
// forms no lane that is not used.
constexpr long ORDERS = 32;

// out[r] = b_r' A b_r for r in [0, R), with b_r[j] = b[r * stride + idx[j]]
// (j < t) and A of order t, row-major. Each out[r] is the value of
// MatFunc::At_B_A___(b_r, A, 0, t) bit for bit: s_i = sum over ascending j of
// A[j][i] * b_r[j], then the sum over ascending i of s_i * b_r[i], with
// separate multiplies and adds. Several orders run side by side in vector
// lanes, on the kernel's current path. t >= 1.
void QuadForms(const double* b, long stride, const long* idx, long t, long R, const double* A, double* out);

// The same on a given path (tests); PORTABLE on a CPU without the path.
void QuadForms(PermuKernel::Path path, const double* b, long stride, const long* idx, long t, long R,
               const double* A, double* out);

}  // namespace OrderForms

#endif
