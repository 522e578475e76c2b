#!/usr/bin/env python3
"""Independent pure-python transcription used to obtain the reference values of
tests/common/test_statfunc*.cpp (generator, shuffles, deviates, critical-value
walk). Python integers avoid any overflow question; division truncates toward
zero as in C."""
import math

IA, IM, IQ, IR, NTAB, NDIV = 16807, 2147483647, 127773, 2836, 32, 67108864
AM, RNMX = 1.0 / IM, 0.9999999999999997


def cdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def cmod(a, b):
    return a - b * cdiv(a, b)


class Gen:
    def __init__(self):
        self.iv, self.iy, self.iset, self.gset = [0] * NTAB, 0, 0, 0.0

    def step(self, s):
        k = cdiv(s, IQ)
        s = IA * (s - k * IQ) - IR * k
        return s + IM if s < 0 else s

    def ran1(self, seed):
        if seed <= 0 or self.iy == 0:
            seed = -seed if seed < 0 else 1
            for j in range(NTAB + 7, -1, -1):
                seed = self.step(seed)
                if j < NTAB:
                    self.iv[j] = seed
            self.iy = self.iv[0]
        seed = self.step(seed)
        j = self.iy // NDIV
        self.iy = self.iv[j]
        self.iv[j] = seed
        return seed, min(AM * self.iy, RNMX)

    def gasdev(self, seed):
        if seed < 0:
            self.iset = 0
        elif self.iset:
            self.iset = 0
            return seed, self.gset
        while True:
            seed, a = self.ran1(seed)
            seed, b = self.ran1(seed)
            x1, x2 = 2 * a - 1, 2 * b - 1
            r = x1 * x1 + x2 * x2
            if 0 < r < 1:
                break
        fac = math.sqrt(-2 * math.log(r) / r)
        self.gset, self.iset = x1 * fac, 1
        return seed, x2 * fac


def shuffle(x, n):
    g, seed, out = Gen(), -5251949, []
    for _ in range(n):
        c = list(x)
        for i in range(len(c) - 1, 0, -1):  # Fisher-Yates
            seed, u = g.ran1(seed)
            j = int(u * (i + 1))
            c[i], c[j] = c[j], c[i]
        out.append(c)
    return out


def shuffle_strata(strata, n):
    g, seed, out = Gen(), -5251949, []
    for _ in range(n):
        c = list(strata[0])
        for P in strata[1:]:
            for t in range(len(P) - 1, 0, -1):
                seed, u = g.ran1(seed)
                v = int(u * (t + 1))
                c[P[t]], c[P[v]] = c[P[v]], c[P[t]]
        out.append(c)
    return out


def cheng(g, seed, alpha):
    b = alpha - 1
    while True:
        seed, u1 = g.ran1(seed)
        seed, u2 = g.ran1(seed)
        V = u1 * (alpha - 1 / (6 * alpha)) / (b * u2)
        if 2 * (u2 - 1) / b + V + 1 / V < 2 or 2 * math.log(u2) / b - math.log(V) + V < 1:
            return seed, b * V


def randabs(lower, upper, seed):
    rng = upper - lower
    p = 2
    while p * 2 <= rng:
        p *= 2
    m = 8 * p if rng >= 2 else 8
    x = seed
    while True:
        x = cmod(5 * x, m)
        r = lower + cdiv(x, 4)
        if r <= upper:
            return x, r


def walk(T, p):
    if abs(T(100.0) - p) < 1e-8:
        return 100.0
    x, prev = (200.0, 1) if T(100.0) > p else (0.0, -1)
    step = 100.0
    while True:
        d = 1 if T(x) > p else -1
        if d != prev:
            step /= 2
        x += step * d
        if step < 1e-8:
            return x
        prev = d


# ---- multivariate normal sequence (independent linear algebra: Jacobi eigen) ----

def gasdev_seq_exact(g, seed, n, variance):
    sd = math.sqrt(variance)
    while True:
        while True:
            v = []
            for _ in range(n):
                seed, z = g.gasdev(seed)
                v.append(sd * z)
            s = 0.0
            for e in v:
                s += e
            mean = s / n
            ss = 0.0
            for i in range(n):
                v[i] -= mean
                ss += v[i] * v[i]
            s2 = ss / (n - 1)
            if s2 >= 0.01 * variance:
                break
        scale = math.sqrt(variance / s2)
        s = 0.0
        for i in range(n):
            v[i] *= scale
            s += v[i]
        if abs(s) < 2.0 ** -52:
            return seed, v


def jacobi_eigen(S):
    k = len(S)
    A = [row[:] for row in S]
    V = [[1.0 if i == j else 0.0 for j in range(k)] for i in range(k)]
    for _ in range(100):
        off = sum(A[i][j] ** 2 for i in range(k) for j in range(k) if i != j)
        if off < 1e-30:
            break
        for p in range(k):
            for q in range(p + 1, k):
                if abs(A[p][q]) < 1e-300:
                    continue
                theta = (A[q][q] - A[p][p]) / (2 * A[p][q])
                t = (1 if theta >= 0 else -1) / (abs(theta) + math.sqrt(theta * theta + 1))
                c = 1 / math.sqrt(t * t + 1)
                s = t * c
                for r in range(k):
                    arp, arq = A[r][p], A[r][q]
                    A[r][p], A[r][q] = c * arp - s * arq, s * arp + c * arq
                for r in range(k):
                    apr, aqr = A[p][r], A[q][r]
                    A[p][r], A[q][r] = c * apr - s * aqr, s * apr + c * aqr
                for r in range(k):
                    vrp, vrq = V[r][p], V[r][q]
                    V[r][p], V[r][q] = c * vrp - s * vrq, s * vrp + c * vrq
    return [A[i][i] for i in range(k)], V


