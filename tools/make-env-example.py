#!/usr/bin/env python3
"""Writes a simulated DH, F2 or backcross (BC1) population observed in several environments
(optionally with replications) as a map file and a data file in Varnex's own
formats, plus a note of the true QTL effects per environment.

    tools/make-env-example.py --population DH --environments 3 \
        --qtl 2:35.0:1.5,0.5,-0.5 --out /tmp/dh_env3

A QTL is CHROMOSOME:POSITION_CM:A1,A2,...[:D1,D2,...]: its additive effect in
every environment (and, in an F2, its dominance effect in every environment).
The general effect the mapping should estimate is the mean over the
environments, the interaction effect of environment j the difference to it.
A DH line gains +A for QQ and -A for qq; an F2 individual gains A - D/2, D/2
and -A - D/2 for QQ, Qq and qq; a backcross individual gains A for QQ. Every environment adds its own mean and every
replication label its own block effect. The same seed always gives the same files.

An epistatic pair is C1:POS1:C2:POS2:AA1,...,AAm[:DD1,...,DDm] (repeatable):
two loci of its own with an additive-by-additive (and, in an F2,
dominance-by-dominance) effect in every environment, coded as the engines code
a locus (x_A 1, 0, -1 and x_D -0.5, 0.5, -0.5 for QQ, Qq, qq; in a backcross
the centred x_A 1, -1 for QQ, Qq, a pure interaction); the note lists
its general effect and the environments' deviations after the QTL. Runs
without it write the same files as before.

A triplet is C1:POS1:C2:POS2:C3:POS3:AAA1,...,AAAm (repeatable): three loci
of their own with an additive-by-additive-by-additive effect AAA x_A1 x_A2 x_A3
in every environment (a locus at the position of another shares its
genotypes), listed in the note after the pairs like them. --population-words
"T" or "T 3D" writes those words after the population name (triplet mapping,
with the 3D scan). Runs without them write the same files as before.
The commands that made the test populations are in tools/README.md.

--traits 2 (or 3) adds traits of the same lines, each with a residual drawn
from a generator of its own; --groups "1+2" writes the trait groups on the
"_TraitNumber" line for joint analysis. The environment lists of a QTL or a
pair may be given per trait, split by "/": --qtl 2:35.0:1.5,0.5,-0.5/0.8,0.8,0.8
(a list without "/" serves the first trait, and later traits take half of it
for a QTL and nothing for a pair; the note lists every trait's effects,
split by "/" in trait order). --residual-corr R correlates the
residuals of every two traits by R. With two or more traits the note ends
with the planted (unlinked loci) and realised genetic and residual
correlations of every two traits. Runs without these write the same files as
before.
"""
import argparse
import os
import random

import simpop


def env_lists(text, envs, traits, what, later):
    """The per-environment effects of every trait from "a1,a2,.../b1,b2,...";
    a single list serves trait 1, later traits take later(list)."""
    lists = [[float(v) for v in part.split(",")] for part in text.split("/")]
    if len(lists) == 1:
        lists += [later(lists[0]) for _ in range(traits - 1)]
    if len(lists) != traits:
        raise SystemExit("%s: give one list of effects per trait (%d)" % (what, traits))
    if any(len(v) != envs for v in lists):
        raise SystemExit("%s: give one effect per environment (%d)" % (what, envs))
    return lists


def parse_qtl(text, envs, traits=1):
    """Chromosome, position and trait 1's A and D lists, then every trait's."""
    parts = text.split(":")
    half = lambda v: [x / 2 for x in v]
    a = env_lists(parts[2], envs, traits, "QTL %s" % text, half)
    d = env_lists(parts[3], envs, traits, "QTL %s" % text, half) if len(parts) > 3 else [[0.0] * envs] * traits
    return (int(parts[0]) - 1, float(parts[1]), a[0], d[0]), list(zip(a, d))


def parse_epistasis(text, envs, traits=1):
    parts = text.split(":")
    if len(parts) not in (5, 6):
        raise SystemExit("an epistatic pair is C1:POS1:C2:POS2:AA1,...[:DD1,...], not %r" % text)
    none = lambda v: [0.0] * len(v)
    aa = env_lists(parts[4], envs, traits, "pair %s" % text, none)
    dd = env_lists(parts[5], envs, traits, "pair %s" % text, none) if len(parts) > 5 else [[0.0] * envs] * traits
    return ((int(parts[0]) - 1, float(parts[1]), int(parts[2]) - 1, float(parts[3]), aa[0], dd[0]),
            list(zip(aa, dd)))


