"""Pieces shared by the population simulators (make-example.py and
make-env-example.py): the random map, the gamete walk through markers and
QTL, the genotype codes, the QTL's share of a trait value and the map file.

Every function draws from the generator it is given in a fixed order, so the
same seed always gives the same files.
"""
import math


def haldane_r(d_cm):
    return 0.5 * (1.0 - math.exp(-2.0 * d_cm / 100.0))


def random_map(rng, chromosomes, markers, spacing):
    """Distances between neighbouring markers (one decimal, spread around the
    mean spacing) and the marker positions they give, per chromosome."""
    gaps = [[round(spacing * rng.uniform(0.6, 1.4), 1) for _ in range(markers - 1)]
            for _ in range(chromosomes)]
    positions = []
    for c in range(chromosomes):
        p = [0.0]
        for g in gaps[c]:
            p.append(round(p[-1] + g, 1))
        positions.append(p)
    return gaps, positions


def marker_names(chromosomes, markers):
    return [["C%dM%d" % (c + 1, k + 1) for k in range(markers)] for c in range(chromosomes)]


def individual_names(count):
    return ["L%03d" % (i + 1) for i in range(count)]


def ri_r(d_cm):
    """Share of recombinant RI lines between two loci: 2r / (1 + 2r)."""
    r = haldane_r(d_cm)
    return 2.0 * r / (1.0 + 2.0 * r)


def walk_genotypes(rng, positions, qtl_loci, gametes, individuals, fixed_first=False,
                   recombination=haldane_r):
    """Counts of the first parent's alleles at every marker and QTL.

    One gamete of the first parent's type (1) or the other's (0) is walked
    along each chromosome through the markers and the QTL in map order; an
    individual has `gametes` such gametes (2 in an F2; 1 in a backcross,
    where it joins a gamete of the first parent, and in a DH line, where it
    is doubled). qtl_loci holds (chromosome, position) per QTL. With
    fixed_first the first gamete never recombines (a parent without
    crossing-over). Returns geno[individual][chromosome][marker] and
    qgeno[individual][qtl].
    recombination turns a distance into the chance of a switch (ri_r walks
    RI strains, whose one gamete stands for both of their homologues).
    """
    geno, qgeno = [], []
    for _ in range(individuals):
        per_chrom, per_qtl = [], [0] * len(qtl_loci)
        for c, pos_c in enumerate(positions):
            markers = len(pos_c)
            loci = [(pos_c[k], "m", k) for k in range(markers)]
            loci += [(pos, "q", j) for j, (qc, pos) in enumerate(qtl_loci) if qc == c]
            loci.sort(key=lambda x: (x[0], x[1] == "m"))
            marks = [0] * markers
            for _g in range(gametes):
                g = 1 if rng.random() < 0.5 else 0
                last = loci[0][0]
                for pos, kind, k in loci:
                    if not (fixed_first and _g == 0) and rng.random() < recombination(pos - last):
                        g = 1 - g
                    last = pos
                    if kind == "m":
                        marks[k] += g
                    else:
                        per_qtl[k] += g
            per_chrom.append(marks)
        geno.append(per_chrom)
        qgeno.append(per_qtl)
    return geno, qgeno


def genotype_code(population, count):
    """Marker code of a count of the first parent's alleles (P1=A, P2=B, F1=H)."""
    if population == "F2":
        return "BHA"[count]
    return ("HA" if population == "BC1" else "BA")[count]


def qtl_value(population, count, a, d):
    """What a QTL adds to a trait value: a backcross gains a for QQ; a DH line
    gains +a for QQ and -a for qq; an F2 individual gains a - d/2, d/2 and
    -a - d/2 for QQ, Qq and qq (the heterozygote d above the mid-parent)."""
    if population == "BC1":
        return a * count
    if population == "DH":
        return a if count else -a
    return (a - d / 2, d / 2, -a - d / 2)[2 - count]


def flanking_markers(names, positions, chromosome, pos):
    """Names of the markers left and right of a position on a chromosome."""
    k = max(i for i, p in enumerate(positions[chromosome]) if p <= pos)
    return names[chromosome][k], names[chromosome][min(k + 1, len(positions[chromosome]) - 1)]


def write_map(path, gaps):
    """Chromosomes may differ in length: a row lists the distances of the
    chromosomes that have a marker of that rank."""
    chromosomes, markers = len(gaps), max(len(g) for g in gaps) + 1
    with open(path, "w") as f:
        f.write("_MapFunction\tH\n_DistanceUnit\tcM\n_Chromosomes\t%d\n" % chromosomes)
        f.write("_MarkerNumbers\t%s\n*MapBegin*\n" % "\t".join(str(len(g) + 1) for g in gaps))
        f.write("Marker#\t%s\n" % "\t".join("Ch%d" % (c + 1) for c in range(chromosomes)))
        f.write("1\t%s\n" % "\t".join(["0.0"] * chromosomes))
        for k in range(markers - 1):
            f.write("%d\t%s\n" % (k + 2, "\t".join("%.1f" % g[k] for g in gaps if k < len(g))))
        f.write("*MapEnd*\n")


