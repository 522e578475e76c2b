#!/usr/bin/env python3
"""Writes a simulated backcross (BC1), doubled-haploid, F2 or recombinant
inbred intercross (RIX) population with known QTL as a map file and a data
file in Varnex's own formats, plus a note of the true QTL.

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
the same files. The commands that made the test populations are in
tools/README.md.

An epistatic pair is given as C1:POS1:C2:POS2:AA[:AD:DA:DD]: two loci of
their own (chromosome counted from 1, position in cM) whose genotypes add
AA x_A1 x_A2 + AD x_A1 x_D2 + DA x_D1 x_A2 + DD x_D1 x_D2, with a locus coded
as the engines code it: x_A = 1, 0, -1 and x_D = -0.5, 0.5, -0.5 for QQ, Qq
and qq (QQ and qq in a DH population). In a backcross (QQ and Qq) the
engines centre the codes of epistatic terms, x_A = +1 for QQ and -1 for Qq,
so a pair planted with AA = i adds i x_A1 x_A2 with those codes: a pure
interaction without main effects, whose AA the mapping should estimate as
in a DH population. (Versions before the centred codes planted a backcross
pair on the codes 1 and 0.) The dominance terms need an F2. Without
--epistasis the files are those of earlier versions.

A three-locus interaction is given as C1:POS1:C2:POS2:C3:POS3:AAA: three
loci of their own, coded as an epistatic pair codes its loci, whose genotypes
add AAA x_A1 x_A2 x_A3. Loci at the positions of other loci carry their
genotypes (no crossing-over at distance 0). --population-words "T" or "T 3D"
writes those words after the population name (triplet mapping, with the 3D
scan). Without them the files are those of earlier versions.

--population RIX --strains S walks S recombinant inbred strains (codes A
and B; neighbouring loci differ in a strain with chance 2r / (1 + 2r)) and
writes them in the marker block; the --individuals observations are random
crosses of two different strains, named like "S03xS11", each cross at most
once. A cross carries 0, 1 or 2 first-parent alleles at a QTL and gains
A - D/2, D/2 or -A - D/2 as in an F2.

--traits 2 (or 3) adds traits with the same QTL at half their effects and a
residual of their own (each drawn from a generator of its own, so the first
trait stays as it is); --groups "1+2" (or "1 2 1+2", "1+2+3") writes the
trait groups on the "_TraitNumber" line for joint analysis. An effect may
be given per trait, split by "/": --qtl 2:42:0.8/0.6 gives trait 1 an
additive effect of 0.8 and trait 2 one of 0.6 (an F2 dominance field too),
and --epistasis C1:POS1:C2:POS2:0.5/0.3 a pair effect per trait (a pair
without "/" acts on the first trait only). --residual-corr R correlates the
residuals of every two traits by R (each later trait's residual is the
first's times R plus its own draw times the rest of a Cholesky factor).
With two or more traits the .qtl note gives every effect of every trait,
split by "/" in trait order, and ends with the planted (unlinked loci)
and realised genetic and residual correlations of every two traits.
Runs without "/" and --residual-corr write the same files as before.

--linkage-file PATH also writes the marker genotypes in the linkage-map
builder's format (every sex code 0, the marker columns shuffled), with
--unlinked K markers that segregate independently of every other marker added
at random places. It draws from a generator of its own, so the map, data and
QTL files stay the same with or without it.

--sex-linked K (F2 only) makes a population in which one parent never
recombines: the sexes 1 and 2 alternate (sex codes in the linkage file), and
K markers of the sex chromosome (sex 1: a P1 chromosome and a recombining
gamete; sex 2: a P2 chromosome and such a gamete) form the map's last
chromosome.

--snp-files also writes the population as the SNP algorithm's genotype and
phenotype files (OUT.geno, OUT.pheno: the same individuals, marker codes and
trait values, every marker a SNP; one trait, not RIX).

--formats cart|maker|all (BC1 or F2) also writes the population in the text
formats of two outside mapping programs, as an R package for QTL mapping
writes them: OUT_cart.map and OUT_cart.cro (QTL Cartographer: "-cross RF2"
or "B1", "-otraits 0", no "#From" line, genotypes 2/1/0 for P1/F1/P2, -1
missing) and OUT_maker.map and OUT_maker.raw (MapMaker/QTL: "data type f2
intercross" or "f2 backcross", genotype runs wrapped at 60 characters,
trait values 10 a line, "-" missing). The individuals are then named 1, 2,
... and a backcross "B1" in the own data file too, so that every format
holds the same population letter for letter.
"""
import argparse
import os
import random

