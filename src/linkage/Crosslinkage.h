// The builder for populations in which both sexes recombine: the pipeline,
// the writer and the two-locus transition matrices of the general design.
#ifndef VARNEX_LINKAGE_CROSSLINKAGE_H
#define VARNEX_LINKAGE_CROSSLINKAGE_H

#include <vector>

#include "linkage/Linkage.h"

class Crosslinkage : public Linkage {
public:
    void Run() override;
    void Putoutfile() override;

    // Transition matrices of one generation between the ten phase-known
    // two-locus states, at recombination fraction r.
    void SetExpSelfcross(double r);
    void SetExpBC1(double r);
    void SetExpBC2(double r);

protected:
    std::vector<std::vector<double>> _ExpSelfcross;
    std::vector<std::vector<double>> _ExpBC1;
    std::vector<std::vector<double>> _ExpBC2;
};

#endif
