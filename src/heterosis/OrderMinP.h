#ifndef VARNEX_HETEROSIS_ORDERMINP_H
#define VARNEX_HETEROSIS_ORDERMINP_H

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "common/StatFunc.h"

// The smallest p-value of every permuted order over the tests of one scan
// (the markers or the pairs of the heterosis F tests), or over the part of
// them one thread makes: the minimum of every test's p-value, each computed
// as the permutation engine computes it, but computed only for the tests
// that can hold the minimum. For one pair of degrees of freedom p falls as F
// grows, so a test whose F lies at or below a threshold under the largest F
// of its order has a larger p than that largest F's. The threshold is an F
// whose computed p-value exceeds the largest F's by 1%, a margin far above
// the error of the computed p-values (about 1e-8 of the value), so the
// minimum is the same bits. Tests of other degrees of freedom (columns of a
// lower rank) are followed apart.
class OrderMinP {
public:
    using Vec = std::vector<double>;

    explicit OrderMinP(long P) : _P(P) {}

    // The p-value the permutation engine gives an F of df1 and df2 degrees
    // of freedom: 1 where its guards left F at 0.
    static double p_of(double df1, double df2, double F) { return F == 0.0 ? 1.0 : StatFunc::F_prob(df1, df2, F); }
    // -log10 p of a test's p-value p: where p underflows a double, from the
    // log of the tail of F, so that the scans and support intervals still
    // order such tests.
    static double minus_log10_p(double p, double df1, double df2, double F) {
        if (p >= std::numeric_limits<double>::min() || !(df1 > 0 && df2 > 0)) return -std::log10(p);
        return -StatFunc::F_log_prob(df1, df2, F) / std::log(10.0);
    }

    // F[0 .. P-1]: the F values of the permuted orders of one test.
    void add(double df1, double df2, const double* F) {
        Class* c = nullptr;
        for (Class& k : _classes)
            if (k.df1 == df1 && k.df2 == df2) c = &k;
        if (!c) {
            const double none = -std::numeric_limits<double>::infinity();
            _classes.push_back({df1, df2, Vec(static_cast<std::size_t>(_P), none),
                                Vec(static_cast<std::size_t>(_P), none), Vec(static_cast<std::size_t>(_P), 1.0)});
            c = &_classes.back();
        }
        double *top = c->top.data(), *cut = c->cut.data(), *low = c->low.data();
        for (long k = 0; k < _P; ++k) {
            const double f = F[k];
            if (!(f > cut[k])) continue;
            const double p = p_of(df1, df2, f);
            low[k] = std::min(low[k], p);
            if (f > top[k]) {
                top[k] = f;
                cut[k] = threshold(df1, df2, f, p);
            }
        }
    }

    // mins[k] = the smaller of mins[k] and this thread's minimum of order k.
    void merge_into(Vec& mins) const {
        for (const Class& c : _classes)
            for (long k = 0; k < _P; ++k) mins[k] = std::min(mins[k], c.low[k]);
    }

private:
    struct Class {
        double df1, df2;
        Vec top;  // the largest F of each order
        Vec cut;  // F at or below this cannot hold the order's smallest p
        Vec low;  // the smallest p of each order
    };

    // An F below top whose p-value is 1% above p (the p-value of top), or
    // minus infinity where none is found (near F = 0 p hardly moves): then
    // every F is computed until the order's largest F grows.
    static double threshold(double df1, double df2, double top, double p) {
        if (p <= 0.0) return std::numeric_limits<double>::infinity();  // nothing lies below
        for (double tol = 1.0 / 1024; tol < 0.5; tol *= 4) {
            const double f = top * (1.0 - tol);
            if (p_of(df1, df2, f) > p * 1.01) return f;
        }
        return -std::numeric_limits<double>::infinity();
    }

    long _P;
    std::vector<Class> _classes;
};

#endif
