#!/usr/bin/env python3
"""Reference values of the four-founder intercross tests, worked out apart
from the program: the two lines' haplotypes are enumerated as independent
four-founder RI chains (s = (1-r)/(1+2r) to stay, d = r/(1+2r) to move to
each other founder), so the intercross matrix is not taken from any table.

A QTL in the middle of a 20 cM interval (Haldane), an individual with the
pair text AB at both flanks:
    p(AB), the founder-allele contents and the founder-pair coefficients
    p(pair) - 0.125;
and a four-founder sib-mated RI line with A at both flanks, p(A) = 1/(1+12r^2).
"""
import math

r = 0.5 * (1 - math.exp(-2 * 0.10))
s, d = (1 - r) / (1 + 2 * r), r / (1 + 2 * r)
P = [[s if a == b else d for b in range(4)] for a in range(4)]
classes = [(a, a) for a in range(4)] + [(a, b) for a in range(4) for b in range(a + 1, 4)]
G = len(classes)

H = [[0.0] * G for _ in range(G)]
for i, (a, b) in enumerate(classes):
    for c in range(4):
        for e in range(4):
            H[i][classes.index((min(c, e), max(c, e)))] += P[a][c] * P[b][e]

q = [1 / 16] * 4 + [1 / 8] * 6
w = [q[i] * H[i][4] ** 2 for i in range(G)]
p = [x / sum(w) for x in w]
content = [p[f] + 0.5 * sum(p[classes.index((min(f, b), max(f, b)))] for b in range(4) if b != f)
           for f in range(4)]
print("r", repr(r))
print("p(AB)", repr(p[4]))
print("contents", [repr(x) for x in content])
print("pair coefficients", [repr(p[4 + k] - 0.125) for k in range(6)])
print("sib RI p(A)", repr(1 / (1 + 12 * r * r)))
