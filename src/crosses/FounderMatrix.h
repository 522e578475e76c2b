// Founder-to-founder transition entries of the multi-parent funnel designs.
// Founders 2m and 2m+1 are crossed first, then those hybrids in pairs, until
// one line carries all F = 2^k founders. The probability that a marker
// carries founder j's allele when the locus on the QTL side carries founder
// i's depends only on how far up the funnel i and j first meet: their
// distance, the position of the highest bit in which i and j differ.
#ifndef VARNEX_CROSSES_FOUNDERMATRIX_H
#define VARNEX_CROSSES_FOUNDERMATRIX_H

#include <array>

namespace FounderMatrix {

// The largest founder count of any design (sizes the stack buffers).
constexpr long MAX_FOUNDERS = 16;

// Entry by founder distance d = 0 (same founder) .. 4.
using Entries = std::array<double, 5>;

// 0 for i == j, else 1 + the index of the highest bit of i xor j.
constexpr int distance(long i, long j) {
    unsigned long x = static_cast<unsigned long>(i ^ j);
    int d = 0;
    while (x != 0) {
        ++d;
        x >>= 1;
    }
    return d;
}

// Doubled haploids of the funnel of 2^k founders, r apart: no recombination
// in any of the k meioses (q^k), or the last recombination in the meiosis
// that joined the halves at distance d (q^(k-d) r), shared by the 2^(d-1)
// founders of the other half.
inline Entries dh_entries(int k, double r) {
    const double q = 1.0 - r;
    Entries e{};
    double qpow = 1.0;  // q^(k-d)
    for (int d = k; d >= 1; --d) {
        e[d] = qpow * r / static_cast<double>(1L << (d - 1));
        qpow *= q;
    }
    e[0] = qpow;
    return e;
}

// Recombinant inbred lines by selfing from the funnel of 2^k founders
// (k = 2, 3, 4): the k - 1 funnel meioses, then selfing to fixation, whose
// recombinant share is 2r / (1 + 2r); s = 1 / (1 + 2r).
inline Entries ri_entries(int k, double r) {
    const double q = 1.0 - r;
    const double s = 1.0 / (1.0 + 2.0 * r);
    Entries e{};
    switch (k) {
        case 2:
            e = {q * s, r * s, r * s, 0.0, 0.0};
            break;
        case 3:
            e = {q * q * s, q * r * s, r * s / 2.0, r * s / 2.0, 0.0};
            break;
        case 4:
            e = {q * q * q * s, q * q * r * s, q * r * s / 2.0, r * s / 4.0, r * s / 4.0};
            break;
        default:
            throw "Invalid founder number! FounderMatrix::ri_entries";
    }
    return e;
}

}  // namespace FounderMatrix

#endif
