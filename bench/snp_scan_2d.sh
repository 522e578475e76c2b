#!/usr/bin/env bash
# Times the SNP pair scan with 1, 2, 4 and 8 threads on simulated doubled
# haploids of 300 individuals x 2000 SNPs (4 chromosomes of 500), 1% missing
# genotypes: 1,999,000 pair tests per scan.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "${JOBS:-4}" --target bench_snp_scan_2d >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
snps=${SNPS:-500}
python3 tools/make-snp-example.py --population DH --individuals 300 --chromosomes 4 --snps "$snps" \
  --qtl 1:100:0.5 --epistasis 2:50:3:300:0.5 --missing-genotypes 0.01 --out "$work/dh" >/dev/null
echo "== DH, 300 individuals x $((4 * snps)) SNPs, 1% missing genotypes"
VARNEX_BENCH_GENO="$work/dh.geno" VARNEX_BENCH_PHENO="$work/dh.pheno" ./build/bench/bench_snp_scan_2d "$@"