def write_data_head(f, population, genotypes, observations, names, environments, replications, traits="1",
                    words=""):
    """Head of a data file up to the marker names' line; environments and
    replications are the texts after the keywords ("no", "yes", "yes\tB");
    traits is the text after "_TraitNumber" (the count, then any groups);
    words follow the population name ("T", "T 3D")."""
    popu = population + "".join("\t" + w for w in words.split())
    f.write("_Population\t%s\n_Genotypes\t%d\n_Observations\t%d\n" % (popu, genotypes, observations))
    f.write("_TotalMarker\t%d\n_TraitNumber\t%s\n" % (sum(len(chrom) for chrom in names), traits))
    f.write("_MarkerCode\tP1=A\tP2=B%s\n" % ("\tF1=H" if population != "DH" else ""))
    f.write("_Environments\t%s\n_Replications\t%s\n" % (environments, replications))
    f.write("*MarkerBegin*\n#ind\t%s;\n" % "\t".join(n for chrom in names for n in chrom))


def trait_values(text, traits, later=None):
    """Values of one effect field for every trait: "0.8/0.6" gives one value
    per trait (exactly `traits` of them); a single value serves the first
    trait, and every later trait gets later(value) (0 when later is None).
    Raises ValueError for a wrong count."""
    parts = text.split("/")
    if len(parts) == 1:
        v = float(parts[0])
        return [v] + [later(v) if later else 0.0 for _ in range(traits - 1)]
    if len(parts) != traits:
        raise ValueError("%r gives %d values, one per trait is %d" % (text, len(parts), traits))
    return [float(p) for p in parts]


def equicorrelation_factor(traits, r):
    """Lower Cholesky factor of the traits x traits correlation matrix with r
    off the diagonal; raises ValueError unless it is positive definite
    (-1 / (traits - 1) < r < 1)."""
    c = [[1.0 if i == j else r for j in range(traits)] for i in range(traits)]
    factor = [[0.0] * traits for _ in range(traits)]
    for i in range(traits):
        for j in range(i + 1):
            s = c[i][j] - sum(factor[i][k] * factor[j][k] for k in range(j))
            if i == j:
                if s <= 0.0:
                    raise ValueError("a residual correlation of %g between %d traits is no correlation matrix"
                                     % (r, traits))
                factor[i][i] = math.sqrt(s)
            else:
                factor[i][j] = s / factor[j][j]
    return factor


def correlated(factor, k, draws):
    """Residual of trait k from the independent draws of traits 0..k: row k
    of the factor times the draws. Row 0 of any factor is (1), so the first
    trait keeps its draw."""
    return sum(factor[k][m] * draws[m] for m in range(k + 1))


def pearson(x, y):
    """Correlation of two equally long lists (nan when either has no spread)."""
    n = float(len(x))
    mx, my = sum(x) / n, sum(y) / n
    sxy = sum((u - mx) * (v - my) for u, v in zip(x, y))
    sxx = sum((u - mx) ** 2 for u in x)
    syy = sum((v - my) ** 2 for v in y)
    return sxy / math.sqrt(sxx * syy) if sxx > 0 and syy > 0 else float("nan")


def locus_counts(population):
    """Counts of the first parent's alleles at a locus and their frequencies."""
    return [(0, 0.25), (1, 0.5), (2, 0.25)] if population == "F2" else [(0, 0.5), (1, 0.5)]


def planted_genetic_corr(population, terms, traits):
    """Genetic correlations of every two traits that the planted effects give
    when all loci are unlinked: terms is a list of (number of loci,
    value(trait, counts)), each term a QTL, a pair or a triplet on loci of
    its own, so terms are independent and their covariances add. Returns the
    traits x traits matrix (nan where a trait has no genetic variance)."""
    import itertools
    cov = [[0.0] * traits for _ in range(traits)]
    dist = locus_counts(population)
    for loci, value in terms:
        mean = [0.0] * traits
        cross = [[0.0] * traits for _ in range(traits)]
        for combo in itertools.product(dist, repeat=loci):
            p = 1.0
            for _, f in combo:
                p *= f
            counts = [c for c, _ in combo]
            v = [value(t, counts) for t in range(traits)]
            for s in range(traits):
                mean[s] += p * v[s]
                for t in range(traits):
                    cross[s][t] += p * v[s] * v[t]
        for s in range(traits):
            for t in range(traits):
                cov[s][t] += cross[s][t] - mean[s] * mean[t]
    return [[cov[s][t] / math.sqrt(cov[s][s] * cov[t][t]) if cov[s][s] > 0 and cov[t][t] > 0 else float("nan")
             for t in range(traits)] for s in range(traits)]


def write_correlation_note(f, planted_genetic, genetic, residual_r, residuals):
    """Comment lines of a true-parameter note: for every two traits the
    planted genetic correlation (unlinked loci) and the one realised in the
    simulated genetic values, the planted residual correlation and the
    realised one. genetic and residuals are one list of values per trait."""
    traits = len(genetic)
    f.write("# trait correlations: genetic planted (unlinked loci) and realised in the simulated lines, "
            "residual planted and realised\n")
    for s in range(traits):
        for t in range(s + 1, traits):
            f.write("# traits %d/%d\tgenetic %.4f\t%.4f\tresidual %.4f\t%.4f\n"
                    % (s + 1, t + 1, planted_genetic[s][t], pearson(genetic[s], genetic[t]),
                       residual_r if residual_r is not None else 0.0, pearson(residuals[s], residuals[t])))
