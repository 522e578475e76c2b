#!/usr/bin/env python3
"""Writes a simulated doubled-haploid, backcross (BC1) or F2 population with
known QTL as the genotype and phenotype files of the SNP algorithm
(`varnex --VNX 1`), plus a note of the true QTL.

    tools/make-snp-example.py --population F2 --qtl 2:30:1.0:0.5 --out build/snp_f2

A QTL is given as CHROMOSOME:SNP:A[:D] (both counted from 1): the effect lies
on that SNP's own genotype. In a DH population the SNP's genotypes QQ and qq
gain +A and -A; in a backcross QQ gains A; in an F2 QQ, Qq and qq gain
A - D/2, D/2 and -A - D/2. The SNPs of a chromosome follow one another at
about --spacing cM, and the gametes are walked through them as in the other
example generators. --layout marker writes the genotype file marker by marker
(first line "#MK ..."), --layout table as the table that the two-trait simulator
simu_mv reads (first line "SNP_ID CHR POS ...", then per SNP its name, its
chromosome number, its position in cM and the codes); the codes are the same
in every layout.
An additive-by-additive pair is given with --epistasis
CHROMOSOME:SNP:CHROMOSOME:SNP:AA: each individual gains AA x xA_i x xA_j,
xA being +1 for the first parent's homozygote, -1 for the second's and 0 for
a heterozygote at that SNP; in a backcross, whose codes the engines centre in
epistatic terms, +1 for the first parent's homozygote and -1 for the
heterozygote (a pure interaction, and so are backcross triplets). In an F2 the pair may add AD, DA and DD:
CHROMOSOME:SNP:CHROMOSOME:SNP:AA:AD:DA:DD, where AD gains AD x xA_i x xD_j,
DA gains DA x xD_i x xA_j and DD gains DD x xD_i x xD_j, xD being +1/2 for a
heterozygote and -1/2 for a homozygote: the dominance code (1 for a
heterozygote, else 0) centred as the engines centre it in pair products, so
that the pair adds no dominance main effects. (Versions before it planted
the pair on the code 1/0.) With --environments every pair effect is a list of
one value per environment (AA1,...,AAE), as for --qtl.
With --environments E (2 or more) every individual is observed once in each
environment: a QTL is then CHROMOSOME:SNP:A1,...,AE[:D1,...,DE], its effects in
every environment, each environment adds its own mean (--env-means), and the
note lists the general effect (the mean over the environments) and every
environment's deviation from it. Runs without it write the same files as before.
An additive-by-additive-by-additive triplet is given with --triplet
CHROMOSOME:SNP:CHROMOSOME:SNP:CHROMOSOME:SNP:AAA (each individual gains
AAA x xA_i x xA_j x xA_k, alike in every environment); --triplet-search T
writes "T" after the population name (triplets searched from the mapped
pairs), --triplet-search 3D writes "T 3D" (the full 3D scan).
Several traits: --traits K writes Trait1..TraitK, grouped for joint mapping
as --groups says ("1+2 3": traits 1 and 2 together, trait 3 alone; default
all traits in one group). A QTL then gives one effect per trait, separated by
"/" (2:57:1.0/0.6/0, with environments 2:57:1,1.2/0.6,0.6/0,0); a single
value applies to every trait. --residual-corr r correlates the residuals of
every pair of traits (r >= 0, each residual sd --residual-sd). The note lists
each trait's effects and the realised correlations of every pair: genetic
(of the planted values over the individuals), residual and phenotypic (over
the records). A pair then gives one AA effect per trait, separated by "/"
(1:6:2:11:1.0/0.8; with environments each trait's a list, 1:6:2:11:1,1/0,0.5),
and in an F2 its AD, DA and DD likewise (1:20:3:40:1.0/0:0:0:1.5/1.0); a single
value applies to every trait; the note lists each trait's effects.
Triplets take one trait.
--replications R observes every individual R times (in every environment),
each record with its own residual; the data file then has a "rep" column.
The same seed always gives the same files.
"""
import argparse
import os
import random

import simpop


