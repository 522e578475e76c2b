// The default engine of trait groups of F2-type populations (F2, IF2, RIX)
// observed in two or more environments: every pair carries AA, AD, DA and DD
// effects with their interactions with the environments (AAE, ADE, DAE,
// DDE), beside the QTL's A, D, AE and DE; each trait's heterosis, overall
// and per environment, adds the pairs' Hr(qq) and Hr(qqe).
//
// Index conventions: t a trait set, j a trait of set t.
#ifndef VARNEX_MODELS_MULTITRAIT_MCIM_MV_DIE_B_H
#define VARNEX_MODELS_MULTITRAIT_MCIM_MV_DIE_B_H

#include "models/multitrait/MCIM_MV_DIE_A.h"

class MCIM_MV_DIE_B : public MCIM_MV_DIE_A {
public:
    MCIM_MV_DIE_B(data* d, mk_slct* partner);
    ~MCIM_MV_DIE_B() override;

    // The single-trait engine's 4m columns: AA, AD, DA, DD, each times every
    // environment column.
    void constr_epi_mat(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                        Mat& M) const override;
    // The QTL heterosis, then Hr(qq) of every pair with a row for trait j.
    void CalcuFixHR(long t, long j) override;
    // The same per environment.
    void CalcuRandHR(long t, long j) override;
    // Both, then the trait's totals, overall and per environment, with the
    // pairs' sums added.
    void CalcuHR(long t, long j) override;
    // The "_QTL_heterosis" texts, then the "_epistasis_heterosis" texts with
    // the environment columns.
    void OutputHR(long precision, long width) override;

protected:
    MCIM_MV_DIE_B();
    EffKinds pair_kinds() const override;
};

#endif
