#!/usr/bin/env python3
"""Checks simutest's counts against the tools run one by one, as a user would.

For every seed 1..N the parameter file is given that seed; `simu` simulates
it, `varnex` maps the files and this script reads the report (.pre) and the
true-effect file and matches the detections itself. `simutest` runs the same
seeded file for one replicate. The sums over the seeds of the detections,
false discoveries and matches per true QTL and pair must agree; the script
prints them with the mean positions and A effects (and their root mean square
deviations) of the matched QTL.

Usage: bench/simutest_check.py <build dir> <parameter file> [seeds (100)]
The parameter file must name its output files without folders.
"""
import math
import os
import re
import subprocess
import sys
import tempfile


def run(cmd, cwd, stdin=None):
    r = subprocess.run(cmd, cwd=cwd, input=stdin, capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(cmd), r.stdout[-2000:]))
    return r.stdout


def quoted(text, key):
    m = re.search(r"^\s*%s\s+\"([^\"]+)\"" % key, text, re.M | re.I)
    return m.group(1)


def true_effects(par_text, qtl_file):
    """QTL (chromosome, position, A) of nonzero effect in file order, and the
    pairs (by QTL name) with their members' locations."""
    names = [m.group(1).upper() for m in re.finditer(r"^\s*_QTL\s+(\S+)", par_text, re.M | re.I)]
    lines = open(qtl_file).read().splitlines()
    at = lines.index("_QTL_info_start") + 2
    qtl, by_name = [], {}
    for k, name in enumerate(names):
        w = lines[at + k].split()
        chs, pos, a, d = int(w[0].split("-")[0]), float(w[2]), float(w[3]), float(w[5])
        by_name[name] = (chs, pos)
        if abs(a) >= 2.220446e-16 or abs(d) >= 2.220446e-16:
            qtl.append((chs, pos, a))
    pairs = []
    if "_epistasis_info_start" in lines:
        i = lines.index("_epistasis_info_start") + 2
        while lines[i] != "_epistasis_info_end":
            w = lines[i].split()
            effects = [float(v) for v in w[2::2]]
            if any(abs(v) >= 2.220446e-16 for v in effects):
                pairs.append((by_name[w[0].upper()], by_name[w[1].upper()], effects[0]))
            i += 1
    return qtl, pairs


def table(pre_lines, title):
    if title not in pre_lines:
        return None, []
    i = pre_lines.index(title) + 1
    head = pre_lines[i].split()
    rows = []
    i += 1
    while i < len(pre_lines) and pre_lines[i].strip():
        rows.append(pre_lines[i].split())
        i += 1
    return head, rows


def locus(cells, m):
    chs = int(cells[4 * m].split("-")[0])
    left, right = (float(v) for v in cells[4 * m + 3].split("-"))
    return chs, float(cells[4 * m + 2]), left, right


def cell(v):
    try:
        return float(v)
    except ValueError:
        return 0.0


def hit(true_members, detected, window):
    if any(t[0] != d[0] for t, d in zip(true_members, detected)):
        return False
    inside = all(d[2] <= t[1] <= d[3] for t, d in zip(true_members, detected))
    near = all(abs(t[1] - d[1]) <= window for t, d in zip(true_members, detected))
    return inside or near


def summary_counts(mc_text, kind):
    total = re.search(r"Total detected %s number: (\d+)" % kind, mc_text)
    false = re.search(r"False discovery %s number: (\d+)" % kind, mc_text)
    return (int(total.group(1)), int(false.group(1))) if total else (0, 0)


