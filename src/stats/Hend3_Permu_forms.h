// The quadratic forms b' B b of the permutation tests, shared by the tests
// of one set, of sets and of panels: small tests by unrolled steps held in
// registers, wider ones through OrderForms, bit for bit the steps of
// MatFunc::At_B_A___.
#ifndef VARNEX_STATS_HEND3_PERMU_FORMS_H
#define VARNEX_STATS_HEND3_PERMU_FORMS_H

#include "common/MatFunc.h"
#include "stats/OrderForms.h"
#include "stats/SparseForms.h"

namespace PermuForms {

// a'Ba of a small test (B t x t, row-major) by the steps of MatFunc::At_B_A___,
// bit for bit, its partial sums held in registers: it runs once per test and
// order.
template <int T>
inline double QuadFormOf(const double* a, const double* B) {
    double s[T];
#pragma GCC unroll 8
    for (int i = 0; i < T; ++i) s[i] = 0.0;
#pragma GCC unroll 8
    for (int j = 0; j < T; ++j)
#pragma GCC unroll 8
        for (int i = 0; i < T; ++i) s[i] += B[j * T + i] * a[j];
    double res = 0.0;
#pragma GCC unroll 8
    for (int i = 0; i < T; ++i) res += s[i] * a[i];
    return res;
}

constexpr long SMALL_FORM = 4;

inline double QuadForm(const double* a, const double* B, long t) {
    switch (t) {
        case 1: return QuadFormOf<1>(a, B);
        case 2: return QuadFormOf<2>(a, B);
        case 3: return QuadFormOf<3>(a, B);
        case 4: return QuadFormOf<4>(a, B);
        default: return MatFunc::At_B_A___(a, B, 0, t);
    }
}

// ssm[r] = b_r' B b_r for the R orders, b_r[j] = b[r * stride + idx[j]]. Small
// tests take the unrolled form per order; wider ones run several orders side
// by side, with the same bits.
inline void OrderQuadForms(const double* b, long stride, const long* idx, long t, long R, const double* B, double* ssm) {
    if (t > SMALL_FORM) {
        // An inverse by environment blocks is summed over its entries.
        if (SparseForms::QuadForms(b, stride, idx, t, R, B, ssm)) return;
        OrderForms::QuadForms(b, stride, idx, t, R, B, ssm);
        return;
    }
    bool run = true;
    for (long j = 1; j < t; ++j) run = run && idx[j] == idx[0] + j;
    if (run) {
        for (long r = 0; r < R; ++r) ssm[r] = QuadForm(b + r * stride + idx[0], B, t);
        return;
    }
    double bt[SMALL_FORM];
    for (long r = 0; r < R; ++r) {
        for (long j = 0; j < t; ++j) bt[j] = b[r * stride + idx[j]];
        ssm[r] = QuadForm(bt, B, t);
    }
}

// The same, with the inverse's entries found once for all orders (e, of B,
// where t > SMALL_FORM; null to find them here): the same bits.
inline void OrderQuadForms(const double* b, long stride, const long* idx, long t, long R, const double* B,
                           const SparseForms::Entries* e, double* ssm) {
    if (t > SMALL_FORM && e) {
        if (SparseForms::QuadForms(b, stride, idx, R, *e, ssm)) return;
        OrderForms::QuadForms(b, stride, idx, t, R, B, ssm);
        return;
    }
    OrderQuadForms(b, stride, idx, t, R, B, ssm);
}

}  // namespace PermuForms

#endif
