#include "snp/MCIM_S_MV_E.h"

#include "snp/MCIM_S_env.h"

MCIM_S_MV_E::MCIM_S_MV_E(data* d) : MCIM_S(d), MCIM_S_MV(d) {}

MCIM_S_MV_E::~MCIM_S_MV_E() = default;

void MCIM_S_MV_E::test_columns(long t, long snp, Mat& X) const {
    // The columns add up to the additive column: their joint test covers A
    // and AE together.
    SnpEnv::snp_columns(*this, t, snp, X);
}