def parse_qtl(text, envs=1):
    """CHROMOSOME:SNP:A[:D]; with several environments A and D are lists of
    one effect per environment."""
    parts = text.split(":")
    if len(parts) not in (3, 4):
        raise ValueError("a QTL is CHROMOSOME:SNP:A[:D], not %r" % text)
    if envs < 2:
        dom = float(parts[3]) if len(parts) > 3 else 0.0
        return int(parts[0]) - 1, int(parts[1]) - 1, float(parts[2]), dom
    add = [float(v) for v in parts[2].split(",")]
    dom = [float(v) for v in parts[3].split(",")] if len(parts) > 3 else [0.0] * envs
    if len(add) != envs or len(dom) != envs:
        raise ValueError("QTL %s: give one effect per environment (%d)" % (text, envs))
    return int(parts[0]) - 1, int(parts[1]) - 1, add, dom


def parse_qtl_traits(text, envs, traits):
    """CHROMOSOME:SNP:A[:D] with one effect (or environment list) per trait,
    separated by "/"; a single one applies to every trait. Returns the
    chromosome, the SNP and per trait the effects of parse_qtl."""
    parts = text.split(":")
    if len(parts) not in (3, 4):
        raise ValueError("a QTL is CHROMOSOME:SNP:A[:D], not %r" % text)
    adds = parts[2].split("/")
    doms = parts[3].split("/") if len(parts) > 3 else None
    if len(adds) == 1:
        adds = adds * traits
    if doms is not None and len(doms) == 1:
        doms = doms * traits
    if len(adds) != traits or (doms is not None and len(doms) != traits):
        raise ValueError("QTL %s: give one effect per trait (%d)" % (text, traits))
    effs, dominance = [], []
    for t in range(traits):
        one = ":".join(parts[:2] + [adds[t]] + ([doms[t]] if doms is not None else []))
        _, _, eff, dom = parse_qtl(one, envs)
        effs.append(eff)
        dominance.append(dom)
    return int(parts[0]) - 1, int(parts[1]) - 1, effs, dominance


def parse_pair_traits(text, envs, traits):
    """CHROMOSOME:SNP:CHROMOSOME:SNP:AA[:AD:DA:DD] with one effect (or
    environment list) of each kind per trait, separated by "/"; a single one
    applies to every trait. Returns the two SNPs and per trait the effects of
    parse_pair."""
    parts = text.split(":")
    if len(parts) not in (5, 8):
        raise ValueError("a pair of several traits is CHROMOSOME:SNP:CHROMOSOME:SNP:AA[:AD:DA:DD], not %r" % text)
    kinds = []
    for cell in parts[4:]:
        cells = cell.split("/")
        if len(cells) == 1:
            cells = cells * traits
        if len(cells) != traits:
            raise ValueError("pair %s: give one effect per trait (%d)" % (text, traits))
        kinds.append(cells)
    per_trait = [parse_pair(":".join(parts[:4] + [k[t] for k in kinds]), envs) for t in range(traits)]
    c1, k1, c2, k2, _ = per_trait[0]
    return c1, k1, c2, k2, [p[4] for p in per_trait]


def multi_trait_values(rng, a, qtls, pairs, means, K, R):
    """Records (environment, replication, individual, values of the K traits)
    and the planted genetic value of every individual, trait and environment."""
    E, r = a.environments, a.residual_corr
    genetic = [[[0.0] * E for _ in range(K)] for _ in range(a.individuals)]
    for i in range(a.individuals):
        for t in range(K):
            for j in range(E):
                for c, k, eff, dom in qtls:
                    A = eff[t][j] if E > 1 else eff[t]
                    D = dom[t][j] if E > 1 else dom[t]
                    genetic[i][t][j] += simpop.qtl_value(a.population, a._geno[i][c][k], A, D)
                for c1, k1, c2, k2, eff in pairs:
                    genetic[i][t][j] += pair_value(a.population, a._geno[i][c1][k1], a._geno[i][c2][k2], eff[t], j)
    records = []
    for j in range(E):
        for rep in range(R):
            for i in range(a.individuals):
                shared = rng.gauss(0.0, 1.0)
                row = []
                for t in range(K):
                    e = a.residual_sd * (r ** 0.5 * shared + (1.0 - r) ** 0.5 * rng.gauss(0.0, 1.0))
                    row.append(means[j] + 2.0 * t + genetic[i][t][j] + e)
                records.append((j, rep, i, row))
    return records, genetic


