#include "snp/MCIM_S_E.h"

#include "snp/MCIM_S_env.h"

MCIM_S_E::MCIM_S_E(data* d) : MCIM_S(d) {}

MCIM_S_E::MCIM_S_E() = default;

MCIM_S_E::~MCIM_S_E() = default;

void MCIM_S_E::test_columns(long t, long snp, Mat& X) const {
    // An observation carries its additive coefficient in the column of its own
    // environment: the columns add up to the additive column.
    SnpEnv::snp_columns(*this, t, snp, X);
}

void MCIM_S_E::full_mdl(long) { env_QTL_model({EffKind::a}); }
