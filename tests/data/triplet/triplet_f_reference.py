#!/usr/bin/env python3
"""Exact F values of triplet tests for the selector tests, by least squares in
rational arithmetic (no floating point until the end).

Twelve lines, one linkage group of 8 markers (intervals 1-7). Background: the
mean, interval 2 (its flanking additive codes) and the pair (2, 6) (products
of the left and of the right flanking codes). A triplet (i, j, k) adds the
columns L = A[i-1] A[j-1] A[k-1] and R = A[i] A[j] A[k] (rows of markers
1-based, so A[m-1] is marker m).
"""
from fractions import Fraction as Fr

Y = [4.1, 5.3, 3.8, 6.2, 5.9, 4.4, 6.8, 5.0, 3.3, 5.7, 4.9, 6.1]
A = [
    [1, 1, -1, 1, -1, -1, 1, -1, 1, -1, 1, 1],
    [1, -1, -1, 1, -1, 1, 1, -1, 1, 1, -1, 1],
    [1, -1, 1, 1, -1, 1, -1, -1, -1, 1, 1, -1],
    [-1, 1, 1, 1, -1, -1, 1, 1, -1, -1, 1, -1],
    [1, 1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1],
    [-1, 1, -1, -1, 1, 1, -1, 1, 1, -1, 1, 1],
    [1, -1, 1, -1, 1, -1, -1, 1, 1, 1, -1, -1],
    [-1, -1, 1, 1, 1, -1, 1, -1, -1, 1, 1, 1],
]
n = len(Y)
y = [Fr(str(v)) for v in Y]


def prod(*rows):
    out = [1] * n
    for r in rows:
        out = [a * b for a, b in zip(out, r)]
    return out


def rss(cols):
    """Residual sum of squares and rank of the columns (Gram-Schmidt, exact)."""
    basis = []
    for c in cols:
        v = [Fr(x) for x in c]
        for b, bb in basis:
            f = sum(p * q for p, q in zip(v, b)) / bb
            v = [p - f * q for p, q in zip(v, b)]
        bb = sum(p * p for p in v)
        if bb != 0:
            basis.append((v, bb))
    r = list(y)
    for b, bb in basis:
        f = sum(p * q for p, q in zip(r, b)) / bb
        r = [p - f * q for p, q in zip(r, b)]
    return sum(p * p for p in r), len(basis)


def mk(m):
    return A[m - 1]


background = [[1] * n, mk(2), mk(3), prod(mk(2), mk(6)), prod(mk(3), mk(7))]
rss0, r0 = rss(background)
for (i, j, k) in [(1, 4, 6), (1, 4, 7), (2, 4, 6), (2, 4, 7)]:
    L = prod(mk(i), mk(j), mk(k))
    R = prod(mk(i + 1), mk(j + 1), mk(k + 1))
    rss1, r1 = rss(background + [L, R])
    df1, df2 = r1 - r0, n - r1
    F = ((rss0 - rss1) / df1) / (rss1 / df2)
    print("(%d,%d,%d) F=%.15g df1=%d df2=%d" % (i, j, k, float(F), df1, df2))
