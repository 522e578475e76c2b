// SNP engine for trait data from two or more environments: every SNP carries
// an additive effect and one QTL-by-environment effect per environment. The
// scan and the selection test a SNP's additive column split by environment;
// the full model fits the additive effects fixed and the interaction effects
// as one random group per QTL. The base's writers show the AE columns.
#ifndef VARNEX_SNP_MCIM_S_E_H
#define VARNEX_SNP_MCIM_S_E_H

#include "snp/MCIM_S.h"

class MCIM_S_E : virtual public MCIM_S {
public:
    explicit MCIM_S_E(data* d);
    // For classes built on this one: they construct the shared base.
    MCIM_S_E();
    ~MCIM_S_E() override;

    void test_columns(long t, long snp, Mat& X) const override;
    void full_mdl(long precision) override;
};

#endif
