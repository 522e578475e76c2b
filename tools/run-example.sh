#!/usr/bin/env bash
# Builds the mapping command and runs it on the sample backcross in examples/
# (written by tools/make-example.py, which rewrites it when it is missing).
# Extra arguments go to the mapping command, for example --threads 4.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 4)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs" --target varnex
if [ ! -f examples/bc_example.map ] || [ ! -f examples/bc_example.txt ]; then
  python3 tools/make-example.py
fi
mkdir -p build/examples
report=build/examples/bc_example.pre
./build/apps/varnex --map examples/bc_example.map --txt examples/bc_example.txt --out "$report" "$@"
# The doubled-haploid sample with a planted epistatic pair (DH, 200 lines,
# 3 x 10 markers; the same command as in tools/README.md).
if [ ! -f examples/dh_pair_example.map ] || [ ! -f examples/dh_pair_example.txt ]; then
  python3 tools/make-example.py --out examples/dh_pair_example --population DH --individuals 200 --chromosomes 3 \
    --markers 10 --qtl 2:42:1 --epistasis 1:35:3:52:1 --seed 22
fi
pair_report=build/examples/dh_pair_example.pre
./build/apps/varnex --map examples/dh_pair_example.map --txt examples/dh_pair_example.txt --out "$pair_report" "$@"
# The SNP sample (DH, 200 lines, 3 x 60 SNPs, two planted QTL; written by
# tools/make-snp-example.py --population DH --individuals 200 --chromosomes 3
# --snps 60 --qtl 1:20:0.8 --qtl 3:45:-0.6 --seed 2026).
snp_report=build/examples/snp_example.pre
./build/apps/varnex --VNX 1 --only-1D 1 --map examples/snp_example.geno --txt examples/snp_example.pheno \
  --out "$snp_report" "$@"
# The eight-founder RI sample (300 lines, one planted QTL at 1:51.25 with
# founder effects 2,1,0,0,0,0,-1,-2; the command is in tools/README.md).
founder_report=build/examples/founder8_ri.pre
./build/apps/varnex --map examples/founder8_ri.map --txt examples/founder8_ri.txt --out "$founder_report" \
  --only-1D 1 "$@"
# Two traits of DH lines mapped jointly (200 lines in 3 replications, written by
# tools/make-env-example.py --population DH --individuals 200 --environments 1
# --replications 3 --traits 2 --groups 1+2 --qtl 2:42:0.8/0.6 --qtl 1:30:0.6/0
# --qtl 3:60:0/0.6 --residual-corr -0.8, with "_Genotypes 200 0.1"): the
# correlations of the traits, then every trait's QTL and individual values.
traits_report=build/examples/dh_traits_example.pre
./build/apps/varnex --map examples/dh_traits_example.map --txt examples/dh_traits_example.txt \
  --out "$traits_report" --only-1D 1 "$@"
# The eight-founder RI sample in two environments (a QTL at 1:51.25 whose
# founder effects differ between them; the command is in tools/README.md).
founder_env_report=build/examples/founder8_env.pre
./build/apps/varnex --map examples/founder8_env.map --txt examples/founder8_env.txt --out "$founder_env_report" \
  --only-1D 1 "$@"
# The four-founder RI sample with a planted founder-by-founder pair (400
# lines, 3 x 21 markers; the command is in tools/README.md).
founder4_report=build/examples/founder4_pair.pre
./build/apps/varnex --map examples/founder4_pair.map --txt examples/founder4_pair.txt --out "$founder4_report" \
  "$@"
# The four-founder IF2RI sample with planted founder and founder-pair
# (dominance) effects (400 individuals, 3 x 21 markers; the command is in
# tools/README.md).
founder4_dom_report=build/examples/founder4_dom.pre
./build/apps/varnex --map examples/founder4_dom.map --txt examples/founder4_dom.txt --out "$founder4_dom_report" \
  --only-1D 1 "$@"
# The same with a planted founder-by-founder pair, mapped by the default run.
founder4_dom_pair_report=build/examples/founder4_dom_pair.pre
./build/apps/varnex --map examples/founder4_dom_pair.map --txt examples/founder4_dom_pair.txt \
  --out "$founder4_dom_pair_report" "$@"
# The four-founder IF2RI sample in two environments (founder effects and
# interactions, founder-pair effects; the command is in tools/README.md), and
# the same with a pair whose cells differ between the environments, mapped by
# the default run.
founder4_dom_env_report=build/examples/founder4_dom_env.pre
./build/apps/varnex --map examples/founder4_dom_env.map --txt examples/founder4_dom_env.txt \
  --out "$founder4_dom_env_report" --only-1D 1 "$@"