def matmul(A, B):
    return [[sum(A[i][t] * B[t][j] for t in range(len(B))) for j in range(len(B[0]))] for i in range(len(A))]


def transpose(A):
    return [list(r) for r in zip(*A)]


def svd_root(A):
    # V sqrt(W) U^T for A = U W V^T equals (A^T A)^(-1/4) A^T.
    ev, V = jacobi_eigen(matmul(transpose(A), A))
    k = len(A)
    F = [[sum(V[i][t] * V[j][t] * ev[t] ** -0.25 for t in range(k)) for j in range(k)] for i in range(k)]
    return matmul(F, transpose(A))


def inverse(S):
    ev, V = jacobi_eigen(S)
    k = len(S)
    return [[sum(V[i][t] * V[j][t] / ev[t] for t in range(k)) for j in range(k)] for i in range(k)]


def multiple_gasdev_seq(seed, n, C):
    g = Gen()
    k = len(C)
    L = svd_root(C)
    Z = []
    for _ in range(k):
        seed, z = gasdev_seq_exact(g, seed, n, 1.0)
        Z.append(z)
    out = [[sum(Z[j][s] * L[i][j] for j in range(k)) for s in range(n)] for i in range(k)]
    for _ in range(10):
        Y = [[v - sum(r) / n for v in r] for r in out]
        S = [[sum(Y[i][s] * Y[j][s] for s in range(n)) / (n - 1) for j in range(k)] for i in range(k)]
        M = svd_root(matmul(inverse(S), C))
        out = [[sum(M[i][j] * Y[j][s] for j in range(k)) for s in range(n)] for i in range(k)]
    return seed, out


if __name__ == "__main__":
    g, s = Gen(), -5251949
    seq = []
    for _ in range(5):
        s, u = g.ran1(s)
        seq.append(u)
    print("ran1(-5251949):", [repr(v) for v in seq])
    g, s = Gen(), -5251949
    s, a = g.gasdev(s)
    s, b = g.gasdev(s)
    print("gasdev(-5251949):", repr(a), repr(b))
    g, s = Gen(), 7
    seq = []
    for _ in range(3):
        s, u = g.ran1(s)
        seq.append(u)
    print("ran1 first seed 7 (as 1):", [repr(v) for v in seq], "seed after", s)
    g, s = Gen(), -2147483646
    seq = []
    for _ in range(3):
        s, u = g.ran1(s)
        seq.append(u)
    print("ran1(-2147483646):", [repr(v) for v in seq])
    print("shuffle 0..5 n=3:", shuffle(range(6), 3))
    print("strata:", shuffle_strata([list(range(6)), [0, 1, 2], [3], [4, 5]], 4))
    g, s = Gen(), -12345
    s, v1 = cheng(g, s, 2.5)
    s, v2 = cheng(g, s, 2.5)
    print("cheng(-12345, 2.5) x2:", repr(v1), repr(v2), "seed", s)
    s, r = 1, None
    out = []
    for _ in range(3):
        s, r = randabs(0, 9, s)
        out.append((r, s))
    print("RandAbs(0,9) from 1:", out)
    g = Gen()
    s, u1 = g.ran1(-5251949)
    s, u2 = g.ran1(s)
    print("UniformDev(2,5,-5251949) x2:", repr(2 + 3 * u1), repr(2 + 3 * u2), "seed", s)
    print("walk F(2,50) 0.01:", repr(walk(lambda x: (1 + 2 * x / 50) ** -25, 0.01)),
          "exact", repr(25 * (0.01 ** -0.04 - 1)))
    print("walk chi2(2) 1e-30:", repr(walk(lambda x: math.exp(-x / 2), 1e-30)), "exact", repr(-2 * math.log(1e-30)))
    print("walk F(1,1) 0.01:", repr(walk(lambda x: 1 - 2 / math.pi * math.atan(math.sqrt(x)), 0.01)),
          "exact", repr(math.tan(0.495 * math.pi) ** 2))
    print("walk t(1) 0.025:", repr(walk(lambda x: 0.5 - math.atan(x) / math.pi, 0.025)),
          "exact", repr(math.tan(math.pi * 0.475)))
    for C in ([[2, 0.6], [0.6, 1]], [[1, 0.5, -0.2], [0.5, 2, 0.3], [-0.2, 0.3, 0.5]]):
        seed, out = multiple_gasdev_seq(-11, 40, C)
        print("multiple_gasdev_seq(-11, 40):", [[repr(r[0]), repr(r[1]), repr(r[-1])] for r in out], "seed", seed)
