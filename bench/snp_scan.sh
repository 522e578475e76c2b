#!/usr/bin/env bash
# Times the SNP engine's scan with 1, 2, 4 and 8 threads at 1000 permutations
# on simulated doubled haploids of 1000 individuals x 10,000 SNPs (10
# chromosomes of 1000), with 1% and with no missing genotypes, and measures
# the peak memory of whole runs of 1000 and 2000 individuals; then the same
# scan on an F2 of 1000 individuals observed in two environments (2000
# observations, four test columns per SNP: A and D in each environment);
# then trait groups: DH of 1000 individuals x 10,000 SNPs with three traits
# grouped "1+2 3" and "1+2+3" (1% and no missing genotypes), every SNP tested
# jointly per group, and the peak memory of grouped runs of 1000 and 2000
# individuals observed twice; then a grouped F2 (two traits "1+2", 1000
# individuals x 10,000 SNPs, A and D of every SNP tested jointly); last, two
# traits grouped "1+2" of a DH observed in two environments (every SNP tested
# jointly on its additive column split by environment), and of an F2 observed
# in two environments (A and D of every SNP split by environment: four
# columns per SNP).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "${JOBS:-4}" --target bench_snp_scan varnex >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for miss in 0.01 0; do
  python3 tools/make-snp-example.py --population DH --individuals 1000 --chromosomes 10 --snps 1000 \
    --qtl 2:450:0.5 --qtl 7:100:-0.4 --missing-genotypes "$miss" --out "$work/dh_$miss" >/dev/null
  echo "== DH, 1000 individuals x 10,000 SNPs, missing genotypes $miss, 1000 permutations"
  VARNEX_BENCH_GENO="$work/dh_$miss.geno" VARNEX_BENCH_PHENO="$work/dh_$miss.pheno" \
    ./build/bench/bench_snp_scan "$@"
done
python3 tools/make-snp-example.py --population F2 --individuals 1000 --chromosomes 10 --snps 1000 \
  --environments 2 --env-means 20,22 --qtl 2:450:0.6,0.2:0.4,0.4 --missing-genotypes 0.01 --out "$work/f2e" >/dev/null
echo "== F2 in two environments, 1000 individuals x 10,000 SNPs, missing genotypes 0.01, 1000 permutations"
VARNEX_BENCH_GENO="$work/f2e.geno" VARNEX_BENCH_PHENO="$work/f2e.pheno" ./build/bench/bench_snp_scan "$@"
for n in 1000 2000; do
  python3 tools/make-snp-example.py --population DH --individuals "$n" --chromosomes 10 --snps 1000 \
    --qtl 2:450:0.5 --missing-genotypes 0.01 --out "$work/mem$n" >/dev/null
  echo "== peak memory of a whole run, $n individuals x 10,000 SNPs (8 threads)"
  /usr/bin/time -f "max resident: %M kB, wall: %e s" ./build/apps/varnex --VNX 1 --only-1D 1 \
    --map "$work/mem$n.geno" --txt "$work/mem$n.pheno" --out "$work/mem$n.pre" --threads 8 >/dev/null
done
for groups in "1+2 3" "1+2+3"; do
  for miss in 0.01 0; do
    python3 tools/make-snp-example.py --population DH --individuals 1000 --chromosomes 10 --snps 1000 \
      --traits 3 --groups "$groups" --residual-corr 0.4 --qtl 2:450:0.5/0.3/0 --qtl 7:100:-0.4/0/0.4 \
      --missing-genotypes "$miss" --out "$work/grp" >/dev/null
    echo "== DH, three traits grouped \"$groups\", 1000 individuals x 10,000 SNPs, missing genotypes $miss, 1000 permutations"
    VARNEX_BENCH_GENO="$work/grp.geno" VARNEX_BENCH_PHENO="$work/grp.pheno" ./build/bench/bench_snp_scan "$@"
  done
done
for n in 1000 2000; do
  python3 tools/make-snp-example.py --population DH --individuals "$n" --chromosomes 10 --snps 1000 \
    --traits 3 --groups "1+2 3" --replications 2 --residual-corr 0.4 --qtl 2:450:0.5/0.3/0 \
    --missing-genotypes 0.01 --out "$work/grpmem$n" >/dev/null
  echo "== peak memory of a grouped run, $n individuals x 2 records x 10,000 SNPs (8 threads)"
  /usr/bin/time -f "max resident: %M kB, wall: %e s" ./build/apps/varnex --VNX 1 --only-1D 1 \
    --map "$work/grpmem$n.geno" --txt "$work/grpmem$n.pheno" --out "$work/grpmem$n.pre" --threads 8 >/dev/null
done
python3 tools/make-snp-example.py --population F2 --individuals 1000 --chromosomes 10 --snps 1000 \
  --traits 2 --groups "1+2" --residual-corr 0.4 --qtl 2:450:0.5/0.3:0.4/-0.3 --missing-genotypes 0.01 \
  --out "$work/f2grp" >/dev/null
echo "== F2, two traits grouped \"1+2\", 1000 individuals x 10,000 SNPs, missing genotypes 0.01, 1000 permutations (A and D)"
VARNEX_BENCH_GENO="$work/f2grp.geno" VARNEX_BENCH_PHENO="$work/f2grp.pheno" ./build/bench/bench_snp_scan "$@"
python3 tools/make-snp-example.py --population DH --individuals 1000 --chromosomes 10 --snps 1000 \
  --traits 2 --groups 1+2 --environments 2 --env-means 20,22 --residual-corr 0.4 \
  --qtl 2:450:0.7,0.3/0.5,0.5 --qtl 7:100:-0.4,-0.4/0.4,0.2 --missing-genotypes 0.01 --out "$work/grpe" >/dev/null
echo "== DH, two traits grouped \"1+2\" in two environments, 1000 individuals x 10,000 SNPs, missing genotypes 0.01, 1000 permutations"
VARNEX_BENCH_GENO="$work/grpe.geno" VARNEX_BENCH_PHENO="$work/grpe.pheno" ./build/bench/bench_snp_scan "$@"
python3 tools/make-snp-example.py --population F2 --individuals 1000 --chromosomes 10 --snps 1000 \
  --traits 2 --groups 1+2 --environments 2 --env-means 20,22 --residual-corr 0.4 \
  --qtl 2:450:0.7,0.3/0.5,0.5:0.4,0.4/0.5,-0.1 --qtl 7:100:-0.4,-0.4/0.4,0.2:0,0/0,0 --missing-genotypes 0.01 \
  --out "$work/f2grpe" >/dev/null
echo "== F2, two traits grouped \"1+2\" in two environments, 1000 individuals x 10,000 SNPs, missing genotypes 0.01, 1000 permutations (A and D by environment)"
VARNEX_BENCH_GENO="$work/f2grpe.geno" VARNEX_BENCH_PHENO="$work/f2grpe.pheno" ./build/bench/bench_snp_scan "$@"
