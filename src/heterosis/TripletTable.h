// t statistics and P values of the marker triplets i < j < k of n markers,
// packed in lexicographic order: two doubles per triplet, n (n - 1) (n - 2) / 6
// triplets. -log10 P is not stored: it is computed from P when it is read,
// always by the same expression, so it is the value a stored copy would hold.
#ifndef VARNEX_HETEROSIS_TRIPLETTABLE_H
#define VARNEX_HETEROSIS_TRIPLETTABLE_H

#include <cmath>
#include <vector>

class TripletTable {
public:
    static long count(long n) { return n >= 3 ? n * (n - 1) * (n - 2) / 6 : 0; }

    void assign(long n) {
        _n = n > 0 ? n : 0;
        const std::size_t c = static_cast<std::size_t>(count(_n));
        _t.assign(c, 0.0);
        _p.assign(c, 1.0);
    }
    long markers() const { return _n; }

    // Lexicographic rank of (i, j, k), 0 <= i < j < k < n.
    static long index(long n, long i, long j, long k) {
        return count(n) - count(n - i) + pairs(n - i - 1) - pairs(n - j) + (k - j - 1);
    }

    double t(long i, long j, long k) const { return _t[static_cast<std::size_t>(index(_n, i, j, k))]; }
    double p(long i, long j, long k) const { return _p[static_cast<std::size_t>(index(_n, i, j, k))]; }
    double log_p(long i, long j, long k) const { return log_p_of(p(i, j, k)); }
    void set(long i, long j, long k, double t, double p) {
        const std::size_t r = static_cast<std::size_t>(index(_n, i, j, k));
        _t[r] = t;
        _p[r] = p;
    }
    // -log10 P as the scans store it: the negation of log10 P (P = 1 gives -0).
    static double log_p_of(double p) { return -std::log10(p); }

    // Every P value in lexicographic order.
    const std::vector<double>& p_values() const { return _p; }
    std::vector<double>& t_values() { return _t; }
    std::vector<double>& p_values() { return _p; }

private:
    static long pairs(long m) { return m >= 2 ? m * (m - 1) / 2 : 0; }
    long _n = 0;
    std::vector<double> _t;
    std::vector<double> _p;
};

#endif
