"""Map and data files of one side of a crossed host-pathogen set.

Shared by bench/hp_panels.py and tests/hostpathogen/hp_study.py. Every host
line is scored with every isolate; y holds the trait values by host line,
then isolate.
"""
import os


def write_side(d, side, popu, chromosomes, markers, G, y, nH, nP, note):
    """h.map and h.txt (side 0, host) or p.map and p.txt (side 1, pathogen) in
    folder d: `chromosomes` chromosomes of `markers` markers 10 cM apart, G the
    marker codes ('A' or 'B') of each line or isolate, `note` the comment line."""
    tag, f = ("H", "h") if side == 0 else ("P", "p")
    mp = ["// " + note, "", "_MapFunction\tH", "_DistanceUnit\tcM", "_Chromosomes\t%d" % chromosomes,
          "_MarkerNumbers\t" + "\t".join([str(markers)] * chromosomes), "", "*MapBegin*",
          "Marker#\t" + "\t".join("Ch%d" % (c + 1) for c in range(chromosomes))]
    for m in range(markers):
        mp.append("%d\t" % (m + 1) + "\t".join(["0.000" if m == 0 else "10.000"] * chromosomes))
    mp.append("*MapEnd*")
    total = chromosomes * markers
    dat = ["// " + note, "", "_Population\t" + popu, "_Genotypes\t%d" % len(G), "_Observations\t%d" % len(y),
           "_Environments\tno", "_Replications\tno", "_TraitNumber\t1", "_TotalMarker\t%d" % total,
           "_MarkerCode\tP1=A P2=B", "", "*MarkerBegin*",
           "#MK\t" + "\t".join(str(k + 1) for k in range(len(G))) + "\t;"]
    for k in range(total):
        dat.append("M%d_%s\t" % (k + 1, tag) + "\t".join(s[k] for s in G) + "\t;")
    dat += ["*MarkerEnd*", "", "*TraitBegin*", "Geno#\tTrait\t;"]
    q = 0
    for i in range(nH):
        for j in range(nP):
            dat.append("%d\t%.4f\t;" % ((i if side == 0 else j) + 1, y[q]))
            q += 1
    dat.append("*TraitEnd*")
    with open(os.path.join(d, f + ".map"), "w") as o:
        o.write("\n".join(mp) + "\n")
    with open(os.path.join(d, f + ".txt"), "w") as o:
        o.write("\n".join(dat) + "\n")