import simpop


def parse_qtl(text, traits=1):
    """(chromosome, position, A, D) of trait 1 and the (A, D) of every trait;
    later traits take half the effects of a field without "/"."""
    parts = text.split(":")
    half = lambda v: v / 2
    a = simpop.trait_values(parts[2], traits, half)
    d = simpop.trait_values(parts[3], traits, half) if len(parts) > 3 else [0.0] * traits
    return (int(parts[0]) - 1, float(parts[1]), a[0], d[0]), list(zip(a, d))


def parse_epistasis(text, traits=1):
    """The pair's loci and trait 1's effects, and every trait's effects (a
    pair without "/" acts on trait 1 only)."""
    parts = text.split(":")
    if len(parts) not in (5, 8):
        raise ValueError("an epistatic pair is C1:POS1:C2:POS2:AA[:AD:DA:DD], not %r" % text)
    per = [simpop.trait_values(v, traits) for v in parts[4:]] + [[0.0] * traits] * (8 - len(parts))
    effects = [per[m][0] for m in range(4)]
    return ((int(parts[0]) - 1, float(parts[1]), int(parts[2]) - 1, float(parts[3]), effects),
            [[per[m][k] for m in range(4)] for k in range(traits)])


def parse_triplet(text):
    parts = text.split(":")
    if len(parts) != 7:
        raise ValueError("a three-locus interaction is C1:POS1:C2:POS2:C3:POS3:AAA, not %r" % text)
    return [(int(parts[0]) - 1, float(parts[1])), (int(parts[2]) - 1, float(parts[3])),
            (int(parts[4]) - 1, float(parts[5]))], float(parts[6])


def per_trait(given, j, field, values):
    """The note's text of a field of the j-th given QTL or pair: as given
    when it holds one value per trait, else every trait's value, split by
    "/" (one trait: its value alone)."""
    if given and field < len(given[j].split(":")) and "/" in given[j].split(":")[field]:
        return given[j].split(":")[field]
    return "/".join("%g" % v for v in values)


