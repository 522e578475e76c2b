#!/usr/bin/env python3
"""Writes a simulated DH or F2 population observed in several environments
(optionally with replications) as a map file and a data file in Varnex's own
formats, plus a note of the true QTL effects per environment.

    tools/make-env-example.py --population DH --environments 3 \
        --qtl 2:35.0:1.5,0.5,-0.5 --out tests/data/environment/dh_env3

A QTL is CHROMOSOME:POSITION_CM:A1,A2,...[:D1,D2,...]: its additive effect in
every environment (and, in an F2, its dominance effect in every environment).
The general effect the mapping should estimate is the mean over the
environments, the interaction effect of environment j the difference to it.
A DH line gains +A for QQ and -A for qq; an F2 individual gains A - D/2, D/2
and -A - D/2 for QQ, Qq and qq. Every environment adds its own mean and every
replication label its own block effect. The same seed always gives the same files.
"""
import argparse
import math
import os
import random


def haldane_r(d_cm):
    return 0.5 * (1.0 - math.exp(-2.0 * d_cm / 100.0))


def parse_qtl(text, envs):
    parts = text.split(":")
    a = [float(v) for v in parts[2].split(",")]
    d = [float(v) for v in parts[3].split(",")] if len(parts) > 3 else [0.0] * len(a)
    if len(a) != envs or len(d) != envs:
        raise SystemExit("QTL %s: give one effect per environment (%d)" % (text, envs))
    return int(parts[0]) - 1, float(parts[1]), a, d


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out", required=True, help="path prefix of the files")
    ap.add_argument("--population", choices=["DH", "F2"], default="DH")
    ap.add_argument("--individuals", type=int, default=120)
    ap.add_argument("--chromosomes", type=int, default=3)
    ap.add_argument("--markers", type=int, default=9, help="markers per chromosome")
    ap.add_argument("--spacing", type=float, default=10.0)
    ap.add_argument("--environments", type=int, default=3)
    ap.add_argument("--env-means", default=None, help="mean of every environment, comma separated")
    ap.add_argument("--replications", type=int, default=1)
    ap.add_argument("--block-sd", type=float, default=0.0, help="sd of the block effects")
    ap.add_argument("--blocks", action="store_true", help="declare the replications as blocks (YES B)")
    ap.add_argument("--qtl", action="append", required=True)
    ap.add_argument("--residual-sd", type=float, default=1.0)
    ap.add_argument("--seed", type=int, default=20261212)
    a = ap.parse_args()

    E, R = a.environments, a.replications
    qtls = [parse_qtl(q, E) for q in a.qtl]
    means = [float(v) for v in a.env_means.split(",")] if a.env_means else [20.0 + 2.0 * j for j in range(E)]
    rng = random.Random(a.seed)

    gaps = [[round(a.spacing * rng.uniform(0.6, 1.4), 1) for _ in range(a.markers - 1)]
            for _ in range(a.chromosomes)]
    positions = []
    for c in range(a.chromosomes):
        p = [0.0]
        for g in gaps[c]:
            p.append(round(p[-1] + g, 1))
        positions.append(p)
    names = [["C%dM%d" % (c + 1, k + 1) for k in range(a.markers)] for c in range(a.chromosomes)]
    inds = ["L%03d" % (i + 1) for i in range(a.individuals)]

    # Count of the first parent's alleles at every marker and QTL: one gamete
    # (doubled) in a DH line, two in an F2 individual.
    gametes = 2 if a.population == "F2" else 1
    geno, qgeno = [], []
    for _ in inds:
        per_chrom, per_qtl = [], [0] * len(qtls)
        for c in range(a.chromosomes):
            loci = [(positions[c][k], "m", k) for k in range(a.markers)]
            loci += [(pos, "q", j) for j, (qc, pos, _, _) in enumerate(qtls) if qc == c]
            loci.sort(key=lambda x: (x[0], x[1] == "m"))
            marks = [0] * a.markers
            for _g in range(gametes):
                g = 1 if rng.random() < 0.5 else 0
                last = loci[0][0]
                for pos, kind, k in loci:
                    if rng.random() < haldane_r(pos - last):
                        g = 1 - g
                    last = pos
                    if kind == "m":
                        marks[k] += g
                    else:
                        per_qtl[k] += g
            per_chrom.append(marks)
        geno.append(per_chrom)
        qgeno.append(per_qtl)

    # A block is a replication label: the engines' block design has one
    # column per label, so a label carries the same effect in every
    # environment.
    blocks = [rng.gauss(0.0, a.block_sd) for _ in range(R)]
    rows = []
    for j in range(E):
        for r in range(R):
            for i, ind in enumerate(inds):
                y = means[j] + blocks[r] + rng.gauss(0.0, a.residual_sd)
                for q, (_, _, A, D) in enumerate(qtls):
                    if a.population == "DH":
                        y += A[j] if qgeno[i][q] else -A[j]
                    else:
                        y += (A[j] - D[j] / 2, D[j] / 2, -A[j] - D[j] / 2)[2 - qgeno[i][q]]
                rows.append(("E%d" % (j + 1), "R%d" % (r + 1), ind, "%.3f" % y))

    total = a.chromosomes * a.markers
    os.makedirs(os.path.dirname(os.path.abspath(a.out)) or ".", exist_ok=True)
    with open(a.out + ".map", "w") as f:
        f.write("_MapFunction\tH\n_DistanceUnit\tcM\n_Chromosomes\t%d\n" % a.chromosomes)
        f.write("_MarkerNumbers\t%s\n*MapBegin*\n" % "\t".join([str(a.markers)] * a.chromosomes))
        f.write("Marker#\t%s\n" % "\t".join("Ch%d" % (c + 1) for c in range(a.chromosomes)))
        f.write("1\t%s\n" % "\t".join(["0.0"] * a.chromosomes))
        for k in range(a.markers - 1):
            f.write("%d\t%s\n" % (k + 2, "\t".join("%.1f" % gaps[c][k] for c in range(a.chromosomes))))
        f.write("*MapEnd*\n")

    with open(a.out + ".txt", "w") as f:
        f.write("_Population\t%s\n_Genotypes\t%d\n_Observations\t%d\n" % (a.population, len(inds), len(rows)))
        f.write("_TotalMarker\t%d\n_TraitNumber\t1\n" % total)
        f.write("_MarkerCode\tP1=A\tP2=B%s\n" % ("\tF1=H" if a.population == "F2" else ""))
        f.write("_Environments\tyes\n")
        f.write("_Replications\t%s\n" % (("yes\tB" if a.blocks else "yes") if R > 1 else "no"))
        f.write("*MarkerBegin*\n#ind\t%s;\n" % "\t".join(n for chrom in names for n in chrom))
        for i, ind in enumerate(inds):
            codes = []
            for c in range(a.chromosomes):
                for k in range(a.markers):
                    codes.append(("BHA" if a.population == "F2" else "BA")[geno[i][c][k]])
            f.write("%s\t%s;\n" % (ind, "\t".join(codes)))
        f.write("*MarkerEnd*\n*TraitBegin*\n")
        f.write("env\t%sind\tTrait1;\n" % ("rep\t" if R > 1 else ""))
        for env, rep, ind, y in rows:
            f.write("%s\t%s%s\t%s;\n" % (env, rep + "\t" if R > 1 else "", ind, y))
        f.write("*TraitEnd*\n")

    with open(a.out + ".qtl", "w") as f:
        f.write("# True QTL of %s.txt (%s, %d individuals, %d environments, %d replications, seed %d)\n"
                % (os.path.basename(a.out), a.population, len(inds), E, R, a.seed))
        f.write("# chromosome\tposition_cM\tleft_marker\tright_marker\tA\tAE1..AE%d%s\n"
                % (E, "\tD\tDE1..DE%d" % E if a.population == "F2" else ""))
        for c, pos, A, D in qtls:
            k = max(i for i, p in enumerate(positions[c]) if p <= pos)
            ga, gd = sum(A) / E, sum(D) / E
            cells = ["%g" % ga] + ["%g" % (v - ga) for v in A]
            if a.population == "F2":
                cells += ["%g" % gd] + ["%g" % (v - gd) for v in D]
            f.write("%d\t%.1f\t%s\t%s\t%s\n" % (c + 1, pos, names[c][k], names[c][min(k + 1, a.markers - 1)],
                                                  "\t".join(cells)))


if __name__ == "__main__":
    main()
