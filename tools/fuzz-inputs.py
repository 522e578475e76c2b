#!/usr/bin/env python3
"""Runs every program on mutated copies of the sample inputs and fails on any
run that crashes, hangs or claims success without its whole output.

Each run takes a file set of examples/ or tests/data/ (or a small export of
the converter written here), changes it at random (lines dropped, doubled,
swapped or cut; words replaced by extreme or malformed values; bytes flipped;
line ends and byte-order marks changed), runs the program on it in a folder
of its own with a time limit and checks:

  - the run ended by itself, with status 0, 1 or 255 (no signal, no time-out);
  - no sanitizer report and no bare library exception text in its output;
  - with status 0, every output it names exists, is not empty (a copy of a
    report without its plot blocks may be), is no longer the earlier file
    put at its path and, for a mapping report, is complete;
  - with any other status, the earlier file put at every output path (a
    sentinel) is byte-identical afterwards: a failed run replaces nothing;
  - no temporary output file is left behind;
  - every input file is byte-identical afterwards (no run may damage one,
    also when a mutated name makes an output of it).

Every program gets its share of the seconds: each run goes to the program
that has used the least time so far, so the slow evaluators are reached as
often as their time allows and the quick tools are not favoured. The seeds
cover every design of examples/ and tests/data/ (grouped, founder-coded and
SNP files included), the host-pathogen files that the simulator writes at
the start and the settings files that settingsinfo writes; now and then a
data or phenotype file's traits are made degenerate first (one value
throughout, one value within every environment, or a large mean with a tiny
spread). A run takes 1, 4 or 64 threads (OMP_NUM_THREADS, and --threads
where the program has it); the summary gives the runs per program and per
thread count and how many of the 18 programs were reached.

    tools/fuzz-inputs.py --bin build/apps --seconds 120
    tools/fuzz-inputs.py --bin build-asan/apps --runs 2000 --sanitized

Runs are numbered; run i of seed s and program p is always the same run, so a
failure is repeated with --seed s --first i --runs 1 --program p. Failing runs are copied to --keep.
With --ctest the run is the CTest check: the time budget comes from the
environment variable VARNEX_FUZZ_SECONDS, and without it the check is skipped
(status 77), so that the ordinary test run stays short.
"""

import argparse
import concurrent.futures
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MAX_INPUT_BYTES = 300_000

# A marker-row export of strains, its crosses and trait file (converter inputs).
GNK = ("# export\n@mat:B\n@pat:D\n@het:H\n@unk:U\nChr\tLocus\tcM\tMb\tS1\tS2\tS3\tS4\n"
       "1\tA\t1.5\t0\tB\tD\tB\tU\n1\tB\t2.5\t0\tB\tD\tB\tU\n1\tE\t11\t0\tD\tD\tH\tU\n"
       "2\tF\t0\t0\tB\tB\tB\tB\n2\tG\t30.25\t0\tD\tB\tB\tB\nX\tH\t4\t0\tB\tD\tD\tD\n")
CROSSES = "1x2\n2x3\n3x1\n1x4\n"
TRAITS = "Strain S1 S2 S3 S4\ny 1 2 . 4.5\nz 0.5 1e3 -2 7\n"
JAX = "note\nStrain m1 m2 m3 m4 m5\n1 1 2 2 2\n0 5 1 4 6\nA a b a b a\nB b b a a a\nC a a a b b\n"
JAX_TRAITS = "x A B C\nw 1 2 3\n"

SPECIAL_WORDS = [
    "0", "1", "-1", "2", "1e308", "-1e308", "1e-320", "1e400", "nan", "inf", "-inf", "NA", ".", "-", "+",
    "2147483647", "2147483648", "99999999999999999999", "100000000", "-2147483649", "0.5", "1e-10", "1e150",
    "200abc", "abc", "A", "B", "H", "U", "X", "1+2", "1 2 1+2", "P1=A", "YES", "NO", "*MarkerBegin*",
    "*MarkerEnd*", "*TraitBegin*", "*TraitEnd*", "*MapBegin*", "*MapEnd*", ";", "\"", "\"\"", "#", "0x10",
    "\u00e9", "\x00", "\t\t", "x" * 300, "9" * 5000,
]
SANITIZER_MARKS = ("AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer", "runtime error:",
                   "ThreadSanitizer")
BARE_MESSAGES = ("std::bad_alloc", "std::length_error", "basic_string", "vector::_M", "terminate called",
                 "stoi", "stod", "stol")