def locus_codes(population, count):
    """x_A and x_D of a locus in an epistatic term, from the count of the
    first parent's alleles."""
    if population == "BC1":
        return (1.0 if count else -1.0), 0.0  # QQ or Qq, centred
    if population == "DH":
        genotype = 0 if count else 2  # QQ or qq
    else:
        genotype = 2 - count          # QQ, Qq, qq
    return (1.0, 0.0, -1.0)[genotype], (-0.5, 0.5, -0.5)[genotype]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out", default=None, help="path prefix of the files (default examples/bc_example)")
    ap.add_argument("--population", choices=["BC1", "DH", "F2", "RIX"], default="BC1")
    ap.add_argument("--strains", type=int, default=0, help="RI strains of a RIX population")
    ap.add_argument("--traits", type=int, choices=[1, 2, 3], default=1)
    ap.add_argument("--residual-corr", type=float, default=None,
                    help="correlation of the residuals of every two traits")
    ap.add_argument("--groups", default=None, help='trait groups, e.g. "1+2" or "1 2 1+2"')
    ap.add_argument("--individuals", type=int, default=150)
    ap.add_argument("--chromosomes", type=int, default=3)
    ap.add_argument("--markers", type=int, default=11, help="markers per chromosome")
    ap.add_argument("--spacing", type=float, default=10.0, help="mean distance between markers in cM")
    ap.add_argument("--qtl", action="append", default=None,
                    help="CHROMOSOME:POSITION_CM:EFFECT[:DOMINANCE] (default 1:34.5:1.0 and 3:57.5:-0.8)")
    ap.add_argument("--epistasis", action="append", default=None,
                    help="C1:POS1:C2:POS2:AA[:AD:DA:DD], an epistatic pair of two loci of its own")
    ap.add_argument("--triplet", action="append", default=None,
                    help="C1:POS1:C2:POS2:C3:POS3:AAA, a three-locus interaction of loci of its own")
    ap.add_argument("--population-words", choices=["T", "T 3D"], default=None,
                    help="words after the population name: triplet mapping, with the 3D scan")
    ap.add_argument("--mean", type=float, default=20.0)
    ap.add_argument("--residual-sd", type=float, default=1.0)
    ap.add_argument("--missing-genotypes", type=float, default=0.01, help="share of missing marker genotypes")
    ap.add_argument("--missing-traits", type=int, default=2, help="number of missing trait values")
    ap.add_argument("--seed", type=int, default=20261212)
    ap.add_argument("--linkage-file", default=None, help="also write the markers in the linkage builder's format")
    ap.add_argument("--unlinked", type=int, default=0, help="unlinked markers added to the linkage file")
    ap.add_argument("--formats", choices=["cart", "maker", "all"], default=None,
                    help="also write the QTL Cartographer and/or MapMaker/QTL files (BC1 or F2)")
    ap.add_argument("--snp-files", action="store_true",
                    help="also write the population as SNP genotype and phenotype files (OUT.geno, OUT.pheno)")
    ap.add_argument("--sex-linked", type=int, default=0, help="markers of a sex chromosome (F2; one parent "
                    "without crossing-over)")
    a = ap.parse_args()

    here = os.path.dirname(os.path.abspath(__file__))
    out = a.out or os.path.join(here, "..", "examples", "bc_example")
    try:
        parsed = [parse_qtl(q, a.traits) for q in (a.qtl or ["1:34.5:1.0", "3:57.5:-0.8"])]
    except ValueError as err:
        ap.error(str(err))
    qtls = [q for q, _ in parsed]
    qtl_traits = [per for _, per in parsed]  # [QTL][trait] (A, D)
    if a.markers < 2 or a.chromosomes < 1 or a.individuals < 2:
        ap.error("need at least one chromosome, two markers per chromosome and two individuals")
    intercross = a.population in ("F2", "RIX")
    if not intercross and any(q[3] for q in qtls):
        ap.error("a dominance effect needs --population F2 or RIX")
    if a.population == "RIX":
        if a.strains < 2:
            ap.error("--population RIX needs --strains S, at least 2")
        if a.individuals > a.strains * (a.strains - 1):
            ap.error("%d strains make at most %d different crosses" % (a.strains, a.strains * (a.strains - 1)))
        if a.epistasis or a.triplet or a.linkage_file:
            ap.error("--epistasis, --triplet and --linkage-file are not written for RIX")
    elif a.strains:
        ap.error("--strains needs --population RIX")
    trait_line = str(a.traits)
    if a.groups is not None:
        groups = a.groups.split()
        for g in groups:
            numbers = [n for n in g.replace(",", "+").split("+")]
            if not numbers or not all(n.isdigit() and 1 <= int(n) <= a.traits for n in numbers):
                ap.error("the group %r names no trait from 1 to %d" % (g, a.traits))
        if a.traits < 2:
            ap.error("--groups needs --traits 2 or 3")
        trait_line += "\t" + "\t".join(groups)
    for c, pos, _, _ in qtls:
        if not 0 <= c < a.chromosomes:
            ap.error("QTL on chromosome %d: there are %d chromosomes" % (c + 1, a.chromosomes))
    try:
        parsed = [parse_epistasis(e, a.traits) for e in (a.epistasis or [])]
        factor = simpop.equicorrelation_factor(a.traits, a.residual_corr) if a.residual_corr is not None else None
    except ValueError as err:
        ap.error(str(err))
    epis = [e for e, _ in parsed]
    epi_traits = [per for _, per in parsed]  # [pair][trait] (AA, AD, DA, DD)
    if a.residual_corr is not None and a.traits < 2:
        ap.error("--residual-corr needs --traits 2 or 3")
    epi_loci = []
    for c1, p1, c2, p2, eff in epis:
        for c in (c1, c2):
            if not 0 <= c < a.chromosomes:
                ap.error("epistatic locus on chromosome %d: there are %d chromosomes" % (c + 1, a.chromosomes))
        if a.population != "F2" and any(eff[1:]):
            ap.error("dominance terms of epistasis need --population F2")
        epi_loci += [(c1, p1), (c2, p2)]
    try:
        triplets = [parse_triplet(t) for t in (a.triplet or [])]
    except ValueError as err:
        ap.error(str(err))
    tri_loci = []
    for loci3, _ in triplets:
        for c, _ in loci3:
            if not 0 <= c < a.chromosomes:
                ap.error("interacting locus on chromosome %d: there are %d chromosomes" % (c + 1, a.chromosomes))
        tri_loci += loci3

    if a.snp_files and (a.population == "RIX" or a.traits != 1 or a.sex_linked):
        ap.error("--snp-files writes a BC1, DH or F2 population of one trait")
    if a.formats and (a.population not in ("BC1", "F2") or a.traits != 1 or a.sex_linked):
        ap.error("--formats writes a BC1 or F2 population of one trait")
    if a.unlinked < 0 or (a.unlinked and not a.linkage_file):
        ap.error("--unlinked needs --linkage-file and a count of at least 0")
    if a.sex_linked < 0 or (a.sex_linked and a.population != "F2") or a.sex_linked == 1:
        ap.error("--sex-linked needs --population F2 and a count of at least 2")

    rng = random.Random(a.seed)

    gaps, positions = simpop.random_map(rng, a.chromosomes, a.markers, a.spacing)
    for c, pos, _, _ in qtls:
        if not 0 < pos < positions[c][-1]:
            ap.error("QTL at %.1f cM lies outside chromosome %d (0 to %.1f cM)" % (pos, c + 1, positions[c][-1]))
    for c, pos in epi_loci + tri_loci:
        if not 0 < pos < positions[c][-1]:
            ap.error("epistatic locus at %.1f cM lies outside chromosome %d (0 to %.1f cM)"
                     % (pos, c + 1, positions[c][-1]))

    names = simpop.marker_names(a.chromosomes, a.markers)
    inds = simpop.individual_names(a.individuals)
    if a.formats:
        inds = [str(i + 1) for i in range(a.individuals)]

    # Genotypes: the number of the first parent's alleles; BC1 and DH counts
    # are 1/0, and so are those of RI strains.
    gametes = 2 if a.population == "F2" else 1
    loci = [(c, pos) for c, pos, _, _ in qtls] + epi_loci + tri_loci
    if a.population == "RIX":
        lines = ["S%0*d" % (max(2, len(str(a.strains))), s + 1) for s in range(a.strains)]
        geno, strain_q = simpop.walk_genotypes(rng, positions, loci, 1, a.strains, recombination=simpop.ri_r)
        pairs = [divmod(k, a.strains - 1) for k in rng.sample(range(a.strains * (a.strains - 1)), a.individuals)]
        crosses = [(s1, s2 + (s2 >= s1)) for s1, s2 in pairs]
        inds = ["%sx%s" % (lines[s1], lines[s2]) for s1, s2 in crosses]
        qgeno = [[strain_q[s1][j] + strain_q[s2][j] for j in range(len(loci))] for s1, s2 in crosses]
        value_kind = "F2"
    else:
        lines = inds
        geno, qgeno = simpop.walk_genotypes(rng, positions, loci, gametes, a.individuals, a.sex_linked > 0)
        if a.sex_linked:
            add_sex_chromosome(a, gaps, names, geno)
        value_kind = a.population

    values = []
    first_draws = []
    genetic = [[] for _ in range(a.traits)]  # genetic values of every trait, for the note
    residuals = [[] for _ in range(a.traits)]
    for i in range(a.individuals):
        first_draws.append(rng.gauss(0.0, a.residual_sd))
        y = a.mean + first_draws[-1]
        for j, (_, _, eff, dom) in enumerate(qtls):
            y += simpop.qtl_value(value_kind, qgeno[i][j], eff, dom)
        for e, (_, _, _, _, (aa, ad, da, dd)) in enumerate(epis):
            xa1, xd1 = locus_codes(a.population, qgeno[i][len(qtls) + 2 * e])
            xa2, xd2 = locus_codes(a.population, qgeno[i][len(qtls) + 2 * e + 1])
            y += aa * xa1 * xa2 + ad * xa1 * xd2 + da * xd1 * xa2 + dd * xd1 * xd2
        first = len(qtls) + 2 * len(epis)
        for e, (_, aaa) in enumerate(triplets):
            x = [locus_codes(a.population, qgeno[i][first + 3 * e + m])[0] for m in range(3)]
            y += aaa * x[0] * x[1] * x[2]
        genetic[0].append(y - a.mean - first_draws[-1])
        residuals[0].append(first_draws[-1])
        values.append("%.3f" % y)
    for i in rng.sample(range(a.individuals), min(a.missing_traits, a.individuals)):
        values[i] = "."
    # Later traits: their own effects (by default the QTL at half their
    # effects), their own draws, correlated with the first trait's residual
    # when asked.
    later = []
    for k in range(1, a.traits):
        rng_k = random.Random(a.seed + (104729, 130363)[k - 1])
        column = []
        for i in range(a.individuals):
            draws = [first_draws[i]] + [0.0] * k
            draws[k] = rng_k.gauss(0.0, a.residual_sd)
            residual = draws[k] if factor is None else simpop.correlated(factor, k, draws)
            y = a.mean + residual
            for j in range(len(qtls)):
                eff, dom = qtl_traits[j][k]
                y += simpop.qtl_value(value_kind, qgeno[i][j], eff, dom)
            for e in range(len(epis)):
                aa, ad, da, dd = epi_traits[e][k]
                if aa or ad or da or dd:
                    xa1, xd1 = locus_codes(a.population, qgeno[i][len(qtls) + 2 * e])
                    xa2, xd2 = locus_codes(a.population, qgeno[i][len(qtls) + 2 * e + 1])
                    y += aa * xa1 * xa2 + ad * xa1 * xd2 + da * xd1 * xa2 + dd * xd1 * xd2
            genetic[k].append(y - a.mean - residual)
            residuals[k].append(residual)
            column.append("%.3f" % y)
        later.append(column)

    os.makedirs(os.path.dirname(os.path.abspath(out)) or ".", exist_ok=True)
    simpop.write_map(out + ".map", gaps)

    all_codes = []
    with open(out + ".txt", "w") as f:
        word = "B1" if a.formats and a.population == "BC1" else a.population
        simpop.write_data_head(f, word, len(lines), a.individuals, names, "no", "no", trait_line,
                               a.population_words or "")
        for i, ind in enumerate(lines):
            codes = []
            all_codes.append(codes)
            for c in range(len(names)):
                for k in range(len(names[c])):
                    if rng.random() < a.missing_genotypes:
                        codes.append(".")
                    else:
                        codes.append(simpop.genotype_code(a.population, geno[i][c][k]))
            f.write("%s\t%s;\n" % (ind, "\t".join(codes)))
        f.write("*MarkerEnd*\n*TraitBegin*\nind\tTrait1%s;\n"
                % "".join("\tTrait%d" % (k + 2) for k in range(len(later))))
        for i, (ind, v) in enumerate(zip(inds, values)):
            f.write("%s\t%s%s;\n" % (ind, v, "".join("\t" + column[i] for column in later)))
        f.write("*TraitEnd*\n")

    with open(out + ".qtl", "w") as f:
        f.write("# True QTL of %s.txt (%s, %d individuals, seed %d)\n"
                % (os.path.basename(out), a.population, a.individuals, a.seed))
        f.write("# chromosome\tposition_cM\tleft_marker\tright_marker\tadditive_effect%s\n"
                % ("\tdominance_effect" if intercross else ""))
        for j, (c, pos, eff, dom) in enumerate(qtls):
            left, right = simpop.flanking_markers(names, positions, c, pos)
            cells = [per_trait(a.qtl, j, 2, [v for v, _ in qtl_traits[j]])]
            if intercross:
                cells.append(per_trait(a.qtl, j, 3, [v for _, v in qtl_traits[j]]))
            f.write("%d\t%.1f\t%s\t%s\t%s\n" % (c + 1, pos, left, right, "\t".join(cells)))
        if epis:
            f.write("# epistatic pairs (x_A 1, 0, -1 and x_D -0.5, 0.5, -0.5 for QQ, Qq, qq%s)\n"
                    % ("; backcross x_A 1, -1 for QQ, Qq" if a.population == "BC1" else ""))
            f.write("# chromosome_1\tposition_1_cM\tleft_marker_1\tright_marker_1\t"
                    "chromosome_2\tposition_2_cM\tleft_marker_2\tright_marker_2\tAA\tAD\tDA\tDD\n")
            for e, (c1, p1, c2, p2, eff) in enumerate(epis):
                l1, r1 = simpop.flanking_markers(names, positions, c1, p1)
                l2, r2 = simpop.flanking_markers(names, positions, c2, p2)
                cells = [per_trait(a.epistasis, e, 4 + m, [per[m] for per in epi_traits[e]]) for m in range(4)]
                f.write("%d\t%.1f\t%s\t%s\t%d\t%.1f\t%s\t%s\t%s\n"
                        % (c1 + 1, p1, l1, r1, c2 + 1, p2, l2, r2, "\t".join(cells)))

        if triplets:
            f.write("# three-locus interactions (x_A 1, 0, -1 for QQ, Qq, qq%s)\n"
                    % ("; backcross x_A 1, -1 for QQ, Qq" if a.population == "BC1" else ""))
            f.write("# chromosome_1\tposition_1_cM\tleft_marker_1\tright_marker_1\t"
                    "chromosome_2\tposition_2_cM\tleft_marker_2\tright_marker_2\t"
                    "chromosome_3\tposition_3_cM\tleft_marker_3\tright_marker_3\tAAA\n")
            for loci3, aaa in triplets:
                cols = []
                for c, p in loci3:
                    l, r = simpop.flanking_markers(names, positions, c, p)
                    cols.append("%d\t%.1f\t%s\t%s" % (c + 1, p, l, r))
                f.write("%s\t%g\n" % ("\t".join(cols), aaa))
        if a.traits > 1:
            def pair_value(e, t, counts):
                aa, ad, da, dd = epi_traits[e][t]
                xa1, xd1 = locus_codes(a.population, counts[0])
                xa2, xd2 = locus_codes(a.population, counts[1])
                return aa * xa1 * xa2 + ad * xa1 * xd2 + da * xd1 * xa2 + dd * xd1 * xd2

            def triplet_value(k, t, counts):
                x = [locus_codes(a.population, c)[0] for c in counts]
                return triplets[k][1] * x[0] * x[1] * x[2] if t == 0 else 0.0

            terms = [(1, lambda t, c, j=j: simpop.qtl_value(value_kind, c[0], *qtl_traits[j][t]))
                     for j in range(len(qtls))]
            terms += [(2, lambda t, c, e=e: pair_value(e, t, c)) for e in range(len(epis))]
            terms += [(3, lambda t, c, k=k: triplet_value(k, t, c)) for k in range(len(triplets))]
            simpop.write_correlation_note(f, simpop.planted_genetic_corr(value_kind, terms, a.traits), genetic,
                                          a.residual_corr, residuals)

    if a.snp_files:
        write_snp_files(out, a.population, names, inds, all_codes, values)
    if a.linkage_file:
        write_linkage_file(a, [n for chrom in names for n in chrom], inds, all_codes)
    if a.formats in ("cart", "all"):
        write_cart(out, a.population, gaps, names, all_codes, values)
    if a.formats in ("maker", "all"):
        write_maker(out, a.population, gaps, names, all_codes, values)


