#!/usr/bin/env bash
# Replicates side by side: 100 replicates of examples/f2_sim.par with the
# Monte-Carlo evaluation (simutest) on 1, 2, 4 and 8 threads (OMP_NUM_THREADS),
# wall-clock seconds, the speed-up over one thread and whether the result
# files are identical; then the other evaluators (selection, multi-parent,
# two traits, host-pathogen) with 20 replicates on 1 and 8 threads.
# Usage: bench/simutest_threads.sh [build-dir] [replicates]   (default ./build, 100)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}
reps=${2:-100}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 4 --target simutest simutest_slct simutest_mv simutest_hpi simutest_mt >/dev/null
bin=$(cd "$build" && pwd)/apps
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Wall seconds of one run: <threads> <result> <program> <arguments before the result file> -- <after>
timed() {
  local threads=$1 result=$2 exe=$3
  shift 3
  local before=() after=() seen=0
  for a in "$@"; do
    if [ "$a" = "--" ]; then seen=1; elif [ $seen = 0 ]; then before+=("$a"); else after+=("$a"); fi
  done
  OMP_NUM_THREADS=$threads /usr/bin/time -o time.txt -f "%e" "$exe" "${before[@]}" "$result" "${after[@]}" \
    >console.txt
  cat time.txt
}

cp "$root/examples/f2_sim.par" f2.par
one=$(timed 1 f2_t1.txt "$bin/simutest" f2.par -- "$reps")
echo "simutest, f2_sim.par, $reps replicates, 1 thread: $one s"
for threads in 2 4 8; do
  secs=$(timed "$threads" "f2_t$threads.txt" "$bin/simutest" f2.par -- "$reps")
  same=$(cmp -s f2_t1.txt "f2_t$threads.txt" && echo identical || echo DIFFERENT)
  awk -v t="$threads" -v s="$secs" -v o="$one" -v r="$reps" -v d="$same" \
    'BEGIN { printf "simutest, f2_sim.par, %d replicates, %d threads: %.2f s, speed-up %.2f, result file %s\n", r, t, s, o / s, d }'
done

# The other evaluators, 20 replicates on 1 and 8 threads.
# Usage: pair <label> <program> <arguments before the result file> -- <after>
pair() {
  local label=$1 exe=$2
  shift 2
  local a b
  a=$(timed 1 other_t1.txt "$exe" "$@")
  b=$(timed 8 other_t8.txt "$exe" "$@")
  same=$(cmp -s other_t1.txt other_t8.txt && echo identical || echo DIFFERENT)
  awk -v l="$label" -v a="$a" -v b="$b" -v d="$same" \
    'BEGIN { printf "%s, 20 replicates: 1 thread %.2f s, 8 threads %.2f s, speed-up %.2f, result file %s\n", l, a, b, a / b, d }'
}
cp "$root/examples/f2_slct.par" slct.par
pair "simutest_slct f2_slct.par" "$bin/simutest_slct" slct.par -- 20
cp "$root/examples/mp4_sim.par" mp4.par
pair "simutest_mt mp4_sim.par" "$bin/simutest_mt" mp4.par -- 20
python3 "$root/tools/make-snp-example.py" --population F2 --individuals 200 --chromosomes 3 --snps 40 \
  --spacing 10 --layout table --out mv_in >/dev/null
cp "$root/examples/mv_sim.par" mv.par
pair "simutest_mv mv_sim.par" "$bin/simutest_mv" mv.par mv_in.geno -- 20
cp "$root/examples/hp_sim.par" hp.par
pair "simutest_hpi hp_sim.par (joint)" "$bin/simutest_hpi" hp.par -- 0 20
