#!/usr/bin/env bash
# Writes the trait-group populations of tests/multitrait with the example
# generator (run from the repository root; the same seed gives the same files).
set -euo pipefail
out=tests/data/multitrait
# DH, one set of two traits: a QTL for both at 2:42, one for each trait alone.
python3 tools/make-example.py --population DH --individuals 200 --chromosomes 3 --markers 10 --traits 2 \
  --groups 1+2 --qtl 2:42:0.8/0.6 --qtl 1:30:0.6/0 --qtl 3:60:0/0.6 --residual-corr -0.5 --out $out/dh_group
# DH without any QTL effect: two traits, one set.
python3 tools/make-example.py --population DH --individuals 150 --chromosomes 3 --markers 8 --traits 2 \
  --groups 1+2 --qtl 1:30:0/0 --residual-corr 0.4 --seed 7 --out $out/dh_null
# Backcross, sets of two and of three traits, and a covariate "dose"
# (uniform on [0, 2], seed 11) that adds -2.5 x dose to every trait.
python3 tools/make-example.py --population BC1 --individuals 160 --chromosomes 3 --markers 8 --traits 3 \
  --groups "1+2 1+2+3" --qtl 1:25:1.2/0/0.8 --qtl 2:40:0/1.2/0 --residual-corr 0.3 --missing-traits 0 \
  --seed 5 --out $out/bc_sets
# DH lines in two environments with two replications (blocks), one set of
# two traits: the variance-covariance model with lines by environments.
python3 tools/make-env-example.py --population DH --individuals 60 --chromosomes 2 --markers 6 --environments 2 \
  --replications 2 --block-sd 0.5 --traits 2 --groups 1+2 --qtl 1:25:1.0,0.4/0.6,0.6 --qtl 2:30:0.3,0.3/-0.8,-0.2 \
  --residual-corr 0.4 --seed 31 --out $out/dh_env_reps
# DH lines in three replications, one set of two traits with a residual
# correlation of -0.8, asking for the highest and lowest tenth of the
# individual genotype values.
python3 tools/make-env-example.py --population DH --individuals 200 --environments 1 --replications 3 --traits 2 \
  --groups 1+2 --qtl 2:42:0.8/0.6 --qtl 1:30:0.6/0 --qtl 3:60:0/0.6 --residual-corr -0.8 --out $out/dh_reps_corr
sed -i 's/^_Genotypes\t200$/_Genotypes\t200\t0.1/' $out/dh_reps_corr.txt
python3 - $out/bc_sets.txt <<'PY'
import random, sys
path = sys.argv[1]
lines = open(path).read().split("\n")
rng = random.Random(11)
out, in_traits = [], False
for line in lines:
    if line.startswith("_Replications"):
        out += [line, "_Cofactors\tyes\t1"]
        continue
    if line == "*TraitBegin*":
        in_traits = True
        out.append(line)
        continue
    if line == "*TraitEnd*":
        in_traits = False
    if in_traits and line.startswith("ind"):
        out.append("dose\t" + line)
        continue
    if in_traits:
        cells = line.rstrip(";").split("\t")
        dose = rng.uniform(0.0, 2.0)
        vals = [c if c == "." else "%.3f" % (float(c) - 2.5 * dose) for c in cells[1:]]
        out.append("%.3f\t%s\t%s;" % (dose, cells[0], "\t".join(vals)))
        continue
    out.append(line)
open(path, "w").write("\n".join(out))
PY
# Epistatic pairs of one set of two traits, 150 lines of 3 x 8 markers: DH with
# a pair for trait 1 alone, backcross and RIL (the DH files under the RIL
# name: the same two marker codes) with a pair for both traits.
python3 tools/make-example.py --population DH --individuals 150 --chromosomes 3 --markers 8 --traits 2 \
  --groups 1+2 --qtl 2:42:0.8/0.6 --epistasis 1:35:3:52:0.8/0 --residual-corr -0.5 --seed 41 --out $out/dh_pair
