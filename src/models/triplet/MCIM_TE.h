// Triplet engine for backcross, DH and RIL populations observed in two or
// more environments: the triplet engine joined with the QTL-by-environment
// engine. Every QTL carries a fixed additive effect (A) and a random
// interaction with the environments (AE), every epistatic pair AA and AAE,
// every triplet AAA and AAAE. The mapping stages are those of the triplet
// engine; the test columns of pairs and triplets, the final model, its
// headings and heritability texts add the interactions, in the forms the
// pair engine with environments uses. The environment part's preparation
// keeps the environment columns in the population's numbering.
#ifndef VARNEX_MODELS_TRIPLET_MCIM_TE_H
#define VARNEX_MODELS_TRIPLET_MCIM_TE_H

#include "models/environment/MCIM_E.h"
#include "models/triplet/MCIM_T.h"

class MCIM_TE : public MCIM_T, public MCIM_E {
public:
    MCIM_TE(data* d, mk_slct* s);
    ~MCIM_TE() override;

    // The pair's AA column times each environment column: they add up to the
    // AA column, so a test of them tests AA and AAE together. Called from the
    // scan's threads.
    void constr_epi_mat(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                        Mat& M) const override;
    // The triplet's AAA column times each environment column, likewise.
    void constr_tri_mat(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j, const Vec& xA_k,
                        const Vec& xD_k, Mat& M) const override;
    // One mixed model per trait: A with AE of every QTL, AA with AAE of every
    // pair, AAA with AAAE of every triplet, then the cofactors.
    void full_mdl(long precision) override;
    // The pair heading followed by AAE1, SE, P-Value, AAE2, ...
    void O_EpiHeadLine(long t, long loc_width, long width) override;
    // The triplet heading followed by AAAE1, SE, P-Value, AAAE2, ...
    void O_TriHeadLine(long t, long loc_width, long width) override;
    // The 1D, 2D and 3D heritability texts with their environment columns.
    void OutputRC(long precision, long width) override;

    // Both parents define these: the environment engine's predictions, with
    // the triplet terms, from the main effects and then per environment from
    // main plus interaction effects (those not significant set to 0).
    void SupGenPre() override;
    void IndiGenPre() override;

protected:
    // For derived engines: the most-derived class builds the shared base.
    MCIM_TE();
};

#endif