def write_snp_files(out, population, names, inds, codes, values):
    """The same individuals, marker codes and trait values as the SNP
    algorithm's genotype and phenotype files (every marker a SNP)."""
    with open(out + ".geno", "w") as f:
        f.write("ind\t%s\n" % "\t".join(n for chrom in names for n in chrom))
        for ind, row in zip(inds, codes):
            f.write("%s\t%s\n" % (ind, "\t".join(row)))
    with open(out + ".pheno", "w") as f:
        f.write("_Population\t%s\n_Genotypes\t%d\n_Observations\t%d\n" % (population, len(inds), len(values)))
        f.write("_Chromosomes\t%d\t%s\n" % (len(names), "\t".join("Chr%d" % (c + 1) for c in range(len(names)))))
        f.write("_TotalMarker\t%d\t%s\n" % (sum(len(c) for c in names), "\t".join(str(len(c)) for c in names)))
        f.write("_TraitNumber\t1\n_MarkerCode\tP1=A\tP2=B%s\n" % ("\tF1=H" if population != "DH" else ""))
        f.write("_Environments\tno\n_Replications\tno\n*TraitBegin*\nind\tTrait1;\n")
        for ind, v in zip(inds, values):
            f.write("%s\t%s;\n" % (ind, v))
        f.write("*TraitEnd*\n")