def correlation(x, y):
    n = len(x)
    mx, my = sum(x) / n, sum(y) / n
    sxy = sum((u - mx) * (v - my) for u, v in zip(x, y))
    sxx = sum((u - mx) ** 2 for u in x)
    syy = sum((v - my) ** 2 for v in y)
    return sxy / (sxx * syy) ** 0.5 if sxx > 0 and syy > 0 else float("nan")


def write_multi_trait(a, records, genetic, qtls, pairs, names, groups, means, K, R):
    E = a.environments
    inds = simpop.individual_names(a.individuals)
    with open(a.out + ".pheno", "w") as f:
        f.write("_Population\t%s\n_Genotypes\t%d\n_Observations\t%d\n" % (a.population, a.individuals, len(records)))
        f.write("_Chromosomes\t%d\t%s\n" % (a.chromosomes, "\t".join("Chr%d" % (c + 1) for c in range(a.chromosomes))))
        f.write("_TotalMarker\t%d\t%s\n" % (a.chromosomes * a.snps, "\t".join([str(a.snps)] * a.chromosomes)))
        f.write("_TraitNumber\t%d\t%s\n" % (K, "\t".join(groups)))
        f.write("_MarkerCode\tP1=A\tP2=B%s\n" % ("\tF1=H" if a.population != "DH" else ""))
        f.write("_Environments\t%s\n_Replications\t%s\n*TraitBegin*\n" % ("yes" if E > 1 else "no",
                                                                           "yes" if R > 1 else "no"))
        head = (["env"] if E > 1 else []) + (["rep"] if R > 1 else []) + ["ind"]
        f.write("%s\t%s;\n" % ("\t".join(head), "\t".join("Trait%d" % (t + 1) for t in range(K))))
        for j, rep, i, row in records:
            cells = (["E%d" % (j + 1)] if E > 1 else []) + (["R%d" % (rep + 1)] if R > 1 else []) + [inds[i]]
            cells += [v if v == "." else "%.3f" % v for v in row]
            f.write("%s;\n" % "\t".join(cells))
        f.write("*TraitEnd*\n")
    with open(a.out + ".qtl", "w") as f:
        f.write("# True QTL of %s.pheno (%s, %d individuals, %d traits, %d replications, seed %d)\n"
                % (os.path.basename(a.out), a.population, a.individuals, K, R, a.seed))
        if E > 1:
            f.write("# environment means\t%s\n" % "\t".join("%g" % m for m in means))
        # F2 notes add each trait's D, and the pairs' AD, DA and DD when planted.
        f2 = a.population == "F2"
        dom_pairs = f2 and any(any(kind) for *_, eff in pairs for e in eff for kind in e[1:])
        heads = ["A(Trait%d)" % (t + 1) for t in range(K)] + (["D(Trait%d)" % (t + 1) for t in range(K)] if f2 else [])
        f.write("# chromosome\tSNP\tname\t%s\n" % "\t".join(heads))
        for c, k, eff, dom in qtls:
            cells = [",".join("%g" % v for v in e) if E > 1 else "%g" % e for e in (eff + dom if f2 else eff)]
            f.write("%d\t%d\t%s\t%s\n" % (c + 1, k + 1, names[c][k], "\t".join(cells)))
        kinds = ["AA", "AD", "DA", "DD"] if dom_pairs else ["AA"]
        if pairs:
            f.write("# pair: chromosome_i\tSNP_i\tname_i\tchromosome_j\tSNP_j\tname_j\t%s\n"
                    % "\t".join("%s(Trait%d)" % (n, t + 1) for n in kinds for t in range(K)))
        for c1, k1, c2, k2, eff in pairs:
            cells = [",".join("%g" % v for v in eff[t][f]) if E > 1 else "%g" % eff[t][f][0]
                     for f in range(len(kinds)) for t in range(K)]
            f.write("%d\t%d\t%s\t%d\t%d\t%s\t%s\n"
                    % (c1 + 1, k1 + 1, names[c1][k1], c2 + 1, k2 + 1, names[c2][k2], "\t".join(cells)))
        f.write("# realised correlations: trait pair\tgenetic\tresidual\tphenotypic\n")
        for s in range(K):
            for t in range(s + 1, K):
                g = correlation([sum(x[s]) / E for x in genetic], [sum(x[t]) / E for x in genetic])
                kept = [row for _, _, _, row in records if row[s] != "." and row[t] != "."]
                gen = {(j, i): genetic[i] for j, _, i, _ in records}
                res_s, res_t = [], []
                for j, _, i, row in records:
                    if row[s] == "." or row[t] == ".":
                        continue
                    res_s.append(row[s] - means[j] - 2.0 * s - gen[(j, i)][s][j])
                    res_t.append(row[t] - means[j] - 2.0 * t - gen[(j, i)][t][j])
                p = correlation([row[s] for row in kept], [row[t] for row in kept])
                f.write("# Trait%d/Trait%d\t%.4f\t%.4f\t%.4f\n" % (s + 1, t + 1, g, correlation(res_s, res_t), p))


