#!/usr/bin/env python3
"""Independent values for the heterosis tests (plain Python, no libraries).

t tests: class means, pooled variance, the mid-parent contrast and its
standard error written out from their definitions; the two-sided P of
Student's t by Simpson integration of the t density.
F tests: least squares by Gauss-Jordan on the normal equations; for two
numerator degrees of freedom the F tail has the closed form
(1 + 2F/df2)^(-df2/2).

The fixture is the twelve-line F2 of test_het_t_test.cpp / test_het_f_test.cpp.
"""
import math

GENO = [  # markers M1..M4 of individuals 1..12
    "AAAA", "AAAA", "AAAA", "HHHH", "HHHH", "HHHH",
    "BBBB", "BBBB", "BBHB", "AHBA", "HAHH", "BHAB",
]
Y = [10, 12, 11, 16, 18, 17, 8, 9, 7, 13, 15, 11]


def t_two_sided(t, df, steps=200000):
    c = math.gamma((df + 1) / 2) / (math.sqrt(df * math.pi) * math.gamma(df / 2))
    f = lambda x: c * (1 + x * x / df) ** (-(df + 1) / 2)
    h = t / steps
    s = f(0) + f(t)
    for k in range(1, steps):
        s += (4 if k % 2 else 2) * f(k * h)
    return 1 - 2 * s * h / 3


def t_test(markers, min_class):
    cls = {"A": [], "H": [], "B": []}
    for g, y in zip(GENO, Y):
        codes = {g[m] for m in markers}
        if len(codes) == 1:
            cls[codes.pop()].append(y)
    n = {k: len(v) for k, v in cls.items()}
    if min(n.values()) < min_class:
        return 0.0, 1.0
    mean = {k: sum(v) / len(v) for k, v in cls.items()}
    ss = sum((y - mean[k]) ** 2 for k, v in cls.items() for y in v)
    df = sum(n.values()) - 3
    se = math.sqrt(ss / df * (1 / n["H"] + 0.25 / n["A"] + 0.25 / n["B"]))
    t = (mean["H"] - 0.5 * mean["A"] - 0.5 * mean["B"]) / se
    return t, t_two_sided(abs(t), df)


def sse(cols, y):
    """Residual sum of squares of y on the columns (full rank)."""
    k = len(cols)
    A = [[sum(a * b for a, b in zip(cols[i], cols[j])) for j in range(k)] +
         [sum(a * b for a, b in zip(cols[i], y))] for i in range(k)]
    for i in range(k):
        p = A[i][i]
        A[i] = [v / p for v in A[i]]
        for r in range(k):
            if r != i:
                f = A[r][i]
                A[r] = [a - f * b for a, b in zip(A[r], A[i])]
    b = [A[i][k] for i in range(k)]
    fit = [sum(b[i] * cols[i][o] for i in range(k)) for o in range(len(y))]
    return sum((u - v) ** 2 for u, v in zip(y, fit))


def a_col(m):
    return [{"A": 1.0, "H": 0.0, "B": -1.0}[g[m]] for g in GENO]


def d_col(m):
    return [{"A": -0.5, "H": 0.5, "B": -0.5}[g[m]] for g in GENO]


def f_test(background, test):
    n = len(Y)
    e0 = sse(background, Y)
    e1 = sse(background + test, Y)
    df1, df2 = len(test), n - len(background) - len(test)
    F = (e0 - e1) / df1 / (e1 / df2)
    return F, (1 + 2 * F / df2) ** (-df2 / 2)


if __name__ == "__main__":
    one = [1.0] * len(Y)
    print("one marker  M1", t_test([0], 1))
    print("one marker  M3", t_test([2], 1))
    print("two markers M1 M2", t_test([0, 1], 3))
    print("two markers M2 M3 (class of 2)", t_test([1, 2], 3))
    print("three markers M1 M2 M4", t_test([0, 1, 3], 3))
    print("three markers M1 M2 M3 (class of 2)", t_test([0, 1, 2], 3))
    print("F Q M1", f_test([one], [a_col(0), d_col(0)]))
    print("F Q M3", f_test([one], [a_col(2), d_col(2)]))
    aa = [u * v for u, v in zip(a_col(0), a_col(2))]
    dd = [u * v for u, v in zip(d_col(0), d_col(2))]
    print("F QQ M1 M3 over mean", f_test([one], [aa, dd]))
    print("F QQ M1 M3 over mean, Q M2", f_test([one, a_col(1), d_col(1)], [aa, dd]), "exactly 159/326")
