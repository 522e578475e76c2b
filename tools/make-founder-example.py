#!/usr/bin/env python3
"""Writes a simulated multi-parent population with known founder effects: the
doubled haploids (DH) or selfed recombinant inbred lines (RI) of a funnel of
4, 8 or 16 inbred founders, as a map file and a data file in Varnex's own
formats, plus a note of the true QTL and of each line's founder there.

    tools/make-founder-example.py --founders 8 --population RI --individuals 300 \\
        --markers 81 --spacing 2.5 --monomorphic 2 --qtl 1:51.25:2,1,0,0,0,0,-1,-2

With --codes founder the markers are written in founder terms instead: each
founder has a code of its own (A, B, C, ...; _MarkerCode P1=A ... and
Conjunction=/), a homozygous genotype is its founder's code and a
heterozygous one the two founders' codes in founder order (AC). Populations:
    RIL    animal lines of 4 or 8 founders, --sibmating k generations of
           brother-sister mating after the funnel (a locus still
           heterozygous is written missing);
    IF2RI  the F1 of two selfed four-founder RI lines (4 founders);
    RIX    four-founder RI strains (selfed) in the marker block and their
           crosses, named S01xS07, in the trait block (--crosses of them).
--shared-alleles p: at a share p of the markers two founders carry one
allele: the higher founder's row shows the lower one's code, and so do the
individuals that carry its allele there.

    tools/make-founder-example.py --codes founder --founders 4 --population RIL \\
        --sibmating 20 --individuals 200 --shared-alleles 0.1 --qtl 1:30:2,0,0,-2

The funnel crosses founders 1 x 2, 3 x 4, ..., then the hybrids in pairs,
until one individual carries all founders; every line has a funnel of its
own. A DH line is one gamete of that individual, doubled; an RI line is the
individual selfed --selfing times, one plant per generation, so a few loci
are still heterozygous (marker code H where the two founder alleles differ).
Markers are biallelic: each founder carries A or B, drawn per marker so that
both occur, except at --monomorphic markers where every founder has A. A QTL
is CHROMOSOME:POSITION_CM:E1,...,EF (chromosome counted from 1): a line
gains the effect of the founder whose allele it carries there (the mean of
the two at a heterozygous QTL). The founder lines come first in the marker
block, in either --layout. The same arguments always give the same bytes.
The note ends with comment lines naming every line whose founder at a QTL
differs from the founders of both flanking markers (crossovers on both
sides of the QTL between them: the markers cannot show that founder).

An epistatic pair is C1:POS1:C2:POS2:V11,...,VFF (F x F values, the first
locus's founder outer: V12 is founder 1 at the first locus with founder 2 at
the second): a line gains the value of its founder pair there (the mean over
the founder pairs at a heterozygous locus). The .qtl note then lists the
pairs and each line's founders at both loci. Without --epistasis the files
are those of the same arguments before it existed.

Dominance (IF2RI, RIX) is CHROMOSOME:POSITION_CM:D12,D13,...,D34, at the
place of a --qtl: the deviation of an individual heterozygous for founders i
and j there, one value per founder pair in pair order (12, 13, 14, 23, 24,
34); homozygotes have none; with --environments the deviations too may be
E lists joined by "/". The .qtl note lists the deviations (with
environments their general values, then each environment's deviation from
them). Without --dominance the files are those of the same arguments before
it existed.

--environments E tries every line in E environments: the trait block has a
row per line and environment ("env ind Trait1", environments E1 ... EE),
each observation with a residual of its own and its environment's mean
(--env-means m1,...,mE; by default --mean plus 2 per environment). A QTL's
founder effects or a pair's values may then be E lists joined by "/", one
per environment (a single list serves every environment):
--qtl 1:51.25:3,1,0,0,0,0,-1,-3/1,1,0,0,0,0,-1,-1. The note gives the
general effects (the means over the environments) and each environment's
deviation from them. Without --environments the files are those of the
same arguments before it existed.
"""
import argparse
import os
import random

import simpop


def env_lists(text, count, envs, what):
    """One list of count values per environment from "v1,v2,.../w1,w2,...";
    a single list serves every environment."""
    lists = [[float(x) for x in part.split(",")] for part in text.split("/")]
    if len(lists) == 1:
        lists = lists * envs
    if len(lists) != envs:
        raise ValueError("%s needs one list per environment (%d), not %d" % (what, envs, len(lists)))
    for v in lists:
        if len(v) != count:
            raise ValueError("%s needs %d values per environment, not %d" % (what, count, len(v)))
    return lists


