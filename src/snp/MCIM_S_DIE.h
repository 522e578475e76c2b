// SNP engine for F2-type designs in two or more environments with SNP pairs:
// the dominance-epistasis engine with the columns of a SNP ([xA, xD]) and of
// a pair ([AA, AD, DA, DD] or [AA]) split by environment, and a full model
// that keeps the main effects fixed and adds one random environment group per
// QTL effect and per pair effect. Everything else, the report included, is
// the dominance-epistasis engine's.
#ifndef VARNEX_SNP_MCIM_S_DIE_H
#define VARNEX_SNP_MCIM_S_DIE_H

#include "snp/MCIM_S_DI.h"

class MCIM_S_DIE : virtual public MCIM_S_DI {
public:
    explicit MCIM_S_DIE(data* d);
    MCIM_S_DIE();
    ~MCIM_S_DIE() override;

    void test_columns(long t, long snp, Mat& X) const override;
    // constr_twi_mat is the pair engine's: it fills X through twi_columns.
    LVec constr_twi_mat_(long t, long snp_i, long snp_j, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j,
                         const Vec& xD_j, float* buf, int block) const override;
    void full_mdl(long precision) override;
    void twi_columns(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                     Mat& X) const override;
    bool pair_env() const override { return true; }
};

#endif
