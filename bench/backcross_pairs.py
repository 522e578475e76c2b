#!/usr/bin/env python3
"""Power and false positives of the default run for epistatic pairs (and
triplets) in backcrosses.

Simulates backcrosses with tools/make-example.py (10 chromosomes x 11
markers 10 cM apart, 300 lines, an additive QTL at 3@40 and a pure
additive-by-additive pair at 2@30 x 7@70: trait += i u1 u2, u = +1 for the P1
type and -1 for the heterozygote, i = 0.45, a regression t of about 7), maps
them with the default run and counts the seeds whose report shows the pair
(both loci within 10 cM, AA of the planted sign). The same data written as
SNP files go through `--VNX 1` (also counted on the right chromosome pair
alone, a SNP road placing a locus at a SNP; and the same seeds written as a
DH population, whose codes are centred, for comparison); the same design in
two environments through
tools/make-env-example.py; null backcrosses (no pair) count the seeds that
report any pair, on the interval road and as SNP files. --triplets adds
backcrosses and RILs with a planted triplet mapped with "T 3D".

Every seed the SNP road misses is explained by least squares done here,
apart from the engines: the pair F of the centred product of every SNP pair
of the two planted chromosomes, against the mean and the road's 1D QTL (the
road's own test), tells whether the best SNP pair lies below the road's
critical p 0.001 / floor(n^2 / 2), lies more than 10 cM from a planted
locus, or was there and lost in the selection or the full model. --snp-only
maps only the SNP files (many seeds quickly).

    bench/backcross_pairs.py [--varnex build/apps/varnex] [--seeds 10] [--nulls 20] [--triplets 5]
                             [--snp-only]
"""
import argparse
import math
import os
import re
import subprocess
import sys
import tempfile

import snp_heritability

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PAIR = (2, 30.0, 7, 70.0)