def parse_qtl(text, founders, envs=1):
    """(chromosome, position, effects); with envs > 1 the effects are one
    list per environment."""
    parts = text.split(":")
    if len(parts) != 3:
        raise ValueError("a QTL is CHROMOSOME:POSITION_CM:E1,...,EF")
    if envs > 1:
        return int(parts[0]) - 1, float(parts[1]), env_lists(parts[2], founders, envs, "a QTL")
    effects = [float(x) for x in parts[2].split(",")]
    if len(effects) != founders:
        raise ValueError("a QTL needs %d founder effects, not %d" % (founders, len(effects)))
    return int(parts[0]) - 1, float(parts[1]), effects


def parse_epistasis(text, founders, envs=1):
    parts = text.split(":")
    if len(parts) != 5:
        raise ValueError("an epistatic pair is C1:POS1:C2:POS2:V11,...,VFF")
    if envs > 1:
        values = env_lists(parts[4], founders * founders, envs, "an epistatic pair")
        return (int(parts[0]) - 1, float(parts[1])), (int(parts[2]) - 1, float(parts[3])), values
    values = [float(x) for x in parts[4].split(",")]
    if len(values) != founders * founders:
        raise ValueError("an epistatic pair needs %d founder-pair values, not %d"
                         % (founders * founders, len(values)))
    return (int(parts[0]) - 1, float(parts[1])), (int(parts[2]) - 1, float(parts[3])), values


def parse_dominance(text, founders, qtls, envs=1):
    """The QTL index and the founder-pair deviations of one --dominance;
    with envs > 1 one list per environment."""
    parts = text.split(":")
    if len(parts) != 3:
        raise ValueError("a dominance entry is CHROMOSOME:POSITION_CM:D12,...")
    c, pos = int(parts[0]) - 1, float(parts[1])
    pairs = founders * (founders - 1) // 2
    if envs > 1:
        values = env_lists(parts[2], pairs, envs, "a dominance entry")
    else:
        values = [float(x) for x in parts[2].split(",")]
        if len(values) != pairs:
            raise ValueError("a dominance entry needs %d founder-pair deviations, not %d" % (pairs, len(values)))
    for j, (qc, qpos, _) in enumerate(qtls):
        if qc == c and qpos == pos:
            return j, values
    raise ValueError("dominance at %d:%g needs a --qtl at the same place" % (c + 1, pos))


def pair_number(F, x, y):
    """Row-major number of the founder pair (x, y), x != y."""
    i, j = min(x, y), max(x, y)
    return i * F - i * (i + 1) // 2 + (j - i - 1)


def epi_value(values, F, fi, fj):
    """The pair's value for the founders (a, b) at the first locus and (c, d)
    at the second: the mean over the founder pairs."""
    return sum(values[x * F + y] for x in set(fi) for y in set(fj)) / (len(set(fi)) * len(set(fj)))


def epi_loci(epis):
    """The loci of the pairs as (chromosome, position, serial): pair j's
    loci are serials 2j and 2j + 1."""
    out = []
    for j, (li, lj, _) in enumerate(epis):
        out.append((li[0], li[1], 2 * j))
        out.append((lj[0], lj[1], 2 * j + 1))
    return out


def write_epistasis_note(f, epis, names, positions, fnames, lines):
    """The pairs and each line's founders at both loci (lines: name, founder
    pairs per locus serial)."""
    f.write("# epistatic pairs: chromosome_i\tposition_i\tchromosome_j\tposition_j\tleft_marker_i\t"
            "left_marker_j\tvalues (first locus's founder outer; %s)\n" % " ".join(fnames))
    for (ci, pi), (cj, pj), vals in epis:
        left_i, _ = simpop.flanking_markers(names, positions, ci, pi)
        left_j, _ = simpop.flanking_markers(names, positions, cj, pj)
        f.write("%d\t%g\t%d\t%g\t%s\t%s\t%s\n" % (ci + 1, pi, cj + 1, pj, left_i, left_j,
                                                  ",".join("%g" % v for v in vals)))
    f.write("# founders of each line at both loci of each pair (a/b: heterozygous)\n")
    f.write("# line\t%s\n" % "\t".join("EPI%d_i\tEPI%d_j" % (j + 1, j + 1) for j in range(len(epis))))
    for ind, ef in lines:
        f.write("%s\t%s\n" % (ind, "\t".join(str(x) if x == y else "%d/%d" % (x, y) for x, y in ef)))


def general_and_deviations(lists):
    """The means over the environments of per-environment value lists, and
    each environment's deviation from them."""
    E = len(lists)
    general = [sum(v[k] for v in lists) / E for k in range(len(lists[0]))]
    return general, [[v[k] - general[k] for k in range(len(general))] for v in lists]


def cells(values):
    return ",".join("%g" % v for v in values)


