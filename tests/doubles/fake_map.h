// A population object that answers map geometry only, for the scan
// operations that read nothing else.
#ifndef VARNEX_TESTS_DOUBLES_FAKE_MAP_H
#define VARNEX_TESTS_DOUBLES_FAKE_MAP_H

#include <string>
#include <vector>

#include "data/data.h"

// Chromosome c has the markers whose distances from the previous marker are
// dst[c] (dst[c][0] = 0). Markers are numbered 1, 2, ... over the whole map.
class FakeMap : public data {
public:
    explicit FakeMap(std::vector<std::vector<double>> dst) : _dst(std::move(dst)) {}

    long LG(long k) const override {
        long c = 0;
        while (k > static_cast<long>(_dst[c].size())) k -= static_cast<long>(_dst[c++].size());
        return c;
    }
    long SN_to_mk(long k) const override {
        long c = 0;
        while (k > static_cast<long>(_dst[c].size())) k -= static_cast<long>(_dst[c++].size());
        return k - 1;
    }
    double M_dst(long chr, long mk) const override { return _dst[chr][mk]; }
    double M0_M_dst(long chr, long mk) const override {
        double s = 0;
        for (long i = 0; i <= mk; ++i) s += _dst[chr][i];
        return s;
    }
    double M0_M_dst(long k) const override { return M0_M_dst(LG(k), SN_to_mk(k)); }
    void mk_name(long chr, long mk, std::string& left, std::string& right) const override {
        left = "c" + std::to_string(chr + 1) + "m" + std::to_string(mk + 1);
        right = "c" + std::to_string(chr + 1) + "m" + std::to_string(mk + 2);
    }
    long MaxMkLength() const override { return 4; }

private:
    std::vector<std::vector<double>> _dst;
};

#endif
