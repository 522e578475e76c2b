#!/usr/bin/env bash
# Times the interval road on a DH of 150 lines (3 chromosomes x 8 markers, one
# QTL at 2-35 cM with the same additive effect 1.0 in every environment)
# observed once in each of E environments; prints wall and CPU seconds and the
# peak memory (MB) of the default run (and of `--only-1D 1` with MODES).
#
#   bench/many_envs.sh [E...]                 (default: 10 30 100)
#   THREADS="1 8" bench/many_envs.sh 100      (thread counts; default 8)
#   MODES="default 1d" bench/many_envs.sh     (default: the default run only)
#   NO_BUILD=1 / BIN=/tmp/varnex / KEEP=/tmp/envs   (as bench/grouped.sh)
#   LIMIT=3600 bench/many_envs.sh 1000        (seconds before a run is stopped)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${BIN:-./build/apps/varnex}
[ -n "${NO_BUILD:-}${BIN:-}" ] || { cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null &&
  cmake --build build -j "${JOBS:-4}" --target varnex >/dev/null; }
# The populations (and reports) stay in KEEP when it is given.
work=${KEEP:-$(mktemp -d)}
mkdir -p "$work"
[ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
envs=("$@")
[ ${#envs[@]} -gt 0 ] || envs=(10 30 100)
echo "load: $(uptime | sed 's/.*load average: //')"
for E in "${envs[@]}"; do
  pop=$work/dh150_e$E
  if [ ! -f "$pop.txt" ]; then
    effects=$(python3 -c "print(','.join(['1.0'] * $E))")
    python3 tools/make-env-example.py --population DH --individuals 150 --chromosomes 3 --markers 8 \
      --environments "$E" --qtl "2:35:$effects" --out "$pop" >/dev/null
  fi
  for m in ${MODES:-default}; do
    mode=()
    [ "$m" = 1d ] && mode=(--only-1D 1)
    for threads in ${THREADS:-8}; do
      out=$work/out-e$E-$m-t$threads.pre
      if ! /usr/bin/time -f "%e %U %S %M" -o "$work/time" timeout "${LIMIT:-3600}" "$bin" --map "$pop.map" \
          --txt "$pop.txt" "${mode[@]}" --threads "$threads" --out "$out" >/dev/null 2>&1; then
        echo "E $E ($m, $threads threads): failed or stopped after ${LIMIT:-3600} s"
        continue
      fi
      read -r wall user sys mem <"$work/time"
      printf "E %5d  %-8s threads %d  wall %8.2f s  cpu %8.2f s  peak %7.1f MB\n" "$E" "$m" "$threads" "$wall" \
        "$(echo "$user + $sys" | bc)" "$(echo "scale=1; $mem / 1024" | bc)"
    done
  done
done
echo "load: $(uptime | sed 's/.*load average: //')"