def write_env_note(f, qtls, epis, names, positions, fnames, E):
    """The planted effects of a run in E environments: general (the means
    over the environments), then each environment's deviation."""
    f.write("# effects per environment: general = mean over the %d environments, then deviations "
            "E1 ... E%d (founders %s)\n" % (E, E, " ".join(fnames)))
    f.write("# QTL\tchromosome\tposition_cM\tleft_marker\tright_marker\tgeneral\t%s\n"
            % "\t".join("E%d" % (e + 1) for e in range(E)))
    for j, (c, pos, lists) in enumerate(qtls):
        left, right = simpop.flanking_markers(names, positions, c, pos)
        g, dev = general_and_deviations(lists)
        f.write("QTL%d\t%d\t%g\t%s\t%s\t%s\t%s\n" % (j + 1, c + 1, pos, left, right, cells(g),
                                                   "\t".join(cells(d) for d in dev)))
    for j, ((ci, pi), (cj, pj), lists) in enumerate(epis):
        left_i, _ = simpop.flanking_markers(names, positions, ci, pi)
        left_j, _ = simpop.flanking_markers(names, positions, cj, pj)
        g, dev = general_and_deviations(lists)
        f.write("EPI%d\t%d:%g\t%d:%g\t%s\t%s\t%s\t%s\n" % (j + 1, ci + 1, pi, cj + 1, pj, left_i, left_j, cells(g),
                                                       "\t".join(cells(d) for d in dev)))


def env_mean_values(a):
    """The mean of every environment (--env-means, else --mean plus 2 per
    environment); a single environment has --mean."""
    E = a.environments
    if a.env_means:
        means = [float(v) for v in a.env_means.split(",")]
        if len(means) != E:
            raise SystemExit("--env-means needs %d values, one per environment" % E)
        return means
    return [a.mean + 2.0 * e for e in range(E)]


def trait_values(rng, a, qtls, epis, qf, ef, dom=None):
    """One trait value per environment of a line with founders qf at the
    QTL and ef at the pair loci, each with a residual of its own; dom (QTL
    index -> founder-pair deviations) adds a heterozygote's deviation in
    every environment."""
    F = a.founders
    out = []
    for e, m in enumerate(env_mean_values(a)):
        # With --replications each record of the line there has a residual
        # of its own (environment outer, then replication).
        for _r in range(a.replications):
            y = m + rng.gauss(0.0, a.residual_sd)
            for j, (_, _, eff) in enumerate(qtls):
                ee = eff[e] if a.environments > 1 else eff
                y += (ee[qf[j][0]] + ee[qf[j][1]]) / 2.0
                if dom and j in dom and qf[j][0] != qf[j][1]:
                    dd = dom[j][e] if a.environments > 1 else dom[j]
                    y += dd[pair_number(F, qf[j][0], qf[j][1])]
            for j, (_, _, vals) in enumerate(epis):
                vv = vals[e] if a.environments > 1 else vals
                y += epi_value(vv, F, ef[2 * j], ef[2 * j + 1])
            out.append("%.3f" % y)
    return out


def write_trait_block(f, a, trait_rows):
    """The trait block: one row per line, or per environment and line (and
    replication)."""
    R = a.replications
    if R > 1:
        f.write("*MarkerEnd*\n*TraitBegin*\n%srep\tind\tTrait1;\n" % ("env\t" if a.environments > 1 else ""))
        for e in range(a.environments):
            for r in range(R):
                for ind, v in trait_rows:
                    f.write("%sR%d\t%s\t%s;\n" % ("E%d\t" % (e + 1) if a.environments > 1 else "", r + 1, ind,
                                                  v[e * R + r]))
    elif a.environments > 1:
        f.write("*MarkerEnd*\n*TraitBegin*\nenv\tind\tTrait1;\n")
        for e in range(a.environments):
            for ind, v in trait_rows:
                f.write("E%d\t%s\t%s;\n" % (e + 1, ind, v[e]))
    else:
        f.write("*MarkerEnd*\n*TraitBegin*\nind\tTrait1;\n")
        for ind, v in trait_rows:
            f.write("%s\t%s;\n" % (ind, v[0]))
    f.write("*TraitEnd*\n")


def general_epis(epis):
    """Pairs with their general values (the means over the environments)."""
    return [(li, lj, general_and_deviations(lists)[0]) for li, lj, lists in epis]


def write_qtl_lines(f, a, qtls, epis, names, positions, fnames):
    """The QTL lines of the note (general effects with environments), then,
    with environments, the per-environment block."""
    f.write("# chromosome\tposition_cM\tleft_marker\tright_marker\tfounder_effects (%s)\n" % " ".join(fnames))
    for c, pos, eff in qtls:
        left, right = simpop.flanking_markers(names, positions, c, pos)
        if a.environments > 1:
            eff = general_and_deviations(eff)[0]
        f.write("%d\t%g\t%s\t%s\t%s\n" % (c + 1, pos, left, right, ",".join("%g" % e for e in eff)))
    if a.environments > 1:
        write_env_note(f, qtls, epis, names, positions, fnames, a.environments)


