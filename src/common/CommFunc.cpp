/*
 * Factorises a matrix in place and forwards the matrix-vector product and the 32-bit random draws,
 * where all three random functions use one generator object, so the order of calls across them
 * matters.
 */
#include "common/CommFunc.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

#include "common/MatFunc.h"
#include "common/RandomCore.h"

namespace CommFunc {

void choldc(float** a, int n, float* p) {
    for (int i = 0; i < n; ++i) {
        // Starts at the diagonal because the entries below it divide by p[i]. The upper triangle
        // is only read: 4, 2, 5 gives p = 2, 2 and a[1][0] = 1.
        for (int j = i; j < n; ++j) {
            float sum = a[i][j];
            for (int k = i - 1; k >= 0; --k) sum -= a[i][k] * a[j][k];
            if (i == j) {
                if (sum <= 0.0f) {
                    std::cerr << "choldc failed" << std::endl;
                    std::exit(1);
                }
                p[i] = std::sqrt(sum);
            } else {
                a[j][i] = sum / p[i];
            }
        }
    }
}

void mat_multiply_vec(const std::vector<std::vector<double>>& M, const std::vector<double>& x,
                      std::vector<double>& out) {
    MatFunc::mat_multiply_vec(M, x, out);
}

namespace {
RandomCore::MinStdShuffle<int>& generator32() {
    static RandomCore::MinStdShuffle<int> g;
    return g;
}
}  // namespace

double ran1(int& seed) { return generator32().ran1(seed); }

double gasdev(int& seed) { return generator32().gasdev(seed); }

void gasdev_seq(int& seed, std::vector<double>& v, int n, double mean, double variance) {
    generator32().gasdev_seq(seed, v, n, mean, variance);
}

}  // namespace CommFunc
