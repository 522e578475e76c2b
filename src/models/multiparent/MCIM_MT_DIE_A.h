// Interval engine of four-founder IF2RI and RIX tried in two or more
// environments with founder dominance and founder-by-founder epistasis (the
// default run of these populations in several environments): the one-locus
// stage tests the founder and pair columns of the dominance engine in every
// environment, the pair stage the founder products in every environment;
// the final model fits every QTL's founder and pair groups, every pair's
// founder-by-founder groups and each of them in every environment as random
// groups, and reads each group back. The report is the epistasis engines'.
#ifndef VARNEX_MODELS_MULTIPARENT_MCIM_MT_DIE_A_H
#define VARNEX_MODELS_MULTIPARENT_MCIM_MT_DIE_A_H

#include "models/multiparent/MCIM_MT_DE.h"
#include "models/multiparent/MCIM_MT_IE.h"

class MCIM_MT_DIE_A : public MCIM_MT_DE, public MCIM_MT_IE {
public:
    MCIM_MT_DIE_A(data* d, mk_slct* partner);
    ~MCIM_MT_DIE_A() override;

    void constr_QTL_mat(long t, long k, double pos, Mat& X) const override;
    void constr_epi_mat(long t, const Mat& A, const Mat& B, Mat& out) const override;
    using MCIM_MT_IE::constr_epi_mat;
    void full_mdl(long precision) override;
    void O_QTLHeadLine(long t, long loc_width, long width) override;
    // The pair texts of the epistasis engine (each trait judged at its own
    // test count), then the dominance form of the 1D one.
    void OutputRC(long precision, long width) override;
    void OutputVarComp(long precision, long width) override;
    // VarComp, CalcuFixRC, CalcuRandRC; the variances are not used.
    void CalcuRC(long t, Vec& var_comp) override;
    using MCIM_MT_DE::CalcuRC;
    void output(std::ostream& out, long precision, long width, bool plot_blocks, bool F_values) override;

protected:
    MCIM_MT_DIE_A();
};

#endif
