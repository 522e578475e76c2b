#!/usr/bin/env bash
# Runs every Monte-Carlo evaluator (simutest, simutest_mt, simutest_mv, simutest_slct, simutest_hpi with
# its three options) on the sample parameter files of examples/ and on variants of them (several
# environments, two populations mapped jointly), each run in a working directory of its own, at each
# given thread count (OMP_NUM_THREADS). It then checks that the result files of every thread count equal
# those of the first, and, with --ref, those of another run of this script (an older build). Lines that
# carry the run's own time ("Time used", "elapsed") are left out of the comparison.
#
#   tools/evaluator-identity.sh [--ref DIR] [--replicates N] APPS_DIR OUTDIR THREADS...
#   tools/evaluator-identity.sh build/apps /tmp/ev 1 8
#   tools/evaluator-identity.sh --ref /tmp/ev-old build/apps /tmp/ev 1 8
#
# Replicates default to 6 (the multi-parent evaluator 3). Exit status: 0 when every result file matches,
# 1 when one differs or a run's status changed.
set -uo pipefail
ref=""; reps=6
while [ $# -gt 0 ]; do
  case "$1" in
    --ref) ref=$2; shift 2;;
    --replicates) reps=$2; shift 2;;
    -h|--help) sed -n '2,13p' "$0"; exit 0;;
    *) break;;
  esac
done
[ $# -ge 3 ] || { echo "usage: $0 [--ref DIR] [--replicates N] APPS_DIR OUTDIR THREADS..." >&2; exit 2; }
apps=$(realpath "$1"); out=$(realpath -m "$2"); shift 2; threads=("$@")
for a in simutest simutest_mt simutest_mv simutest_slct simutest_hpi; do
  [ -x "$apps/$a" ] || { echo "$0: $apps/$a is not an executable" >&2; exit 2; }
done
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out/inputs" || exit 2
inputs=$out/inputs
mt_reps=$(( reps > 3 ? 3 : reps ))

# The inputs: the sample files, and variants written from them.
cp "$root"/examples/{f2_sim,f2_slct,mp4_sim,mv_sim,hp_sim}.par "$inputs/"
sed -e 's/^_Environment_Number 1/_Environment_Number 3/' -e 's/"f2_sim\./"f2_env./' \
  "$root/examples/f2_sim.par" > "$inputs/f2_env.par"
sed -e 's/^_Seed .*/_Seed 777/' -e 's/"f2_sim\./"f2_two./' "$root/examples/f2_sim.par" > "$inputs/f2_two.par"
python3 "$root/tools/make-snp-example.py" --population F2 --individuals 200 --chromosomes 3 --snps 40 \
  --spacing 10 --layout table --out "$inputs/mv_in" > /dev/null || exit 2

# One line per run: name|program|arguments before the result file|arguments after it
list="simutest_f2|simutest|f2_sim.par|$reps
simutest_f2_env|simutest|f2_env.par|$reps
simutest_f2_two|simutest|f2_sim.par f2_two.par|$reps
simutest_mt_mp4|simutest_mt|mp4_sim.par|$mt_reps
simutest_mv|simutest_mv|mv_sim.par mv_in.geno|$reps
simutest_slct_f2|simutest_slct|f2_slct.par|$reps
simutest_hpi_0|simutest_hpi|hp_sim.par|0 $reps
simutest_hpi_1|simutest_hpi|hp_sim.par|1 $reps
simutest_hpi_2|simutest_hpi|hp_sim.par|2 $reps"

for t in "${threads[@]}"; do
  while IFS="|" read -r name prog before after; do
    dir=$out/$name.t$t
    rm -rf "$dir"; mkdir -p "$dir"; cp "$inputs"/* "$dir/"
    # Unquoted on purpose: the arguments are separate words.
    (cd "$dir" && OMP_NUM_THREADS=$t "$apps/$prog" $before result.txt $after > console.txt 2>&1; echo $? > rc)
    cp "$dir/rc" "$out/$name.t$t.rc"
    if [ -f "$dir/result.txt" ]; then cp "$dir/result.txt" "$out/$name.t$t.txt"; else : > "$out/$name.t$t.txt"; fi
  done <<< "$list"
done

. "$root/tools/identity-common.sh"
status=0; compared=0; first=${threads[0]}
while IFS="|" read -r name prog before after; do
  rc=$(cat "$out/$name.t$first.rc")
  [ "$rc" = 0 ] || echo "note: $name exits with $rc"
  [ -s "$out/$name.t$first.txt" ] || echo "note: $name wrote no result file"
  for t in "${threads[@]}"; do
    f=$out/$name.t$t.txt
    if [ "$(cat "$out/$name.t$t.rc")" != "$rc" ]; then echo "DIFF status $name: $t threads"; status=1; fi
    if ! same "$out/$name.t$first.txt" "$f"; then echo "DIFF $name: $first vs $t threads"; status=1; fi
    if [ -n "$ref" ]; then
      compared=$((compared + 1))
      if [ ! -f "$ref/$name.t$t.txt" ]; then echo "MISSING in ref: $name.t$t"; status=1
      elif [ "$(cat "$ref/$name.t$t.rc")" != "$(cat "$out/$name.t$t.rc")" ]; then echo "DIFF status vs ref: $name.t$t"; status=1
      elif ! same "$ref/$name.t$t.txt" "$f"; then echo "DIFF vs ref: $name.t$t"; status=1; fi
    fi
  done
done <<< "$list"
[ -n "$ref" ] && echo "compared with $ref: $compared result files"
[ $status -eq 0 ] && echo "all result files match"
exit $status
