#!/usr/bin/env bash
# Times the SNP triplet scan (every triplet, 1000 permutations) with 1 and 8
# threads on simulated doubled haploids of 200 individuals x 60 SNPs (2
# chromosomes of 30): 34,220 triplet tests per scan. MISSING sets the share
# of missing genotypes (default 0.01).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVARNEX_BENCH=ON >/dev/null
cmake --build build -j "${JOBS:-4}" --target bench_snp_scan_3d >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
missing=${MISSING:-0.01}
python3 tools/make-snp-example.py --population DH --individuals 200 --chromosomes 2 --snps 30 \
  --qtl 1:10:0.5 --epistasis 1:5:2:20:0.5 --triplet 1:5:2:20:2:25:0.5 --triplet-search 3D \
  --missing-genotypes "$missing" --out "$work/dh" >/dev/null
echo "== DH, 200 individuals x 60 SNPs, missing genotypes $missing, 1000 permutations"
VARNEX_BENCH_GENO="$work/dh.geno" VARNEX_BENCH_PHENO="$work/dh.pheno" ./build/bench/bench_snp_scan_3d "$@"
