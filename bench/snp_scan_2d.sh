#!/usr/bin/env bash
# Times the SNP pair scan with 1, 2, 4 and 8 threads on simulated doubled
# haploids of 300 individuals x 2000 SNPs (4 chromosomes of 500), 1% missing
# genotypes: 1,999,000 pair tests per scan; then an F2 of 300 individuals x
# 1000 SNPs (4 chromosomes of 250: 499,500 pairs, four test columns each),
# and the same F2 design in two environments with 500 SNPs (124,750 pairs,
# eight test columns, 600 observations); then trait groups: DH of 300
# individuals x 2000 SNPs, 1% missing genotypes, two traits grouped "1+2" and
# three grouped "1+2+3", every pair tested jointly on the group's traits;
# then an F2 of 300 individuals x 1000 SNPs with two traits grouped "1+2"
# (AA, AD, DA, DD of every pair tested jointly on both traits); last, two
# traits grouped "1+2" of a DH in two environments, 300 individuals x 500
# SNPs (124,750 pairs, the AA column split by environment), and of an F2 in
# two environments, 300 individuals x 500 SNPs (124,750 pairs, AA, AD, DA and
# DD each split by environment: 8 columns per pair).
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
f2snps=${F2SNPS:-250}
python3 tools/make-snp-example.py --population F2 --individuals 300 --chromosomes 4 --snps "$f2snps" \
  --qtl 1:100:0.5:0.3 --epistasis 2:50:3:200:0.5:0:0:0.5 --missing-genotypes 0.01 --out "$work/f2" >/dev/null
echo "== F2, 300 individuals x $((4 * f2snps)) SNPs, 1% missing genotypes (AA, AD, DA, DD)"
VARNEX_BENCH_GENO="$work/f2.geno" VARNEX_BENCH_PHENO="$work/f2.pheno" ./build/bench/bench_snp_scan_2d "$@"
f2esnps=${F2ESNPS:-125}
python3 tools/make-snp-example.py --population F2 --individuals 300 --chromosomes 4 --snps "$f2esnps" \
  --environments 2 --env-means 20,22 --qtl 1:100:0.5,0.5:0.3,0.3 --epistasis 2:50:3:100:0.5,0.5:0,0:0,0:0.8,0.2 \
  --missing-genotypes 0.01 --out "$work/f2e" >/dev/null
echo "== F2 in two environments, 300 individuals x $((4 * f2esnps)) SNPs (8 columns per pair)"
VARNEX_BENCH_GENO="$work/f2e.geno" VARNEX_BENCH_PHENO="$work/f2e.pheno" ./build/bench/bench_snp_scan_2d "$@"
for traits in 2 3; do
  groups=$(seq -s+ 1 "$traits")
  python3 tools/make-snp-example.py --population DH --individuals 300 --chromosomes 4 --snps "$snps" \
    --traits "$traits" --groups "$groups" --residual-corr 0.4 --qtl 1:100:0.5 --epistasis 2:50:3:300:0.5 \
    --missing-genotypes 0.01 --out "$work/grp$traits" >/dev/null
  echo "== DH, $traits traits grouped \"$groups\", 300 individuals x $((4 * snps)) SNPs, 1% missing genotypes"
  VARNEX_BENCH_GENO="$work/grp$traits.geno" VARNEX_BENCH_PHENO="$work/grp$traits.pheno" \
    ./build/bench/bench_snp_scan_2d "$@"
done
python3 tools/make-snp-example.py --population F2 --individuals 300 --chromosomes 4 --snps "$f2snps" \
  --traits 2 --groups "1+2" --residual-corr 0.4 --qtl 1:100:0.5:0.3 --epistasis 2:50:3:200:0.5:0:0:0.5/0.3 \
  --missing-genotypes 0.01 --out "$work/f2grp" >/dev/null
echo "== F2, two traits grouped \"1+2\", 300 individuals x $((4 * f2snps)) SNPs, 1% missing genotypes (AA, AD, DA, DD)"
VARNEX_BENCH_GENO="$work/f2grp.geno" VARNEX_BENCH_PHENO="$work/f2grp.pheno" ./build/bench/bench_snp_scan_2d "$@"
gesnps=${GESNPS:-125}
python3 tools/make-snp-example.py --population DH --individuals 300 --chromosomes 4 --snps "$gesnps" \
  --traits 2 --groups 1+2 --environments 2 --env-means 20,22 --residual-corr 0.4 --qtl 1:50:0.5,0.5/0.5,0.5 \
  --epistasis 2:30:3:90:0.7,0.3/0.5,0.5 --missing-genotypes 0.01 --out "$work/grpe" >/dev/null
echo "== DH, 2 traits grouped \"1+2\" in two environments, 300 individuals x $((4 * gesnps)) SNPs (2 columns per pair)"
VARNEX_BENCH_GENO="$work/grpe.geno" VARNEX_BENCH_PHENO="$work/grpe.pheno" ./build/bench/bench_snp_scan_2d "$@"
python3 tools/make-snp-example.py --population F2 --individuals 300 --chromosomes 4 --snps "$gesnps" \
  --traits 2 --groups 1+2 --environments 2 --env-means 20,22 --residual-corr 0.4 \
  --qtl 1:50:0.5,0.5/0.5,0.5:0.3,0.3/0.3,0.3 --epistasis 2:30:3:90:0.7,0.3/0.5,0.5:0,0:0,0:0.8,0.2/0.5,0.5 \
  --missing-genotypes 0.01 --out "$work/f2grpe" >/dev/null
echo "== F2, 2 traits grouped \"1+2\" in two environments, 300 individuals x $((4 * gesnps)) SNPs (8 columns per pair)"
VARNEX_BENCH_GENO="$work/f2grpe.geno" VARNEX_BENCH_PHENO="$work/f2grpe.pheno" ./build/bench/bench_snp_scan_2d "$@"
