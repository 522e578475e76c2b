#!/usr/bin/env bash
# Times the multi-parent selection, 1D scan and final model with 1, 2, 4 and
# 8 threads at 1000 permutations on simulated RI lines of 8 and 16 founders
# (500 lines, 10 chromosomes of 20 markers 5 cM apart, three QTL), in one,
# two and three environments (the QTL's effects the same in each), and on a
# four-founder IF2RI with founder-pair (dominance) effects at the same three
# QTL (the dominance engine; in two and three environments the engine with
# the groups' environment interactions, IF2_ENVS choosing which), and
# records the peak resident memory of each run.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "${JOBS:-4}" --target bench_founder_scan >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for F in 8 16; do
  half=$((F / 2))
  eff=$(python3 -c "print(','.join(['1']*($F//4) + ['0']*($F//2) + ['-1']*($F//4)))")
  for E in 1 2 3; do
    python3 tools/make-founder-example.py --founders "$F" --population RI --individuals 500 --chromosomes 10 \
      --markers 20 --spacing 5 --qtl "2:45:$eff" --qtl "5:45:$eff" --qtl "8:45:$eff" --environments "$E" \
      --seed 31 --out "$work/ri$F" >/dev/null
    echo "== $F-founder RI, 500 lines, 10 chromosomes x 20 markers, $E environment(s), 1000 permutations (half $half)"
    VARNEX_BENCH_MAP="$work/ri$F.map" VARNEX_BENCH_TXT="$work/ri$F.txt" \
      /usr/bin/time -f "peak resident memory: %M KiB" ./build/bench/bench_founder_scan "$@"
  done
done
q="--qtl 2:45:1,0,0,-1 --qtl 5:45:1,0,0,-1 --qtl 8:45:1,0,0,-1"
d="--dominance 2:45:1,0,0,0,0,-1 --dominance 5:45:1,0,0,0,0,-1 --dominance 8:45:1,0,0,0,0,-1"
for E in ${IF2_ENVS:-1 2 3}; do
  # shellcheck disable=SC2086
  python3 tools/make-founder-example.py --codes founder --founders 4 --population IF2RI --individuals 500 \
    --chromosomes 10 --markers 20 --spacing 5 $q $d --environments "$E" --seed 31 --out "$work/if2" >/dev/null
  echo "== 4-founder IF2RI with founder-pair effects, 500 individuals, 10 chromosomes x 20 markers, $E environment(s), 1000 permutations"
  VARNEX_BENCH_MAP="$work/if2.map" VARNEX_BENCH_TXT="$work/if2.txt" \
    /usr/bin/time -f "peak resident memory: %M KiB" ./build/bench/bench_founder_scan "$@"
done
