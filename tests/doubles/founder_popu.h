// A population of 4, 8 or 16 founder lines that answers map geometry and
// founder designs between markers, for the multi-parent engine tests.
#ifndef VARNEX_TESTS_DOUBLES_FOUNDER_POPU_H
#define VARNEX_TESTS_DOUBLES_FOUNDER_POPU_H

#include <vector>

#include "common/MatFuncSort.h"

#include "doubles/fake_map.h"

// A cross of F founder lines by the given path on a map of the given marker
// spacings: enough for the founder coefficients.
class FounderCross : public FakeMap {
public:
    FounderCross(std::vector<std::vector<double>> dst, long F, std::vector<long> path) : FakeMap(std::move(dst)) {
        _cross_category = F;
        _cross_path = std::move(path);
    }
};

// A four-way (or wider) cross on a map of the given marker spacings; between
// markers every founder design column c of observation i is 0.1 (c + 1) +
// 0.01 i + 0.001 mk, so no two columns are alike.
class FounderPopu : public FounderCross {
public:
    using Mat = std::vector<std::vector<double>>;
    using Vec = std::vector<double>;

    FounderPopu(std::vector<std::vector<double>> dst, long F, long n) : FounderCross(std::move(dst), F, {-2}), _n(n) {}
    void xA(Mat& out, long, long, long mk, double, double) const override {
        out.assign(static_cast<std::size_t>(_cross_category - 1), Vec(static_cast<std::size_t>(_n)));
        for (std::size_t c = 0; c < out.size(); ++c)
            for (long i = 0; i < _n; ++i) out[c][i] = 0.1 * (c + 1) + 0.01 * i + 0.001 * mk;
    }

private:
    long _n;
};

// Lines whose founder at every marker is known: with j = i mod F^2 = x + F y,
// line i carries founder x, y or x XOR y at marker mk (by (chr + mk) mod
// 3), so any two markers of different kinds carry every founder pair
// (equally often in every F^2 lines). Its design between markers mk and
// mk + 1 is the founder contrasts (rows 1 .. F - 1 of the Hadamard matrix of
// order F) of its founder at mk: every founder product of two such loci is
// estimable beyond their founder effects.
class FounderLinesPopu : public FounderCross {
public:
    using Mat = std::vector<std::vector<double>>;
    using Vec = std::vector<double>;

    FounderLinesPopu(std::vector<std::vector<double>> dst, long F, long n)
        : FounderCross(std::move(dst), F, {-2}), _n(n) {}
    long founder(long i, long chr, long mk) const {
        const long F = _cross_category;
        const long j = i % (F * F), x = j % F, y = j / F;
        const long kind = (chr + mk) % 3;
        return kind == 0 ? x : kind == 1 ? y : (x ^ y);
    }
    void xA(Mat& out, long, long chr, long mk, double, double) const override {
        const std::vector<std::vector<long>> H = MatFunc::generateHadamard(_cross_category);
        out.assign(static_cast<std::size_t>(_cross_category - 1), Vec(static_cast<std::size_t>(_n)));
        for (long i = 0; i < _n; ++i) {
            const long f = founder(i, chr, mk);
            for (std::size_t c = 0; c < out.size(); ++c) out[c][i] = static_cast<double>(H[c + 1][f]);
        }
    }

private:
    long _n;
};

#endif
