#!/usr/bin/env bash
# Times the multi-parent pair stage (the selector's pair tests and the 2D
# scan) with 1, 2, 4 and 8 threads at 1000 permutations on simulated RI lines
# of 4 and 8 founders (300 lines, 3 chromosomes of 20 markers 5 cM apart, a
# planted founder-by-founder pair), in one, two and three environments (the
# pair's cells the same in each), and records the peak resident memory of
# each run.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "${JOBS:-4}" --target bench_founder_pair_scan >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for F in 4 8; do
  for E in 1 2 3; do
    # Founder pair (k, l) gains +1 when k and l lie in the same half of the
    # founders, else -1.
    cells=$(python3 -c "F=$F; print(','.join('1' if (k < F//2) == (l < F//2) else '-1' for k in range(F) for l in range(F)))")
    python3 tools/make-founder-example.py --founders "$F" --population RI --individuals 300 --chromosomes 3 \
      --markers 20 --spacing 5 --epistasis "1:32:3:62:$cells" --environments "$E" --seed 57 \
      --out "$work/ri$F" >/dev/null
    echo "== $F-founder RI, 300 lines, 3 chromosomes x 20 markers, a planted pair, $E environment(s), 1000 permutations"
    VARNEX_BENCH_MAP="$work/ri$F.map" VARNEX_BENCH_TXT="$work/ri$F.txt" \
      /usr/bin/time -f "peak resident memory: %M KiB" ./build/bench/bench_founder_pair_scan "$@"
  done
done
