#include "snp/MCIM_S_MV_DIE.h"

#include "snp/MCIM_S_env.h"

MCIM_S_MV_DIE::MCIM_S_MV_DIE(data* d) : MCIM_S(d), MCIM_S_MV(d), MCIM_S_I(d), MCIM_S_MV_DI(d) {}

MCIM_S_MV_DIE::~MCIM_S_MV_DIE() = default;

void MCIM_S_MV_DIE::test_columns(long t, long snp, Mat& X) const {
    // The columns of an effect add up to it: their joint test covers A, D,
    // AE and DE together.
    SnpEnv::dom_snp_columns(*this, t, snp, X);
}

void MCIM_S_MV_DIE::twi_columns(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                                Mat& X) const {
    dom_env_twi_columns(t, xA_i, xD_i, xA_j, xD_j, X);
}

MCIM_S::LVec MCIM_S_MV_DIE::constr_twi_mat_(long t, long snp_i, long snp_j, const Vec& xA_i, const Vec& xD_i,
                                            const Vec& xA_j, const Vec& xD_j, float* buf, int block) const {
    return dom_env_twi_mat_(t, snp_i, snp_j, xA_i, xD_i, xA_j, xD_j, buf, block);
}
