// Distributions, critical values, random deviates and false-discovery control.
//
// THREADING: the random generator (ran1 and every deviate built on it) keeps
// process-wide state (a 32-entry shuffle table, its last output and the cached
// second normal deviate) without any lock. Call the generators from the main
// thread only; scans draw their permutation orders before their parallel loops
// start. The distribution and FDR functions are stateless and reentrant.
#ifndef VARNEX_COMMON_STATFUNC_H
#define VARNEX_COMMON_STATFUNC_H

#include <cmath>
#include <vector>

#include "common/RandomCore.h"

namespace StatFunc {

// ---- Distributions and critical values ----

// ln Gamma(x), x > 0 (Lanczos approximation).
double gammln(double x);
// Continued fraction of the incomplete beta function (never fails; returns its
// last value after 300 iterations).
double betacf(double a, double b, double x);
// Regularised incomplete beta I_x(a, b), x in [0, 1].
double betai(double a, double b, double x);
// ln I_x(a, b), finite where I_x(a, b) itself underflows a double (-inf at x = 0).
double log_betai(double a, double b, double x);
// P(|T| > |t|) for nu degrees of freedom when twoTailed, else half of it.
double t_prob(double df, double t, bool twoTailed);
// Upper-tail probability P(F(df1, df2) > F).
double F_prob(double df1, double df2, double F);
// ln P(F(df1, df2) > F), for F so large that the probability underflows.
double F_log_prob(double df1, double df2, double F);
// Series for the regularised lower incomplete gamma P(a, x); gln gets ln Gamma(a).
void gser(double& gamser, double a, double x, double& gln);
// Continued fraction for the upper incomplete gamma Q(a, x); gln gets ln Gamma(a).
void gcf(double& gammcf, double a, double x, double& gln);
// Regularised lower incomplete gamma P(a, x).
double gammp(double a, double x);
// Upper-tail probability P(chi2_k > chi2).
double chi_prob(double k, double chi2);
// Critical values by a fixed step search: chi2, t >= 0 (one-tailed p, p < 0.5)
// and F with upper-tail probability p, 0 < p < 1.
double chi_val(double k, double p);
double t_val(double df, double p);
double F_val(double df1, double df2, double p);

// The support-interval rule: a point lies beyond a peak's interval when its
// p-value exceeds factor times the peak's. Where the peak's p is a normal
// double the p-values are compared as they are. Where it underflows (a huge F
// gives 0 at the peak and at its neighbours alike, and every neighbour would
// pass) their natural logs are compared instead.
class DropOff {
public:
    // From the peak's p-value; log_p() gives its natural log and is called
    // only where p underflows.
    template <class LogP>
    DropOff(double factor, double p, LogP log_p) : _limit(factor * p), _logs(on_logs(factor, p)) {
        if (_logs) _log_limit = std::log(factor) + log_p();
    }
    // For F tests with df1 and df2 degrees of freedom, from the peak's F.
    DropOff(double factor, double df1, double df2, double F);

    bool logs() const { return _logs; }
    // factor times the peak's p (the limit where logs() is false).
    double limit() const { return _limit; }
    // Whether a point's p-value lies above (below) the limit; log_p() gives
    // its natural log and is called only where the peak's p underflows.
    template <class LogP>
    bool above(double p, LogP log_p) const {
        return _logs ? log_p() > _log_limit : p > _limit;
    }
    template <class LogP>
    bool below(double p, LogP log_p) const {
        return _logs ? log_p() < _log_limit : p < _limit;
    }
    // The same for a point's F, read in the F distribution the rule was made
    // with (the F constructor).
    bool above_F(double F) const;
    bool below_F(double F) const;

private:
    static bool on_logs(double factor, double p);

    double _df1 = 0.0, _df2 = 0.0;
    double _limit = 0.0, _log_limit = 0.0;
    bool _logs = false;
};

// ---- Random numbers and deviates (main thread only, see above) ----

// Minimal-standard generator with a 32-entry shuffle table. The seed is the
// congruential state: a negative seed -s rebuilds the table from s, 0 from 1; a
// positive seed continues with the shared table (on the very first call it is
// taken as 1). Result in (0, 1), at most 0.9999999999999997.
double ran1(long& seed);
// The process-wide instance behind ran1 and the deviates below. Copies of it
// replay its draws: the shuffles draw the orders on one thread and rebuild
// them from copies on many.
RandomCore::MinStdShuffle<long>& generator();
// Standard normal deviate (polar Box-Muller); every second call returns the
// cached partner, which a negative seed discards.
double gasdev(long& seed);
// Uniform deviate in (a, b) from the running stream (a negative seed restarts
// it, as for ran1).
double UniformDev(double a, double b, long& seed);
// Gamma(alpha, 1) deviate, alpha > 1 (ratio-of-uniforms method GKM1).
double cheng_gamdev(long& seed, double alpha);
// Chi-square deviate with k > 2 degrees of freedom.
double chidev(long& seed, double k);
// Integer in [lower, upper] from a small multiplicative generator of its own;
// the seed must be odd and positive.
long RandAbs(long lower, long upper, long& seed);
// n normal deviates of the given mean and variance.
void gasdev_seq(long& seed, std::vector<double>& v, long n, double mean, double variance);
// n >= 2 deviates with sample mean exactly 0 and sample variance (divisor n-1)
// equal to variance.
void gasdev_seq(long& seed, std::vector<double>& v, long n, double variance);
// k rows of n deviates whose sample covariance is corrected towards C (k x k).
void multiple_gasdev_seq(long& seed, std::vector<std::vector<double>>& out, long n,
                         std::vector<std::vector<double>> C);

// ---- False discovery rate control ----

// Storey's rule: sorts P in place, fills q with q-values and fdr with the
// estimated FDR, returns the P-value threshold (alpha for an empty P).
double ControlFDR_Storey(std::vector<double>& P, std::vector<double>& q, double alpha, double& fdr);
// Proportion of true null hypotheses, at most 1, estimated on the lambda grid.
double CalcuPi0(const std::vector<double>& P, const std::vector<double>& lambda);
// Second derivatives of the cubic spline through (x[i], y[i]), i < y2.size();
// a slope above 9.9e29 gives a natural end.
void spline(const std::vector<double>& x, const std::vector<double>& y, double yp1, double ypn,
            std::vector<double>& y2);
// Value at t of the spline computed by spline().
void splint(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& y2, double t,
            double& result);
// First-crossing rule on sorted P-values: returns k*alpha/m, or -1 (fallback
// off) / m*alpha/m (fallback on) when no k qualifies.
double ControlFDR(const std::vector<double>& P, double alpha, bool fallback);
double ControlFDR_Zou(const std::vector<double>& P, double alpha);

}  // namespace StatFunc

#endif
