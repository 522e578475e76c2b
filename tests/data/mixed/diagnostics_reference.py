#!/usr/bin/env python3
"""Reference values of the model diagnostics (likelihood, contrast, kernel
integral, outlier fixture), with dense matrices in plain Python: V built from
the components, its log-determinant and inverse by elimination, GLS by
(X'V^-1X)^-1 X'V^-1 y, the contrast variance L'VL, and the studentised
residuals of the ordinary least-squares fit of the outlier fixture."""
import math, statistics, sys, os
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reference_values import matmul, T, inv, logdet, V_of, col, design, eye

y = [10.2, 11.1, 9.8, 10.6, 12.4, 13.0, 12.1, 12.9, 9.1, 8.7, 9.9, 9.4]
g = [0] * 4 + [1] * 4 + [2] * 4
n = len(y); U = design(g); X = [[1.0] for _ in y]

# ANOVA components of the balanced one-way layout.
means = [sum(y[4 * i:4 * i + 4]) / 4 for i in range(3)]; grand = sum(y) / n
mse = sum((y[j] - means[g[j]]) ** 2 for j in range(n)) / (n - 3)
msa = 4 * sum((m - grand) ** 2 for m in means) / 2
sa = (msa - mse) / 4
print("sigma_a^2 %.7f sigma_e^2 %.7f" % (sa, mse))

def lik(yy, w):
    V = V_of(w, [U], n); Vi = inv(V)
    C = inv(matmul(T(X), matmul(Vi, X)))
    b = matmul(C, matmul(T(X), matmul(Vi, col(yy))))
    r = [yy[j] - sum(X[j][k] * b[k][0] for k in range(len(b))) for j in range(n)]
    s = matmul(matmul([r], Vi), col(r))[0][0]
    return -logdet(V), s, -logdet(V) - s

lnvi, s, L = lik(y, [sa, mse])
print("lnVi %.6f  r'Vir %.6f  L %.6f" % (lnvi, s, L))
c = 1024.0
print("L(1024 y) %.6f" % lik([c * v for v in y], [c * c * sa, c * c * mse])[2])

Lc = [0.25] * 4 + [-0.25] * 4 + [0.0] * 4
est = sum(a * b for a, b in zip(y, Lc))
V = V_of([sa, mse], [U], n)
se = math.sqrt(matmul(matmul([Lc], V), col(Lc))[0][0])
print("contrast est %.6f se %.6f t %.6f" % (est, se, abs(est / se)))
print("P(|Z|<1) %.12f" % math.erf(1 / math.sqrt(2)))

# Outlier fixture: four fixed groups of ten, noise the normal quantiles in a
# scrambled order, one observation planted 10 SD away.
nd = statistics.NormalDist()
noise = [round(nd.inv_cdf(((j * 17) % 40 + 0.5) / 40), 4) for j in range(40)]
print("noise", noise)
gm = [5.0, 8.0, 11.0, 14.0]
yo = [gm[j // 10] + noise[j] for j in range(40)]
def studentised(yy):
    m = len(yy) // 10; res = []; k = 4; nn = len(yy)
    gmean = [sum(yy[10 * i:10 * i + 10]) / 10 for i in range(4)]
    r = [yy[j] - gmean[j // 10] for j in range(nn)]
    s2 = sum(v * v for v in r) / (nn - k)
    return [v / math.sqrt(s2 * (1 - 0.1)) for v in r]
print("max |t| without outlier %.4f" % max(abs(v) for v in studentised(yo)))
yo[13] += 10.0
t = studentised(yo)
print("t of the planted one %.4f, next largest %.4f" % (t[13], sorted(abs(v) for v in t)[-2]))
