#!/usr/bin/env bash
# Times the reading of simulated backcrosses of 1,000 and 5,000 individuals
# (10 chromosomes of 21 markers each, the populations of large_backcross.sh)
# on 1 and 8 threads, with the heap allocations of one reading.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "${JOBS:-2}" --target bench_read_population >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for n in 1000 5000; do
  python3 tools/make-example.py --out "$work/bc$n" --individuals "$n" --chromosomes 10 --markers 21 \
    --qtl 2:45:0.5 --qtl 7:100:-0.4 >/dev/null
  echo "== backcross of $n individuals, 10 chromosomes x 21 markers"
  VARNEX_BENCH_MAP="$work/bc$n.map" VARNEX_BENCH_TXT="$work/bc$n.txt" ./build/bench/bench_read_population "$@"
done
