// Recombinant inbred lines: the recombinant share of a line is 2r / (1 + 2r).
#ifndef VARNEX_LINKAGE_CROSSRI_H
#define VARNEX_LINKAGE_CROSSRI_H

#include "linkage/Crosslinkage.h"

class CrossRI : public Crosslinkage {
public:
    void ProRem(double r) override;
    void Pro() override;
};

#endif
