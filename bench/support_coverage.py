#!/usr/bin/env python3
"""Coverage of the support interval of one QTL over seeds fixed in advance.

A DH of 150 lines on 3 chromosomes of 8 markers (tools/make-env-example.py,
seeds 7001..), one QTL at chromosome 2, 35 cM, A = 1.0 in every environment,
observed once in each of E environments; default runs on 4 threads. Prints,
per E, how many reported intervals of the chromosome-2 QTL hold 35 cM, how many
hold it within one test step (1 cM) of an end, the mean and SD of the
position and the median width.

    bench/support_coverage.py BINARY [E ...] [--replicates 50] [--work /tmp/cov]
"""
import argparse
import os
import statistics
import subprocess
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ap = argparse.ArgumentParser()
ap.add_argument("binary")
ap.add_argument("envs", nargs="*", type=int, default=[10, 30, 100])
ap.add_argument("--replicates", type=int, default=50)
ap.add_argument("--work", default="/tmp/cov")
a = ap.parse_args()
binary = os.path.abspath(a.binary)
os.makedirs(a.work, exist_ok=True)
for E in a.envs:
    n = strict = near = 0
    pos, width = [], []
    for s in range(1, a.replicates + 1):
        pop = os.path.join(a.work, f"e{E}_s{7000 + s}")
        if not os.path.exists(pop + ".txt"):
            subprocess.run([sys.executable, os.path.join(root, "tools/make-env-example.py"), "--population", "DH",
                            "--individuals", "150", "--chromosomes", "3", "--markers", "8", "--environments",
                            str(E), "--qtl", "2:35:" + ",".join(["1.0"] * E), "--seed", str(7000 + s), "--out",
                            pop], check=True, stdout=subprocess.DEVNULL)
        subprocess.run([binary, "--map", pop + ".map", "--txt", pop + ".txt", "--out", pop + ".pre", "--threads",
                        "4"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        n += 1
        lines = open(pop + ".pre").read().split("\n") if os.path.exists(pop + ".pre") else []
        heads = [k for k, l in enumerate(lines) if l.startswith("_1D_effect")]
        if not heads:
            continue
        k = heads[0] + 2
        while k < len(lines) and lines[k].strip():
            cells = lines[k].split()
            k += 1
            if not cells[0].startswith("2-"):
                continue
            lo, hi = map(float, cells[3].split("-"))
            pos.append(float(cells[2]))
            width.append(hi - lo)
            strict += lo <= 35.0 <= hi
            near += lo - 1.0 <= 35.0 <= hi + 1.0
            break
    print(f"E={E}: {n} sets, QTL found {len(pos)}, interval holds 35 cM {strict}, within one step {near}, "
          f"position {statistics.mean(pos):.2f} (SD {statistics.stdev(pos):.2f}), "
          f"median width {statistics.median(width):.1f} cM")
