#!/usr/bin/env python3
"""Writes a simulated backcross (BC1), doubled-haploid or F2 population with
known QTL as a map file and a data file in Varnex's own formats, plus a note of
the true QTL.

    tools/make-example.py                       # the sample data in examples/
    tools/make-example.py --individuals 250 --chromosomes 4 --markers 50 \
        --out /tmp/bc250                        # a larger population

A QTL is given as CHROMOSOME:POSITION_CM:EFFECT (chromosome counted from 1).
An F2 QTL may carry a dominance effect as well: CHROMOSOME:POSITION_CM:A:D.
In a backcross to the first parent the QTL genotype is QQ or Qq and the
trait value gains EFFECT for QQ; in a DH population it is QQ or qq and the
value gains +EFFECT for QQ and -EFFECT for qq. Either way EFFECT is the
additive effect that the mapping should estimate. In an F2 the genotypes QQ,
Qq and qq gain A - D/2, D/2 and -A - D/2: the heterozygote stands D above the
mid-parent, as in the dominance engines' model. The same seed always gives
the same files.
"""
import argparse
import math
import os
import random


def haldane_r(d_cm):
    return 0.5 * (1.0 - math.exp(-2.0 * d_cm / 100.0))


def parse_qtl(text):
    parts = text.split(":")
    dom = float(parts[3]) if len(parts) > 3 else 0.0
    return int(parts[0]) - 1, float(parts[1]), float(parts[2]), dom


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out", default=None, help="path prefix of the files (default examples/bc_example)")
    ap.add_argument("--population", choices=["BC1", "DH", "F2"], default="BC1")
    ap.add_argument("--individuals", type=int, default=150)
    ap.add_argument("--chromosomes", type=int, default=3)
    ap.add_argument("--markers", type=int, default=11, help="markers per chromosome")
    ap.add_argument("--spacing", type=float, default=10.0, help="mean distance between markers in cM")
    ap.add_argument("--qtl", action="append", default=None,
                    help="CHROMOSOME:POSITION_CM:EFFECT[:DOMINANCE] (default 1:34.5:1.0 and 3:57.5:-0.8)")
    ap.add_argument("--mean", type=float, default=20.0)
    ap.add_argument("--residual-sd", type=float, default=1.0)
    ap.add_argument("--missing-genotypes", type=float, default=0.01, help="share of missing marker genotypes")
    ap.add_argument("--missing-traits", type=int, default=2, help="number of missing trait values")
    ap.add_argument("--seed", type=int, default=20261212)
    a = ap.parse_args()

    here = os.path.dirname(os.path.abspath(__file__))
    out = a.out or os.path.join(here, "..", "examples", "bc_example")
    qtls = [parse_qtl(q) for q in (a.qtl or ["1:34.5:1.0", "3:57.5:-0.8"])]
    if a.markers < 2 or a.chromosomes < 1 or a.individuals < 2:
        ap.error("need at least one chromosome, two markers per chromosome and two individuals")
    if a.population != "F2" and any(q[3] for q in qtls):
        ap.error("a dominance effect needs --population F2")
    for c, pos, _, _ in qtls:
        if not 0 <= c < a.chromosomes:
            ap.error("QTL on chromosome %d: there are %d chromosomes" % (c + 1, a.chromosomes))

    rng = random.Random(a.seed)

    # Map: distances between neighbouring markers, one decimal, spread around the mean spacing.
    gaps = [[round(a.spacing * rng.uniform(0.6, 1.4), 1) for _ in range(a.markers - 1)]
            for _ in range(a.chromosomes)]
    positions = []
    for c in range(a.chromosomes):
        p = [0.0]
        for g in gaps[c]:
            p.append(round(p[-1] + g, 1))
        positions.append(p)
    for c, pos, _, _ in qtls:
        if not 0 < pos < positions[c][-1]:
            ap.error("QTL at %.1f cM lies outside chromosome %d (0 to %.1f cM)" % (pos, c + 1, positions[c][-1]))

    names = [["C%dM%d" % (c + 1, k + 1) for k in range(a.markers)] for c in range(a.chromosomes)]
    inds = ["L%03d" % (i + 1) for i in range(a.individuals)]

    # Genotypes: the number of the first parent's alleles. One gamete of the
    # first parent's type (1) or the other's (0) is walked along each
    # chromosome through the markers and the QTL in map order: in the
    # backcross it joins a gamete of the first parent (1: QQ, 0: Qq), in the DH
    # lines it is doubled (1: QQ, 0: qq); an F2 individual has two such
    # gametes (2: QQ, 1: Qq, 0: qq). BC1 and DH counts are kept as 1/0.
    gametes = 2 if a.population == "F2" else 1
    geno = []   # [individual][chromosome][marker]
    qgeno = []  # [individual][qtl]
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

    other = "H" if a.population == "BC1" else "B"
    values = []
    for i in range(a.individuals):
        y = a.mean + rng.gauss(0.0, a.residual_sd)
        for j, (_, _, eff, dom) in enumerate(qtls):
            if a.population == "BC1":
                y += eff * qgeno[i][j]
            elif a.population == "DH":
                y += eff if qgeno[i][j] else -eff
            else:
                y += (eff - dom / 2, dom / 2, -eff - dom / 2)[2 - qgeno[i][j]]
        values.append("%.3f" % y)
    for i in rng.sample(range(a.individuals), min(a.missing_traits, a.individuals)):
        values[i] = "."

    total = a.chromosomes * a.markers
    os.makedirs(os.path.dirname(os.path.abspath(out)) or ".", exist_ok=True)
    with open(out + ".map", "w") as f:
        f.write("_MapFunction\tH\n_DistanceUnit\tcM\n_Chromosomes\t%d\n" % a.chromosomes)
        f.write("_MarkerNumbers\t%s\n*MapBegin*\n" % "\t".join([str(a.markers)] * a.chromosomes))
        f.write("Marker#\t%s\n" % "\t".join("Ch%d" % (c + 1) for c in range(a.chromosomes)))
        f.write("1\t%s\n" % "\t".join(["0.0"] * a.chromosomes))
        for k in range(a.markers - 1):
            f.write("%d\t%s\n" % (k + 2, "\t".join("%.1f" % gaps[c][k] for c in range(a.chromosomes))))
        f.write("*MapEnd*\n")

    with open(out + ".txt", "w") as f:
        f.write("_Population\t%s\n_Genotypes\t%d\n_Observations\t%d\n" % (a.population, a.individuals, a.individuals))
        f.write("_TotalMarker\t%d\n_TraitNumber\t1\n" % total)
        f.write("_MarkerCode\tP1=A\tP2=B%s\n" % ("\tF1=H" if a.population != "DH" else ""))
        f.write("_Environments\tno\n_Replications\tno\n*MarkerBegin*\n")
        f.write("#ind\t%s;\n" % "\t".join(n for chrom in names for n in chrom))
        for i, ind in enumerate(inds):
            codes = []
            for c in range(a.chromosomes):
                for k in range(a.markers):
                    if rng.random() < a.missing_genotypes:
                        codes.append(".")
                    elif a.population == "F2":
                        codes.append("BHA"[geno[i][c][k]])
                    else:
                        codes.append("A" if geno[i][c][k] else other)
            f.write("%s\t%s;\n" % (ind, "\t".join(codes)))
        f.write("*MarkerEnd*\n*TraitBegin*\nind\tTrait1;\n")
        for ind, v in zip(inds, values):
            f.write("%s\t%s;\n" % (ind, v))
        f.write("*TraitEnd*\n")

    with open(out + ".qtl", "w") as f:
        f.write("# True QTL of %s.txt (%s, %d individuals, seed %d)\n"
                % (os.path.basename(out), a.population, a.individuals, a.seed))
        f.write("# chromosome\tposition_cM\tleft_marker\tright_marker\tadditive_effect%s\n"
                % ("\tdominance_effect" if a.population == "F2" else ""))
        for c, pos, eff, dom in qtls:
            k = max(i for i, p in enumerate(positions[c]) if p <= pos)
            f.write("%d\t%.1f\t%s\t%s\t%g" % (c + 1, pos, names[c][k], names[c][min(k + 1, a.markers - 1)], eff))
            f.write("\t%g\n" % dom if a.population == "F2" else "\n")


if __name__ == "__main__":
    main()
