#!/usr/bin/env bash
# Times the heterosis tests on simulated F2 populations of 500 individuals
# with a heterotic QTL, 5 x 40 and 5 x 100 markers: the F tests with 1000
# permutations and with FDR thresholds, and the t tests; wall time and peak
# memory with 1 thread and with all cores (the F tests on 500 markers with
# all cores only).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "${JOBS:-4}" --target heterosis >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
het=./build/apps/heterosis
for m in 40 100; do
  python3 tools/make-example.py --population F2 --individuals 500 --chromosomes 5 --markers "$m" \
    --spacing "$((100 / m))" --qtl 2:34.0:0.3:1.2 --seed 5 --out "$work/f2_$m" >/dev/null
done
run() {  # label threads args...
  local label=$1 threads=$2
  shift 2
  OMP_NUM_THREADS=$threads /usr/bin/time -f "$label, $threads thread(s): %e s, peak %M KB" "$het" "$@" >/dev/null
}
for th in 1 "$(nproc)"; do
  run "F tests, 200 markers, 1000 permutations" "$th" F "$work/f2_40.map" "$work/f2_40.txt" "$work/f.txt" 1000
  run "F tests, 200 markers, FDR" "$th" F "$work/f2_40.map" "$work/f2_40.txt" "$work/f.txt" 0
  run "t tests, 200 markers" "$th" T "$work/f2_40.map" "$work/f2_40.txt" "$work/t.txt"
  run "t tests, 500 markers" "$th" T "$work/f2_100.map" "$work/f2_100.txt" "$work/t.txt"
done
run "F tests, 500 markers, 1000 permutations" "$(nproc)" F "$work/f2_100.map" "$work/f2_100.txt" "$work/f.txt" 1000
run "F tests, 500 markers, FDR" "$(nproc)" F "$work/f2_100.map" "$work/f2_100.txt" "$work/f.txt" 0
