// Scalar primitives shared by the numeric routines. Stateless and reentrant.
#ifndef VARNEX_COMMON_COMMFUNC_H
#define VARNEX_COMMON_COMMFUNC_H

#include <vector>

namespace CommFunc {

// Absolute tolerance of the system's floating equality: 2^-52, held in a
// float (which represents it exactly).
constexpr float FLOAT_TOL = 2.220446049250313e-16f;

inline long double Abs(const double& x) { return x < 0 ? -static_cast<long double>(x) : static_cast<long double>(x); }
inline bool FloatEqual(double a, double b) {
    double d = a - b;
    if (d < 0) d = -d;
    return FLOAT_TOL > d;
}
inline bool FloatNotEqual(double a, double b) {
    double d = a - b;
    if (d < 0) d = -d;
    return d >= FLOAT_TOL;
}
inline double Sqr(const double& x) { return x * x; }
inline double Max(const double& a, const double& b) { return b > a ? b : a; }
inline double Min(const double& a, const double& b) { return b < a ? b : a; }
// Magnitude of a with the sign of b; a is negated only when its sign is wrong,
// so Sign(-0.0, 1.0) stays -0.0.
inline double Sign(const double& a, const double& b) {
    if (b >= 0.0) return a >= 0.0 ? a : -a;
    return a >= 0.0 ? -a : a;
}

// Single-precision Cholesky factorisation of an n x n positive-definite matrix
// given by row pointers; the strict lower triangle receives L, p its diagonal.
// Prints "choldc failed" on standard error and exits with status 1 when the
// matrix is not positive definite.
void choldc(float** a, int n, float* p);

// out[j] = sum_i M[i][j] * x[i]; the inner vectors of M are columns.
void mat_multiply_vec(const std::vector<std::vector<double>>& M, const std::vector<double>& x,
                      std::vector<double>& out);

// 32-bit twins of StatFunc::ran1, StatFunc::gasdev and the five-argument
// StatFunc::gasdev_seq, with a table, output and cached deviate of their own
// (drawing from one generator does not advance the other). Main thread only.
double ran1(int& seed);
double gasdev(int& seed);
void gasdev_seq(int& seed, std::vector<double>& v, int n, double mean, double variance);

}  // namespace CommFunc

#endif
