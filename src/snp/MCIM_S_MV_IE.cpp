/*
 * Switches the pair scan to environment-split columns by forwarding both pair-column hooks to the
 * env_ versions, with the arguments unchanged.
 */
#include "snp/MCIM_S_MV_IE.h"

// Names the virtual bases again, because the most derived class constructs them.
MCIM_S_MV_IE::MCIM_S_MV_IE(data* d) : MCIM_S(d), MCIM_S_MV(d), MCIM_S_I(d), MCIM_S_MV_I(d) {}

MCIM_S_MV_IE::~MCIM_S_MV_IE() = default;

void MCIM_S_MV_IE::twi_columns(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                               Mat& X) const {
    env_twi_columns(t, xA_i, xD_i, xA_j, xD_j, X);
}

MCIM_S::LVec MCIM_S_MV_IE::constr_twi_mat_(long t, long snp_i, long snp_j, const Vec& xA_i, const Vec& xD_i,
                                           const Vec& xA_j, const Vec& xD_j, float* buf, int block) const {
    return env_twi_mat_(t, snp_i, snp_j, xA_i, xD_i, xA_j, xD_j, buf, block);
}
