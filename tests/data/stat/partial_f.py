#!/usr/bin/env python3
"""Ordinary partial F tests for the permutation F-test engine, by two full
least-squares fits in plain Python: F = ((RSS_b - RSS_f) / df1) / (RSS_f / df2)
with df1 = rank([B T]) - rank(B) and df2 = n - rank([B T]), B the background
(mean, covariate) and T the test columns."""


def rss_rank(cols, y):
    """Residual sum of squares and rank of the least-squares fit of y on cols
    (Gram-Schmidt with a drop tolerance)."""
    basis = []
    for c in cols:
        v = list(c)
        for q in basis:
            d = sum(a * b for a, b in zip(v, q))
            v = [a - d * b for a, b in zip(v, q)]
        norm = sum(a * a for a in v) ** 0.5
        if norm > 1e-9 * max(1.0, sum(a * a for a in c) ** 0.5):
            basis.append([a / norm for a in v])
    r = list(y)
    for q in basis:
        d = sum(a * b for a, b in zip(r, q))
        r = [a - d * b for a, b in zip(r, q)]
    return sum(a * a for a in r), len(basis)


def partial_f(background, tests, y):
    rss_b, rank_b = rss_rank(background, y)
    rss_f, rank_f = rss_rank(background + tests, y)
    df1, df2 = rank_f - rank_b, len(y) - rank_f
    return ((rss_b - rss_f) / df1) / (rss_f / df2), df1, df2


def show(name, background, tests, y):
    f, df1, df2 = partial_f(background, [list(map(float, t)) for t in tests], y)
    print('%-40s F = %.15g  df %d, %d' % (name, f, df1, df2))


# The eight observations of the engine's tests, the mean as background.
y8 = [4.1, 5.3, 3.8, 6.2, 5.9, 4.4, 6.8, 5.0]
aL = [1, 1, -1, 1, -1, -1, 1, -1]
aR = [1, -1, -1, 1, -1, 1, 1, -1]
show('mean | aL, aR', [[1.0] * 8], [aL, aR], y8)
show('mean | aL', [[1.0] * 8], [aL], y8)
# The mean and a covariate as background, 0/1 columns.
z = [0.5, 1.5, -1, 2, 0, 1, 2.5, -0.5]
x = [1, 1, 0, 1, 0, 0, 1, 1]
x2 = [1, 0, 0, 1, 1, 0, 1, 0]
show('mean, z | x', [[1.0] * 8, z], [x], y8)
show('mean, z | x, x2', [[1.0] * 8, z], [x, x2], y8)
# Twelve observations: a centred code correlated with the covariate, a pair,
# and a backcross code.
y = [4.1, 5.3, 3.8, 6.2, 5.9, 4.4, 6.8, 5.0, 5.6, 4.7, 6.1, 3.9]
cov = [0.5, 1.2, -0.3, 2.0, 1.1, 0.0, 2.4, 0.7, 1.5, -0.8, 1.9, 0.2]
a = [1, 1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1]
b = [1, -1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1]
bc = [1, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 1]
show('mean, cov | a', [[1.0] * 12, cov], [a], y)
show('mean, cov | a, b', [[1.0] * 12, cov], [a, b], y)
show('mean, cov | backcross code', [[1.0] * 12, cov], [bc], y)
