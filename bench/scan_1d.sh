#!/usr/bin/env bash
# Times the interval engine's 1D scan with 1, 2, 4 and 8 threads at 1000
# permutations on simulated backcrosses of 250 and 1000 individuals
# (10 chromosomes of 20 markers each).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "${JOBS:-4}" --target bench_scan_1d >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for n in 250 1000; do
  python3 tools/make-example.py --out "$work/bc$n" --individuals "$n" --chromosomes 10 --markers 20 \
    --qtl 2:45:0.5 --qtl 7:100:-0.4 >/dev/null
  echo "== backcross of $n individuals, 10 chromosomes x 20 markers, 1000 permutations"
  VARNEX_BENCH_MAP="$work/bc$n.map" VARNEX_BENCH_TXT="$work/bc$n.txt" ./build/bench/bench_scan_1d "$@"
done
