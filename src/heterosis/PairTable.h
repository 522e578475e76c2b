// Values of the marker pairs i < j of n markers, packed row by row (the upper
// triangle without its diagonal): n (n - 1) / 2 cells instead of n x n. A cell
// at or below the diagonal reads as 0, which the support-interval walks of
// the pair scans rely on.
#ifndef VARNEX_HETEROSIS_PAIRTABLE_H
#define VARNEX_HETEROSIS_PAIRTABLE_H

#include <vector>

class PairTable {
public:
    // n markers, every pair cell set to v.
    void assign(long n, double v = 0.0) {
        _n = n > 0 ? n : 0;
        _v.assign(static_cast<std::size_t>(_n * (_n > 0 ? _n - 1 : 0) / 2), v);
    }
    long markers() const { return _n; }
    long size() const { return static_cast<long>(_v.size()); }

    // Position of pair (i, j), 0 <= i < j < n, in row order.
    static long index(long n, long i, long j) { return i * n - i * (i + 1) / 2 + (j - i - 1); }

    double at(long i, long j) const {
        if (i >= j || i < 0 || j >= _n) return 0.0;
        return _v[static_cast<std::size_t>(index(_n, i, j))];
    }
    // Only for 0 <= i < j < n.
    double& cell(long i, long j) { return _v[static_cast<std::size_t>(index(_n, i, j))]; }

    // Every pair cell in row order: (0, 1), (0, 2), ..., (1, 2), ...
    const std::vector<double>& values() const { return _v; }
    std::vector<double>& values() { return _v; }

private:
    long _n = 0;
    std::vector<double> _v;
};

#endif