founder4_dom_pair_env_report=build/examples/founder4_dom_pair_env.pre
./build/apps/varnex --map examples/founder4_dom_pair_env.map --txt examples/founder4_dom_pair_env.txt \
  --out "$founder4_dom_pair_env_report" "$@"
# Two traits of DH lines with an epistatic pair for both, mapped jointly with
# epistasis (written by tools/make-example.py --population DH --individuals 200
# --chromosomes 3 --markers 10 --traits 2 --groups 1+2 --qtl 2:42:1/0.8
# --epistasis 1:35:3:52:1/0.8 --residual-corr -0.5).
traits_pair_report=build/examples/dh_traits_pair.pre
./build/apps/varnex --map examples/dh_traits_pair.map --txt examples/dh_traits_pair.txt \
  --out "$traits_pair_report" "$@"
# Two traits of DH lines in two environments (two replications each), a QTL
# and an epistatic pair for both with interactions of trait 2, mapped jointly
# with epistasis, the highest and lowest tenth of the genotype values per
# environment (written by tools/make-env-example.py --population DH
# --individuals 200 --chromosomes 3 --markers 10 --environments 2
# --replications 2 --traits 2 --groups 1+2 --qtl 2:42:1,1/0.9,0.3
# --epistasis 1:35:3:52:1,1/1,0.4 --residual-corr -0.5, then the scale 0.1
# added to its "_Genotypes" line).
traits_env_report=build/examples/dh_traits_env_pair.pre
./build/apps/varnex --map examples/dh_traits_env_pair.map --txt examples/dh_traits_env_pair.txt \
  --out "$traits_env_report" "$@"
# Two traits of an F2 mapped jointly with dominance: a QTL for both with
# dominance of opposite signs and one for trait 1 alone, each trait's A, D and
# heterosis (written by tools/make-example.py --population F2 --individuals
# 200 --chromosomes 3 --markers 10 --traits 2 --groups 1+2 --qtl
# 2:42:1/0.6:1/-0.6 --qtl 1:30:0.8/0:0/0 --residual-corr -0.4).
traits_dom_report=build/examples/f2_traits_dom.pre
./build/apps/varnex --map examples/f2_traits_dom.map --txt examples/f2_traits_dom.txt \
  --out "$traits_dom_report" --only-1D 1 "$@"
echo
echo "Report: $(pwd)/$report"
echo "True QTL of the sample data: $(pwd)/examples/bc_example.qtl"
echo "Report with an epistatic pair: $(pwd)/$pair_report"
echo "True QTL and pair of that sample: $(pwd)/examples/dh_pair_example.qtl"
echo "SNP report: $(pwd)/$snp_report (true QTL: $(pwd)/examples/snp_example.qtl)"
echo "Eight-founder report: $(pwd)/$founder_report (true QTL: $(pwd)/examples/founder8_ri.qtl)"
echo "Report of two traits mapped jointly: $(pwd)/$traits_report (true QTL and correlations: $(pwd)/examples/dh_traits_example.qtl)"
echo "Four-founder pair report: $(pwd)/$founder4_report (true QTL and pair: $(pwd)/examples/founder4_pair.qtl)"
echo "Four-founder dominance report: $(pwd)/$founder4_dom_report (true QTL: $(pwd)/examples/founder4_dom.qtl)"
echo "Four-founder dominance and pair report: $(pwd)/$founder4_dom_pair_report (true loci: $(pwd)/examples/founder4_dom_pair.qtl)"
echo "Four-founder dominance report in two environments: $(pwd)/$founder4_dom_env_report (true QTL: $(pwd)/examples/founder4_dom_env.qtl)"
echo "The same with a pair: $(pwd)/$founder4_dom_pair_env_report (true loci: $(pwd)/examples/founder4_dom_pair_env.qtl)"
echo "Report of two traits with an epistatic pair: $(pwd)/$traits_pair_report (true loci: $(pwd)/examples/dh_traits_pair.qtl)"
echo "Report of two traits in two environments: $(pwd)/$traits_env_report (true loci: $(pwd)/examples/dh_traits_env_pair.qtl)"
echo "Report of two F2 traits with dominance and heterosis: $(pwd)/$traits_dom_report (true QTL: $(pwd)/examples/f2_traits_dom.qtl)"
