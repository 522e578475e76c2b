#!/usr/bin/env bash
# Times the joint selection and 1D scan of trait groups (one set of 1, 2 and
# 3 traits of the same DH lines) with 1, 2, 4 and 8 threads at 1000
# permutations, on DH populations of 250 and 1000 lines (10 chromosomes of
# 15 markers each).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "${JOBS:-4}" --target bench_scan_mv >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for n in 250 1000; do
  for groups in 1 1+2 1+2+3; do
    k=$(( (${#groups} + 1) / 2 ))
    python3 tools/make-example.py --out "$work/dh$n-$k" --population DH --individuals "$n" --chromosomes 10 \
      --markers 15 --traits 3 --groups "$groups" --qtl 2:45:0.5/0.4/0 --qtl 7:80:0/-0.4/0.5 --residual-corr 0.3 \
      >/dev/null
  done
  echo "== DH of $n lines, 10 chromosomes x 15 markers, 1000 permutations; arguments: traits/threads"
  VARNEX_BENCH_MAP="$work/dh$n-1.map" VARNEX_BENCH_TXT1="$work/dh$n-1.txt" VARNEX_BENCH_TXT2="$work/dh$n-2.txt" \
    VARNEX_BENCH_TXT3="$work/dh$n-3.txt" ./build/bench/bench_scan_mv "$@"
done
