/*
 * Feeds the joint SNP tests with additive and dominance columns split by environment.
 */
#include "snp/MCIM_S_MV_DE.h"

#include "snp/MCIM_S_env.h"

MCIM_S_MV_DE::MCIM_S_MV_DE(data* d) : MCIM_S(d), MCIM_S_MV(d), MCIM_S_MV_D() {}

MCIM_S_MV_DE::~MCIM_S_MV_DE() = default;

void MCIM_S_MV_DE::test_columns(long t, long snp, Mat& X) const {
    SnpEnv::dom_snp_columns(*this, t, snp, X);
}
