// SNP engine for F2-type designs observed in two or more environments: every
// SNP carries additive and dominance effects and their interactions with the
// environments. The scan and the selection test the additive and dominance
// columns split by environment; the full model fits A and D fixed and one
// random AE and one random DE group per QTL. The dominance engine's writers
// and hybrid prediction serve it unchanged.
#ifndef VARNEX_SNP_MCIM_S_DE_H
#define VARNEX_SNP_MCIM_S_DE_H

#include "snp/MCIM_S_D.h"

class MCIM_S_DE : virtual public MCIM_S_D {
public:
    explicit MCIM_S_DE(data* d);
    MCIM_S_DE();
    ~MCIM_S_DE() override;

    void test_columns(long t, long snp, Mat& X) const override;
    void full_mdl(long precision) override;
};

#endif
