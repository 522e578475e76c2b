#!/usr/bin/env bash
# Whole default SNP runs (epistatic pair scan included) on genotyping panels,
# timed with their peak memory (GNU time): a DH of 500 lines x 10,000 SNPs
# (10 chromosomes of 1,000 SNPs 0.15 cM apart, two planted QTL), then, with
# PANELS=all, the same DH with 50,000 SNPs, an F2 of 10,000 SNPs (AA, AD, DA,
# DD pairs) and two grouped traits ("1+2") of a DH of 10,000 SNPs.
#
#   bench/snp_panels.sh [THREADS]     (default 8)
set -euo pipefail
cd "$(dirname "$0")/.."
threads=${1:-8}
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "${JOBS:-4}" --target varnex >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() {  # name, make-snp-example arguments...
  local name=$1; shift
  python3 tools/make-snp-example.py --individuals 500 --chromosomes 10 --spacing 0.15 --seed 11 \
    --out "$work/$name" "$@" >/dev/null
  echo "== $name ($*), $threads threads"
  /usr/bin/time -f "%e s, %M KB peak" ./build/apps/varnex --VNX 1 --map "$work/$name.geno" \
    --txt "$work/$name.pheno" --out "$work/$name.pre" --threads "$threads" 2>&1 >/dev/null | tail -1
  grep -c . "$work/$name.pre" >/dev/null
}
run dh10k --population DH --snps 1000 --qtl 2:300:0.8 --qtl 6:700:0.6
if [ "${PANELS:-}" = all ]; then
  run dh50k --population DH --snps 5000 --qtl 2:1500:0.8 --qtl 6:3500:0.6
  run f2_10k --population F2 --snps 1000 --qtl 2:300:0.8:0.4 --qtl 6:700:0.6:0
  run dh10k_groups --population DH --snps 1000 --traits 2 --groups 1+2 --qtl 2:300:0.8/0.5 --qtl 6:700:0.6/0.6
fi
