#!/usr/bin/env python3
"""Reference values for the mixed-model tests, computed with dense matrices in
plain Python (no shortcuts shared with the C++ code): V, its inverse by
Gauss-Jordan elimination, the projection Q, the MINQUE equations
tr(Q Vi Q Vj) s = y'Q Vi Q y, GLS with (X'V^-1X)^-1, and REML by direct
maximisation of the restricted log-likelihood."""
import math

def zeros(r, c): return [[0.0] * c for _ in range(r)]
def matmul(A, B):
    Bt = list(zip(*B))
    return [[sum(a * b for a, b in zip(row, col)) for col in Bt] for row in A]
def T(A): return [list(r) for r in zip(*A)]
def add(A, B, s=1.0): return [[a + s * b for a, b in zip(ra, rb)] for ra, rb in zip(A, B)]
def scale(A, s): return [[a * s for a in r] for r in A]
def eye(n): return [[1.0 if i == j else 0.0 for j in range(n)] for i in range(n)]
def inv(A):
    n = len(A); M = [list(r) + e for r, e in zip(A, eye(n))]
    for c in range(n):
        p = max(range(c, n), key=lambda i: abs(M[i][c])); M[c], M[p] = M[p], M[c]
        d = M[c][c]; M[c] = [x / d for x in M[c]]
        for i in range(n):
            if i != c and M[i][c] != 0.0:
                f = M[i][c]; M[i] = [a - f * b for a, b in zip(M[i], M[c])]
    return [r[n:] for r in M]
def logdet(A):
    n = len(A); M = [list(r) for r in A]; s = 0.0
    for c in range(n):
        p = max(range(c, n), key=lambda i: abs(M[i][c])); M[c], M[p] = M[p], M[c]
        s += math.log(abs(M[c][c]))
        for i in range(c + 1, n):
            f = M[i][c] / M[c][c]; M[i] = [a - f * b for a, b in zip(M[i], M[c])]
    return s
def trace(A): return sum(A[i][i] for i in range(len(A)))
def col(v): return [[x] for x in v]

def design(groups):  # incidence columns -> n x c matrix
    levels = sorted(set(groups)); return [[1.0 if g == l else 0.0 for l in levels] for g in groups]

def V_of(w, Us, n):
    V = scale(eye(n), w[-1])
    for wi, U in zip(w, Us): V = add(V, scale(matmul(U, T(U)), wi))
    return V

def Q_of(Vi, X):
    ViX = matmul(Vi, X); C = inv(matmul(T(X), ViX))
    return add(Vi, matmul(matmul(ViX, C), T(ViX)), -1.0)

def minque(w, Us, X, y):
    n = len(y); Vi = inv(V_of(w, Us, n)); Q = Q_of(Vi, X)
    Vs = [matmul(U, T(U)) for U in Us] + [eye(n)]
    QV = [matmul(Q, Vk) for Vk in Vs]
    H = [[trace(matmul(QV[i], QV[j])) for j in range(len(Vs))] for i in range(len(Vs))]
    Qy = matmul(Q, col(y))
    q = [matmul(matmul(T(Qy), Vk), Qy)[0][0] for Vk in Vs]
    Hi = inv(H)
    return [sum(Hi[i][j] * q[j] for j in range(len(q))) for i in range(len(q))]

def gls(w, Us, X, y):
    n = len(y); Vi = inv(V_of(w, Us, n)); C = inv(matmul(T(X), matmul(Vi, X)))
    b = matmul(C, matmul(T(X), matmul(Vi, col(y))))
    return [r[0] for r in b], [math.sqrt(C[i][i]) for i in range(len(C))]

def reml_loglik(w, Us, X, y):
    n = len(y); V = V_of(w, Us, n); Vi = inv(V); Q = Q_of(Vi, X)
    XtViX = matmul(T(X), matmul(Vi, X))
    return -0.5 * (logdet(V) + logdet(XtViX) + matmul(matmul([y], Q), col(y))[0][0])

