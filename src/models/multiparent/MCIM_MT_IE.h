// Interval engine of founder-by-founder epistasis in populations bred from 4,
// 8 or 16 founder lines and tried in two or more environments. Every QTL
// carries fixed founder effects and random founder-by-environment effects
// (MCIM_MT_E); every pair carries F x F founder-pair cells (fixed, or random
// when the observations cannot carry them) and random cells per environment
// (AA11E1 ... AAFFEm, environment outer). The scans and selections test a
// pair through its founder-pair columns in every environment apart.
#ifndef VARNEX_MODELS_MULTIPARENT_MCIM_MT_IE_H
#define VARNEX_MODELS_MULTIPARENT_MCIM_MT_IE_H

#include "models/multiparent/MCIM_MT_E.h"
#include "models/multiparent/MCIM_MT_I.h"

class MCIM_MT_IE : public virtual MCIM_MT_I, public virtual MCIM_MT_E {
public:
    MCIM_MT_IE(data* d, mk_slct* partner);
    ~MCIM_MT_IE() override;

    void full_mdl(long precision) override;
    void O_EpiHeadLine(long t, long loc_width, long width) override;
    // V(P) from the founder, interaction, pair-cell and pair-by-environment
    // mean squares (the interactions weighted by the environments' sample
    // ratios) plus the residual; every QTL's and pair's heritabilities.
    void CalcuRC(long t, Vec& var_comp) override;
    void OutputRC(long precision, long width) override;
    // Column e |C| + c = C[c] times environment e, C the pair's estimable
    // columns (MCIM_MT_I::constr_epi_mat); empty when C is. Throws on an
    // empty A or B. Called from the scan's threads.
    void constr_epi_mat(long t, const Mat& A, const Mat& B, Mat& out) const override;
    using MCIM_MT_I::constr_epi_mat;

    // The effect count of nQTL QTL and nEpi pairs: F (E + 1) (nQTL + F nEpi).
    static long env_pair_test_num(long F, long E, long nQTL, long nEpi) { return F * (E + 1) * (nQTL + F * nEpi); }
    // Whether the pairs must be random: the fixed model needs F per QTL,
    // the covariates and (F - 1)^2 + 1 per pair, which must stay below n - 1.
    static bool env_pairs_random(long F, long nQTL, long nEpi, long cof, long n);

protected:
    MCIM_MT_IE();
    // Centres one pair's by-environment cells (F x F per environment,
    // environment outer, with their SEs and p-values) over the cells within
    // each environment (centre_within_env with equal weights).
    void centre_pair_env_cells(long t, Vec& cells, Vec& se, Vec& p) const;
};

#endif
