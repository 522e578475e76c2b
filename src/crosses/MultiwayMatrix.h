// One-interval transition matrices of the multi-way designs over the genotype
// classes of F founders (the F homozygous founders, then the pairs (0,1),
// (0,2), ..., (F-2,F-1)). Every matrix is flat, n x n row-major: H[a * n + b]
// is the probability of class b at the far position given class a at the
// near one, r apart. Only classes below n are written (n = F for homozygous
// lines, whose pair classes are empty); the caller zeroes H first.
#ifndef VARNEX_CROSSES_MULTIWAYMATRIX_H
#define VARNEX_CROSSES_MULTIWAYMATRIX_H

#include "crosses/FounderMatrix.h"

namespace MultiwayMatrix {

constexpr long MAX_FOUNDERS = 16;

// Diagonal d and off-diagonal o on the founder block.
inline void founder_block(double* H, long n, long F, double d, double o) {
    for (long a = 0; a < F && a < n; ++a) {
        for (long b = 0; b < F && b < n; ++b) H[a * n + b] = a == b ? d : o;
    }
}

// Doubled haploids of (A x B) x (C x D): founders 0-1 and 2-3 are partners.
inline void fway_dh(double* H, long n, double r) {
    const double q = 1.0 - r;
    for (long a = 0; a < 4 && a < n; ++a) {
        for (long b = 0; b < 4 && b < n; ++b) {
            H[a * n + b] = a == b ? q * q : (a ^ b) == 1 ? q * r : r / 2.0;
        }
    }
}

// Doubled haploids of the funnel of F = 2^k founders: the entry depends on
// how far up the funnel the two founders meet.
inline void mway_dh(double* H, long n, long F, double r) {
    int k = 0;
    while ((1L << k) < F) ++k;
    const FounderMatrix::Entries e = FounderMatrix::dh_entries(k, r);
    for (long a = 0; a < F && a < n; ++a) {
        for (long b = 0; b < F && b < n; ++b) H[a * n + b] = e[FounderMatrix::distance(a, b)];
    }
}

// Recombinant inbred lines by sib mating from the funnel of F = 4 or 8
// founders: every other founder equally likely beside the near one.
inline void sib_ri(double* H, long n, long F, double r) {
    const double s = 1.0 + 6.0 * r;
    if (F == 4) founder_block(H, n, 4, 1.0 / s, 2.0 * r / s);
    if (F == 8) founder_block(H, n, 8, (1.0 - r) / s, r / s);
}

// Recombinant inbred lines of eight founders: partners differ in the lowest bit.
inline void eway_ri(double* H, long n, double r) {
    const double s = 1.0 + 2.0 * r;
    const double P = (1.0 - r) * (1.0 - r) / s, Q = (1.0 - r) * r / s, R = r / (2.0 * s);
    for (long a = 0; a < 8 && a < n; ++a) {
        for (long b = 0; b < 8 && b < n; ++b) H[a * n + b] = a == b ? P : (a ^ b) == 1 ? Q : R;
    }
}

// Recombinant inbred lines of F = 2^k founders, by doubling the founders of
// the two-founder line's joint probabilities; P gets the F x F block with
// stride n (rows sum to 1).
inline void mway_ri(double* P, long n, long F, double r) {
    double T[MAX_FOUNDERS][MAX_FOUNDERS];
    double H[MAX_FOUNDERS][MAX_FOUNDERS];
    const double y = 1.0 / (2.0 * (1.0 + 2.0 * r)), x = r / (1.0 + 2.0 * r);
    H[0][0] = H[1][1] = y;
    H[0][1] = H[1][0] = x;
    for (long m = 2; m < F; m *= 2) {
        for (long i = 0; i < m; ++i) {
            for (long j = 0; j < m; ++j) T[i][j] = H[i][j];
        }
        for (long i = 0; i < m; ++i) {
            H[2 * i][2 * i] = H[2 * i + 1][2 * i + 1] = (1.0 - r) * T[i][i] / 2.0;
            H[2 * i][2 * i + 1] = H[2 * i + 1][2 * i] = r * T[i][i] / 2.0;
            for (long j = i + 1; j < m; ++j) {
                const double v = T[i][j] / 4.0;
                H[2 * i][2 * j] = H[2 * i][2 * j + 1] = H[2 * i + 1][2 * j] = H[2 * i + 1][2 * j + 1] = v;
                H[2 * j][2 * i] = H[2 * j][2 * i + 1] = H[2 * j + 1][2 * i] = H[2 * j + 1][2 * i + 1] = v;
            }
        }
    }
    for (long a = 0; a < F && a < n; ++a) {
        for (long b = 0; b < F && b < n; ++b) P[a * n + b] = H[a][b] * static_cast<double>(F);
    }
}

// Intercross of two lines: each haplotype moves by the F x F founder matrix P
// (stride F) on its own; a pair class at the far position collects both
// assignments of its two founders. pair[a][b] is the class of founders a, b.
template <class PairIndex>
inline void two_haplotype(double* H, long n, long F, const double* P, const PairIndex& pair) {
    for (long a = 0; a < F; ++a) {
        for (long b = a; b < F; ++b) {
            const long row = pair[a][b];
            if (row >= n) continue;
            for (long c = 0; c < F; ++c) {
                for (long d = c; d < F; ++d) {
                    const long col = pair[c][d];
                    if (col >= n) continue;
                    H[row * n + col] = c == d ? P[a * F + c] * P[b * F + c]
                                              : P[a * F + c] * P[b * F + d] + P[a * F + d] * P[b * F + c];
                }
            }
        }
    }
}

// Intercross of two lines sib-mated from the funnel of F = 4 or 8 founders:
// each haplotype moves by the sib-mated lines' founder matrix.
template <class PairIndex>
inline void sib_intercross(double* H, long n, long F, double r, const PairIndex& pair) {
    double block[MAX_FOUNDERS * MAX_FOUNDERS] = {};
    sib_ri(block, F, F, r);
    two_haplotype(H, n, F, block, pair);
}

}  // namespace MultiwayMatrix

#endif