# The programs, as plan() names them (several plans run one executable).
PROGRAMS = ("varnex", "snp", "heterosis", "linkagemap", "simu", "simu_hp", "simu_slct", "simu_multicross",
            "simu_mv", "hpimap", "simutest", "simutest_slct", "simutest_mt", "simutest_mv", "simutest_hpi",
            "datatransform", "strip_pre", "popinfo", "shuffledmarkers", "settingsinfo")
# Executables in the tools folder beside the programs' one.
TOOLS = ("popinfo", "shuffledmarkers", "settingsinfo")
# The executable of a plan whose name is not its program's.
EXECUTABLES = {"snp": "varnex", "simu_hp": "simu"}
# Thread counts of the runs (OMP_NUM_THREADS, and --threads where a program
# takes it), drawn per run: most runs on one thread, a part on 4 and on 64.
THREAD_COUNTS = (1, 1, 1, 1, 1, 4, 4, 64)
# The programs that take --threads.
THREAD_OPTION = ("varnex",)
# Answers to the settings prompts (source format, source type, algorithm,
# paths, ...), drawn at random.
SETTINGS_ANSWERS = ("0", "1", "2", "-1", "3", "abc", "1e308", "", "in.map", "in.txt", "out.pre", "x.cfg",
                    "9" * 40, "/dev/null")


def corpus():
    """File sets of the repository, by program."""
    sets = {"varnex": [], "snp": [], "heterosis": [], "linkagemap": [], "simu": [], "strip_pre": []}
    for top in ("examples", "tests/data"):
        for folder, _, names in os.walk(os.path.join(ROOT, top)):
            names = set(names)
            for name in sorted(names):
                path = os.path.join(folder, name)
                if os.path.getsize(path) > MAX_INPUT_BYTES:
                    continue
                stem, ext = os.path.splitext(name)
                if ext == ".txt" and stem + ".map" in names:
                    pair = (os.path.join(folder, stem + ".map"), path)
                    sets["varnex"].append(pair)
                    # The heterosis tests need both homozygotes and the heterozygote.
                    if re.search(r"_Population\s+(F2|RIX|IF2)\b", read(path), flags=re.I):
                        sets["heterosis"].append(pair)
                elif ext == ".pheno":
                    genos = sorted(n for n in names if n.endswith(".geno") and n.startswith(stem.split("_")[0]))
                    if stem + ".geno" in names:
                        genos = [stem + ".geno"]
                    if genos:
                        sets["snp"].append((os.path.join(folder, genos[0]), path))
                elif ext == ".lk":
                    sets["linkagemap"].append((path,))
                elif ext == ".par":
                    sets["simu"].append((path,))
                    sets.setdefault("par_" + par_kind(read(path)), []).append((path,))
                elif ext == ".golden" or ext == ".pre":
                    sets["strip_pre"].append((path,))
    return sets


def par_kind(text):
    """Which simulator a parameter file serves."""
    if "_Host_Map_File" in text:
        return "hp"
    if "_VNS_Number" in text:
        return "mv"
    if re.search(r"_Founder|_Multiway|_Cross_Path|Founder_Number", text, flags=re.I) or \
            re.search(r"_Progeny_Number(\s+\d+){3,}", text):
        return "mt"
    if "_Select_Style" in text:
        return "slct"
    return "two"


