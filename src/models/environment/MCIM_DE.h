// Interval engine for F2-type populations observed in two or more
// environments: additive and dominance effects of every QTL (fixed) and their
// interactions with the environments (random groups ae and de). It joins the
// dominance engine (dominance coefficient, heterosis, report frame) and the
// QTL-by-environment engine (interactions, residuals, environment-specific
// predictions) and answers the operations that must know all four effect
// kinds.
#ifndef VARNEX_MODELS_ENVIRONMENT_MCIM_DE_H
#define VARNEX_MODELS_ENVIRONMENT_MCIM_DE_H

#include <ostream>
#include <vector>

#include "models/dominance/MCIM_D.h"
#include "models/environment/MCIM_E.h"

class MCIM_DE : virtual public MCIM_D, virtual public MCIM_E {
public:
    MCIM_DE(data* d, mk_slct* s);
    // For derived engines: the most-derived class builds the shared base.
    MCIM_DE();
    ~MCIM_DE() override;

    // 2m columns: xA times the incidence column of environment 1, ..., m,
    // then xD times the same columns.
    void constr_QTL_mat(long t, long itvl, double pos, Mat& X) const override;
    // Its design holds the dominance columns too: made dense.
    bool sparse_QTL_set(long, long, double, const Hend3_Permu&, Hend3_Permu::SparseSets&) const override {
        return false;
    }
    bool QTL_sets_by_entries(long, long) const override { return false; }
    void full_mdl(long precision) override;
    void O_QTLHeadLine(long t, long loc_width, long width) override;
    void OutputRC(long precision, long width) override;
    // Parents, superior lines, F1 and superior hybrids from the general
    // effects, then the same per environment.
    void SupGenPre() override;
    void output_resid(std::ostream& out, long precision) const override;
    // Heterosis of the fixed effects and per environment, with the trait's
    // totals per environment.
    void CalcuHR(long t) override;
    // HMP(qe) = de/2 and HBP(qe) = HMP(qe) - ae of every QTL and environment.
    void CalcuRandHR(long t) override;
};

#endif
