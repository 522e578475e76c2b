#!/usr/bin/env python3
"""SNP heritabilities against the shares that the planted QTL explain.

Simulates backcross and F2 populations with tools/make-snp-example.py (a QTL
lies on its SNP's own genotype), maps them with `varnex --VNX 1 --only-1D 1`
and compares every reported h^2(a) and h^2(d) with the share of the trait's
sample variance that the planted effect explains in the sample (the variance
of the planted values over the individuals with a genotype and a trait
value, divided by the sample variance of the trait), and the reported
phenotypic variance with the trait's sample variance.

Beside each h^2 stands the "known-QTL" estimate: least squares done here on
the planted SNPs themselves (mean, x_A, and x_D where a dominance effect is
planted), h^2 = effect^2 x code variance / (the sum of these + residual
variance), the best an estimate from the sample can do. Where the road's
h^2 misses the share by as much as that estimate does, the gap is the
sampling error of the effects, not a fault of the code variances.

    bench/snp_heritability.py [--varnex build/apps/varnex] [--seeds 5] [--individuals 400]
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

DESIGNS = [
    ("BC1", ["--qtl", "1:20:1.0", "--qtl", "2:30:0.6"]),
    ("F2", ["--qtl", "1:20:1.0:0.5", "--qtl", "3:30:0.6"]),
]


def read_table(path):
    rows = {}
    with open(path) as f:
        lines = [l.strip().rstrip(";") for l in f if l.strip()]
    return lines


def variance(v):
    m = sum(v) / len(v)
    return sum((x - m) ** 2 for x in v) / (len(v) - 1)


def read_snp_files(prefix):
    """SNP names, the code letters of every individual and the values of
    the first trait (individuals with a value) of a SNP file pair."""
    geno = [l.split() for l in open(prefix + ".geno") if l.strip()]
    names = geno[0][1:]
    codes = {r[0]: r[1:] for r in geno[1:]}
    y = {}
    block = False
    for line in open(prefix + ".pheno"):
        line = line.strip().rstrip(";")
        if line.startswith("*TraitBegin*"):
            block = True
            continue
        if line.startswith("*TraitEnd*"):
            break
        if block and line and not line.startswith("ind"):
            ind, v = line.split()[:2]
            if v != ".":
                y[ind] = float(v)
    return names, codes, y


def planted_shares(prefix, population, qtls):
    names, codes, y = read_snp_files(prefix)
    vy = variance(list(y.values()))
    shares = []
    for chrom, snp, a, d in qtls:
        col = names.index("C%dM%d" % (chrom, snp))
        ga, gd = [], []
        for ind in y:
            c = codes[ind][col]
            if c == ".":
                continue
            if population == "BC1":
                ga.append(a if c == "A" else 0.0)
            else:
                ga.append({"A": a, "H": 0.0, "B": -a}[c])
                gd.append({"A": -d / 2, "H": d / 2, "B": -d / 2}[c])
        shares.append((variance(ga) / vy, variance(gd) / vy if gd else None))
    return vy, shares


def solve(A, b):
    """Solution of the small system A x = b (Gaussian elimination, pivoting)."""
    n = len(b)
    M = [row[:] + [v] for row, v in zip(A, b)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(M[r][c]))
        M[c], M[p] = M[p], M[c]
        for r in range(n):
            if r != c:
                f = M[r][c] / M[c][c]
                M[r] = [x - f * z for x, z in zip(M[r], M[c])]
    return [M[r][n] / M[r][r] for r in range(n)]


def known_qtl_h2(prefix, population, qtls):
    """h^2(a), h^2(d) of every planted QTL by least squares on the planted
    SNPs (individuals observed at all of them)."""
    names, codes, y = read_snp_files(prefix)
    cols_of = [names.index("C%d" % chrom + "M%d" % snp) for chrom, snp, _, _ in qtls]
    keep = [ind for ind in y if all(codes[ind][c] != "." for c in cols_of)]
    add = {"A": 1.0, "H": 0.0, "B": -1.0}
    X, kinds = [[1.0] * len(keep)], []
    for q, (chrom, snp, a, d) in enumerate(qtls):
        X.append([add[codes[ind][cols_of[q]]] for ind in keep])
        kinds.append((q, "a"))
        if d:
            X.append([1.0 if codes[ind][cols_of[q]] == "H" else 0.0 for ind in keep])
            kinds.append((q, "d"))
    yy = [y[ind] for ind in keep]
    XtX = [[sum(u * v for u, v in zip(ci, cj)) for cj in X] for ci in X]
    b = solve(XtX, [sum(u * v for u, v in zip(ci, yy)) for ci in X])
    fit = [sum(b[k] * X[k][i] for k in range(len(X))) for i in range(len(yy))]
    ve = sum((u - v) ** 2 for u, v in zip(yy, fit)) / (len(yy) - len(X))
    c_a = 0.25 if population == "BC1" else 0.5
    parts = [b[k + 1] ** 2 * (c_a if kind == "a" else 0.25) for k, (_, kind) in enumerate(kinds)]
    vp = sum(parts) + ve
    h2 = [[None, None] for _ in qtls]
    for (q, kind), part in zip(kinds, parts):
        h2[q][0 if kind == "a" else 1] = part / vp
    return h2, vp


def reported(pre):
    text = open(pre).read()
    vp = float(re.search(r"phenotypic variance: ([0-9.eE+-]+)", text).group(1))
    block = text[text.index("_1D_heritability"):].split("\n\n")[0].splitlines()[2:]
    rows = {}
    for line in block:
        cells = line.split()
        rows[cells[0]] = [float(c) if c != "---" else None for c in cells[1:]]
    return vp, rows


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--varnex", default=os.path.join(ROOT, "build", "apps", "varnex"))
    ap.add_argument("--seeds", type=int, default=5)
    ap.add_argument("--individuals", type=int, default=400)
    a = ap.parse_args()
    worst_h2, worst_vp, failures = 0.0, 0.0, 0
    worst_known, worst_apart, worst_known_vp = 0.0, 0.0, 0.0
    with tempfile.TemporaryDirectory() as tmp:
        for population, qtl_args in DESIGNS:
            qtls = []
            for k in range(0, len(qtl_args), 2):
                p = qtl_args[k + 1].split(":")
                qtls.append((int(p[0]), int(p[1]), float(p[2]), float(p[3]) if len(p) > 3 else 0.0))
            for seed in range(1, a.seeds + 1):
                prefix = os.path.join(tmp, "%s_%d" % (population, seed))
                subprocess.run([sys.executable, os.path.join(ROOT, "tools", "make-snp-example.py"), "--population",
                                population, "--individuals", str(a.individuals), "--seed", str(seed), "--out", prefix]
                               + qtl_args, check=True, stdout=subprocess.DEVNULL)
                subprocess.run([a.varnex, "--VNX", "1", "--only-1D", "1", "--map", prefix + ".geno", "--txt",
                                prefix + ".pheno", "--out", prefix + ".pre"], check=True, stdout=subprocess.DEVNULL)
                vy, shares = planted_shares(prefix, population, qtls)
                known, known_vp = known_qtl_h2(prefix, population, qtls)
                vp, rows = reported(prefix + ".pre")
                line = "%-4s seed %2d  V(P) %.3f known %.3f sample %.3f (%+.1f%%, known %+.1f%%)" % (
                    population, seed, vp, known_vp, vy, 100 * (vp / vy - 1), 100 * (known_vp / vy - 1))
                worst_vp = max(worst_vp, abs(vp / vy - 1))
                worst_known_vp = max(worst_known_vp, abs(known_vp / vy - 1))
                for (chrom, snp, _, _), (sa, sd), (ka, kd) in zip(qtls, shares, known):
                    # The reported SNP nearest the planted one, at most 3 SNPs away.
                    near = [(abs(int(k.split("-")[1]) - snp), k) for k in rows if k.split("-")[0] == str(chrom)]
                    near = [k for dist, k in sorted(near) if dist <= 3]
                    row = rows[near[0]] if near else None
                    if row is None:
                        line += "  %d-%d not found" % (chrom, snp)
                        failures += 1
                        continue
                    line += "  %d-%d h2(a) %.3f known %.3f share %.3f" % (chrom, snp, row[0] or 0.0, ka, sa)
                    worst_h2 = max(worst_h2, abs((row[0] or 0.0) - sa))
                    worst_known = max(worst_known, abs(ka - sa))
                    worst_apart = max(worst_apart, abs((row[0] or 0.0) - ka))
                    if sd is not None and len(row) > 1:
                        line += " h2(d) %.3f known %.3f share %.3f" % (row[1] or 0.0, kd or 0.0, sd)
                        worst_h2 = max(worst_h2, abs((row[1] or 0.0) - sd))
                        worst_known = max(worst_known, abs((kd or 0.0) - sd))
                        worst_apart = max(worst_apart, abs((row[1] or 0.0) - (kd or 0.0)))
                print(line)
    print("largest |h2 - share| %.3f (known-QTL estimate %.3f; largest |h2 - known-QTL h2| %.3f); "
          "largest |V(P) / sample variance - 1| %.1f%% (known-QTL estimate %.1f%%); QTL not found %d"
          % (worst_h2, worst_known, worst_apart, 100 * worst_vp, 100 * worst_known_vp, failures))


if __name__ == "__main__":
    main()
