// The builder for populations in which both sexes recombine: the pipeline
// and the writer.
#ifndef VARNEX_LINKAGE_CROSSLINKAGE_H
#define VARNEX_LINKAGE_CROSSLINKAGE_H

#include <vector>

#include "linkage/Linkage.h"

class Crosslinkage : public Linkage {
public:
    void Run() override;
    void Putoutfile() override;
};

#endif
