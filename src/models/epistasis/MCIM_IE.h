// Epistasis engine for backcross, DH and RIL populations observed in two or
// more environments. It is the epistasis engine joined with the
// QTL-by-environment engine: every QTL carries a fixed additive effect (A) and
// a random interaction with the environments (AE), every epistatic pair a
// fixed additive-by-additive effect (AA) and a random interaction (AAE). The
// scans, thresholds, peaks and selection are those of the epistasis engine;
// the pair test columns, the final model and its texts differ. The
// environment engine is a virtual base, so that an engine that also joins
// the dominance-and-environment engine holds one environment part.
#ifndef VARNEX_MODELS_EPISTASIS_MCIM_IE_H
#define VARNEX_MODELS_EPISTASIS_MCIM_IE_H

#include "models/environment/MCIM_E.h"
#include "models/epistasis/MCIM_I.h"

class MCIM_IE : public MCIM_I, virtual public MCIM_E {
public:
    MCIM_IE(data* d, mk_slct* s);
    ~MCIM_IE() override;

    // The pair's AA column (xA_i .* xA_j) times each environment column, in
    // the environments' order: together they carry the pair's AA and AAE
    // parts, so the scan and the selection test them as one group. Called
    // from the scan's threads; reuses the storage of M's columns.
    void constr_epi_mat(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                        Mat& M) const override;
    bool sparse_epi_set(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                        const Hend3_Permu& permu, Hend3_Permu::SparseSets& sets) const override;
    // One mixed model per trait: A of every QTL with its AE group, AA of
    // every pair with its AAE group, then the cofactors.
    void full_mdl(long precision) override;
    // The epistasis heading followed by AAE1, SE, P-Value, AAE2, ...
    void O_EpiHeadLine(long t, long loc_width, long width) override;
    // The 1D heritability texts with the AE columns and the 2D texts with
    // h^2(aa), the total h^2(aae) and one h^2(aae<e>) per environment.
    void OutputRC(long precision, long width) override;

protected:
    // For derived engines: the most-derived class builds the shared base.
    MCIM_IE();
};

#endif
