// SNP mapping of trait groups observed in two or more environments: the
// scans and the selection test a SNP's additive column split by environment
// on all traits of a group at once, and every trait's model holds the
// group's QTL with their additive effects fixed and, per QTL, one random
// group of its effects in the environments (AE). A QTL is shown for a trait
// when its A or any of its AE is significant.
#ifndef VARNEX_SNP_MCIM_S_MV_E_H
#define VARNEX_SNP_MCIM_S_MV_E_H

#include "snp/MCIM_S_MV.h"

class MCIM_S_MV_E : public virtual MCIM_S_MV {
public:
    explicit MCIM_S_MV_E(data* d);
    ~MCIM_S_MV_E() override;

    void test_columns(long t, long snp, Mat& X) const override;

protected:
    bool env_model() const override { return true; }
};

#endif
