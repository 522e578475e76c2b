// Interval engine of four-founder IF2RI and RIX with founder dominance and
// founder-by-founder epistasis (the default run of these populations): the
// one-locus stage tests the founder and founder-pair columns of the
// dominance engine, the pair stage the founder products of the epistasis
// engine; the final model fits every QTL's founder and pair groups and every
// pair's founder-by-founder groups (one group per pair of founder groups of
// its loci) as random effects and reads each group back. A kept row needs a
// group p below the QTL level, undivided.
#ifndef VARNEX_MODELS_MULTIPARENT_MCIM_MT_DI_A_H
#define VARNEX_MODELS_MULTIPARENT_MCIM_MT_DI_A_H

#include "models/multiparent/MCIM_MT_D.h"
#include "models/multiparent/MCIM_MT_I.h"

class MCIM_MT_DI_A : public MCIM_MT_D, public MCIM_MT_I {
public:
    MCIM_MT_DI_A(data* d, mk_slct* partner);
    ~MCIM_MT_DI_A() override;

    void constr_QTL_mat(long t, long k, double pos, Mat& X) const override;
    void full_mdl(long precision) override;
    // The epistasis engine's texts, then the dominance form of the 1D one.
    void OutputRC(long precision, long width) override;
    void OutputVarComp(long precision, long width) override;
    using MCIM_MT_D::CalcuRC;
    using MCIM_MT_I::CalcuRC;
    using MCIM_MT_I::constr_epi_mat;

protected:
    // For tests and derived engines: the most-derived class builds the
    // virtual bases.
    MCIM_MT_DI_A();
};

#endif
