// Interval engine of trait groups of populations with a heterozygote class
// (F2, IF2, RIX) observed in two or more environments. It joins the group
// engine with dominance (heterosis, hybrids, report frame) and the group
// engine of environments (interactions, per-environment predictions): the
// scan tests a QTL's additive and dominance codes in every environment, and
// every trait's final model has a and d of each QTL fixed and their
// interactions ae and de as random groups. Heterosis and superior hybrids
// are computed overall and per environment.
//
// Index conventions: t a trait set, j a trait of set t, q a QTL of set t,
// k an environment.
#ifndef VARNEX_MODELS_MULTITRAIT_MCIM_MV_DE_H
#define VARNEX_MODELS_MULTITRAIT_MCIM_MV_DE_H

#include "models/environment/MCIM_DE.h"
#include "models/multitrait/MCIM_MV_D.h"
#include "models/multitrait/MCIM_MV_E.h"

// The 2m-column test design (a and d times every environment column), the
// base model's head line and the residual writer are MCIM_DE's.
class MCIM_MV_DE : public MCIM_MV_D, public MCIM_MV_E, public virtual MCIM_DE {
public:
    MCIM_MV_DE(data* d, mk_slct* partner);
    ~MCIM_MV_DE() override;

    // Every trait of every set: the dominance-by-environment model of the
    // trait (a, d fixed; ae, de one random group per QTL each), its rows,
    // heritabilities and heterosis; then the correlations and the texts.
    void full_mdl(long precision) override;
    // The heritability texts with the interaction groups of a and d.
    void OutputRC(long precision, long width) override;
    void OutputVarComp(long precision, long width) override;
    // Heterosis of trait j: MCIM_MV_D's of the fixed effects, then every
    // environment's (CalcuRandHR); the trait's totals per environment are
    // its QTL sum plus that environment's.
    void CalcuHR(long t, long j) override;
    // HMP(qe) = de/2 and HBP(qe) = HMP(qe) - ae of every QTL kept for the
    // trait, in every environment; 0 for the others.
    void CalcuRandHR(long t, long j) override;
    using MCIM_DE::CalcuHR;
    using MCIM_DE::CalcuRandHR;
    // Parents, superior lines, F1 and superior hybrids from the fixed
    // effects, then per environment from the fixed plus that environment's
    // interaction effects.
    void SupGenPre() override;

protected:
    // For derived engines: the most-derived class builds the shared bases.
    MCIM_MV_DE();
};

#endif
