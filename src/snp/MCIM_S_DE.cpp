#include "snp/MCIM_S_DE.h"

#include "snp/MCIM_S_env.h"

MCIM_S_DE::MCIM_S_DE(data* d) : MCIM_S(d), MCIM_S_D() {}

MCIM_S_DE::MCIM_S_DE() : MCIM_S(), MCIM_S_D() {}

MCIM_S_DE::~MCIM_S_DE() = default;

void MCIM_S_DE::test_columns(long t, long snp, Mat& X) const {
    // Effect first, environment second: A x e1 .. A x eE, D x e1 .. D x eE.
    SnpEnv::dom_snp_columns(*this, t, snp, X);
}

void MCIM_S_DE::full_mdl(long) { env_QTL_model({EffKind::a, EffKind::d}); }
