// The default engine of trait groups of F2-type populations (F2, IF2, RIX)
// in one environment: every epistatic pair carries AA, AD (A of its first
// locus by D of its second), DA and DD effects, tested jointly on the set in
// the scan and the pair selection and fitted for every trait of the set;
// each trait's heterosis adds the pairs' Hr(qq), corrected for the linkage
// of their loci, to that of its QTL.
//
// Index conventions: t a trait set, j a trait of set t, k a pair of set t.
#ifndef VARNEX_MODELS_MULTITRAIT_MCIM_MV_DI_B_H
#define VARNEX_MODELS_MULTITRAIT_MCIM_MV_DI_B_H

#include "models/multitrait/MCIM_MV_DI_A.h"

class MCIM_MV_DI_B : public MCIM_MV_DI_A {
public:
    MCIM_MV_DI_B(data* d, mk_slct* partner);
    ~MCIM_MV_DI_B() override;

    // The single-trait engine's columns AA, AD, DA, DD.
    void constr_epi_mat(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                        Mat& M) const override;
    // The QTL heterosis, then Hr(qq) of every pair with a row for trait j
    // (0 for the others).
    void CalcuFixHR(long t, long j) override;
    // Those, then the trait's totals: its mid-parent and better-parent
    // heterosis add the pairs' sum.
    void CalcuHR(long t, long j) override;
    // The "_QTL_heterosis" texts, then the "_epistasis_heterosis" texts.
    void OutputHR(long precision, long width) override;

protected:
    MCIM_MV_DI_B();
    EffKinds pair_kinds() const override;
};

#endif
