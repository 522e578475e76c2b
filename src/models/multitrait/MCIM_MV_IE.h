// Epistasis engine of trait groups observed in two or more environments
// (backcross, DH, RIL). The group pair engine's road runs with the
// environment engine's test designs: a QTL's additive code and a pair's AA
// product in every environment, tested jointly on the set. The final model
// of every trait of a set is the single-trait engine's of epistasis by
// environments: A of every QTL and AA of every pair fixed, each with its
// interaction group (AE, AAE) random. Predictions per environment are the
// environment group engine's.
//
// Index conventions: t a trait set, j a trait of set t.
#ifndef VARNEX_MODELS_MULTITRAIT_MCIM_MV_IE_H
#define VARNEX_MODELS_MULTITRAIT_MCIM_MV_IE_H

#include <ostream>

#include "models/multitrait/MCIM_MV_E.h"
#include "models/multitrait/MCIM_MV_I.h"

class MCIM_MV_IE : public MCIM_MV_I, public MCIM_MV_E {
public:
    MCIM_MV_IE(data* d, mk_slct* partner);
    ~MCIM_MV_IE() override;

    // The pair's AA product times each environment column (as the
    // single-trait engine of epistasis by environments builds it).
    void constr_epi_mat(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                        Mat& M) const override;
    // The pair heading followed by AAE1, SE, P-Value, AAE2, ...
    void O_EpiHeadLine(long t, long loc_width, long width) override;
    // Every trait of every set: A with AE and AA with AAE, its rows,
    // heritabilities and texts; then the correlations.
    void full_mdl(long precision) override;
    void OutputRC(long precision, long width) override;
    void OutputVarComp(long precision, long width) override;
    // The pair engine's heritability step (A, AA and their interactions).
    using MCIM_I::CalcuRC;

protected:
    MCIM_MV_IE();
    // The texts with the environment columns: h^2(ae), h^2(ae<e>) in the
    // 1D table, h^2(aae), h^2(aae<e>) in the 2D one.
    void trait_texts(long t, long j, long precision) override;
};

#endif
