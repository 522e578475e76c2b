#include "common/StatFunc.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "common/CommFunc.h"
#include "common/MatFunc.h"
#include "common/RandomCore.h"

namespace StatFunc {

// ---------------------------------------------------------------------------
// Distributions
// ---------------------------------------------------------------------------

double gammln(double x) {
    static const double cof[6] = {76.18009172947146,     -86.50532032941678,    24.01409824083091,
                                  -1.231739572450155,    0.001208650973866179, -5.395239384953e-6};
    double y = x;
    double tmp = x + 5.5;
    tmp -= (x + 0.5) * std::log(tmp);
    double ser = 1.000000000190015;
    for (int j = 0; j < 6; ++j) ser += cof[j] / ++y;
    return std::log(2.5066282746310007 * ser / x) - tmp;
}

double betacf(double a, double b, double x) {
    const int MAXIT = 300;
    const double EPS = 1e-8;
    const double FPMIN = 0x1p-970;  // smallest normal double / epsilon
    const double qab = a + b, qap = a + 1.0, qam = a - 1.0;
    double c = 1.0;
    double d = 1.0 - qab * x / qap;
    if (std::fabs(d) < FPMIN) d = FPMIN;
    d = 1.0 / d;
    double h = d;
    for (int m = 1; m <= MAXIT; ++m) {
        const int m2 = 2 * m;
        double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
        d = 1.0 + aa * d;
        if (std::fabs(d) < FPMIN) d = FPMIN;
        c = 1.0 + aa / c;
        if (std::fabs(c) < FPMIN) c = FPMIN;
        d = 1.0 / d;
        h *= d * c;
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
        d = 1.0 + aa * d;
        if (std::fabs(d) < FPMIN) d = FPMIN;
        c = 1.0 + aa / c;
        if (std::fabs(c) < FPMIN) c = FPMIN;
        d = 1.0 / d;
        const double del = d * c;
        h *= del;
        if (std::fabs(del - 1.0) <= EPS) break;
    }
    return h;
}

namespace {

// ln of the factor x^a (1-x)^b / B(a, b) in front of the continued fraction,
// for 0 < x < 1.
double log_beta_front(double a, double b, double x) {
    return gammln(a + b) - gammln(a) - gammln(b) + a * std::log(x) + b * std::log(1.0 - x);
}

}  // namespace

double betai(double a, double b, double x) {
    if (x < 0.0 || x > 1.0) throw "Bad x in routine betai!";
    double bt = 0.0;
    if (x != 0.0 && x != 1.0) bt = std::exp(log_beta_front(a, b, x));
    if (x < (a + 1.0) / (a + b + 2.0)) return bt * betacf(a, b, x) / a;
    return 1.0 - bt * betacf(b, a, 1.0 - x) / b;
}

double log_betai(double a, double b, double x) {
    if (x < 0.0 || x > 1.0) throw "Bad x in routine log_betai!";
    if (x == 0.0) return -std::numeric_limits<double>::infinity();
    if (x == 1.0) return 0.0;
    const double front = log_beta_front(a, b, x);
    // Below the switch point the factor carries the smallness in logs; above
    // it the value lies near 1 and the complement is taken as betai takes it.
    if (x < (a + 1.0) / (a + b + 2.0)) return front + std::log(betacf(a, b, x) / a);
    return std::log1p(-std::exp(front) * betacf(b, a, 1.0 - x) / b);
}

double t_prob(double df, double t, bool twoTailed) {
    const double p = betai(df / 2.0, 0.5, df / (df + t * t));
    return twoTailed ? p : p / 2.0;
}

double F_prob(double df1, double df2, double F) { return betai(df2 / 2.0, df1 / 2.0, df2 / (df2 + df1 * F)); }

double F_log_prob(double df1, double df2, double F) {
    return log_betai(df2 / 2.0, df1 / 2.0, df2 / (df2 + df1 * F));
}

bool DropOff::on_logs(double factor, double p) {
    // A factor of 0 or less keeps no point inside on either scale.
    return factor > 0.0 && !(p >= std::numeric_limits<double>::min());
}

DropOff::DropOff(double factor, double df1, double df2, double F)
    : DropOff(factor, F_prob(df1, df2, F), [&] { return F_log_prob(df1, df2, F); }) {
    _df1 = df1;
    _df2 = df2;
}

bool DropOff::above_F(double F) const {
    return _logs ? F_log_prob(_df1, _df2, F) > _log_limit : F_prob(_df1, _df2, F) > _limit;
}

bool DropOff::below_F(double F) const {
    return _logs ? F_log_prob(_df1, _df2, F) < _log_limit : F_prob(_df1, _df2, F) < _limit;
}

void gser(double& gamser, double a, double x, double& gln) {
    const int ITMAX = 500;
    const double EPS = 0x1p-63;
    gln = gammln(a);
    if (x <= 0.0) {
        if (x < 0.0) throw "x less than 0 in routine gser";
        gamser = 0.0;
        return;
    }
    double ap = a;
    double del = 1.0 / a, sum = del;
    for (int n = 1; n <= ITMAX; ++n) {
        ++ap;
        del *= x / ap;
        sum += del;
        if (std::fabs(del) < std::fabs(sum) * EPS) {
            gamser = sum * std::exp(-x + a * std::log(x) - gln);
            return;
        }
    }
    throw "a too large, ITMAX too small in routine gser";
}

void gcf(double& gammcf, double a, double x, double& gln) {
    const int ITMAX = 100;
    const double EPS = 0x1p-52;
    const double FPMIN = 4.503599627370496e-285;  // 1e-300 / epsilon
    gln = gammln(a);
    double b = x + 1.0 - a;
    double c = 1.0 / FPMIN;
    double d = 1.0 / b;
    double h = d;
    for (int i = 1; i <= ITMAX; ++i) {
        const double an = -i * (i - a);
        b += 2.0;
        d = an * d + b;
        if (std::fabs(d) < FPMIN) d = FPMIN;
        c = b + an / c;
        if (std::fabs(c) < FPMIN) c = FPMIN;
        d = 1.0 / d;
        const double del = d * c;
        h *= del;
        if (std::fabs(del - 1.0) <= EPS) {
            gammcf = std::exp(-x + a * std::log(x) - gln) * h;
            return;
        }
    }
    throw "a too large, ITMAX too small in gcf";
}

double gammp(double a, double x) {
    if (x < 0.0 || a <= 0.0) throw "Invalid arguments in routine gammp";
    double gln;
    if (x < a + 1.0) {
        double gamser;
        gser(gamser, a, x, gln);
        return gamser;
    }
    double gammcf;
    gcf(gammcf, a, x, gln);
    return 1.0 - gammcf;
}

double chi_prob(double k, double chi2) { return 1.0 - gammp(k / 2.0, chi2 / 2.0); }

namespace {

// The system's own step search for x with T(x) = p, T decreasing: the step stays
// 100 while walking towards the target and halves at every change of direction;
// ends when the step falls below 1e-8. The walk is capped so that a target far
// beyond reach ends in an error instead of running for ever.
template <typename Tail>
double step_search(Tail T, double p, const char* tooFar) {
    const double t100 = T(100.0);
    // 100 itself when its tail is the target. Below a target of 1e-8 an
    // absolute tolerance of 1e-8 would take any far tail for it (a pair
    // scan's 2e-9 gave F 100 for 36 and lost every pair under 100), so
    // there the tolerance is relative.
    const double tol = p < 1e-8 ? 1e-8 * p : 1e-8;
    if (std::fabs(t100 - p) < tol) return 100.0;
    double x, prev;
    if (t100 > p) {
        x = 200.0;
        prev = 1.0;
    } else {
        x = 0.0;
        prev = -1.0;
    }
    double step = 100.0;
    // 2e6 steps of 100 reach x = 2e8, far beyond any critical value the scans
    // need; the halving phase adds only a few dozen iterations.
    for (long it = 0; it < 2000000; ++it) {
        const double dir = T(x) > p ? 1.0 : -1.0;
        if (dir != prev) step /= 2.0;
        x += step * dir;
        if (step < 1e-8) return x;
        prev = dir;
    }
    throw tooFar;
}

bool valid_probability(double p, double upper) { return p > 0.0 && p < upper; }

}  // namespace

double chi_val(double k, double p) {
    if (!valid_probability(p, 1.0)) throw "Invalid probability! StatFunc::chi_val";
    return step_search([k](double x) { return chi_prob(k, x); }, p, "Search does not converge! StatFunc::chi_val");
}

double t_val(double df, double p) {
    if (!valid_probability(p, 0.5)) throw "Invalid probability! StatFunc::t_val";
    return step_search([df](double x) { return betai(df / 2.0, 0.5, df / (df + x * x)) / 2.0; }, p,
                       "Search does not converge! StatFunc::t_val");
}

double F_val(double df1, double df2, double p) {
    if (!valid_probability(p, 1.0)) throw "Invalid probability! StatFunc::F_val";
    return step_search([df1, df2](double x) { return F_prob(df1, df2, x); }, p,
                       "Search does not converge! StatFunc::F_val");
}

// ---------------------------------------------------------------------------
// Random numbers
// ---------------------------------------------------------------------------

RandomCore::MinStdShuffle<long>& generator() {
    // One per thread: Monte-Carlo replicates map side by side, each on a
    // thread of its own, and every stream they draw restarts from a seed.
    static thread_local RandomCore::MinStdShuffle<long> g;
    return g;
}

double ran1(long& seed) { return generator().ran1(seed); }

double gasdev(long& seed) { return generator().gasdev(seed); }

double UniformDev(double a, double b, long& seed) {
    if (a >= b) throw "b must larger than a! StatFunc::UniformDev";
    // Continues the running stream: restarting at every draw (a negated seed)
    // would favour the lowest values and make consecutive draws dependent.
    return a + (b - a) * ran1(seed);
}

double cheng_gamdev(long& seed, double alpha) {
    // alpha <= 1 lies outside the method: its acceptance tests turn into NaN
    // comparisons and the loop would never end.
    if (!(alpha > 1.0)) throw "Invalid shape parameter! StatFunc::cheng_gamdev";
    const double b = alpha - 1.0;
    const double c = alpha - 1.0 / (6.0 * alpha);
    for (;;) {
        const double u1 = ran1(seed);
        const double u2 = ran1(seed);
        const double V = u1 * c / (b * u2);
        if (2.0 * (u2 - 1.0) / b + V + 1.0 / V < 2.0) return b * V;
        if (2.0 * std::log(u2) / b - std::log(V) + V < 1.0) return b * V;
    }
}

double chidev(long& seed, double k) {
    if (!(k > 2.0)) throw "Invalid degree of freedom! StatFunc::chidev";
    return 2.0 * cheng_gamdev(seed, k / 2.0);
}

long RandAbs(long lower, long upper, long& seed) {
    // An even or non-positive seed can leave the sequence stuck above the range
    // (or below the lower bound), and an empty range is never reached.
    if (seed <= 0 || seed % 2 == 0) throw "Invalid seed! StatFunc::RandAbs";
    if (lower > upper) throw "Invalid range! StatFunc::RandAbs";
    const long range = upper - lower;
    long m = 8;
    if (range >= 2) {
        long p = 2;
        while (p <= range / 2) p *= 2;
        m = 8 * p;
    }
    long x = seed % m;  // same residues as the seed itself, without overflow in 5x
    long r;
    do {
        x = (5 * x) % m;
        r = lower + x / 4;
    } while (r > upper);
    seed = x;
    return r;
}

void gasdev_seq(long& seed, std::vector<double>& v, long n, double mean, double variance) {
    generator().gasdev_seq(seed, v, n, mean, variance);
}

void gasdev_seq(long& seed, std::vector<double>& v, long n, double variance) {
    if (n < 2) throw "Invalid size! StatFunc::gasdev_seq";
    if (variance < 0.0) throw "Invalid variance! StatFunc::gasdev_seq";
    if (CommFunc::FloatEqual(variance, 0.0)) {
        v.assign(static_cast<size_t>(n), 0.0);
        return;
    }
    v.resize(static_cast<size_t>(n));
    const double sd = std::sqrt(variance);
    // The exact zero-sum test fails more often as the sequence grows (the
    // rounding of its sum grows with n): the draw is repeated for a bounded
    // amount of work, about 1e7 values, and a sequence still off by a
    // rounding is then corrected in place (see below).
    const long MAX_ATTEMPTS = std::max(1L, 10000000L / n);
    for (long attempt = 0; attempt < MAX_ATTEMPTS; ++attempt) {
        double s2;
        do {
            for (auto& e : v) e = sd * gasdev(seed);
            double sum = 0.0;
            for (double e : v) sum += e;
            const double mean = sum / n;
            double ss = 0.0;
            for (auto& e : v) {
                e -= mean;
                ss += e * e;
            }
            s2 = ss / (n - 1);
        } while (s2 < 0.01 * variance);
        const double scale = std::sqrt(variance / s2);
        double sum = 0.0;
        for (auto& e : v) {
            e *= scale;
            sum += e;
        }
        if (CommFunc::FloatEqual(sum, 0.0)) return;
        if (attempt + 1 < MAX_ATTEMPTS) continue;
        // The last draw: the value of smallest size goes last and takes the
        // sum off. Its neighbourhood of the partial sum before it makes each
        // addition nearly exact, so a few corrections reach a zero sum; the
        // sample variance moves by a rounding only.
        std::size_t k = 0;
        for (std::size_t i = 1; i < v.size(); ++i)
            if (std::fabs(v[i]) < std::fabs(v[k])) k = i;
        std::swap(v[k], v.back());
        for (int pass = 0; pass < 60; ++pass) {
            double s = 0.0;
            for (double e : v) s += e;
            if (CommFunc::FloatEqual(s, 0.0)) return;
            v.back() -= s;
        }
    }
    throw "Can not reach a zero sample mean! StatFunc::gasdev_seq";
}

namespace {

// Symmetric square root V diag(sqrt(w)) U^T of a k x k matrix (decomposed in a copy).
std::vector<std::vector<double>> svd_square_root(const std::vector<std::vector<double>>& A) {
    const size_t k = A.size();
    std::vector<std::vector<double>> U(A), V(k, std::vector<double>(k, 0.0));
    std::vector<double> w(k, 0.0);
    MatFunc::SVDCMP(U, w, V, 1e-8);
    std::vector<double> rw(k);
    for (size_t t = 0; t < k; ++t) rw[t] = std::sqrt(w[t]);
    std::vector<std::vector<double>> L(k, std::vector<double>(k, 0.0));
    for (size_t i = 0; i < k; ++i)
        for (size_t j = 0; j < k; ++j) {
            double s = 0.0;
            for (size_t t = 0; t < k; ++t) s += V[i][t] * U[j][t] * rw[t];
            L[i][j] = s;
        }
    return L;
}

}  // namespace

void multiple_gasdev_seq(long& seed, std::vector<std::vector<double>>& out, long n,
                         std::vector<std::vector<double>> C) {
    if (n < 2) throw "Invalid size! StatFunc::multiple_gasdev_seq";
    const size_t k = C.size();
    if (k < 2) throw "Invalid variance size! StatFunc::multiple_gasdev_seq";
    // A row of another length would be read past its end.
    for (const auto& row : C)
        if (row.size() != k) throw "Invalid variance size! StatFunc::multiple_gasdev_seq";
    const size_t N = static_cast<size_t>(n);
    out.assign(k, std::vector<double>(N, 0.0));

    const std::vector<std::vector<double>> L = svd_square_root(C);
    std::vector<std::vector<double>> Z(k);
    for (size_t i = 0; i < k; ++i) gasdev_seq(seed, Z[i], n, 1.0);
    for (size_t i = 0; i < k; ++i)
        for (size_t s = 0; s < N; ++s) {
            double v = 0.0;
            for (size_t j = 0; j < k; ++j) v += Z[j][s] * L[i][j];
            out[i][s] = v;
        }

    // Pull the sample covariance towards C: out <- sqrt(S^-1 C) * (centred out).
    std::vector<std::vector<double>> Y(k, std::vector<double>(N)), S(k, std::vector<double>(k)),
        M0(k, std::vector<double>(k));
    for (int pass = 0; pass < 10; ++pass) {
        for (size_t i = 0; i < k; ++i) {
            double sum = 0.0;
            for (double v : out[i]) sum += v;
            const double mean = sum / n;
            for (size_t s = 0; s < N; ++s) Y[i][s] = out[i][s] - mean;
        }
        for (size_t i = 0; i < k; ++i)
            for (size_t j = i; j < k; ++j) {
                double v = 0.0;
                for (size_t s = 0; s < N; ++s) v += Y[i][s] * Y[j][s];
                S[i][j] = S[j][i] = v / (n - 1);
            }
        MatFunc::SVDInversion(S, 1e-8);
        for (size_t i = 0; i < k; ++i)
            for (size_t j = 0; j < k; ++j) {
                double v = 0.0;
                for (size_t t = 0; t < k; ++t) v += S[i][t] * C[j][t];
                M0[i][j] = v;
            }
        const std::vector<std::vector<double>> M = svd_square_root(M0);
        for (size_t i = 0; i < k; ++i)
            for (size_t s = 0; s < N; ++s) {
                double v = 0.0;
                for (size_t j = 0; j < k; ++j) v += M[i][j] * Y[j][s];
                out[i][s] = v;
            }
    }
}

// ---------------------------------------------------------------------------
// False discovery rate control
// ---------------------------------------------------------------------------

void spline(const std::vector<double>& x, const std::vector<double>& y, double yp1, double ypn,
            std::vector<double>& y2) {
    const size_t n = y2.size();
    if (n < 2 || x.size() < n || y.size() < n) throw "Invalid size! StatFunc::spline";
    std::vector<double> u(n - 1);
    if (yp1 > 9.9e29) {
        y2[0] = u[0] = 0.0;
    } else {
        y2[0] = -0.5;
        u[0] = (3.0 / (x[1] - x[0])) * ((y[1] - y[0]) / (x[1] - x[0]) - yp1);
    }
    for (size_t i = 1; i + 1 < n; ++i) {
        const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const double p = sig * y2[i - 1] + 2.0;
        y2[i] = (sig - 1.0) / p;
        u[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[i] = (6.0 * u[i] / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
    }
    double qn, un;
    if (ypn > 9.9e29) {
        qn = un = 0.0;
    } else {
        qn = 0.5;
        un = (3.0 / (x[n - 1] - x[n - 2])) * (ypn - (y[n - 1] - y[n - 2]) / (x[n - 1] - x[n - 2]));
    }
    y2[n - 1] = (un - qn * u[n - 2]) / (qn * y2[n - 2] + 1.0);
    for (size_t k = n - 1; k-- > 0;) y2[k] = y2[k] * y2[k + 1] + u[k];
}

void splint(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& y2, double t,
            double& result) {
    if (x.size() < 2) throw "Bad xa input to routine splint";
    size_t lo = 0, hi = x.size() - 1;
    while (hi - lo > 1) {
        const size_t mid = (hi + lo) / 2;
        if (x[mid] > t)
            hi = mid;
        else
            lo = mid;
    }
    const double h = x[hi] - x[lo];
    if (h == 0.0) throw "Bad xa input to routine splint";
    const double a = (x[hi] - t) / h, b = (t - x[lo]) / h;
    result = a * y[lo] + b * y[hi] + ((a * a * a - a) * y2[lo] + (b * b * b - b) * y2[hi]) * (h * h) / 6.0;
}

double CalcuPi0(const std::vector<double>& P, const std::vector<double>& lambda) {
    const size_t g = lambda.size();
    const double m = static_cast<double>(P.size());
    std::vector<double> pi0(g);
    for (size_t i = 0; i < g; ++i) {
        long count = 0;
        for (double p : P)
            if (p >= lambda[i]) ++count;
        pi0[i] = count / ((1.0 - lambda[i]) * m);
    }
    std::vector<double> y2(g);
    spline(lambda, pi0, 0.0, 0.0, y2);
    double value;
    splint(lambda, pi0, y2, lambda[g - 1], value);
    return value < 1.0 ? value : 1.0;  // NaN yields 1 as well
}

double ControlFDR_Storey(std::vector<double>& P, std::vector<double>& q, double alpha, double& fdr) {
    if (P.empty()) return alpha;
    // Running sums, not fresh multiples: from the fourth value on they lie a unit
    // in the last place or so above the decimal grid.
    std::vector<double> lambda;
    lambda.reserve(19);
    double lam = 0.0;
    lambda.push_back(lam);
    for (int i = 0; i < 18; ++i) {
        lam += 0.05;
        lambda.push_back(lam);
    }
    std::sort(P.begin(), P.end());
    const double pi0 = CalcuPi0(P, lambda);
    const size_t m = P.size();
    const double N = static_cast<double>(m) * pi0;
    q.assign(m, 0.0);
    q[m - 1] = pi0 * P[m - 1];
    for (size_t i = m - 1; i >= 1; --i) {
        q[i - 1] = N * P[i - 1] / static_cast<double>(i);
        if (q[i - 1] > q[i]) q[i - 1] = q[i];
    }
    // First strict crossing of alpha; the midpoint of the two P-values around it.
    double threshold = -1.0;
    bool crossed = false;
    for (size_t i = 0; i + 1 < m; ++i) {
        if (q[i] < alpha && alpha < q[i + 1]) {
            threshold = (P[i] + P[i + 1]) / 2.0;
            crossed = true;
            break;
        }
    }
    if (!crossed) {
        double c = q[0] > alpha ? P[0] : 1.0;
        if (alpha > q[m - 1]) c = P[m - 1];
        threshold = alpha < c ? alpha : c;
    }
    long k = 0;
    for (double p : P)
        if (p < threshold) ++k;
    if (k == 0) {
        fdr = 0.0;
    } else {
        const double f = N * threshold / static_cast<double>(k);
        fdr = f < 1.0 ? f : 1.0;
    }
    return threshold;
}

double ControlFDR(const std::vector<double>& P, double alpha, bool fallback) {
    const size_t m = P.size();
    if (m == 0) throw "Invalid size! StatFunc::ControlFDR";
    if (m == 1) return alpha;
    std::vector<double> p(P);
    std::sort(p.begin(), p.end());
    const double dm = static_cast<double>(m);
    for (size_t k = 1; k < m; ++k) {
        const double t = (static_cast<double>(k) * alpha) / dm;
        if (p[k - 1] <= t && p[k] > t) return t;
    }
    const double tm = (dm * alpha) / dm;
    if (p[m - 1] <= tm) return tm;
    return fallback ? tm : -1.0;
}

double ControlFDR_Zou(const std::vector<double>& P, double alpha) {
    const size_t m = P.size();
    if (m == 0) return 0.0;
    std::vector<double> p(P);
    std::sort(p.begin(), p.end());
    const double dm = static_cast<double>(m);
    for (size_t k = 1; k <= m; ++k) {
        const double t = (static_cast<double>(k) * alpha) / dm;
        if (p[k - 1] <= t && (k == m || p[k] > t)) return t;
    }
    return alpha;
}

}  // namespace StatFunc

