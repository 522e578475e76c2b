#include "snp/MCIM_S_E.h"

#include "snp/MCIM_S_env.h"

MCIM_S_E::MCIM_S_E(data* d) : MCIM_S(d) {}

MCIM_S_E::MCIM_S_E() = default;

MCIM_S_E::~MCIM_S_E() = default;

MCIM_S::LVec MCIM_S_E::constr_indi_mat(long t, long snp, Mat& X) const {
    // An observation carries its additive coefficient in the column of its own
    // environment: the columns add up to the additive column.
    return SnpEnv::snp_columns(*this, t, snp, X);
}

void MCIM_S_E::full_mdl(long) { env_QTL_model({EffKind::a}); }
