#!/usr/bin/env bash
# Times the whole mapping command with --only-1D on a simulated backcross of
# 250 individuals and 200 markers (defaults: 1000 permutations, 20000 Gibbs
# samples) with 1 and with 8 threads: wall time and peak memory of each run,
# and whether the two reports agree apart from the "Time used" line. Then the
# same for the default run (epistatic pairs) on a doubled-haploid population
# of 200 lines, 3 chromosomes of 10 markers, one QTL and one planted AA pair,
# and on an F2 of 200 individuals, 9 chromosomes of 10 markers, one QTL with A
# and D and one planted AA + DD pair (the engine with AA, AD, DA and DD), and
# on a grouped DH set of two traits (200 lines, 3 chromosomes of 10 markers,
# a QTL and an AA pair of both traits, residual correlation -0.5), and on a
# grouped F2 set of two traits (200 individuals, 9 chromosomes of 10 markers,
# a QTL with A and D and an AA + DD pair of both traits: the engine of trait
# groups with AA, AD, DA and DD).
# Usage: bench/mapping-run.sh [build-dir]   (default ./build, Release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 4 --target varnex >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 tools/make-example.py --out "$work/bc250" --individuals 250 --chromosomes 4 --markers 50 --spacing 5 \
  --qtl 1:62.5:0.8 --qtl 3:131.5:-0.6 --seed 250200
for threads in 1 8; do
  /usr/bin/time -f "threads $threads: wall %e s, peak memory %M KiB" \
    "$build/apps/varnex" --map "$work/bc250.map" --txt "$work/bc250.txt" --out "$work/bc250_t$threads.pre" \
    --only-1D 1 --threads "$threads" >"$work/console_t$threads.txt"
done
if diff <(grep -v '^Time used: ' "$work/bc250_t1.pre") <(grep -v '^Time used: ' "$work/bc250_t8.pre") >/dev/null; then
  echo "reports with 1 and 8 threads: identical apart from the Time used line"
else
  echo "reports with 1 and 8 threads DIFFER:"
  diff <(grep -v '^Time used: ' "$work/bc250_t1.pre") <(grep -v '^Time used: ' "$work/bc250_t8.pre") | head -20
  exit 1
fi

# The default run of the population $work/<stem> with 1 and with 8 threads:
# wall time and peak memory of each, and whether the reports agree.
default_runs() {
  local stem=$1 label=$2
  for threads in 1 8; do
    /usr/bin/time -f "$label, threads $threads: wall %e s, peak memory %M KiB" \
      "$build/apps/varnex" --map "$work/$stem.map" --txt "$work/$stem.txt" --out "$work/${stem}_t$threads.pre" \
      --threads "$threads" >"$work/console_${stem}_t$threads.txt"
  done
  if diff <(grep -v '^Time used: ' "$work/${stem}_t1.pre") <(grep -v '^Time used: ' "$work/${stem}_t8.pre") >/dev/null
  then
    echo "$label reports with 1 and 8 threads: identical apart from the Time used line"
  else
    echo "$label reports with 1 and 8 threads DIFFER"
    exit 1
  fi
}

python3 tools/make-example.py --out "$work/dh_pair" --population DH --individuals 200 --chromosomes 3 --markers 10 \
  --qtl 2:42:1 --epistasis 1:35:3:52:1 --seed 22
default_runs dh_pair "default run"

python3 tools/make-example.py --out "$work/f2_pair" --population F2 --individuals 200 --chromosomes 9 --markers 10 \
  --qtl 2:42:1:1 --epistasis 1:35:3:52:1:0:0:2 --seed 23 >/dev/null
default_runs f2_pair "F2 default run"

python3 tools/make-example.py --out "$work/dh_group_pair" --population DH --individuals 200 --chromosomes 3 \
  --markers 10 --traits 2 --groups 1+2 --qtl 2:42:1/0.8 --epistasis 1:35:3:52:1/0.8 --residual-corr -0.5 >/dev/null
default_runs dh_group_pair "grouped default run"

python3 tools/make-example.py --out "$work/f2_group_pair" --population F2 --individuals 200 --chromosomes 9 \
  --markers 10 --traits 2 --groups 1+2 --qtl 2:42:1/0.6:1/0.6 --epistasis 1:35:3:52:1/0.6:0/0:0/0:2/1.2 \
  --residual-corr -0.4 >/dev/null
default_runs f2_group_pair "grouped F2 default run"
