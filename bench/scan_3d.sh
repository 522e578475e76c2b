#!/usr/bin/env bash
# Times the triplet engine's 3D scan with 1, 2, 4 and 8 threads at 1000
# permutations on simulated doubled-haploid populations of 250 and 1000 lines
# (10 chromosomes of 20 markers 5 cM apart), with m = 2, 3, 4 and 6
# neighbouring candidate intervals on each of three chromosomes (m^3 tested
# triplets). Set JOBS for the build.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "${JOBS:-4}" --target bench_scan_3d >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for n in 250 1000; do
  python3 tools/make-example.py --out "$work/dh$n" --population DH --individuals "$n" --chromosomes 10 \
    --markers 20 --spacing 5 --qtl 2:45:0.5 --seed 2026 >/dev/null
  # Every marker exactly 5 cM from the previous one: five test points per
  # interval at the default step.
  awk 'BEGIN{OFS="\t"} /^\*MapEnd\*/{in_map=0} in_map && $1 != 1 {for (i = 2; i <= NF; ++i) $i = "5.0"}
       {print} /^Marker#/{in_map=1}' "$work/dh$n.map" > "$work/dh$n.map5" && mv "$work/dh$n.map5" "$work/dh$n.map"
  echo "== DH of $n lines, 10 chromosomes x 20 markers 5 cM apart, 1000 permutations"
  VARNEX_BENCH_MAP="$work/dh$n.map" VARNEX_BENCH_TXT="$work/dh$n.txt" ./build/bench/bench_scan_3d "$@"
done
