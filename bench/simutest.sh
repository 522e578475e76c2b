#!/usr/bin/env bash
# Times the Monte-Carlo evaluation (simutest) on the sample parameter file
# examples/f2_sim.par (F2, 200 individuals, 2 chromosomes of 11 markers, two
# QTL and one AA pair) and on a copy with 2,000 individuals: 20 replicates
# with 1, 2, 4 and 8 threads (OMP_NUM_THREADS), seconds per replicate and
# peak memory of each run, and whether the result files are identical for
# every thread count. Then peak memory at 20 and at 100 replicates (4
# threads: it must stay flat, the replicates' objects are released), the
# host-pathogen evaluation of examples/hp_sim.par (20 replicates), and the
# evaluator's own share of the run time (result intake, summaries, report,
# true-effect intake) from a perf profile of 20 replicates, when perf works.
# The two-trait and the multi-parent evaluations (20 replicates, 1 and 4
# threads).
# The selection evaluator (simutest_slct) on examples/f2_slct.par with the
# first generation of each size (the 10% lowest kept and selfed): seconds per
# replicate and peak memory with 4 threads.
# Usage: bench/simutest.sh [build-dir] [sizes]   (default ./build, "200 2000")
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}
sizes=${2:-"200 2000"}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 4 --target simutest simutest_slct simutest_mv simutest_hpi simutest_mt >/dev/null
exe=$(cd "$build" && pwd)/apps/simutest
exe_slct=$(cd "$build" && pwd)/apps/simutest_slct
exe_mv=$(cd "$build" && pwd)/apps/simutest_mv
exe_hpi=$(cd "$build" && pwd)/apps/simutest_hpi
exe_mt=$(cd "$build" && pwd)/apps/simutest_mt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

for n in $sizes; do
  # The simulator writes the files named in the parameter file relative to
  # the working directory.
  sed -e "s/^_Progeny_Number .*/_Progeny_Number     $n/" -e "s/f2_sim\./f2_$n./" "$root/examples/f2_sim.par" >"f2_$n.par"
  for threads in 1 2 4 8; do
    OMP_NUM_THREADS=$threads /usr/bin/time -o time.txt -f "%e %M" "$exe" "f2_$n.par" "mc_${n}_t$threads.txt" 20 \
      >console.txt
    read -r secs mem <time.txt
    awk -v n="$n" -v t="$threads" -v s="$secs" -v m="$mem" \
      'BEGIN { printf "%5d individuals, %d threads, 20 replicates: %.2f s per replicate, peak memory %d KiB\n", n, t, s / 20, m }'
  done
  for threads in 2 4 8; do
    if ! cmp -s "mc_${n}_t1.txt" "mc_${n}_t$threads.txt"; then
      echo "result files of 1 and $threads threads DIFFER ($n individuals)"
      exit 1
    fi
  done
  echo "$n individuals: result files identical for 1, 2, 4 and 8 threads"
  OMP_NUM_THREADS=4 /usr/bin/time -o time.txt -f "%e %M" "$exe" "f2_$n.par" "mc_${n}_100.txt" 100 >console.txt
  read -r secs mem <time.txt
  echo "$n individuals, 4 threads, 100 replicates: peak memory $mem KiB (20 replicates above)"
done

for n in $sizes; do
  sed -e "s/^_Progeny_Number .*/_Progeny_Number     $n 1/" -e "s/f2_slct\./f2_slct_$n./" \
    "$root/examples/f2_slct.par" >"f2_slct_$n.par"
  OMP_NUM_THREADS=4 /usr/bin/time -o time.txt -f "%e %M" "$exe_slct" "f2_slct_$n.par" "mc_slct_$n.txt" 20 \
    >console.txt
  read -r secs mem <time.txt
  awk -v n="$n" -v s="$secs" -v m="$mem" \
    'BEGIN { printf "selection: %5d F2, 10%% kept and selfed, 4 threads, 20 replicates: %.2f s per replicate, peak memory %d KiB\n", n, s / 20, m }'
done

# The host-pathogen evaluation of examples/hp_sim.par (100 host lines, 50
# isolates, 1,000 combinations), joint mapping (option 0), 20 replicates.
OMP_NUM_THREADS=4 /usr/bin/time -o time.txt -f "%e %M" "$exe_hpi" "$root/examples/hp_sim.par" mc_hpi.txt 0 20 \
  >console.txt
read -r secs mem <time.txt
awk -v s="$secs" -v m="$mem" \
  'BEGIN { printf "host-pathogen, 1000 combinations, 4 threads, 20 replicates: %.2f s per replicate, peak memory %d KiB\n", s / 20, m }'

# The evaluator's own work: the children of its own steps in the profile of
# the replicate loop (one thread, so the engine's idle threads do not count).
n=${sizes%% *}
if OMP_NUM_THREADS=1 perf record -q -o perf.data -F 499 --call-graph dwarf "$exe" "f2_$n.par" mc_perf.txt 20 \
  >console.txt 2>perf.err; then
  perf report -i perf.data --children --sort symbol --stdio 2>/dev/null |
    awk -v n="$n" '
      /^ +[0-9.]+%/ {
        pct = $1; sub(/%/, "", pct); sym = $0; sub(/^.*\[\.\] /, "", sym); sub(/ +- +- *$/, "", sym)
        if (sym == "SimuTest::Run") run = pct
        if (sym ~ /^SimuTest::(read_interval_engine|read_SNP_engine|GetParInfo|Calcu(QTL|Epi|Tri)SummStat|output|check_result_file)$/) own += pct
      }
      END { printf "%d individuals: the evaluator'"'"'s own share %.2f%% of the replicate loop (%.2f%% of %.2f%% samples)\n", n, 100 * own / run, own, run }'
else
  echo "perf is not available here: the evaluator's own share was not measured"
fi

# 20 replicates with 1 and 4 threads of one evaluator: seconds per replicate,
# peak memory, and the two result files compared.
# Usage: one_and_four <label> <result stem> <program> <arguments before the result file>
one_and_four() {
  local label=$1 stem=$2 exe=$3
  shift 3
  for threads in 1 4; do
    OMP_NUM_THREADS=$threads /usr/bin/time -o time.txt -f "%e %M" "$exe" "$@" "${stem}_t$threads.txt" 20 >console.txt
    read -r secs mem <time.txt
    awk -v l="$label" -v t="$threads" -v s="$secs" -v m="$mem" \
      'BEGIN { printf "%s, %d threads, 20 replicates: %.2f s per replicate, peak memory %d KiB\n", l, t, s / 20, m }'
  done
  cmp -s "${stem}_t1.txt" "${stem}_t4.txt" && echo "$label: result files identical for 1 and 4 threads" ||
    { echo "$label: result files of 1 and 4 threads DIFFER"; exit 1; }
}

# The two-trait evaluation: examples/mv_sim.par on a table of 200 F2
# individuals (3 chromosomes of 40 SNPs).
python3 "$root/tools/make-snp-example.py" --population F2 --individuals 200 --chromosomes 3 --snps 40 \
  --spacing 10 --layout table --out mv_in >/dev/null
one_and_four "two traits, 200 individuals" mv "$exe_mv" "$root/examples/mv_sim.par" mv_in.geno

# The multi-parent evaluation of examples/mp4_sim.par (200 RI lines of four
# founders, two environments).
one_and_four "multi-parent, 200 RI lines of 4 founders" mt "$exe_mt" "$root/examples/mp4_sim.par"