python3 tools/make-example.py --population BC1 --individuals 200 --chromosomes 3 --markers 8 --traits 2 \
  --groups 1+2 --qtl 2:42:0.8/0.6 --epistasis 1:35:3:52:1.2/1.0 --residual-corr -0.5 --seed 42 --out $out/bc_pair
python3 tools/make-example.py --population DH --individuals 150 --chromosomes 3 --markers 8 --traits 2 \
  --groups 1+2 --qtl 2:42:0.8/0.6 --epistasis 1:35:3:52:0.8/0.6 --residual-corr -0.5 --seed 43 --out $out/ril_pair
sed -i 's/^_Population\tDH$/_Population\tRIL/' $out/ril_pair.txt
# Trait sets in two environments. DH lines: a QTL at 1:25 of both traits,
# with interactions on trait 2 only (0.5 +- 0.4), and one at 2:40 of trait 2
# alone; the same design in a backcross and, relabelled, as RIL; DH lines
# without any effect.
python3 tools/make-env-example.py --population DH --individuals 150 --chromosomes 3 --markers 8 --environments 2 \
  --traits 2 --groups 1+2 --qtl 1:25:1.0,1.0/0.9,0.1 --qtl 2:40:0,0/0.7,0.7 --residual-corr 0.3 --seed 64 \
  --out $out/dh_env_qtl
python3 tools/make-env-example.py --population BC1 --individuals 200 --chromosomes 3 --markers 8 --environments 2 \
  --traits 2 --groups 1+2 --qtl 1:25:1.2,1.2/1.1,0.1 --qtl 2:40:0,0/0.9,0.9 --residual-corr 0.3 --seed 73 \
  --out $out/bc_env_qtl
python3 tools/make-env-example.py --population DH --individuals 150 --chromosomes 3 --markers 8 --environments 2 \
  --traits 2 --groups 1+2 --qtl 1:25:1.0,1.0/0.9,0.1 --qtl 2:40:0,0/0.7,0.7 --residual-corr 0.3 --seed 66 \
  --out $out/ril_env_qtl
sed -i 's/^_Population\tDH$/_Population\tRIL/' $out/ril_env_qtl.txt
python3 tools/make-env-example.py --population DH --individuals 120 --chromosomes 3 --markers 8 --environments 2 \
  --traits 2 --groups 1+2 --qtl 1:25:0,0/0,0 --residual-corr 0.3 --seed 70 --out $out/dh_env_null
# A small F2 in two environments, grouped and (the same lines and values)
# ungrouped: the columns of the group selectors against their single-trait
# twins.
python3 tools/make-env-example.py --population F2 --individuals 40 --chromosomes 2 --markers 5 --environments 2 \
  --traits 2 --groups 1+2 --qtl 1:25:1.0,0.5 --seed 68 --out $out/f2_env_cols
python3 tools/make-env-example.py --population F2 --individuals 40 --chromosomes 2 --markers 5 --environments 2 \
  --traits 2 --qtl 1:25:1.0,0.5 --seed 68 --out $out/f2_env_cols1
# Epistatic pairs of trait sets in two environments: a QTL at 2:42 of both
# traits and a pair 1:35 x 3:52, of trait 1 alone in every environment and of
# trait 2 with interactions (AA 0.6, AAE +-0.3); DH, RIL (the DH files under
# the RIL name) and backcross (AA 1.2 and 0.8 +- 0.4).
python3 tools/make-env-example.py --population DH --individuals 150 --chromosomes 3 --markers 8 --environments 2 \
  --traits 2 --groups 1+2 --qtl 2:42:0.8,0.8/0.6,0.6 --epistasis 1:35:3:52:1,1/0.9,0.3 --residual-corr -0.3 \
  --seed 81 --out $out/dh_env_pair
