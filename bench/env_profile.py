# The QTL-by-environment marker test of chromosome 2 of a bench/many_envs.sh population
# (KEEP=DIR keeps it): F, LOD and -log10 p (chi-square tail of E x F, in logs) per
# marker, to compare the F profile with the support interval the report gives.
#   python3 bench/env_profile.py DIR/dh150_e100
import math, sys
def read(prefix):
    lines = open(prefix + ".txt").read().split("\n")
    mb = lines.index("*MarkerBegin*"); me = lines.index("*MarkerEnd*")
    names = lines[mb + 1].split("\t")[1:]
    geno = {}
    for l in lines[mb + 2:me]:
        f = l.rstrip(";").split("\t"); geno[f[0]] = f[1:]
    tb = lines.index("*TraitBegin*"); te = lines.index("*TraitEnd*")
    rec = []
    for l in lines[tb + 2:te]:
        f = l.rstrip(";").split("\t"); rec.append((f[0], f[1], float(f[2])))
    return names, geno, rec
def mlog10_chi2_tail(df, x):
    a, h = df / 2.0, x / 2.0
    # upper incomplete gamma by its continued fraction, in logs
    b = h + 1 - a; c = 1e300; d = 1 / b; hh = d
    for i in range(1, 300):
        an = -i * (i - a); b += 2; d = an * d + b; c = b + an / c; d = 1 / d; hh *= d * c
    lq = -h + a * math.log(h) - math.lgamma(a) + math.log(hh)
    return -lq / math.log(10)
prefix = sys.argv[1]
names, geno, rec = read(prefix)
envs = sorted(set(r[0] for r in rec), key=lambda s: int(s[1:]))
E = len(envs); n = len(rec)
by_env = {e: [r for r in rec if r[0] == e] for e in envs}
rss0 = 0.0
for e in envs:
    ys = [r[2] for r in by_env[e]]; m = sum(ys) / len(ys); rss0 += sum((y - m) ** 2 for y in ys)
for j, name in enumerate(names):
    if not name.startswith("C2"): continue
    rss1 = rss0
    for e in envs:
        xs = [1.0 if geno[r[1]][j] == "A" else -1.0 for r in by_env[e]]; ys = [r[2] for r in by_env[e]]
        mx = sum(xs) / len(xs); my = sum(ys) / len(ys)
        sxy = sum((x - mx) * (y - my) for x, y in zip(xs, ys)); sxx = sum((x - mx) ** 2 for x in xs)
        rss1 -= sxy * sxy / sxx
    df2 = n - 2 * E
    F = (rss0 - rss1) / E / (rss1 / df2)
    lod = n / 2 * math.log10(rss0 / rss1)
    print("%s E=%d  F %8.2f  LOD %8.1f  -log10 p (df %d) %8.1f" % (name, E, F, lod, E, mlog10_chi2_tail(E, E * F)))
