// F2-like populations, backcrosses and any path of selfing and backcross
// generations: the two-locus distribution is carried from the F1 through the
// generations of the path.
#ifndef VARNEX_LINKAGE_CROSSELSE_H
#define VARNEX_LINKAGE_CROSSELSE_H

#include "linkage/Crosslinkage.h"

class CrossElse : public Crosslinkage {
public:
    void ProRem(double r) override;
    void Pro() override;
};

#endif
