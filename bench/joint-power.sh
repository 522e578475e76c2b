#!/usr/bin/env bash
# Detection power of mapping two traits jointly against mapping each alone:
# DH of 150 lines (3 chromosomes x 10 markers), one QTL at 2:42 with an
# additive effect of 0.25 on both traits (residual SD 1, residual
# correlation -0.5), seeds 1 to 20. Counts the seeds whose report shows an
# effect row of a chromosome 2 QTL within 10 cM of 42 cM: for the group
# (either trait's table) and for each trait mapped alone (no groups).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "${JOBS:-4}" --target varnex >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Prints, for every "_trait" section, 1 when its effect table holds the QTL.
found() {
  python3 - "$1" <<'PY'
import sys
trait, table, hit = None, False, {}
for line in open(sys.argv[1]):
    w = line.split()
    if line.startswith("_trait "):
        trait, table = int(w[1]), False
        hit[trait] = 0
    elif line.startswith("_Configuration"):
        trait = None
    elif trait and line.startswith("_1D_effect"):
        table = True
    elif trait and table and not w:
        table = False
    elif trait and table and w[0] != "QTL" and w[0].startswith("2-") and abs(float(w[2]) - 42.0) <= 10.0:
        hit[trait] = 1
print(" ".join(str(hit[t]) for t in sorted(hit)))
PY
}
joint=0 alone1=0 alone2=0
for seed in $(seq 1 20); do
  for kind in group alone; do
    groups=(); [ $kind = group ] && groups=(--groups 1+2)
    python3 tools/make-example.py --population DH --individuals 150 --chromosomes 3 --markers 10 --traits 2 \
      "${groups[@]}" --qtl 2:42:0.25/0.25 --residual-corr -0.5 --seed "$seed" --out "$work/$kind" >/dev/null
    ./build/apps/varnex --map "$work/$kind.map" --txt "$work/$kind.txt" --out "$work/$kind.pre" --only-1D 1 \
      "$@" >/dev/null
  done
  read -r g1 g2 <<<"$(found "$work/group.pre")"
  read -r a1 a2 <<<"$(found "$work/alone.pre")"
  echo "seed $seed: group $g1 $g2, alone $a1 $a2"
  joint=$((joint + (g1 | g2))); alone1=$((alone1 + a1)); alone2=$((alone2 + a2))
done
echo "2:42 reported (within 10 cM) in 20 seeds: grouped $joint, trait 1 alone $alone1, trait 2 alone $alone2"
