// F2 of a cross in which one parent passes on only parental chromosomes.
#ifndef VARNEX_LINKAGE_NOCROSSF2_H
#define VARNEX_LINKAGE_NOCROSSF2_H

#include "linkage/Nocrosslinkage.h"

class NocrossF2 : public Nocrosslinkage {
public:
    void ProRem(double r) override;
    void Pro() override;
    void SexProRem(double r) override;
};

#endif
