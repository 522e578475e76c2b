#!/usr/bin/env python3
"""Wall times of the marker interval selection and the 1D genome scan of `--only-1D 1` runs, from the
moments their start and end lines reach stdout, for binaries compared in turn (A B A B ...).

    python3 bench/phase_times.py [--default] RUNS THREADS MAP TXT BINARY...
prints, per binary, the minimum and median of the selection, the scan and the whole run in ms. With
--default the runs are default runs (pairs on), and the interval pair stage ("pairs"), the 2D scan and
the final model ("model", from its start line to the run's end) are timed too."""
import statistics
import subprocess
import sys
import time

args = sys.argv[1:]
default = bool(args) and args[0] == "--default"
if default:
    args = args[1:]
runs, threads, map_file, txt_file, bins = int(args[0]), args[1], args[2], args[3], args[4:]
phases = [("selection", "Marker interval selection ......", "Marker interval selection complete"),
          ("scan", "1D genome scan for", "1D genome scan complete")]
if default:
    phases += [("pairs", "Marker interval interaction analysis ......", "Marker interval interaction analysis complete"),
               ("2D scan", "Partial 2D genome scan for", "Partial 2D genome scan complete"),
               ("model", "Now perform genetic effect estimation", "Computation complete")]
res = {b: {k: [] for k in [p[0] for p in phases] + ["run"]} for b in bins}
for _ in range(runs):
    for b in bins:
        t0 = time.perf_counter()
        p = subprocess.Popen(["stdbuf", "-o0", b, "--map", map_file, "--txt", txt_file, "--out", "/tmp/phase_times.pre",
                              "--threads", threads] + ([] if default else ["--only-1D", "1"]),
                             stdout=subprocess.PIPE, bufsize=0)
        at = {}
        for line in p.stdout:
            s, now = line.decode().strip(), time.perf_counter() - t0
            for name, start, end in phases:
                if s.startswith(start):
                    at[name + "0"] = now
                if s.startswith(end):
                    at[name + "1"] = now
        p.wait()
        res[b]["run"].append(1e3 * (time.perf_counter() - t0))
        for name, _, _ in phases:
            if name + "0" in at and name + "1" in at:
                res[b][name].append(1e3 * (at[name + "1"] - at[name + "0"]))
for b in bins:
    print(b, f"threads {threads}:", " | ".join(
        f"{k} min {min(v):.0f} med {statistics.median(v):.0f}" for k, v in res[b].items() if v))
