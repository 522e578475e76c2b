#!/usr/bin/env bash
# Times two traits mapped jointly (grouped "1+2") against the same two traits
# mapped one by one (groups "1 2", one run), on DH lines observed in two
# replications, on the interval road (5 chromosomes x 10 markers) and on the
# SNP road (5 chromosomes x 200 SNPs), with --only-1D 1 and the default run,
# at 1 and 8 threads; prints wall and CPU seconds and the peak memory (MB).
#
#   bench/grouped.sh [LINES...]      (default: 2000 10000)
#   MODES=1d bench/grouped.sh 2000               (only the --only-1D 1 runs; MODES=default: only the others)
#   NO_BUILD=1 bench/grouped.sh                 (the binary as it is)
#   THREADS="1" bench/grouped.sh 10000           (thread counts; default "1 8")
#   BIN=/tmp/varnex KEEP=/tmp/grouped bench/grouped.sh   (another binary; keep the populations in KEEP)
#   PERF=1 ...                                   (also a perf profile of every run: KEEP/perf-*.data)
#   ROADS=SNP SETS=1+2 ...                       (only these roads, interval and SNP, and sets, 1+2 and 1_2)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${BIN:-./build/apps/varnex}
if [ -z "${NO_BUILD:-}" ] && [ -z "${BIN:-}" ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j "${JOBS:-4}" --target varnex >/dev/null
fi
if [ -n "${KEEP:-}" ]; then
  work=$KEEP
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(2000 10000)
modes=${MODES:-"1d default"}
run() {  # label, threads, varnex arguments...
  local label=$1 threads=$2 perf=() tag
  shift 2
  tag=$(echo "$label" | tr '+' 'p' | tr -c 'A-Za-z0-9\n' '_')-t$threads
  # The profile's sampling costs about 1% (99 samples a second).
  [ -n "${PERF:-}" ] && perf=(perf record -F 99 -g -o "$work/perf-$tag.data" --)
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "${perf[@]}" "$bin" "$@" --threads "$threads" \
    --out "$work/out-$tag.pre" >/dev/null 2>&1 || { echo "$label: failed"; return; }
  read -r wall user sys mem <"$work/time"
  printf "%-44s threads %d  wall %8.2f s  cpu %8.2f s  peak %7.1f MB\n" "$label" "$threads" "$wall" \
    "$(echo "$user + $sys" | bc)" "$(echo "scale=1; $mem / 1024" | bc)"
}
for n in "${sizes[@]}"; do
  for tag in ${SETS:-1+2 1_2}; do
    g=${tag//_/ }
    [ -f "$work/snp$n-$tag.pheno" ] && continue  # kept from an earlier run
    python3 tools/make-env-example.py --population DH --individuals "$n" --chromosomes 5 --markers 10 \
      --environments 1 --replications 2 --traits 2 --groups "$g" --qtl 2:42:0.8/0.6 --qtl 4:60:0/0.6 \
      --residual-corr 0.5 --out "$work/dh$n-$tag" >/dev/null
    python3 tools/make-snp-example.py --population DH --individuals "$n" --chromosomes 5 --snps 200 \
      --replications 2 --traits 2 --groups "$g" --residual-corr 0.5 --qtl 2:80:0.5/0.3 --qtl 4:120:0/0.4 \
      --out "$work/snp$n-$tag" >/dev/null
  done
  for m in $modes; do
    mode=""
    [ "$m" = 1d ] && mode="--only-1D 1"
    echo "== DH of $n lines x 2 replications, two traits, ${mode:-default run}"
    for threads in ${THREADS:-1 8}; do
      for g in ${SETS:-1+2 1_2}; do
        if [[ " ${ROADS:-interval SNP} " == *" interval "* ]]; then
          # shellcheck disable=SC2086
          run "interval, groups ${g/_/ }" "$threads" --map "$work/dh$n-$g.map" --txt "$work/dh$n-$g.txt" $mode
        fi
        if [[ " ${ROADS:-interval SNP} " == *" SNP "* ]]; then
          # shellcheck disable=SC2086
          run "SNP, groups ${g/_/ }" "$threads" --VNX 1 --map "$work/snp$n-$g.geno" --txt "$work/snp$n-$g.pheno" \
            $mode
        fi
      done
    done
  done
done
