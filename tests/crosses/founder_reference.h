// Test and benchmark aids of the multi-parent populations: a population built
// in memory from a seeded pattern, and the founder probabilities computed the
// plain way, by the full F x F transition matrix of every step of a walk and
// their ordered product, written from the design tables independently of the
// code under test.
#ifndef VARNEX_TESTS_CROSSES_FOUNDER_REFERENCE_H
#define VARNEX_TESTS_CROSSES_FOUNDER_REFERENCE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "chain_reference.h"
#include "common/GenetFunc.h"
#include "common/MatFunc.h"
#include "common/MatFuncSort.h"
#include "crosses/data_MP.h"

namespace founder_ref {

using Matrix = std::vector<std::vector<double>>;

// A population of `lines` lines over chromosomes of the given marker counts,
// markers `spacing` cM apart, every line observed for trait 0. Founder codes
// are A or B, with a few H and missing ones; a progeny code is mostly one of
// its founders' codes at random, and sometimes missing, H, h or (with
// odd_codes) a code that no founder may carry. Deterministic for a seed.
template <class T>
std::unique_ptr<T> population(const std::vector<long>& markers, long lines, double spacing, std::uint32_t seed,
                              bool odd_codes = true) {
    std::unique_ptr<T> d(new T(0, 0, {-1}));
    const long F = d->cross_category();
    std::uint32_t x = seed * 2654435761u + 1u;
    auto next = [&x](std::uint32_t n) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x % n;
    };
    d->_LG_num = static_cast<long>(markers.size());
    d->_mk_num_per_LG = markers;
    d->_ttl_mk_num = 0;
    d->_M_dst.clear();
    d->_geno.assign(markers.size(), std::vector<std::vector<char>>(static_cast<std::size_t>(lines)));
    d->founder_geno.assign(markers.size(), std::vector<std::vector<char>>(static_cast<std::size_t>(F)));
    for (std::size_t c = 0; c < markers.size(); ++c) {
        d->_ttl_mk_num += markers[c];
        std::vector<double> dst(static_cast<std::size_t>(markers[c]), spacing);
        dst[0] = 0.0;
        d->_M_dst.push_back(dst);
        for (long m = 0; m < markers[c]; ++m) {
            for (long k = 0; k < F; ++k) {
                const std::uint32_t u = next(40);
                d->founder_geno[c][k].push_back(u == 0 ? '.' : u == 1 ? 'H' : (u < 21 ? 'A' : 'B'));
            }
            for (long g = 0; g < lines; ++g) {
                const std::uint32_t u = next(40);
                char code = d->founder_geno[c][next(static_cast<std::uint32_t>(F))][m];
                if (u < 3) code = '.';
                else if (u == 3) code = 'H';
                else if (u == 4) code = 'h';
                else if (u == 5 && odd_codes) code = "AB"[next(2)];
                d->_geno[c][g].push_back(code);
            }
        }
    }
    d->_geno_idx.assign(1, {});
    for (long g = 0; g < lines; ++g) d->_geno_idx[0].push_back(g);
    return d;
}

// The design table: entry of founders at distance dist, r apart.
inline double entry(bool ri, long F, int dist, double r) {
    const double q = 1.0 - r, s = 1.0 / (1.0 + 2.0 * r);
    const double dh4[] = {q * q, q * r, r / 2};
    const double dh8[] = {q * q * q, q * q * r, q * r / 2, r / 4};
    const double dh16[] = {q * q * q * q, q * q * q * r, q * q * r / 2, q * r / 4, r / 8};
    const double ri4[] = {q * s, r * s, r * s};
    const double ri8[] = {q * q * s, q * r * s, r * s / 2, r * s / 2};
    const double ri16[] = {q * q * q * s, q * q * r * s, q * r * s / 2, r * s / 4, r * s / 4};
    if (F == 4) return ri ? ri4[dist] : dh4[dist];
    if (F == 8) return ri ? ri8[dist] : dh8[dist];
    return ri ? ri16[dist] : dh16[dist];
}

// Position (from 1) of the highest bit in which i and j differ; 0 when equal.
inline int distance(long i, long j) {
    for (int b = 3; b >= 0; --b) {
        if (((i ^ j) >> b) & 1) return b + 1;
    }
    return 0;
}

