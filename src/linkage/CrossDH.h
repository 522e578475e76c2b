// Doubled-haploid lines: one meiosis per line.
#ifndef VARNEX_LINKAGE_CROSSDH_H
#define VARNEX_LINKAGE_CROSSDH_H

#include "linkage/Crosslinkage.h"

class CrossDH : public Crosslinkage {
public:
    void ProRem(double r) override;
    void Pro() override;
};

// Fills the two-locus classes of homozygous lines whose pairs are parental
// with probability n and recombinant with probability c each.
void fill_homozygous_pairs(std::vector<std::vector<double>>& prob, double n, double c);

#endif
