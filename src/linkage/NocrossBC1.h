// Sex-coded populations other than the F2: analysed with the tables of a
// backcross to P1, in the crossed pipeline.
#ifndef VARNEX_LINKAGE_NOCROSSBC1_H
#define VARNEX_LINKAGE_NOCROSSBC1_H

#include "linkage/Crosslinkage.h"

class NocrossBC1 : public Crosslinkage {
public:
    void ProRem(double r) override;
    void Pro() override;
};

#endif
