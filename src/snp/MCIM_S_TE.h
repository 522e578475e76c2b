// SNP engine for additive QTL, AA pairs and AAA triplets of traits observed
// in two or more environments. The triplet engine's road runs unchanged; the
// columns of a SNP, a pair and a triplet are split by environment (the
// effect in each environment, as in MCIM_S_IE), so every scan and selection
// tests the effect together with its environment interaction. The full model
// fits every effect as random: per QTL its AE group, then the A group; per
// pair its AAE group, then the AA group; per triplet its AAAE group, then the
// AAA group. The triplet engine's writers show the AE, AAE and AAAE columns.
#ifndef VARNEX_SNP_MCIM_S_TE_H
#define VARNEX_SNP_MCIM_S_TE_H

#include "snp/MCIM_S_T.h"

class MCIM_S_TE : public MCIM_S_T {
public:
    explicit MCIM_S_TE(data* d);
    MCIM_S_TE();
    ~MCIM_S_TE() override;

    // xA x E_1 .. x E_nE.
    void test_columns(long t, long snp, Mat& X) const override;
    // The pair engine's AA column (the product of centred codes) x E_1 ..
    // x E_nE, as in MCIM_S_IE; constr_twi_mat fills X through it.
    void twi_columns(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                     Mat& X) const override;
    bool pair_env() const override { return true; }
    // (xA_i .* xA_j .* xA_k) x E_1 .. x E_nE; constr_tri_mat fills X through
    // it. The dominance columns are not used.
    void tri_columns(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j, const Vec& xA_k,
                     const Vec& xD_k, Mat& X) const override;
    void full_mdl(long precision) override;
};

#endif
