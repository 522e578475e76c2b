// The most complete pair engine: F2-type populations in two or more
// environments, every pair with all four two-locus effects (AA, AD, DA, DD)
// and their interactions with the environments (AAE, ADE, DAE, DDE), beside
// the QTL's A, D, AE and DE. It also adds each pair's heterosis, overall and
// per environment, to the trait's mid-parent and better-parent heterosis.
#ifndef VARNEX_MODELS_EPISTASIS_MCIM_DIE_B_H
#define VARNEX_MODELS_EPISTASIS_MCIM_DIE_B_H

#include "models/epistasis/MCIM_DIE_A.h"

class MCIM_DIE_B : public MCIM_DIE_A {
public:
    MCIM_DIE_B(data* d, mk_slct* s);
    ~MCIM_DIE_B() override;

    // 4E columns, effect-major: column k E + e is effect column k (AA
    // xA_i xA_j, AD xA_i xD_j, DA xA_j xD_i, DD xD_i xD_j) times environment
    // column e. Called from the scan's threads; reuses M's storage.
    void constr_epi_mat(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                        Mat& M) const override;
    // Those columns from the environment columns env: the pair columns of
    // every engine with environments and the dominance-related epistasis.
    static void env_high_order_epi_columns(const Mat& env, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j,
                                           const Vec& xD_j, Mat& M);
    // A, D of every QTL; AA, AD, DA, DD of every pair (one kind after the
    // other), each with its environment group; the cofactors.
    void full_mdl(long precision) override;
    // AA, AD, DA, DD, then AAE1 .. AAEm, ADE.., DAE.., DDE...
    void O_EpiHeadLine(long t, long loc_width, long width) override;
    // The 1D texts with D and DE, the 2D texts with all eight pair kinds.
    void OutputRC(long precision, long width) override;
    // The QTL heterosis and the pairs' Hr(qq) of trait t, appended.
    void CalcuFixHR(long t) override;
    // The same per environment from the interaction effects.
    void CalcuRandHR(long t) override;
    // Both, then the trait's sums and its mid-parent and better-parent
    // heterosis, overall and per environment. Every QTL and pair of the
    // model counts, reported or not.
    void CalcuHR(long t) override;
    // The "_QTL_heterosis" texts, then the "_epistasis_heterosis" texts.
    void OutputHR(long precision, long width) override;

protected:
    // For derived engines: the most-derived class builds the shared bases.
    MCIM_DIE_B();
};

#endif