def parse_triplet(text, envs):
    parts = text.split(":")
    if len(parts) != 7:
        raise SystemExit("a triplet is C1:POS1:C2:POS2:C3:POS3:AAA1,..., not %r" % text)
    aaa = [float(v) for v in parts[6].split(",")]
    if len(aaa) != envs:
        raise SystemExit("triplet %s: give one effect per environment (%d)" % (text, envs))
    return [(int(parts[2 * m]) - 1, float(parts[2 * m + 1])) for m in range(3)], aaa


def locus_codes(population, count):
    """x_A and x_D of a locus from the count of the first parent's alleles."""
    if population == "BC1":
        return (1.0 if count else -1.0), 0.0  # QQ or Qq, centred
    genotype = (0 if count else 2) if population == "DH" else 2 - count  # QQ, Qq, qq
    return (1.0, 0.0, -1.0)[genotype], (-0.5, 0.5, -0.5)[genotype]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out", required=True, help="path prefix of the files")
    ap.add_argument("--population", choices=["DH", "F2", "BC1"], default="DH")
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
    ap.add_argument("--epistasis", action="append", default=None,
                    help="C1:POS1:C2:POS2:AA1,...,AAm[:DD1,...,DDm], a pair of two loci of its own")
    ap.add_argument("--triplet", action="append", default=None,
                    help="C1:POS1:C2:POS2:C3:POS3:AAA1,...,AAAm, three loci of their own")
    ap.add_argument("--population-words", choices=["T", "T 3D"], default=None,
                    help="words after the population name: triplet mapping, with the 3D scan")
    ap.add_argument("--residual-sd", type=float, default=1.0)
    ap.add_argument("--seed", type=int, default=20261212)
    ap.add_argument("--traits", type=int, choices=[1, 2, 3], default=1)
    ap.add_argument("--groups", default=None, help='trait groups, e.g. "1+2" or "1 2 1+2"')
    ap.add_argument("--residual-corr", type=float, default=None,
                    help="correlation of the residuals of every two traits")
    a = ap.parse_args()

    E, R = a.environments, a.replications
    T = a.traits
    parsed = [parse_qtl(q, E, T) for q in a.qtl]
    qtls = [q for q, _ in parsed]
    qtl_traits = [per for _, per in parsed]
    parsed = [parse_epistasis(p, E, T) for p in (a.epistasis or [])]
    epis = [e for e, _ in parsed]
    epi_traits = [per for _, per in parsed]
    trait_line = str(T)
    if a.groups is not None:
        if T < 2:
            raise SystemExit("--groups needs --traits 2 or 3")
        for g in a.groups.split():
            if not all(n.isdigit() and 1 <= int(n) <= T for n in g.replace(",", "+").split("+")):
                raise SystemExit("the group %r names no trait from 1 to %d" % (g, T))
        trait_line += "\t" + "\t".join(a.groups.split())
    if a.residual_corr is not None and T < 2:
        raise SystemExit("--residual-corr needs --traits 2 or 3")
    try:
        factor = simpop.equicorrelation_factor(T, a.residual_corr) if a.residual_corr is not None else None
    except ValueError as err:
        raise SystemExit(str(err))
    rngs = [random.Random(a.seed + (104729, 130363)[k - 1]) for k in range(1, T)]
    for c1, _, c2, _, _, dd in epis:
        if not (0 <= c1 < a.chromosomes and 0 <= c2 < a.chromosomes):
            raise SystemExit("epistatic locus outside chromosomes 1 to %d" % a.chromosomes)
        if a.population != "F2" and any(dd):
            raise SystemExit("dominance-by-dominance effects need --population F2")
    triplets = [parse_triplet(t, E) for t in (a.triplet or [])]
    for loci3, _ in triplets:
        for c, _ in loci3:
            if not 0 <= c < a.chromosomes:
                raise SystemExit("triplet locus outside chromosomes 1 to %d" % a.chromosomes)
    means = [float(v) for v in a.env_means.split(",")] if a.env_means else [20.0 + 2.0 * j for j in range(E)]
    rng = random.Random(a.seed)

    gaps, positions = simpop.random_map(rng, a.chromosomes, a.markers, a.spacing)
    names = simpop.marker_names(a.chromosomes, a.markers)
    inds = simpop.individual_names(a.individuals)

    # Count of the first parent's alleles at every marker and QTL: one gamete
    # (doubled) in a DH line, or joined by a first parent's gamete in a
    # backcross; two in an F2 individual.
    gametes = 2 if a.population == "F2" else 1
    loci = [(c, pos) for c, pos, _, _ in qtls]
    for c1, p1, c2, p2, _, _ in epis:
        loci += [(c1, p1), (c2, p2)]
    for loci3, _ in triplets:
        loci += loci3
    geno, qgeno = simpop.walk_genotypes(rng, positions, loci, gametes, a.individuals)

    # A block is a replication label: the engines' block design has one
    # column per label, so a label carries the same effect in every
    # environment.
    blocks = [rng.gauss(0.0, a.block_sd) for _ in range(R)]
    rows = []
    # For the note: every line's genetic value of every trait averaged over
    # the environments, and every observation's residual.
    genetic = [[0.0] * len(inds) for _ in range(T)]
    residuals = [[] for _ in range(T)]
    for j in range(E):
        for r in range(R):
            for i, ind in enumerate(inds):
                draws = [rng.gauss(0.0, a.residual_sd)]
                y = means[j] + blocks[r] + draws[0]
                for q, (_, _, A, D) in enumerate(qtls):
                    y += simpop.qtl_value(a.population, qgeno[i][q], A[j], D[j])
                for k, (_, _, _, _, AA, DD) in enumerate(epis):
                    xa1, xd1 = locus_codes(a.population, qgeno[i][len(qtls) + 2 * k])
                    xa2, xd2 = locus_codes(a.population, qgeno[i][len(qtls) + 2 * k + 1])
                    y += AA[j] * xa1 * xa2 + DD[j] * xd1 * xd2
                first = len(qtls) + 2 * len(epis)
                for k, (_, AAA) in enumerate(triplets):
                    x = [locus_codes(a.population, qgeno[i][first + 3 * k + m])[0] for m in range(3)]
                    y += AAA[j] * x[0] * x[1] * x[2]
                if r == 0:
                    genetic[0][i] += (y - means[j] - blocks[r] - draws[0]) / E
                residuals[0].append(draws[0])
                values = ["%.3f" % y]
                # Later traits: their own draws (correlated with the first
                # trait's when asked) and effects; triplets act on trait 1.
                for t in range(1, T):
                    draws.append(rngs[t - 1].gauss(0.0, a.residual_sd))
                    residual = draws[t] if factor is None else simpop.correlated(factor, t, draws)
                    y = means[j] + blocks[r] + residual
                    for q in range(len(qtls)):
                        A, D = qtl_traits[q][t]
                        y += simpop.qtl_value(a.population, qgeno[i][q], A[j], D[j])
                    for k in range(len(epis)):
                        AA, DD = epi_traits[k][t]
                        xa1, xd1 = locus_codes(a.population, qgeno[i][len(qtls) + 2 * k])
                        xa2, xd2 = locus_codes(a.population, qgeno[i][len(qtls) + 2 * k + 1])
                        y += AA[j] * xa1 * xa2 + DD[j] * xd1 * xd2
                    if r == 0:
                        genetic[t][i] += (y - means[j] - blocks[r] - residual) / E
                    residuals[t].append(residual)
                    values.append("%.3f" % y)
                rows.append(("E%d" % (j + 1), "R%d" % (r + 1), ind, "\t".join(values)))

    os.makedirs(os.path.dirname(os.path.abspath(a.out)) or ".", exist_ok=True)
    simpop.write_map(a.out + ".map", gaps)

    with open(a.out + ".txt", "w") as f:
        # One environment is declared "no" and has no environment column:
        # the reader refuses a single environment declared "yes".
        simpop.write_data_head(f, a.population, len(inds), len(rows), names, "yes" if E > 1 else "no",
                               ("yes\tB" if a.blocks else "yes") if R > 1 else "no", trait_line,
                               words=a.population_words or "")
        for i, ind in enumerate(inds):
            codes = []
            for c in range(a.chromosomes):
                for k in range(a.markers):
                    codes.append(simpop.genotype_code(a.population, geno[i][c][k]))
            f.write("%s\t%s;\n" % (ind, "\t".join(codes)))
        f.write("*MarkerEnd*\n*TraitBegin*\n")
        f.write("%s%sind\tTrait1%s;\n" % ("env\t" if E > 1 else "", "rep\t" if R > 1 else "",
                                           "".join("\tTrait%d" % (t + 1) for t in range(1, T))))
        for env, rep, ind, y in rows:
            f.write("%s%s%s\t%s;\n" % (env + "\t" if E > 1 else "", rep + "\t" if R > 1 else "", ind, y))
        f.write("*TraitEnd*\n")

    def env_cells(per_trait):
        """The general effect (the mean over the environments) and every
        environment's deviation from it, each cell the traits' values split
        by "/"."""
        general = [sum(v) / E for v in per_trait]
        cells = ["/".join("%g" % g for g in general)]
        for j in range(E):
            cells.append("/".join("%g" % (v[j] - g) for v, g in zip(per_trait, general)))
        return cells

    with open(a.out + ".qtl", "w") as f:
        f.write("# True QTL of %s.txt (%s, %d individuals, %d environments, %d replications, seed %d)\n"
                % (os.path.basename(a.out), a.population, len(inds), E, R, a.seed))
        f.write("# chromosome\tposition_cM\tleft_marker\tright_marker\tA\tAE1..AE%d%s\n"
                % (E, "\tD\tDE1..DE%d" % E if a.population == "F2" else ""))
        for q, (c, pos, _, _) in enumerate(qtls):
            left, right = simpop.flanking_markers(names, positions, c, pos)
            cells = env_cells([A for A, _ in qtl_traits[q]])
            if a.population == "F2":
                cells += env_cells([D for _, D in qtl_traits[q]])
            f.write("%d\t%.1f\t%s\t%s\t%s\n" % (c + 1, pos, left, right, "\t".join(cells)))
        if epis:
            f.write("# epistatic pairs (x_A 1, 0, -1 and x_D -0.5, 0.5, -0.5 for QQ, Qq, qq%s)\n"
                    % ("; backcross x_A 1, -1 for QQ, Qq" if a.population == "BC1" else ""))
            f.write("# chromosome_1\tposition_1_cM\tleft_marker_1\tright_marker_1\tchromosome_2\tposition_2_cM\t"
                    "left_marker_2\tright_marker_2\tAA\tAAE1..AAE%d%s\n" % (E, "\tDD\tDDE1..DDE%d" % E
                                                                       if a.population == "F2" else ""))
            for k, (c1, p1, c2, p2, _, _) in enumerate(epis):
                l1, r1 = simpop.flanking_markers(names, positions, c1, p1)
                l2, r2 = simpop.flanking_markers(names, positions, c2, p2)
                cells = env_cells([AA for AA, _ in epi_traits[k]])
                if a.population == "F2":
                    cells += env_cells([DD for _, DD in epi_traits[k]])
                f.write("%d\t%.1f\t%s\t%s\t%d\t%.1f\t%s\t%s\t%s\n"
                        % (c1 + 1, p1, l1, r1, c2 + 1, p2, l2, r2, "\t".join(cells)))
        if triplets:
            f.write("# three-locus interactions (x_A 1, 0, -1 for QQ, Qq, qq)\n")
            f.write("# chromosome_1\tposition_1_cM\tleft_marker_1\tright_marker_1\t"
                    "chromosome_2\tposition_2_cM\tleft_marker_2\tright_marker_2\t"
                    "chromosome_3\tposition_3_cM\tleft_marker_3\tright_marker_3\tAAA\tAAAE1..AAAE%d\n" % E)
            for loci3, AAA in triplets:
                cols = []
                for c, p in loci3:
                    l, r = simpop.flanking_markers(names, positions, c, p)
                    cols.append("%d\t%.1f\t%s\t%s" % (c + 1, p, l, r))
                g = sum(AAA) / E
                cells = ["%g" % g] + ["%g" % (v - g) for v in AAA]
                f.write("%s\t%s\n" % ("\t".join(cols), "\t".join(cells)))
        if T > 1:
            # The planted genetic correlation of the general effects (the
            # means over the environments).
            mean = lambda v: sum(v) / E

            def qtl_term(q, t, counts):
                A, D = qtl_traits[q][t]
                return simpop.qtl_value(a.population, counts[0], mean(A), mean(D))

            def pair_term(k, t, counts):
                AA, DD = epi_traits[k][t]
                xa1, xd1 = locus_codes(a.population, counts[0])
                xa2, xd2 = locus_codes(a.population, counts[1])
                return mean(AA) * xa1 * xa2 + mean(DD) * xd1 * xd2

            def triplet_term(k, t, counts):
                x = [locus_codes(a.population, c)[0] for c in counts]
                return mean(triplets[k][1]) * x[0] * x[1] * x[2] if t == 0 else 0.0

            terms = [(1, lambda t, c, q=q: qtl_term(q, t, c)) for q in range(len(qtls))]
            terms += [(2, lambda t, c, k=k: pair_term(k, t, c)) for k in range(len(epis))]
            terms += [(3, lambda t, c, k=k: triplet_term(k, t, c)) for k in range(len(triplets))]
            simpop.write_correlation_note(f, simpop.planted_genetic_corr(a.population, terms, T), genetic,
                                          a.residual_corr, residuals)


if __name__ == "__main__":
    main()
