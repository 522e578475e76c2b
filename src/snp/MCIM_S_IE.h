// SNP engine for additive QTL and additive-by-additive SNP pairs of traits
// observed in two or more environments. The pair engine's road runs
// unchanged; the columns of a SNP and of a pair are split by environment
// (the effect in each environment), so every scan and selection tests the
// effect together with its environment interaction. The full model fits every
// effect as random: per QTL its AE group, then the A group; per pair its AAE
// group, then the AA group. The pair engine's writers show the AE and AAE
// columns.
#ifndef VARNEX_SNP_MCIM_S_IE_H
#define VARNEX_SNP_MCIM_S_IE_H

#include "snp/MCIM_S_I.h"

class MCIM_S_IE : public MCIM_S_I {
public:
    explicit MCIM_S_IE(data* d);
    MCIM_S_IE();
    ~MCIM_S_IE() override;

    // constr_twi_mat is the pair engine's: it fills X through twi_columns.
    LVec constr_twi_mat_(long t, long snp_i, long snp_j, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j,
                         const Vec& xD_j, float* buf, int block) const override;
    void full_mdl(long precision) override;
    void test_columns(long t, long snp, Mat& X) const override;
    // (xA_i .* xA_j) x E_1 .. x E_nE; the dominance columns are not used.
    void twi_columns(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                     Mat& X) const override;
    bool pair_env() const override { return true; }
};

#endif
