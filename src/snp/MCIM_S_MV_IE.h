// SNP mapping of trait groups with epistatic SNP pairs in two or more
// environments: the 1D scan tests a SNP's plain additive column, the pair
// scan and the pair selection a pair's additive-by-additive column split by
// environment, on all traits of a group at once. Every trait's model holds
// the group's QTL (A fixed, AE random per QTL) and pairs (AA fixed, AAE
// random per pair).
#ifndef VARNEX_SNP_MCIM_S_MV_IE_H
#define VARNEX_SNP_MCIM_S_MV_IE_H

#include "snp/MCIM_S_MV_I.h"

class MCIM_S_MV_IE : public MCIM_S_MV_I {
public:
    explicit MCIM_S_MV_IE(data* d);
    ~MCIM_S_MV_IE() override;

    // (xA_i .* xA_j) x E_1 .. x E_nE; the dominance columns are not used.
    void twi_columns(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                     Mat& X) const override;
    LVec constr_twi_mat_(long t, long snp_i, long snp_j, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j,
                         const Vec& xD_j, float* buf, int block) const override;
    bool pair_env() const override { return true; }

protected:
    bool env_model() const override { return true; }
};

#endif