def reml(Us, X, y, start):
    # Coordinate search on log-variances, step halving to 1e-10.
    th = [math.log(s) for s in start]; f = reml_loglik([math.exp(t) for t in th], Us, X, y); step = 0.5
    while step > 1e-10:
        moved = False
        for i in range(len(th)):
            for d in (step, -step):
                t2 = list(th); t2[i] += d; f2 = reml_loglik([math.exp(t) for t in t2], Us, X, y)
                if f2 > f: th, f, moved = t2, f2, True
        if not moved: step /= 2
    return [math.exp(t) for t in th]

def show(name, v): print(name, ' '.join('%.10g' % x for x in v))

# Balanced one-way: three groups of four, mean fixed, group random.
z = [10.2, 11.1, 9.8, 10.6, 12.4, 13.0, 12.1, 12.9, 9.1, 8.7, 9.9, 9.4]
g = [0] * 4 + [1] * 4 + [2] * 4
U = design(g); X = col([1.0] * 12)
k = 4; means = [sum(z[4 * i:4 * i + 4]) / 4 for i in range(3)]; gm = sum(z) / 12
msb = k * sum((m - gm) ** 2 for m in means) / 2
msw = sum((z[j] - means[g[j]]) ** 2 for j in range(12)) / 9
show('balanced anova', [(msb - msw) / k, msw])
show('balanced minque0', minque([0, 1], [U], X, z))
show('balanced reml', reml([U], X, z, [1, 1]))

# Unbalanced: groups of 3, 5 and 4, a covariate, so X has two columns.
yu = [5.1, 6.3, 5.8, 8.2, 7.4, 9.1, 8.8, 7.9, 4.2, 5.5, 3.9, 4.8]
gu = [0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2]
xu = [1.0, 2.0, 3.0, 1.5, 2.5, 0.5, 3.5, 2.0, 1.0, 3.0, 2.0, 0.0]
Uu = design(gu); Xu = [[1.0, x] for x in xu]
m0 = minque([0, 1], [Uu], Xu, yu); show('unbalanced minque0', m0)
m1 = minque([1, 1], [Uu], Xu, yu); show('unbalanced minque1', m1)
mv = minque(m1, [Uu], Xu, yu); show('unbalanced mivque', mv)
b, se = gls(mv, [Uu], Xu, yu); show('unbalanced gls b', b); show('unbalanced gls se', se)
show('unbalanced reml', reml([Uu], Xu, yu, m1))

# No random factor: MINQUE(0) is the sample variance.
n = len(yu); mu = sum(yu) / n
show('sample variance', [sum((v - mu) ** 2 for v in yu) / (n - 1)])

# OLS with the sandwich (X'X)^-1 X' V X (X'X)^-1 under the MIVQUE components.
A = inv(matmul(T(Xu), Xu)); Tm = matmul(A, T(Xu))
bo = [r[0] for r in matmul(Tm, col(yu))]
cov = matmul(matmul(Tm, V_of(mv, [Uu], n)), T(Tm))
show('unbalanced ols b', bo); show('unbalanced ols se', [math.sqrt(cov[i][i]) for i in range(2)])

# EM iteration of the variance components from (1, 1), stopping when every
# relative change is at most 1%.
def em(Us, X, y):
    n = len(y); old = [1.0] * (len(Us) + 1); Ds = Us + [eye(n)]
    for it in range(200):
        Vi = inv(V_of(old, Us, n)); Q = Q_of(Vi, X); Qy = matmul(Q, col(y)); new = []
        for i, U in enumerate(Ds):
            c = len(U[0]); UtQy = matmul(T(U), Qy); q = sum(v[0] ** 2 for v in UtQy)
            tr = trace(matmul(T(U), matmul(Vi, U)))
            new.append((old[i] ** 2 * q + c * old[i] - old[i] ** 2 * tr) / c)
        done = all(abs((a - b) / b) <= 0.01 for a, b in zip(new, old))
        old = new
        if done: return old, it + 1
    return old, 200
v, its = em([Uu], Xu, yu); show('unbalanced em (passes %d)' % its, v)
v, its = em([U], X, z); show('balanced em (passes %d)' % its, v)