def write_cart(out, population, gaps, names, codes, values):
    """QTL Cartographer map and cross-data files (OUT_cart.map, OUT_cart.cro)."""
    chromosomes = len(gaps)
    counts = [len(g) + 1 for g in gaps]
    longest = max(counts)
    rule = "-" * (8 * chromosomes + 12)
    with open(out + "_cart.map", "w") as f:
        f.write("# A linkage map written by tools/make-example.py\n-s\n\n")
        f.write("-f 1     Map function: Haldane\n-p 0.0000\n-u c     centiMorgans\n#\n")
        f.write("-c %10d  Number of chromosomes.\n-i %10d  Total number of markers.\n"
                % (chromosomes, sum(counts)))
        f.write("#\n          |   Chromosome---->\n%s\nMarker    |" % rule)
        f.write("".join("%8d" % (c + 1) for c in range(chromosomes)) + "\n" + rule + "\n")
        for k in range(longest + 1):
            cells = []
            for c in range(chromosomes):
                if counts[c] < k:
                    cells.append(" " * 8)
                elif counts[c] == k:
                    cells.append("  0.0000")
                else:
                    cells.append("%8.4f" % (0.0 if k == 0 else gaps[c][k - 1]))
            f.write("-l%7d | %s\n" % (k, "".join(cells)))
        f.write(rule + "\n-Number   |" + "".join("%8d" % n for n in counts) + "\n\n\n")
        f.write("-b MarkerNames\n")
        for c in range(chromosomes):
            for k, name in enumerate(names[c]):
                f.write("%5d%5d %s\n" % (c + 1, k + 1, name))
        f.write("-e MarkerNames\n\n-b ChromosomeNames\n")
        for c in range(chromosomes):
            f.write("%5d            Ch%d\n" % (c + 1, c + 1))
        f.write("-e ChromosomeNames\n")
    cart = {"A": "2", "H": "1", "B": "0", ".": "-1"}
    with open(out + "_cart.cro", "w") as f:
        f.write("# Cross data written by tools/make-example.py\n")
        f.write("-n %10d\n-p %10d\n-cross %s\n-traits 1\n" % (len(codes), sum(counts) + 1,
                                                                 "RF2" if population == "F2" else "B1"))
        f.write("-Names of the traits...\n1 Trait1\n-otraits 0\n-s\n")
        for i, row in enumerate(codes):
            f.write("%4d  1\n" % (i + 1))
            at = 0
            for n in counts:
                f.write("       " + "".join("%4s" % cart[x] for x in row[at:at + n]) + "\n")
                at += n
            f.write("%s\n" % values[i])
        f.write("\n-e\n-q\n")