def parse_pair(text, envs=1):
    """CHROMOSOME:SNP:CHROMOSOME:SNP:AA[:AD:DA:DD]; the effects as lists of
    one value per environment (one value without environments)."""
    parts = text.split(":")
    if len(parts) not in (5, 8):
        raise ValueError("a pair is CHROMOSOME:SNP:CHROMOSOME:SNP:AA[:AD:DA:DD], not %r" % text)
    effects = []
    for cell in parts[4:]:
        vals = [float(v) for v in cell.split(",")]
        if len(vals) != envs:
            raise ValueError("pair %s: give one effect per environment (%d)" % (text, envs))
        effects.append(vals)
    while len(effects) < 4:
        effects.append([0.0] * envs)
    return int(parts[0]) - 1, int(parts[1]) - 1, int(parts[2]) - 1, int(parts[3]) - 1, effects


def pair_value(population, count_i, count_j, effects, env):
    """The pair's part of an individual's value in environment env."""
    xa_i, xa_j = additive_coeff(population, count_i), additive_coeff(population, count_j)
    xd_i = (0.5 if count_i == 1 else -0.5) if population == "F2" else 0
    xd_j = (0.5 if count_j == 1 else -0.5) if population == "F2" else 0
    aa, ad, da, dd = (e[env] for e in effects)
    return aa * xa_i * xa_j + ad * xa_i * xd_j + da * xd_i * xa_j + dd * xd_i * xd_j


def parse_triplet(text):
    parts = text.split(":")
    if len(parts) != 7:
        raise ValueError("a triplet is CHROMOSOME:SNP:CHROMOSOME:SNP:CHROMOSOME:SNP:AAA, not %r" % text)
    return [(int(parts[2 * m]) - 1, int(parts[2 * m + 1]) - 1) for m in range(3)], float(parts[6])


def additive_coeff(population, count):
    """xA of a count of the first parent's alleles."""
    if population == "DH":
        return 1 if count else -1
    if population == "BC1":
        return 1 if count else -1  # centred in epistatic terms, as the engines code them
    return count - 1


def triplet_value(population, geno_i, triplets):
    """The AAA effects of the triplets on one individual."""
    y = 0.0
    for snps3, aaa in triplets:
        v = aaa
        for c, k in snps3:
            v *= additive_coeff(population, geno_i[c][k])
        y += v
    return y


