// SNP mapping of trait groups with epistatic SNP pairs in populations with a
// heterozygote class (F2-type designs) observed in two or more environments.
// The 1D scan tests a SNP's additive and dominance columns split by
// environment, the pair scan and the pair selection a pair's AA, AD, DA and
// DD columns (AA alone without g_MapHighOrderEpi) split likewise, on all
// traits of a group at once. Every trait's model keeps the fixed A, D, AA
// (AD, DA, DD) effects of the dominance pair engine and adds one random group
// of the effect's values in the environments per QTL effect (AE, DE) and per
// pair effect (AAE, ADE, DAE, DDE).
//
// Everything but the columns is the dominance pair engine's, whose shared
// bodies switch their environment branches on through env_model(). A QTL
// (pair) is flagged by its fixed effects alone; a row whose only significant
// effect is an environment's is still shown by the writers.
#ifndef VARNEX_SNP_MCIM_S_MV_DIE_H
#define VARNEX_SNP_MCIM_S_MV_DIE_H

#include "snp/MCIM_S_MV_DI.h"

class MCIM_S_MV_DIE : public MCIM_S_MV_DI {
public:
    explicit MCIM_S_MV_DIE(data* d);
    ~MCIM_S_MV_DIE() override;

    // xA x E_1 .. xA x E_nE, xD x E_1 .. xD x E_nE.
    void test_columns(long t, long snp, Mat& X) const override;
    // Each pair kind times every environment column, environments inner.
    void twi_columns(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                     Mat& X) const override;
    LVec constr_twi_mat_(long t, long snp_i, long snp_j, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j,
                         const Vec& xD_j, float* buf, int block) const override;
    bool pair_env() const override { return true; }

protected:
    bool env_model() const override { return true; }
    bool env_flags() const override { return false; }
};

#endif
