// The engine of F2-type populations in one environment with the full set of
// two-locus terms: every epistatic pair carries additive-by-additive (AA),
// additive-by-dominance (AD: A of locus i by D of locus j),
// dominance-by-additive (DA) and dominance-by-dominance (DD) effects, tested
// jointly in the scan and the pair selection, and adds its heterosis Hr(qq),
// corrected for the linkage of its two loci, to the trait's heterosis.
#ifndef VARNEX_MODELS_EPISTASIS_MCIM_DI_B_H
#define VARNEX_MODELS_EPISTASIS_MCIM_DI_B_H

#include "models/epistasis/MCIM_DI_A.h"

class MCIM_DI_B : public MCIM_DI_A {
public:
    MCIM_DI_B(data* d, mk_slct* s);
    ~MCIM_DI_B() override;

    // Columns AA, AD, DA, DD: xA_i xA_j, xA_i xD_j, xA_j xD_i, xD_i xD_j.
    void constr_epi_mat(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                        Mat& M) const override;
    // Those four columns, reusing the storage of M's columns: the pair
    // columns of every engine with the dominance-related epistasis.
    static void high_order_epi_columns(const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j, Mat& M);
    // Every QTL's A, every QTL's D, then every pair's AA, every pair's AD,
    // every pair's DA, every pair's DD (one pass per kind), the cofactors.
    void full_mdl(long precision) override;
    void O_EpiHeadLine(long t, long loc_width, long width) override;
    void OutputRC(long precision, long width) override;
    // The QTL heterosis, then Hr(qq) of every pair; the trait's mid-parent
    // and better-parent heterosis add the pairs' sum.
    void CalcuHR(long t) override;
    void CalcuFixHR(long t) override;
    // The "_QTL_heterosis" texts, then the "_epistasis_heterosis" texts.
    void OutputHR(long precision, long width) override;

protected:
    MCIM_DI_B();
};

#endif
