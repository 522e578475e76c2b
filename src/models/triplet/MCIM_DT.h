// Triplet engine with dominance, for populations with a heterozygote class
// (F2 and the like): every QTL carries an additive (A) and a dominance (D)
// effect, every epistatic pair AA and, with the high-order epistasis
// setting, AD, DA and DD, every triplet AAA and, with that setting, DDD. Its
// mapping stages, heritabilities, report and predictions are the triplet
// engine's; the test columns and the final model add the dominance kinds.
// The final model reports A and D of every QTL, AA of every pair and AAA of
// every triplet; the dominance-related pair and triplet kinds are fitted as
// background only, their tables keeping zeros.
#ifndef VARNEX_MODELS_TRIPLET_MCIM_DT_H
#define VARNEX_MODELS_TRIPLET_MCIM_DT_H

#include "models/triplet/MCIM_T.h"

class MCIM_DT : public MCIM_T {
public:
    MCIM_DT(data* d, mk_slct* s);
    ~MCIM_DT() override;

    // Columns xA and xD of the locus.
    void constr_QTL_mat(long t, long itvl, double pos, Mat& X) const override;
    // The population's dominance coefficients.
    void xD(Vec& x, long t, long itvl, double pos) const override;
    // With g_MapHighOrderEpi the columns AA, AD, DA, DD; without it AA alone.
    void constr_epi_mat(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                        Mat& M) const override;
    // With g_MapHighOrderEpi the columns AAA and DDD; without it AAA alone.
    void constr_tri_mat(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j, const Vec& xA_k,
                        const Vec& xD_k, Mat& M) const override;
    // One mixed model per trait: every QTL's A, every QTL's D, every pair's
    // AA (then, with g_MapHighOrderEpi, every pair's AD, DA and DD), every
    // triplet's AAA (then DDD), the cofactors.
    void full_mdl(long precision) override;
    // The "_1D_effect" heading with A and D cells.
    void O_QTLHeadLine(long t, long name_width, long cell_width) override;
    // AD, DA, DD and DDD are fitted but not read back.
    bool effect_read_back(EffKind k) const override;

protected:
    // For derived engines: the most-derived class builds the shared base.
    MCIM_DT();
};

#endif
