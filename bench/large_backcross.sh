#!/usr/bin/env bash
# Times the whole 1D mapping run (--only-1D 1, 1000 permutations) on simulated
# backcrosses of 1,000, 5,000 and 20,000 individuals (10 chromosomes x 21
# markers) with 1 and 8 threads, and reports the peak memory and whether the
# reports of 1 and 8 threads agree (all but the "Time used" line).
#   bench/large_backcross.sh [sizes...]      e.g. bench/large_backcross.sh 1000 5000
# VARNEX=path/to/varnex uses another build of the mapping command.
# REPS=k runs every case k times and reports the median time (all times in
# brackets) and the largest peak: on a shared machine one run says little.
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 5000 20000)
reps=${REPS:-1}
if [ -z "${VARNEX:-}" ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j "${JOBS:-4}" --target varnex >/dev/null
  VARNEX=./build/apps/varnex
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf "%-12s %-8s %10s %12s %s\n" individuals threads seconds "peak MB" "reports"
for n in "${sizes[@]}"; do
  python3 tools/make-example.py --out "$work/bc$n" --individuals "$n" --chromosomes 10 --markers 21 \
    --qtl 2:45:0.5 --qtl 7:100:-0.4 >/dev/null
  for t in 1 8; do
    times=()
    peak=0
    for ((r = 0; r < reps; r++)); do
      /usr/bin/time -f "%e %M" -o "$work/time" "$VARNEX" --map "$work/bc$n.map" --txt "$work/bc$n.txt" \
        --out "$work/r$n-$t.pre" --only-1D 1 --threads "$t" >/dev/null
      read -r secs kb <"$work/time"
      times+=("$secs")
      [ "$kb" -le "$peak" ] || peak=$kb
    done
    secs=$(printf "%s\n" "${times[@]}" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')
    [ "$reps" -le 1 ] || secs="$secs (${times[*]})"
    same=""
    if [ "$t" != 1 ]; then
      if cmp -s <(grep -v "Time used" "$work/r$n-1.pre") <(grep -v "Time used" "$work/r$n-$t.pre"); then
        same="identical to 1 thread"
      else
        same="DIFFERENT from 1 thread"
      fi
    fi
    printf "%-12s %-8s %10s %12d %s\n" "$n" "$t" "$secs" $((peak / 1024)) "$same"
  done
done
