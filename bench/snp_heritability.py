#!/usr/bin/env python3
"""SNP heritabilities against the shares that the planted QTL explain.

Simulates backcross and F2 populations with tools/make-snp-example.py (a QTL
lies on its SNP's own genotype), maps them with `varnex --VNX 1 --only-1D 1`
and compares every reported h^2(a) and h^2(d) with the share of the trait's
sample variance that the planted effect explains in the sample (the variance
of the planted values over the individuals with a genotype and a trait
value, divided by the sample variance of the trait), and the reported
phenotypic variance with the trait's sample variance.

    bench/snp_heritability.py [--varnex build/apps/varnex] [--seeds 5]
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


def planted_shares(prefix, population, qtls):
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
                vp, rows = reported(prefix + ".pre")
                line = "%-4s seed %2d  V(P) %.3f sample %.3f (%+.1f%%)" % (population, seed, vp, vy,
                                                                        100 * (vp / vy - 1))
                worst_vp = max(worst_vp, abs(vp / vy - 1))
                for (chrom, snp, _, _), (sa, sd) in zip(qtls, shares):
                    # The reported SNP nearest the planted one, at most 3 SNPs away.
                    near = [(abs(int(k.split("-")[1]) - snp), k) for k in rows if k.split("-")[0] == str(chrom)]
                    near = [k for dist, k in sorted(near) if dist <= 3]
                    row = rows[near[0]] if near else None
                    if row is None:
                        line += "  %d-%d not found" % (chrom, snp)
                        failures += 1
                        continue
                    line += "  %d-%d h2(a) %.3f share %.3f" % (chrom, snp, row[0] or 0.0, sa)
                    worst_h2 = max(worst_h2, abs((row[0] or 0.0) - sa))
                    if sd is not None and len(row) > 1:
                        line += " h2(d) %.3f share %.3f" % (row[1] or 0.0, sd)
                        worst_h2 = max(worst_h2, abs((row[1] or 0.0) - sd))
                print(line)
    print("largest |h2 - share| %.3f; largest |V(P) / sample variance - 1| %.1f%%; QTL not found %d"
          % (worst_h2, 100 * worst_vp, failures))


if __name__ == "__main__":
    main()