def hp_seeds(opts, sets):
    """Host and pathogen map and data files for hpimap, written by the
    simulator from the sample parameter file (small populations)."""
    sets["hpimap"] = []
    par = os.path.join(ROOT, "examples", "hp_sim.par")
    if not os.path.exists(par):
        return
    for k, (host, pathogen, hpc) in enumerate(((30, 15, 120), (20, 10, 60))):
        folder = os.path.join(opts.scratch, "hp_seed_%d" % k)
        os.makedirs(folder)
        text = read(par)
        sizes = iter((host, pathogen))
        text = re.sub(r"(_Progeny_Number\s+)\d+", lambda m: m.group(1) + str(next(sizes, 20)), text)
        text = re.sub(r"(_HPC_Number\s+)\d+", lambda m: m.group(1) + str(hpc), text)
        write(os.path.join(folder, "in.par"), text)
        subprocess.run([os.path.join(opts.bin, "simu")], cwd=folder, input=b"in.par\n1\n",
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        names = [os.path.join(folder, n) for n in ("h.map", "p.map", "h.txt", "p.txt")]
        if all(os.path.isfile(n) for n in names):
            sets["hpimap"].append(tuple(names))


def degenerate(text, rng):
    """A data or phenotype file with its traits made degenerate: one value
    throughout, one value within every environment (where the file has an
    environment column), or a large mean with a tiny spread. The values of
    each trait column after the "ind" column are rewritten; missing ones
    stay missing."""
    lines = text.split("\n")
    begin = next((k for k, l in enumerate(lines) if l.strip().upper().startswith("*TRAITBEGIN*")), None)
    if begin is None or begin + 1 >= len(lines):
        return text
    head = [w.lower() for w in re.split(r"[ \t,;]+", lines[begin + 1].strip()) if w]
    if "ind" not in head:
        return text
    first = head.index("ind") + 1
    env = head.index("env") if "env" in head else None
    kind = rng.choice(("constant", "environment", "large_mean"))
    envs = {}
    for k in range(begin + 2, len(lines)):
        if lines[k].strip().upper().startswith("*TRAITEND*"):
            break
        words = re.split(r"([ \t,;]+)", lines[k])
        values = [j for j in range(0, len(words), 2) if words[j]]
        for n, j in enumerate(values):
            if n < first or words[j] == ".":
                continue
            if kind == "constant" or (kind == "environment" and env is None):
                words[j] = "5"
            elif kind == "environment":
                label = words[values[env]] if env < len(values) else ""
                words[j] = str(10 + envs.setdefault(label, len(envs)))
            else:
                try:
                    words[j] = "%.6f" % (1e8 + 1e-3 * float(words[j]))
                except ValueError:
                    pass
        lines[k] = "".join(words)
    return "\n".join(lines)


def settings_seeds(opts, sets):
    """The settings file and the settings program's configuration file, as
    the program writes them (the mutations start from them)."""
    folder = os.path.join(opts.scratch, "settings_seed")
    os.makedirs(folder)
    exe = os.path.join(opts.tools, "settingsinfo")
    os.symlink(exe, os.path.join(folder, "settingsinfo"))
    for args in ((), ("--conf", ".")):
        subprocess.run([os.path.join(folder, "settingsinfo")] + list(args), cwd=folder, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    for name in ("settingsinfo.cfg", "varnex.conf"):
        path = os.path.join(folder, name)
        sets[name] = read(path) if os.path.isfile(path) else "_SL_filter_marker 0.05\n"


def small_par(text, rng):
    """A parameter file with smaller populations: the runs stay short (the
    mutation may undo it)."""
    first = [True]

    def progeny(m):
        # Only the first count of a path: the later ones multiply.
        if not first[0]:
            return m.group(0)
        first[0] = False
        return m.group(1) + str(rng.choice((20, 40, 60)))
    text = re.sub(r"(_Progeny_Number\s+)\d+", progeny, text)
    return re.sub(r"(_HPC_Number\s+)\d+", lambda m: m.group(1) + str(rng.choice((40, 80))), text)


def named_outputs(text, keys):
    """The quoted file names after the keys; empty when a mutation changed one
    (then only the other checks apply)."""
    names = []
    for key in keys:
        # Only a plain name alone on the key's line, the key given once.
        found = re.findall(r"^" + key + r'[ \t]+"([\w.]+)"[ \t]*$', text, flags=re.M)
        if len(found) != 1 or len(re.findall(key, text)) != 1:
            return []
        names.append((found[0], "any"))
    return names


def mutate(text, rng):
    """text changed by one to three random edits; often only in its data
    blocks (after the first "...Begin*" line), so that the header still reads
    and the runs reach the analyses."""
    begin = re.search(r"^\s*\*\w*Begin\*[^\n]*\n", text, flags=re.M | re.I)
    if begin and rng.random() < 0.4:
        return text[:begin.end()] + mutate_anywhere(text[begin.end():], rng, gentle=True)
    return mutate_anywhere(text, rng)


def mutate_anywhere(text, rng, gentle=False):
    for _ in range(rng.choice((1, 1, 2, 3))):
        lines = text.split("\n")
        kind = rng.choice((1, 4, 5, 6, 7, 7)) if gentle else rng.randrange(12)
        i = rng.randrange(len(lines))
        if kind == 0 and len(lines) > 1:
            del lines[i]
        elif kind == 1:
            lines.insert(i, lines[rng.randrange(len(lines))])
        elif kind == 2:
            j = rng.randrange(len(lines))
            lines[i], lines[j] = lines[j], lines[i]
        elif kind == 3:
            text = text[:rng.randrange(len(text) + 1)]
            continue
        elif kind in (4, 5, 6, 7):
            words = re.split(r"([ \t,;]+)", lines[i])
            spots = [k for k in range(0, len(words), 2) if words[k]]
            if spots:
                k = rng.choice(spots)
                if kind == 7 and re.fullmatch(r"[-+0-9.eE]+", words[k]):
                    words[k] = rng.choice(("0", "-" + words[k], words[k] + "0000000000", "1e300", "nan"))
                else:
                    words[k] = rng.choice(SPECIAL_WORDS)
                lines[i] = "".join(words)
        elif kind == 8 and text:
            b = rng.randrange(len(text))
            text = text[:b] + chr(rng.choice((0, 9, 10, 13, 32, 34, 43, 45, 46, 59, 65, 255))) + text[b + 1:]
            continue
        elif kind == 9:
            text = rng.choice(("\r\n".join(lines), "\r".join(lines), "\ufeff" + "\n".join(lines)))
            continue
        elif kind == 10:
            # A keyword's count made huge or negative. Huge counts must be
            # refused or bounded by what the file holds; a count of a few dozen
            # goes past every block the sample files hold. (A thousand was
            # once drawn here: a thousand environments is a real design whose
            # evaluation takes minutes, slow work rather than a fault.)
            keyed = [k for k, line in enumerate(lines) if line.lstrip().startswith("_")]
            if keyed:
                k = rng.choice(keyed)
                words = lines[k].split()
                if len(words) > 1:
                    words[1] = rng.choice(("0", "-3", "100000000", "2147483647", "3", "30"))
                    lines[k] = "\t".join(words)
        else:
            # A block of lines removed.
            j = min(len(lines), i + rng.randrange(1, 20))
            del lines[i:j]
        text = "\n".join(lines)
    return text


def read(path):
    with open(path, encoding="latin-1") as f:
        return f.read()


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="latin-1", errors="replace", newline="") as f:
        f.write(text)


def plan(sets, rng, program):
    """One run of program (one of PROGRAMS): (executable, arguments, standard
    input, files to write, outputs to check)."""
    files, outputs = {}, []
    mutate_one = lambda text: mutate(text, rng)
    if program in ("varnex", "heterosis"):
        mp, tx = rng.choice(sets[program])
        files["in.map"], files["in.txt"] = read(mp), read(tx)
        if rng.random() < 0.15:
            # Degenerate traits, the files otherwise whole.
            files["in.txt"] = degenerate(files["in.txt"], rng)
        else:
            target = rng.choice(("in.map", "in.txt", "in.txt"))
            files[target] = mutate_one(files[target])
        if program == "varnex":
            args = ["--map", "in.map", "--txt", "in.txt", "--out", "out.pre"]
            # The pair stage of 8 or 16 founders takes minutes even on small
            # files: such seeds are mapped one locus at a time.
            founders = re.search(r"_MultiwayCross\s+(\d+)", read(tx))
            many_founders = founders is not None and int(founders.group(1)) >= 8
            if rng.random() < 0.75 or len(files["in.txt"]) > 60_000 or many_founders:
                args += ["--only-1D", "1"]
            if rng.random() < 0.1:
                args += ["--threads", rng.choice(("2", "3"))]
            outputs = [("out.pre", "report")]
        else:
            args = ["F", "in.map", "in.txt", "out.txt", rng.choice(("0", "0", "20"))] if rng.random() < 0.5 \
                else ["T", "in.map", "in.txt", "out.txt"]
            outputs = [("out.txt", "any")]
        return "varnex" if program == "varnex" else "heterosis", args, "", files, outputs
    if program == "snp":
        ge, ph = rng.choice(sets["snp"])
        files["in.geno"], files["in.pheno"] = read(ge), read(ph)
        if rng.random() < 0.15:
            files["in.pheno"] = degenerate(files["in.pheno"], rng)
        else:
            target = rng.choice(("in.geno", "in.pheno"))
            files[target] = mutate_one(files[target])
        args = ["--VNX", "1", "--only-1D", "1", "--map", "in.geno", "--txt", "in.pheno", "--out", "out.pre"]
        return "varnex", args, "", files, [("out.pre", "report")]
    if program == "linkagemap":
        (lk,) = rng.choice(sets["linkagemap"])
        files["in.lk"] = mutate_one(read(lk))
        return "linkagemap", ["in.lk", "out.map", "out.txt"], "", files, [("out.map", "any"), ("out.txt", "any")]
    if program == "simu":
        (par,) = rng.choice(sets["simu"])
        text = read(par)
        # Smaller populations keep the runs short; the mutation may undo it.
        text = re.sub(r"(_Progeny_Number\s+)\d+", lambda m: m.group(1) + str(rng.choice((20, 60, 120))), text)
        files["in.par"] = mutate_one(text)
        # A mutated name: only the other checks.
        outputs = named_outputs(files["in.par"], ("_Map_File", "_Data_File", "_QTL_Effect_File"))
        return "simu", [], "in.par\n0\n", files, outputs
    if program == "simu_slct":
        (par,) = rng.choice(sets.get("par_slct") or sets["simu"])
        text = mutate_one(small_par(read(par), rng))
        # The selection simulator reads one fixed parameter file.
        files["Simudata/selection/QTLSimBCxFy_sl_par.1.txt"] = text
        return "simu_slct", [], "", files, named_outputs(text, ("_Map_File", "_Data_File", "_QTL_Effect_File"))
    if program in ("simu_hp", "simu_multicross", "simu_mv", "simutest", "simutest_slct", "simutest_mt",
                   "simutest_mv", "simutest_hpi"):
        kind = {"simu_hp": "hp", "simutest_hpi": "hp", "simu_multicross": "mt", "simutest_mt": "mt",
                "simu_mv": "mv", "simutest_mv": "mv", "simutest_slct": "slct", "simutest": "two"}[program]
        (par,) = rng.choice(sets.get("par_" + kind) or sets["simu"])
        text = mutate_one(small_par(read(par), rng))
        files["in.par"] = text
        reps = rng.choice(("1", "1", "1", "2", "0", "-1", "abc", "1.5"))
        if program == "simu_hp":
            keys = ("_Host_Map_File", "_Pathogen_Map_File", "_Host_Data_File", "_Pathogen_Data_File",
                    "_QTL_Effect_File")
            return "simu", [], "in.par\n1\n", files, named_outputs(text, keys)
        if program == "simu_multicross":
            keys = ("_Map_File", "_Data_File", "_QTL_Effect_File")
            return "simu_multicross", [], "in.par\n", files, named_outputs(text, keys)
        if program in ("simu_mv", "simutest_mv"):
            gen = re.search(r'_Gen_File\s+"([^"\n]*)"', text)
            # The bred table named as the genotype table is read back; now and
            # then another file is given.
            table = gen.group(1) if gen and gen.group(1) and rng.random() < 0.8 else "in.par"
            if program == "simu_mv":
                return "simu_mv", ["in.par", table], "", files, named_outputs(text, ("_Pheno_File", "_Gen_File"))
            return "simutest_mv", ["in.par", table, "out.res", reps], "", files, \
                [("out.res", "any")] if reps in ("1", "2") else []
        if program == "simutest_hpi":
            return "simutest_hpi", ["in.par", "out.res", rng.choice(("0", "1", "2")), reps], "", files, \
                [("out.res", "any")] if reps in ("1", "2") else []
        if program == "simutest_slct":
            files["Simudata/selection/QTLSimBCxFy_sl_par.1.txt"] = text
        return program, ["in.par", "out.res", reps], "", files, [("out.res", "any")] if reps in ("1", "2") else []
    if program == "hpimap":
        if not sets.get("hpimap"):
            return "hpimap", [], "", files, []
        names = ("h.map", "p.map", "h.txt", "p.txt")
        for name, path in zip(names, rng.choice(sets["hpimap"])):
            files[name] = read(path)
        target = rng.choice(names)
        files[target] = mutate_one(files[target])
        # Now and then the report is one of the inputs, spelled otherwise.
        report = rng.choice(("out.pre",) * 6 + ("p.txt", "./h.map", "h.txt"))
        return "hpimap", [], "\n".join(names + (report,)) + "\n", files, \
            [("out.pre", "report")] if report == "out.pre" else []
    if program == "popinfo":
        if rng.random() < 0.35:
            ge, ph = rng.choice(sets["snp"])
            files["in.geno"], files["in.pheno"] = read(ge), read(ph)
            target = rng.choice(("in.geno", "in.pheno"))
            files[target] = mutate_one(files[target])
            args = ["--snp", "in.geno", "in.pheno"] + rng.choice(([], ["1", "1"], ["1", "2", "0"], ["0", "99999"]))
        else:
            mp, tx = rng.choice(sets["varnex"])
            files["in.map"], files["in.txt"] = read(mp), read(tx)
            if rng.random() < 0.15:
                files["in.txt"] = degenerate(files["in.txt"], rng)
            else:
                target = rng.choice(("in.map", "in.txt"))
                files[target] = mutate_one(files[target])
            args = ["in.map", "in.txt"] + rng.choice(([], ["0", "0", "1.5"], ["0", "1", "0.5", "0"], ["9", "9", "9"]))
        return "popinfo", args, "", files, []
    if program == "shuffledmarkers":
        pick = lambda *values: rng.choice(values)
        args = [pick("BC1", "F2", "RIL", "DH"), pick("1", "20", "100", "0", "-5", "2147483648", "abc"),
                pick("1", "3", "2147483648", "0"), pick("1", "5", "10", "100000000"), pick("10", "0.5", "0", "nan",
                                                                                            "1e308"),
                pick("1", "7"), pick("2", "9"), "out.lk"]
        return "shuffledmarkers", args, "", files, [("out.lk", "any")]
    if program == "settingsinfo":
        # Run through a link in the run's folder: the program writes its
        # configuration file beside the name it was started by.
        mode = rng.random()
        if mode < 0.45:
            files["varnex.conf"] = mutate_one(sets["varnex.conf"])
            return "settingsinfo", ["--conf", "."], "", files, []
        # The configuration file written is the output: an earlier one is put
        # at its path (a mutated one, as a sentinel).
        outputs = [("settingsinfo.cfg", "any")]
        if mode < 0.8:
            # An answer may move the configuration file elsewhere: the file
            # at the default path is then only kept by a failed run.
            answers = "\n".join(rng.choice(SETTINGS_ANSWERS) for _ in range(rng.randrange(1, 14))) + "\n"
            return "settingsinfo", ["--prompt"], answers, files, [("settingsinfo.cfg", "maybe")]
        args = rng.choice(([], [], ["--bogus"], ["--conf"], ["--conf", "missing_folder"], ["--prompt", "x"]))
        return "settingsinfo", args, "", files, outputs
    if program == "datatransform":
        if rng.random() < 0.6:
            files["g.gnk"], files["c.txt"], files["t.txt"] = GNK, CROSSES, TRAITS
            target = rng.choice(("g.gnk", "c.txt", "t.txt"))
            files[target] = mutate_one(files[target])
            kind = rng.choice(("0", "1"))
            answers = "0\n" + kind + "\ng.gnk\n" + ("c.txt\n" if kind == "0" else "") + "t.txt\nout.map\nout.txt\n"
        else:
            files["j.txt"], files["t.txt"] = JAX, JAX_TRAITS
            target = rng.choice(("j.txt", "t.txt"))
            files[target] = mutate_one(files[target])
            answers = "1\nj.txt\nt.txt\nout.map\nout.txt\n"
        return "datatransform", [], answers, files, [("out.map", "any"), ("out.txt", "any")]
    (pre,) = rng.choice(sets["strip_pre"]) if sets["strip_pre"] else (None,)
    files["in.res"] = mutate_one(read(pre) if pre else "_plot_QTL\n1 2\n\nkept\n")
    # A report of plot blocks only (or an empty one) gives an empty copy.
    return "strip_pre", ["in.res"], "", files, [("in.pre", "exists")]


def sentinel_of(name, sets):
    """The earlier file put at an output path before the run."""
    if name == "settingsinfo.cfg":
        return sets["settingsinfo.cfg"].encode("latin-1", errors="replace") + b"# earlier file\n"
    return b"an earlier file at " + name.encode("latin-1", errors="replace") + b"\n"


def one_run(opts, sets, index, plan_name):
    rng = random.Random(opts.seed * 1_000_003 + index)
    program, args, stdin, files, outputs = plan(sets, rng, plan_name)
    # A name taken from a mutated file may hold a NUL, which no argument can.
    args = [a.replace("\x00", "_") for a in args]
    threads = opts.threads if opts.threads else rng.choice(THREAD_COUNTS)
    if program in THREAD_OPTION and "--threads" not in args and rng.random() < 0.5:
        args = args + ["--threads", str(threads)]
    work = tempfile.mkdtemp(prefix="fuzz_%d_" % index, dir=opts.scratch)
    for given, text in files.items():
        write(os.path.join(work, given), text)
    # An earlier file at every output path (not an input's), checked after the run.
    sentinels = {}
    for name, _ in outputs:
        path = os.path.join(os.fsencode(work), name.encode("latin-1", errors="replace"))
        if name in files or name in sentinels or os.path.lexists(path):
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(sentinel_of(name, sets))
        sentinels[name] = path
    exe = os.path.join(opts.tools if program in TOOLS else opts.bin, program)
    if program == "settingsinfo":
        os.symlink(exe, os.path.join(work, program))
        exe = os.path.join(work, program)
    # The address-space limit through the shell (the sanitizers reserve more
    # than any such limit); exec keeps the program the process that is timed.
    limit = "" if opts.sanitized else "ulimit -v %d; " % int(opts.memory * (1 << 20))
    command = ["/bin/sh", "-c", limit + 'exec "$@"', "sh", exe] + args
    env = dict(os.environ, OMP_NUM_THREADS=str(threads))
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=1")
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
    # An evaluator simulates and maps each replicate: a mutated map of a
    # thousand markers is slow work, not a hang.
    timeout = opts.timeout * (3 if program.startswith("simutest") else 1)
    start = time.monotonic()
    fault = None
    try:
        p = subprocess.run(command, cwd=work, input=stdin.encode(), stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, timeout=timeout, env=env)
        status, console = p.returncode, p.stdout.decode("latin-1")
    except subprocess.TimeoutExpired as e:
        status, console = None, (e.stdout or b"").decode("latin-1")
        fault = "time-out after %d s" % timeout
    seconds = time.monotonic() - start
    if fault is None:
        if status < 0:
            fault = "ended by signal %d" % -status
        elif status not in (0, 1, 255):
            fault = "exit status %d" % status
        elif any(mark in console for mark in SANITIZER_MARKS):
            fault = "sanitizer report"
        elif status == 255 and any(mark in console.strip().splitlines()[-1] if console.strip() else False
                                   for mark in BARE_MESSAGES):
            fault = "bare library message"
        elif status == 0:
            for name, kind in outputs:
                if kind == "maybe":
                    continue
                # The input files are written in latin-1, so a name the program
                # took from them is those bytes, not the name's UTF-8 form.
                path = os.path.join(os.fsencode(work), name.encode("latin-1", errors="replace"))
                if not os.path.isfile(path) or (kind != "exists" and os.path.getsize(path) == 0):
                    fault = "exit 0 without the output " + name
                    break
                if name in sentinels and read_bytes(path) == sentinel_of(name, sets):
                    fault = "exit 0 with the earlier file left at the output " + name
                    break
                if kind == "report" and "Time used:" not in read(path)[-200:]:
                    fault = "exit 0 with a partial report " + name
                    break
    if fault is None and status != 0:
        for name, path in sentinels.items():
            if not os.path.isfile(path) or read_bytes(path) != sentinel_of(name, sets):
                fault = "the earlier file at the output %s changed by a failed run" % name
                break
    if fault is None:
        for folder, _, names in os.walk(work):
            if any(n.startswith(".varnex_tmp_") for n in names):
                fault = "a temporary file left behind"
    if fault is None:
        for given, text in files.items():
            path = os.path.join(work, given)
            if not os.path.isfile(path) or read_bytes(path) != text.encode("latin-1", errors="replace"):
                fault = "the input file %s damaged" % given
                break
    if fault and opts.keep:
        kept = os.path.join(opts.keep, "run_%d_%d" % (opts.seed, index))
        shutil.rmtree(kept, ignore_errors=True)
        shutil.copytree(work, kept, symlinks=True)
        write(os.path.join(kept, "RUN.txt"),
              "plan: %s\nprogram: %s\nargs: %s\nstdin: %r\nOMP_NUM_THREADS: %d\nfault: %s\nstatus: %s\n\n%s" %
              (plan_name, program, " ".join(args), stdin, threads, fault, status, console[-4000:]))
    shutil.rmtree(work, ignore_errors=True)
    return plan_name, status, fault, seconds, threads


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bin", default=os.path.join(ROOT, "build", "apps"), help="folder of the programs")
    ap.add_argument("--seconds", type=float, help="start no run after this many seconds")
    ap.add_argument("--runs", type=int, help="number of runs (default: as many as the seconds allow)")
    ap.add_argument("--first", type=int, default=0, help="number of the first run")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--program", choices=PROGRAMS, help="run only this plan (to repeat a failing run)")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--threads", type=int, default=None,
                    help="OMP_NUM_THREADS of every run (default: drawn per run, 1, 4 or 64)")
    ap.add_argument("--timeout", type=float, default=None,
                    help="seconds a run may take (60, sanitized 180; three times that for the evaluators)")
    ap.add_argument("--memory", type=float, default=4.0, help="address-space limit of a run in GiB (not sanitized)")
    ap.add_argument("--sanitized", action="store_true", help="the programs are built with the sanitizers")
    ap.add_argument("--keep", default=None, help="folder for the failing runs")
    ap.add_argument("--ctest", action="store_true", help="the CTest check: seconds from VARNEX_FUZZ_SECONDS")
    opts = ap.parse_args()
    opts.bin = os.path.abspath(opts.bin)
    if opts.ctest:
        budget = os.environ.get("VARNEX_FUZZ_SECONDS")
        if not budget:
            print("fuzz check skipped: set VARNEX_FUZZ_SECONDS (.ci/run does)")
            return 77
        opts.seconds = float(budget)
        opts.seed = int(os.environ.get("VARNEX_FUZZ_SEED", time.strftime("%Y%m%d")))
    if opts.timeout is None:
        opts.timeout = 180 if opts.sanitized else 60
    if opts.seconds is None and opts.runs is None:
        opts.runs = 100
    opts.tools = os.path.join(os.path.dirname(opts.bin), "tools")
    missing = [p for p in (EXECUTABLES.get(n, n) for n in PROGRAMS)
               if not os.access(os.path.join(opts.tools if p in TOOLS else opts.bin, p), os.X_OK)]
    if missing:
        print("fuzz: programs missing in %s: %s" % (opts.bin, " ".join(missing)))
        return 2
    if opts.keep is None:
        opts.keep = os.path.join(os.path.dirname(os.path.abspath(opts.bin)), "fuzz-failures")
    os.makedirs(opts.keep, exist_ok=True)
    opts.scratch = tempfile.mkdtemp(prefix="varnex_fuzz_")
    sets = corpus()
    hp_seeds(opts, sets)
    settings_seeds(opts, sets)
    start = time.monotonic()
    # An interrupt (or a kill) ends the campaign early: no new runs, the
    # summary of those done.
    stopped = []
    for sig in (signal.SIGINT, signal.SIGTERM):
        signal.signal(sig, lambda *_: stopped.append(True))
    stats, faults = {}, []
    per_threads = {}
    slowest = (0.0, None)
    # Seconds used by each program, the runs under way counted at their
    # program's mean so far (deterministic order for equal times: PROGRAMS').
    used = {p: 0.0 for p in ((opts.program,) if opts.program else PROGRAMS)}
    started = {p: 0 for p in used}
    running = {}

    def next_program():
        def load(p):
            s = stats.get(p)
            mean = used[p] / s["runs"] if s and s["runs"] else 1.0
            return used[p] + mean * running.get(p, 0)
        return min(used, key=lambda p: (load(p), started[p]))
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=opts.jobs) as pool:
            pending, index = set(), opts.first
            def more():
                if stopped:
                    return False
                if opts.runs is not None and index >= opts.first + opts.runs:
                    return False
                # Every program runs at least once, however slow the others.
                if min(started.values()) == 0:
                    return True
                return opts.seconds is None or time.monotonic() - start < opts.seconds
            while True:
                while len(pending) < opts.jobs and more():
                    name = next_program()
                    started[name] += 1
                    running[name] = running.get(name, 0) + 1
                    pending.add(pool.submit(one_run, opts, sets, index, name))
                    index += 1
                if not pending:
                    break
                done, pending = concurrent.futures.wait(pending, return_when=concurrent.futures.FIRST_COMPLETED)
                for f in done:
                    program, status, fault, seconds, threads = f.result()
                    per_threads[threads] = per_threads.get(threads, 0) + 1
                    running[program] -= 1
                    used[program] += seconds
                    s = stats.setdefault(program, {"runs": 0, 0: 0, 1: 0, 255: 0, "faults": 0})
                    s["runs"] += 1
                    if status in (0, 1, 255):
                        s[status] += 1
                    if seconds > slowest[0]:
                        slowest = (seconds, program)
                    if fault:
                        s["faults"] += 1
                        faults.append((program, fault))
                        print("FAULT %s: %s" % (program, fault), flush=True)
                    done_runs = sum(x["runs"] for x in stats.values())
                    if done_runs % 500 == 0:
                        print("fuzz: %d runs, %d faults, %.0f s" % (done_runs, len(faults), time.monotonic() - start),
                              flush=True)
    finally:
        shutil.rmtree(opts.scratch, ignore_errors=True)
    total = sum(s["runs"] for s in stats.values())
    print("fuzz: %d runs in %.0f s (seed %d, %d jobs%s), slowest run %.1f s (%s)" %
          (total, time.monotonic() - start, opts.seed, opts.jobs, ", sanitized" if opts.sanitized else "",
           slowest[0], slowest[1]))
    for program in used:
        s = stats.get(program, {"runs": 0, 0: 0, 1: 0, 255: 0, "faults": 0})
        print("  %-16s runs %6d  exit 0: %6d  exit 1: %5d  exit 255: %6d  faults: %d  %6.0f s" %
              (program, s["runs"], s[0], s[1], s[255], s["faults"], used[program]))
    print("  runs per thread count: %s" % ", ".join("%d: %d" % (t, n) for t, n in sorted(per_threads.items())))
    executables = sorted(set(EXECUTABLES.get(p, p) for p in used))
    reached = sorted(set(EXECUTABLES.get(p, p) for p in stats))
    print("fuzz: %d of %d programs reached" % (len(reached), len(executables)))
    unreached = [p for p in used if p not in stats]
    if unreached and not stopped:
        print("fuzz: programs never reached: %s" % " ".join(unreached))
        return 1
    if faults:
        print("fuzz: %d failing runs, kept in %s" % (len(faults), opts.keep))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
