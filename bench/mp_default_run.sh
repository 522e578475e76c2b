#!/usr/bin/env bash
# Times the multi-parent default run (pairs on) against its `--only-1D 1` run
# on simulated populations of one trait:
#   ri8_500, ri8_2000  eight-founder RI lines by sib mating (simu_multicross:
#                      the funnel, then ten S generations), 500 and 2,000
#                      lines, 5 chromosomes of 26 markers 4 cM apart, three
#                      founder QTL, h^2 0.5;
#   ri8e2_500, ri8e2_2000  the same lines tried in two environments (one
#                      record per line and environment, V(En)/Vp 0.1, the
#                      first QTL with a founder-by-environment variance);
#   ri16_500           sixteen-founder selfed RI lines (simu_multicross
#                      breeds up to eight founders: tools/make-founder-example.py),
#                      500 lines on the same map, three founder QTL.
# Per population and run: wall seconds, user and system CPU seconds at 1 and
# at 8 threads, the instructions of the 1-thread run (perf stat, when perf
# is installed), and whether the reports of 1 and 8 threads are the same
# bytes (all but "Time used").
#
# With RUNS=k each run is made k times in turn (default, 1D, default, 1D,
# ...), a row each: the ratio of a loaded machine moves between sittings.
#
#   [THREADS="1 8"] [RUNS=1] [WORK=dir] bench/mp_default_run.sh [VARNEX] [POPULATIONS...]
#   bench/mp_default_run.sh build/apps/varnex ri8_500
# The idle target figures (default run against its `--only-1D 1` run, 8 threads,
# 500 and 2,000 lines, one and two environments; a few minutes):
#   THREADS=8 RUNS=3 bench/mp_default_run.sh build/apps/varnex ri8_500 ri8_2000 ri8e2_500 ri8e2_2000
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/apps/varnex}
shift || true
pops=("$@")
[ ${#pops[@]} -gt 0 ] || pops=(ri8_500 ri8_2000 ri16_500)
[ -x build/apps/simu_multicross ] || { echo "build simu_multicross first (build/apps/simu_multicross)" >&2; exit 2; }
work=${WORK:-$(mktemp -d)}
mkdir -p "$work"
root=$(pwd)

ri8_par() {  # $1 lines, $2 name prefix (ri8), $3 environments (1)
  local pre=${2:-ri8} env=${3:-1} ven=0 ae=""
  [ "$env" -gt 1 ] && { ven=0.1; ae="  _AE_Variance       0.5"; }
  cat <<EOF
_Map_File           "${pre}_$1.map"
_Data_File          "${pre}_$1.txt"
_QTL_Effect_File    "${pre}_$1.qtl"
_Seed               9511
_Environment_Number $env
_Replication_Number 1
_V(En)/Vp           $ven
_V(Rp)/Vp           0
_V(Er)/Vp           0.5
_Trait_Mean         20
_Multiway_Cross         8
_Initial_By_Intercross  no
_Cross_Information      S S S S S S S S S S
_Progeny_Number         $1 1 1 1 1 1 1 1 1 1
_Existed_Linkage_Map  no
_Chromosome_Number  5
_Marker_Number      26 26 26 26 26
_Interval_Distance  4 4 4 4 4
_Distance_Variance  0 0 0 0 0
_Parent_Lines       1 2 3 4 5 6 7 8
_Marker_Informative 1
_AE_Effect_Separate no
_DE_Effect_Separate no
_QTL_Number 3
_QTL Q1
  _In_Chromosome     1
  _Marker_Interval   8
  _Distance          2
  _A_Effect          1.5 1 0.5 0 0 -0.5 -1 -1.5
$ae
_QTL_End
_QTL Q2
  _In_Chromosome     3
  _Marker_Interval   14
  _Distance          1
  _A_Effect          1 1 1 1 -1 -1 -1 -1
_QTL_End
_QTL Q3
  _In_Chromosome     4
  _Marker_Interval   20
  _Distance          3
  _A_Effect          0.8 -0.8 0.8 -0.8 0.8 -0.8 0.8 -0.8
_QTL_End
_Epistasis_Number 0
EOF
}

make_pop() {  # $1 name
  [ -f "$work/$1.txt" ] && return 0
  case "$1" in
    ri8e2_*)
      n=${1#ri8e2_}
      ri8_par "$n" ri8e2 2 > "$work/$1.par"
      (cd "$work" && printf '%s\n' "$1.par" | "$root/build/apps/simu_multicross" > "$1.simu.log")
      ;;
    ri8_*)
      n=${1#ri8_}
      ri8_par "$n" > "$work/$1.par"
      (cd "$work" && printf '%s\n' "$1.par" | "$root/build/apps/simu_multicross" > "$1.simu.log")
      ;;
    ri16_*)
      n=${1#ri16_}
      python3 tools/make-founder-example.py --founders 16 --population RI --individuals "$n" --chromosomes 5 \
        --markers 26 --spacing 4 --seed 9511 --out "$work/$1" \
        --qtl 1:30:2,2,1,1,0,0,0,0,0,0,0,0,-1,-1,-2,-2 \
        --qtl 3:54:1,-1,1,-1,1,-1,1,-1,1,-1,1,-1,1,-1,1,-1 \
        --qtl 4:80:1,1,1,1,1,1,1,1,-1,-1,-1,-1,-1,-1,-1,-1 > /dev/null
      ;;
    *) echo "unknown population $1" >&2; exit 2;;
  esac
}

have_perf=0
command -v perf > /dev/null && perf stat -e instructions true > /dev/null 2>&1 && have_perf=1

echo "| population | run | threads | wall s | user s | sys s | instructions (1 thread) | 1 = 8 threads |"
echo "|---|---|---|---|---|---|---|---|"
for p in "${pops[@]}"; do
  make_pop "$p"
  for k in $(seq "${RUNS:-1}"); do
  for run in default only1D; do
    opts=()
    [ "$run" = only1D ] && opts=(--only-1D 1)
    for t in ${THREADS:-1 8}; do
      out="$work/$p.$run.t$t"
      ins="-"
      if [ "$t" = 1 ] && [ $have_perf = 1 ]; then
        perf stat -x, -e instructions -o "$out.perf" /usr/bin/time -f "%e %U %S" -o "$out.time" \
          "$bin" --map "$work/$p.map" --txt "$work/$p.txt" --out "$out.pre" "${opts[@]}" --threads "$t" \
          > "$out.console" 2>&1
        # A virtual machine may not count instructions ("<not supported>").
        ins=$(awk -F, '/instructions/ {if ($1 ~ /^[0-9]+$/) printf "%.3g", $1; else printf "n/a"}' "$out.perf")
      else
        /usr/bin/time -f "%e %U %S" -o "$out.time" \
          "$bin" --map "$work/$p.map" --txt "$work/$p.txt" --out "$out.pre" "${opts[@]}" --threads "$t" \
          > "$out.console" 2>&1
      fi
      read -r wall user sys < <(tail -1 "$out.time")
      same="-"
      if [ "$t" = 8 ] && [ -f "$work/$p.$run.t1.pre" ]; then
        if diff -q <(grep -v 'Time used' "$work/$p.$run.t1.pre") <(grep -v 'Time used' "$out.pre") > /dev/null; then
          same=yes
        else
          same=NO
        fi
      fi
      echo "| $p | $run | $t | $wall | $user | $sys | $ins | $same |"
    done
  done
  done
done
echo "(files in $work; load average at the end: $(cut -d' ' -f1-3 /proc/loadavg))"
