#!/usr/bin/env python3
"""Posterior standard deviations that the Gibbs sampler must reproduce, from
the mixed-model equations C theta = W'y in plain Python: with the variance
components held fixed the posterior of theta is normal with covariance
sigma_e^2 C^-1, so the SD of effect k is sqrt(sigma_e^2 [C^-1]_kk). For a
model of fixed columns only this is the least-squares standard error with
sigma_e^2 = RSS / (n - p). The mean of the conditional variances that the
sampler once reported, sigma_e^2 / C_kk, is printed alongside: it falls
short wherever a column is correlated with another. Beside random factors
the sampler reports a fixed effect given the random effects, from the fixed
block alone: sqrt(sigma_e^2 [(X'X)^-1]_kk)."""
import math


def inv(A):
    """Inverse of a symmetric positive definite matrix by its Cholesky factor."""
    n = len(A)
    L = [[0.0] * n for _ in range(n)]
    for i in range(n):
        for j in range(i + 1):
            s = A[i][j] - sum(L[i][k] * L[j][k] for k in range(j))
            L[i][j] = math.sqrt(s) if i == j else s / L[j][j]
    # Columns of L^-1 by forward substitution, then A^-1 = L^-T L^-1.
    Li = [[0.0] * n for _ in range(n)]
    for c in range(n):
        for i in range(c, n):
            s = (1.0 if i == c else 0.0) - sum(L[i][k] * Li[k][c] for k in range(c, i))
            Li[i][c] = s / L[i][i]
    return [[sum(Li[k][i] * Li[k][j] for k in range(n)) for j in range(n)] for i in range(n)]


def crossprod(W):
    m = len(W[0])
    return [[sum(r[a] * r[b] for r in W) for b in range(m)] for a in range(m)]


def least_squares(W, y):
    n, p = len(W), len(W[0])
    Ci = inv(crossprod(W))
    Wty = [sum(W[i][a] * y[i] for i in range(n)) for a in range(p)]
    b = [sum(Ci[a][c] * Wty[c] for c in range(p)) for a in range(p)]
    rss = sum((y[i] - sum(W[i][a] * b[a] for a in range(p))) ** 2 for i in range(n))
    s2 = rss / (n - p)
    C = crossprod(W)
    return b, [math.sqrt(s2 * Ci[k][k]) for k in range(p)], [math.sqrt(s2 / C[k][k]) for k in range(p)]


# The designs of the test (n = 60; the noise is a fixed saw-tooth sequence).
n = 60
noise = [((i * 7919) % 101) / 50.0 - 1.0 for i in range(n)]
bc = [1.0 if (i * 37) % 60 < 30 else 0.0 for i in range(n)]
geno = [{0: 0, 1: 1, 2: 1, 3: 2}[(i * 13) % 4] for i in range(n)]
add = [g - 1.0 for g in geno]
dom = [1.0 if g == 1 else 0.0 for g in geno]
linked = [1.0 - bc[i] if i % 5 == 0 else bc[i] for i in range(n)]
cases = {
    'backcross (mean, 0/1 code)': ([[1.0, bc[i]] for i in range(n)],
                                   [10 + 1.5 * bc[i] + noise[i] for i in range(n)]),
    'F2 (mean, additive, dominance)': ([[1.0, add[i], dom[i]] for i in range(n)],
                                       [10 + add[i] + 0.5 * dom[i] + noise[i] for i in range(n)]),
    'linked (mean, two codes)': ([[1.0, bc[i], linked[i]] for i in range(n)],
                                 [10 + bc[i] + 0.5 * linked[i] + noise[i] for i in range(n)]),
}
for name, (W, y) in cases.items():
    b, se, cond = least_squares(W, y)
    print(name)
    print('  estimates      ', ' '.join('%.10g' % x for x in b))
    print('  posterior SD   ', ' '.join('%.10g' % x for x in se))
    print('  conditional SD ', ' '.join('%.10g' % x for x in cond))

# Balanced one-way model: mean fixed, three groups of four random, with the
# components held at sigma_a^2 = 2.789375, sigma_e^2 = 0.24833...
sa, se2 = 2.789375, 0.24833333333333333
W = [[1.0] + [1.0 if i // 4 == g else 0.0 for g in range(3)] for i in range(12)]
C = crossprod(W)
for k in range(1, 4): C[k][k] += se2 / sa
Ci = inv(C)
print('one-way: posterior SD of the mean and the group effects',
      ' '.join('%.10g' % math.sqrt(se2 * Ci[k][k]) for k in range(4)))
# The SE the sampler reports for the mean: given the group effects, from the
# fixed block alone (sigma_e^2 / n), without the spread of the three groups.
print('one-way: SE of the mean given the group effects', '%.10g' % math.sqrt(se2 / C[0][0]))