def write_maker(out, population, gaps, names, codes, values):
    """MapMaker/QTL map and raw data files (OUT_maker.map, OUT_maker.raw)."""
    flat = [n for chrom in names for n in chrom]
    with open(out + "_maker.map", "w") as f:
        f.write("*OrderInfo:\n")
        at = 0
        for c, chrom in enumerate(names):
            pos = 0.0
            for k, name in enumerate(chrom):
                pos += gaps[c][k - 1] if k else 0.0
                f.write("*%-10s %d %.1f\n" % (name, c + 1, pos))
            at += len(chrom)
        f.write("*EndOrderInfo\n*Units: 0.01\n*Chromosomes: %d\n" % len(names))
        at = 0
        for c, chrom in enumerate(names):
            f.write("*Ch%d %d\n" % (c + 1, len(chrom)))
            f.write(" ".join(str(at + k) for k in range(len(chrom))) + "\n")
            f.write(" ".join("%.1f" % g for g in gaps[c]) + "\n")
            f.write("*end\n")
            at += len(chrom)
        f.write("*MapFunc: 0\n")
    maker = {"A": "A", "H": "H", "B": "B", ".": "-"}
    with open(out + "_maker.raw", "w") as f:
        f.write("data type %s\n" % ("f2 intercross" if population == "F2" else "f2 backcross"))
        f.write("%d %d 1\n" % (len(codes), len(flat)))
        for m, name in enumerate(flat):
            run = "".join(maker[row[m]] for row in codes)
            pad = "*%-12s" % name
            f.write(pad + run[:60] + "\n")
            for k in range(60, len(run), 60):
                f.write(" " * len(pad) + run[k:k + 60] + "\n")
        f.write("*Trait1\n")
        shown = ["-" if v == "." else v for v in values]
        for k in range(0, len(shown), 10):
            f.write(" ".join(shown[k:k + 10]) + "\n")


