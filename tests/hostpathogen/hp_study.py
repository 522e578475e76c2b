#!/usr/bin/env python3
"""Replicate study of the host-pathogen mapping (hpimap) on sets simulated here.

Every host line is scored with every isolate. Host and pathogen are homozygous
lines (DH, or selfed RI) with 2 chromosomes of 6 markers 10 cM apart (Haldane).
Lines and isolates carry background effects (SD 0.5 each), the residual SD is
1. Planted: a host QTL (+-aH) at marker 3 of host chromosome 1, a pathogen QTL
(+-aP) at marker 3 of pathogen chromosome 1, and a host x pathogen interaction
(+-aHP by whether line and isolate carry the same allele at marker 3 of their
chromosome 2; no main effect at either locus).

In the joint genome host chromosomes are 1, 2 and the pathogen's 3, 4, so a
report cell "1-k" is host chromosome 1, "3-k" pathogen chromosome 1.

Each set's seed is first + k, fixed before any run. Prints the counts:
  sets, any finding, any false finding, host QTL found, pathogen QTL found,
  interaction pair found, false QTL, false pairs
and, with --list, one line per set.

  hp_study.py --bin build/apps/hpimap --sets 200 --first 5000 --lines 60 --isolates 20
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
from hp_files import write_side  # noqa: E402

C, M = 2, 6


def genotypes(rng, n, popu):
    r = 0.0906 if popu == "DH" else 2 * 0.0906 / (1 + 2 * 0.0906)
    out = []
    for _ in range(n):
        s = []
        for _c in range(C):
            x = rng.random() < 0.5
            for m in range(M):
                if m > 0 and rng.random() < r:
                    x = not x
                s.append("A" if x else "B")
        out.append("".join(s))
    return out


def write_set(d, seed, nH, nP, aH, aP, aHP, host, pathogen):
    rng = random.Random(seed)
    GH = genotypes(rng, nH, host)
    GP = genotypes(rng, nP, pathogen)
    line = [0.5 * rng.gauss(0, 1) for _ in range(nH)]
    iso = [0.5 * rng.gauss(0, 1) for _ in range(nP)]
    y = []
    for i in range(nH):
        for j in range(nP):
            v = 50.0 + line[i] + iso[j] + rng.gauss(0, 1)
            v += aH if GH[i][2] == "A" else -aH
            v += aP if GP[j][2] == "A" else -aP
            v += aHP if (GH[i][M + 2] == "A") == (GP[j][M + 2] == "A") else -aHP
            y.append(v)
    write_side(d, 0, host, C, M, GH, y, nH, nP, "own set")
    write_side(d, 1, pathogen, C, M, GP, y, nH, nP, "own set")


def table(lines, head):
    for i, l in enumerate(lines):
        if l.startswith(head):
            rows = []
            for r in lines[i + 1:]:
                if not r.strip():
                    break
                rows.append(r.split())
            return rows
    return []


def run_set(args, k):
    seed = args.first + k
    d = tempfile.mkdtemp(prefix="hpstudy_", dir=args.tmp)
    try:
        write_set(d, seed, args.lines, args.isolates, args.aH, args.aP, args.aHP, args.host, args.pathogen)
        answers = "\n".join(os.path.join(d, f) for f in ("h.map", "p.map", "h.txt", "p.txt", "hp.pre")) + "\n"
        env = dict(os.environ, OMP_NUM_THREADS=str(args.threads))
        r = subprocess.run([os.path.abspath(args.bin)], input=answers, capture_output=True, text=True, cwd=d, env=env)
        if r.returncode != 0:
            return seed, None, r.stdout[-500:]
        with open(os.path.join(d, "hp.pre")) as i:
            lines = i.read().split("\n")
        QTL = [w[0] for w in table(lines, "QTL       interval")]
        pairs = [(w[0], w[4]) for w in table(lines, "QTL_i     interval_i")]
        return seed, (QTL, pairs), ""
    finally:
        shutil.rmtree(d, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", default="build/apps/hpimap")
    ap.add_argument("--sets", type=int, default=100)
    ap.add_argument("--first", type=int, default=5000)
    ap.add_argument("--lines", type=int, default=60)
    ap.add_argument("--isolates", type=int, default=20)
    ap.add_argument("--aH", type=float, default=0.0)
    ap.add_argument("--aP", type=float, default=0.0)
    ap.add_argument("--aHP", type=float, default=0.0)
    ap.add_argument("--host", default="DH")
    ap.add_argument("--pathogen", default="DH")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--threads", type=int, default=1)
    ap.add_argument("--tmp", default=None)
    ap.add_argument("--list", action="store_true")
    a = ap.parse_args()
    with ThreadPoolExecutor(a.jobs) as ex:
        res = list(ex.map(lambda k: run_set(a, k), range(a.sets)))
    n = dict(sets=0, any=0, false_any=0, host=0, path=0, pair=0, false_QTL=0, false_pair=0, host1D=0, path1D=0)
    for seed, f, err in res:
        if f is None:
            print("seed %d failed: %s" % (seed, err), file=sys.stderr)
            continue
        QTL, pairs = f
        n["sets"] += 1
        host = a.aH != 0 and any(q.startswith("1-") for q in QTL)
        path = a.aP != 0 and any(q.startswith("3-") for q in QTL)
        hp = a.aHP != 0 and any(sorted((p[0][0], p[1][0])) == ["2", "4"] for p in pairs)
        false_q = [q for q in QTL if not ((a.aH != 0 and q.startswith("1-")) or (a.aP != 0 and q.startswith("3-")))]
        false_p = [p for p in pairs if not (a.aHP != 0 and sorted((p[0][0], p[1][0])) == ["2", "4"])]
        n["any"] += bool(QTL or pairs)
        n["false_any"] += bool(false_q or false_p)
        n["host"] += host
        n["path"] += path
        n["pair"] += hp
        n["false_QTL"] += bool(false_q)
        n["false_pair"] += bool(false_p)
        n["host1D"] += any(q[0] in "12" for q in false_q)
        n["path1D"] += any(q[0] in "34" for q in false_q)
        if a.list:
            print(seed, " ".join(QTL), "|", " ".join(p[0] + "x" + p[1] for p in pairs))
    print(" ".join("%s=%d" % kv for kv in n.items()))


if __name__ == "__main__":
    main()
