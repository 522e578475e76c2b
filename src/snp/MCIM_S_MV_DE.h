// SNP mapping of trait groups in populations with a heterozygote class
// (F2-type designs) observed in two or more environments: the scans and the
// selection test a SNP's additive and dominance columns split by
// environment on all traits of a group at once, and every trait's model
// holds the group's QTL with A and D fixed and, per QTL, one random group of
// its additive (AE) and one of its dominance effects in the environments
// (DE). A QTL counts for a trait when any of its A, D, AE or DE effects is
// significant; its heterosis is given per environment too.
//
// The dominance engine of groups carries the D block, the writers, the
// heterosis and the hybrids; the group engine the environment groups, their
// reading and the per-environment predictions. Both switch their
// environment steps on through env_model().
#ifndef VARNEX_SNP_MCIM_S_MV_DE_H
#define VARNEX_SNP_MCIM_S_MV_DE_H

#include "snp/MCIM_S_MV_D.h"

class MCIM_S_MV_DE : public virtual MCIM_S_MV_D {
public:
    explicit MCIM_S_MV_DE(data* d);
    ~MCIM_S_MV_DE() override;

    // xA x E_1 .. xA x E_n, then xD x E_1 .. xD x E_n: their sums are the A
    // and D columns, so the test covers A, D, AE and DE together.
    void test_columns(long t, long snp, Mat& X) const override;

protected:
    bool env_model() const override { return true; }
};

#endif