python3 tools/make-env-example.py --population DH --individuals 150 --chromosomes 3 --markers 8 --environments 2 \
  --traits 2 --groups 1+2 --qtl 2:42:0.8,0.8/0.6,0.6 --epistasis 1:35:3:52:1,1/0.9,0.3 --residual-corr -0.3 \
  --seed 82 --out $out/ril_env_pair
sed -i 's/^_Population\tDH$/_Population\tRIL/' $out/ril_env_pair.txt
python3 tools/make-env-example.py --population BC1 --individuals 200 --chromosomes 3 --markers 8 --environments 2 \
  --traits 2 --groups 1+2 --qtl 2:42:0.8,0.8/0.6,0.6 --epistasis 1:35:3:52:1.2,1.2/1.2,0.4 --residual-corr -0.3 \
  --seed 83 --out $out/bc_env_pair
# F2, one set of two traits: a QTL at 2:42 of both (a 1 / 0.6, d 1 / -0.6:
# dominance of opposite signs) and one at 1:30 of trait 1 alone (a 0.8); an
# F2 without any effect.
python3 tools/make-example.py --population F2 --individuals 200 --chromosomes 3 --markers 10 --traits 2 \
  --groups 1+2 --qtl 2:42:1/0.6:1/-0.6 --qtl 1:30:0.8/0:0/0 --residual-corr -0.4 --out $out/f2_dom
# The same lines under the IF2 name (IF2RI: the same three marker codes).
cp $out/f2_dom.map $out/if2_dom.map
sed 's/^_Population\tF2$/_Population\tIF2RI/' $out/f2_dom.txt > $out/if2_dom.txt
sed 's/^# True QTL of f2_dom.txt (F2,/# True QTL of if2_dom.txt (the F2 lines of f2_dom.txt under the IF2RI name,/' \
  $out/f2_dom.qtl > $out/if2_dom.qtl
python3 tools/make-example.py --population F2 --individuals 150 --chromosomes 3 --markers 8 --traits 2 \
  --groups 1+2 --qtl 1:30:0/0:0/0 --residual-corr 0.4 --seed 7 --out $out/f2_dom_null
# F2 in two environments with two replications, one set of two traits: a QTL
# at 2:42 with a 1 (ae +-0.4) and d 1 on trait 1, a 0.6 and d -0.6 (de
# +-0.5) on trait 2; an F2 in two environments without any effect.
python3 tools/make-env-example.py --population F2 --individuals 150 --chromosomes 3 --markers 8 --environments 2 \
  --replications 2 --traits 2 --groups 1+2 --qtl 2:42:1.4,0.6/0.6,0.6:1,1/-0.1,-1.1 --residual-corr -0.3 --seed 65 \
  --out $out/f2_env_dom
python3 tools/make-env-example.py --population F2 --individuals 120 --chromosomes 3 --markers 8 --environments 2 \
  --traits 2 --groups 1+2 --qtl 1:25:0,0/0,0:0,0/0,0 --residual-corr 0.3 --seed 71 --out $out/f2_env_dom_null
# Trait sets of F2 populations with pairs: a QTL at 2:42 with A and D of both
# traits and a pair 1:35 x 3:52 with AA and DD (1/0.6 and 2/1.2); the same in
# two environments with trait 2's AA 0.6 +- 0.3.
python3 tools/make-example.py --population F2 --individuals 200 --chromosomes 3 --markers 10 --traits 2 --groups 1+2 \
  --qtl 2:42:1/0.6:1/0.6 --epistasis 1:35:3:52:1/0.6:0/0:0/0:2/1.2 --residual-corr -0.4 --out $out/f2_pair
python3 tools/make-env-example.py --population F2 --individuals 150 --chromosomes 3 --markers 8 --environments 2 \
  --traits 2 --groups 1+2 --qtl 2:42:1,1/0.6,0.6:1,1/0.6,0.6 --epistasis 1:35:3:52:1,1/0.9,0.3:2,2/1.2,1.2 \
  --residual-corr -0.4 --seed 64 --out $out/f2_env_pair