def gamete(rng, parent, loci):
    """One recombinant of the parent's two haplotypes (founder numbers per
    locus), walked through the loci in map order."""
    h = 0 if rng.random() < 0.5 else 1
    out = []
    last = loci[0]
    for i, pos in enumerate(loci):
        if rng.random() < simpop.haldane_r(pos - last):
            h = 1 - h
        last = pos
        out.append(parent[h][i])
    return out


def funnel(rng, founders, loci):
    """The individual at the end of one funnel: two haplotypes per chromosome."""
    n = len(loci)
    # First cross: founder pairs, each an inbred line of one founder number.
    plants = [([2 * i] * n, [2 * i + 1] * n) for i in range(founders // 2)]
    while len(plants) > 1:
        plants = [(gamete(rng, plants[2 * i], loci), gamete(rng, plants[2 * i + 1], loci))
                  for i in range(len(plants) // 2)]
    return plants[0]


def hidden_at_qtls(line, hap, c, where_c, qtls, names, positions):
    """The QTL of chromosome c at which one haplotype (founder numbers per
    locus, in the order of where_c) carries a founder that neither flanking
    marker carries: an even number of crossovers between the markers, which
    the markers cannot show. Entries (line, QTL number, left marker, its
    founder, the QTL's founder, right marker, its founder)."""
    at = {k: i for i, (kind, k) in enumerate(where_c) if kind == "m"}
    out = []
    for i, (kind, j) in enumerate(where_c):
        if kind != "q":
            continue
        pos = qtls[j][1]
        left, right = simpop.flanking_markers(names, positions, c, pos)
        kl = max(k for k, p in enumerate(positions[c]) if p <= pos)
        kr = min(kl + 1, len(positions[c]) - 1)
        fl, fr, fq = hap[at[kl]], hap[at[kr]], hap[i]
        if fq != fl and fq != fr:
            out.append((line, j, left, fl, fq, right, fr))
    return out


def write_hidden_note(f, hidden):
    """Lists, as comment lines after the rest of the note, the lines whose
    founder at a QTL differs from the founders of both flanking markers;
    nothing when there is none."""
    if not hidden:
        return
    f.write("# lines whose founder at a QTL differs from the founders of both flanking markers (crossovers on "
            "both sides of the QTL between them: the markers show another founder there, and so does a report)\n")
    f.write("# line\tQTL\tleft_marker\tfounder\tQTL_founder\tright_marker\tfounder\n")
    seen = set()
    for line, j, left, fl, fq, right, fr in hidden:
        if (line, j, fl, fq, fr) in seen:
            continue
        seen.add((line, j, fl, fq, fr))
        f.write("# %s\tQTL%d\t%s\t%d\t%d\t%s\t%d\n" % (line, j + 1, left, fl, fq, right, fr))


def founder_main(a, qtls, epis, doms=()):
    """The founder-coded populations of --codes founder."""
    F = a.founders
    if doms and a.population not in ("IF2RI", "RIX"):
        raise SystemExit("--dominance needs --population IF2RI or RIX")
    dom = dict(doms)
    if a.population == "RIL" and F not in (4, 8):
        raise SystemExit("--population RIL with --codes founder needs 4 or 8 founders")
    if a.population in ("IF2RI", "RIX") and F != 4:
        raise SystemExit("--population %s needs 4 founders" % a.population)
    if a.population not in ("RIL", "IF2RI", "RIX"):
        raise SystemExit("--codes founder makes RIL, IF2RI or RIX populations")
    rng = random.Random(a.seed)
    gaps, positions = simpop.random_map(rng, a.chromosomes, a.markers, a.spacing)
    for c, pos, _ in qtls:
        if not 0 < pos < positions[c][-1]:
            raise SystemExit("QTL at %g cM lies outside chromosome %d" % (pos, c + 1))
    elocs = epi_loci(epis)
    for c, pos, _ in elocs:
        if not 0 < pos < positions[c][-1]:
            raise SystemExit("epistatic locus at %g cM lies outside chromosome %d" % (pos, c + 1))
    names = simpop.marker_names(a.chromosomes, a.markers)
    flat_names = [n for chrom in names for n in chrom]
    total = a.markers * a.chromosomes
    codes = [chr(ord("A") + k) for k in range(F)]
    fnames = ["F%02d" % (k + 1) for k in range(F)]

    # The code each founder's allele shows at each marker: its own, or at a
    # shared marker the lower founder's for both.
    shown = []
    for m in range(total):
        row = list(codes)
        if rng.random() < a.shared_alleles:
            x, y = sorted(rng.sample(range(F), 2))
            row[y] = row[x]
        shown.append(row)

    loci, where = [], []
    for c in range(a.chromosomes):
        items = [(positions[c][k], 1, "m", k) for k in range(a.markers)]
        items += [(pos, 0, "q", j) for j, (qc, pos, _) in enumerate(qtls) if qc == c]
        items += [(pos, 0, "r", k) for (ec, pos, k) in elocs if ec == c]
        items.sort()
        loci.append([it[0] for it in items])
        where.append([(it[2], it[3]) for it in items])

    def sibmated(c):
        """An animal line: funnel parents, two sibs, k generations of sib mating."""
        n = len(loci[c])
        plants = [([2 * i] * n, [2 * i + 1] * n) for i in range(F // 2)]
        while len(plants) > 2:
            plants = [(gamete(rng, plants[2 * i], loci[c]), gamete(rng, plants[2 * i + 1], loci[c]))
                      for i in range(len(plants) // 2)]
        mum, dad = plants
        for _ in range(a.sibmating + 1):
            mum, dad = ((gamete(rng, mum, loci[c]), gamete(rng, dad, loci[c])),
                        (gamete(rng, mum, loci[c]), gamete(rng, dad, loci[c])))
        return mum

    def selfed(c):
        plant = funnel(rng, F, loci[c])
        for _ in range(a.selfing):
            plant = (gamete(rng, plant, loci[c]), gamete(rng, plant, loci[c]))
        return plant

    def text(m, f1, f2, lines_only):
        c1, c2 = shown[m][f1], shown[m][f2]
        if c1 == c2:
            return c1
        if lines_only:
            return "."
        return "".join(sorted((c1, c2)))

    hidden = []

    def look(line, hap, c):
        hidden.extend(hidden_at_qtls(line, hap, c, where[c], qtls, names, positions))

    def genome(make, line_texts, line):
        """Marker texts and the founder pair at each QTL of one individual."""
        row, qf, ef = [None] * total, [None] * len(qtls), [None] * len(elocs)
        for c in range(a.chromosomes):
            h = make(c)
            look(line, h[0], c)
            look(line, h[1], c)
            for i, (kind, k) in enumerate(where[c]):
                if kind == "q":
                    qf[k] = (h[0][i], h[1][i])
                elif kind == "r":
                    ef[k] = (h[0][i], h[1][i])
                else:
                    row[c * a.markers + k] = text(c * a.markers + k, h[0][i], h[1][i], line_texts)
        return row, qf, ef

    def value(qf, ef):
        return trait_values(rng, a, qtls, epis, qf, ef, dom)

    def missing(row):
        return [("." if rng.random() < a.missing_genotypes else x) for x in row]

    rows, qfs, efs, trait_rows = [], [], [], []
    if a.population == "RIL":
        inds = simpop.individual_names(a.individuals)
        for ind in inds:
            row, qf, ef = genome(sibmated, True, ind)
            rows.append((ind, missing(row)))
            qfs.append((ind, qf))
            efs.append((ind, ef))
            trait_rows.append((ind, value(qf, ef)))
    elif a.population == "IF2RI":
        inds = simpop.individual_names(a.individuals)
        for ind in inds:
            # One gamete of each of two selfed lines.
            row, qf, ef = [None] * total, [None] * len(qtls), [None] * len(elocs)
            for c in range(a.chromosomes):
                g1, g2 = gamete(rng, selfed(c), loci[c]), gamete(rng, selfed(c), loci[c])
                look(ind, g1, c)
                look(ind, g2, c)
                for i, (kind, k) in enumerate(where[c]):
                    if kind == "q":
                        qf[k] = (g1[i], g2[i])
                    elif kind == "r":
                        ef[k] = (g1[i], g2[i])
                    else:
                        row[c * a.markers + k] = text(c * a.markers + k, g1[i], g2[i], False)
            rows.append((ind, missing(row)))
            qfs.append((ind, qf))
            efs.append((ind, ef))
            trait_rows.append((ind, value(qf, ef)))
    else:
        strains = ["S%02d" % (k + 1) for k in range(a.individuals)]
        haplo = {}
        for s in strains:
            row, qf, ef = [None] * total, [None] * len(qtls), [None] * len(elocs)
            for c in range(a.chromosomes):
                g = gamete(rng, selfed(c), loci[c])  # the fixed line, one haplotype
                look(s, g, c)
                for i, (kind, k) in enumerate(where[c]):
                    if kind == "q":
                        qf[k] = g[i]
                    elif kind == "r":
                        ef[k] = g[i]
                    else:
                        row[c * a.markers + k] = shown[c * a.markers + k][g[i]]
            haplo[s] = (qf, ef)
            rows.append((s, missing(row)))
        pairs = set()
        while len(pairs) < min(a.crosses, len(strains) * (len(strains) - 1) // 2):
            x, y = rng.sample(strains, 2)
            pairs.add((x, y))
        for x, y in sorted(pairs):
            qf = [(haplo[x][0][j], haplo[y][0][j]) for j in range(len(qtls))]
            ef = [(haplo[x][1][k], haplo[y][1][k]) for k in range(len(elocs))]
            ind = "%sx%s" % (x, y)
            qfs.append((ind, qf))
            efs.append((ind, ef))
            trait_rows.append((ind, value(qf, ef)))

    os.makedirs(os.path.dirname(os.path.abspath(a.out)) or ".", exist_ok=True)
    simpop.write_map(a.out + ".map", gaps)
    with open(a.out + ".txt", "w") as f:
        if a.population == "RIL":
            f.write("_Organism\tAnimal\n")
        f.write("_Population\t%s\n_MultiwayCross\t%d\n" % (a.population, F))
        f.write("_Genotypes\t%d\n_Observations\t%d\n" % (len(rows), len(trait_rows) * a.environments * a.replications))
        f.write("_TotalMarker\t%d\n_TraitNumber\t1\n" % total)
        f.write("_MarkerCode\t%s\tConjunction=/\n" % "\t".join("P%d=%s" % (k + 1, codes[k]) for k in range(F)))
        f.write("_Environments\t%s\n_Replications\t%s\n*MarkerBegin*\n"
                % ("yes" if a.environments > 1 else "no", "yes" if a.replications > 1 else "no"))
        if a.layout == "individual":
            f.write("#ind\t%s;\n" % "\t".join(flat_names))
            for k in range(F):
                f.write("%s\t%s;\n" % (fnames[k], "\t".join(shown[m][k] for m in range(total))))
            for ind, row in rows:
                f.write("%s\t%s;\n" % (ind, "\t".join(row)))
        else:
            f.write("#MK\t%s;\n" % "\t".join(fnames + [r[0] for r in rows]))
            for m in range(total):
                f.write("%s\t%s\t%s;\n" % (flat_names[m], "\t".join(shown[m]), "\t".join(r[1][m] for r in rows)))
        write_trait_block(f, a, trait_rows)

    with open(a.out + ".qtl", "w") as f:
        f.write("# True QTL of %s.txt (%d-founder %s, founder codes, seed %d)\n"
                % (os.path.basename(a.out), F, a.population, a.seed))
        write_qtl_lines(f, a, qtls, epis, names, positions, fnames)
        if dom:
            plabels = ["D%d%d" % (i + 1, j + 1) for i in range(F) for j in range(i + 1, F)]
            f.write("# dominance: chromosome\tposition_cM\tdeviations of heterozygotes (%s)\n" % " ".join(plabels))
            for j in sorted(dom):
                c, pos, _ = qtls[j]
                d = general_and_deviations(dom[j])[0] if a.environments > 1 else dom[j]
                f.write("%d\t%g\t%s\n" % (c + 1, pos, ",".join("%g" % x for x in d)))
            if a.environments > 1:
                f.write("# dominance per environment: general = mean over the %d environments, then deviations "
                        "E1 ... E%d\n" % (a.environments, a.environments))
                for j in sorted(dom):
                    c, pos, _ = qtls[j]
                    g, dev = general_and_deviations(dom[j])
                    f.write("%d\t%g\t%s\t%s\n" % (c + 1, pos, cells(g), "\t".join(cells(x) for x in dev)))
        f.write("# founders of each individual at each QTL, numbered from 0 in file order (a/b: heterozygous)\n")
        for ind, qf in qfs:
            f.write("%s\t%s\n" % (ind, "\t".join(str(x) if x == y else "%d/%d" % (x, y) for x, y in qf)))
        if epis:
            write_epistasis_note(f, epis if a.environments == 1 else general_epis(epis), names, positions, fnames,
                                 efs)
        write_hidden_note(f, hidden)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out", default="founder_example", help="path prefix of the files")
    ap.add_argument("--founders", type=int, choices=[4, 8, 16], default=8)
    ap.add_argument("--population", choices=["DH", "RI", "RIL", "IF2RI", "RIX"], default="DH",
                    help="DH or RI (biallelic codes); RIL, IF2RI or RIX (with --codes founder)")
    ap.add_argument("--codes", choices=["biallelic", "founder"], default="biallelic",
                    help="markers as A/B/H calls (biallelic) or in founder codes (founder)")
    ap.add_argument("--sibmating", type=int, default=20, help="sib-mating generations of an animal RIL")
    ap.add_argument("--shared-alleles", type=float, default=0.0,
                    help="share of markers where two founders carry one allele (founder codes)")
    ap.add_argument("--crosses", type=int, default=150, help="RIX crosses of the strains")
    ap.add_argument("--selfing", type=int, default=6, help="selfing generations of an RI line")
    ap.add_argument("--individuals", type=int, default=200)
    ap.add_argument("--chromosomes", type=int, default=1)
    ap.add_argument("--markers", type=int, default=41, help="markers per chromosome")
    ap.add_argument("--spacing", type=float, default=2.5, help="mean distance between markers in cM")
    ap.add_argument("--monomorphic", type=int, default=0, help="markers at which every founder carries A")
    ap.add_argument("--qtl", action="append", default=None, help="CHROMOSOME:POSITION_CM:E1,...,EF")
    ap.add_argument("--epistasis", action="append", default=None, help="C1:POS1:C2:POS2:V11,...,VFF")
    ap.add_argument("--dominance", action="append", default=None,
                    help="CHROMOSOME:POSITION_CM:D12,...: founder-pair deviations at a --qtl (IF2RI, RIX)")
    ap.add_argument("--mean", type=float, default=20.0)
    ap.add_argument("--environments", type=int, default=1, help="environments every line is tried in")
    ap.add_argument("--replications", type=int, default=1,
                    help="records of every line in every environment, each with a residual of its own")
    ap.add_argument("--env-means", default=None, help="mean of every environment, comma separated")
    ap.add_argument("--residual-sd", type=float, default=1.0)
    ap.add_argument("--missing-genotypes", type=float, default=0.01, help="share of missing progeny codes")
    ap.add_argument("--layout", choices=["individual", "marker"], default="individual",
                    help="one marker-block row per line (individual) or per marker (marker)")
    ap.add_argument("--seed", type=int, default=20261212)
    a = ap.parse_args()

    F = a.founders
    try:
        if a.environments < 1:
            raise ValueError("--environments must be at least 1")
        if a.replications < 1:
            raise ValueError("--replications must be at least 1")
        qtls = [parse_qtl(q, F, a.environments) for q in (a.qtl or [])]
        epis = [parse_epistasis(e, F, a.environments) for e in (a.epistasis or [])]
        doms = [parse_dominance(d, F, qtls, a.environments) for d in (a.dominance or [])]
    except ValueError as e:
        ap.error(str(e))
    if a.markers < 2 or a.chromosomes < 1 or a.individuals < 2:
        ap.error("need at least one chromosome, two markers per chromosome and two individuals")
    if not 0 <= a.monomorphic <= a.markers * a.chromosomes:
        ap.error("--monomorphic must lie between 0 and the number of markers")
    if a.selfing < 1:
        ap.error("--selfing must be at least 1")
    for c, _, _ in qtls:
        if not 0 <= c < a.chromosomes:
            ap.error("QTL on chromosome %d: there are %d chromosomes" % (c + 1, a.chromosomes))
    for c, _, _ in epi_loci(epis):
        if not 0 <= c < a.chromosomes:
            ap.error("epistatic locus on chromosome %d: there are %d chromosomes" % (c + 1, a.chromosomes))
    if a.codes == "founder":
        if not 0.0 <= a.shared_alleles <= 1.0 or a.sibmating < 0 or a.crosses < 1:
            ap.error("--shared-alleles lies in [0, 1], --sibmating >= 0, --crosses >= 1")
        founder_main(a, qtls, epis, doms)
        return
    if doms:
        ap.error("--dominance needs --codes founder and --population IF2RI or RIX")
    if a.population not in ("DH", "RI"):
        ap.error("--population %s needs --codes founder" % a.population)

    rng = random.Random(a.seed)
    gaps, positions = simpop.random_map(rng, a.chromosomes, a.markers, a.spacing)
    for c, pos, _ in qtls:
        if not 0 < pos < positions[c][-1]:
            ap.error("QTL at %g cM lies outside chromosome %d (0 to %.1f cM)" % (pos, c + 1, positions[c][-1]))
    elocs = epi_loci(epis)
    for c, pos, _ in elocs:
        if not 0 < pos < positions[c][-1]:
            ap.error("epistatic locus at %g cM lies outside chromosome %d (0 to %.1f cM)"
                     % (pos, c + 1, positions[c][-1]))
    names = simpop.marker_names(a.chromosomes, a.markers)
    flat_names = [n for chrom in names for n in chrom]
    inds = simpop.individual_names(a.individuals)
    fnames = ["F%02d" % (k + 1) for k in range(F)]

    # Founder alleles: biallelic, both codes present unless the marker is monomorphic.
    total = a.markers * a.chromosomes
    mono = set(rng.sample(range(total), a.monomorphic))
    falleles = []
    for m in range(total):
        if m in mono:
            falleles.append(["A"] * F)
            continue
        while True:
            row = ["A" if rng.random() < 0.5 else "B" for _ in range(F)]
            if "A" in row and "B" in row:
                break
        falleles.append(row)

    # Loci per chromosome: markers and QTL in map order.
    loci, where = [], []  # where[c] = list of ("m", k) or ("q", j)
    for c in range(a.chromosomes):
        items = [(positions[c][k], 1, "m", k) for k in range(a.markers)]
        items += [(pos, 0, "q", j) for j, (qc, pos, _) in enumerate(qtls) if qc == c]
        items += [(pos, 0, "r", k) for (ec, pos, k) in elocs if ec == c]
        items.sort()
        loci.append([it[0] for it in items])
        where.append([(it[2], it[3]) for it in items])

    codes, qfounders, efounders, values, hidden = [], [], [], [], []
    for _ in range(a.individuals):
        row = [None] * total
        qf = [None] * len(qtls)
        ef = [None] * len(elocs)
        for c in range(a.chromosomes):
            plant = funnel(rng, F, loci[c])
            if a.population == "DH":
                g = gamete(rng, plant, loci[c])
                plant = (g, g)
            else:
                for _s in range(a.selfing):
                    plant = (gamete(rng, plant, loci[c]), gamete(rng, plant, loci[c]))
            for h in plant if plant[0] is not plant[1] else plant[:1]:
                hidden.extend(hidden_at_qtls(inds[len(codes)], h, c, where[c], qtls, names, positions))
            for i, (kind, k) in enumerate(where[c]):
                f1, f2 = plant[0][i], plant[1][i]
                if kind == "q":
                    qf[k] = (f1, f2)
                    continue
                if kind == "r":
                    ef[k] = (f1, f2)
                    continue
                m = c * a.markers + k
                c1, c2 = falleles[m][f1], falleles[m][f2]
                row[m] = c1 if c1 == c2 else "H"
        for m in range(total):
            if rng.random() < a.missing_genotypes:
                row[m] = "."
        codes.append(row)
        qfounders.append(qf)
        efounders.append(ef)
        values.append(trait_values(rng, a, qtls, epis, qf, ef))

    os.makedirs(os.path.dirname(os.path.abspath(a.out)) or ".", exist_ok=True)
    simpop.write_map(a.out + ".map", gaps)
    with open(a.out + ".txt", "w") as f:
        f.write("_Population\t%s\n_MultiwayCross\t%d\n" % (a.population, F))
        f.write("_Genotypes\t%d\n_Observations\t%d\n" % (a.individuals, a.individuals * a.environments * a.replications))
        f.write("_TotalMarker\t%d\n_TraitNumber\t1\n" % total)
        f.write("_Environments\t%s\n_Replications\t%s\n*MarkerBegin*\n"
                % ("yes" if a.environments > 1 else "no", "yes" if a.replications > 1 else "no"))
        if a.layout == "individual":
            f.write("#ind\t%s;\n" % "\t".join(flat_names))
            for k in range(F):
                f.write("%s\t%s;\n" % (fnames[k], "\t".join(falleles[m][k] for m in range(total))))
            for ind, row in zip(inds, codes):
                f.write("%s\t%s;\n" % (ind, "\t".join(row)))
        else:
            f.write("#MK\t%s;\n" % "\t".join(fnames + inds))
            for m in range(total):
                f.write("%s\t%s\t%s;\n" % (flat_names[m], "\t".join(falleles[m]),
                                           "\t".join(row[m] for row in codes)))
        write_trait_block(f, a, list(zip(inds, values)))

    with open(a.out + ".qtl", "w") as f:
        f.write("# True QTL of %s.txt (%d-founder %s, %d lines, seed %d)\n"
                % (os.path.basename(a.out), F, a.population, a.individuals, a.seed))
        write_qtl_lines(f, a, qtls, epis, names, positions, fnames)
        f.write("# founder of each line at each QTL, numbered from 0 in file order (a/b: heterozygous)\n")
        f.write("# line\t%s\n" % "\t".join("QTL%d" % (j + 1) for j in range(len(qtls))))
        for ind, qf in zip(inds, qfounders):
            f.write("%s\t%s\n" % (ind, "\t".join(str(x) if x == y else "%d/%d" % (x, y) for x, y in qf)))
        if epis:
            write_epistasis_note(f, epis if a.environments == 1 else general_epis(epis), names, positions, fnames,
                                 list(zip(inds, efounders)))
        write_hidden_note(f, hidden)
    if mono:
        print("monomorphic markers: %s" % " ".join(flat_names[m] for m in sorted(mono)))


if __name__ == "__main__":
    main()
