#!/usr/bin/env python3
"""Wall times of the marker interval selection and the 1D genome scan of `--only-1D 1` runs, from the
moments their start and end lines reach stdout, for binaries compared in turn (A B A B ...).

    python3 bench/phase_times.py RUNS THREADS MAP TXT BINARY...
prints, per binary, the minimum and median of the selection, the scan and the whole run in ms."""
import statistics
import subprocess
import sys
import time

runs, threads, map_file, txt_file, bins = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]
res = {b: {"selection": [], "scan": [], "run": []} for b in bins}
for _ in range(runs):
    for b in bins:
        t0 = time.perf_counter()
        p = subprocess.Popen(["stdbuf", "-o0", b, "--map", map_file, "--txt", txt_file, "--out", "/tmp/phase_times.pre",
                              "--threads", threads, "--only-1D", "1"], stdout=subprocess.PIPE, bufsize=0)
        at = {}
        for line in p.stdout:
            s, now = line.decode().strip(), time.perf_counter() - t0
            for key, start in (("s0", "Marker interval selection ......"), ("s1", "Marker interval selection complete"),
                               ("c0", "1D genome scan for"), ("c1", "1D genome scan complete")):
                if s.startswith(start):
                    at[key] = now
        p.wait()
        res[b]["run"].append(1e3 * (time.perf_counter() - t0))
        res[b]["selection"].append(1e3 * (at["s1"] - at["s0"]))
        res[b]["scan"].append(1e3 * (at["c1"] - at["c0"]))
for b in bins:
    print(b, f"threads {threads}:", " | ".join(
        f"{k} min {min(v):.0f} med {statistics.median(v):.0f}" for k, v in res[b].items()))