def write_triplets(f, triplets, names):
    if triplets:
        f.write("# triplet: chromosome_i\tSNP_i\tname_i\tchromosome_j\tSNP_j\tname_j\tchromosome_k\tSNP_k\tname_k\tAAA\n")
    for snps3, aaa in triplets:
        f.write("\t".join("%d\t%d\t%s" % (c + 1, k + 1, names[c][k]) for c, k in snps3) + "\t%g\n" % aaa)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out", required=True, help="path prefix of the files (.geno, .pheno, .qtl)")
    ap.add_argument("--population", choices=["BC1", "DH", "F2"], default="F2")
    ap.add_argument("--individuals", type=int, default=200)
    ap.add_argument("--chromosomes", type=int, default=3)
    ap.add_argument("--snps", type=int, default=50, help="SNPs per chromosome")
    ap.add_argument("--spacing", type=float, default=2.0, help="mean distance between SNPs in cM")
    ap.add_argument("--qtl", action="append", default=None, help="CHROMOSOME:SNP:A[:D], repeatable")
    ap.add_argument("--epistasis", action="append", default=[],
                    help="CHROMOSOME:SNP:CHROMOSOME:SNP:AA[:AD:DA:DD], an epistatic pair, repeatable")
    ap.add_argument("--triplet", action="append", default=[],
                    help="CHROMOSOME:SNP:CHROMOSOME:SNP:CHROMOSOME:SNP:AAA, an AAA triplet, repeatable")
    ap.add_argument("--triplet-search", choices=["T", "3D"], default=None,
                    help="write \"T\" (or \"T 3D\") after the population name")
    ap.add_argument("--mean", type=float, default=20.0)
    ap.add_argument("--environments", type=int, default=1, help="environments every individual is observed in")
    ap.add_argument("--env-means", default=None, help="mean of every environment, comma separated")
    ap.add_argument("--residual-sd", type=float, default=1.0)
    ap.add_argument("--missing-genotypes", type=float, default=0.01, help="share of missing SNP genotypes")
    ap.add_argument("--missing-traits", type=int, default=2, help="number of missing trait values")
    ap.add_argument("--layout", choices=["individual", "marker", "table"], default="individual")
    ap.add_argument("--seed", type=int, default=20261212)
    ap.add_argument("--traits", type=int, default=1, help="number of traits")
    ap.add_argument("--groups", default=None, help='trait groups, e.g. "1+2 3" (default: one group of all)')
    ap.add_argument("--residual-corr", type=float, default=0.0, help="residual correlation of every trait pair")
    ap.add_argument("--replications", type=int, default=1, help="records of every individual per environment")
    a = ap.parse_args()

    if a.snps < 1 or a.chromosomes < 1 or a.individuals < 2:
        ap.error("need at least one chromosome, one SNP per chromosome and two individuals")
    if not 0.0 <= a.missing_genotypes < 1.0 or a.missing_traits < 0:
        ap.error("--missing-genotypes is a share below 1 and --missing-traits a count of at least 0")
    E = a.environments
    if E < 1:
        ap.error("--environments is a count of at least 1")
    K, R = a.traits, a.replications
    if K < 1 or R < 1:
        ap.error("--traits and --replications are counts of at least 1")
    if not 0.0 <= a.residual_corr < 1.0:
        ap.error("--residual-corr is a correlation in [0, 1)")
    groups = a.groups.split() if a.groups else ["+".join(str(t + 1) for t in range(K))]
    for g in groups:
        try:
            members = [int(v) for v in g.split("+")]
        except ValueError:
            ap.error("--groups: %r is not a list of trait numbers joined by +" % g)
        if any(not 1 <= v <= K for v in members):
            ap.error("--groups: %r names a trait outside 1..%d" % (g, K))
    if K > 1 and a.triplet:
        ap.error("triplets take one trait (--traits 1)")
    multi = K > 1 or R > 1
    try:
        default_qtl = "1:10:" + ",".join(["1.0"] * E)
        if multi:
            qtls = [parse_qtl_traits(q, E, K) for q in (a.qtl or [default_qtl])]
        else:
            qtls = [parse_qtl(q, E) for q in (a.qtl or [default_qtl])]
        means = [float(v) for v in a.env_means.split(",")] if a.env_means else \
            [a.mean + 2.0 * j for j in range(E)]
    except ValueError as err:
        ap.error(str(err))
    try:
        pairs = [parse_pair_traits(p, E, K) if multi else parse_pair(p, E) for p in a.epistasis]
    except ValueError as err:
        ap.error(str(err))
    for c1, k1, c2, k2, _ in pairs:
        for c, k in ((c1, k1), (c2, k2)):
            if not (0 <= c < a.chromosomes and 0 <= k < a.snps):
                ap.error("pair SNP %d:%d: there are %d chromosomes of %d SNPs" % (c + 1, k + 1, a.chromosomes, a.snps))
        if (c1, k1) == (c2, k2):
            ap.error("a pair needs two different SNPs")
    try:
        triplets = [parse_triplet(x) for x in a.triplet]
    except ValueError as err:
        ap.error(str(err))
    for snps3, _ in triplets:
        for c, k in snps3:
            if not (0 <= c < a.chromosomes and 0 <= k < a.snps):
                ap.error("triplet SNP %d:%d: there are %d chromosomes of %d SNPs" % (c + 1, k + 1, a.chromosomes, a.snps))
        if len(set(snps3)) != 3:
            ap.error("a triplet needs three different SNPs")
    per_trait = [p[4] for p in pairs] if not multi else [e for p in pairs for e in p[4]]
    if a.population != "F2" and any(any(e) for effects in per_trait for e in effects[1:]):
        ap.error("AD, DA and DD effects need --population F2")
    if len(means) != E:
        ap.error("--env-means: give one mean per environment (%d)" % E)
    for c, k, _, dom in qtls:
        if not (0 <= c < a.chromosomes and 0 <= k < a.snps):
            ap.error("QTL at SNP %d:%d: there are %d chromosomes of %d SNPs" % (c + 1, k + 1, a.chromosomes, a.snps))
        flat = [v for t in dom for v in (t if E > 1 else [t])] if multi else (dom if E > 1 else [dom])
        if any(flat) and a.population != "F2":
            ap.error("a dominance effect needs --population F2")

    rng = random.Random(a.seed)
    # A map of one SNP is a single position.
    if a.snps > 1:
        _, positions = simpop.random_map(rng, a.chromosomes, a.snps, a.spacing)
    else:
        positions = [[0.0] for _ in range(a.chromosomes)]
    names = simpop.marker_names(a.chromosomes, a.snps)
    inds = simpop.individual_names(a.individuals)

    gametes = 2 if a.population == "F2" else 1
    geno, _ = simpop.walk_genotypes(rng, positions, [], gametes, a.individuals)
    a._geno = geno

    values = []
    if multi:
        records, genetic = multi_trait_values(rng, a, qtls, pairs, means, K, R)
    elif E == 1:
        for i in range(a.individuals):
            y = a.mean + rng.gauss(0.0, a.residual_sd)
            for c, k, eff, dom in qtls:
                y += simpop.qtl_value(a.population, geno[i][c][k], eff, dom)
            for c1, k1, c2, k2, eff in pairs:
                y += pair_value(a.population, geno[i][c1][k1], geno[i][c2][k2], eff, 0)
            y += triplet_value(a.population, geno[i], triplets)
            values.append("%.3f" % y)
    else:
        # Environment by environment, every individual once in each.
        for j in range(E):
            for i in range(a.individuals):
                y = means[j] + rng.gauss(0.0, a.residual_sd)
                for c, k, eff, dom in qtls:
                    y += simpop.qtl_value(a.population, geno[i][c][k], eff[j], dom[j])
                for c1, k1, c2, k2, eff in pairs:
                    y += pair_value(a.population, geno[i][c1][k1], geno[i][c2][k2], eff, j)
                y += triplet_value(a.population, geno[i], triplets)
                values.append("%.3f" % y)
    if multi:
        cells = [(r, t) for r in range(len(records)) for t in range(K)]
        for r, t in rng.sample(cells, min(a.missing_traits, len(cells))):
            records[r][3][t] = "."
    for i in rng.sample(range(len(values)), min(a.missing_traits, len(values))):
        values[i] = "."

    # codes[i][g]: individual i at SNP g (all chromosomes in order).
    codes = []
    for i in range(a.individuals):
        row = []
        for c in range(a.chromosomes):
            for k in range(a.snps):
                if rng.random() < a.missing_genotypes:
                    row.append(".")
                else:
                    row.append(simpop.genotype_code(a.population, geno[i][c][k]))
        codes.append(row)

    os.makedirs(os.path.dirname(os.path.abspath(a.out)) or ".", exist_ok=True)
    all_names = [n for chrom in names for n in chrom]
    with open(a.out + ".geno", "w") as f:
        if a.layout == "individual":
            f.write("ind\t%s\n" % "\t".join(all_names))
            for ind, row in zip(inds, codes):
                f.write("%s\t%s\n" % (ind, "\t".join(row)))
        elif a.layout == "table":
            f.write("SNP_ID\tCHR\tPOS\t%s\n" % "\t".join(inds))
            g = 0
            for c in range(a.chromosomes):
                for k in range(a.snps):
                    f.write("%s\t%d\t%.2f\t%s\n" % (all_names[g], c + 1, positions[c][k],
                                                    "\t".join(row[g] for row in codes)))
                    g += 1
        else:
            f.write("#MK\t%s\n" % "\t".join(inds))
            for g, name in enumerate(all_names):
                f.write("%s\t%s\n" % (name, "\t".join(row[g] for row in codes)))

    if multi:
        write_multi_trait(a, records, genetic, qtls, pairs, names, groups, means, K, R)
        return

    with open(a.out + ".pheno", "w") as f:
        popu = a.population + {None: "", "T": "\tT", "3D": "\tT\t3D"}[a.triplet_search]
        f.write("_Population\t%s\n_Genotypes\t%d\n_Observations\t%d\n" % (popu, a.individuals, len(values)))
        f.write("_Chromosomes\t%d\t%s\n" % (a.chromosomes, "\t".join("Chr%d" % (c + 1) for c in range(a.chromosomes))))
        f.write("_TotalMarker\t%d\t%s\n" % (a.chromosomes * a.snps, "\t".join([str(a.snps)] * a.chromosomes)))
        f.write("_TraitNumber\t1\n_MarkerCode\tP1=A\tP2=B%s\n" % ("\tF1=H" if a.population != "DH" else ""))
        if E == 1:
            f.write("_Environments\tno\n_Replications\tno\n*TraitBegin*\nind\tTrait1;\n")
            for ind, v in zip(inds, values):
                f.write("%s\t%s;\n" % (ind, v))
        else:
            f.write("_Environments\tyes\n_Replications\tno\n*TraitBegin*\nenv\tind\tTrait1;\n")
            for r, v in enumerate(values):
                f.write("E%d\t%s\t%s;\n" % (r // a.individuals + 1, inds[r % a.individuals], v))
        f.write("*TraitEnd*\n")

    with open(a.out + ".qtl", "w") as f:
        f.write("# True QTL of %s.pheno (%s, %d individuals, seed %d)\n"
                % (os.path.basename(a.out), a.population, a.individuals, a.seed))
        if E > 1:
            # General effects are the means over the environments, the
            # interaction effects the deviations from them.
            f.write("# environment means\t%s\n" % "\t".join("%g" % m for m in means))
            f.write("# chromosome\tSNP\tname\tA\tAE1..AE%d%s\n"
                    % (E, "\tD\tDE1..DE%d" % E if a.population == "F2" else ""))
            for c, k, eff, dom in qtls:
                cells = []
                for v in ([eff, dom] if a.population == "F2" else [eff]):
                    g = sum(v) / E
                    cells += ["%g" % g] + ["%g" % (x - g) for x in v]
                f.write("%d\t%d\t%s\t%s\n" % (c + 1, k + 1, names[c][k], "\t".join(cells)))
            if pairs:
                kinds = ["AA", "AD", "DA", "DD"] if a.population == "F2" else ["AA"]
                f.write("# pair: chromosome_i\tSNP_i\tname_i\tchromosome_j\tSNP_j\tname_j\t%s\n"
                        % "\t".join("%s\t%sE1..%sE%d" % (k, k, k, E) for k in kinds))
            for c1, k1, c2, k2, eff in pairs:
                cells = []
                for v in eff[:len(kinds)]:
                    g = sum(v) / E
                    cells += ["%g" % g] + ["%g" % (x - g) for x in v]
                f.write("%d\t%d\t%s\t%d\t%d\t%s\t%s\n"
                        % (c1 + 1, k1 + 1, names[c1][k1], c2 + 1, k2 + 1, names[c2][k2], "\t".join(cells)))
            write_triplets(f, triplets, names)
            return
        f.write("# chromosome\tSNP\tname\tadditive_effect%s\n" % ("\tdominance_effect" if a.population == "F2" else ""))
        for c, k, eff, dom in qtls:
            f.write("%d\t%d\t%s\t%g" % (c + 1, k + 1, names[c][k], eff))
            f.write("\t%g\n" % dom if a.population == "F2" else "\n")
        dom_pairs = any(any(v[0] for v in eff[1:]) for *_, eff in pairs)
        if pairs:
            f.write("# pair: chromosome_i\tSNP_i\tname_i\tchromosome_j\tSNP_j\tname_j\tAA%s\n"
                    % ("\tAD\tDA\tDD" if dom_pairs else ""))
        for c1, k1, c2, k2, eff in pairs:
            f.write("%d\t%d\t%s\t%d\t%d\t%s\t%s\n" % (c1 + 1, k1 + 1, names[c1][k1], c2 + 1, k2 + 1, names[c2][k2],
                                                  "\t".join("%g" % v[0] for v in (eff if dom_pairs else eff[:1]))))
        write_triplets(f, triplets, names)


if __name__ == "__main__":
    main()
