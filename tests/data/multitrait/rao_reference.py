#!/usr/bin/env python3
"""Independent reference of the joint F test (Wilks' lambda, Rao's F) for
the small fixtures of tests/multitrait: plain Python, no shared code.

Prints F, the cut degrees of freedom and the p value for the ten-line
fixtures (the mean as background): two traits and one or two test columns,
the permutation form (residuals against the column alone), three traits."""
import math


def solve_ls(X, y):
    """Residuals of y on the columns X by normal equations (full rank)."""
    k = len(X)
    A = [[sum(a * b for a, b in zip(X[i], X[j])) for j in range(k)] for i in range(k)]
    r = [sum(a * b for a, b in zip(X[i], y)) for i in range(k)]
    # Gauss-Jordan
    M = [A[i][:] + [r[i]] for i in range(k)]
    for c in range(k):
        piv = max(range(c, k), key=lambda i: abs(M[i][c]))
        M[c], M[piv] = M[piv], M[c]
        for i in range(k):
            if i != c:
                f = M[i][c] / M[c][c]
                M[i] = [a - f * b for a, b in zip(M[i], M[c])]
    beta = [M[i][k] / M[i][i] for i in range(k)]
    return [yi - sum(beta[j] * X[j][i] for j in range(k)) for i, yi in enumerate(y)]


def sscp(res):
    t = len(res)
    return [[sum(a * b for a, b in zip(res[i], res[j])) for j in range(t)] for i in range(t)]


def det(M):
    n = len(M)
    M = [row[:] for row in M]
    d = 1.0
    for c in range(n):
        piv = max(range(c, n), key=lambda i: abs(M[i][c]))
        if piv != c:
            M[c], M[piv] = M[piv], M[c]
        d *= M[c][c]
        for i in range(c + 1, n):
            f = M[i][c] / M[c][c]
            M[i] = [a - f * b for a, b in zip(M[i], M[c])]
    return abs(d)


def betacf(a, b, x):
    qab, qap, qam = a + b, a + 1.0, a - 1.0
    c, d = 1.0, 1.0 - qab * x / qap
    d = 1.0 / d
    h = d
    for m in range(1, 1000):
        m2 = 2 * m
        aa = m * (b - m) * x / ((qam + m2) * (a + m2))
        d = 1.0 + aa * d
        c = 1.0 + aa / c
        d = 1.0 / d
        h *= d * c
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2))
        d = 1.0 + aa * d
        c = 1.0 + aa / c
        d = 1.0 / d
        de = d * c
        h *= de
        if abs(de - 1.0) < 1e-15:
            break
    return h


def betai(a, b, x):
    if x <= 0.0 or x >= 1.0:
        return 0.0 if x <= 0.0 else 1.0
    bt = math.exp(math.lgamma(a + b) - math.lgamma(a) - math.lgamma(b) + a * math.log(x) + b * math.log(1.0 - x))
    if x < (a + 1.0) / (a + b + 2.0):
        return bt * betacf(a, b, x) / a
    return 1.0 - bt * betacf(b, a, 1.0 - x) / b


def rao(Y, background, tests):
    n, t = len(Y[0]), len(Y)
    R = sscp([solve_ls(background, y) for y in Y])
    E = sscp([solve_ls(background + tests, y) for y in Y])
    dfE = n - len(background) - len(tests)
    q = len(tests)
    m = (dfE + q) - (q + t + 1) * 0.5
    num, den = q * q * t * t - 4.0, q * q + t * t - 5.0
    s = math.sqrt(num / den) if den > 0 else 1.0
    df2 = m * s - (t * q - 2.0) / 2.0
    L = (det(E) / det(R)) ** (1.0 / s)
    F = (1.0 - L) / L * df2 / (t * q)
    df1c, df2c = float(int(t * q)), float(int(df2))
    p = betai(df2c / 2.0, df1c / 2.0, df2c / (df2c + df1c * F))
    return F, df1c, df2c, p


def hotelling(Y, background, x):
    """One test column: the exact F of Hotelling's T^2, (1 - L) / L (dfE - t + 1) / t."""
    t = len(Y)
    R = sscp([solve_ls(background, y) for y in Y])
    E = sscp([solve_ls(background + [x], y) for y in Y])
    dfE = len(Y[0]) - len(background) - 1
    L = det(E) / det(R)
    return (1.0 - L) / L * (dfE - t + 1) / t, float(t), float(dfE - t + 1)


if __name__ == "__main__":
    y1 = [4.1, 5.3, 3.8, 6.2, 5.9, 4.4, 6.8, 5.0, 5.5, 4.9]
    y2 = [2.0, 2.9, 1.7, 3.1, 3.3, 2.2, 3.6, 2.4, 2.6, 2.8]
    x = [1, 1, -1, 1, -1, -1, 1, -1, 1, -1]
    F, d1, d2, p = rao([y1, y2], [[1.0] * 10], [x])
    print("two traits, one column: F %.10f df (%g, %g) p %.10f" % (F, d1, d2, p))
    print("  Hotelling: F %.10f df (%g, %g)" % hotelling([y1, y2], [[1.0] * 10], x))
    x2 = [1, 0, 0, 1, 1, 0, 1, 0, 1, 0]
    F, d1, d2, p = rao([y1, y2], [[1.0] * 10], [x, x2])
    print("two traits, two columns: F %.10f df (%g, %g) p %.10f" % (F, d1, d2, p))
    # Permutation form: the traits' residuals on the mean, then the column
    # alone against them (the background's rank is not subtracted).
    res = [solve_ls([[1.0] * 10], y) for y in (y1, y2)]
    F, d1, d2, p = rao(res, [], [x])
    print("residuals, one column: F %.10f df (%g, %g)" % (F, d1, d2))
    y3 = [1.2, 0.8, 1.9, 1.1, 0.7, 1.6, 1.0, 1.4, 0.9, 1.3]
    F, d1, d2, p = rao([y1, y2, y3], [[1.0] * 10], [x])
    print("three traits, one column: F %.10f df (%g, %g) p %.10f" % (F, d1, d2, p))
    print("  Hotelling: F %.10f df (%g, %g)" % hotelling([y1, y2, y3], [[1.0] * 10], x))