def main():
    build, par = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    seeds = int(sys.argv[3]) if len(sys.argv) > 3 else 100
    par_text = open(par).read()
    work = tempfile.mkdtemp()
    mine = {"qtl": [0, 0], "epi": [0, 0]}
    theirs = {"qtl": [0, 0], "epi": [0, 0]}
    powers_theirs = {"qtl": None, "epi": None}
    qtl_sums = pairs_hits = None
    for seed in range(1, seeds + 1):
        text = re.sub(r"^(\s*_Seed\s+)\S+", r"\g<1>%d" % seed, par_text, flags=re.M | re.I)
        for sub in ("by_hand", "simutest"):
            os.makedirs(os.path.join(work, sub), exist_ok=True)
            open(os.path.join(work, sub, "run.par"), "w").write(text)
        hand = os.path.join(work, "by_hand")
        run([os.path.join(build, "apps", "simu")], hand, "run.par\n0\n")
        mapf, dataf = quoted(text, "_Map_File"), quoted(text, "_Data_File")
        run([os.path.join(build, "apps", "varnex"), "--map", mapf, "--txt", dataf, "--out", "run.pre"], hand)
        qtl, pairs = true_effects(text, os.path.join(hand, quoted(text, "_QTL_Effect_File")))
        if qtl_sums is None:
            qtl_sums = [[0, 0.0, 0.0, 0.0, 0.0] for _ in qtl]  # hits, pos, pos sq dev, A, A sq dev
            pairs_hits = [0 for _ in pairs]
        pre = open(os.path.join(hand, "run.pre")).read().splitlines()
        head, rows = table(pre, "_1D_effect")
        for r in rows:
            d = locus(r, 0)
            a = cell(r[head.index("A")])
            mine["qtl"][0] += 1
            u = next((k for k, q in enumerate(qtl) if hit([q], [d], 10.0)), -1)
            if u < 0:
                mine["qtl"][1] += 1
                continue
            s = qtl_sums[u]
            s[0] += 1
            s[1] += d[1]
            s[2] += (d[1] - qtl[u][1]) ** 2
            s[3] += a
            s[4] += (a - qtl[u][2]) ** 2
        head, rows = table(pre, "_2D_effect")
        for r in rows:
            mine["epi"][0] += 1
            u = next((k for k, p in enumerate(pairs) if hit([p[0], p[1]], [locus(r, 0), locus(r, 1)], 20.0)), -1)
            if u < 0:
                mine["epi"][1] += 1
            else:
                pairs_hits[u] += 1
        sim = os.path.join(work, "simutest")
        run([os.path.join(build, "apps", "simutest"), "run.par", "mc.txt", "1"], sim)
        mc = open(os.path.join(sim, "mc.txt")).read()
        for kind, word in (("qtl", "QTL"), ("epi", "epistasis")):
            t, f = summary_counts(mc, word)
            theirs[kind][0] += t
            theirs[kind][1] += f
        # Per true item, the power cell (the row's last) is 100 per match.
        lines = mc.splitlines()
        for kind, first in (("qtl", "QTL"), ("epi", "Epi")):
            heads = [i for i, l in enumerate(lines) if l.startswith(first + " ")]
            if not heads:
                continue
            vals = []
            for l in lines[heads[0] + 1:]:
                if not l.strip():
                    break
                vals.append(round(float(l.split()[-1]) / 100.0))
            acc = powers_theirs[kind] or [0] * len(vals)
            powers_theirs[kind] = [a + b for a, b in zip(acc, vals)]
    print("seeds 1..%d of %s" % (seeds, os.path.basename(par)))
    for k, (q, s) in enumerate(zip(qtl, qtl_sums)):
        n = s[0]
        print("Q%d (chromosome %d, %.2f cM, A %.2f): found %d times, mean position %.2f (RMS %.2f), mean A %.3f "
              "(RMS %.3f)" % (k + 1, q[0], q[1], q[2], n, s[1] / n if n else 0, math.sqrt(s[2] / n) if n else 0,
                              s[3] / n if n else 0, math.sqrt(s[4] / n) if n else 0))
    print("QTL detected %d, false %d (simutest one replicate each: %d, %d; matches per QTL %s, simutest %s)" %
          (mine["qtl"][0], mine["qtl"][1], theirs["qtl"][0], theirs["qtl"][1], [s[0] for s in qtl_sums],
           powers_theirs["qtl"]))
    print("pairs detected %d, false %d, matches per pair %s (simutest: %d, %d; %s)" %
          (mine["epi"][0], mine["epi"][1], pairs_hits, theirs["epi"][0], theirs["epi"][1], powers_theirs["epi"]))
    same = (mine == theirs and [s[0] for s in qtl_sums] == powers_theirs["qtl"] and
            (not pairs or pairs_hits == powers_theirs["epi"]))
    print("counts agree" if same else "counts DIFFER")
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
