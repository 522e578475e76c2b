#!/usr/bin/env bash
# Runs the mapping command on every population of examples/ and tests/data/ (map + data file, and SNP
# genotype + phenotype files) at each given thread count, then checks that the reports of every thread
# count equal those of the first, and, with --ref, those of another run of this script (an older build).
# Lines that carry the run's own time ("Time used", "elapsed") are left out of the comparison.
#
#   tools/thread-identity.sh [--jobs N] [--full] [--ref DIR] [--only REGEX] BINARY OUTDIR THREADS...
#   tools/thread-identity.sh build/apps/varnex /tmp/ti 1 2 3 8
#   tools/thread-identity.sh --ref /tmp/ti-old build/apps/varnex /tmp/ti 1 8
#
# Multi-parent populations run with --only-1D 1 unless --full is given (their default runs take minutes
# each). Exit status: 0 when every report matches, 1 when one differs or a run's status changed.
set -uo pipefail
jobs=4; full=0; ref=""; only="."
while [ $# -gt 0 ]; do
  case "$1" in
    --jobs) jobs=$2; shift 2;;
    --full) full=1; shift;;
    --ref) ref=$2; shift 2;;
    --only) only=$2; shift 2;;
    -h|--help) sed -n '2,12p' "$0"; exit 0;;
    *) break;;
  esac
done
[ $# -ge 3 ] || { echo "usage: $0 [--jobs N] [--full] [--ref DIR] [--only REGEX] BINARY OUTDIR THREADS..." >&2; exit 2; }
bin=$(realpath "$1"); out=$(realpath -m "$2"); shift 2; threads=("$@")
[ -x "$bin" ] || { echo "$0: $bin is not an executable" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out" || exit 2
cd "$root" || exit 2

# One line per run: name|first file|second file|options
list=$(
  for m in examples/*.map tests/data/*/*.map; do
    d=${m%.map}.txt; [ -f "$d" ] || continue
    opts=""
    if [ $full -eq 0 ]; then
      case "$m" in *founder*|*multiparent*|*crosses*|*mp4*|*mt4*|*dh16*|*mt8*|*ri8*|*rix*) opts="--only-1D 1";; esac
    fi
    echo "$m|$d|$opts"
  done
  for g in examples/*.geno tests/data/*/*.geno; do
    p=${g%.geno}.pheno; [ -f "$p" ] || continue
    echo "$g|$p|--VNX 1 --only-1D 1"
    echo "$g|$p|--VNX 1"
  done | sort -u
)
list=$(grep -E -- "$only" <<< "$list")
[ -n "$list" ] || { echo "$0: no population matches '$only'" >&2; exit 2; }

for t in "${threads[@]}"; do
  while IFS= read -r run; do echo "$run|$t"; done <<< "$list"
done | xargs -P "$jobs" -d '\n' -n 1 bash -c '
  IFS="|" read -r a b opts t <<< "$1"
  name=$(echo "$a $opts" | tr "/ " "__")
  # Unquoted on purpose: the options are separate words.
  "$0" --map "$a" --txt "$b" --out "'"$out"'/$name.t$t.pre" $opts --threads "$t" > "'"$out"'/$name.t$t.console" 2>&1
  echo $? > "'"$out"'/$name.t$t.rc"' "$bin"

. "$root/tools/identity-common.sh"
runs=0; bad=0; t0=${threads[0]}
while IFS= read -r run; do
  IFS="|" read -r a b opts <<< "$run"
  name=$(echo "$a $opts" | tr "/ " "__")
  runs=$((runs + 1))
  for t in "${threads[@]}"; do
    for kind in pre rc; do
      f="$out/$name.t$t.$kind"; g="$out/$name.t$t0.$kind"
      [ -f "$f" ] || [ -f "$g" ] || continue
      if [ "$t" != "$t0" ] && ! same "$f" "$g"; then echo "DIFFERS: $name.$kind at $t threads against $t0"; bad=$((bad + 1)); fi
      if [ -n "$ref" ]; then
        # The reference may hold other thread counts: any of them serves, the
        # reports being the same at every count; none at all is a difference.
        r="$ref/$name.t$t.$kind"
        [ -f "$r" ] || r=$(compgen -G "$ref/$name.t*.$kind" | head -n 1)
        if [ -z "$r" ]; then echo "NO REFERENCE: $name.$kind in $ref"; bad=$((bad + 1))
        elif ! same "$f" "$r"; then echo "DIFFERS: $name.$kind at $t threads against $ref"; bad=$((bad + 1)); fi
      fi
    done
  done
done <<< "$list"
echo "$runs populations x ${#threads[@]} thread counts (${threads[*]}): $bad differences"
[ $bad -eq 0 ]
