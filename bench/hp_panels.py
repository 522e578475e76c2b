#!/usr/bin/env python3
"""Level and power of hpimap on crossed host-pathogen panels drawn here.

Every host line is scored with every isolate (default 80 lines x 24
isolates). Host: DH lines on 3 chromosomes, pathogen: DH isolates on 2, each
chromosome 11 markers 10 cM apart. Genotypes are drawn as a Poisson process
of crossovers along each chromosome (Haldane), so a locus between markers
takes the state of the process at its own position. Each line and each
isolate carries a background effect of SD --bg; the residual SD is 1.

Planted (all optional, +-effect by the P1/P2 allele):
  H1 host chromosome 2 at 45 cM, main effect --aH
  P1 pathogen chromosome 1 at 25 cM, main effect --aP
  H1 x P1 interaction --i1, H2 (host 3, 62 cM) x P2 (pathogen 2, 72 cM) --i2
In the joint genome of the report host chromosomes are 1-3 and the
pathogen's 4-5 (P1 on 4, P2 on 5).

Seeds are first, first + 1, ..., fixed before any run. Prints per study:
sets, sets with any finding, sets with a false finding on the host side (a
host QTL or host x host pair), the pathogen side, across (a host x pathogen
pair), and the sets that found H1, P1, H1 x P1, H2 x P2. A QTL on the
chromosome of a planted locus is not false: an interaction gives its loci
main effects by the other side's allele shares.

  bench/hp_panels.py --bin build/apps/hpimap --sets 200 --first 81001 --bg 0.5
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

from hp_files import write_side

MARKERS, SPACING = 11, 10.0
HOST_CHR, PATH_CHR = 3, 2


def draw_chromosome(rng, loci):
    """States (True: P1) at the markers and at the given positions (cM)."""
    length = SPACING * (MARKERS - 1)
    cross = []
    x = rng.expovariate(1.0 / 100.0) * 1.0  # distances in cM, one crossover per Morgan
    while x < length:
        cross.append(x)
        x += rng.expovariate(1.0 / 100.0)
    start = rng.random() < 0.5

    def at(pos):
        flips = sum(1 for c in cross if c < pos)
        return start if flips % 2 == 0 else not start

    return [at(SPACING * m) for m in range(MARKERS)], [at(p) for p in loci]


def draw_side(rng, n, chromosomes, qtl):
    """Marker strings and QTL states of n individuals; qtl: {name: (chr, cM)}."""
    names = sorted(qtl)
    marks, states = [], []
    for _ in range(n):
        s, q = "", {}
        for c in range(1, chromosomes + 1):
            here = [k for k in names if qtl[k][0] == c]
            mk, st = draw_chromosome(rng, [qtl[k][1] for k in here])
            s += "".join("A" if v else "B" for v in mk)
            q.update(zip(here, st))
        marks.append(s)
        states.append(q)
    return marks, states


def write_panel(d, a, seed):
    rng = random.Random(seed)
    GH, QH = draw_side(rng, a.lines, HOST_CHR, {"H1": (2, 45.0), "H2": (3, 62.0)})
    GP, QP = draw_side(rng, a.isolates, PATH_CHR, {"P1": (1, 25.0), "P2": (2, 72.0)})
    line = [rng.gauss(0.0, a.bg) for _ in range(a.lines)]
    iso = [rng.gauss(0.0, a.bg) for _ in range(a.isolates)]
    sg = lambda b: 1.0 if b else -1.0
    y = []
    for i in range(a.lines):
        h = QH[i]
        for j in range(a.isolates):
            p = QP[j]
            v = 50.0 + line[i] + iso[j] + rng.gauss(0.0, 1.0)
            v += a.aH * sg(h["H1"]) + a.aP * sg(p["P1"])
            v += a.i1 * sg(h["H1"]) * sg(p["P1"]) + a.i2 * sg(h["H2"]) * sg(p["P2"])
            y.append(v)
    write_side(d, 0, "DH", HOST_CHR, MARKERS, GH, y, a.lines, a.isolates, "drawn panel")
    write_side(d, 1, "DH", PATH_CHR, MARKERS, GP, y, a.lines, a.isolates, "drawn panel")


def report_cells(text, head, column):
    """Joint chromosome of the cell in `column` of each row of the table under `head`."""
    block = text.split("\n" + head, 1)
    if len(block) < 2:
        return []
    rows = block[1].split("\n\n", 1)[0].split("\n")[1:]
    return [int(r.split()[column].split("-")[0]) for r in rows if r.strip()]


def map_panel(a, k):
    seed = a.first + k
    d = tempfile.mkdtemp(prefix="hppanel_", dir=a.tmp)
    try:
        write_panel(d, a, seed)
        paths = [os.path.join(d, f) for f in ("h.map", "p.map", "h.txt", "p.txt", "hp.pre")]
        env = dict(os.environ, OMP_NUM_THREADS=str(a.threads))
        done = subprocess.run([os.path.abspath(a.bin)], input="\n".join(paths) + "\n", capture_output=True,
                              text=True, cwd=d, env=env)
        if done.returncode != 0:
            return seed, None, done.stdout[-400:]
        text = open(paths[-1]).read()
        QTL = report_cells(text, "QTL       interval", 0)
        pairs = list(zip(report_cells(text, "QTL_i     interval_i", 0), report_cells(text, "QTL_i     interval_i", 4)))
        return seed, (QTL, pairs), ""
    finally:
        shutil.rmtree(d, ignore_errors=True)


def score(a, QTL, pairs):
    f = dict(any=bool(QTL or pairs), host=False, path=False, across=False, H1=False, P1=False, H1P1=False,
             H2P2=False)
    for c in QTL:
        if c == 2 and (a.aH or a.i1):
            f["H1"] = f["H1"] or bool(a.aH)
        elif c == 4 and (a.aP or a.i1):
            f["P1"] = f["P1"] or bool(a.aP)
        elif c in (3, 5) and a.i2:
            pass
        else:
            f["host" if c <= HOST_CHR else "path"] = True
    for x, y in pairs:
        s = tuple(sorted((x, y)))
        if a.i1 and s == (2, 4):
            f["H1P1"] = True
        elif a.i2 and s == (3, 5):
            f["H2P2"] = True
        elif (x <= HOST_CHR) != (y <= HOST_CHR):
            f["across"] = True
        else:
            f["host" if x <= HOST_CHR else "path"] = True
    return f


def main():
    ap = argparse.ArgumentParser()
    for name, kind, default in (("--bin", str, "build/apps/hpimap"), ("--sets", int, 200), ("--first", int, 81001),
                                ("--lines", int, 80), ("--isolates", int, 24), ("--bg", float, 0.5),
                                ("--aH", float, 0.0), ("--aP", float, 0.0), ("--i1", float, 0.0),
                                ("--i2", float, 0.0), ("--jobs", int, 4), ("--threads", int, 1), ("--tmp", str, None)):
        ap.add_argument(name, type=kind, default=default)
    ap.add_argument("--list", action="store_true")
    a = ap.parse_args()
    with ThreadPoolExecutor(a.jobs) as ex:
        res = list(ex.map(lambda k: map_panel(a, k), range(a.sets)))
    keys = ["any", "host", "path", "across", "H1", "P1", "H1P1", "H2P2"]
    n = dict((k, 0) for k in keys)
    done = 0
    for seed, found, err in res:
        if found is None:
            print("seed %d failed: %s" % (seed, err), file=sys.stderr)
            continue
        done += 1
        f = score(a, *found)
        for k in keys:
            n[k] += f[k]
        if a.list:
            print(seed, found[0], found[1])
    print("sets=%d bg=%g " % (done, a.bg) + " ".join("%s=%d" % (k, n[k]) for k in keys))


if __name__ == "__main__":
    main()