def add_sex_chromosome(a, gaps, names, geno):
    """The sex chromosome as the last chromosome: its gaps, names and the
    counts of P1 alleles (sex 1 carries a P1 chromosome, sex 2 a P2 one,
    each with one gamete of the recombining parent). Draws from a generator
    of its own."""
    rng = random.Random(a.seed + 104729)
    sex_gaps, sex_pos = simpop.random_map(rng, 1, a.sex_linked, a.spacing)
    gaps.append(sex_gaps[0])
    names.append(["C%dM%d" % (len(names) + 1, k + 1) for k in range(a.sex_linked)])
    for i, per_chrom in enumerate(geno):
        g = 1 if rng.random() < 0.5 else 0
        last = 0.0
        marks = []
        for p in sex_pos[0]:
            if rng.random() < simpop.haldane_r(p - last):
                g = 1 - g
            last = p
            marks.append((1 if i % 2 == 0 else 0) + g)
        per_chrom.append(marks)


def write_linkage_file(a, names, inds, codes):
    """The markers of the data file in the linkage builder's format: columns
    shuffled, unlinked markers added; sex code 0 for every individual, or
    1 and 2 alternating with --sex-linked."""
    rng = random.Random(a.seed + 7919)
    cols = [(n, [codes[i][k] for i in range(len(inds))]) for k, n in enumerate(names)]
    for u in range(a.unlinked):
        col = []
        for _ in inds:
            alleles = sum(rng.random() < 0.5 for _ in range(2 if a.population == "F2" else 1))
            col.append(simpop.genotype_code(a.population, alleles))
        cols.append(("U%d" % (u + 1), col))
    rng.shuffle(cols)
    os.makedirs(os.path.dirname(os.path.abspath(a.linkage_file)) or ".", exist_ok=True)
    with open(a.linkage_file, "w") as f:
        f.write("_Population\t%s\n_Genotypes\t%d\n_TotalMarker\t%d\n" % (a.population, len(inds), len(cols)))
        f.write("_MarkerCode\tP1=A\tP2=B%s\n" % ("\tF1=H" if a.population != "DH" else ""))
        f.write("*MarkerBegin*\nind\tsex\t%s;\n" % "\t".join(n for n, _ in cols))
        for i, ind in enumerate(inds):
            sex = ("1" if i % 2 == 0 else "2") if a.sex_linked else "0"
            f.write("%s\t%s\t%s;\n" % (ind, sex, "\t".join(c[i] for _, c in cols)))
        f.write("*MarkerEnd*\n")


if __name__ == "__main__":
    main()
