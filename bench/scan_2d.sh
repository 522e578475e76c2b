#!/usr/bin/env bash
# Times the interval-pair selection and the 2D genome scan with 1, 2, 4 and 8
# threads at 1000 permutations on a simulated backcross and F2 of 250
# individuals (10 chromosomes of 15 markers, one QTL and one planted
# additive-by-additive pair). Then the same two steps of the epistasis engine
# of trait groups on one set of 1, 2 and 3 traits of the same DH lines (250
# lines, 10 chromosomes of 15 markers, one pleiotropic QTL and one
# pleiotropic AA pair), and on a set of 2 traits of an F2 (250 individuals,
# the same map, a QTL with A and D and an AA + DD pair of both traits), whose
# pairs are tested on four columns (AA, AD, DA, DD); arguments then read
# traits/threads.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "${JOBS:-4}" --target bench_scan_2d >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for pop in BC1 F2; do
  # Effects that the pair selection finds in each design with this seed.
  aa=$([ "$pop" = BC1 ] && echo 0.8 || echo 1.2)
  python3 tools/make-example.py --out "$work/$pop" --population "$pop" --individuals 250 --chromosomes 10 \
    --markers 15 --qtl 2:45:0.5 --epistasis "3:40:8:60:$aa" --seed 2021 >/dev/null
  echo "== $pop of 250 individuals, 10 chromosomes x 15 markers, 1000 permutations"
  VARNEX_BENCH_MAP="$work/$pop.map" VARNEX_BENCH_TXT="$work/$pop.txt" ./build/bench/bench_scan_2d "$@"
done
for groups in 1 1+2 1+2+3; do
  k=$(( (${#groups} + 1) / 2 ))
  python3 tools/make-example.py --out "$work/dh-$k" --population DH --individuals 250 --chromosomes 10 \
    --markers 15 --traits 3 --groups "$groups" --qtl 2:45:0.5/0.4/0.3 --epistasis 3:40:8:60:0.8/0.6/0.5 \
    --residual-corr 0.3 --seed 2021 >/dev/null
done
echo "== DH of 250 lines in sets of 1, 2 and 3 traits, 10 chromosomes x 15 markers, 1000 permutations"
VARNEX_BENCH_MAP="$work/dh-1.map" VARNEX_BENCH_TXT1="$work/dh-1.txt" VARNEX_BENCH_TXT2="$work/dh-2.txt" \
  VARNEX_BENCH_TXT3="$work/dh-3.txt" ./build/bench/bench_scan_2d "$@"
python3 tools/make-example.py --out "$work/f2-2" --population F2 --individuals 250 --chromosomes 10 --markers 15 \
  --traits 2 --groups 1+2 --qtl 2:45:0.5/0.4:0.5/0.4 --epistasis 3:40:8:60:0.8/0.6:0/0:0/0:1.2/1.0 \
  --residual-corr 0.3 --seed 2021 >/dev/null
echo "== F2 of 250 individuals in a set of 2 traits (pairs on AA, AD, DA, DD), 10 chromosomes x 15 markers"
VARNEX_BENCH_MAP="$work/f2-2.map" VARNEX_BENCH_TXT2="$work/f2-2.txt" ./build/bench/bench_scan_2d "$@"