// Founders whose code equals the line's code at marker mk. A heterozygote
// code carried by none counts as missing.
inline bool carries(const data_MP& d, long chr, long f, long indi, long mk) {
    return d.founder_geno[chr][f][mk] == d._geno[chr][indi][mk];
}

inline bool reads_as_missing(const data_MP& d, long chr, long indi, long mk) {
    const char c = d._geno[chr][indi][mk];
    if (c == '.') return true;
    if (c != 'H' && c != 'h') return false;
    for (long f = 0; f < d.cross_category(); ++f) {
        if (carries(d, chr, f, indi, mk)) return false;
    }
    return true;
}

inline Matrix transition(const data_MP& d, bool ri, long chr, long indi, double r, long mk) {
    const long F = d.cross_category();
    Matrix H(static_cast<std::size_t>(F), std::vector<double>(static_cast<std::size_t>(F)));
    const bool missing = reads_as_missing(d, chr, indi, mk);
    for (long i = 0; i < F; ++i) {
        for (long j = 0; j < F; ++j) {
            H[i][j] = (missing || carries(d, chr, j, indi, mk)) ? entry(ri, F, distance(i, j), r) : 0.0;
        }
    }
    return H;
}

// One side's founder likelihoods: the product of the step matrices out to the
// first marker whose code exactly one founder carries (a missing code never
// stops the walk), then the row sums; nothing walked from a start off the
// chromosome.
inline std::vector<double> side(const data_MP& d, bool ri, long indi, long chr, long m, double r, bool right) {
    const long F = d.cross_category();
    const long n = static_cast<long>(d._geno[chr][indi].size());
    std::vector<Matrix> list;
    for (long k = m; k >= 0 && k < n; k += right ? 1 : -1) {
        const double rk = k == m ? r : GenetFunc::r(right ? d._M_dst[chr][k] : d._M_dst[chr][k + 1]);
        list.push_back(transition(d, ri, chr, indi, rk, k));
        long count = 0;
        for (long f = 0; f < F; ++f) count += carries(d, chr, f, indi, k);
        if (d._geno[chr][indi][k] != '.' && count == 1) break;
    }
    return chain_ref::row_sums_of_product(list, F);
}

// Founder probabilities of a locus between mkL and mkR (mk0 < 0), or at
// marker mk0 with its own code.
inline std::vector<double> probs(const data_MP& d, bool ri, long indi, long chr, long mkL, long mkR, double rL,
                                 double rR, long mk0 = -1) {
    const long F = d.cross_category();
    const std::vector<double> L = side(d, ri, indi, chr, mkL, rL, false);
    const std::vector<double> R = side(d, ri, indi, chr, mkR, rR, true);
    std::vector<double> prior(static_cast<std::size_t>(F), 1.0 / static_cast<double>(F));
    if (mk0 >= 0) {
        const char c = d._geno[chr][indi][mk0];
        if (c == 'A' || c == 'B' || c == 'H') {
            long n = 0;
            for (long f = 0; f < F; ++f) n += d.founder_geno[chr][f][mk0] == c;
            for (long f = 0; f < F; ++f) {
                if (n > 0) prior[f] = d.founder_geno[chr][f][mk0] == c ? 1.0 / static_cast<double>(n) : 0.0;
            }
        }
    }
    std::vector<double> p(static_cast<std::size_t>(F));
    double s = 0.0;
    for (long f = 0; f < F; ++f) s += (p[f] = prior[f] * L[f] * R[f]);
    for (long f = 0; f < F; ++f) p[f] = s > 0.0 ? p[f] / s : 0.0;
    return p;
}

// Contrasts of p by rows 1 .. F-1 of the Hadamard matrix.
inline std::vector<double> contrasts(const std::vector<double>& p) {
    const long F = static_cast<long>(p.size());
    const std::vector<std::vector<long>> had = MatFunc::generateHadamard(F);
    std::vector<double> c;
    for (long j = 1; j < F; ++j) {
        double s = 0.0;
        for (long k = 0; k < F; ++k) s += static_cast<double>(had[j][k]) * p[k];
        c.push_back(s);
    }
    return c;
}

}  // namespace founder_ref

#endif
