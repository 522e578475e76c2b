// Test and benchmark aids of the founder-coded multi-way crosses: a
// population built in memory from a seeded pattern, and the class
// probabilities computed the plain way, as the walk is written for the
// design: the full G x G matrix of every step (calcu_H), their ordered
// product and its row sums.
#ifndef VARNEX_TESTS_CROSSES_MULTIWAY_REFERENCE_H
#define VARNEX_TESTS_CROSSES_MULTIWAY_REFERENCE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chain_reference.h"
#include "common/GenetFunc.h"
#include "common/MatFunc.h"
#include "crosses/data_MT_IS.h"

namespace mt_fixture {

using Matrix = std::vector<std::vector<double>>;

// A population in memory: one chromosome per entry of `markers`, markers
// `spacing` cM apart, F founders with their own codes, `lines` individuals
// whose texts are mostly founder codes, some pair codes (unless homozygous)
// and some missing. Deterministic for a seed. Every line is observed.
template <class T>
std::unique_ptr<T> population(const std::vector<long>& markers, long lines, double spacing, long F, bool homo,
                              std::uint32_t seed, bool groups = false) {
    std::unique_ptr<T> d(new T(0, homo ? 1 : 6, {-2}));
    std::uint32_t x = seed * 2654435761u + 1u;
    auto next = [&x](std::uint32_t n) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x % n;
    };
    d->_cross_category = F;
    d->_homo = homo;
    // Codes A, B, ... (the _MarkerCode line names at most eight founders).
    for (long f = 0; f < F; ++f) {
        d->_founder_code.push_back(static_cast<char>('A' + f));
        d->_geno_codes.emplace_back(1, static_cast<char>('A' + f));
    }
    for (long a = 0; a < F && !homo; ++a) {
        for (long b = a + 1; b < F; ++b)
            d->_geno_codes.push_back(std::string{d->_founder_code[a], d->_founder_code[b]});
    }
    d->init_mktype();
    d->_LG_num = static_cast<long>(markers.size());
    d->_mk_num_per_LG = markers;
    d->_ttl_mk_num = 0;
    d->_M_dst.clear();
    d->_indi_geno.assign(markers.size(), std::vector<std::vector<std::string>>(static_cast<std::size_t>(lines)));
    d->_allele_group.assign(markers.size(), {});
    const long G = static_cast<long>(d->_geno_codes.size());
    for (std::size_t c = 0; c < markers.size(); ++c) {
        d->_ttl_mk_num += markers[c];
        std::vector<double> dst(static_cast<std::size_t>(markers[c]), spacing);
        dst[0] = 0.0;
        d->_M_dst.push_back(dst);
        d->_allele_group[c].assign(static_cast<std::size_t>(markers[c]), {});
        for (long m = 0; m < markers[c]; ++m) {
            // Now and then two founders share an allele.
            if (groups && next(4) == 0) {
                const long a = static_cast<long>(next(static_cast<std::uint32_t>(F - 1)));
                d->_allele_group[c][m].push_back({a, a + 1});
            }
            for (long g = 0; g < lines; ++g) {
                const std::uint32_t u = next(20);
                std::string text = u < 3   ? "."
                                   : u < 6 ? d->_geno_codes[next(static_cast<std::uint32_t>(G))]
                                           : d->_geno_codes[next(static_cast<std::uint32_t>(F))];
                d->_indi_geno[c][g].push_back(text);
            }
        }
    }
    d->_geno_idx.assign(1, {});
    for (long g = 0; g < lines; ++g) d->_geno_idx[0].push_back(g);
    d->index_genotypes();
    return d;
}

// One side's likelihoods, as written for the design: the G x G step
// matrices (calcu_H) out to the first marker with a homozygous class or the
// chromosome's end, multiplied in walk order, then the row sums.
inline std::vector<double> side(const data_MT_IS& d, long indi, long chr, long mk, double r, long mk0, bool right) {
    const long G = d.class_num();
    const long n = d.mk_num_per_LG(chr);
    std::vector<Matrix> list;
    long from = mk0;
    for (long j = mk; j >= 0 && j < n; j += right ? 1 : -1) {
        const double rj = j == mk ? r : GenetFunc::r(right ? d._M_dst[chr][j] : d._M_dst[chr][j + 1]);
        Matrix H;
        d.calcu_H(H, chr, indi, rj, from, j);
        list.push_back(H);
        from = j;
        const long c = d.geno_class(chr, indi, j);
        if (c >= 0 && c < d.cross_category()) break;
    }
    return chain_ref::row_sums_of_product(list, G);
}

// Class probabilities q .* L .* R, normalised, restricted to the class of
// the locus's own marker.
inline std::vector<double> probs(const data_MT_IS& d, long indi, long chr, long mkL, long mkR, double rL, double rR,
                                 long mk0) {
    const long G = d.class_num();
    std::vector<double> q(static_cast<std::size_t>(G));
    d.calcu_qk_mk(chr, mk0, q.data());
    const std::vector<double> L = side(d, indi, chr, mkL, rL, mk0, false);
    const std::vector<double> R = side(d, indi, chr, mkR, rR, mk0, true);
    const long c0 = mk0 >= 0 ? d.geno_class(chr, indi, mk0) : -1;
    std::vector<double> p(static_cast<std::size_t>(G));
    double s = 0.0;
    for (long a = 0; a < G; ++a) s += (p[a] = (c0 < 0 || a == c0) ? q[a] * L[a] * R[a] : 0.0);
    for (long a = 0; a < G; ++a) p[a] = s > 0.0 ? p[a] / s : 0.0;
    return p;
}

}  // namespace mt_fixture

#endif