def run(cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def marker_positions(path):
    """Positions (cM) of the markers of a map file: pos[chromosome][k], both from 1."""
    lines = open(path).read().split("*MapBegin*")[1].split("*MapEnd*")[0].strip().splitlines()[1:]
    pos = {}
    for line in lines:
        cells = line.split()
        for c, gap in enumerate(cells[1:], start=1):
            row = pos.setdefault(c, [None])
            row.append((row[-1] or 0.0) + float(gap) if len(row) > 1 else float(gap))
    return pos


def pairs_of(report, snp=None):
    """Rows of the _2D_effect block: (chrom_i, pos_i, chrom_j, pos_j, AA);
    for a SNP report snp holds the marker positions of the map."""
    if "_2D_effect" not in report:
        return []
    block = report[report.index("_2D_effect"):].split("\n\n")[0].splitlines()[2:]
    rows = []
    for line in block:
        c = line.split()
        if snp:
            # QTL_i SNPID_i QTL_j SNPID_j AA, the SNPs being the markers of the map.
            ci, mi = (int(v) for v in re.match(r"C(\d+)M(\d+)", c[1]).groups())
            cj, mj = (int(v) for v in re.match(r"C(\d+)M(\d+)", c[3]).groups())
            rows.append((ci, snp[ci][mi], cj, snp[cj][mj], float(c[4])))
        else:
            rows.append((int(c[0].split("-")[0]), float(c[2]), int(c[4].split("-")[0]), float(c[6]), float(c[8])))
    return rows


def found(rows, pair, sign):
    c1, p1, c2, p2 = pair
    return any(ci == c1 and cj == c2 and abs(pi - p1) <= 10 and abs(pj - p2) <= 10 and aa * sign > 0
               for ci, pi, cj, pj, aa in rows)


def on_chromosomes(rows, pair, sign):
    c1, _, c2, _ = pair
    return any(ci == c1 and cj == c2 and aa * sign > 0 for ci, _, cj, _, aa in rows)


def beta_cf(a, b, x):
    """Continued fraction of the incomplete beta function (Lentz)."""
    tiny = 1e-300
    c, d = 1.0, 1.0 - (a + b) * x / (a + 1.0)
    d = 1.0 / (d if abs(d) > tiny else tiny)
    h = d
    for m in range(1, 400):
        for num in (m * (b - m) * x / ((a + 2 * m - 1) * (a + 2 * m)),
                    -(a + m) * (a + b + m) * x / ((a + 2 * m) * (a + 2 * m + 1))):
            d = 1.0 + num * d
            d = 1.0 / (d if abs(d) > tiny else tiny)
            c = 1.0 + num / c
            c = c if abs(c) > tiny else tiny
            h *= d * c
        if abs(d * c - 1.0) < 1e-14:
            break
    return h


def f_upper(f, d1, d2):
    """Upper tail probability of F(d1, d2) at f."""
    x = d2 / (d2 + d1 * f)
    a, b = d2 / 2.0, d1 / 2.0
    if x <= 0.0:
        return 0.0
    if x >= 1.0:
        return 1.0
    bt = math.exp(math.lgamma(a + b) - math.lgamma(a) - math.lgamma(b) + a * math.log(x) + b * math.log(1 - x))
    if x < (a + 1) / (a + b + 2):
        return bt * beta_cf(a, b, x) / a
    return 1.0 - bt * beta_cf(b, a, 1 - x) / b


def read_snp_codes(prefix):
    """SNP names, additive codes per SNP (None missing; A 1, H 0, B -1) and
    trait values of the individuals with a value."""
    names, letters, y = snp_heritability.read_snp_files(prefix)
    inds = [ind for ind in letters if ind in y]
    value = {"A": 1.0, "H": 0.0, "B": -1.0}
    codes = [[value.get(letters[ind][k]) for ind in inds] for k in range(len(names))]
    return names, codes, [y[ind] for ind in inds]


def pair_test(codes, y, background, i, j, backcross):
    """F and p of the product of SNPs i and j (centred codes: 2 x code - 1 in
    a backcross) against the mean and the background SNPs, on the
    individuals observed at all of them."""
    keep = [r for r in range(len(y)) if all(codes[k][r] is not None for k in background + [i, j])]
    centre = (lambda v: 2.0 * v - 1.0) if backcross else (lambda v: v)
    cols = [[1.0] * len(keep)] + [[codes[k][r] for r in keep] for k in background]
    basis = []
    for col in cols:
        v = list(col)
        for q in basis:
            d = sum(a * b for a, b in zip(v, q))
            v = [a - d * b for a, b in zip(v, q)]
        norm = math.sqrt(sum(a * a for a in v))
        if norm > 1e-9:
            basis.append([a / norm for a in v])

    def resid(v):
        v = list(v)
        for q in basis:
            d = sum(a * b for a, b in zip(v, q))
            v = [a - d * b for a, b in zip(v, q)]
        return v

    ry = resid([y[r] for r in keep])
    rx = resid([centre(codes[i][r]) * centre(codes[j][r]) for r in keep])
    sxx = sum(a * a for a in rx)
    if sxx < 1e-9:
        return 0.0, 1.0
    ssr = sum(a * b for a, b in zip(ry, rx)) ** 2 / sxx
    df2 = len(keep) - len(basis) - 1
    f = ssr / ((sum(a * a for a in ry) - ssr) / df2)
    return f, f_upper(f, 1, df2)


def snp_miss_reason(prefix, report, pair, backcross):
    """Why the SNP road reports no pair within 10 cM of the planted one."""
    names, codes, y = read_snp_codes(prefix)
    pos = marker_positions(prefix + ".map")
    background = []
    if "_1D_effect" in report:
        for line in report[report.index("_1D_effect"):].split("\n\n")[0].splitlines()[2:]:
            background.append(names.index(line.split()[1]))
    c1, p1, c2, p2 = pair
    best = None
    for m1 in range(1, len(pos[c1])):
        for m2 in range(1, len(pos[c2])):
            i, j = names.index("C%dM%d" % (c1, m1)), names.index("C%dM%d" % (c2, m2))
            f, p = pair_test(codes, y, background, i, j, backcross)
            if best is None or f > best[0]:
                best = (f, p, m1, m2)
    f, p, m1, m2 = best
    n = len(names)
    crit = 0.001 / float(n * n // 2)
    off = max(abs(pos[c1][m1] - p1), abs(pos[c2][m2] - p2))
    where = "C%dM%d x C%dM%d (F %.1f, p %.2g, %.1f cM off)" % (c1, m1, c2, m2, f, p, off)
    if p > crit:
        return "best SNP pair %s below the critical p %.3g" % (where, crit)
    if off > 10:
        return "best SNP pair %s lies more than 10 cM from a planted locus" % where
    return "best SNP pair %s is above the critical p and within 10 cM: lost in the selection or full model" % where


def triplet_found(report, loci):
    if "_3D_effect" not in report:
        return False
    block = report[report.index("_3D_effect"):].split("\n\n")[0].splitlines()[2:]
    for line in block:
        c = line.split()
        got = sorted((int(c[k].split("-")[0]), float(c[k + 2])) for k in (0, 4, 8))
        if all(g[0] == l[0] and abs(g[1] - l[1]) <= 10 for g, l in zip(got, sorted(loci))):
            return True
    return False


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--varnex", default=os.path.join(ROOT, "build", "apps", "varnex"))
    ap.add_argument("--seeds", type=int, default=10)
    ap.add_argument("--nulls", type=int, default=20)
    ap.add_argument("--triplets", type=int, default=0)
    ap.add_argument("--threads", default="4")
    ap.add_argument("--snp-only", action="store_true", help="map only the SNP files")
    ap.add_argument("--markers", default="11", help="markers per chromosome of the pair populations")
    ap.add_argument("--spacing", default="10", help="their mean spacing (cM)")
    a = ap.parse_args()
    make = [sys.executable, os.path.join(ROOT, "tools", "make-example.py")]
    make_env = [sys.executable, os.path.join(ROOT, "tools", "make-env-example.py")]
    design = ["--individuals", "300", "--chromosomes", "10", "--markers", a.markers, "--spacing", a.spacing]
    vnx = [a.varnex, "--threads", a.threads]
    counts = {"interval": 0, "snp": 0, "snp_chrom": 0, "snp_dh": 0, "env2": 0, "null": 0, "null_snp": 0,
              "tri_bc": 0, "tri_ril": 0}
    with tempfile.TemporaryDirectory() as tmp:
        for seed in range(1, a.seeds + 1):
            p = os.path.join(tmp, "bc%d" % seed)
            run(make + design + ["--qtl", "3:40:0.5", "--epistasis", "2:30:7:70:0.45", "--seed", str(seed),
                                 "--snp-files", "--out", p])
            run(vnx + ["--VNX", "1", "--map", p + ".geno", "--txt", p + ".pheno", "--out", p + "_snp.pre"])
            snp_report = open(p + "_snp.pre").read()
            snp = pairs_of(snp_report, snp=marker_positions(p + ".map"))
            counts["snp"] += found(snp, PAIR, 1)
            counts["snp_chrom"] += on_chromosomes(snp, PAIR, 1)
            if not found(snp, PAIR, 1):
                print("seed %2d  SNP road: %s" % (seed, snp_miss_reason(p, snp_report, PAIR, True)), flush=True)
            d = os.path.join(tmp, "dh%d" % seed)
            run(make + design + ["--population", "DH", "--qtl", "3:40:0.5", "--epistasis", "2:30:7:70:0.45",
                                 "--seed", str(seed), "--snp-files", "--out", d])
            run(vnx + ["--VNX", "1", "--map", d + ".geno", "--txt", d + ".pheno", "--out", d + "_snp.pre"])
            dh = pairs_of(open(d + "_snp.pre").read(), snp=marker_positions(d + ".map"))
            counts["snp_dh"] += found(dh, PAIR, 1)
            if a.snp_only:
                print("seed %2d  SNP %s  DH SNP %s" % (seed, [(r[0], round(r[1], 1), r[2], round(r[3], 1), r[4])
                                                              for r in snp],
                                                      [(r[0], round(r[1], 1), r[2], round(r[3], 1), r[4])
                                                       for r in dh]), flush=True)
                continue
            run(vnx + ["--map", p + ".map", "--txt", p + ".txt", "--out", p + ".pre"])
            itv = pairs_of(open(p + ".pre").read())
            counts["interval"] += found(itv, PAIR, 1)
            e = os.path.join(tmp, "env%d" % seed)
            run(make_env + ["--population", "BC1", "--environments", "2", "--individuals", "300", "--chromosomes",
                            "10", "--markers", "11", "--qtl", "3:40:0.5,0.5", "--epistasis",
                            "2:30:7:70:0.45,0.45", "--seed", str(seed), "--out", e])
            run(vnx + ["--map", e + ".map", "--txt", e + ".txt", "--out", e + ".pre"])
            env = pairs_of(open(e + ".pre").read())
            counts["env2"] += found(env, PAIR, 1)
            print("seed %2d  interval %s  SNP %s  two environments %s" % (
                seed, [(r[0], r[1], r[2], r[3], r[4]) for r in itv], [(r[0], r[1], r[2], r[3], r[4]) for r in snp],
                [(r[0], r[1], r[2], r[3], r[4]) for r in env]), flush=True)
        for seed in range(1, a.nulls + 1):
            p = os.path.join(tmp, "null%d" % seed)
            run(make + design + ["--qtl", "3:40:0.5", "--seed", str(1000 + seed), "--snp-files", "--out", p])
            run(vnx + ["--VNX", "1", "--map", p + ".geno", "--txt", p + ".pheno", "--out", p + "_snp.pre"])
            rows = pairs_of(open(p + "_snp.pre").read(), snp=marker_positions(p + ".map"))
            counts["null_snp"] += bool(rows)
            if rows:
                print("null seed %d reports on the SNP road %s" % (1000 + seed, rows), flush=True)
            if a.snp_only:
                continue
            run(vnx + ["--map", p + ".map", "--txt", p + ".txt", "--out", p + ".pre"])
            rows = pairs_of(open(p + ".pre").read())
            counts["null"] += bool(rows)
            if rows:
                print("null seed %d reports %s" % (1000 + seed, rows), flush=True)
        # The triplet search builds on mapped pairs and QTL: the loci carry a
        # QTL and a pair besides the triplet (as in tests/data/triplet).
        loci = [(1, 25.0), (2, 55.0), (3, 45.0)]
        for seed in range(1, 0 if a.snp_only else a.triplets + 1):
            for pop, key in (("BC1", "tri_bc"), ("DH", "tri_ril")):
                p = os.path.join(tmp, "tri_%s_%d" % (pop, seed))
                run(make + ["--population", pop, "--individuals", "200", "--chromosomes", "3", "--markers", "10",
                            "--qtl", "3:45:0.8", "--epistasis", "1:25:2:55:0.8", "--triplet", "1:25:2:55:3:45:0.8",
                            "--population-words", "T 3D", "--seed", str(seed), "--out", p])
                if pop == "DH":
                    text = open(p + ".txt").read().replace("_Population\tDH", "_Population\tRIL", 1)
                    open(p + ".txt", "w").write(text)
                run(vnx + ["--map", p + ".map", "--txt", p + ".txt", "--out", p + ".pre"])
                counts[key] += triplet_found(open(p + ".pre").read(), loci)
    print("pair found: interval %d/%d, SNP %d/%d (on the right chromosomes %d/%d; the same seeds as DH %d/%d), "
          "two environments %d/%d; null backcrosses with a pair %d/%d (SNP road %d/%d)"
          % (counts["interval"], a.seeds, counts["snp"], a.seeds, counts["snp_chrom"], a.seeds, counts["snp_dh"],
             a.seeds, counts["env2"], a.seeds, counts["null"], a.nulls, counts["null_snp"], a.nulls))
    if a.triplets:
        print("triplet found with T 3D: backcross %d/%d, RIL %d/%d"
              % (counts["tri_bc"], a.triplets, counts["tri_ril"], a.triplets))


if __name__ == "__main__":
    main()
